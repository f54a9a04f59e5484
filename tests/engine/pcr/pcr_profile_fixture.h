// The per-pattern block of a phase read on its own: the test sets the phase
// and pattern fields that the phase header would have set, writes the block
// and runs the profile reader on it.
#pragma once

#include <string>

#include "engine/pcr/pcr_phase_profile.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "pcr_fixture.h"

namespace pcr_test {

class Pcr_Profile : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    fresh();
  }
  // Every job table at its default, then the fields of two phases without
  // atoms and one constant-wavelength pattern.
  static void fresh() {
    small_job();
    st::Nph = 2;
    st::N_Patterns = 1;
    st::Cry = 0;
    st::Aut_Flag = false;
    for (int p = 1; p <= 2; ++p) {
      st::Job(p) = 0;
      st::Uni(p) = 0;
      st::Res(p) = 0;
      st::Nor(p) = 0;
      st::Lambda2_Widths_Flag(p) = 0;
      st::Vary_Flag(p) = st::Fix_Flag(p) = false;
    }
    for (int iph = 1; iph <= 2; ++iph) {
      st::Phase_Cell_Set(iph) = false;
      st::Phase_Space_Group(iph).Lattice_Type = 'P';
      st::Nvk_Was_Negative(iph) = 'N';
      for (int p = 1; p <= 2; ++p) {
        st::Contrib(iph, p) = p == 1 ? 1 : 0;
        st::Phase_Npr(iph, p) = 5;
      }
    }
  }
  int profile(const std::string& text, int iph = 1) {
    return read_block("profile.pcr", text, [iph] { engine::pcr::Read_PCR_Phase_Profile(iph); });
  }
  static float value(int slot, int iph = 1, int ip = 1) { return st::Phase_Param(iph, slot, ip); }
  static float code(int slot, int iph = 1, int ip = 1) { return st::Phase_Param_Mult(iph, slot, ip); }
};

// The lines of a constant-wavelength profile pattern, each value line with
// its code line, and the lines that follow the asymmetry pair.
struct Cw_Block {
  std::string scale = " 0.5  0.0  0.1  0.0 0.0 0.0  0\n";
  std::string scale_codes = " 11.0 21.0 31.0 41.0 51.0 61.0\n";
  std::string widths = " 0.01 -0.02 0.03 0.04 0.05 0.06 0.07  0\n";
  std::string width_codes = " 71.0 81.0 91.0 101.0 111.0 121.0 131.0\n";
  std::string more_widths;  // slots 46 to 50 with codes, when read
  std::string cell = " 5.43 5.43 5.43 90.0 90.0 90.0\n";
  std::string cell_codes = " 141.0 0.0 0.0 0.0 0.0 0.0\n";
  std::string asym = " 0.5 0.0 0.1 0.2 0.3 0.4\n";
  std::string asym_codes = " 0.0 0.0 0.0 0.0 0.0 0.0\n";
  std::string after;
  std::string text() const {
    return "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n" + scale +
           scale_codes + "!       U         V          W           X          Y   GauSiz  LorSiz\n" +
           widths + width_codes + more_widths + "!     a          b         c        alpha\n" +
           cell + cell_codes + "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n" + asym +
           asym_codes + after;
  }
};

}  // namespace pcr_test
