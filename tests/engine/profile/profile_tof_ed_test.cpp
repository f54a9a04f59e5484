// Time-of-flight and energy-dispersive profiles: every derivative that a
// point receives equals the central difference of the calculated profile,
// the widths and the negative-width rules of the peak-parameter routines,
// and simulations.
#include <cmath>
#include <string>
#include <vector>

#include "profile_tof_ed_fixture.h"
#include "quarzel/profiles/tof_shapes.h"
#include "quarzel/profiles/tof_state.h"
#include "support/work_directory.h"
#include "platform/io.h"

namespace {

using namespace profile_test;

// The indices 2 and 3 select the entry that the lists label as the propagation vector of phase 2.
// No multiplier is given, so the default of Location applies, unlike the ph and pt helpers further
// down.
Location Kv() { return {Location::KVEC, 2, 3}; }

// ---- Time of flight ----------------------------------------------------------------------

struct Tof_Case {
  int npr;       // profile of phase 1
  // Widths(2, ...) receives the same Lorentzian switch as phase 1, so a case mixes profile shapes
  // but never a Gaussian phase with a Lorentzian one.
  int other;     // profile of phase 2
  bool lorentz;  // Lorentzian part on
  // Becomes the suffix of the test name, so it must be unique within one instantiation and hold
  // only letters, digits and underscores, or GoogleTest rejects it.
  std::string name;
  // Both phases with a rise alpha so sharp against the Gaussian width that
  // the argument y = alpha sigma/sqrt 2 + DT/s of its error function crosses
  // 26 to 28 next to the peaks, where erfc(y) leaves the range of doubles.
  bool sharp = false;
};

// Alpha near 3.3 per microsecond for sigma of about 11 microseconds.
void Sharp_Rise(int t, int npr) {
  // A reference to the global parameter table: the assignments below change the state of the job
  // itself, for phase t in pattern 1.
  auto& P = st::Phase_Param;
  switch (npr) {
    case 9:
      // With sigma about 11, alpha sigma/sqrt 2 is 3.3 x 11 / 1.414 = 25.7, just short of 26, so a
      // small DT/s beside the peak carries y across the limit.
      P(t, 14, 1) = 3.3f;
      break;
    case 13:
      P(t, 14, 1) = 0.1f;
      P(t, 36, 1) = 0.05f;
      break;
    case 10:
      P(t, 14, 1) = 0.1f;
      P(t, 36, 1) = 0.05f;
      P(t, 60, 1) = 0.4f;
      P(t, 62, 1) = 0.1f;
      break;
    // Profile 7 has no rise to sharpen here, and no sharp case uses it.
    default:
      break;
  }
}

class Tof_Derivatives : public Profile_TOF_Job, public ::testing::WithParamInterface<Tof_Case> {
 protected:
  // The fixture turns one Tof_Case into a two-phase job before each test body. Prepare stays last,
  // after the table writes, so that a value added to the setup belongs above it.
  void SetUp() override {
    Profile_TOF_Job::SetUp();
    const Tof_Case& c = GetParam();
    Decay(1, c.npr);
    Decay(2, c.other);
    // Runs after Decay so that the sharp values are the ones left standing in the alpha slots,
    // whatever Decay put there.
    if (c.sharp) {
      Sharp_Rise(1, c.npr);
      Sharp_Rise(2, c.other);
    }
    Widths(1, c.lorentz);
    Widths(2, c.lorentz);
    st::Layer_Axis(1) = 3;
    // Without the Lorentzian part the second argument is zero, in step with the parameter lists,
    // which then leave out the Lorentzian entries.
    Microstructure(1.0f, c.lorentz ? 0.02f : 0.0f, 0.005f);
    Prepare();
  }
};

// The widths of both phases, and alpha and beta.
std::vector<Refined> Sharp_Rise_Parameters(const Tof_Case& c) {
  // Alpha and beta steps follow the size of the sharp values: 0.05 on 3.3 for profile 9 and 0.002
  // on 0.1 for the others, about 2 percent each. The ordinary Alpha0 step of 0.2 for profile 13
  // would be twice the value itself and could turn it negative.
  std::vector<Refined> v = {
      {"Sig-2", {Ph(1, 3)}, 0.2f},          {"Sig-1", {Ph(1, 4)}, 1.0f},
      {"Sig-0", {Ph(1, 5)}, 2.0f},          {"Z1", {Ph(1, 34)}, 0.2f},
      {"Strain1", {Ph(1, 18)}, 0.1f},       {"special D-HG^2", {Ph(1, 98)}, 2.0f},
      {"phase 2 Sig-1", {Ph(2, 4)}, 1.0f},  {"phase 2 Sig-0", {Ph(2, 5)}, 2.0f},
      {"Alpha0", {Ph(1, 14)}, c.npr == 9 ? 0.05f : 0.002f},
      {"Beta0", {Ph(1, 35)}, c.npr == 9 ? 0.002f : 1.0f},
  };
  if (c.lorentz) {
    std::vector<Refined> l = {
        {"Gam-2", {Ph(1, 46)}, 0.1f}, {"Gam-1", {Ph(1, 47)}, 0.2f}, {"Gam-0", {Ph(1, 48)}, 0.3f},
        {"LStr", {Ph(1, 49)}, 0.2f},  {"LorStr", {Ph(1, 33)}, 0.02f}, {"Size1", {Ph(1, 51)}, 0.002f},
        {"special D-HL", {Ph(1, 99)}, 0.3f},
    };
    v.insert(v.end(), l.begin(), l.end());
  }
  return v;
}

std::vector<Refined> Tof_Parameters(const Tof_Case& c) {
  // A sharp case checks the short list only; the scale, cell, position and background entries
  // below are left to the ordinary cases.
  if (c.sharp) return Sharp_Rise_Parameters(c);
  const int npr = c.npr;
  // Each entry holds a label, the slots that one refined parameter drives, and the step of the
  // central difference. Several slots in one entry move together: the tied cell entry shifts slots
  // 6 and 7 by the same 2.0E-6.
  std::vector<Refined> v = {
      {"Scale", {Ph(1, 1)}, 0.01f},
      {"Sig-2", {Ph(1, 3)}, 0.2f},
      {"Sig-1", {Ph(1, 4)}, 1.0f},
      {"Sig-0", {Ph(1, 5)}, 2.0f},
      {"Z1", {Ph(1, 34)}, 0.2f},
      {"Cell_A and Cell_B tied", {Ph(1, 6), Ph(1, 7)}, 2.0E-6f},
      {"Cell_C", {Ph(1, 8)}, 2.0E-6f},
      {"Strain1", {Ph(1, 18)}, 0.1f},
      {"Strain3", {Ph(1, 20)}, 0.1f},
      {"special D-HG^2", {Ph(1, 98)}, 2.0f},
      {"special Shift", {Ph(1, 100)}, 0.5f},
      {"special Del_U/sig1", {Ph(1, 101)}, 0.5f},
      {"shift coefficient 1", {Ph(1, 64)}, 0.0005f},
      {"shift coefficient 3", {Ph(1, 66)}, 0.0005f},
      {"Zero", {Pt(1)}, 0.5f},
      {"Dtt1", {Pt(2)}, 0.2f},
      {"background 0", {Pt(14)}, 20.0f},
      {"background 1", {Pt(15)}, 20.0f},
      {"background 1/x", {Pt(23)}, 20000.0f},
      {"phase 2 Sig-1", {Ph(2, 4)}, 1.0f},
      {"phase 2 Cell_A", {Ph(2, 6), Ph(2, 7), Ph(2, 8)}, 2.0E-6f},
      {"phase 2 propagation vector", {Kv()}, 2.0E-4f},
  };
  // Profile 10 goes without Dtt2 but gains Dtt1t and Dtt2t, along with the crossover terms, in the
  // switch below.
  if (npr != 10) v.push_back({"Dtt2", {Pt(3)}, 0.2f});
  if (c.lorentz) {
    std::vector<Refined> l = {
        {"Gam-2", {Ph(1, 46)}, 0.1f},      {"Gam-1", {Ph(1, 47)}, 0.2f},
        {"Gam-0", {Ph(1, 48)}, 0.3f},      {"LStr", {Ph(1, 49)}, 0.2f},
        {"LorStr", {Ph(1, 33)}, 0.02f},    {"Size1", {Ph(1, 51)}, 0.002f},
        {"Size3", {Ph(1, 53)}, 0.002f},    {"special D-HL", {Ph(1, 99)}, 0.3f},
        {"special Del_Y/gam2", {Ph(1, 102)}, 0.1f},
        {"phase 2 Gam-1", {Ph(2, 47)}, 0.2f},
    };
    v.insert(v.end(), l.begin(), l.end());
  }
  // The same slot can mean different things: 37 is Beta1 for profiles 9 and 10 but kappa for 13.
  // Steps differ as well, with Alpha0 moving by 0.002, 0.2 or 0.5, so an entry can't be copied
  // between cases unchanged. Profile 7 adds nothing.
  switch (npr) {
    case 9:
      v.push_back({"Alpha0", {Ph(1, 14)}, 0.002f});
      v.push_back({"Alpha1", {Ph(1, 36)}, 0.005f});
      v.push_back({"Beta0", {Ph(1, 35)}, 0.002f});
      v.push_back({"Beta1", {Ph(1, 37)}, 0.005f});
      break;
    case 13:
      v.push_back({"Alpha0", {Ph(1, 14)}, 0.2f});
      v.push_back({"Alpha1", {Ph(1, 36)}, 0.1f});
      v.push_back({"Beta0", {Ph(1, 35)}, 1.0f});
      v.push_back({"kappa", {Ph(1, 37)}, 1.0f});
      break;
    case 10:
      v.push_back({"Alpha0", {Ph(1, 14)}, 0.5f});
      v.push_back({"Alpha1", {Ph(1, 36)}, 0.3f});
      v.push_back({"Beta0", {Ph(1, 35)}, 1.0f});
      v.push_back({"Beta1", {Ph(1, 37)}, 0.5f});
      v.push_back({"Alph0t", {Ph(1, 60)}, 1.0f});
      v.push_back({"Beta0t", {Ph(1, 61)}, 2.0f});
      v.push_back({"Alph1t", {Ph(1, 62)}, 1.0f});
      v.push_back({"Beta1t", {Ph(1, 63)}, 2.0f});
      v.push_back({"Ztherm", {Pt(4)}, 0.5f});
      v.push_back({"Dtt1t", {Pt(5)}, 0.2f});
      v.push_back({"Dtt2t", {Pt(6)}, 1.0f});
      v.push_back({"Xcross", {Pt(7)}, 0.005f});
      v.push_back({"Wcross", {Pt(8)}, 0.2f});
      break;
    default:
      break;
  }
  return v;
}

TEST_P(Tof_Derivatives, EveryEntryIsTheDifferenceOfTheProfile) {
  Check_Derivatives(Tof_Parameters(GetParam()));
}

// Parameters carried by slots of different peak quantities (Gaussian and
// Lorentzian widths, position, strain, alpha and beta, intensity) with the
// multipliers 0.5 and -2.
TEST_P(Tof_Derivatives, SlotsOfDifferentPeakQuantities) {
  const Tof_Case& c = GetParam();
  // GTEST_SKIP returns from the body, so sharp cases are reported as skipped and Check_Derivatives
  // is not reached.
  if (c.sharp) GTEST_SKIP() << "the widths alone";
  auto ph = [](int t, int slot, float m) { return Location{Location::PHASE, t, slot, m}; };
  auto pt = [](int slot, float m) { return Location{Location::PATTERN, 1, slot, m}; };
  // One parameter feeds two peak quantities, so its derivative is the weighted sum of both. A step
  // of 0.25 moves Sig-1 by 0.125 and Zero by -0.5; unequal weights of opposite sign expose a
  // multiplier that is dropped or swapped.
  std::vector<Refined> v = {
      {"Sig-1 (0.5) and Zero (-2)", {ph(1, 4, 0.5f), pt(1, -2.0f)}, 0.25f},
      {"Dtt1 (0.5) and Strain1 (-2)", {pt(2, 0.5f), ph(1, 18, -2.0f)}, 0.05f},
      {"special Shift (0.5) and special D-HG^2 (-2)", {ph(1, 100, 0.5f), ph(1, 98, -2.0f)}, 0.5f},
      {"Scale (0.5) and Z1 (-2)", {ph(1, 1, 0.5f), ph(1, 34, -2.0f)}, 0.05f},
  };
  if (c.lorentz) {
    v.push_back({"Sig-2 (-2) and Gam-1 (0.5)", {ph(1, 3, -2.0f), ph(1, 47, 0.5f)}, 0.1f});
    v.push_back({"LorStr (0.5) and Gam-2 (-2)", {ph(1, 33, 0.5f), ph(1, 46, -2.0f)}, 0.02f});
  }
  // Beta0 moves by twice this step: 0.002 for profile 9, the same as in its single entry. Profile
  // 7 would also get 0.5, but the next line leaves it out.
  const float alpha_step = c.npr == 9 ? 0.001f : c.npr == 13 ? 0.2f : 0.5f;
  if (c.npr != 7) v.push_back({"Alpha0 (0.5) and Beta0 (-2)", {ph(1, 14, 0.5f), ph(1, 35, -2.0f)}, alpha_step});
  Check_Derivatives(v);
}

// Profiles 9, 13, 10 and 7 each appear in phase 1 with and without the Lorentzian part, always
// beside a different profile in phase 2.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Tof_Derivatives,
    ::testing::Values(Tof_Case{9, 13, true, "P9_Lorentz"}, Tof_Case{9, 10, false, "P9_Gauss"},
                      Tof_Case{13, 9, true, "P13_Lorentz"}, Tof_Case{13, 7, false, "P13_Gauss"},
                      Tof_Case{10, 9, true, "P10_Lorentz"}, Tof_Case{10, 13, false, "P10_Gauss"},
                      Tof_Case{7, 9, true, "P7_Lorentz"}, Tof_Case{7, 13, false, "P7_Gauss"}),
    [](const ::testing::TestParamInfo<Tof_Case>& i) { return i.param.name; });

// The separate prefix lets P9_Gauss and P9_Lorentz be used again. The last case pairs 13 with 10,
// so both of their branches in Sharp_Rise run.
INSTANTIATE_TEST_SUITE_P(
    SharpRise, Tof_Derivatives,
    ::testing::Values(Tof_Case{9, 9, false, "P9_Gauss", true}, Tof_Case{9, 9, true, "P9_Lorentz", true},
                      Tof_Case{13, 10, false, "P13_P10_Gauss", true}),
    [](const ::testing::TestParamInfo<Tof_Case>& i) { return i.param.name; });

// ---- Energy-dispersive ------------------------------------------------------------------

class Ed_Derivatives : public Profile_ED_Job, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    Profile_ED_Job::SetUp();
    st::Phase_Npr(1, 1) = GetParam();
    // Phase 2 always differs from phase 1 and is either 5 or 7. Both use slot 15, as the slope of
    // eta or as X, so the "phase 2 X" entry has an effect in every case.
    st::Phase_Npr(2, 1) = GetParam() == 7 ? 5 : 7;
    Microstructure(0.1f, 0.05f, 0.01f);
    // Slot 17 is the exponent for profile 6 but the Shape1 term of eta for profile 5, so this
    // value is set for 6 alone.
    if (GetParam() == 6) st::Phase_Param(1, 17, 1) = 1.6f;  // Pearson VII exponent
    Prepare();
  }
};

TEST_P(Ed_Derivatives, EveryEntryIsTheDifferenceOfTheProfile) {
  const int npr = GetParam();
  // Common to the four profiles; profile 0 is checked with these entries only, since none of the
  // conditions below adds to them.
  std::vector<Refined> v = {
      {"Scale", {Ph(1, 1)}, 0.01f},
      {"U", {Ph(1, 3)}, 2.0E-6f},
      {"V", {Ph(1, 4)}, 5.0E-5f},
      {"W", {Ph(1, 5)}, 0.002f},
      {"GauSiz", {Ph(1, 34)}, 0.002f},
      {"Cell_A and Cell_B tied", {Ph(1, 6), Ph(1, 7)}, 2.0E-6f},
      {"Cell_C", {Ph(1, 8)}, 2.0E-6f},
      {"Strain1", {Ph(1, 18)}, 0.01f},
      {"Strain3", {Ph(1, 20)}, 0.01f},
      {"shift coefficient 1", {Ph(1, 64)}, 0.001f},
      {"shift coefficient 3", {Ph(1, 66)}, 0.001f},
      {"Zero", {Pt(1)}, 0.002f},
      {"Dtt1", {Pt(2)}, 0.005f},
      {"Dtt2", {Pt(3)}, 0.005f},
      {"background 0", {Pt(14)}, 20.0f},
      {"background 1", {Pt(15)}, 20.0f},
      {"background 1/x", {Pt(23)}, 200.0f},
      {"phase 2 W", {Ph(2, 5)}, 0.002f},
      {"phase 2 X", {Ph(2, 15)}, 2.0E-4f},
      {"phase 2 Cell_A", {Ph(2, 6), Ph(2, 7), Ph(2, 8)}, 2.0E-6f},
      {"phase 2 propagation vector", {Kv()}, 2.0E-4f},
  };
  if (npr == 7) {
    v.push_back({"X", {Ph(1, 15)}, 2.0E-4f});
    v.push_back({"Y", {Ph(1, 16)}, 0.005f});
    v.push_back({"LorStr", {Ph(1, 33)}, 0.02f});
    v.push_back({"Size1", {Ph(1, 51)}, 0.005f});
    v.push_back({"Size3", {Ph(1, 53)}, 0.005f});
  }
  if (npr == 5) {
    v.push_back({"Shape1", {Ph(1, 17)}, 0.01f});
    v.push_back({"X (slope of eta)", {Ph(1, 15)}, 2.0E-4f});
  }
  if (npr == 6) {
    v.push_back({"Shape1 (exponent)", {Ph(1, 17)}, 0.02f});
  }
  Check_Derivatives(v);
}

// Parameters carried by slots of different peak quantities with the
// multipliers 0.5 and -2.
TEST_P(Ed_Derivatives, SlotsOfDifferentPeakQuantities) {
  auto ph = [](int t, int slot, float m) { return Location{Location::PHASE, t, slot, m}; };
  auto pt = [](int slot, float m) { return Location{Location::PATTERN, 1, slot, m}; };
  std::vector<Refined> v = {
      {"W (0.5) and Zero (-2)", {ph(1, 5, 0.5f), pt(1, -2.0f)}, 0.001f},
      {"GauSiz (0.5) and Dtt1 (-2)", {ph(1, 34, 0.5f), pt(2, -2.0f)}, 0.002f},
      {"Scale (0.5) and Dtt2 (-2)", {ph(1, 1, 0.5f), pt(3, -2.0f)}, 0.005f},
      {"phase 2 W (-2) and phase 2 X (0.5)", {ph(2, 5, -2.0f), ph(2, 15, 0.5f)}, 0.0005f},
  };
  if (GetParam() == 5)
    v.push_back({"Shape1 (0.5) and Strain1 (-2)", {ph(1, 17, 0.5f), ph(1, 18, -2.0f)}, 0.005f});
  // The step is governed by the cell, the far more sensitive partner: 2.0E-6 moves Cell_C by
  // -4.0E-6 and Y by only 1.0E-6.
  if (GetParam() == 7) v.push_back({"Y (0.5) and Cell_C (-2)", {ph(1, 16, 0.5f), ph(1, 8, -2.0f)}, 2.0E-6f});
  Check_Derivatives(v);
}

// No name generator is given, so GoogleTest numbers the cases by position: suffix 0 is profile 0,
// 1 is 5, 2 is 6 and 3 is 7.
INSTANTIATE_TEST_SUITE_P(Profiles, Ed_Derivatives, ::testing::Values(0, 5, 6, 7));

}  // namespace
