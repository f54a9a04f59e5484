// The cell and its code words constrained by the Laue class of the phase,
// with and without the numbering of the refined cell parameters.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "pcr_profile_fixture.h"

namespace {

using namespace pcr_test;

using Six = std::array<float, 6>;

class Cell_Const : public Pcr_Profile {
 protected:
  // Runs the constraint on the cell and codes of phase 1, pattern 1.
  static void run(int laue, const std::string& setting, const Six& cell, const Six& codes,
                  int* counter = nullptr) {
    st::Phase_Laue_Class(1) = laue;
    st::Phase_Space_Group(1).Setting_Choice = plat::fixed(setting, 5);
    for (int k = 1; k <= 6; ++k) {
      st::Cell_Work(k) = cell[k - 1];
      st::Phase_Param_Mult(1, 5 + k, 1) = codes[k - 1];
    }
    engine::pcr::CELL_const(1, 1, counter);
  }
  static Six cell_now() {
    Six c{};
    for (int k = 1; k <= 6; ++k) c[k - 1] = st::Cell_Work(k);
    return c;
  }
  static Six codes_now() {
    Six c{};
    for (int k = 1; k <= 6; ++k) c[k - 1] = st::Phase_Param_Mult(1, 5 + k, 1);
    return c;
  }
};

const Six CELL{5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 100.0f};
const Six CODES{11.0f, 21.0f, 31.0f, 41.0f, 51.0f, 61.0f};

TEST_F(Cell_Const, ValuesAndCodesByLaueClass) {
  struct Case {
    int laue;
    std::string setting;
    Six cell, codes;
  };
  const Case cases[] = {
      {0, "", CELL, CODES},
      {1, "", CELL, CODES},
      {2, "b1", {5, 6, 7, 90, 95, 90}, {11, 21, 31, 0, 51, 0}},
      {2, "-b1", {5, 6, 7, 90, 95, 90}, {11, 21, 31, 0, 51, 0}},
      {2, "c", {5, 6, 7, 90, 90, 100}, {11, 21, 31, 0, 0, 61}},
      {2, "a", {5, 6, 7, 80, 90, 90}, {11, 21, 31, 41, 0, 0}},
      {2, "B", CELL, CODES},  // compared in lower case, exactly
      {2, "", CELL, CODES},
      {3, "", {5, 6, 7, 90, 90, 90}, {11, 21, 31, 0, 0, 0}},
      {4, "", {5, 5, 7, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {5, "", {5, 5, 7, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
      {6, "", {5, 5, 5, 80, 80, 80}, {11, 11, 11, 41, 41, 41}},
      {7, "", {5, 5, 5, 80, 80, 80}, {11, 11, 11, 41, 41, 41}},
      {8, "", {5, 5, 7, 90, 90, 120}, {11, 11, 31, 0, 0, 11}},
      {12, "", {5, 5, 7, 90, 90, 120}, {11, 11, 31, 0, 0, 11}},
      {13, "", {5, 5, 5, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {14, "", {5, 5, 5, 90, 90, 90}, {11, 11, 11, 0, 0, 0}},
      {15, "", CELL, CODES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.laue << " '" << c.setting << "'");
    run(c.laue, c.setting, CELL, CODES);
    EXPECT_EQ(cell_now(), c.cell);
    EXPECT_EQ(codes_now(), c.codes);
  }
}

TEST_F(Cell_Const, NumberingWithACounter) {
  // Rhombohedral axes, codes 1.0 on a and alpha, counter at 12.
  int counter = 12;
  run(6, "", {5.0f, 5.1f, 5.2f, 60.0f, 61.0f, 62.0f}, {1.0f, 0, 0, 1.0f, 0, 0}, &counter);
  EXPECT_EQ(counter, 14);
  EXPECT_EQ(codes_now(), (Six{131.0f, 131.0f, 131.0f, 141.0f, 141.0f, 141.0f}));
  EXPECT_EQ(cell_now(), (Six{5.0f, 5.0f, 5.0f, 60.0f, 60.0f, 60.0f}));
  // Only the code of a is numbered outside the rhombohedral classes; a
  // numbered code and one below 0.01 stay; a negative one is numbered.
  const struct {
    float code_a, expected;
    int counter;
  } cases[] = {{21.0f, 21.0f, 3}, {0.005f, 0.005f, 3}, {-0.5f, 41.0f, 4}, {9.99f, 41.0f, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_a);
    counter = 3;
    run(3, "", CELL, {c.code_a, 0.5f, 0, 0.5f, 0, 0}, &counter);
    EXPECT_FLOAT_EQ(codes_now()[0], c.expected);
    EXPECT_FLOAT_EQ(codes_now()[1], 0.5f);
    EXPECT_EQ(codes_now()[3], 0.0f);
    EXPECT_EQ(counter, c.counter);
  }
  // With a counter the metric and the phase's cell record are not touched.
  EXPECT_FALSE(st::Phase_Cell_Set(1));
  EXPECT_EQ(st::Metric_Work(1, 1), 0.0f);
}

TEST_F(Cell_Const, MetricAndTheFirstCellRecord) {
  run(8, "", {4.0f, 4.1f, 6.0f, 90.0f, 90.0f, 90.0f}, CODES);
  const auto& m = st::Metric_Work;
  // Hexagonal a = 4: a*^2 = 4 / (3 a^2); F = 2 a* b* cos 60 = A.
  EXPECT_NEAR(m(1, 1), 1.0f / 12.0f, 1e-7);
  EXPECT_NEAR(m(1, 2), m(1, 1), 1e-7);
  EXPECT_NEAR(m(3, 3), 1.0f / 36.0f, 1e-7);
  EXPECT_NEAR(m(2, 3), 0.0f, 1e-8);
  EXPECT_EQ(m(2, 1), 0.0f);  // lower triangle empty
  EXPECT_TRUE(st::Phase_Cell_Set(1));
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(1).Angles(3), 120.0f);
  EXPECT_EQ(st::Phase_Cell_Record(1).Cartesian_Frame_Letter, 'A');
  // A later pattern constrains its own cell but keeps the first record.
  run(8, "", {5.0f, 5.0f, 6.0f, 90.0f, 90.0f, 120.0f}, CODES);
  EXPECT_NEAR(st::Metric_Work(1, 1), 4.0f / 75.0f, 1e-7);
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(1).Edges(1), 4.0f);
}

}  // namespace
