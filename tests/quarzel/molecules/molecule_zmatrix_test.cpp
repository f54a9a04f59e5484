/*
 * Checks the change from Cartesian coordinates to a Z-matrix, where an atom is given by distance,
 * angle and torsion against earlier atoms. The tests build a small molecule with chosen partners,
 * clear the shared error state, convert in place or into a second record, and compare the values
 * or the message. The later tests go on from the Z-matrix to Cartesian or fractional coordinates
 * and compare with a result reached by another path. Clearing before a conversion matters wherever
 * its flag is read afterwards, since flag and message outlive a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/geometry_state.h"
#include "quarzel/molecules/molecule_convert.h"

// The names of this file, apart from those of the tests compiled with it.
namespace molecule_zmatrix_test {

namespace qm = quarzel::molecules;
namespace qc = quarzel::cell;
using plat::FMat;
using plat::FVec;

namespace {

// Holds a position, or in tables of wanted values a distance, an angle and a torsion in degrees,
// in the order of the three coordinate rows.
struct Xyz {
  float x, y, z;
};

// Atom numbers counted from 1, with 0 for no partner: the distance is measured to n1, the angle at
// n1 towards n2, and the torsion runs on to n3.
struct Refs {
  int n1, n2, n3;
};

// A Cartesian molecule of the given atoms, labels A1, A2, ..., species C,
// with the given partners and Connectivity_Valid set when they are given.
qm::Molecule_Type make_molecule(const std::vector<Xyz>& atoms, const std::vector<Refs>& refs = {}) {
  qm::Molecule_Type m;
  const int n = static_cast<int>(atoms.size());
  qm::Allocate_Molecule(m, n);
  m.Molecule_Name = plat::fixed("Probe", 80);
  m.Coordinates_Type = "C";
  for (int j = 1; j <= n; ++j) {
    m.Atom_Label(j) = plat::fixed("A" + std::to_string(j), 20);
    m.Atom_Species(j) = plat::fixed("C", 4);
    m.Atom_Coordinates(1, j) = atoms[j - 1].x;
    m.Atom_Coordinates(2, j) = atoms[j - 1].y;
    m.Atom_Coordinates(3, j) = atoms[j - 1].z;
    // The code and the Biso value carry the atom number, so a test can tell that they stayed with
    // their atom: atom 3 has code 30 and atom 4 has Biso 2.
    m.Coordinates_Codes(2, j) = 10.0f * j;
    m.Atom_Biso(j) = 0.5f * j;
  }
  // The list must be empty or cover all atoms, because it is read once per atom. When it is empty,
  // Connectivity_Valid stays false from the allocation and the conversion works out the partners
  // itself.
  if (!refs.empty()) {
    for (int j = 1; j <= n; ++j) {
      m.Atom_Connectivity(1, j) = refs[j - 1].n1;
      m.Atom_Connectivity(2, j) = refs[j - 1].n2;
      m.Atom_Connectivity(3, j) = refs[j - 1].n3;
    }
    m.Connectivity_Valid = true;
  }
  return m;
}

// Drops the blank padding of the fixed-width message so that it can be compared with a plain
// literal.
std::string message() { return std::string(plat::trimmed(qm::Error_Message)); }

// A tolerance of 0 demands exact equality, which the callers use for values that must pass
// untouched.
void expect_atom(const qm::Molecule_Type& m, int j, Xyz want, float tol, const std::string& what) {
  EXPECT_NEAR(m.Atom_Coordinates(1, j), want.x, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(2, j), want.y, tol) << what << " atom " << j;
  EXPECT_NEAR(m.Atom_Coordinates(3, j), want.z, tol) << what << " atom " << j;
}

void expect_refs(const qm::Molecule_Type& m, int j, Refs want) {
  EXPECT_EQ(m.Atom_Connectivity(1, j), want.n1) << "atom " << j;
  EXPECT_EQ(m.Atom_Connectivity(2, j), want.n2) << "atom " << j;
  EXPECT_EQ(m.Atom_Connectivity(3, j), want.n3) << "atom " << j;
}

const std::vector<Refs> SQUARE_REFS = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}};

// None of the angles is 90 degrees, so the axes mix in the conversion to fractional coordinates
// and a dropped off-diagonal term would show.
qc::Cell_Type oblique_cell() {
  qc::Cell_Type cell{};
  qc::Set_Cell_Metrics(FVec<float, 3>{{5.1f, 7.3f, 9.7f}}, FVec<float, 3>{{82.0f, 105.5f, 94.0f}},
                       cell);
  return cell;
}

}  // namespace

TEST(MoleculeZmatrix, InternalCoordinatesOfOneAtom) {
  const FVec<float, 3> a{{0, 0, 0}}, b{{1, 0, 0}}, c{{1, 1, 0}};
  // Distance is p-a, angle is p-a-b and torsion is p-a-b-c. For the last row the distance is 1 and
  // the cosine of the angle is 0.5, hence 60 degrees. Across the line a-b the point has y = 0.5
  // and z = 0.7071, so the torsion is atan(0.7071 / 0.5) = 54.74 degrees, positive on the +z side.
  const std::pair<Xyz, Xyz> cases[] = {
      {{0, -1, 0}, {1, 90, 180}},  // Torsion_Angle gives -180
      {{0, 0, 1}, {1, 90, 90}},
      {{0, 0, -1}, {1, 90, -90}},
      {{0, 1, 0}, {1, 90, 0}},
      {{0, 0, 2}, {2, 90, 90}},
      {{-1, 0, 0}, {1, 180, 0}},  // on the line a-b: no torsion
      {{0.5f, 0.5f, 0.70710677f}, {1, 60, 54.735610f}},
  };
  for (const auto& [p, want] : cases) {
    FVec<float, 3> internal;
    qm::Zmatrix_Internal_Coords(internal, FVec<float, 3>{{p.x, p.y, p.z}}, a, b, c);
    EXPECT_NEAR(internal(1), want.x, 1e-6f) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(internal(2), want.y, 2e-4f) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(internal(3), want.z, 2e-4f) << p.x << " " << p.y << " " << p.z;
  }
}

TEST(MoleculeZmatrix, InternalCoordinatesInvertTheAtomPosition) {
  // Placing an atom and measuring it gives its values back, torsion sign
  // included, on a skew reference triple.
  const FVec<float, 3> a{{0.3f, -0.2f, 0.9f}}, b{{1.6f, 0.4f, 0.1f}}, c{{2.1f, 1.7f, -0.5f}};
  // The torsions include 180 but not -180, because a half turn is reported as +180. The angles
  // keep clear of 0 and 180 degrees, where the atom lies on the line a-b and has no torsion to
  // recover.
  for (float tau : {-179.0f, -120.0f, -30.0f, 0.0f, 45.0f, 150.0f, 180.0f}) {
    for (float theta : {20.0f, 109.5f, 170.0f}) {
      FVec<float, 3> p, internal;
      qm::Zmatrix_Atom_Position(FVec<float, 3>{{1.4f, theta, tau}}, p, a, b, c);
      qm::Zmatrix_Internal_Coords(internal, p, a, b, c);
      EXPECT_NEAR(internal(1), 1.4f, 2e-6f);
      EXPECT_NEAR(internal(2), theta, 2e-3f);
      // Near 0 and 180 the arc cosine of a cosine close to 1 leaves a few
      // hundredths of a degree in single precision.
      EXPECT_NEAR(internal(3), tau, 0.05f) << "theta " << theta;
    }
  }
}

TEST(MoleculeZmatrix, SquareWithAFourthAtom) {
  const std::pair<Xyz, float> cases[] = {
      {{0, 0, 1}, 90.0f}, {{0, 0, -1}, -90.0f}, {{0, 1, 0}, 0.0f}, {{0, -1, 0}, 180.0f}};
  for (const auto& [fourth, tau] : cases) {
    qm::Molecule_Type m = make_molecule({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, fourth}, SQUARE_REFS);
    qm::Clear_Molecule_Error();
    // Without a second record the molecule passed is itself converted, so the checks below read
    // the result from m.
    qm::Cartesian_to_Zmatrix(m);
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_EQ(m.Coordinates_Type, "Z");
    expect_atom(m, 1, {0, 0, 0}, 0.0f, "origin");
    expect_atom(m, 2, {1, 0, 0}, 0.0f, "x axis");
    // Atom 3 is 1 away from atom 2 with a right angle there towards atom 1. Its torsion is 0, as
    // it has no third partner.
    expect_atom(m, 3, {1, 90, 0}, 1e-5f, "third");
    expect_atom(m, 4, {1, 90, tau}, 1e-4f, "fourth");
    for (int j = 1; j <= 4; ++j) expect_refs(m, j, SQUARE_REFS[j - 1]);
    EXPECT_TRUE(m.Connectivity_Valid);
    // Every other field passes unchanged.
    EXPECT_EQ(m.Atom_Label(4), plat::fixed("A4", 20));
    EXPECT_EQ(m.Coordinates_Codes(2, 3), 30.0f);
    EXPECT_EQ(m.Atom_Biso(4), 2.0f);
  }
}

TEST(MoleculeZmatrix, ThirdAtomByItsFirstPartner) {
  // Naming atom 1 as first partner makes atom 2 the second: the distance is the diagonal, 1.4142,
  // and the angle at atom 1 is 45 degrees. A first partner of 0, or atom 3 itself, falls back to
  // partners 2 and 1, with distance 1 and angle 90.
  const std::pair<int, std::pair<Refs, Xyz>> cases[] = {
      {1, {{1, 2, 0}, {1.4142135f, 45, 0}}},
      {0, {{2, 1, 0}, {1, 90, 0}}},
      {3, {{2, 1, 0}, {1, 90, 0}}},
  };
  for (const auto& [n1, want] : cases) {
    std::vector<Refs> refs = SQUARE_REFS;
    refs[2] = {n1, 0, 0};
    qm::Molecule_Type m = make_molecule({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, refs);
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Zmatrix(m);
    ASSERT_FALSE(qm::Error_Flag) << message();
    expect_refs(m, 3, want.first);
    expect_atom(m, 3, want.second, 1e-5f, "N1 " + std::to_string(n1));
  }
}

TEST(MoleculeZmatrix, RefusedMolecules) {
  struct Case {
    const char* letter;
    int n;
    const char* msg;
  };
  // The type letter is compared with its case, so c is refused like Z. A count of 0 has its own
  // message, apart from the one for too few atoms.
  const Case cases[] = {
      {"c", 4, "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates"},
      {"Z", 4, "Error in Cartesian_to_Zmatrix: the input molecule is not in Cartesian coordinates"},
      {"C", 0, "Error in Cartesian_to_Zmatrix: Not atoms are defined"},
      {"C", 2, "Error in Cartesian_to_Zmatrix: You need at least three atoms"},
  };
  for (const Case& c : cases) {
    qm::Molecule_Type m = make_molecule({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}});
    m.Coordinates_Type = c.letter;
    // The arrays keep their 4 atoms and N_Atoms alone is changed, so the refusal must come from
    // the count and not from the array sizes.
    m.N_Atoms = c.n;
    // The output starts with one atom, so the checks for no atoms and no arrays show that a
    // refusal empties it.
    qm::Molecule_Type out = make_molecule({{1, 1, 1}});
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Zmatrix(m, &out);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), c.msg);
    EXPECT_EQ(out.N_Atoms, 0);
    EXPECT_FALSE(out.Atom_Coordinates.allocated());
    EXPECT_FALSE(m.Connectivity_Valid) << "no connectivity step before the tests";
  }
}

TEST(MoleculeZmatrix, PartnersOfLaterAtomsMustBeEarlierAtoms) {
  const std::vector<Xyz> atoms = {{0, 0, 0}, {1.4f, 0, 0}, {2, 1.2f, 0}, {3.3f, 1.1f, 0.4f},
                                  {4, 2.2f, -0.3f}};
  // In turn: a missing second partner, a number beyond the last atom, the atom itself, a negative
  // number, and no partners at all. Atom 5 may refer to atoms 1 to 4 only.
  const Refs bad[] = {{4, 0, 2}, {4, 3, 6}, {4, 5, 2}, {-1, 3, 2}, {0, 0, 0}};
  for (const Refs& r : bad) {
    qm::Molecule_Type m =
        make_molecule(atoms, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, r});
    const qm::Molecule_Type before = m;
    qm::Molecule_Type out;
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Zmatrix(m, &out);
    EXPECT_TRUE(qm::Error_Flag) << r.n1 << r.n2 << r.n3;
    // The atom's label follows with all its 20 characters.
    const std::string want =
        "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: A5" +
        std::string(18, ' ') + "|";
    // The bar marks where the padded label ends when a mismatch is printed. It is not part of the
    // message, so it is left out of the length and added to both sides.
    EXPECT_EQ(qm::Error_Message.substr(0, want.size() - 1) + "|", want);
    EXPECT_EQ(out.N_Atoms, 0);
    EXPECT_EQ(m.Coordinates_Type, "C");
    expect_atom(m, 5, {4, 2.2f, -0.3f}, 0.0f, "unchanged");
  }
  // Zero partners of atoms 1 to 3 are never a fault.
  qm::Molecule_Type m = make_molecule(atoms, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 2, 1}, {4, 3, 2}});
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m);
  EXPECT_FALSE(qm::Error_Flag) << message();
  // The zeros given for atom 3 have been replaced by the default partners 2 and 1.
  expect_refs(m, 3, {2, 1, 0});
}

TEST(MoleculeZmatrix, FirstTwoAtomsAtOnePointAreRefused) {
  // The direction from atom 1 to atom 2 gives the x axis of the new frame, and two atoms at one
  // point have no such direction.
  qm::Molecule_Type m =
      make_molecule({{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1, 1, 0}, {0, 0, 1}}, SQUARE_REFS);
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), "Error in Cartesian_to_Zmatrix: the first and second atoms are at one point");
  EXPECT_EQ(m.Coordinates_Type, "C");
}

TEST(MoleculeZmatrix, ConnectivityRunsOnTheMoleculePassed) {
  // Ethane-like chain C1-C2 with hydrogens, every atom bonded to an earlier one.
  const std::vector<Xyz> atoms = {{0, 0, 0}, {1.54f, 0, 0}, {-0.36f, 1.03f, 0},
                                  {-0.36f, -0.51f, 0.89f}, {1.9f, 0.51f, 0.89f}};
  qm::Molecule_Type m = make_molecule(atoms);
  qm::Molecule_Type out;
  qm::Set_Molecule_Error("earlier trouble");  // a stale flag does not spoil the call
  qm::Cartesian_to_Zmatrix(m, &out);
  ASSERT_FALSE(qm::Error_Flag) << message();
  // The connectivity is worked out in the input molecule and kept there, while its coordinates
  // stay Cartesian; the output gets the same partners.
  EXPECT_EQ(m.Coordinates_Type, "C");
  EXPECT_TRUE(m.Connectivity_Valid);
  EXPECT_TRUE(out.Connectivity_Valid);
  EXPECT_EQ(out.Coordinates_Type, "Z");
  // Atoms 1 to 3 have fewer than three partners, so the full rule, a partner number from 1 to j -
  // 1, holds from atom 4 on.
  for (int j = 4; j <= 5; ++j)
    for (int r = 1; r <= 3; ++r) {
      const int k = m.Atom_Connectivity(r, j);
      EXPECT_TRUE(k >= 1 && k < j) << "atom " << j;
      EXPECT_EQ(out.Atom_Connectivity(r, j), k);
    }
  // A second call uses the stored connectivity as it stands.
  m.Atom_Connectivity(1, 5) = 0;
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m, &out);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_NE(message().find("wrong for atom: A"), std::string::npos) << message();
}

TEST(MoleculeZmatrix, UnplacedMoleculeKeepsItsPlacementFields) {
  // This is the unit square moved by (2, 3, 4). In_Crystal is false, so an atom 1 away from the
  // origin needs no cell, and the internal coordinates do not feel the shift.
  qm::Molecule_Type m = make_molecule({{2, 3, 4}, {3, 3, 4}, {3, 4, 4}, {2, 3, 5}}, SQUARE_REFS);
  m.Orientation = FVec<float, 3>{{10, 20, 30}};
  m.Centre = FVec<float, 3>{{0.1f, 0.2f, 0.3f}};
  m.Angles_Type = "E";
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(m.Orientation(3), 30.0f);
  EXPECT_EQ(m.Centre(2), 0.2f);
  EXPECT_EQ(m.Angles_Type, "E");
  EXPECT_FALSE(m.Euler_Computed);
  expect_atom(m, 4, {1, 90, 90}, 1e-4f, "shifted square");
}

TEST(MoleculeZmatrix, PlacedMoleculeTakesTheFrameOfItsFirstAtoms) {
  for (bool with_cell : {false, true}) {
    // The square is turned by 90 degrees about z. The new x axis runs from atom 1 to atom 2, (0,
    // 1, 0), and the new y axis points towards atom 3, (-1, 0, 0). These axes are the columns of
    // the wanted matrix below.
    qm::Molecule_Type m = make_molecule({{0, 0, 0}, {0, 1, 0}, {-1, 1, 0}, {0, 0, 1}}, SQUARE_REFS);
    m.In_Crystal = true;
    m.Angles_Type = "P";
    m.Centre = FVec<float, 3>{{0.25f, 0.5f, 0.75f}};
    const qc::Cell_Type cell = oblique_cell();
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Zmatrix(m, nullptr, with_cell ? &cell : nullptr);
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_NEAR(m.Orientation(1), 0.0f, 1e-4f);
    EXPECT_NEAR(m.Orientation(2), 0.0f, 1e-4f);
    // With a middle angle of 0 the first and third polar angles both turn about z, and the whole
    // 90 degrees is reported in the third.
    EXPECT_NEAR(m.Orientation(3), 90.0f, 1e-4f);
    EXPECT_EQ(m.Angles_Type, "P");
    EXPECT_TRUE(m.Euler_Computed);
    const float want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(m.Euler_Matrix(i, k), want[i - 1][k - 1], 1e-6f);
    // Atom 1 is at the origin, so the centre has nothing to take up and stays the same with or
    // without a cell.
    EXPECT_EQ(m.Centre(1), 0.25f);
    EXPECT_EQ(m.Centre(3), 0.75f);
  }
}

TEST(MoleculeZmatrix, FirstAtomAwayFromTheOriginNeedsACell) {
  // The limit for counting as at the origin lies between 0.003 and 0.01. Below it the offset is
  // ignored and the centre is kept; above it the centre has to move, and that shift needs the cell
  // to become fractional.
  const std::pair<float, bool> cases[] = {{0.003f, true}, {0.01f, false}};
  for (const auto& [x1, accepted] : cases) {
    qm::Molecule_Type m =
        make_molecule({{x1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, SQUARE_REFS);
    m.In_Crystal = true;
    m.Centre = FVec<float, 3>{{0.5f, 0.5f, 0.5f}};
    qm::Molecule_Type out;
    qm::Clear_Molecule_Error();
    qm::Cartesian_to_Zmatrix(m, &out);
    EXPECT_EQ(qm::Error_Flag, !accepted) << x1;
    if (accepted) {
      EXPECT_EQ(out.Centre(1), 0.5f);
    } else {
      const std::string want =
          "Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has to be "
          "provided ";
      EXPECT_EQ(qm::Error_Message.substr(0, want.size()), want);
      EXPECT_EQ(out.N_Atoms, 0);
    }
  }
}

TEST(MoleculeZmatrix, RoundTripGivesTheMoleculeInTheFrameOfItsFirstAtoms) {
  const std::vector<Xyz> atoms = {{0.4f, -0.3f, 0.2f},  {1.7f, 0.5f, -0.1f}, {1.2f, 1.9f, 0.6f},
                                  {2.9f, 0.2f, 1.1f},   {-0.6f, 0.8f, -1.2f}, {2.2f, 2.8f, -0.7f}};
  const std::vector<Refs> refs = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 1}, {1, 2, 4}, {3, 4, 5}};
  qm::Molecule_Type m = make_molecule(atoms, refs);
  qm::Molecule_Type z, back;
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m, &z);
  ASSERT_FALSE(qm::Error_Flag) << message();
  qm::Zmatrix_to_Cartesian(z, &back);
  ASSERT_FALSE(qm::Error_Flag) << message();
  // The frame of atoms 1-3 worked out in double precision.
  auto at = [&atoms](int k) {
    return std::vector<double>{atoms[k - 1].x, atoms[k - 1].y, atoms[k - 1].z};
  };
  auto sub = [](std::vector<double> a, const std::vector<double>& b) {
    for (int i = 0; i < 3; ++i) a[i] -= b[i];
    return a;
  };
  auto unit = [](std::vector<double> a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& v : a) v /= l;
    return a;
  };
  auto cross = [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::vector<double>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                               a[0] * b[1] - a[1] * b[0]};
  };
  // The x axis u runs from atom 1 to atom 2, e is the normal of the plane of atoms 1 to 3, and mm
  // completes a right-handed set on the side of atom 3. Atom 1 thus lands on the origin and atom
  // 2, 1.5556 away, on (1.5556, 0, 0).
  const auto u = unit(sub(at(2), at(1)));
  const auto e = unit(cross(u, sub(at(3), at(1))));
  const auto mm = cross(e, u);
  for (int k = 1; k <= 6; ++k) {
    const auto r = sub(at(k), at(1));
    const double want[3] = {u[0] * r[0] + u[1] * r[1] + u[2] * r[2],
                            mm[0] * r[0] + mm[1] * r[1] + mm[2] * r[2],
                            e[0] * r[0] + e[1] * r[1] + e[2] * r[2]};
    for (int c = 1; c <= 3; ++c)
      EXPECT_NEAR(back.Atom_Coordinates(c, k), want[c - 1], 2e-5) << "atom " << k << " c " << c;
  }
}

TEST(MoleculeZmatrix, PlacedMoleculeKeepsItsFractionalCoordinates) {
  // Atom 1 away from the origin, a turned molecule of either angle kind, a
  // stored rotation, and three atoms on one line: the fractional coordinates
  // through the Z-matrix equal the direct ones.
  const qc::Cell_Type cell = oblique_cell();
  struct Case {
    const char* kind;
    bool stored;
    std::vector<Xyz> atoms;
  };
  const std::vector<Xyz> skew = {{0.8f, -0.6f, 0.4f}, {2.1f, 0.1f, 0.2f}, {1.5f, 1.4f, 0.9f},
                                 {3.0f, -0.2f, 1.5f}, {0.1f, 0.5f, -0.9f}};
  // Each step is (1.3, 0.7, -0.2), so the three atoms define no plane and the frame needs another
  // choice of y axis.
  const std::vector<Xyz> line = {{0.8f, -0.6f, 0.4f}, {2.1f, 0.1f, 0.2f}, {3.4f, 0.8f, 0.0f}};
  const Case cases[] = {{"E", false, skew}, {"P", false, skew}, {"E", true, skew},
                        {"E", false, line}, {"P", false, line}};
  const std::vector<Refs> refs = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 3}, {1, 2, 4}};
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.atoms.size());
    qm::Molecule_Type m =
        make_molecule(c.atoms, std::vector<Refs>(refs.begin(), refs.begin() + n));
    m.In_Crystal = true;
    m.Angles_Type = c.kind;
    m.Orientation = FVec<float, 3>{{33.0f, 71.0f, -122.0f}};
    m.Centre = FVec<float, 3>{{0.9f, -0.2f, 1.3f}};
    if (c.stored) {
      // These angles differ from the Orientation set above, so a conversion that used the angles
      // in place of the stored matrix would give other coordinates.
      qm::Euler_Rotation_Matrix("P", -40.0f, 25.0f, 100.0f, m.Euler_Matrix);
      m.Euler_Computed = true;
    }
    const std::string what = std::string(c.kind) + (c.stored ? " stored" : "") + " atoms " +
                             std::to_string(n);
    qm::Molecule_Type direct, z, through;
    qm::Clear_Molecule_Error();
    // The direct result comes from the same unchanged molecule, since both conversions write to
    // records of their own.
    qm::Cartesian_to_Fractional(m, cell, &direct);
    ASSERT_FALSE(qm::Error_Flag) << message();
    qm::Cartesian_to_Zmatrix(m, &z, &cell);
    ASSERT_FALSE(qm::Error_Flag) << message();
    // The new orientation is written as polar angles even when the molecule came in with Euler
    // angles.
    EXPECT_EQ(z.Angles_Type, "P") << what;
    EXPECT_TRUE(z.Euler_Computed);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_TRUE(std::isfinite(z.Orientation(k))) << what;
      EXPECT_TRUE(std::isfinite(z.Centre(k))) << what;
    }
    qm::Zmatrix_to_Fractional(z, cell, &through);
    ASSERT_FALSE(qm::Error_Flag) << message();
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(through.Atom_Coordinates(k, j), direct.Atom_Coordinates(k, j), 2e-5f)
            << what << " atom " << j << " coordinate " << k;
    // The polar angles alone give the same rotation.
    FMat<float, 3> r;
    qm::Euler_Rotation_Matrix(z.Angles_Type, z.Orientation(1), z.Orientation(2), z.Orientation(3),
                              r);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r(i, k), z.Euler_Matrix(i, k), 2e-5f) << what;
    // So does a copy that must compute its rotation from the angles.
    z.Euler_Computed = false;
    qm::Zmatrix_to_Fractional(z, cell, &through);
    ASSERT_FALSE(qm::Error_Flag) << message();
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(through.Atom_Coordinates(k, j), direct.Atom_Coordinates(k, j), 5e-5f)
            << what << " from the angles, atom " << j;
  }
}

TEST(MoleculeZmatrix, NonOrthogonalStoredRotationKeepsTheAngles) {
  qm::Molecule_Type m = make_molecule({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, SQUARE_REFS);
  m.In_Crystal = true;
  m.Angles_Type = "E";
  m.Orientation = FVec<float, 3>{{1, 2, 3}};
  // The first axis is stretched by 2, so this matrix is no rotation and no angles can be drawn
  // from it.
  m.Euler_Matrix = FMat<float, 3>::from_rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  m.Euler_Computed = true;
  qm::Clear_Molecule_Error();
  qm::Cartesian_to_Zmatrix(m);
  ASSERT_FALSE(qm::Error_Flag) << message();
  // The geometry code keeps an error flag of its own. It is raised here although the conversion
  // counts as done, so a caller who reads the molecule flag alone does not learn that the old
  // angles were kept.
  EXPECT_TRUE(quarzel::geometry::Error_Flag);
  EXPECT_EQ(m.Orientation(2), 2.0f);
  EXPECT_EQ(m.Angles_Type, "E");
  EXPECT_EQ(m.Euler_Matrix(1, 1), 2.0f);
  // The flag is global and would stay set for later tests in the same process.
  quarzel::geometry::Clear_Geom_Error();
}

}  // namespace molecule_zmatrix_test
