// The profile-points file of the annealing search.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/state/job_tables.h"
#include "pcr_fixture.h"

namespace {

using namespace pcr_test;

class Spr_File : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    st::MaxREFLX = 20000;
    st::Num_Ref = 150;
    plat::assign(st::Spr_File_Name(1), "points");
  }
  // A point line and its contribution lines (eight per line after 24 columns).
  static std::string point(int n, int r1, int r2, float yobs, float sigma2) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%6d%6d%6d%6d%12.2f%12.2f%12.2f%12.2f%12.4f%12.4f%12.4f\n", n, n,
                  r1, r2, yobs, sigma2, yobs - 1.0f, 5.0f, 10.0f + n, 0.0f, 0.0f);
    std::string out = buf;
    for (int first = r1; first <= r2; first += 8) {
      out += std::string(24, ' ');
      for (int r = first; r <= std::min(first + 7, r2); ++r) {
        std::snprintf(buf, sizeof buf, "%12.4f", 0.5f * r);
        out += buf;
      }
      out += "\n";
    }
    return out;
  }
  static std::string head(int npoi, int neff) {
    return "! Npoi  Neff x-unit\n  " + std::to_string(npoi) + "  " + std::to_string(neff) +
           "  0\n!    N   (i)  NRef1  NRef2   yobs(i) ...\n!   jLPC_x_Omega(i) ...\n";
  }
};

TEST_F(Spr_File, PointsWithTheirContributions) {
  put("points.spr", head(3, 160) + point(1, 3, 5, 100.0f, 4.0f) + point(2, 1, 17, 200.0f, 8.0f) +
                        point(3, 140, 151, 300.0f, 9.0f) + point(4, 1, 1, 400.0f, 1.0f));
  engine::pcr::Read_Spr_File(1);
  ASSERT_EQ(qs::Input_Error_Code, 0) << testing::PrintToString(errors());
  // The third point reaches reflection 151 > Num_Ref 150: two points are kept.
  EXPECT_EQ(st::Spr_N_Points, 2);
  ASSERT_EQ(st::Spr_Points.size(), 3u);
  const auto& a = st::Spr_Points[0];
  EXPECT_EQ(a.N_Contrib, 3);
  EXPECT_EQ(a.First_Rev, 19998);
  EXPECT_EQ(a.Last_Rev, 19996);
  EXPECT_FLOAT_EQ(a.Yobs, 100.0f);
  EXPECT_FLOAT_EQ(a.Ycal, 99.0f);
  EXPECT_FLOAT_EQ(a.X, 11.0f);
  EXPECT_EQ(a.Contributions, (std::vector<float>{1.5f, 2.0f, 2.5f}));
  const auto& b = st::Spr_Points[1];
  ASSERT_EQ(b.N_Contrib, 17);  // lines of 8, 8 and 1
  EXPECT_FLOAT_EQ(b.Contributions[8], 4.5f);
  EXPECT_FLOAT_EQ(b.Contributions[16], 8.5f);
  EXPECT_FLOAT_EQ(st::Spr_Sum_Yobs, 300.0f);
  // The variance sum includes the point that stopped the reading, over Npoi.
  EXPECT_FLOAT_EQ(st::Spr_Mean_Sigma2, 7.0f);
  EXPECT_EQ(st::Num_Ref, 150);
}

TEST_F(Spr_File, NumberOfReflectionsFromTheFileAndNamesWithADot) {
  st::Num_Ref = 0;
  plat::assign(st::Spr_File_Name(1), "pts.dat");
  put("pts.dat", head(1, 20) + point(1, 1, 2, 50.0f, 2.0f));
  engine::pcr::Read_Spr_File(1);
  ASSERT_EQ(qs::Input_Error_Code, 0) << testing::PrintToString(errors());
  EXPECT_EQ(st::Num_Ref, 20);
  EXPECT_EQ(st::Spr_N_Points, 1);
}

// Each fault is one line naming the file, the line (with the column where
// it is known) and the text.
TEST_F(Spr_File, Faults) {
  const std::string ERR = " Error in the profile intensity file points.spr";
  const std::string END = " The profile intensity file points.spr ends after line ";
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {" Error reading the profile intensity file: points.spr"}},  // no file
      {head(0, 10), {ERR + " (line 2): '0  10  0': the file holds no point"}},
      {"! Npoi  Neff x-unit\n  5\n", {ERR + " (line 2): '5': the number of points and reflections does not read"}},
      {head(2, 10) + point(1, 1, 2, 50.0f, 2.0f) + "   2  2  x\n",
       {" Unreadable point line in the profile intensity file points.spr (line 7, column 10): 'x'"}},
      // A value beyond single precision is refused with its column.
      {head(1, 10) + "   1   1   1   2   1e39  1.0  4.0  1.0  10.0\n",
       {" Non-finite value in the profile intensity file points.spr (line 5, column 20): '1e39'"}},
      // A contribution that does not read: its column in the line.
      {head(1, 10) + "   1   1   1   2   5.0  1.0  4.0  1.0  10.0\n" + std::string(24, ' ') + "      0.5000      1.0e9x\n",
       {" Unreadable contribution in the profile intensity file points.spr (line 6, column 43): '1.0e9x'"}},
      {head(1, 10) + "   1   1   1   9   5.0  1.0  4.0  1.0  10.0\n" + std::string(24, ' ') + "  1.0\n",
       {END + "6: '1.0', before the contributions"}},
      {"! Npoi  Neff x-unit\n", {END + "1: '! Npoi  Neff x-unit', before the number of points and reflections"}},
      // A tab in the fixed columns of the contributions, before or inside them.
      {head(1, 10) + "   1   1   1   2   5.0  1.0  4.0  1.0  10.0\n" + std::string(20, ' ') + "\t      0.5000      1.0000\n",
       {ERR + " (line 6, column 21): '\t      0.5000': a tab in fixed columns"}},
      {head(1, 10) + "   1   1   1   2   5.0  1.0  4.0  1.0  10.0\n" + std::string(24, ' ') + "  0.5\t      1.0000\n",
       {ERR + " (line 6, column 30): '\t      1.0000': a tab in fixed columns"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::remove("points.spr");
    if (!c.text.empty()) put("points.spr", c.text);
    qs::Input_Error_Code = 0;
    engine::pcr::Read_Spr_File(1);
    EXPECT_EQ(qs::Input_Error_Code, 100);
    EXPECT_EQ(errors(), c.lines);
  }
}

}  // namespace
