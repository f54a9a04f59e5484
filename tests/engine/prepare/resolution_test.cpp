// The instrumental resolution file: its layouts and keywords, the widths of a
// reflection taken from it, and its echo.
#include "engine/prepare/resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace rp = engine::prepare;

// Drives the resolution-file reader through small files written in a work directory and checks
// what it leaves in the shared state tables. Each test sets the pattern's kind in Uni and Res,
// calls read(), and then inspects the tables directly, asks for the widths at one reflection, or
// compares the echo written to channel 7. State lasts through a whole test, so tests that read
// several files clear by hand the values they depend on. Channel 13 carries the resolution file
// and can stay open between two patterns.
class Resolution : public test_support::Work_Directory {
 protected:
  // Limits are set before the work arrays are allocated, and the reset follows the allocation. The
  // values assigned after it would be lost if they came earlier. Both patterns start with Res 1,
  // the analytic layout, and tests of tables or time of flight override it.
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(100, 10, 10, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Resol_File_Open = false;
    st::Echo_Unit = 0;
    st::Nph = 2;
    for (int p = 1; p <= 2; ++p) {
      st::Res(p) = 1;
      st::Uni(p) = 0;
      st::Job(p) = 0;
    }
    // Pattern 2 names another file, so that each read of pattern 1 opens the
    // file anew.
    plat::assign(st::Irf_File_Name(1), "inst.irf");
    plat::assign(st::Irf_File_Name(2), "other.irf");
  }
  // Closes both channels here because a test can leave them open, for instance when the reader
  // stops by an exception in the middle of a file.
  void TearDown() override {
    plat::io::close(13);
    plat::io::close(7);
    st::Resol_File_Open = false;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  // Writes the file and reads the block of pattern p.
  void read(const std::string& text, int p = 1) {
    // For pattern 2 the text is ignored and nothing is written: the reader takes the file named
    // for that pattern, which may be the one pattern 1 left open.
    if (p == 1) put("inst.irf", text);
    rp::Read_Resolution_File(p);
  }
  // Row q holds the six values of the q-th profile line of the block, in file order.
  static std::vector<float> uvw(int q, int p = 1) {
    std::vector<float> v;
    for (int k = 1; k <= 6; ++k) v.push_back(st::Resol_UVW(q, k, p));
    return v;
  }
};

TEST_F(Resolution, AnalyticWidthsAtAReflection) {
  read("Title line\n"
       "! comment\n"
       "WAVE 1.5406 1.5444 0.5\n"
       "0.01 -0.005 0.002 0.03 0.01 0\n");
  EXPECT_FALSE(st::Open_Error_Flag);
  EXPECT_EQ(plat::trimmed(st::Resol_Title), "Title line");
  EXPECT_TRUE(st::Resol_Wave_Given(1));
  EXPECT_FLOAT_EQ(st::Wavelength(2, 1), 1.5444f);
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), 0.5f);
  // No second profile line: row 2 copies row 1.
  EXPECT_EQ(uvw(2), uvw(1));
  // 2theta 60: tan 30 = 0.577350269, cos 30 = 0.866025404.
  const float t1 = std::tan(30.0f * 3.14159265f / 180.0f);
  // The third argument is the row of GGI and CCI that receives the result, here 3.
  rp::Resolution_At_Reflection(1, 1, 3, 60.0f, t1 * t1, t1, std::cos(30.0f * 3.14159265f / 180.0f));
  // U tan^2 + V tan + W = 0.01/3 - 0.005 * 0.57735 + 0.002 = 0.0024466.
  EXPECT_NEAR(st::GGI(3, 1), 0.0024466, 1e-7);
  // X tan + Y/cos + Z = 0.03 * 0.57735 + 0.01/0.866025 + 0 = 0.0288675.
  EXPECT_NEAR(st::CCI(3, 1), 0.0288675, 1e-7);
}

TEST_F(Resolution, ProfileLineSetsEveryPhase) {
  read("t\nPROF 5 0.5 0.01 0\n0.01 -0.005 0.002 0.03 0.01 0\n0.02 -0.005 0.002 0.03 0.01 0\n");
  EXPECT_EQ(st::Npr(1), 5);
  // The three numbers after the function number go to parameters 17, 15 and 16, in that order.
  for (int iph = 1; iph <= 2; ++iph) {
    EXPECT_FLOAT_EQ(st::Phase_Param(iph, 17, 1), 0.5f);
    EXPECT_FLOAT_EQ(st::Phase_Param(iph, 15, 1), 0.01f);
    EXPECT_FLOAT_EQ(st::Phase_Param(iph, 16, 1), 0.0f);
  }
  EXPECT_FLOAT_EQ(st::Resol_UVW(2, 1, 1), 0.02f);
  // Profile function 7 only sets Npr.
  read("t\nPROF 7 0.1 0.2 0.3\n0.01 -0.005 0.002 0.03 0.01 0\n");
  EXPECT_EQ(st::Npr(1), 7);
  // Nothing is reset between the two reads, so the 0.5 of the first file shows that the 0.1 of the
  // second was not stored.
  EXPECT_FLOAT_EQ(st::Phase_Param(1, 17, 1), 0.5f);
}

TEST_F(Resolution, KeywordsOfConstantWavelengthBlocks) {
  // The word after GEOM decides where its number goes: 0.9 after sync becomes Rpolarz, 12.5 after
  // trmf becomes PSD. The word is accepted in either case, as dsp and DSP show.
  struct Case {
    std::string line;
    int ilo;
    float rpolarz, psd;
    bool rpolarz_given;
  } cases[] = {
      {"GEOM sync 0.9", 3, 0.9f, 0.0f, true},
      {"GEOM trmf 12.5", 4, 0.0f, 12.5f, false},
      {"GEOM dsp", 1, 0.0f, 0.0f, false},
      {"GEOM DSP PSD 7.5", 1, 0.0f, 7.5f, false},
      {"GEOM deby", -2, 0.0f, 0.0f, false},
      {"RKK 0.8", 0, 0.8f, 0.0f, true},
      {"RKK x", 0, 0.0f, 0.0f, false},  // values that cannot be read: the line is ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Ilo, Rpolarz and PSD keep their values from one file to the next, so they are cleared here.
    // Resol_Rpolarz_Given is not: the false expected right after the sync case shows that the
    // reader clears it itself.
    st::Ilo(1) = 0;
    st::Rpolarz(1) = st::PSD(1) = 0.0f;
    read("t\n" + c.line + "\n1 2 3 4 5 6\n");
    EXPECT_EQ(st::Ilo(1), c.ilo);
    EXPECT_FLOAT_EQ(st::Rpolarz(1), c.rpolarz);
    EXPECT_FLOAT_EQ(st::PSD(1), c.psd);
    EXPECT_EQ(st::Resol_Rpolarz_Given(1), c.rpolarz_given);
  }
}

TEST_F(Resolution, JobKindAndNeutronCthm) {
  // The result depends on the job already set: neut turns 0 into 1 but leaves 3 alone, and xray
  // turns 1 into 0 but leaves 2 alone.
  struct Case {
    std::string word;
    int job_before, job_after;
  } cases[] = {{"NEUT", 3, 3}, {"neut", 0, 1}, {"neuc", 0, 3}, {"xray", 2, 2}, {"XRAY", 1, 0},
               {"crx", 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    st::Job(1) = c.job_before;
    // Differs from both possible results, 0 and 0.8, so an untouched Cthm would fail the check.
    st::Cthm(1) = 0.91f;
    read("t\nJOBT " + c.word + "\nCTHM 0.8\n1 2 3 4 5 6\n");
    EXPECT_EQ(st::Job(1), c.job_after);
    EXPECT_TRUE(st::Resol_Cthm_Given(1));
    // Neutrons end the block with Cthm 0, even after a CTHM line.
    EXPECT_FLOAT_EQ(st::Cthm(1), c.job_after == 1 || c.job_after == 3 ? 0.0f : 0.8f);
  }
}

TEST_F(Resolution, TableOfWidthsInterpolated) {
  st::Res(1) = 4;
  // Values run on across line ends: the second row, 40.0 0.3 0.03, is split over two lines. The
  // number of rows comes after the keyword lines.
  read("t\nWAVE 1.0 1.0 0.0\n3\n20.0 0.1 0.01 40.0 0.3\n0.03\n 60.0 0.5 0.05\n");
  ASSERT_FALSE(st::Open_Error_Flag) << plat::trimmed(st::Open_Error_Text);
  EXPECT_EQ(st::Resol_Table_Rows(1), 3);
  struct Case {
    float s, ggi, cci;
  } cases[] = {
      {10.0f, 0.01f, 0.01f},    // below the table: row 1
      {60.0f, 0.25f, 0.05f},    // last row
      {70.0f, 0.25f, 0.05f},
      {30.0f, 0.04f, 0.02f},    // mean of rows 1 and 2, squared after
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    rp::Resolution_At_Reflection(1, 1, 1, c.s, 0.0f, 0.0f, 1.0f);
    // The second column is a width and GGI its square. At 30 the mean width is (0.1 + 0.3)/2 =
    // 0.2, giving 0.04; averaging the squares would give 0.05.
    EXPECT_NEAR(st::GGI(1, 1), c.ggi, 1e-6);
    EXPECT_NEAR(st::CCI(1, 1), c.cci, 1e-6);
  }
  // Five columns: the asymmetry values too.
  st::Res(1) = 8;
  read("t\n2\n20 0.1 0.01 0.02 0.03\n40 0.3 0.03 0.04 0.05\n");
  rp::Resolution_At_Reflection(1, 1, 2, 30.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(st::GGI(2, 1), 0.04, 1e-6);
  // Columns four and five are averaged without squaring: (0.02 + 0.04)/2 = 0.03 here, and (0.03 +
  // 0.05)/2 = 0.04 for DL_I.
  EXPECT_NEAR(st::SL_I(2, 1), 0.03, 1e-6);
  EXPECT_NEAR(st::DL_I(2, 1), 0.04, 1e-6);
}

TEST_F(Resolution, TableFaults) {
  st::Res(1) = 4;
  // The first text has no rows after its count, so the limit of 400 must be tested before any row
  // is read. In the last one the second row lacks its third value, and only complete rows are
  // counted.
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {"t\n401\n", "a table of 401 rows (at most 400)"},
      {"t\n\n", "the number of rows of the table cannot be read (line 2)"},
      {"t\n2\n20 0.1 0.01\n40 0.3\n", "end of file after 1 of the 2 rows of the table (line 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared on each pass so that a true flag can only come from the file just read.
    st::Open_Error_Flag = false;
    read(c.text);
    EXPECT_TRUE(st::Open_Error_Flag);
    EXPECT_EQ(plat::trimmed(st::Open_Error_Text),
              "Error reading the Instrumental Resolution File: inst.irf: " + c.reason);
  }
  st::Open_Error_Flag = false;
  rp::Read_Resolution_File(81);
  EXPECT_EQ(plat::trimmed(st::Open_Error_Text),
            "The external instrumental function can be given only for  80 patterns!");
  st::Open_Error_Flag = false;
  // No file of this name is written in the work directory, so the opening itself fails.
  plat::assign(st::Irf_File_Name(1), "none.irf");
  rp::Read_Resolution_File(1);
  EXPECT_TRUE(st::Open_Error_Flag);
  EXPECT_EQ(plat::trimmed(st::Open_Error_Text), "Error opening Instrumental Resolution File: none.irf");
}

TEST_F(Resolution, TimeOfFlightBlockAndLookUpLists) {
  st::Uni(1) = 1;
  st::Res(1) = 5;
  st::Job(1) = 0;
  read("TOF instrument\n"
       "JOBT tofc\n"
       "NPROF 9\n"
       "D2TOF 7000.0 -2.5 4.0\n"
       "TWOTH 145.0\n"
       "TOFRG 1000 2.0 9000\n"
       "SIGMA 1 2 3\n"
       "LISTSIGGAM 3\n"
       "0.5 10 1\n 1.0 20 2 2.0\n40 4\n"
       "LIST_SIG_GAM_ALF_BET 2\n"
       "0.5 10 1 0.1 0.01 99\n"
       "1.5 30 3 0.3 0.03\n"
       "END\n"
       "SIGMA 9 9 9\n");
  EXPECT_EQ(st::Job(1), -3);
  EXPECT_EQ(st::Npr(1), 9);
  // D2TOF gives Dtt1, Dtt2 and the zero in that order.
  EXPECT_FLOAT_EQ(st::Dtt1_i(1), 7000.0f);
  EXPECT_FLOAT_EQ(st::Dtt2_i(1), -2.5f);
  EXPECT_FLOAT_EQ(st::Zero_i(1), 4.0f);
  EXPECT_FLOAT_EQ(st::TwoThetaBank(1), 145.0f);
  // TOFRG gives first value, step and last value; the last one lands in Thmax.
  EXPECT_FLOAT_EQ(st::TOF_Range_Min(1), 1000.0f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 9000.0f);
  EXPECT_TRUE(st::Resol_Range_Given(1));
  EXPECT_FLOAT_EQ(st::Sig0_i(1), 3.0f);  // the block ended at END
  // The later list replaced the first one: two rows, shift column 0.
  EXPECT_EQ(st::Resol_Table_Rows(1), 2);
  EXPECT_TRUE(st::Resol_SigGam_List(1));
  EXPECT_TRUE(st::Resol_AlfBet_List(1));
  EXPECT_FALSE(st::Resol_Shift_List(1));
  // The 99 that ends the first row is a sixth value this list does not take. It is dropped with
  // the rest of its line; otherwise it would be read as the d-spacing of row 2 and shift
  // everything after it.
  EXPECT_FLOAT_EQ(st::Resol_Table(1, 6, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Resol_Table(2, 4, 1), 0.3f);
  // d = 1.0 lies half-way: sigma^2 20, gamma 2, alpha 0.2, beta 0.02.
  rp::Resolution_Lookup_Interpolate(1, 4, 1.0f);
  // The list already holds sigma^2, so it is interpolated without squaring, unlike the widths of
  // the Res 4 table.
  EXPECT_NEAR(st::GGI(4, 1), 20.0, 1e-5);
  EXPECT_NEAR(st::CCI(4, 1), 2.0, 1e-6);
  EXPECT_NEAR(st::ALFI(4, 1), 0.2, 1e-6);
  EXPECT_NEAR(st::BETI(4, 1), 0.02, 1e-7);
}

TEST_F(Resolution, LookUpTableEndingEarlyStops) {
  st::Uni(1) = 1;
  st::Res(1) = 5;
  // Three rows are announced and one is given. The file is written with put() so that only the
  // reader's call stands inside the check for the exception.
  put("inst.irf", "t\nLIST_SIG_GAM_ALF_BET_SHIFT 3\n0.5 10 1 0.1 0.01 2\n");
  // Here the program stops, which the test support turns into an exception, whereas a short table
  // of widths only sets Open_Error_Flag.
  EXPECT_THROW(rp::Read_Resolution_File(1), test_support::Program_End);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_EQ(test_support::captured().stops[0],
            " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift");
}

TEST_F(Resolution, SharedFileIsReadOnByTheNextPattern) {
  plat::assign(st::Irf_File_Name(2), "inst.irf");
  read("title\n1 2 3 4 5 6\n7 8 9 10 11 12\nWAVE 2.0 2.0 0.0\n6 5 4 3 2 1\n");
  // Pattern 2 names the same file, so it stays open, placed after the second profile line.
  EXPECT_TRUE(st::Resol_File_Open);
  EXPECT_FLOAT_EQ(st::Resol_UVW(2, 6, 1), 12.0f);
  // Reading goes on at the WAVE line; the title is not repeated for the second block.
  read("", 2);
  EXPECT_FALSE(st::Resol_File_Open);
  EXPECT_FALSE(plat::io::is_connected(13));
  EXPECT_TRUE(st::Resol_Wave_Given(2));
  EXPECT_FALSE(st::Resol_Wave_Given(1));
  EXPECT_FLOAT_EQ(st::Resol_UVW(1, 1, 2), 6.0f);
  // The second block has a single profile line, so its row 2 is a copy of row 1.
  EXPECT_EQ(uvw(2, 2), uvw(1, 2));
}

TEST_F(Resolution, EchoOfAnEnergyPattern) {
  st::Uni(1) = 2;
  st::Npr(1) = 7;
  // S2ENRG gives StE1, StE2 and then the zero, while the echo lists the zero first. Without a PROF
  // line, Npr keeps the 7 set above.
  read("Energy\nS2ENRG 0.5 0.001 0.1\n1 2 3 4 5 6\n");
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace,
                     .action = plat::io::Action::Write});
  rp::Write_Resolution_Function(1);
  // The channel is closed before slurp so that the whole echo is on disk.
  plat::io::close(7);
  EXPECT_EQ(slurp("job.out"),
            " => Instrumental Resolution read from file: inst.irf\n"
            " => Title of data: Energy\n"
            "\n"
            " => The resolution function is IRESOL:   1 for profile function #   7\n"
            "    Input resolution parameters:\n"
            " => The resolution function is for Energy Dispersive mode\n"
            " =>    Zero-inst:    0.10000 |\n"
            " =>    StE1-inst:    0.50000  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2\n"
            " =>    StE2-inst:    0.00100 |\n"
            "    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W\n"
            "    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)\n"
            "    Strains affect U and Sizes affect W in energy space\n"
            "\n"
            "     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst\n"
            "    1.00000    2.00000    3.00000    4.00000    5.00000    6.00000\n"
            "    1.00000    2.00000    3.00000    4.00000    5.00000    6.00000\n"
            "\n");
}

TEST_F(Resolution, EchoOfTimeOfFlightListsZeroesTheCoefficients) {
  st::Uni(1) = 1;
  st::Res(1) = 5;
  st::Npr(1) = 9;
  // Alpha and beta are given twice, as ALFBE coefficients and as a list by d-spacing. The list
  // wins: the coefficients are zero after the echo, so the two cannot add up.
  read("tof\nSIGMA 1 2 3\nALFBE 1 2 3 4\nLISTALFBET 1\n2.0 0.5 0.25\n");
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace,
                     .action = plat::io::Action::Write});
  rp::Write_Resolution_Function(1);
  plat::io::close(7);
  EXPECT_FLOAT_EQ(st::Alpha0_i(1), 0.0f);
  EXPECT_FLOAT_EQ(st::Beta1_i(1), 0.0f);
  EXPECT_FLOAT_EQ(st::Sig2_i(1), 1.0f);  // no sigma list: kept
  const std::string out = slurp("job.out");
  EXPECT_NE(out.find("      Variation of alpha and beta decay parameters with d-spacing:\n"
                     "          d-spacing          Alpha            Beta\n"
                     "            2.00000        0.500000        0.250000\n"
                     " \n"),
            std::string::npos)
      << out;
}

}  // namespace

// The next job read in the same program (the windowed program runs one
// after the other) starts from no instrument: a job without a resolution
// file must not place its reflections with the last job's zero or take
// its widths from the last job's lists.
TEST_F(Resolution, TheNextJobKeepsNothingOfTheInstrument) {
  st::Uni(1) = 1;
  st::Res(1) = 5;
  read("TOF instrument\n"
       "D2TOF 7000.0 -2.5 4.0\n"
       "TWOTH 145.0\n"
       "TOFRG 1000 2.0 9000\n"
       "SIGMA 1 2 3\n"
       "LIST_SIG_GAM_ALF_BET 2\n"
       "0.5 10 1 0.1 0.01 99\n"
       "1.5 30 3 0.3 0.03 98\n"
       "END\n");
  // These two checks show that the file did leave values behind; without them the zeros after the
  // reset would prove nothing.
  ASSERT_FLOAT_EQ(st::Zero_i(1), 4.0f);
  ASSERT_TRUE(st::Resol_AlfBet_List(1));
  // The arrays are not allocated again, so the reset itself has to clear the tables: row 2, column
  // 4 held an alpha of 0.3.
  st::Reset_Global_State();
  for (const float v : {st::Zero_i(1), st::Dtt1_i(1), st::Dtt2_i(1), st::TwoThetaBank(1), st::TOF_Range_Min(1),
                        st::TOF_Range_Max(1), st::Sig2_i(1), st::Sig1_i(1), st::Sig0_i(1), st::Resol_Table(1, 6, 1),
                        st::Resol_Table(2, 4, 1)})
    EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(st::Resol_Table_Rows(1), 0);
  for (const bool given : {st::Resol_Range_Given(1), st::Resol_SigGam_List(1), st::Resol_AlfBet_List(1),
                           st::Resol_Shift_List(1)})
    EXPECT_FALSE(given);
}
