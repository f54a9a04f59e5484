// The anomalous-difference graphics file and the simulated difference
// files, on two small patterns of one job.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/output/anomalous_files.h"
#include "final_output_fixture.h"

namespace {

using namespace final_test;
namespace out = engine::output;
using test_support::file_records;

// Degrees in one radian. Dividing an angle in degrees by it gives radians, so std::sin(10.0 / RAD)
// is the sine of 10 degrees.
constexpr double RAD = 57.29577951308232;

// Builds a reflection identity as one integer: the phase from bit 27 up, a 1 at bit 24, then h, k
// and l in a byte each. The 128 added to an index keeps it from going negative, so indices from
// -128 to 127 fit without spilling into the next byte. Pack(1, 1, 0, 0) is 134217728 + 16777216 +
// 129 * 65536 + 128 * 256 + 128 = 159481984. Phases above 15 would reach the sign bit.
int Pack(int phase, int h, int k, int l) {
  return static_cast<int>((static_cast<unsigned>(phase) << 27) + (1u << 24) + (static_cast<unsigned>(h + 128) << 16) +
                          (static_cast<unsigned>(k + 128) << 8) + static_cast<unsigned>(l + 128));
}

class Anomalous : public Final_Job {
 protected:
  // The base class must run first: it allocates the arrays and resets the global state, and the
  // name of the second data file is set on top of that.
  void SetUp() override {
    Final_Job::SetUp();
    st::Data_File_Code(2) = plat::fixed("data2", st::FILE_CODE_LENGTH);
  }
  // Pattern r: n points from start in steps of step, a peak of height h at
  // 30 degrees over a flat background of 10.
  static void Pattern(int r, int n, float start, float step, float h = 100.0f, float extra = 0.0f) {
    st::N_Points(r) = n;
    st::Wavelength(1, r) = 1.5406f;
    st::Rpolarz(r) = 0.2f;
    // Thmax is the abscissa of the last point, not one step beyond it: 21 points from 20 by 1 end
    // at 40.
    st::Thmin(r) = start, st::Step(r) = step, st::Thmax(r) = start + step * static_cast<float>(n - 1);
    for (int i = 1; i <= n; ++i) {
      const float x = start + step * static_cast<float>(i - 1);
      const float peak = h * std::exp(-(x - 30.0f) * (x - 30.0f));
      st::TXV(i, r) = x;
      st::BK(i, r) = 10.0f;
      // The added 1 keeps YC well above zero far from the peak, where the exponential is
      // practically nothing. A test that wants an undefined difference sets YC to zero itself.
      st::YC(i, r) = peak + 1.0f;
      // With extra at 0, Y less BK equals YC up to rounding. A nonzero extra raises Y alone, at
      // every point, and leaves YC as it was.
      st::Y(i, r) = 10.0f + peak + 1.0f + extra;
    }
  }
  // Reads the ordinates of n consecutive records, counted from 0 at from. The abscissa takes the
  // first 10 characters of a record, so the number is parsed from character 10 on.
  static std::vector<double> Values(const std::vector<std::string>& lines, std::size_t from, int n) {
    std::vector<double> v;
    for (int j = 0; j < n; ++j) v.push_back(std::stod(lines[from + static_cast<std::size_t>(j)].substr(10)));
    return v;
  }
};

TEST_F(Anomalous, IdenticalPatternsGiveZeroCurves) {
  const int n = 21;
  Pattern(1, n, 20.0f, 1.0f);
  Pattern(2, n, 20.0f, 1.0f);
  out::Anomalous_Difference_Patterns(1, 2, n, n);
  const auto lines = file_records("job_12.kgf");
  // 25 head records, three curves of 11 head records and n points each, and the closing record: 25
  // + 3 * 32 + 1 = 122.
  ASSERT_EQ(lines.size(), 25u + 3u * (11u + n) + 1u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2].size(), 25u);  // "# dd-mm-yyyy  at hh:mm:ss"
  EXPECT_EQ(lines[5], "# MAIN LEGEND TEXT:  Test title");
  EXPECT_EQ(lines[9], "# YMIN YMAX:       0.000000      0.000000      0.000000      0.000000   1   1");
  EXPECT_EQ(lines[24], "# NUMBER OF PATTERNS:            3          ");
  EXPECT_EQ(lines[25], "#" + std::string(128, '-'));
  EXPECT_EQ(lines[26], "# >>>>>>>> PATTERN #:      1");
  EXPECT_EQ(lines[27], "#        FILE NAME  :  Observed: data1 minus data2");
  EXPECT_EQ(lines[29], "#  NUMBER OF POINTS :         21");
  EXPECT_EQ(lines[35], "#        DATA: X Y  ");
  EXPECT_EQ(lines.back(), "# END OF FILE ");
  // The first curve starts at record 25 and its points at 25 + 11 = 36; each further curve lies 11
  // + n = 32 records later. The values must be exactly zero, since both patterns hold the same
  // numbers.
  for (std::size_t b = 0; b < 3; ++b)
    for (double v : Values(lines, 36 + b * (11 + n), n)) EXPECT_EQ(v, 0.0);
  // The grid: sin(theta)/lambda from 10 to 20 degrees theta.
  EXPECT_NEAR(std::stod(lines[36].substr(0, 10)), std::sin(10.0 / RAD) / 1.5406, 2e-6);
  EXPECT_NEAR(std::stod(lines[36 + n - 1].substr(0, 10)), std::sin(20.0 / RAD) / 1.5406, 2e-6);
}

TEST_F(Anomalous, OverlapGrid) {
  // p from 20 to 40 degrees (41 points), q from 25 to 45 (21 points).
  Pattern(1, 41, 20.0f, 0.5f);
  // The ranges share 25 to 40 degrees. The curves still have 41 points, the larger of the two
  // counts, although p itself has just 31 points in that range.
  Pattern(2, 21, 25.0f, 1.0f);
  out::Anomalous_Difference_Patterns(1, 2, 41, 21);
  const auto lines = file_records("job_12.kgf");
  ASSERT_EQ(lines.size(), 25u + 3u * (11u + 41u) + 1u);
  // The grid runs in sin(theta)/lambda, so the shared limits of 25 and 40 degrees in 2theta are
  // halved to 12.5 and 20 before the sine is taken.
  const double xmin = std::sin(12.5 / RAD) / 1.5406, xmax = std::sin(20.0 / RAD) / 1.5406;
  EXPECT_NEAR(std::stod(lines[8].substr(13, 14)), xmin, 2e-6);
  EXPECT_NEAR(std::stod(lines[8].substr(27, 14)), xmax, 2e-6);
  EXPECT_EQ(lines[29], "#  NUMBER OF POINTS :         41");
  EXPECT_NEAR(std::stod(lines[36].substr(0, 10)), xmin, 2e-6);
  EXPECT_NEAR(std::stod(lines[36 + 40].substr(0, 10)), xmax, 2e-6);
}

TEST_F(Anomalous, PositiveObservedDifferenceShiftsTheThirdCurveUp) {
  // The last argument lifts the observed counts of p by 5 at each point, while the calculated
  // curves of p and q stay equal.
  Pattern(1, 21, 20.0f, 1.0f, 100.0f, 5.0f);
  Pattern(2, 21, 20.0f, 1.0f);
  out::Anomalous_Difference_Patterns(1, 2, 21, 21);
  const auto lines = file_records("job_12.kgf");
  ASSERT_EQ(lines.size(), 25u + 3u * (11u + 21u) + 1u);
  // The third curve begins two blocks of 11 + 21 = 32 records after the first, so its points start
  // at record 36 + 64 = 100.
  const auto obs = Values(lines, 36, 21), third = Values(lines, 36 + 2 * 32, 21);
  double low = obs[0];
  for (double v : obs) low = std::min(low, v);
  // Guards the check below: a positive minimum of the observed difference is the condition under
  // which the whole third curve is expected above zero.
  ASSERT_GT(low, 0.0);
  for (double v : third) EXPECT_GT(v, 0.0);
}

TEST_F(Anomalous, UndefinedDifferencesWriteAWarningAndNoFile) {
  const int n = 11;
  Pattern(1, n, 20.0f, 1.0f);
  Pattern(2, n, 20.0f, 1.0f);
  for (int i = 1; i <= n; ++i) st::YC(i, 1) = 0.0f;  // no calculated intensity in p
  out::Anomalous_Difference_Patterns(1, 2, n, n);
  // Restores p, so that the repeated abscissa in q is the one cause of the next warning.
  Pattern(1, n, 20.0f, 1.0f);
  st::TXV(4, 2) = st::TXV(3, 2);  // a repeated abscissa
  out::Anomalous_Difference_Patterns(1, 2, n, n);
  Pattern(2, n, 20.0f, 1.0f);
  out::Anomalous_Difference_Patterns(1, 2, 1, 1);  // one point: no grid step
  // Checked once after the three calls: none of them may have left a file behind.
  EXPECT_FALSE(test_support::Work_Directory::exists("job_12.kgf"));
  int warnings = 0;
  // The comparison gives 0 or 1, so the sum counts the messages that hold the word; the three
  // calls must add up to one warning each.
  for (const auto& l : messages()) warnings += l.find("WARNING") != std::string::npos;
  EXPECT_EQ(warnings, 3);
  // The two pattern numbers follow the underscore directly, with no separator between them.
  EXPECT_EQ(out::Anomalous_Name(12, 3), "job_123");
}

// Two reflections of phase 1 in p; q holds the same identities with other
// squared structure factors.
class Simulated : public Anomalous {
 protected:
  static constexpr int N = 21;
  void SetUp() override {
    Anomalous::SetUp();
    st::Nph = 1;
    // The leading COMM shows how titles are treated: the .prf heading and the second legend line
    // drop it, while the main legend keeps it.
    st::Job_Title = plat::fixed("COMM Resonant run", st::JOB_TITLE_LENGTH);
    for (int r = 1; r <= 2; ++r) {
      Pattern(r, N, 20.0f, 1.0f);
      st::Phase_Npr(1, r) = 0;
      // This 2 returns as the leading factor in Expected; the two must be changed together.
      st::Phase_Param(1, 1, r) = 2.0f;
      st::Wdt(r) = 10.0f;
      st::Nrefl_Phase(1, r) = 2;
      // Gives each point the same value, the numbers 1 and 2 combined with MaxREFLX as the base,
      // to cover both reflections.
      for (int i = 1; i <= N; ++i) st::KR(i, r) = 1 + st::MaxREFLX * 2;
      for (int a = 1; a <= 2; ++a) {
        st::IREFS(a, r) = Pack(1, a, 0, 0);
        // The width 1.5 and the positions 27 and 33 are repeated as constants in Expected and must
        // stay in step with it.
        st::REFS(a, 1, r) = 1.5f, st::REFS(a, 2, r) = a == 1 ? 27.0f : 33.0f, st::REFS(a, 3, r) = 1.0f;
        st::CORR(a, r) = 1.0f;
        // Pattern 1 holds 100 for both reflections, pattern 2 holds 60 and 120. The differing
        // numbers reveal which pattern a profile took its values from.
        st::FF(a, r) = r == 1 ? 100.0f : 60.0f * static_cast<float>(a);
      }
    }
  }
  // The Gaussian profile with the squared structure factors f1 and f2.
  static double Expected(int i, double f1, double f2) {
    const double x = 20.0 + (i - 1);
    double s = 0.0;
    const double pos[2] = {27.0, 33.0}, f[2] = {f1, f2};
    // Here q is the squared distance in units of the width 1.5. At 0.75 degrees it is 0.25 and the
    // exponential is one half, so 1.5 is the full width at half height. The limit of 100 means ten
    // widths, matching Wdt; the farthest point lies 13 degrees away, where q is about 75, so
    // nothing is cut here.
    for (int a = 0; a < 2; ++a) {
      const double q = (x - pos[a]) * (x - pos[a]) / (1.5 * 1.5);
      if (q <= 100.0) s += 2.0 * f[a] * 0.9394373 * std::exp(-2.7725887 * q) / 1.5;
    }
    return s;
  }
};

TEST_F(Simulated, NonresonantProfileUsesTheMatchingReflections) {
  // Points count from 1, hence N + 1 elements with element 0 unused. The fill of -1 exposes a
  // point that was not written.
  std::vector<float> c(N + 1, -1.0f);
  out::Nonresonant_Profile(1, 2, c);
  // The relative part of the tolerance covers single precision near the peaks; the absolute 1e-6
  // covers points where the expected value is almost zero.
  for (int i = 1; i <= N; ++i) EXPECT_NEAR(c[i], Expected(i, 60.0, 120.0), 1e-4 * Expected(i, 60.0, 120.0) + 1e-6);
  // Nothing matches: zero everywhere.
  st::IREFS(1, 2) = Pack(1, 5, 5, 5), st::IREFS(2, 2) = Pack(1, 6, 6, 6);
  // The vector still holds the curve from the first call, so zeros prove that old values are
  // overwritten even when no reflection matches.
  out::Nonresonant_Profile(1, 2, c);
  for (int i = 1; i <= N; ++i) EXPECT_EQ(c[i], 0.0f);
}

TEST_F(Simulated, MatchSearchStartsFiveBeforeTheLastMatch) {
  // q: eight reflections; p's first matches q's eighth, p's second matches
  // q's first, which lies more than five places before: not found.
  st::Nrefl_Phase(1, 2) = 8;
  // Fills all eight places with identities that match nothing in p; places 8 and 1 are then
  // overwritten with the two that do.
  for (int c = 1; c <= 8; ++c) st::IREFS(c, 2) = Pack(1, 9, 9, c);
  st::IREFS(8, 2) = Pack(1, 1, 0, 0), st::FF(8, 2) = 50.0f;
  st::IREFS(1, 2) = Pack(1, 2, 0, 0), st::FF(1, 2) = 70.0f;
  std::vector<float> c(N + 1, 0.0f);
  out::Nonresonant_Profile(1, 2, c);
  // The second reflection of p enters with 0, since its partner in place 1 is out of reach once
  // the first match was found in place 8.
  for (int i = 1; i <= N; ++i) EXPECT_NEAR(c[i], Expected(i, 50.0, 0.0), 1e-4 * Expected(i, 50.0, 0.0) + 1e-6);
}

TEST_F(Simulated, PatternAndGraphicsFiles) {
  out::Anomalous_Simulated_Difference_Patterns(1, 2, N);
  const auto prf = file_records("job_12.prf");
  ASSERT_GE(prf.size(), 5u);
  EXPECT_EQ(prf[0], "Anomalous-Difference patterns for :  Resonant run");
  EXPECT_EQ(prf[1], "3111   1.0000   0.0000");
  EXPECT_EQ(prf[2], "  40.000  20.000 1.00000       8       0");
  EXPECT_EQ(prf[4], "    2    0");
  // Three lines of differences twice, the identities, the positions, Nex.
  ASSERT_EQ(prf.size(), 5u + 3u + 3u + 1u + 1u + 1u);
  // Both identities have nine digits. One inserted blank makes the first field ten wide, and the
  // separating blank does the same for the second.
  EXPECT_EQ(prf[11], std::to_string(Pack(1, 1, 0, 0)).insert(0, 10 - 9, ' ') + " " + std::to_string(Pack(1, 2, 0, 0)));
  EXPECT_EQ(prf[12], "  27.000  33.000");
  EXPECT_EQ(prf[13], "       0");
  // Scaled: the largest observed intensity above background is 100, so
  // the calculated resonant curve is 100 / 101 of YC.
  const auto kgf = file_records("job_12.kgf");
  // This head has 26 records, one more than that of the difference file, and there are four
  // curves: 26 + 4 * 32 + 1 = 155.
  ASSERT_EQ(kgf.size(), 26u + 4u * (11u + N) + 1u);
  EXPECT_EQ(kgf[5], "# MAIN LEGEND TEXT:  COMM Resonant run");
  EXPECT_EQ(kgf[6], "# MAIN LEGEND TEXT:  Anomalous dispersion patterns for :  Resonant run");
  EXPECT_EQ(kgf[7], "# X LEGEND TEXT   : 2Theta (degrees)");
  EXPECT_EQ(kgf[25], "# NUMBER OF PATTERNS:            4          ");
  const std::size_t block2 = 26 + (11 + N);
  EXPECT_EQ(kgf[block2 + 3], "#            TITLE  :  Ycal(res) ");
  EXPECT_EQ(kgf[block2 + 11].substr(0, 10), " 20.000000");
  // Record 11 + 10 of the block is the eleventh point, at 30 degrees, the top of the peak. YC is
  // 101 there, and 100 / 101 * 101 gives 100.
  EXPECT_NEAR(std::stod(kgf[block2 + 11 + 10].substr(10)), 100.0 / 101.0 * (100.0 + 1.0), 1e-3);
}

TEST_F(Simulated, NoObservedIntensityWritesAWarning) {
  // Without intensity above the background in pattern 1 the largest value is zero and there is
  // nothing to scale to 100. Pattern 2 is left unchanged.
  for (int i = 1; i <= N; ++i) st::Y(i, 1) = st::BK(i, 1);
  out::Anomalous_Simulated_Difference_Patterns(1, 2, N);
  EXPECT_FALSE(test_support::Work_Directory::exists("job_12.prf"));
  EXPECT_FALSE(test_support::Work_Directory::exists("job_12.kgf"));
  ASSERT_FALSE(messages().empty());
  EXPECT_NE(messages().back().find("WARNING"), std::string::npos);
}

}  // namespace
