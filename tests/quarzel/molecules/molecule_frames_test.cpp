/*
 * Checks the routines that reorder a molecule's atoms, turn it into a standard Cartesian frame,
 * and work out which earlier atoms each atom refers to. The builder marks the per-atom arrays with
 * the atom's position, so after a reordering the helpers can tell whether the arrays moved
 * together. The orientation tests compare distances, handedness and the returned matrix with the
 * input, since the new frame must be a rigid motion. Failures are read from a shared error flag
 * and message, and the reordering and orientation routines are tried both with a separate output
 * and in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/molecules/molecule_frames.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_frames_test {

namespace qm = quarzel::molecules;
using plat::FMat;
using plat::FVec;

namespace {

struct Atom {
  const char* label;
  const char* species;
  float x, y, z;
};

// A molecule of the atoms given, with every per-atom array marked by the
// atom's position so that a reordering shows in each of them.
qm::Molecule_Type make_molecule(const std::vector<Atom>& atoms, const char* coords = "C") {
  qm::Molecule_Type m;
  const int n = static_cast<int>(atoms.size());
  qm::Allocate_Molecule(m, n);
  m.Molecule_Name = plat::fixed("Test molecule", 80);
  m.Coordinates_Type = coords;
  // A mark on the molecule as a whole: it must come through a reordering or a new orientation
  // unchanged.
  m.Centre(1) = 0.125f;
  for (int j = 1; j <= n; ++j) {
    const Atom& a = atoms[j - 1];
    m.Atom_Label(j) = plat::fixed(a.label, 20);
    m.Atom_Species(j) = plat::fixed(a.species, 4);
    m.Atom_Coordinates(1, j) = a.x;
    m.Atom_Coordinates(2, j) = a.y;
    m.Atom_Coordinates(3, j) = a.z;
    // Atom 3, for example, carries 3, 30, 1.5, 4, 0.3, -3 and 103 in these arrays, so an array
    // left behind by a reordering no longer agrees with the others.
    m.Atom_Reserved_1(j) = j;
    m.Atom_Reserved_2(2, j) = 10 * j;
    m.Coordinates_Codes(3, j) = 0.5f * j;
    m.Atom_Biso(j) = 1.0f + j;
    m.Atom_Occupancy(j) = 0.1f * j;
    m.Occupancy_Int_Codes(j) = -j;
    m.Atom_Reserved_5(7, j) = 100 + j;
  }
  return m;
}

// Joins the trimmed labels in their present order, such as "C,A,B,D", so that one comparison
// checks a whole permutation.
std::string labels(const qm::Molecule_Type& m) {
  std::string s;
  for (int j = 1; j <= m.N_Atoms; ++j) {
    if (j > 1) s += ",";
    s += std::string(plat::trimmed(m.Atom_Label(j)));
  }
  return s;
}

// Gives one row of three atom numbers per atom, in the present numbering; 0 stands for no
// reference.
std::vector<std::vector<int>> refs(const qm::Molecule_Type& m) {
  std::vector<std::vector<int>> r;
  for (int j = 1; j <= m.N_Atoms; ++j)
    r.push_back({m.Atom_Connectivity(1, j), m.Atom_Connectivity(2, j), m.Atom_Connectivity(3, j)});
  return r;
}

// Every per-atom array of `moved` at place p holds what `original` held for
// atom order[p - 1].
void expect_moved_with_atoms(const qm::Molecule_Type& original, const qm::Molecule_Type& moved,
                             const std::vector<int>& order) {
  // The sizes must agree before order is indexed. Coordinates and connectivity are left out of the
  // comparison, because the routines tested here may change them on purpose; tests that need them
  // check them separately.
  ASSERT_EQ(moved.N_Atoms, static_cast<int>(order.size()));
  for (int p = 1; p <= moved.N_Atoms; ++p) {
    const int k = order[p - 1];
    EXPECT_EQ(moved.Atom_Label(p), original.Atom_Label(k));
    EXPECT_EQ(moved.Atom_Species(p), original.Atom_Species(k));
    EXPECT_EQ(moved.Atom_Reserved_1(p), original.Atom_Reserved_1(k));
    EXPECT_EQ(moved.Atom_Reserved_2(2, p), original.Atom_Reserved_2(2, k));
    EXPECT_EQ(moved.Coordinates_Codes(3, p), original.Coordinates_Codes(3, k));
    EXPECT_EQ(moved.Atom_Biso(p), original.Atom_Biso(k));
    EXPECT_EQ(moved.Atom_Occupancy(p), original.Atom_Occupancy(k));
    EXPECT_EQ(moved.Occupancy_Int_Codes(p), original.Occupancy_Int_Codes(k));
    EXPECT_EQ(moved.Atom_Reserved_5(7, p), original.Atom_Reserved_5(7, k));
  }
}

// The x coordinate is the atom's index from 0, so the coordinates also tell which atom is which.
// Tests take the first few atoms when they need a smaller molecule.
const std::vector<Atom> five = {{"A", "C", 0, 0, 0}, {"B", "C", 1, 0, 0}, {"C", "C", 2, 0, 0},
                                {"D", "C", 3, 0, 0}, {"E", "C", 4, 0, 0}};

}  // namespace

TEST(FixReference, MovesTheReferenceAtomsFirstStably) {
  struct Case {
    int natoms;
    std::optional<int> o, x, p;
    std::string want;
    std::vector<int> order;
  };
  // The atoms named for origin, X axis and plane take places 1 to 3 and the others follow in their
  // old order: with 4, 2, 5 the list A to E becomes D, B, E, then A, C. Omitted numbers mean 1, 2,
  // 3, and a molecule of two atoms is accepted without a third.
  const Case cases[] = {
      {4, 3, 1, 2, "C,A,B,D", {3, 1, 2, 4}},
      {5, 4, 2, 5, "D,B,E,A,C", {4, 2, 5, 1, 3}},
      {5, {}, {}, {}, "A,B,C,D,E", {1, 2, 3, 4, 5}},
      {5, 1, 2, 3, "A,B,C,D,E", {1, 2, 3, 4, 5}},
      {5, 5, 4, 3, "E,D,C,A,B", {5, 4, 3, 1, 2}},
      {2, {}, {}, {}, "A,B", {1, 2}},
  };
  for (const Case& c : cases) {
    const qm::Molecule_Type m =
        make_molecule(std::vector<Atom>(five.begin(), five.begin() + c.natoms));
    qm::Molecule_Type in = m, out;
    qm::Fix_Reference(in, &out, c.o, c.x, c.p);
    EXPECT_FALSE(qm::Error_Flag);
    EXPECT_EQ(labels(out), c.want);
    expect_moved_with_atoms(m, out, c.order);
    EXPECT_EQ(labels(in), labels(m));  // input unchanged
    EXPECT_EQ(out.Atom_Coordinates(1, 1), m.Atom_Coordinates(1, c.order[0]));
    EXPECT_EQ(out.Molecule_Name, m.Molecule_Name);
    EXPECT_EQ(out.Centre(1), 0.125f);
  }
}

TEST(FixReference, RenumbersValidConnectivityAndFlagsABrokenOrder) {
  // Row j lists the references of atom j, nearest predecessor first, so in the starting order they
  // point to earlier atoms as valid connectivity requires.
  const int table[5][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}};
  for (bool valid : {true, false}) {
    qm::Molecule_Type m = make_molecule(five);
    m.Connectivity_Valid = valid;
    for (int j = 1; j <= 5; ++j)
      for (int r = 1; r <= 3; ++r) m.Atom_Connectivity(r, j) = table[j - 1][r - 1];
    qm::Fix_Reference(m, nullptr, 3, 2, 4);
    EXPECT_FALSE(qm::Error_Flag);
    EXPECT_EQ(labels(m), "C,B,D,A,E");
    if (valid) {
      // The order C, B, D, A, E sends old numbers 1 to 5 to places 4, 2, 1, 3, 5. The old row of
      // C, {2, 1, 0}, therefore becomes {2, 4, 0}; a 0 is not a number to translate and stays 0.
      EXPECT_EQ(refs(m), (std::vector<std::vector<int>>{
                             {2, 4, 0}, {4, 0, 0}, {1, 2, 4}, {0, 0, 0}, {3, 1, 2}}));
      EXPECT_FALSE(m.Connectivity_Valid);  // C now refers to later atoms
    } else {
      // Connectivity not marked valid travels with its atoms, but the numbers in it are left as
      // they were: C keeps {2, 1, 0} in its new place.
      EXPECT_EQ(refs(m), (std::vector<std::vector<int>>{
                             {2, 1, 0}, {1, 0, 0}, {3, 2, 1}, {0, 0, 0}, {4, 3, 2}}));
    }
  }
}

TEST(FixReference, ValidConnectivityKeptWhenTheNewOrderObeysTheRule) {
  // C refers to A and B, which refer to nothing: swapping A and B keeps every
  // reference on an earlier atom.
  qm::Molecule_Type m = make_molecule(std::vector<Atom>(five.begin(), five.begin() + 3));
  m.Connectivity_Valid = true;
  m.Atom_Connectivity(1, 3) = 1;
  m.Atom_Connectivity(2, 3) = 2;
  qm::Fix_Reference(m, nullptr, 2, 1, 3);
  EXPECT_EQ(labels(m), "B,A,C");
  // A is now atom 2 and B atom 1, so the references of C change from {1, 2} to {2, 1}. Both still
  // point before atom 3, and the mark can stay.
  EXPECT_EQ(refs(m), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 0}, {2, 1, 0}}));
  EXPECT_TRUE(m.Connectivity_Valid);
}

TEST(FixReference, Failures) {
  struct Case {
    int natoms;
    std::optional<int> o, x, p;
    const char* message;
  };
  // The first row breaks two rules, and the clash of origin and X axis is the one reported. A
  // number given as 0 is outside the molecule, unlike one left out. In the row with two atoms,
  // origin and X axis take their defaults, and the 4 is what fails.
  const Case cases[] = {
      {5, 2, 2, 2, "The atom defining origin and X axis is the same"},
      {5, 1, 2, 2, "The atom defining the Plane XY is equal to the origin or that define the X axis"},
      {5, 3, 2, 3, "The atom defining the Plane XY is equal to the origin or that define the X axis"},
      {5, 6, 2, 3, "Error in Fix_Reference: the atom index is outside the atoms of the molecule"},
      {5, 1, 2, 0, "Error in Fix_Reference: the atom index is outside the atoms of the molecule"},
      {5, -1, 2, 3, "Error in Fix_Reference: the atom index is outside the atoms of the molecule"},
      {2, {}, {}, 4, "Error in Fix_Reference: the atom index is outside the atoms of the molecule"},
      {0, {}, {}, {}, "Error in Fix_Reference: The optional variable was not dimensioned!"},
  };
  for (const Case& c : cases) {
    const qm::Molecule_Type m =
        make_molecule(std::vector<Atom>(five.begin(), five.begin() + c.natoms));
    qm::Molecule_Type in = m;
    // Starts with five atoms, so that an output left alone by a failing call would be noticed; it
    // must come back empty.
    qm::Molecule_Type out = make_molecule(five);
    qm::Fix_Reference(in, &out, c.o, c.x, c.p);
    EXPECT_TRUE(qm::Error_Flag) << c.message;
    EXPECT_EQ(qm::Error_Message, plat::fixed(c.message, 150));
    EXPECT_EQ(labels(in), labels(m));
    EXPECT_EQ(out.N_Atoms, 0);
    EXPECT_FALSE(out.Atom_Label.allocated());
    // without an output the molecule stays as it was
    qm::Fix_Reference(in, nullptr, c.o, c.x, c.p);
    EXPECT_EQ(labels(in), labels(m));
  }
  // no atoms and no output: nothing moves and nothing is reported
  qm::Molecule_Type empty;
  qm::Allocate_Molecule(empty);
  qm::Fix_Reference(empty);
  // The failures above raised the flag and nothing here cleared it, so the reordering routine puts
  // down an old error by itself.
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, std::string(150, ' '));
}

namespace {

FVec<float, 3> at(const qm::Molecule_Type& m, int j) {
  return FVec<float, 3>{{m.Atom_Coordinates(1, j), m.Atom_Coordinates(2, j), m.Atom_Coordinates(3, j)}};
}
// Works in double, so that the rounding seen in a comparison comes from the float coordinates and
// not from the check.
double dist(const FVec<float, 3>& a, const FVec<float, 3>& b) {
  double s = 0;
  for (int c = 1; c <= 3; ++c) s += (double(a(c)) - b(c)) * (double(a(c)) - b(c));
  return std::sqrt(s);
}
// Six times the signed volume of the tetrahedron o, a, b, c. A rotation or shift keeps its sign
// and a mirror image turns it round, which distances alone cannot show.
double triple(FVec<float, 3> a, FVec<float, 3> b, FVec<float, 3> c, FVec<float, 3> o) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double(a(k + 1)) - o(k + 1);
    v[k] = double(b(k + 1)) - o(k + 1);
    w[k] = double(c(k + 1)) - o(k + 1);
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

const std::vector<Atom> eight = {
    {"A1", "C", 0.3f, -1.2f, 2.0f}, {"A2", "N", 1.7f, 0.4f, -0.6f}, {"A3", "O", -2.1f, 0.9f, 1.1f},
    {"A4", "C", 0.8f, 2.5f, 0.3f},  {"A5", "C", 1.1f, -0.7f, 0.9f}, {"A6", "H", -0.4f, -1.9f, -1.3f},
    {"A7", "S", 2.6f, 1.3f, 1.8f},  {"A8", "C", -1.5f, -0.2f, -2.2f}};

}  // namespace

TEST(FixOrientCartesian, EightAtomsRigidProperMotion) {
  // The letter F is kept in the output and raises no error, although the numbers are treated as
  // Cartesian; the orientation routine, unlike the connectivity one, does not refuse it.
  const qm::Molecule_Type m = make_molecule(eight, "F");
  qm::Molecule_Type in = m, out;
  FMat<float, 3> axes;
  // An error left from before must be cleared by a successful call, message included.
  qm::Set_Molecule_Error("earlier failure");
  qm::Fix_Orient_Cartesian(in, &out, 5, 2, 7, &axes);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, std::string(150, ' '));
  // Atoms 5, 2 and 7 define the frame and go first; the other five keep their old order behind
  // them.
  const std::vector<int> order = {5, 2, 7, 1, 3, 4, 6, 8};
  expect_moved_with_atoms(m, out, order);
  EXPECT_EQ(out.Coordinates_Type, "F");
  EXPECT_EQ(out.Centre(1), 0.125f);
  // the input is untouched
  for (int j = 1; j <= 8; ++j)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(in.Atom_Coordinates(c, j), m.Atom_Coordinates(c, j));

  // Exact, with no tolerance: the origin atom has to sit at zero, not merely near it.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(out.Atom_Coordinates(c, 1), 0.0f);
  EXPECT_NEAR(out.Atom_Coordinates(1, 2), dist(at(m, 5), at(m, 2)), 1e-5);
  EXPECT_NEAR(out.Atom_Coordinates(2, 2), 0.0, 1e-5);
  EXPECT_NEAR(out.Atom_Coordinates(3, 2), 0.0, 1e-5);
  // The plane atom fixes the sense of y. Without this half-plane rule, a half turn about x would
  // meet the other conditions just as well.
  EXPECT_GE(out.Atom_Coordinates(2, 3), 0.0f);
  EXPECT_NEAR(out.Atom_Coordinates(3, 3), 0.0, 1e-5);

  for (int p = 1; p <= 8; ++p)
    for (int q = p + 1; q <= 8; ++q)
      EXPECT_NEAR(dist(at(out, p), at(out, q)), dist(at(m, order[p - 1]), at(m, order[q - 1])), 1e-5);
  for (int p = 2; p <= 8; ++p)
    for (int q = p + 1; q <= 8; ++q)
      for (int r = q + 1; r <= 8; ++r) {
        const double before = triple(at(m, order[p - 1]), at(m, order[q - 1]), at(m, order[r - 1]),
                                     at(m, order[0]));
        const double after = triple(at(out, p), at(out, q), at(out, r), at(out, 1));
        // For atoms nearly in one plane the volume is close to 0 and rounding may change its sign,
        // so such sets are passed over.
        if (std::fabs(before) > 1e-3) {
          EXPECT_GT(before * after, 0.0);
        }
      }
  // old = old origin + M new
  for (int p = 1; p <= 8; ++p)
    for (int i = 1; i <= 3; ++i) {
      // Starts from old atom 5, the origin of the new frame. The columns of the matrix are the new
      // axes written in the old coordinates, so it leads from new to old and its transpose leads
      // back.
      double v = m.Atom_Coordinates(i, 5);
      for (int j = 1; j <= 3; ++j) v += double(axes(i, j)) * out.Atom_Coordinates(j, p);
      EXPECT_NEAR(v, m.Atom_Coordinates(i, order[p - 1]), 1e-5);
    }
  double det = 0;
  for (int i = 0; i < 3; ++i) {
    // The indices run cyclically, (1, 2, 3), (2, 3, 1), (3, 1, 2), which gives the three terms of
    // the determinant their right signs without a separate factor. A value of +1 and not -1 rules
    // out a reflection.
    const int j = i % 3 + 1, k = (i + 1) % 3 + 1, l = (i + 2) % 3 + 1;
    det += double(axes(1, j)) * (double(axes(2, k)) * axes(3, l) - double(axes(2, l)) * axes(3, k));
  }
  EXPECT_NEAR(det, 1.0, 1e-6);

  // without an output the molecule itself is oriented the same way
  qm::Fix_Orient_Cartesian(in, nullptr, 5, 2, 7);
  // Exact equality is asked for, so the form without an output must do the same arithmetic and not
  // merely reach a close result.
  for (int p = 1; p <= 8; ++p)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(in.Atom_Coordinates(c, p), out.Atom_Coordinates(c, p));
}

TEST(FixOrientCartesian, StandardMoleculeComesBackUnchanged) {
  // Already in standard position: the first atom at the origin, the second on +x, the third in the
  // XY plane with positive y. The fourth has a negative z, which would change sign if the
  // handedness were wrong.
  const qm::Molecule_Type m = make_molecule(
      {{"O", "C", 0, 0, 0}, {"X", "C", 1.5f, 0, 0}, {"P", "C", 0.4f, 1.2f, 0}, {"Q", "C", 0.3f, 0.2f, -0.9f}});
  qm::Molecule_Type in = m;
  FMat<float, 3> axes;
  qm::Fix_Orient_Cartesian(in, nullptr, std::nullopt, std::nullopt, std::nullopt, &axes);
  ASSERT_FALSE(qm::Error_Flag);
  for (int j = 1; j <= 4; ++j)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(in.Atom_Coordinates(c, j), m.Atom_Coordinates(c, j), 1e-6);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(axes(i, j), i == j ? 1.0 : 0.0, 1e-6);
}

TEST(FixOrientCartesian, DegenerateReferenceAtomsGiveAFixedPerpendicular) {
  // one atom, two atoms, and collinear reference atoms: atom 1 at the origin,
  // the line along +x, finite coordinates, a proper orthonormal frame
  const std::vector<std::vector<Atom>> molecules = {
      {{"A", "C", 1, 2, 3}},
      {{"A", "C", 1, 2, 3}, {"B", "C", 1, 2, 5}},
      {{"A", "C", 0, 0, 0}, {"B", "C", 1, 1, 1}, {"C", "C", 3, 3, 3}, {"D", "C", 0, 1, 0}},
      {{"A", "C", 0, 0, 0}, {"B", "C", 0, 0, 2}, {"C", "C", 0, 0, -1}},
  };
  for (const auto& atoms : molecules) {
    const qm::Molecule_Type m = make_molecule(atoms);
    qm::Molecule_Type in = m, out;
    FMat<float, 3> axes;
    qm::Fix_Orient_Cartesian(in, &out, std::nullopt, std::nullopt,
                             std::nullopt, &axes);
    ASSERT_FALSE(qm::Error_Flag) << labels(m);
    const int n = m.N_Atoms;
    for (int j = 1; j <= n; ++j)
      for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(out.Atom_Coordinates(c, j)));
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(out.Atom_Coordinates(c, 1), 0.0f);
    // Atoms 2 and 3 lie on the reference line in these molecules, so y and z must vanish. The
    // absolute value is needed in the last one, where the third atom falls on the far side of the
    // origin, at x = -1. Atom D of the four-atom molecule is off the line and is not checked here.
    for (int j = 2; j <= std::min(n, 3); ++j) {
      EXPECT_NEAR(std::fabs(out.Atom_Coordinates(1, j)), dist(at(m, 1), at(m, j)), 1e-5);
      EXPECT_NEAR(out.Atom_Coordinates(2, j), 0.0, 1e-5);
      EXPECT_NEAR(out.Atom_Coordinates(3, j), 0.0, 1e-5);
    }
    // The sign matters for the atom that defines the axis: it must be on the positive side. A
    // single atom gives no direction, so there the test asks just for a proper frame.
    if (n >= 2) {
      EXPECT_GT(out.Atom_Coordinates(1, 2), 0.0f);
    }
    for (int p = 1; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q)
        EXPECT_NEAR(dist(at(out, p), at(out, q)), dist(at(m, p), at(m, q)), 1e-5);
    // Takes the dot product of columns i and j: 1 for a column with itself and 0 for two different
    // ones. This fails if the substitute perpendicular is not normalised or not square to the
    // line.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double s = 0;
        for (int k = 1; k <= 3; ++k) s += double(axes(k, i)) * axes(k, j);
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-6);
      }
    // The three columns measured from a zero origin give the determinant, so the substitute axes
    // must form a right-handed frame too.
    const double det = triple(FVec<float, 3>{{axes(1, 1), axes(2, 1), axes(3, 1)}},
                              FVec<float, 3>{{axes(1, 2), axes(2, 2), axes(3, 2)}},
                              FVec<float, 3>{{axes(1, 3), axes(2, 3), axes(3, 3)}}, FVec<float, 3>{});
    EXPECT_NEAR(det, 1.0, 1e-6);
  }
}

TEST(FixOrientCartesian, Failures) {
  struct Case {
    std::vector<Atom> atoms;
    std::optional<int> o, x;
    const char* message;
  };
  // In the first row the atoms have different numbers but the same position, so the reordering
  // accepts them and the missing direction is found only afterwards. The messages in the other two
  // rows are those of the reordering step, passed on unchanged.
  const Case cases[] = {
      {{{"A", "C", 1, 2, 3}, {"B", "C", 1, 2, 3}, {"C", "C", 0, 0, 0}}, {}, {},
       "Error in Fix_Orient_Cartesian: the atom defining the X axis lies on the origin atom"},
      {std::vector<Atom>(five), 2, 2, "The atom defining origin and X axis is the same"},
      {{}, {}, {}, "Error in Fix_Reference: The optional variable was not dimensioned!"},
  };
  for (const Case& c : cases) {
    const qm::Molecule_Type m = make_molecule(c.atoms);
    qm::Molecule_Type in = m;
    qm::Molecule_Type out = make_molecule(five);
    FMat<float, 3> axes{};
    // A mark that must survive: a failing call may not write to the matrix.
    axes(2, 2) = 7.0f;
    qm::Fix_Orient_Cartesian(in, &out, c.o, c.x, std::nullopt, &axes);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(qm::Error_Message, plat::fixed(c.message, 150));
    EXPECT_EQ(out.N_Atoms, 0);
    // The name comes back as 80 NUL characters and not as blanks, so a comparison with a blank
    // name would not hold.
    EXPECT_EQ(out.Molecule_Name, std::string(80, '\0'));
    EXPECT_EQ(axes(2, 2), 7.0f);
    qm::Fix_Orient_Cartesian(in, nullptr, c.o, c.x);
    for (int j = 1; j <= m.N_Atoms; ++j)
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(in.Atom_Coordinates(k, j), m.Atom_Coordinates(k, j));
  }
}

TEST(Connectivity, ReferencesOfSmallMolecules) {
  using Refs = std::vector<std::vector<int>>;
  struct Case {
    const char* name;
    std::vector<Atom> atoms;
    std::optional<float> dmin, dmax;
    std::string order;
    // In the new numbering, place k has references to k - 1 different earlier atoms, but no more
    // than three, and zeros fill the rest of the row.
    Refs want;
  };
  // Ordered comparisons with NaN are false, so a distance computed from it cannot fall within the
  // bonding limits.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In water H1 stays first, oxygen follows as its partner, and H2 refers to oxygen before H1. In
  // "equal distances" D is 1.414 from both B and C and takes B, the lower number. An atom with no
  // bond to those before it refers to the first atoms in order: with dmin above dmax nothing
  // bonds, so the third atom gets {1, 2, 0}, where the bonded chain gives {2, 1, 0}.
  const Case cases[] = {
      {"one atom", {{"A", "C", 1, 1, 1}}, {}, {}, "A", {{0, 0, 0}}},
      {"two carbons", {{"A", "C", 0, 0, 0}, {"B", "C", 1.4f, 0, 0}}, {}, {}, "A,B", {{0, 0, 0}, {1, 0, 0}}},
      {"chain", {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}, {"C", "C", 3.0f, 0.5f, 0}}, {}, {}, "A,B,C",
       {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      {"water", {{"H1", "H", 0.76f, 0.59f, 0}, {"H2", "H", -0.76f, 0.59f, 0}, {"O", "O", 0, 0, 0}}, {}, {},
       "H1,O,H2", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      {"methyl",
       {{"C", "C", 0, 0, 0}, {"H1", "H", 1.09f, 0, 0}, {"H2", "H", -0.36f, 1.03f, 0},
        {"H3", "H", -0.36f, -0.51f, 0.89f}},
       {}, {}, "C,H1,H2,H3", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}}},
      {"C C O N",
       {{"C1", "C", 0, 0, 0}, {"C2", "C", 1.5f, 0, 0}, {"O3", "O", 1.5f, 1.2f, 0}, {"N4", "N", 1.5f, -0.6f, 1.3f}},
       {}, 1.6f, "C1,C2,O3,N4", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 1}}},
      {"equal distances",
       {{"A", "C", 0, 0, 0}, {"B", "C", 1, 1, 0}, {"C", "C", 1, -1, 0}, {"D", "C", 2, 0, 0}}, {}, 1.5f,
       "A,B,C,D", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 3}}},
      {"two fragments",
       {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}, {"C", "C", 10, 0, 0}, {"D", "C", 11.5f, 0, 0}}, {}, {},
       "A,B,D,C", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {3, 1, 2}}},
      {"five-atom chain",
       {{"A", "C", 0, 0, 0}, {"B", "C", 4.5f, 0, 0}, {"C", "C", 3.0f, 0, 0}, {"D", "C", 6.0f, 0, 0},
        {"E", "C", 1.5f, 0, 0}},
       {}, 2.0f, "A,E,C,D,B", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}, {3, 2, 1}}},
      // hydrogen only as a bare capital H: the D, h and H2 pairs bond
      {"not hydrogen",
       {{"A", " H", 0, 0, 0}, {"B", "h", 1, 0, 0}, {"C", "D", 1, 1, 0}, {"D", "H2", 0, 1, 0}}, {}, 1.2f,
       "A,B,C,D", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 3, 2}}},
      // both limits belong to the bonded range
      {"limits", {{"A", "C", 0, 0, 0}, {"B", "C", 1, 0, 0}, {"C", "C", 1, 2, 0}}, 1.0f, 2.0f, "A,B,C",
       {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      // an atom without a bond goes after the listed ones
      {"isolated atom", {{"A", "C", 0, 0, 0}, {"B", "C", 10, 0, 0}, {"C", "C", 1.5f, 0, 0}}, {}, {}, "A,C,B",
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
      {"dmin above dmax", {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}, {"C", "C", 3.0f, 0, 0}}, 2.0f, 1.0f,
       "A,B,C", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
      // with dmin 0 the atom on atom 2 is its nearest partner
      {"coincident atoms", {{"A", "C", 0, 0, 0}, {"B", "C", 1.5f, 0, 0}, {"C", "C", 1.5f, 0, 0}}, 0.0f, 1.6f,
       "A,B,C", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      // an atom at an undefined place bonds to nothing
      {"not a number", {{"A", "C", 0, 0, 0}, {"B", "C", nan, 0, 0}, {"C", "C", 1.5f, 0, 0}}, 0.0f, {},
       "A,C,B", {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}},
  };
  for (const Case& c : cases) {
    const qm::Molecule_Type m = make_molecule(c.atoms);
    qm::Molecule_Type in = m;
    // A successful connectivity call is not relied on to put down an old error, so the flag is
    // cleared before each case.
    qm::Clear_Molecule_Error();
    qm::Connectivity(in, c.dmin, c.dmax);
    EXPECT_FALSE(qm::Error_Flag) << c.name;
    EXPECT_EQ(labels(in), c.order) << c.name;
    // The references are compared after the renumbering, so 2 in the water case means oxygen, the
    // old atom 3.
    EXPECT_EQ(refs(in), c.want) << c.name;
    EXPECT_EQ(in.Molecule_Name, m.Molecule_Name);
  }
}

TEST(Connectivity, RenumberingCarriesEveryPerAtomArray) {
  const qm::Molecule_Type m = make_molecule(
      {{"H1", "H", 0.76f, 0.59f, 0}, {"H2", "H", -0.76f, 0.59f, 0}, {"O", "O", 0, 0, 0}});
  qm::Molecule_Type in = m;
  in.Connectivity_Valid = true;
  qm::Connectivity(in);
  // Place 2 now holds old atom 3, the oxygen, and place 3 holds old atom 2.
  expect_moved_with_atoms(m, in, {1, 3, 2});
  // The helper leaves coordinates out, so they are checked here by the x of H2, which has moved to
  // the third place.
  EXPECT_EQ(in.Atom_Coordinates(1, 3), -0.76f);
  EXPECT_TRUE(in.Connectivity_Valid);  // not the routine's business
}

TEST(Connectivity, OnlyCartesianMoleculesAndFlagKept) {
  // The lower-case "c" is refused like the other letters, so the match with "C" depends on case.
  for (const char* type : {"F", "S", "Z", "c"}) {
    // With no atoms the error is still reported, so the coordinate letter is tested before the
    // number of atoms.
    for (int n : {0, 3}) {
      qm::Molecule_Type m = make_molecule(std::vector<Atom>(five.begin(), five.begin() + n), type);
      // A mark to show that a refused molecule keeps the connectivity it came with.
      if (n) m.Atom_Connectivity(1, 3) = 7;
      qm::Clear_Molecule_Error();
      qm::Connectivity(m);
      EXPECT_TRUE(qm::Error_Flag);
      EXPECT_EQ(qm::Error_Message,
                plat::fixed("Error in Connectivity: the input molecule is not in Cartesian coordinates", 150));
      if (n) {
        EXPECT_EQ(m.Atom_Connectivity(1, 3), 7);
      }
    }
  }
  // a Cartesian molecule without atoms changes nothing and keeps the flag
  qm::Molecule_Type empty;
  qm::Allocate_Molecule(empty);
  // Needed because the letter is examined first: with another one the call would fail and replace
  // the earlier message, and the early return for an empty molecule would not be reached.
  empty.Coordinates_Type = "C";
  qm::Set_Molecule_Error("earlier");
  qm::Connectivity(empty);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(qm::Error_Message, plat::fixed("earlier", 150));
}

}  // namespace molecule_frames_test
