// Dimension file, work arrays, the annealing array and the allocation-failure
// report.
#include "engine/state/work_arrays.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/state/messages.h"
#include "engine/state/normal_matrix_storage.h"
#include "platform/ftext.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
using test_support::captured;

const std::vector<std::string> kNoLines;

std::vector<std::string> warning(const std::string& first, const std::string& second) {
  return {first, " => " + second};
}

const std::vector<std::string> kPointWarning =
    warning("=>       WARNING: error reading MaxPOINT in file dalverin.dim",
            "                  Standard value MaxPOINT = 70000 adopted");
const std::vector<std::string> kReflWarning =
    warning("=>       WARNING: error reading MaxREFLX  in file dalverin.dim",
            "                  Standard value MaxREFLX = 20000 adopted");
const std::vector<std::string> kParamWarning =
    warning("=>       WARNING: error reading MaxPARAM  in file dalverin.dim",
            "                  Standard value MaxPARAM = 500 adopted");
const std::vector<std::string> kOverlWarning =
    warning("=>       WARNING: error reading MaxOVERL  in file dalverin.dim",
            "                  Standard value MaxOVERL = 2024 adopted");

class Dimension_File : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    ::unsetenv("DALVERIN");
    st::MaxPOINT = st::MaxREFLX = st::MaxPARAM = st::MaxOVERL = -7;  // to see them set
  }
  void TearDown() override {
    ::unsetenv("DALVERIN");
    st::OS_Code = "LIN";
    Work_Directory::TearDown();
  }
  static std::vector<int> limits() { return {st::MaxPOINT, st::MaxREFLX, st::MaxPARAM, st::MaxOVERL}; }
  static std::string file(const std::string& point, const std::string& refl = "MaxREFLX = 20000 ! r",
                          const std::string& param = "MaxPARAM = 500 ! p",
                          const std::string& overl = "MaxOVERL = 2024 ! o") {
    return point + "\n" + refl + "\n" + param + "\n" + overl + "\n";
  }
};

TEST_F(Dimension_File, NoFileGivesDefaultsSilently) {
  EXPECT_EQ(st::OS_Code, "LIN");  // the program runs on Linux here
  st::Read_Dimensions();
  EXPECT_EQ(limits(), (std::vector<int>{70000, 20000, 500, 2024}));
  EXPECT_EQ(captured().lines, kNoLines);

  ::setenv("DALVERIN", "   ", 1);  // blank: not found either
  st::Read_Dimensions();
  EXPECT_EQ(limits(), (std::vector<int>{70000, 20000, 500, 2024}));
  EXPECT_EQ(captured().lines, kNoLines);
}

// The limits are read by name, in any order and any subset; a limit not
// named keeps its default.  A bad value gives that limit's warning with the
// line, and the default; a line of another name, or without "=", is told
// and ignored.
TEST_F(Dimension_File, LimitsAreReadByName) {
  const auto at = [](int n, const std::string& text) {
    return " =>                   line " + std::to_string(n) + ": '" + text + "'";
  };
  const auto bad = [&](const std::vector<std::string>& w, int n, const std::string& text) {
    return std::vector<std::string>{w[0], at(n, text), w[1]};
  };
  struct Case {
    std::string text;
    std::vector<int> limits;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {file("MaxPOINT = 120000 ! points per pattern"), {120000, 20000, 500, 2024}, kNoLines},
      // One name alone sets that limit only.
      {"MaxPARAM = 300\n", {70000, 20000, 300, 2024}, kNoLines},
      {"MaxOVERL = 9 ! o\n\n! a comment\nmaxpoint=100\nshorten = 0.5\n", {100, 20000, 500, 9}, kNoLines},
      {"\tMaxREFLX\t=\t4000\t! tabs\n", {70000, 4000, 500, 2024}, kNoLines},
      {"MaxPOINT = " + std::string(75, ' ') + "3000 ! past column 80\n", {3000, 20000, 500, 2024}, kNoLines},
      {"", {70000, 20000, 500, 2024}, kNoLines},
      {"MaxPOINT = ! nothing\n", {70000, 20000, 500, 2024}, bad(kPointWarning, 1, "MaxPOINT = ! nothing")},
      {"MaxREFLX = 300\nMaxPOINT = many ! words\n", {70000, 300, 500, 2024},
       bad(kPointWarning, 2, "MaxPOINT = many ! words")},
      {"MaxPARAM = 1e3\n", {70000, 20000, 500, 2024}, bad(kParamWarning, 1, "MaxPARAM = 1e3")},
      {"MaxOVERL = 50 60\n", {70000, 20000, 500, 2024}, bad(kOverlWarning, 1, "MaxOVERL = 50 60")},
      {"MaxPOINT = / ! slash\n", {70000, 20000, 500, 2024}, bad(kPointWarning, 1, "MaxPOINT = / ! slash")},
      {"MaxPOINT   120000 ! no equals sign\nMaxPARAM = 7\n", {70000, 20000, 7, 2024},
       {"=>       WARNING: a line of file dalverin.dim without \"name = value\" is ignored",
        at(1, "MaxPOINT   120000 ! no equals sign")}},
      {"MaxPOINTS = 5000\n", {70000, 20000, 500, 2024},
       {"=>       WARNING: unknown name MaxPOINTS in file dalverin.dim is ignored", at(1, "MaxPOINTS = 5000")}},
  };
  for (const Case& c : cases) {
    test_support::clear_captured();
    put("dalverin.dim", c.text);
    st::Read_Dimensions();
    EXPECT_EQ(limits(), c.limits) << c.text;
    EXPECT_EQ(captured().lines, c.lines) << c.text;
  }
}

TEST_F(Dimension_File, OutOfRangeValuesAreRefused) {
  // Positive, and small enough for the packed KR index (first + MaxREFLX *
  // last) and every array's byte count to stay within 32 bits.
  struct Case {
    std::string point, refl, param, overl;
    std::vector<int> limits;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"MaxPOINT = 6710886", "MaxREFLX = 46340", "MaxPARAM = 23170", "MaxOVERL = 23169",
       {6710886, 46340, 23170, 23169}, kNoLines},
      {"MaxPOINT = 6710887", "MaxREFLX = 46341", "MaxPARAM = 23171", "MaxOVERL = 23171",
       {70000, 20000, 500, 2024}, {}},
      {"MaxPOINT = 0", "MaxREFLX = -5", "MaxPARAM = 0", "MaxOVERL = 99999999999", {70000, 20000, 500, 2024}, {}},
  };
  for (const Case& c : cases) {
    test_support::clear_captured();
    put("dalverin.dim", file(c.point, c.refl, c.param, c.overl));
    st::Read_Dimensions();
    EXPECT_EQ(limits(), c.limits) << c.point;
    if (c.limits[0] != 70000) {
      EXPECT_EQ(captured().lines, c.lines) << c.point;
      continue;
    }
    // Each refused value: its warning, its line and the default.
    const std::string texts[] = {c.point, c.refl, c.param, c.overl};
    const std::vector<std::string>* warnings[] = {&kPointWarning, &kReflWarning, &kParamWarning, &kOverlWarning};
    std::vector<std::string> want;
    for (int k = 0; k < 4; ++k)
      want.insert(want.end(), {(*warnings[k])[0], " =>                   line " + std::to_string(k + 1) + ": '" +
                                                      texts[k] + "'", (*warnings[k])[1]});
    EXPECT_EQ(captured().lines, want) << c.point;
  }
  // The largest accepted limits keep the packed index in range.
  const std::int64_t r = st::MAXREFLX_LIMIT;
  EXPECT_LE(r + r * r, std::numeric_limits<std::int32_t>::max());
  EXPECT_GT((r + 1) + (r + 1) * (r + 1), std::numeric_limits<std::int32_t>::max());
}

TEST_F(Dimension_File, InstallationDirectory) {
  std::filesystem::create_directory("inst");
  put("inst/dalverin.dim", file("MaxPOINT = 1000 ! p"));
  const std::string inst = dir() + "/inst";
  for (const std::string& d : {inst, inst + "/"}) {
    ::setenv("DALVERIN", d.c_str(), 1);
    st::MaxPOINT = 0;
    st::Read_Dimensions();
    EXPECT_EQ(st::MaxPOINT, 1000) << d;
  }
  // The working directory's file comes first.
  put("dalverin.dim", file("MaxPOINT = 2000 ! p"));
  st::Read_Dimensions();
  EXPECT_EQ(st::MaxPOINT, 2000);
  EXPECT_EQ(captured().lines, kNoLines);
}

TEST_F(Dimension_File, WindowsSeparator) {
  // With OS_Code "WIN" the name is built with "\": on this system that is a
  // file whose name holds the backslash.
  put("inst\\dalverin.dim", file("MaxPOINT = 3000 ! p"));
  st::OS_Code = "WIN";
  for (const std::string& d : {dir() + "/inst", dir() + "/inst\\"}) {
    ::setenv("DALVERIN", d.c_str(), 1);
    st::MaxPOINT = 0;
    st::Read_Dimensions();
    EXPECT_EQ(st::MaxPOINT, 3000) << d;
  }
  // An unknown code adds no separator.
  put("instdalverin.dim", file("MaxPOINT = 4000 ! p"));
  st::OS_Code = "XYZ";
  ::setenv("DALVERIN", (dir() + "/inst").c_str(), 1);
  st::Read_Dimensions();
  EXPECT_EQ(st::MaxPOINT, 4000);
}

TEST_F(Dimension_File, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  put("dalverin.dim", file("MaxPOINT = 1000 ! p"));
  std::filesystem::permissions("dalverin.dim", std::filesystem::perms::none);
  st::Read_Dimensions();
  EXPECT_EQ(limits(), (std::vector<int>{70000, 20000, 500, 2024}));
  EXPECT_EQ(captured().lines, warning("=>       WARNING: error opening file dalverin.dim",
                                      "                  Standard dimensions are adopted"));
}

// ---- Work arrays ------------------------------------------------------------------

class Work_Arrays : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    st::Deallocate_Work_Arrays();
    set_limits(10, 7, 3, 5, 1);
  }
  void TearDown() override { test_support::release_test_job(); }
  static void set_limits(int m, int r, int p, int o, int np) {
    test_support::set_job_limits(m, r, p, o, np);
  }
  template <typename A>
  static std::vector<long> extents(const A& a, int rank) {
    std::vector<long> e;
    for (int d = 1; d <= rank; ++d) e.push_back(a.extent(d));
    return e;
  }
};

// Counted bytes for M = 10, R = 7, P = 3, O = 5 and one pattern, worked from
// the sizes per element:
//   parameters  20P + 7*4P + P + 5*4P + 4P^2 + 3*4(O+1) + 4(O+1)P + 40P = 507
//   reflections R + 4R + 60R + 25 + 3*4R + 80R + 8*4R + 16R + 8*4R + 24R + 12R = 1936
//   points      6*4M + 4M*2 = 320
constexpr std::int64_t kSmallJobBytes = 507 + 1936 + 320;

TEST_F(Work_Arrays, ExtentsAndInitialValues) {
  st::Allocated_Bytes = 0;
  st::Allocate_Work_Arrays();
  EXPECT_EQ(st::Allocated_Bytes, kSmallJobBytes);

  EXPECT_EQ(extents(st::NAMPAR, 1), (std::vector<long>{3}));
  EXPECT_EQ(st::NAMPAR(3), std::string(20, ' '));
  EXPECT_EQ(st::VALX.lbound(), 0);
  EXPECT_EQ(st::VALX.ubound(), 3);
  EXPECT_EQ(st::SVALX.lbound(), 0);
  EXPECT_EQ(extents(st::RJAC, 2), (std::vector<long>{3, 3}));
  EXPECT_EQ(extents(st::DERSTO, 2), (std::vector<long>{6, 3}));
  EXPECT_EQ(extents(st::SOLUC, 2), (std::vector<long>{3, 10}));
  EXPECT_EQ(extents(st::HSS, 1), (std::vector<long>{6}));
  EXPECT_EQ(extents(st::extraSXinfo, 2), (std::vector<long>{7, 1}));
  EXPECT_EQ(st::extraSXinfo(7, 1).size(), 60u);
  EXPECT_EQ(extents(st::Code_ph, 2), (std::vector<long>{7, 80}));
  EXPECT_EQ(extents(st::Aux_Arr, 2), (std::vector<long>{4, 7}));
  EXPECT_EQ(extents(st::Mhv, 2), (std::vector<long>{3, 7}));
  EXPECT_EQ(extents(st::REFS, 3), (std::vector<long>{7, 6, 1}));
  EXPECT_EQ(extents(st::PHASEN, 2), (std::vector<long>{7, 1}));
  EXPECT_EQ(extents(st::KR, 2), (std::vector<long>{10, 1}));
  // One pattern: VAR keeps two columns, Y one.
  EXPECT_EQ(extents(st::VAR, 2), (std::vector<long>{10, 2}));
  EXPECT_EQ(extents(st::Y, 2), (std::vector<long>{10, 1}));
  // TXV: a spare row for the abscissa after the last point.
  EXPECT_EQ(extents(st::TXV, 2), (std::vector<long>{11, 1}));

  for (float x : st::Aux_Arr) EXPECT_EQ(x, 0.0f);
  ASSERT_EQ(st::WGHT.size(), 1u);
  const st::Weighting_Type& w = st::WGHT(1);
  EXPECT_FALSE(w.Refine);
  const std::vector<float> par{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.33333334f};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(w.Par(i), par[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_TRUE(captured().lines.empty());
}

TEST_F(Work_Arrays, SeveralPatterns) {
  set_limits(10, 7, 3, 5, 3);
  st::Allocated_Bytes = 0;
  st::Allocate_Work_Arrays();
  EXPECT_EQ(extents(st::VAR, 2), (std::vector<long>{10, 3}));
  EXPECT_EQ(extents(st::REFS, 3), (std::vector<long>{7, 6, 3}));
  EXPECT_EQ(extents(st::Code_ph, 2), (std::vector<long>{7, 80}));  // no pattern index
  EXPECT_EQ(st::WGHT.size(), 3u);
  // Per-pattern reflection arrays triple, the rest stays:
  //   483 + (R + 4R + 60R + 25 + 12R + 8*4R + 8*4R + 24R) * 3 + 80R + 16R + 12R + 7*4M*3
  EXPECT_EQ(st::Allocated_Bytes, 507 + (7 + 28 + 420 + 25 + 84 + 224 + 224 + 168) * 3 + 560 + 112 + 84 + 840);
}

// The pages of [p, p + n) that are in memory.
long resident_pages(const void* p, std::size_t n) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (a + page - 1) / page * page;
  const std::uintptr_t last = (a + n) / page * page;
  if (last <= first) return 0;
  std::vector<unsigned char> in((last - first) / page);
  if (::mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0) return -1;
  return std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
}

// A job of 80 patterns at the default 20000 reflections: its table of
// integrated-intensity texts (96 MB) reads blank and takes no memory until
// lines are written into it, when it is made and when the job tables are
// reset (it was filled with blanks both times, for jobs that may read no such
// line).
TEST_F(Work_Arrays, TextsOfManyPatternsTakeNoMemoryUntilWritten) {
  set_limits(10, 20000, 3, 5, 80);
  st::Allocate_Work_Arrays();
  const std::size_t bytes = 60u * 20000u * 80u;
  EXPECT_EQ(resident_pages(&st::extraSXinfo(1, 1), bytes), 0);
  st::extraSXinfo(20000, 80) = "twin 2";
  st::Reset_Global_State();
  EXPECT_EQ(resident_pages(&st::extraSXinfo(1, 1), bytes), 0);
  EXPECT_EQ(st::extraSXinfo(20000, 80), std::string(60, ' '));
  EXPECT_EQ(st::extraSXinfo(1, 1), std::string(60, ' '));
  st::extraSXinfo(7, 80) = "  domain B";
  EXPECT_EQ(st::extraSXinfo(7, 80), plat::fixed("  domain B", 60));
  EXPECT_EQ(st::extraSXinfo(7, 80).str(), plat::fixed("  domain B", 60));
}

TEST_F(Work_Arrays, DefaultLimitsAndRepeatedAllocation) {
  set_limits(st::DEFAULT_MAXPOINT, st::DEFAULT_MAXREFLX, st::DEFAULT_MAXPARAM,
             st::DEFAULT_MAXOVERL, 1);
  st::Allocated_Bytes = 0;
  st::Allocate_Work_Arrays();
  const std::int64_t once = st::Allocated_Bytes;
  // NAMPAR alone: 20 * 500.
  st::Allocated_Bytes = 0;
  st::Deallocate_Work_Arrays();
  st::MaxREFLX = st::MaxPOINT = st::MaxOVERL = 0;
  st::Allocate_Work_Arrays();
  // The ring keeps one slot: 3 * 4 + 4 * 500.
  EXPECT_EQ(st::Allocated_Bytes,
            10000 + 7 * 2000 + 500 + 5 * 2000 + 4 * 500 * 500 + 3 * 4 + 4 * 500 + 40 * 500 + 25);

  // A second allocation without a release replaces every array and counts twice.
  set_limits(st::DEFAULT_MAXPOINT, st::DEFAULT_MAXREFLX, st::DEFAULT_MAXPARAM,
             st::DEFAULT_MAXOVERL, 1);
  st::Allocated_Bytes = 0;
  st::Allocate_Work_Arrays();
  st::Allocate_Work_Arrays();
  EXPECT_EQ(st::Allocated_Bytes, 2 * once);
  EXPECT_EQ(st::KR.extent(1), 70000);
}

TEST_F(Work_Arrays, EmptyParameterArrays) {
  set_limits(10, 7, 0, 5, 1);
  st::Allocate_Work_Arrays();
  EXPECT_TRUE(st::NAMPAR.allocated());
  EXPECT_EQ(st::NAMPAR.size(), 0u);
  EXPECT_TRUE(st::RJAC.allocated());
  EXPECT_EQ(st::RJAC.size(), 0u);
  EXPECT_EQ(st::VALX.lbound(), 0);
  EXPECT_EQ(st::VALX.ubound(), 0);
  EXPECT_EQ(st::VALX.size(), 1u);
  // Negative limits count as 0.
  set_limits(-4, -1, -2, -3, 1);
  st::Allocate_Work_Arrays();
  EXPECT_EQ(st::Y.size(), 0u);
  EXPECT_EQ(st::REFS.size(), 0u);
  EXPECT_EQ(st::SVALX.size(), 1u);
}

TEST_F(Work_Arrays, ByteCountGoesPast32Bits) {
  // 2^31 - 100 bytes held before: the small job's 2763 bytes carry the count
  // past the 32-bit range, and the failure report shows it in full.
  st::Allocated_Bytes = std::int64_t{2147483647} - 100;
  st::Allocate_Work_Arrays();
  EXPECT_EQ(st::Allocated_Bytes, std::int64_t{2147483647} - 100 + kSmallJobBytes);
  EXPECT_EQ(st::Allocated_Bytes, 2147486310);
  test_support::clear_captured();
  EXPECT_THROW(st::Allocation_Failure("RJAC", 9876543210), test_support::Program_End);
  ASSERT_EQ(captured().lines.size(), 3u);
  EXPECT_EQ(captured().lines[1], " =>     Already allocated memory: 9876543210 bytes");
}

TEST_F(Work_Arrays, AnnealingArray) {
  st::Allocated_Bytes = 0;
  st::Allocate_Work_Arrays();
  st::Allocate_Annealing_Arrays();
  EXPECT_EQ(extents(st::Y, 2), (std::vector<long>{10, 2}));
  EXPECT_EQ(st::Allocated_Bytes, kSmallJobBytes - 40);

  // Every pattern of the job keeps its column.
  set_limits(10, 7, 3, 5, 3);
  st::Allocate_Work_Arrays();
  st::Allocated_Bytes = 1000;
  st::Allocate_Annealing_Arrays();
  EXPECT_EQ(extents(st::Y, 2), (std::vector<long>{10, 3}));
  EXPECT_EQ(st::Allocated_Bytes, 1000 - 120);
  st::Y(10, 3) = 1.5f;
  EXPECT_EQ(st::Y(10, 3), 1.5f);
}

TEST_F(Work_Arrays, AllocationFailure) {
  // Bytes counted before FF: 507 + R + 4R + 60R + 25 + 3*4R + 80R = 1631.
  st::Allocated_Bytes = 1234567 - 1631;
  st::detail::Failing_Array = "FF";
  int status = 0;
  try {
    st::Allocate_Work_Arrays();
    ADD_FAILURE() << "the allocation returned";
  } catch (const test_support::Program_End& e) {
    status = e.status;
  }
  EXPECT_NE(status, 0);
  EXPECT_EQ(captured().lines, (std::vector<std::string>{
                                  " => Error allocating FF",
                                  " =>     Already allocated memory:    1234567 bytes",
                                  " =>     Deallocation of memory and stop proceeds"}));
  // Everything was released.
  EXPECT_FALSE(st::NAMPAR.allocated());
  EXPECT_FALSE(st::Code_ph.allocated());
  EXPECT_FALSE(st::WGHT.allocated());
  EXPECT_FALSE(st::FF.allocated());
}

TEST_F(Work_Arrays, FailureReportWithTheBytesGiven) {
  st::Allocate_Work_Arrays();
  st::Allocated_Bytes = 55;
  EXPECT_THROW(st::Allocation_Failure("FF", 1234567), test_support::Program_End);
  EXPECT_EQ(captured().lines, (std::vector<std::string>{
                                  " => Error allocating FF",
                                  " =>     Already allocated memory:    1234567 bytes",
                                  " =>     Deallocation of memory and stop proceeds"}));
  EXPECT_FALSE(st::NAMPAR.allocated());
  EXPECT_FALSE(st::IWW.allocated());
  EXPECT_FALSE(st::WGHT.allocated());
  EXPECT_EQ(st::Allocated_Bytes, 55);  // the release keeps the count
}

TEST_F(Work_Arrays, FailureNames) {
  // PHASEN is reported under the name its report has always used.
  st::detail::Failing_Array = "FHASEN";
  EXPECT_THROW(st::Allocate_Work_Arrays(), test_support::Program_End);
  ASSERT_FALSE(captured().lines.empty());
  EXPECT_EQ(captured().lines[0], " => Error allocating FHASEN");

  test_support::clear_captured();
  st::detail::Failing_Array = "Y_SimAnneal";
  st::Allocate_Work_Arrays();
  st::Allocated_Bytes = 500;
  EXPECT_THROW(st::Allocate_Annealing_Arrays(), test_support::Program_End);
  EXPECT_EQ(captured().lines, (std::vector<std::string>{
                                  " => Error allocating Y_SimAnneal",
                                  " =>     Already allocated memory:        460 bytes",
                                  " =>     Deallocation of memory and stop proceeds"}));
  EXPECT_FALSE(st::TXV.allocated());
}

TEST_F(Work_Arrays, ReleaseIsSilentAndRepeatable) {
  st::Allocate_Work_Arrays();
  const std::int64_t bytes = st::Allocated_Bytes;
  st::Deallocate_Work_Arrays();
  st::Deallocate_Work_Arrays();
  EXPECT_FALSE(st::VALX.allocated());
  EXPECT_FALSE(st::IWW.allocated());
  EXPECT_EQ(st::Allocated_Bytes, bytes);
  EXPECT_TRUE(captured().lines.empty());
}

}  // namespace
