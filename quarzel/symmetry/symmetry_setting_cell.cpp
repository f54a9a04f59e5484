// Changes of cell: a group described in the setting of a transformation
// matrix and origin, the lattice of a transformed cell, and the group built
// in a new cell from the operators that fit it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_closure.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_identify.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_setting.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

// ---- working storage of the changes of cell ---------------------------------

constexpr float CANDIDATE_EPS = 2.0e-4f;
// Applies to the sum of the three components of the inversion's new translation, not to each
// component. At or below it the centre counts as lying at the origin.
constexpr float CENTRE_EPS = 6.0e-4f;
// Setting_Change_NonConv fills at most four of these slots: the lattice text, an inversion off the
// origin, and operators 2 and 3.
constexpr int NONCONV_GENERATOR_ROOM = 15;
// A minimum only: zuririr_SG enlarges the generator list when a group has more reduced operators
// than this leaves room for.
constexpr int GENERATOR_ROOM = 60;
constexpr std::size_t GENERATOR_TEXT_LENGTH = 40;

// The setting change by a transformation.
std::string Description(180, ' ');
std::string Source_Symbol(80, ' ');
// Both Setting_Change_NonConv and zuririr_SG overwrite this matrix, so its contents last only
// until the next call of either.
FMat<float, 3> P_Work{};
FMat<float, 3> Q_Work{};
FMat<float, 3, MAX_CENTRING_VECTORS> Candidates{};
// Counts the columns of Candidates in use. The closure in Lattice_Symbol_From_Centrings can change
// it, so it is tested again after that call.
int Candidate_Count = 0;
plat::FArray<std::string, 1> NonConv_Generators(NONCONV_GENERATOR_ROOM);
int NonConv_Generator_Count = 0;
char NonConv_Letter = ' ';
std::string Centre_Text(40, ' ');

// The lattice of a transformed cell.
FMat<float, 3, MAX_CENTRING_VECTORS> Lattice_Vector_Table{};
int Lattice_Vector_Count = 0;
struct Twelfths_Row {
  std::array<int, 3> v;
  char flag;
};
// Translations in twelfths of the new cell edges, so (6,6,0) is (1/2,1/2,0). The two R rows are
// (2/3,1/3,1/3) and its double reduced into the cell, (1/3,2/3,2/3); finding either one is enough.
constexpr std::array<Twelfths_Row, 6> Centring_Twelfths_Table = {{{{0, 6, 6}, 'A'},
                                                                  {{6, 0, 6}, 'B'},
                                                                  {{6, 6, 0}, 'C'},
                                                                  {{6, 6, 6}, 'I'},
                                                                  {{8, 4, 4}, 'R'},
                                                                  {{4, 8, 8}, 'R'}}};

// The group built in a new cell.
std::string Transformation_Text(80, ' ');
std::string Old_Symbol(80, ' ');
plat::FArray<std::string, 1> Generator_List(GENERATOR_ROOM);
int Generator_Count = 0;
// One mark for each entry of Generator_List: 1 keeps the generator, 0 drops it when the list is
// compacted.
plat::FArray<int, 1> Keep_Marks(GENERATOR_ROOM);
FMat<float, 3> Pinv_Work{};
std::string Operator_Text(80, ' ');
char Zuririr_Letter = ' ';
std::string System_Text(12, ' ');
using Limits = Translation_Limits_Type;

const FMat<float, 3> Unit_Real = [] {
  FMat<float, 3> m{};
  for (int i = 1; i <= 3; ++i) m(i, i) = 1.0f;
  return m;
}();

// Must accept the same codes as the test in Setting_Transformation_Text, or the description would
// name other axes than the ones used. Only the first two characters count, and a mixed "It" is
// read by rows.
bool by_columns(std::optional<std::string_view> code) {
  return code && code->size() >= 2 && (code->substr(0, 2) == "IT" || code->substr(0, 2) == "it");
}

// P from the given matrix: itself when it holds the new axes as columns.
FMat<float, 3> working_matrix(const FMat<float, 3>& mat, std::optional<std::string_view> code) {
  // Everything after this works with the new axes as columns, so a matrix given by rows is
  // transposed here once.
  if (by_columns(code)) return mat;
  FMat<float, 3> p;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) p(i, j) = mat(j, i);
  return p;
}

FMat<float, 3> product(const FMat<float, 3>& a, const FMat<float, 3>& b) {
  return quarzel::math3d::Matrix_Product_Real3(a, b);
}

FVec<float, 3> apply(const FMat<float, 3>& a, const FVec<float, 3>& v) {
  FVec<float, 3> w{};
  for (int i = 1; i <= 3; ++i) w(i) = a(i, 1) * v(1) + a(i, 2) * v(2) + a(i, 3) * v(3);
  return w;
}

FMat<float, 3> real_of(const FMat<int, 3>& r) {
  FMat<float, 3> m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = static_cast<float>(r(i, j));
  return m;
}

// Q (t - (I - R) o) brought into the cell: the new translation of (R, t).
FVec<float, 3> new_translation(const FMat<float, 3>& q, const FMat<float, 3>& r, const FVec<float, 3>& t,
                               const FVec<float, 3>& o) {
  // Moving the origin by o changes t by -(I - R) o, and q then turns the result into new
  // fractions. For an inversion at the old origin, with o = (1/4,0,0) and unchanged axes, (I - R)
  // o is (1/2,0,0), and -1/2 reduces to 1/2: a centre at 1/4 in the new setting.
  FVec<float, 3> v;
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += ((i == j ? 1.0f : 0.0f) - r(i, j)) * o(j);
    v(i) = t(i) - s;
  }
  return math::Reduce_To_Cell(apply(q, v));
}

FVec<float, 3> column(const FMat<float, 3>& a, int j) { return FVec<float, 3>{a(1, j), a(2, j), a(3, j)}; }

// Appends w to the vectors when its components sum to at least 2.0E-4
// (after reduction only the null vector fails).  False when it is accepted
// but the list is full.
template <int M>
bool append_candidate(const FVec<float, 3>& w, FMat<float, 3, M>& list, int& n) {
  // The plain sum works as a null test only because the callers pass vectors already reduced, with
  // no negative components. An unreduced (1/2,-1/2,0) would sum to zero and be lost.
  if (w(1) + w(2) + w(3) < CANDIDATE_EPS) return true;
  if (n >= M) return false;
  ++n;
  for (int i = 1; i <= 3; ++i) list(i, n) = w(i);
  return true;
}

// Compares the sum of absolute differences without wrapping round the cell, so both sides must
// already be reduced.
template <int M>
bool listed(const FVec<float, 3>& w, const FMat<float, 3, M>& list, int n) {
  for (int e = 1; e <= n; ++e)
    if (std::fabs(w(1) - list(1, e)) + std::fabs(w(2) - list(2, e)) + std::fabs(w(3) - list(3, e)) <
        CANDIDATE_EPS)
      return true;
  return false;
}

// The images of the old lattice points (i, j, k), 0 <= i, j, k < nd, that
// are new and not null, until the list holds target vectors.  False when
// the target exceeds the room of the list.
template <int M>
bool search_lattice_points(const FMat<float, 3>& q, int nd, FMat<float, 3, M>& list, int& n) {
  // A cell of nd old cells holds nd - 1 old lattice points besides the null one, so no more than
  // that many can be new. The sum is taken in long because nd can be as large as 2.0e9.
  const long target = static_cast<long>(n) + nd - 1;
  // Tested before the loops, this also bounds their cost: nd cannot exceed M + 1 when they start.
  if (target > M) return false;
  // For an integral P of determinant nd, nd times an old lattice vector belongs to the new
  // lattice, so indices 0 to nd - 1 reach every class. The target need not be reached: for a' = 2a
  // the edge (1/2,0,0) is already listed, nothing new turns up and the loops simply run out.
  for (int i = 0; i < nd; ++i)
    for (int j = 0; j < nd; ++j)
      for (int k = 0; k < nd; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        const FVec<float, 3> w = math::Reduce_To_Cell(
            apply(q, FVec<float, 3>{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}));
        if (w(1) + w(2) + w(3) < CANDIDATE_EPS) continue;
        if (listed(w, list, n)) continue;
        ++n;
        for (int c = 1; c <= 3; ++c) list(c, n) = w(c);
        if (n >= target) return true;
      }
  return true;
}

// The translations of the old lattice seen in the new cell (q the inverse
// of P): the old centrings after the first, the old cell edges and, for nd
// above 1, the old lattice points inside the new cell.  Repeats from the
// first two sources stay for the closure to remove.  False when the list
// has no room for them.
template <int M>
bool old_lattice_in_new_cell(const FMat<float, 3>& q, int nd, const Space_Group_Type& spg, FMat<float, 3, M>& list,
                             int& n) {
  n = 0;
  // The declared count can exceed the columns allocated, so the smaller of the two limits the
  // loop. The loop starts at 2 because the first centring is the null vector.
  const int centrings = std::min(spg.Centring_Count, static_cast<int>(spg.Centring_Vectors.extent(2)));
  for (int l = 2; l <= centrings; ++l) {
    const FVec<float, 3> v{spg.Centring_Vectors(1, l), spg.Centring_Vectors(2, l), spg.Centring_Vectors(3, l)};
    if (!append_candidate(math::Reduce_To_Cell(apply(q, v)), list, n)) return false;
  }
  // Column j of q is the old edge j in new fractions. An edge that is still a whole lattice vector
  // reduces to null and is skipped; with a' = 2a the old a becomes (1/2,0,0) and is kept.
  for (int j = 1; j <= 3; ++j)
    if (!append_candidate(math::Reduce_To_Cell(column(q, j)), list, n)) return false;
  // With nd at 1 or below, zero and negative values included, the centrings and edges gathered
  // above are the whole list.
  return nd <= 1 || search_lattice_points(q, nd, list, n);
}

// A determinant as a whole number, kept inside the 32-bit range.
int whole(float x, bool round) {
  // Gives 0 for an infinity or NaN, which the callers treat as no enlargement of the cell.
  // Otherwise the clamp comes before the cast, since converting a double outside the int range is
  // undefined. A value of 2.6 gives 3 with round and 2 without.
  if (!std::isfinite(x)) return 0;
  const double y = round ? std::round(static_cast<double>(x)) : std::trunc(static_cast<double>(x));
  return static_cast<int>(std::clamp(y, -2.0e9, 2.0e9));
}

}  // namespace

// ---- setting change by a transformation --------------------------------------

void Setting_Change_NonConv(const FMat<float, 3>& mat, const FVec<float, 3>& orig, const Space_Group_Type& spg,
                            NonConv_Space_Group_Type& spgn, std::optional<std::string_view> code) {
  // The result is reset before anything can fail, so each early return leaves spgn at its defaults
  // with the error set.
  spgn = NonConv_Space_Group_Type{};
  Clear_Symmetry_Error();
  Description = plat::blank(180);
  Setting_Transformation_Text(mat, orig, Description, code);
  plat::assign(Source_Symbol, strings::Remove_Blanks(spg.HM_Symbol));
  P_Work = working_matrix(mat, code);

  // Determinant written after " det:" in six characters.
  const bool identity = math::Real_Matrices_Close(P_Work, Unit_Real, 3);
  // Taken from mat rather than P_Work, which makes no difference because transposing a matrix
  // keeps its determinant.
  const float d = math3d::Determinant_Real3(mat);
  plat::assign(Description,
               std::string(plat::trimmed(Description)) + " det: " + plat::fio::format("(F6.2)", {d}));

  int singular = 0;
  math3d::Invert_Matrix3(P_Work, Q_Work, singular);
  if (singular != 0) {
    Set_Symmetry_Error("Inversion Matrix Failed on: Setting_Change_NonConv");
    return;
  }
  const FMat<float, 3>& q = Q_Work;

  // Candidate centring translations: the old centrings, the old cell edges
  // and, in a larger cell, the old lattice points inside it.
  const auto too_many = [] {
    Set_Symmetry_Error("Too many centring translations in the new cell: Setting_Change_NonConv");
  };
  // Only a determinant above 1 asks for the search of lattice points; it is rounded so that a
  // float slightly off a whole number still gives the right count.
  const int nd = d > 1.0f ? whole(d, true) : 0;
  if (!old_lattice_in_new_cell(q, nd, spg, Candidates, Candidate_Count)) return too_many();

  std::string letter(1, ' ');
  Lattice_Symbol_From_Centrings(Candidate_Count, plat::Matrix_View<float>(Candidates), letter);
  // The lattice holds the null vector and at most 191 others; a closure that
  // filled the list may have been cut.
  if (Candidate_Count > MAX_CENTRING_VECTORS - 1) return too_many();
  NonConv_Letter = letter[0];
  // Stores the closed set in Lattice_Centring_State, from which the rest of the routine takes its
  // centrings.
  Set_Lattice_From_Symbol(letter, Candidate_Count, plat::Matrix_View<const float>(Candidates));
  // This is a reference to module state, not a copy. Nothing called below may set the lattice
  // again before the operators are complete, or the sizes and the translations would no longer
  // agree.
  const Lattice_Centring_Type& lattice = Lattice_Centring_State;
  spgn.Lattice_Type = NonConv_Letter;
  // Keeps the first character of the old lattice symbol and replaces only the letter after it; an
  // empty symbol gives a blank there.
  spgn.Lattice_Symbol = std::string(1, spg.Lattice_Symbol.empty() ? ' ' : spg.Lattice_Symbol[0]) + NonConv_Letter;

  // Reduced operators: one per distinct new rotation.
  const int nops = static_cast<int>(spg.Ops.extent());
  const int nred = std::min(spg.Num_Reduced_Ops, nops);
  // At least one place is needed even for an empty group, because work(1) is always copied out;
  // nred bounds the distinct rotations added by the loop.
  const int room = std::max({spg.Multiplicity, nred, 1});
  plat::FArray<Real_Symmetry_Operator_Type, 1> work(room);
  // The first operator is copied without transformation. This relies on Ops(1) being the identity,
  // which has the same form in every setting.
  int count = 1;
  if (nops >= 1) {
    work(1).Rot = real_of(spg.Ops(1).Rot);
    work(1).Tr = spg.Ops(1).Tr;
  }
  for (int s = 2; s <= nred; ++s) {
    const FMat<float, 3> r = real_of(spg.Ops(s).Rot);
    // Q R P reads from right to left: new fractions to old ones, the old rotation, then back to
    // new fractions.
    const FMat<float, 3> rn = product(product(q, r), P_Work);
    bool known = false;
    // Only rotations are compared, so the first operator with a given rotation stands for all of
    // them. Others of the same rotation are expected to return through the centring copies made
    // below.
    for (int e = 1; e <= count && !known; ++e) known = math::Real_Matrices_Close(rn, work(e).Rot, 3);
    if (known) continue;
    ++count;
    work(count).Rot = rn;
    work(count).Tr = new_translation(q, r, spg.Ops(s).Tr, orig);
  }

  // Centre of symmetry in the new setting.
  spgn.Centre_Code = spg.Centre_Code;
  spgn.Centre = spg.Centre;
  // Relies on the order of Ops: the reduced operators come first, then their products with the
  // inversion, so entry nred + 1 is the inversion times the identity. Code 1 means no inversion,
  // and the entry is then not read.
  if (spgn.Centre_Code != 1 && nred + 1 <= nops) {
    const Symmetry_Operator_Type& inv = spg.Ops(nred + 1);
    const FVec<float, 3> u = new_translation(q, real_of(inv.Rot), inv.Tr, orig);
    // An inversion with translation u has its centre at u/2: u = (1/2,0,0) puts it at (1/4,0,0).
    // This replaces the old code even when the centre used to be at the origin.
    if (std::fabs(u(1)) + std::fabs(u(2)) + std::fabs(u(3)) > CENTRE_EPS) {
      spgn.Centre_Code = 0;
      for (int i = 1; i <= 3; ++i) spgn.Centre(i) = 0.5f * u(i);
    } else if (spgn.Centre_Code == 0) {
      // An inversion that the change brings to the origin.
      spgn.Centre_Code = 2;
      spgn.Centre = FVec<float, 3>{};
    }
  }
  // Doubles the operator count when an inversion is present; the same factor decides below whether
  // the inverted half is written.
  const int f = spgn.Centre_Code == 1 ? 1 : 2;

  // For example 4 rotations, 2 centring vectors and an inversion give 4 * 2 * 2 = 16 operators.
  // The fill loops below must write exactly this many.
  spgn.Multiplicity = count * lattice.Centring_Count * f;
  spgn.Ops.resize(spgn.Multiplicity);
  spgn.Op_Symbols.reshape({plat::Bounds{1, spgn.Multiplicity}}, plat::blank(OP_SYMBOL_LENGTH));
  spgn.Num_Reduced_Ops = count;
  for (int k = 1; k <= count; ++k) spgn.Ops(k) = work(k);

  spgn.Centring_Count = lattice.Centring_Count;
  spgn.Centring_Vectors.resize(3, lattice.Centring_Count);
  for (int l = 1; l <= lattice.Centring_Count; ++l)
    for (int i = 1; i <= 3; ++i) spgn.Centring_Vectors(i, l) = lattice.Centring_Vectors(i, l);

  spgn.Crystal_System = spg.Crystal_System;
  plat::assign(spgn.Setting_Type, Description);
  // The index is checked because it selects an entry of a table of texts; outside 1 to 8 the
  // centring text keeps its default.
  if (lattice.Lattice_Index >= 1 && lattice.Lattice_Index <= 8)
    plat::assign(spgn.Centring_Text, Lattice_Centring_Texts(lattice.Lattice_Index));
  if (spgn.Centre_Code == 1) {
    plat::assign(spgn.Centrosymmetry, "Acentric");
  } else {
    strings::Triplet_Fraction_Text_Wide(spgn.Centre, Centre_Text);
    plat::assign(spgn.Centrosymmetry, "Centric, -1 at " + std::string(plat::trimmed(Centre_Text)));
  }
  // These fields are carried over because a change of axes and origin does not alter which group
  // it is.
  spgn.Num_Generators = spg.Num_Generators;
  spgn.Point_Group = spg.Point_Group;
  spgn.Laue_Class = spg.Laue_Class;
  spgn.Number = spg.Number;

  // The inversion half, then the whole block once per further centring.
  int m = count;
  if (f == 2) {
    // The inverted operators go straight after the reduced ones in the same order, so Ops(count +
    // 1) is the inversion itself. The generator list below depends on that position.
    for (int k = 1; k <= count; ++k) {
      Real_Symmetry_Operator_Type& o = spgn.Ops(count + k);
      const Real_Symmetry_Operator_Type& a = spgn.Ops(k);
      FVec<float, 3> t;
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) o.Rot(i, j) = -a.Rot(i, j);
        // An inversion at c sends x to 2c - x, so applied after (R, t) it gives (-R, 2c - t). With
        // c = 1/4 and t = 1/2 along one axis the new translation is 0.
        t(i) = 2.0f * spgn.Centre(i) - a.Tr(i);
      }
      o.Tr = math::Reduce_To_Cell(t);
    }
    m = 2 * count;
  }
  // The copies read entries 1 to m and write from m + 1 on, so no source is overwritten. The null
  // centring is the block already present, hence the start at l = 2.
  int next = m;
  for (int l = 2; l <= lattice.Centring_Count; ++l)
    for (int k = 1; k <= m; ++k) {
      Real_Symmetry_Operator_Type& o = spgn.Ops(++next);
      o.Rot = spgn.Ops(k).Rot;
      FVec<float, 3> t;
      for (int i = 1; i <= 3; ++i) t(i) = spgn.Ops(k).Tr(i) + lattice.Centring_Vectors(i, l);
      o.Tr = math::Reduce_To_Cell(t);
    }
  for (int k = 1; k <= spgn.Multiplicity; ++k) Real_Op_To_Text(spgn.Ops(k).Rot, spgn.Ops(k).Tr, spgn.Op_Symbols(k));

  // Symbols of origin.
  plat::assign(spgn.Hall_Symbol, "From:" + std::string(plat::trimmed(spg.Hall_Symbol)));
  plat::assign(spgn.HM_Symbol, "From:" + std::string(plat::trimmed(spg.HM_Symbol)));
  // With unchanged axes the source symbol is kept without the "From:" prefix, even if the origin
  // moved, since only the matrix is compared with the unit matrix.
  if (identity)
    plat::assign(spgn.HM_Symbol, Source_Symbol);
  else if (spgn.Number == 0)
    plat::assign(spgn.HM_Symbol, "From:" + std::string(plat::trimmed(Source_Symbol)));

  // Generators and the generalized Hall symbol.
  for (int k = 1; k <= NONCONV_GENERATOR_ROOM; ++k) NonConv_Generators(k) = plat::blank(80);
  const std::string lat(1, NonConv_Letter);
  NonConv_Generator_Count = 0;
  auto add = [](std::string_view text) { plat::assign(NonConv_Generators(++NonConv_Generator_Count), text); };
  // The lattice text must come first. A centre at the origin is expressed by its minus sign, as in
  // "-C"; a centre elsewhere needs its operator as a separate generator, taken from the start of
  // the inverted half.
  if (spgn.Centre_Code == 0) {
    add(lat);
    add(spgn.Op_Symbols(count + 1));
  } else if (spgn.Centre_Code == 1) {
    add(lat);
  } else {
    add("-" + lat);
  }
  // Operators 2 and 3 stand for the rest of the group: three are too few rotations for a second
  // one to be taken, four or more supply it.
  if (count >= 2) add(spgn.Op_Symbols(2));
  if (count >= 4) add(spgn.Op_Symbols(3));
  // With the identity as the only rotation, operator 2 is the inversion if there is one, otherwise
  // the first centring copy of the identity.
  if (count == 1 && spgn.Multiplicity >= 2) add(spgn.Op_Symbols(2));
  Generalized_Hall_From_Generators(NonConv_Generators, NonConv_Generator_Count, spgn.Generalized_Hall);
}

// ---- lattice of a transformed cell --------------------------------------------

char Lattice_Of_Transformed_Cell(const FMat<float, 3>& pinv, int n_det, const Space_Group_Type& spg) {
  // The returned 'P' looks like a valid lattice, so a caller has to test Error_Flag to tell
  // failure from a primitive cell.
  const auto too_many = [] {
    Set_Symmetry_Error("Too many centring translations in the new cell: Lattice_Of_Transformed_Cell");
    return 'P';
  };
  if (!old_lattice_in_new_cell(pinv, n_det, spg, Lattice_Vector_Table, Lattice_Vector_Count)) return too_many();

  std::string symbol(1, ' ');
  Lattice_Symbol_From_Centrings(Lattice_Vector_Count, plat::Matrix_View<float>(Lattice_Vector_Table), symbol);
  if (Lattice_Vector_Count > MAX_CENTRING_VECTORS - 1) return too_many();
  char letter = symbol[0];
  // 'Z' marks a set of vectors without a conventional letter; only then are the single vectors
  // examined below.
  if (letter != 'Z') return letter;

  bool flag_a = false, flag_b = false, flag_c = false, flag_i = false, flag_r = false;
  for (int e = 1; e <= Lattice_Vector_Count; ++e) {
    FVec<int, 3> iv;
    // Rounding to twelfths absorbs float error: 0.6667 gives 8 and 0.3333 gives 4, so
    // (0.6667,0.3333,0.3333) meets the first R row.
    for (int i = 1; i <= 3; ++i) iv(i) = static_cast<int>(std::lround(12.0f * Lattice_Vector_Table(i, e)));
    for (const Twelfths_Row& row : Centring_Twelfths_Table) {
      const FVec<int, 3> rv{row.v[0], row.v[1], row.v[2]};
      if (!math::Int_Vectors_Identical(iv, rv, 3)) continue;
      switch (row.flag) {
        case 'A': flag_a = true; break;
        case 'B': flag_b = true; break;
        case 'C': flag_c = true; break;
        case 'I': flag_i = true; break;
        default: flag_r = true; break;
      }
      break;
    }
  }
  // Two different face centrings add up to the third, as (0,1/2,1/2) + (1/2,0,1/2) gives
  // (1/2,1/2,0), so two are enough for F.
  if (static_cast<int>(flag_a) + static_cast<int>(flag_b) + static_cast<int>(flag_c) >= 2) return 'F';
  letter = 'P';
  if (flag_a) letter = 'A';
  if (flag_b) letter = 'B';
  if (flag_c) letter = 'C';
  if (flag_i) letter = 'I';
  if (flag_r) letter = 'R';
  return letter;
}

// ---- group built in a new cell --------------------------------------------------

Translation_Limits_Type Translation_Limits;

// Components at or below zero pass whatever Lower is; the others must lie within the inclusive
// bounds. With limits 0.5 to 0.5, the translation (0,1/2,0) passes and (0,1/4,0) does not.
bool Translation_Within_Limits(const FVec<float, 3>& t) {
  for (int i = 1; i <= 3; ++i) {
    const float c = t(i);
    if (c <= 0.0f) continue;
    if (c < Translation_Limits.Lower || c > Translation_Limits.Upper) return false;
  }
  return true;
}

namespace {

bool translation_fits(const FVec<float, 3>& t) { return Translation_Within_Limits(t); }

// A full list ignores the text without an error. zuririr_SG avoids this by sizing the list first:
// at most 2 centrings, nred - 1 operators and the inversion, which is within nred + 3.
void append_generator(std::string_view text) {
  if (Generator_Count >= static_cast<int>(Generator_List.extent())) return;
  plat::assign(Generator_List(++Generator_Count), text);
}

}  // namespace

void zuririr_SG(const FMat<float, 3>& mat, const FVec<float, 3>& orig, const Space_Group_Type& spg,
                Space_Group_Type& spgn, std::optional<std::string_view> code, std::optional<std::string_view> lat) {
  // The caller must not pass the same object as spg and spgn: this reset would wipe the source
  // group before it is read.
  spgn = Space_Group_Type{};
  // Cleared so that the test after Lattice_Of_Transformed_Cell sees only an error raised in this
  // call.
  Error_Flag = false;
  Transformation_Text = plat::blank(80);
  Setting_Transformation_Text(mat, orig, Transformation_Text, code);
  plat::assign(Old_Symbol, strings::Remove_Blanks(spg.HM_Symbol));
  System_Text = spg.Crystal_System;
  P_Work = working_matrix(mat, code);
  const int n_det = whole(math3d::Determinant_Real3(mat), false);
  int singular = 0;
  math3d::Invert_Matrix3(P_Work, Pinv_Work, singular);
  if (singular != 0) {
    Set_Symmetry_Error("Inversion Matrix Failed on: zuririr_SG");
    return;
  }
  const FMat<float, 3>& q = Pinv_Work;

  // A given letter is taken without comparing it with the transformation. An empty text gives a
  // blank, which adds no centring generator below.
  if (lat) {
    Zuririr_Letter = lat->empty() ? ' ' : (*lat)[0];
  } else {
    Zuririr_Letter = Lattice_Of_Transformed_Cell(q, n_det, spg);
    if (Error_Flag) return;
  }
  const std::string letter(1, Zuririr_Letter);

  // Room for the centring texts, every reduced operator and the inversion.
  const int nops = static_cast<int>(spg.Ops.extent());
  const int nred = std::min(spg.Num_Reduced_Ops, nops);
  const int room = std::max(GENERATOR_ROOM, nred + 3);
  Generator_List.reshape({plat::Bounds{1, room}}, plat::blank(GENERATOR_TEXT_LENGTH));
  Keep_Marks.reshape({plat::Bounds{1, room}}, 1);
  Generator_Count = 0;
  switch (Zuririr_Letter) {
    case 'A': append_generator("x,y+1/2,z+1/2"); break;
    case 'B': append_generator("x+1/2,y,z+1/2"); break;
    case 'C': append_generator("x+1/2,y+1/2,z"); break;
    case 'I': append_generator("x+1/2,y+1/2,z+1/2"); break;
    case 'F':
      // Two vectors suffice for F, as their sum (1,1/2,1/2) reduces to the third, (0,1/2,1/2).
      append_generator("x+1/2,y+1/2,z");
      append_generator("x+1/2,y,z+1/2");
      break;
    // The double of this vector reduces to (1/3,2/3,2/3), so one generator gives the whole R
    // centring.
    case 'R': append_generator("x+2/3,y+1/3,z+1/3"); break;
    default: break;
  }

  // Limits from the crystal system of the given group.
  const std::string_view system = plat::trimmed(System_Text);
  if (system == "Triclinic") Translation_Limits = {0.0f, 1.0f};
  else if (system == "Orthorhombic" && Zuririr_Letter == 'F') Translation_Limits = {0.25f, 0.75f};
  else if (system == "Tetragonal" || system == "Cubic") Translation_Limits = {0.25f, 0.75f};
  else if (system == "Rhombohedral" || system == "Hexagonal" || system == "Trigonal")
    Translation_Limits = {1.0f / 6.0f, 5.0f / 6.0f};
  else Translation_Limits = {0.5f, 0.5f};

  // The operators that keep a simple form in the new cell.
  for (int i = 2; i <= nred; ++i) {
    const FMat<float, 3> r = real_of(spg.Ops(i).Rot);
    const FMat<float, 3> rn = product(product(q, r), P_Work);
    bool small = true;
    FMat<int, 3> ir;
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b) {
        // nearest integer above 1 in size, or no number at all
        if (!(std::fabs(rn(a, b)) < 1.5f)) {
          small = false;
          ir(a, b) = 0;
        } else {
          ir(a, b) = static_cast<int>(std::lround(rn(a, b)));
        }
      }
    // The size test alone would let fractions through: an element of 0.5 is small and rounds to 1
    // in ir, but rn is not integral, so the operator is dropped here.
    if (!small || !math::Matrix_All_Integral(rn)) continue;
    const FVec<float, 3> t = new_translation(q, r, spg.Ops(i).Tr, orig);
    if (!translation_fits(t)) continue;
    Operator_Text = plat::blank(80);
    // The operators travel as text from here on, because the group is built from generator texts
    // and the axis test below looks for letters in them.
    Op_To_Text(ir, t, Operator_Text);
    append_generator(Operator_Text.substr(0, GENERATOR_TEXT_LENGTH));
  }

  // Limits from the crystal system of the generators themselves.
  int crystal = 0;
  {
    // The third extent is kept at 1 or more so that the array is valid even when there is no
    // generator.
    plat::FArray<int, 3> rot(3, 3, std::max(Generator_Count, 1));
    for (int k = 1; k <= Generator_Count; ++k) {
      FMat<int, 3> r;
      Op_From_Text(Generator_List(k), 1, r);
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) rot(a, b, k) = r(a, b);
    }
    std::string system_letter(1, ' ');
    Crystal_System_Of_Ops(Generator_Count, rot, crystal, system_letter);
  }
  // The new cell may keep only part of the old symmetry, so the limits are chosen again from the
  // operators that are left; a stricter range can now remove some accepted above.
  switch (crystal) {
    case 1: Translation_Limits = {0.0f, 1.0f}; break;
    case 2: Translation_Limits = {0.5f, 0.5f}; break;
    case 3:
      Translation_Limits = Zuririr_Letter == 'F' ? Limits{0.25f, 0.75f} : Limits{0.5f, 0.5f};
      break;
    case 4:
    case 7: Translation_Limits = {0.25f, 0.75f}; break;
    case 5:
    case 6: Translation_Limits = {1.0f / 6.0f, 5.0f / 6.0f}; break;
    default: Translation_Limits = {0.0f, 1.0f}; break;
  }

  // Filter by translation and by the axes the crystal system may mix.
  for (int k = 1; k <= Generator_Count; ++k) {
    Keep_Marks(k) = 1;
    plat::assign(Operator_Text, Generator_List(k));
    FMat<int, 3> r;
    FVec<float, 3> t;
    Op_From_Text(Operator_Text, 1, r, &t);
    // The centring texts at the head of the list are tested too. With limits 0.5 to 0.5 the R
    // vector fails because of its 2/3 and 1/3, while the halves of the other centrings pass.
    if (!translation_fits(t)) {
      Keep_Marks(k) = 0;
      continue;
    }
    const std::size_t c1 = Operator_Text.find(',');
    const std::size_t c2 = Operator_Text.rfind(',');
    if (c1 == std::string::npos) continue;
    const std::string_view text(Operator_Text);
    // The fields keep their bounding commas, which do no harm as only letters are looked for:
    // "-x,y+1/2,-z" splits into "-x,", ",y+1/2," and ",-z".
    const std::string_view field1 = text.substr(0, c1 + 1);
    const std::string_view field2 = text.substr(c1, c2 - c1 + 1);
    const std::string_view field3 = text.substr(c2);
    auto has = [](std::string_view s, char ch) { return s.find(ch) != std::string_view::npos; };
    // In systems 1 to 3 each field may name only its own axis, so "y,x,z" is dropped.
    if (crystal >= 1 && crystal <= 3) {
      if (has(field1, 'y') || has(field1, 'z') || has(field2, 'x') || has(field2, 'z') || has(field3, 'x') ||
          has(field3, 'y'))
        Keep_Marks(k) = 0;
    } else if (crystal >= 4 && crystal <= 6) {
      // In systems 4 to 6 x and y may mix but z stands alone: "-y,x-y,z" stays and "z,x,y" goes.
      // Other codes, 7 included, have no axis test.
      if (has(text.substr(0, c2 + 1), 'z') || has(field3, 'x') || has(field3, 'y')) Keep_Marks(k) = 0;
    }
  }
  int kept = 0;
  // Compacts in place; kept never runs ahead of k, so no unread entry is overwritten. The order is
  // preserved, which matters because the rebuilding loop below drops generators from the end.
  for (int k = 1; k <= Generator_Count; ++k)
    if (Keep_Marks(k) == 1) Generator_List(++kept) = Generator_List(k);
  Generator_Count = kept;

  // The inversion.
  if (spg.Centre_Code != 1 && nred + 1 <= nops) {
    const Symmetry_Operator_Type& inv = spg.Ops(nred + 1);
    FVec<float, 3> t = new_translation(q, real_of(inv.Rot), inv.Tr, orig);
    // An inversion displaced by a translation of the new lattice is equivalent to one at the
    // origin, so it is written as that simpler form. Its rotation needs no conversion, since minus
    // the unit matrix is the same in every cell.
    if (Is_Lattice_Translation(t, letter)) t = FVec<float, 3>{};
    if (translation_fits(t)) {
      std::string text(GENERATOR_TEXT_LENGTH, ' ');
      Op_To_Text(inv.Rot, t, text);
      append_generator(text);
    }
  }

  // The group, rebuilt without the last generator while it holds a pure
  // translation that its lattice does not.
  std::string symbol(80, ' ');
  // Every round either ends the loop or removes one generator, so it finishes at the latest with
  // an empty list. An appended inversion is last and therefore the first to be given up.
  for (;;) {
    Set_SpaceGroup("  ", spgn, &Generator_List, Generator_Count, "GEN");
    bool stray = false;
    const int mult = std::min(spgn.Multiplicity, static_cast<int>(spgn.Ops.extent()));
    for (int k = 1; k <= mult && !stray; ++k) {
      Op_Geometric_Symbol(spgn.Ops(k).Rot, spgn.Ops(k).Tr, symbol);
      const std::string_view s = plat::stripped(symbol);
      // A geometric symbol starting with 't' is read as a pure translation. One that the lattice
      // type found for the new group does not contain means the generators imply a finer lattice
      // than intended.
      stray = !s.empty() && s[0] == 't' && !Is_Lattice_Translation(spgn.Ops(k).Tr, std::string(1, spgn.Lattice_Type));
    }
    if (!stray || Generator_Count == 0) break;
    --Generator_Count;
  }

  // The caller's lat is written in full here, although only its first character chose the lattice.
  plat::assign(spgn.HM_Symbol, "From(" + std::string(plat::trimmed(Old_Symbol)) +
                                   (lat ? ") Lat:" + std::string(*lat) : std::string(")")));
  Complete_SpaceGroup_Info(spgn);
  // Assigned last, so the description of the transformation is what remains in this field whatever
  // the building and completing steps put there.
  plat::assign(spgn.Setting_Type, Transformation_Text);
}

}  // namespace quarzel::symmetry
