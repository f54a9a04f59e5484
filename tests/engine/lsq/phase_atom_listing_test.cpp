// The phase headers and the basic atom block of the cycle results.
#include <string>
#include <vector>

#include "cycle_listings_fixture.h"

namespace lsq_test {
namespace {

// Runs List_Phase_Atoms on one phase of two atoms and compares the lines it writes: unit 7 takes
// the full listing, unit 8 the summary and unit 2 the keyword records. SetUp ties four atom values
// to parameters with a shift and a sigma; each test then alters the phase type, wavelengths or
// flags before calling. Calls accumulate: the atom values move again by the current shifts and new
// lines follow the old ones, so later expectations depend on earlier calls.
class Phase_Atoms : public Cycle_Listings {
 protected:
  void SetUp() override {
    Cycle_Listings::SetUp();
    st::Nat(1) = 2;
    st::Jbt(1) = 0;
    st::Phase_Atom_Level(1) = 1;
    st::Phase_Name(1) = plat::fixed("Rutile test", st::PHASE_NAME_LENGTH);
    st::Space_Group_Symbol(1) = plat::fixed("P 42/m n m", st::SPACE_GROUP_SYMBOL_LENGTH);
    st::Layer_Axis(1) = 3;
    // The third edge differs from the other two, so scaling z by the wrong edge would show: 0.254
    // x 12.5 = 3.175.
    st::Phase_Cell_Record(1).Edges = {{4.59f, 4.59f, 12.5f}};
    st::Nrefl_Phase(1, 1) = 57;
    // Two unequal wavelengths make the summary print the reflection count as 57/2.
    st::Wavelength(1, 1) = 1.54056f, st::Wavelength(2, 1) = 1.54439f;

    Atom(1, "Ti", 0.0f, 0.0f, 0.25f, 0.5f, 1.0f);
    st::Spc(1) = 1;
    // Refine_Atom takes atom, slot and parameter number; slots 1, 3 and 4 are x, z and B. Solution
    // then gives that parameter its shift and sigma.
    Refine_Atom(1, 1, 1), Solution(1, 0.001f, 0.00042f);
    Refine_Atom(1, 3, 2), Solution(2, 0.004f, 0.0004f);
    Refine_Atom(1, 4, 3), Solution(3, 0.02f, 0.031f);
    Atom(2, "O1", 0.3f, 0.3f, 0.0f, 0.8f, 1.0f);
    st::N_t(2) = 2;
    Refine_Atom(2, 1, 4), Solution(4, 0.0f, 1.2f);
    engine::prepare::Atom_Multiplicity(1) = 2;
    engine::prepare::Atom_Multiplicity(2) = 4;
  }
};

TEST_F(Phase_Atoms, GoldenListingSummaryAndRecords) {
  // Starts at neither 0 nor 1, so the 0 expected below must have been written by the call.
  int moment = -1;
  lsq::List_Phase_Atoms(1, true, true, moment);
  EXPECT_EQ(moment, 0);
  // z listed 12.5 times the stored fraction; the stored values moved.
  EXPECT_FLOAT_EQ(st::xl(3, 1), 0.254f);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.001f);
  // The sigma of 1.2 is printed as 1.0 in the listing and the records, but the cap stays out of
  // the stored value.
  EXPECT_FLOAT_EQ(st::SVALX(4), 1.2f);

  const std::string name = plat::fixed("Rutile test", 70);
  const std::vector<std::string> out{
      " " + std::string(87, '-'),
      " => Phase  1 Name: " + name,
      " " + std::string(87, '-'),
      " => New parameters, shifts, and standard deviations",
      "",
      " Atom        x       dx      sx       y       dy      sy       z       dz      sz       B       dB      sB"
      "      occ.    docc.   socc.",
      "",
      " Ti      " + F(0.001, 8, 5) + F(0.001, 8, 5) + F(0.00042, 8, 5) + " " + F(0, 8, 5) + F(0, 8, 5) + F(0, 8, 5) +
          " " + F(3.175, 8, 5) + F(0.05, 8, 5) + F(0.005, 8, 5) + " " + F(0.52, 8, 5) + F(0.02, 8, 5) +
          F(0.031, 8, 5) + " " + F(1, 8, 5) + F(0, 8, 5) + F(0, 8, 5),
      " O1      " + F(0.3, 8, 5) + F(0, 8, 5) + F(1.0, 8, 5) + " " + F(0.3, 8, 5) + F(0, 8, 5) + F(0, 8, 5) + " " +
          F(0, 8, 5) + F(0, 8, 5) + F(0, 8, 5) + " " + F(0.8, 8, 5) + F(0, 8, 5) + F(0, 8, 5) + " " + F(1, 8, 5) +
          F(0, 8, 5) + F(0, 8, 5)};
  EXPECT_EQ(records(7), out);

  // Bracketed sigmas count units of the last printed decimal: z has 0.0004 x 12.5 = 0.005, hence
  // 500 at five decimals, and B has 0.031, hence 31 at three. The capped 1.0 would need 100000,
  // too wide for four places, hence the asterisks.
  const std::vector<std::string> sum{
      "",
      std::string(78, '-'),
      " => Phase No.  1 " + plat::fixed("Rutile test", 40) + plat::fixed("P 42/m n m", 20),
      std::string(78, '-'),
      "",
      " =>  No. of reflections for pattern#:   1:    57/2",
      "",
      "",
      " ==> ATOM PARAMETERS:",
      "",
      "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult",
      " Ti      0.00100(  42)  0.00000(   0)  3.17500( 500)  0.520( 31)  1.000(  0)    2",
      " O1      0.30000(****)  0.30000(   0)  0.00000(   0)  0.800(  0)  1.000(  0)    4"};
  EXPECT_EQ(records(8), sum);

  // Unlike the two listings, these records keep z and its sigma as cell fractions, 0.25400 and
  // 0.00040, without the edge factor.
  const std::vector<std::string> rpa{
      "PHAS1 " + plat::fixed("Rutile test", 30),
      "SPGR P 42/m n m          ",
      "NATM    2",
      "COND    0   1   0   0",
      "ATOM Ti       0.00100   0.00000   0.25400   0.52000   1.00000  0  0    1",
      "SIGM        0.00042   0.00000   0.00040   0.03100   0.00000",
      "ATOM O1       0.30000   0.30000   0.00000   0.80000   1.00000  0  0    0",
      "SIGM        1.00000   0.00000   0.00000   0.00000   0.00000"};
  EXPECT_EQ(records(2), rpa);
}

TEST_F(Phase_Atoms, SingleWavelengthAndNoListingFlags) {
  st::Wavelength(2, 1) = st::Wavelength(1, 1);
  int moment = 0;
  lsq::List_Phase_Atoms(1, false, true, moment);
  EXPECT_TRUE(records(7).empty());
  EXPECT_TRUE(Has(records(8), " =>  No. of reflections for pattern#:   1:    57 "));

  // Neither flag (Sho 1 before the last cycle): nothing written, values move.
  for (int n = 1; n <= 4; ++n) st::VX(n) = 0.5f * st::VX(n);
  lsq::Start_Slot_Shifts();
  lsq::List_Phase_Atoms(1, false, false, moment);
  // The first call left 0.254; the halved shift adds 0.5 x 0.004 = 0.002.
  EXPECT_FLOAT_EQ(st::xl(3, 1), 0.256f);
  EXPECT_EQ(records(7).size(), 0u);
  // 13 and 8 lines are what the first call wrote, so the silent call added none.
  EXPECT_EQ(records(8).size(), 13u);
  EXPECT_EQ(records(2).size(), 8u);
}

TEST_F(Phase_Atoms, ProfileMatchingPhaseMovesAtomsWithoutAtomLines) {
  st::Jbt(1) = 2;
  int moment = 0;
  lsq::List_Phase_Atoms(1, true, true, moment);
  const auto out = records(7);
  ASSERT_EQ(out.size(), 5u);  // the phase lines and both atoms, no heading
  EXPECT_EQ(out[3].substr(0, 9), " Ti      ");
  const auto sum = records(8);
  EXPECT_EQ(Count_Containing(sum, "ATOM PARAMETERS"), 0);
  EXPECT_EQ(Count_Containing(sum, " Ti "), 0);
  EXPECT_EQ(Count_Containing(records(2), "ATOM "), 0);
  EXPECT_FLOAT_EQ(st::xl(3, 1), 0.254f);
}

TEST_F(Phase_Atoms, RigidBodyAnglesInDegrees) {
  st::Jbt(1) = 4;
  // No layer axis here, unlike in SetUp.
  st::Layer_Axis(1) = 0;
  st::Vek(1) = 1;  // angles listed in degrees
  st::xl(7, 1) = 0.5f;
  Refine_Atom(1, 7, 5), Solution(5, 0.01f, 0.002f);
  int moment = 0;
  lsq::List_Phase_Atoms(1, true, true, moment);
  EXPECT_FLOAT_EQ(st::xl(7, 1), 0.51f);
  const auto out = records(7);
  EXPECT_TRUE(Has(out, "          Thet7     dP7     sT7     Phi8     dP8     sP8"));
  const int ti = Index_Of(out, out[8]);
  ASSERT_GE(ti, 0);
  // The angle line comes directly after the line of its atom; value, shift and sigma are all
  // converted from radians, 0.51 becoming about 29.221.
  EXPECT_EQ(out[9], "         " + F(0.51f * 57.29577951308232, 8, 3) + F(0.01f * 57.29577951308232, 8, 3) +
                        F(0.002f * 57.29577951308232, 8, 3) + F(0, 8, 3) + F(0, 8, 3) + F(0, 8, 3));
  const auto sum = records(8);
  // sigma 0.002 rad = 0.11459 degrees: integer part of 114.59.
  EXPECT_TRUE(Has(sum, "        " + F(0.51f * 57.29577951308232, 8, 3) + "( 114)    0.000(   0) "));
}

TEST_F(Phase_Atoms, MagneticPhaseMovesFiveSlotsAndSetsFlags) {
  st::Jbt(1) = -1;
  st::N_t(2) = 3;
  st::xl(6, 1) = 2.0f;
  Refine_Atom(1, 6, 6), Solution(6, 0.5f, 0.1f);
  int moment = 0;
  lsq::List_Phase_Atoms(1, false, false, moment);
  EXPECT_EQ(moment, 1);
  EXPECT_TRUE(lsq::Magnetic_Aniso_Flag);
  EXPECT_FLOAT_EQ(st::xl(6, 1), 2.0f);  // the moments are not moved here

  lsq::Start_Cycle_Listings();
  st::Jbt(1) = -6;
  st::Magnetic_Group_Phase(1) = true;
  lsq::List_Phase_Atoms(1, false, false, moment);
  // The flag held 1 from the call before, so it is cleared afresh, and the 2.0 still in slot 6 of
  // atom 1 does not raise it for this phase type.
  EXPECT_EQ(moment, 0);
  // A non-zero slot 12 on the second atom alone is enough to raise the flag.
  st::xl(12, 2) = 1.5f;
  lsq::List_Phase_Atoms(1, false, false, moment);
  EXPECT_EQ(moment, 1);
}

}  // namespace
}  // namespace lsq_test
