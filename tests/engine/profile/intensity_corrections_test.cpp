// The intensity factor of a reflection entry, the preferred-orientation
// family and the extinction correction: hand values, the stops, and every
// derivative against a central difference of the corrected intensity.
#include <cmath>
#include <functional>
#include <string>

#include "engine/profile/extinction.h"
#include "engine/profile/intensity_factor.h"
#include "engine/profile/preferred_orientation.h"
#include "engine/state/integrated_tables.h"
#include "profile_job.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace {

using namespace profile_test;
using test_support::captured;
using test_support::Program_End;

constexpr double PI = 3.14159265358979323846;
double Sind(double a) { return std::sin(a * PI / 180.0); }

// ---- Intensity factor -----------------------------------------------------------

class Intensity_Factor : public Profile_Job {
 protected:
  void SetUp() override {
    Profile_Job::SetUp();
    st::Cthm(1) = 0.0f;
  }
  // The factor of an entry at 2theta (degrees), wavelength 1.
  static float At(float two_theta, int phase = 1) {
    const float th = 0.5f * two_theta * 0.017453292f;
    const float s = std::sin(th), c = std::cos(th);
    float f = 0.0f;
    ep::Reflection_Intensity_Factor(phase, 1, s * s, s, c, two_theta, f, 1);
    return f;
  }
  static double Lorentz(double two_theta) {
    const double s = Sind(0.5 * two_theta), c = std::cos(0.5 * two_theta * PI / 180.0);
    return 1.0 / (2.0 * s * s * c);
  }
};

TEST_F(Intensity_Factor, LorentzIlluminationAndPolarisation) {
  EXPECT_NEAR(At(30.0f), 7.727407f, 2.0e-5f);
  // Low-angle illumination with A0 = 20: V = sin 5 / sin 10 at 10 degrees,
  // 1 at 30 degrees.
  st::Sent0(1) = 20.0f;
  EXPECT_NEAR(At(10.0f), Lorentz(10.0) * Sind(5.0) / Sind(10.0), 1.0e-5 * Lorentz(10.0));
  EXPECT_NEAR(At(30.0f), 7.727407f, 2.0e-5f);
  // Ilo -1: no Lorentz and no polarisation term, V still applies.
  st::Ilo(1) = -1;
  st::Cthm(1) = 0.8f;
  EXPECT_NEAR(At(10.0f), Sind(5.0) / Sind(10.0), 1.0e-6);
  EXPECT_NEAR(At(40.0f), 1.0f, 1.0e-6f);
  // Monochromator polarisation for Ilo 0: 1 + K cos^2 2theta.
  st::Ilo(1) = 0;
  st::Sent0(1) = 0.0f;
  const double c2 = std::cos(40.0 * PI / 180.0);
  EXPECT_NEAR(At(40.0f), Lorentz(40.0) * (1.0 + 0.8 * c2 * c2), 1.0e-5 * Lorentz(40.0));
  // Synchrotron fraction q for Ilo 3.
  st::Ilo(1) = 3;
  st::Rpolarz(1) = 0.3f;
  EXPECT_NEAR(At(40.0f), Lorentz(40.0) * (0.7 + 0.3 * c2 * c2), 1.0e-5 * Lorentz(40.0));
}

// Ilo 6: the multilayer factor (1 without layers), the polarisation term and
// the asymmetric factor of an incidence offset t0 = Sent0/2, worked here in
// double precision; with Sent0 0 that factor is its limit 1 (it was 0/0).
TEST_F(Intensity_Factor, AsymmetricGeometry) {
  st::Ilo(1) = 6;
  st::Cthm(1) = 0.8f;
  const double c2 = std::cos(40.0 * PI / 180.0);
  const double plain = Lorentz(40.0) * (1.0 + 0.8 * c2 * c2);
  EXPECT_NEAR(At(40.0f), plain, 1.0e-5 * plain);
  st::Sent0(1) = 10.0f;
  const double t0 = 5.0 * PI / 180.0, th = 20.0 * PI / 180.0;
  const double a = std::sin(th), c = std::cos(th), tt = std::tan(t0);
  const double asym = (2.0 * a * tt / (a * a - tt * tt * c * c)) /
                      ((1.0 / std::sin(t0 + th) + 1.0 / std::sin(th - t0)) * std::sin(t0));
  EXPECT_NEAR(At(40.0f), plain * asym, 1.0e-5 * plain);
}

TEST_F(Intensity_Factor, AbsorptionBranches) {
  st::muR(1, 1) = 0.5f;
  // Flat plate in transmission (Ilo 2): exp(-mu / cos theta) / cos theta.
  st::Ilo(1) = 2;
  st::Rpolarz(1) = 0.0f;
  const double c = std::cos(20.0 * PI / 180.0);
  EXPECT_NEAR(At(40.0f), std::exp(-0.5 / c) / c * Lorentz(40.0), 2.0e-5 * Lorentz(40.0));
  // Cylinder (Iabscor 4) against the exact transmission of a cylinder at
  // 2theta 40 (the mean of exp(-muR (path in + path out)) over the
  // cross-section, integrated with scipy), below and above muR 3.
  st::Ilo(1) = 0;
  st::Iabscor(1) = 4;
  const double exact[3][2] = {{0.5, 0.440122}, {2.5, 0.0380428}, {4.0, 0.0150613}};
  for (const auto& [mu, want] : exact) {
    st::muR(1, 1) = static_cast<float>(mu);
    EXPECT_NEAR(At(40.0f) / Lorentz(40.0), want, 4.0e-3 * want) << mu;
  }
  // Multilayer (Ilo 5): phase 2 with RMua 0 gets only the attenuation of
  // phase 1's layer.
  st::Ilo(1) = 5;
  st::RMua(1, 1) = 0.1f;
  st::RMua(2, 1) = 0.0f;
  EXPECT_NEAR(At(40.0f, 2), std::exp(-0.2 / Sind(20.0)) * Lorentz(40.0), 2.0e-5 * Lorentz(40.0));
  st::RMua(2, 1) = 0.2f;
  const double own = 0.5 * (1.0 - std::exp(-0.4 / Sind(20.0))) / 0.2;
  EXPECT_NEAR(At(40.0f, 2), std::exp(-0.2 / Sind(20.0)) * own * Lorentz(40.0),
              2.0e-5 * Lorentz(40.0));
}

TEST_F(Intensity_Factor, TimeOfFlightEnergyAndSpectrum) {
  float f = 0.0f;
  st::Uni(1) = 2;
  ep::Reflection_Intensity_Factor(1, 1, 2.0f, 0.3f, 0.9f, 50.0f, f, 1);
  EXPECT_EQ(f, 4.0f);
  ep::Spectrum_Table_Switch(1) = 1;  // no spectrum factor for energy patterns
  ep::Spectrum_Count(1) = 3;
  const float x[3] = {1.0f, 2.0f, 3.0f}, y[3] = {10.0f, 20.0f, 40.0f};
  for (int k = 1; k <= 3; ++k) {
    ep::Spectrum_X(k, 1) = x[k - 1];
    ep::Spectrum_Y(k, 1) = y[k - 1];
  }
  ep::Reflection_Intensity_Factor(1, 1, 2.0f, 0.3f, 0.9f, 0.5f, f, 1);
  EXPECT_EQ(f, 4.0f);
  // Time of flight: 0.5 TOF_2Theta d^4 S(P); the table below its first
  // abscissa extrapolates the first interval, beyond the last the last.
  st::Uni(1) = 1;
  st::Pattern_Param(9, 1) = 1.5f;
  const float base = 0.5f * 1.5f * 16.0f;
  const float probes[4][2] = {{0.5f, 5.0f}, {2.5f, 30.0f}, {3.0f, 40.0f}, {3.5f, 50.0f}};
  for (const auto& pr : probes) {
    ep::Reflection_Intensity_Factor(1, 1, 2.0f, 0.0f, 0.0f, pr[0], f, 1);
    EXPECT_NEAR(f, base * pr[1], 1.0e-4f * base * pr[1]) << pr[0];
  }
  // Flux coefficients: 10 + 20 P + 40 P^2 at P = 2.
  ep::Spectrum_Table_Switch(1) = 0;
  ep::Spectrum_Flux_Switch(1) = 1;
  ep::Reflection_Intensity_Factor(1, 1, 2.0f, 0.0f, 0.0f, 2.0f, f, 1);
  EXPECT_NEAR(f, base * 210.0f, 1.0e-4f * base * 210.0f);
  // Without any switch there is no spectrum factor.
  ep::Spectrum_Flux_Switch(1) = 0;
  ep::Reflection_Intensity_Factor(1, 1, 2.0f, 0.0f, 0.0f, 2.0f, f, 1);
  EXPECT_NEAR(f, base, 1.0e-6f * base);
}

// ---- Preferred orientation -----------------------------------------------------

class Orientation : public Profile_Job {
 protected:
  void SetUp() override {
    Profile_Job::SetUp();
    // Tetragonal cell a = 4, c = 6: A = B = 1/16, C = 1/36.
    q_ = {};
    q_(1, 1) = q_(2, 2) = 1.0f / 16.0f;
    q_(3, 3) = 1.0f / 36.0f;
    quarzel::symmetry::Set_SpaceGroup("P 4/m m m", st::Phase_Space_Group(1));
    Axis(1, 0.0f, 0.0f, 1.0f);
    Axis(2, 1.0f, 0.0f, 0.0f);
    h_ = {{1.0f, 1.0f, 2.0f}};
    st::Wavelength_Weight(2, 1) = 1.0f;
  }
  void Axis(int a, float v1, float v2, float v3) {
    st::PO_Axis(1, a, 1, 1) = v1;
    st::PO_Axis(2, a, 1, 1) = v2;
    st::PO_Axis(3, a, 1, 1) = v3;
    st::PO_Axis(4, a, 1, 1) = q_(1, 1) * v1 * v1 + q_(2, 2) * v2 * v2 + q_(3, 3) * v3 * v3;
  }
  float S() const {
    return q_(1, 1) * h_(1) * h_(1) + q_(2, 2) * h_(2) * h_(2) + q_(3, 3) * h_(3) * h_(3);
  }
  // The corrected intensity of J0 = 2 by routine kind (0 constant
  // wavelength component 2, 1 time of flight, 2 energy-dispersive).
  float Corrected(int kind, int want) {
    float j = 2.0f;
    const float s = S();
    if (kind == 0)
      ep::Preferred_Orientation_Deriv(1, 2, 1, 1, s, 0.25f * s, h_, q_, 0.3f, j, want);
    else if (kind == 1)
      ep::Preferred_Orientation_TOF(1, 1, 1, s, 0.25f * s, h_, q_, j, want);
    else
      ep::Preferred_Orientation(1, 1, 1, s, 0.25f * s, h_, q_, j, want);
    return j;
  }
  // Every refined value v with parameter number code: DERIV(code) against
  // the central difference of the corrected intensity.
  struct Refined {
    float* value;
    int code;
    const char* name;
  };
  void Check_Derivatives(int kind, std::initializer_list<Refined> list, float rel = 3.0e-3f) {
    st::N_Refined = 19;
    for (int i = 1; i <= st::MaxPARAM; ++i) st::DERIV(i) = 0.0f;
    st::DERIV(20) = 0.0f;
    st::DERIV(19) = 1.5f;  // a parameter of the intensity before the call
    const float j = Corrected(kind, 1);
    const float corr = st::CORR(1, 1);
    EXPECT_NEAR(j, 2.0f * corr, 1.0e-6f * std::abs(j));
    EXPECT_NEAR(st::DERIV(19), 1.5f * corr, 1.0e-6f * std::abs(corr));
    plat::FArray<float, 1> got = st::DERIV;
    for (const Refined& r : list) {
      const float v = *r.value;
      const float step = std::max(1.0e-3f * std::abs(v), 1.0e-3f);
      *r.value = v + step;
      const float up = Corrected(kind, 0);
      *r.value = v - step;
      const float down = Corrected(kind, 0);
      *r.value = v;
      const float fd = (up - down) / (2.0f * step);
      EXPECT_NEAR(got(r.code), fd, rel * std::abs(fd) + 2.0e-5f) << r.name;
    }
    st::N_Refined = 0;
  }
  float& Phase(int slot) { return st::Phase_Param(1, slot, 1); }
  int& Code(int slot) { return st::Phase_Param_Code(1, slot, 1); }

  ep::Metric_Record q_{};
  ep::Hkl_Vector h_{};
};

TEST_F(Orientation, ParallelAndPerpendicularReflections) {
  st::Nor(1) = 0;
  Phase(12) = 0.8f;
  Phase(13) = 0.2f;
  h_ = {{0.0f, 0.0f, 2.0f}};  // parallel to axis 1
  Corrected(2, 0);
  EXPECT_NEAR(st::CORR(1, 1), 1.0f, 1.0e-6f);
  h_ = {{2.0f, 0.0f, 0.0f}};  // perpendicular
  Corrected(2, 0);
  EXPECT_NEAR(st::CORR(1, 1), 0.8f * std::exp(0.8f * 2.4674013f) + 0.2f, 1.0e-5f);
  // March-Dollase on the reflection itself: r^-3 and r^(3/2).
  st::Nor(1) = 1;
  Phase(13) = 0.0f;
  h_ = {{0.0f, 0.0f, 1.0f}};
  Corrected(2, 0);
  EXPECT_NEAR(st::CORR(1, 1), 1.0f / (0.8f * 0.8f * 0.8f), 1.0e-5f);
  h_ = {{1.0f, 0.0f, 0.0f}};
  Corrected(2, 0);
  EXPECT_NEAR(st::CORR(1, 1), std::pow(0.8f, 1.5f), 1.0e-6f);
  // Averaged over the 16 operators of 4/mmm: every equivalent of (1 0 0)
  // lies in the plane, so the average is the same.
  Corrected(0, 0);
  EXPECT_NEAR(st::CORR(1, 1), std::pow(0.8f, 1.5f), 1.0e-6f);
  // Without texture parameters only the displacement factor remains.
  Phase(12) = 0.0f;
  Phase(2) = 0.7f;
  st::Nor(1) = 0;
  Corrected(2, 0);
  EXPECT_NEAR(st::CORR(1, 1), std::exp(-2.0f * 0.7f * 0.25f * S()), 1.0e-6f);
}

TEST_F(Orientation, AverageOverEquivalentsOfTheGroup) {
  // (1 2 0) in 4/mmm with the axis along a: half of the 16 equivalents
  // make cos^2 1/5 with it (the listed one among them), half 4/5. Both
  // one-axis models average over the class, at constant wavelength, in
  // time of flight and energy dispersive, and their G1-derivative with them.
  Axis(1, 1.0f, 0.0f, 0.0f);
  h_ = {{1.0f, 2.0f, 0.0f}};
  auto md = [](double r, double c) {
    const double m = r * r * c + std::abs(1.0 - c) / r;
    return std::pow(m, -1.5);
  };
  auto ex = [](double g, double c) {
    const double a = std::atan(std::sqrt((1.0 - c) / c));
    return std::exp(g * a * a);
  };
  const struct {
    int nor;
    float g1;
    double want;
  } cases[] = {{1, 0.7f, 0.5 * (md(0.7, 0.2) + md(0.7, 0.8))},
               {0, 1.3f, 0.5 * (ex(1.3, 0.2) + ex(1.3, 0.8))},
               {0, -0.4f, 0.5 * (ex(-0.4, 0.2) + ex(-0.4, 0.8))}};
  for (const auto& c : cases) {
    for (int kind : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "Nor " << c.nor << " G1 " << c.g1 << " kind " << kind);
      st::Nor(1) = c.nor;
      Phase(12) = c.g1;
      Code(12) = 2;
      Phase(13) = 0.25f;
      Code(13) = 3;
      Corrected(kind, 0);
      const double want = 0.75 * c.want + 0.25;
      EXPECT_NEAR(st::CORR(1, 1), want, 1.0e-5 * want);
      Check_Derivatives(kind, {{&Phase(12), 2, "Pref1"}, {&Phase(13), 3, "Pref2"}});
    }
  }
}

TEST_F(Orientation, ConstantWavelengthDerivatives) {
  st::Wavelength_Weight(2, 1) = 0.5f;
  st::MORE(1) = 1;
  st::Pattern_Param(10, 1) = 0.05f;
  st::Pattern_Param(11, 1) = 0.3f;
  st::Pattern_Param(12, 1) = 0.2f;
  for (int s = 10; s <= 13; ++s) st::Pattern_Param_Code(s, 1) = s - 6;  // 4 to 7
  Phase(2) = 0.7f;
  Code(2) = 1;
  Phase(12) = 0.8f;
  Code(12) = 2;
  Phase(13) = 0.2f;
  Code(13) = 3;
  for (int nor : {0, 1}) {
    st::Nor(1) = nor;
    Check_Derivatives(0, {{&Phase(2), 1, "Bov"},
                          {&Phase(12), 2, "Pref1"},
                          {&Phase(13), 3, "Pref2"},
                          {&st::Pattern_Param(10, 1), 4, "P0"},
                          {&st::Pattern_Param(11, 1), 5, "Cp"},
                          {&st::Pattern_Param(12, 1), 6, "Tau"},
                          {&st::Wavelength_Weight(2, 1), 7, "Lambda_rat"}});
  }
  // Multi-axial models: r and fraction of each axis; the last fraction
  // follows from the others and has no derivative.
  st::naxes(1, 1) = 2;
  st::N_Int_steps(1, 1) = 6;
  Phase(85) = 0.8f;
  Code(85) = 8;
  Phase(86) = 0.4f;
  Code(86) = 9;
  Phase(87) = 1.3f;
  Code(87) = 10;
  Phase(88) = 0.9f;
  Code(88) = 11;
  for (int nor : {2, 3}) {
    st::Nor(1) = nor;
    Check_Derivatives(0, {{&Phase(85), 8, "r1"},
                          {&Phase(86), 9, "fr1"},
                          {&Phase(87), 10, "r2"},
                          {&Phase(88), 11, "fr2"},
                          {&Phase(2), 1, "Bov"}});
    EXPECT_EQ(st::DERIV(11), 0.0f);
  }
  // One axis: its fraction is 1 whatever was stored.
  st::Nor(1) = 2;
  st::naxes(1, 1) = 1;
  st::MORE(1) = 0;
  st::Wavelength_Weight(2, 1) = 1.0f;
  Phase(2) = 0.0f;
  Check_Derivatives(0, {{&Phase(85), 8, "r1"}, {&Phase(86), 9, "fr1"}});
  EXPECT_EQ(st::DERIV(9), 0.0f);
  Phase(12) = 0.8f;
  Phase(13) = 0.0f;
  const float single = Corrected(0, 0);
  st::Nor(1) = 1;
  EXPECT_NEAR(Corrected(0, 0), single, 1.0e-6f * single);
}

TEST_F(Orientation, TimeOfFlightDerivatives) {
  st::Uni(1) = 1;
  st::Pattern_Param(9, 1) = 1.5f;
  st::REFS(1, 4, 1) = 1.2f;  // d, lambda_h = 1.8
  ep::Cell_Volume_Table(1, 1, 1) = 96.0f;
  st::Nor(1) = 1;
  Phase(12) = 0.8f;
  Code(12) = 2;
  Phase(2) = 0.3f;
  Code(2) = 1;
  Code(41) = 12;
  Code(42) = 13;
  Code(17) = 14;
  // Coefficients of the cylinder fit at sin theta 0.75 (any set serves
  // the derivative check).
  const float coef[10] = {1.69063f, -0.3036f, 1.697653f, -0.3787f, 0.9011f,
                          0.0040f,  0.0289f,  4.2f,      1.62f,    0.00044f};
  for (int i = 1; i <= 10; ++i) ep::TOF_Absorption_Coef(1)(i) = coef[i - 1];
  for (int model : {1, 2, 3, 4}) {
    st::Iabscor(1) = model;
    for (float a1 : {0.3f, 2.5f}) {  // cylinder: t below and above 3
      Phase(41) = a1;
      Phase(42) = 0.1f;
      // Extinction on both sides of x = 1: y = FF (1.8 / 96)^2.
      for (float x : {0.4f, 3.0f}) {
        Phase(17) = 1.0f;
        st::FF(1, 1) = x / ((1.8f / 96.0f) * (1.8f / 96.0f));
        Check_Derivatives(1, {{&Phase(12), 2, "Pref1"},
                              {&Phase(2), 1, "Bov"},
                              {&Phase(41), 12, "TOF_Abs1"},
                              {&Phase(42), 13, "TOF_Abs2"},
                              {&Phase(17), 14, "ExtTOF"}});
      }
    }
  }
  // The series of model 1 at mu = 0.001 exactly.
  st::Iabscor(1) = 1;
  Phase(17) = 0.0f;
  Phase(12) = 0.0f;
  Code(12) = 0;
  Phase(2) = 0.0f;
  Phase(41) = 0.0f;
  Phase(42) = 0.001f;
  Corrected(1, 0);
  EXPECT_FLOAT_EQ(st::CORR(1, 1), 1.0f - 0.001f * (1.0f - 2.0f * 0.001f / 3.0f));
}

TEST_F(Orientation, SabineExtinctionAtXEqualThree) {
  // With s2 = 0 the factor is E_L alone: dE_L/dx at x = 3 is -0.0659.
  st::Uni(1) = 1;
  st::Pattern_Param(9, 1) = 0.0f;  // no bank term: s2 = 0, lambda_h from d alone is 0
  st::Pattern_Param(9, 1) = 1.0e-3f;
  st::REFS(1, 4, 1) = 1000.0f;  // lambda_h = 1
  ep::Cell_Volume_Table(1, 1, 1) = 1.0f;
  st::FF(1, 1) = 1.0f;  // y = 1, x = ExtTOF
  Phase(17) = 3.0f;
  Code(17) = 1;
  st::N_Refined = 1;
  st::DERIV(1) = 0.0f;
  float j = 1.0f;
  ep::Preferred_Orientation_TOF(1, 1, 1, S(), 0.25f * S(), h_, q_, j, 1);
  // E_L(3) and its derivative in double precision.
  auto el = [](double x) {
    const double z = 1.0 / x;
    const double e0 = 1.0 - ((15.0 / 1024.0 * z + 3.0 / 128.0) * z + 0.125) * z;
    return 0.7978846 * std::sqrt(z) * e0;
  };
  const double ext = el(3.0), del = (el(3.0 + 1.0e-5) - el(3.0 - 1.0e-5)) / 2.0e-5;
  EXPECT_NEAR(del, -0.0659, 5.0e-4);
  EXPECT_NEAR(st::CORR(1, 1), ext, 1.0e-5);
  EXPECT_NEAR(st::DERIV(1), del, 1.0e-4);  // J = Ext, so gE J = y dExt/dx
  st::N_Refined = 0;
}

TEST_F(Orientation, EnergyDispersiveDerivatives) {
  st::Uni(1) = 2;
  Phase(2) = 0.5f;
  Code(2) = 1;
  Phase(12) = 0.6f;
  Code(12) = 2;
  Phase(13) = 0.3f;
  Code(13) = 3;
  for (int nor : {0, 1}) {
    st::Nor(1) = nor;
    Check_Derivatives(2, {{&Phase(2), 1, "Bov"}, {&Phase(12), 2, "Pref1"}, {&Phase(13), 3, "Pref2"}});
  }
}

TEST_F(Orientation, StopsOnModelsAndZeroR) {
  struct Case {
    int kind, nor;
    float pref1;
    const char* stop;
  };
  const Case cases[] = {
      {0, 4, 0.5f, " Illegal value of NORI  "},
      {1, 3, 0.5f, " Illegal value of NORI for TOF "},
      {1, 5, 0.5f, " Illegal value of NORI  "},
      {2, 2, 0.5f, " P.Orient. Model not available "},
      {2, 3, 0.5f, " Illegal value of NORI  "},
  };
  for (const Case& c : cases) {
    st::Uni(1) = c.kind;
    st::Nor(1) = c.nor;
    Phase(12) = c.pref1;
    test_support::clear_captured();
    EXPECT_THROW(Corrected(c.kind, 0), Program_End) << c.kind << " " << c.nor;
    ASSERT_EQ(captured().stops.size(), 1u);
    EXPECT_EQ(captured().stops[0], c.stop);
  }
  // The derivative step refuses a model it does not know even without texture.
  st::Nor(1) = 2;
  Phase(12) = 0.0f;
  st::N_Refined = 3;
  test_support::clear_captured();
  EXPECT_THROW(Corrected(2, 1), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_EQ(captured().stops[0], " P.Orient. Model not available ");
  st::N_Refined = 0;
  // A March-Dollase r of 0 names the phase and the axis.
  st::Nor(1) = 1;
  Code(12) = 2;
  test_support::clear_captured();
  EXPECT_THROW(Corrected(0, 0), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_NE(captured().stops[0].find("March-Dollase"), std::string::npos);
  EXPECT_NE(captured().stops[0].find("Phase:  1"), std::string::npos);
  st::Nor(1) = 2;
  st::naxes(1, 1) = 2;
  Phase(85) = 1.0f;
  Phase(87) = 0.0f;
  test_support::clear_captured();
  EXPECT_THROW(Corrected(0, 0), Program_End);
  ASSERT_EQ(captured().stops.size(), 1u);
  EXPECT_NE(captured().stops[0].find("Axis: 2"), std::string::npos);
}

// ---- Extinction ------------------------------------------------------------------

class Extinction : public Profile_Job {
 protected:
  void SetUp() override {
    Profile_Job::SetUp();
    st::FF(1, 1) = 150.0f;
    st::Jtyp(1, 1) = 1;
    st::N_Refined = 6;
    ep::Extinction_Warning_Flag = false;
  }
  float Corr(const ep::Hkl_Vector& h, float stl2, float lambda) {
    ep::Extinction_Correction(1, 1, 1, h, stl2, lambda);
    return st::CORR(1, 1);
  }
  float& Ext(int i) { return st::Phase_Param(1, 12 + i, 1); }
};

TEST_F(Extinction, BaseFactorAndShortCuts) {
  const ep::Hkl_Vector zero{{0.0f, 0.0f, 0.0f}}, h{{1.0f, 2.0f, 0.0f}};
  st::Ext_Model(1) = 1;
  Ext(1) = 0.5f;
  st::Phase_Param_Code(1, 13, 1) = 1;
  st::DERIV(1) = 7.0f;
  EXPECT_EQ(Corr(zero, 0.1f, 1.0f), 1.0f);
  EXPECT_EQ(st::DERIV(1), 7.0f);
  // A satellite of a phase with EFF_MOMENT and a negative Nvk: times Nvk;
  // Jtyp -1 times the sixth component.
  st::Nvk_Was_Negative(1) = 'Y';
  st::Eff_Moment(1) = true;
  st::Nvk(1) = 2;
  st::IHKL(1, 1) = 1;
  EXPECT_EQ(Corr(zero, 0.1f, 1.0f), 2.0f);
  st::Jtyp(1, 1) = -1;
  st::REFS(1, 6, 1) = 1.5f;
  EXPECT_EQ(Corr(zero, 0.1f, 1.0f), 3.0f);
  // Powder clusters: the first component, no base factor.
  st::iPow(1, 1) = 2;
  st::REFS(1, 1, 1) = 0.75f;
  EXPECT_EQ(Corr(h, 0.1f, 1.0f), 0.75f);
  st::iPow(1, 1) = 0;
  // No model: the base factor.
  st::Ext_Model(1) = 0;
  EXPECT_EQ(Corr(h, 0.1f, 1.0f), 3.0f);
}

TEST_F(Extinction, WarningKeepsTheLastReflection) {
  st::Ext_Model(1) = 4;
  EXPECT_EQ(Corr({{1.0f, 2.0f, 3.0f}}, 1.0f, 1.5f), 1.0f);  // sin theta 1.5
  EXPECT_TRUE(ep::Extinction_Warning_Flag);
  st::Ext_Model(1) = 1;
  EXPECT_EQ(Corr({{4.0f, 5.0f, 6.0f}}, 0.5f, 2.0f), 1.0f);
  const std::string& w = ep::Extinction_Warning_Line;
  EXPECT_EQ(w.size(), 120u);
  const std::string head = " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ";
  ASSERT_EQ(w.compare(0, head.size(), head), 0);
  EXPECT_NE(w.find("4.00   5.00   6.00"), std::string::npos) << w;
  EXPECT_NE(w.find("  Check cell parameters !!!"), std::string::npos);
  // A negative isotropic parameter becomes 1.0E-5.
  Ext(1) = -2.0f;
  Corr({{1.0f, 0.0f, 0.0f}}, 0.1f, 1.0f);
  EXPECT_EQ(Ext(1), 1.0e-5f);
}

TEST_F(Extinction, DerivativesOfAllModelsAgainstDifferences) {
  const ep::Hkl_Vector h{{1.0f, 2.0f, 3.0f}};
  const float stl2 = 0.09f, lambda = 1.2f;
  for (int s = 13; s <= 18; ++s) st::Phase_Param_Code(1, s, 1) = s - 12;
  st::REFS(1, 1, 1) = 0.8f;   // T
  st::REFS(1, 2, 1) = 1.0f;   // A
  st::REFS(1, 3, 1) = 0.3f;   // Bc
  const float values[6] = {0.6f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f};
  for (int model : {1, 2, 3, 4}) {
    for (int jtyp : {1, -1}) {
      st::Ext_Model(1) = model;
      st::Jtyp(1, 1) = jtyp;
      st::REFS(1, 6, 1) = 0.0f;
      for (int i = 1; i <= 6; ++i) Ext(i) = values[i - 1];
      for (int i = 1; i <= 6; ++i) st::DERIV(i) = 0.0f;
      const float corr = Corr(h, stl2, lambda);
      plat::FArray<float, 1> got = st::DERIV;
      const int n = model == 4 ? 6 : (model == 1 ? 1 : 2);
      for (int i = 1; i <= n; ++i) {
        const float v = Ext(i), step = 1.0e-2f * v;
        Ext(i) = v + step;
        const float up = Corr(h, stl2, lambda);
        Ext(i) = v - step;
        const float down = Corr(h, stl2, lambda);
        Ext(i) = v;
        const float want = st::FF(1, 1) / corr * (up - down) / (2.0f * step);
        EXPECT_NEAR(got(i), want, 3.0e-3f * std::abs(want) + 1.0e-6f)
            << "model " << model << " Jtyp " << jtyp << " parameter " << i;
      }
    }
  }
}

// The mosaic models at Ext1 = 0 and Ext2 = 0, where the derivatives are
// their limits (a forward difference there, for a negative value is not
// taken), and at typical values; negative values become 1.0E-5.
TEST_F(Extinction, MosaicDerivativesHoldAtZero) {
  const ep::Hkl_Vector h{{1.0f, 2.0f, 3.0f}};
  const float stl2 = 0.09f, lambda = 1.2f;
  st::Phase_Param_Code(1, 13, 1) = 1;
  st::Phase_Param_Code(1, 14, 1) = 2;
  st::REFS(1, 1, 1) = 0.8f;
  st::REFS(1, 2, 1) = 1.0f;
  st::REFS(1, 3, 1) = 0.3f;
  const float points[][2] = {{0.0f, 0.4f}, {0.6f, 0.0f}, {0.6f, 0.4f}, {0.02f, 0.05f}};
  for (int model : {2, 3}) {
    st::Ext_Model(1) = model;
    for (const auto& at : points) {
      Ext(1) = at[0];
      Ext(2) = at[1];
      st::DERIV(1) = st::DERIV(2) = 0.0f;
      const float corr = Corr(h, stl2, lambda);
      const float got[2] = {st::DERIV(1), st::DERIV(2)};
      for (int i = 1; i <= 2; ++i) {
        const float v = Ext(i);
        double want;
        if (v == 0.0f) {
          // Forward differences at two steps, extrapolated to a step of 0.
          const float hs = 1.0e-4f;
          Ext(i) = hs;
          const double d1 = (Corr(h, stl2, lambda) - static_cast<double>(corr)) / hs;
          Ext(i) = 0.5f * hs;
          const double d2 = (Corr(h, stl2, lambda) - static_cast<double>(corr)) / (0.5 * hs);
          want = 2.0 * d2 - d1;
        } else {
          const float step = 1.0e-2f * v;
          Ext(i) = v + step;
          const double up = Corr(h, stl2, lambda);
          Ext(i) = v - step;
          const double down = Corr(h, stl2, lambda);
          want = (up - down) / (2.0 * step);
        }
        Ext(i) = v;
        want *= st::FF(1, 1) / corr;
        EXPECT_TRUE(std::isfinite(got[i - 1]));
        EXPECT_NEAR(got[i - 1], want, 1.0e-2 * std::abs(want) + 1.0e-5)
            << "model " << model << " Ext1 " << at[0] << " Ext2 " << at[1] << " parameter " << i;
      }
      if (at[0] == 0.0f) EXPECT_NE(got[0], 0.0f) << "model " << model << ": Ext1 from 0 has a slope";
      if (at[1] == 0.0f) EXPECT_NE(got[1], 0.0f) << "model " << model << ": Ext2 from 0 has a slope";
    }
    Ext(1) = -0.2f;
    Ext(2) = -0.3f;
    EXPECT_TRUE(std::isfinite(Corr(h, stl2, lambda)));
    EXPECT_EQ(Ext(1), 1.0e-5f);
    EXPECT_EQ(Ext(2), 1.0e-5f);
  }
}

TEST_F(Extinction, MosaicDerivativeAtXTwo) {
  // Model 3, A = 1, Bc = 0, parameters chosen so that x = 2: dy/dx =
  // -3 y^3 = -1/9.
  st::Ext_Model(1) = 3;
  st::Phase_Param_Code(1, 13, 1) = 1;
  st::REFS(1, 1, 1) = 1.0f;
  st::REFS(1, 2, 1) = 1.0f;
  st::REFS(1, 3, 1) = 0.0f;
  const float stl2 = 0.0625f, lambda = 2.0f;  // sin theta 0.5, theta 30
  const float g = lambda / std::sin(2.0f * std::asin(0.5f));
  // x = K T FF / 1.5 f with s large (f ~ 1): K = 1.5 r / g.
  Ext(2) = 1.0e6f;
  st::FF(1, 1) = 1.0f;
  Ext(1) = 2.0f * g;  // K = 3, x = 3 * 1 / 1.5 = 2
  const float corr = Corr({{1.0f, 0.0f, 0.0f}}, stl2, lambda);
  EXPECT_NEAR(corr, 1.0f / 3.0f, 1.0e-5f);
  // dCORR/dr = dy/dx x / r, DERIV = FF / CORR times that.
  EXPECT_NEAR(st::DERIV(1), (1.0f / corr) * (-1.0f / 9.0f) * 2.0f / Ext(1), 1.0e-4f);
}

}  // namespace
