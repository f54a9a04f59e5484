// A small job whose code tables the tests fill by hand: every job table at
// its default, small work arrays, the given number of patterns (all used),
// one phase contributing to them and no atoms.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_names.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"
#include "support/job_limits.h"

namespace codes_test {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace pcr = engine::pcr;

class Code_Job : public ::testing::Test {
 protected:
  void SetUp() override { job(1, 50); }
  void TearDown() override {
    qs::Input_Error_Code = 0;
    qs::Reset_Format_Reader(0);
    st::Aut_Flag = false;
    st::N_Refined = 0;
    st::Codes_Decoded = false;
    st::Held_Code_Words.clear();
    test_support::release_test_job();
  }

  // A fresh job with the given patterns and parameter limit.
  static void job(int patterns, int max_param) {
    test_support::set_job_limits(100, 200, max_param, 10, patterns);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    qs::Input_Error_Code = 0;
    qs::Reset_Format_Reader(0);
    st::Aut_Flag = false;
    st::N_Refined = 0;
    st::Codes_Decoded = false;
    st::Maximum_Lcode = -7;
    st::Nph = 1;
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) st::Patt_Flag(p) = 1;
    for (int p = 1; p <= patterns; ++p) st::Contrib(1, p) = 1;
    st::Phase_Param(1, 1, 1) = 0.0f;  // no default values in the way
    for (int s : {3, 4, 5, 15}) st::Phase_Param(1, s, 1) = 0.0f;
  }

  // Pattern parameter s of pattern ip: value and code word.
  static void pattern_slot(int s, float value, float code, int ip = 1) {
    st::Pattern_Param(s, ip) = value;
    st::Pattern_Param_Mult(s, ip) = code;
  }
  static int pnum(int s, int ip = 1) { return st::Pattern_Param_Code(s, ip); }
  static float pword(int s, int ip = 1) { return st::Pattern_Param_Mult(s, ip); }

  static std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (int i = 1; i <= qs::Input_Error_Lines.Count; ++i)
      out.emplace_back(plat::trimmed(qs::Input_Error_Lines.Line(i)));
    return out;
  }
};

}  // namespace codes_test
