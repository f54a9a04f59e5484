// Shift, size and strain model lines, further parameters, special
// reflections, propagation vectors and chirality lines of a phase block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "pcr_profile_fixture.h"

namespace {

using namespace pcr_test;

// The block up to the shape line with the given strain and size models
// (with the eight asymmetry values of profile function 7 when asked).
std::string Head(int strain_model, int size_model, bool npr7 = false) {
  Cw_Block b;
  if (npr7) {
    b.asym = " 0.5 0.0 0.1 0.2 0.3 0.4 0.0 0.0\n";
    b.asym_codes = " 0 0 0 0 0 0 0 0\n";
  }
  b.scale = " 0.5 0.0 0.1 0.0 0.0 0.0 " + std::to_string(strain_model) + "\n";
  b.widths = " 0.01 -0.02 0.03 0.04 0.05 0.06 0.07 " + std::to_string(size_model) + "\n";
  return b.text();
}

// n value lines of k numbers 1, 2, ... (counting on over the lines), each
// followed by a code line of zeros.
std::string Pairs(std::initializer_list<int> counts, int start = 1) {
  std::string t;
  int v = start;
  for (int k : counts) {
    std::string values, codes;
    for (int i = 0; i < k; ++i) {
      values += " " + std::to_string(v++);
      codes += " 0";
    }
    t += values + "\n" + codes + "\n";
  }
  return t;
}

TEST_F(Pcr_Profile, ModelLinesReadByTheirModels) {
  struct Case {
    std::string name;
    int sol, str, strain_model, size_model, npr;
    std::string lines;
    std::vector<std::pair<int, float>> slots;  // slot, value
  };
  const Case cases[] = {
      {"shift ModS 0", 1, 0, 0, 0, 5, "0.1 0.2 0.3 0\n 0 0 0\n", {{38, 0.1f}, {40, 0.3f}}},
      {"shift cubic coefficients", 1, 0, 0, 0, 5, "0 0 0 114\n 0 0 0\n" + Pairs({1, 2}),
       {{64, 1.0f}, {70, 2.0f}, {71, 3.0f}, {65, 0.0f}}},
      {"shift 2/m c unique", 1, 0, 0, 0, 5, "0 0 0 -102\n 0 0 0\n" + Pairs({4, 5, 4}),
       {{67, 4.0f}, {74, 9.0f}, {78, 13.0f}}},
      {"shift triclinic", 1, 0, 0, 0, 5, "0 0 0 101\n 0 0 0\n" + Pairs({6, 5, 5, 5}),
       {{69, 6.0f}, {84, 21.0f}}},
      {"shift hexagonal", 1, 0, 0, 0, 5, "0 0 0 110\n 0 0 0\n" + Pairs({2, 3}), {{72, 5.0f}}},
      // Sol 0: no shift line, whatever ModS held.
      {"no shift", 0, 0, 0, 0, 5, "", {{38, 0.0f}}},
      {"size harmonics", 0, 0, 0, 15, 5, Pairs({6, 3}), {{56, 6.0f}, {59, 9.0f}}},
      {"size harmonics, six", 0, 0, 0, -17, 5, Pairs({6}), {{56, 6.0f}, {57, 0.0f}}},
      // Size model 30 reads the quadratic line, also with Str 0.
      {"quadratic size", 0, 0, 0, 30, 5, Pairs({6}), {{51, 1.0f}, {56, 6.0f}}},
      {"Str 2", 0, 2, 0, 0, 5, Pairs({6}), {{53, 3.0f}}},
      {"extra strain", 0, 0, 9, 0, 5, Pairs({5}), {{21, 1.0f}, {25, 5.0f}}},
      {"general strain", 0, 1, 0, 0, 5, Pairs({6, 6}), {{21, 1.0f}, {32, 12.0f}}},
      // Str -1 with model 0: no quadratic size line.
      {"general strain, Str -1", 0, -1, 0, 0, 5, Pairs({6, 6}), {{32, 12.0f}, {51, 0.07f}}},
      {"Str 1 triclinic S terms", 0, 1, 1, 0, 5, Pairs({5, 5, 5}), {{18, 1.0f}, {32, 15.0f}}},
      {"Str 4 triclinic Y terms", 0, 4, 1, 0, 5, " 1 2 3 4 5\n 0 0 0 0 0\n 6\n 0\n",
       {{22, 5.0f}, {23, 6.0f}, {24, 0.0f}}},
      {"Str -1 quadratic then 2/m", 0, -1, 2, 0, 5, Pairs({6}) + Pairs({5, 4}, 7),
       {{56, 6.0f}, {18, 7.0f}, {26, 15.0f}}},
      {"Str 1 mmm", 0, 1, 3, 0, 5, Pairs({6}), {{23, 6.0f}}},
      {"Str 1 tetragonal", 0, 1, 5, 0, 5, Pairs({4}), {{21, 4.0f}, {22, 0.0f}}},
      {"Str 4 tetragonal", 0, 4, 5, 0, 5, Pairs({4, 4}), {{25, 8.0f}}},
      {"Str 1 hexagonal", 0, 1, 12, 0, 5, Pairs({3}), {{20, 3.0f}, {21, 0.0f}}},
      {"Str 1 cubic", 0, 1, 14, 0, 5, Pairs({5}), {{22, 5.0f}}},
      {"Str 1 model out of range", 0, 1, 15, 0, 5, "", {{18, 0.0f}}},
      {"Str 3", 0, 3, 0, 0, 5, Pairs({6, 6, 6}), {{51, 1.0f}, {21, 7.0f}, {32, 18.0f}}},
      // The Lorentzian strain line: strain model not 0 and Npr 7 or more.
      {"Lorentzian strain", 0, 0, -1, 0, 7, " 0.33 341.0\n", {{33, 0.33f}}},
      {"no Lorentzian strain with model 0", 0, 0, 0, 0, 7, "", {{33, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    st::Sol(1) = c.sol;
    st::Str(1) = c.str;
    st::Phase_Npr(1, 1) = c.npr;
    st::ModS(1) = 3;
    const std::string text = Head(c.strain_model, c.size_model, c.npr == 7);
    // A line that no reader of the case may take.
    ASSERT_EQ(profile(text + c.lines + "END\n"), 0) << testing::PrintToString(errors());
    for (const auto& [slot, v] : c.slots) EXPECT_FLOAT_EQ(value(slot), v) << slot;
    if (c.name == "Lorentzian strain") {
      EXPECT_FLOAT_EQ(code(33), 341.0f);
    }
  }
}

TEST_F(Pcr_Profile, ShiftAndSizeConditionsAndAxes) {
  st::Sol(1) = 1;
  st::Phase_Laue_Class(1) = 14;
  ASSERT_EQ(profile(Head(7, -2) +
                    "! Shift1 Shift2 Shift3 ModS\n 0.1 0.2 0.3 -2\n 11 21 31\n"
                    "  1 0 0 2 0  0.5 41.0\n  0 1 1 2 1  0.6 51.0\n"
                    "  1 0 0  0.0 0.0 0.0 1.0 2.0  0.7 61.0\n"
                    "  0 0 1  1.0 0.0 0.0 0.0 0.0  0.8 71.0\n"
                    "! strain axis\n 0.0 0.0 2.0\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(st::ModS(1), -2);
  EXPECT_FLOAT_EQ(code(39), 21.0f);
  EXPECT_EQ(st::Shift_Conditions(4, 1, 1), 2);
  EXPECT_EQ(st::Shift_Conditions(5, 2, 1), 1);
  EXPECT_FLOAT_EQ(value(64), 0.5f);
  EXPECT_FLOAT_EQ(code(65), 51.0f);
  EXPECT_EQ(st::Size_Cond_Int(3, 2, 1), 1);
  EXPECT_FLOAT_EQ(st::Size_Cond_Real(5, 1, 1), 2.0f);
  EXPECT_EQ(st::Size_Cond_Zero_Count(1), 1);
  EXPECT_FLOAT_EQ(value(52), 0.8f);
  EXPECT_FLOAT_EQ(code(51), 61.0f);
  // Strain model 7 reads the axis; the size model is -2 (no axis).
  EXPECT_FLOAT_EQ(st::Strain_Axis(3, 1), 2.0f);
  EXPECT_NEAR(st::Strain_Axis(4, 1), 4.0f * 0.0339157f, 3e-7);
  EXPECT_EQ(st::Size_Axis(4, 1), 0.0f);
}

TEST_F(Pcr_Profile, ShiftAndSizeAxesAndConditionLimits) {
  st::Sol(1) = 1;
  ASSERT_EQ(profile(Head(0, 1) + " 0 0 0 1\n 0 0 0\n 1.0 0.0 0.0\n 0.0 1.0 0.0\n"), 0);
  EXPECT_FLOAT_EQ(st::Shift_Axis(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Size_Axis(2, 1), 1.0f);
  EXPECT_NEAR(st::Shift_Axis(4, 1), 0.0339157f, 1e-7);
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += " 1 0 0 2 0 0.0 0.0\n";
  ASSERT_EQ(profile(Head(0, 0) + " 0 0 0 -10\n 0 0 0\n" + ten), 0);
  EXPECT_EQ(st::Shift_Conditions(1, 10, 1), 1);
  EXPECT_EQ(profile(Head(0, 0) + " 0 0 0 -11\n 0 0 0\n" + ten), 100);
  EXPECT_EQ(errors(), std::vector<std::string>{" Too many shift conditions!"});
}

TEST_F(Pcr_Profile, FurtherParametersOfFormFactorPhases) {
  st::Jbt(1) = 4;
  st::Furth(1) = 3;
  st::Nsp_Ref(1, 1) = 1;
  ASSERT_EQ(profile(Head(0, 0) + "! further\n Rad1 1.5 201.0\n Rad2 2.5 0.0\n Occ_A 0.5 0.0\n"
                    "! h k l nvk ...\n 1 1 1 0  0.1 1.0 0.2 2.0 0.3 3.0 0.4 4.0 0.5 5.0\n"),
            0)
      << testing::PrintToString(errors());
  EXPECT_EQ(std::string(plat::trimmed(st::Furth_Name(1, 2))), "Rad2");
  EXPECT_EQ(st::Furth_Name(1, 1).size(), 14u);
  EXPECT_FLOAT_EQ(value(98), 1.5f);
  EXPECT_FLOAT_EQ(code(98), 201.0f);
  EXPECT_FLOAT_EQ(value(100), 0.5f);
  EXPECT_EQ(st::Phase_Last_Slot(1), 100);
  // The special reflection starts after the further slots.
  EXPECT_FLOAT_EQ(value(101), 0.1f);
  EXPECT_FLOAT_EQ(code(105), 5.0f);
  // Counts that would pass the ends of the tables.
  for (int furth : {-1, 1704}) {
    SCOPED_TRACE(furth);
    fresh();
    st::Jbt(1) = -4;
    st::Furth(1) = furth;
    EXPECT_EQ(profile(Head(0, 0)), 100);
    EXPECT_EQ(st::Phase_Last_Slot(1), 97);
  }
  EXPECT_EQ(errors().back(), " Too many further parameters for phase 1");
  // Another phase kind reads no further parameters.
  fresh();
  st::Furth(1) = 3;
  ASSERT_EQ(profile(Head(0, 0) + "END\n"), 0);
  EXPECT_EQ(st::Phase_Last_Slot(1), 97);
}

// ---- Special reflections --------------------------------------------------------------------

std::string Special(int h, float v) {
  return " " + std::to_string(h) + " 0 0 1  " + std::to_string(v) + " 11.0 0 0 0 0 0 0 0 21.0\n";
}

TEST_F(Pcr_Profile, SpecialReflectionsOfTwoPhases) {
  st::Nsp_Ref(1, 1) = 2;
  st::Nsp_Ref(2, 1) = 3;
  st::Contrib(2, 1) = 1;
  ASSERT_EQ(profile(Head(0, 0) + Special(1, 0.1f) + Special(2, 0.2f)), 0);
  ASSERT_EQ(profile(Head(0, 0) + Special(3, 0.3f) + Special(4, 0.4f) + Special(5, 0.5f), 2), 0);
  EXPECT_FLOAT_EQ(value(98), 0.1f);
  EXPECT_FLOAT_EQ(code(98), 11.0f);
  EXPECT_FLOAT_EQ(code(102), 21.0f);
  EXPECT_FLOAT_EQ(value(103), 0.2f);
  // Phase 2 starts after the ten slots of phase 1's reflections.
  for (int s = 98; s <= 107; ++s) EXPECT_EQ(value(s, 2), 0.0f) << s;
  EXPECT_FLOAT_EQ(value(108, 2), 0.3f);
  EXPECT_FLOAT_EQ(value(118, 2), 0.5f);
  EXPECT_FLOAT_EQ(code(122, 2), 21.0f);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 3, 2, 1), 5);
  EXPECT_EQ(st::Spec_Refl_HKL(4, 1, 1, 1), 1);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(2), 200);
}

TEST_F(Pcr_Profile, SpecialReflectionSlotsWithinTheTable) {
  // Phase 1 counts 300 reflections in pattern 1: phase 2's 41 then need
  // slots 1598 to 1802.
  st::Nsp_Ref(1, 1) = 300;
  st::Nsp_Ref(2, 1) = 41;
  st::Contrib(2, 1) = 1;
  std::string lines;
  for (int i = 0; i < 41; ++i) lines += Special(i, 0.1f);
  EXPECT_EQ(profile(Head(0, 0) + lines, 2), 100);
  EXPECT_EQ(errors(), (std::vector<std::string>{"     Last slot of the special reflections:  1802",
                                                " Maximum number of phase-parameter slots:  1800",
                                                " Too many special reflections for phase 2 in pattern#  1"}));
  // 40 fit, up to slot 1797.
  st::Nsp_Ref(2, 1) = 40;
  ASSERT_EQ(profile(Head(0, 0) + lines, 2), 0);
  EXPECT_FLOAT_EQ(code(1797, 2), 21.0f);
  // A negative count of an earlier phase stands for none.
  st::Nsp_Ref(1, 1) = -5;
  st::Nsp_Ref(2, 1) = 1;
  ASSERT_EQ(profile(Head(0, 0) + Special(7, 0.7f), 2), 0);
  EXPECT_FLOAT_EQ(value(98, 2), 0.7f);
}

TEST_F(Pcr_Profile, SpecialReflectionTableSizedForEachJob) {
  EXPECT_FALSE(st::Spec_Refl_HKL.allocated());
  ASSERT_EQ(profile(Head(0, 0) + "END\n"), 0);
  EXPECT_FALSE(st::Spec_Refl_HKL.allocated());  // no special reflection: no table
  const auto bytes = st::Allocated_Bytes;
  st::Nsp_Ref(1, 1) = 1;
  ASSERT_EQ(profile(Head(0, 0) + Special(1, 0.1f)), 0);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(2), 200);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(3), 2);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(4), 1);
  EXPECT_EQ(st::Allocated_Bytes - bytes, 16 * 200 * 2 * 1);
  // A later phase with more reflections grows the table and keeps phase 1's.
  st::Nsp_Ref(2, 1) = 250;
  st::Contrib(2, 1) = 1;
  std::string lines;
  for (int i = 0; i < 250; ++i) lines += Special(i, 0.1f);
  ASSERT_EQ(profile(Head(0, 0) + lines, 2), 0);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(2), 250);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 1, 1, 1), 1);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 250, 2, 1), 249);
  // The next job starts without the table and sizes it for its own phases
  // and patterns.
  fresh();
  EXPECT_FALSE(st::Spec_Refl_HKL.allocated());
  st::Nph = 3;
  st::N_Patterns = 2;
  st::Contrib(3, 2) = 1;
  st::Phase_Npr(3, 2) = 5;
  st::Nsp_Ref(3, 2) = 1;
  ASSERT_EQ(profile(Head(0, 0) + Special(9, 0.9f), 3), 0);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(3), 3);
  EXPECT_EQ(st::Spec_Refl_HKL.extent(4), 2);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 1, 3, 2), 9);
}

// ---- Propagation vectors -----------------------------------------------------------------------

TEST_F(Pcr_Profile, PropagationVectorsAndChirality) {
  struct Case {
    std::string name;
    int jbt;
    char negative;
    std::string vectors, after;
    int error;
    bool not_equiv;
    float chiral;
  };
  const std::string k03 = "! k\n 0.3 0.0 0.0\n 0.0 0.0 0.0\n";
  const Case cases[] = {
      // Equivalent to its opposite in a P lattice: nothing more is looked for.
      {"k 1/2", 1, 'N', " 0.5 0.0 0.0\n 0.0 0.0 0.0\n", "Chiral\n 0.4 0.0\n", 0, false, 0.0f},
      {"single vector", 1, 'N', k03, "", -2, false, 0.0f},
      {"chirality", 1, 'Y', k03, "Chiral fraction\n! chiral fraction and code\n 0.4 391.0\n", 0, true, 0.4f},
      // A line without "Chiral" is left for the next reader.
      {"no chirality", 1, 'Y', k03, "END\n", 0, false, 0.0f},
      {"end of file", 1, 'Y', k03, "", 0, false, 0.0f},
      // Jbt 0: the vectors are read, nothing is tested.
      {"Jbt 0", 0, 'N', k03, "END\n", 0, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    st::Jbt(1) = c.jbt;
    st::Nvk(1) = 1;
    st::Nvk_Was_Negative(1) = c.negative;
    ASSERT_EQ(profile(Head(0, 0) + c.vectors + c.after), c.error) << testing::PrintToString(errors());
    if (c.error != 0) {
      EXPECT_EQ(errors(), std::vector<std::string>{
                              "  K is not equivalent to -K and you have provided only a single "
                              "vector: put Nvk=-1!"});
      continue;
    }
    EXPECT_FLOAT_EQ(st::Kvec(1, 1, 1), c.vectors == k03 ? 0.3f : 0.5f);
    EXPECT_EQ(st::K_Not_Equiv(1), c.not_equiv);
    EXPECT_FLOAT_EQ(value(39), c.chiral);
    if (c.not_equiv) {
      EXPECT_FLOAT_EQ(code(39), 391.0f);
    }
    EXPECT_EQ(st::Irf(1, 1), c.jbt == 1 ? -1 : 0);
  }
}

TEST_F(Pcr_Profile, PutBackLineIsCountedOnce) {
  st::Jbt(1) = 1;
  st::Nvk(1) = 1;
  st::Nvk_Was_Negative(1) = 'Y';
  const std::string text = Head(0, 0) + " 0.3 0.0 0.0\n 0.0 0.0 0.0\n 1.5 2.5\n";
  put("profile.pcr", text);
  plat::io::open(engine::pcr::PCR_UNIT,
                 {.file = "profile.pcr", .status = plat::io::Status::Old, .action = plat::io::Action::Read});
  qs::Input_Error_Code = 0;
  qs::Reset_Format_Reader(0);
  engine::pcr::Read_PCR_Phase_Profile(1);
  ASSERT_EQ(qs::Input_Error_Code, 0);
  const int lines = qs::Format_Line_Count;
  // The line after the vectors is read again by the next reader.
  float a = 0, b = 0;
  ASSERT_TRUE(engine::pcr::detail::Data_Line("ff", {&a, &b}));
  plat::io::close(engine::pcr::PCR_UNIT);
  EXPECT_FLOAT_EQ(b, 2.5f);
  EXPECT_EQ(qs::Format_Line_Count, lines + 1);
  EXPECT_EQ(qs::Format_Line_Count, static_cast<int>(std::count(text.begin(), text.end(), '\n')));
}

TEST_F(Pcr_Profile, TooManyPropagationVectors) {
  st::Nvk(1) = 385;
  EXPECT_EQ(profile(Head(0, 0)), 100);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find(" Too many propagation vectors in phase: "), std::string::npos);
  EXPECT_NE(errors()[0].find("384"), std::string::npos);
}

// ---- Magnetic phases with a hexagonal cell -----------------------------------------------------

TEST_F(Pcr_Profile, MagneticPhaseWithHexagonalCellBecomesTrigonal) {
  st::Jbt(1) = -1;
  st::Phase_Laue_Class(1) = 2;
  st::N_Patterns = 2;
  st::Contrib(1, 2) = 1;
  st::Phase_Npr(1, 2) = 5;
  Cw_Block b;
  b.cell = " 5.0 5.0 8.0 90.0 90.0 120.0\n";
  b.cell_codes = " 11.0 11.0 21.0 0.0 0.0 31.0\n";
  Cw_Block second = b;
  second.cell = " 5.0 5.2 8.0 90.0 90.0 90.0\n";
  second.cell_codes = " 11.0 41.0 21.0 0.0 0.0 0.0\n";
  ASSERT_EQ(profile(b.text() + second.text()), 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Phase_Laue_Class(1), 10);
  // Pattern 1 was constrained as monoclinic (no setting: unchanged); pattern 2
  // as hexagonal: b and gamma follow a.
  EXPECT_FLOAT_EQ(code(11, 1, 1), 31.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(2, 1, 2), 5.0f);
  EXPECT_FLOAT_EQ(st::Pattern_Cell(6, 1, 2), 120.0f);
  EXPECT_FLOAT_EQ(code(11, 1, 2), 11.0f);
  EXPECT_FLOAT_EQ(value(11, 1, 2), value(6, 1, 2));
  // The phase's cell record is that of pattern 1.
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(1).Edges(2), 5.0f);
}

// ---- Phase copy ------------------------------------------------------------------------------

TEST_F(Pcr_Profile, PhaseCopyCarriesTheBlockTables) {
  st::Jbt(1) = 4;
  st::Furth(1) = 1;
  st::Sol(1) = 1;
  st::Nor(1) = 2;
  st::Nsp_Ref(1, 1) = 1;
  st::Phase_Laue_Class(1) = 14;
  ASSERT_EQ(profile(Head(0, 0) + "   1   0\n  1.0 1.0 1.0  0.5 0.0 1.0 0.0\n"
                    " 0.1 0.2 0.3 1\n 0 0 0\n 1.0 0.0 0.0\n Rad1 1.5 0.0\n" + Special(3, 0.3f)),
            0)
      << testing::PrintToString(errors());
  st::Nph = 1;
  st::Copy_Phase(1);
  EXPECT_EQ(std::string(plat::trimmed(st::Furth_Name(2, 1))), "Rad1");
  EXPECT_EQ(st::ModS(2), 1);
  EXPECT_FLOAT_EQ(st::Shift_Axis(1, 2), 1.0f);
  EXPECT_EQ(st::naxes(2, 1), 1);
  EXPECT_NEAR(st::PO_Axis(4, 1, 2, 1), 3.0f * 0.0339157f, 3e-7);
  EXPECT_EQ(st::Phase_Laue_Class(2), 14);
  EXPECT_FLOAT_EQ(st::Phase_Cell_Record(2).Edges(3), 5.43f);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 1, 2, 1), 3);
}

}  // namespace
