// The best-solution PCR phase blocks: the lines of the block, the domain
// lines rewritten with code words, the files written and the round trip of
// each atom layout through the PCR reader.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_fixture.h"
#include "engine/search/search_state.h"
#include "engine/search/solution_pcr.h"
#include "engine/state/code_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"

namespace {

using namespace pcr_test;
namespace se = engine::search;

// A newline at the end of the text gives no extra empty entry, while empty lines inside it are
// kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Both sides are trimmed before the comparison, so a shifted left margin or trailing blanks go
// unnoticed. The spacing inside the line must still match exactly, which is what checks the field
// widths.
bool has_line(const std::vector<std::string>& lines, const std::string& l) {
  for (const auto& x : lines)
    if (plat::trimmed(x) == plat::trimmed(l)) return true;
  return false;
}

// ---- Round trip through the PCR reader ------------------------------------------------

const std::string HEAD = R"(COMM solution blocks
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   1   7   1   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   4   0   0   1  10   0   0   0   0   0   0
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR
 2.400000 2.400000  0.00000   40.000   8.0000  0.0000  0.0000   30.00    0.0000  0.0000
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
  5 0.10 1.00 1.00 1.00 1.00     10.0000   0.050000   120.0000   0.000   0.000
!
      9    !Number of refined parameters
!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE
  0.0 0.0 0.0 0.0 0.0 0.0 2.4 0.0 0
!   Background coefficients/codes
  80.0 0 0 0 0 0
  0.0 0 0 0 0 0
!-------------------------------------------------------------------------------
)";

// Follows the phase block directly, so a block has to end with a newline; otherwise its last data
// line would run into the first comment line here.
const std::string TAIL = R"(!-------> Profile Parameters for Pattern #  1
!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model
  0.5  0.0 0.0 0.0 0.0 0.0 0
  0.0 0.0 0.0 0.0 0.0 0.0
!       U         V          W           X          Y        GauSiz   LorSiz Size-Model
  0.2 -0.1 0.05 0.0 0.1 0.0 0.0 0
 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!     a          b         c        alpha      beta       gamma      #Cell Info
  5.0 6.0 7.0 90.0 95.0 90.0
  0.0 0.0 0.0 0.0 0.0 0.0
!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L
  1.0 0.0 0.0 0.0 0.0 0.0 0.02 0.03
  0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
!  2Th1/TOF1    2Th2/TOF2  Pattern to plot
   20.000  80.000  1
)";

// Builds the header comment, the data line and the closing "!" lines that each test phase shares.
// Only the atom count, Jbt and Isy vary; Irf and Nvk are fixed at 0. Jbt selects the atom layout
// that the phase text after it must follow, and Isy 1 goes with the operator lines of the magnetic
// phase.
std::string phase_line(int nat, int jbt, int isy) {
  return "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n" +
         plat::fio::format("(3i4,a,3i4,a)", {nat, 0, 0, " 0.0 0.0 1.0", jbt, 0, isy,
                                            "   0   0         0.000   0   7   0"}) +
         "\n!\n";
}

// Crystal phase: five atoms, two with betas.
const std::string CRYSTAL =
    "Crystal phase\n!\n" + phase_line(5, 0, 0) +
    "P 1 21/c 1\n"
    "!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes\n"
    "Fe1    FE   0.1  0.2  0.3  0.5  0.5  0 0 2 0\n"
    "  11.00  21.00  -11.00  0.00  -4.50\n"
    "  0.001 0.002 0.003 0.0001 0.0002 0.0003\n"
    "  0 0 0 0 0 0\n"
    "O1     O    0.4  0.1  0.2  0.7  1.0  0 0 0 0\n"
    "  31.00  41.00  0.00  50.50  0.00\n"
    "O2     O    0.6  0.7  0.8  0.9  1.0  0 0 0 0\n"
    "  0.00  0.00  31.00  0.00  0.00\n"
    "N1     N    0.25 0.35 0.45 0.3  0.25 0 0 2 0\n"
    "  0.00  0.00  0.00  51.00  0.00\n"
    "  0.004 0.005 0.006 0.0004 0.0005 0.0006\n"
    "  0 0 0 0 0 0\n"
    "C1     C    0.0  0.5  0.0  1.0  0.5  0 0 0 0\n"
    "  0.00  0.00  0.00  50.50  -21.00\n";

// Molecule phase: an atom outside molecules, a molecule of a first atom
// and a further atom.
const std::string MOLECULE =
    "Molecule phase\n!\n" + phase_line(4, 4, 0) +
    "P 1\n"
    "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc\n"
    "O      O     0.1  0.2  0.3  0.5  1.0  2.0  0.0  0.0  1\n"
    "  11 21 0 0 0 0\n"
    "  0.001 0.002 0.003 0 0 0\n"
    "  0 0 0 0 0 0\n"
    "Cl     CL    0.7  0.6  0.5  0.5  1.0  0.0  0.0  0.0  3\n"
    "  31 0 0 0 0 0\n"
    "C1     C     0.5  0.5  0.5  1.0  1.0  0.0  30.0 60.0 2\n"
    "  0 0 0 0 0 0 31 41\n"
    "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND\n"
    "  2.0 90.0 0.0  0.25 0.35 0.45 45.0 0.0  1  1\n"
    "  0 0 0 0 0 0 0\n"
    "C2     C     0.5  0.5  0.5  1.0  1.0  0.0  0.0  0.0  2\n"
    "  0 0 0 0 0 0 0 0\n"
    "  1.5 0.25 0.75 0 0 0 0 0\n"
    "  0 0 0 0 0 0 0\n";

// Crystal and magnetic phase: one atom with a moment, one with betas.
const std::string MULTIPOLE =
    "Multipole phase\n!\n" + phase_line(2, 10, 0) +
    "P 1\n"
    "!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type\n"
    "Fe1    MFE3    0  0  0.1  0.2  0.3  0.5  1.0  1  0\n"
    "  11.00 21.00 0.00 0.00 0.00\n"
    "  1.0 2.0 3.0 0.5 0.25 0.125 0.5\n"
    "  31.00 0 0 0 0 -41.00 0\n"
    "O1     O       0  0  0.4  0.5  0.6  0.7  1.0  2  0\n"
    "  0 0 0 51.00 0\n"
    "  0.001 0.002 0.003 0.0001 0.0002 0.0003\n"
    "  0 0 0 0 0 0 0\n";

// Magnetic phase with spherical moments, operators and magnetic matrices.
const std::string MAGNETIC =
    "Magnetic phase\n!\n" + phase_line(1, -1, 1) +
    "P -1\n"
    "!Nsym Cen Laue MagMat\n"
    "   2   1   1   1\n"
    "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3\n"
    "   1   0   0    0.000000   0   1   0    0.000000   0   0   1    0.000000\n"
    "   1   0   0   0   1   0   0   0   1    0.000000\n"
    "   0  -1   0    0.500000   1   0   0    0.000000   0   0   1    0.250000\n"
    "   0   0  -1  -1   0   0   0  -1   0    0.500000\n"
    "Mn1    MMN2   1  0  0.10000 0.20000 0.30000 0.50000  1.00000   3.000   45.000   90.000\n"
    "   11.00 0.00 0.00 0.00 0.00 21.00 -21.00 0.00\n"
    "     1.000   0.000   0.000   0.001   0.002   0.003  0.25000\n"
    "     31.00    0.00    0.00    0.00     0.00   0.00    41.00\n";

// Copy of the atom tables as three parallel lists, so that states before and after a write or a
// read can be compared. Entries run atom by atom, and slot by slot within an atom.
struct Atom_State {
  std::vector<float> value, mult;
  std::vector<int> code;
};

// Copies the slots of atoms 1 to nat out of the global tables, which count from 1 while the lists
// count from 0. Later changes to the tables do not touch the copy.
Atom_State snapshot(int nat) {
  Atom_State s;
  for (int a = 1; a <= nat; ++a)
    for (int k = 1; k <= st::ATOM_SLOTS; ++k) {
      s.value.push_back(st::xl(k, a));
      s.code.push_back(st::Xl_Code(k, a));
      s.mult.push_back(st::Xl_Mult(k, a));
    }
  return s;
}

class Solution_Round_Trip : public Pcr_File {
 protected:
  // Reads head + block + tail and decodes the code words.
  void read_job(const std::string& block) {
    // An empty data file of the job's name is put in place before the PCR file is read.
    put("job.dat", "");
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
    // check HasFatalFailure() after each call before they use the tables.
    ASSERT_EQ(read(HEAD + block + TAIL), 0) << testing::PrintToString(errors());
    plat::io::close(engine::pcr::PCR_UNIT);
    // Turns each code word into a parameter number and a multiplier, the form that the snapshots
    // compare. For example, 50.50 becomes number 5 with multiplier 0.5, and -11.00 becomes number
    // 1 with multiplier -1.
    engine::pcr::Decode_Codewords();
    ASSERT_EQ(qs::Input_Error_Code, 0) << testing::PrintToString(errors());
  }
};

// One atom layout to test. The block is held by pointer, so it must outlive the case; the
// file-level constants do.
struct Round_Trip_Case {
  const char* name;
  const std::string* block;
  int nat;
  // Slots whose code word the block does not carry (written as 0).
  std::vector<int> uncoded;
};

TEST_F(Solution_Round_Trip, EachLayoutReadsBackWithTheSolutionValues) {
  // For the molecule layout every slot is listed as uncoded, so each code must read back as 0
  // although the job itself has code words such as 11 and 21.
  const std::vector<int> all_slots = [] {
    std::vector<int> v;
    for (int k = 1; k <= 64; ++k) v.push_back(k);
    return v;
  }();
  const Round_Trip_Case cases[] = {
      {"crystal", &CRYSTAL, 5, {13, 14, 15, 16, 17, 18}},
      {"molecule", &MOLECULE, 4, all_slots},
      {"multipole", &MULTIPOLE, 2, {}},
      {"magnetic", &MAGNETIC, 1, {}},
  };
  // The layouts run one after another on the same global state and the same file names, so each
  // read_job call has to replace what the previous layout left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    read_job(*c.block);
    if (HasFatalFailure()) return;
    ASSERT_EQ(st::Nat(1), c.nat);
    // Two solutions for parameters 1 to 5 (numbers not in the job are
    // harmless), exact in the three decimals of the angle fields.
    st::Nsolu = 2;
    // Values are multiples of 1/8, exact in binary and in three printed decimals: parameter 5 gets
    // 0.625 in solution 1 and 1.25 in solution 2. The two columns differ for each parameter, so a
    // mix-up of solutions shows.
    for (int n = 1; n <= 5; ++n) {
      st::NUMPAR(n) = 1;
      st::SOLUC(n, 1) = 0.125f * n;
      st::SOLUC(n, 2) = 0.25f * n;
    }
    se::Best_Cost(1) = 12.5f;
    se::Best_Cost(2) = 20.0f;
    // Taken before the write, because Write_Solution_Pcr puts solution values into the atom table
    // itself. Codes and multipliers must come through unchanged, while the values are expected to
    // move.
    const Atom_State before = snapshot(c.nat);
    se::Write_Solution_Pcr(1);
    const Atom_State job = snapshot(c.nat);
    // The code tables are unchanged bit for bit; the first slot of each
    // number holds solution 1.
    EXPECT_EQ(job.code, before.code);
    // Comparing bit patterns is stricter than comparing floats: it also tells 0.0 from -0.0 and
    // catches a change in the last digit.
    for (std::size_t i = 0; i < job.mult.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(job.mult[i]), std::bit_cast<std::uint32_t>(before.mult[i]));
    // Bit n of seen marks that number n has been met, so only its first slot in atom and slot
    // order is checked. That slot holds the plain solution value whatever its multiplier: in the
    // crystal phase, number 5 is first met on O1 with multiplier 0.5 and is still expected to be
    // 0.625. A later slot, such as the -11.00 of Fe1, is not held to this value.
    for (int a = 1, seen = 0; a <= c.nat; ++a)
      for (int k = 1; k <= 64; ++k)
        if (st::Xl_Code(k, a) >= 1 && st::Xl_Code(k, a) <= 5 && !(seen & (1 << st::Xl_Code(k, a)))) {
          seen |= 1 << st::Xl_Code(k, a);
          EXPECT_FLOAT_EQ(st::xl(k, a), 0.125f * st::Xl_Code(k, a)) << a << " " << k;
        }
    // Two solutions give exactly two files, numbered from 1.
    ASSERT_TRUE(exists("job.so1"));
    ASSERT_TRUE(exists("job.so2"));
    EXPECT_FALSE(exists("job.so3"));
    const std::string so1 = slurp("job.so1");
    // The figure in the header line is the cost of that solution, printed with two decimals: 12.5
    // becomes 12.50 here and 20.0 becomes 20.00 in the second file.
    EXPECT_NE(so1.find("!  Data for PHASE number:   1  ==> Current R_Bragg:    12.50"), std::string::npos);
    EXPECT_NE(slurp("job.so2").find("==> Current R_Bragg:    20.00"), std::string::npos);
    // The block of solution 1 in place of the phase.
    read_job(so1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(st::Irf(1, 1), 0);
    const Atom_State back = snapshot(c.nat);
    for (int a = 1; a <= c.nat; ++a)
      for (int k = 1; k <= 64; ++k) {
        // Must match the order used by snapshot: atom 2, slot 3 is at 64 + 2 = 66. This holds
        // while ATOM_SLOTS is 64.
        const std::size_t i = static_cast<std::size_t>((a - 1) * 64 + k - 1);
        SCOPED_TRACE(testing::Message() << "atom " << a << " slot " << k);
        // Values pass through printed decimals, so they are compared with a tolerance rather than
        // bit for bit.
        EXPECT_NEAR(back.value[i], job.value[i], 1e-5f);
        const bool uncoded = std::find(c.uncoded.begin(), c.uncoded.end(), k) != c.uncoded.end();
        EXPECT_EQ(back.code[i], uncoded ? 0 : job.code[i]);
        // A code word written as 0 carries no multiplier to recover, so there is nothing to
        // compare for an uncoded slot.
        if (!uncoded) {
          EXPECT_FLOAT_EQ(back.mult[i], job.mult[i]);
        }
      }
  }
}

// ---- Lines of the block, set in the tables ----------------------------------------------

class Solution_Lines : public test_support::Work_Directory {
 protected:
  // Sets up a one-atom phase directly in the tables, without reading a PCR file. The limits come
  // before the allocation that depends on them, and the resets come before the values of the test
  // phase, which they would otherwise wipe out.
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::set_job_limits(100, 100, 600, 10, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    se::Reset_Search_State();
    plat::assign(st::Job_Code, "job");
    st::Nph = 1;
    st::Nat(1) = 1;
    st::Jbt(1) = 0;
    // Deliberately not 0, so that the 0 expected in the written phase line shows that the writer
    // sets Irf itself instead of copying it.
    st::Irf(1, 1) = 4;
    plat::assign(st::Phase_Name(1), "Test phase");
    plat::assign(st::Space_Group_Symbol(1), "P 1");
    st::Atom_Label(1) = plat::fixed("Fe1", 6);
    st::Typ(1) = plat::fixed("FE", 4);
    // The tests store parameter numbers and multipliers straight into the tables, so the state is
    // marked as already decoded.
    st::Codes_Decoded = true;
    test_support::clear_captured();
  }
  void TearDown() override {
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
};

TEST_F(Solution_Lines, FilesPhaseLineSymmetryAndDomainLines) {
  // Nsolu 10 writes nine files; the phase line carries Irf 0 and the
  // halved negative Nvk.
  st::Nsolu = 10;
  // With the negative flag below, 4 is written as -2: half the count, with the sign restored.
  st::Nvk(1) = 4;
  st::Nvk_Was_Negative(1) = 'Y';
  st::Isy(1) = 1;
  st::Nsym(1) = 0;
  st::Cen(1) = 2;
  st::Phase_Laue_Class(1) = 1;
  // Two domains with chirality: parameter 7 multiplier -1, parameter 6
  // multiplier 9.
  st::Domain_Set_Index(1) = 1;
  // A reference into the global table, so later changes through set, such as switching chirality
  // off, are seen by the next write.
  auto& set = st::Magnetic_Domains(1);
  set.Count = 2;
  set.Chirality = true;
  // The first index runs over the two chirality values of one domain, and both land on the same
  // command line. Nothing is set for the second domain.
  set.Domain_Pop(1, 1) = 0.75f;
  set.Domain_Pop(2, 1) = 0.25f;
  set.Domain_Pop_Code(1, 1) = 7.0f;
  set.Domain_Pop_Mult(1, 1) = -1.0f;
  set.Domain_Pop_Code(2, 1) = 6.0f;
  set.Domain_Pop_Mult(2, 1) = 9.0f;
  st::N_Commands(1) = 3;
  // The numbers after the colon are stale on purpose and must be replaced, while the text before
  // it stays as typed. The mixed-case keyword must be recognised too.
  st::Phase_Commands(1, 1) = plat::fixed("MagDom  -1 0 0  0 -1 0  0 0 1 : 0.1 11.0", st::COMMAND_LENGTH);
  st::Phase_Commands(2, 1) = plat::fixed("MAGDOM no colon here", st::COMMAND_LENGTH);
  st::Phase_Commands(3, 1) = plat::fixed("MAGDOM 1 0 0 0 1 0 0 0 1: 0.9", st::COMMAND_LENGTH);
  se::Write_Solution_Pcr(1);
  for (int k = 1; k <= 9; ++k) EXPECT_TRUE(exists("job.so" + std::to_string(k))) << k;
  EXPECT_FALSE(exists("job.so10"));
  const auto l = lines_of(slurp("job.so1"));
  // After the three 0.0 fields come Jbt 0, Irf 0 and Isy 1; the -2 further on is Nvk.
  EXPECT_TRUE(has_line(l, "   1   0   0 0.0 0.0 0.0   0   0   1   0   0        0.00  -2   0   0"));
  // Isy 1 and Nsym 0: the count line only.
  EXPECT_TRUE(has_line(l, "!Nsym Cen Laue MagMat"));
  // Nsym 0, Cen 2 and Laue class 1 as set above, then 0 for MagMat. With no operators, the
  // operator heading checked next must be absent.
  EXPECT_TRUE(has_line(l, "   0   2   1   0"));
  EXPECT_FALSE(has_line(l, "!S11 S12 S13     T1        S21 S22 S23     T2    S31 S32 S33       T3"));
  EXPECT_TRUE(has_line(l, "P 1                      <--Space group symbol"));
  // Domain lines: code words sign(m)(10 n + |m|), (2f10.5,2f8.2); the line
  // without ":" copied; the stored lines keep the new text.
  EXPECT_TRUE(has_line(l, "MagDom  -1 0 0  0 -1 0  0 0 1 :   0.75000   0.25000  -71.00   69.00"));
  EXPECT_TRUE(has_line(l, "MAGDOM no colon here"));
  // This line belongs to the second domain, whose populations and codes were left at zero, so the
  // old 0.9 disappears.
  EXPECT_TRUE(has_line(l, "MAGDOM 1 0 0 0 1 0 0 0 1:   0.00000   0.00000    0.00    0.00"));
  EXPECT_EQ(plat::trimmed(st::Phase_Commands(1, 1)),
            "MagDom  -1 0 0  0 -1 0  0 0 1 :   0.75000   0.25000  -71.00   69.00");
  // The stored command is fixed-width text, so the rewrite has to pad it back to its full length.
  EXPECT_EQ(st::Phase_Commands(1, 1).size(), static_cast<std::size_t>(st::COMMAND_LENGTH));
  // Without chirality: (f10.5,f8.2).
  set.Chirality = false;
  // The second write starts from the line the first one stored. Its four numbers must give way to
  // two, which shows that everything after the colon is replaced, not added to.
  st::Nsolu = 1;
  se::Write_Solution_Pcr(1);
  EXPECT_TRUE(has_line(lines_of(slurp("job.so1")), "MagDom  -1 0 0  0 -1 0  0 0 1 :   0.75000  -71.00"));
}

TEST_F(Solution_Lines, MultipliersStayBitForBitAndNoFilesForNoSolutions) {
  st::Nat(1) = 10;
  for (int a = 1; a <= 10; ++a) {
    st::Atom_Label(a) = plat::fixed("O" + std::to_string(a), 6);
    for (int k = 1; k <= 50; ++k) {
      // Gives each of the 500 slots its own number, from 1 for atom 1, slot 1 to 500 for atom 10,
      // slot 50. The larger the number, the fewer digits a code word leaves for the multiplier.
      st::Xl_Code(k, a) = (a - 1) * 50 + k;
      const float m[] = {0.3333333f, -0.5f, 1.0f};
      // For atom 9, slot 3 the index is 12 % 3 = 0, so the multiplier is 0.3333333. Its code word
      // is about 4030.33, where neighbouring floats are some 0.0002 apart; a multiplier worked
      // back from that word would not match bit for bit.
      st::Xl_Mult(k, a) = m[(a + k) % 3];
    }
  }
  std::vector<std::uint32_t> before;
  for (int a = 1; a <= 10; ++a)
    for (int k = 1; k <= 64; ++k) before.push_back(std::bit_cast<std::uint32_t>(st::Xl_Mult(k, a)));
  // The multipliers must also survive a call with no solutions. That second pass leaves the files
  // of the first in place, so job.so1 can still be examined after the loop.
  for (int nsolu : {3, 0}) {
    st::Nsolu = nsolu;
    se::Write_Solution_Pcr(1);
    std::size_t i = 0;
    for (int a = 1; a <= 10; ++a)
      for (int k = 1; k <= 64; ++k, ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(st::Xl_Mult(k, a)), before[i]) << nsolu << " " << a << " " << k;
  }
  // Atom 9, slot 3: number 403 with multiplier 0.3333333.
  EXPECT_NE(slurp("job.so1").find(" 4030.33"), std::string::npos);
  // The file left by the pass with three solutions has to go first, or the check that none is
  // written would fail.
  std::filesystem::remove("job.so1");
  st::Nsolu = 0;
  se::Write_Solution_Pcr(1);
  EXPECT_FALSE(exists("job.so1"));
}

TEST_F(Solution_Lines, TwoPhasesTakeTheirOwnNumbersFromColumnK) {
  st::Nph = 2;
  st::Nat(2) = 1;
  st::Jbt(2) = 0;
  plat::assign(st::Phase_Name(2), "Second");
  plat::assign(st::Space_Group_Symbol(2), "P 1");
  // Atoms of all phases share one table. Phase 1 has a single atom, so atom 2 is the first atom of
  // phase 2.
  st::Atom_Label(2) = plat::fixed("O1", 6);
  st::Typ(2) = plat::fixed("O", 4);
  // Number 3 drives only the first coordinate in phase 1, and number 4 only the second coordinate
  // in phase 2, so a value that reaches the wrong phase shows up in the expected lines.
  st::Xl_Code(1, 1) = 3;
  st::Xl_Mult(1, 1) = 1.0f;
  st::Xl_Code(2, 2) = 4;
  st::Xl_Mult(2, 2) = 1.0f;
  st::Nsolu = 2;
  st::NUMPAR(3) = st::NUMPAR(4) = 1;
  st::SOLUC(3, 1) = 0.125f;
  st::SOLUC(3, 2) = 0.25f;
  st::SOLUC(4, 1) = 0.375f;
  st::SOLUC(4, 2) = 0.5f;
  se::Write_Solution_Pcr(1);
  const auto l2 = lines_of(slurp("job.so2"));
  // File 2 takes its values from the second column: 0.25 for number 3 here and 0.5 for number 4 in
  // the other phase.
  EXPECT_TRUE(has_line(l2, "Fe1    FE      0.25000  0.00000  0.00000  0.00000  0.00000   0   0   0"));
  EXPECT_TRUE(has_line(l2, "O1     O       0.00000  0.50000  0.00000  0.00000  0.00000   0   0   0"));
  // Although the second file holds solution 2, the tables are left with solution 1 after the call,
  // not with the last solution written.
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.125f);
  EXPECT_FLOAT_EQ(st::xl(2, 2), 0.375f);
  // A file that cannot be opened: a line naming it, the next one written.
  std::filesystem::remove("job.so2");
  // A folder of the same name makes the open fail. The file from the first call had to be removed
  // first to make room for it.
  std::filesystem::create_directory("job.so2");
  // Removed so that finding it again proves the second call wrote it in spite of the failure on
  // job.so2.
  std::filesystem::remove("job.so1");
  test_support::clear_captured();
  se::Write_Solution_Pcr(1);
  EXPECT_TRUE(exists("job.so1"));
  bool named = false;
  // Looks for the file name in any captured line, leaving the wording of the message free.
  // Clearing the capture beforehand limits the search to the second call.
  for (const auto& x : test_support::captured().lines) named |= x.find("job.so2") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
