// The modulation waves, anisotropic, rigid-body and form-factor groups of
// the cycle results.
#include <string>
#include <vector>

#include "cycle_listings_fixture.h"

namespace lsq_test {
namespace {

// Gives a phase with one atom. The tests choose the group to be listed through Jbt,
// Phase_Atom_Level and N_t, then read the listing from unit 7 and the summary from unit 8.
class Atom_Groups : public Cycle_Listings {
 protected:
  void SetUp() override {
    Cycle_Listings::SetUp();
    st::Nat(1) = 1;
    Atom(1, "Fe1", 0.1f, 0.2f, 0.3f, 0.4f, 1.0f);
  }
};

TEST_F(Atom_Groups, TwoWavesRepeatTheLabelOnTheSummaryOnly) {
  st::Jbt(1) = 15;
  st::DepMat(1) = 1;
  st::Nki(1) = 2;
  // A wave takes seven slots: three real components, three imaginary ones and a phase. Wave 1 has
  // slots 19 to 25 and wave 2 slots 26 to 32, filled with 0.01 to 0.14 so that a misplaced slot is
  // visible.
  for (int s = 19; s <= 32; ++s) st::xl(s, 1) = 0.01f * static_cast<float>(s - 18);
  // Ties slot 27 to variable 7, then gives that variable its shift and standard deviation.
  Refine_Atom(1, 27, 7), Solution(7, 0.001f, 0.00042f);  // wave 2, Dy
  lsq::List_Atom_Groups(1, true, true);
  EXPECT_FLOAT_EQ(st::xl(27, 1), 0.09f + 0.001f);

  const auto out = records(7);
  const int at = Index_Of(out, " Atom      Dx     dDx    sDx     Dy     dDy    sDy     Dz     dDz    sDz"
                               "         DPhas  dDPhas sDPhas");
  // Stops here if the heading is missing, since the records below are found relative to it.
  ASSERT_GE(at, 0);
  // The blank after the last triple ends the record and is not written.
  auto triple = [](double v, double d, double s) { return F(v, 8, 5) + F(d, 8, 5) + F(s, 8, 5) + " "; };
  auto last = [](double v, double d, double s) { return F(v, 8, 5) + F(d, 8, 5) + F(s, 8, 5); };
  EXPECT_EQ(out[at + 1], " Fe1     " + triple(0.01, 0, 0) + triple(0.02, 0, 0) + last(0.03, 0, 0));
  EXPECT_EQ(out[at + 2], "       " + triple(0.04, 0, 0) + triple(0.05, 0, 0) + triple(0.06, 0, 0) +
                             triple(0.07, 0, 0) + "  <-- imaginary component+phase");
  EXPECT_EQ(out[at + 3], "         " + triple(0.08, 0, 0) + triple(0.091, 0.001, 0.00042) + last(0.10, 0, 0));
  // The second line of wave 2 is indented deeper than that of wave 1: after seven blanks, the
  // ninth character would already be a digit.
  EXPECT_EQ(out[at + 4].substr(0, 9), "         ");
  EXPECT_EQ(Count_Containing(out, "Fe1"), 1);

  const auto sum = records(8);
  const int hs = Index_Of(sum, "  Name     Dx    sDx    Dy    sDy    Dz    sDz    sD     DPhas   sDPhas");
  ASSERT_GE(hs, 0);
  // The values start two records below the heading on the summary, against one on the listing.
  EXPECT_EQ(sum[hs + 2], " Fe1      0.01000(   0)  0.02000(   0)  0.03000(   0) ");
  EXPECT_EQ(sum[hs + 3], "          0.04000(   0)  0.05000(   0)  0.06000(   0)  0.07000(   0)  <-- imaginary components");
  // The standard deviation is given in units of the last decimal: 0.00042 / 0.00001 = 42.
  EXPECT_EQ(sum[hs + 4], " Fe1      0.08000(   0)  0.09100(  42)  0.10000(   0) ");
  EXPECT_EQ(sum[hs + 5], "        0.11000(   0)  0.12000(   0)  0.13000(   0)  0.14000(   0)  <-- imaginary components");
  EXPECT_EQ(Count_Containing(sum, "Fe1"), 2);
}

// Without displacement matrices the wave slots are neither moved nor listed, even with a refined
// slot and a shift waiting.
TEST_F(Atom_Groups, WavesNeedDisplacementMatrices) {
  st::Jbt(1) = -15;
  st::DepMat(1) = 0;
  st::Nki(1) = 1;
  Refine_Atom(1, 19, 7), Solution(7, 0.5f, 0.1f);
  lsq::List_Atom_Groups(1, true, true);
  EXPECT_FLOAT_EQ(st::xl(19, 1), 0.0f);
  EXPECT_TRUE(records(7).empty());
}

TEST_F(Atom_Groups, AnisotropicBetasListedTimesTenThousand) {
  st::Phase_Atom_Level(1) = 1;
  st::Phase_Cell_Record(1).Edges = {{5.0f, 5.0f, 5.0f}};
  const float b[6] = {0.004f, 0.005f, 0.006f, 0.0f, 0.0f, 0.0f};
  // Slots 13 to 18 hold the betas in the order 11, 22, 33, 12, 13, 23.
  for (int k = 0; k < 6; ++k) st::xl(13 + k, 1) = b[k];
  Refine_Atom(1, 13, 8), Solution(8, 0.0005f, 0.00012f);
  lsq::List_Atom_Groups(1, true, true);
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.0045f);
  const auto sum = records(8);
  const int h = Index_Of(sum, "            sB11    sB22    sB33    sB12    sB13    sB23  ");
  ASSERT_GE(h, 0);
  // The summary scales by 10000 after the shift: 0.004 + 0.0005 = 0.0045 gives 45.0. The deviation
  // 0.00012 becomes 1.2 on the next line.
  EXPECT_EQ(sum[h + 2], " Fe1        45.0    50.0    60.0     0.0     0.0     0.0");
  EXPECT_EQ(sum[h + 3], "             1.2     0.0     0.0     0.0     0.0     0.0");
  const auto out = records(7);
  const int o = Index_Of(out, "              B12      DB12      SB12       B13      DB13      SB13       B23      DB23      SB23");
  ASSERT_GE(o, 0);
  // The listing keeps the betas unscaled, as triples of value, shift and deviation, with three
  // betas to a line.
  EXPECT_EQ(out[o + 1], " Fe1   " + F(0.0045, 10, 6) + F(0.0005, 10, 6) + F(0.00012, 10, 6) + F(0.005, 10, 6) +
                            F(0, 10, 6) + F(0, 10, 6) + F(0.006, 10, 6) + F(0, 10, 6) + F(0, 10, 6));
  EXPECT_EQ(out[o + 2], "       " + F(0, 10, 6) + F(0, 10, 6) + F(0, 10, 6) + F(0, 10, 6) + F(0, 10, 6) +
                            F(0, 10, 6) + F(0, 10, 6) + F(0, 10, 6) + F(0, 10, 6));
  // The eigen-analysis follows on the listing.
  EXPECT_GT(out.size(), static_cast<std::size_t>(o + 3));
}

TEST_F(Atom_Groups, FormFactorPhaseMovesEveryBetaOnce) {
  st::Phase_Atom_Level(1) = 3;
  st::N_t(1) = 5;
  st::Phase_Cell_Record(1).Edges = {{5.0f, 5.0f, 5.0f}};
  st::xl(13, 1) = 0.004f;
  st::xl(16, 1) = 0.001f;
  Refine_Atom(1, 13, 8), Solution(8, 0.0005f, 0.0001f);
  // A second beta with a negative shift checks that the sign is kept: 0.001 - 0.0002 = 0.0008.
  Refine_Atom(1, 16, 9), Solution(9, -0.0002f, 0.00003f);
  lsq::List_Atom_Groups(1, true, true);
  // The betas are listed in more than one place, but the shift must be added once; twice would
  // give 0.005.
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.0045f);
  EXPECT_FLOAT_EQ(st::xl(16, 1), 0.0008f);
  // The form-factor block lists the betas with the shifts of their move.
  const auto out = records(7);
  const int h = Index_Of(out, " Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23");
  ASSERT_GE(h, 0);
  EXPECT_EQ(out[h + 1], " Fe1   " + F(0.0045, 12, 6) + F(0.0005, 12, 6) + F(0.0001, 12, 6) + F(0, 12, 6) +
                            F(0, 12, 6) + F(0, 12, 6));
  // A line holds two slots, so the second one starts with slot 15 and its second triple is slot
  // 16.
  EXPECT_EQ(out[h + 2], "       " + F(0, 12, 6) + F(0, 12, 6) + F(0, 12, 6) + F(0.0008, 12, 6) +
                            F(-0.0002, 12, 6) + F(0.00003, 12, 6));
  // N_t 5: the betas again after the f lines.
  EXPECT_EQ(Count_Containing(out, " Fe1   " + F(0.0045, 12, 6)), 2);
  const auto sum = records(8);
  EXPECT_TRUE(Has(sum, " Fe1   " + F(0.0045, 10, 5) + F(0, 10, 5) + F(0, 10, 5) + F(0.0008, 10, 5) + F(0, 10, 5) +
                           F(0, 10, 5)));
  EXPECT_TRUE(Has(sum, "     " + F(0.0001, 10, 5) + F(0, 10, 5) + F(0, 10, 5) + F(0.00003, 10, 5) + F(0, 10, 5) +
                           F(0, 10, 5)));

  // The extra call after convergence moves nothing.
  st::VX.fill(0.0f);
  // The slot shifts are cleared along with VX, so that nothing is left over from the earlier call.
  // Slots 13 and 16 are still tied to their variables.
  lsq::Start_Slot_Shifts();
  lsq::List_Atom_Groups(1, false, false);
  EXPECT_FLOAT_EQ(st::xl(13, 1), 0.0045f);
}

TEST_F(Atom_Groups, CrazyFormFactorShiftIsKeptOut) {
  st::Phase_Atom_Level(1) = 4;
  st::N_t(1) = 4;
  st::xl(20, 1) = 1.25f;
  // Applied as it stands, this shift would take the value from 1.25 to -13.75.
  Refine_Atom(1, 20, 10), Solution(10, -15.0f, 0.4f);
  lsq::List_Atom_Groups(1, true, true);
  EXPECT_FLOAT_EQ(st::xl(20, 1), 1.25f);
  const auto out = records(7);
  const int h = Index_Of(out, " Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23");
  ASSERT_GE(h, 0);
  // The warnings come while the slots move, before the atom's lines; slots
  // 19 and 20 are the fourth line's triples (slots 13 to 18 come first).
  const int a = Index_Of(out, " Fe1   " + F(0, 12, 6) + F(0, 12, 6) + F(0, 12, 6) + F(0, 12, 6) + F(0, 12, 6) +
                                  F(0, 12, 6));
  // The atom's first line has to come after the heading; the record three below it is then slots
  // 19 and 20.
  ASSERT_GT(a, h);
  // The rejected shift is listed as zero, and so is its deviation, although 0.4 was given.
  EXPECT_EQ(out[a + 3], "       " + F(0, 12, 6) + F(0, 12, 6) + F(0, 12, 6) + F(1.25, 12, 6) + F(0, 12, 6) +
                            F(0, 12, 6));
  EXPECT_TRUE(Has(out, " ----> Warning! Some form-factor parameter is undergoing a crazy variation!"));
  EXPECT_TRUE(Has(out, "       Program is fixing such parameter to its previous value (s.d. unreliable)"));
  // The messages carry their own wording, slightly different from the listing, and must appear
  // once for the one bad slot.
  EXPECT_EQ(Count_Containing(messages(), "A form-factor parameter is undergoing a crazy variation!"), 1);
  EXPECT_EQ(Count_Containing(messages(), "Program is fixing such parameter to its previous value!"), 1);
}

TEST_F(Atom_Groups, MultipoleAtomMomentAndCoefficients) {
  st::Phase_Atom_Level(1) = 3;
  st::N_t(1) = 4;
  st::Typ(1) = "MULT";
  st::xl(19, 1) = 2.0f;
  // This slot counts in the moment: (2.0 + 0.1) + 0.5 = 2.6. Being fixed, it adds nothing to the
  // error, which stays at the 0.05 of slot 19.
  st::xl(21, 1) = 0.5f;  // fixed
  // The value is the slot number in thousandths, so a printed number tells which slot it came
  // from.
  for (int s = 33; s <= 50; ++s) st::xl(s, 1) = 0.001f * static_cast<float>(s);
  Refine_Atom(1, 19, 11), Solution(11, 0.1f, 0.05f);
  lsq::List_Atom_Groups(1, true, true);
  const std::string moment = "        Magnetic Moment: " + F(2.6, 10, 4) + " (+/- " + F(0.05, 10, 4) + ") Bohr magnetons";
  const auto out = records(7), sum = records(8);
  EXPECT_TRUE(Has(out, moment));
  EXPECT_TRUE(Has(sum, moment));
  EXPECT_TRUE(Has(out, "     " + F(0.033, 12, 6) + F(0, 12, 6) + F(0, 12, 6) + F(0.034, 12, 6) + F(0, 12, 6) +
                           F(0, 12, 6)));
  std::string v47 = "     ";
  // Slots 47 to 50 form the last summary row, which has four values and no label.
  for (int s = 47; s <= 50; ++s) v47 += F(0.001 * s, 10, 5);
  EXPECT_TRUE(Has(sum, v47));
  // The summary's seven f values of slots 19 to 25.
  EXPECT_TRUE(Has(sum, " Fe1   " + F(2.1, 10, 5) + F(0, 10, 5) + F(0.5, 10, 5) + F(0, 10, 5) + F(0, 10, 5) +
                           F(0, 10, 5) + F(0, 10, 5)));
}

TEST_F(Atom_Groups, RigidBodyInternalCoordinates) {
  st::Jbt(1) = 4;
  st::Phase_Atom_Level(1) = 1;
  st::Vek(1) = 1;  // degrees
  st::Mag(1) = 2;  // cylindrical: the10 only is an angle
  // These go to slots 9 to 15. Slot 9 is printed as it is, slot 10 is converted from radians (0.5
  // becomes 28.648 degrees), and slot 11 stays 0.25 because it is no angle for Mag 2.
  const float v[7] = {1.5f, 0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 0.1f};
  for (int k = 0; k < 7; ++k) st::xl(9 + k, 1) = v[k];
  lsq::List_Atom_Groups(1, true, true);
  // Degrees in a radian, 180 / pi.
  const double d = 57.29577951308232;
  const auto out = records(7);
  EXPECT_TRUE(Has(out, " Fe1   " + F(1.5, 10, 6) + F(0, 10, 6) + F(0, 10, 6) + F(0.5 * d, 10, 3) + F(0, 10, 3) +
                           F(0, 10, 3) + F(0.25, 10, 3) + F(0, 10, 3) + F(0, 10, 3)));
  EXPECT_TRUE(Has(out, "       " + F(0.1f * d, 10, 3) + F(0, 10, 3) + F(0, 10, 3)));
  const auto sum = records(8);
  // The summary drops the shifts and gives pairs of value and deviation.
  EXPECT_TRUE(Has(sum, " Fe1   " + F(1.5, 10, 5) + F(0, 10, 5) + F(0.5 * d, 10, 3) + F(0, 10, 3) + F(0.25, 10, 3) +
                           F(0, 10, 3)));
}

}  // namespace
}  // namespace lsq_test
