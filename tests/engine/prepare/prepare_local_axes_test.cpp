// Local axes of form-factor model atoms, the propagation vectors of a phase
// and the echo of its distance, angle and moment constraints.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "prepare_echo_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace prepare_test {
namespace {

using plat::FMat;

// Checks three echo steps of phase preparation: the test fills the shared state tables, calls one
// routine, then compares the text records of unit 7 (and 8 for constraints) or the computed
// result. This fixture puts four atoms of phase 2 behind one atom of phase 1, and axes() turns an
// input line into a rotation matrix that is_unit or expect_near judges. The vector and constraint
// tests work on the base fixture directly, under alias names. State set by SetUp stays valid until
// a test overrides it, so a changed cell or atom list must be written before the routine is
// called.
class Local_Axes : public Phase_Echo {
 protected:
  void SetUp() override {
    Phase_Echo::SetUp();
    // Phase 1 has one atom; the axes are those of phase 2.
    st::Nph = 2;
    // The atom table is one list for all phases, so these counts make entry 1 belong to phase 1
    // and entries 2 to 5 to phase 2. The label C occurs in both.
    st::Nat(1) = 1;
    st::Nat(2) = 4;
    atom(1, "C", 0.9f, 0.9f, 0.9f);
    atom(2, "A", 0.1f, 0.1f, 0.1f);
    atom(3, "B", 0.3f, 0.3f, 0.1f);
    atom(4, "C", 0.1f, 0.1f, 0.5f);
    atom(5, "D", 0.2f, 0.2f, 0.1f);
    cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  }
  // Writes the cell record of phase 2 only. A test may call it again to replace the cubic cell; a
  // test on phase 1 has to copy the record over.
  static void cell(float a, float b, float c, float al, float be, float ga) {
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(2));
  }
  // The 1 passed on is the number of atoms that stand before phase 2 in the table, the 2 is the
  // phase. They must agree with the counts in SetUp.
  static FMat<float, 3> axes(const std::string& line) {
    FMat<float, 3> r;
    // The value 7 cannot occur in a rotation matrix, so an element the routine fails to write
    // shows up in the comparison.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r(i, j) = 7.0f;
    pp::Local_Axes_Rotation(1, 2, line, r);
    return r;
  }
  // Compared without tolerance: the fallback has to be the unit matrix itself, not a computed
  // matrix that comes close to it.
  static bool is_unit(const FMat<float, 3>& r) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (r(i, j) != (i == j ? 1.0f : 0.0f)) return false;
    return true;
  }
  // The expected values are given column by column, so each inner list reads as one local axis;
  // hence the swapped indices.
  static void expect_near(const FMat<float, 3>& r, const std::vector<std::vector<double>>& columns) {
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(r(i, j), columns[j - 1][i - 1], 2e-6) << i << "," << j;
  }
};

TEST_F(Local_Axes, FrameFromFourAtomsInACubicCell) {
  // A -> B along (1, 1, 0); the second direction A -> C along z.
  const double h = std::sqrt(0.5);
  // The two numbers choose the columns for the directions of the two atom pairs. B - A = (0.2,
  // 0.2, 0) gives (h, h, 0), C - A = (0, 0, 0.4) gives z, and the remaining column is their cross
  // product (h, -h, 0).
  const auto r = axes("1 2 A B A C");
  expect_near(r, {{h, h, 0.0}, {0.0, 0.0, 1.0}, {h, -h, 0.0}});
  // A usable line writes nothing to the listing; records appear only when the unit matrix is
  // substituted.
  EXPECT_TRUE(records(7).empty());
  // Axes 3 and 1: e1 in column 3, e2 in column 1, e3 in column 2.
  expect_near(axes("3 1 A B A C"), {{0.0, 0.0, 1.0}, {h, -h, 0.0}, {h, h, 0.0}});
  // Quoted labels and more than six words.
  expect_near(axes("1 2 \"A\" B A \"C\" extra words"), {{h, h, 0.0}, {0.0, 0.0, 1.0}, {h, -h, 0.0}});
}

TEST_F(Local_Axes, ProperRotationInAnObliqueCell) {
  // With no right angle in the cell, fractional differences are no longer cartesian directions, so
  // a routine that skipped the conversion would fail here though it passes in the cubic cell.
  cell(5.1f, 7.3f, 6.2f, 81.0f, 103.0f, 112.0f);
  // D -> C is (-0.1, -0.1, 0.4), which is not perpendicular to A -> B. The second direction must
  // therefore be orthogonalised against the first, which the cubic test does not demand.
  const auto r = axes("2 3 A B D C");
  // Orthonormal columns, determinant +1.
  for (int j = 1; j <= 3; ++j)
    for (int k = 1; k <= 3; ++k) {
      double dot = 0.0;
      // Widened to double so that the sum adds no single-precision rounding of its own to the
      // error being measured.
      for (int i = 1; i <= 3; ++i) dot += double(r(i, j)) * r(i, k);
      EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 1e-6);
    }
  // Expansion along the first row. The dot products alone would also accept a left-handed set of
  // axes; only the sign of the determinant rules that out.
  const double det = double(r(1, 1)) * (double(r(2, 2)) * r(3, 3) - double(r(2, 3)) * r(3, 2)) -
                     double(r(1, 2)) * (double(r(2, 1)) * r(3, 3) - double(r(2, 3)) * r(3, 1)) +
                     double(r(1, 3)) * (double(r(2, 1)) * r(3, 2) - double(r(2, 2)) * r(3, 1));
  EXPECT_NEAR(det, 1.0, 1e-6);
  // Axis 2 along the orthonormal-to-crystal image of A -> B.
  const auto& m = st::Phase_Cell_Record(2).Orth_Cr_cel;
  double u[3] = {}, n = 0.0;
  for (int i = 1; i <= 3; ++i) {
    // The factor is B - A = (0.2, 0.2, 0) in fractional coordinates, so u becomes the cartesian
    // vector before normalisation and n its squared length.
    for (int j = 1; j <= 3; ++j) u[i - 1] += double(m(i, j)) * (j == 3 ? 0.0 : 0.2);
    n += u[i - 1] * u[i - 1];
  }
  // The sign is compared as well: the axis has to point from A to B, not from B to A.
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(r(i, 2), u[i - 1] / std::sqrt(n), 1e-6);
}

TEST_F(Local_Axes, LinesThatGiveNoFrame) {
  // Each line breaks one condition: two different axis numbers from 1 to 3, four labels known in
  // the phase, and two directions that span a plane. A -> D = (0.1, 0.1, 0) is half of A -> B, so
  // their cross product vanishes.
  const char* lines[] = {
      "1 1 A B A C",     // equal axes
      "0 2 A B A C",     // out of range
      "1 4 A B A C",
      "1.5 2 A B A C",   // not an integer
      "x 2 A B A C",
      "1 2 A A A C",     // atoms 1 and 2 coincide
      "1 2 A B A D",     // A -> D parallel to A -> B
      "1 2 A B A Q",     // no atom Q in the phase
      "1 2 A B",         // labels missing
      "",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // Opening the listing anew with Replace empties it, so the records compared below come from
    // this input line alone.
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    EXPECT_TRUE(is_unit(axes(line)));
    // The input line is echoed unchanged, also when it is empty, and the warning is framed by a
    // blank record on either side.
    const std::vector<std::string> want = {
        "", "  => WARNING! The given atom information cannot be used for calculating the rotation matrix",
        "     The input line is:" + std::string(line) + " -> The rotation matrix is fixed to be the unit matrix",
        ""};
    EXPECT_EQ(records(7), want);
  }
}

TEST_F(Local_Axes, AnUnknownLabelDoesNotReuseAnEarlierPoint) {
  // The result is dropped; the call is there only to leave points of A, B and C behind in case the
  // routine keeps any between calls.
  axes("1 2 A B A C");
  // Atom "C" of phase 1 is not an atom of phase 2 for the call with its
  // offset; an unknown label after a good line still gives the unit matrix.
  EXPECT_TRUE(is_unit(axes("1 2 A B A Zz")));
  // Just the second line warns. A count of 2 would mean that the good line was refused too.
  EXPECT_EQ(count_containing(records(7), "WARNING!"), 1);
}

TEST_F(Local_Axes, ModelAtomsGetOneMatrixEach) {
  // All four atoms now belong to phase 1, so the counts and labels of SetUp are overridden.
  st::Nph = 1;
  st::Nat(1) = 4;
  // SetUp fills only the cell of phase 2, and the atom directions of phase 1 need one as well.
  st::Phase_Cell_Record(1) = st::Phase_Cell_Record(2);
  atom(1, "Cu1", 0.1f, 0.1f, 0.1f);
  atom(2, "O1", 0.3f, 0.3f, 0.1f);
  atom(3, "O2", 0.1f, 0.1f, 0.5f);
  atom(4, "Fe1", 0.0f, 0.0f, 0.0f);
  st::Typ(1) = "MULT";
  st::Typ(2) = "DIPO";
  st::Typ(3) = "MPOL";
  st::Typ(4) = "QUAD";
  // Spc links an atom to its model record, here atom n to model n, with 0 for none.
  st::Spc(1) = 1;
  st::Spc(2) = 2;
  st::Spc(3) = 3;
  st::Spc(4) = 0;  // no model record: nothing to compute
  // Model 1 gets its frame from a line of atom labels, read like the lines given to axes(); model
  // 2 below gets it from an angle and an axis.
  st::Mag_FF_Model(1).Text_Flag = -1;
  st::Mag_FF_Model(1).Frame_Text = plat::fixed("1 2 Cu1 O1 Cu1 O2", st::MAG_FF_FRAME_LENGTH);
  st::Mag_FF_Model(2).Angle = 90.0f;
  st::Mag_FF_Model(2).Axis = {{0.0f, 0.0f, 1.0f}};
  pp::Model_Atoms_Local_Axes(1);
  const auto lines = records(7);
  // Two blocks of five records: a blank, a title and three matrix columns. Atoms 3 and 4 add
  // nothing.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " => Rotation matrix to local cartesian axis for atom: Cu1     MULT");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], " => Rotation matrix to local cartesian axis for atom: O1      DIPO");
  // One column a line.  Model 1 from its atoms; model 2 a rotation by -90
  // degrees about z.
  const double h = std::sqrt(0.5);
  const double want[2][3][3] = {{{h, h, 0}, {0, 0, 1}, {h, -h, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  for (int m = 0; m < 2; ++m)
    for (int c = 0; c < 3; ++c) {
      // Skips the blank and the title of block m: for m = 1 and c = 2 the index is 2 + 5 + 2 = 9,
      // the last record.
      const std::string& l = lines[static_cast<std::size_t>(2 + 5 * m + c)];
      // Three fields of 12 characters. The width is asserted first because the substr calls below
      // cut at fixed columns.
      ASSERT_EQ(l.size(), 36u) << l;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::stod(l.substr(12 * i, 12)), want[m][c][i], 1e-4) << l;
    }
  // The stored matrices are held to a tighter limit than the printed ones. Elements (2,1) and
  // (1,2) have opposite signs, so a transposed matrix would fail.
  EXPECT_NEAR(st::Mag_FF_Model(2).Rotation(2, 1), -1.0f, 1e-6f);
  EXPECT_NEAR(st::Mag_FF_Model(2).Rotation(1, 2), 1.0f, 1e-6f);
  EXPECT_NEAR(st::Mag_FF_Model(1).Rotation(3, 2), 1.0f, 1e-6f);
}

// ---- Propagation vectors -------------------------------------------------------------------

using Vectors = Phase_Echo;

TEST_F(Vectors, AugmentedListMarksTheRepeatedVector) {
  group_phase(1, "P 21/c");
  st::Nvk(1) = 2;
  // The Y makes the list count as one [K] followed by one [-K]. Entry 2 is dropped for its place
  // in the second half; it is not the opposite of entry 1 in this test.
  st::Nvk_Was_Negative(1) = 'Y';
  // Both are equivalent to their opposite; only the second half counts.
  const float k[2][3] = {{0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.0f}};
  for (int j = 1; j <= 2; ++j)
    for (int c = 1; c <= 3; ++c) st::Kvec(c, j, 1) = k[j - 1][c - 1];
  st::Kvec_Mult(1, 1, 1) = 11.0f;
  pp::Propagation_Vectors_Echo(1);
  const std::vector<std::string> want = {
      "",
      " => The list of [K] vectors has been augmented with [-K]",
      "",
      "",
      " => Number of propagation vectors [K]+[-K] =   2 -> The effective number may be lower if some Ks are equivalent to -K",
      " => Vector [K]:   1  0.0000  0.0000  0.5000",
      "          Code:   1   11.00    0.00    0.00",
      " => Vector [K]:   2  0.5000  0.0000  0.0000 -> Not used (eq. to a previous k-vector)",
      "          Code:   2    0.00    0.00    0.00"};
  EXPECT_EQ(records(7), want);
  // Equivalence and use are separate results: both vectors are flagged, as 2k = (0, 0, 1) and (1,
  // 0, 0) are whole numbers in a primitive lattice, yet only the second goes unused.
  EXPECT_EQ(pp::K_Equiv_Flag(1, 1), 1);
  EXPECT_EQ(pp::K_Equiv_Flag(2, 1), 1);
  EXPECT_EQ(pp::K_Vector_Used(1, 1), 1);
  EXPECT_EQ(pp::K_Vector_Used(2, 1), 0);
}

TEST_F(Vectors, EquivalenceFollowsTheLatticeOfThePhase) {
  group_phase(1, "I m m m");
  st::Nvk(1) = 3;
  st::Nvk_Was_Negative(1) = 'N';
  const float k[3][3] = {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}};
  for (int j = 1; j <= 3; ++j)
    for (int c = 1; c <= 3; ++c) st::Kvec(c, j, 1) = k[j - 1][c - 1];
  pp::Propagation_Vectors_Echo(1);
  // In a body-centred lattice 2k = (1, 1, 0) is a reciprocal-lattice vector,
  // 2k = (1, 0, 0) is not.
  EXPECT_EQ(pp::K_Equiv_Flag(1, 1), 1);
  // The third vector fails for another reason than the second: 2k = (0.2, 0, 0) is not even
  // integral.
  EXPECT_EQ(pp::K_Equiv_Flag(2, 1), 0);
  EXPECT_EQ(pp::K_Equiv_Flag(3, 1), 0);
  const auto lines = records(7);
  // A blank, the count line and two records for each of the three vectors.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], " => Number of propagation vectors [K] =   3");
  // Without a [-K] half nothing is dropped, although vector 1 is equivalent to its opposite.
  EXPECT_EQ(count_containing(lines, "Not used"), 0);
}

TEST_F(Vectors, MagneticGroupPhaseTakesTheCentringOfItsGroup) {
  // A phase described by a magnetic space group, whose space-group record is
  // copied from the group: the lattice is that of the group's centring
  // translations.
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> centrings;  // without the null one
    int flags[3];
  };
  // A vector is flagged when 2k times each centring translation is a whole number. For (0, 1, 1)
  // the body centring gives 1 and the C centring 0.5, so the third flag differs between these
  // cases.
  const Case cases[] = {
      {"body-centred", {{0.5f, 0.5f, 0.5f}}, {1, 0, 1}},
      {"C-centred", {{0.5f, 0.5f, 0.0f}}, {1, 0, 0}},
      {"primitive", {}, {1, 1, 1}},
  };
  // 2k = (1, 1, 0), (1, 0, 0) and (0, 1, 1).
  const float k[3][3] = {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    st::Jbt(1) = 10;
    st::Isy(1) = 2;
    st::Magnetic_Group_Phase(1) = true;
    auto& g = st::Phase_Magnetic_Group(1);
    // Starts from an empty group so that no centring of the preceding case survives.
    g = quarzel::magnetic::Magnetic_Space_Group_Type{};
    // The count includes the null translation, which takes column 1; the listed centrings
    // therefore go to columns 2 onwards, centrings[0] to column 2.
    g.N_Centring = 1 + static_cast<int>(c.centrings.size());
    g.Centring_Vectors.resize(3, g.N_Centring);
    for (int j = 2; j <= g.N_Centring; ++j)
      for (int i = 1; i <= 3; ++i) g.Centring_Vectors(i, j) = c.centrings[static_cast<std::size_t>(j - 2)][static_cast<std::size_t>(i - 1)];
    // Must follow the filling of g, since the copy takes over the centrings as they are at this
    // moment.
    engine::pcr::Copy_Magnetic_To_Space_Group(g, st::Phase_Space_Group(1));
    st::Nvk(1) = 3;
    st::Nvk_Was_Negative(1) = 'N';
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 3; ++i) st::Kvec(i, j, 1) = k[j - 1][i - 1];
    pp::Propagation_Vectors_Echo(1);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(pp::K_Equiv_Flag(j, 1), c.flags[j - 1]) << c.what << " vector " << j;
  }
}

TEST_F(Vectors, NoVectorsOrANegativeCount) {
  group_phase(1, "P 1");
  pp::Propagation_Vectors_Echo(1);
  EXPECT_TRUE(records(7).empty());
  // A negative count is echoed as it stands, but no vector records follow it.
  st::Nvk(1) = -2;
  pp::Propagation_Vectors_Echo(1);
  EXPECT_EQ(records(7), (std::vector<std::string>{"", " => Number of propagation vectors [K] =  -2"}));
}

// ---- Constraints ---------------------------------------------------------------------------

using Constraints = Phase_Echo;

TEST_F(Constraints, OperationsOfDistancesAndAngles) {
  st::Nph = 2;
  st::Dis(2) = 2;
  st::Ang(2) = 1;
  st::Mom(2) = 1;
  // Writes into the slot of phase 2 and pads the label to the table width. The generic parameter
  // lets it serve both the distance and the angle tables.
  const auto labels = [](auto& table, int j, int k, const char* l) {
    table(j, k, 2) = plat::fixed(l, st::ATOM_LABEL_LENGTH);
  };
  labels(st::Dist_Labels, 1, 1, "Fe1");
  labels(st::Dist_Labels, 2, 1, "O2");
  // A negative number means the operation combined with inversion. In the first table that adds
  // 24, so -3 is printed as 24 + 3 = 27.
  st::Dist_Sym(1, 2) = -3;
  st::Dist_Trans(1, 1, 2) = 1.0f;
  st::Dist_Trans(3, 1, 2) = -0.5f;
  st::Dist_Value(1, 2) = 1.95f;
  st::Dist_Sigma(1, 2) = 0.01f;
  labels(st::Dist_Labels, 1, 2, "Fe1");
  labels(st::Dist_Labels, 2, 2, "Fe1");
  st::Dist_Sym(2, 2) = 0;  // no such operation: no operation line
  st::Dist_Value(2, 2) = 3.0f;
  st::Dist_Sigma(2, 2) = 0.1f;
  labels(st::Angle_Labels, 1, 1, "O1");
  labels(st::Angle_Labels, 2, 1, "Fe1");
  labels(st::Angle_Labels, 3, 1, "O2");
  // Numbers above 24 belong to the hexagonal table: 26 is its entry 26 - 24 = 2. With the minus
  // sign 12 is added, so -26 is entry 14. The first index selects the operation for the second or
  // the third atom.
  st::Angle_Sym(1, 1, 2) = 26;
  st::Angle_Sym(2, 1, 2) = -26;
  st::Angle_Trans(2, 2, 1, 2) = 0.5f;
  st::Angle_Value(1, 2) = 109.47f;
  st::Angle_Sigma(1, 2) = 0.5f;
  st::Moment_Label(1, 2) = plat::fixed("Fe1", st::ATOM_LABEL_LENGTH);
  st::Moment_Value(1, 2) = 4.5f;
  st::Moment_Sigma(1, 2) = 0.05f;
  pp::Soft_Constraints_Echo(2);
  const std::string d1 = "    Distance between Fe1 and O2 is   1.95000 with standard error:   0.01000";
  const std::string d2 = "    Distance between Fe1 and Fe1 is   3.00000 with standard error:   0.10000";
  const std::string a1 = "    Angle between atoms O1, Fe1 and O2 is 109.47000 with standard error:   0.50000";
  const std::string m1 = "    Moment of Fe1 is    4.500 with standard error:  0.05000";
  const std::string columns = "    ITnum  Rotation part       Associated Translation";
  // Constraint 2 has operation 0, so its two heading records are still written but no operation
  // follows them.
  const std::vector<std::string> out = {
      "", " => Constraints on distances for phase  2", "",
      d1, " -> The following operation will be applied to the second atom:", columns,
      "     (27)     ( x,-y, z) + {  1.0000  0.0000 -0.5000}",
      d2, " -> The following operation will be applied to the second atom:", columns,
      "", " => Constraints on angles for phase  2", "",
      a1, " -> The following operation will be applied to the second and third atoms:", columns,
      "     ( 2) (  -y, x-y, z) + {  0.0000  0.0000  0.0000}",
      "     (14) (   y,-x+y,-z) + {  0.0000  0.5000  0.0000}",
      "", " => Constraints on magnetic moments for phase  2", "",
      m1, ""};
  EXPECT_EQ(records(7), out);
  // The summary on unit 8 repeats the values only. Distances and angles refer the reader to the
  // listing for their operations; moments have none and get no such line.
  const std::vector<std::string> sum = {
      " => Constraints on distances for phase  2", d1, d2, "    (See output file *.OUT for symmetry details)",
      " => Constraints on angles for phase  2", a1, "    (See output file *.OUT for symmetry details)",
      " => Constraints on magnetic moments for phase  2", m1, ""};
  EXPECT_EQ(records(8), sum);
}

TEST_F(Constraints, OperationNumbersOutsideTheTables) {
  st::Dis(1) = 4;
  // The hexagonal table ends at 36 = 24 + 12. Number 37 would be entry 13, and its negative lies
  // outside as well, so neither may be looked up.
  const int ops[] = {37, -37, 99, 36};
  for (int k = 1; k <= 4; ++k) st::Dist_Sym(k, 1) = ops[k - 1];
  pp::Soft_Constraints_Echo(1);
  const auto lines = records(7);
  // Only 36 (hexagonal entry 12) has a line.
  EXPECT_EQ(count_containing(lines, "     ("), 1);
  EXPECT_EQ(count_of(lines, "     (12) ( x  , x-y,-z) + {  0.0000  0.0000  0.0000}"), 1);
}

TEST_F(Constraints, NoConstraintsNoHeader) {
  pp::Soft_Constraints_Echo(1);
  EXPECT_TRUE(records(7).empty());
  EXPECT_TRUE(records(8).empty());
}

}  // namespace
}  // namespace prepare_test
