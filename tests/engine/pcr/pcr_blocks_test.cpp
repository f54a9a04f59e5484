// Block 13 of the PCR file read on its own: the refined-parameter count, the
// pattern blocks, the job-level blocks after the phases; and the
// single-crystal and Laue data sets read as part of a whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/state/job_tables.h"
#include "engine/state/work_arrays.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

// The job state is set by the test; the file holds block 13 only.
class Pcr_Blocks : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 0;
    st::Job(1) = 0;
    st::Uni(1) = 0;
    st::Res(1) = 0;
    st::Nba(1) = 0;
    st::Nba_Sign(1) = 1;
    st::Integrated_Pattern(1) = false;
    st::Vary_Flag(1) = st::Fix_Flag(1) = false;
  }
  int block(const std::string& text) {
    return read_block("block.pcr", text, [] { engine::pcr::Read_PCR_Patterns(); });
  }
  static void vary(const std::string& line) {
    plat::assign(st::Vary_Line(1), line);
    st::Vary_Flag(1) = true;
  }
  static void fix(const std::string& line) {
    plat::assign(st::Fix_Line(1), line);
    st::Fix_Flag(1) = true;
  }
  static float code(int slot) { return st::Pattern_Param_Mult(slot, 1); }
  static float value(int slot) { return st::Pattern_Param(slot, 1); }
};

const std::string ZERO_SIX = "  0.0 0.0 0.0 0.0 0.0 0.0\n";

TEST_F(Pcr_Blocks, TimeOfFlightBankAngle) {
  struct Case {
    std::string instrument;
    float slot9, bank, dtt1;
    int more;
  } cases[] = {
      {"  1.0 0.0  7000.0 0.0  -1.0 0.0  145.0 0.0  0", 1.9074339f, 145.0f, 7000.0f, 0},
      {"  1.0 0.0  7000.0 0.0  -1.0 0.0  1.9 0.0  0", 1.9f, 143.610255f, 7000.0f, 0},
      // Eight fields: MORE stays 0 and the last field, a code word, is reset.
      {"  1.0 0.0  7000.0 0.0  -1.0 0.0  145.0  31.0", 1.9074339f, 145.0f, 7000.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instrument);
    st::Uni(1) = 1;
    st::Npr(1) = 9;
    st::Dtt1_i(1) = 0.0f;
    ASSERT_EQ(block("  0\n" + c.instrument + "\n" + ZERO_SIX + ZERO_SIX), 0);
    EXPECT_NEAR(value(9), c.slot9, 2e-6);
    EXPECT_NEAR(st::Bank_2Theta(1), c.bank, 2e-4);
    EXPECT_FLOAT_EQ(code(9), 0.0f);
    EXPECT_EQ(st::MORE(1), c.more);
    EXPECT_FLOAT_EQ(st::Dtt1_Total(1), c.dtt1);
  }
  // Energy without a resolution file: StE1 from the bank angle, 12.398419 / 1.5.
  st::Uni(1) = 2;
  ASSERT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.5 0.0  0\n" + ZERO_SIX + ZERO_SIX), 0);
  EXPECT_NEAR(value(2), 8.2656127f, 1e-5);
  EXPECT_NEAR(st::Dtt1_Total(1), 8.2656127f, 1e-5);
}

TEST_F(Pcr_Blocks, ThermalNeutronLinesWithWords) {
  st::Uni(1) = 1;
  st::Npr(1) = 10;
  st::Dtt1t_i(1) = 100.0f;
  vary("VARY Zt width");
  fix("FIX width");
  ASSERT_EQ(block("  0\n  1.0 0.0  7000.0 0.0  -1.0 0.0  145.0 0.0  0\n"
                  "  5.0 6.0 7.0 8.0 9.0\n  0.0 0.0 0.0 0.0 0.0\n" +
                  ZERO_SIX + ZERO_SIX),
            0);
  EXPECT_FLOAT_EQ(value(8), 9.0f);
  EXPECT_FLOAT_EQ(code(4), 1.0f);
  EXPECT_FLOAT_EQ(code(8), 0.0f);  // VARY first, then FIX
  EXPECT_FLOAT_EQ(st::Dtt1t_Total(1), 106.0f);
}

TEST_F(Pcr_Blocks, RefinedCountOfACalculatedPattern) {
  st::Job(1) = -2;
  ASSERT_EQ(block("  12\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" + ZERO_SIX + ZERO_SIX), 0);
  EXPECT_EQ(st::N_Refined, 0);
  st::Job(1) = 4;
  ASSERT_EQ(block("  12\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" + ZERO_SIX + ZERO_SIX), 0);
  EXPECT_EQ(st::N_Refined, 12);
}

TEST_F(Pcr_Blocks, MicroabsorptionAndAdditionalBackgrounds) {
  vary("VARY P0 Tau add_back");
  fix("FIX Microabs");
  ASSERT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  3\n"
                  "  1.0 0.0  2.0 0.0  3.0 0.0\n"
                  "  2  5.0 6.0\n  0.0 21.0\n"
                  "! Codes of files containing additional background profiles\n"
                  "  bk1 bk2\n" +
                  ZERO_SIX + ZERO_SIX),
            0);
  EXPECT_FLOAT_EQ(value(11), 2.0f);
  for (int s : {10, 11, 12}) EXPECT_FLOAT_EQ(code(s), 0.0f) << s;
  EXPECT_EQ(st::Add_Back_Count(1), 2);
  EXPECT_FLOAT_EQ(value(292), 6.0f);
  EXPECT_FLOAT_EQ(code(291), 1.0f);
  EXPECT_FLOAT_EQ(code(292), 21.0f);
  EXPECT_EQ(plat::trimmed(st::Add_Back_File(2, 1)), "bk2");
  // Without the "Codes" comment the files stay blank and the background
  // line is read next.
  ASSERT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  2\n"
                  "  1  5.0\n  0.0\n  7.0 0 0 0 0 0\n" + ZERO_SIX),
            0);
  EXPECT_TRUE(plat::is_blank(st::Add_Back_File(1, 1)));
  EXPECT_FLOAT_EQ(value(14), 7.0f);
  // More than ten profiles: nothing beyond slot 300 is written.
  EXPECT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  2\n  11 1 2 3 4 5 6 7 8 9 10\n"),
            100);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "  Too many profiles contributing to background of pattern#            1"}));
}

TEST_F(Pcr_Blocks, BackgroundModels) {
  const std::string head = "  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n";
  const std::string vals = "  1 2 3 4 5 6\n", codes = "  0 0 0 0 0 0\n";
  // Fourier cosine series with twelve coefficients: the comment after them
  // is consumed as the end of the background, the limits follow.
  st::Nba(1) = 4;
  st::Nba_Sign(1) = -1;
  st::Nre = 1;
  st::N_Refined = 5;
  ASSERT_EQ(block(head + vals + codes + vals + codes + "! Limits\n  3  0.5 1.5  0.1  0  name\n"), 0)
      << testing::PrintToString(errors());
  EXPECT_FLOAT_EQ(value(25), 6.0f);
  EXPECT_EQ(st::ILI(1), 3);
  // With eighteen.
  ASSERT_EQ(block(head + vals + codes + vals + codes + "  7 8 9 10 11 12\n" + codes +
                  "! Limits\n  3  0.5 1.5  0.1  0  name\n"),
            0);
  EXPECT_FLOAT_EQ(value(31), 12.0f);
  // Chebychev: the second look-ahead comes whether or not the first group was there.
  st::Nba(1) = 5;
  st::Pattern_Param.fill(0.0f);
  ASSERT_EQ(block(head + vals + codes + vals + codes + "! none\n  9 9 9 9 9 9\n" + codes +
                  "  3  0.5 1.5  0.1  0  name\n"),
            0);
  EXPECT_FLOAT_EQ(value(26), 0.0f);
  EXPECT_FLOAT_EQ(value(32), 9.0f);
  // Debye-like: the six values of slots 32 to 37 below 1.0E-5 become 1.
  st::Nba(1) = 1;
  st::Nre = 0;
  ASSERT_EQ(block(head + vals + codes + vals + codes + "  0 2 0 4 1.0E-6 0\n" + codes), 0);
  EXPECT_FLOAT_EQ(value(32), 1.0f);
  EXPECT_FLOAT_EQ(value(33), 2.0f);
  EXPECT_FLOAT_EQ(value(36), 1.0f);
  // From a file: four transformation coefficients, the first not below 1.0E-10.
  st::Nba_Sign(1) = 1;
  ASSERT_EQ(block(head + "  0.0 2 3 4\n  0 0 0 0\n"), 0);
  EXPECT_FLOAT_EQ(value(14), 1.0f);
  EXPECT_FLOAT_EQ(value(17), 4.0f);
  // Fourier filtering: one window value.
  st::Nba(1) = 2;
  st::Nba_Sign(1) = -1;
  ASSERT_EQ(block(head + "  250.0    Window for Fourier filtering\n"), 0);
  EXPECT_FLOAT_EQ(st::Fourier_Window(1), 250.0f);
}

TEST_F(Pcr_Blocks, BackWordsMarkTheBackgroundCodes) {
  const std::string text = "  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" + ZERO_SIX +
                           "  0.0 0.0 21.0 0.0 0.0 0.0\n";
  struct Case {
    std::string vary_line, fix_line;
    float c14, c16, c19, c20;
  } cases[] = {
      {"VARY back_6", "", 1, 21, 1, 0},
      {"VARY back_", "", 0, 21, 0, 0},     // no count: nothing
      {"VARY back_2", "FIX back_3", 0, 0, 0, 0},
      {"VARY back_287", "", 1, 21, 1, 1},  // up to the last slot of the pattern
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vary_line + " / " + c.fix_line);
    st::Vary_Flag(1) = st::Fix_Flag(1) = false;
    vary(c.vary_line);
    if (!c.fix_line.empty()) fix(c.fix_line);
    st::Pattern_Param_Mult.fill(0.0f);
    ASSERT_EQ(block(text), 0);
    EXPECT_FLOAT_EQ(code(14), c.c14);
    EXPECT_FLOAT_EQ(code(16), c.c16);
    EXPECT_FLOAT_EQ(code(19), c.c19);
    EXPECT_FLOAT_EQ(code(20), c.c20);
  }
  EXPECT_FLOAT_EQ(code(300), 1.0f);
  // A count beyond the pattern's slots.
  fix("FIX back_288");
  EXPECT_EQ(block(text), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "         Number of background codes after back_:  288",
                          " Maximum number of background codes after back_:  287",
                          " Too many background codes in the VARY/FIX line of pattern#   1"}));
}

// ---- Limits, search controls, restraints -----------------------------------------------------

TEST_F(Pcr_Blocks, LimitLines) {
  st::Cry = 0;
  st::Nre = 3;
  const std::string lines = "  0\n"
                            "  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" +
                            ZERO_SIX + ZERO_SIX +
                            "! Limits for selected parameters :\n"
                            "   4   0.1  0.9  -0.5  1  Zero\n"
                            "   9   1.0  2.0   0.2  0  ScaleFactor\n"
                            "   2  -1.0  1.0   0.0  0  b\n";
  st::N_Refined = 0;
  ASSERT_EQ(block(lines), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::N_Refined, 0);
  EXPECT_EQ(st::ILI(2), 9);
  EXPECT_FLOAT_EQ(st::VLIM1(9), 1.0f);
  EXPECT_FLOAT_EQ(st::VLIM2(4), 0.9f);
  EXPECT_FLOAT_EQ(st::DVX(1), 0.5f);
  EXPECT_FLOAT_EQ(st::VX(1), 1.0f);
  EXPECT_FLOAT_EQ(st::VX(2), 0.0f);
  EXPECT_EQ(st::JPOUT(1), 1);
  EXPECT_EQ(st::NUMPAR(2), 1);
  EXPECT_EQ(st::NUMPAR(3), 0);
  EXPECT_EQ(plat::trimmed(st::NAMPAR(9)), "ScaleFac");  // eight characters are read
  // A parameter number outside the parameter table is refused.
  st::Nre = 1;
  EXPECT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" + ZERO_SIX + ZERO_SIX +
                  "  51   0.1  0.9  0.5  1  x\n"),
            100);
  EXPECT_EQ(errors()[0], " Wrong parameter number in a limit line:     51");
  st::Nre = 51;
  EXPECT_EQ(block("  0\n  0.0 0.0  0.0 0.0  0.0 0.0  1.54 0.0  0\n" + ZERO_SIX + ZERO_SIX), 100);
  EXPECT_EQ(errors().back(), " Too many parameters with limits");
}

TEST_F(Pcr_Blocks, AnnealingAndMonteCarloControls) {
  st::Cry = 3;
  st::Nre = 2;
  st::Isy(1) = -2;
  st::Ipr(1) = 0;
  ASSERT_EQ(block("  7\n"
                  "   4   0.1  0.9  0.5  1  a\n"
                  "  12   0.1  0.9  0.5  1  b\n"
                  "  10.0  0.9  -0.1  30  5  1  1234\n"
                  "  100  3  150  1  0\n"
                  "  0  3  0  0  0\n"
                  "  1 -1  1  9  9\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::N_Refined, 12);
  EXPECT_FLOAT_EQ(st::Accept, 0.1f);
  EXPECT_TRUE(st::Accept_Negative);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(st::Seed_Array(i), 1234);
  EXPECT_EQ(st::Num_Ref, 150);
  EXPECT_EQ(st::Var_Real_Imag, 3);
  EXPECT_EQ(st::Switch_Coef(2), -1);
  EXPECT_EQ(st::Switch_Coef(4), 0);  // only three coefficients
  st::Cry = 2;
  st::Nre = 0;
  ASSERT_EQ(block("  7\n  50  2  100  1\n"), 0);
  EXPECT_EQ(st::N_Refined, 0);
  EXPECT_EQ(st::NCyclM, 50);
  st::Cry = 4;
  ASSERT_EQ(block("  7\n  0.84  1  0  1.0 -1.0  1\n 1 0 0\n 0 2 0\n 0 0 3\n"), 0);
  EXPECT_EQ(st::N_Refined, 0);
  EXPECT_FLOAT_EQ(st::SX_Lambda, 0.84f);
  EXPECT_FLOAT_EQ(st::UB_matrix(2, 2), 2.0f);
  EXPECT_TRUE(st::UB_Given);
}

TEST_F(Pcr_Blocks, LinearRestraints) {
  st::Cry = 1;
  st::NLI = 2;
  ASSERT_EQ(block("  0\n"
                  "!  Set of   2 linear restraints:\n"
                  "  Sum1  3  1.0  0.01          -> Current calculated value: 0.99\n"
                  "  1.0  4  1.0  5  -1.0  6  9.0  7\n"
                  "  Sum2  1  0.0  0.1\n"
                  "  2.0  8\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(plat::trimmed(st::Lin_Restr_Name(1)), "Sum1");
  EXPECT_EQ(st::Lin_Restr_Count(1), 3);
  EXPECT_FLOAT_EQ(st::Lin_Restr_Coef(3, 1), -1.0f);
  EXPECT_EQ(st::Lin_Restr_Param(3, 1), 6);
  EXPECT_EQ(st::Lin_Restr_Param(4, 1), 0);  // the fourth pair is not a term
  EXPECT_EQ(st::Lin_Restr_Param(1, 2), 8);
  // A line that cannot be read.
  // A line that cannot be read: the reader's report of the field, with the
  // file and the line.
  EXPECT_EQ(block("  0\n  Sum1  3  1.0  0.01\n  1.0  x\n"), 100);
  EXPECT_EQ(errors().front(), " FindFMT: invalid character in a numeric field !");
  EXPECT_EQ(errors().at(3), " => Line 3 of the PCR file block.pcr");
  EXPECT_EQ(errors().back(), " => Please check your input file at line:      3 !");
  // A value beyond single precision, and the end of the file inside a set.
  EXPECT_EQ(block("  0\n  Sum1  3  1.0  1e39\n"), 100);
  EXPECT_EQ(errors().at(3), " => Line 2, column 17 of the file block.pcr: '1e39' lies beyond the range of single precision");
  EXPECT_EQ(block("  0\n  Sum1  3  1.0  0.01\n"), 100);
  EXPECT_EQ(errors().back(), "  Error reading the           2  linear restraints#");
  const std::vector<std::string> eof = errors();
  EXPECT_NE(std::find(eof.begin(), eof.end(), " => NLI = 2 (linear restraints): the PCR file block.pcr ends at line 2"),
            eof.end());
  // Counts beyond the tables.
  EXPECT_EQ(block("  0\n  Sum1  11  1.0  0.01\n"), 100);
  EXPECT_EQ(errors().back(), " Too many terms in a linear restraint");
  st::NLI = 31;
  EXPECT_EQ(block("  0\n"), 100);
  EXPECT_EQ(errors().back(), " Too many linear restraints");
}

// ---- Single-crystal and Laue data sets, in a whole file -----------------------------------

std::string laue_job(const std::string& block_lines) {
  return "Laue job\n"
         "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0  10   0   0   0\n"
         "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0\n" +
         block_lines +
         "  1  0.1  1.0 1.0 1.0 1.0\n"
         "  0   !Number of refined parameters\n";
}

TEST_F(Pcr_Blocks, LaueDataSets) {
  put("set1.int", "");
  put("set2.int", "");
  const int rc = read(laue_job("!Laue_Sets   Inc_Spect. Abs_Model  Det_Eff ...\n"
                                 "  2  4  2  1  0.05  0.8  0.0\n"
                                 "!   List of Intensity files:\n"
                                 "  set1.int\n"
                                 "# another\n"
                                 "set2.int\n"
                                 "VARY eff_20 flux_3 multiphase\n"
                                 "FIX flux_2\n"
                                 "  0.5  10.0  0.0\n  1.0  20.0  0.0\n  1.5  30.0  21.0\n  2.5  40.0  0.0\n"
                                 "  1 2 3 4 5 6\n  0 0 0 0 0 31\n"
                                 "  1 2 3 4 5 6\n  7 8 9 10 11 12\n"));
  // One phase is read for an integrated-intensity job: the file ends before
  // its name line.
  EXPECT_EQ(rc, 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "  Error reading the phase name in PCR file. Phase:            1"}));
  EXPECT_EQ(st::Cry, 1);
  EXPECT_EQ(st::Laue_Sets(1), 2);
  EXPECT_FLOAT_EQ(st::Delta_Stl(1), 0.01f);
  EXPECT_FLOAT_EQ(st::Thmin(1), 0.05f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 0.8f);
  ASSERT_EQ(st::Laue_File_Names(1).size(), 2u);
  EXPECT_EQ(plat::trimmed(st::Laue_File_Names(1)[1]), "set2.int");
  EXPECT_FLOAT_EQ(st::Lambda_min(1), 0.5f);
  EXPECT_FLOAT_EQ(st::Lambda_max(1), 2.5f);
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(3, 1), 1.5f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(44, 1), 40.0f);
  // flux_3 switches on 41 to 43 (43 keeps its 21), then FIX flux_2 fixes 42 on.
  EXPECT_FLOAT_EQ(code(41), 1.0f);
  EXPECT_FLOAT_EQ(code(42), 0.0f);
  EXPECT_FLOAT_EQ(code(43), 0.0f);
  EXPECT_FLOAT_EQ(value(18), 6.0f);
  EXPECT_FLOAT_EQ(code(18), 31.0f);
  // eff_20: only the first eleven detector coefficients.
  EXPECT_FLOAT_EQ(value(12), 12.0f);
  EXPECT_FLOAT_EQ(code(11), 1.0f);
  EXPECT_FLOAT_EQ(code(12), 0.0f);
  EXPECT_TRUE(st::Multiphase_Laue(1));
}

TEST_F(Pcr_Blocks, LaueAbsorptionWordsAndMissingFiles) {
  put("set1.int", "");
  st::Pattern_Param_Mult.fill(0.0f);
  read(laue_job("  1  0  1  0  0.05  0.8  0.1\n"
                "set1.int\n"
                "VARY abs_20\n"
                "FIX abs_3\n"
                "  1 2 3 4\n  0 0 0 0\n"
                "  1 1 1 1 1 1\n  1 1 1 1 1 1\n  1 1 1 1 1 1\n  1 1 1 1 1 1\n"));
  // abs_20 is held at 12: 17 to 28 and 29 to 40; FIX abs_3: 19 to 28 and 31 to 40.
  EXPECT_FLOAT_EQ(code(17), 1.0f);
  EXPECT_FLOAT_EQ(code(18), 1.0f);
  EXPECT_FLOAT_EQ(code(19), 0.0f);
  EXPECT_FLOAT_EQ(code(30), 1.0f);
  EXPECT_FLOAT_EQ(code(31), 0.0f);
  EXPECT_FLOAT_EQ(code(41), 0.0f);
  EXPECT_FLOAT_EQ(st::Delta_Stl(1), 0.1f);
  TearDown();
  SetUp();
  EXPECT_EQ(read(laue_job("  1  0  0  0  0.05  0.8  0.1\nnone.int\n")), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          " The LAUE reflection file: none.int does not exist! -> Pattern#  1"}));
}

}  // namespace
