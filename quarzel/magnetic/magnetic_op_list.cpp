/*
 * Turns the complete operator list of a magnetic group into a standard order and generates the
 * orbit of a point with its moments. The reduction sorts the operators, marks those that follow
 * from others through the lattice or a centre at the origin, and rebuilds the full list from the
 * unmarked ones in blocks. Operators, moment operators and texts are parallel arrays, numbered
 * from 1, that must move together. Orbits take operator 1 to be the identity, an order the
 * reduction establishes. Failures go into the module's error state and can leave the group partly
 * changed.
 */
#include "quarzel/magnetic/magnetic_op_list.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/math_state.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"

namespace quarzel::magnetic {

namespace {

using symmetry::Symmetry_Operator_Type;

// A translation is at the origin below this sum of absolute components.
constexpr float ORIGIN_EPS = 0.0001f;

const FMat<int, 3> IDENTITY = FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
const FMat<int, 3> INVERSION = FMat<int, 3>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});

// The size of a translation, used both as the sort key and for the test at the origin. (0, 0.5,
// -0.5) has size 1.
float key_of(const FVec<float, 3>& t) { return std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)); }
bool at_origin(const FVec<float, 3>& t) { return key_of(t) < ORIGIN_EPS; }

bool same_matrix(const FMat<int, 3>& a, const FMat<int, 3>& b) {
  return math::Int_Matrices_Identical(a, b, 3);
}

// Phase is stored as a float; rounding makes the +1 and -1 of time inversion comparable as
// integers.
int time_of(const Magnetic_Operator_Type& m) { return plat::nint(m.Phase); }

FMat<int, 3> negated(const FMat<int, 3>& a) {
  FMat<int, 3> r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = -a(i, j);
  return r;
}

FVec<float, 3> sum(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return FVec<float, 3>{a(1) + b(1), a(2) + b(2), a(3) + b(3)};
}
FVec<float, 3> difference(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  return FVec<float, 3>{a(1) - b(1), a(2) - b(2), a(3) - b(3)};
}

// One operator with its magnetic operator and its two texts.
struct Entry {
  Symmetry_Operator_Type op;
  Magnetic_Operator_Type mag;
  std::string text, mag_text;
};

Entry entry_at(const Magnetic_Space_Group_Type& g, int i) {
  return Entry{g.Ops(i), g.Mag_Ops(i), g.Op_Symbols(i), g.Mag_Op_Symbols(i)};
}

void put_entry(Magnetic_Space_Group_Type& g, int i, const Entry& e) {
  g.Ops(i) = e.op;
  g.Mag_Ops(i) = e.mag;
  plat::assign(g.Op_Symbols(i), e.text);
  plat::assign(g.Mag_Op_Symbols(i), e.mag_text);
}

// Entry i goes to position p and position p becomes `fixed`.
void move_into(Magnetic_Space_Group_Type& g, int p, int i, const Entry& fixed) {
  // The old entry at p is saved first and takes the place of entry i, so nothing is lost as long
  // as `fixed` describes the same operator as entry i. With p equal to i the second write wins,
  // which is the intended content.
  const Entry old = entry_at(g, p);
  put_entry(g, i, old);
  put_entry(g, p, fixed);
}

// Adds t to the list of found translations; false when the list is full.
bool add_translation(std::vector<FVec<float, 3>>& list, const FVec<float, 3>& t) {
  // The limit holds for each list separately, as centring and anti-centring translations are
  // gathered in two vectors.
  if (static_cast<int>(list.size()) >= MAX_LISTED_TRANSLATIONS) return false;
  list.push_back(t);
  return true;
}

plat::FArray<float, 2> as_columns(const std::vector<FVec<float, 3>>& list) {
  plat::FArray<float, 2> a(3, static_cast<int>(list.size()));
  for (std::size_t j = 0; j < list.size(); ++j)
    for (int i = 1; i <= 3; ++i) a(i, static_cast<int>(j) + 1) = list[j](i);
  return a;
}

bool listed_in_either(const FVec<float, 3>& v, const plat::FArray<float, 2>& centring, int nc,
                      const plat::FArray<float, 2>& anti, int na) {
  int index = 0;
  // Time inversion plays no part here: a vector in either list counts as a lattice translation.
  if (Is_Listed_Translation(v, nc, centring, index)) return true;
  return Is_Listed_Translation(v, na, anti, index);
}

}  // namespace

bool Is_Listed_Translation(const FVec<float, 3>& v, int n, plat::Matrix_View<const float> list,
                           int& index) {
  // An integral v is a translation of any cell and returns true with index 0. Callers must
  // therefore test the result and not the index.
  index = 0;
  if (math::Vector_All_Integral(v)) return true;
  // Bounding n by the columns present keeps the loop inside the list when the caller's count is
  // larger.
  const int m = std::min(n, list.cols());
  for (int i = 1; i <= m; ++i) {
    FVec<float, 3> d{};
    for (int k = 1; k <= 3; ++k) d(k) = v(k) - list(k, i);
    // Equality is taken modulo whole cells: v = (1.5, 0.5, 0) against column (0.5, 0.5, 0) leaves
    // (1, 0, 0), so it is found.
    if (math::Vector_All_Integral(d)) {
      index = i;
      return true;
    }
  }
  return false;
}

void Reduce_Magnetic_Op_List(Magnetic_Space_Group_Type& g) {
  const int M = g.Multiplicity;
  // Longer arrays are accepted; entries beyond M are neither read nor changed.
  if (M < 0 || g.Ops.size() < static_cast<std::size_t>(M) ||
      g.Mag_Ops.size() < static_cast<std::size_t>(M) || g.Op_Symbols.size() < static_cast<std::size_t>(M) ||
      g.Mag_Op_Symbols.size() < static_cast<std::size_t>(M)) {
    Set_Magnetic_Error(" The operator lists hold fewer operators than the multiplicity of the group");
    return;
  }

  // 1. Operators in increasing order of the size of their translations.
  if (M >= 1) {
    std::vector<float> key(static_cast<std::size_t>(M));
    std::vector<int> order(static_cast<std::size_t>(M));
    // Sorting by size puts the operator with the shortest translation first among its lattice
    // copies. Since step 8 marks the later of two related operators, the shortest one is kept as
    // representative.
    for (int i = 1; i <= M; ++i) key[static_cast<std::size_t>(i - 1)] = key_of(g.Ops(i).Tr);
    math::SORT(key, M, order);
    if (math::Error_Flag) {
      Set_Magnetic_Error(" Sorting of the magnetic operators failed: " +
                         std::string(plat::trimmed(math::Error_Message)));
      return;
    }
    // The entries are collected in a separate vector because writing them straight back would
    // overwrite operators still to be read.
    std::vector<Entry> sorted;
    sorted.reserve(static_cast<std::size_t>(M));
    for (int i = 1; i <= M; ++i) sorted.push_back(entry_at(g, order[static_cast<std::size_t>(i - 1)]));
    for (int i = 1; i <= M; ++i) put_entry(g, i, sorted[static_cast<std::size_t>(i - 1)]);
  }
  g.Magnetic_Type = 1;

  // 2. The identity first.
  if (!(M >= 1 && same_matrix(g.Ops(1).Rot, IDENTITY) && at_origin(g.Ops(1).Tr))) {
    int found = 0;
    for (int i = 2; i <= M && found == 0; ++i)
      if (same_matrix(g.Ops(i).Rot, IDENTITY) && at_origin(g.Ops(i).Tr)) found = i;
    if (found == 0) {
      Set_Magnetic_Error("The identity operator is not provided in the mCIF file");
      return;
    }
    Entry id;
    id.op.Rot = IDENTITY;
    id.mag.Rot = IDENTITY;
    id.mag.Phase = 1.0f;
    id.text = "x,y,z";
    id.mag_text = "mx,my,mz";
    move_into(g, 1, found, id);
  }

  // 3. The anti-inversion at the origin second.
  for (int i = 2; i <= M; ++i) {
    if (same_matrix(g.Ops(i).Rot, INVERSION) && at_origin(g.Ops(i).Tr) && g.Mag_Ops(i).Phase < 0.0f) {
      Entry anti;
      anti.op.Rot = INVERSION;
      anti.mag.Rot = INVERSION;
      anti.mag.Phase = -1.0f;
      anti.text = "-x,-y,-z";
      anti.mag_text = "-mx,-my,-mz";
      move_into(g, 2, i, anti);
      break;
    }
  }

  // 4. - 6. Pure translations make the lattice.
  Error_Flag = false;
  // One element more than M lets the operator number serve as index. A marked operator is one that
  // the rebuild can generate from the others.
  std::vector<bool> marked(static_cast<std::size_t>(M) + 1, false);
  std::vector<FVec<float, 3>> centring, anti_centring;
  for (int h = 2; h <= M; ++h) {
    const int s = time_of(g.Mag_Ops(h));
    // This test precedes the rotation test because any operator with time inversion raises the
    // type to 3, not just a translation. Type 4 replaces it below once an anti-translation has
    // been found.
    if (s < 0) g.Magnetic_Type = 3;
    if (!same_matrix(g.Ops(h).Rot, IDENTITY)) continue;
    if (!add_translation(s == 1 ? centring : anti_centring, g.Ops(h).Tr)) {
      Set_Magnetic_Error(" More than 192 lattice translations in the list of magnetic operators");
      return;
    }
    marked[static_cast<std::size_t>(h)] = true;
  }
  const int nc = static_cast<int>(centring.size());
  const int na = static_cast<int>(anti_centring.size());
  const plat::FArray<float, 2> cen = as_columns(centring);
  const plat::FArray<float, 2> acen = as_columns(anti_centring);
  // Column 1 belongs to the null translation, so the nc translations found start at column 2. The
  // anti-centring list has no such entry and starts at column 1.
  g.N_Centring = nc + 1;
  g.Centring_Vectors.resize(3, g.N_Centring);
  for (int j = 1; j <= nc; ++j)
    for (int i = 1; i <= 3; ++i) g.Centring_Vectors(i, j + 1) = cen(i, j);
  if (na > 0) {
    g.Magnetic_Type = 4;
    g.Anti_Centring_Vectors = acen;
    g.N_Anti_Centring = na;
  } else {
    g.N_Anti_Centring = 0;
    g.Anti_Centring_Vectors.resize(3, 0);
  }

  // 7. Inversions: a centre at the origin, the first inversion, and the
  // anti-inversions that are lattice copies.
  std::vector<int> inv_plus, inv_minus;
  for (int h = 2; h <= M; ++h) {
    if (!same_matrix(g.Ops(h).Rot, INVERSION)) continue;
    (time_of(g.Mag_Ops(h)) == 1 ? inv_plus : inv_minus).push_back(h);
  }
  int first_inversion = 0;
  int centre_op = 0;
  int l = 1;
  if (!inv_plus.empty()) {
    first_inversion = inv_plus.front();
    for (int h : inv_plus) {
      if (at_origin(g.Ops(h).Tr)) {
        centre_op = h;
        // The centre is marked by hand because step 8 starts its comparison at operator 2 and so
        // never looks for partners of the identity. l = 2 records that each kept operator will
        // have an inversion partner.
        marked[static_cast<std::size_t>(h)] = true;
        l = 2;
        break;
      }
    }
  }
  for (int h : inv_minus) {
    if (at_origin(g.Ops(h).Tr)) continue;
    if (listed_in_either(g.Ops(h).Tr, cen, nc, acen, na)) marked[static_cast<std::size_t>(h)] = true;
  }

  // 8. Lattice copies and inversion partners of earlier operators.
  if (M >= 3) {
    // A marked operator m still serves as a reference, so copies of copies are found as well.
    for (int m = 2; m <= M - 1; ++m) {
      for (int o = m + 1; o <= M; ++o) {
        if (marked[static_cast<std::size_t>(o)]) continue;
        const Symmetry_Operator_Type& om = g.Ops(m);
        const Symmetry_Operator_Type& oo = g.Ops(o);
        if (same_matrix(oo.Rot, om.Rot) &&
            listed_in_either(difference(oo.Tr, om.Tr), cen, nc, acen, na)) {
          marked[static_cast<std::size_t>(o)] = true;
          continue;
        }
        if (centre_op == 0 || !same_matrix(oo.Rot, negated(om.Rot))) continue;
        // The centre {-1|c} times {R|t} is {-R|c - t}, so o is the partner of m when c - t_o - t_m
        // is a lattice translation. With c = 0 and both translations (0, 0, 0.5), the difference
        // is (0, 0, -1), a whole cell.
        const FVec<float, 3> d = difference(difference(g.Ops(centre_op).Tr, oo.Tr), om.Tr);
        int index = 0;
        // Partners with equal time inversion may differ by a centring translation, those with
        // opposite time inversion by an anti-centring one.
        if (time_of(g.Mag_Ops(o)) == time_of(g.Mag_Ops(m))) {
          if (Is_Listed_Translation(d, nc, cen, index)) marked[static_cast<std::size_t>(o)] = true;
        } else if (Is_Listed_Translation(d, na, acen, index)) {
          marked[static_cast<std::size_t>(o)] = true;
        }
      }
    }
  }

  // 9. The reduced set must account for the whole list.
  std::vector<Entry> reduced;
  for (int h = 1; h <= M; ++h)
    if (!marked[static_cast<std::size_t>(h)]) reduced.push_back(entry_at(g, h));
  const int N = static_cast<int>(reduced.size());
  // Each kept operator stands for l * (na + nc + 1) operators of the list. With N = 4, a centre at
  // the origin (l = 2) and one centring translation, 2 * 2 * 4 = 16 must equal M; too many or too
  // few marks make the numbers disagree and stop the rebuild.
  const long expected = static_cast<long>(l) * (na + nc + 1) * N;
  if (expected != M) {
    Set_Magnetic_Error(" Warning! Multip=" + plat::fio::format("(I4)", {M}) + " Calculated Multip: " +
                       plat::fio::format("(I4)", {expected}));
    return;
  }

  // 10. - 13. Rebuild: reduced set, inversion partners, anti-centring and
  // centring blocks.
  for (int i = 1; i <= N; ++i) {
    // The vector holds copies, so the front of the list can be overwritten although the kept
    // operators came from scattered places.
    g.Ops(i) = reduced[static_cast<std::size_t>(i - 1)].op;
    g.Mag_Ops(i) = reduced[static_cast<std::size_t>(i - 1)].mag;
  }
  g.N_Reduced_Ops = N;
  int count = N;
  if (centre_op != 0) {
    g.Centred = 2;
    plat::assign(g.Centrosymmetry, plat::fixed("Centric (-1 at origin)", 26));
    for (int i = 1; i <= N; ++i) {
      Symmetry_Operator_Type& p = g.Ops(N + i);
      // Partner N + i has rotation and translation reversed; the centre's own translation is left
      // out because it is zero within the tolerance. The moment operator is copied unchanged, as
      // inversion does not alter an axial vector.
      p.Rot = negated(g.Ops(i).Rot);
      for (int k = 1; k <= 3; ++k) p.Tr(k) = -g.Ops(i).Tr(k);
      p.Tr = math::Reduce_To_Cell(p.Tr);
      g.Mag_Ops(N + i) = g.Mag_Ops(i);
    }
    count = 2 * N;
  } else if (first_inversion != 0) {
    g.Centred = 0;
    plat::assign(g.Centrosymmetry, plat::fixed("Centric (-1 not at origin)", 26));
    for (int k = 1; k <= 3; ++k) g.Centre(k) = 0.5f * g.Ops(first_inversion).Tr(k);
  } else {
    g.Centred = 1;
    plat::assign(g.Centrosymmetry, plat::fixed("Acentric", 26));
  }
  // The block size is frozen here because count grows in the loops below. They must copy the first
  // b operators only, not the copies just appended.
  const int b = count;
  for (int a = 1; a <= na; ++a) {
    for (int i = 1; i <= b && count < M; ++i) {
      ++count;
      g.Ops(count).Rot = g.Ops(i).Rot;
      g.Ops(count).Tr = math::Reduce_To_Cell(sum(g.Ops(i).Tr, anti_centring[static_cast<std::size_t>(a - 1)]));
      // An anti-translation reverses the moment, so the sign goes into the moment matrix as well
      // as Phase. Both have to change together, since the orbit code reads the matrix alone.
      g.Mag_Ops(count).Rot = negated(g.Mag_Ops(i).Rot);
      g.Mag_Ops(count).Phase = -g.Mag_Ops(i).Phase;
    }
  }
  for (int k = 2; k <= g.N_Centring; ++k) {
    FVec<float, 3> c{};
    for (int i = 1; i <= 3; ++i) c(i) = g.Centring_Vectors(i, k);
    for (int i = 1; i <= b && count < M; ++i) {
      ++count;
      g.Ops(count).Rot = g.Ops(i).Rot;
      g.Ops(count).Tr = math::Reduce_To_Cell(sum(g.Ops(i).Tr, c));
      // A plain centring translation shifts the position and leaves the moment operator as it is.
      g.Mag_Ops(count) = g.Mag_Ops(i);
    }
  }

  // 14. Fresh texts.
  if (count != M) {
    Set_Magnetic_Error(" => Problem! the multiplicity " + plat::fio::format("(I3)", {M}) +
                       " has not been recovered, value of ng=" + plat::fio::format("(I3)", {count}));
    return;
  }
  std::string text(256, ' ');
  for (int i = 1; i <= M; ++i) {
    // The old texts belong to the list before the rebuild, so every one is regenerated from the
    // new matrices and translations.
    symmetry::Magnetic_Op_Symbols(g.Ops(i).Rot, g.Mag_Ops(i).Rot, g.Ops(i).Tr, text, true);
    Split_Magnetic_Op_Text(text, g.Op_Symbols(i), g.Mag_Op_Symbols(i));
  }
}

void Magnetic_Orbit(const FVec<float, 3>& x, const Magnetic_Space_Group_Type& group, int& n,
                    plat::FArray<float, 2>& orbit, plat::FArray<int, 1>* op_index) {
  // Runs the moment version with a zero moment and discards the moments, so both functions give
  // the same points in the same order.
  plat::FArray<float, 2> moments;
  Magnetic_Moment_Orbit(x, FVec<float, 3>{}, group, n, orbit, moments, op_index);
}

void Magnetic_Moment_Orbit(const FVec<float, 3>& x, const FVec<float, 3>& m,
                           const Magnetic_Space_Group_Type& group, int& n,
                           plat::FArray<float, 2>& orbit, plat::FArray<float, 2>& moments,
                           plat::FArray<int, 1>* op_index) {
  const int mult = std::max(group.Multiplicity, 1);
  // The arrays are sized for a general position. At a special position fewer points result, and
  // only the first n columns hold data.
  orbit.resize(3, mult);
  moments.resize(3, mult);
  if (op_index) op_index->resize(mult);
  n = 1;
  for (int i = 1; i <= 3; ++i) {
    // The first point is x as given, not reduced to the cell; the images below are reduced.
    orbit(i, 1) = x(i);
    moments(i, 1) = m(i);
  }
  if (op_index) (*op_index)(1) = 1;
  // The loop is bounded by both operator arrays too, in case they are shorter than the stated
  // multiplicity.
  const int last = static_cast<int>(std::min<long>(
      group.Multiplicity, static_cast<long>(std::min(group.Ops.size(), group.Mag_Ops.size()))));
  for (int d = 2; d <= last; ++d) {
    const FVec<float, 3> y = math::Reduce_To_Cell(symmetry::Apply_Symmetry_Op(group.Ops(d), x));
    bool seen = false;
    for (int i = 1; i <= n && !seen; ++i) {
      const FVec<float, 3> diff{orbit(1, i) - y(1), orbit(2, i) - y(2), orbit(3, i) - y(3)};
      // Points that differ by whole cells count as one, whereas centred copies stay separate
      // points. For x = (0, 0, 0.5), -x reduces to the same point and is skipped; for (0, 0, 0.25)
      // it gives the new point (0, 0, 0.75).
      seen = symmetry::Is_Lattice_Translation(diff, "P");
    }
    // The first operator to reach a point fixes its moment. Later ones are not compared with it,
    // so m must already obey the symmetry of its site.
    if (seen) continue;
    ++n;
    const FMat<int, 3>& r = group.Mag_Ops(d).Rot;
    for (int i = 1; i <= 3; ++i) {
      orbit(i, n) = y(i);
      // Phase is not applied, because the matrix already contains the sign of time inversion.
      moments(i, n) = static_cast<float>(r(i, 1)) * m(1) + static_cast<float>(r(i, 2)) * m(2) +
                      static_cast<float>(r(i, 3)) * m(3);
    }
    // Records which operator produced column n; numbers are missing from the sequence wherever an
    // image was skipped.
    if (op_index) (*op_index)(n) = d;
  }
}

}  // namespace quarzel::magnetic
