// The cell and the propagation vectors of a phase after a cycle.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "profile_parameters_fixture.h"
#include "engine/state/normal_matrix_storage.h"

namespace lsq_test {
namespace {

using Cell_Cycle = Phase_Cycle;

TEST_F(Cell_Cycle, CubicCellOnSummaryAndKeywordRecords) {
  Slot(1) = 2.5f, Refine(1, 1, 1.0f, 0.0f, 0.0004f);
  Run(true, true);
  const auto sum = records(8);
  const std::string edge = std::string(27, ' ') + F(5.64021, 10, 5) + F(0.0, 10, 5);
  const std::string right = std::string(27, ' ') + F(90.0, 10, 5) + F(0.0, 10, 5);
  const std::vector<std::string> expected_sum = {
      "", " ==> PROFILE PARAMETERS FOR PATTERN#  1", "", " => Cell parameters      :", edge, edge, edge,
      right, right, right, " "};
  ASSERT_GE(sum.size(), expected_sum.size());
  EXPECT_EQ(std::vector<std::string>(sum.begin(), sum.begin() + expected_sum.size()), expected_sum);
  const auto rpa = records(2);
  ASSERT_GE(rpa.size(), 3u);
  EXPECT_EQ(rpa[0], "CELL    5.64021   5.64021   5.64021  90.00000  90.00000  90.00000");
  EXPECT_EQ(rpa[1], "SIGM    0.00000   0.00000   0.00000   0.00000   0.00000   0.00000");
  EXPECT_EQ(rpa[2], "NNVK     0");
  // Volume, its variance, the variance of the scale.
  EXPECT_NEAR(st::Phase_Volume(1, 1, 1), 5.64021 * 5.64021 * 5.64021, 1e-3);
  EXPECT_EQ(st::Phase_Volume(2, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(st::Phase_Volume(3, 1, 1), 0.0004f);
  // The cell record and the frame copies ("A": x along a).
  const auto& rec = st::Phase_Cell_Record(1);
  EXPECT_NEAR(rec.Edges(1), 5.64021f, 1e-5f);
  EXPECT_EQ(rec.Cartesian_Frame_Letter, 'A');
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(st::Phase_Cr_Orth(i, j, 1), rec.Cr_Orth_cel(i, j));
      EXPECT_EQ(st::Phase_Orth_Cr(i, j, 1), rec.Orth_Cr_cel(i, j));
      EXPECT_EQ(st::Phase_Orth_Cr_T(i, j, 1), rec.Orth_Cr_cel(j, i));
    }
}

TEST_F(Cell_Cycle, NoKeywordRecordsWithoutRpa) {
  st::Rpa = 0;
  Run(true, true);
  EXPECT_TRUE(records(2).empty());
}

TEST_F(Cell_Cycle, EdgeShiftsBecomeDirectCellChanges) {
  // a = 5 (metric 0.04) refined to 0.0396: a = 1/sqrt(0.0396).
  Set_Cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  Refine(6, 4, 1.0f, -0.0004f, 1.0E-8f);
  Run(false, false);
  const double a = 1.0 / std::sqrt(0.0396);
  EXPECT_NEAR(st::Pattern_Cell(1, 1, 1), a, 1e-4);
  EXPECT_NEAR(lsq::Slot_Shift(6), a - 5.0, 1e-4);
  // sigma(a) = sigma(g11) / (2 g11^1.5).
  const double sa = 1.0E-4 / (2.0 * std::pow(0.0396, 1.5));
  EXPECT_NEAR(lsq::New_Cell_Sigma(1), sa, 1e-4);
  // The record of the parameter is the direct edge; its shift stays the metric one.
  EXPECT_NEAR(st::VALX(4), a, 1e-4);
  EXPECT_NEAR(st::SVALX(4), sa, 1e-4);
  EXPECT_FLOAT_EQ(st::DVX(4), -0.0004f);
  // V and its variance V^2 (sa/a)^2.
  const double v = a * 6.0 * 7.0;
  EXPECT_NEAR(st::Phase_Volume(1, 1, 1), v, 1e-3);
  EXPECT_NEAR(st::Phase_Volume(2, 1, 1), v * v * (sa / a) * (sa / a), 1e-3);
  EXPECT_NEAR(st::Phase_Cell_Record(1).Edge_Sigmas(1), sa, 1e-4);
}

// The volume's standard deviation follows the covariance of the refined
// metric: a cubic cell refines one parameter for its three edges, so
// sigma(V) = 3 a^2 sigma(a) (not sqrt(3) times that); a hexagonal cell with
// A = B = F tied and C correlated with them has V = (4/3)^(1/2) / (A C^(1/2))
// and (sigma V / V)^2 = vA/A^2 + vC/(4 C^2) + cov(A,C)/(A C).
TEST_F(Cell_Cycle, VolumeSigmaFollowsTheTiesAndCorrelationsOfTheMetric) {
  {
    SCOPED_TRACE("cubic");
    const double a = 4.35045;
    Set_Cell(static_cast<float>(a), static_cast<float>(a), static_cast<float>(a), 90.0f, 90.0f, 90.0f);
    const double sA = 1.0e-5;  // of A = 1/a^2; sigma(a) = sA a^3 / 2
    for (int s = 6; s <= 8; ++s) Refine(s, 1, 1.0f, 0.0f, static_cast<float>(sA * sA));
    Run(false, false);
    const double sa = sA * a * a * a / 2.0;
    EXPECT_NEAR(lsq::New_Cell_Sigma(1), sa, 1e-6);
    EXPECT_NEAR(std::sqrt(st::Phase_Volume(2, 1, 1)), 3.0 * a * a * sa, 1e-4 * 3.0 * a * a * sa);
  }
  {
    SCOPED_TRACE("hexagonal");
    st::Phase_Param_Code.fill(0);
    st::Phase_Laue_Class(1) = 11;
    Set_Cell(3.08f, 3.08f, 5.03f, 90.0f, 90.0f, 120.0f);
    const double A = Slot(6), C = Slot(8);
    const double vA = 4.0e-12, vC = 9.0e-12, cAC = 3.0e-12;
    for (int s : {6, 7, 11}) Refine(s, 1, 1.0f, 0.0f, static_cast<float>(vA));
    Refine(8, 2, 1.0f, 0.0f, static_cast<float>(vC));
    st::RJAC(1, 2) = st::RJAC(2, 1) = static_cast<float>(cAC);
    Run(false, false);
    const double v = std::sqrt(4.0 / 3.0) / (A * std::sqrt(C));
    const double rel = vA / (A * A) + vC / (4.0 * C * C) + cAC / (A * C);
    EXPECT_NEAR(st::Phase_Volume(1, 1, 1), v, 1e-3);
    EXPECT_NEAR(std::sqrt(st::Phase_Volume(2, 1, 1)), v * std::sqrt(rel), 1e-3 * v * std::sqrt(rel));
  }
}

TEST_F(Cell_Cycle, AnglesWithinTwoMillionthsOfNinetyOrOneTwentyAreSnapped) {
  struct Case {
    float gamma;
    float listed;  // 0: not snapped
  };
  for (const Case c : {Case{89.99999f, 90.0f}, Case{90.00001f, 90.0f}, Case{119.99999f, 120.0f},
                       Case{120.00001f, 120.0f}, Case{119.9999f, 0.0f}, Case{120.0001f, 0.0f}}) {
    SCOPED_TRACE(c.gamma);
    Set_Cell(5.0f, 6.0f, 7.0f, 90.0f, 90.0f, c.gamma);
    st::Phase_Param_Code.fill(0);
    Refine(11, 2, 1.0f, 0.0f, 1.0E-10f);
    io::close(8);
    io::open(8, {.file = "job.sum", .status = io::Status::Replace, .action = io::Action::Write});
    Run(true, true);
    const float gamma = st::Pattern_Cell(6, 1, 1);
    if (c.listed != 0.0f) {
      EXPECT_EQ(gamma, c.listed);
      EXPECT_EQ(lsq::New_Cell(6), c.listed);
      EXPECT_EQ(st::VALX(2), c.listed);
      EXPECT_EQ(st::Phase_Cell_Record(1).Angles(3), c.listed);
      // alpha and beta are 90 as well.
      EXPECT_EQ(Count_Containing(records(8), F(c.listed, 10, 5) + "   0.00"), c.listed == 90.0f ? 3 : 1);
    } else {
      EXPECT_NEAR(gamma, c.gamma, 5e-6f);
      EXPECT_NE(gamma, 120.0f);
      EXPECT_NE(st::Phase_Cell_Record(1).Angles(3), 120.0f);
    }
  }
}

TEST_F(Cell_Cycle, HexagonalPhaseRecordsOnlyAAndC) {
  st::Phase_Laue_Class(1) = 11;
  Set_Cell(3.0f, 3.0f, 5.0f, 90.0f, 90.0f, 120.0f);
  // a and b share parameter 1, c is 3; b also carries parameter 2 alone
  // in a second slot set-up: slot 7 has code 2, slot 11 code 4.
  Refine(6, 1, 1.0f, 0.0f, 1.0E-8f);
  Refine(7, 2, 1.0f, 0.0f, 1.0E-8f);
  Refine(8, 3, 1.0f, 0.0f, 1.0E-8f);
  Refine(11, 4, 1.0f, 0.0f, 1.0E-8f);
  Run(true, true);
  EXPECT_NEAR(st::VALX(1), 3.0f, 1e-4f);
  EXPECT_NEAR(st::VALX(3), 5.0f, 1e-4f);
  // Slots 7 and 11 keep the metric values stored by the slot update.
  EXPECT_FLOAT_EQ(st::VALX(2), Slot(7));
  EXPECT_FLOAT_EQ(st::VALX(4), Slot(11));
  EXPECT_EQ(st::Pattern_Cell(6, 1, 1), 120.0f);
  // The angle sigmas are 0 in the cell record only.
  const float sg = lsq::New_Cell_Sigma(6);
  EXPECT_GT(sg, 0.0f);
  const auto& rec = st::Phase_Cell_Record(1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(rec.Angle_Sigmas(k), 0.0f);
  EXPECT_GT(rec.Edge_Sigmas(1), 0.0f);
  const auto rpa = records(2);
  ASSERT_GE(rpa.size(), 2u);
  EXPECT_EQ(rpa[1].substr(55, 10), F(sg, 10, 5));
  EXPECT_TRUE(Has(records(8), std::string(27, ' ') + " 120.00000" + F(sg, 10, 5)));
}

TEST_F(Cell_Cycle, CellWithoutCodesStaysAsRead) {
  // Rebuilt from its metric in single precision, this cell would come back
  // as 8.481999 5.397999 6.959000.
  Set_Cell(8.482f, 5.398f, 6.959f, 90.0f, 90.0f, 90.0f);
  for (int cycle = 1; cycle <= 3; ++cycle) {
    Run(false, false);
    EXPECT_EQ(st::Pattern_Cell(1, 1, 1), 8.482f);
    EXPECT_EQ(st::Pattern_Cell(2, 1, 1), 5.398f);
    EXPECT_EQ(st::Pattern_Cell(3, 1, 1), 6.959f);
    for (int k = 4; k <= 6; ++k) EXPECT_EQ(st::Pattern_Cell(k, 1, 1), 90.0f);
  }
}

TEST_F(Cell_Cycle, CellThatCannotCloseKeepsThePreviousRecord) {
  // Reciprocal metrics that are not positive definite after a wild shift:
  // direct angles of 103.5, 155.5 and 132.6 degrees, which cannot close a
  // cell, and angles that cannot be computed at all.
  const float metrics[2][3] = {{2.5f, -2.1f, -2.3f}, {0.5f, 0.0f, 2.2f}};
  for (const auto& m : metrics) {
    SCOPED_TRACE(m[0]);
    test_support::clear_captured();
    io::close(7);
    io::open(7, {.file = "job.out", .status = io::Status::Replace, .action = io::Action::Write});
    Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f);
    const auto before = st::Phase_Cell_Record(1);
    st::Phase_Volume(1, 1, 1) = 179.4f;
    st::Phase_Volume(2, 1, 1) = 1.5f;
    st::Phase_Volume(3, 1, 1) = 0.25f;
    st::Phase_Cr_Orth(1, 1, 1) = 5.64021f;
    st::Phase_Orth_Cr(2, 2, 1) = 0.5f;
    // The metric refined (a cell without codes is kept as it stands).
    Refine(9, 1, 1.0f, 0.0f, 0.0f);
    Slot(6) = 1.0f, Slot(7) = 1.0f, Slot(8) = 1.0f;
    Slot(9) = m[0], Slot(10) = m[1], Slot(11) = m[2];
    Run(false, false);
    const auto& c = lsq::New_Cell;
    if (m[0] == 2.5f) {
      const double ca = std::cos(c(4) * M_PI / 180), cb = std::cos(c(5) * M_PI / 180),
                   cg = std::cos(c(6) * M_PI / 180);
      EXPECT_LT(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg, 0.0) << c(4) << " " << c(5) << " " << c(6);
    } else {
      // No angle at all: the listed cell stays the previous one.
      for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(c(k), k <= 3 ? 5.64021f : 90.0f);
        EXPECT_EQ(st::Pattern_Cell(k, 1, 1), c(k));
      }
    }
    const auto& after = st::Phase_Cell_Record(1);
    EXPECT_EQ(after.Edges(1), before.Edges(1));
    EXPECT_EQ(after.Angles(1), before.Angles(1));
    EXPECT_EQ(after.GD(1, 1), before.GD(1, 1));
    EXPECT_EQ(after.Direct_Volume, before.Direct_Volume);
    EXPECT_EQ(st::Phase_Volume(1, 1, 1), 179.4f);
    EXPECT_EQ(st::Phase_Volume(2, 1, 1), 1.5f);
    EXPECT_EQ(st::Phase_Volume(3, 1, 1), 0.25f);
    EXPECT_EQ(st::Phase_Cr_Orth(1, 1, 1), 5.64021f);
    EXPECT_EQ(st::Phase_Orth_Cr(2, 2, 1), 0.5f);
    EXPECT_EQ(records(7), (std::vector<std::string>{
                              " WARNING, Refined cell of phase  1 cannot be closed: previous cell kept"}));
    EXPECT_EQ(Count_Containing(messages(), "WARNING, Refined cell of phase  1 cannot be closed"), 1);
  }
}

// ---- Propagation vectors ------------------------------------------------------------

using Vector_Cycle = Phase_Cycle;

TEST_F(Vector_Cycle, ShiftSigmaAndListingOfOneVector) {
  // Two vectors, the second equivalent to its opposite: listed on the
  // summary only.
  st::Nvk(1) = 2;
  engine::prepare::K_Equiv_Flag(2, 1) = 1;
  st::Kvec(1, 1, 1) = 0.5f, st::Kvec(2, 1, 1) = 0.0f, st::Kvec(3, 1, 1) = 0.0119f;
  st::Kvec_Code(3, 1, 1) = 10, st::Kvec_Mult(3, 1, 1) = 1.0f;
  st::VX(10) = 0.0004f, st::RJAC(10, 10) = 4.0E-8f;
  engine::prepare::K_Equiv_Flag(1, 1) = 1;
  Run(true, true);
  EXPECT_NEAR(st::Kvec(3, 1, 1), 0.0123f, 1e-7f);
  EXPECT_NEAR(st::VALX(10), 0.0123f, 1e-7f);
  EXPECT_NEAR(st::SVALX(10), 0.0002f, 1e-8f);
  EXPECT_FLOAT_EQ(st::DVX(10), 0.0004f);
  const auto out = records(7);
  const std::string tail = std::string(" -> K equivalent to -K ") + std::string(27, ' ');
  const std::vector<std::string> block = {
      "",
      std::string(35, ' ') + "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz",
      " => Propagation Vector  1 [K]=  0.5000  0.0000  0.0000   0.0000  0.0000  0.0000   0.0123  0.0004  0.0002 " +
          tail};
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()), block);
  const auto sum = records(8);
  const std::vector<std::string> sum_block = {
      "", " => Propagation vectors [K]:", "",
      "    1   0.50000   0.00000   0.01230 -> K equivalent to -K " + std::string(30, ' '),
      "        0.00000   0.00000   0.00020",
      "    2   0.00000   0.00000   0.00000 -> K equivalent to -K " + std::string(30, ' '),
      "        0.00000   0.00000   0.00000", " "};
  auto at = std::find(sum.begin(), sum.end(), " => Propagation vectors [K]:");
  ASSERT_NE(at, sum.end());
  EXPECT_EQ(std::vector<std::string>(at - 1, at - 1 + sum_block.size()), sum_block);
  const auto rpa = records(2);
  ASSERT_GE(rpa.size(), 5u);
  EXPECT_EQ(rpa[2], "NNVK     2");
  EXPECT_EQ(rpa[3], "VECK 1   0.50000   0.00000   0.01230");
  EXPECT_EQ(rpa[4], "SIGM    0.00000   0.00000   0.00020");
}

// The component moves by 2 per unit of its parameter: shift and standard
// deviation both twice those of the parameter.
TEST_F(Vector_Cycle, SigmaWithTheMultiplierAndBoxLimits) {
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.3f;
  st::Kvec_Code(1, 1, 1) = 10, st::Kvec_Mult(1, 1, 1) = 2.0f;
  st::Kvec(2, 1, 1) = 0.1f;
  st::Kvec_Code(2, 1, 1) = 11, st::Kvec_Mult(2, 1, 1) = 1.0f;
  st::VX(10) = 0.01f, st::RJAC(10, 10) = 1.0E-6f;
  st::VX(11) = 0.5f, st::RJAC(11, 11) = 1.0E-6f;
  st::Nre = 1;
  st::NUMPAR(11) = 1, st::VLIM1(11) = 0.0f, st::VLIM2(11) = 0.25f;
  Run(false, false);
  EXPECT_FLOAT_EQ(st::Kvec(1, 1, 1), 0.32f);
  EXPECT_FLOAT_EQ(lsq::Kvec_Shift(1, 1), 0.02f);
  EXPECT_FLOAT_EQ(lsq::Kvec_Sigma(1, 1), 0.002f);
  EXPECT_FLOAT_EQ(st::Kvec(2, 1, 1), 0.25f);
  EXPECT_EQ(box_count, 1);
}

TEST_F(Vector_Cycle, EquivalentSecondHalfIsListedOnlyOnTheSummary) {
  st::Nvk(1) = 4;
  for (int j = 1; j <= 4; ++j) st::Kvec(1, j, 1) = 0.1f * j;
  engine::prepare::K_Equiv_Flag(3, 1) = 1;
  engine::prepare::K_Equiv_Flag(4, 1) = 1;
  Run(true, true);
  EXPECT_EQ(Count_Containing(records(7), " => Propagation Vector"), 2);
  EXPECT_EQ(Count_Containing(records(7), "K non-equivalent to -K (1/2 * Fourier_C)"), 2);
  const auto sum = records(8);
  int listed = 0;
  for (const auto& l : sum)
    if (l.size() > 8 && l.find(" ->") == 35) ++listed;
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(Count_Containing(records(2), "VECK"), 4);
}

TEST_F(Vector_Cycle, MoreThanTwentyFourVectors) {
  st::Nvk(1) = 30;
  st::Kvec(2, 30, 1) = 0.25f;
  st::Kvec_Code(2, 30, 1) = 12, st::Kvec_Mult(2, 30, 1) = 1.0f;
  st::VX(12) = 0.01f, st::RJAC(12, 12) = 9.0E-6f;
  st::Jbt(1) = -5;
  Run(true, true);
  EXPECT_FLOAT_EQ(st::Kvec(2, 30, 1), 0.26f);
  EXPECT_FLOAT_EQ(lsq::Kvec_Sigma(30, 2), 0.003f);
  // |Jbt| = 5: blank tails.
  const std::string line30 = " => Propagation Vector 30 [K]=  0.0000  0.0000  0.0000   0.2600  0.0100  0.0030   "
                             "0.0000  0.0000  0.0000  " + std::string(49, ' ');
  EXPECT_TRUE(Has(records(7), line30));
  EXPECT_TRUE(Has(records(2), "VECK30   0.00000   0.26000   0.00000"));
}

// A phase in several patterns moves its vector once per cycle: in the first
// used pattern to which it contributes; the later patterns list that shift.
TEST_F(Vector_Cycle, VectorMovesOncePerCycleOverThePatterns) {
  struct Case {
    int flag1, contrib1;  // pattern 1 used, phase in pattern 1
  };
  for (const Case c : {Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "flag " << c.flag1 << " contrib " << c.contrib1);
    st::N_Patterns = 3;
    for (int p = 1; p <= 3; ++p) {
      st::Patt_Flag(p) = 1;
      st::Contrib(1, p) = 1;
      st::Phase_Npr(1, p) = 5;
      Set_Cell(5.64021f, 5.64021f, 5.64021f, 90.0f, 90.0f, 90.0f, p);
    }
    st::Patt_Flag(1) = c.flag1;
    st::Contrib(1, 1) = c.contrib1;
    st::Nvk(1) = 1;
    st::Kvec(1, 1, 1) = 0.3f;
    st::Kvec_Code(1, 1, 1) = 10, st::Kvec_Mult(1, 1, 1) = 1.0f;
    st::VX(10) = 0.02f, st::RJAC(10, 10) = 1.0E-6f;
    stored.fill(false);
    for (int p = 1; p <= 3; ++p)
      if (st::Patt_Flag(p) != 0 && st::Contrib(1, p) != 0) Run(false, false, p);
    EXPECT_FLOAT_EQ(st::Kvec(1, 1, 1), 0.32f);
    EXPECT_FLOAT_EQ(lsq::Kvec_Shift(1, 1), 0.02f);
    EXPECT_FLOAT_EQ(lsq::Kvec_Sigma(1, 1), 0.001f);
  }
}

}  // namespace
}  // namespace lsq_test
