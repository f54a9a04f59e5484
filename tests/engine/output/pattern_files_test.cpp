// The pattern files: ".prf" in columns and tab-separated, the ".pl1"/".pl2"
// pairs, ".calc", the IGOR text file and the Grace project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/calc_file.h"
#include "engine/output/grace_project.h"
#include "engine/output/igor_text.h"
#include "engine/output/plot_pairs.h"
#include "engine/output/prf_columns.h"
#include "engine/output/prf_tabbed.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/phase_profile_tables.h"
#include "final_output_fixture.h"

namespace final_test {
namespace {

namespace out = engine::output;
using test_support::file_records;

// A packed identity: phase, kind, h, k, l.
// The engine's packing: phases 9 to 16 are stored negated with phase - 8.
int Packed(unsigned phase, unsigned kind, int h, int k, int l) {
  // Phase 16 becomes t = 8, and 8 << 27 is 2^30, which still fits a positive int. The sign is
  // therefore free to tell phases 9 to 16 from phases 1 to 8.
  const int t = phase > 8 ? static_cast<int>(phase) - 8 : static_cast<int>(phase);
  // Kind takes bits 24 to 26 and must stay below 8. Each index is stored plus 128 in its own byte,
  // so h, k and l must lie in -128 to 127 or they spill into the neighbouring field. For phase 1,
  // kind 0, (1 0 -1) the low bytes are 129, 128 and 127, giving 142704767.
  const int body = static_cast<int>((unsigned(t) << 27) | (kind << 24) | (unsigned(h + 128) << 16) |
                                    (unsigned(k + 128) << 8) | unsigned(l + 128));
  return phase > 8 ? -body : body;
}

// Empty cells between tabs are kept, so a cell's index is its column number. Nothing is returned
// for an empty cell after a final tab, because getline stops at the end of the text.
std::vector<std::string> Split_Tabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// Reading stops at the first field that is not a number, so a short result shows a line with text
// or stars in it. The callers that index the result rely on the line being wholly numeric up to
// that column.
std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// Fixture that fills the engine's global state by hand, so that each writer can be run without a
// refinement. A test calls resize first if it needs other dimensions, then points, then sets its
// own reflections, regions and flags, because the later steps overwrite what the earlier ones set.
class Pattern_Output : public Final_Job {
 protected:
  // New work arrays for points x reflections and the given pattern count.
  void resize(int points, int reflections, int patterns) {
    // The limits are set before the allocation and the names after the reset, which would
    // otherwise act on them. Anything a test has put in the state before calling resize has to be
    // set again.
    test_support::set_job_limits(points, reflections, 10, 10, patterns);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
    st::Data_File_Code(1) = plat::fixed("data1", st::FILE_CODE_LENGTH);
    st::Job_Title = plat::fixed("Test title", st::JOB_TITLE_LENGTH);
  }
  // n points of pattern p from start by step; Y 100 + i, YC 90 + i, BK 10.
  void points(int p, int n, float start, float step) {
    // The abscissa of point i is start + step * (i - 1), so 81 points from 9.0 by 0.05 end at
    // 13.0. Observed less calculated is 10 at every point, and the expected differences in the
    // tests build on that.
    st::N_Points(p) = n;
    st::Thmin(p) = start, st::Step(p) = step, st::Thmax(p) = start + step * (n - 1);
    // Marks the pattern as equally spaced. A test of unequal steps clears the flag after this
    // call, even when the abscissae stay the same.
    st::Const_Step_Flag(p) = 1;
    for (int i = 1; i <= n; ++i) {
      st::TXV(i, p) = start + step * (i - 1);
      st::Y(i, p) = 100.0f + i, st::YC(i, p) = 90.0f + i, st::BK(i, p) = 10.0f;
    }
  }
  void prf(std::string_view name) {
    // The ".prf" writers use unit 17 as already open, so this call has to precede them. After the
    // column and tabbed writers the test closes the unit before reading the file; the IGOR writer
    // closes it itself.
    io::open(17, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  }
};

// ---- Columns of eight ----------------------------------------------------------------

TEST_F(Pattern_Output, DecimalsByLargestIntensity) {
  // The pairs sit on both sides of the limits at 100 and 1000 and around 100000. In each case the
  // number fills seven characters: 99.9900, 100.000, 1000.00, 99999.0 and "100000.".
  for (auto [y, d] : std::vector<std::pair<double, int>>{{99.99, 4}, {100.0, 3}, {999.9, 3}, {1000.0, 2},
                                                          {99999.0, 1}, {100000.0, 0}})
    EXPECT_EQ(out::Profile_Decimals(y), d) << y;
}

// The same pattern is written twice, first as time of flight with four decimals and no regions or
// vectors, then as constant wavelength with three decimals, two regions and two propagation
// vectors. Comparing whole records pins the column widths, since neighbouring fields may touch
// without a blank.
TEST_F(Pattern_Output, ColumnsLayout) {
  st::N_Patterns = 1;
  points(1, 17, 10.0f, 0.5f);
  for (int i = 1; i <= 17; ++i) st::Y(i, 1) = static_cast<float>(i), st::YC(i, 1) = 0.5f * i;
  st::Y(17, 1) = 150.0f;  // too wide for F7.4
  // A title starting with COMM loses those four characters, which is why the expected head line
  // begins with a blank. The second title has no such prefix and is written from its first letter.
  st::Job_Title = plat::fixed("COMM first job", st::JOB_TITLE_LENGTH);
  st::Phase_Cell_Record(1).Edges = {5.0f, 6.0f, 7.0f};
  st::Phase_Cell_Record(1).Angles = {90.0f, 91.5f, 120.0f};
  st::Space_Group_Symbol(1) = plat::fixed("P 21/c", st::SPACE_GROUP_SYMBOL_LENGTH);
  st::Tsample(1) = 295.0f;
  // Eleven phases give eleven reflection counts followed by eleven vector counts, sixteen to a
  // record. The 2 of phase 10 is thus number 21 of the list and falls fifth in the second record.
  st::Nph = 11;
  for (int k = 1; k <= 11; ++k) st::Nrefl_Phase(k, 1) = k == 1 ? 3 : 0;
  st::Nvk(10) = 2;
  st::Kvec(1, 1, 10) = 0.5f, st::Kvec(3, 2, 10) = 0.25f;
  st::Wavelength(1, 1) = 1.54056f, st::Wavelength(2, 1) = 1.54439f;
  st::Uni(1) = 1;
  st::Pattern_Param(1, 1) = 1.5f, st::Zero_i(1) = 0.25f, st::Dtt1_Total(1) = 5000.0f, st::Dtt2_Total(1) = -1.5f;
  for (int j = 1; j <= 3; ++j)
    st::IREFS(j, 1) = Packed(1, 0, j, 0, -1), st::REFS(j, 2, 1) = 10.0f + j, st::IHKL(j, 1) = j - 1;
  st::IREFS(3, 1) = Packed(16, 0, 0, 0, 0);  // the top bit set
  prf("job.prf");
  // The decimals follow the largest intensity passed in, not the array: 99.99 gives four, although
  // point 17 holds 150. The second argument is the number of vectors; with 0 neither vectors nor
  // satellite codes are written.
  out::Write_Prf_Columns(1, 0, 3, 0.05f, 99.99f);
  io::close(17);
  auto r = file_records("job.prf");
  // Six head records, three for the 17 observed values, three for the calculated ones, one each
  // for the identities and positions, and the region count 0.
  ASSERT_EQ(r.size(), 15u);
  EXPECT_EQ(r[0], " first job    CELL:    5.00000   6.00000   7.00000   90.0000   91.5000  120.0000   SPGR: P 21/c" +
                      std::string(17, ' ') + "TEMP:    295.00");
  EXPECT_EQ(r[1], "3111   1.0000   0.0500");
  EXPECT_EQ(r[2], "  18.000  10.000 0.50000       8       1");
  // For time of flight the zero is the sum 1.5 + 0.25 = 1.75, followed by the two Dtt values.
  // 5000.00000 fills its ten columns and so runs into the number before it.
  EXPECT_EQ(r[3], " 11     17   1.54056   1.54439   1.750005000.00000  -1.50000");
  EXPECT_EQ(r[4], "    3    0    0    0    0    0    0    0    0    0    0    0    0    0    0    0");
  EXPECT_EQ(r[5], "    0    0    0    0    2    0");
  EXPECT_EQ(r[6], " 1.0000  2.0000  3.0000  4.0000  5.0000  6.0000  7.0000  8.0000");
  EXPECT_EQ(r[8], "*******");  // too wide
  EXPECT_EQ(r[11], " 8.5000");
  EXPECT_EQ(r[12], " 142704767 1427703032155905152");
  // Three unsigned numbers of ten columns. Phase 16 is stored negated but written with its full
  // phase number: 16 << 27 sets the top bit, and with 128 in each index byte the result is
  // 2155905152, beyond the range of a signed int.
  EXPECT_EQ(r[13], "  11.000  12.000  13.000");
  EXPECT_EQ(r[14], "       0");

  // Constant wavelength, 100.0 (three decimals), regions and vectors.
  st::Uni(1) = 0;
  // With constant wavelength the record holds the first three pattern parameters instead, and the
  // 0.25 in Zero_i no longer enters: the zero is 1.5, not 1.75.
  st::Pattern_Param(2, 1) = 0.1f, st::Pattern_Param(3, 1) = -0.2f;
  st::Nex(1) = 2;
  st::Excl_Low(1, 1) = 0.0f, st::Excl_High(1, 1) = 5.0f, st::Excl_Low(2, 1) = 150.0f, st::Excl_High(2, 1) = 180.0f;
  st::Job_Title = plat::fixed("Plain title", st::JOB_TITLE_LENGTH);
  prf("job.prf");
  out::Write_Prf_Columns(1, 2, 3, 0.05f, 100.0f);
  io::close(17);
  r = file_records("job.prf");
  // The fourteen records up to the positions stay as before; the region count, two regions, two
  // vectors and the line of satellite codes make twenty.
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[0].substr(0, 21), "Plain title    CELL: ");
  EXPECT_EQ(r[3], " 11     17   1.54056   1.54439   1.50000   0.10000  -0.20000");
  EXPECT_EQ(r[6].substr(0, 16), "  1.000   2.000 ");
  // With three decimals 150.000 takes exactly seven characters, so the value that gave stars above
  // is now readable.
  EXPECT_EQ(r[8], "150.000");
  EXPECT_EQ(r[14], "       2");
  EXPECT_EQ(r[15], "    0.00    5.00");
  EXPECT_EQ(r[16], "  150.00  180.00");
  EXPECT_EQ(r[17], "   0.50000   0.00000   0.00000");
  EXPECT_EQ(r[18], "   0.00000   0.00000   0.25000");
  EXPECT_EQ(r[19], "  0  1  2");
}

// ---- Tab-separated ------------------------------------------------------------------------

TEST_F(Pattern_Output, TabbedScaleAndLayoutA) {
  // Phase 2 has no reflections on purpose: it still takes its place in the column of tick marks,
  // so phase 3 lands two steps down at -2 * 15625 = -31250 rather than one.
  st::N_Patterns = 1;
  points(1, 3, 10.0f, 0.5f);
  st::Nph = 3;
  st::Nrefl_Phase(1, 1) = 1, st::Nrefl_Phase(3, 1) = 1;
  st::IREFS(1, 1) = Packed(1, 2, 1, -2, 3), st::REFS(1, 2, 1) = 10.2f;
  st::IREFS(2, 1) = Packed(3, 1, 0, 0, 4), st::REFS(2, 2, 1) = 11.0f, st::IHKL(2, 1) = 1;
  st::Prf(1) = 3;
  st::Nex(1) = 1, st::Excl_Low(1, 1) = 10.5f, st::Excl_High(1, 1) = 10.7f;  // point 2 on the limit
  // The zero shift applies to both phases, 10.2 + 0.1 = 10.3 for the first. Slot 95 adds 0.05 for
  // phase 3 alone, giving 11.0 + 0.1 + 0.05 = 11.15.
  st::Pattern_Param(1, 1) = 0.1f;
  st::Phase_Param(3, 95, 1) = 0.05f;
  // Point 1 carries the large values. Its scaled background is 400, and less the offset of 100
  // this gives the 300 expected below.
  st::Y(1, 1) = 2.5e6f, st::YC(1, 1) = 2.4e6f, st::BK(1, 1) = 4000.0f;
  prf("job.prf");
  out::Write_Prf_Tabbed(1, 2, 0, 4000.0f, 2.5e6f);
  io::close(17);
  const auto r = file_records("job.prf");
  // Four lines up to the region, the column heads, three points and then two reflections, each on
  // a line of its own after the points.
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[2], "     1     0     1     0     0     0     1");
  EXPECT_EQ(r[3], "      10.50000      10.70000");
  EXPECT_EQ(r[4], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
  // s = 0.1, m = 2.5E5, d = 0, T = 15625, background offset 100.
  auto c = Split_Tabs(r[5]);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0], "     10.0000");
  EXPECT_EQ(c[1], " 250000.");
  EXPECT_EQ(c[2], " 240000.");
  EXPECT_EQ(c[3], " -52500.");  // 10000 - 62500
  EXPECT_EQ(c[4], "    300.");
  // Without the region the scaled difference of 1 would be added and the cell would read -62499,
  // so the exact value shows that a point on the limit counts as excluded.
  c = Split_Tabs(r[6]);  // inside the region: exactly -m/4
  EXPECT_EQ(c[3], " -62500.");
  // Phase 1 at the zero-corrected position, phase 3 two tick steps down.
  EXPECT_EQ(r[8], "     10.3000\t        \t        \t        \t        \t       0\t(  1 -2  3)\t  0  2");
  // The cosine term is multiplied by zero, so the expected position is simply 11.15 whatever the
  // angle.
  const float rad = 11.0f / 57.2958f;
  EXPECT_EQ(r[9], plat::fio::format("(F12.4)", {11.0f + 0.15f + 0.0f * std::cos(rad / 2)}) +
                      "\t        \t        \t        \t        \t  -31250\t(  0  0  4)\t  1  1");
}

// A negative Prf asks for the reflections beside the points. With 2500 reflections against 2000
// points the writer falls back to listing them afterwards and turns Prf to 3; with 99 against 100
// it keeps -3. The width of the count fields also differs between the two layouts.
TEST_F(Pattern_Output, TabbedLayoutChoice) {
  resize(2000, 2500, 1);
  points(1, 2000, 10.0f, 0.01f);
  st::Nph = 1;
  st::Nrefl_Phase(1, 1) = 2500;
  // All reflections may share one position because this test looks at line counts and cells, not
  // at the marks.
  for (int j = 1; j <= 2500; ++j) st::IREFS(j, 1) = Packed(1, 0, 1, 1, 1), st::REFS(j, 2, 1) = 12.0f;
  st::Prf(1) = -3;
  prf("job.prf");
  out::Write_Prf_Tabbed(1, 2500, 0, 10.0f, 500.0f);
  io::close(17);
  EXPECT_EQ(st::Prf(1), 3);
  auto r = file_records("job.prf");
  ASSERT_EQ(r.size(), 4u + 2000u + 2500u);
  EXPECT_EQ(r[2], "  2500     0     0");

  // Layout B: 99 reflections beside 100 points, then one short line.
  st::N_Points(1) = 100;
  // Prf has to be set to -3 again here, since the first call changed it to 3.
  st::Nrefl_Phase(1, 1) = 99;
  st::Prf(1) = -3;
  prf("job.prf");
  out::Write_Prf_Tabbed(1, 99, 0, 10.0f, 500.0f);
  io::close(17);
  EXPECT_EQ(st::Prf(1), -3);
  r = file_records("job.prf");
  ASSERT_EQ(r.size(), 4u + 100u);
  EXPECT_EQ(r[2], "   99    0    0");
  EXPECT_EQ(r[3], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tBragg\tPosr\t(hkl)\tK");
  // Reflection 99 shares the line of point 99 and fills nine cells. Point 100 has no reflection
  // left, so its line ends after the five profile cells.
  EXPECT_EQ(Split_Tabs(r[4 + 98]).size(), 9u);
  EXPECT_EQ(Split_Tabs(r[4 + 99]).size(), 5u);
  // 500: three decimals.
  EXPECT_EQ(Split_Tabs(r[4])[1], " 101.000");
}

TEST_F(Pattern_Output, TabbedPositionsByAbscissaKind) {
  st::N_Patterns = 1;
  points(1, 1, 1000.0f, 1.0f);
  st::Nph = 1, st::Nrefl_Phase(1, 1) = 1;
  st::IREFS(1, 1) = Packed(1, 0, 1, 0, 0), st::REFS(1, 2, 1) = 5000.0f, st::REFS(1, 4, 1) = 2.0f;
  st::Pattern_Param(1, 1) = 3.0f, st::Zero_i(1) = 1.0f, st::Dtt2_Total(1) = 0.5f;
  st::Prf(1) = 3;
  // Here head is the expected title of the first column and x the expected position of the mark.
  struct Case {
    int uni, npr;
    const char* head;
    float x;
  };
  for (const Case& c : {Case{1, 10, " T.O.F.", 5000.0f}, Case{1, 9, " T.O.F.", 5006.0f},
                        Case{2, 0, " Energy", 5003.125f}}) {
    st::Uni(1) = c.uni, st::Npr(1) = c.npr;
    prf("job.prf");
    out::Write_Prf_Tabbed(1, 1, 0, 0.0f, 50.0f);
    io::close(17);
    const auto r = file_records("job.prf");
    // Four head lines, one point and one reflection, so the mark is always r[5].
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[3].substr(0, 8), std::string(c.head) + "\t");
    EXPECT_EQ(r[5].substr(0, 12), plat::fio::format("(F12.4)", {c.x})) << c.uni << " " << c.npr;
  }
}

// ---- Plot pairs ------------------------------------------------------------------------------

TEST_F(Pattern_Output, PlotPairVariant4) {
  // Twelve patterns are allocated so that number 12 exists and the file names carry its suffix.
  resize(100, 10, 12);
  st::Job_Code = plat::fixed("abc", st::FILE_CODE_LENGTH);
  points(12, 81, 9.0f, 0.05f);  // 9.00 to 13.00
  st::Nex(12) = 1, st::Excl_Low(1, 12) = 10.0f, st::Excl_High(1, 12) = 12.0f;
  st::Nph = 2;
  // Three of the four marks lie inside the region from 10 to 12, and 9.5 alone lies outside it.
  const float pos[] = {11.0f, 10.05f, 10.15f, 9.5f};
  // Heights 10 - v / 140000000: 10 below 140000000, 8 for 280000000.
  const int identity[] = {100000000, 100000000, 100000000, 280000000};
  // The identities are plain numbers chosen for the height formula, not packed with Packed.
  // Integer division gives 280000000 / 140000000 = 2 and hence height 8.
  for (int j = 1; j <= 4; ++j) st::IREFS(j, 12) = identity[j - 1], st::REFS(j, 2, 12) = pos[j - 1];
  out::Write_Plot_Pl_Option4(12, 4, 10.0f, 181.0f);
  // The engine's profiles keep their values.
  EXPECT_EQ(st::Y(41, 12), 141.0f);
  // Point 41 lies at 11.0, inside the region. The file shows zero there while the array must still
  // hold 100 + 41 = 141.
  const auto r1 = file_records("abc_12.pl1");
  std::vector<std::vector<double>> v;
  for (const auto& line : r1) v.push_back(Numbers(line));
  // Find the point 9.95 and 12.0: each is followed by its zero line.
  auto line_of = [&](double x) {
    // The test for a nonzero observed value picks the real point and skips the added zero line at
    // the same abscissa. A miss returns v.size(), which the assertion on a + 1 turns into a
    // failure before anything is indexed.
    for (std::size_t i = 0; i < v.size(); ++i)
      if (std::abs(v[i][0] - x) < 1e-4 && v[i][1] != 0.0) return i;
    return v.size();
  };
  const std::size_t a = line_of(9.95);
  ASSERT_LT(a + 1, v.size());
  EXPECT_NEAR(v[a + 1][0], 9.95, 1e-4);
  EXPECT_EQ(v[a + 1][1], 0.0);
  // The loop does not stop at the first match, so b is the last line at 12.0. The line after it
  // must then be the zero line added at 12.05, ahead of the real point there.
  std::size_t b = v.size();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::abs(v[i][0] - 12.0) < 1e-4) b = i;
  ASSERT_LT(b + 1, v.size());
  EXPECT_EQ(v[b][1], 0.0);  // inside the region, written as zero
  EXPECT_NEAR(v[b + 1][0], 12.05, 1e-4);
  EXPECT_EQ(v[b + 1][3], 0.0);
  for (const auto& row : v) {
    ASSERT_EQ(row.size(), 4u);
    if (row[0] > 10.0 - 1e-4 && row[0] < 12.0 + 1e-4) {
      EXPECT_EQ(row[1], 0.0) << row[0];
    }
  }
  // The marks of 11.0, 10.05 and 10.15 lie in the region, as the points
  // there: only the one at 9.5 is written.
  const auto r2 = file_records("abc_12.pl2");
  // The mark at 9.5 has height 8, so the identity of 280000000 is the one that came through.
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_NEAR(Numbers(r2[0])[0], 9.5, 1e-4);
  EXPECT_EQ(Numbers(r2[0])[1], 8.0);
  EXPECT_NEAR(Numbers(r2[0])[2], 0.8, 1e-6);
  // A flat pattern writes nothing.
  std::remove("abc_12.pl1");
  // Lowest and highest intensity are equal here. The earlier file was removed first, so its
  // absence shows that this call created none.
  out::Write_Plot_Pl_Option4(12, 4, 10.0f, 10.0f);
  EXPECT_FALSE(exists("abc_12.pl1"));
}

// The plot files leave out the points the refinement leaves out: exactly
// those with low <= x <= high, for equal and unequal steps, and the profile
// drops to zero once before each region and rises once after it.
TEST_F(Pattern_Output, PlotPairsExcludeThePointsOfTheFit) {
  // In each case first and last are the outermost points that satisfy low <= x <= high, not the
  // limits themselves.
  struct Case {
    const char* what;
    float step, low, high;
    int const_step;
    float first, last;  // the first and last excluded abscissae, by hand
  };
  const Case cases[] = {
      // Limits between points: the nearest point (10.00, 11.00 + 0.02) is
      // outside the region.
      {"step 0.02, limits between points", 0.02f, 10.011f, 11.009f, 1, 10.02f, 11.00f},
      {"the same, unequal-step layout", 0.02f, 10.011f, 11.009f, 0, 10.02f, 11.00f},
      {"limits on points", 0.05f, 10.0f, 12.0f, 1, 10.0f, 12.0f},
      {"the same, unequal-step layout", 0.05f, 10.0f, 12.0f, 0, 10.0f, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resize(300, 10, 1);
    st::N_Patterns = 1;
    st::Job_Code = plat::fixed("abc", st::FILE_CODE_LENGTH);
    // Gives 201 points for step 0.02 and 81 for 0.05, both within the 300 allocated. Rounding
    // guards against a float quotient just below the whole number, which truncation would turn
    // into one point too few.
    const int n = static_cast<int>(std::lround(4.0f / c.step)) + 1;  // 9 to 13
    points(1, n, 9.0f, c.step);
    // Must follow points, which sets the flag to 1. The abscissae are the same either way, so both
    // layouts have to exclude the same points.
    st::Const_Step_Flag(1) = c.const_step;
    st::Nex(1) = 1, st::Excl_Low(1, 1) = c.low, st::Excl_High(1, 1) = c.high;
    // The margin of 0.001 is far below either step and absorbs the rounding of the printed
    // abscissae.
    auto inside = [&](double x) { return x > c.first - 1e-3 && x < c.last + 1e-3; };

    out::Write_Plot_Pl_Option4(1, 0, 10.0f, 200.0f);
    std::vector<std::vector<double>> v;
    for (const auto& line : file_records("abc.pl1")) v.push_back(Numbers(line));
    // One line per point plus the two added zero lines, one on each side of the region.
    ASSERT_EQ(v.size(), static_cast<std::size_t>(n) + 2);
    // Equal neighbours are allowed because an added line repeats the abscissa of the point it
    // belongs to.
    for (std::size_t k = 1; k < v.size(); ++k) EXPECT_LE(v[k - 1][0], v[k][0]) << k;
    // A zero line at the abscissa of a point outside the region is an
    // added one; the others are the points of the region.
    std::vector<double> zero_x, extra_x;
    // A zero line counts as added when a neighbouring line has the same abscissa; a point of the
    // region stands alone at its abscissa.
    for (std::size_t k = 0; k < v.size(); ++k) {
      const auto& row = v[k];
      const bool twice = (k > 0 && v[k - 1][0] == row[0]) || (k + 1 < v.size() && v[k + 1][0] == row[0]);
      if (row[1] != 0.0) {
        EXPECT_FALSE(inside(row[0])) << row[0];
      } else if (twice) {
        extra_x.push_back(row[0]);
        EXPECT_EQ(row[2], 0.0);
        EXPECT_EQ(row[3], 0.0);
      } else {
        zero_x.push_back(row[0]);
      }
    }
    // Has to stop the test here, because front and back of an empty vector are undefined.
    ASSERT_FALSE(zero_x.empty());
    EXPECT_NEAR(zero_x.front(), c.first, 1e-4);
    EXPECT_NEAR(zero_x.back(), c.last, 1e-4);
    for (double x : zero_x) EXPECT_TRUE(inside(x)) << x;
    ASSERT_EQ(extra_x.size(), 2u);
    // The drop and the rise sit at the last point before the region and the first one after it:
    // 10.00 and 11.02 for the limits between points, 9.95 and 12.05 for those on points.
    EXPECT_NEAR(extra_x[0], c.first - c.step, 1e-4);
    EXPECT_NEAR(extra_x[1], c.last + c.step, 1e-4);

    // Variants 5 and 6 show no difference at the same points.
    for (auto* write : {&out::Write_Plot_Pl_Option5, &out::Write_Plot_Pl_Option6}) {
      // Both writers replace "abc.pl1", so the file read next belongs to the call just made. These
      // variants add no lines, and the count is n.
      write(1, 0, 40.0f, 200.0f);
      const auto r1 = file_records("abc.pl1");
      ASSERT_EQ(r1.size(), static_cast<std::size_t>(n));
      for (const auto& line : r1) {
        const auto row = Numbers(line);
        // The difference 10 less Ymax / 4 outside the region, 0 less it inside.
        EXPECT_NEAR(row[3], inside(row[0]) ? -50.0 : -40.0, 1e-3) << row[0];
      }
    }
  }
}

// Variant 5 works in whole numbers and variant 6 in reals, which shows in the offsets. A quarter
// of 41 is 10 in the first and 10.25 in the second, so the background of 10 becomes 0 or -0.25.
// The mark of phase 3 is -2 * 62 = -124 or -2 * 62.5 = -125.
TEST_F(Pattern_Output, PlotPairVariants5And6) {
  st::N_Patterns = 1;
  st::Job_Code = plat::fixed("abc", st::FILE_CODE_LENGTH);
  points(1, 3, 10.0f, 1.0f);
  st::Nex(1) = 1, st::Excl_Low(1, 1) = 11.0f, st::Excl_High(1, 1) = 11.5f;  // point 2 on the limit
  st::Nph = 3;
  st::IREFS(1, 1) = Packed(3, 0, 1, -1, 2), st::REFS(1, 2, 1) = 20.0f, st::IHKL(1, 1) = 2;
  st::Pattern_Param(1, 1) = 0.1f;
  out::Write_Plot_Pl_Option5(1, 1, 41.0f, 1000.0f);
  auto r1 = file_records("abc.pl1"), r2 = file_records("abc.pl2");
  ASSERT_EQ(r1.size(), 3u);
  // A = 250, B = 10: (101 - 91) - 250 and 10 - 10.
  EXPECT_EQ(r1[0], "       10.0000      101       91     -240        0");
  // The difference of point 2 would be -240 like that of point 1; being on the lower limit of the
  // region it is -250.
  EXPECT_EQ(r1[1], "       11.0000      102       92     -250        0");
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0], plat::fio::format("(F14.4)", {20.1f + 0.0f}) + "    -124 (  1 -1  2)   2");

  out::Write_Plot_Pl_Option6(1, 1, 41.0f, 1000.0f);
  r1 = file_records("abc.pl1"), r2 = file_records("abc.pl2");
  EXPECT_EQ(r1[1], "       11.0000      102.0000       92.0000     -250.0000       -0.2500");
  EXPECT_EQ(r1[2], "       12.0000      103.0000       93.0000     -240.0000       -0.2500");
  EXPECT_EQ(r2[0].substr(14), "    -125 (  1 -1  2)   2");
}

// ---- Calculated pattern -------------------------------------------------------------------------

TEST_F(Pattern_Output, CalcFile) {
  // The 1001 points run from 10 to 30, so a plot from 20 starts at point 501, whose calculated
  // value is 90 + 501 = 591. The 501 values at eight to a line make 62 full lines and one of five.
  resize(1100, 10, 1);
  points(1, 1001, 10.0f, 0.02f);
  st::Plot_Low(1) = 20.0f, st::Plot_High(1) = 30.0f;
  st::Tsample(1) = 300.0f;
  out::Write_Calc_Xydata(1, 250000.0f);
  auto r = file_records("data1.calc");
  ASSERT_EQ(r.size(), 3u + 63u);
  EXPECT_EQ(r[0], "! Calculated Pattern for data1");
  EXPECT_EQ(r[1], "! TITLE: Test title");
  EXPECT_EQ(r[2], "      20.000000       0.020000      30.000000   TSAMP    300.000");
  // Points 501 to 1001, nine characters and a blank each.
  EXPECT_EQ(r[3].substr(0, 20), "     591.      592. ");
  EXPECT_EQ(r[65], "    1087.     1088.     1089.     1090.     1091.");

  // A range beyond the measured points stops at the last point.
  st::Plot_High(1) = 40.0f;
  out::Write_Calc_Xydata(1, 25000.0f);
  r = file_records("data1.calc");
  ASSERT_EQ(r.size(), 3u + 63u);
  // The largest intensity of 25000 now allows one decimal where 250000 allowed none. The last
  // value is still that of point 1001.
  EXPECT_EQ(r[65], " 1087.0  1088.0  1089.0  1090.0  1091.0");

  // Unequal steps: the XYDATA form, limits by bisection.
  st::Const_Step_Flag(1) = 0;
  // Both limits fall between points and each goes to the point below: 10.05 to 10.04 and 10.11 to
  // 10.10. That makes points 3 to 6, four lines after the six head lines.
  st::Plot_Low(1) = 10.05f, st::Plot_High(1) = 10.11f;
  out::Write_Calc_Xydata(1, 250.0f);
  r = file_records("data1.calc");
  ASSERT_EQ(r.size(), 6u + 4u);
  EXPECT_EQ(r[0], "XYDATA");
  EXPECT_EQ(r[1], "! Calculated pattern for data  file: data1");
  EXPECT_EQ(r[2], "! Calculated pattern using PCR file: job");
  EXPECT_EQ(r[5], "TEMP     300.000");
  EXPECT_EQ(r[6], "       10.0400       93.0000");
  EXPECT_EQ(r[9], "       10.1000       96.0000");
}

// ---- IGOR text ---------------------------------------------------------------------------------

TEST_F(Pattern_Output, IgorText) {
  st::N_Patterns = 1;
  points(1, 3, 10.0f, 1.0f);
  st::Y(2, 1) = 3000.0f, st::YC(2, 1) = 2950.0f;
  // If this point were counted, the maximum would be 9000 instead of 3000 and all the offsets
  // below would change.
  st::TXV(3, 1) = 50.0f, st::Y(3, 1) = 9000.0f;  // beyond Thmax: not counted
  st::Thmax(1) = 20.0f;
  st::Nph = 3;
  st::Phase_Name(1) = plat::fixed("A phase with a name longer than thirty", st::PHASE_NAME_LENGTH);
  st::Phase_Name(2) = plat::fixed("B", st::PHASE_NAME_LENGTH);
  st::Phase_Name(3) = plat::fixed("C", st::PHASE_NAME_LENGTH);
  st::IREFS(1, 1) = Packed(2, 0, 1, 0, 0), st::REFS(1, 2, 1) = 15.0f;
  st::Pattern_Param(1, 1) = 0.5f;
  // The region begins below the first point; its bar is expected to start at 10.00, not at 5.00.
  st::Nex(1) = 1, st::Excl_Low(1, 1) = 5.0f, st::Excl_High(1, 1) = 12.0f;
  st::Job(1) = 0;
  st::Pattern_Fit_Statistics(1).Chi2 = 1.234f;
  prf("job.prf");
  out::Write_Igor_Text(1, 1, 3, 3);
  // The writer itself has closed the unit, so no io::close follows here, unlike in the other
  // ".prf" tests.
  EXPECT_FALSE(io::is_connected(17));
  const auto r = file_records("job.prf");
  // Looks for a whole line anywhere in the file, so these checks fix the text of a line but not
  // its place.
  auto has = [&](const std::string& line) { return std::find(r.begin(), r.end(), line) != r.end(); };
  EXPECT_EQ(r[0], "IGOR");
  EXPECT_EQ(r[1], "WAVES     TwoTheta,       Iobs,   Icalc,  Diff");
  EXPECT_EQ(r[4], "      11.000     3000.00     2950.00       50.00");
  // M = 3000: h = 100, g = 25; marks at -100, offsets -125 and -250, bars at -350.
  EXPECT_TRUE(has("WAVES     Phase2, tik2"));
  // The mark stands at 15.0 plus the zero shift of 0.5.
  EXPECT_TRUE(has("      15.500       -100"));
  EXPECT_TRUE(has("WAVES Excrg1, excl1"));
  EXPECT_TRUE(has("       10.00       -350"));
  EXPECT_TRUE(has("       12.00       -350"));
  EXPECT_TRUE(has("X Modify offset(tik2)={0,  -125}"));
  EXPECT_TRUE(has("X Modify offset(tik3)={0,  -250}"));
  // Difference offset: -(50 + 3 * 125).
  EXPECT_TRUE(has("X Modify offset(Diff)={0,   -425}"));
  EXPECT_TRUE(has("X SetAxis bottom    10.00,    20.00"));
  EXPECT_TRUE(has("X Label bottom \"\\Z142-Theta (in degrees)\""));
  // The text box holds the date of the run, so only its start and its end can be compared. The
  // first phase name is cut to thirty characters and Chi2 is rounded to two decimals.
  bool box = false;
  for (const auto& line : r)
    if (line.rfind("X TextBox /F=2/S=3/A=RT \"Files: job\\rDate of fit: \\Z09 ", 0) == 0) {
      box = true;
      EXPECT_NE(line.find("\\Z12\\rA phase with a name longer tha\\rB\\rC\\rChi2 =    1.23\""), std::string::npos) << line;
    }
  EXPECT_TRUE(box);
  EXPECT_EQ(r.back(), "X Beep");

  // A calculation with Poisson noise, time of flight.
  st::Job(1) = -2;
  st::Dum = 1;
  // The first call closed unit 17, so it has to be opened again.
  prf("job.prf");
  out::Write_Igor_Text(1, 1, 3, 3);
  const auto c = file_records("job.prf");
  EXPECT_EQ(c[1], "WAVES     TOF,       Icalc");
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.rfind("X SetAxis", 0) == 0; }), 0);
  EXPECT_NE(std::find(c.begin(), c.end(), "X Display Icalc vs TwoTheta"), c.end());
  bool noise = false;
  for (const auto& line : c) noise = noise || line.find("\\Z12\\rRandomized with Poisson noise\\r") != std::string::npos;
  EXPECT_TRUE(noise);
}

// ---- Grace project --------------------------------------------------------------------------------

TEST_F(Pattern_Output, GraceTicksAndNames) {
  EXPECT_EQ(out::Grace_X_Tick(1, 20000.0f), 4000);
  EXPECT_EQ(out::Grace_X_Tick(1, 4000.0f), 500);
  EXPECT_EQ(out::Grace_X_Tick(0, 150.0f), 10);
  // A highest value of 1000 gives steps of 1000, while 999 drops to 200.
  EXPECT_EQ(out::Grace_Y_Tick(1000.0f, 1250.0f), 1000);
  EXPECT_EQ(out::Grace_Y_Tick(999.0f, 1249.0f), 200);
  // Very large or infinite input has to end at the largest step, 1000000, because converting an
  // infinite float to an int is undefined.
  EXPECT_EQ(out::Grace_Y_Tick(1.0e30f, std::numeric_limits<float>::infinity()), 1000000);
  EXPECT_EQ(out::Grace_Y_Tick(3.0e38f, 3.0e38f), 1000000);

  // Pattern 12 of a job of several patterns; the file cannot be written.
  resize(10, 10, 12);
  points(12, 2, 10.0f, 1.0f);
  out::Write_Grace_Project(12, 0, 200.0f, 2);
  EXPECT_TRUE(exists("job_12.agr"));
  // A directory with the name of the project file makes the opening fail. With N_Patterns at 1 the
  // name has no suffix, so the writer meets exactly this directory.
  std::filesystem::create_directory("job.agr");
  st::N_Patterns = 1;
  points(1, 2, 10.0f, 1.0f);
  EXPECT_THROW(out::Write_Grace_Project(1, 0, 200.0f, 2), test_support::Program_End);
  // The list must hold an entry before back may be called.
  ASSERT_FALSE(stops().empty());
  EXPECT_EQ(stops().back(), " => Error opening file: job.agr Unit:98");
}

}  // namespace
}  // namespace final_test
