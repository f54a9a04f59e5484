// Operators written by hand for the space-group tests, and their comparison
// with built operator lists as rotations and translations in 24ths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_optext.h"

namespace symtest {

using Key = std::vector<int>;

// The text without its trailing blanks.
inline std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

// A real 3x3 matrix from its nine elements row by row.
inline plat::FMat<float, 3> rows3(std::initializer_list<float> v) {
  plat::FMat<float, 3> m;
  auto it = v.begin();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = *it++;
  return m;
}

inline Key key_of(const plat::FMat<int, 3>& r, const plat::FVec<float, 3>& t) {
  Key v;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) v.push_back(r(i, j));
  for (int i = 1; i <= 3; ++i) v.push_back(((static_cast<int>(std::lround(24.0 * t(i))) % 24) + 24) % 24);
  return v;
}

// The key of an operator text such as "-y,x+1/2,z+1/4".
inline Key key_of_text(const char* text) {
  plat::FMat<int, 3> r;
  plat::FVec<float, 3> t;
  quarzel::symmetry::Op_From_Text(text, 1, r, &t);
  EXPECT_FALSE(quarzel::symmetry::Error_Flag) << text;
  return key_of(r, t);
}

inline std::vector<Key> keys_of_texts(std::initializer_list<const char*> texts) {
  std::vector<Key> v;
  for (const char* t : texts) v.push_back(key_of_text(t));
  return v;
}

// Operators 1..n of parallel arrays.
inline std::vector<Key> keys_of_arrays(const plat::FArray<int, 3>& rot, const plat::FArray<float, 2>& tr, int n) {
  std::vector<Key> v;
  for (int k = 1; k <= n; ++k) {
    plat::FMat<int, 3> r;
    plat::FVec<float, 3> t;
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) r(i, j) = rot(i, j, k);
      t(i) = tr(i, k);
    }
    v.push_back(key_of(r, t));
  }
  return v;
}

}  // namespace symtest
