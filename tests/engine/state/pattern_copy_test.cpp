// Copying, adding and removing a pattern: the per-pattern work arrays and the
// fixed per-pattern tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <algorithm>
#include <vector>

#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "support/job_limits.h"
#include "support/message_capture.h"

namespace {

namespace st = engine::state;
using test_support::captured;

// These limits fix the byte counts expected below: another pattern adds 121 * 7 = 847 bytes for
// the reflections and 28 * 10 = 280 for the points, or 24 * 10 = 240 when going from one pattern
// to two.
constexpr int kPoints = 10;  // MaxPOINT
constexpr int kRefl = 7;     // MaxREFLX

// The thirty per-pattern arrays, as the operations must treat them.
auto pattern_arrays() {
  // std::tie hands out references, so the helpers below write into the engine's own arrays. kNames
  // must keep the same order, because each_array pairs array and name by position.
  return std::tie(st::SPEC_REF, st::IREFS, st::extraSXinfo, st::MLT, st::ICOD, st::IHKL, st::FF,
                  st::PHASEN, st::HALFL, st::HALFG, st::GAM, st::GGI, st::CCI, st::ALFI, st::BETI,
                  st::SL_I, st::DL_I, st::ASFA, st::BSFA, st::FOBS, st::SIGM, st::CORR, st::REFS,
                  st::TXV, st::Y, st::VAR, st::YC, st::BK, st::KR, st::IWW);
}

// The mark of element k (1-based, in storage order within the column) of
// pattern p: every element of a column differs, so that a column moves whole.
template <typename T>
T mark(int p, long k) {
  // A logical has no room for the element number. Patterns 1 and 3 look alike here, but
  // neighbouring patterns differ, so a shift by one column still shows.
  if constexpr (std::is_same_v<T, bool>) {
    return p % 2 == 1;
  } else if constexpr (std::is_same_v<T, st::Extra_SX_Text>) {
    T t;
    t = "pattern " + std::to_string(p) + " record " + std::to_string(k);
    return t;
  } else {
    // Pattern 3, element 7 gives 3007. The marks of two patterns stay apart as long as a column
    // has no more than 1000 elements.
    return static_cast<T>(1000 * p + k);
  }
}

// Relies on column-major storage with the pattern as last dimension, where a column is one
// unbroken run of n elements. The array must be allocated and must contain the column; neither is
// checked here.
template <typename T, int Rank>
void mark_column(plat::FArray<T, Rank>& a, int column, int p) {
  const std::size_t n = a.size() / static_cast<std::size_t>(a.extent(Rank));
  for (std::size_t k = 0; k < n; ++k) {
    // For 7 reflections by 3 patterns n is 21 / 3 = 7, so column 3 covers offsets 14 to 20.
    const std::size_t at = n * static_cast<std::size_t>(column - 1) + k;
    if constexpr (std::is_same_v<T, bool>) {
      a.storage()[at].b = mark<T>(p, static_cast<long>(k + 1));
    } else {
      a.storage()[at] = mark<T>(p, static_cast<long>(k + 1));
    }
  }
}

// True when column of a holds the marks of pattern p.
template <typename T, int Rank>
bool holds(const plat::FArray<T, Rank>& a, int column, int p) {
  // A missing column counts as not holding the marks, so an array that did not grow gives a failed
  // expectation instead of a read past its storage.
  if (column > a.extent(Rank)) return false;
  const std::size_t n = a.size() / static_cast<std::size_t>(a.extent(Rank));
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = n * static_cast<std::size_t>(column - 1) + k;
    T x;
    if constexpr (std::is_same_v<T, bool>) x = a.storage()[at].b; else x = a.storage()[at];
    if (!(x == mark<T>(p, static_cast<long>(k + 1)))) return false;
  }
  return true;
}

// Tells whether a column is in the state a new one must have: zero, false or blank text. Unlike
// holds it does not compare column with the extent, so the column has to exist.
template <typename T, int Rank>
bool all_zero(const plat::FArray<T, Rank>& a, int column) {
  const std::size_t n = a.size() / static_cast<std::size_t>(a.extent(Rank));
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = n * static_cast<std::size_t>(column - 1) + k;
    if constexpr (std::is_same_v<T, bool>) {
      if (a.storage()[at].b) return false;
    } else if constexpr (std::is_same_v<T, st::Extra_SX_Text>) {
      if (!plat::is_blank(a.storage()[at].str())) return false;
    } else {
      if (a.storage()[at] != T{}) return false;
    }
  }
  return true;
}

const char* const kNames[30] = {"SPEC_REF", "IREFS", "extraSXinfo", "MLT",  "ICOD", "IHKL",
                                "FF",       "PHASEN", "HALFL",      "HALFG", "GAM",  "GGI",
                                "CCI",      "ALFI",  "BETI",        "SL_I", "DL_I", "ASFA",
                                "BSFA",     "FOBS",  "SIGM",        "CORR", "REFS", "TXV",
                                "Y",        "VAR",   "YC",          "BK",   "KR",   "IWW"};

// Calls f(name, array) for every one of the thirty arrays.
template <typename F>
void each_array(F&& f) {
  // The fold over the comma operator runs from left to right, which keeps i in step with the
  // arrays. Their element types and ranks differ, so f has to be generic.
  int i = 0;
  std::apply([&](auto&... a) { (f(std::string(kNames[i++]), a), ...); }, pattern_arrays());
}

// Marks in the fixed per-pattern tables: pattern p gets p-based values.
void mark_tables(int p) {
  // One element stands for the whole slot of a table here. slot_holds reads the same elements and
  // repeats the same formulas, so a change in one function needs the same change in the other.
  plat::assign(st::Irf_File_Name(p), "res" + std::to_string(p) + ".irf");
  plat::assign(st::Data_File_Code(p), "data" + std::to_string(p));
  plat::assign(st::Data_File_Ext(p), ".x" + std::to_string(p));
  st::Job(p) = p;
  st::Ls3(p) = -p;
  st::Thmin(p) = 0.5f * p;
  st::Rpolarz(p) = 0.1f * p;
  st::Perpendicular_Shift_Flag(p) = p % 2 == 1;
  st::Wavelength(2, p) = 1.0f + p;
  st::Excl_High(30, p) = 100.0f + p;
  st::Bkg_Point_Pos(278, p) = 10.0f * p;
  st::Laue_Flux_Table(150, 2, p) = 2.0f * p;
  plat::assign(st::Add_SF_Label(30, p), "L" + std::to_string(p));
  st::Add_SF_Coef(60, 30, p) = 3.0f * p;
  st::Contrib(16, p) = p;
  st::Pattern_Cell(6, 16, p) = 80.0f + p;
  st::Pattern_Param(300, p) = 4.0f * p;
  st::Pattern_Param_Code(1, p) = p;
  st::Phase_Param(16, 1800, p) = 5.0f * p;
  st::Phase_Param_Code(1, 1, p) = 7 * p;
  st::Phase_Param_Mult(2, 1, p) = 6.0f * p;
  st::Patt_Flag(p) = p;
  st::N_Points(p) = 100 * p;
  // Not carried by a copy or a removal.
  st::Anm(p) = p;
  st::Integrated_Pattern(p) = true;
}

// True when slot s of the fixed tables holds the marks of pattern p.
bool slot_holds(int s, int p) {
  // Exact comparison of floats is intended: both sides come from the same formula, and a copy must
  // not alter the value.
  return plat::trimmed(st::Irf_File_Name(s)) == "res" + std::to_string(p) + ".irf" &&
         plat::trimmed(st::Data_File_Code(s)) == "data" + std::to_string(p) &&
         plat::trimmed(st::Data_File_Ext(s)) == ".x" + std::to_string(p) && st::Job(s) == p &&
         st::Ls3(s) == -p && st::Thmin(s) == 0.5f * p && st::Rpolarz(s) == 0.1f * p &&
         st::Perpendicular_Shift_Flag(s) == (p % 2 == 1) && st::Wavelength(2, s) == 1.0f + p &&
         st::Excl_High(30, s) == 100.0f + p && st::Bkg_Point_Pos(278, s) == 10.0f * p &&
         st::Laue_Flux_Table(150, 2, s) == 2.0f * p &&
         plat::trimmed(st::Add_SF_Label(30, s)) == "L" + std::to_string(p) &&
         st::Add_SF_Coef(60, 30, s) == 3.0f * p && st::Contrib(16, s) == p &&
         st::Pattern_Cell(6, 16, s) == 80.0f + p && st::Pattern_Param(300, s) == 4.0f * p &&
         st::Pattern_Param_Code(1, s) == p && st::Phase_Param(16, 1800, s) == 5.0f * p &&
         st::Phase_Param_Code(1, 1, s) == 7 * p && st::Phase_Param_Mult(2, 1, s) == 6.0f * p &&
         st::Patt_Flag(s) == p && st::N_Points(s) == 100 * p;
}

// Tests here follow one path: load builds a marked job, the test changes it, and holds and
// slot_holds tell which pattern ended up where. The engine state is global, hence the reset on
// both sides of a test.
class Pattern_Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    st::Reset_Global_State();
  }
  void TearDown() override {
    test_support::release_test_job();
    st::Reset_Global_State();
  }
  // A loaded job of n patterns: arrays created for them, every column and
  // every table slot 1 to n marked with its pattern number.
  static void load(int n) {
    // The limits come before the allocation, which takes its sizes from them; the last argument is
    // the number of patterns.
    test_support::set_job_limits(kPoints, kRefl, 3, 5, n);
    st::Allocate_Work_Arrays();
    each_array([&](const std::string&, auto& a) {
      // The second bound keeps the marking inside an array with fewer than n columns; columns
      // beyond n stay unmarked.
      for (int p = 1; p <= n && p <= columns(a); ++p) mark_column(a, p, p);
    });
    for (int p = 1; p <= n; ++p) mark_tables(p);
    // Drops messages of the set-up, so that a test compares only the lines its own calls write.
    test_support::clear_captured();
  }
  template <typename A>
  static long columns(const A& a) {
    // The pattern is the third subscript of a float array of rank 3, such as REFS, and the second
    // otherwise. A rank 3 array of another type would need its own branch.
    if constexpr (std::is_same_v<A, plat::FArray<float, 3>>) return a.extent(3); else return a.extent(2);
  }
};

TEST_F(Pattern_Copy, CopyOfTheOnlyPattern) {
  load(1);
  st::Allocated_Bytes = 5000;
  st::Copy_Pattern(1);
  EXPECT_TRUE(captured().lines.empty());
  each_array([](const std::string& name, auto& a) {
    EXPECT_EQ(columns(a), 2) << name;
    EXPECT_TRUE(holds(a, 1, 1)) << name;
    EXPECT_TRUE(holds(a, 2, 1)) << name;
  });
  // 5000 + 847 + 240 = 6087. The growth is 4 bytes per point less than from three patterns, which
  // matches one float column of Y: that array has two columns even for a single pattern, as
  // RemovalFromTwoPatterns shows.
  EXPECT_EQ(st::Allocated_Bytes, 5000 + 121 * kRefl + 24 * kPoints);
  EXPECT_TRUE(slot_holds(2, 1));
  // Anm, the intensity flag, WGHT and N_Patterns are the caller's.
  EXPECT_EQ(st::Anm(2), 0);
  EXPECT_FALSE(st::Integrated_Pattern(2));
  EXPECT_EQ(st::WGHT.size(), 1u);
  EXPECT_EQ(st::N_Patterns, 1);
  // Arrays without a pattern index keep their shape.
  EXPECT_EQ(st::Code_ph.extent(2), 80);
  EXPECT_EQ(st::Mhv.extent(2), kRefl);
}

TEST_F(Pattern_Copy, CopyOfTheLastOfThreePatterns) {
  load(3);
  st::Allocated_Bytes = 0;
  st::Copy_Pattern(3);
  each_array([](const std::string& name, auto& a) {
    EXPECT_EQ(columns(a), 4) << name;
    // The old columns are checked too, since enlarging the arrays passes their contents through
    // temporary arrays, where they could get lost.
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(holds(a, p, p)) << name << " " << p;
    EXPECT_TRUE(holds(a, 4, 3)) << name;
  });
  EXPECT_EQ(st::Allocated_Bytes, 121 * kRefl + 28 * kPoints);
  for (int p = 1; p <= 3; ++p) EXPECT_TRUE(slot_holds(p, p)) << p;
  EXPECT_TRUE(slot_holds(4, 3));
  // A whole reflection record and the six values of a reflection.
  EXPECT_EQ(st::extraSXinfo(7, 4), mark<st::Extra_SX_Text>(3, 7));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(st::REFS(2, i, 4), st::REFS(2, i, 3)) << i;
}

TEST_F(Pattern_Copy, AddingAloneLeavesTheNewColumnEmpty) {
  load(2);
  st::Allocated_Bytes = 0;
  // Add_Patterns is the growth step by itself: it makes room for one more pattern and returns
  // true, but neither fills the new column nor raises N_Patterns.
  EXPECT_TRUE(st::Add_Patterns());
  each_array([](const std::string& name, auto& a) {
    EXPECT_EQ(columns(a), 3) << name;
    EXPECT_TRUE(holds(a, 1, 1)) << name;
    EXPECT_TRUE(holds(a, 2, 2)) << name;
    EXPECT_TRUE(all_zero(a, 3)) << name;
  });
  EXPECT_EQ(st::Allocated_Bytes, 121 * kRefl + 28 * kPoints);
  EXPECT_EQ(st::N_Patterns, 2);
}

TEST_F(Pattern_Copy, PatternLimit) {
  // 79 patterns: one more fits.
  load(79);
  st::Copy_Pattern(79);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(st::FF.extent(2), 80);
  EXPECT_TRUE(holds(st::FF, 80, 79));
  EXPECT_TRUE(slot_holds(80, 79));

  // 80 patterns: both operations refuse, and nothing changes.
  st::Deallocate_Work_Arrays();
  load(80);
  const std::int64_t bytes = st::Allocated_Bytes;
  // Pattern 1 exists, so the refusal comes from the limit alone. The copy writes its own line and
  // not that of Add_Patterns in addition.
  st::Copy_Pattern(1);
  EXPECT_FALSE(st::Add_Patterns());
  EXPECT_EQ(captured().lines,
            (std::vector<std::string>{
                " => Error copying the Pattern. You already have the maximum number of patterns "
                "allowed!",
                " => Error increasing the number of Patterns. You have the maximum possible!"}));
  EXPECT_EQ(st::FF.extent(2), 80);
  EXPECT_TRUE(holds(st::FF, 80, 80));
  EXPECT_EQ(st::Allocated_Bytes, bytes);
}

TEST_F(Pattern_Copy, FailedStorageChangesNothing) {
  struct Case {
    std::string failing;
    std::string line;
  };
  // Storage can fail at two stages: while the contents are saved in temporary arrays, and while
  // the arrays are created again with another number of columns. At the second stage some arrays
  // may have changed already, so shape and contents have to be brought back.
  const std::vector<Case> cases = {
      {"temporary SPEC_REF", " => Error allocating Temporal Arrays"},
      {"temporary IWW", " => Error allocating Temporal Arrays"},
      {"FF", " => Error Allocating the incremented Pattern Arrays"},
      {"Y", " => Error Allocating the incremented Pattern Arrays"},
  };
  for (const Case& c : cases) {
    st::Deallocate_Work_Arrays();
    st::Reset_Global_State();
    load(2);
    st::Allocated_Bytes = 777;
    st::detail::Failing_Array = c.failing;
    st::Copy_Pattern(2);
    // The calls run in a row on one job, so this one also depends on the failed copy before it
    // having left the job intact.
    EXPECT_FALSE(st::Remove_Patterns(1));
    st::Delete_Pattern(1);
    // Cleared at once, so that the failure does not reach beyond these three calls.
    st::detail::Failing_Array.clear();
    // One line per call: the step that fails reports it, and the operation built on that step adds
    // nothing.
    EXPECT_EQ(captured().lines, (std::vector<std::string>{c.line, c.line, c.line})) << c.failing;
    each_array([&](const std::string& name, auto& a) {
      EXPECT_EQ(columns(a), 2) << c.failing << " " << name;
      EXPECT_TRUE(holds(a, 1, 1)) << c.failing << " " << name;
      EXPECT_TRUE(holds(a, 2, 2)) << c.failing << " " << name;
    });
    EXPECT_EQ(st::Allocated_Bytes, 777) << c.failing;
    // The fixed tables are as they were too.
    EXPECT_TRUE(slot_holds(1, 1)) << c.failing;
    EXPECT_TRUE(slot_holds(2, 2)) << c.failing;
    EXPECT_EQ(st::Job(3), 2) << c.failing;
    // Zero shows an untouched slot, since pattern 2 carried into slot 3 would have given 5 * 2 =
    // 10.
    EXPECT_EQ(st::Phase_Param(16, 1800, 3), 0.0f) << c.failing;
  }
}

// ---- Removal ---------------------------------------------------------------------------

TEST_F(Pattern_Copy, RemovalOfTheMiddleOfThree) {
  load(3);
  st::Allocated_Bytes = 10000;
  // Pattern 3 moves down into column 2 and the last column goes, which gives back 847 + 280 = 1127
  // bytes.
  st::Delete_Pattern(2);
  EXPECT_TRUE(captured().lines.empty());
  each_array([](const std::string& name, auto& a) {
    EXPECT_EQ(columns(a), 2) << name;
    EXPECT_TRUE(holds(a, 1, 1)) << name;
    EXPECT_TRUE(holds(a, 2, 3)) << name;
  });
  EXPECT_EQ(st::Allocated_Bytes, 10000 - 121 * kRefl - 28 * kPoints);
  EXPECT_TRUE(slot_holds(1, 1));
  EXPECT_TRUE(slot_holds(2, 3));
  EXPECT_TRUE(slot_holds(3, 3));  // the last slot keeps its contents
  EXPECT_EQ(st::Anm(2), 2);       // not moved
  // The count is left to the caller, so it still says three while the arrays hold two patterns.
  EXPECT_EQ(st::N_Patterns, 3);
  EXPECT_EQ(st::WGHT.size(), 3u);
}

TEST_F(Pattern_Copy, RemovalFromTwoPatterns) {
  struct Case {
    int n;
    int survivor;   // the pattern left in column 1
    int y_second;   // the pattern in column 2 of Y
  };
  // Removing 2 leaves pattern 1 in column 1; removing 1 moves pattern 2 there. Y keeps its second
  // column either way, and that column holds pattern 2 in both cases.
  for (const Case& c : {Case{2, 1, 2}, Case{1, 2, 2}}) {
    st::Deallocate_Work_Arrays();
    st::Reset_Global_State();
    load(2);
    st::Allocated_Bytes = 10000;
    st::Delete_Pattern(c.n);
    each_array([&](const std::string& name, auto& a) {
      EXPECT_EQ(columns(a), name == "Y" ? 2 : 1) << c.n << " " << name;
      EXPECT_TRUE(holds(a, 1, c.survivor)) << c.n << " " << name;
    });
    EXPECT_TRUE(holds(st::Y, 2, c.y_second)) << c.n;
    EXPECT_EQ(st::Allocated_Bytes, 10000 - 121 * kRefl - 24 * kPoints) << c.n;
    EXPECT_TRUE(slot_holds(1, c.survivor)) << c.n;
    // The fixed tables have no columns to drop, and the vacated slot is not cleared, so slot 2
    // shows pattern 2 whichever was removed.
    EXPECT_TRUE(slot_holds(2, 2)) << c.n;
  }
}

TEST_F(Pattern_Copy, RemovalMovesTheLaterSlotsDown) {
  struct Case {
    int n;
    std::vector<int> slots;  // the patterns in slots 1 to 4 afterwards
  };
  // Removing 2 of four moves patterns 3 and 4 down a slot, while slot 4 keeps its contents: 1, 3,
  // 4, 4. Removing the last one moves nothing.
  const std::vector<Case> cases = {
      {2, {1, 3, 4, 4}},
      {1, {2, 3, 4, 4}},
      {4, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    st::Deallocate_Work_Arrays();
    st::Reset_Global_State();
    load(4);
    st::Delete_Pattern(c.n);
    for (int s = 1; s <= 4; ++s)
      EXPECT_TRUE(slot_holds(s, c.slots[static_cast<std::size_t>(s - 1)])) << c.n << " " << s;
    each_array([&](const std::string& name, auto& a) {
      EXPECT_EQ(columns(a), 3) << c.n << " " << name;
      // The arrays match the first three entries of slots only; the repeated fourth has no column
      // left.
      for (int j = 1; j <= 3; ++j)
        EXPECT_TRUE(holds(a, j, c.slots[static_cast<std::size_t>(j - 1)])) << c.n << " " << name;
    });
  }
}

TEST_F(Pattern_Copy, NothingToRemove) {
  // The only pattern of a job cannot be deleted: a count of 1 is refused with the same line as a
  // count of 0.
  for (int n : {1, 0}) {
    st::Deallocate_Work_Arrays();
    test_support::clear_captured();
    // Even for a count of 0 the arrays are made for one pattern, so that there are contents to
    // compare afterwards.
    load(std::max(n, 1));
    st::N_Patterns = n;
    const std::int64_t bytes = st::Allocated_Bytes;
    st::Delete_Pattern(1);
    EXPECT_EQ(captured().lines,
              std::vector<std::string>{
                  " => Error decreasing the number of Patterns. You have 0 Patterns to delete!"})
        << n;
    EXPECT_EQ(st::FF.extent(2), 1);
    EXPECT_TRUE(holds(st::FF, 1, 1));
    EXPECT_TRUE(slot_holds(1, 1));
    EXPECT_EQ(st::Allocated_Bytes, bytes);
    EXPECT_EQ(st::N_Patterns, n);
  }
}

TEST_F(Pattern_Copy, PatternNumberOutsideTheJob) {
  load(2);
  // Both ends of the range are tried: 3 is one more than the job has, and 0 and -1 lie below the
  // first pattern.
  st::Copy_Pattern(3);
  st::Copy_Pattern(0);
  st::Delete_Pattern(3);
  st::Delete_Pattern(-1);
  const std::string copy = " => Error copying the Pattern. The pattern number is out of range!";
  const std::string remove =
      " => Error decreasing the number of Patterns. The pattern number is out of range!";
  EXPECT_EQ(captured().lines, (std::vector<std::string>{copy, copy, remove, remove}));
  EXPECT_EQ(st::TXV.extent(2), 2);
  EXPECT_TRUE(slot_holds(2, 2));
  EXPECT_EQ(st::Job(3), 2);
}

}  // namespace
