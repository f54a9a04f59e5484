// The code-word report of the profile parameters of a phase in a pattern.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prepare/prepare_profile.h"
#include "engine/state/phase_symmetry.h"
#include "prepare_echo_fixture.h"

namespace prepare_test {
namespace {

using Lines = std::vector<std::string>;

// Reports the codes of phase 1 in a pattern and compares the records on unit 7. A test stores
// values and codes by slot number, and the mode fields (Uni, Irf, Cry, Str, Strain_Model) decide
// which slots are shown and in what layout. Slot numbers do not follow the printed order, so the
// tests give neighbouring slots different codes to show which one lands where. The report can also
// change state: it limits symmetry-mode amplitudes.
class Codewords : public Phase_Echo {
 protected:
  void SetUp() override {
    Phase_Echo::SetUp();
    st::Contrib(1, 1) = 1;
    st::Phase_Npr(1, 1) = 5;
  }
  // Value and code go into two parallel arrays under the same slot. The basic lines print the
  // code, the generalized blocks print both.
  static void slot(int s, float value, float code) {
    st::Phase_Param(1, s, 1) = value;
    st::Phase_Param_Mult(1, s, 1) = code;
  }
  static Lines report() {
    pp::Report_Profile_Codewords(1, 1);
    return records(7);
  }
};

// A strain model above 8 brings the additional strain lines as well.
TEST_F(Codewords, ConstantWavelengthWithCubicStrainModel) {
  st::Str(1) = 1;
  // Model 14 goes with Laue class m3m, whose two terms S_400 and S_220 come from slots 18 and 19.
  // Their codes appear in that block, while the plain strain line shows zeros.
  st::Strain_Model(1) = 14;
  st::Phase_Npr(1, 1) = 7;
  slot(1, 1.0f, 11.0f);
  // Printed with six decimals, so 0.1234567 is expected as 0.123457.
  slot(18, 0.1234567f, 181.0f);
  slot(19, -2.5f, -191.0f);
  slot(20, 9.0f, 201.0f);  // a strain code that the constant-wavelength line must not show
  // Slot 33 holds the Lorentzian strain coefficient, printed with its code on the last record.
  slot(33, 0.75f, 331.0f);
  const Lines out = report();
  const Lines expected = {"",
                          " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1",
                          "",
                          " => Overall scale factor:   11.000",
                          " => ETA (p-Voigt) OR M (Pearson VII):    0.000",
                          " => Overall temperature factor:    0.000",
                          " => Halfwidth U,V,W:    0.000   0.000   0.000",
                          " => X and Y parameters:    0.000   0.000",
                          " => Direct cell parameters:    0.000   0.000   0.000   0.000   0.000   0.000",
                          " => Preferred orientation parameters:    0.000   0.000",
                          " => Asymmetry parameters     :    0.000   0.000   0.000   0.000",
                          " => Strain parameters        :    0.000   0.000   0.000",
                          " => Size   parameters        :    0.000   0.000",
                          " => Additional strain parameters and codes: ",
                          "    0.0000        0.0000        0.0000        0.0000        0.0000    ",
                          "    0.0000        0.0000        0.0000        0.0000        0.0000    ",
                          "",
                          "",
                          " => Generalized S_HKL Strain parameters and codes for Laue Class  m3m ",
                          "        S_400         S_220",
                          "      0.123457     -2.500000",
                          "    181.000000   -191.000000",
                          " =>  Lorentzian strain coeff.+ code ",
                          "      0.750000    331.000000"};
  EXPECT_EQ(out, expected);
}

TEST_F(Codewords, SizeBlockWithoutStrainBlockForStrTwo) {
  st::Str(1) = 2;
  st::Strain_Model(1) = 0;
  st::Phase_Npr(1, 1) = 7;
  // The code is derived from the slot, 10 s + 1: slot 51 gives 511 and slot 56 gives 561. A slot
  // printed in the wrong column is then easy to tell.
  for (int s = 51; s <= 56; ++s) slot(s, 1.0f, 10.0f * s + 1.0f);
  const Lines out = report();
  // The size block is the last thing written, so its seven records are taken from the end.
  const Lines tail(out.end() - 7, out.end());
  const Lines expected = {"", "", " => Generalized Size parameters and codes", "", "",
                          "   1.00000       1.00000       1.00000       1.00000       1.00000       1.00000    ",
                          "    511.000000    521.000000    531.000000    541.000000    551.000000    561.000000"};
  EXPECT_EQ(tail, expected);
  // Str 2 brings the size block alone; neither the generalized strain block nor its Lorentzian
  // line may appear.
  EXPECT_EQ(count_containing(out, "Strain parameters and codes"), 0);
  EXPECT_EQ(count_containing(out, "Lorentzian"), 0);
}

TEST_F(Codewords, IntegratedScaleFactorLines) {
  st::Irf(1, 1) = 4;
  // Eight factors need two rows of six. The second row is printed in full, with zeros in places 9
  // to 12.
  st::Num_ScaleFact(1, 1) = 8;
  // The places are scattered over the slots: 1 is in slot 1, 6 in 12, 7 in 20 and 8 in 21. Slot 19
  // lies between them but belongs to the extinction parameters.
  slot(1, 0.0f, 11.0f);
  slot(12, 0.0f, 21.0f);  // place 6
  slot(20, 0.0f, 31.0f);  // place 7
  slot(21, 0.0f, 41.0f);  // place 8
  slot(19, 0.0f, 51.0f);  // Ext7
  const Lines out = report();
  const Lines expected = {"",
                          " ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern  1",
                          "",
                          " => Scale factors ( 1: 6):   11.000   0.000   0.000   0.000   0.000  21.000",
                          "",
                          " => Scale factors ( 7:12):   31.000  41.000   0.000   0.000   0.000   0.000",
                          "",
                          " => Extinction parameters:    0.000   0.000   0.000   0.000   0.000   0.000  51.000",
                          ""};
  EXPECT_EQ(out, expected);
}

TEST_F(Codewords, DomainFractionLines) {
  struct Case {
    int n;
    Lines fractions;  // the lines between the scale line and the extinction line
  };
  // For n domains n - 1 fractions are shown, from slot 2 on. With 4 domains these are 21, 31 and
  // 41; with 1 the label stands alone. With 13 the twelve fractions fill two rows and a third
  // label follows empty. With 25 there is no fraction line.
  const std::vector<Case> cases = {
      {1, {"", " => Domain Fractions ( 1: 5): "}},
      {4, {"", " => Domain Fractions ( 1: 5):   21.000  31.000  41.000"}},
      {13,
       {"", " => Domain Fractions ( 1: 6):   21.000  31.000  41.000   0.000   0.000   0.000",
        "                     ( 7:12):    0.000   0.000   0.000   0.000   0.000   0.000",
        "                     (13:18): "}},
      {25, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    st::Cry = 4;
    st::N_Domains(1) = c.n;
    slot(1, 0.0f, 11.0f);
    slot(2, 0.0f, 21.0f);
    slot(3, 0.0f, 31.0f);
    slot(4, 0.0f, 41.0f);
    const Lines out = report();
    Lines expected = {"", " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:", "",
                      " => Scale factor :   11.000"};
    expected.insert(expected.end(), c.fractions.begin(), c.fractions.end());
    expected.insert(expected.end(),
                    {"", " => Extinction parameters:    0.000   0.000   0.000   0.000   0.000   0.000   0.000", ""});
    EXPECT_EQ(out, expected) << c.n;
    // Cry is cleared before the tear-down, so that single-crystal mode does not stay on for what
    // runs next.
    st::Cry = 0;
    TearDown();
  }
  // The last case has already been torn down, and the framework will do it once more after the
  // test; this gives it a fixture to tear down.
  SetUp();
}

TEST_F(Codewords, AmplitudesClampedOnlyWhereThePhaseContributes) {
  st::Jbt(1) = 6;
  st::Furth(1) = 2;
  st::N_amplitudes(1) = 2;
  st::Max_Amplitude_Given(1) = true;
  st::Max_Amplitude(1) = 2.0f;
  // Phase 1 stays out of pattern 2, while its amplitudes there are as far outside the interval as
  // those in pattern 1.
  st::Contrib(1, 2) = 0;
  for (int ip : {1, 2}) {
    st::Phase_Param(1, 98, ip) = 2.5f;
    st::Phase_Param(1, 99, ip) = -3.0f;
  }
  pp::Report_Profile_Codewords(1, 2);
  // For a pattern without the phase the report must return before it writes or limits anything.
  EXPECT_TRUE(records(7).empty());
  EXPECT_EQ(st::Phase_Param(1, 98, 2), 2.5f);
  EXPECT_EQ(st::Phase_Param(1, 99, 2), -3.0f);
  const Lines out = report();
  EXPECT_EQ(count_of(out, " => Amplitudes of symmetry modes limited to interval: ( -2.0000  2.0000 )"), 1);
  // Both ends of the interval -2 to 2 are tried: 2.5 comes down to 2.0 and -3.0 comes up to -2.0.
  // The stored values change, not just the printed ones.
  EXPECT_EQ(st::Phase_Param(1, 98, 1), 2.0f);
  EXPECT_EQ(st::Phase_Param(1, 99, 1), -2.0f);
}

TEST_F(Codewords, TimeOfFlightShowsStoredStrainCodes) {
  // Uni 1 selects the time-of-flight layout. Its strain line shows the code of slot 18, which the
  // constant-wavelength test expects as 0.000.
  st::Uni(1) = 1;
  st::Str(1) = 1;
  st::Strain_Model(1) = 0;
  slot(18, 0.0f, 181.0f);
  const Lines out = report();
  EXPECT_EQ(count_of(out, " => Codewords - Strain parameters s2,s1,s0:    181.00000     0.00000     0.00000"), 1);
  EXPECT_EQ(count_of(out, " => Generalized Strain parameters and codes"), 1);
  EXPECT_EQ(count_containing(out, "Lorentzian strain coeff"), 0);
}

}  // namespace
}  // namespace prepare_test
