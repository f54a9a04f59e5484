// Every derivative entry of the three routines against a central finite
// difference of W in its parameter, for every model, on a triclinic cell
// (angle parameters per degree).
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "micro_fixture.h"

namespace micro_test {
namespace {

// Checks the derivatives numerically. Each test selects a model through the shared st:: arrays and
// gives check a callback that evaluates W from them, so a parameter slot that check changes takes
// effect at the next call. Settings stay in place from one model to the next, so a test must set
// each selector that its model reads.
class Derivatives : public Micro {
 protected:
  void SetUp() override {
    Micro::SetUp();
    set_cell(5.1f, 6.3f, 7.2f, 78.0f, 95.0f, 104.0f);
    set_axis(st::Strain_Axis, 1.0f, -1.0f, 2.0f);
    set_axis(st::Size_Axis, 0.0f, 1.0f, 1.0f);
    set_axis(st::Shift_Axis, 1.0f, 1.0f, 1.0f);
  }

  // Compares Der(i) with (W(p + d) - W(p - d)) / 2d for the parameter of
  // each entry i, slot first + i - 1; entries beyond count must be 0.
  // angles: the entries whose parameters are angles in degrees.
  void check(const std::string& what, int first, int count,
             const std::function<float(ep::Micro_Derivs*)>& w, std::vector<int> angles = {}) {
    // Seeded anew on each call, so a model gets the same parameters whatever ran before it. The
    // ranges stay clear of 0, where a term quadratic in its parameter has derivative 0.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> val(0.3f, 1.2f), ang(10.0f, 70.0f);
    for (int i = 1; i <= count; ++i) {
      bool angle = false;
      for (int a : angles) angle = angle || a == i;
      st::Phase_Param(1, first + i - 1, 1) = angle ? ang(rng) : val(rng);
    }
    ep::Micro_Derivs der;
    const float w0 = w(&der);
    EXPECT_TRUE(std::isfinite(w0)) << what;
    double scale = 0.0;
    // The tolerance is relative to the largest entry: W is a float, so for a parameter of small
    // effect the difference is mostly rounding of the larger terms.
    for (int i = 1; i <= count; ++i) scale = std::fmax(scale, std::fabs(der(i)));
    bool any = false;
    for (int i = 1; i <= ep::MICRO_DERIVS; ++i) {
      if (i > count) {
        EXPECT_EQ(der(i), 0.0f) << what << " entry " << i;
        continue;
      }
      // A reference into the shared array, so w sees each change. Without the write-back of keep,
      // later differences would be taken at another point than der.
      float& p = st::Phase_Param(1, first + i - 1, 1);
      const float keep = p;
      bool angle = false;
      for (int a : angles) angle = angle || a == i;
      // Angles are in degrees and need a wider step for W to change by more than float rounding.
      // Where W is linear or quadratic in p, the central difference has no error from the step
      // itself.
      const float d = angle ? 0.5f : 0.01f;
      p = keep + d;
      const double up = w(nullptr);
      p = keep - d;
      const double down = w(nullptr);
      p = keep;
      const double fd = (up - down) / (2.0 * d);
      EXPECT_NEAR(der(i), fd, 2e-3 * scale + 1e-12) << what << " entry " << i;
      any = any || der(i) != 0.0f;
    }
    // If W ignored its parameters, all entries and differences would be 0 and the loop above would
    // pass; this rejects that case.
    EXPECT_TRUE(any) << what << ": no derivative at all";
  }

  // Several reflections per model.
  static constexpr float HKL[][3] = {{1, 2, 3}, {-2, 1, 4}, {3, 1, -1}, {1.5f, 0.5f, 2.0f}};
};

TEST_F(Derivatives, Strain) {
  struct Model {
    int str, model, laue, count;
    std::vector<int> angles;
  };
  std::vector<Model> models;
  for (int m = 1; m <= 11; ++m) {
    // Indexed by the model number itself, so element 0 is a filler: COUNT[4] = 2 entries for model
    // 4.
    static constexpr int COUNT[] = {0, 1, 1, 1, 2, 3, 3, 1, 3, 4, 6, 8};
    models.push_back({0, m, 1, COUNT[m], {}});
  }
  static constexpr int QUARTIC[] = {15, 9, 6, 4, 4, 4, 4, 3, 3, 3, 3, 3, 2, 2};
  static constexpr int HARMONIC[] = {6, 9, 6, 8, 6, 5, 7, 5, 7, 7, 6, 5, 5, 4};
  for (int m = 1; m <= 14; ++m) {
    models.push_back({1, m, 1, QUARTIC[m - 1], {}});
    models.push_back({4, m, 1, HARMONIC[m - 1], {}});
  }
  models.push_back({1, -2, 1, 9, {}});
  models.push_back({4, -2, 1, 9, {}});
  models.push_back({1, 0, 1, 10, {5, 6, 7, 8, 9, 10}});  // distribution, monoclinic form
  models.push_back({3, 0, 4, 10, {5, 6, 7, 8, 9, 10}});
  models.push_back({1, 0, 8, 3, {3}});                    // distribution, hexagonal form
  // Str -1 is the distribution whatever Strain_Model holds, so the 5 has no effect.
  models.push_back({-1, 5, 12, 3, {3}});
  for (const Model& m : models) {
    st::Str(1) = m.str;
    st::Strain_Model(1) = m.model;
    st::Phase_Laue_Class(1) = m.laue;
    for (const auto& r : HKL) {
      check("strain Str " + std::to_string(m.str) + " model " + std::to_string(m.model), 18,
            m.count, [&](ep::Micro_Derivs* d) { return strain(r[0], r[1], r[2], d); }, m.angles);
    }
  }
}

TEST_F(Derivatives, Size) {
  struct Model {
    int str, model, count;
  };
  std::vector<Model> models = {{2, 0, 6}, {3, 5, 6}, {0, 30, 6}, {0, 1, 1},  {0, -1, 1},
                               {0, 23, 1}, {0, -12, 1}, {0, 15, 9}, {0, 16, 7}, {0, 17, 5},
                               {0, 18, 6}, {0, 19, 6}, {0, 20, 5}, {0, 21, 8}, {0, 22, 6}};
  for (const Model& m : models) {
    st::Str(1) = m.str;
    st::Size_Model(1) = m.model;
    for (const auto& r : HKL)
      check("size Str " + std::to_string(m.str) + " model " + std::to_string(m.model), 51, m.count,
            [&](ep::Micro_Derivs* d) { return size(r[0], r[1], r[2], d, 2); });
  }
  // A class and a condition line: the derivative of the parameter that acts.
  st::Str(1) = 0;
  st::Size_Model(1) = 12;  // H odd
  check("size model 12", 51, 1, [](ep::Micro_Derivs* d) { return size(1, 2, 3, d); });
  st::Size_Model(1) = -2;
  st::Size_Cond_Real(1, 1, 1) = 1.0f;  // H = 2n
  st::Size_Cond_Real(4, 1, 1) = 2.0f;
  st::Size_Cond_Real(2, 2, 1) = 1.0f;  // any K
  st::Size_Cond_Real(4, 2, 1) = 1.0f;
  check("size lines", 51, 2, [](ep::Micro_Derivs* d) { return size(1, 2, 3, d); });
}

TEST_F(Derivatives, Shift) {
  // Coefficient forms: positions of each form in the 21-entry layout.
  const std::vector<std::pair<int, std::vector<int>>> forms = {
      {101, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {102, {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {-102, {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {103, {1, 2, 3, 7, 8, 9, 10, 11, 12}},
      {104, {1, 2, 7, 8, 9, 10}},
      {105, {1, 2, 7, 8, 9, 10}},
      {106, {1, 2, 7, 8, 9, 10}},
      {107, {1, 2, 7, 8, 9, 10}},
      {108, {1, 2, 7, 8, 9}},
      {109, {1, 2, 7, 8, 9}},
      {110, {1, 2, 7, 8, 9}},
      {111, {1, 2, 7, 8, 9}},
      {112, {1, 2, 7, 8, 9}},
      {113, {1, 7, 8}},
      {114, {1, 7, 8}}};
  for (int uni : {0, 1, 2}) {
    st::Uni(1) = uni;
    // The unit factor contains this value for Uni 1 and the next one for Uni 2; at 0 they would
    // make W vanish.
    st::Dtt1_Total(1) = 3000.0f;
    st::Pattern_Param(2, 1) = 3000.0f;
    for (const auto& [mods, used] : forms) {
      st::ModS(1) = mods;
      for (const auto& r : HKL) {
        check("shift ModS " + std::to_string(mods), 64, 21,
              [&](ep::Micro_Derivs* d) { return shift(r[0], r[1], r[2], 0.45f, d); });
        // Positions outside the form stay 0 whatever the coefficients.
        ep::Micro_Derivs der;
        // check has restored the coefficients, so all 21 slots hold values of at least 0.3. It
        // tolerates a small error at unused positions; the loop below demands exactly 0.
        shift(r[0], r[1], r[2], 0.45f, &der);
        for (int j = 1; j <= 21; ++j) {
          bool in = false;
          for (int u : used) in = in || u == j;
          if (!in) {
            EXPECT_EQ(der(j), 0.0f) << "ModS " << mods << " position " << j;
          }
        }
      }
    }
    for (int mods : {1, -1, 2}) {
      st::ModS(1) = mods;
      // ModS 2 multiplies its parameter by this value; 0 would leave it without a derivative.
      st::PHASEN(1, 1) = 0.8f;
      for (const auto& r : HKL)
        check("shift ModS " + std::to_string(mods), 38, 1,
              [&](ep::Micro_Derivs* d) { return shift(r[0], r[1], r[2], 0.45f, d); });
    }
  }
  st::ModS(1) = -2;
  st::Shift_Conditions(1, 1, 1) = 1;  // H = 2n + 1
  st::Shift_Conditions(4, 1, 1) = 2;
  st::Shift_Conditions(5, 1, 1) = 1;
  check("shift lines", 64, 2, [](ep::Micro_Derivs* d) { return shift(1, 2, 3, 0.45f, d); });
}

}  // namespace
}  // namespace micro_test
