// Test fixture of the microstructure routines: a fresh one-phase job for
// every test, released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "micro_setup.h"
#include "support/message_capture.h"

namespace micro_test {

class Micro : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    micro_job();
  }
  void TearDown() override { test_support::release_test_job(); }

  // A derivative array filled with a value that no routine would leave.
  static ep::Micro_Derivs stale() {
    ep::Micro_Derivs d;
    d.v.fill(99.0f);
    return d;
  }
  static bool all_zero(const ep::Micro_Derivs& d) {
    for (float x : d.v)
      if (x != 0.0f) return false;
    return true;
  }
  // Entries other than the listed ones are zero.
  static bool zero_except(const ep::Micro_Derivs& d, std::initializer_list<int> kept) {
    for (int i = 1; i <= ep::MICRO_DERIVS; ++i) {
      bool skip = false;
      for (int k : kept) skip = skip || k == i;
      if (!skip && d(i) != 0.0f) return false;
    }
    return true;
  }
};

// |got - want| within rel of |want| (or of 1e-30 for a zero want).
inline ::testing::AssertionResult Near_Rel(float got, double want, double rel = 2e-6) {
  const double tol = rel * std::fmax(std::fabs(want), 1e-30);
  if (std::fabs(got - want) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

}  // namespace micro_test
