#include "quarzel/symmetry/symmetry_lattice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/vector_grid.h"

namespace quarzel::symmetry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace symmetry_lattice {
namespace {

constexpr float THIRD = 1.0f / 3.0f;
constexpr float TWO_THIRDS = 2.0f / 3.0f;
constexpr float CENTRING_EPS = 0.0006f;

template <int M>
FMat<float, 3, M> columns(std::initializer_list<std::array<float, 3>> cols) {
  FMat<float, 3, M> m{};
  int j = 1;
  for (const auto& c : cols) {
    for (int i = 1; i <= 3; ++i) m(i, j) = c[static_cast<std::size_t>(i - 1)];
    ++j;
  }
  return m;
}

// The working letter of the last symbol read.
char g_letter = ' ';

float l1_distance(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

float l1_norm(const float* a) { return std::fabs(a[0]) + std::fabs(a[1]) + std::fabs(a[2]); }

// A component of a translation in [0, 1): the same centring, whatever whole
// translations it was given with.  A value that is not finite stays as it is.
float in_cell(float x) {
  if (!std::isfinite(x)) return x;
  const float r = x - std::floor(x);
  return r < 1.0f ? r : 0.0f;
}

// Largest rounded reciprocal of the components of v above the tolerance.
long order_bound(const float* v) {
  long m = 0;
  for (int i = 0; i < 3; ++i) {
    const float r = std::fabs(v[i]) > CENTRING_EPS && std::isfinite(v[i]) ? 1.0f / v[i] : 0.0f;
    const long k = std::lround(r);
    if (i == 0 || k > m) m = k;
  }
  return m;
}

template <int M>
bool matches_one_of(const float* v, const FMat<float, 3, M>& table) {
  for (int j = 2; j <= M; ++j)
    if (l1_distance(v, &table(1, j)) < CENTRING_EPS) return true;
  return false;
}

template <int M>
bool translation_of_table(const FVec<float, 3>& v, const FMat<float, 3, M>& table) {
  for (int j = 2; j <= M; ++j) {
    FVec<float, 3> d;
    for (int i = 1; i <= 3; ++i) d(i) = table(i, j) - v(i);
    if (math::Vector_All_Integral(d)) return true;
  }
  return false;
}

}  // namespace
}  // namespace symmetry_lattice

Lattice_Centring_Type Lattice_Centring_State;

const FMat<float, 3, 2> Centring_Table_A = symmetry_lattice::columns<2>({{0, 0, 0}, {0, 0.5f, 0.5f}});
const FMat<float, 3, 2> Centring_Table_B = symmetry_lattice::columns<2>({{0, 0, 0}, {0.5f, 0, 0.5f}});
const FMat<float, 3, 2> Centring_Table_C = symmetry_lattice::columns<2>({{0, 0, 0}, {0.5f, 0.5f, 0}});
const FMat<float, 3, 2> Centring_Table_I = symmetry_lattice::columns<2>({{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
const FMat<float, 3, 3> Centring_Table_R =
    symmetry_lattice::columns<3>({{0, 0, 0}, {symmetry_lattice::TWO_THIRDS, symmetry_lattice::THIRD, symmetry_lattice::THIRD}, {symmetry_lattice::THIRD, symmetry_lattice::TWO_THIRDS, symmetry_lattice::TWO_THIRDS}});
const FMat<float, 3, 4> Centring_Table_F =
    symmetry_lattice::columns<4>({{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}});

void Set_Lattice_From_Symbol(std::string_view symbol, std::optional<int> n,
                             std::optional<plat::Matrix_View<const float>> vectors) {
  Clear_Symmetry_Error();
  const std::string_view s = plat::stripped(symbol);
  // The first character that is neither a blank nor a minus sign; a symbol
  // without one has no letter.
  symmetry_lattice::g_letter = ' ';
  for (char c : s) {
    if (c != ' ' && c != '-') {
      symmetry_lattice::g_letter = c;
      break;
    }
  }
  Lattice_Centring_Type& st = Lattice_Centring_State;
  st.Centring_Count = 1;
  for (int i = 1; i <= 3; ++i) st.Centring_Vectors(i, 1) = 0.0f;

  struct Row {
    char letter;
    int index;
    int count;
    std::array<std::array<float, 3>, 3> v;
  };
  static const Row rows[] = {
      {'P', 1, 1, {}},
      {'A', 2, 2, {{{0, 0.5f, 0.5f}}}},
      {'B', 3, 2, {{{0.5f, 0, 0.5f}}}},
      {'C', 4, 2, {{{0.5f, 0.5f, 0}}}},
      {'I', 5, 2, {{{0.5f, 0.5f, 0.5f}}}},
      {'R', 6, 3, {{{symmetry_lattice::TWO_THIRDS, symmetry_lattice::THIRD, symmetry_lattice::THIRD}, {symmetry_lattice::THIRD, symmetry_lattice::TWO_THIRDS, symmetry_lattice::TWO_THIRDS}}}},
      {'F', 7, 4, {{{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}}},
  };
  const char up = plat::upper(symmetry_lattice::g_letter);
  for (const Row& r : rows) {
    if (up != r.letter) continue;
    st.Lattice_Letter = r.letter;
    st.Lattice_Index = r.index;
    st.Centring_Count = r.count;
    for (int k = 2; k <= r.count; ++k)
      for (int i = 1; i <= 3; ++i)
        st.Centring_Vectors(i, k) = r.v[static_cast<std::size_t>(k - 2)][static_cast<std::size_t>(i - 1)];
    return;
  }
  st.Lattice_Letter = symmetry_lattice::g_letter;
  if (up == 'Z' || up == 'X') {
    if (!n || !vectors) {
      Set_Symmetry_Error("Unconventional Lattice Symbol Z needs centring vectors");
      return;
    }
    const int nv = *n < 0 ? 0 : *n;
    if (nv > MAX_CENTRING_VECTORS - 1 || nv > vectors->cols() || vectors->rows() < 3) {
      Set_Symmetry_Error("Unconventional Lattice Symbol Z: too many centring vectors");
      return;
    }
    st.Lattice_Letter = 'Z';
    st.Lattice_Index = 8;
    st.Centring_Count = nv + 1;
    for (int k = 1; k <= nv; ++k)
      for (int i = 1; i <= 3; ++i) st.Centring_Vectors(i, k + 1) = (*vectors)(i, k);
    return;
  }
  std::string msg = "Wrong Lattice Symbol ";
  msg += symmetry_lattice::g_letter;
  Set_Symmetry_Error(msg);
}

void Lattice_Symbol_From_Centrings(int& n, plat::Matrix_View<float> vectors, std::string& symbol) {
  plat::assign(symbol, "P");
  if (n <= 0) return;
  const int cap = vectors.rows() >= 3 ? vectors.cols() : 0;
  if (n > cap) n = cap;

  // Repeats dropped on a copy reduced into the cell, the survivors
  // compacted back.  A vector given outside the cell (x-11/3) would
  // otherwise have no multiples of its own (its bound below is 0 or
  // negative), and the closure would reach them slowly through sums.
  std::vector<std::array<float, 3>> work(static_cast<std::size_t>(n));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= 3; ++i)
      work[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = symmetry_lattice::in_cell(vectors(i, j));
  for (int i = 0; i < n - 1; ++i) {
    const auto& vi = work[static_cast<std::size_t>(i)];
    if (vi[0] + vi[1] + vi[2] < symmetry_lattice::CENTRING_EPS) continue;
    for (int j = i + 1; j < n; ++j) {
      auto& vj = work[static_cast<std::size_t>(j)];
      if (symmetry_lattice::l1_distance(vi.data(), vj.data()) < symmetry_lattice::CENTRING_EPS) vj = {0, 0, 0};
    }
  }
  int m = 0;
  for (const auto& v : work) {
    if (symmetry_lattice::l1_norm(v.data()) < symmetry_lattice::CENTRING_EPS) continue;
    ++m;
    for (int i = 1; i <= 3; ++i) vectors(i, m) = v[static_cast<std::size_t>(i - 1)];
  }
  n = m;
  if (n == 0) return;  // only null vectors: no centring at all

  auto col = [&](int j) { return &vectors(1, j); };
  // A vector has at most as many distinct multiples as the list holds: a
  // bound above that (a component such as 0.0007) adds nothing but time.
  const auto bounded = [cap](long m) { return std::min<long>(m, static_cast<long>(cap) + 1); };
  std::vector<long> bound(static_cast<std::size_t>(cap) + 1, 0);
  for (int j = 1; j <= n; ++j) bound[static_cast<std::size_t>(j)] = bounded(symmetry_lattice::order_bound(col(j)));

  // The listed vectors are found again through a grid of cells as wide as
  // the tolerance.  A sum reduced into the cell is one of the list when it
  // is null, on the far faces of the cell, or close to a listed vector.
  math::Vector_Grid grid(symmetry_lattice::CENTRING_EPS);
  for (int j = 1; j <= n; ++j) grid.insert(col(j), j);
  const auto listed = [&](const FVec<float, 3>& t) {
    const auto near = [&](int l) { return symmetry_lattice::l1_distance(t.data(), col(l)) < symmetry_lattice::CENTRING_EPS; };
    if (grid.fits(t.data())) return grid.any(t.data(), near);
    for (int l = 1; l <= n; ++l)
      if (near(l)) return true;
    return false;
  };
  const auto settled = [&](const FVec<float, 3>& t) {
    return symmetry_lattice::l1_norm(t.data()) < symmetry_lattice::CENTRING_EPS || t(1) > 0.9994f || t(2) > 0.9994f || t(3) > 0.9994f || listed(t);
  };
  // A vector whose sum with every listed one is listed already gives nothing
  // new with any multiples of it and of another such vector: the pair is
  // passed over.  The test of a vector holds while the list keeps its length.
  std::vector<int> absorbed_at(static_cast<std::size_t>(cap) + 1, -1);
  const auto absorbs = [&](int i) {
    int& at = absorbed_at[static_cast<std::size_t>(i)];
    if (at == n) return true;
    for (int l = 1; l <= n; ++l) {
      FVec<float, 3> t;
      for (int c = 1; c <= 3; ++c) t(c) = vectors(c, i) + vectors(c, l);
      if (!settled(math::Reduce_To_Cell(t))) return false;
    }
    at = n;
    return true;
  };

  // Closure under addition; the list stops growing at the capacity.
  bool added = true;
  while (added && n < cap) {
    added = false;
    const int n_start = n;
    for (int i = 1; i <= n_start && n < cap; ++i) {
      const int j_end = n;
      for (int j = i; j <= j_end && n < cap; ++j) {
        const long mi = bound[static_cast<std::size_t>(i)];
        const long mj = bound[static_cast<std::size_t>(j)];
        if (mi < 0 || mj < 0) continue;
        if (absorbs(i) && absorbs(j)) continue;
        for (long k1 = 0; k1 <= mi && n < cap; ++k1) {
          for (long k2 = 0; k2 <= mj && n < cap; ++k2) {
            FVec<float, 3> t;
            for (int c = 1; c <= 3; ++c)
              t(c) = static_cast<float>(k1) * vectors(c, i) + static_cast<float>(k2) * vectors(c, j);
            t = math::Reduce_To_Cell(t);
            if (settled(t) || n >= cap) continue;
            ++n;
            for (int c = 1; c <= 3; ++c) vectors(c, n) = t(c);
            grid.insert(col(n), n);
            bound[static_cast<std::size_t>(n)] = bounded(symmetry_lattice::order_bound(col(n)));
            added = true;
          }
        }
      }
    }
  }

  char letter = 'Z';
  if (n == 1) {
    const float* v = col(1);
    if (symmetry_lattice::matches_one_of(v, Centring_Table_I)) letter = 'I';
    else if (symmetry_lattice::matches_one_of(v, Centring_Table_A)) letter = 'A';
    else if (symmetry_lattice::matches_one_of(v, Centring_Table_B)) letter = 'B';
    else if (symmetry_lattice::matches_one_of(v, Centring_Table_C)) letter = 'C';
  } else if (n == 2) {
    if (symmetry_lattice::matches_one_of(col(1), Centring_Table_R) && symmetry_lattice::matches_one_of(col(2), Centring_Table_R))
      letter = 'R';
  } else if (n == 3) {
    if (symmetry_lattice::matches_one_of(col(1), Centring_Table_F) && symmetry_lattice::matches_one_of(col(2), Centring_Table_F) &&
        symmetry_lattice::matches_one_of(col(3), Centring_Table_F))
      letter = 'F';
  }
  plat::assign(symbol, std::string(1, letter));
}

bool Is_Lattice_Translation(const FVec<float, 3>& v, std::string_view symbol) {
  if (math::Vector_All_Integral(v)) return true;
  const std::string_view s = plat::trimmed(symbol);
  if (s.size() != 1) return false;
  switch (s[0]) {
    case 'A': case 'a': return symmetry_lattice::translation_of_table(v, Centring_Table_A);
    case 'B': case 'b': return symmetry_lattice::translation_of_table(v, Centring_Table_B);
    case 'C': case 'c': return symmetry_lattice::translation_of_table(v, Centring_Table_C);
    case 'I': case 'i': return symmetry_lattice::translation_of_table(v, Centring_Table_I);
    case 'R': case 'r': return symmetry_lattice::translation_of_table(v, Centring_Table_R);
    case 'F': case 'f': return symmetry_lattice::translation_of_table(v, Centring_Table_F);
    case 'Z': {
      const Lattice_Centring_Type& st = Lattice_Centring_State;
      const int count = st.Centring_Count < MAX_CENTRING_VECTORS ? st.Centring_Count : MAX_CENTRING_VECTORS;
      for (int k = 2; k <= count; ++k) {
        FVec<float, 3> d;
        for (int i = 1; i <= 3; ++i) d(i) = st.Centring_Vectors(i, k) - v(i);
        if (math::Vector_All_Integral(d)) return true;
      }
      return false;
    }
    default: return false;
  }
}

namespace symmetry_lattice {
namespace {

// Twelve times the standard centring vectors and the letter each names.
constexpr int STANDARD_CENTRINGS[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
constexpr int STANDARD_LETTER[6] = {0, 1, 2, 3, 4, 4};  // A, B, C, I, R

// Letter of the vectors; false when a vector is unknown and known_only is
// false.
bool letter_of_vectors(int n, plat::Matrix_View<const float> vectors, bool known_only, std::string& symbol) {
  bool flag[5] = {false, false, false, false, false};
  for (int k = 1; k <= n; ++k) {
    FVec<int, 3> v;
    for (int i = 1; i <= 3; ++i) v(i) = static_cast<int>(std::lround(12.0f * vectors(i, k)));
    int match = -1;
    for (int e = 0; e < 6 && match < 0; ++e) {
      const FVec<int, 3> s{{STANDARD_CENTRINGS[e][0], STANDARD_CENTRINGS[e][1], STANDARD_CENTRINGS[e][2]}};
      if (math::Int_Vectors_Identical(v, s, 3)) match = e;
    }
    if (match >= 0) flag[STANDARD_LETTER[match]] = true;
    else if (!known_only) return false;
  }
  static constexpr char LETTERS[] = "ABCIR";
  char letter = 'P';
  if (static_cast<int>(flag[0]) + static_cast<int>(flag[1]) + static_cast<int>(flag[2]) >= 2) {
    letter = 'F';
  } else {
    for (int f = 0; f < 5; ++f)
      if (flag[f]) letter = LETTERS[f];
  }
  plat::assign(symbol, std::string(1, letter));
  return true;
}

}  // namespace
}  // namespace symmetry_lattice

void Lattice_Symbol_From_Vectors(int n, plat::Matrix_View<const float> vectors, std::string& symbol) {
  if (n > 3) {
    plat::assign(symbol, "Z");
    return;
  }
  if (n == 0) {
    plat::assign(symbol, "P");
    return;
  }
  if (!symmetry_lattice::letter_of_vectors(n, vectors, false, symbol)) plat::assign(symbol, "Z");
}

void Lattice_Symbol_From_Known_Vectors(int n, plat::Matrix_View<const float> vectors, std::string& symbol) {
  if (n <= 0) {
    plat::assign(symbol, "P");
    return;
  }
  symmetry_lattice::letter_of_vectors(n, vectors, true, symbol);
}

}  // namespace quarzel::symmetry
