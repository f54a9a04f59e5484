/*
 * Derives crystallographic descriptions from operators held as integer rotation matrices plus
 * translations. Translations are turned into whole twelfths so that they can be compared exactly,
 * and go back to floats when operators are stored. Group_From_Generators splits its input into
 * lattice translations and generators, closes them until the lattice stops growing, removes the
 * inversion and overwrites the input arrays. Lattice_Of_Operators reads the same facts from a list
 * without closing it. Both publish the lattice through Set_Lattice_From_Symbol and finish with
 * Crystal_System_Of_Ops, whose letter and the lattice letter form the Bravais code.
 */
#include "quarzel/symmetry/symmetry_closure.h"

#include <vector>

#include "platform/ftext.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_seitz.h"

namespace quarzel::symmetry {

namespace {

using seitz::Lattice12;
using seitz::Seitz;
using seitz::Twelfths;

// The position of a letter plus one is the lattice index, so P is 1, R is 6 and Z is 8. The rows
// of the conventional table in set_lattice follow the same order and must change with it.
constexpr std::string_view LATTICE_LETTERS = "PABCIRFZ";
// Room of the closure table: the operators of a space group modulo its
// lattice translations, inversion included.
constexpr std::size_t TABLE_CAPACITY = 48;

// Standard centring translations in twelfths, in the order A, B, C, I, R, R.
constexpr Twelfths STANDARD_CENTRINGS[6] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0},
                                             {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};

FMat<int, 3> rotation(const plat::FArray<int, 3>& rot, int k) {
  FMat<int, 3> m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = rot(i, j, k);
  return m;
}

Twelfths twelfths(const plat::FArray<float, 2>& tr, int k) {
  return {seitz::to_twelfths(tr(1, k)), seitz::to_twelfths(tr(2, k)), seitz::to_twelfths(tr(3, k))};
}

// Inverse of rotation() and twelfths(): a translation of 8 twelfths is written back as 0.6667. The
// array t counts from 0 while the operator arrays count from 1.
void store(const Seitz& s, int k, plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr) {
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) rot(i, j, k) = s.R(i, j);
    tr(i, k) = static_cast<float>(s.t[static_cast<std::size_t>(i - 1)]) / 12.0f;
  }
}

// Both tests look at the rotation alone; callers examine the translation separately to tell the
// identity from a centring translation.
bool is_identity(const FMat<int, 3>& r) { return r == seitz::identity(); }
bool is_inversion(const FMat<int, 3>& r) { return r == seitz::negated(seitz::identity()); }

// The conventional letter of a closed lattice, 'Z' when it is none.
char lattice_letter_of(const Lattice12& lat) {
  auto holds = [&](std::initializer_list<Twelfths> vs) {
    // The lattice also holds the zero vector, hence the extra one: a C lattice has two vectors and
    // an F lattice four.
    if (lat.v.size() != vs.size() + 1) return false;
    for (const auto& t : vs)
      if (!lat.contains(t)) return false;
    return true;
  };
  if (lat.v.size() == 1) return 'P';
  const char* letters = "ABCI";
  for (int k = 0; k < 4; ++k)
    if (holds({STANDARD_CENTRINGS[k]})) return letters[k];
  // R needs both vectors of this one setting; a lattice holding (4,8,4) and (8,4,8) instead ends
  // as Z.
  if (holds({STANDARD_CENTRINGS[4], STANDARD_CENTRINGS[5]})) return 'R';
  if (holds({{6, 6, 0}, {6, 0, 6}, {0, 6, 6}})) return 'F';
  return 'Z';
}

// Sets the module lattice from a closed lattice; the letter and index out.
void set_lattice(const Lattice12& lat, char& letter, int& index, std::vector<FVec<float, 3>>& vectors) {
  letter = lattice_letter_of(lat);
  index = static_cast<int>(LATTICE_LETTERS.find(letter)) + 1;
  vectors.clear();
  // Rows are chosen by index - 1, in the order P, A, B, C, I, R, F. Z has no row, so it must be
  // handled before the lookup.
  static const std::vector<std::vector<FVec<float, 3>>> conventional = {
      {},
      {{0, 0.5f, 0.5f}},
      {{0.5f, 0, 0.5f}},
      {{0.5f, 0.5f, 0}},
      {{0.5f, 0.5f, 0.5f}},
      {{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}},
      {{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}},
  };
  // A named lattice gets its vectors in a fixed order, however the generators produced them; Z
  // lists the vectors as found, skipping the zero vector at position 0.
  if (letter != 'Z') {
    vectors = conventional[static_cast<std::size_t>(index - 1)];
  } else {
    for (std::size_t k = 1; k < lat.v.size(); ++k)
      vectors.push_back({static_cast<float>(lat.v[k][0]) / 12.0f, static_cast<float>(lat.v[k][1]) / 12.0f,
                         static_cast<float>(lat.v[k][2]) / 12.0f});
  }
  const int nv = static_cast<int>(vectors.size());
  // One column is kept even when there is no vector; the separate count nv tells the callee how
  // many are real.
  plat::FArray<float, 2> cols(3, nv > 0 ? nv : 1);
  for (int k = 1; k <= nv; ++k)
    for (int i = 1; i <= 3; ++i) cols(i, k) = vectors[static_cast<std::size_t>(k - 1)](i);
  Set_Lattice_From_Symbol(std::string(1, letter), nv, plat::Matrix_View<const float>(cols));
}

}  // namespace

// Counts rotations by order with the sign ignored, so a mirror (-2) counts as a twofold and the
// inversion as nothing. The rules test exact counts and therefore suit a list with one operator
// for each coset of the lattice and the inversion; extra copies would change the result.
void Crystal_System_Of_Ops(int n, const plat::FArray<int, 3>& rot, int& crystal_system,
                           std::string& letter) {
  if (n < 1) {
    plat::assign(letter, "a");
    crystal_system = 1;
    return;
  }
  int twofold = 0, threefold = 0, fourfold = 0, sixfold = 0;
  for (int k = 1; k <= n; ++k) {
    const FMat<int, 3> r = rotation(rot, k);
    const int order = Rotation_Order(r);
    if (order == 0) {
      Set_Symmetry_Error(" Axes rotation wrong");
      return;
    }
    switch (order < 0 ? -order : order) {
      case 2: ++twofold; break;
      case 3: ++threefold; break;
      case 4: ++fourfold; break;
      case 6: ++sixfold; break;
      default: break;
    }
  }
  struct Rule { bool hit; const char* letter; int number; };
  // The first rule that hits wins, so the order matters. Point group 32 has two threefold and
  // three twofold rotations and must meet the "h" rule before the "o" rule; 23 has eight threefold
  // and three twofold and must meet "c" first.
  const Rule rules[] = {
      {threefold == 8, "c", 7}, {sixfold == 2, "h", 6}, {threefold == 2, "h", 5},
      {fourfold == 2, "t", 4},  {twofold == 3, "o", 3}, {twofold == 1, "m", 2},
  };
  for (const Rule& r : rules) {
    if (!r.hit) continue;
    plat::assign(letter, r.letter);
    crystal_system = r.number;
    return;
  }
  plat::assign(letter, "a");
  crystal_system = 1;
}

void Crystal_System_Of_Op_Texts(int n, const plat::FArray<std::string, 1>& texts,
                                int& crystal_system, std::string& letter) {
  // The third extent stays at least 1 for an empty list, which Crystal_System_Of_Ops then reports
  // as triclinic without reading the array.
  plat::FArray<int, 3> rot(3, 3, n > 0 ? n : 1);
  for (int k = 1; k <= n; ++k) {
    FMat<int, 3> r;
    Op_From_Text(texts(k), 1, r);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) rot(i, j, k) = r(i, j);
  }
  Crystal_System_Of_Ops(n, rot, crystal_system, letter);
}

void Lattice_Of_Operators(int& crystal_system, int& centre_code, int& lattice_index, int n,
                          const plat::FArray<int, 3>& rot, const plat::FArray<float, 2>& tr,
                          std::string& bravais, FVec<float, 3>& centre, std::string& lattice_letter,
                          std::string_view lattice_text) {
  crystal_system = 0;
  lattice_index = 0;
  centre_code = 1;
  centre = FVec<float, 3>{};
  plat::assign(bravais, "");
  // A non-blank first character selects the branch, whatever it is; the character itself is not
  // used as the lattice letter.
  const char given = lattice_text.empty() ? ' ' : lattice_text[0];

  std::vector<FVec<float, 3>> vectors;
  char letter = 'P';
  if (given != ' ') {
    // Operator 1 is taken to be the identity and passed over, whereas the blank-text branch scans
    // from 1 and skips zero translations itself.
    for (int k = 2; k <= n; ++k) {
      if (!is_identity(rotation(rot, k)) || vectors.size() >= MAX_CENTRING_VECTORS - 1) continue;
      vectors.push_back({tr(1, k), tr(2, k), tr(3, k)});
    }
    if (!vectors.empty()) letter = 'Z';
  } else {
    bool raised[7] = {};  // A, B, C, I, R, R, Z
    for (int k = 1; k <= n; ++k) {
      if (!is_identity(rotation(rot, k))) continue;
      const Twelfths t = twelfths(tr, k);
      if (seitz::is_zero(t)) continue;
      if (vectors.size() < MAX_CENTRING_VECTORS - 1) vectors.push_back({tr(1, k), tr(2, k), tr(3, k)});
      // Slot 6 means that no standard centring matched, which later forces the letter Z.
      int hit = 6;
      for (int s = 0; s < 6; ++s)
        if (t == STANDARD_CENTRINGS[s]) {
          hit = s;
          break;
        }
      raised[hit] = true;
    }
    // Two of A, B and C imply the third: (0,1/2,1/2) + (1/2,0,1/2) equals (1/2,1/2,0) up to a cell
    // edge, so two flags are enough for F.
    const int abc = raised[0] + raised[1] + raised[2];
    if (abc >= 2) {
      letter = 'F';
    } else {
      const char order[] = {'A', 'B', 'C', 'I', 'R', 'R'};
      for (int s = 0; s < 6; ++s)
        if (raised[s]) letter = order[s];
    }
    // Tested last so that one non-standard translation overrides whichever letter was chosen
    // above, F included.
    if (raised[6]) letter = 'Z';
  }
  const int nv = static_cast<int>(vectors.size());
  plat::FArray<float, 2> cols(3, nv > 0 ? nv : 1);
  for (int k = 1; k <= nv; ++k)
    for (int i = 1; i <= 3; ++i) cols(i, k) = vectors[static_cast<std::size_t>(k - 1)](i);
  Set_Lattice_From_Symbol(std::string(1, letter), nv, plat::Matrix_View<const float>(cols));
  lattice_index = static_cast<int>(LATTICE_LETTERS.find(letter)) + 1;
  plat::assign(lattice_letter, std::string(1, letter));

  // The inversion at the origin when any of the list's inversions lies
  // there (a list may hold its centring copies), else the first one.
  for (int k = 1; k <= n; ++k) {
    if (!is_inversion(rotation(rot, k))) continue;
    // Reduction modulo 12 makes an inversion with whole-cell translations count as lying at the
    // origin.
    if (seitz::is_zero(seitz::mod12(twelfths(tr, k)))) {
      centre_code = 2;
      centre = FVec<float, 3>{};
      break;
    }
    // An inversion -x + t fixes t/2, so t = (1/2,0,0) gives the centre (1/4,0,0). The code test
    // keeps the first such centre, while the scan goes on in case an inversion at the origin
    // follows.
    if (centre_code == 1) {
      centre_code = 0;
      for (int i = 1; i <= 3; ++i) centre(i) = 0.5f * tr(i, k);
    }
  }
  // Starts blank because an unknown rotation leaves the letter untouched; the Bravais code then
  // begins with a blank and crystal_system stays 0.
  std::string sys(1, ' ');
  Crystal_System_Of_Ops(n, rot, crystal_system, sys);
  bravais = std::string(1, sys[0]) + letter;
}

void Lattice_Of_Operators_Fixed(int& crystal_system, int& centre_code, int& lattice_index, int n,
                                const plat::FArray<int, 3>& rot, const plat::FArray<float, 2>& tr,
                                std::string& bravais, FVec<float, 3>& centre,
                                std::string& lattice_letter) {
  Lattice_Of_Operators(crystal_system, centre_code, lattice_index, n, rot, tr, bravais, centre,
                       lattice_letter, "Z");
}

// The arrays rot and tr are input and output. They and n keep the generators until the reduced
// list is known to fit, so on a capacity error they are unchanged, though the lattice outputs and
// the generator count may already be set.
void Group_From_Generators(int& crystal_system, int& centre_code, int& lattice_index, int& n,
                           plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr,
                           std::string& bravais, FVec<float, 3>& centre, int& generators,
                           std::string& lattice_letter, int* num_centring,
                           plat::FArray<float, 2>* centring) {
  crystal_system = 0;
  centre_code = 1;
  lattice_index = 0;
  centre = FVec<float, 3>{};
  plat::assign(bravais, "");
  plat::assign(lattice_letter, "");
  Lattice_Centring_State.Centring_Count = 0;
  Lattice_Centring_State.Centring_Vectors = {};

  // Pure translations go to the lattice; every other operator, the
  // inversions included, into the closure.  Repeated rotations (or their
  // negatives) count as one generator: the translations or inversions they
  // imply come out of the closure.
  Lattice12 lat;
  std::vector<Seitz> gens;
  std::vector<FMat<int, 3>> kept;
  for (int k = 1; k <= n; ++k) {
    Seitz s{rotation(rot, k), seitz::mod12(twelfths(tr, k))};
    if (is_identity(s.R)) {
      lat.add(s.t);
      continue;
    }
    // Repeats still enter the closure; only the count leaves them out. A twofold axis and the
    // mirror normal to it count as one generator, yet both are needed because their product is an
    // inversion.
    gens.push_back(s);
    if (is_inversion(s.R)) continue;
    bool repeat = false;
    for (const auto& r : kept) repeat = repeat || r == s.R || r == seitz::negated(s.R);
    if (!repeat) kept.push_back(s.R);
  }
  generators = static_cast<int>(kept.size());

  // Close; a product that is a pure translation enlarges the lattice, and
  // the closure starts again on the larger lattice.
  std::vector<Seitz> table;
  char letter = 'P';
  std::vector<FVec<float, 3>> vectors;
  // The lattice is set at the top of each pass, so on leaving the loop the letter, index and
  // vectors belong to the lattice on which the final table was closed. Growth is bounded, as there
  // are at most 12 x 12 x 12 = 1728 different translations in twelfths.
  for (;;) {
    set_lattice(lat, letter, lattice_index, vectors);
    plat::assign(lattice_letter, std::string(1, letter));
    if (!seitz::close_group(gens, lat, TABLE_CAPACITY, table)) {
      Set_Symmetry_Error(" Dimension of Table exceeded (II): " + std::to_string(TABLE_CAPACITY + 1));
      return;
    }
    bool grown = false;
    for (const auto& e : table)
      if (is_identity(e.R) && !seitz::is_zero(e.t)) {
        // The table stays unchanged here, so all translations found in one pass are added before
        // the closure is repeated.
        lat.add(e.t);
        grown = true;
      }
    if (!grown) break;
  }
  if (num_centring && centring) {
    *num_centring = static_cast<int>(vectors.size());
    centring->clear();
    centring->resize(3, *num_centring);
    for (int k = 1; k <= *num_centring; ++k)
      for (int i = 1; i <= 3; ++i) (*centring)(i, k) = vectors[static_cast<std::size_t>(k - 1)](i);
  }

  // Centre of symmetry; a centric group keeps its proper operators, one
  // for each coset of the inversion.
  const std::vector<Seitz> reduced = seitz::reduce_by_inversion(table, centre_code, centre);
  const int m = static_cast<int>(reduced.size());
  // The two arrays may have different capacities, so each is checked before anything is written.
  if (m > MAX_REDUCED_OPS || m > rot.extent(3) || m > tr.extent(2)) {
    Set_Symmetry_Error(" Dimension of Table exceeded (II): " + std::to_string(m));
    return;
  }
  // From here n counts reduced operators instead of generators.
  n = m;
  for (int k = 1; k <= n; ++k) store(reduced[static_cast<std::size_t>(k - 1)], k, rot, tr);
  std::string sys(1, ' ');
  // The list now has the form the exact counts expect: 4/mmm has been cut from 16 operators to the
  // 8 of 422, whose two fourfold rotations give "t".
  Crystal_System_Of_Ops(n, rot, crystal_system, sys);
  bravais = std::string(1, sys[0]) + letter;
}

}  // namespace quarzel::symmetry
