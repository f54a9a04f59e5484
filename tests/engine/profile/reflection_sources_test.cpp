// The sources of a phase's reflections: generation with the satellites of
// the propagation vectors, generation by d-spacing for integrated
// intensities, and reflection-list files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/prepare/prepare_phase_setup.h"
#include "engine/profile/profile_inputs.h"
#include "engine/profile/reflection_sources.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_trig.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/mutated_files.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace ep = engine::profile;
using test_support::captured;
using test_support::Program_End;

struct Id {
  int phase, w, h, k, l;
};
Id Decode(int v) {
  const int q = v / (1 << 27);
  const long a = std::labs(static_cast<long>(v));
  return {v < 0 ? 8 - q : q, static_cast<int>((a >> 24) & 7), static_cast<int>((a >> 16) & 255) - 128,
          static_cast<int>((a >> 8) & 255) - 128, static_cast<int>(a & 255) - 128};
}

class Reflection_Sources : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::set_job_limits(200, 3000, 20, 3, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    ep::Reset_Profile_Inputs();
    test_support::clear_captured();
    plat::io::OpenSpec spec;
    spec.file = "job.out";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    plat::io::open(7, spec);
    st::Nph = 1;
    st::N_Refined = 0;
    Cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f, "P m -3 m");
    // A 2theta pattern of 200 points from 10 to 129.4 degrees.
    st::Uni(1) = 0;
    st::Wavelength(1, 1) = st::Wavelength(2, 1) = 1.5f;
    st::N_Points(1) = 200;
    st::Thmin(1) = 10.0f;
    st::Step(1) = 0.6f;
    st::Thmax(1) = 129.4f;
    st::Const_Step_Flag(1) = 1;
    for (int i = 1; i <= 200; ++i) st::TXV(i, 1) = 10.0f + 0.6f * static_cast<float>(i - 1);
    st::Wdt(1) = 4.0f;
    st::Contrib(1, 1) = 1;
    st::Phase_Param(1, 1, 1) = 1.0f;
    st::Phase_Param(1, 5, 1) = 0.01f;
    auto& ww = engine::prepare::Working_Widths(1);
    ww.UVW = {};
    ww.UVW(3, 1) = ww.UVW(3, 2) = 0.01f;
  }
  void TearDown() override {
    plat::io::close(7);
    plat::io::close(15);
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  static void Cell(float a, float b, float c, float al, float be, float ga, const char* group) {
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{al, be, ga}}, st::Phase_Cell_Record(1));
    const auto& gr = st::Phase_Cell_Record(1).GR;
    st::Phase_Param(1, 6, 1) = gr(1, 1);
    st::Phase_Param(1, 7, 1) = gr(2, 2);
    st::Phase_Param(1, 8, 1) = gr(3, 3);
    st::Phase_Param(1, 9, 1) = 2.0f * gr(2, 3);
    st::Phase_Param(1, 10, 1) = 2.0f * gr(1, 3);
    st::Phase_Param(1, 11, 1) = 2.0f * gr(1, 2);
    st::Space_Group_Symbol(1) = plat::fixed(group, 20);
    quarzel::symmetry::Set_SpaceGroup(group, st::Phase_Space_Group(1));
  }
  static std::vector<std::string> listing() {
    plat::io::flush(7);
    std::vector<std::string> out;
    for (const auto& r : test_support::file_records("job.out")) out.emplace_back(plat::trimmed(r));
    return out;
  }
  static bool listed(const std::string& line) {
    for (const auto& l : listing())
      if (l == plat::trimmed(line)) return true;
    return false;
  }
  static std::string stop_of(void (*f)()) {
    try {
      f();
    } catch (const Program_End&) {
      return captured().stops.empty() ? "?" : captured().stops.back();
    }
    return "";
  }
  // The reciprocal vectors of the entries of phase 1 in pattern 1.
  static std::vector<std::array<float, 3>> Vectors() {
    std::vector<std::array<float, 3>> out;
    for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) {
      const Id id = Decode(st::IREFS(n, 1));
      std::array<float, 3> v{static_cast<float>(id.h), static_cast<float>(id.k), static_cast<float>(id.l)};
      const int iv = st::IHKL(n, 1);
      if (iv > 0)
        for (int c = 0; c < 3; ++c) v[c] += st::Kvec(c + 1, iv, 1);
      out.push_back(v);
    }
    return out;
  }
  static void Generate() { ep::Generate_Satellite_Reflections(1, st::MaxREFLX, 1); }
  static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  static void Read() { ep::Read_Reflection_List(1, st::MaxREFLX, 1); }
};

// ---- Generation with satellites ------------------------------------------------------------

TEST_F(Reflection_Sources, SatellitesOfOneVectorAndTheFundamentals) {
  st::Irf(1, 1) = -1;
  Generate();
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 0);  // no vectors, no fundamentals

  st::Irf(1, 1) = 0;
  Generate();
  const int fundamentals = st::Nrefl_Phase(1, 1);
  ASSERT_GT(fundamentals, 5);
  for (int n = 1; n < fundamentals; ++n) EXPECT_LE(st::REFS(n, 2, 1), st::REFS(n + 1, 2, 1));

  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.0f;
  st::Kvec(2, 1, 1) = 0.0f;
  st::Kvec(3, 1, 1) = 0.5f;
  Generate();
  const auto v = Vectors();
  int pure = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i][0] == 0.0f && v[i][1] == 0.0f && std::abs(v[i][2]) == 0.5f) ++pure;
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      const bool same = std::abs(v[i][0] - v[j][0]) < 1e-4f && std::abs(v[i][1] - v[j][1]) < 1e-4f &&
                        std::abs(v[i][2] - v[j][2]) < 1e-4f;
      const bool opposite = std::abs(v[i][0] + v[j][0]) < 1e-4f && std::abs(v[i][1] + v[j][1]) < 1e-4f &&
                            std::abs(v[i][2] + v[j][2]) < 1e-4f;
      EXPECT_FALSE(same || opposite) << i << " " << j;
    }
  }
  EXPECT_EQ(pure, 1);  // k once (k - 0 and 0 + k are the same vector)
  // (1 0 0) of P m -3 m gives 1 0 0.5 and -1 0 0.5 (k - H), kept as two.
  std::set<std::array<int, 4>> ids;
  for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) {
    const Id id = Decode(st::IREFS(n, 1));
    ids.insert({id.h, id.k, id.l, st::IHKL(n, 1)});
  }
  EXPECT_TRUE(ids.count({1, 0, 0, 0}) == 1 || ids.count({0, 0, 1, 0}) == 1);
  EXPECT_GT(st::Nrefl_Phase(1, 1), 2 * fundamentals);
}

TEST_F(Reflection_Sources, CloseSecondWavelengthsGiveOneEntry) {
  st::Irf(1, 1) = 0;
  st::Wavelength(2, 1) = 0.0f;
  Generate();
  const int single = st::Nrefl_Phase(1, 1);
  for (float l2 : {1.5f + 5.0e-7f, 0.0005f}) {
    st::Wavelength(2, 1) = l2;
    Generate();
    EXPECT_EQ(st::Nrefl_Phase(1, 1), single) << l2;
  }
  st::Wavelength(2, 1) = 1.52f;
  EXPECT_EQ(stop_of(Generate), "");
  EXPECT_GT(st::Nrefl_Phase(1, 1), single);
  std::set<int> w;
  for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) w.insert(Decode(st::IREFS(n, 1)).w);
  EXPECT_EQ(w, (std::set<int>{1, 2}));
}

TEST_F(Reflection_Sources, UserLimitOfTheDSpacing) {
  st::Irf(1, 1) = 0;
  st::Phase_Dlim(1, 1) = 2.0f;
  Generate();
  const float xmax = 2.0f * quarzel::math::Asin_Deg(0.375f);
  EXPECT_TRUE(listed(" => Generation of reflections limited by user to d > dmin:       2.000000 Angstroms"));
  char line[128];
  std::snprintf(line, sizeof line, "                                         2Theta(max) = %14.6f degrees ",
                static_cast<double>(xmax));
  EXPECT_TRUE(listed(line)) << line;
  ASSERT_GT(st::Nrefl_Phase(1, 1), 0);
  for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) {
    const float s = std::sqrt(st::REFS(n, 4, 1)) / 1.5f;
    EXPECT_LE(s, 0.25f + 1e-6f);
  }
  // 0.001 is no limit.
  st::Phase_Dlim(1, 1) = 0.001f;
  Generate();
  EXPECT_GT(st::Nrefl_Phase(1, 1), 3);
}

TEST_F(Reflection_Sources, TimeOfFlightLowerDSpacing) {
  // A cell of 2 A: down to d = 0.1 A its 800 or so classes of reflections
  // fit the 3000 places (those of 4 A would not).
  Cell(2.0f, 2.0f, 2.0f, 90.0f, 90.0f, 90.0f, "P m -3 m");
  st::Uni(1) = 1;
  st::Irf(1, 1) = 0;
  st::Dtt1_Total(1) = 10000.0f;
  st::Pattern_Param(9, 1) = 1.0f;
  st::Thmax(1) = 30000.0f;
  struct Case {
    float d0;
    const char* line;
  };
  for (const Case& c : {Case{0.55f, "=>                                    dmax:  3.0000 A   and      dmin:  0.4700 A"},
                        Case{0.12f, "=>                                    dmax:  3.0000 A   and      dmin:  0.1000 A"}}) {
    st::Thmin(1) = c.d0 * 10000.0f;
    for (int i = 1; i <= 200; ++i) st::TXV(i, 1) = st::Thmin(1) + 100.0f * static_cast<float>(i - 1);
    Generate();
    EXPECT_TRUE(listed(std::string(" ") + c.line)) << c.d0;
  }
}

// A range that asks for more reflections than the arrays hold stops before
// the generator walks its index box, naming the phase, the pattern and the
// sin(theta)/lambda limit: energies 2000 to 18000 keV with Dtt1 35.7 reach
// d = 35.7/18000 A, sin(theta)/lambda = 0.5 x 18000/35.7 = 252.1008 (no
// widths, so no margin); a wavelength of 0.02 A at 2theta 129.4 reaches
// sin(64.7)/0.02 = 45.2041.  Both the index box and the number of lattice
// points of the 4 A cell below those limits are far beyond 3000 places.
TEST_F(Reflection_Sources, GenerationBeyondTheArraysIsRefusedAtOnce) {
  struct Case {
    int uni;
    float lambda, low, high, dtt1;
    const char* line;
  };
  for (const Case& c :
       {Case{2, 1.0f, 2000.0f, 18000.0f, 35.7f, " => Phase  1 in pattern  1: reflections up to sin(theta)/lambda =    252.1008"},
        Case{0, 0.02f, 10.0f, 129.4f, 0.0f, " => Phase  1 in pattern  1: reflections up to sin(theta)/lambda =     45.2041"}}) {
    st::Uni(1) = c.uni;
    st::Wavelength(1, 1) = st::Wavelength(2, 1) = c.lambda;
    st::Thmin(1) = c.low;
    st::Thmax(1) = c.high;
    st::Dtt1_Total(1) = c.dtt1;
    st::Wdt(1) = 0.0f;
    for (int i = 1; i <= 200; ++i)
      st::TXV(i, 1) = c.low + (c.high - c.low) * static_cast<float>(i - 1) / 199.0f;
    test_support::clear_captured();
    EXPECT_THROW(Generate(), test_support::Program_End) << c.uni;
    EXPECT_TRUE(listed(c.line)) << c.line;
    EXPECT_TRUE(listed("    need more room than the    3000 reflections of the work arrays"));
    ASSERT_FALSE(test_support::captured().stops.empty());
    EXPECT_EQ(test_support::captured().stops.back(), " Too many reflections: check the range of the pattern ");
  }
}

TEST_F(Reflection_Sources, IndicesBeyondTheByteAreSkipped) {
  Cell(200.0f, 2.0f, 2.0f, 90.0f, 90.0f, 90.0f, "P m m m");
  st::Irf(1, 1) = 0;
  st::Thmax(1) = 60.0f;
  Generate();
  int top = 0;
  for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) top = std::max(top, std::abs(Decode(st::IREFS(n, 1)).h));
  EXPECT_EQ(top, 127);
}

TEST_F(Reflection_Sources, LayerAlongCKeepsMultiplesOfTheOrder) {
  Cell(4.0f, 4.0f, 12.0f, 90.0f, 90.0f, 90.0f, "P m m m");
  st::Irf(1, 1) = 0;
  Generate();
  auto factor = [](int h, int k, int l) {
    for (int n = 1; n <= st::Nrefl_Phase(1, 1); ++n) {
      const Id id = Decode(st::IREFS(n, 1));
      if (id.h == h && id.k == k && id.l == l) return st::REFS(n, 3, 1);
    }
    return -1.0f;
  };
  const float plain = factor(0, 0, 3);
  ASSERT_GT(plain, 0.0f);
  st::Layer_Axis(1) = 3;
  st::Layer_Order(1) = 3;
  Generate();
  EXPECT_EQ(factor(0, 0, 1), -1.0f);
  EXPECT_EQ(factor(0, 0, 2), -1.0f);
  EXPECT_FLOAT_EQ(factor(0, 0, 3), 3.0f * plain);
}

TEST_F(Reflection_Sources, TriclinicMagneticPhaseUsesTheCentricGroup) {
  Cell(4.0f, 5.0f, 6.0f, 80.0f, 85.0f, 95.0f, "P 1");
  st::Isy(1) = 1;
  st::Jbt(1) = 1;
  st::Irf(1, 1) = 0;
  st::Thmax(1) = 40.0f;
  Generate();
  EXPECT_EQ(std::string(plat::trimmed(st::Space_Group_Symbol(1))), "P -1");
  EXPECT_TRUE(listed(" => Laue symmetry -1    will be used to generate HKL for pattern#   1"));
}

// ---- Generation by d-spacing ------------------------------------------------------------------

TEST_F(Reflection_Sources, DSpacingListIsCopiedToTheTop) {
  st::Lambda(1, 1) = 1.0f;
  st::Thmin(1) = 0.0f;
  st::Thmax(1) = 100.0f;
  st::MaxREFLX = 3000;
  plat::FMat<float, 3> ub{};
  ub(1, 1) = ub(2, 2) = ub(3, 3) = 1.0f;
  Cell(4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f, "P m m m");
  ep::Generate_Reflections(st::MaxREFLX, 1, &ub);
  EXPECT_TRUE(listed(" =>                                    dmax:500.0000 A   and      dmin:  0.6527 A"));
  const int n = st::Nrefl_Phase(1, 1);
  ASSERT_GT(n, 10);
  EXPECT_LE(n, 3000 / 2 - 1);
  for (int j = 1; j <= n; ++j) {
    const int q = 3000 - j + 1;
    EXPECT_EQ(st::IREFS(q, 1), st::IREFS(j, 1));
    EXPECT_EQ(st::ICOD(q, 1), 1);
    const Id id = Decode(st::IREFS(q, 1));
    const float h2 = static_cast<float>(id.h * id.h + id.k * id.k + id.l * id.l);
    EXPECT_NEAR(st::GAM(q, 1), 1.0f - static_cast<float>(id.l * id.l) / h2, 1e-6f);
  }
  EXPECT_EQ(st::Int_Stats(1, 1).Nobs, n);
  // The copies are the phase's observations.
  EXPECT_EQ(st::Nobs_Phase(1, 1), n);

  // A matrix that is not symmetric: u = M h, so (1 0 0) gives u = (1, 0, 3)
  // and (0 0 1) gives u = (0, 0, 1).
  ub = {};
  ub(1, 1) = ub(2, 2) = ub(3, 3) = 1.0f;
  ub(3, 1) = 3.0f;
  ep::Generate_Reflections(st::MaxREFLX, 1, &ub);
  bool seen[2] = {};
  for (int j = 1; j <= st::Nrefl_Phase(1, 1); ++j) {
    const int q = 3000 - j + 1;
    const Id id = Decode(st::IREFS(q, 1));
    if (std::abs(id.h) == 1 && id.k == 0 && id.l == 0) {
      EXPECT_NEAR(st::GAM(q, 1), 1.0f - 9.0f / 10.0f, 1e-6f);
      seen[0] = true;
    }
    if (id.h == 0 && id.k == 0 && std::abs(id.l) == 1) {
      EXPECT_NEAR(st::GAM(q, 1), 0.0f, 1e-6f);
      seen[1] = true;
    }
  }
  EXPECT_TRUE(seen[0] && seen[1]);

  // The half-capacity rule: at most MaxREFLX / 2 - 1 entries.
  st::MaxREFLX = 40;
  ep::Generate_Reflections(st::MaxREFLX, 1, nullptr);
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 19);
  EXPECT_EQ(st::IREFS(22, 1), st::IREFS(19, 1));
}

// ---- Reflection-list files --------------------------------------------------------------------

TEST_F(Reflection_Sources, NamedFileBlocksHeadingAndValues) {
  st::Irf(1, 1) = 1;
  st::ATZ(1) = 7.0f;
  st::Phase_File_Number(1) = 2;
  st::Hkl_File_Name(1, 1) = plat::fixed("refl.hkl", st::HKL_FILE_NAME_LENGTH);
  Write("refl.hkl",
        "Phase No.: 1\nheading\n 2 0 0 6\n"
        "Phase No.: 2\n! comment\n  heading ATZ: 123.45\n 1 0 0 6\n 1 1 0 12\n 1 1 1 8\n");
  Read();
  EXPECT_FLOAT_EQ(st::ATZ(1), 123.45f);
  ASSERT_EQ(st::Nrefl_Phase(1, 1), 3);
  const Id id = Decode(st::IREFS(1, 1));
  EXPECT_EQ(id.h + id.k + id.l, 1);
  EXPECT_EQ(st::MLT(1, 1), 6);
  EXPECT_EQ(st::IHKL(1, 1), 0);
  EXPECT_TRUE(listed(" => The Number of Reflections read for phase   1 and pattern#   1 is:      3"));

  // "ATZ:" with letters keeps the value; a block without a reflection line
  // stops, naming the line where its table begins.
  Write("refl.hkl", "Phase No.: 2\nheading ATZ: abc\n");
  EXPECT_EQ(stop_of(Read), " No reflection in the table of the reflection file: refl.hkl ends after line 2: "
                           "'heading ATZ: abc'");
  EXPECT_FLOAT_EQ(st::ATZ(1), 123.45f);
}

// A line that does not read ends the table only where no reflection line
// follows it (the next block's heading, or the end of the file); before more
// reflections, or in a table of blank lines, it stops naming the file, the
// line and the text.
TEST_F(Reflection_Sources, UnreadableLinesBeforeReflectionsStop) {
  st::Irf(1, 1) = 2;
  st::Phase_File_Number(1) = 1;
  st::Hkl_File_Name(1, 1) = plat::fixed("r.hkl", st::HKL_FILE_NAME_LENGTH);
  const std::string head = "Phase No.: 1\nheading\n 1 0 0 6 10.0\n";
  struct Case {
    std::string text, stop;
  } cases[] = {
      {head + " 1 1 0 12 abc\n 1 1 1 8 5.0\n",
       " Unreadable reflection line in the file r.hkl (line 4, column 11): 'abc'"},
      // The table ends there, and the line is said.
      {head + " 1 1 0 12 abc\nPhase No.: 2\nheading\n 1 1 1 8 5.0\n", ""},
      {head + " 1 1 0 12 abc\n\n", ""},
      {head + "end of the table\n", ""},
      {"Phase No.: 1\nheading\n\n\n\n\n", " No reflection in the table of the reflection file r.hkl (line 3)"},
      {head + " 1 1 0 12 1e30\n", " Value beyond the range of its quantity in the reflection file r.hkl (line 4, column 11): '1e30'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("r.hkl", c.text);
    test_support::clear_captured();
    EXPECT_EQ(stop_of(Read), c.stop);
    if (c.stop.empty()) EXPECT_EQ(st::Nrefl_Phase(1, 1), 1);
    const bool said = c.text.find("abc") != std::string::npos;
    EXPECT_EQ(mutated_files::Names_File_And_Line(c.stop, captured().lines, "r.hkl", 4, "'abc' does not read"),
              said && c.stop.empty());
  }
}

TEST_F(Reflection_Sources, PropagationVectorHeader) {
  st::Irf(1, 1) = 1;
  st::Nvk(1) = 2;
  st::Kvec(1, 1, 1) = 0.5f;
  st::Kvec(1, 2, 1) = 0.5f;
  st::Kvec(3, 2, 1) = 0.5f;
  st::Hkl_File_Name(1, 1) = plat::fixed("k.hkl", st::HKL_FILE_NAME_LENGTH);
  st::Phase_File_Number(1) = 1;
  Write("k.hkl", "Phase No.: 1\nhead\n" + std::string(31, ' ') + "  1\n");
  EXPECT_EQ(stop_of(Read), " Wrong number of k-vectors!! ");

  for (const auto& c : {std::pair<std::string, bool>{"0.00009", false}, {"0.0002", true}}) {
    captured().lines.clear();
    Write("k.hkl", "Phase No.: 1\nhead\n" + std::string(31, ' ') + "  2\n1 0.5 0 " + c.first +
                       "\n2 0.5 0 0.5\n1 0 0 1 2\n");
    Read();
    bool warned = false;
    for (const auto& l : captured().lines)
      if (l.find("Warning! difference between read and supplied K-vectors:") != std::string::npos) warned = true;
    EXPECT_EQ(warned, c.second) << c.first;
    EXPECT_EQ(st::Nrefl_Phase(1, 1), 1);
  }
  // A vector number beyond Nvk and an index beyond the byte stop with the line.
  for (const char* bad : {"1 0 0 3 2\n", "200 0 0 1 2\n", "1 0 0 1 0\n"}) {
    Write("k.hkl", "Phase No.: 1\nhead\n" + std::string(31, ' ') + "  2\n1 0.5 0 0\n2 0.5 0 0.5\n" + bad);
    const std::string stop = stop_of(Read);
    EXPECT_NE(stop.find("k.hkl"), std::string::npos) << bad;
    EXPECT_NE(stop.find("(line 6): '" + std::string(bad).substr(0, std::string(bad).size() - 1) + "'"),
              std::string::npos)
        << stop;
  }
}

TEST_F(Reflection_Sources, BrokenHeadersStopNamingTheFile) {
  st::Irf(1, 1) = 1;
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f;
  st::Phase_File_Number(1) = 1;
  st::Hkl_File_Name(1, 1) = plat::fixed("b.hkl", st::HKL_FILE_NAME_LENGTH);
  // Each names the file, the line and the text it could not take.
  const struct {
    const char* text;
    long line;
    const char* named;
  } headers[] = {
      {"", 1, "empty"},
      {"Phase No.: x\n", 1, "column 12): 'x'"},
      {"Phase No.: 1\n", 1, "ends after line 1: 'Phase No.: 1'"},
      {"Phase No.: 1\nhead\n", 2, "'head'"},
      {"Phase No.: 1\nhead\n" "                               abc\n", 3, "'abc'"},
      {"Phase No.: 1\nhead\n" "                                 1\n1 zz\n", 4, "'zz'"},
  };
  for (const auto& h : headers) {
    Write("b.hkl", h.text);
    test_support::clear_captured();
    const std::string stop = stop_of(Read);
    EXPECT_TRUE(mutated_files::Names_File_And_Line(stop, captured().lines, "b.hkl", h.line, h.named))
        << h.text << " -> " << stop;
  }
  st::Hkl_File_Name(1, 1) = plat::fixed("missing.hkl", st::HKL_FILE_NAME_LENGTH);
  EXPECT_EQ(stop_of(Read), " => Error opening the file missing.hkl");
}

// A value that is not a finite number does not end a list quietly as a line
// that does not read does: it stops, naming the file, the line, the column
// and the value (here the intensity of Irf 2 and the ATZ of the heading).
TEST_F(Reflection_Sources, ValuesThatAreNotFiniteStop) {
  st::Irf(1, 1) = 2;
  st::Phase_File_Number(1) = 2;
  st::Hkl_File_Name(1, 1) = plat::fixed("refl.hkl", st::HKL_FILE_NAME_LENGTH);
  Write("refl.hkl", "Phase No.: 2\nheading\n 1 0 0 6 10.0\n 1 1 0 12 NaN\n");
  EXPECT_EQ(stop_of(Read), " Non-finite value in the reflection file refl.hkl (line 4, column 11): 'NaN'");
  Write("refl.hkl", "Phase No.: 2\nheading ATZ: 1e39\n 1 0 0 6 10.0\n");
  EXPECT_EQ(stop_of(Read), " Non-finite value in the reflection file refl.hkl (line 2, column 14): '1e39'");
  // Letters end the list, as the next block's heading does.
  Write("refl.hkl", "Phase No.: 2\nheading\n 1 0 0 6 10.0\nPhase No.: 3\n");
  EXPECT_EQ(stop_of(Read), "");
}

TEST_F(Reflection_Sources, IntensitiesAndPhaseTen) {
  st::Nph = 10;
  for (int t = 2; t <= 10; ++t) st::Contrib(t, 1) = 0;
  const int t = 10;
  st::Jbt(t) = -3;
  st::Irf(t, 1) = 2;
  st::Phase_Cell_Record(t) = st::Phase_Cell_Record(1);
  for (int s = 1; s <= 11; ++s) st::Phase_Param(t, s, 1) = st::Phase_Param(1, s, 1);
  st::Phase_File_Number(t) = 1;
  st::Hkl_File_Name(t, 1) = plat::fixed("i.hkl", st::HKL_FILE_NAME_LENGTH);
  Write("i.hkl", "Phase No.: 1\nhead\n1 0 0 6 10.0\n");
  ep::Read_Reflection_List(1, st::MaxREFLX, t);
  ASSERT_EQ(st::Nrefl_Phase(t, 1), 1);
  EXPECT_LT(st::IREFS(1, 1), 0);
  EXPECT_EQ(std::labs(static_cast<long>(st::IREFS(1, 1))) >> 27, 2);
  EXPECT_EQ(Decode(st::IREFS(1, 1)).phase, 10);
  EXPECT_FLOAT_EQ(st::FF(1, 1), 100.0f);
}

TEST_F(Reflection_Sources, ListLimits) {
  st::Irf(1, 1) = 1;
  st::Phase_File_Number(1) = 1;
  st::Hkl_File_Name(1, 1) = plat::fixed("l.hkl", st::HKL_FILE_NAME_LENGTH);
  // a = 1.2 A, lambda 1.5: (1 0 0) at 2 asin(0.625) = 77.36, (1 1 0) at
  // 2 asin(0.8839) = 124.3: beyond 120 + 2.
  Cell(1.2f, 1.2f, 1.2f, 90.0f, 90.0f, 90.0f, "P m -3 m");
  st::Thmax(1) = 120.0f;
  st::Wdt(1) = 20.0f;
  Write("l.hkl", "Phase No.: 1\nhead\n1 0 0 6\n1 1 0 12\n");
  Read();
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 1);
  st::Thmax(1) = 123.0f;  // 123 + 2 reaches 124.3
  Read();
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 2);

  st::Wavelength(1, 1) = st::Wavelength(2, 1) = 1.5406f;
  st::Phase_Dlim(1, 1) = 1.0f;
  Read();
  EXPECT_TRUE(listed(" => Reading of reflections limited by user to d >       1.000000 Angtroms"));
  char line[128];
  std::snprintf(line, sizeof line, "                                2Theta(max) = %14.6f degrees ",
                static_cast<double>(2.0f * quarzel::math::Asin_Deg(0.7703f)));
  EXPECT_NEAR(2.0f * quarzel::math::Asin_Deg(0.7703f), 100.76f, 0.005f);
  EXPECT_TRUE(listed(line)) << line;
  EXPECT_EQ(st::Nrefl_Phase(1, 1), 1);  // d = 1.2 is kept, d = 0.85 is not
}

}  // namespace

namespace {

// Every field of a reflection list of Irf 2 (the program's own layout), one
// value at a time, and the file cut inside its last line, empty or of
// blank lines: each refused in one line naming the file, the line and the
// text; a tab between the values reads as a blank.  Letters in the last
// line end the table, as the next block's heading does.
TEST_F(Reflection_Sources, EveryFieldOfAReflectionListRefusesBadValues) {
  st::Irf(1, 1) = 2;
  st::Phase_File_Number(1) = 1;
  st::Hkl_File_Name(1, 1) = plat::fixed("r.hkl", st::HKL_FILE_NAME_LENGTH);
  const mutated_files::Template t(
      "Phase No.: 1\n     3   0      0.00  SPGr: P m -3 m\n {1} 0 {0} {6} {10.0}\n 1 1 0 12 {20.0}\n"
      " {!1} 1 1 8 |{!30.0}\n");
  mutated_files::Sweep(t, "r.hkl", [](const std::string& text) {
    Write("r.hkl", text);
    test_support::clear_captured();
    mutated_files::Outcome o;
    o.stop = stop_of(Read);
    o.messages = captured().lines;
    if (o.stop.empty())
      for (int i = 1; i <= st::Nrefl_Phase(1, 1); ++i)
        o.values.insert(o.values.end(), {static_cast<float>(st::IREFS(i, 1)), static_cast<float>(st::MLT(i, 1)),
                                         st::REFS(i, 3, 1)});
    return o;
  });
}

}  // namespace
