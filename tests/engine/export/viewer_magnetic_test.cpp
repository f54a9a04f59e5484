// The magnetic block of the viewer file and the magnetic-domain files.
#include <string>
#include <vector>

#include "engine/state/magnetic_tables.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

using Magnetic_File = Viewer_Job;

// The trailing blank belongs to the expected record, because records are compared as whole
// strings.
const std::string HEAD_TEXT = "!   FILE for Dalverin Studio: generated automatically by Dalverin ";

// Magnetic phase 1 with n atoms of species MFE3 labelled Fe1, Fe2, ...
void Magnetic_Phase(int n, int jbt = 1) {
  // The tests pass 10, -6 or 5 here to reach the other ways of writing a magnetic phase; 1 is the
  // plain case.
  st::Jbt(1) = jbt;
  st::Isy(1) = 1;
  st::Cen(1) = 1;
  st::Nat(1) = n;
  for (int a = 1; a <= n; ++a) {
    // Atom a sits at x = 0.1 a, so the atoms have different sites until a test moves one onto
    // another.
    Viewer_Job::Atom(a, "Fe" + std::to_string(a), "MFE3", "", 0.1f * a, 0.0f, 0.0f);
    // Tests override these one at a time: N_t 0 takes an atom out of the magnetic records, Vek 2
    // ties it to the second vector, and a Mag beyond the phase's representations leaves its
    // moments zero.
    st::Mag(a) = 1, st::Vek(a) = 1, st::N_t(a) = 1;
  }
}

// Builds an expected record in fixed columns: 12 characters of keyword, 6 of integers, then
// numbers 9 wide. The first moment component therefore starts at offset 18, which other tests rely
// on with substr.
std::string Skp(const std::string& ints, const std::string& numbers) { return "SKP         " + ints + numbers; }

// Two atoms on one site with different vectors must come out as one MATOM followed by two SKP
// records.
TEST_F(Magnetic_File, TwoMomentsOnOneSiteShareTheirMatom) {
  Magnetic_Phase(2);
  st::Nvk(1) = 2;
  // The indices are component, vector and phase, which gives k1 = (1/2, 0, 0) and k2 = (0, 1/2,
  // 0).
  st::Kvec(1, 1, 1) = 0.5f, st::Kvec(2, 2, 1) = 0.5f;
  Atom(2, "Fe2", "MFE3", "", 0.1f, 0.0f, 0.0f);  // the site of Fe1
  st::Vek(2) = 2;
  // The arguments follow the SKP columns: three real components, three imaginary ones, then the
  // phase 0.25.
  Moment(1, 1.0f, 2.0f, 3.0f, 0, 0, 0, 0.25f);
  Moment(2, -1.0f, 0.0f, 0.5f, 0.0f, 1.5f, 0.0f);
  const Records r = Write(1, 0, -1);
  const Records want = {"SPACEG P 1",
                        "CELL     5.000000    6.000000    7.000000  90.0000 100.0000  90.0000   DISPLAY MULTIPLE",
                        "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ",
                        " ",
                        "{",
                        "LATTICE P",
                        "K     0.50000   0.00000   0.00000",
                        "K     0.00000   0.50000   0.00000",
                        "SYMM  x,y,z",
                        "MSYM  u,v,w,0.0",
                        "MATOM Fe1     Fe      0.10000  0.00000  0.00000  SCALE 1.0 GROUP ",
                        Skp("  1  1", "  1.00000  2.00000  3.00000    0.00000  0.00000  0.00000    0.25000  "),
                        Skp("  2  1", " -1.00000  0.00000  0.50000    0.00000  1.50000  0.00000    0.00000  "),
                        "}"};
  // The two heading records are skipped here; the combined-phase test compares them.
  EXPECT_EQ(Records(r.begin() + 2, r.end()), want);

  // The vectors given as pairs k, -k: one K record.
  st::Nvk_Was_Negative(1) = 'Y';
  EXPECT_EQ(Count(Write(1, 0, 3), "K  "), 1);
}

TEST_F(Magnetic_File, BasisFunctionMomentsUnderEachOperator) {
  Magnetic_Phase(2);
  // With -2 the moments come from basis functions, and the atoms are written out for the listed
  // operators instead of leaving the symmetry to the viewer.
  st::Isy(1) = -2;
  Set_Operators(1, {"x,y,z", "-x,-y,-z", "-x,y+1/2,-z+1/2", "x,-y+1/2,z+1/2"});
  st::MagMat(1) = 1, st::N_Bas(1) = 2;
  st::Ci_Indicator(2, 1) = 1;  // the second coefficient is imaginary
  for (int n = 1; n <= 4; ++n) {
    // The indices are component, function, representation and operator. Function 1 is (n, 0, 0)
    // under operator n, so a moment taken from the wrong operator shows in its x component.
    st::Basis_Real(1, 1, 1, n) = static_cast<float>(n);
    st::Basis_Real(2, 2, 1, n) = 1.0f;
    // Function 2 has this imaginary z part and an imaginary coefficient. For coefficient 3, i
    // times i gives -3 in the real z column, while the real y part lands in the imaginary y column
    // as 3.
    st::Basis_Imag(3, 2, 1, n) = 1.0f;
  }
  // The text after # must end the SKP records of this atom, without the # itself.
  Atom(1, "Fe1", "MFE3", "#Fe", 0.1f, 0.2f, 0.3f);
  // Slots 6 and 7 hold the two coefficients, 2 for the first function and 3 for the second.
  st::xl(6, 1) = 2.0f, st::xl(7, 1) = 3.0f;
  st::N_t(3) = 1;
  st::Nat(1) = 3;
  Atom(3, "Mn", "MMN2", "", 0.0f, 0.0f, 0.0f);
  st::Mag(3) = 7;  // beyond the phase's one representation
  st::N_t(2) = 0;  // skipped
  const Records r = Write(1, 0, -1);
  const Records matom = Starting(r, "MATOM"), skp = Starting(r, "SKP");
  // Two written atoms, Fe1 and Mn, times four operators give eight records. The atoms come one
  // after the other, so index 4 is the first record of Mn.
  ASSERT_EQ(matom.size(), 8u);
  ASSERT_EQ(skp.size(), 8u);
  EXPECT_EQ(matom[0], "MATOM Fe1_1       Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ");
  // Operator 3 takes (0.1, 0.2, 0.3) to (-0.1, 0.2 + 0.5, -0.3 + 0.5). The negative x shows that
  // positions are not folded back into the cell.
  EXPECT_EQ(matom[2], "MATOM Fe1_3       Fe     -0.10000  0.70000  0.20000  SCALE 1.0 GROUP ");
  EXPECT_EQ(matom[7], "MATOM Mn_4        Mn      0.00000  0.50000  0.50000  SCALE 1.0 GROUP ");
  // 2 (n, 0, 0) + i 3 ((0, 1, 0) + i (0, 0, 1)).
  EXPECT_EQ(skp[2], Skp("  1  1", "  6.00000  0.00000 -3.00000    0.00000  3.00000  0.00000    0.00000  Fe"));
  EXPECT_EQ(skp[5], Skp("  1  1", "  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.00000  "));
  // One warning for the four operators of the atom outside the table.
  int warnings = 0;
  for (const auto& m : messages()) warnings += m.find("WARNING") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(Magnetic_File, StoredSymmetryLinesRepeatedForACentrosymmetricPhase) {
  // Without atoms the block ends after the symmetry records, so the whole output can be compared.
  Magnetic_Phase(0);
  st::Cen(1) = 2;
  // The uneven blanks are deliberate: readable lines must come out with one blank after the
  // keyword and none inside the operator.
  Lines(1, {"SYMM x,y,z", "MSYM u,v,w,0.0", "  SYMM  -x, y+1/2, -z", "MSYM  u, -v, w, 0.5", "SYMM q,r"});
  // The calls with 1 and 2 as last argument give the block from its blank record on, while those
  // with -1 and -10 also give the file heading and the cell.
  const Records r = Write(1, 0, 2);
  const Records want = {" ",
                        "{",
                        "LATTICE P",
                        "K     0.00000   0.00000   0.00000",
                        "SYMM x,y,z",
                        "MSYM u,v,w,0.0",
                        "SYMM -x,y+1/2,-z",
                        "MSYM u,-v,w,0.5",
                        "SYMM q,r",
                        "SYMM -x,-y,-z",
                        "MSYM u,v,w,0.0",
                        "SYMM x,-y+1/2,z",
                        "MSYM u,-v,w,0.5",
                        "SYMM q,r",  // unreadable: repeated as stored
                        "}"};
  // Inverting -x,y+1/2,-z would give a translation of -1/2, which is written as the equivalent
  // +1/2. MSYM is repeated unchanged, since a moment is an axial vector and inversion leaves it
  // alone.
  EXPECT_EQ(r, want);
}

TEST_F(Magnetic_File, CombinedPhaseWithGeneratorsAndEnvelope) {
  Magnetic_Phase(2, 10);
  // The BOX text in the last argument must replace the default limits of -0.15 to 1.15.
  Phase(1, "Combined phase", "I 4/m", "#BOX 0 1 0 1 0 1");
  st::Isy(1) = -1, st::Cen(1) = 2;
  Lines(1, {"SYMM  -x, y, -z", "MSYM u,v,w,0.0"});
  // The text after # must reach both the ATOM and the MATOM record of this atom, but not its SKP
  // record.
  Atom(1, "Fe1", "MFE3", "#ENVELOP 1.0 2.0", 0.0f, 0.0f, 0.0f);
  st::N_t(2) = 0;  // a crystal atom: no magnetic records
  st::Typ(2) = plat::fixed("FE3+", st::ATOM_TYPE_LENGTH);
  const Records r = Write(1, 0, -10);
  const Records head = {HEAD_TEXT,
                        "!Title: Combined phase",
                        "GENR -x,y,-z",
                        "GENR -x,-y,-z",
                        "GENR x+1/2,y+1/2,z+1/2",
                        "CELL     5.000000    6.000000    7.000000  90.0000 100.0000  90.0000  ",
                        "BOX 0 1 0 1 0 1",
                        // ATOM takes the element of the species, without the
                        // leading M of a magnetic ion code
                        "ATOM Fe1     Fe      0.00000  0.00000  0.00000  ENVELOP 1.0 2.0",
                        "ATOM Fe2     Fe      0.20000  0.00000  0.00000  ",
                        " ",
                        "{",
                        "LATTICE I"};
  // Stops the test before the range below could run past the end of a short file.
  ASSERT_GE(r.size(), head.size());
  EXPECT_EQ(Records(r.begin(), r.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(Count(r, "SPACEG"), 0);
  EXPECT_EQ(Count(r, "SYMM"), 2);  // the stored line and its inverse
  const Records matom = Starting(r, "MATOM"), skp = Starting(r, "SKP");
  ASSERT_EQ(matom.size(), 1u);
  EXPECT_EQ(matom[0], "MATOM Fe1     Fe      0.00000  0.00000  0.00000  SCALE 1.0 GROUP ENVELOP 1.0 2.0");
  ASSERT_EQ(skp.size(), 1u);
  // The terms are keyword, integers, real part, gap, imaginary part, gap, phase and closing
  // blanks, 87 characters together.
  EXPECT_EQ(skp[0].size(), 12u + 6u + 27u + 2u + 27u + 2u + 9u + 2u);  // no text after the phase
}

// R -3 m on rhombohedral axes has a primitive cell: the viewer must apply
// no R centring translations to it, whatever its symbol's first letter.
TEST_F(Magnetic_File, RhombohedralAxesGiveAPrimitiveLattice) {
  Magnetic_Phase(1);
  Phase(1, "Rhombohedral", "R -3 m:R");
  Set_Cell(1, 5.6f, 5.6f, 5.6f, 58.0f, 58.0f, 58.0f);
  // This must come before the next line, which takes the number of operators from the space group
  // filled here.
  quarzel::symmetry::Set_SpaceGroup("R -3 m:R", st::Phase_Space_Group(1));
  st::Nsym(1) = st::Phase_Space_Group(1).Num_Reduced_Ops;
  Records r = Write(1, 0, -1);
  EXPECT_EQ(Starting(r, "SPACEG"), Records{"SPACEG P 1"});
  EXPECT_EQ(Starting(r, "LATTICE"), Records{"LATTICE P"});
  // The same phase is written again as a combined one, where centring would appear as a GENR
  // record. None is expected, since Cen is 1 and the cell is primitive.
  st::Isy(1) = -1, st::Jbt(1) = 10;
  r = Write(1, 0, -10);
  EXPECT_EQ(Starting(r, "GENR"), Records{});
  EXPECT_EQ(Starting(r, "LATTICE"), Records{"LATTICE P"});
}

TEST_F(Magnetic_File, TimeReversalOperatorsOfACombinedPhase) {
  Magnetic_Phase(0, 10);
  Set_Operators(1, {"x,y,z", "-x,-y,z", "-x,-y,-z", "x,y,-z"}, 2);
  st::Phase_Space_Group(1).Centre_Code = 2;
  // The signs belong to the identity, the twofold axis and the inversion. The fourth operator is
  // the product of the last two, so its sign is (-1)(-1) = 1. MSYM is determinant times sign times
  // rotation: for x,y,-z that is -1 times (u, v, -w), hence -u,-v,w.
  st::Time_Reversal(1, 1) = 1, st::Time_Reversal(1, 2) = -1, st::Time_Reversal(1, 3) = -1;
  const Records r = Write(1, 0, -10);
  const Records want = {"SYMM " + plat::fixed("x,y,z", 50),    "MSYM u,v,w,0.0",
                        "SYMM " + plat::fixed("-x,-y,z", 50),  "MSYM u,v,-w,0.0",
                        "SYMM " + plat::fixed("-x,-y,-z", 50), "MSYM -u,-v,-w,0.0",
                        "SYMM " + plat::fixed("x,y,-z", 50),   "MSYM -u,-v,w,0.0"};
  Records sym;
  // Both keywords are collected in one pass to keep their interleaving, because an MSYM belongs to
  // the SYMM just before it.
  for (const auto& s : r)
    if (s.rfind("SYMM", 0) == 0 || s.rfind("MSYM", 0) == 0) sym.push_back(s);
  EXPECT_EQ(sym, want);
}

TEST_F(Magnetic_File, ModeComponentsAndTheirTableLimit) {
  // One atom more than the table holds, so that the last atom falls outside it.
  const int n = st::MOMENT_TABLE_ENTRIES + 1;
  Magnetic_Phase(n, -6);
  // Steps of 0.01 keep the sites apart.
  for (int a = 1; a <= n; ++a) Atom(a, "M" + std::to_string(a), "MFE3", "", 0.01f * a, 0.0f, 0.0f);
  st::Phase_Moment_Table(1, 1, 1) = 1.0f, st::Phase_Moment_Table(2, 1, 1) = 2.0f, st::Phase_Moment_Table(3, 1, 1) = 3.0f;
  // Atom n - 1 has the last entry of the table and must still be read from it.
  st::Phase_Moment_Table(1, n - 1, 1) = 4.0f;
  st::xl(6, n) = 9.0f;  // not read: the table has no entry for this atom
  const Records skp = Starting(Write(1, 0, -10), "SKP");
  ASSERT_EQ(skp.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(skp[0], Skp("  1  1", "  1.00000  2.00000  3.00000    0.00000  0.00000  0.00000    0.00000  "));
  // Records count from 0, so index n - 2 is atom n - 1; offset 18 is the first moment component.
  EXPECT_EQ(skp[n - 2].substr(18, 9), "  4.00000");
  EXPECT_EQ(skp[n - 1].substr(18, 9), "  0.00000");
  int warnings = 0;
  for (const auto& m : messages()) warnings += m.find("WARNING") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(Magnetic_File, HelixPhaseOfKindFive) {
  Magnetic_Phase(2, 5);
  // With a cubic cell the components along the axes equal the Cartesian ones, so the expected
  // numbers follow directly from the angles.
  Set_Cell(1, 4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  // One vector gives two K records, because a zero vector is written first. SKP 1 carries the
  // constant part along the axis and SKP 2 the rotating part.
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f;
  Atom(1, "Fe1", "MFE3", "#T", 0.2f, 0.0f, 0.0f);
  Atom(2, "Fe2", "MFE3", "", 0.2f, 0.0f, 0.0f);  // same site: still its own MATOM
  // The axial part is 2 cos 30 = 1.73205 and the rotating part 2 sin 30 = 1, real on x and
  // imaginary on y. The phase written is 0.05 + k.r = 0.05 + 0.5 * 0.2 = 0.15.
  Moment(1, 2.0f, 30.0f, 0.05f);                 // M, psi, phase; phi = theta = 0
  Moment(2, 2.0f, 0.0f, 0.0f);
  Records r = Write(1, 0, 1);
  // The cell matrix holds round-off of cos 90: the sign of a zero is not
  // compared.
  for (auto& s : r)
    for (std::size_t p = s.find("-0.00000"); p != std::string::npos; p = s.find("-0.00000")) s[p] = ' ';
  const Records want = {" ",
                        "{",
                        "LATTICE P",
                        "K     0.00000   0.00000   0.00000",
                        "K     0.50000   0.00000   0.00000",
                        "SYMM  x,y,z",
                        "MSYM  u,v,w,0.0",
                        "MATOM Fe1     Fe      0.20000  0.00000  0.00000  SCALE 1.0 GROUP ",
                        Skp("  1  1", "  0.00000  0.00000  1.73205    0.00000  0.00000  0.00000    0.00000  T"),
                        Skp("  2  1", "  1.00000  0.00000  0.00000    0.00000  1.00000  0.00000    0.15000"),
                        "MATOM Fe2     Fe      0.20000  0.00000  0.00000  SCALE 1.0 GROUP ",
                        Skp("  1  1", "  0.00000  0.00000  2.00000    0.00000  0.00000  0.00000    0.00000  "),
                        Skp("  2  1", "  0.00000  0.00000  0.00000    0.00000  0.00000  0.00000    0.10000"),
                        "}"};
  EXPECT_EQ(r, want);
}

// ---- Domain files ---------------------------------------------------------------------------

class Domain_Files : public Viewer_Job {
 protected:
  void SetUp() override {
    Viewer_Job::SetUp();
    st::Nph = 2;
    // Phase 1 owns atom 1, so the magnetic atoms are 2 and 3. A writer that started from atom 1
    // would show up in the records.
    st::Nat(1) = 1;  // a crystal phase before the magnetic one
    Phase(2, "Domains", "P 1");
    Set_Cell(2, 5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
    st::Jbt(2) = 1, st::Isy(2) = 1, st::Nat(2) = 2;
    Atom(2, "Fe1", "MFE3", "", 0.1f, 0.2f, 0.3f);
    Atom(3, "Fe2", "MFE3", "", 0.6f, 0.2f, 0.3f);
    Moment(2, 1.0f, 2.0f, 3.0f);
    Moment(3, 0.0f, -1.0f, 0.5f, 0.5f, 0.0f, 0.0f);
    for (int a = 2; a <= 3; ++a) st::Mag(a) = 1, st::Vek(a) = 1;
    // Links phase 2 to domain set 1, the set that Domain fills; phase and set numbers differ on
    // purpose.
    st::Domain_Set_Index(2) = 1;
  }
  static void Domain(int d, const std::string& op, float t1 = 0.0f) {
    auto& set = st::Magnetic_Domains(1);
    // Count follows the highest domain number given, whatever the order of the calls.
    set.Count = std::max(set.Count, d);
    plat::FMat<int, 3> rot;
    quarzel::symmetry::Op_From_Text(op, 1, rot);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) set.Rotation(i, j, d) = rot(i, j);
    set.Translation(1, d) = t1;
  }
};

TEST_F(Domain_Files, OneFilePerDomainWithTurnedMoments) {
  Domain(1, "x,y,z");
  // The twofold axis turns (1, 2, 3) into (-1, -2, 3). Imaginary parts turn as well: 0.5 on Fe2
  // becomes -0.5.
  Domain(2, "-x,-y,z");
  Domain(3, "x,y,z");
  ex::Write_Domain_Files(2);
  const Records d1 = test_support::file_records("abc_ph2_dom1.dvs");
  const Records d2 = test_support::file_records("abc_ph2_dom2.dvs");
  ASSERT_TRUE(exists("abc_ph2_dom3.dvs"));
  const Records want = {"!   FILE for Dalverin Studio: Magnetic Domain # 1",
                        plat::fixed("!Title: Domains", 8 + 164),
                        "SPACEG P 1                 ",
                        "CELL     5.000000    6.000000    7.000000  90.0000 100.0000  90.0000   DISPLAY MULTIPLE",
                        "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15 ",
                        " ",
                        "{",
                        "LATTICE P",
                        "K     0.00000   0.00000   0.00000",
                        "SYMM  x,y,z",
                        "MSYM  u,v,w,0.0",
                        "MATOM Fe1     Fe      0.10000  0.20000  0.30000  SCALE 1.0 GROUP ",
                        Skp("  1  1", "  1.00000  2.00000  3.00000    0.00000  0.00000  0.00000    0.00000  "),
                        "MATOM Fe2     Fe      0.60000  0.20000  0.30000  SCALE 1.0 GROUP ",
                        Skp("  1  1", "  0.00000 -1.00000  0.50000    0.50000  0.00000  0.00000    0.00000  "),
                        "}"};
  EXPECT_EQ(d1, want);
  ASSERT_EQ(d2.size(), want.size());
  EXPECT_EQ(d2[11], want[11]);  // positions stay
  EXPECT_EQ(d2[12], Skp("  1  1", " -1.00000 -2.00000  3.00000    0.00000  0.00000  0.00000    0.00000  "));
  EXPECT_EQ(d2[14], Skp("  1  1", "  0.00000  1.00000  0.50000   -0.50000  0.00000  0.00000    0.00000  "));
}

TEST_F(Domain_Files, TranslatedDomainsMoveTheAtoms) {
  // Half a cell along x takes the atoms from 0.1 to 0.6 and from 0.6 to 1.1, which is not folded
  // back to 0.1.
  Domain(1, "x,y,z", 0.5f);
  st::Magnetic_Domains(1).Domain_Translations = true;
  ex::Write_Domain_Files(2);
  const Records matom = Starting(test_support::file_records("abc_ph2_dom1.dvs"), "MATOM");
  ASSERT_EQ(matom.size(), 2u);
  // The three coordinates, 9 characters each, start at offset 20 of a MATOM record.
  EXPECT_EQ(matom[0].substr(20, 27), "  0.60000  0.20000  0.30000");
  EXPECT_EQ(matom[1].substr(20, 27), "  1.10000  0.20000  0.30000");
}

TEST_F(Domain_Files, RhombohedralAxesGiveAPrimitiveLattice) {
  Phase(2, "Domains", "R -3 m:R");
  quarzel::symmetry::Set_SpaceGroup("R -3 m:R", st::Phase_Space_Group(2));
  Domain(1, "x,y,z");
  ex::Write_Domain_Files(2);
  EXPECT_EQ(Starting(test_support::file_records("abc_ph2_dom1.dvs"), "LATTICE"), Records{"LATTICE P"});
}

TEST_F(Domain_Files, TwinDomainsWriteNothing) {
  // The set holds a domain, so the missing file is due to the twin flag and not to an empty set.
  Domain(1, "x,y,z");
  st::Magnetic_Domains(1).Domain_Twin = true;
  ex::Write_Domain_Files(2);
  EXPECT_FALSE(exists("abc_ph2_dom1.dvs"));
}

}  // namespace
}  // namespace viewer_test
