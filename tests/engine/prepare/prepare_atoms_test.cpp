// The table of the initial atom parameters of a phase in each layout: the
// rows and code lines, the harmonics and form-factor model blocks, the
// site-symmetry blocks and mode echo it calls, the marks of propagation
// vectors and the turn of rigid-body angles and annealing limits into
// radians.
#include <cmath>
#include <string>
#include <vector>

#include "engine/state/work_arrays.h"
#include "prepare_phase_fixture.h"

namespace prepare_test {
namespace {

using Atoms = Phase_Atoms;

// Tests that leave Isy at its default expect this title as the second record, right after a blank
// one. MagneticLayoutsAndTheirVectors spells its titles out, because a basis-vector phase has a
// different one.
const std::string INITIAL = " => Initial parameters ==>";

// The count must not be negative: the cast to an unsigned size would turn -1 into a huge length,
// and the string constructor would throw.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Compares the whole listing of one atom, from the blank record to the harmonics indices, so an
// extra, lost or reordered record fails as surely as a wrong number.
TEST_F(Atoms, OrdinaryAtomWithAHarmonicsObjectOfKindKlj) {
  phase(1, 0, "P 1", 5.0f, 5.0f, 5.0f);
  st::Nat(1) = 1;
  atom(1, "O1", "SASH", 0.1f, 0.2f, 0.3f, 1.0f);
  st::xl(4, 1) = 0.5f;
  // With N_t 4 the atom gets two pairs of Formf and Codes lines of seven values each, which
  // together cover slots 19 to 32.
  st::N_t(1) = 4;
  st::Spc(1) = 1;
  // Each slot gets a distinct value, so a printed number tells its slot: 19 holds 1 and 25 holds
  // 7, the ends of the first Formf line, while 26 holds 8 and 32 holds 14, the ends of the second.
  for (int s = 19; s <= 32; ++s) st::xl(s, 1) = static_cast<float>(s - 18);
  // The two codes sit at the outer ends of the range: slot 1 opens the Codes line under the atom
  // row, and slot 32 closes the Codes line under the second Formf line.
  st::Xl_Mult(1, 1) = 21.0f;
  st::Xl_Mult(32, 1) = 31.0f;
  st::Sash_Count = 1;
  auto& object = st::Sash_Table(1);
  object.Type = "klj ";
  object.Count = 2;
  object.Terms = {};
  // The second subscript is the term and the first its index: term 1 is (1, 0), with the 0 left
  // from the reset above, and term 2 is (2, 1). They are listed as "1  0    2  1".
  object.Terms(1, 1) = 1;
  object.Terms(1, 2) = 2;
  object.Terms(2, 2) = 1;
  object.Axes = {};
  for (int i = 1; i <= 3; ++i) object.Axes(i, i) = 1.0f;
  // One element off the diagonal makes the matrix unsymmetric, so a listing that swapped rows and
  // columns would put 0.5000 in the second row and fail.
  object.Axes(1, 2) = 0.5f;
  pp::Atom_Tables_Echo(1);
  const std::string zeros7 = "   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000";
  const std::vector<std::string> want = {
      "",
      INITIAL,
      " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
      "                             B11       B22       B33       B12       B13       B23",
      " O1     SASH               0.10000   0.20000   0.30000   0.50000   1.00000           0    0    1    1",
      "                 Codes:   21.00000   0.00000   0.00000   0.00000   0.00000",
      "                 Formf:    1.00000   2.00000   3.00000   4.00000   5.00000   6.00000   7.00000",
      "                 Codes: " + zeros7,
      "                 Formf:    8.00000   9.00000  10.00000  11.00000  12.00000  13.00000  14.00000",
      "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000  31.00000",
      "  Symmetry Adapted Spherical Harmonics: klj    Number of coefficients:   2",
      "  Transformation matrix to local cartesian axes: ",
      // Row by row: the element (1, 2) is in the first row.
      "                   1.0000    0.5000    0.0000",
      "                   0.0000    1.0000    0.0000",
      "                   0.0000    0.0000    1.0000",
      "  Indices of Klj (l,j):   1  0    2  1"};
  // Both sides are compared without trailing blanks, which is why the expected lines go through
  // trimmed too: the title of the transformation matrix, for example, is written here with a blank
  // at its end.
  EXPECT_EQ(trimmed_records(7), [&] {
    std::vector<std::string> t;
    for (const auto& l : want) t.emplace_back(plat::trimmed(l));
    return t;
  }());
  EXPECT_EQ(pp::Atom_Multiplicity(1), 1);
  EXPECT_FLOAT_EQ(pp::Site_Occupation(1), 1.0f);
}

// Covers a negative N_t in the ordinary layout and the three-index form of the harmonics list,
// then checks the multiplicities and relative occupations that the same call leaves behind.
TEST_F(Atoms, OrdinaryBetasByAbsoluteModelCodeAndYlmpIndices) {
  phase(1, 2, "P -1", 5.0f, 5.0f, 5.0f);
  st::Nat(1) = 2;
  atom(1, "Fe1", "FE", 0.1f, 0.2f, 0.3f, 1.0f);
  st::N_t(1) = -2;
  // The six betas are slots 13 to 18, filled with 0.001 to 0.006 so that their order on the line
  // can be read from the values.
  for (int s = 13; s <= 18; ++s) st::xl(s, 1) = 0.001f * static_cast<float>(s - 12);
  atom(2, "O2", "SASH", 0.0f, 0.0f, 0.0f, 0.5f);
  st::N_t(2) = -4;
  st::Spc(2) = 1;
  st::Sash_Count = 1;
  auto& object = st::Sash_Table(1);
  object.Type = "ylmp";
  object.Count = 1;
  object.Terms = {};
  // A ylmp term uses three rows of Terms where klj uses two: l = 2, m = -1 and p = 1 of the single
  // term.
  object.Terms(1, 1) = 2;
  object.Terms(2, 1) = -1;
  object.Terms(3, 1) = 1;
  pp::Atom_Tables_Echo(1);
  const auto lines = trimmed_records(7);
  EXPECT_EQ(count_of(lines, "                 Betas:    0.00100   0.00200   0.00300   0.00400   0.00500   0.00600"), 1);
  // N_t -4 counts as 4: two pairs of form-factor lines.
  EXPECT_EQ(count_containing(lines, "Formf: "), 2);
  EXPECT_EQ(count_of(lines, "  Indices of ylmp (l,m,p):   2 -1  1"), 1);
  // The origin of P -1 is a special position: multiplicity 1 of 2, so the
  // relative occupation of O2 is 0.5 / (1 / 2).
  EXPECT_EQ(pp::Atom_Multiplicity(2), 1);
  EXPECT_FLOAT_EQ(pp::Site_Occupation(2), 1.0f);
  // Fe1 is at a general position, where the inversion gives a second point: multiplicity 2 of 2,
  // so its occupation stays 1 / (2 / 2) = 1.
  EXPECT_EQ(pp::Atom_Multiplicity(1), 2);
  EXPECT_FLOAT_EQ(pp::Site_Occupation(1), 1.0f);
}

TEST_F(Atoms, PhasesWithoutTable) {
  // Profile matching with variable scale, and with fixed scale without
  // atoms, write nothing.
  phase(1, 3, "P 1", 5.0f, 5.0f, 5.0f);
  // The phase does have an atom here, so the empty listing comes from Jbt 3 and not from an empty
  // atom list.
  st::Nat(1) = 1;
  atom(1, "X1", "FE", 0.1f, 0.2f, 0.3f, 1.0f);
  pp::Atom_Tables_Echo(1);
  st::Jbt(1) = -2;
  st::Nat(1) = 0;
  pp::Atom_Tables_Echo(1);
  EXPECT_TRUE(records(7).empty());
  // With atoms a fixed-scale phase has the ordinary table.
  st::Nat(1) = 1;
  // The two calls before wrote nothing to the same listing, so exactly one heading must be found
  // after this third call.
  pp::Atom_Tables_Echo(1);
  EXPECT_EQ(count_containing(records(7), " Atom    Ntyp                  X "), 1);
}

// Puts four atoms with different N_t into one phase, because N_t decides which lines follow the
// row and its codes: none for -2, moments and betas for 3, betas and form factors for 5, and form
// factors with a model block for 4.
TEST_F(Atoms, CrystalAndMagneticRowsByModelCode) {
  phase(1, 10, "P 1", 5.0f, 5.0f, 5.0f);
  st::Nat(1) = 4;
  const int codes[] = {-2, 3, 5, 4};
  const char* types[] = {"FE", "MFE3", "O", "MULT"};
  for (int a = 1; a <= 4; ++a) {
    atom(a, "A" + std::to_string(a), types[a - 1], 0.1f * static_cast<float>(a), 0.0f, 0.0f, 1.0f);
    st::N_t(a) = codes[a - 1];
    st::Mag(a) = 1;
    st::Vek(a) = 2;
    st::Spc(a) = 0;
  }
  st::Xl_Mult(1, 1) = 11.0f;
  // Slot 6 is the first of the seven moment parameters, so this code must open the Codes line
  // under Mag Par and not the one under the atom row.
  st::Xl_Mult(6, 2) = 21.0f;
  st::Mag_FF_Count = 1;
  // This replaces the 0 set in the loop: for the MULT atom Spc is the number of its form-factor
  // model, here the entry filled below.
  st::Spc(4) = 1;
  auto& model = st::Mag_FF_Model(1);
  model.Exponents = {{1, 2, 3, 4, 5, 6}};
  // A Text_Flag of -1 makes the block print the frame text. With 0, as in
  // FormFactorModelsWithTheirRadialModelAndRotation, it prints a rotation angle and axis.
  model.Text_Flag = -1;
  model.Frame_Text = plat::fixed("1 2 Fe1 O1 Fe1 O2", st::MAG_FF_FRAME_LENGTH);
  pp::Atom_Tables_Echo(1);
  const auto lines = trimmed_records(7);
  const std::vector<std::string> head = {
      "", INITIAL,
      " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult",
      " A1     FE        1   2    0.10000   0.00000   0.00000   0.00000   1.00000      -2    0    1",
      "                 Codes:      11.00      0.00      0.00      0.00      0.00",
      // N_t -2: nothing after the codes.
      " A2     MFE3      1   2    0.20000   0.00000   0.00000   0.00000   1.00000       3    0    1",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00",
      "                Mag Par    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
      "                 Codes:      21.00      0.00      0.00      0.00      0.00      0.00      0.00",
      "                 Betas:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00",
      " A3     O         1   2    0.30000   0.00000   0.00000   0.00000   1.00000       5    0    1"};
  // An ASSERT and not an EXPECT, since the iterators below run head.size() records into the
  // listing and would pass its end if it were shorter.
  ASSERT_GE(lines.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
  // N_t 5: betas and two pairs of form-factor lines; MULT (N_t 4): five
  // pairs and the model block with its frame given by atoms.
  const std::vector<std::string> after(lines.begin() + static_cast<long>(head.size()), lines.end());
  // Only A3 counts here. The betas of A2 are already among the head records, and A4 with N_t 4 has
  // none.
  EXPECT_EQ(count_containing(after, "Betas: "), 1);
  EXPECT_EQ(count_containing(after, "Formf: "), 2 + 5);
  EXPECT_EQ(count_of(after, "   Scattering density approximated by multipolar development"), 1);
  EXPECT_EQ(count_of(after, "   Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):  1  2  3  4  5  6"), 1);
  EXPECT_EQ(count_of(after, "   Local cartesian axes obtained from the following info:"), 1);
  EXPECT_EQ(count_of(after, "   -> V1 V2  Atoms 1->4 : 1 2 Fe1 O1 Fe1 O2"), 1);
  // The frame text is also the last record, so nothing is written after the model block of the
  // last atom.
  EXPECT_EQ(after.back(), "   -> V1 V2  Atoms 1->4 : 1 2 Fe1 O1 Fe1 O2");
  // Moments mark their vector.
  EXPECT_EQ(st::Kvec_Moment_Flag(2, 1), 0);
}

// Gives two atoms the same model numbers under different type names, to show that the type decides
// the title and how many of the radial numbers are listed.
TEST_F(Atoms, FormFactorModelsWithTheirRadialModelAndRotation) {
  phase(1, -10, "P 1", 5.0f, 5.0f, 5.0f);
  const char* types[] = {"DIPO", "DISP"};
  st::Nat(1) = 2;
  st::Mag_FF_Count = 2;
  for (int a = 1; a <= 2; ++a) {
    atom(a, "M" + std::to_string(a), types[a - 1], 0.1f * static_cast<float>(a), 0.0f, 0.0f, 1.0f);
    st::N_t(a) = 4;
    st::Spc(a) = a;
    auto& model = st::Mag_FF_Model(a);
    // DIPO lists the first number alone, as n = 3, while DISP lists the first two, as np = 3 and
    // ns = -2.
    model.Exponents = {{3, -2, 1, 0, 0, 0}};
    model.Text_Flag = 0;
    model.Angle = 30.0f;
    model.Axis = {{0.0f, 0.0f, 1.0f}};
  }
  // These radial models use Zeff, and a value of 0 would stop the call before the rotation lines,
  // as RadialFunctionsNeedZeffAboveZero shows.
  st::xl(25, 1) = 1.5f;                         // the Slater exponent of M1
  st::xl(27, 2) = 2.0f, st::xl(28, 2) = 3.0f;  // Zeff(p) and Zeff(s) of M2
  pp::Atom_Tables_Echo(1);
  const auto lines = trimmed_records(7);
  EXPECT_EQ(count_of(lines, "   Scattering density from a p-orbital (l=1)"), 1);
  EXPECT_EQ(count_of(lines, "   Radial Model (n):  3"), 1);
  EXPECT_EQ(count_of(lines, "   Scattering density from a hybrid sp-orbital"), 1);
  EXPECT_EQ(count_of(lines, "   Radial Model (np, ns):  3 -2"), 1);
  EXPECT_EQ(count_of(lines, "   Rotation to local cartesian axes:"), 2);
  EXPECT_EQ(count_of(lines, "                -> Angle:  30.0000    -> Axis:   0.0000  0.0000  1.0000"), 2);
}

// A hydrogen-like or Slater radial function with Zeff 0 (or below) stops
// the preparation with the value and the atom; tabulated radial integrals
// do not use Zeff.
TEST_F(Atoms, RadialFunctionsNeedZeffAboveZero) {
  // One row of the table below. The slot that holds Zeff depends on the type: 25 for DIPO, 29 for
  // QUAD, 33 for HXAP and 28 for the s part of DISP.
  struct Case {
    const char* typ;
    int radial_model;  // Exponents(2)
    int slot;
    float zeff;
    const char* stop;  // empty: no stop
  };
  // The first five rows must stop, with second exponents 3, -2, 4, -4 and 0. The last two must
  // pass for different reasons: DIPO with 1 ignores its Zeff of 0, and QUAD with 5 has a Zeff of
  // 2.5.
  const Case cases[] = {
      {"DIPO", 3, 25, 0.0f, " => Zeff of atom M1 is 0.00000: the radial function needs a value above 0"},
      {"DIPO", -2, 25, -1.0f, " => Zeff of atom M1 is -1.00000: the radial function needs a value above 0"},
      {"QUAD", 4, 29, 0.0f, " => Zeff of atom M1 is 0.00000: the radial function needs a value above 0"},
      {"HXAP", -4, 33, 0.0f, " => Zeff of atom M1 is 0.00000: the radial function needs a value above 0"},
      {"DISP", 0, 28, 0.0f, " => Zeff(s) of atom M1 is 0.00000: the radial function needs a value above 0"},
      {"DIPO", 1, 25, 0.0f, ""},  // tabulated integrals
      {"QUAD", 5, 29, 2.5f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typ) + " " + std::to_string(c.radial_model));
    phase(1, -10, "P 1", 5.0f, 5.0f, 5.0f);
    st::Nat(1) = 1;
    st::Mag_FF_Count = 1;
    atom(1, "M1", c.typ, 0.1f, 0.0f, 0.0f, 1.0f);
    st::N_t(1) = 4;
    st::Spc(1) = 1;
    auto& model = st::Mag_FF_Model(1);
    model.Exponents = {{3, c.radial_model, 1, 0, 0, 0}};
    // All the slots that may hold a Zeff start at a valid 1, so just the one overwritten next can
    // cause a stop. In the DISP row slot 27 stays valid, and the message must name Zeff(s).
    for (int s = 19; s <= 33; ++s) st::xl(s, 1) = 1.0f;
    st::xl(c.slot, 1) = c.zeff;
    // Without this a stop that recorded no text would be reported with the message of an earlier
    // case instead of "(no text)".
    test_support::captured().stops.clear();
    std::string stop;
    try {
      pp::Atom_Tables_Echo(1);
    } catch (const test_support::Program_End&) {
      // A stop without a message becomes "(no text)", which keeps it apart from the empty string
      // of a call that returned normally.
      stop = test_support::captured().stops.empty() ? "(no text)" : test_support::captured().stops.back();
    }
    EXPECT_EQ(stop, c.stop);
  }
}

TEST_F(Atoms, ModulatedAtomsWithTheirWaves) {
  phase(1, 15, "P 1", 5.0f, 5.0f, 5.0f);
  st::Nat(1) = 2;
  atom(1, "Mn1", "MN", 0.1f, 0.2f, 0.3f, 1.0f);
  st::N_t(1) = 0;
  st::Nki(1) = 2;
  // The two waves share one run of fourteen slots: 19 to 25 hold 0.01 to 0.07 for the first, 26 to
  // 32 hold 0.08 to 0.14 for the second.
  for (int s = 19; s <= 32; ++s) st::xl(s, 1) = 0.01f * static_cast<float>(s - 18);
  // Dep and Dvek are indexed by wave, then atom, and end the depla line of their wave. The waves
  // differ in Dvek, so their lines end in "1   1" and "1   2".
  st::Dep(1, 1) = 1;
  st::Dvek(1, 1) = 1;
  st::Dep(2, 1) = 1;
  st::Dvek(2, 1) = 2;
  // Slot 26 is the first parameter of the second wave, so 41.00 must open the second Codes line of
  // the waves and leave the first one at zero.
  st::Xl_Mult(26, 1) = 41.0f;
  atom(2, "O1", "O", 0.4f, 0.5f, 0.6f, 1.0f);
  st::N_t(2) = 1;
  st::Nki(2) = 0;
  pp::Atom_Tables_Echo(1);
  const std::vector<std::string> want = {
      "",
      INITIAL,
      " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult ",
      " Mn1    MN        0   0    0.10000   0.20000   0.30000   0.00000   1.00000   0   2    1",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00",
      "                 depla:    0.01000   0.02000   0.03000   0.04000   0.05000   0.06000   0.07000   1   1",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00",
      "                 depla:    0.08000   0.09000   0.10000   0.11000   0.12000   0.13000   0.14000   1   2",
      "                 Codes:      41.00      0.00      0.00      0.00      0.00      0.00      0.00",
      // Any other model code: the moment line; no wave, no depla line.
      " O1     O         0   0    0.40000   0.50000   0.60000   0.00000   1.00000   1   0    1",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00",
      "                Mag Par    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000",
      "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00"};
  // The records are compared untrimmed here, so the blank at the end of the heading after "Mult"
  // counts.
  EXPECT_EQ(records(7), want);
}

// Runs the same two atoms through five combinations of Jbt, Isy and Hel. The numbers must come out
// alike in each; only the title and the label of the second value line change.
TEST_F(Atoms, MagneticLayoutsAndTheirVectors) {
  struct Case {
    int jbt, isy, hel;
    const char* first_header;
    const char* label;  // of the second value line
  };
  const Case cases[] = {
      {1, 0, 0, " => Initial parameters ==>", " Imm-> "},
      {1, -2, 0, " => Initial parameters (Ci-> Coefficients of basis vectors) ==>", "       "},
      {-1, 0, 0, " => Initial parameters ==>", " Imm-> "},
      {-1, 0, 2, " => Initial parameters ==>", "       "},
      {5, 0, 0, " => Initial parameters ==>", "P9-15->"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jbt << " " << c.isy << " " << c.hel);
    // Replacing the listing for each case keeps the fixed record numbers used below valid;
    // otherwise the records of earlier cases would come first.
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    phase(1, c.jbt, "P 1", 5.0f, 5.0f, 5.0f);
    st::Isy(1) = c.isy;
    st::Hel(1) = c.hel;
    st::Nvk(1) = 3;
    // The table sets these marks and a mark from one case would survive into the next, so each
    // case starts with them cleared, from vector 0 on.
    for (int k = 0; k <= st::MAX_KVECTORS; ++k) st::Kvec_Moment_Flag(k, 1) = 0;
    st::Nat(1) = 2;
    atom(1, "Fe1", "MFE3", 0.1f, 0.2f, 0.3f, 1.0f);
    st::Mag(1) = 0;
    st::Vek(1) = 2;
    atom(2, "Fe2", "MFE3", 0.4f, 0.5f, 0.6f, 1.0f);
    st::Mag(2) = 1;
    st::Vek(2) = 3;
    // Each slot holds its own number, so the printed values name their slots: 6, 7 and 8 end the
    // first line, the rest go to the second.
    for (int s = 6; s <= 15; ++s) st::xl(s, 2) = static_cast<float>(s);
    st::Xl_Mult(12, 2) = 51.0f;
    pp::Atom_Tables_Echo(1);
    const auto lines = records(7);
    // Four records come before the atoms and each atom takes four, so 4 + 2 * 4 = 12 and Fe2
    // starts at index 8. The exact size also protects the indexing below.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], c.first_header);
    EXPECT_EQ(lines[8],
              " Fe2    MFE3      1   3    0.40000   0.50000   0.60000   0.00000   1.00000   6.00000   7.00000   8.00000    1");
    EXPECT_EQ(lines[9], "                 Codes:       0.00      0.00      0.00      0.00      0.00      0.00      0.00      0.00");
    // Slots 9, 10, 11, 13, 14, 15 and 12 on the second line.
    EXPECT_EQ(lines[10], Blanks(17) + c.label +
                             "   9.00000  10.00000  11.00000  13.00000  14.00000  15.00000  12.00000");
    // The code of slot 12 is printed last, under its value, so the Codes line follows the same
    // changed order as the line above it.
    EXPECT_EQ(lines[11], "                 Codes:    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000  51.00000");
    // Mag 0 marks no vector; Mag 1 marks its vector.
    EXPECT_EQ(st::Kvec_Moment_Flag(2, 1), 0);
    EXPECT_EQ(st::Kvec_Moment_Flag(3, 1), 1);
  }
}

// ---- Rigid bodies ----------------------------------------------------------------------------

class Rigid_Body : public Phase_Atoms {
 protected:
  // The phase is built after the base class set-up. In this layout Vek carries the group marker
  // and Mag the kind of internal coordinates, not a vector and a moment.
  void SetUp() override {
    Phase_Atoms::SetUp();
    phase(1, 4, "P 1", 5.0f, 5.0f, 5.0f);
    st::Nat(1) = 3;
    // C1: the first atom of a group given in degrees (marker 1),
    // cylindrical internal coordinates (kind 2); C2 another group atom,
    // spherical (kind 0); Xx a plain atom (marker 0).
    atom(1, "C1", "C", 0.1f, 0.2f, 0.3f, 1.0f);
    atom(2, "C2", "C", 0.1f, 0.2f, 0.3f, 1.0f);
    atom(3, "Xx", "C", 0.1f, 0.2f, 0.3f, 1.0f);
    for (int a = 1; a <= 2; ++a) {
      st::Vek(a) = 1;
      // Angles and lengths alike are set to 90, so a converted slot reads 1.5708, an untouched one
      // still 90, and the conversion of a wrong slot shows.
      for (int s = 6; s <= 16; ++s) st::xl(s, a) = 90.0f;
    }
    st::Mag(1) = 2;
    st::Mag(2) = 0;
    st::Vek(3) = 0;
    st::Mag(3) = 0;
    for (int s = 6; s <= 16; ++s) st::xl(s, 3) = 90.0f;
    // Three limit entries: two angular names, one other; the names stand at
    // the parameter numbers of the lines, not at the line numbers.
    st::Nre = 3;
    const char* names[] = {"ThRGB_C1", "PhiIn_C1", "Xc_C1"};
    for (int i = 1; i <= 3; ++i) {
      // Misleading names at the line numbers: an angular one at 3 and others at 1 and 2. Code that
      // looked up NAMPAR(i) instead of NAMPAR(ILI(i)) would convert entry 3 and leave 1 and 2
      // alone.
      st::NAMPAR(i) = plat::fixed(i == 3 ? "PhiIn_X" : "Xc_C2", st::NAMPAR_LENGTH);
      st::NAMPAR(i + 10) = plat::fixed(names[i - 1], st::NAMPAR_LENGTH);
      st::ILI(i) = i + 10;
      st::VLIM1(i + 10) = -180.0f;
      st::VLIM2(i + 10) = 180.0f;
      // The step and the conversion mark are stored by limit line, the limits themselves by
      // parameter number, so entry 1 has its step in DVX(1) but its limits at 11.
      st::DVX(i) = 18.0f;
      st::VL_Ch(i) = false;
    }
  }
  // A quarter turn in radians: 90 degrees here, and twice this for the limits of 180.
  static constexpr float QUARTER_TURN = 1.5707964f;
};

TEST_F(Rigid_Body, GroupAnglesInRadiansAfterTheirRow) {
  pp::Atom_Tables_Echo(1);
  // C1: the orientation (7, 8, 15) and, for kind 2, slot 10 only.
  for (int s : {7, 8, 15, 10}) EXPECT_FLOAT_EQ(st::xl(s, 1), QUARTER_TURN) << s;
  EXPECT_EQ(st::xl(11, 1), 90.0f);
  EXPECT_EQ(st::xl(9, 1), 90.0f);
  // C2 (number 2, kind 0): slots 10 and 11 only.
  for (int s : {7, 8, 15}) EXPECT_EQ(st::xl(s, 2), 90.0f) << s;
  for (int s : {10, 11}) EXPECT_FLOAT_EQ(st::xl(s, 2), QUARTER_TURN) << s;
  // The plain atom keeps its values.
  for (int s = 6; s <= 16; ++s) EXPECT_EQ(st::xl(s, 3), 90.0f) << s;
  // The listing shows the values before the conversion.
  const auto lines = records(7);
  EXPECT_EQ(count_of(lines, " C1     C                  0.10000   0.20000   0.30000   0.00000   1.00000  90.00000    90.000    90.000    0    1"),
            1);
  // Both group atoms print this line, since all their slots hold 90, and a count of 2 shows that
  // neither was converted before it was listed.
  EXPECT_EQ(count_of(lines, "                  P9-->   90.00000    90.000    90.000  90.00000  90.00000  90.00000    90.000    90.000"),
            2);
  EXPECT_EQ(count_of(lines, " Xx     C                  0.10000   0.20000   0.30000   0.00000   1.00000  90.00000  90.00000  90.00000    0    1"),
            1);
  // A least-squares job converts no limit.
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(st::VL_Ch(i));
  // The step is still in degrees, since Cry was not set to 3 as in the next test.
  EXPECT_EQ(st::DVX(1), 18.0f);
  EXPECT_EQ(count_containing(lines, "WARNING!"), 0);
}

// Two atoms belong to the group, so the limits could be met twice. A second conversion would turn
// -180 into about -0.0548 instead of -3.1416.
TEST_F(Rigid_Body, AnnealingLimitsOfAnglesConvertedOnce) {
  st::Cry = 3;
  pp::Atom_Tables_Echo(1);
  for (int i : {1, 2}) {
    EXPECT_TRUE(st::VL_Ch(i));
    EXPECT_FLOAT_EQ(st::VLIM1(i + 10), -2.0f * QUARTER_TURN);
    EXPECT_FLOAT_EQ(st::VLIM2(i + 10), 2.0f * QUARTER_TURN);
    EXPECT_FLOAT_EQ(st::DVX(i), 0.31415927f);
  }
  // Entry 3 is Xc_C1, a coordinate and not an angle, so its limit at parameter 13 stays 180 and it
  // gets no mark.
  EXPECT_FALSE(st::VL_Ch(3));
  EXPECT_EQ(st::VLIM2(13), 180.0f);
  const auto lines = records(7);
  // Two group atoms, but each limit only once.
  EXPECT_EQ(count_of(lines, "               WARNING! (Angular parameters changed internally to radians: "), 2);
  EXPECT_EQ(count_of(lines, "               Limits and step for Simulated Annealing: ThRGB_C1   -3.1416    3.1416    0.3142"),
            1);
  EXPECT_EQ(count_of(lines, "               Limits and step for Simulated Annealing: PhiIn_C1   -3.1416    3.1416    0.3142"),
            1);
}

// ---- Site symmetry and modes called from the table ------------------------------------------

TEST_F(Atoms, SiteSymmetryBlocksBeforeTheRowsAndModesAfterTheTable) {
  phase(1, 6, "P 21/c", 5.0f, 6.0f, 7.0f, 90.0f, 100.0f, 90.0f);
  st::Sym = 1;
  st::Nat(1) = 2;
  // Ti1 lies on an inversion centre of P 21/c, which halves the general multiplicity of 4 to 2.
  // O1, at a general position, keeps 4.
  atom(1, "Ti1", "TI", 0.5f, 0.0f, 0.5f, 0.5f);
  atom(2, "O1", "O", 0.1f, 0.2f, 0.3f, 1.0f);
  st::N_amplitudes(1) = 0;
  pp::Atom_Tables_Echo(1);
  // The site-symmetry blocks go to unit 3, while the table and the mode echo go to unit 7, so the
  // two are read separately.
  const auto sym = records(3);
  EXPECT_EQ(count_of(sym, "  -> Information on Atom: Ti1    at position:    0.50000   0.00000   0.50000  Multiplicity:   2"),
            1);
  EXPECT_EQ(count_of(sym, "  -> Information on Atom: O1     at position:    0.10000   0.20000   0.30000  Multiplicity:   4"),
            1);
  const auto out = records(7);
  ASSERT_GE(out.size(), 10u);
  EXPECT_EQ(out[4].substr(0, 11), " Ti1    TI ");
  // The multiplicity is the last column, five characters wide. Each atom takes two records, its
  // row and its codes, so Ti1 is at index 4 and O1 at 6.
  EXPECT_EQ(out[4].substr(out[4].size() - 5), "    2");
  EXPECT_EQ(out[6].substr(out[6].size() - 5), "    4");
  // The mode echo follows the table.
  EXPECT_EQ(out[8], "");
  EXPECT_EQ(out[9], " ==>  Polarisation Vectors of Symmetry Modes for each atom ");
}

}  // namespace
}  // namespace prepare_test
