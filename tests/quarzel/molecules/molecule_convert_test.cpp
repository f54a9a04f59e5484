/*
 * Checks the single-step conversions between Cartesian coordinates and the spherical, fractional
 * and Z-matrix forms, and the placing of one atom from its Z-matrix values. Expected positions are
 * mostly small cases worked by hand; for an oblique cell, round trips and interatomic distances
 * are used instead. The tests first settle what the conversions share: order of refusals, emptied
 * output, untouched input and the handling of the global error state. That state outlives a test,
 * so it is cleared or deliberately set before conversions whose outcome is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_convert.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_convert_test {

namespace qm = quarzel::molecules;
namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

struct Xyz {
  float x, y, z;
};

// A molecule of the given coordinates, labels A1, A2, ..., with marks in
// some other per-atom arrays.
qm::Molecule_Type make_molecule(const char* letter, const std::vector<Xyz>& atoms,
                                int allocated = 0) {
  // The arrays may be longer than the atom count: with allocated = 12 and ten atoms, slots 11 and
  // 12 exist but do not belong to the molecule.
  qm::Molecule_Type m;
  const int n = static_cast<int>(atoms.size());
  qm::Allocate_Molecule(m, allocated > n ? allocated : n);
  // Set after the allocation, so that the count is that of the atoms given and not the array
  // length.
  m.N_Atoms = n;
  m.Molecule_Name = plat::fixed("Probe", 80);
  m.Coordinates_Type = letter;
  // Runs over the whole array length, because the slots beyond the atom count need recognisable
  // contents too.
  for (int j = 1; j <= static_cast<int>(m.Atom_Label.extent()); ++j) {
    m.Atom_Label(j) = plat::fixed("A" + std::to_string(j), 20);
    m.Coordinates_Codes(1, j) = 10.0f * j;
    m.Atom_Biso(j) = 0.5f * j;
    // Values that would change if they were converted: slot 11 gets (111, 1, 1). A loop running
    // past N_Atoms would therefore be noticed.
    if (j > n) {
      m.Atom_Coordinates(1, j) = 100.0f + j;
      m.Atom_Coordinates(2, j) = 1.0f;
      m.Atom_Coordinates(3, j) = 1.0f;
    }
  }
  for (int j = 1; j <= n; ++j) {
    m.Atom_Coordinates(1, j) = atoms[j - 1].x;
    m.Atom_Coordinates(2, j) = atoms[j - 1].y;
    m.Atom_Coordinates(3, j) = atoms[j - 1].z;
  }
  return m;
}

// The message has a fixed width of 150 characters, so the padding is cut off before comparing.
std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }

// An emptied molecule keeps the widths of its text fields, 80 and 1, but they hold null characters
// and not blanks. The per-atom arrays are released, not merely set to zero.
void expect_emptied(const qm::Molecule_Type& m) {
  EXPECT_EQ(m.N_Atoms, 0);
  EXPECT_EQ(m.Molecule_Name, std::string(80, '\0'));
  EXPECT_EQ(m.Coordinates_Type, std::string(1, '\0'));
  EXPECT_FALSE(m.Atom_Label.allocated());
  EXPECT_FALSE(m.Atom_Coordinates.allocated());
}

// A tolerance of 0 demands equality, which tests use for values that must be copied or set without
// rounding.
void expect_atom(const qm::Molecule_Type& m, int j, Xyz want, float tol, const std::string& what) {
  EXPECT_NEAR(m.Atom_Coordinates(1, j), want.x, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(2, j), want.y, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(3, j), want.z, tol) << what << " atom " << j;
}

// An orthogonal cell, where a fractional step is just multiplied by its edge. The two matrices are
// inverse to each other: an edge of 4 puts 4 in one and 0.25 in the other.
qc::Cell_Type diagonal_cell(float a, float b, float c) {
  qc::Cell_Type cell{};
  cell.Cr_Orth_cel(1, 1) = a;
  cell.Cr_Orth_cel(2, 2) = b;
  cell.Cr_Orth_cel(3, 3) = c;
  cell.Orth_Cr_cel(1, 1) = 1.0f / a;
  cell.Orth_Cr_cel(2, 2) = 1.0f / b;
  cell.Orth_Cr_cel(3, 3) = 1.0f / c;
  return cell;
}

}  // namespace

// ---------------------------------------------------------------- frame

TEST(MoleculeConvertFrame, LetterIsTestedBeforeCountAndExactly) {
  struct Case {
    const char* letter;
    int n;
    const char* msg;
  };
  // The second case is wrong in both letter and count, and the letter has to win. The first shows
  // that a small letter is not accepted.
  const Case cases[] = {
      {"c", 2, "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates"},
      {"S", 0, "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates"},
      {"C", 0, "Error in Cartesian_to_Spherical: No atoms are defined"},
      {"C", -1, "Error in Cartesian_to_Spherical: No atoms are defined"},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_molecule(c.letter, {{1, 2, 3}, {4, 5, 6}});
    // The arrays keep their two atoms, so the test can still read atom 1 after the refusal.
    m.N_Atoms = c.n;
    const qm::Molecule_Type before = m;
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Spherical(m);
    EXPECT_TRUE(qm::Error_Flag) << c.letter << c.n;
    EXPECT_EQ(message(), c.msg);
    // The stored text keeps its full width even for a short message.
    EXPECT_EQ(qm::Error_Message.size(), 150u);
    EXPECT_EQ(m.Coordinates_Type, before.Coordinates_Type);
    EXPECT_EQ(m.Atom_Coordinates(1, 1), 1.0f);
  }
}

TEST(MoleculeConvertFrame, FailedCallEmptiesTheOutput) {
  // Ten atoms in the output against one in the input, so leftovers of the old contents would show.
  qm::Molecule_Type out = make_molecule("C", std::vector<Xyz>(10, Xyz{1, 1, 1}));
  qm::Molecule_Type m = make_molecule("Z", {{1, 0, 0}});
  qm::Clear_Molecule_Error();
  qm::Spherical_to_Cartesian(m, &out);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(),
            "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates");
  expect_emptied(out);
}

TEST(MoleculeConvertFrame, OutputLeavesInputAndLongerArraysKeepTheirTail) {
  // Each atom at (0,0,2) becomes radius 2 with both angles zero, which is exact and allows a
  // tolerance of 0 below.
  qm::Molecule_Type m = make_molecule("C", std::vector<Xyz>(10, Xyz{0, 0, 2}), 12);
  const qm::Molecule_Type before = m;
  qm::Molecule_Type out;
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Spherical(m, &out);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(m.Coordinates_Type, "C");
  EXPECT_EQ(m.Atom_Coordinates(3, 5), 2.0f);
  EXPECT_EQ(out.Coordinates_Type, "S");
  EXPECT_EQ(out.N_Atoms, 10);
  // The output takes the array length of the input, 12, and not the atom count of 10.
  ASSERT_EQ(out.Atom_Coordinates.extent(2), 12);
  ASSERT_EQ(out.Atom_Label.extent(), 12);
  for (int j = 1; j <= 10; ++j) expect_atom(out, j, {2, 0, 0}, 0.0f, "converted");
  for (int j = 11; j <= 12; ++j) expect_atom(out, j, {100.0f + j, 1, 1}, 0.0f, "beyond N_Atoms");
  EXPECT_EQ(out.Atom_Label(12), before.Atom_Label(12));
  EXPECT_EQ(out.Coordinates_Codes(1, 3), 30.0f);
  EXPECT_EQ(out.Atom_Biso(12), 6.0f);
  EXPECT_EQ(out.Molecule_Name, before.Molecule_Name);
}

TEST(MoleculeConvertFrame, SuccessKeepsASetFlagAndItsMessage) {
  qm::Molecule_Type m = make_molecule("C", {{0, 1, 0}});
  // A conversion that succeeds neither clears the flag nor replaces the text, so a caller can run
  // several and check once. This differs from the two-leg conversions, which start by dropping an
  // old error.
  qm::Set_Molecule_Error("earlier trouble");
  qm::Cartesian_to_Spherical(m);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), "earlier trouble");
  EXPECT_EQ(m.Coordinates_Type, "S");
  expect_atom(m, 1, {1, 90, 90}, 1e-5f, "in place");
  // The error set above would otherwise stay behind for whatever test runs next.
  qm::Clear_Molecule_Error();
}

// ---------------------------------------------------------------- spherical

TEST(MoleculeConvertSpherical, CartesianToSphericalTable) {
  // Pairs of Cartesian input and spherical result. The angle around z runs from -90 for -y to 180
  // for -x, and is 0 on the z axis and at the origin, where it has no meaning. In the last pair x
  // and y are so small that the atom counts as on the axis; plain arithmetic would give 45 for
  // that angle and about 8e-5 for the other.
  const std::vector<std::pair<Xyz, Xyz>> cases = {
      {{0, 0, 0}, {0, 0, 0}},        {{0, 0, 2}, {2, 0, 0}},
      {{0, 0, -2}, {2, 180, 0}},     {{1, 0, 0}, {1, 90, 0}},
      {{0, 1, 0}, {1, 90, 90}},      {{-1, 0, 0}, {1, 90, 180}},
      {{0, -1, 0}, {1, 90, -90}},    {{1, 1, 0}, {1.4142135f, 90, 45}},
      {{1.0e-6f, 1.0e-6f, 1}, {1, 0, 0}},
  };
  std::vector<Xyz> in;
  for (const auto& c : cases) in.push_back(c.first);
  qm::Molecule_Type m = make_molecule("C", in);
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Spherical(m);
  ASSERT_FALSE(qm::Error_Flag);
  // Neighbouring floats near 90 are about 7.6e-6 apart, so for the right angles this tolerance
  // amounts to equality.
  for (int j = 1; j <= m.N_Atoms; ++j) expect_atom(m, j, cases[j - 1].second, 2e-6f, "C to S");
}

TEST(MoleculeConvertSpherical, SphericalToCartesianKeepsTheRoundingOfTheCosine) {
  // The cosine of 90 degrees in double precision is about 6.1e-17, not zero, and the results must
  // keep that remainder. Single-precision trigonometry would leave about -4.4e-8 instead. A
  // negative radius is accepted and puts the atom on the opposite side of the origin.
  const std::vector<std::pair<Xyz, Xyz>> cases = {
      {{2, 0, 33}, {0, 0, 2}},
      {{1, 90, 90}, {6.123234e-17f, 1, 6.123234e-17f}},
      {{1, 180, 0}, {1.2246469e-16f, 0, -1}},
      {{-1, 90, 0}, {-1, 0, -6.123234e-17f}},
  };
  std::vector<Xyz> in;
  for (const auto& c : cases) in.push_back(c.first);
  qm::Molecule_Type m = make_molecule("S", in);
  qm::Clear_Molecule_Error();
  qm::Spherical_to_Cartesian(m);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(m.Coordinates_Type, "C");
  for (int j = 1; j <= m.N_Atoms; ++j) {
    const Xyz w = cases[j - 1].second;
    // This comparison allows a few units in the last place relative to the value, so a result
    // rounded to plain 0 would not pass for 6.1e-17.
    EXPECT_FLOAT_EQ(m.Atom_Coordinates(1, j), w.x) << j;
    EXPECT_FLOAT_EQ(m.Atom_Coordinates(2, j), w.y) << j;
    EXPECT_FLOAT_EQ(m.Atom_Coordinates(3, j), w.z) << j;
  }
}

// ---------------------------------------------------------------- fractional

TEST(MoleculeConvertFractional, RefusalsInTheirOrder) {
  qc::Cell_Type cell = diagonal_cell(10, 10, 10);
  struct Case {
    const char* letter;
    int n;
    bool placed;
    bool to_fractional;
    const char* msg;
  };
  // The order of the tests is letter, then count, then placement: the fourth case has no atoms and
  // is not placed, and the count is reported. Placement is a condition only on the way to
  // fractional coordinates.
  const Case cases[] = {
      {"f", 1, true, false,
       "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates"},
      {"F", 0, true, false, "Error in Fractional_to_Cartesian: No atoms are defined"},
      {"Z", 1, true, true,
       "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates"},
      {"C", 0, false, true,
       "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable"},
      {"C", 1, false, true,
       "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_molecule(c.letter, {{1, 2, 3}});
    m.N_Atoms = c.n;
    m.In_Crystal = c.placed;
    qm::Molecule_Type out = make_molecule("C", {{1, 1, 1}, {2, 2, 2}});
    qm::Clear_Molecule_Error();
    if (c.to_fractional)
      qm::Cartesian_to_Fractional(m, cell, &out);
    else
      qm::Fractional_to_Cartesian(m, cell, &out);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), c.msg);
    expect_emptied(out);
    // A refused call must not leave a rotation behind in the input.
    EXPECT_FALSE(m.Euler_Computed);
  }
}

TEST(MoleculeConvertFractional, ZeroAnglesPutTheCentreAtTheOrigin) {
  // a = 4, b = 5, c = 8: worked by hand, x_cart = diag(4, 5, 8) (x - Centre).
  qc::Cell_Type cell = diagonal_cell(4, 5, 8);
  // With zero angles both conventions give the unit matrix, so one set of expected positions
  // serves for both.
  for (const char* kind : {"E", "P"}) {
    qm::Molecule_Type m = make_molecule("F", {{0.25f, 0.5f, 0.75f}, {0.5f, 0.5f, 1.0f}});
    m.In_Crystal = true;
    m.Angles_Type = kind;
    m.Centre = FVec<float, 3>{{0.25f, 0.5f, 0.75f}};
    qm::Clear_Molecule_Error();
    qm::Fractional_to_Cartesian(m, cell);
    ASSERT_FALSE(qm::Error_Flag);
    EXPECT_EQ(m.Coordinates_Type, "C");
    expect_atom(m, 1, {0, 0, 0}, 0.0f, kind);
    // The step from the centre is (0.25, 0, 0.25), which the edges 4, 5 and 8 turn into (1, 0, 2).
    expect_atom(m, 2, {1, 0, 2}, 1e-6f, kind);
    EXPECT_TRUE(m.Euler_Computed);
    EXPECT_NEAR(m.Euler_Matrix(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m.Euler_Matrix(1, 2), 0.0f, 1e-6f);
  }
}

TEST(MoleculeConvertFractional, StoredRotationIsUsedAndKept) {
  // R turns x into y: a fractional step of 0.1 along a (1 A) becomes -y in
  // the molecule's frame, and the way back puts it at Centre + (0.1, 0, 0).
  qc::Cell_Type cell = diagonal_cell(10, 10, 10);
  FMat<float, 3> r{};
  r(1, 2) = -1.0f;
  r(2, 1) = 1.0f;
  r(3, 3) = 1.0f;
  qm::Molecule_Type m = make_molecule("F", {{0.6f, 0.5f, 0.5f}});
  m.In_Crystal = true;
  m.Angles_Type = "P";
  // These angles do not belong to the matrix r. If the conversion recomputed the rotation from
  // them, the expected positions would not come out.
  m.Orientation = FVec<float, 3>{{10, 20, 30}};
  m.Centre = FVec<float, 3>{{0.5f, 0.5f, 0.5f}};
  m.Euler_Matrix = r;
  // Tells the conversion that Euler_Matrix is ready for use. Without it the matrix would be worked
  // out from the angles.
  m.Euler_Computed = true;
  qm::Molecule_Type cart;
  qm::Clear_Molecule_Error();
  qm::Fractional_to_Cartesian(m, cell, &cart);
  ASSERT_FALSE(qm::Error_Flag);
  // Going to Cartesian applies the transpose of r: the step (1,0,0) picks out the first row of r,
  // which is (0, -1, 0).
  expect_atom(cart, 1, {0, -1, 0}, 1e-6f, "F to C");
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(cart.Euler_Matrix(i, k), r(i, k));

  cart.Atom_Coordinates(1, 1) = 0.0f;
  cart.Atom_Coordinates(2, 1) = 2.0f;  // 2 A along y of the molecule: -x of the cell
  cart.Atom_Coordinates(3, 1) = 1.0f;
  qm::Cartesian_to_Fractional(cart, cell);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(cart.Coordinates_Type, "F");
  // r turns (0,2,1) into (-2,0,1). Divided by the edge 10 and added to the centre, this gives
  // (0.3, 0.5, 0.6).
  expect_atom(cart, 1, {0.3f, 0.5f, 0.6f}, 1e-6f, "C to F");
  EXPECT_EQ(cart.Euler_Matrix(1, 2), -1.0f);
}

TEST(MoleculeConvertFractional, RotationIsComputedIntoTheResultOnly) {
  qc::Cell_Type cell = diagonal_cell(10, 10, 10);
  qm::Molecule_Type m = make_molecule("C", {{1, 0, 0}});
  m.In_Crystal = true;
  m.Angles_Type = "P";
  m.Orientation = FVec<float, 3>{{90, 0, 0}};  // Rz(90): x to y
  qm::Molecule_Type out;
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Fractional(m, cell, &out);
  ASSERT_FALSE(qm::Error_Flag);
  // The rotation goes with the result only; a separate output leaves even this cached state of the
  // input alone.
  EXPECT_FALSE(m.Euler_Computed);
  EXPECT_TRUE(out.Euler_Computed);
  EXPECT_NEAR(out.Euler_Matrix(2, 1), 1.0f, 1e-6f);
  // The atom at (1,0,0) turns to (0,1,0), and the edge of 10 makes that 0.1 along b.
  expect_atom(out, 1, {0, 0.1f, 0}, 1e-6f, "rotated");
}

TEST(MoleculeConvertFractional, CartesianToFractionalAndBackInAnObliqueCell) {
  qc::Cell_Type cell{};
  qc::Set_Cell_Metrics(FVec<float, 3>{{5.1f, 7.3f, 9.7f}}, FVec<float, 3>{{82.0f, 105.5f, 94.0f}},
                       cell);
  // Atom 1 is at the origin, which no rotation moves, so it must land exactly on the centre. The
  // others have no special direction and would show a matrix applied the wrong way round.
  const std::vector<Xyz> atoms = {{0, 0, 0}, {1.5f, 0, 0}, {-0.7f, 1.2f, 0.3f}, {2.2f, -1.9f, 3.3f}};
  for (const char* kind : {"E", "P"}) {
    qm::Molecule_Type m = make_molecule("C", atoms);
    m.In_Crystal = true;
    m.Angles_Type = kind;
    m.Orientation = FVec<float, 3>{{33.0f, 71.0f, -122.0f}};
    m.Centre = FVec<float, 3>{{0.9f, -0.2f, 1.3f}};
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Fractional(m, cell);
    ASSERT_FALSE(qm::Error_Flag);
    expect_atom(m, 1, {0.9f, -0.2f, 1.3f}, 0.0f, "origin on Centre");
    // Works in place on the result of the first conversion, so the rotation stored there is used
    // again for the way back.
    qm::Fractional_to_Cartesian(m, cell);
    ASSERT_FALSE(qm::Error_Flag);
    for (int j = 1; j <= 4; ++j) expect_atom(m, j, atoms[j - 1], 1e-5f, kind);
  }
}

TEST(MoleculeConvertFractional, UnplacedMoleculeTakesTheStandardOrientation) {
  qc::Cell_Type cell{};
  qc::Set_Cell_Metrics(FVec<float, 3>{{6, 7, 8}}, FVec<float, 3>{{90, 120, 90}}, cell);
  const std::vector<Xyz> frac = {{0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.1f},
                                 {0.0f, 0.0f, 0.5f}};
  qm::Molecule_Type m = make_molecule("F", frac);
  // A centre is given although the molecule is not placed in a crystal. The conversion must ignore
  // it and leave it as it is.
  m.Centre = FVec<float, 3>{{0.5f, 0.5f, 0.5f}};
  qm::Set_Molecule_Error("earlier trouble");
  qm::Fractional_to_Cartesian(m, cell);
  ASSERT_FALSE(qm::Error_Flag);  // the standard orientation clears the state
  EXPECT_EQ(m.Coordinates_Type, "C");
  EXPECT_FALSE(m.Euler_Computed);
  EXPECT_EQ(m.Centre(1), 0.5f);
  // |r(2) - r(1)| = 0.2 a = 1.2 along a.
  expect_atom(m, 1, {0, 0, 0}, 0.0f, "origin");
  expect_atom(m, 2, {1.2f, 0, 0}, 2e-6f, "x axis");
  // Atom 3 fixes the plane: it has no z and lies on the positive y side.
  EXPECT_NEAR(m.Atom_Coordinates(3, 3), 0.0f, 2e-6f);
  EXPECT_GT(m.Atom_Coordinates(2, 3), 0.0f);
  // Distances from the metric: d^2 = dx^2 a^2 + dz^2 c^2 + 2 dx dz a c cos(beta).
  auto dist = [](float dx, float dy, float dz) {
    // Squares of the edges 6, 7 and 8, and the cosine -0.5 of the 120 degree angle. From atom 1 to
    // atom 3, (0.1, 0.2, -0.2), the terms are 0.36 + 1.96 + 2.56 + 0.96 = 5.84, a distance of
    // about 2.417.
    return std::sqrt(36.0 * dx * dx + 49.0 * dy * dy + 64.0 * dz * dz + 2.0 * dx * dz * 48.0 * -0.5);
  };
  auto got = [&m](int i, int k) {
    double s = 0;
    for (int c = 1; c <= 3; ++c) {
      const double d = m.Atom_Coordinates(c, i) - m.Atom_Coordinates(c, k);
      s += d * d;
    }
    return std::sqrt(s);
  };
  // Distances do not depend on the orientation, so they check the shape without repeating the axis
  // construction.
  EXPECT_NEAR(got(1, 3), dist(0.1f, 0.2f, -0.2f), 1e-5);
  EXPECT_NEAR(got(1, 4), dist(-0.1f, -0.2f, 0.2f), 1e-5);
  EXPECT_NEAR(got(3, 4), dist(-0.2f, -0.4f, 0.4f), 1e-5);
}

TEST(MoleculeConvertFractional, UnplacedMoleculeOfFewAtoms) {
  qc::Cell_Type cell = diagonal_cell(10, 10, 10);
  struct Case {
    std::vector<Xyz> frac;
    std::vector<Xyz> cart;
  };
  // One atom goes to the origin. Two atoms lie along x at their distance: a step of 0.3 along c is
  // 3. A third atom in line with them fixes no plane, yet this is no error for a molecule of
  // three.
  const Case cases[] = {
      {{{0.3f, 0.4f, 0.5f}}, {{0, 0, 0}}},
      {{{0.3f, 0.4f, 0.5f}, {0.3f, 0.4f, 0.2f}}, {{0, 0, 0}, {3, 0, 0}}},
      // collinear third atom: on the x axis beyond atom 2
      {{{0, 0, 0}, {0, 0.1f, 0}, {0, 0.3f, 0}}, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_molecule("F", c.frac);
    qm::Clear_Molecule_Error();
    qm::Fractional_to_Cartesian(m, cell);
    ASSERT_FALSE(qm::Error_Flag) << message();
    for (int j = 1; j <= m.N_Atoms; ++j) expect_atom(m, j, c.cart[j - 1], 2e-6f, "few atoms");
  }
}

TEST(MoleculeConvertFractional, AtomTwoOnAtomOneEndsTheConversion) {
  qc::Cell_Type cell = diagonal_cell(10, 10, 10);
  qm::Molecule_Type m = make_molecule("F", {{0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0, 0, 0}});
  const qm::Molecule_Type before = m;
  qm::Molecule_Type out = make_molecule("C", {{1, 1, 1}});
  qm::Clear_Molecule_Error();
  qm::Fractional_to_Cartesian(m, cell, &out);
  EXPECT_TRUE(qm::Error_Flag);
  // A search from the back limited to position 0 can match only at the start, so this tests for
  // the prefix. The rest of the text must mention the X axis, which cannot be set up when atoms 1
  // and 2 coincide.
  EXPECT_EQ(message().rfind("Error in Fractional_to_Cartesian: ", 0), 0u) << message();
  EXPECT_NE(message().find("X axis"), std::string::npos) << message();
  expect_emptied(out);
  EXPECT_EQ(m.Coordinates_Type, "F");
  expect_atom(m, 2, {0.1f, 0.1f, 0.1f}, 0.0f, "input unchanged");
}

// ---------------------------------------------------------------- Z-matrix

namespace {

// One row of a Z-matrix: distance to atom n1, angle at n1 towards n2, torsion with n3. Angles are
// in degrees and atoms count from 1.
struct ZAtom {
  float d, theta, tau;
  int n1, n2, n3;
};

qm::Molecule_Type make_zmatrix(const std::vector<ZAtom>& atoms) {
  std::vector<Xyz> xyz;
  // A Z-matrix uses the ordinary coordinate array: distance, angle and torsion take the places of
  // x, y and z.
  for (const ZAtom& a : atoms) xyz.push_back({a.d, a.theta, a.tau});
  qm::Molecule_Type m = make_molecule("Z", xyz);
  for (int j = 1; j <= m.N_Atoms; ++j) {
    m.Atom_Connectivity(1, j) = atoms[j - 1].n1;
    m.Atom_Connectivity(2, j) = atoms[j - 1].n2;
    m.Atom_Connectivity(3, j) = atoms[j - 1].n3;
  }
  return m;
}

// The four-atom molecule with values for atom 1, the angle and torsion of
// atom 2 and the torsion of atom 3 that must not matter.
std::vector<ZAtom> four_atoms(float theta4, float tau4) {
  // Atoms 1 to 3 come out at (0,0,0), (1,0,0) and (1,1,0). Atom 4 is bonded to atom 1 at distance
  // 1.
  return {{7, 8, 9, 5, 6, 7}, {1, 55, 66, 3, 3, 3}, {1, 90, 77, 2, 0, 0}, {1, theta4, tau4, 1, 2, 3}};
}

}  // namespace

TEST(MoleculeConvertZmatrix, FourAtomsByTorsion) {
  // With a right angle at atom 1, atom 4 circles the x axis: torsion 0 puts it on the side of atom
  // 3 and 90 puts it at +z. The table expects 270 where 90 lands and not where -90 does, so
  // torsions are not treated as repeating after 360.
  const std::pair<float, Xyz> cases[] = {
      {0, {0, 1, 0}},  {180, {0, -1, 0}}, {-180, {0, -1, 0}},
      {90, {0, 0, 1}}, {270, {0, 0, 1}},  {-90, {0, 0, -1}},
  };
  for (const auto& [tau, want] : cases) {
    qm::Molecule_Type m = make_zmatrix(four_atoms(90, tau));
    qm::Clear_Molecule_Error();
    qm::Zmatrix_to_Cartesian(m);
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_EQ(m.Coordinates_Type, "C");
    const std::string what = "tau " + std::to_string(tau);
    expect_atom(m, 1, {0, 0, 0}, 0.0f, what);
    expect_atom(m, 2, {1, 0, 0}, 0.0f, what);
    expect_atom(m, 3, {1, 1, 0}, 1e-6f, what);
    expect_atom(m, 4, want, 1e-6f, what);
    // The conversion writes the references of the first three atoms anew, replacing the nonsense
    // that four_atoms put there, while those of atom 4 stay.
    const int conn[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}};
    for (int j = 1; j <= 4; ++j)
      for (int r = 1; r <= 3; ++r) EXPECT_EQ(m.Atom_Connectivity(r, j), conn[j - 1][r - 1]);
  }
}

TEST(MoleculeConvertZmatrix, ThirdAtomByItsBondPartner) {
  struct Case {
    float theta3;
    int n1;
    Xyz want;
    int c1, c2;
  };
  // Bonded to atom 2, the angle opens back towards atom 1: x = 1 - cos 120 = 1.5. Bonded to atom
  // 1, x = cos 120 = -0.5. The partners 0 and 3 are treated like 2. The sign of the angle counts
  // here: -60 gives a negative y.
  const Case cases[] = {
      {120, 2, {1.5f, 0.8660254f, 0}, 2, 1},
      {120, 1, {-0.5f, 0.8660254f, 0}, 1, 2},
      {120, 0, {1.5f, 0.8660254f, 0}, 2, 1},
      {120, 3, {1.5f, 0.8660254f, 0}, 2, 1},
      {-60, 1, {0.5f, -0.8660254f, 0}, 1, 2},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_zmatrix({{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0},
                                        {1, c.theta3, 0, c.n1, 0, 0}});
    qm::Clear_Molecule_Error();
    qm::Zmatrix_to_Cartesian(m);
    ASSERT_FALSE(qm::Error_Flag);
    expect_atom(m, 3, c.want, 1e-6f, "N1 " + std::to_string(c.n1));
    EXPECT_EQ(m.Atom_Connectivity(1, 3), c.c1);
    EXPECT_EQ(m.Atom_Connectivity(2, 3), c.c2);
    EXPECT_EQ(m.Atom_Connectivity(3, 3), 0);
  }
}

TEST(MoleculeConvertZmatrix, BondAngleEntersThroughItsCosineAndLineAnglesPlaceOnTheBond) {
  // theta -60 and 60 agree; theta 0 and 180 put atom 4 on the line 1-2 even
  // when atoms 1, 2 and 3 fix no plane.
  const std::vector<ZAtom> plane = four_atoms(60, 90);
  std::vector<ZAtom> mirrored = plane;
  mirrored[3].theta = -60;
  qm::Molecule_Type a = make_zmatrix(plane), b = make_zmatrix(mirrored);
  qm::Clear_Molecule_Error();
  qm::Zmatrix_to_Cartesian(a);
  qm::Zmatrix_to_Cartesian(b);
  ASSERT_FALSE(qm::Error_Flag);
  expect_atom(a, 4, {0.5f, 0, 0.8660254f}, 1e-6f, "theta 60");
  expect_atom(b, 4, {0.5f, 0, 0.8660254f}, 1e-6f, "theta -60");

  for (const auto& [theta, x] : {std::pair<float, float>{0, 2}, {180, -2}}) {
    // Atoms 1 to 3 sit at 0, 1 and 2 on the x axis. An angle of 0 puts atom 4 at 2 towards atom 2,
    // and 180 puts it at -2; the torsion of 45 plays no part.
    std::vector<ZAtom> line = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 180, 0, 2, 1, 0},
                               {2, theta, 45, 1, 2, 3}};
    qm::Molecule_Type m = make_zmatrix(line);
    qm::Zmatrix_to_Cartesian(m);
    ASSERT_FALSE(qm::Error_Flag) << theta;
    expect_atom(m, 3, {2, 0, 0}, 1e-6f, "collinear third atom");
    expect_atom(m, 4, {x, 0, 0}, 1e-6f, "on the bond line");
  }
}

TEST(MoleculeConvertZmatrix, SmallMoleculesAndOutput) {
  // The first atom defines the origin, so its three values and its references are ignored.
  qm::Molecule_Type one = make_zmatrix({{3, 4, 5, 1, 1, 1}});
  // For the second atom only the distance counts. It goes along x, and its partner becomes 1
  // although 0 was given.
  qm::Molecule_Type two = make_zmatrix({{3, 4, 5, 0, 0, 0}, {1.5f, 4, 5, 0, 0, 0}});
  qm::Molecule_Type out;
  qm::Clear_Molecule_Error();
  qm::Zmatrix_to_Cartesian(one, &out);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(one.Coordinates_Type, "Z");
  expect_atom(one, 1, {3, 4, 5}, 0.0f, "input kept");
  EXPECT_EQ(out.Coordinates_Type, "C");
  expect_atom(out, 1, {0, 0, 0}, 0.0f, "one atom");
  EXPECT_EQ(out.Atom_Connectivity(1, 1), 0);
  qm::Zmatrix_to_Cartesian(two);
  ASSERT_FALSE(qm::Error_Flag);
  expect_atom(two, 2, {1.5f, 0, 0}, 0.0f, "two atoms");
  EXPECT_EQ(two.Atom_Connectivity(1, 2), 1);
}

TEST(MoleculeConvertZmatrix, RefusedInputs) {
  // The label of the offending atom follows, "A4" for atom 4 as make_molecule names them.
  const std::string wrong = "Error in Zmatrix_to_Cartesian: the connectivity is wrong for atom: ";
  struct Case {
    const char* what;
    std::vector<ZAtom> atoms;
    const char* letter;
    std::string msg;
  };
  const ZAtom a1{0, 0, 0, 0, 0, 0}, a2{1, 0, 0, 1, 0, 0}, a3{1, 90, 0, 2, 1, 0};
  // From atom 4 on, each reference must be a different, earlier atom, counted from 1. An existing
  // but later atom is refused as well. In the last case atoms 1 to 3 lie in a line, which is an
  // error at an angle of 90 because the torsion then needs a plane.
  const std::vector<Case> cases = {
      {"lower-case letter", {a1}, "z",
       "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix"},
      {"no atoms", {}, "Z", "Error in Zmatrix_to_Cartesian: Not atoms are defined"},
      {"zero reference", {a1, a2, a3, {1, 90, 0, 1, 0, 3}}, "Z", wrong + "A4"},
      {"reference beyond the atoms", {a1, a2, a3, {1, 90, 0, 1, 2, 5}}, "Z", wrong + "A4"},
      {"negative reference", {a1, a2, a3, {1, 90, 0, -1, 2, 3}}, "Z", wrong + "A4"},
      {"reference to itself", {a1, a2, a3, {1, 90, 0, 1, 2, 3}, {1, 90, 0, 5, 2, 3}}, "Z",
       wrong + "A5"},
      {"reference to a later atom",
       {a1, a2, a3, {1, 90, 0, 5, 2, 3}, {1, 90, 0, 1, 2, 3}}, "Z", wrong + "A4"},
      {"coincident partners", {a1, a2, a3, {1, 90, 0, 2, 2, 3}}, "Z", wrong + "A4"},
      {"collinear partners", {a1, a2, {1, 180, 0, 2, 1, 0}, {1, 90, 30, 1, 2, 3}}, "Z",
       wrong + "A4"},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_zmatrix(c.atoms);
    m.Coordinates_Type = c.letter;
    qm::Molecule_Type out = make_molecule("C", {{1, 1, 1}});
    // Taken after the letter is changed, so it is the state that both calls below must preserve.
    const qm::Molecule_Type before = m;
    qm::Clear_Molecule_Error();
    qm::Zmatrix_to_Cartesian(m, &out);
    EXPECT_TRUE(qm::Error_Flag) << c.what;
    EXPECT_EQ(message(), c.msg) << c.what;
    expect_emptied(out);
    qm::Zmatrix_to_Cartesian(m);  // in place: the input stays as it was
    EXPECT_EQ(m.Coordinates_Type, before.Coordinates_Type) << c.what;
    for (int j = 1; j <= m.N_Atoms; ++j)
      expect_atom(m, j, {before.Atom_Coordinates(1, j), before.Atom_Coordinates(2, j),
                         before.Atom_Coordinates(3, j)}, 0.0f, c.what);
  }
  qm::Clear_Molecule_Error();
}

TEST(MoleculeConvertZmatrix, AtomPositionSignOfTheTorsion) {
  // atom (0,0,1) on chain a (0,0,0), b (1,0,0), c (1,1,0): torsion +90 here,
  // -90 by the IUPAC sign.
  const FVec<float, 3> a{{0, 0, 0}}, b{{1, 0, 0}}, c{{1, 1, 0}};
  FVec<float, 3> p;
  qm::Zmatrix_Atom_Position(FVec<float, 3>{{1, 90, 90}}, p, a, b, c);
  EXPECT_NEAR(p(1), 0.0f, 1e-6f);
  EXPECT_NEAR(p(2), 0.0f, 1e-6f);
  EXPECT_NEAR(p(3), 1.0f, 1e-6f);
  // Reversing the torsion mirrors the atom through the plane of the chain, and the distance 2
  // scales it to z = -2.
  qm::Zmatrix_Atom_Position(FVec<float, 3>{{2, 90, -90}}, p, a, b, c);
  EXPECT_NEAR(p(3), -2.0f, 1e-6f);
  // The three partners are in line here. An angle of 180 still gives a position: on the line, 2
  // away from a on the side opposite to b.
  qm::Zmatrix_Atom_Position(FVec<float, 3>{{2, 180, 10}}, p, a, b, FVec<float, 3>{{3, 0, 0}});
  EXPECT_NEAR(p(1), -2.0f, 1e-6f);
  EXPECT_NEAR(p(2), 0.0f, 1e-6f);
}

}  // namespace molecule_convert_test
