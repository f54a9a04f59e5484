// The microstructure file, the size and strain files along directions and
// their diagrams.  Expected values are worked by hand from the formulas
// (Scherrer size 360 lambda / (pi^2 Y), maximum strain pi^2 X 10^4 / 1440).
#include "engine/output/microstructure_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/direction_files.h"
#include "engine/output/final_results.h"
#include "engine/output/reflection_lists.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/phase_profile_tables.h"
#include "final_output_fixture.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace final_test {
namespace {

namespace out = engine::output;

constexpr float LAMBDA = 1.54056f;
constexpr int N = out::DIAGRAM_POINTS;

int Pack(int phase, int h, int k, int l) {
  return static_cast<int>((static_cast<unsigned>(phase) << 27) + (1u << 24) + (static_cast<unsigned>(h + 128) << 16) +
                          (static_cast<unsigned>(k + 128) << 8) + static_cast<unsigned>(l + 128));
}

std::vector<std::string> Lines(const std::string& file) { return test_support::file_records(file); }

std::vector<unsigned char> Bytes(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

float Float_At(const std::vector<unsigned char>& b, std::size_t pos) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b.at(pos + static_cast<std::size_t>(i));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
std::int32_t Int_At(const std::vector<unsigned char>& b, std::size_t pos) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b.at(pos + static_cast<std::size_t>(i));
  return static_cast<std::int32_t>(u);
}

// The whitespace-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> f;
  for (std::string w; in >> w;) f.push_back(w);
  return f;
}

class Microstructure : public Final_Job {
 protected:
  void SetUp() override {
    Final_Job::SetUp();
    st::Deallocate_Work_Arrays();
    test_support::set_job_limits(400, 50, 100, 10, 2);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::N_Patterns = 1, st::Nph = 1, st::Cry = 0, st::Rpa = 0;
    for (int p = 1; p <= 2; ++p) {
      st::Patt_Flag(p) = 1, st::Job(p) = 0, st::Uni(p) = 0, st::Hkl(p) = 0, st::Fou(p) = 0, st::Res(p) = 1;
      st::N_Points(p) = 100, st::Thmin(p) = 10.0f, st::Step(p) = 0.5f, st::Thmax(p) = 60.0f;
      st::Const_Step_Flag(p) = 1;
      st::Wavelength(1, p) = LAMBDA;
      for (int i = 1; i <= 101; ++i) st::TXV(i, p) = 10.0f + 0.5f * static_cast<float>(i - 1);
      out::Ymax(p) = 100.0f;
    }
    for (int k = 1; k <= 16; ++k) {
      st::Phase_Inactive(k) = false, st::Jbt(k) = 0, st::Nvk(k) = 0, st::Jvi(k) = 0;
      st::Str(k) = 0, st::Strain_Model(k) = 0, st::Size_Model(k) = 0;
      st::Phase_Name(k) = plat::fixed("Alpha", st::PHASE_NAME_LENGTH);
      for (int p = 1; p <= 2; ++p) {
        st::Contrib(k, p) = 1, st::Phase_Npr(k, p) = 7, st::Irf(k, p) = 0;
        for (int slot = 2; slot <= 120; ++slot) st::Phase_Param(k, slot, p) = 0.0f;
        st::Phase_Param(k, 1, p) = 1.0f;
        for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, k, p) = i <= 3 ? 4.0f : 90.0f;
        for (int i = 6; i <= 8; ++i) st::Phase_Param(k, i, p) = 1.0f / 16.0f;
      }
      quarzel::cell::Set_Cell_Metrics({{4.0f, 4.0f, 4.0f}}, {{90.0f, 90.0f, 90.0f}}, st::Phase_Cell_Record(k), "A");
    }
  }
  void TearDown() override {
    if (io::is_connected(29)) io::close(29);
    Final_Job::TearDown();
  }
  // Reflection t of phase k in pattern p at 2theta, with observed and
  // instrumental widths: HGo 0.2, HGi 0.1, HLo 0.15, HLi 0.05.
  static void Reflection(int t, int p, int k, int h, int kk, int l, float two_theta) {
    st::IREFS(t, p) = Pack(k, h, kk, l);
    st::MLT(t, p) = 6;
    const float d = LAMBDA / (2.0f * std::sin(0.5f * two_theta / 57.29578f));
    st::REFS(t, 1, p) = 0.2f, st::REFS(t, 2, p) = two_theta, st::REFS(t, 3, p) = 1.0f, st::REFS(t, 4, p) = d;
    st::GAM(t, p) = 0.5f, st::FF(t, p) = 4.0f, st::CORR(t, p) = 1.0f;
    st::HALFG(t, p) = 0.2f, st::GGI(t, p) = 0.01f, st::HALFL(t, p) = 0.15f, st::CCI(t, p) = 0.05f;
  }
  static std::string Mic(int k) { return "job" + std::to_string(k) + ".mic"; }
  static std::vector<std::string> Body(const std::vector<std::string>& r) {  // after the 51 head lines
    return r.size() > 51 ? std::vector<std::string>(r.begin() + 51, r.end()) : std::vector<std::string>{};
  }
};

TEST_F(Microstructure, PseudoVoigtBreadth) {
  EXPECT_NEAR(out::Pseudo_Voigt_Breadth(0.1f, 0.5f), 0.126899f, 2e-6f);
  EXPECT_NEAR(out::Pseudo_Voigt_Breadth(0.1f, 1.0f), 0.05f * 3.1415927f, 1e-6f);
}

// Y only: every reflection has the Scherrer size; X only: every reflection
// the same maximum strain; the line's other columns by hand.
TEST_F(Microstructure, SizeOnlyAndStrainOnlyLines) {
  Reflection(1, 1, 1, 1, 1, 0, 40.0f);
  Reflection(2, 1, 1, 2, 0, 0, 28.0f);
  Reflection(3, 1, 1, 2, 1, 1, 55.0f);
  struct Case {
    int slot;
    float size, strain;
    int no_size, no_strain;
  } cases[] = {{16, 561.93f, 0.0f, 0, 1}, {15, 99999.0f, 6.8539f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    st::Phase_Param(1, 15, 1) = st::Phase_Param(1, 16, 1) = 0.0f;
    st::Phase_Param(1, c.slot, 1) = 0.1f;
    io::open(29, {.file = "line.mic", .status = io::Status::Replace, .action = io::Action::Write});
    float sums[4] = {};
    for (int t = 1; t <= 3; ++t) {
      int ns = -1, nt = -1;
      const float size = out::Write_Microstructure_Line(1, t, 12.5f, 13.25f, sums[0], sums[1], sums[2], sums[3], ns, nt);
      EXPECT_NEAR(size, c.size, 0.02f);
      EXPECT_EQ(ns, c.no_size);
      EXPECT_EQ(nt, c.no_strain);
    }
    io::close(29);
    EXPECT_NEAR(sums[0], c.no_size ? 0.0f : 3.0f * c.size, 0.1f);
    EXPECT_NEAR(sums[1], 3.0f * c.strain, 1e-3f);
    const auto r = Lines("line.mic");
    ASSERT_EQ(r.size(), 3u);
    for (const auto& line : r) {
      const auto f = Fields(line);
      ASSERT_EQ(f.size(), 20u) << line;
      EXPECT_EQ(f[9], c.no_size ? "99999.00" : "561.93");
      EXPECT_NEAR(std::stof(f[10]), c.strain, 1.5e-4f);
    }
    // 2theta 40: s, HGo, HGi, HLo, HLi, betaG, betaL, beta (de Keijser), then
    // the indices, position, FWHM, eta and the intensities.
    EXPECT_EQ(r[0].substr(0, 80),
              "    0.4440    0.2000    0.1000    0.1500    0.0500    1.9628    1.6723    3.1585");
    EXPECT_EQ(r[0].substr(110, 64), std::string("     1     1     0") + "  " + " 40.0000  0.2000  0.5000" +
                                        "     12.50     13.25");
  }
}

// Special-reflection and satellite line; resolution-limited lines keep the
// integer indices.
TEST_F(Microstructure, SatelliteAndResolutionLimitedLines) {
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f, st::Kvec(2, 1, 1) = 0.0f, st::Kvec(3, 1, 1) = 0.25f;
  Reflection(1, 1, 1, 1, 0, 0, 40.0f);
  st::IHKL(1, 1) = 1;
  Reflection(2, 1, 1, 1, 0, 0, 40.0f);
  st::IHKL(2, 1) = -1;
  st::HALFL(2, 1) = 0.01f;  // below the instrument
  // A special reflection: its extra Lorentzian term (slot 4 + code) is the
  // only size broadening.
  Reflection(3, 1, 1, 2, 0, 0, 40.0f);
  st::SPEC_REF(3, 1) = true, st::ICOD(3, 1) = 100;
  st::Phase_Param(1, 104, 1) = 0.1f;
  io::open(29, {.file = "line.mic", .status = io::Status::Replace, .action = io::Action::Write});
  float s[4] = {};
  int ns = 0, nt = 0;
  EXPECT_FLOAT_EQ(out::Write_Microstructure_Line(1, 1, 1.0f, 1.0f, s[0], s[1], s[2], s[3], ns, nt), 99999.0f);
  EXPECT_FLOAT_EQ(out::Write_Microstructure_Line(1, 2, 1.0f, 1.0f, s[0], s[1], s[2], s[3], ns, nt), 99999.0f);
  EXPECT_EQ(ns, 1);
  EXPECT_EQ(nt, 1);
  EXPECT_NEAR(out::Write_Microstructure_Line(1, 3, 1.0f, 1.0f, s[0], s[1], s[2], s[3], ns, nt), 561.93f, 0.02f);
  io::close(29);
  const auto r = Lines("line.mic");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].substr(110, 18), "  1.50  0.00  0.25");
  EXPECT_EQ(r[1], "  0.4440  0.2000  0.1000  0.0100  0.0500  0.0300 -0.0400     1     0     0    -1 <- Resolution limited");
  EXPECT_EQ(Fields(r[2])[9], "561.93");
}

// All reflections resolution limited with profile function 7: only those
// lines and both "cannot be calculated" blocks; another profile function
// gives no averages.
TEST_F(Microstructure, ResolutionLimitedPhaseThroughTheReflectionLists) {
  st::Nrefl_Phase(1, 1) = 2;
  Reflection(1, 1, 1, 1, 0, 0, 30.0f);
  Reflection(2, 1, 1, 1, 1, 0, 45.0f);
  for (int t = 1; t <= 2; ++t) st::GGI(t, 1) = 0.09f;  // HGi 0.3 > HGo
  for (int npr : {7, 5}) {
    SCOPED_TRACE(npr);
    st::Phase_Npr(1, 1) = npr;
    out::Phase_Reflection_Lists(1, 1);
    const auto r = Lines(Mic(1));
    ASSERT_GT(r.size(), 51u);
    EXPECT_EQ(r[50].substr(0, 40), "!    s=1/d     HGo       HGi       HLo  ");
    const auto body = Body(r);
    EXPECT_EQ(std::count_if(body.begin(), body.end(),
                            [](const std::string& s) { return s.ends_with(" <- Resolution limited"); }),
              2);
    if (npr != 7) {
      EXPECT_EQ(body.size(), 2u);
      continue;
    }
    const std::vector<std::string> tail(body.begin() + 2, body.end());
    const std::vector<std::string> expected = {
        "",
        "  Average apparent size cannot be calculated (no size broadening)! ",
        "  Possible reasons: (1) The broadening of reflections is resolution limited",
        "                    (2) No size parameter has been refined",
        "                    (3) The resolution function is not properly given",
        "",
        "  Average apparent strain cannot be calculated! ",
        "  Possible reasons: (1) The broadening of reflections is resolution limited",
        "                    (2) No strain parameter has been refined",
        "                    (3) The resolution function is not properly given"};
    EXPECT_EQ(tail, expected);
  }
}

// Head lines by abscissa kind: 51 for 2theta, one for time of flight, none
// for energy (whose resolution-limited lines are still written).
TEST_F(Microstructure, HeadByAbscissaKind) {
  st::Nrefl_Phase(1, 1) = 1;
  Reflection(1, 1, 1, 1, 0, 0, 30.0f);
  st::HALFL(1, 1) = 0.0f;  // HLi 0.05 for time of flight and 2theta
  st::Gamma0_i(1) = 0.05f;
  struct Case {
    int uni;
    std::size_t head;
  } cases[] = {{0, 51}, {1, 1}, {2, 0}};
  st::Phase_Npr(1, 1) = 0;  // no averages
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uni);
    st::Uni(1) = c.uni;
    if (c.uni == 2) st::HALFG(1, 1) = 0.0f, st::HALFL(1, 1) = -0.01f;
    out::Open_Microstructure_File(1, 1);
    out::Write_Microstructure_Header(1, 1);  // the head once more, as the open wrote it
    io::close(29);
    const auto r = Lines(Mic(1));
    ASSERT_EQ(r.size(), 2 * c.head);
    if (c.uni == 1) {
      EXPECT_EQ(r[0], "!   Microstructural analysis not available at present for T.O.F.");
    }
    if (c.uni == 0) {
      EXPECT_EQ(r[2].substr(0, 43), "!  Pattern No:  1 Phase No.:   1 Alpha     ");
      EXPECT_EQ(r[49], "!      ");
    }
    out::Phase_Reflection_Lists(1, 1);
    const auto s = Lines(Mic(1));
    ASSERT_EQ(s.size(), c.head + 1);
    EXPECT_TRUE(s.back().ends_with(" <- Resolution limited"));
  }
}

// Phase 3 of pattern 2 in a job of two patterns.
TEST_F(Microstructure, FileNameInAJobOfTwoPatterns) {
  st::N_Patterns = 2;
  st::Open_Job_File(1000, 0, 0);
  out::Open_Microstructure_File(2, 3);
  io::close(29);
  st::Pattern_Suffix_On = false;
  EXPECT_TRUE(io::file_exists("job3_2.mic"));
}

// Phase 12 through the reflection lists with |Jvi| = 5 and no size
// broadening of its own: two special reflections of size 22477.2 (at least
// 15000, so it stays out of Size_Max) and 561.93; every direction (99999)
// is clamped to 561.93 with that sigma.  No strain: no ".str".
TEST_F(Microstructure, SizeFileFromTheReflectionLists) {
  const int k = 12;
  st::Nph = k, st::Jvi(k) = -5;
  for (int j = 1; j < k; ++j) st::Nrefl_Phase(j, 1) = 0;
  st::Nrefl_Phase(k, 1) = 2;
  Reflection(1, 1, k, 1, 0, 0, 30.0f);
  Reflection(2, 1, k, 1, 1, 0, 45.0f);
  // Lorentzian terms in slots 4 + code.
  for (int t = 1; t <= 2; ++t) st::SPEC_REF(t, 1) = true, st::ICOD(t, 1) = 100 + 10 * t;
  st::Phase_Param(k, 114, 1) = 0.0025f, st::Phase_Param(k, 124, 1) = 0.1f;
  st::Phase_Param_Code(k, 52, 1) = 3;
  st::SVALX(3) = 0.125f, st::NAMPAR(3) = plat::fixed("Size2_ph12", st::NAMPAR_LENGTH);
  st::Phase_Param(k, 52, 1) = 0.5f;
  out::Phase_Reflection_Lists(1, k);

  const auto r = Lines(Mic(k));
  ASSERT_EQ(r.size(), 51u + 2u + 2u + 5u);
  EXPECT_NEAR(std::stof(Fields(r[51])[9]), 22477.16f, 0.05f);
  const float size_max = std::stof(Fields(r[52])[9]);
  EXPECT_NEAR(size_max, 561.93f, 0.01f);
  // Mean and half the difference of the two sizes.
  const std::string head = "  Average apparent size   and standard deviation (anisotropy): ";
  ASSERT_EQ(r[54].substr(0, head.size()), head);
  EXPECT_NEAR(std::stof(r[54].substr(head.size(), 9)), 11519.55f, 0.05f);
  EXPECT_NEAR(std::stof(r[54].substr(head.size() + 11, 9)), 10957.61f, 0.05f);
  EXPECT_EQ(r[56], "  Average apparent strain cannot be calculated! ");
  EXPECT_FALSE(io::file_exists("job_strain_12.str"));

  const auto siz = Lines("job_size_12.siz");
  ASSERT_EQ(siz.size(), 26u + 32851u);
  EXPECT_EQ(siz[0], "  FILE containing size/correlation length (Angstroms) along any direction in space");
  EXPECT_EQ(siz[4], "    4.0000    4.0000    4.0000   90.0000   90.0000   90.0000");
  EXPECT_EQ(siz[7], "        Isotropic Lorentzian size parameter:   0.000000   +/-  0.000000");
  EXPECT_EQ(siz[10], "             P( 2)  :     0.500000   +/-    0.125000    Size2_ph12          ");
  EXPECT_EQ(siz[11], "             P( 3)  :     0.000000   +/-    0.000000" + std::string(24, ' '));
  // M = GD . Orth_Cr of a 4 angstrom cube: 4 on the diagonal.
  EXPECT_EQ(siz[20], std::string(5, ' ') + "      4.000000      0.000000      0.000000");
  EXPECT_EQ(siz[25], " " + std::string(92, '-'));
  // theta 0: c = (0, 0, 1) and hkl = (0, 0, 4) for every phi.
  for (int phi = 0; phi <= 360; ++phi) {
    const auto f = Fields(siz[static_cast<std::size_t>(26 + phi)]);
    ASSERT_EQ(f.size(), 10u);
    const float want[] = {0.0f, static_cast<float>(phi), 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < 10; ++i)
      if (i != 2 && i != 3) {
        EXPECT_FLOAT_EQ(std::stof(f[i]), want[i]) << phi;
      }
  }
  for (std::size_t i = 26; i < siz.size(); i += 997) {
    const auto f = Fields(siz[i]);
    EXPECT_NEAR(std::stof(f[2]), size_max, 0.006f) << siz[i];
    EXPECT_EQ(f[3], f[2]) << siz[i];
  }
  EXPECT_EQ(siz.back().substr(0, 16), "   90.00  360.00");
  // The diagram: a constant grid is the ball of radius 1/1.05.
  const auto b = Bytes("job_size_12.bin");
  const std::size_t grid = static_cast<std::size_t>(N) * N * N * 4;
  ASSERT_GT(b.size(), grid + 85);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 85), plat::fixed("Average-Size Diagram", 80) + "04.06");
  const std::size_t g0 = b.size() - grid;
  const auto at = [&](int i, int j, int kk) {
    return Float_At(b, g0 + 4 * static_cast<std::size_t>(((i - 1) * N + (j - 1)) * N + (kk - 1)));
  };
  EXPECT_FLOAT_EQ(at(31, 31, 59), 20.0f);  // r 28/30 = 0.933
  EXPECT_FLOAT_EQ(at(31, 31, 60), 0.0f);   // r 0.967
  EXPECT_FLOAT_EQ(at(50, 50, 31), 20.0f);  // r 0.896
  EXPECT_FLOAT_EQ(at(51, 51, 31), 20.0f);  // r 0.943
  EXPECT_FLOAT_EQ(at(52, 52, 31), 0.0f);   // r 0.990
  EXPECT_TRUE(io::file_exists("job_size_12.vts"));
  EXPECT_TRUE(io::file_exists("job_size_12.ggrid"));
}

// Energy pattern: every strain 0, the grid stays 0 (not normalised) and its
// diagram holds 20 only at the centre voxel (r 0 against S(0, 0) = 0).
TEST_F(Microstructure, StrainFileOfAnEnergyPattern) {
  st::Uni(1) = 2;
  st::Phase_Param(3, 15, 1) = 0.3f, st::Phase_Param(3, 3, 1) = 0.2f, st::Phase_Param(3, 33, 1) = 0.5f;
  out::Write_Strain_File(3, 1);
  const auto r = Lines("job_strain_3.str");
  ASSERT_EQ(r.size(), 33u + 32851u);
  EXPECT_EQ(r[0], "  FILE containing strain along any direction in space");
  EXPECT_EQ(r[6], "        Isotropic   Gaussian strain:   0.000000   +/-  0.000000");
  EXPECT_EQ(r[8], "    Anisotropic mixing parameter Xi:   0.500000   +/-  0.000000");
  EXPECT_EQ(r[24], "             P(15)  :     0.000000   +/-    0.000000" + std::string(24, ' '));
  EXPECT_EQ(r[31], "  Theta     Phi    Strain      Sigma     h       k       l            Hc       Kc       Lc");
  EXPECT_EQ(r[32], " " + std::string(92, '-'));
  for (std::size_t i = 33; i < r.size(); i += 1009) EXPECT_EQ(r[i].substr(16, 20), "    0.0000    0.0000") << r[i];

  const auto b = Bytes("job_strain_3.bin");
  const std::size_t grid = static_cast<std::size_t>(N) * N * N * 4;
  ASSERT_GT(b.size(), grid + 200);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 85), plat::fixed(" Micro-Strain Diagram", 80) + "04.06");
  const std::size_t g0 = b.size() - grid;
  int inside = 0;
  for (std::size_t v = 0; v < grid / 4; ++v)
    if (Float_At(b, g0 + 4 * v) != 0.0f) ++inside;
  EXPECT_EQ(inside, 1);
  const std::size_t centre = (30u * N * N + 30u * N + 30u) * 4;  // (31, 31, 31), k fastest
  EXPECT_FLOAT_EQ(Float_At(b, g0 + centre), 20.0f);
  // The fields before the grid, read backwards: 5.0 0.0, three steps 1/60,
  // the three ranges 0 1, the value range 0 20, the dimensions, 0, the
  // reals 0 1 2, 1.
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 8), 5.0f);
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 4), 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Float_At(b, g0 - 20 + 4 * static_cast<std::size_t>(i)), 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 24), 1.0f);
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 52), 0.0f);
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 48), 20.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Int_At(b, g0 - 64 + 4 * static_cast<std::size_t>(i)), N);
  EXPECT_EQ(Int_At(b, g0 - 68), 0);
  EXPECT_FLOAT_EQ(Float_At(b, g0 - 76), 1.0f);
  EXPECT_EQ(Int_At(b, g0 - 84), 1);
}

// A pattern without a wavelength (energy, Lambda1 0): no breadth in
// reciprocal units, so every direction has size 99999 with sigma 0 (below
// a Size_Max that does not clamp).
TEST_F(Microstructure, SizeFileWithoutAWavelength) {
  st::Uni(1) = 2, st::Wavelength(1, 1) = 0.0f;
  st::Phase_Param(4, 16, 1) = 0.1f, st::Phase_Param(4, 34, 1) = 0.01f;
  out::Write_Size_File(4, 1, 1.0e6f);
  const auto r = Lines("job_size_4.siz");
  ASSERT_EQ(r.size(), 26u + 32851u);
  for (std::size_t i = 26; i < r.size(); i += 1009) EXPECT_EQ(r[i].substr(16, 20), "99999.0000    0.0000") << r[i];
}

// The voxel solid of a grid with only S(80, 0) set: the point at theta
// 100.1 degrees (x 28/30, y 0, z -5/30) takes row 80 and is inside, as its
// mirror above the plane; the point at theta 101.3 (z -6/30, row 79) is not.
TEST_F(Microstructure, DiagramRowOfAThetaAboveNinety) {
  out::Direction_Grid g = out::Make_Direction_Grid();
  g(80, 0) = 1.0f;
  out::Write_Diagram_File(1, g, "diag" + std::string(20, ' '), "size");
  const auto b = Bytes("diag.bin");
  const std::size_t grid = static_cast<std::size_t>(N) * N * N * 4, g0 = b.size() - grid;
  const auto at = [&](int i, int j, int k) {
    return Float_At(b, g0 + 4 * static_cast<std::size_t>(((i - 1) * N + (j - 1)) * N + (k - 1)));
  };
  EXPECT_FLOAT_EQ(at(59, 31, 26), 20.0f);
  EXPECT_FLOAT_EQ(at(59, 31, 36), 20.0f);
  EXPECT_FLOAT_EQ(at(59, 31, 25), 0.0f);
  EXPECT_FLOAT_EQ(at(31, 31, 31), 20.0f);
  EXPECT_FLOAT_EQ(at(31, 31, 61), 0.0f);
  EXPECT_TRUE(messages().empty());
}

// A grid writer that cannot write its file says so.
TEST_F(Microstructure, GridWriterFailureIsReported) {
  const out::Direction_Grid g = out::Make_Direction_Grid();
  out::Write_Diagram_File(1, g, "no_such_dir/diag", "strain");
  const auto& m = messages();
  EXPECT_EQ(std::count_if(m.begin(), m.end(),
                          [](const std::string& s) { return s.find("no_such_dir/diag") != std::string::npos; }),
            3);
}

}  // namespace
}  // namespace final_test
