// The symmetry-mode block of a phase: mode tables, amplitude flags,
// amplitude limits and amplitudes as further parameters of the phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state/phase_symmetry.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

// Feeds short mode blocks to Read_PCR_Modes and checks the return code, the error texts and the
// phase state left in st. Each test builds its text, runs it through modes(), then looks at the
// mode tables, amplitude flags, limits and phase parameters. SetUp starts from small_job() and
// then sets two phases with Jbt -6, the kind whose block has M_MODES and MA_MODES parts; tests
// that leave those parts out first set Jbt(1) to 6. State in st outlives a call to modes(), so the
// order of calls within a test matters: phase 1 has to be read before phase 2, because it sizes
// the tables.
class Pcr_Modes : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 2;
    st::Jbt(1) = st::Jbt(2) = -6;
  }
  int modes(const std::string& text, int iph = 1) {
    // The result is 0 for a block that was read, 100 when its content is rejected and -1 when the
    // text ends too early. The file name must be the one next_line() opens.
    return read_block("modes.pcr", text, [&] { engine::pcr::Read_PCR_Modes(iph); });
  }
  // The last line read by the reader of the PCR file that comes next.
  std::string next_line() {
    std::string line;
    plat::io::open(
        engine::pcr::PCR_UNIT,
        {.file = "modes.pcr", .status = plat::io::Status::Old, .action = plat::io::Action::Read});
    // Reads one record more than the reader counted, so line holds the first record left over.
    // With a count of 7 the loop runs eight times and returns the eighth line.
    for (int i = 0; i <= qs::Format_Line_Count; ++i)
      plat::io::read_record(engine::pcr::PCR_UNIT, line);
    plat::io::close(engine::pcr::PCR_UNIT);
    return line;
  }
};

// t counts the amplitudes of a phase from 1, while value() and code() below take a parameter slot.
// Amplitude t sits in slot 97 + t, so name(1, 3) belongs with value(1, 100).
std::string name(int iph, int t) { return std::string(plat::trimmed(st::Furth_Name(iph, t))); }
float value(int iph, int slot) { return st::Phase_Param(iph, slot, 1); }
float code(int iph, int slot) { return st::Phase_Param_Mult(iph, slot, 1); }

// A block of one vector mode and n displacement amplitudes (Jbt 6).
std::string amplitude_block(const std::string& a_modes_line, int n) {
  std::string s = "V_MODES 1\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\n" + a_modes_line + "\n";
  for (int j = 1; j <= n; ++j) s += "A" + std::to_string(j) + " 0.0 0.0\n";
  return s;
}

// The order of the parts matters: vector, magnetic and occupational modes, then their amplitudes
// in the order displacement, magnetic, occupational. Comment lines may stand between them. Each
// amplitude line gives a name, a value and a code.
const std::string FULL_BLOCK =
    "V_MODES   2\n"
    "! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff\n"
    "   1  Fe1     GM1+               0.1       0.0       0.0        1.0\n"
    "   2  O1      GM4-               0.0       0.2       0.0        0.5\n"
    "M_MODES   1\n"
    "! Nm  Atm     Irrep               Mx        My        Mz         Coeff\n"
    "   1  Fe1     mGM2+              1.0       0.0       0.0        1.0\n"
    "! occupational modes\n"
    "O_MODES 1\n"
    "! No  Atm     Irrep          Occ_funct\n"
    "   1  O1      GM1+           0.5\n"
    "A_MODES   2   1   0\n"
    "Max_Amplitude 1.5\n"
    "A1_GM1+     0.10  11.0\n"
    "A2_GM4-    -0.20   0.0\n"
    "MA_MODES  1\n"
    "MAX_AMPLITUDE   3.0\n"
    "MA1_mGM2+   1.50  21.00\n"
    "! occupational amplitudes\n"
    "OA_MODES  1\n"
    "OA1_GM1+    0.30  31.00\n";

TEST_F(Pcr_Modes, FullBlockOfAMagneticPhase) {
  ASSERT_EQ(modes(FULL_BLOCK), 0) << testing::PrintToString(errors());
  EXPECT_TRUE(st::Modes_Present);
  EXPECT_EQ(st::N_vector_modes(1), 2);
  // Stops the test here if the table has the wrong size, since element (2, 1) is read below. The
  // first extent is the mode count of phase 1, the second the number of phases.
  ASSERT_EQ(st::Vector_Modes.extent(1), 2);
  EXPECT_EQ(st::Vector_Modes.extent(2), 2);
  const auto& v = st::Vector_Modes(2, 1);
  EXPECT_EQ(v.Nm, 2);
  // Atm keeps its trailing blanks up to six characters, so the padded text is compared.
  EXPECT_EQ(v.Atm, "O1    ");
  EXPECT_EQ(std::string(plat::trimmed(v.Irrep)), "GM4-");
  EXPECT_FLOAT_EQ(v.V(2), 0.2f);
  EXPECT_FLOAT_EQ(v.Coeff, 0.5f);
  EXPECT_EQ(st::N_magnetic_modes(1), 1);
  EXPECT_FLOAT_EQ(st::Magnetic_Modes(1, 1).V(1), 1.0f);
  EXPECT_EQ(std::string(plat::trimmed(st::Magnetic_Modes(1, 1).Irrep)), "mGM2+");
  EXPECT_EQ(st::N_scalar_modes(1), 1);
  EXPECT_FLOAT_EQ(st::Scalar_Modes(1, 1).Occ_funct, 0.5f);

  // Displacement, magnetic and occupational amplitudes in slots 98 on.
  EXPECT_EQ(st::N_amplitudes(1), 2);
  EXPECT_EQ(st::Amplitude_Flags(1, 1), 1);
  EXPECT_EQ(st::Amplitude_Flags(2, 1), 0);
  EXPECT_EQ(st::Furth(1), 4);
  // Two displacement, one magnetic and one occupational amplitude make four, and 97 + 4 = 101.
  EXPECT_EQ(st::Phase_Last_Slot(1), 101);
  EXPECT_EQ(name(1, 1), "A1_GM1+");
  EXPECT_FLOAT_EQ(value(1, 98), 0.10f);
  EXPECT_FLOAT_EQ(code(1, 98), 11.0f);
  EXPECT_FLOAT_EQ(value(1, 99), -0.20f);
  EXPECT_EQ(name(1, 3), "MA1_mGM2+");
  EXPECT_FLOAT_EQ(value(1, 100), 1.5f);
  EXPECT_FLOAT_EQ(code(1, 100), 21.0f);
  EXPECT_EQ(name(1, 4), "OA1_GM1+");
  EXPECT_FLOAT_EQ(value(1, 101), 0.3f);
  EXPECT_FLOAT_EQ(code(1, 101), 31.0f);
  EXPECT_TRUE(st::Magnetic_Amplitudes_Refined(1));
  EXPECT_TRUE(st::Occupational_Amplitudes_Refined(1));
  // The limits, the keyword in any case.
  EXPECT_TRUE(st::Max_Amplitude_Given(1));
  EXPECT_FLOAT_EQ(st::Max_Amplitude(1), 1.5f);
  EXPECT_TRUE(st::Max_Magnetic_Amplitude_Given(1));
  EXPECT_FLOAT_EQ(st::Max_Magnetic_Amplitude(1), 3.0f);
  // Comment lines count too: all 21 lines of the block are consumed.
  EXPECT_EQ(qs::Format_Line_Count, 21);
}

TEST_F(Pcr_Modes, AmplitudeFlags) {
  struct Case {
    std::string line;
    int n;
    std::vector<int> flags;
  };
  // A first value equal to the amplitude count sets all flags to 1, and its negative sets them to
  // 0. In "12 3 4 -7 9" the 3 announces three numbers: 4 and 9 get 1, -7 gives amplitude 7 a 0,
  // and the rest stay -1. A line without values acts as -3, which for three amplitudes is the
  // negative of the count, so "A_MODES 3" gives 0 where "A_MODES 5" gives -1.
  const Case cases[] = {
      {"A_MODES 12 12", 12, std::vector<int>(12, 1)},
      {"A_MODES 12 -12", 12, std::vector<int>(12, 0)},
      {"A_MODES 12 -3", 12, std::vector<int>(12, -1)},
      {"A_MODES 12 3 4 -7 9", 12, {-1, -1, -1, 1, -1, -1, 0, -1, 1, -1, -1, -1}},
      {"A_MODES 2 1 0", 2, {1, 0}},
      {"A_MODES 5", 5, std::vector<int>(5, -1)},
      {"A_MODES 3", 3, std::vector<int>(3, 0)},
      {"A_MODES 4 -5", 4, std::vector<int>(4, -1)},
  };
  st::Jbt(1) = 6;
  // The cases share one job without a reset between them, so they also show that each read starts
  // afresh: after "12 -3" has filled the whole table with -1, flag 13 is back to 0 in the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(modes(amplitude_block(c.line, c.n)), 0) << testing::PrintToString(errors());
    std::vector<int> flags;
    for (int k = 1; k <= c.n; ++k) flags.push_back(st::Amplitude_Flags(k, 1));
    EXPECT_EQ(flags, c.flags);
    // A first value of -3 (given, or put in for a line without values)
    // sets every flag of the table.
    const bool all = c.line == "A_MODES 12 -3" || c.line == "A_MODES 5";
    EXPECT_EQ(st::Amplitude_Flags(c.n + 1, 1), all ? -1 : 0);
    EXPECT_EQ(st::Furth(1), c.n);
  }
  // A number after the first value that names no amplitude.
  EXPECT_EQ(modes(amplitude_block("A_MODES 4 2 1 5", 4)), 0);
  EXPECT_EQ(modes(amplitude_block("A_MODES 4 3 1 5 2", 4)), 100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{" Wrong amplitude number in the A_MODES line:      5 "
                                     "Number of amplitudes:      4"});
  EXPECT_EQ(modes(amplitude_block("A_MODES 831", 0)), 100);
  EXPECT_EQ(errors(),
            std::vector<std::string>{" Too many displacement amplitudes ! Maximum number:    830"});
  EXPECT_EQ(modes(amplitude_block("A_MODES -1", 0)), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Number of amplitudes below ZERO !"});
}

TEST_F(Pcr_Modes, LimitLines) {
  st::Jbt(1) = 6;
  // No limit line: the next line is the first amplitude.
  ASSERT_EQ(modes("V_MODES 1\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\nA_MODES 1\nA1 0.25 11.0\n"), 0);
  EXPECT_FALSE(st::Max_Amplitude_Given(1));
  EXPECT_FLOAT_EQ(st::Max_Amplitude(1), 2.0f);
  EXPECT_FLOAT_EQ(value(1, 98), 0.25f);
  EXPECT_EQ(qs::Format_Line_Count, 4);
  // A value that cannot be read is 2.0.
  st::Max_Amplitude(1) = 7.0f;
  ASSERT_EQ(
      modes(
          "V_MODES 1\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\nA_MODES 1\n  max_Amplitude  x\nA1 0.25 11.0\n"),
      0);
  EXPECT_TRUE(st::Max_Amplitude_Given(1));
  EXPECT_FLOAT_EQ(st::Max_Amplitude(1), 2.0f);
  EXPECT_EQ(qs::Format_Line_Count, 5);
}

TEST_F(Pcr_Modes, OptionalBlocksLeaveTheirLinesToTheNextReader) {
  st::Jbt(1) = 6;
  // No O_MODES line: the A_MODES line is read next.
  ASSERT_EQ(modes(amplitude_block("A_MODES 1", 1) + "next line\n"), 0);
  EXPECT_EQ(st::N_scalar_modes(1), 0);
  EXPECT_EQ(qs::Format_Line_Count, 4);
  // Occupational modes without their amplitude line: the line after the
  // amplitudes is not the reader's.
  ASSERT_EQ(modes("V_MODES 1\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\nO_MODES 1\n 1 O1 GM1+ 0.5\nA_MODES 1\n"
                  "A1 0.0 0.0\n! comment\n  1.0 2.0 3.0\n"),
            0);
  EXPECT_EQ(st::N_scalar_modes(1), 1);
  EXPECT_EQ(st::N_occupational_amplitudes(1), 0);
  // The comment line is the seventh line: it is consumed while looking for the occupational
  // amplitudes, but the data line after it is left.
  EXPECT_EQ(qs::Format_Line_Count, 7);
  EXPECT_EQ(next_line(), "  1.0 2.0 3.0");
}

TEST_F(Pcr_Modes, LaterPhasesHaveNoMoreModesThanTheFirst) {
  ASSERT_EQ(modes(FULL_BLOCK), 0);
  const std::string three =
      "V_MODES 3\n 1 A 1 0 0 0 1\n 2 B 1 0 0 0 1\n 3 C 1 0 0 0 1\nM_MODES 0\nA_MODES 0\nMA_MODES "
      "0\n";
  // Phase 1 sized the vector table for two modes, so three do not fit.
  EXPECT_EQ(modes(three, 2), 100);
  EXPECT_EQ(errors(),
            (std::vector<std::string>{
                " Allocation problem: The first phase must have the highest number of modes!",
                " Change the order of phases in order to have N_vector_modes(Phase-1) > "
                "N_vector_modes(Phase-n)"}));
  // One vector mode fits, but two magnetic modes exceed the single one of phase 1. The limit holds
  // for each kind of mode separately.
  const std::string one =
      "V_MODES 1\n 1 A 1 0.5 0 0 1\nM_MODES 2\n 1 A 1 0 0 0 1\n 2 A 1 0 0 0 1\n";
  EXPECT_EQ(modes(one, 2), 100);
  EXPECT_EQ(errors().size(), 2u);
  ASSERT_EQ(modes("V_MODES 1\n 1 A 1 0.5 0 0 1\nM_MODES 0\nA_MODES 0\nMA_MODES 0\n", 2), 0)
      << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(st::Vector_Modes(1, 2).V(1), 0.5f);
  // Phase 2 keeps the magnetic limit's default, phase 1 its own.
  EXPECT_FALSE(st::Max_Magnetic_Amplitude_Given(2));
  // Reading phase 2 with fewer modes leaves the second mode of phase 1 as it was.
  EXPECT_FLOAT_EQ(st::Vector_Modes(2, 1).V(2), 0.2f);
}

TEST_F(Pcr_Modes, ReadingErrors) {
  st::Jbt(1) = 6;
  EXPECT_EQ(modes("V_MODES 0\n"), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Number of vector modes equal to ZERO !"});
  // The count promises two modes but the text ends after one. The message names the item being
  // read at that point, here number 2. Only the last error is compared in the cases that run out
  // of text.
  EXPECT_EQ(modes("V_MODES 2\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\n"), -1);
  EXPECT_EQ(errors().back(),
            " Is the number of given polarisation vectors correct? Reading pol.vec. #      2");
  EXPECT_EQ(modes(amplitude_block("A_MODES 3", 2)), -1);
  EXPECT_EQ(errors().back(),
            " Is the number of given amplitudes correct? Reading amplitude #      3");
  EXPECT_EQ(modes("V_MODES 1\n 1 Fe1 GM1+ 0.1 0.0 0.0 1.0\nO_MODES x\n"), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Error reading he number of scalar modes     0"});
}

TEST_F(Pcr_Modes, TooManyAmplitudes) {
  // 830 displacement amplitudes leave 873 slots for the magnetic ones.
  std::string s = "V_MODES 1\n 1 Fe1 GM1+ 0 0 0 1\nM_MODES 0\nA_MODES 830\n";
  for (int j = 1; j <= 830; ++j) s += "A 0 0\n";
  s += "MA_MODES 900\n";
  for (int j = 1; j <= 900; ++j) s += "M" + std::to_string(j) + " 0 0\n";
  EXPECT_EQ(modes(s), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Too many amplitudes ! Maximum number:   1703"});
  // The amplitudes that fit are stored before the error: 830 + 873 = 1703 is the last one. The
  // reader fails only on taking the 874th magnetic line, which is why the line count ends with
  // 874.
  EXPECT_EQ(name(1, 830 + 873), "M873");
  EXPECT_EQ(qs::Format_Line_Count, 4 + 830 + 1 + 874);
}

TEST_F(Pcr_Modes, EveryJobStartsWithoutModes) {
  ASSERT_EQ(modes(FULL_BLOCK), 0);
  // Starting a new job must release the tables as well as clear the counts, because the next phase
  // 1 may need other sizes.
  small_job();
  EXPECT_FALSE(st::Modes_Present);
  EXPECT_EQ(st::N_vector_modes(1), 0);
  EXPECT_EQ(st::N_magnetic_amplitudes(1), 0);
  EXPECT_FALSE(st::Vector_Modes.allocated());
  EXPECT_EQ(st::Amplitude_Flags(1, 1), 0);
  EXPECT_TRUE(plat::is_blank(st::Furth_Name(1, 1)));
  // The next job sizes the tables by its own first phase; a phase 1 that is
  // not magnetic numbers its occupational amplitudes right after the
  // displacement ones.
  st::Nph = 3;
  st::Jbt(1) = 6;
  ASSERT_EQ(modes("V_MODES 1\n 1 A 1 0 0 0 1\nO_MODES 1\n 1 O1 GM1+ 0.5\nA_MODES 1\nA1 0 0\n"
                  "OA_MODES 1\nOA1 0.5 0.0\n"),
            0);
  EXPECT_EQ(st::Vector_Modes.extent(1), 1);
  EXPECT_EQ(st::Vector_Modes.extent(2), 3);
  EXPECT_EQ(name(1, 2), "OA1");
  EXPECT_FLOAT_EQ(value(1, 99), 0.5f);
  // The amplitude has a value of 0.5 but a code of 0.0, and it is the code that makes it refined;
  // in the full block the code 31.0 sets this flag.
  EXPECT_FALSE(st::Occupational_Amplitudes_Refined(1));
  EXPECT_EQ(st::Phase_Last_Slot(1), 99);
}

}  // namespace
