// Multipolar and object form factors: limits and identities between the
// models, degenerate directions and sizes, the object table's set-up per
// cycle and per job, the stop beyond the table, and the analytic
// derivatives of the oriented objects against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/state/object_table.h"
#include "engine/strfac/form_factor_models.h"
#include "engine/strfac/strfac_fixture.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "support/file_records.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace form_factor_models_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace strfac_test;
using Vec3 = plat::FVec<float, 3>;
constexpr double PI = 3.14159265358979323846;

class Form_Factors : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    new_job();
    ASSERT_TRUE(set_phase("P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 0));
    Species s;
    s.coef = {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f, 8.0f, 8.0f};
    s.fp = 0.05f;
    s.fpp = 0.4f;
    set_species({s});
    set_atoms({Atom{0.1f, 0.2f, 0.3f, 0.0f, 1.0f, {}, -1, "SASH"}});
    st::Spc(1) = 1;
    plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace,
                       .action = plat::io::Action::Write});
  }
  void TearDown() override {
    plat::io::close(7);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  static void one_l0_term(float p0, float p1, float r) {
    auto& rec = st::Sash_Table(1);
    rec.Type = "ylmp";
    rec.Count = 1;
    rec.Terms(1, 1) = rec.Terms(2, 1) = 0;
    rec.Terms(3, 1) = 1;
    for (int i = 1; i <= 3; ++i) rec.Axes(i, i) = 1.0f;
    st::xl(19, 1) = r;
    st::xl(20, 1) = p0;
    st::xl(21, 1) = p1;
  }
  static double species_f(float s2) {
    float fpp = 0.0f;
    return sf::Species_Form_Factor(1, 1, 1, s2, fpp);
  }
};

TEST_F(Form_Factors, MultipoleLimits) {
  float fr = 0.0f, fi = 0.0f;
  one_l0_term(1.3f, 0.7f, 0.0f);
  st::Sash_Table(1).Count = 0;
  sf::Multipole_Form_Factor(1, 1, -1, 1, 0.05f, Vec3{{1, 2, 3}}, fr, fi);
  EXPECT_EQ(fr, 0.0f);
  EXPECT_EQ(fi, 0.0f);
  // One l = 0 term with R = 0: P0 P1 (f + i f'') in every direction.
  st::Sash_Table(1).Count = 1;
  for (const Vec3 h : {Vec3{{1, 0, 0}}, Vec3{{0, 2, 1}}, Vec3{{-1, 3, 2}}}) {
    sf::Multipole_Form_Factor(1, 1, -1, 1, 0.05f, h, fr, fi);
    EXPECT_NEAR(fr, 1.3 * 0.7 * species_f(0.05f), 1e-5);
    EXPECT_NEAR(fi, 1.3 * 0.7 * 0.4, 1e-6);
  }
}

TEST_F(Form_Factors, ShellModelsAgree) {
  // With f'' = 0 a multipole of one l = 0 term is the thin shell with
  // P = P0 P1, at every Q (including Q R = 0).
  st::SCAT_FPP(1, 1) = 0.0f;
  one_l0_term(1.2f, 0.8f, 0.9f);
  for (float s2 : {0.0f, 1e-6f, 0.01f, 0.1f, 0.5f, 1.2f}) {
    float fr1, fi1, fr2, fi2;
    st::Typ(1) = plat::fixed("SASH", 4);
    sf::Multipole_Form_Factor(1, 1, -1, 1, s2, Vec3{{1, 1, 0}}, fr1, fi1);
    st::Typ(1) = plat::fixed("SPHS", 4);
    st::xl(20, 1) = 1.2f * 0.8f;
    sf::Object_Form_Factor(1, 1, -1, 1, s2, Vec3{{1, 1, 0}}, fr2, fi2);
    st::xl(20, 1) = 1.2f;
    EXPECT_NEAR(fr1, fr2, 1e-5 * std::abs(fr2) + 1e-6) << s2;
    EXPECT_TRUE(std::isfinite(fr2));
  }
  // SPHS at R = 0: f P, and the R derivative 0 (not NaN).
  st::Typ(1) = plat::fixed("SPHS", 4);
  st::xl(19, 1) = 0.0f;
  st::xl(20, 1) = 2.0f;
  st::Xl_Code(19, 1) = 1;
  st::Xl_Code(20, 1) = 2;
  st::N_Refined = 2;
  sf::Atom_Slot_Derivatives dr{}, di{};
  float fr, fi;
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 0, 0}}, fr, fi, &dr, &di);
  EXPECT_NEAR(fr, 2.0 * species_f(0.1f), 1e-5);
  EXPECT_EQ(dr(19), 0.0f);
  EXPECT_NEAR(dr(20), species_f(0.1f), 1e-5);
  // ANOM: the Gaussian sum plus c and f' of the slots, f'' in the slot.
  st::Typ(1) = plat::fixed("ANOM", 4);
  st::xl(19, 1) = 0.0f;
  st::xl(20, 1) = 0.0f;
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 0, 0}}, fr, fi, &dr, &di);
  EXPECT_NEAR(fr, species_f(0.1f) - 0.05, 1e-5);
  EXPECT_EQ(fi, 0.0f);
  EXPECT_EQ(dr(19), 1.0f);
  EXPECT_EQ(di(20), 1.0f);
  // A magnetic model code counts as 1.
  st::Typ(1) = plat::fixed("MPOL", 4);
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 0, 0}}, fr, fi, &dr, &di);
  EXPECT_EQ(fr, 1.0f);
  EXPECT_EQ(fi, 0.0f);
}

TEST_F(Form_Factors, SolidSphereKinds) {
  st::Typ(1) = plat::fixed("SPHE", 4);
  st::xl(19, 1) = 1.5f;
  st::xl(20, 1) = 2.0f;
  float fr, fi;
  struct Case { float kind; double x; };
  for (const Case c : {Case{1.0f, 1e-9}, Case{1.0f, 0.05}, Case{1.0f, 0.5}, Case{1.0f, 3.0},
                       Case{2.0f, 1e-9}, Case{2.0f, 1e-3}, Case{2.0f, 0.09}, Case{2.0f, 0.11},
                       Case{2.0f, 2.5}, Case{3.0f, 2.0}}) {
    st::xl(21, 1) = c.kind;
    const double q = c.x / 1.5;
    const float s2 = static_cast<float>(q * q / (16.0 * PI * PI));
    sf::Object_Form_Factor(1, 1, -1, 1, s2, Vec3{{1, 0, 0}}, fr, fi);
    const double x = 4.0 * PI * std::sqrt(static_cast<double>(s2)) * 1.5;
    double want = 1.0;
    if (c.kind == 1.0f)
      want = x < 1e-8 ? 2.0 : 2.0 * 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
    else if (c.kind == 2.0f)
      // Long-double reference of 60 (x cos x - 3 sin x + 2x)/x^5.
      want = x < 1e-3 ? 2.0 * (1.0 - x * x / 21.0)
                      : 2.0 * static_cast<double>(
                                  60.0L * (x * std::cos(static_cast<long double>(x)) -
                                           3.0L * std::sin(static_cast<long double>(x)) + 2.0L * x) /
                                  std::pow(static_cast<long double>(x), 5));
    EXPECT_NEAR(fr, want, 2e-6 * std::abs(want) + 1e-6) << c.kind << " x " << x;
    EXPECT_EQ(fi, 0.0f);
  }
}

TEST_F(Form_Factors, SpheroidOfUnitRatioIsASphere) {
  sf::Object_Parameters p;
  p.Sizes = plat::FVec<float, 6>{{1.7f, 0.9f, 0.5f, 1.0f, 0.0f, 0.0f}};
  p.E = 1.0f;
  p.D = Vec3{{0.6f, 0.0f, 0.0f}};
  p.Th = 0.3f;
  p.Phi = 0.7f;
  sf::Shape_Derivatives d{};
  for (float q : {0.0f, 0.3f, 1.1f, 4.0f}) {
    for (float alpha : {0.0f, 0.8f, 1.5707964f}) {
      float f = 0.0f;
      sf::Object_Shape_Factor("ELLI", p, q, alpha, 0.2f, false, Vec3{{0, 0, 1}}, f, d);
      double x = static_cast<double>(q) * 1.7, phi = 1.0;
      if (x > 1e-8) phi = 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
      EXPECT_NEAR(f, 4.0 * PI / 3.0 * 0.6 * std::pow(1.7, 3) * phi, 2e-5) << q << " " << alpha;
    }
  }
}

TEST_F(Form_Factors, DegenerateObjectsAndDirections) {
  float f = 0.0f;
  // A box with a zero edge gives 1.
  float df[5];
  sf::Box_Shape_Factor(f, 2.0f, 0.0f, 1.0f, 2.0f, 0.6f, 0.4f, df[0], df[1], df[2], df[3], df[4], true);
  EXPECT_EQ(f, 1.0f);
  // Azimuth in the object's frame.
  const plat::FMat<float, 3> id = sf::Object_Orientation(0.0f, 0.0f, 0.0f);
  struct Case { Vec3 w; float alpha, beta; };
  const float h = static_cast<float>(PI / 2);
  for (const Case c : {Case{Vec3{{1, 0, 0}}, h, 0.0f}, Case{Vec3{{0, 1, 0}}, h, h},
                       Case{Vec3{{-1, 0, 0}}, h, static_cast<float>(PI)},
                       Case{Vec3{{0, -1, 0}}, h, -h}, Case{Vec3{{0, 0, 1}}, 0.0f, -h}}) {
    float alpha = -1.0f, beta = -1.0f;
    sf::Object_Direction(id, c.w, 1.0f, alpha, beta);
    EXPECT_NEAR(alpha, c.alpha, 1e-6f);
    EXPECT_NEAR(beta, c.beta, 1e-6f);
  }
  // The orientation matrix: Rz(Th) Ry(Phi) Rz(Chi).
  const auto r = sf::Object_Orientation(0.3f, 0.5f, 0.7f);
  EXPECT_NEAR(r(1, 3), std::cos(0.3) * std::sin(0.5), 1e-6);
  EXPECT_NEAR(r(3, 1), -std::sin(0.5) * std::cos(0.7), 1e-6);
  EXPECT_NEAR(r(3, 2), std::sin(0.5) * std::sin(0.7), 1e-6);
}

// Boxes and tubes along, across and perpendicular to their edges or axis:
// the limits of the formulas (sin(x)/x -> 1, J1(x)/x -> 1/2), worked here
// independently, equal the values there, and the size derivatives there
// equal central differences.
double J1_Series(double x) {
  double term = x / 2.0, sum = term;
  for (int m = 1; m < 30; ++m) {
    term *= -(x * x / 4.0) / (m * (m + 1.0));
    sum += term;
  }
  return sum;
}

TEST_F(Form_Factors, BoxAndTubeAtDegenerateDirections) {
  const float h = static_cast<float>(PI / 2);
  // Box of half-edges 0.7, 0.5, 0.9 at Q = 2.3.
  const double a = 0.7, b = 0.5, c = 0.9, q = 2.3;
  auto sx = [](double e, double qi) { return qi == 0.0 ? e : std::sin(e * qi) / qi; };
  struct Box_Case {
    const char* what;
    float alpha, beta;
    double q1, q2, q3;
  };
  const Box_Case boxes[] = {
      {"along a", h, 0.0f, q, 0, 0},
      {"along b", h, h, 0, q, 0},
      {"along c", 0.0f, 0.0f, 0, 0, q},
      {"in the a-c plane", 0.6f, 0.0f, q * std::sin(0.6), 0, q * std::cos(0.6)},
      {"in the a-b plane", h, 0.4f, q * std::cos(0.4), q * std::sin(0.4), 0},
  };
  for (const Box_Case& k : boxes) {
    float f = 0.0f, df[5];
    sf::Box_Shape_Factor(f, static_cast<float>(q), 0.7f, 0.5f, 0.9f, k.alpha, k.beta, df[0], df[1], df[2], df[3],
                         df[4], true);
    const double want = 8.0 * sx(a, k.q1) * sx(b, k.q2) * sx(c, k.q3);
    EXPECT_NEAR(f, want, 2e-6 * std::abs(want) + 1e-6) << k.what;
    // The five derivatives against central differences.
    for (int i = 0; i < 5; ++i) {
      auto moved = [&](float s) {
        float args[5] = {0.7f, 0.5f, 0.9f, k.alpha, k.beta};
        args[i] += s;
        float g = 0.0f, x[5];
        sf::Box_Shape_Factor(g, static_cast<float>(q), args[0], args[1], args[2], args[3], args[4], x[0], x[1],
                             x[2], x[3], x[4], false);
        return static_cast<double>(g);
      };
      const float step = 1e-3f;
      const double num = (moved(step) - moved(-step)) / (2.0 * step);
      EXPECT_NEAR(df[i], num, 1e-3 * std::abs(num) + 1e-4) << k.what << " derivative " << i;
    }
  }
  float f = 0.0f, df[5];
  sf::Box_Shape_Factor(f, 0.0f, 0.7f, 0.5f, 0.9f, 0.3f, 0.2f, df[0], df[1], df[2], df[3], df[4], false);
  EXPECT_NEAR(f, 8.0 * a * b * c, 1e-6);  // Q = 0: eight times the half-edges' product

  // Tube of radii 0.5 and 1.0 (densities 1 and -0.4) and height 2.0:
  // f = 2 pi [sin(h Q cos a)/(Q cos a)] sum D r J1(r Q sin a)/(Q sin a).
  sf::Object_Parameters p;
  p.Sizes = plat::FVec<float, 6>{{0.5f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f}};
  p.D = Vec3{{1.0f, -0.4f, 0.0f}};
  const double radius[2] = {0.5, 1.0}, dens[2] = {1.0, -0.4}, height = 2.0;
  struct Tube_Case {
    const char* what;
    float q, alpha;
    double want;
  };
  const Tube_Case tubes[] = {
      // sum D r^2/2 = (0.25 - 0.4)/2; sin(h Q cos a)/(Q cos a) = sin(4)/2 both ways.
      {"along the axis", 2.0f, 0.0f, 2.0 * PI * std::sin(height * 2.0) / 2.0 * (0.25 - 0.4) / 2.0},
      {"against the axis", 2.0f, static_cast<float>(PI), 2.0 * PI * std::sin(height * 2.0) / 2.0 * (0.25 - 0.4) / 2.0},
      {"across the axis", 2.0f, h,
       2.0 * PI * height * (dens[0] * radius[0] * J1_Series(2.0 * radius[0]) + dens[1] * radius[1] * J1_Series(2.0 * radius[1])) / 2.0},
      {"at Q = 0", 0.0f, 0.7f, PI * height * (0.25 - 0.4)},
  };
  for (const Tube_Case& k : tubes) {
    sf::Shape_Derivatives d{}, scratch{};
    sf::Object_Shape_Factor("CYLI", p, k.q, k.alpha, 0.0f, true, Vec3{{0, 0, 1}}, f, d);
    EXPECT_NEAR(f, k.want, 2e-6 * std::abs(k.want) + 2e-6) << k.what;
    // Radii and height derivatives against central differences.
    for (int i = 4; i <= 6; ++i) {
      auto moved = [&](float s) {
        sf::Object_Parameters pp = p;
        pp.Sizes(i - 3) += s;
        float g = 0.0f;
        sf::Object_Shape_Factor("CYLI", pp, k.q, k.alpha, 0.0f, false, Vec3{{0, 0, 1}}, g, scratch);
        return static_cast<double>(g);
      };
      const float step = 1e-3f;
      const double num = (moved(step) - moved(-step)) / (2.0 * step);
      EXPECT_NEAR(d(i), num, 1e-3 * std::abs(num) + 1e-4) << k.what << " derivative " << i;
    }
  }
  // Continuous in the direction: a thousandth of a radian off the axis.
  float on = 0.0f, off = 0.0f;
  sf::Shape_Derivatives scratch{};
  sf::Object_Shape_Factor("CYLI", p, 2.0f, 0.0f, 0.0f, false, Vec3{{0, 0, 1}}, on, scratch);
  sf::Object_Shape_Factor("CYLI", p, 2.0f, 1e-3f, 0.0f, false, Vec3{{0, 0, 1}}, off, scratch);
  EXPECT_NEAR(on, off, 1e-4);
}

// Analytic derivatives of the oriented objects against central differences
// of the shape factor (sizes, e and the three angles; the direction follows
// the angles through the orientation matrix).
TEST_F(Form_Factors, ObjectDerivativesMatchCentralDifferences) {
  const Vec3 cart{{0.9f, -0.5f, 1.3f}};
  const float q = std::sqrt(0.81f + 0.25f + 1.69f);
  struct Case { const char* typ; plat::FVec<float, 6> sizes; Vec3 d; std::vector<int> idx; };
  const Case cases[] = {
      {"ELLI", {{1.2f, 0.8f, 0.5f, 0.7f, 0, 0}}, {{1.0f, 0.6f, 0.3f}}, {1, 2, 4, 5, 6, 7}},
      {"CYLI", {{0.6f, 1.1f, 0.9f, 0, 0, 0}}, {{0.8f, 0.5f, 0.0f}}, {1, 2, 3, 4, 5, 6}},
      {"PARA", {{0.7f, 0.5f, 0.9f, 0.3f, 0.4f, 0.2f}}, {{1.0f, 0.7f, 0.0f}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    sf::Object_Parameters p;
    p.Sizes = c.sizes;
    p.E = c.sizes(4);
    p.D = c.d;
    p.Th = 0.4f;
    p.Phi = 0.9f;
    p.Chi = 0.3f;
    auto eval = [&](const sf::Object_Parameters& pp, bool derivs, sf::Shape_Derivatives& d) {
      float alpha, beta, f;
      sf::Object_Direction(sf::Object_Orientation(pp.Th, pp.Phi, pp.Chi), cart, q, alpha, beta);
      sf::Object_Shape_Factor(c.typ, pp, q, alpha, beta, derivs, cart, f, d);
      return static_cast<double>(f);
    };
    sf::Shape_Derivatives d{}, scratch{};
    const double f0 = eval(p, true, d);
    for (int i : c.idx) {
      const float step = 1e-3f;
      auto moved = [&](float s) {
        sf::Object_Parameters pp = p;
        if (i == 1) pp.Th += s;
        else if (i == 2) pp.Phi += s;
        else if (i == 3) pp.Chi += s;
        else pp.Sizes(i - 3) += s;
        pp.E = pp.Sizes(4);
        return eval(pp, false, scratch);
      };
      const double num = (moved(step) - moved(-step)) / (2.0 * step);
      EXPECT_NEAR(d(i), num, 0.01 * std::abs(num) + 1e-4 * std::abs(f0) + 1e-5)
          << c.typ << " derivative " << i;
    }
  }
}

TEST_F(Form_Factors, ObjectDirectionInAnObliqueCell) {
  ASSERT_TRUE(set_phase("P 1", {4.0f, 5.0f, 6.0f, 70.0f, 100.0f, 115.0f}, 0));
  set_atoms({Atom{0.1f, 0.2f, 0.3f, 0.0f, 1.0f, {}, -1, "ELLI"}});
  for (int i = 19; i <= 31; ++i) st::xl(i, 1) = 0.0f;
  st::xl(19, 1) = 1.5f;
  st::xl(22, 1) = 0.4f;  // e
  st::xl(29, 1) = 1.0f;
  const Vec3 h{{1, -2, 3}};
  const auto u = quarzel::reflections::Hkl_Cartesian_Unit(h, st::Phase_Cell_Record(1));
  const float s2 = 0.12f;
  float fr, fi;
  sf::Object_Form_Factor(1, 1, -1, 1, s2, h, fr, fi);
  // The polar angle of the Cartesian scattering vector about z.
  sf::Object_Parameters p;
  p.Sizes(1) = 1.5f;
  p.Sizes(4) = p.E = 0.4f;
  p.D(1) = 1.0f;
  sf::Shape_Derivatives d{};
  float want;
  const float q = static_cast<float>(4.0 * PI * std::sqrt(0.12));
  sf::Object_Shape_Factor("ELLI", p, q, std::acos(u(3)), 0.0f, false, u, want, d);
  EXPECT_NEAR(fr, want, 1e-5f * std::abs(want));
}

TEST_F(Form_Factors, ObjectTableSetUpOncePerCycleAndPerJob) {
  st::Typ(1) = plat::fixed("PARA", 4);
  for (int i = 19; i <= 31; ++i) st::xl(i, 1) = 0.5f;
  st::ICYCLE = 1;
  float fr, fi;
  auto titles = [] {
    int n = 0;
    plat::io::flush(7);
    for (const auto& r : test_support::file_records("job.out"))
      n += r.find("Form factor option") != std::string::npos;
    return n;
  };
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 2, 3}}, fr, fi);
  sf::Object_Form_Factor(1, 1, -1, 1, 0.2f, Vec3{{2, 1, 3}}, fr, fi);
  EXPECT_EQ(titles(), 1);
  st::ICYCLE = 2;
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 2, 3}}, fr, fi);
  EXPECT_EQ(titles(), 2);
  // A new job read at the same cycle number sets the object up again.
  new_job();
  ASSERT_TRUE(set_phase("P 1", {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f}, 0));
  set_atoms({Atom{0.1f, 0.2f, 0.3f, 0.0f, 1.0f, {}, -1, "PARA"}});
  st::ICYCLE = 2;
  sf::Object_Form_Factor(1, 1, -1, 1, 0.1f, Vec3{{1, 2, 3}}, fr, fi);
  EXPECT_EQ(titles(), 3);
  const auto lines = test_support::file_records("job.out");
  bool described = false;
  for (const auto& r : lines) described |= r.rfind("         XL1= 0.500   YL1= 0.500", 0) == 0;
  EXPECT_TRUE(described);
}

TEST_F(Form_Factors, ObjectBeyondTheTableStops) {
  st::Typ(101) = plat::fixed("ELLI", 4);
  float fr, fi;
  EXPECT_THROW(sf::Object_Form_Factor(1, 1, -1, 101, 0.1f, Vec3{{1, 0, 0}}, fr, fi),
               test_support::Program_End);
  const auto& cap = test_support::captured();
  ASSERT_FALSE(cap.lines.empty());
  EXPECT_EQ(cap.lines.back(), " => Number of objects greater than the maximum:100");
  ASSERT_EQ(cap.stops.size(), 1u);
  EXPECT_EQ(cap.stops[0], " Too many form factors ");
}

}  // namespace

}  // namespace form_factor_models_test
