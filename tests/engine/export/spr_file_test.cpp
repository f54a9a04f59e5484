// The ".spr" file of a constant-wavelength pattern: the points nearest to
// the peaks of the profile-matching phase, the reflections reaching each
// point and their shares of the calculated profile, read back by the PCR
// reader's own routine.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/profile/profile_cw_fixture.h"
#include "engine/profile/profile_tof_ed_fixture.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"

namespace {

using namespace profile_test;
namespace ex = engine::exports;
namespace qs = quarzel::strings;

// A temporary working directory for the file, and the reader's tables
// cleared afterwards.
class Spr_Folder {
 public:
  Spr_Folder() {
    start_ = std::filesystem::current_path();
    std::string t = (std::filesystem::temp_directory_path() / "dalverin_spr_XXXXXX").string();
    if (::mkdtemp(t.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    dir_ = t;
    std::filesystem::current_path(dir_);
    plat::assign(st::Spr_File_Name(1), "job");
  }
  ~Spr_Folder() {
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(dir_);
    st::Spr_Points.clear();
    st::Spr_N_Points = 0;
    st::Num_Ref = 0;
  }

 private:
  std::filesystem::path start_, dir_;
};

// Writes the file of pattern 1, reads it back and checks at every listed
// point that the shares of phase 1's first-wavelength reflections times
// the scale and FF add up to YC; returns the number of listed points.
int Check_Shares_Against_Profile(int n_points) {
  engine::exports::Write_Spr_File(1, n_points);
  st::Num_Ref = 0;
  quarzel::strings::Input_Error_Code = 0;
  engine::pcr::Read_Spr_File(1);
  EXPECT_EQ(quarzel::strings::Input_Error_Code, 0);
  const int R = st::MaxREFLX;
  std::vector<int> number(1, 0);
  int n_refl = 0;
  for (int t = 1; t <= st::Nph; ++t) n_refl += st::Nrefl_Phase(t, 1);
  for (int k = 1; k <= n_refl; ++k) {
    const auto id = ep::Decode_Reflection(st::IREFS(k, 1));
    if (id.phase == 1 && id.wavelength == 1) number.push_back(k);
  }
  for (int m = 1; m <= st::Spr_N_Points; ++m) {
    const auto& pt = st::Spr_Points[static_cast<std::size_t>(m - 1)];
    const int i = static_cast<int>(std::lround((pt.X - st::Thmin(1)) / st::Step(1))) + 1;
    const int first_ordinal = R - pt.First_Rev + 1;
    double sum = 0.0, rounding = 0.0;
    for (int c = 0; c < pt.N_Contrib; ++c) {
      const int k = number.at(static_cast<std::size_t>(first_ordinal + c));
      const double w = st::Phase_Param(1, 1, 1) * st::FF(k, 1);
      sum += pt.Contributions[static_cast<std::size_t>(c)] * w;
      rounding += 5.0e-5 * w;
    }
    EXPECT_NEAR(sum, st::YC(i, 1), 1e-4 * std::abs(st::YC(i, 1)) + rounding) << "point " << i;
    EXPECT_NEAR(pt.Ycal, st::YC(i, 1), 1e-4 * std::abs(st::YC(i, 1)) + 5e-3) << "point " << i;
    EXPECT_NEAR(pt.Yobs, std::max(0.0f, st::Y(i, 1) - ep::Background_At_Point(i, 1)), 5e-3) << "point " << i;
  }
  return st::Spr_N_Points;
}

class Spr_File_Writer : public Profile_CW_Job {
 protected:
  void SetUp() override {
    Profile_CW_Job::SetUp();
    folder_.emplace();
  }
  void TearDown() override {
    folder_.reset();
    Profile_CW_Job::TearDown();
  }

  // Every reflection of the job made a first-wavelength reflection of
  // phase 1 (20 of them); phase 2 no longer profile matching.
  static void One_Phase_Twenty() {
    for (int k = 1; k <= 20; ++k) {
      const auto id = ep::Decode_Reflection(st::IREFS(k, 1));
      st::IREFS(k, 1) = Pack(1, id.h, id.k, id.l, 1);
    }
    st::Nrefl_Phase(1, 1) = 20;
    st::Nrefl_Phase(2, 1) = 0;
    st::Jbt(2) = 0;
  }

  static std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The numbers of a record after its first `skip` columns.
  static std::vector<double> Numbers(const std::string& line, std::size_t skip = 0) {
    std::istringstream in(line.substr(std::min(skip, line.size())));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
  }
  // Nearest points of the first-wavelength peaks of phase t, by hand: the
  // displacement terms with the 2theta flag clear (cos and sin of theta).
  static std::vector<int> Expected_Points(int t, int nrefl) {
    std::vector<int> pts;
    for (int k = 1; k <= nrefl; ++k) {
      const auto id = ep::Decode_Reflection(st::IREFS(k, 1));
      if (id.phase != t || id.wavelength != 1) continue;
      const double tt = st::REFS(k, 2, 1), a = 0.5 * tt * M_PI / 180.0;
      const double x = tt + 0.02 + (0.01 + 0.005) * std::cos(a) + (-0.01 + 0.005) * std::sin(a) + 0.01;
      if (x > st::Thmax(1)) continue;
      const int i = static_cast<int>((x - 20.0) / 0.1 + 1.5);
      bool seen = false;
      for (auto it = pts.rbegin(); it != pts.rend() && *it >= i; ++it) seen = seen || *it == i;
      if (!seen && i >= 1 && i <= NP) pts.push_back(i);
    }
    return pts;
  }

  std::optional<Spr_Folder> folder_;
};

// One profile-matching phase on the first wavelength only: the file read
// back holds the listed points with their abscissae, and at each of them the
// shares times the scale and FF add up to the calculated profile.
TEST_F(Spr_File_Writer, SharesAddUpToTheCalculatedProfile) {
  for (int k = 1; k <= 20; ++k)
    if (ep::Decode_Reflection(st::IREFS(k, 1)).wavelength == 2 || ep::Decode_Reflection(st::IREFS(k, 1)).phase == 2)
      st::FF(k, 1) = 0.0f;
  Prepare();
  st::Jbt(2) = 0;
  st::Wdt(1) = 8.0f;
  ep::Reflection_Point_Lists(1, NP);
  Total();
  const std::vector<int> pts = Expected_Points(1, 20);
  ASSERT_GE(pts.size(), 4u);
  ex::Write_Spr_File(1, NP);
  const auto lines = Lines("job.spr");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "! Npoi  Neff x-unit");
  EXPECT_EQ(lines[2], "!    N   (i)  NRef1  NRef2   yobs(i)   sigma2(i)     ycal(i)    backg(i)      "
                      "2theta     2theta1     2theta2");
  const auto counts = Numbers(lines[1]);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0], static_cast<double>(pts.size() - 1));
  const int R = st::MaxREFLX;
  EXPECT_EQ(counts[1], (st::KR(pts[pts.size() - 2], 1) / R) % R);

  for (int i = 1; i <= NP; ++i) st::Y(i, 1) = st::YC(i, 1) * 1.1f + 80.0f;
  EXPECT_EQ(Check_Shares_Against_Profile(NP), static_cast<int>(pts.size()) - 1);
  for (int m = 1; m <= st::Spr_N_Points; ++m)
    EXPECT_NEAR(st::Spr_Points[static_cast<std::size_t>(m - 1)].X, st::TXV(pts[static_cast<std::size_t>(m - 1)], 1), 1e-3);
}

// Nine reflections at a point give a record of eight shares and one of
// one; MaxOVERL bounds the shares kept; a peak in an excluded region lists
// no point but still shares the points that reach it; a peak whose nearest
// point lies beyond the pattern lists nothing.
TEST_F(Spr_File_Writer, RecordsOfEightExcludedPeaksAndTheOverlapLimit) {
  One_Phase_Twenty();
  Prepare();
  const int R = st::MaxREFLX;
  for (int i = 1; i <= NP; ++i) st::KR(i, 1) = 1 + R * 9;
  // Reflection 5 in an excluded region, reflection 20 beyond the points.
  st::Nex(1) = 1;
  st::Excl_Low(1, 1) = st::REFS(5, 2, 1) - 0.2f;
  st::Excl_High(1, 1) = st::REFS(5, 2, 1) + 0.2f;
  st::Thmax(1) = 100.0f;
  st::REFS(20, 2, 1) = 80.0f;
  ex::Write_Spr_File(1, NP);
  auto lines = Lines("job.spr");
  std::set<int> listed;
  std::vector<std::size_t> shares;
  for (std::size_t l = 4; l < lines.size(); ++l) {
    if (lines[l].compare(0, 24, std::string(24, ' ')) == 0) {
      shares.push_back(Numbers(lines[l], 24).size());
      continue;
    }
    const auto v = Numbers(lines[l]);
    ASSERT_EQ(v.size(), 11u) << lines[l];
    listed.insert(static_cast<int>(v[1]));
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[3], 9.0);
    EXPECT_NEAR(v[9], st::REFS(1, 2, 1), 1e-3);
    EXPECT_NEAR(v[10], st::REFS(9, 2, 1), 1e-3);
  }
  ASSERT_FALSE(listed.empty());
  ASSERT_EQ(shares.size(), 2 * listed.size());
  for (std::size_t s = 0; s < shares.size(); s += 2) {
    EXPECT_EQ(shares[s], 8u);
    EXPECT_EQ(shares[s + 1], 1u);
  }
  const auto near5 = static_cast<int>((st::REFS(5, 2, 1) - 20.0f) / 0.1f + 1.5f);
  for (int d = -1; d <= 1; ++d) EXPECT_EQ(listed.count(near5 + d), 0u) << d;
  EXPECT_LE(*listed.rbegin(), NP);

  st::MaxOVERL = 5;
  ex::Write_Spr_File(1, NP);
  lines = Lines("job.spr");
  ASSERT_GE(lines.size(), 6u);
  const auto v = Numbers(lines[4]);
  EXPECT_EQ(v[3], 5.0);
  EXPECT_EQ(Numbers(lines[5], 24).size(), 5u);
  EXPECT_NE(lines[6].compare(0, 24, std::string(24, ' ')), 0);
}

// Two profile-matching phases sorted together: the last one is shared out;
// its reflections are numbered among themselves, and the positions of a
// record are those of its first and last reflection.
TEST_F(Spr_File_Writer, LastPhaseNumberedAmongItself) {
  Prepare();
  st::Wdt(1) = 8.0f;
  ep::Reflection_Point_Lists(1, NP);
  ex::Write_Spr_File(1, NP);
  std::vector<int> number(1, 0);
  for (int k = 1; k <= 20; ++k) {
    const auto id = ep::Decode_Reflection(st::IREFS(k, 1));
    if (id.phase == 2 && id.wavelength == 1) number.push_back(k);
  }
  ASSERT_EQ(number.size(), 5u);
  ASSERT_GT(number[1], 1);  // phase 2 does not come first
  const auto lines = Lines("job.spr");
  int records = 0;
  for (std::size_t l = 4; l < lines.size(); ++l) {
    if (lines[l].compare(0, 24, std::string(24, ' ')) == 0) continue;
    const auto v = Numbers(lines[l]);
    ASSERT_EQ(v.size(), 11u);
    if (v[2] < 1) continue;
    ++records;
    EXPECT_LE(v[3], 4.0);
    EXPECT_NEAR(v[9], st::REFS(number.at(static_cast<std::size_t>(v[2])), 2, 1), 1e-3) << lines[l];
    EXPECT_NEAR(v[10], st::REFS(number.at(static_cast<std::size_t>(v[3])), 2, 1), 1e-3) << lines[l];
  }
  EXPECT_GE(records, 2);
}

// No profile-matching phase: counts 0 0; an energy-dispersive pattern: the
// first two lines only; a name with a "." is used as it is.
TEST_F(Spr_File_Writer, EmptyListsAndOtherAbscissae) {
  One_Phase_Twenty();
  Prepare();
  st::Jbt(1) = 0;
  ex::Write_Spr_File(1, NP);
  auto lines = Lines("job.spr");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "     0     0     0");
  EXPECT_EQ(lines.size(), 4u);
  st::Jbt(1) = 2;
  st::Uni(1) = 2;
  plat::assign(st::Spr_File_Name(1), "points.dat");
  ex::Write_Spr_File(1, NP);
  lines = Lines("points.dat");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(12), "     2");
}

// Time of flight: the shares of each peak shape add up to the calculated
// profile as well.
class Spr_File_TOF : public Profile_TOF_Job {
 protected:
  void SetUp() override {
    Profile_TOF_Job::SetUp();
    folder_.emplace();
  }
  void TearDown() override {
    folder_.reset();
    Profile_TOF_Job::TearDown();
  }
  std::optional<Spr_Folder> folder_;
};

TEST_F(Spr_File_TOF, SharesOfEveryShapeAddUpToTheProfile) {
  for (int k = 10; k <= 13; ++k) st::FF(k, 1) = 0.0f;  // phase 2 adds nothing
  st::Jbt(2) = 0;
  for (int npr : {9, 13, 7}) {
    Decay(1, npr);
    Decay(2, npr);
    Prepare();
    Total();
    EXPECT_GE(Check_Shares_Against_Profile(NP), 3) << "profile " << npr;
  }
}

}  // namespace
