// The phase contribution files (".sub") and the single-reflection profile
// values, on the two-phase constant-wavelength job of the profile tests and
// on small hand-made patterns.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/output/phase_contributions.h"
#include "engine/profile/profile_cw_fixture.h"
#include "engine/state/job_files.h"
#include "platform/ftext.h"
#include "support/file_records.h"

namespace {

using namespace profile_test;
namespace out = engine::output;
using test_support::file_records;

// The profile job in a working directory of its own, calculated only.
class Sub_Files : public Profile_CW_Job {
 protected:
  void SetUp() override {
    start_ = std::filesystem::current_path();
    std::string t = (std::filesystem::temp_directory_path() / "dalverin_sub_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    std::filesystem::current_path(dir_);
    Profile_CW_Job::SetUp();
    st::Job_Code = plat::fixed("c", st::FILE_CODE_LENGTH);
    for (int k = 1; k <= 2; ++k) st::Phase_Name(k) = plat::fixed(k == 1 ? "Tetra" : "Cubic", st::PHASE_NAME_LENGTH);
    st::Job(1) = 2;
    st::Ipr(1) = 2;
  }
  void TearDown() override {
    st::Pattern_Suffix_On = false;
    Profile_CW_Job::TearDown();
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(dir_);
  }
  // The profile walk of the cycles: YC of every point.
  static void Walk(int npr) {
    st::Phase_Npr(1, 1) = npr;
    st::Phase_Npr(2, 1) = npr;
    Prepare();
    Total();
  }
  static std::vector<float> Var() {
    std::vector<float> v(NP + 1, 0.0f);
    for (int i = 1; i <= NP; ++i) v[i] = st::VAR(i, 1);
    return v;
  }

 private:
  std::filesystem::path start_;
  std::string dir_;
};

// The contributions of the two phases add up to the calculated profile of
// the cycles for every profile function of constant wavelength.
TEST_F(Sub_Files, PhaseContributionsAddUpToTheCalculatedProfile) {
  for (int npr : {4, 5, 6, 7, 11, 12}) {
    SCOPED_TRACE(npr);
    // The Pearson VII exponent m = Shape1 + ... must stay above 0.6.
    for (int t = 1; t <= 2; ++t) st::Phase_Param(t, 17, 1) = npr == 6 ? 1.5f : 0.4f;
    Walk(npr);
    out::Phase_Contributions(1, 1, false);
    const auto v1 = Var();
    out::Phase_Contributions(1, 2, false);
    const auto v2 = Var();
    float largest = 0.0f;
    for (int i = 1; i <= NP; ++i) largest = std::max(largest, std::abs(st::YC(i, 1)));
    ASSERT_GT(largest, 1.0f);
    for (int i = 1; i <= NP; ++i)
      ASSERT_NEAR(v1[i] + v2[i], st::YC(i, 1), 1.0e-4f * largest) << "point " << i;
  }
}

// Scale x F2 x the single-reflection value over the point's reflections of
// a phase is that phase's contribution.
TEST_F(Sub_Files, ReflectionValuesRebuildTheContribution) {
  Walk(7);
  out::Phase_Contributions(1, 2, false);
  for (int i : {1, 60, 137, 222, 300}) {
    const int kr = st::KR(i, 1), first = kr % st::MaxREFLX, last = (kr / st::MaxREFLX) % st::MaxREFLX;
    double sum = 0.0;
    for (int a = first; a <= last; ++a) {
      if (ep::Decode_Reflection(st::IREFS(a, 1)).phase != 2) continue;
      float v = 0.0f;
      out::Reflection_Point_Value_CW(i, a, 1, v);
      sum += st::Phase_Param(2, 1, 1) * st::FF(a, 1) * v;
    }
    EXPECT_NEAR(sum, st::VAR(i, 1), 1.0e-4 * std::abs(st::VAR(i, 1)) + 1.0e-6) << "point " << i;
  }
}

TEST_F(Sub_Files, NamesHeaderAndOutputFlag) {
  Walk(5);
  out::Phase_Contributions(1, 2, false);
  auto lines = file_records("c2.sub");
  ASSERT_EQ(lines.size(), 1u + 30u);  // 300 values, ten to a line
  // Range corrected by Zero = 0.02.
  EXPECT_EQ(lines[0], "   19.9800  0.100000   49.8800   ! Phase No:   2 Cubic                         ");
  EXPECT_EQ(lines[1].size(), 80u);
  const auto v = Var();
  EXPECT_EQ(std::stoi(lines[1].substr(0, 8)), static_cast<int>(std::lround(v[1])));
  EXPECT_NE(test_support::captured().lines.size(), 0u);

  // Ipr 3: with the background.
  st::Ipr(1) = 3;
  out::Phase_Contributions(1, 2, false);
  lines = file_records("c2.sub");
  EXPECT_EQ(std::stoi(lines[3].substr(8 * 4, 8)), static_cast<int>(std::lround(v[25] + st::BK(25, 1))));

  // Several patterns: the pattern suffix.
  st::Open_Job_File(1000, 0, 0);
  st::Patt_Flag(3) = 0;
  st::N_Points(3) = 0;
  st::Phase_Name(12) = plat::fixed("Twelve", st::PHASE_NAME_LENGTH);
  out::Phase_Contributions(3, 12, false);
  EXPECT_TRUE(std::filesystem::exists("c12_3.sub"));
}

// Points of no reflection with a background of +-2.5 and Ipr 3: halves
// are rounded away from zero.
TEST_F(Sub_Files, IntegerValuesRoundHalvesAwayFromZero) {
  st::Ipr(1) = 3;
  for (int i = 1; i <= NP; ++i) {
    st::KR(i, 1) = st::MaxREFLX;
    st::BK(i, 1) = i % 2 == 1 ? 2.5f : -2.5f;
  }
  out::Phase_Contributions(1, 1, false);
  const auto lines = file_records("c1.sub");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "       3      -3       3      -3       3      -3       3      -3       3      -3");
}

// A small hand-made pattern: one Gaussian reflection at 10 degrees with
// FWHM 0.5 and points one FWHM-pair away.
class Small_Pattern : public Sub_Files {
 protected:
  void SetUp() override {
    Sub_Files::SetUp();
    st::N_Points(1) = 3;
    st::Const_Step_Flag(1) = 0;
    for (int s = 1; s <= 3; ++s) st::Pattern_Param(s, 1) = 0.0f;
    for (int s : {95, 96, 97, 14, 35, 36, 37}) st::Phase_Param(1, s, 1) = 0.0f;
    st::Phase_Param(1, 1, 1) = 1.0f;
    st::Phase_Npr(1, 1) = 0;
    const float x[3] = {9.0f, 10.0f, 11.0f};
    for (int i = 1; i <= 3; ++i) {
      st::TXV(i, 1) = x[i - 1];
      st::KR(i, 1) = 1 + st::MaxREFLX * 1;
      st::BK(i, 1) = 0.0f;
    }
    st::IREFS(1, 1) = Pack(1, 1, 0, 0);
    st::REFS(1, 1, 1) = 0.5f, st::REFS(1, 2, 1) = 10.0f, st::REFS(1, 3, 1) = 1.0f, st::REFS(1, 4, 1) = 2.0f;
    st::FF(1, 1) = 1.0f, st::CORR(1, 1) = 1.0f;
    st::AsyLim(1) = 0.0f;
  }
};

TEST_F(Small_Pattern, CutOffAtTheWidthLimitIsInclusive) {
  st::Wdt(1) = 2.0f;  // q at 11 degrees is (1/0.5)^2 = 4 = Wdt^2
  out::Phase_Contributions(1, 1, false);
  const float at_limit = st::VAR(3, 1);
  EXPECT_NEAR(at_limit, 0.9394373f * std::exp(-2.7725887f * 4.0f) / 0.5f, 1.0e-9f);
  st::Wdt(1) = 1.99f;
  out::Phase_Contributions(1, 1, false);
  EXPECT_EQ(st::VAR(3, 1), 0.0f);
  EXPECT_GT(st::VAR(2, 1), 1.8f);
}

TEST_F(Small_Pattern, DataLinesByAbscissaKind) {
  st::Wdt(1) = 4.0f;
  // Constant wavelength: x - (Zero + SyCos cos(x/2) + SySin sin(x/2)).
  st::Pattern_Param(1, 1) = 0.1f;
  st::Pattern_Param(2, 1) = 0.2f;
  st::Pattern_Param(3, 1) = 0.3f;
  out::Phase_Contributions(1, 1, false);
  auto lines = file_records("c1.sub");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "! Phase No.:   1 Tetra                         ");
  const double x = 10.0, rad = 57.29578;
  const double corrected = x - (0.1 + 0.2 * std::cos(x / 2 / rad) + 0.3 * std::sin(x / 2 / rad));
  EXPECT_NEAR(std::stod(lines[2].substr(0, 14)), corrected, 2.0e-6);
  // Time of flight: x - Zero only.
  st::Uni(1) = 1;
  st::Phase_Npr(1, 1) = 0;
  out::Phase_Contributions(1, 1, false);
  lines = file_records("c1.sub");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(0, 14), "      9.900000");
  // Energy on explicit abscissae: the header alone, VAR filled.
  st::Uni(1) = 2;
  out::Phase_Contributions(1, 1, false);
  EXPECT_EQ(file_records("c1.sub").size(), 1u);
  EXPECT_GT(st::VAR(2, 1), 0.0f);
}

TEST_F(Small_Pattern, TailSquaredStructureFactors) {
  st::Wdt(1) = 4.0f;
  st::BK(st::MaxPOINT - st::MaxREFLX + 1, 1) = 3.0f;
  out::Phase_Contributions(1, 1, false);
  const float plain = st::VAR(2, 1);
  out::Phase_Contributions(1, 1, true);
  EXPECT_NEAR(st::VAR(2, 1), 3.0f * plain, 1.0e-5f * plain);
}

TEST_F(Small_Pattern, AsymmetryFactorOfSingleReflectionValues) {
  float v = 0.0f;
  out::Reflection_Point_Value_CW(3, 1, 1, v);
  const float plain = v;
  EXPECT_NEAR(plain, 0.9394373f * std::exp(-2.7725887f * 4.0f) / 0.5f, 1.0e-9f);
  // Above AsyLim the asymmetry parameters do nothing.
  st::Phase_Param(1, 14, 1) = 5.0f;
  out::Reflection_Point_Value_CW(3, 1, 1, v);
  EXPECT_EQ(v, plain);
  // Below it a strong asymmetry would make the factor negative: 1.0E-4.
  st::AsyLim(1) = 20.0f;
  st::Phase_Param(1, 14, 1) = 5.0f;  // A = 1 - 5 z1 / tan(5), z1 > 0 at delta/H = 2
  out::Reflection_Point_Value_CW(3, 1, 1, v);
  const float z1 = 2.0f * 2.0f * std::exp(-4.0f);
  ASSERT_LT(1.0f - 5.0f * z1 / std::tan(5.0f / 57.29578f), 0.0f);
  EXPECT_NEAR(v, 1.0e-4f * plain, 1.0e-6f * plain);
}

TEST_F(Small_Pattern, TimeOfFlightValueOfOtherProfileFunctionsIsZero) {
  st::REFS(1, 5, 1) = 0.1f, st::REFS(1, 6, 1) = 0.05f;
  float v = -1.0f;
  st::Phase_Npr(1, 1) = 5;
  out::Reflection_Point_Value_TOF(2, 1, 1, v);
  EXPECT_EQ(v, 0.0f);
  st::Phase_Npr(1, 1) = 10;
  out::Reflection_Point_Value_TOF(2, 1, 1, v);
  EXPECT_GT(v, 0.0f);
}

}  // namespace
