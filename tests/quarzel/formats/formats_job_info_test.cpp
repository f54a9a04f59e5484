// The job description of a QRL text: the defaults without job lines, the
// title, phases and command lines, the three pattern families with their
// derived limits (worked by hand), the line range, and malformed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "platform/ftext.h"
#include "quarzel/formats/formats_job_info.h"
#include "quarzel/math/strings_findfmt.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_job_info_test {

namespace qf = quarzel::formats;
namespace qs = quarzel::strings;

namespace {

constexpr float PI = 3.14159265f;
const float INF = std::numeric_limits<float>::infinity();

plat::FArray<std::string, 1> lines_of(std::initializer_list<std::string> text) {
  plat::FArray<std::string, 1> a({plat::Bounds{1, static_cast<long>(text.size())}},
                                 std::string(132, ' '));
  long i = 1;
  for (const std::string& t : text) a(i++) = plat::fixed(t, 132);
  return a;
}

qf::Job_Info_Type read_all(std::initializer_list<std::string> text) {
  const plat::FArray<std::string, 1> a = lines_of(text);
  qf::Job_Info_Type job;
  qf::Read_QRL_Job_Info(a, 1, static_cast<int>(text.size()), job);
  return job;
}

std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

void expect_pair(const plat::FArray<float, 2>& a, int i, float lo, float hi, float tol,
                 const char* what) {
  if (std::isinf(lo)) EXPECT_EQ(a(1, i), lo) << what; else EXPECT_NEAR(a(1, i), lo, tol) << what;
  if (std::isinf(hi)) EXPECT_EQ(a(2, i), hi) << what; else EXPECT_NEAR(a(2, i), hi, tol) << what;
}

TEST(QrlJobInfo, DefaultsWithoutJobLines) {
  const qf::Job_Info_Type job = read_all({"CELL 5.43 5.43 5.43 90 90 90", "SPGR F d -3 m"});
  EXPECT_EQ(job.Job_Title, plat::fixed(" General Job: Quarzel", 120));
  EXPECT_EQ(job.Phase_Count, 1);
  ASSERT_EQ(job.Phase_Names.extent(), 1);
  EXPECT_EQ(job.Phase_Names(1), plat::fixed(" General Job: Quarzel", 128));
  EXPECT_EQ(job.Command_Count, 0);
  EXPECT_FALSE(job.Command_Lines.allocated());
  ASSERT_EQ(job.Pattern_Count, 1);
  EXPECT_EQ(job.Pattern_Kinds(1), plat::fixed("XRAY_2THE", 16));
  expect_pair(job.Wavelength_Pair, 1, 1.5405f, 1.5405f, 0.0f, "wavelengths");
  EXPECT_EQ(job.Wavelength_Ratio(1), 0.0f);
  expect_pair(job.Twotheta_Limits, 1, 0.0f, 120.0f, 0.0f, "2theta");
  // sin(60)/1.5405 = 0.5621716; d = 0.5/0.5621716 = 0.8894082.
  expect_pair(job.Sinthl_Limits, 1, 0.0f, 0.5621716f, 1.0e-6f, "sin(theta)/lambda");
  expect_pair(job.Q_Limits, 1, 0.0f, 4.0f * PI * 0.5621716f, 1.0e-5f, "Q");
  expect_pair(job.D_Limits, 1, 0.8894082f, INF, 1.0e-6f, "d");
  expect_pair(job.Tof_Limits, 1, 0.0f, 0.0f, 0.0f, "tof");
}

TEST(QrlJobInfo, TitlePhasesAndCommands) {
  const qf::Job_Info_Type job =
      read_all({"TITLE  silicon standard", "  PHASE_1 Quartz", "phase_2 Rutile TiO2",
                "CMDL   fix x y", "cmdl_2 Free Text"});
  // Upper case from column 7 of the title line, own case from column 8 of
  // the others.
  EXPECT_EQ(job.Job_Title, plat::fixed(" SILICON STANDARD", 120));
  ASSERT_EQ(job.Phase_Count, 2);
  EXPECT_EQ(job.Phase_Names(1), plat::fixed(" Quartz", 128));
  EXPECT_EQ(job.Phase_Names(2), plat::fixed(" Rutile TiO2", 128));
  ASSERT_EQ(job.Command_Count, 2);
  EXPECT_EQ(job.Command_Lines(1), plat::fixed("fix x y", 128));
  EXPECT_EQ(job.Command_Lines(2), plat::fixed("Free Text", 128));

  // Without PHASE_ lines the title names the phase.
  const qf::Job_Info_Type one = read_all({"title Glass"});
  EXPECT_EQ(one.Phase_Names(1), plat::fixed("GLASS", 128));
}

TEST(QrlJobInfo, PatternLinesFixTheCount) {
  const qf::Job_Info_Type two =
      read_all({"NPATT 3", "PATT_1 XRAY_2THE 1.5406 0 0 10 100", "PATT_2 NEUT_2THE 2.4 0 0 5 150"});
  EXPECT_EQ(two.Pattern_Count, 2);
  EXPECT_EQ(trim(two.Pattern_Kinds(2)), "NEUT_2THE");
  const qf::Job_Info_Type none = read_all({"NPATT 3"});
  EXPECT_EQ(none.Pattern_Count, 1);
  EXPECT_EQ(trim(none.Pattern_Kinds(1)), "XRAY_2THE");
  expect_pair(none.Twotheta_Limits, 1, 0.0f, 120.0f, 0.0f, "default pattern");
}

TEST(QrlJobInfo, ConstantWavelengthPatterns) {
  const qf::Job_Info_Type job = read_all(
      {"PATT_1  XRAY_2THE 1.5406 0 0 10 10", "PATT_2 neut_sxta 0 2.0 0.5 20 60",
       "PATT_3 XRAY_SXTA 1.0 1.2 0.3 30 60"});
  ASSERT_EQ(job.Pattern_Count, 3);
  // Second wavelength taken from the first, ratio 0, maximum 2theta 120:
  // sin(5)/1.5406 = 0.0565725, sin(60)/1.5406 = 0.5621351.
  expect_pair(job.Wavelength_Pair, 1, 1.5406f, 1.5406f, 0.0f, "1 wavelengths");
  EXPECT_EQ(job.Wavelength_Ratio(1), 0.0f);
  expect_pair(job.Twotheta_Limits, 1, 10.0f, 120.0f, 0.0f, "1 2theta");
  expect_pair(job.Sinthl_Limits, 1, 0.0565725f, 0.5621351f, 1.0e-6f, "1 sin(theta)/lambda");
  expect_pair(job.D_Limits, 1, 0.5f / 0.5621351f, 0.5f / 0.0565725f, 1.0e-4f, "1 d");
  // First wavelength 0 becomes 1.5405, the given second one keeps the ratio;
  // the maximum uses the second wavelength: sin(10)/1.5405, sin(30)/2.
  EXPECT_EQ(trim(job.Pattern_Kinds(2)), "NEUT_SXTA");
  expect_pair(job.Wavelength_Pair, 2, 1.5405f, 2.0f, 0.0f, "2 wavelengths");
  EXPECT_NEAR(job.Wavelength_Ratio(2), 0.5f, 0.0f);
  expect_pair(job.Sinthl_Limits, 2, 0.173648f / 1.5405f, 0.25f, 1.0e-6f, "2 sin(theta)/lambda");
  expect_pair(job.Q_Limits, 2, 4.0f * PI * 0.173648f / 1.5405f, PI, 1.0e-5f, "2 Q");
  expect_pair(job.D_Limits, 2, 2.0f, 0.5f * 1.5405f / 0.173648f, 1.0e-4f, "2 d");
  // sin(15)/1 and sin(30)/1.2.
  expect_pair(job.Sinthl_Limits, 3, 0.258819f, 0.5f / 1.2f, 1.0e-6f, "3 sin(theta)/lambda");
}

TEST(QrlJobInfo, TimeOfFlightPatterns) {
  const qf::Job_Info_Type job = read_all(
      {"PATT_1 NEUT_TOF 0 0 5000 0 0", "PATT_2 NEUT_TOF 1000 10 5250 11000 0",
       "PATT_3 NEUT_TOF 2000 -5 4000 9000 0"});
  ASSERT_EQ(job.Pattern_Count, 3);
  // C1 0 becomes 1000; maximum 0 becomes 10000; d = t/1000.
  EXPECT_EQ(job.Calibration_1(1), 1000.0f);
  EXPECT_EQ(job.Calibration_2(1), 0.0f);
  expect_pair(job.Tof_Limits, 1, 5000.0f, 10000.0f, 0.0f, "1 tof");
  expect_pair(job.D_Limits, 1, 5.0f, 10.0f, 1.0e-5f, "1 d");
  expect_pair(job.Sinthl_Limits, 1, 0.05f, 0.1f, 1.0e-7f, "1 sin(theta)/lambda");
  expect_pair(job.Q_Limits, 1, 0.2f * PI, 0.4f * PI, 1.0e-6f, "1 Q");
  // t = 1000 d + 10 d^2: 5250 at d = 5, 11000 at d = 10.
  expect_pair(job.D_Limits, 2, 5.0f, 10.0f, 1.0e-5f, "2 d");
  // t = 2000 d - 5 d^2, the root nearer t/2000: (2000 - sqrt(2000^2 - 20 t))
  // / 10, 2.0101012 at 4000 and 4.5517967 at 9000.
  expect_pair(job.D_Limits, 3, 2.0101012f, 4.5517967f, 1.0e-5f, "3 d");
  EXPECT_EQ(job.Calibration_2(3), -5.0f);
}

TEST(QrlJobInfo, EnergyDispersivePatterns) {
  const qf::Job_Info_Type job =
      read_all({"PATT_1 XRAY_ENER 0 0 0 0 0", "PATT_2 XRAY_ENER 6.2 0 10 40 0"});
  // Stored as read; derived with 0.01 and 2: d = 12.4/2 and 12.4/0.01.
  EXPECT_EQ(job.Calibration_1(1), 12.4f);
  expect_pair(job.Energy_Limits, 1, 0.0f, 0.0f, 0.0f, "1 energy");
  expect_pair(job.D_Limits, 1, 6.2f, 1240.0f, 1.0e-3f, "1 d");
  expect_pair(job.Sinthl_Limits, 1, 0.5f / 1240.0f, 0.5f / 6.2f, 1.0e-7f, "1 sin(theta)/lambda");
  expect_pair(job.Energy_Limits, 2, 10.0f, 40.0f, 0.0f, "2 energy");
  expect_pair(job.D_Limits, 2, 0.155f, 0.62f, 1.0e-6f, "2 d");
  // A kind not in the tables keeps its name and zero limits.
  const qf::Job_Info_Type other = read_all({"PATT_1 ELEC_2THE 1 2 3 4 5"});
  EXPECT_EQ(trim(other.Pattern_Kinds(1)), "ELEC_2THE");
  expect_pair(other.D_Limits, 1, 0.0f, 0.0f, 0.0f, "other d");
}

TEST(QrlJobInfo, OnlyTheGivenRangeIsRead) {
  const plat::FArray<std::string, 1> a =
      lines_of({"TITLE  two phases", "PHASE_1 Quartz", "PATT_1 NEUT_TOF 0 0 100 200 0",
                "PHASE_2 Rutile"});
  qf::Job_Info_Type job;
  qf::Read_QRL_Job_Info(a, 2, 3, job);
  EXPECT_EQ(job.Job_Title, plat::fixed(" General Job: Quarzel", 120));
  ASSERT_EQ(job.Phase_Count, 1);
  EXPECT_EQ(job.Phase_Names(1), plat::fixed(" Quartz", 128));
  EXPECT_EQ(trim(job.Pattern_Kinds(1)), "NEUT_TOF");
  // A range beyond the array, or empty, reads what exists.
  qf::Read_QRL_Job_Info(a, -5, 99, job);
  EXPECT_EQ(job.Phase_Count, 2);
  qf::Read_QRL_Job_Info(a, 4, 2, job);
  EXPECT_EQ(job.Phase_Count, 1);
  EXPECT_EQ(job.Pattern_Count, 1);
}

TEST(QrlJobInfo, MalformedLinesEndTheReadingSafely) {
  // Letters for a number, a kind word of ten letters, or an exponent without
  // digits: the free-format reader's error code is left set and the reading stops after the arrays
  // are allocated; earlier patterns are complete.
  for (const char* bad : {"PATT_2 XRAY_2THE 1.54 abc 0 10 20", "PATT_2 XRAY_2THETA 1 0 0 5 9",
                          "patt_2 neut_tof 1000 0 5000 1e"}) {
    const qf::Job_Info_Type job =
        read_all({"PHASE_1 Quartz", "CMDL   go", "PATT_1 XRAY_2THE 1.5406 0 0 10 100", bad});
    EXPECT_NE(qs::Input_Error_Code, 0) << bad;
    ASSERT_EQ(job.Pattern_Count, 2) << bad;
    EXPECT_EQ(trim(job.Pattern_Kinds(1)), "XRAY_2THE") << bad;
    EXPECT_NEAR(job.Twotheta_Limits(2, 1), 100.0f, 0.0f) << bad;
    EXPECT_EQ(trim(job.Pattern_Kinds(2)), "") << bad;
    EXPECT_EQ(job.D_Limits(1, 2), 0.0f) << bad;
    EXPECT_EQ(job.Phase_Names(1), std::string(128, ' ')) << bad;
    ASSERT_EQ(job.Command_Count, 1) << bad;
    EXPECT_EQ(job.Command_Lines(1), std::string(128, ' ')) << bad;
  }
  // A pattern line cut after PATT_ has blank fields: a pattern of no kind
  // with zero limits.  A number in the place of the kind is a kind word.
  for (const char* odd : {"PATT_", "PATT_1 1.5 2 3 4 5 6"}) {
    const qf::Job_Info_Type job = read_all({odd, "PHASE_1 Quartz"});
    EXPECT_EQ(qs::Input_Error_Code, 0) << odd;
    ASSERT_EQ(job.Pattern_Count, 1) << odd;
    EXPECT_EQ(trim(job.Pattern_Kinds(1)), std::string(odd).size() > 5 ? "1.5" : "") << odd;
    expect_pair(job.D_Limits, 1, 0.0f, 0.0f, 0.0f, odd);
    EXPECT_EQ(job.Phase_Names(1), plat::fixed(" Quartz", 128)) << odd;
  }
  // Numbers that cannot be an integer, letters, or nothing after NPATT.
  for (const char* npatt : {"NPATT 99999999999999999999", "NPATT three", "NPATT", "NPATT -4",
                            "NPATT 2147483647"}) {
    const qf::Job_Info_Type job = read_all({npatt});
    EXPECT_EQ(job.Pattern_Count, 1) << npatt;
    EXPECT_EQ(trim(job.Pattern_Kinds(1)), "XRAY_2THE") << npatt;
  }
  // Lines of other lengths than 132 and cut job lines.
  plat::FArray<std::string, 1> odd(4);
  odd(1) = "TITLE";
  odd(2) = "PHASE_";
  odd(3) = "CMDL" + std::string(300, 'x');
  odd(4) = "";
  qf::Job_Info_Type job;
  qf::Read_QRL_Job_Info(odd, 1, 4, job);
  EXPECT_EQ(job.Job_Title, std::string(120, ' '));
  EXPECT_EQ(job.Phase_Names(1), std::string(128, ' '));
  EXPECT_EQ(job.Command_Lines(1), plat::fixed(std::string(113, 'x'), 128));
  // An array never allocated.
  qf::Read_QRL_Job_Info(plat::FArray<std::string, 1>(), 1, 10, job);
  EXPECT_EQ(job.Pattern_Count, 1);
}

}  // namespace

}  // namespace formats_job_info_test
