// The walk over the points of one pattern in one least-squares cycle: the
// pair of a per-reflection and a per-point routine chosen by the pattern's
// abscissa kind Uni and its calculation mode, every reflection prepared
// once, in increasing order, before the first point that needs it.
//
// The points go in blocks of a fixed size.  On one thread the blocks and
// their points are calculated in order, each reflection prepared just
// before its first point.  On several (plat::threads), the reflections of
// a run of blocks that the ring of reflection rows holds at once are
// prepared first, in order, on the calling thread, and then the blocks are
// shared out; each thread has its own DERIV and point work state.  Either
// way every block's observations are summed from 0 in the order of its
// points and the block sums are added to the normal equations in the order
// of the blocks, so the results do not depend on the thread count.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace engine::profile {

struct Pattern_Walk_Counts {
  int Points_In_Range = 0;  // points outside the excluded regions
  int Points_Fitted = 0;    // points with a first and a last reflection
};

using Reflection_Routine = void (*)(int j, int p, int& neg_g, int& neg_l);
using Point_Routine = void (*)(int i, int p, float x);

// The routines of pattern p: Uni 1 time of flight, Uni 2 energy-dispersive;
// otherwise calculation mode 1 or 5, mode 10 or more, any other mode the
// general constant-wavelength pair.
void Pattern_Routines(int p, Reflection_Routine& reflection, Point_Routine& point);

// One cycle of pattern p (KR built).  neg_g and neg_l are set to -1 when a
// reflection had to fix a negative width; counts receives the two point
// counts of the pattern.  A point of an excluded region is skipped; a point
// that no reflection reaches is calculated (background only) when the
// pattern forms background derivatives.
void Pattern_Profile_Walk(int p, int& neg_g, int& neg_l, Pattern_Walk_Counts& counts);

// The walk of one pattern beside the walks of others.
struct Side_Walk {
  int neg_g = 0, neg_l = 0;
  Pattern_Walk_Counts counts;
  std::vector<std::string> lines;  // its lines for the listing, in order
  std::exception_ptr stop;         // the walk stopped the program
};

// The walks of several patterns (KR built) side by side, a pattern a
// thread, when every pattern takes the plain constant-wavelength paths and
// the job is worth the threads; false (nothing done) otherwise.  Each
// pattern's walk has a ring of reflection rows of its thread's own and
// follows its intensity factors first.  Where the rings can hold every
// reflection of a pattern, a walk prepares them all first, in order, and
// its blocks may then run on any thread (those that find no pattern left
// take the blocks of the walks still running); otherwise it runs as on one
// thread.  Each block's sums are its own, summed from 0 in the order of
// its points, and the sums of every block are added to the normal
// equations in the order of the patterns and of their blocks (each
// pattern between
// engine::lsq::Begin_Pattern_Observations and End_Pattern_Observations),
// so the results are those of the walks one after another.  The caller
// writes each pattern's lines in order; a walk that stopped the program
// holds the stop, which the caller throws again after that pattern's lines
// (the later patterns' are then left out).
bool Side_By_Side_Walks(const std::vector<int>& patterns, std::vector<Side_Walk>& walks);

// Whether a loop over the points of a pattern of the given work (points
// times the parameters a point can reach, at least 16) is worth the
// threads: below a size the calling thread alone is quicker.
// DALVERIN_THREADS_ALWAYS=1 (for the tests) says yes to every size.
bool Worth_Threads(double work);

namespace detail {
// Called after each point routine when set (lets the tests record every
// point's derivatives); the walk then runs on the calling thread alone.
extern void (*Point_Observer)(int i, int p);
// For the tests: every block of a walk on the threads that may share its
// points shares them from its first point on, as the last blocks do once a
// thread serves help (the shares no thread takes run on the block's own).
extern bool Share_Block_Points;
}  // namespace detail

}  // namespace engine::profile
