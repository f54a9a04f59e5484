// The magnetic-structure record, Shubnikov groups from primed symbols, the
// conversions between structure and group records, and induced moments.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_structure.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_structure_test {

namespace qm = quarzel::magnetic;
namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;

namespace {

// Only the padding at the end goes: the error messages expected below start with a blank and are
// compared after this call.
std::string trim(std::string_view s) { return std::string(plat::trimmed(s)); }

plat::FMat<int, 3> diag(int a, int b, int c) { return plat::FMat<int, 3>::from_rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}}); }

// A record whose every part holds something.
qm::Magnetic_Symmetry_Type filled_record() {
  // The values set here differ from the defaults checked in the Init_Magnetic_Structure test, so a
  // part that the reset misses shows up there. A new field needs a non-default value here to be
  // covered in the same way.
  qm::Magnetic_Symmetry_Type m;
  plat::assign(m.Model_Name, "Model A");
  plat::assign(m.Moment_Frame, "Spherical_Frame");
  plat::assign(m.Info_Symbol_1, "P2'");
  m.Info_Number_1 = 3;
  m.Lattice_Letter = "C";
  m.N_Irreps = 2;
  m.Info_Counts(4) = 7;
  m.N_Msym = 2;
  m.Centre_Code = 2;
  m.Mag_Centre_Code = 2;
  m.N_Kvec = 1;
  m.Kvec(1, 1) = 0.5f;
  m.N_Lattice_Vectors = 2;
  m.Lattice_Vectors(1, 2) = 0.5f;
  m.N_Symops = 1;
  m.Multiplicity = 4;
  m.N_Basis(1) = -3;
  m.Coef_Kind(2, 1) = 1;
  m.Basis_Functions(1, 2, 3, 1) = {1.0f, 2.0f};
  // The operator arrays get two elements although N_Symops is 1, and the second argument fills
  // both. Sizes and contents can thus be checked apart from the counters.
  m.Symop_Symbols.reshape({plat::Bounds{1, 2}}, plat::fixed("x,y,z", 40));
  m.Symops.reshape({plat::Bounds{1, 2}});
  // A marker in the second element, beyond N_Symops; the reset test reads it back to prove that
  // the whole array survived.
  m.Symops(2).Tr(1) = 0.5f;
  m.Msymop_Symbols.reshape({plat::Bounds{1, 2}, plat::Bounds{1, 2}}, plat::fixed("u,v,w,0.0", 40));
  m.Msymops.reshape({plat::Bounds{1, 2}, plat::Bounds{1, 2}});
  m.Msymops(2, 2).Phase = 0.25f;
  return m;
}

}  // namespace

TEST(Init_Magnetic_Structure, GivesTheDefaultsAndLeavesTheOperatorArrays) {
  qm::Magnetic_Symmetry_Type m = filled_record();
  qm::Init_Magnetic_Structure(m);
  // Model_Name has a fixed width of 31: 13 characters of text and 18 blanks. The comparison is
  // untrimmed, so it also checks the padding.
  EXPECT_EQ(m.Model_Name, "Unnamed Model" + std::string(18, ' '));
  EXPECT_EQ(m.Moment_Frame, "Crystal_Frame  ");
  EXPECT_EQ(m.Lattice_Letter, "P");
  EXPECT_TRUE(plat::is_blank(m.Info_Symbol_1));
  EXPECT_EQ(m.Info_Number_1, 0);
  EXPECT_EQ(m.Info_Counts(4), 0);
  EXPECT_EQ(m.N_Irreps, 0);
  EXPECT_EQ(m.N_Msym, 0);
  EXPECT_EQ(m.Centre_Code, 1);
  EXPECT_EQ(m.Mag_Centre_Code, 1);
  EXPECT_EQ(m.N_Kvec, 0);
  EXPECT_EQ(m.Kvec(1, 1), 0.0f);
  // The default is one lattice vector, the zero translation, not none. The filled record had two,
  // so the second column must be zeroed as well.
  EXPECT_EQ(m.N_Lattice_Vectors, 1);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(m.Lattice_Vectors(c, 1), 0.0f);
  EXPECT_EQ(m.Lattice_Vectors(1, 2), 0.0f);
  EXPECT_EQ(m.N_Symops, 0);
  EXPECT_EQ(m.Multiplicity, 0);
  EXPECT_EQ(m.N_Basis(1), 0);
  EXPECT_EQ(m.Coef_Kind(2, 1), 0);
  EXPECT_EQ(m.Basis_Functions(1, 2, 3, 1), std::complex<float>(0.0f, 0.0f));
  // The growable arrays keep their size and contents.
  ASSERT_EQ(m.Symop_Symbols.size(), 2u);
  EXPECT_EQ(trim(m.Symop_Symbols(2)), "x,y,z");
  EXPECT_EQ(m.Symops(2).Tr(1), 0.5f);
  ASSERT_EQ(m.Msymops.extent(2), 2);
  EXPECT_EQ(m.Msymops(2, 2).Phase, 0.25f);
  EXPECT_EQ(trim(m.Msymop_Symbols(1, 2)), "u,v,w,0.0");
}

// ---------------------------------------------------------------------------
// Shubnikov groups from primed symbols.

struct Shubnikov_Case {
  // Also the text expected back in Shubnikov_Symbol, with its primes, lattice subscript and
  // anything past the 20th character, although the space group is built without them.
  const char* symbol;
  const char* hm;        // the space group built
  int multiplicity;
  // Numbers count from 1 in the built order of the operators. An operator not listed is expected
  // to have +1.
  std::vector<int> primed;  // operators with time inversion -1
};

// The expected operators come from the geometric symbols of the groups'
// operators in their built order (P 21 21 2: 2 "2 (1/2,0,0) x,1/4,0",
// 3 "2 (0,1/2,0) 1/4,y,0"; P 4 2 2: 2 "4+ 0,0,z", 7 "2 x,-x,0"; P 6 m m:
// 2 "6+ 0,0,z", 8 "m 0,y,z", the first mirror without "x"; P m -3 m: 28
// "m x,y,0", 33 "-3+ x,x,x"; C 2/c: 2 "2 0,y,1/4").
TEST(Shubnikov_Group_From_Symbol, PrimedElementsMarkTheirOperators) {
  // A primed element marks a single operator, not every product that contains it. In "P 4' 2 2'"
  // the prime on 4 marks operator 2 and the one on the last 2 marks operator 7; the unprimed
  // middle 2 marks nothing, and the other six of the eight operators stay at +1.
  const Shubnikov_Case cases[] = {
      {"P 21' 21' 2", "P 21 21 2", 4, {2, 3}},
      {"P -1'", "P -1", 2, {2}},
      {"P 4' 2 2'", "P 4 2 2", 8, {2, 7}},
      {"P 6' m' m", "P 6 m m", 12, {2, 8}},
      {"P m' -3' m", "P m -3 m", 48, {28, 33}},
      {"C 2'/c", "C 2/c", 8, {2}},
      {"P 1'", "P 1", 1, {}},            // triclinic: no rule fits the element
      {"P 2 2' 2", "P 2 2 2", 4, {3}},
      {"P_a 2 2 2", "P 2 2 2", 4, {}},   // the subscript of the lattice is dropped
      {"P 21' 21' 2         P 1", "P 21 21 2", 4, {2, 3}},  // cut to 20 characters
  };
  for (const Shubnikov_Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    // The error flag belongs to the module, not to the record, so a failure left by an earlier
    // case or test could otherwise be taken for one of this case.
    qm::Clear_Magnetic_Error();
    qm::Shubnikov_Group_Type g;
    qm::Magnetic_Symmetry_Type m = filled_record();
    qm::Shubnikov_Group_From_Symbol(c.symbol, g, m);
    // A fatal assertion leaves the whole test, so the cases after a failing one are not run.
    ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
    EXPECT_EQ(trim(g.Shubnikov_Symbol), c.symbol);
    EXPECT_EQ(trim(g.Space_Group.HM_Symbol), c.hm);
    EXPECT_EQ(g.Space_Group.Multiplicity, c.multiplicity);
    // The loop runs to the end of the array, not to the multiplicity, so unused entries must be +1
    // too. For "P -1'", with two operators, entry 2 is -1 and all the rest are +1.
    for (int k = 1; k <= qm::MAX_TIME_INVERSIONS; ++k) {
      bool primed = false;
      for (int p : c.primed) primed = primed || p == k;
      EXPECT_EQ(g.Time_Inversion(k), primed ? -1 : 1) << "operator " << k;
    }
    // The structure record is reset, its operator arrays kept.
    EXPECT_EQ(trim(m.Model_Name), "Unnamed Model");
    EXPECT_EQ(m.N_Symops, 0);
    EXPECT_EQ(m.Symop_Symbols.size(), 2u);
  }
}

TEST(Shubnikov_Group_From_Symbol, AnUnknownSymbolSetsTheMagneticError) {
  qm::Clear_Magnetic_Error();
  qm::Shubnikov_Group_Type g;
  qm::Magnetic_Symmetry_Type m;
  qm::Shubnikov_Group_From_Symbol("Q 21' 21 2", g, m);
  ASSERT_TRUE(qm::Error_Flag);
  // The failure arises in the symmetry module and is passed on: both flags end up set, and both
  // modules carry the same text.
  ASSERT_TRUE(qs::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message), trim(qs::Error_Message));
}

// ---------------------------------------------------------------------------
// Conversions.

namespace {

// A group of eight operators (P m m m in the magnetic cell) with moment
// texts in mx, my, mz.
qm::Magnetic_Space_Group_Type mmm_group() {
  qm::Magnetic_Space_Group_Type g;
  qs::Space_Group_Type sg;
  // The space group supplies only the operators, their texts and their number; the magnetic half
  // of the record is written by hand below.
  qs::Set_SpaceGroup("P m m m", sg);
  g.Multiplicity = sg.Multiplicity;
  plat::assign(g.BNS_Number, "47.252");
  plat::assign(g.OG_Number, "47.4.367");
  plat::assign(g.BNS_Symbol, "Pm'mm");
  plat::assign(g.OG_Symbol, "Pm'mm");
  g.Magnetic_Type = 3;
  g.Mxyz_Notation = true;
  g.Ops = sg.Ops;
  g.Op_Symbols.reshape({plat::Bounds{1, 8}}, std::string(40, ' '));
  g.Mag_Op_Symbols.reshape({plat::Bounds{1, 8}}, std::string(40, ' '));
  g.Mag_Ops.reshape({plat::Bounds{1, 8}});
  for (int i = 1; i <= 8; ++i) {
    plat::assign(g.Op_Symbols(i), sg.Op_Symbols(i));
    // All eight operators, the identity included, get the same magnetic matrix and text. That is
    // enough to test copying, but the record must not be used where a consistent group is needed.
    plat::assign(g.Mag_Op_Symbols(i), "mx,-my,mz");
    g.Mag_Ops(i).Rot = diag(1, -1, 1);
    // The phase alternates, +1 for odd and -1 for even operators, so a copy with shifted indices
    // fails the comparison even though the matrices are all equal.
    g.Mag_Ops(i).Phase = i % 2 == 0 ? -1.0f : 1.0f;
  }
  return g;
}

}  // namespace

TEST(Magnetic_Structure_From_Group, MagneticCellModeCopiesTheOperators) {
  const qm::Magnetic_Space_Group_Type g = mmm_group();
  qm::Magnetic_Symmetry_Type m = filled_record();
  qm::Clear_Magnetic_Error();
  qm::Magnetic_Structure_From_Group(g, "MC", m);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(trim(m.Model_Name), "Using the magnetic cell");
  EXPECT_EQ(trim(m.Moment_Frame), "Crystal_Frame");
  // Two fields of 15 characters side by side: the BNS number padded with blanks, then the OG
  // number from the 16th character on.
  EXPECT_EQ(m.Info_Text_1, plat::fixed("47.252", 15) + plat::fixed("47.4.367", 15));
  EXPECT_EQ(trim(m.Info_Symbol_1), "Pm'mm");
  EXPECT_EQ(m.Info_Number_1, 3);
  EXPECT_EQ(m.Lattice_Letter, "P");
  EXPECT_EQ(m.N_Symops, 8);
  EXPECT_EQ(m.Multiplicity, 8);
  EXPECT_EQ(m.N_Msym, 1);
  EXPECT_EQ(m.N_Irreps, 0);
  // The eight operators of P m m m already contain the inversion, so the code returns from 2 to
  // its default of 1, and Multiplicity equals N_Symops.
  EXPECT_EQ(m.Centre_Code, 1);
  // In the magnetic cell the moments repeat with the lattice itself, so one propagation vector,
  // equal to zero, describes them.
  EXPECT_EQ(m.N_Kvec, 1);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(m.Kvec(c, 1), 0.0f);
  EXPECT_EQ(m.N_Lattice_Vectors, 1);
  // The filled record had arrays of two elements; the conversion sizes them anew for the group,
  // with one magnetic set per operator.
  ASSERT_EQ(m.Symops.size(), 8u);
  ASSERT_EQ(m.Msymops.extent(1), 8);
  ASSERT_EQ(m.Msymops.extent(2), 1);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(trim(m.Symop_Symbols(i)), trim(g.Op_Symbols(i)));
    EXPECT_EQ(m.Symops(i).Rot, g.Ops(i).Rot);
    EXPECT_EQ(m.Msymops(i, 1).Rot, diag(1, -1, 1));
    EXPECT_EQ(m.Msymops(i, 1).Phase, g.Mag_Ops(i).Phase);
    // In mx,my,mz notation the text is rewritten: "mx,-my,mz" becomes "u,-v,w" with ", 0.0" added.
    // That ending is the same for all operators, so a phase of -1 is found in the Phase field
    // alone.
    EXPECT_EQ(m.Msymop_Symbols(i, 1), plat::fixed("u,-v,w, 0.0", 40));
  }
  // The basis-function part of the old content is gone.
  EXPECT_EQ(m.Basis_Functions(1, 2, 3, 1), std::complex<float>(0.0f, 0.0f));

  qm::Magnetic_Space_Group_Type uvw = g;
  // Without the mx,my,mz notation the text is taken over as it stands, with no phase added. The
  // lower-case "mc" also shows that the case of the mode does not matter.
  uvw.Mxyz_Notation = false;
  plat::assign(uvw.Mag_Op_Symbols(3), "u,-v,w");
  qm::Magnetic_Structure_From_Group(uvw, "mc", m);
  EXPECT_EQ(trim(m.Msymop_Symbols(3, 1)), "u,-v,w");
}

TEST(Magnetic_Structure_From_Group, CrystalCellModeNeedsParentAndTransformation) {
  qm::Magnetic_Space_Group_Type g = mmm_group();
  plat::assign(g.Parent_Symbol, "C m m m");
  g.Parent_Number = 65;
  qm::Magnetic_Symmetry_Type m = filled_record();
  qm::Clear_Magnetic_Error();
  // The parent symbol and number alone are not enough: the transformation is still blank, so the
  // call fails.
  qm::Magnetic_Structure_From_Group(g, "cc", m);
  ASSERT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message),
            " This option is available only if the parent group and the transformation has ben provided! Use mode "
            "MC!");
  EXPECT_EQ(trim(m.Model_Name), "Unnamed Model");
  EXPECT_EQ(m.N_Symops, 0);
  // The operator arrays are released even when the conversion fails, unlike in
  // Init_Magnetic_Structure, which keeps them. Old operators cannot be read after an error.
  EXPECT_FALSE(m.Symops.allocated());

  plat::assign(g.Trn_From_Parent, "a,2b,c;0,0,0");
  // Needed before the second call, because the conversion does not clear an earlier error itself.
  qm::Clear_Magnetic_Error();
  qm::Magnetic_Structure_From_Group(g, "CC", m);
  ASSERT_FALSE(qm::Error_Flag);
  // The text is cut to the 31 characters of Model_Name and fills them exactly, so no trimming is
  // needed.
  EXPECT_EQ(m.Model_Name, "Using the crystal cell and k-ve");
  EXPECT_EQ(m.Lattice_Letter, "C");
  EXPECT_EQ(m.Info_Number_2, 65);
  EXPECT_EQ(trim(m.Info_Text_2), "C m m m");
  EXPECT_EQ(m.N_Symops, 8);
}

TEST(Magnetic_Structure_From_Group, MagneticCellModeNeedsTheMagneticCell) {
  qm::Magnetic_Space_Group_Type g = mmm_group();
  // mmm_group leaves this flag at its default, with which the MC mode works; only the explicit
  // false brings the error.
  g.Magnetic_Cell_Given = false;
  qm::Magnetic_Symmetry_Type m;
  qm::Clear_Magnetic_Error();
  qm::Magnetic_Structure_From_Group(g, "mc", m);
  ASSERT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message),
            " The magnetic cell in the Magnetic_Space_Group_Type is not provided! Use mode CC!");
}

TEST(Magnetic_Structure_From_Group, AnotherModeLeavesTheDefaultsSilently) {
  qm::Magnetic_Symmetry_Type m = filled_record();
  qm::Clear_Magnetic_Error();
  // An unknown mode is not reported: the caller gets a default record with no operators and no
  // arrays, and can tell only from N_Symops being 0.
  qm::Magnetic_Structure_From_Group(mmm_group(), "xy", m);
  EXPECT_FALSE(qm::Error_Flag);
  EXPECT_EQ(trim(m.Model_Name), "Unnamed Model");
  EXPECT_EQ(m.N_Symops, 0);
  EXPECT_EQ(m.N_Kvec, 0);
  EXPECT_FALSE(m.Symop_Symbols.allocated());

  // The error state is not cleared on entry.
  qm::Set_Magnetic_Error(" earlier failure");
  // The mode and the group are valid here, so the flag and message seen afterwards can only be the
  // earlier ones. Callers must clear the error before a call whose result they want to test.
  qm::Magnetic_Structure_From_Group(mmm_group(), "mc", m);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message), " earlier failure");
  // The error state outlives the test, so it is cleared for the tests that run after this one in
  // the same process.
  qm::Clear_Magnetic_Error();
}

// The reverse operation resets the group; the space group it builds from the
// generators (with x,y+1/2,z+1/2 for an A lattice) is seen only in the
// symmetry module's lattice state.
TEST(Magnetic_Group_From_Structure, ResetsTheGroupAndBuildsFromTheGenerators) {
  qm::Magnetic_Space_Group_Type g = mmm_group();
  // Set to true so that the false expected after the call must come from the reset.
  g.Magnetic_Cell_Given = true;
  qm::Magnetic_Symmetry_Type m;
  m.Lattice_Letter = "A";
  m.Centre_Code = 2;
  m.N_Symops = 2;
  m.Symop_Symbols.reshape({plat::Bounds{1, 2}}, std::string(40, ' '));
  plat::assign(m.Symop_Symbols(1), "x,y,z");
  plat::assign(m.Symop_Symbols(2), "-x,-y,z");
  // mmm_group has just built a P group, so the state is emptied first; the 'A' found at the end
  // then comes from the call under test.
  qs::Lattice_Centring_State = {};
  qm::Magnetic_Group_From_Structure(m, g);
  EXPECT_EQ(g.Multiplicity, 0);
  EXPECT_TRUE(plat::is_blank(g.BNS_Symbol));
  EXPECT_FALSE(g.Ops.allocated());
  EXPECT_TRUE(g.Mxyz_Notation);
  // A group left by this call is refused by the MC mode of Magnetic_Structure_From_Group until the
  // flag is set again.
  EXPECT_FALSE(g.Magnetic_Cell_Given);
  EXPECT_FALSE(qs::Error_Flag) << qs::Error_Message;
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'A');
}

// ---------------------------------------------------------------------------
// Induced moments.

namespace {

class Induced : public test_support::Work_Directory {
 protected:
  std::vector<std::string> run(const qs::Space_Group_Type& sg, float field, plat::FVec<float, 3> dir,
                               qa::Magnetic_Atom_List_Type& atoms, float c = 5.0f) {
    quarzel::cell::Cell_Type cell;
    // All angles are 90 degrees, so the length of a direction is the root of the summed squares of
    // its components times 3, 4 and c. This keeps the expected fields easy to work out by hand.
    quarzel::cell::Set_Cell_Metrics({{3.0f, 4.0f, c}}, {{90.0f, 90.0f, 90.0f}}, cell);
    plat::io::OpenSpec spec;
    spec.file = "induced.txt";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    // A non-fatal check, because the ASSERT macros need a function returning void.
    EXPECT_EQ(plat::io::open(41, spec), 0);
    qm::Induced_Magnetic_Moments(cell, sg, field, dir, atoms, 41);
    // The unit must be closed before the file is read back, so that all the output has reached it.
    plat::io::close(41);
    std::vector<std::string> out;
    std::istringstream in(slurp("induced.txt"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  static qs::Space_Group_Type group(const char* symbol) {
    qs::Space_Group_Type sg;
    qs::Set_SpaceGroup(symbol, sg);
    return sg;
  }
};

// Each pair holds a position and the six susceptibility components in the order 11, 22, 33, 12,
// 13, 23.
qa::Magnetic_Atom_List_Type atom_list(std::initializer_list<std::pair<plat::FVec<float, 3>, plat::FVec<float, 6>>> list) {
  qa::Magnetic_Atom_List_Type atoms;
  qa::Make_Magnetic_Atom_List(static_cast<int>(list.size()), atoms);
  int j = 0;
  for (const auto& [x, chi] : list) {
    ++j;
    atoms.Atoms(j).X = x;
    atoms.Atoms(j).Chi = chi;
    // A non-zero marker, so that a test can see the imaginary part being cleared when the induced
    // moment is stored.
    atoms.Atoms(j).Fourier_Im(2, 1) = 9.0f;
  }
  return atoms;
}

}  // namespace

// c = 5 and direction (0,0,1): H = (0,0,field/5); with field 5, H = (0,0,1)
// and chi13 = 0.1, chi23 = 0.3 give m = (0.1, 0.3, chi33).
TEST_F(Induced, FieldAlongCAndOffDiagonalComponents) {
  qa::Magnetic_Atom_List_Type atoms = atom_list({{{{0.1f, 0.2f, 0.3f}}, {{0.0f, 0.0f, 0.7f, 0.0f, 0.1f, 0.3f}}}});
  const std::vector<std::string> lines = run(group("P 1"), 5.0f, {{0.0f, 0.0f, 1.0f}}, atoms);
  const qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  EXPECT_NEAR(a.Fourier_Re(1, 1), 0.1f, 1e-6f);
  EXPECT_NEAR(a.Fourier_Re(2, 1), 0.3f, 1e-6f);
  EXPECT_NEAR(a.Fourier_Re(3, 1), 0.7f, 1e-6f);
  EXPECT_EQ(a.Fourier_Im(2, 1), 0.0f);
  const std::vector<std::string> want = {
      " => Applied Magnetic Field:   0.0000  0.0000  1.0000",
      " Atom #   1 Chi      values:   0.0000  0.0000  0.7000  0.0000  0.1000  0.3000",
      "            Chi constraints:    1   2   3   4   5   6  1.00  1.00  1.00  1.00  1.00  1.00",
      "            Induced  Moment:   0.1000  0.3000  0.7000",
  };
  // P 1 imposes nothing, so the constraint line lists six independent codes, 1 to 6, each with
  // multiplier 1.
  EXPECT_EQ(lines, want);

  qa::Magnetic_Atom_List_Type iso = atom_list({{{{0.1f, 0.2f, 0.3f}}, {{2.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f}}}});
  run(group("P 1"), 3.0f, {{0.0f, 0.0f, 1.0f}}, iso, 6.0f);  // H = (0, 0, 0.5)
  EXPECT_NEAR(iso.Atoms(1).Fourier_Re(3, 1), 1.0f, 1e-6f);
  EXPECT_EQ(iso.Atoms(1).Fourier_Re(1, 1), 0.0f);
}

TEST_F(Induced, ANullDirectionGivesNoField) {
  qa::Magnetic_Atom_List_Type atoms = atom_list({{{{0.1f, 0.2f, 0.3f}}, {{1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}}}});
  const std::vector<std::string> lines = run(group("P 1"), 5.0f, {{0.0f, 0.0f, 0.0f}}, atoms);
  ASSERT_FALSE(lines.empty());
  // The direction is normalised by its length, which is zero here. The field must come out as
  // zero, not as the result of a division by zero; a NaN would also fail the equality checks on
  // the moments.
  EXPECT_EQ(lines[0], " => Applied Magnetic Field:   0.0000  0.0000  0.0000");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(atoms.Atoms(1).Fourier_Re(i, 1), 0.0f);
}

TEST_F(Induced, AnEmptyListWritesTheFieldLineOnly) {
  qa::Magnetic_Atom_List_Type atoms;
  const std::vector<std::string> lines = run(group("P 1"), 1.0f, {{3.0f, 0.0f, 0.0f}}, atoms);
  // The direction (3,0,0) has length 3 x 3 = 9 along the 3-long axis, so a field of 1 gives 3/9 =
  // 0.3333.
  EXPECT_EQ(lines, std::vector<std::string>{" => Applied Magnetic Field:   0.3333  0.0000  0.0000"});
}

// In P 2/m (b unique) the twofold axis along b through the origin ties
// chi12 and chi23 to zero at the origin; a general position keeps all six.
TEST_F(Induced, EachAtomGetsTheConstraintsOfItsOwnSite) {
  qa::Magnetic_Atom_List_Type atoms =
      atom_list({{{{0.0f, 0.0f, 0.0f}}, {{1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.75f}}},
                 {{{0.1f, 0.2f, 0.3f}}, {{1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.75f}}}});
  run(group("P 1 2/m 1"), 4.0f, {{1.0f, 1.0f, 0.0f}}, atoms, 4.0f);  // |(1,1,0)| = 5 in a 3 x 4 cell
  const qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  const qa::Magnetic_Atom_Type& b = atoms.Atoms(2);
  // The constraints are written back into the atom's own Chi, so the caller's input changes. Both
  // atoms start with the same six values, and only the one at the origin loses components 4 and 6.
  EXPECT_EQ(a.Chi(4), 0.0f);
  EXPECT_EQ(a.Chi(6), 0.0f);
  EXPECT_EQ(b.Chi(4), 0.5f);
  EXPECT_EQ(b.Chi(6), 0.75f);
  // H = 4 (1,1,0)/5 = (0.8, 0.8, 0).
  EXPECT_NEAR(a.Fourier_Re(1, 1), 0.8f, 1e-6f);
  // With chi12 gone, my = 2 x 0.8 = 1.6; mz comes from chi13 alone, 0.25 x 0.8 = 0.2.
  EXPECT_NEAR(a.Fourier_Re(2, 1), 1.6f, 1e-6f);
  EXPECT_NEAR(a.Fourier_Re(3, 1), 0.2f, 1e-6f);
  // Here the off-diagonal terms count: mx = (1 + 0.5) x 0.8 = 1.2, my = (0.5 + 2) x 0.8 = 2.0 and
  // mz = (0.25 + 0.75) x 0.8 = 0.8.
  EXPECT_NEAR(b.Fourier_Re(1, 1), 1.2f, 1e-6f);
  EXPECT_NEAR(b.Fourier_Re(2, 1), 2.0f, 1e-6f);
  EXPECT_NEAR(b.Fourier_Re(3, 1), 0.8f, 1e-6f);
}

}  // namespace magnetic_structure_test
