// The conditions of the run of each pattern, the numerical peak shape and
// the intensity-corrections file, and the global options of the run.
#include <fstream>
#include <string>
#include <vector>

#include "prepare_run_fixture.h"

namespace prepare_test {
namespace {

// Runs the run-conditions and global-options steps on small made-up jobs and checks the listing on
// channel 7, the summary on channel 8 and the state they leave behind. The baseline is a powder
// X-ray pattern with profile 5, which needs neither a shape file nor the Gauss-Legendre tables,
// and each test changes only the switches it is about. Listing lines pile up over repeated calls
// within a test, so many checks count a line instead of comparing the whole output.
class Conditions : public Run_Echo {
 protected:
  void SetUp() override {
    Run_Echo::SetUp();
    st::Cry = 0;
    st::Job(1) = 0;
    st::Npr(1) = 5;
    st::Nba_Sign(1) = 1;
    st::Ins(1) = 0;
  }
  // The stream closes on return, so the text is on disk before the tested code opens the file. An
  // existing file of that name is overwritten, which lets one test try several contents.
  static void write_file(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(name);
    for (const auto& l : lines) out << l << '\n';
  }
};

TEST_F(Conditions, PowderXrayPatternDescription) {
  st::Ilo(1) = -2;
  // The listing shows 3 scattering factors for this -3, so the sign must not reach the printed
  // count.
  st::Nsc(1) = -3;
  st::Nex(1) = 2;
  st::Nor(1) = 2;
  st::Nba(1) = 8;
  st::Nba_Sign(1) = -1;
  pp::Pattern_Run_Conditions(1);
  const std::vector<std::string> want = {
      "",
      " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
      "",
      " => Global Refinement of X-ray powder diffraction data",
      "    Debye-Scherrer Geometry (X-rays)",
      " => Title:Test job",
      "",
      " => Number of phases:    1",
      " => Number of excluded regions:    2",
      " => Number of scattering factors supplied:    3",
      " => Multi-axial March-Dollase model for preferred orientation",
      " => Conventional weights: w=1.0/Variance(yobs)",
      " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
      " => Background interpolated by cubic splines between the    8 points given",
      " => The    5th default profile function was selected",
      " => Pseudo-Voigt function (ETA variable)",
      "                 X-parameter correspond to: ETA=ETA0+X*2theta",
      "                       pV(x)= ETA*L(x)+(1-ETA)*G(x)"};
  EXPECT_EQ(records(7), want);
  // The summary gets only the header, data kind, geometry and profile number; title, counts,
  // weights and background stay in the listing.
  EXPECT_EQ(records(8), (std::vector<std::string>{
                            "", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", "",
                            " => Global Refinement of X-ray powder diffraction data",
                            "    Debye-Scherrer Geometry (X-rays)",
                            " => The    5th default profile function was selected"}));
  EXPECT_EQ(st::Xray_Pattern_Mark(1), 1);
  EXPECT_FALSE(pp::Background_Model_Flag(1));
}

// A count of 1 sets the flag with the positive sign, counts of 2 and 3 set it with the negative
// sign, and 0 and 6 leave it off. Every run rewrites the flag, so a true left by the case before
// must not survive.
TEST_F(Conditions, BackgroundModelFlagByCountAndSign) {
  struct Case { int nba, sign; bool flag; };
  for (Case c : {Case{1, 1, true}, Case{1, -1, false}, Case{2, -1, true}, Case{2, 1, false},
                 Case{3, -1, true}, Case{3, 1, false}, Case{0, 1, false}, Case{6, -1, false}}) {
    st::Nba(1) = c.nba;
    st::Nba_Sign(1) = c.sign;
    pp::Pattern_Run_Conditions(1);
    EXPECT_EQ(pp::Background_Model_Flag(1), c.flag) << c.nba << " " << c.sign;
  }
}

TEST_F(Conditions, FourierFilteringSwitchesOnTheBackgroundFile) {
  st::Nba(1) = 2;
  st::Nba_Sign(1) = -1;
  // Starts at zero so that the 2 found later in the header records can only come from the
  // filtering branch.
  st::Ppl(1) = 0;
  st::Rpa = 1;
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(count_of(records(7), " => Background adjusted by Fourier filtering "), 1);
  // Has to follow the pattern conditions, because they raise Ppl and this step reads it to
  // announce the background file.
  pp::Global_Run_Options();
  EXPECT_EQ(count_of(records(7), " => Generate bacground file *.bac"), 1);
  pp::Rpa_Header();
  // Records 12 and 18 carry Ppl as their second value, in columns 12 to 15.
  const auto r = rpa();
  ASSERT_EQ(r.size(), 20u);
  for (int i : {11, 17}) {
    EXPECT_EQ(r[i].substr(0, 5), i == 11 ? "OUT1 " : "OUT2 ");
    EXPECT_EQ(r[i].substr(11, 4), "   2") << r[i];
  }
  // With the positive sign the background is linear and Ppl stays.
  st::Ppl(1) = 0;
  // Only the sign changes: the same count of 2 now means two given points joined by straight
  // lines.
  st::Nba_Sign(1) = 1;
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(st::Ppl(1), 0);
  EXPECT_EQ(count_of(records(7),
                     " => Background linearly interpolated between the    2 points given"), 1);
}

TEST_F(Conditions, DataKindsAndAbscissae) {
  struct Case {
    int job, cry, uni;
    bool integrated;
    std::vector<std::string> lines;  // after the header, to ".sum"
  };
  const std::vector<Case> cases = {
      {0, 0, 2, false,
       {" => Global Refinement of X-ray powder diffraction data", " => Energy Dispersive X-ray data",
        "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)",
        " => Abcisa variable is Energy in Kev"}},
      {-1, 0, 1, false,
       {" => Global Refinement of neutron powder data ", " => Neutron Time-Of-Flight data",
        " => Abcisa variable is T.O.F. in microsecs"}},
      {1, 1, 0, true,
       {" => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) data "
        "or Flipping Ratios"}},
      {-4, 1, 0, false,
       {" => Refinement/Calculation of Electron Diffraction integrated intensity data",
        " => Calculation of Electron Diffraction structure factors"}},
      {3, 0, 3, false, {" => Abcisa variable is Q in recipr. Angstr"}},
  };
  for (const auto& c : cases) {
    // Reopening with Replace empties the summary, so each case is compared with its own lines
    // only.
    io::close(8);
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    st::Job(1) = c.job;
    st::Cry = c.cry;
    st::Uni(1) = c.uni;
    st::Integrated_Pattern(1) = c.integrated;
    // The X-ray case sets this mark, so it is cleared before each run to keep one case from
    // affecting the next.
    st::Xray_Pattern_Mark(1) = 0;
    pp::Pattern_Run_Conditions(1);
    std::vector<std::string> got = records(8);
    // Drops the blank line, the pattern title and the blank line after it, which are the same for
    // every case.
    got.erase(got.begin(), got.begin() + 3);
    if (c.cry == 0) got.pop_back();  // the profile-function line
    EXPECT_EQ(got, c.lines) << c.job;
  }
}

// Jobs 3 and 2 announce their calculation in the listing, and job 2 also sets the X-ray mark. Job
// 5 is no known kind and ends the run with a message.
TEST_F(Conditions, OtherJobKindsEndBlockOrStop) {
  st::Job(1) = 3;
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(count_of(records(7), " => Pattern calculation, Neutrons"), 1);
  st::Job(1) = 2;
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(count_of(records(7), " => Pattern calculation, X-ray"), 1);
  EXPECT_EQ(st::Xray_Pattern_Mark(1), 1);
  st::Job(1) = 5;
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }), " Invalid JOBTYP ");
}

TEST_F(Conditions, CrystalJobStopsAfterDataKindAndCorrections) {
  st::Cry = 1;
  st::Job(1) = 1;
  st::Cor(1) = 2;
  // The second line holds kind, mode and count. A count of 0 means no table rows are needed, so
  // the file may end there.
  write_file("job.cor", {"corrections", "3 1 0"});
  pp::Pattern_Run_Conditions(1);
  const std::vector<std::string> want = {
      "", " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1", "",
      " => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) data or "
      "Flipping Ratios",
      " => Intensities corrections in file *.cor"};
  // Listing and summary must be identical here: a crystal job returns before the title, weighting,
  // background and profile lines.
  EXPECT_EQ(records(7), want);
  EXPECT_EQ(records(8), want);
  EXPECT_EQ(pp::Cor_Kind(1), 3);
}

TEST_F(Conditions, WeightingSchemes) {
  st::Iwg(1) = 3;
  // Six different values show which coefficients are printed: a powder pattern picks the first,
  // second, fourth and sixth, giving 0.1, 0.2, 0.4 and 0.6, while integrated data print all six.
  st::WGHT(1).Par = {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
  pp::Pattern_Run_Conditions(1);
  auto out = records(7);
  EXPECT_EQ(count_of(out, "    WGHT                               0.1000   0.2000   0.4000   0.6000"), 1);
  EXPECT_EQ(count_of(out, "    User=gigen weighting coefficients:   a        b        d        f"), 1);
  st::Integrated_Pattern(1) = true;
  pp::Pattern_Run_Conditions(1);
  // The listing is read again because the earlier copy does not hold the lines of the second run.
  out = records(7);
  EXPECT_EQ(count_of(out, "    WGHT                               0.1000   0.2000   0.3000   0.4000   "
                          "0.5000   0.6000"), 1);
  // Integrated data stop after the weighting lines.
  EXPECT_EQ(out.back(), "    WGHT                               0.1000   0.2000   0.3000   0.4000   "
                        "0.5000   0.6000");
  st::Integrated_Pattern(1) = false;
  st::Iwg(1) = 2;
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(count_of(records(7), " => Unit weights will be applied"), 1);
}

TEST_F(Conditions, AxialDivergenceAsksForGaussLegendreTables) {
  st::Npr(1) = 7;
  pp::Pattern_Run_Conditions(1);  // tables ready: no call
  const auto out = trimmed_records(7);
  EXPECT_EQ(count_of(out, " => T-C-H Pseudo-Voigt function"), 1);
  EXPECT_EQ(count_of(out, "    This function is convoluted with asymmetry due to axial"), 1);
  EXPECT_EQ(count_containing(out, "17, 47 (1984)"), 1);
  // Tables not ready: the conditions set them up.
  for (int npr : {12, 7}) {
    // Cleared on every pass, since the run before has just made the tables ready and would hide a
    // profile that fails to ask for them.
    quarzel::asym_shapes::Gl_Ready = false;
    st::Npr(1) = npr;
    st::Uni(1) = npr == 7 ? 1 : 0;
    // Forgets stops caught earlier, so the next check speaks for this run alone.
    test_support::clear_captured();
    pp::Pattern_Run_Conditions(1);
    EXPECT_TRUE(test_support::captured().stops.empty()) << npr;
    EXPECT_TRUE(quarzel::asym_shapes::Gl_Ready) << npr;
  }
}

// ---- Numerical peak shape -----------------------------------------------------------------

TEST_F(Conditions, ShapeIsReadOnceForTwoPatterns) {
  st::N_Patterns = 2;
  st::Npr(1) = st::Npr(2) = 8;
  st::Job(2) = 0;
  // After the title come the point and component counts, then one peak position per component,
  // then for each point its offset and a pair of values per component. The second point is split
  // over two lines on purpose, as values are read on across line ends.
  write_file("job.shp", {"numerical shape", "3 2", "0.5", "1.5", "-1.0 1 2 3 4", "0.0 5 6", "7 8",
                         "1.0 9 10 11 12"});
  pp::Pattern_Run_Conditions(1);
  std::remove("job.shp");  // the second pattern must not open it again
  pp::Pattern_Run_Conditions(2);
  EXPECT_TRUE(test_support::captured().stops.empty());
  // The profile's table: the components are its peak positions, the points
  // its offsets, the first value of each pair the shape.
  const auto& t = engine::profile::Numeric_Shape_Table;
  ASSERT_EQ(t.NX, 3);
  ASSERT_EQ(t.NT, 2);
  EXPECT_EQ(t.TT(1), 0.5f);
  EXPECT_EQ(t.TT(2), 1.5f);
  EXPECT_EQ(t.U(1), -1.0f);
  EXPECT_EQ(t.U(3), 1.0f);
  EXPECT_EQ(t.S(1, 1), 1.0f);
  EXPECT_EQ(t.S(1, 2), 3.0f);
  // Point 2 has offset 0.0 and the pairs 5 6 and 7 8, so component 2 takes the 7 from the
  // continued line.
  EXPECT_EQ(t.S(2, 2), 7.0f);
  EXPECT_EQ(t.S(3, 1), 9.0f);
  EXPECT_EQ(t.S(3, 2), 11.0f);
  // Both patterns report the numerical profile although the file was read once. The message names
  // GLOBAL.SHP even when the job's own file supplied the shape.
  EXPECT_EQ(count_of(records(7), " => Numerical profile provided by user in file GLOBAL.SHP"), 2);
}

TEST_F(Conditions, ShapeFileFailures) {
  st::Npr(1) = 8;
  // Neither the job's file nor "global.shp".
  std::string stop = stop_of([] { pp::Pattern_Run_Conditions(1); });
  // The stop text is the stored open error, and it names the fallback because that is the last
  // file tried.
  EXPECT_EQ(stop, plat::trimmed(st::Open_Error_Text));
  EXPECT_NE(stop.find("global.shp"), std::string::npos);

  write_file("job.shp", {"too long", "151 0"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Too many points in numerical profile!");
  // Lets go of the channel before job.shp is written anew for the next case.
  io::close(pp::SHAPE_CHANNEL);

  // A negative component count counts as none; the file ends before its points.
  write_file("job.shp", {"short", "3 -2", "0.1", "0.2"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Error reading the numerical profile file: job.shp ends after line 4: '0.2'");
  // A huge component count in a small file stops at its end.
  write_file("job.shp", {"huge", "2 2000000000 1 2 3"});
  // The positions may follow the counts on the same line. Running out of data is reported here,
  // not the table limit, so the size is not rejected before the positions are read.
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Error reading the numerical profile file: job.shp ends after line 2: '2 2000000000 1 2 3'");
  // More peak positions than the profile's table holds.
  std::string positions = "2 26";
  for (int j = 1; j <= 26; ++j) positions += " " + std::to_string(j);
  // All 26 positions are present but the points lack their values. The limit must therefore be
  // checked before the points are read, or the message would be about the end of the file.
  write_file("job.shp", {"many", positions, "0.0", "1.0"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Too many peak positions in numerical profile!");
  EXPECT_FALSE(io::is_connected(pp::SHAPE_CHANNEL));
  write_file("job.shp", {"bad", "2 1 0.5", "0.0 x y"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Error reading the numerical profile file: job.shp (line 3, column 5): 'x'");
  // A failed read must not count as done, or a later pattern would skip the file and use an
  // incomplete table.
  EXPECT_FALSE(pp::Numeric_Shape_Read);
  EXPECT_FALSE(io::is_connected(pp::SHAPE_CHANNEL));
}

// ---- Intensity corrections -----------------------------------------------------------------

TEST_F(Conditions, HistogramTableKeepsAtMost150Records) {
  st::Cor(1) = 1;
  std::vector<std::string> lines = {"histogram"};
  // Record i holds i and 2i, so entry 150 must be 150 and 300, and the 50 records beyond it are
  // left unread.
  for (int i = 1; i <= 200; ++i) lines.push_back(std::to_string(i) + " " + std::to_string(2 * i));
  write_file("job.cor", lines);
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(pp::Cor_Count(1), 150);
  EXPECT_EQ(pp::Cor_Table_X(150, 1), 150.0f);
  EXPECT_EQ(pp::Cor_Table_Y(150, 1), 300.0f);
  EXPECT_FALSE(io::is_connected(pp::CORRECTIONS_CHANNEL));
  // A short file ends the table at its end.
  write_file("job.cor", {"histogram", "1.0 2.0", "3.0, 4.0"});
  // The second run must replace the count of 150 with 2, and a comma between values is accepted as
  // well as a blank.
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(pp::Cor_Count(1), 2);
  EXPECT_EQ(pp::Cor_Table_Y(2, 1), 4.0f);
}

TEST_F(Conditions, KindedTablesReadOverSeveralLines) {
  st::Cor(1) = 2;
  // Kind 2 reads three pairs as one stream: 1.5 0.1, then 2.5 0.2 across a line end, then 3.5 0.3.
  // The value goes to the Y table and its sigma to the X table.
  write_file("job.cor", {"values with sigmas", "2 1 3", "1.5 0.1 2.5", "0.2", "3.5 0.3"});
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(pp::Cor_Kind(1), 2);
  EXPECT_EQ(pp::Cor_Mode(1), 1);
  EXPECT_EQ(pp::Cor_Count(1), 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_FLOAT_EQ(pp::Cor_Table_Y(k, 1), 0.5f + k);
    EXPECT_FLOAT_EQ(pp::Cor_Table_X(k, 1), 0.1f * k);
  }
  // Kind 1 has a single number per entry, stored in the Y table, so a count of 2 needs just two
  // values.
  write_file("job.cor", {"power series", "1 0 2", "4.0", "-0.5"});
  pp::Pattern_Run_Conditions(1);
  EXPECT_EQ(pp::Cor_Kind(1), 1);
  EXPECT_EQ(pp::Cor_Table_Y(1, 1), 4.0f);
  EXPECT_EQ(pp::Cor_Table_Y(2, 1), -0.5f);
}

TEST_F(Conditions, CorrectionFileFailures) {
  st::Cor(1) = 2;
  // No ".cor" of the job and no "cor.cor".
  const std::string stop = stop_of([] { pp::Pattern_Run_Conditions(1); });
  EXPECT_EQ(stop, plat::trimmed(st::Open_Error_Text));
  EXPECT_NE(stop.find("cor.cor"), std::string::npos);
  // Tries one step outside each end of the range. Unlike the component count of a shape file, a
  // negative count here stops the run.
  for (const char* count : {"151", "-1"}) {
    write_file("job.cor", {"count", std::string("2 1 ") + count, "1 2"});
    EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
              " => Number of corrections outside 0 to 150 in file: job.cor")
        << count;
  }
  // Three pairs need six numbers and the file holds three, so reading ends inside the second pair.
  write_file("job.cor", {"short", "2 1 3", "1.0 0.1 2.0"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Error reading the intensity corrections file: job.cor ends after line 3: '1.0 0.1 2.0'");
  write_file("job.cor", {"header only"});
  EXPECT_EQ(stop_of([] { pp::Pattern_Run_Conditions(1); }),
            " => Error reading the intensity corrections file: job.cor ends after line 1: 'header only'");
  // The channel must be free even after a failed read, so that a corrected file can be opened in
  // the same process.
  EXPECT_FALSE(io::is_connected(pp::CORRECTIONS_CHANNEL));
}

// ---- Global options -----------------------------------------------------------------------

TEST_F(Conditions, GlobalOptionsOfPowderPattern) {
  st::Ipr(1) = 1, st::Ppl(1) = 1, st::Prf(1) = 1, st::Ioc(1) = 1, st::Ls1(1) = 1;
  st::Ls2(1) = 1, st::Ana(1) = 1, st::Ins(1) = 4;
  st::Mat = 1, st::N_Refined = 2, st::Pcr = 1;
  st::Wavelength(1, 1) = 1.54056f, st::Wavelength(2, 1) = 1.54439f;
  st::Wavelength_Weight(2, 1) = 0.5f, st::Lambda2_Widths_Flag(1) = 1;
  st::Cthm(1) = 0.8f, st::Rpolarz(1) = 0.5f, st::AsyLim(1) = 30.0f, st::Wdt(1) = 8.0f;
  st::muR(1, 1) = 0.3f, st::muR(2, 1) = 0.3f, st::Iabscor(1) = 1;
  st::NCY = 10, st::Eps = 0.1f;
  st::R_at = 0.5f, st::R_an = 0.6f, st::R_pr = 0.7f, st::R_gl = 0.8f;
  pp::Global_Run_Options();
  const std::vector<std::string> want = {
      " => Output Obs and Calc intensities on last cycle",
      " => Generate line printer plot",
      " => Generate file *.PRF for plot",
      " => Output Integrated Intensities",
      " => Print reflection list",
      " => Output Correlation Matrix",
      " => Generate new input file *.PCR",
      "",
      " => Data in BNBL(Synchrotron) format for pattern:  1",
      " => Print corrected data",
      " => Wavelengths:  1.54056 1.54439",
      " => Alpha2/Alpha1 ratio:   0.5000",
      " => Different U,V,W parameters for Lambda(2) will be read",
      " => Cos(Monochromator angle)=   0.8000",
      " => Polarization=   0.5000",
      " => Asymmetry correction for angles lower than   30.000 degrees",
      " => Absorption correction (AC), muR-eff =   0.3000  0.3000",
      " => AC : Transmission geometry (STOE)",
      " => Base of peaks: 2.0*HW*    8.00",
      "",
      " => Number of cycles:   10",
      " => Relaxation factors ==>    for coordinates:  0.50",
      " => for anisotropic temperature factors:  0.60",
      " => for halfwidth/strain/size parameters:  0.70",
      " => for lattice constants and propagation vectors:  0.80",
      " => EPS-value for convergence:    0.10000"};
  EXPECT_EQ(records(7), want);
  // The summary has its own selection: it adds the analysis line, which the listing lacks, and
  // leaves out the wavelength ratio, the asymmetry limit and the cycle data.
  EXPECT_EQ(records(8), (std::vector<std::string>{
                            "", " => Data in BNBL(Synchrotron) format for pattern:  1",
                            " => Analysis of refinement at the end",
                            " => Wavelengths:  1.54056 1.54439",
                            " => Cos(Monochromator angle)=   0.8000", " => Polarization=   0.5000",
                            " => Absorption correction (AC), muR-eff =   0.3000  0.3000",
                            " => AC : Transmission geometry (STOE)",
                            " => Base of peaks: 2.0*HW*    8.00"}));
}

TEST_F(Conditions, LayoutsAbsorptionTypeAndUnknownLayout) {
  st::N_Patterns = 2;
  st::Ins(1) = 99;
  st::Uni(1) = 1;
  st::Iabscor(1) = 2;
  st::Ins(2) = 13;
  st::Job(2) = 0;
  pp::Global_Run_Options();
  const auto sum = records(8);
  // An unknown layout is reported without the blank line that precedes a known one, and the run
  // goes on to pattern 2 instead of stopping.
  EXPECT_EQ(sum[0], " => Invalid instr parameter for pattern:  1");
  EXPECT_EQ(sum[1], " => Absorption correction type: 2");
  EXPECT_EQ(sum[3], "");
  // The last 15 characters are just "for pattern:  2", so the check does not depend on the name of
  // the layout.
  EXPECT_EQ(sum[4].substr(sum[4].size() - 15), "for pattern:  2");
  EXPECT_TRUE(test_support::captured().stops.empty());
}

TEST_F(Conditions, MergedListOnlyWithSeveralPhases) {
  st::Ls3(1) = 1;
  pp::Global_Run_Options();
  EXPECT_EQ(count_of(records(7), " => Print merged reflection list"), 0);
  // With a single phase there is nothing to merge, so the request itself is cleared, not merely
  // left unprinted.
  EXPECT_EQ(st::Ls3(1), 0);
  st::Nph = 2;
  // Has to be set again because the call above put it back to 0.
  st::Ls3(1) = 1;
  pp::Global_Run_Options();
  EXPECT_EQ(count_of(records(7), " => Print merged reflection list"), 1);
  // A crystal job keeps Ls3 and writes none of the pattern options.
  st::Nph = 1;
  st::Cry = 1;
  pp::Global_Run_Options();
  EXPECT_EQ(st::Ls3(1), 1);
}

TEST_F(Conditions, CrystalJobHasTwoRelaxationLines) {
  st::Cry = 1;
  st::Ipr(1) = 1;
  st::Pcr = 0;
  st::NCY = 5;
  // All four factors get different values, yet only those for coordinates and anisotropic
  // temperature factors may show up for a crystal job.
  st::R_at = 0.25f, st::R_an = 0.5f, st::R_pr = 0.75f, st::R_gl = 1.0f, st::Eps = 0.2f;
  pp::Global_Run_Options();
  const std::vector<std::string> want = {"",
                                         " => Number of cycles:    5",
                                         " => Relaxation factors ==>    for coordinates:  0.25",
                                         " => for anisotropic temperature factors:  0.50",
                                         " => EPS-value for convergence:    0.20000"};
  EXPECT_EQ(records(7), want);
  EXPECT_TRUE(records(8).empty());
}

// One pattern with job 2 or 3 of either sign is enough to force a single cycle, even when pattern
// 1 is a refinement; 4 and -4 keep the 7. Cry 2 and 3 force it too, but not when there are no
// patterns.
TEST_F(Conditions, CyclesForcedToOneForCalculationsAndSearches) {
  struct Case { int cry, patterns, job2; int ncy; };
  for (Case c : {Case{0, 2, 0, 7}, Case{0, 2, 2, 1}, Case{0, 2, -3, 1}, Case{0, 2, 4, 7},
                 Case{0, 2, -4, 7}, Case{2, 1, 0, 1}, Case{3, 1, 0, 1}, Case{1, 1, 0, 7},
                 Case{2, 0, 0, 7}}) {
    st::Cry = c.cry;
    st::N_Patterns = c.patterns;
    st::Job(1) = 0;
    st::Job(2) = c.job2;
    // Restored for each case, because a forced run overwrites the cycle count with 1.
    st::NCY = 7;
    pp::Global_Run_Options();
    EXPECT_EQ(st::NCY, c.ncy) << c.cry << " " << c.job2;
  }
}

}  // namespace
}  // namespace prepare_test
