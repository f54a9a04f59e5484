// A small job for the atom, restraint and pattern listings of the cycle
// results: one pattern in use, one phase, every slot fixed, relaxation
// factors 1, no box limits, and helpers to refine a slot with a given
// solution and to write fixed fields.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/slot_shift.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/code_tables.h"
#include "engine/state/normal_matrix_storage.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "lsq_fixture.h"

namespace lsq_test {

namespace lsq = engine::lsq;

class Cycle_Listings : public Lsq_Job {
 protected:
  void SetUp() override {
    Lsq_Job::SetUp();
    st::N_Patterns = 1;
    st::Patt_Flag(1) = 1;
    st::Nph = 1;
    st::N_Refined = 50;
    st::R_at = st::R_an = st::R_gl = 1.0f;
    st::Nre = 0;
    st::Rpa = 1;
    st::Contrib(1, 1) = 1;
    lsq::Start_Slot_Shifts();
    lsq::Start_Cycle_Listings();
    for (int k = 1; k <= 5; ++k) lsq::Display_Factor(k) = 1.0f;
  }
  void TearDown() override {
    engine::prepare::Atom_Multiplicity = {};
    Lsq_Job::TearDown();
  }

  // Atom a gets label and slots 1 to 5.
  static void Atom(int a, const std::string& label, float x, float y, float z, float b, float occ) {
    st::Atom_Label(a) = plat::fixed(label, st::ATOM_LABEL_LENGTH);
    const float v[5] = {x, y, z, b, occ};
    for (int s = 1; s <= 5; ++s) st::xl(s, a) = v[s - 1];
  }
  // Parameter n with solution vx and inverted-matrix diagonal sigma^2.
  static void Solution(int n, float vx, float sigma) {
    st::VX(n) = vx;
    st::RJAC(n, n) = sigma * sigma;
  }
  static void Refine_Atom(int a, int s, int n, float m = 1.0f) {
    st::Xl_Code(s, a) = n;
    st::Xl_Mult(s, a) = m;
  }
  static void Refine_Pattern(int s, int n, float m = 1.0f, int p = 1) {
    st::Pattern_Param_Code(s, p) = n;
    st::Pattern_Param_Mult(s, p) = m;
  }

  // Fortran-style fixed field of width w with d decimals.
  static std::string F(double v, int w, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
    return buf;
  }
  static std::string I(long v, int w) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*ld", w, v);
    std::string s = buf;
    return static_cast<int>(s.size()) > w ? std::string(static_cast<std::size_t>(w), '*') : s;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  static int Count_Containing(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }
  static int Index_Of(const std::vector<std::string>& lines, const std::string& line) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (lines[k] == line) return static_cast<int>(k);
    return -1;
  }
};

}  // namespace lsq_test
