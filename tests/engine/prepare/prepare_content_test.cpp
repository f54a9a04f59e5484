// The chemical content of a phase: occupancy factor, shared first site,
// layered coordinates, atom masses, ATZ, the content records and the
// density.
#include <cmath>
#include <string>
#include <vector>

#include "prepare_phase_fixture.h"

namespace prepare_test {
namespace {

class Content : public Phase_Atoms {
 protected:
  // Rock salt: a = 5.64, Na at the origin and Cl at the body centre, each
  // with the occupancy 0.02083 (= m/M = 4/192, rounded as a user writes it).
  static void Rock_Salt(int iph, int first) {
    phase(iph, 0, "F m -3 m", 5.64f, 5.64f, 5.64f);
    st::Nat(iph) = 2;
    atom(first, "Na", "NA", 0.0f, 0.0f, 0.0f, 0.02083f);
    atom(first + 1, "Cl", "CL", 0.5f, 0.5f, 0.5f, 0.02083f);
  }
};

const std::string ASSUMED = " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ";
const std::string PARTIAL = "    The phase contains sites partially occupied";

TEST_F(Content, RockSaltThroughThePhaseEcho) {
  Rock_Salt(1, 1);
  st::ATZ(1) = 0.0f;
  st::Contrib(1, 1) = 1;
  pp::Phase_Structure_Echo(1);
  EXPECT_EQ(pp::Atom_Multiplicity(1), 4);
  EXPECT_EQ(pp::Atom_Multiplicity(2), 4);
  // f = 192 x 0.02083 / 4 = 0.99984, so both sites are full.
  EXPECT_NEAR(pp::Occupancy_Factor(1), 0.99984f, 1e-6f);
  EXPECT_NEAR(pp::Site_Occupation(1), 1.0f, 1e-6f);
  EXPECT_NEAR(pp::Site_Occupation(2), 1.0f, 1e-6f);
  // ATZ = f^2 (4 x 22.98977 + 4 x 35.453) = 233.696.
  EXPECT_NEAR(st::ATZ(1), 233.696f, 2e-3f);
  const std::vector<std::string> want = {
      "",
      ASSUMED,
      "    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION",
      "  (If this is not the case, change the order of atoms to obtain correct values for the content of the unit "
      "cell)",
      // 0.99984 on average: not quite full.
      PARTIAL,
      "      -> Atom: NA  ,  Chemical element: NA  Atomic Mass:    22.9898",
      "      -> Atom: CL  ,  Chemical element: CL  Atomic Mass:    35.4530",
      " => The suggested value of ATZ is    233.70",
      "    This value will be used for quantitative analysis and ouput to the PCR/NEW file",
      " => The chemical content of the unit cell is: ",
      "       4.0000 NA   +   4.0000 CL     ",
      " => The normalized site occupation numbers in % are: ",
      "     100.0000 Na     :      100.0000 Cl       ",
      // 1.66058 x 233.771 / 5.64^3 = 2.1638.
      " => The density (volumic mass) of the compound is:    2.164 g/cm3"};
  const auto all = records(7);
  auto it = std::find(all.begin(), all.end(), ASSUMED);
  ASSERT_NE(it, all.end());
  EXPECT_EQ(std::vector<std::string>(it - 1, all.end()), want);
  EXPECT_EQ(records(8).back(), " => The density (volumic mass) of phase 1 is:    2.164 g/cm3");
}

TEST_F(Content, OneAtomScalesToItsOwnSite) {
  // One atom: f = M x Occ / m1 whatever Occ is; the content is m1 and the
  // site full.
  phase(1, 0, "P m -3 m", 4.0f, 4.0f, 4.0f);
  st::Nat(1) = 1;
  atom(1, "Fe1", "FE", 0.5f, 0.0f, 0.0f, 0.3f);
  pp::Atom_Tables_Echo(1);
  float mass = -1.0f, result = -1.0f;
  pp::Atom_Mass_Echo(1, mass, result);
  EXPECT_EQ(pp::Atom_Multiplicity(1), 3);
  EXPECT_NEAR(pp::Occupancy_Factor(1), 48.0f * 0.3f / 3.0f, 1e-5f);
  EXPECT_NEAR(pp::Site_Occupation(1), 1.0f, 1e-6f);
  EXPECT_NEAR(mass, 3.0f * 55.847f, 1e-3f);
  EXPECT_NEAR(result, 4.8f * 4.8f * 3.0f * 55.847f, 0.05f);
  // Without the echo request nothing is written.
  EXPECT_EQ(count_containing(records(7), "-> Atom:"), 0);
}

TEST_F(Content, TwoAtomsShareTheFirstSiteHalfEach) {
  // P m -3 m (M = 48): Fe and Co share the origin (m = 1) with 0.5 x m/M
  // each, O fills the face centres (m = 3).
  phase(1, 0, "P m -3 m", 4.0f, 4.0f, 4.0f);
  st::Nat(1) = 3;
  atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f, 0.5f / 48.0f);
  atom(2, "Co1", "CO", 0.0f, 0.0f, 0.0f, 0.5f / 48.0f);
  atom(3, "O1", "O", 0.5f, 0.5f, 0.0f, 3.0f / 48.0f);
  pp::Atom_Tables_Echo(1);
  pp::Chemical_Content_Echo(1);
  EXPECT_NEAR(pp::Occupancy_Factor(1), 1.0f, 1e-6f);
  EXPECT_NEAR(pp::Site_Occupation(1), 0.5f, 1e-6f);
  EXPECT_NEAR(pp::Site_Occupation(2), 0.5f, 1e-6f);
  EXPECT_NEAR(pp::Site_Occupation(3), 1.0f, 1e-6f);
  const auto lines = records_from(ASSUMED);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], PARTIAL);
  EXPECT_EQ(count_of(lines, "       0.5000 FE   +   0.5000 CO   +   3.0000 O      "), 1);
  EXPECT_EQ(count_of(lines, "      50.0000 Fe1    :       50.0000 Co1    :      100.0000 O1       "), 1);
  // O is taken as "O " (a blank after a one-letter symbol).
  EXPECT_EQ(count_of(lines, "      -> Atom: O   ,  Chemical element: O   Atomic Mass:    15.9994"), 1);
}

TEST_F(Content, DoubledOccupanciesAreScaledBack) {
  // Every occupancy given as 2 x m/M: the mean is 2, f = 2.
  phase(1, 0, "P m -3 m", 4.0f, 4.0f, 4.0f);
  st::Nat(1) = 2;
  atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f, 2.0f / 48.0f);
  atom(2, "O1", "O", 0.5f, 0.5f, 0.0f, 6.0f / 48.0f);
  pp::Atom_Tables_Echo(1);
  pp::Chemical_Content_Echo(1);
  EXPECT_NEAR(pp::Occupancy_Factor(1), 2.0f, 1e-5f);
  const auto lines = records_from(ASSUMED);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "    The given occupation factors have been obtained mutiplying m/M by   2.0000");
  EXPECT_EQ(count_containing(lines, PARTIAL), 0);
  EXPECT_EQ(count_of(lines, "     100.0000 Fe1    :      100.0000 O1       "), 1);
}

TEST_F(Content, MeanOccupationAtOneAndJustBelow) {
  // A mean of exactly 1 counts as scaled by 1; one just below 1 (above
  // 0.9999999) writes neither line.
  struct Case {
    float occ;
    const char* line;
  };
  for (const Case c : {Case{1.0f, "    The given occupation factors have been obtained mutiplying m/M by   1.0000"},
                       Case{0.99999994f, "      -> Atom: FE  ,  Chemical element: FE  Atomic Mass:    55.8470"}}) {
    SCOPED_TRACE(c.occ);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    phase(1, 0, "P 1", 4.0f, 4.0f, 4.0f);
    st::Nat(1) = 1;
    atom(1, "Fe1", "FE", 0.0f, 0.0f, 0.0f, c.occ);
    pp::Atom_Tables_Echo(1);
    pp::Chemical_Content_Echo(1);
    const auto lines = records_from(ASSUMED);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], c.line);
  }
}

TEST_F(Content, SharedSiteNeedsCoordinatesCloserThanOneThousandth) {
  // P 1 (M = 1): atom 1 with 0.4, atom 2 with 0.6.
  struct Case {
    float dx;
    float factor;  // f from Occ1 + Occ2 on a shared site, else Occ1
  };
  for (const Case c : {Case{0.0009f, 1.0f}, Case{0.002f, 0.4f}}) {
    SCOPED_TRACE(c.dx);
    phase(1, 0, "P 1", 5.0f, 6.0f, 7.0f);
    st::Nat(1) = 2;
    atom(1, "A1", "FE", 0.25f, 0.3f, 0.35f, 0.4f);
    atom(2, "A2", "CO", 0.25f + c.dx / 3.0f, 0.3f - c.dx / 3.0f, 0.35f + c.dx / 3.0f, 0.6f);
    float mass = 0.0f, result = 0.0f;
    pp::Atom_Mass_Echo(1, mass, result);
    EXPECT_NEAR(pp::Occupancy_Factor(1), c.factor, 1e-6f);
    EXPECT_NEAR(pp::Site_Occupation(2), 0.6f / c.factor, 1e-5f);
  }
}

TEST_F(Content, AtzGivenKeptOrReplaced) {
  struct Case {
    float given;
    int sequential;
    bool kept;
  };
  for (const Case c : {Case{1.5f, 0, false}, Case{2.0f, 0, true}, Case{2.0f, 1, false}, Case{500.0f, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.given << " " << c.sequential);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    Rock_Salt(1, 1);
    st::ATZ(1) = c.given;
    st::Sequential_Run = c.sequential;
    pp::Atom_Tables_Echo(1);
    pp::Chemical_Content_Echo(1);
    st::Sequential_Run = 0;
    const auto lines = records(7);
    if (c.kept) {
      EXPECT_EQ(st::ATZ(1), c.given);
      EXPECT_EQ(count_of(lines, " => The given value of ATZ is          2.00 the program has calculated:         233.70"),
                1);
      EXPECT_EQ(count_of(lines, "    The value of ATZ given in the input PCR file will be used for quantitative analysis"),
                1);
    } else {
      EXPECT_NEAR(st::ATZ(1), 233.696f, 2e-3f);
      EXPECT_EQ(count_of(lines, " => The suggested value of ATZ is    233.70"), 1);
    }
  }
}

TEST_F(Content, LayeredCoordinatesBecomeFractions) {
  // Along c: z = 3.0 angstrom in a cell with c = 12 becomes 0.25.
  phase(1, 0, "P 1", 4.0f, 5.0f, 12.0f);
  st::Layer_Axis(1) = 3;
  st::Nat(1) = 2;
  atom(1, "Si1", "SI", 0.1f, 0.2f, 3.0f, 1.0f);
  atom(2, "O1", "O", 0.3f, 0.4f, 6.0f, 1.0f);
  pp::Atom_Tables_Echo(1);
  pp::Chemical_Content_Echo(1);
  EXPECT_FLOAT_EQ(st::xl(3, 1), 0.25f);
  EXPECT_FLOAT_EQ(st::xl(3, 2), 0.5f);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.1f);

  // Rigid bodies: only the group origin (slots 12 to 14) of atoms numbered
  // 1, along b here.
  phase(2, 4, "P 1", 4.0f, 5.0f, 12.0f);
  st::Nph = 2;
  st::Layer_Axis(2) = 2;
  st::Nat(2) = 3;
  atom(3, "C1", "C", 0.1f, 0.2f, 0.3f, 1.0f);
  atom(4, "C2", "C", 0.1f, 0.2f, 0.3f, 1.0f);
  atom(5, "Xx", "C", 0.1f, 0.2f, 0.3f, 1.0f);
  for (int a = 3; a <= 5; ++a) st::xl(13, a) = 2.5f;
  pp::Chemical_Content_Echo(2);
  EXPECT_FLOAT_EQ(st::xl(13, 3), 0.5f);
  EXPECT_FLOAT_EQ(st::xl(13, 4), 2.5f);
  EXPECT_FLOAT_EQ(st::xl(13, 5), 2.5f);
  EXPECT_FLOAT_EQ(st::xl(2, 3), 0.2f);
}

TEST_F(Content, ElementsAndMassesByModelCode) {
  phase(1, 10, "P 1", 5.0f, 5.0f, 5.0f);
  st::Nat(1) = 5;
  // N_t 1 and 3 take characters 2 and 3 of the type; N_t 4 the label
  // (weighted by slot 20 unless the type is MULT); others the type, a
  // second character that is not a letter blanked.
  atom(1, "Fe1", "MFE3", 0.0f, 0.0f, 0.0f, 1.0f);
  st::N_t(1) = 1;
  atom(2, "Fe2", "mfe2", 0.1f, 0.0f, 0.0f, 1.0f);
  st::N_t(2) = 3;
  atom(3, "Cl1", "SASH", 0.2f, 0.0f, 0.0f, 1.0f);
  st::N_t(3) = 4;
  st::xl(20, 3) = 0.5f;
  atom(4, "Cl2", "MULT", 0.3f, 0.0f, 0.0f, 1.0f);
  st::N_t(4) = 4;
  st::xl(20, 4) = 0.5f;
  atom(5, "O1", "O-2", 0.4f, 0.0f, 0.0f, 1.0f);
  st::N_t(5) = 0;
  float mass = 0.0f, result = 0.0f;
  pp::Atom_Mass_Echo(1, mass, result, true);
  const std::vector<std::string> want = {
      "      -> Atom: MFE3,  Chemical element: FE  Atomic Mass:    55.8470",
      "      -> Atom: mfe2,  Chemical element: FE  Atomic Mass:    55.8470",
      "      -> Atom: SASH,  Chemical element: CL  Atomic Mass:    17.7265",
      "      -> Atom: MULT,  Chemical element: CL  Atomic Mass:    35.4530",
      "      -> Atom: O-2 ,  Chemical element: O   Atomic Mass:    15.9994"};
  EXPECT_EQ(records(7), want);
  EXPECT_NEAR(mass, 2 * 55.847f + 17.7265f + 35.453f + 15.9994f, 1e-3f);
}

TEST_F(Content, FirstSiteWithoutOccupancyKeepsTheOccupanciesFinite) {
  // Occ 0 on the first atom would make f = 0: f is taken as 1 and the
  // occupancies stand as given.
  Rock_Salt(1, 1);
  st::xl(5, 1) = 0.0f;
  st::ATZ(1) = 0.0f;
  pp::Atom_Tables_Echo(1);
  pp::Chemical_Content_Echo(1);
  EXPECT_EQ(pp::Occupancy_Factor(1), 1.0f);
  EXPECT_EQ(pp::Site_Occupation(1), 0.0f);
  EXPECT_NEAR(pp::Site_Occupation(2), 0.99984f, 1e-5f);
  EXPECT_TRUE(std::isfinite(st::ATZ(1)));
  EXPECT_NEAR(st::ATZ(1), 4.0f * 0.99984f * 35.453f, 1e-2f);
  for (const auto& l : records(7)) EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
  EXPECT_EQ(records(8).back(), " => The density (volumic mass) of phase 1 is:    1.312 g/cm3");
}

TEST_F(Content, SecondPhaseAndSkippedTypes) {
  // The atoms of phase 2 follow those of phase 1; a profile-matching phase
  // writes no content and leaves ATZ alone.
  phase(1, 2, "P 1", 5.0f, 5.0f, 5.0f);
  st::Nph = 2;
  st::Nat(1) = 1;
  atom(1, "X1", "FE", 0.0f, 0.0f, 0.0f, 1.0f);
  st::ATZ(1) = 1.0f;
  pp::Chemical_Content_Echo(1);
  EXPECT_TRUE(records(7).empty());
  EXPECT_EQ(st::ATZ(1), 1.0f);
  Rock_Salt(2, 2);
  pp::Atom_Tables_Echo(2);
  pp::Chemical_Content_Echo(2);
  EXPECT_EQ(pp::Atom_Multiplicity(2), 4);
  EXPECT_EQ(pp::Atom_Multiplicity(3), 4);
  EXPECT_EQ(records(8).back(), " => The density (volumic mass) of phase 2 is:    2.164 g/cm3");
}

TEST_F(Content, TenAtomsALine) {
  phase(1, 0, "P 1", 10.0f, 10.0f, 10.0f);
  st::Nat(1) = 11;
  for (int a = 1; a <= 11; ++a) atom(a, "C" + std::to_string(a), "C", 0.05f * a, 0.0f, 0.0f, 1.0f);
  pp::Atom_Tables_Echo(1);
  pp::Chemical_Content_Echo(1);
  const auto lines = records_from(" => The chemical content of the unit cell is: ");
  ASSERT_GE(lines.size(), 3u);
  std::string ten = "     ";
  for (int i = 1; i <= 10; ++i) ten += "  1.0000 C    + ";
  EXPECT_EQ(lines[1], ten);
  EXPECT_EQ(lines[2], "       1.0000 C      ");
}

}  // namespace
}  // namespace prepare_test
