/*
 * Exercises the six conversions between spherical, Z-matrix and fractional coordinates, which work
 * in two legs and report a failing one as (I) or (II). A square of four atoms is written out in
 * each description, so results are compared with known values and not with another conversion. A
 * table of routines gives them one call signature, binding the cell where it is needed. A null
 * output pointer means conversion in place; otherwise the output takes the result, or is emptied
 * on failure. Errors arrive in the shared Error_Flag and Error_Message, so each test sets or
 * clears them before its first conversion.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_convert.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_convert_legs_test {

namespace qm = quarzel::molecules;
namespace qc = quarzel::cell;
using plat::FVec;

namespace {

struct Xyz {
  float x, y, z;
};

// Atom numbers counted from 1: n1 is the bond partner, n2 the angle partner and n3 the torsion
// partner. Zero means no reference.
struct Refs {
  int n1, n2, n3;
};

qm::Molecule_Type make_molecule(const char* letter, const std::vector<Xyz>& atoms,
                                const std::vector<Refs>& refs = {}) {
  qm::Molecule_Type m;
  const int n = static_cast<int>(atoms.size());
  qm::Allocate_Molecule(m, n);
  m.Molecule_Name = plat::fixed("Legs", 80);
  m.Coordinates_Type = letter;
  // The molecule's arrays count from 1 and the vectors from 0, hence atoms[j - 1]. When refs is
  // given it must be as long as atoms, because the same index reads it.
  for (int j = 1; j <= n; ++j) {
    m.Atom_Label(j) = plat::fixed("B" + std::to_string(j), 20);
    m.Atom_Species(j) = plat::fixed("N", 4);
    m.Atom_Coordinates(1, j) = atoms[j - 1].x;
    m.Atom_Coordinates(2, j) = atoms[j - 1].y;
    m.Atom_Coordinates(3, j) = atoms[j - 1].z;
    // Multiples of a quarter are exact in binary, so atom 4 holds exactly 1.0 and can later be
    // compared without a tolerance.
    m.Atom_Occupancy(j) = 0.25f * j;
    if (!refs.empty()) {
      m.Atom_Connectivity(1, j) = refs[j - 1].n1;
      m.Atom_Connectivity(2, j) = refs[j - 1].n2;
      m.Atom_Connectivity(3, j) = refs[j - 1].n3;
    }
  }
  m.Connectivity_Valid = !refs.empty();
  return m;
}

std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }

void expect_atom(const qm::Molecule_Type& m, int j, Xyz want, float tol, const std::string& what) {
  EXPECT_NEAR(m.Atom_Coordinates(1, j), want.x, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(2, j), want.y, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(3, j), want.z, tol) << what << " atom " << j;
}

qc::Cell_Type cubic_cell(float a) {
  // Only the diagonals of the two matrices are filled, as inverses of each other: for a = 10 they
  // hold 10 and 0.1. The cell's other fields keep their value-initialised state.
  qc::Cell_Type cell{};
  for (int i = 1; i <= 3; ++i) {
    cell.Cr_Orth_cel(i, i) = a;
    cell.Orth_Cr_cel(i, i) = 1.0f / a;
  }
  return cell;
}

// Atom 3 hangs on atom 2 with its angle towards atom 1. Atom 4 hangs on atom 1, with its angle
// towards atom 2 and its torsion towards atom 3.
const std::vector<Refs> SQUARE_REFS = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}};

// The square (0,0,0), (1,0,0), (1,1,0) with a fourth atom at (0,0,1), in
// each description.
const std::vector<Xyz> SQUARE_C = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}};
// Radius, angle from z, angle around z. Atom 3 at (1,1,0) has radius sqrt(2) and lies 45 degrees
// from x towards y.
const std::vector<Xyz> SQUARE_S = {{0, 0, 0}, {1, 90, 0}, {1.4142135f, 90, 45}, {1, 0, 0}};
// Distance, bond angle, torsion, read with SQUARE_REFS. Atom 3 is 1 from atom 2 at a right angle,
// which gives (1,1,0); atom 4 is 1 from atom 1 with angle and torsion 90, which gives (0,0,1).
const std::vector<Xyz> SQUARE_Z = {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, 90}};

using Call = std::function<void(qm::Molecule_Type&, qm::Molecule_Type*)>;

// One conversion under test: from is the letter it accepts, and the last two members are the exact
// texts of its refusals.
struct Routine {
  const char* name;
  const char* from;
  Call call;
  const char* wrong_letter;
  const char* no_atoms;
};

const qc::Cell_Type CELL = cubic_cell(10.0f);

// EachRoutineConvertsThePlacedSquare pairs its expected results with this list by index, so a
// change of order here needs the same change there. The texts are compared whole, including the
// capital M in Spherical_to_ZMatrix.
std::vector<Routine> routines() {
  return {
      {"Spherical_to_Zmatrix", "S",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Spherical_to_Zmatrix(m, o); },
       "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates",
       "Error in Spherical_to_ZMatrix: No atoms are defined"},
      {"Zmatrix_to_Fractional", "Z",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Zmatrix_to_Fractional(m, CELL, o); },
       "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
       "Error in Zmatrix_to_Fractional: No atoms found"},
      {"Spherical_to_Fractional", "S",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Spherical_to_Fractional(m, CELL, o); },
       "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
       "Error in Spherical_to_Fractional: No atoms are defined"},
      {"Zmatrix_to_Spherical", "Z",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Zmatrix_to_Spherical(m, o); },
       "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
       "Error in Zmatrix_to_Spherical: No atoms found"},
      {"Fractional_to_Spherical", "F",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Fractional_to_Spherical(m, CELL, o); },
       "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
       "Error in Fractional_to_Spherical: No atoms are defined"},
      {"Fractional_to_Zmatrix", "F",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Fractional_to_Zmatrix(m, CELL, o); },
       "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
       "Error in Fractional_to_Zmatrix: No atoms are defined"},
  };
}

// The square molecule placed at the centre (0.5, 0.5, 0.5) of the cubic cell
// of edge 10 with zero angles, in the routine's source description.
qm::Molecule_Type placed_square(const char* letter) {
  // Z-matrix values are the default. For "F" the Cartesian square is divided by the edge and
  // shifted to the centre, so atom 2 at (1,0,0) becomes (0.6, 0.5, 0.5).
  std::vector<Xyz> atoms = SQUARE_Z;
  if (std::string(letter) == "S") atoms = SQUARE_S;
  if (std::string(letter) == "F")
    for (std::size_t j = 0; j < atoms.size(); ++j)
      atoms[j] = {0.5f + SQUARE_C[j].x / 10, 0.5f + SQUARE_C[j].y / 10, 0.5f + SQUARE_C[j].z / 10};
  qm::Molecule_Type m = make_molecule(letter, atoms, SQUARE_REFS);
  // Without this mark the second leg of the conversions to fractional coordinates refuses the
  // molecule, as FailingLegsStopWithTheirNumber shows.
  m.In_Crystal = true;
  m.Angles_Type = "P";
  m.Centre = FVec<float, 3>{{0.5f, 0.5f, 0.5f}};
  return m;
}

}  // namespace

TEST(MoleculeConvertLegs, LetterAndCountAreRefusedWithTheOutputEmptied) {
  for (const Routine& r : routines()) {
    // Shifts the ASCII capital to its small letter, "S" to "s", to show that the letter is matched
    // by case.
    std::string lower(1, static_cast<char>(r.from[0] + ('a' - 'A')));
    struct Case {
      std::string letter;
      int n;
      const char* msg;
    };
    // "C" is a valid description, but not the source of any routine in the table. A negative count
    // must be reported in the same words as zero.
    const Case cases[] = {{lower, 4, r.wrong_letter}, {"C", 4, r.wrong_letter},
                          {r.from, 0, r.no_atoms}, {r.from, -1, r.no_atoms}};
    for (const Case& c : cases) {
      qm::Molecule_Type m = placed_square(r.from);
      m.Coordinates_Type = c.letter;
      // Only the count changes; the arrays still hold four atoms, so the refusal has to come from
      // N_Atoms.
      m.N_Atoms = c.n;
      // The output starts with ten allocated atoms, otherwise its being emptied could not be
      // observed.
      qm::Molecule_Type out = make_molecule("C", std::vector<Xyz>(10, Xyz{1, 1, 1}));
      qm::Clear_Molecule_Error();
      r.call(m, &out);
      EXPECT_TRUE(qm::Error_Flag) << r.name << " " << c.letter << c.n;
      EXPECT_EQ(message(), c.msg);
      EXPECT_EQ(out.N_Atoms, 0) << r.name;
      EXPECT_FALSE(out.Atom_Coordinates.allocated()) << r.name;
      EXPECT_EQ(m.Coordinates_Type, c.letter);
    }
  }
}

TEST(MoleculeConvertLegs, EachRoutineConvertsThePlacedSquare) {
  // Every description of the placed square, as the target of each routine.
  std::vector<Xyz> frac;
  for (const Xyz& x : SQUARE_C) frac.push_back({0.5f + x.x / 10, 0.5f + x.y / 10, 0.5f + x.z / 10});
  // In the order of routines(): the sources are S, Z, S, Z, F, F and the targets Z, F, F, S, S, Z.
  const std::pair<const char*, std::vector<Xyz>> targets[] = {
      {"Z", SQUARE_Z}, {"F", frac}, {"F", frac}, {"S", SQUARE_S}, {"S", SQUARE_S}, {"Z", SQUARE_Z}};
  const std::vector<Routine> all = routines();
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Routine& r = all[k];
    qm::Molecule_Type m = placed_square(r.from);
    const qm::Molecule_Type before = m;
    qm::Molecule_Type out;
    qm::Set_Molecule_Error("earlier trouble");  // a stale flag spoils no leg
    r.call(m, &out);
    ASSERT_FALSE(qm::Error_Flag) << r.name << ": " << message();
    EXPECT_EQ(out.Coordinates_Type, targets[k].first) << r.name;
    // Floats near 90 are about 7.6e-6 apart, so this tolerance allows an angle to be off by two
    // steps.
    for (int j = 1; j <= 4; ++j) expect_atom(out, j, targets[k].second[j - 1], 2e-5f, r.name);
    EXPECT_EQ(out.Atom_Label(3), before.Atom_Label(3)) << r.name;
    EXPECT_EQ(out.Atom_Occupancy(4), 1.0f) << r.name;
    EXPECT_EQ(out.Molecule_Name, before.Molecule_Name) << r.name;
    // The input is untouched.
    EXPECT_EQ(m.Coordinates_Type, r.from) << r.name;
    EXPECT_EQ(m.Atom_Coordinates(1, 4), before.Atom_Coordinates(1, 4)) << r.name;
    EXPECT_EQ(m.Atom_Coordinates(3, 3), before.Atom_Coordinates(3, 3)) << r.name;
  }
}

TEST(MoleculeConvertLegs, InPlaceResultKeepsWhatTheLegsWrote) {
  qm::Molecule_Type m = placed_square("S");
  qm::Clear_Molecule_Error();
  qm::Spherical_to_Fractional(m, CELL);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Coordinates_Type, "F");
  // The rotation is worked out during the leg to fractional coordinates, and the in-place result
  // must carry it along.
  EXPECT_TRUE(m.Euler_Computed);
  expect_atom(m, 3, {0.6f, 0.6f, 0.5f}, 2e-6f, "in place");
  EXPECT_EQ(m.Atom_Label(2), plat::fixed("B2", 20));

  // The first leg's connectivity of atoms 1 to 3 reaches the result.
  qm::Molecule_Type z = make_molecule("Z", SQUARE_Z, {{5, 5, 5}, {3, 3, 3}, {1, 9, 9}, {1, 2, 3}});
  // The references of atom 1 and 2 are nonsense on purpose and get replaced by 0 and 1. Atom 3
  // keeps its bond partner 1 and gets 2 as angle partner. At distance 1 and a right angle from
  // atom 1 it stands at (0,1,0), which is (1, 90, 90) in spherical form.
  qm::Zmatrix_to_Spherical(z);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(z.Atom_Connectivity(1, 1), 0);
  EXPECT_EQ(z.Atom_Connectivity(1, 2), 1);
  EXPECT_EQ(z.Atom_Connectivity(2, 3), 2);
  expect_atom(z, 3, {1, 90, 90}, 2e-5f, "third atom bonded to atom 1");
}

TEST(MoleculeConvertLegs, FailingLegsStopWithTheirNumber) {
  // The molecule is held by value, so each run can start from a fresh copy and compare with the
  // original afterwards.
  struct Case {
    const char* what;
    std::function<void(qm::Molecule_Type&, qm::Molecule_Type*)> call;
    qm::Molecule_Type molecule;
    const char* msg;
  };
  qm::Molecule_Type unplaced_s = placed_square("S");
  unplaced_s.In_Crystal = false;
  qm::Molecule_Type unplaced_z = placed_square("Z");
  unplaced_z.In_Crystal = false;
  // Two atoms pass the first leg; it is the leg to a Z-matrix that refuses them.
  qm::Molecule_Type two_s = make_molecule("S", {{0, 0, 0}, {1, 90, 0}});
  qm::Molecule_Type two_f = make_molecule("F", {{0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.5f}});
  two_f.In_Crystal = true;
  // Off the origin: the first atom of a placed molecule needs a cell.
  qm::Molecule_Type off_origin = make_molecule("S", {{1, 90, 0}, {1, 90, 90}, {1, 0, 0}});
  off_origin.In_Crystal = true;
  // Atom 4 names itself as torsion partner, so the Z-matrix cannot be resolved and the first leg
  // already fails.
  qm::Molecule_Type bad_refs = make_molecule("Z", SQUARE_Z, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 4}});
  // With atoms 1 and 2 together there is no direction for the x axis, which an unplaced molecule
  // needs in its first leg.
  qm::Molecule_Type one_point =
      make_molecule("F", {{0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 0.1f}});
  const Case cases[] = {
      {"unplaced to fractional",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Spherical_to_Fractional(m, CELL, o); },
       unplaced_s, "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!"},
      {"unplaced Z-matrix to fractional",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Zmatrix_to_Fractional(m, CELL, o); },
       unplaced_z, "Error in Zmatrix_to_Fractional: Intermediate procedure fail (II)!"},
      {"two atoms",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Spherical_to_Zmatrix(m, o); }, two_s,
       "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!"},
      {"two placed atoms",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Fractional_to_Zmatrix(m, CELL, o); },
       two_f, "Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!"},
      {"first atom off the origin without a cell",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Spherical_to_Zmatrix(m, o); },
       off_origin, "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!"},
      {"partner not an earlier atom",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Zmatrix_to_Spherical(m, o); }, bad_refs,
       "Error in Zmatrix_to_Spherical: Intermediate procedure fail (I)!"},
      {"partner not an earlier atom, to fractional",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Zmatrix_to_Fractional(m, CELL, o); },
       bad_refs, "Error in Zmatrix_to_Fractional: Intermediate procedure fail (I)!"},
      {"atoms 1 and 2 at one point",
       [](qm::Molecule_Type& m, qm::Molecule_Type* o) { qm::Fractional_to_Spherical(m, CELL, o); },
       one_point, "Error in Fractional_to_Spherical: Intermediate procedure fail (I)!"},
  };
  for (const Case& c : cases) {
    // Without an output the conversion works on m itself. Even when the second leg fails after a
    // good first one, m must not be left in the intermediate description.
    for (bool with_output : {false, true}) {
      qm::Molecule_Type m = c.molecule;
      qm::Molecule_Type out = make_molecule("C", {{1, 1, 1}});
      qm::Clear_Molecule_Error();
      c.call(m, with_output ? &out : nullptr);
      EXPECT_TRUE(qm::Error_Flag) << c.what;
      EXPECT_EQ(message(), c.msg) << c.what;
      EXPECT_EQ(m.Coordinates_Type, c.molecule.Coordinates_Type) << c.what;
      for (int j = 1; j <= m.N_Atoms; ++j)
        for (int k = 1; k <= 3; ++k)
          EXPECT_EQ(m.Atom_Coordinates(k, j), c.molecule.Atom_Coordinates(k, j)) << c.what;
      if (with_output) {
        EXPECT_EQ(out.N_Atoms, 0) << c.what;
      }
    }
  }
  // Given a cell, the first atom off the origin moves the centre instead.
  qm::Clear_Molecule_Error();
  // The cases hold copies, so off_origin is still the spherical molecule built above.
  qm::Spherical_to_Zmatrix(off_origin, nullptr, &CELL);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(off_origin.Coordinates_Type, "Z");
  // Atoms 1 and 2 are at (1,0,0) and (0,1,0), sqrt(2) apart.
  expect_atom(off_origin, 2, {1.4142135f, 0, 0}, 2e-6f, "with a cell");
  // The shift of 1 along x is 1/10 of the cell edge.
  EXPECT_NEAR(off_origin.Centre(1), 0.1f, 1e-6f);
}

TEST(MoleculeConvertLegs, UnplacedFractionalMoleculeTakesTheStandardOrientation) {
  // (0.2, 0.1, 0.1), (0.2, 0.3, 0.1), (0.4, 0.3, 0.1) in the cell of edge 10:
  // atoms 2 and 3 lie 2 along y and then 2 along x.
  const std::vector<Xyz> frac = {{0.2f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.1f}, {0.4f, 0.3f, 0.1f}};
  qm::Molecule_Type m = make_molecule("F", frac);
  qm::Molecule_Type s, z;
  // Set once only: the first conversion has to clear it, or the check after it fails.
  qm::Set_Molecule_Error("earlier trouble");
  qm::Fractional_to_Spherical(m, CELL, &s);
  ASSERT_FALSE(qm::Error_Flag) << message();
  expect_atom(s, 2, {2, 90, 0}, 2e-5f, "spherical");
  // Atom 1 becomes the origin and atom 2 gives the x axis, so atom 3 lies at (2,2,0): radius
  // sqrt(8), 45 degrees round from x.
  expect_atom(s, 3, {2.8284271f, 90, 45}, 2e-5f, "spherical");
  qm::Fractional_to_Zmatrix(m, CELL, &z);
  ASSERT_FALSE(qm::Error_Flag) << message();
  expect_atom(z, 2, {2, 0, 0}, 2e-6f, "Z-matrix");
  // Seen from atom 2, atom 3 is 2 away at a right angle to atom 1.
  expect_atom(z, 3, {2, 90, 0}, 2e-4f, "Z-matrix");
  // The input was built without references, so this flag must come from the conversion.
  EXPECT_TRUE(z.Connectivity_Valid);
}

}  // namespace molecule_convert_legs_test
