// Time-of-flight and energy-dispersive peak parameters worked by hand, the
// rules for negative widths, layers, satellites and small shape values,
// the Debye-like background terms and simulations.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io.h"
#include "profile_tof_ed_fixture.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"
#include "engine/state/normal_matrix_storage.h"

namespace {

using namespace profile_test;

// The listing ".out" on unit 7 for the time of one test.
class Listing_File {
 public:
  // The process id in the name keeps test processes that run at the same time from writing to one
  // listing.
  Listing_File() : name_("/tmp/dalverin_tof_ed_" + std::to_string(getpid()) + ".out") {
    plat::io::OpenSpec spec;
    spec.file = name_;
    spec.status = plat::io::Status::Replace;
    ok_ = plat::io::open(7, spec) == 0;
  }
  ~Listing_File() { std::remove(name_.c_str()); }
  bool ok() const { return ok_; }
  // Unit 7 is closed before the file is read back, so the text holds what was written to it. The
  // unit stays closed afterwards, so call this after the last step that reports to the listing.
  std::string Text() {
    plat::io::close(7);
    std::stringstream ss;
    ss << std::ifstream(name_).rdbuf();
    return ss.str();
  }

 private:
  std::string name_;
  bool ok_ = false;
};

// The Thompson-Cox-Hastings FWHM and eta of a Gaussian and a Lorentzian
// FWHM.
void Tch(double g, double l, float& h, float& eta) {
  const double h5 = std::pow(g, 5) + 2.69269 * std::pow(g, 4) * l + 2.42843 * std::pow(g, 3) * l * l +
                    4.47163 * g * g * std::pow(l, 3) + 0.07842 * g * std::pow(l, 4) + std::pow(l, 5);
  // The ratio q = L/H drives eta and gives an easy check at both ends: with l = 0, q and eta are
  // 0; with g = 0, H equals l, q is 1 and the three coefficients sum to 1.
  const double hh = std::pow(h5, 0.2), q = l / hh;
  h = static_cast<float>(hh);
  eta = static_cast<float>(1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q);
}

class Tof_Cases : public Profile_TOF_Job {
 protected:
  void SetUp() override {
    Profile_TOF_Job::SetUp();
    Decay(1, 9);
    Decay(2, 9);
    // The tests call the reflection routine directly instead of running the walk, so the
    // conversion constants in force (Dtt1_Total and the rest) must be filled here from the pattern
    // parameters.
    Before_Walk();
  }
  static void One(int k, int& ng, int& nl) { ep::Peak_Parameters_TOF(k, 1, ng, nl); }
};

TEST_F(Tof_Cases, ReflectionValuesWorkedByHand) {
  // (2 0 0) of phase 1: d = 2.
  int ng = 0, nl = 0;
  // Reflection 3 carries no instrumental values (the fixture sets those on reflection 4), so its
  // widths follow from the phase parameters alone.
  One(3, ng, nl);
  const float d = 2.0f;
  // With d = 2 this is 20 + 100 + 48 = 168, a variance in squared time units and not a width.
  const float s2 = 20.0f + 25.0f * d * d + (2.0f + 1.0f) * d * d * d * d;  // Sig-0, Sig-1, Sig-2 + Z1
  // With d = 2 this is 1 + 7 + 4 = 12, already a full width.
  const float hl = 1.0f + (3.0f + 0.5f) * d + 1.0f * d * d;             // Gam-0, Gam-1 + LStr, Gam-2
  EXPECT_NEAR(st::REFS(3, 4, 1), d, 1.0E-6f);
  EXPECT_NEAR(st::REFS(3, 2, 1), 4000.0f * d, 1.0E-3f);  // without Zero and Dtt2
  EXPECT_NEAR(st::HALFG(3, 1), s2, 1.0E-3f);
  EXPECT_NEAR(st::HALFL(3, 1), hl, 1.0E-5f);
  EXPECT_NEAR(st::REFS(3, 5, 1), 0.02f + 0.1f / d, 1.0E-7f);
  EXPECT_NEAR(st::REFS(3, 6, 1), 0.03f + 0.01f / (d * d * d * d), 1.0E-7f);
  float h = 0.0f, eta = 0.0f;
  // HALFG holds the variance for time of flight, so it is turned into a FWHM with 2.35482 = 2
  // sqrt(2 ln 2) before mixing: sqrt(168) gives about 30.5.
  Tch(2.35482 * std::sqrt(s2), hl, h, eta);
  EXPECT_NEAR(st::REFS(3, 1, 1), h, 1.0E-5f * h);
  EXPECT_NEAR(st::GAM(3, 1), eta, 1.0E-5f);
  EXPECT_EQ(ng, 0);
  EXPECT_EQ(nl, 0);

  // Profile 13: alpha = 1/(Alpha0 + Alpha1 lambda), beta = 1/Beta0.
  Decay(1, 13);
  One(3, ng, nl);
  // The wavelength is the bank's 2 sin(theta) times d, 1.8 * 2 = 3.6, so alpha is 1/(2 + 10.8) =
  // 0.078125.
  EXPECT_NEAR(st::REFS(3, 5, 1), 1.0f / (2.0f + 3.0f * 1.8f * d), 1.0E-7f);
  EXPECT_NEAR(st::REFS(3, 6, 1), 1.0f / 30.0f, 1.0E-7f);

  // Profile 10 at the crossover 1/d = Xcross: n = 1/2.
  Decay(1, 10);
  // For d = 2, 1/d is 0.5. The fixture's 0.52 would put the reflection slightly off the crossover
  // and the two branches would no longer weigh the same.
  st::Pattern_Param(7, 1) = 0.5f;
  One(3, ng, nl);
  const float tof_e = 4.0f + 1.0f + 4000.0f * d, tof_t = 6.0f + 3990.0f * d - 10.0f / d;
  // Here the stored position includes the zero terms, unlike profile 9 above: the branches give
  // 8005 and 7981, so the mean is 7993.
  EXPECT_NEAR(st::REFS(3, 2, 1), 0.5f * (tof_e + tof_t), 2.0E-3f);
  // The two branches give 20 and 15, mean 17.5; for beta below they give 50 and 40, mean 45. The
  // rates are averaged first and inverted afterwards.
  EXPECT_NEAR(st::REFS(3, 5, 1), 1.0f / (0.5f * (25.0f - 10.0f / d) + 0.5f * (5.0f + 5.0f * d)), 1.0E-6f);
  EXPECT_NEAR(st::REFS(3, 6, 1), 1.0f / (0.5f * (60.0f - 20.0f / d) + 0.5f * (20.0f + 10.0f * d)), 1.0E-6f);
}

TEST_F(Tof_Cases, SmallLorentzianWidthLeavesTheGaussianAlone) {
  Widths(1, false);
  int ng = 0, nl = 0;
  One(3, ng, nl);
  EXPECT_LE(st::HALFL(3, 1), 0.001f);
  EXPECT_EQ(st::GAM(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::REFS(3, 1, 1), 2.35482f * std::sqrt(st::HALFG(3, 1)));
  // The point routine switches the Lorentzian part of the shapes off.
  quarzel::tof_shapes::Tof_Lorentz_Flag = true;
  // Equal first and last indices restrict the point sum to reflection 3. Its widths and position
  // must already have been stored by One.
  ep::Point_First_Refl = ep::Point_Last_Refl = 3;
  // The peak centre is 5 + 8000 - 8 = 7997, so the abscissa 8000 lies well inside the FWHM of
  // about 30.5 and the intensity must be positive.
  ep::Profile_Values_TOF(200, 1, 8000.0f);
  EXPECT_FALSE(quarzel::tof_shapes::Tof_Lorentz_Flag);
  EXPECT_GT(st::YC(200, 1), 0.0f);
}

TEST_F(Tof_Cases, NegativeWidthsAreFixedReportedAndTestedAfresh) {
  Listing_File out;
  ASSERT_TRUE(out.ok());
  // Both values outweigh the positive terms of their sums (148 for the Gaussian, 11 for the
  // Lorentzian), so both widths come out negative.
  st::Phase_Param(1, 5, 1) = -1.0E5f;  // Sig-0
  st::Phase_Param(1, 48, 1) = -1.0E3f;  // Gam-0
  int ng = 0, nl = 0;
  One(3, ng, nl);
  EXPECT_EQ(ng, -1);
  EXPECT_EQ(nl, -1);
  EXPECT_FLOAT_EQ(st::HALFG(3, 1), 1.0E-10f);
  EXPECT_FLOAT_EQ(st::HALFL(3, 1), 1.0E-10f);
  // The floor 1.0e-10 applies to the variance, so the FWHM is 2.35482 times its root, about
  // 2.4e-5.
  EXPECT_FLOAT_EQ(st::REFS(3, 1, 1), 2.35482f * std::sqrt(1.0E-10f));
  EXPECT_EQ(st::GAM(3, 1), 0.0f);
  // The next cycle tests the reflection afresh; the flags stay as set.
  st::Phase_Param(1, 5, 1) = 20.0f;
  st::Phase_Param(1, 48, 1) = 1.0f;
  One(3, ng, nl);
  EXPECT_GT(st::HALFG(3, 1), 100.0f);
  EXPECT_GT(st::HALFL(3, 1), 1.0f);
  EXPECT_EQ(ng, -1);
  const std::string text = out.Text();
  EXPECT_NE(text.find(" => Square of Gaussian-FWHM <0 :"), std::string::npos) << text;
  EXPECT_NE(text.find(" at TOF:"), std::string::npos) << text;
  EXPECT_NE(text.find(" Fixing to HG=1.0e-10"), std::string::npos) << text;
  EXPECT_NE(text.find(" => Lorentzian-FWHM <0 :"), std::string::npos) << text;
  EXPECT_NE(text.find(" Fixing to HL=1.0e-10"), std::string::npos) << text;
}

TEST_F(Tof_Cases, LayerTermOnlyOffTheLayerAxis) {
  int ng = 0, nl = 0;
  One(1, ng, nl);  // 0 0 2
  One(2, ng, nl);  // 1 0 2
  // The widths without a layer axis must be saved before Layer_Axis is set, since the next calls
  // overwrite HALFG.
  const float g002 = st::HALFG(1, 1), g102 = st::HALFG(2, 1);
  st::Layer_Axis(1) = 3;
  One(1, ng, nl);
  One(2, ng, nl);
  EXPECT_FLOAT_EQ(st::HALFG(1, 1), g002);
  const float d = st::REFS(2, 4, 1);
  const float t = 4000.0f * d * d * d * 2.0f * 0.01f * 0.01f;
  // The divisor is 8 ln 2, which turns the squared FWHM t * t into a variance. For 1 0 2, d is
  // about 2.12, t about 7.62 and the added variance about 10.5.
  EXPECT_NEAR(st::HALFG(2, 1) - g102, t * t / 5.5451775f, 1.0E-3f * t * t);
}

TEST_F(Tof_Cases, OnlySatellitesGetPropagationVectorEntries) {
  st::Kvec_Code(3, 1, 2) = 1;
  st::Kvec_Mult(3, 1, 2) = 1.0f;
  st::N_Refined = 1;
  int ng = 0, nl = 0;
  One(10, ng, nl);  // 1 1 1, fundamental
  EXPECT_EQ(st::DERSTO(ep::Ring_Slot(10), 1), 0.0f);
  One(11, ng, nl);  // 1 1 1 + k
  // Minus the intensity times the derivative of the position: the position
  // grows with d, which shrinks as the l component grows.
  EXPECT_GT(st::DERSTO(ep::Ring_Slot(11), 1), 0.0f);
  // Flipping only the multiplier must flip the sign of the stored derivative, which shows that the
  // multiplier is applied.
  st::Kvec_Mult(3, 1, 2) = -1.0f;
  One(11, ng, nl);
  EXPECT_LT(st::DERSTO(ep::Ring_Slot(11), 1), 0.0f);
}

TEST_F(Tof_Cases, TinyShapeValueKeepsTheIntensityDerivatives) {
  Widths(1, false);
  st::Phase_Param_Code(1, 1, 1) = 1;   // Scale
  st::Pattern_Param_Code(1, 1) = 2;    // Zero
  st::N_Refined = 2;
  int ng = 0, nl = 0;
  One(3, ng, nl);
  // Far on the rising side the shape is tiny but not zero.
  const float pos = 4.0f + 1.0f + st::REFS(3, 2, 1) - 2.0f * 4.0f;
  float x = pos, omega = 1.0f;
  quarzel::tof_shapes::Tof_Lorentz_Flag = false;
  // The search walks left in unit steps until the shape drops to 1.0e-10 or less; the assertion
  // after it makes sure that the last step did not land on exactly zero.
  while (omega > 1.0E-10f) {
    x -= 1.0f;
    quarzel::tof_shapes::Tof_Peak_Gauss(x - pos, st::REFS(3, 5, 1), st::REFS(3, 6, 1),
                                        st::REFS(3, 1, 1), 0.0f, omega);
  }
  ASSERT_GT(omega, 0.0f);
  ep::Point_First_Refl = ep::Point_Last_Refl = 3;
  ep::Profile_Values_TOF(1, 1, x);
  const float y = st::YC(1, 1);
  EXPECT_GT(y, 0.0f);
  // The intensity is linear in the scale factor, so its derivative is y divided by the scale: with
  // a scale of 0.5 it is 2y. The derivative for Zero is expected to be exactly 0 at such a small
  // shape value.
  EXPECT_NEAR(st::DERIV(1), y / st::Phase_Param(1, 1, 1), 1.0E-6f * y);
  EXPECT_EQ(st::DERIV(2), 0.0f);
}

// ---- Energy-dispersive ------------------------------------------------------------------

class Ed_Cases : public Profile_ED_Job {
 protected:
  void SetUp() override {
    Profile_ED_Job::SetUp();
    st::Phase_Npr(1, 1) = 5;
    st::Phase_Npr(2, 1) = 7;
    Before_Walk();
  }
  static void One(int k, int& ng, int& nl) { ep::Peak_Parameters_ED(k, 1, ng, nl); }
};

TEST_F(Ed_Cases, ReflectionValuesWorkedByHand) {
  int ng = 0, nl = 0;
  // The value -7 is a marker that no valid width or eta can equal, so a write by profile 5 would
  // show.
  st::HALFL(3, 1) = -7.0f;
  st::GAM(3, 1) = -7.0f;
  One(3, ng, nl);  // 2 0 0 of phase 1, profile 5
  const float d = 2.0f, e = 60.0f / d;
  EXPECT_NEAR(st::REFS(3, 2, 1), e, 1.0E-5f);
  EXPECT_NEAR(st::TANN(ep::Ring_Slot(3)), e, 1.0E-5f);
  // With E = 30 the sum is 0.04 + 0.01 + 0.015 + 0.018 = 0.083, so the width is about 0.288. For
  // energy patterns HALFG holds the FWHM itself, not a variance.
  const float hg = std::sqrt(0.04f + 0.01f + 5.0E-4f * e + 2.0E-5f * e * e);
  EXPECT_NEAR(st::HALFG(3, 1), hg, 1.0E-6f);
  EXPECT_FLOAT_EQ(st::REFS(3, 1, 1), st::HALFG(3, 1));
  EXPECT_EQ(st::HALFL(3, 1), -7.0f);  // profile 5 leaves the Lorentzian width and eta
  EXPECT_EQ(st::GAM(3, 1), -7.0f);
  // Profile 7: HL = X E + Y.
  One(12, ng, nl);  // 2 0 0 of phase 2, d = 1.8
  const float e2 = 60.0f / 1.8f;
  EXPECT_NEAR(st::HALFL(12, 1), 0.002f * e2 + 0.05f, 1.0E-6f);
  float h = 0.0f, eta = 0.0f;
  // HALFG goes in without the factor 2.35482 because it is already a FWHM here.
  Tch(st::HALFG(12, 1), st::HALFL(12, 1), h, eta);
  EXPECT_NEAR(st::REFS(12, 1, 1), h, 1.0E-5f * h);
  EXPECT_NEAR(st::GAM(12, 1), eta, 1.0E-5f);
}

TEST_F(Ed_Cases, NonContributingPhaseWritesNothing) {
  st::Contrib(1, 1) = 0;
  st::Phase_Param_Code(1, 1, 1) = 1;
  st::N_Refined = 1;
  const int r = ep::Ring_Slot(3);
  st::DERSTO(r, 1) = 5.0f;
  // Negative markers in the stored values, and the 5 in DERSTO, reveal a write by the routine even
  // if it only wrote zeros.
  for (int c = 1; c <= 6; ++c) st::REFS(3, c, 1) = -3.0f;
  st::HALFG(3, 1) = -3.0f;
  int ng = 0, nl = 0;
  One(3, ng, nl);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(st::REFS(3, c, 1), -3.0f) << c;
  EXPECT_EQ(st::HALFG(3, 1), -3.0f);
  EXPECT_EQ(st::DERSTO(r, 1), 5.0f);
  EXPECT_FALSE(ep::Ring_Holds(r, 3, 1));
  // The point adds nothing for it.
  ep::Point_First_Refl = ep::Point_Last_Refl = 3;
  // 30 is the nominal energy 60/2 of this reflection, so a peak that was not skipped would be seen
  // here.
  ep::Profile_Values_ED(1, 1, 30.0f);
  EXPECT_EQ(st::YC(1, 1), 0.0f);
  EXPECT_EQ(st::DERIV(1), 0.0f);
}

TEST_F(Ed_Cases, NegativeWidthsAreFixedAndReported) {
  Listing_File out;
  ASSERT_TRUE(out.ok());
  st::Phase_Npr(1, 1) = 0;
  st::Phase_Param(1, 5, 1) = -10.0f;  // W
  int ng = 0, nl = 0;
  One(3, ng, nl);
  EXPECT_EQ(ng, -1);
  EXPECT_FLOAT_EQ(st::HALFG(3, 1), 1.0E-10f);
  // The floored value is itself the FWHM, so REFS is 1.0e-10 without the root taken in the
  // time-of-flight case.
  EXPECT_FLOAT_EQ(st::REFS(3, 1, 1), 1.0E-10f);
  st::Phase_Param(2, 16, 1) = -10.0f;  // Y of the profile-7 phase
  // Reflection 12 belongs to phase 2, whose W is untouched, so only its Lorentzian width is
  // negative.
  One(12, ng, nl);
  EXPECT_EQ(nl, -1);
  EXPECT_FLOAT_EQ(st::HALFL(12, 1), 1.0E-10f);
  const std::string text = out.Text();
  EXPECT_NE(text.find(" => Square of FWHM(G) < 0 at 2theta: "), std::string::npos) << text;
  EXPECT_NE(text.find(" -> Fixing to HG=1.0e-10"), std::string::npos) << text;
  EXPECT_NE(text.find(" => Lorentzian FWHM < 0 at Energy: "), std::string::npos) << text;
  EXPECT_NE(text.find(" -> Fixing to HL=1.0e-10"), std::string::npos) << text;
}

// ---- Both kinds --------------------------------------------------------------------------

class Tof_Ed_Patterns : public Profile_TOF_ED_Job, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Profile_TOF_ED_Job::SetUp();
    // The parameter equals the abscissa kind passed to Common_Pattern: 1 is time of flight, 2 is
    // energy.
    if (GetParam() == 1) {
      Common_Pattern(1, 6000.0f, 10.0f);
      st::Pattern_Param(2, 1) = 4000.0f;
      Reflections();
      for (int t = 1; t <= 2; ++t) {
        st::Phase_Npr(t, 1) = 9;
        st::Phase_Param(t, 4, 1) = 25.0f;
        st::Phase_Param(t, 14, 1) = 0.02f;
        st::Phase_Param(t, 36, 1) = 0.1f;
        st::Phase_Param(t, 35, 1) = 0.03f;
      }
    } else {
      Common_Pattern(2, 22.0f, 0.06f);
      st::Pattern_Param(2, 1) = 60.0f;
      Reflections();
      for (int t = 1; t <= 2; ++t) {
        st::Phase_Npr(t, 1) = 0;
        st::Phase_Param(t, 5, 1) = 0.04f;
      }
      for (int k = 1; k <= Count(); ++k) st::SPEC_REF(k, 1) = false;
    }
  }
};

TEST_P(Tof_Ed_Patterns, DebyeLikeBackgroundTerms) {
  // Nba 1 together with sign -1 selects the polynomial plus the six Debye-like terms; the
  // fixture's Background tests for the same pair.
  st::Nba(1) = 1;
  st::Nba_Sign(1) = -1;
  for (int j = 1; j <= 6; ++j) {
    st::Pattern_Param(25 + j, 1) = 20.0f / static_cast<float>(j);
    st::Pattern_Param(31 + j, 1) = 1.5f * static_cast<float>(j);
  }
  Prepare();
  // The total is linear in the amplitudes and the background coefficient, so large steps cost no
  // accuracy and keep rounding small. The distances sit inside a sine and need the small step
  // 0.01.
  Check_Derivatives({{"amplitude 1", {Pt(26)}, 2.0f},
                     {"amplitude 4", {Pt(29)}, 2.0f},
                     {"distance 1", {Pt(32)}, 0.01f},
                     {"distance 6", {Pt(37)}, 0.01f},
                     {"background 0", {Pt(14)}, 5.0f}});
}

TEST_P(Tof_Ed_Patterns, SimulationFillsYcOnly) {
  Prepare();
  st::Phase_Param_Code(1, 1, 1) = 1;
  st::Pattern_Param_Code(1, 1) = 2;
  st::N_Refined = 2;
  for (int n = 1; n <= 2; ++n) {
    st::VX(n) = 0.0f;
    for (int m = 1; m <= 2; ++m) st::RJAC(n, m) = 0.0f;
  }
  for (int job : {2, 3, -2}) {
    st::Job(1) = job;
    // Starting from -1 makes a point that the walk never writes fail the check below.
    for (int i = 1; i <= NP; ++i) st::YC(i, 1) = -1.0f;
    int ng = 0, nl = 0;
    ep::Pattern_Walk_Counts counts;
    ep::Pattern_Profile_Walk(1, ng, nl, counts);
    float top = 0.0f;
    for (int i = 1; i <= NP; ++i) {
      EXPECT_GE(st::YC(i, 1), 0.0f);
      top = std::max(top, st::YC(i, 1));
    }
    // YC leaves out the background, which the fixture adds separately, so this height must come
    // from the peaks.
    EXPECT_GT(top, 10.0f);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(st::VX(n), 0.0f);
      for (int m = 1; m <= 2; ++m) EXPECT_EQ(st::RJAC(n, m), 0.0f);
    }
  }
  // A refinement adds to both.
  st::Job(1) = 0;
  int ng = 0, nl = 0;
  ep::Pattern_Walk_Counts counts;
  ep::Pattern_Profile_Walk(1, ng, nl, counts);
  // Diagonal terms sum squared derivatives, so they must be positive once a parameter moves the
  // profile. VX is not tested here, as its sign depends on the differences between observed and
  // calculated values.
  EXPECT_GT(st::RJAC(1, 1), 0.0f);
  EXPECT_GT(st::RJAC(2, 2), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Tof_Ed_Patterns, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 1 ? "TimeOfFlight" : "Energy");
                         });

}  // namespace
