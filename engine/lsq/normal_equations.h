// The normal equations of a refinement cycle and their solution.
//
// The normal matrix and VX (the right-hand side) cover the parameter
// numbers 1 to N_Refined.  Every contribution to the pair of parameter
// numbers p <= q goes to element (p, q), the upper triangle; the solution
// mirrors the upper triangle before it inverts, so whatever lands below the
// diagonal is lost.  After Solve_Normal_Equations the matrix holds the
// inverse times max(1, chi2) (the covariance estimate) and VX the shift of
// every parameter number for one unit of multiplier, damped where it
// oscillates.
//
// The matrix is this module's own: the profile and integrated-intensity
// routines add their observations through Add_Observation, the restraints
// their terms through Add_Normal_Term and Add_Right_Hand_Term, and the
// covariance is read through Covariance_Element, Covariance_Diagonal and
// Covariance_Matrix alone.
//
// The sums are formed and kept in double precision (each product of two
// single-precision factors exactly, the sums over the points rounded as
// doubles), and the solution inverts them as they are: RJAC and VX show
// them rounded to single precision, for the listings and the diagonal test.
// A value written into RJAC or VX directly stands for its element.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/farray.h"

namespace engine::lsq {

// VX(1..n) and the n x n block of the normal matrix set to zero: the start
// of a cycle's sums.
void Clear_Normal_Equations(int n);
// Element (p, q) of the normal matrix, p <= q, and element p of VX take
// the term: the restraints' share of the sums.
void Add_Normal_Term(int p, int q, double term);
void Add_Right_Hand_Term(int p, double term);

// Last applied shift of every parameter number (index 1 to MaxPARAM), halved
// or not; owned by the cycles, which zero it once per call through
// Reset_Previous_Shift.
extern plat::FArray<float, 1> Previous_Shift;
void Reset_Previous_Shift();

// One observation with weight w (the pattern weight included) and residual
// (observed minus calculated): for the derivatives d of the listed parameter
// numbers, VX(p) += w d(p) residual and element (p, q) += w d(p) d(q) for every
// listed q >= p.  index holds distinct parameter numbers in increasing
// order, each within 1 to N_Refined; value the derivative of each.
void Add_Observation(float w, float residual, std::span<const int> index,
                     std::span<const float> value);
// The same for the derivatives DERIV(1..n) of the work array: the non-zero
// entries are the ones that count.
void Add_Observation(float w, float residual, int n);
// The same when DERIV can be non-zero only at the listed parameter numbers
// (increasing): only those are read.
void Add_Observation_At(float w, float residual, std::span<const int> candidates);

// Between these two calls the observations are gathered and added a block
// of them at a time, as one update of the upper triangle: the same sums to
// the last bit, at a fraction of the cost.  The matrix and VX are complete only
// after Add_Gathered_Observations, which nothing may read or change before.
void Gather_Observations();
void Add_Gathered_Observations();

// The sums of the observations of one block of points, formed apart from
// the normal equations (on any thread, each block from 0 in the order of
// its observations) and added to them in the order of the blocks, so that
// the normal equations do not depend on how the blocks were shared out.
// Its places are the parameter numbers of the list it was opened with.
struct Observation_Sums {
  int size = 0;
  const int* numbers = nullptr;   // the number of each place; nullptr: place + 1
  const int* position = nullptr;  // the place of each number of the list
  std::vector<double> a, v;       // upper triangle by columns, packed (column k from k (k + 1) / 2), vector
  std::vector<unsigned char> used;
  std::vector<int> touched;       // the places used, each once
  std::vector<int> places;
  bool was_gathering = false;
};
// From now on, until Close_Observation_Sums, the calling thread's
// observations go to sums, whose places are the parameter numbers of
// numbers (increasing; the list must outlive the sums), or 1 .. n when it
// is empty.  Every number an observation lists must be one of them.
void Open_Observation_Sums(Observation_Sums& sums, std::span<const int> numbers, int n);
void Close_Observation_Sums();
// RJAC and VX += sums (the places used), and sums back to 0.  Called on
// one thread at a time, block after block.
void Add_Observation_Sums(Observation_Sums& sums);

// The covariance of a joint fit whose patterns carry weights W_p (summing to
// 1 over the used patterns): the normal matrix A is the weighted sum of the
// patterns' matrices A_p (and of the restraints), and the covariance is the
// one of weighted least squares, A^-1 (sum_p W_p^2 A_p + restraints) A^-1,
// times max(1, chi2).  Start_Weighted_Covariance opens a cycle (after the
// matrix is cleared), each pattern's observations go between
// Begin_Pattern_Observations and End_Pattern_Observations, and
// Solve_Normal_Equations applies it.  A job whose used patterns all weigh 1
// (one pattern) keeps the inverse as it is.
void Start_Weighted_Covariance();
void Begin_Pattern_Observations(int pattern);
void End_Pattern_Observations(int pattern);

// The weighted covariance costs a product of two n x n matrices, and
// between cycles mostly its diagonal is read (the standard deviations, the
// convergence test).  So the solution puts its diagonal into the matrix at
// once and keeps what the other elements are formed from; they are formed
// on request, or all at once for the readers of the whole matrix, the same
// to the last bit either way.  Start_Weighted_Covariance drops what is kept.
//
// The covariance of the last solution: the extent is the largest parameter
// number it can be asked for (0 before the work arrays exist); an element,
// its diagonal (the variance of parameter n), or the whole matrix, formed
// first where it is not yet (the final output and every reader of all the
// elements).  Complete_Covariance forms it without reading it.  A solution
// larger than the matrix that holds it is a fault of the program: it ends
// there, loudly.
int Covariance_Extent();
float Covariance_Element(int i, int j);
float Covariance_Diagonal(int n);
const plat::FArray<float, 2>& Covariance_Matrix();
void Complete_Covariance();
// The covariance of a solved cycle as the cycles keep it (the n x n block
// of the matrix and what its other elements are formed from), and put back
// as it was: the results a run keeps when a later cycle stops.
struct Covariance_Parts;
struct Kept_Covariance {
  int n = 0;
  std::vector<float> block;  // column by column
  std::shared_ptr<const Covariance_Parts> parts;
};
void Keep_Covariance(int n, Kept_Covariance& kept);
void Restore_Covariance(const Kept_Covariance& kept);
// Nothing of an earlier solution is kept (a new job).
void Forget_Covariance();

// The vector width the sums, the inverse and the weighted covariance take:
// four doubles (eight floats) where the processor has them, two (four)
// otherwise; every element gets the same operations either way, so the
// results are the same to the last bit.  Chosen once, here, from what the
// processor has; Use_Vector_Path lets the tests take the narrow one on any
// processor (the wide one only where it exists) and returns the path now
// taken.
enum class Vector_Path { Narrow, Wide };
Vector_Path Processor_Vector_Path();
Vector_Path Use_Vector_Path(Vector_Path path);

// The listings of the normal matrix on the run listing (unit 7), following
// the output flag Mat: before the linear restraints (Mat 3: the whole matrix
// and the vector), and just before the solution (Mat 2: the diagonal; Mat 3:
// the whole matrix and the vector).
void List_Matrix_Before_Restraints(int cycle);
void List_Matrix_Before_Inversion(int cycle);

// Solves the normal equations of the cycle with chi2 the cycle's global
// chi2: symmetrisation, the diagonal test, the inversion (single precision
// for one parameter, Gauss-Jordan in double precision with row
// equilibration and partial pivoting otherwise, Condition_Number), the
// covariance of a weighted joint fit (above), the scaling of the inverse by
// max(1, chi2) and the damping of oscillating
// shifts against Previous_Shift.  Returns 0, or 1 when a parameter has a
// diagonal below 1.0E-30 or a non-finite element in its row of the matrix
// or in VX (reported by name; nothing is inverted or applied).  A vanishing
// pivot ends the program.  N_Refined = 0: nothing is done.
int Solve_Normal_Equations(float chi2);
// The parameter number of the last singular matrix reported (0 before any).
int Singular_Parameter();
// The name of parameter n for a stop line: its symbolic name, or
// "parameter n" when it has none.
std::string Parameter_Label(int n);

// a(1..n, 1..n) becomes its inverse and b(1..n) the solution of a x = b, by
// the same elimination; cond the condition estimate (1 for n = 1, 0 and
// nothing changed for n < 1).  No symmetrisation, test, scaling or damping.
void Invert_Normal_Matrix(plat::FArray<float, 2>& a, plat::FArray<float, 1>& b, int n, float& cond);
// The same for a matrix and vector given in double precision, as the
// solution takes its sums (a by columns, n x n; for n = 1 in double
// precision too): the inverse goes to inverse(1..n, 1..n), the solution to
// x(1..n).
void Invert_Normal_Matrix(std::span<const double> a, std::span<const double> b, int n, plat::FArray<float, 2>& inverse,
                          plat::FArray<float, 1>& x, float& cond);
// The sums themselves: element (p, q) of the normal matrix and element p of
// the right-hand side as they stand (after Add_Gathered_Observations, or
// between the blocks of a pattern that End_Pattern_Observations closed).
double Normal_Sum(int p, int q);
double Right_Hand_Sum(int p);

}  // namespace engine::lsq
