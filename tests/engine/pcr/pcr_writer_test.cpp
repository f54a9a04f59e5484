// The PCR writer's first blocks: job header, instrument blocks, run controls
// with the background points and scattering factors, pattern constants; the
// lines as written and the file read back by the PCR reader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/pcr_as_read.h"
#include "pcr_writer_fixture.h"

namespace {

using namespace pcr_test;

TEST_F(Pcr_Writer, HeaderLines) {
  job(3);
  st::Patt_Flag(2) = 0;
  st::Iwg(2) = 3;  // the default weighting record
  st::N_Refined = 12;
  st::Ls2(1) = st::Ls2_As_Read(1) = -4;
  auto lines = write_head();
  EXPECT_EQ(lines[0], "Writer test");
  EXPECT_EQ(lines[1], "NPATT      3       1 0 1 <- Flags for patterns (1:refined, 0: excluded)");
  // Weights of 1/3 keep five digits beyond the three decimals of their fields.
  EXPECT_EQ(lines[2], "W_PAT   0.33333 0.33333 0.33333");
  EXPECT_EQ(count_starting(lines, "! Current global Chi2"), 0);
  const auto job_lines = after(lines, "!Job Npr Nba", 5);
  EXPECT_EQ(job_lines[1], "   0   5   0   0   0   0   3   0   0   0   0   0   0   0  !-> Patt#: 2");
  EXPECT_EQ(job_lines[3], "!");
  EXPECT_EQ(job_lines[4], "WGHT    0.2000   0.0000   0.0000   0.0000   0.0000   0.3333  fixed");
  EXPECT_EQ(after(lines, "!File names of data", 3), (std::vector<std::string>{"d1.dat", "d2.dat", "d3.dat"}));
  EXPECT_EQ(after(lines, "!Ipr Ppl Ioc", 1)[0],
            "   0   0   1   0  -4   0   1  10   0   0   0  !-> Patt#: 1");
  EXPECT_EQ(count_starting(lines, "      12    !Number of refined parameters"), 1);

  // Rpa -5 and -3 are written -2, the others as they are; the state keeps them.
  for (const auto& [rpa, written] : {std::pair{-5, -2}, {-4, -4}, {-3, -2}, {3, 3}}) {
    job(1);
    st::Rpa = rpa;
    lines = write_head();
    EXPECT_EQ(after(lines, "!Mat Pcr NLI Rpa Sym Sho", 1)[0],
              plat::fio::format("(6I4)", {0, 1, 0, written, 0, 0}));
    EXPECT_EQ(st::Rpa, rpa);
  }
}

TEST_F(Pcr_Writer, SingleFormAndSignsOfRatioAndMuR) {
  job(1);
  plat::assign(st::Job_Title, "COMM single");
  st::Single_Pattern_Form = true;
  st::Chi2_Global = 12.5f;
  st::Iwg(1) = 3;
  st::WGHT(1).Refine = true;
  st::Ipr(1) = -2;
  plat::assign(st::Spr_File_Name(1), "points");
  st::Lambda2_Widths_Flag(1) = 1;  // the ratio was read as -0.5
  st::Iabscor(1) = 4;              // muR was read as -0.3
  st::muR(1, 1) = 0.3f;
  const auto lines = write_head();
  EXPECT_EQ(lines[1], "! Current global Chi2 (Bragg contrib.) =      12.50    ");
  EXPECT_EQ(lines[2], "! Files => DAT-file: d1.dat,  PCR-file: job");
  EXPECT_EQ(after(lines, "!Job Npr Nph", 2)[1].substr(0, 11), "WGHT    0.2");
  EXPECT_EQ(after(lines, "!Job Npr Nph", 2)[1].substr(59), "  refine");
  const auto spr = after(lines, "!  File name (or filecode) of the *.spr", 1)[0];
  EXPECT_EQ(spr.size(), 512u);
  EXPECT_EQ(plat::trimmed(spr), "points");
  const std::string wave = after(lines, "! Lambda1  Lambda2    Ratio", 1)[0];
  EXPECT_EQ(wave.substr(18, 9), " -0.50000");
  EXPECT_EQ(wave.substr(52, 8), " -0.3000");
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), -0.5f);
  EXPECT_FLOAT_EQ(st::muR(1, 1), -0.3f);
  EXPECT_EQ(after(lines, "!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin", 1)[0],
            "  5  0.10  1.00  1.00  1.00  1.00     10.0000   0.050000   120.0000   0.000   0.000");
}

TEST_F(Pcr_Writer, BackgroundPointsAndScatteringFactors) {
  job(1);
  auto with_points = [&](int nba, int sign) {
    job(1);
    st::Nba(1) = nba;
    st::Nba_Sign(1) = sign;
    for (int i = 1; i <= nba; ++i) {
      st::Bkg_Point_Pos(i, 1) = 10.0f * i;
      st::Pattern_Param(13 + i, 1) = 200.0f + i;
      st::Pattern_Param_Mult(13 + i, 1) = 11.0f;
    }
    return after(write_head(), "!2Theta/TOF/E(Kev)   Background  for Pattern#  1", 7);
  };
  auto pts = with_points(6, -1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fields(pts[i]), 2) << pts[i];
  EXPECT_EQ(pts[0], "        10.0000       201.0000");
  EXPECT_EQ(pts[6], "! ");
  pts = with_points(6, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fields(pts[i]), 3) << pts[i];
  EXPECT_EQ(pts[0], "        10.0000       201.0000         11.00");

  // A neutron job with two entries of type 0: the two entry lines only.
  job(1);
  st::Job(1) = 1;
  st::Nsc(1) = 2;
  plat::assign(st::Add_SF_Label(1, 1), "Va");
  plat::assign(st::Add_SF_Label(2, 1), "Vb");
  st::Add_SF_Value1(1, 1) = -0.38f;
  auto sf = after(write_head(), "! Additional scattering factors for Pattern#  1", 3);
  EXPECT_EQ(sf[0], "Va     -0.38000    0.00000   0");
  EXPECT_EQ(sf[1], "Vb      0.00000    0.00000   0");
  EXPECT_EQ(sf[2], "!");

  // An X-ray job with a table of three points.
  job(1);
  st::Nsc(1) = -1;
  plat::assign(st::Add_SF_Label(1, 1), "Fe");
  st::Add_SF_Type(1, 1) = 1;
  st::Add_SF_Count(1, 1) = 3;
  for (int j = 1; j <= 3; ++j) {
    st::Add_SF_Stl(j, 1, 1) = 100.0f * j;
    st::Add_SF_Coef(j, 1, 1) = 26.0f - j;
  }
  sf = after(write_head(), "! Additional scattering factors for Pattern#  1", 6);
  EXPECT_EQ(sf, (std::vector<std::string>{"Fe      0.00000    0.00000   1", " 100.000     25.00000",
                                          " 200.000     24.00000", " 300.000     23.00000", "  -100.0", "!"}));
  // A tabulated entry of type 2: nothing after its entry line.
  st::Add_SF_Type(1, 1) = 2;
  sf = after(write_head(), "! Additional scattering factors for Pattern#  1", 2);
  EXPECT_EQ(sf[1], "!");
}

TEST_F(Pcr_Writer, BackgroundCoefficientBlocks) {
  struct Case {
    int nba, sign;
    const char* comment;  // the line that opens the coefficients
    int value_lines;      // value and code lines after it
  };
  const Case cases[] = {
      {0, 1, "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 6th degree)", 2},
      {3, -1, "!   Background coefficients/codes  for Pattern#  1  (Polynomial of 9th degree + terms 1/T, 1/T^2, and 1/T^3)", 4},
      {4, -1, "!   Background coefficients/codes  for Pattern#  1  (Fourier cosine series, up to 18 coefficients)", 6},
      {5, -1, "!   Background coefficients/codes  for Pattern#  1  (Chebychev polynomials, up to 24 coefficients)", 8},
      {1, 1, "!   Background Tranf_coefficients/codes for Pattern#  1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    job(1);
    st::Nba(1) = c.nba;
    st::Nba_Sign(1) = c.sign;
    const auto lines = write_head();
    const auto rest = after(lines, c.comment, 20);
    ASSERT_EQ(static_cast<int>(rest.size()), c.value_lines);  // nothing follows in this job
    if (c.sign == -1 && c.nba >= 4) {
      EXPECT_EQ(lines[lines.size() - rest.size() - 2], "!");
    }
  }
  // Debye-like: six coefficients, then twelve more after their own comment.
  job(1);
  st::Nba(1) = 1;
  st::Nba_Sign(1) = -1;
  auto lines = write_head();
  EXPECT_EQ(after(lines, "!   Background coefficients/codes  for Pattern#  1  (Debye-like", 3)[2],
            "!  Additional background coefficients/codes for Pattern#  1");
  EXPECT_EQ(after(lines, "!  Additional background", 9).size(), 4u);
  EXPECT_EQ(st::Nba(1), -1);

  // Fourier filtering: only the window line, after a "!".
  job(2);
  st::Nba(2) = 2;
  st::Nba_Sign(2) = -1;
  st::Fourier_Window(2) = 24.0f;
  lines = write_head();
  EXPECT_EQ(lines.back(), "     24.00    Window for Fourier filtering for Pattern#  2");
  EXPECT_EQ(lines[lines.size() - 2], "!");
  EXPECT_EQ(lines[lines.size() - 3].rfind("  0.00000", 0), 0u);  // the constants line of pattern 2
}

TEST_F(Pcr_Writer, TimeOfFlightConstantsAndIntegratedPatterns) {
  job(2);
  st::Uni(1) = 1;
  st::Npr(1) = 10;
  st::Res(1) = 6;
  plat::assign(st::Irf_File_Name(1), "bank.irf");
  st::Bank_2Theta(1) = 145.0f;
  st::Zero_i(1) = 1.5f;
  st::Dtt1_i(1) = 7000.0f;
  st::TwoThetaBank(1) = 145.0f;
  st::Zerot_i(1) = 2.0f;
  st::Dtt1t_i(1) = 100.0f;
  st::Dtt2t_i(1) = 3.0f;
  st::xcross_i(1) = 0.4f;
  st::wcross_i(1) = 0.02f;
  st::Pattern_Param(1, 1) = 0.5f;
  st::Pattern_Param(2, 1) = 2.0f;
  st::Pattern_Param_Mult(2, 1) = 21.0f;
  for (int s = 4; s <= 8; ++s) st::Pattern_Param(s, 1) = 0.25f;
  st::MORE(1) = 1;
  st::Integrated_Pattern(2) = true;
  const auto lines = write_head();
  EXPECT_EQ(after(lines, "!  Resolution file for Pattern#   1", 1)[0], "bank.irf");
  EXPECT_EQ(after(lines, "! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank", 1)[0],
            "!       2.00000    7002.00000     145.00000");
  EXPECT_EQ(after(lines, "!    Zero    Code      Dtt1    Code", 1)[0],
            "     0.500    0.00     2.000   21.00     0.000    0.00   145.000    0.00   1");
  EXPECT_FLOAT_EQ(st::Pattern_Param(9, 1), 145.0f);
  EXPECT_EQ(after(lines, "! Zerot_i+SHF", 1)[0],
            "!       2.25000     100.25000       3.25000       0.65000       0.27000");
  EXPECT_EQ(after(lines, "!   Zerot/Code", 2)[1].substr(0, 14), "          0.00");
  EXPECT_EQ(after(lines, "!  Bkpos        Wdt    Iabscor for Pattern#  1", 1)[0], "      40.000    8.00     2");
  // The integrated pattern has no instrument, range, constants or background lines.
  EXPECT_EQ(count_starting(lines, "!  Zero    Code    SyCos"), 0);
  EXPECT_EQ(count_starting(lines, "! Lambda1"), 0);
  EXPECT_EQ(count_starting(lines, "!     Thmin"), 0);
  EXPECT_EQ(count_starting(lines, "! Microabsorption coefficients for Pattern#  1"), 1);
  EXPECT_EQ(count_starting(lines, "!   Background coefficients/codes  for Pattern#  1"), 1);
  EXPECT_EQ(count_starting(lines, "!   Background coefficients/codes  for Pattern#  2"), 0);
}

// Energy-dispersive constants: a field that the number would fill or outrun
// widens so that a blank stands before it (the reader splits at blanks);
// numbers that leave a blank keep the usual field.  Worked by hand.
TEST_F(Pcr_Writer, EnergyDispersiveConstantsKeepABlankBeforeEachNumber) {
  struct Case {
    float zero, ste1;
    const char* line;
  };
  const Case cases[] = {
      {0.0f, 35.75f, "   0.00000    0.00  35.75000   21.00   0.00000    0.00    20.000    0.00   0"},
      {-99.5f, 999.5f, " -99.50000    0.00 999.50000   21.00   0.00000    0.00    20.000    0.00   0"},
      {0.0f, 1000.0f, "   0.00000    0.00 1000.00000   21.00   0.00000    0.00    20.000    0.00   0"},
      {-100.5f, 10000.25f, " -100.50000    0.00 10000.25000   21.00   0.00000    0.00    20.000    0.00   0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    job(1);
    st::Uni(1) = 2;
    st::Bank_2Theta(1) = 20.0f;
    st::Pattern_Param(1, 1) = c.zero;
    st::Pattern_Param(2, 1) = c.ste1;
    st::Pattern_Param_Mult(2, 1) = 21.0f;
    const auto lines = write_head();
    EXPECT_EQ(after(lines, "!    Zero    Code      StE1    Code", 1)[0], c.line);
  }
}

// Switches that the reader changed for the run are written as the user wrote
// them: the output switches of a search, the Job of a single-crystal job,
// Npr and Prf of a time-of-flight pattern; in the multi-pattern form, which
// the single-pattern files of the round trip do not reach.
TEST_F(Pcr_Writer, SwitchesChangedForTheRunWrittenAsRead) {
  job(1);
  st::Cry = 2;
  st::Ioc(1) = 1;  // the run's values: the output switches cleared, Ioc 1
  st::Ls2_As_Read(1) = 0;
  st::Ppl_As_Read(1) = st::Ls1_As_Read(1) = st::Ls3_As_Read(1) = st::Hkl_As_Read(1) = st::Ana_As_Read(1) = 1;
  st::Ioc_As_Read(1) = 0;
  st::Mat_As_Read = st::Sho_As_Read = 1;
  auto lines = write_head();
  EXPECT_EQ(after(lines, "!Mat Pcr NLI Rpa Sym Sho", 1)[0], "   1   1   0   0   0   1");
  EXPECT_EQ(after(lines, "!Ipr Ppl Ioc", 1)[0], "   0   1   0   1   0   1   1  10   1   0   1  !-> Patt#: 1");

  // Single-crystal job: Job 3 for the run, 1 as written.
  st::Cry = 4;
  st::Job(1) = 3;
  st::Job_As_Read(1) = 1;
  lines = write_head();
  EXPECT_EQ(after(lines, "!Job Npr Nba", 1)[0],
            "   1   5   0   0   0   0   0   0   0   0   0   0   0   0  !-> Patt#: 1");

  // Time of flight: Npr 9 and Prf 3 for the run, 0 and 1 as written.
  job(1);
  st::Uni(1) = 1;
  st::Job(1) = st::Job_As_Read(1) = -1;
  st::Npr(1) = 9;
  st::Prf(1) = 3;
  st::Npr_As_Read(1) = 0;
  st::Prf_As_Read(1) = 1;
  st::Ls2_As_Read(1) = 0;
  lines = write_head();
  EXPECT_EQ(after(lines, "!Job Npr Nba", 1)[0],
            "  -1   0   0   0   0   0   0   0   0   0   1   0   0   0  !-> Patt#: 1");
  EXPECT_EQ(after(lines, "!Ipr Ppl Ioc", 1)[0], "   0   0   1   0   0   0   1  10   0   0   0  !-> Patt#: 1");
}

// A job with Cry set clears Npr, Nba, Nex, Res and Ste of its pattern for
// the run: they are written as read on the job line where the run's value is
// the cleared 0, and never in a job without Cry.  Worked by hand.
TEST_F(Pcr_Writer, PatternSwitchesClearedByCryWrittenAsRead) {
  struct Case {
    int cry, run_nba;
    const char* line;
  };
  const Case cases[] = {
      {1, 0, "   0   7   5   2   0   0   0   0   1   3   0   0   0   0  !-> Patt#: 1"},
      {-1, 0, "   0   7   5   2   0   0   0   0   1   3   0   0   0   0  !-> Patt#: 1"},
      {1, 4, "   0   7   4   2   0   0   0   0   1   3   0   0   0   0  !-> Patt#: 1"},  // not the cleared value
      {0, 0, "   0   0   0   0   0   0   0   0   0   0   0   0   0   0  !-> Patt#: 1"},  // no Cry: the run's values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    job(1);
    st::Cry = c.cry;
    st::Ls2_As_Read(1) = 0;
    st::Npr(1) = 0;
    st::Nba(1) = c.run_nba;
    st::Npr_Job_Line(1) = 7;
    st::Nba_Job_Line(1) = 5;
    st::Nex_Job_Line(1) = 2;
    st::Res_Job_Line(1) = 1;
    st::Ste_Job_Line(1) = 3;
    const auto lines = write_head();
    EXPECT_EQ(after(lines, "!Job Npr Nba", 1)[0], c.line);
  }
}

// The written head read back by the PCR reader, and written again the same.
TEST_F(Pcr_Writer, ReaderTakesEveryLineBack) {
  job(3);
  // Pattern 1: ratio and muR read negative, a VARY line, Chebychev background,
  // excluded regions, a tabulated scattering factor, microabsorption.
  st::Lambda2_Widths_Flag(1) = 1;
  st::Iabscor(1) = 4;
  st::muR(1, 1) = 0.3f;
  st::muR(2, 1) = 0.3f;
  st::Vary_Flag(1) = true;
  plat::assign(st::Vary_Line(1), "VARY zero");
  st::Pattern_Param_Mult(1, 1) = 11.0f;  // kept by the VARY word
  st::Ls2(1) = st::Ls2_As_Read(1) = -4;
  st::Nba(1) = 5;
  st::Nba_Sign(1) = -1;
  for (int s = 14; s <= 37; ++s) st::Pattern_Param(s, 1) = static_cast<float>(s);
  st::Pattern_Param_Mult(37, 1) = 31.0f;
  st::Nex(1) = 2;
  st::Excl_Low(1, 1) = 0.0f;
  st::Excl_High(1, 1) = 10.0f;
  st::Excl_Low(2, 1) = 120.0f;
  st::Excl_High(2, 1) = 180.0f;
  st::Nsc(1) = -1;
  plat::assign(st::Add_SF_Label(1, 1), "Fe");
  st::Add_SF_Type(1, 1) = 1;
  st::Add_SF_Count(1, 1) = 2;
  st::Add_SF_Stl(1, 1, 1) = 0.0f;
  st::Add_SF_Coef(1, 1, 1) = 26.0f;
  st::Add_SF_Stl(2, 1, 1) = 500.0f;
  st::Add_SF_Coef(2, 1, 1) = 20.0f;
  st::MORE(1) = 1;
  st::Pattern_Param(10, 1) = 0.5f;
  st::Pattern_Param_Mult(10, 1) = 41.0f;
  // Pattern 2: time of flight with the thermal function, additional
  // backgrounds with their file codes, six background points with codes.
  st::Job(2) = 1;
  st::Uni(2) = 1;
  st::Npr(2) = 10;
  st::Prf(2) = 0;
  st::Thmin(2) = 1000.0f;
  st::Step(2) = 5.0f;
  st::Thmax(2) = 20000.0f;
  st::Bank_2Theta(2) = 145.0f;
  st::Pattern_Param(2, 2) = 7000.0f;
  for (int s = 4; s <= 8; ++s) st::Pattern_Param(s, 2) = 0.1f * s;
  st::Pattern_Param_Mult(5, 2) = 51.0f;
  st::MORE(2) = 2;
  st::Add_Back_Count(2) = 2;
  st::Pattern_Param(291, 2) = 1.5f;
  st::Pattern_Param(292, 2) = 2.5f;
  st::Pattern_Param_Mult(292, 2) = 61.0f;
  plat::assign(st::Add_Back_File(1, 2), "bk1");
  plat::assign(st::Add_Back_File(2, 2), "bk2");
  st::Nba(2) = 6;
  for (int i = 1; i <= 6; ++i) {
    st::Bkg_Point_Pos(i, 2) = 1000.0f * i;
    st::Pattern_Param(13 + i, 2) = 50.0f + i;
  }
  st::Pattern_Param_Mult(15, 2) = 71.0f;
  // Pattern 3: Debye-like background, two analytic X-ray scattering factors.
  st::Nba(3) = 1;
  st::Nba_Sign(3) = -1;
  for (int s = 32; s <= 37; ++s) st::Pattern_Param(s, 3) = 2.0f;  // the reader raises a 0 to 1
  st::Nsc(3) = 2;
  for (int k = 1; k <= 2; ++k) {
    plat::assign(st::Add_SF_Label(k, 3), k == 1 ? "O2" : "Cu");
    st::Add_SF_Type(k, 3) = 1;
    for (int i = 1; i <= 9; ++i) st::Add_SF_Coef(i, k, 3) = 0.5f * i + k;
  }
  st::Iwg(3) = 3;
  st::WGHT(3).Par(1) = 0.3f;
  st::WGHT(3).Refine = true;
  st::Chi2_Global = 4.25f;
  st::N_Refined = 7;
  const auto first = write_head();
  put("job.pcr", [&] {
    std::string s;
    for (const auto& l : first) s += l + "\n";
    return s;
  }());

  ASSERT_EQ(read(slurp("job.pcr"), 1), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Ls2(1), -4);
  EXPECT_EQ(st::N_Patterns, 3);
  EXPECT_FLOAT_EQ(st::Chi2_Initial, 4.25f);
  EXPECT_EQ(st::N_Refined, 7);
  // Pattern 1.
  EXPECT_EQ(st::Lambda2_Widths_Flag(1), 1);
  EXPECT_FLOAT_EQ(st::Wavelength_Weight(2, 1), 0.5f);
  EXPECT_EQ(st::Iabscor(1), 4);
  EXPECT_FLOAT_EQ(st::muR(1, 1), 0.3f);
  EXPECT_TRUE(st::Vary_Flag(1));
  EXPECT_EQ(st::Nba(1), 5);
  EXPECT_EQ(st::Nba_Sign(1), -1);
  EXPECT_FLOAT_EQ(st::Pattern_Param(37, 1), 37.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(37, 1), 31.0f);
  EXPECT_FLOAT_EQ(st::Excl_Low(2, 1), 120.0f);
  EXPECT_FLOAT_EQ(st::Excl_High(2, 1), 180.0f);
  EXPECT_EQ(st::Add_SF_Count(1, 1), 2);
  EXPECT_FLOAT_EQ(st::Add_SF_Coef(2, 1, 1), 20.0f);
  EXPECT_EQ(st::MORE(1), 1);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(10, 1), 41.0f);
  // Pattern 2: MORE and the bank angle survive the constants line.
  EXPECT_EQ(st::MORE(2), 2);
  EXPECT_FLOAT_EQ(st::Bank_2Theta(2), 145.0f);
  EXPECT_NEAR(st::Pattern_Param(9, 2), 2.0 * std::sin(72.5 * M_PI / 180.0), 1e-6);
  EXPECT_FLOAT_EQ(st::Pattern_Param(2, 2), 7000.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(8, 2), 0.8f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(5, 2), 51.0f);
  EXPECT_EQ(st::Add_Back_Count(2), 2);
  EXPECT_FLOAT_EQ(st::Pattern_Param(292, 2), 2.5f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(292, 2), 61.0f);
  EXPECT_EQ(plat::trimmed(st::Add_Back_File(2, 2)), "bk2");
  EXPECT_EQ(st::Nba(2), 6);
  EXPECT_FLOAT_EQ(st::Bkg_Point_Pos(6, 2), 6000.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(19, 2), 56.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param_Mult(15, 2), 71.0f);
  EXPECT_FLOAT_EQ(st::Thmax(2), 20000.0f);
  // Pattern 3.
  EXPECT_EQ(st::Nba_Sign(3), -1);
  EXPECT_FLOAT_EQ(st::Add_SF_Coef(9, 2, 3), 6.5f);
  EXPECT_TRUE(st::WGHT(3).Refine);
  EXPECT_FLOAT_EQ(st::WGHT(3).Par(1), 0.3f);

  // What the reader made of the file is written back line for line.
  const std::vector<std::string> expected = first;
  st::Chi2_Global = 4.25f;
  EXPECT_EQ(write_head(), expected);
}

// Where the reader reads a line the writer writes one: a pattern kind the
// reader takes as constant wavelength, an energy pattern with the thermal
// profile, additional backgrounds without profiles; and no background point
// or excluded region for a pattern of integrated intensities.
TEST_F(Pcr_Writer, LinesThatTheReaderExpects) {
  job(3);
  st::Uni(1) = 5;
  st::MORE(1) = 2;
  st::Pattern_Param(14, 1) = 123.0f;
  st::Uni(2) = 2;
  st::Npr(2) = 10;
  st::Bank_2Theta(2) = 30.0f;
  st::Pattern_Param(8, 2) = 0.75f;
  st::Integrated_Pattern(3) = true;
  st::Nba(3) = 3;
  st::Nex(3) = 1;
  const auto first = write_head();
  EXPECT_EQ(count_starting(first, "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1"), 1);
  EXPECT_EQ(count_starting(first, "!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#: 1"), 1);
  EXPECT_EQ(after(first, "! Number and coefficients of profiles", 2)[1], "          0.0000");
  EXPECT_EQ(count_starting(first, "!   Zerot/Code"), 1);
  EXPECT_EQ(count_starting(first, "!2Theta/TOF/E(Kev)"), 0);
  EXPECT_EQ(count_starting(first, "! Excluded regions"), 0);
  std::string text;
  for (const auto& l : first) text += l + "\n";
  ASSERT_EQ(read(text), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::MORE(1), 2);
  EXPECT_EQ(st::Add_Back_Count(1), 0);
  EXPECT_FLOAT_EQ(st::Pattern_Param(14, 1), 123.0f);
  EXPECT_FLOAT_EQ(st::Thmax(1), 120.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Param(8, 2), 0.75f);
  EXPECT_FLOAT_EQ(st::Bank_2Theta(2), 30.0f);
  EXPECT_TRUE(st::Integrated_Pattern(3));
}

TEST_F(Pcr_Writer, DataFileCodeAdvanceOfASequentialRun) {
  job(4);
  st::Sequential_Run = 1;
  st::Multi_Pattern_Run = true;
  std::filesystem::create_directory("sub");
  for (const char* f : {"run_009.dat", "run_010.dat", "scan_100.dat", "run_8x.dat", "sub/a_02.dat"}) put(f, "");
  const char* codes[] = {"run_007", "scan_99", "run_7x", "sub/a_01"};
  for (int p = 1; p <= 4; ++p) plat::assign(st::Data_File_Code(p), codes[p - 1]);
  const auto lines = write_head();
  EXPECT_EQ(after(lines, "!File names of data", 4),
            (std::vector<std::string>{"run_009.dat", "scan_99.dat", "run_7x.dat", "sub/a_02.dat"}));
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(plat::trimmed(st::Data_File_Code(p)), codes[p - 1]);
  // Outside a sequential multi-pattern run the names stay.
  st::Multi_Pattern_Run = false;
  EXPECT_EQ(after(write_head(), "!File names of data", 1)[0], "run_007.dat");
  st::Sequential_Run = 0;
}

}  // namespace
