// The simulated-annealing driver on a one-parameter job: it finds the
// position that reproduces the intensities, lists the temperature steps,
// refuses controls that would divide by zero, and writes the frames file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/search/annealing_moves.h"
#include "engine/search/annealing_viewer.h"
#include "engine/search/global_search.h"
#include "engine/search/monte_carlo_fixture.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/io.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

using namespace mc_test;
namespace se = engine::search;

int count(const std::string& text) {
  int n = 0;
  for (const auto& l : test_support::captured().lines) n += l.find(text) != std::string::npos;
  return n;
}

std::vector<std::string> file_lines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Two atoms of constant factor 5 in P 1 at x = 0.1 and x = 0.3:
// I(h00) = 50 (1 + cos(2 pi h 0.2)), h = 1 .. 8, worked by hand.  The x of
// the second atom is searched in the periodic box [0, 1] from a random
// start; 0.3 and 0.9 (the mirror image about the first atom) both fit.
class Annealing : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    std::vector<Reflection> refl;
    for (int h = 1; h <= 8; ++h)
      refl.push_back({h, 0, 0, 50.0f * (1.0f + std::cos(2.0f * 3.14159265f * h * 0.2f)), 1.0f});
    Species s;
    s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
    Atom a1{.x = 0.1f}, a2{.x = 0.5f};
    ASSERT_TRUE(mc_job("P 1", {6, 6, 6, 90, 90, 90}, 0, {s}, {a1, a2}, refl,
                       {{1, 0.0f, 1.0f, {{2, 1, 1.0f}}}}, 1.0f, 0.0f));
    plat::assign(st::Job_Code, "sa");
    st::Cry = 3;
    st::Nscalef = 1;
    st::JPOUT(1) = 1;
    st::NAMPAR(1) = "x2";
    st::DVX(1) = 0.2f;
    st::VX(1) = 0.0f;
    st::T_ini = 10.0f;
    st::Anneal = 0.9f;
    st::Accept = 0.0f;
    st::NumTemps = 3;
    st::NumThCyc = 2;
    st::NCyclM = 10;
    st::InitConf = 0;
    st::NAlgor = 2;
    st::Nsolu = 3;
    st::Ls2(1) = 0;
    for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = 4711;
    test_support::clear_captured();
  }
  void TearDown() override {
    st::Cry = 0;
    st::Ls2(1) = 0;
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
};

TEST_F(Annealing, FindsThePositionThatFitsTheIntensities) {
  st::NAlgor = 0;
  st::NumTemps = 45;
  st::NCyclM = 30;
  st::T_ini = 100.0f;
  st::Anneal = 0.8f;
  se::Simulated_Annealing(1, st::Nre);
  EXPECT_TRUE(test_support::captured().stops.empty());
  const float x = st::xl(1, 2);
  EXPECT_LT(std::min(std::abs(x - 0.3f), std::abs(x - 0.9f)), 0.001f) << x;
  EXPECT_LT(se::Best_Cost(1), 0.1f);
  EXPECT_LE(se::Best_Cost(1), se::Best_Cost(2));
  EXPECT_NEAR(st::Phase_R_Bragg(1, 1), se::Best_Cost(1), 1e-3f);
  EXPECT_EQ(st::SOLUC(1, 1), x);
  // The adapted steps stay within the box width and are handed back.
  EXPECT_GT(st::DVX(1), 0.0f);
  EXPECT_LE(st::DVX(1), 1.0f);
  EXPECT_EQ(count("BEST CONFIGURATIONS FOUND BY Simulated Annealing FOR PHASE:"), 1);
  EXPECT_TRUE(std::filesystem::exists("sa.so1"));
  EXPECT_TRUE(std::filesystem::exists("sa.anl"));
}

TEST_F(Annealing, TemperatureStepsListingsAndLogs) {
  se::Simulated_Annealing(1, st::Nre);
  // Fixed steps: the three temperatures 10, 9, 8.1 all run.
  EXPECT_EQ(count(" => NT:   1 Temp: 10.0000 (%Acc):"), 1);
  EXPECT_EQ(count(" => NT:   2 Temp:  9.0000 (%Acc):"), 1);
  EXPECT_EQ(count(" => NT:   3 Temp:  8.1000 (%Acc):"), 1);
  EXPECT_EQ(count("  <R-factor(F2)> :"), 3);
  EXPECT_FLOAT_EQ(st::DVX(1), 0.2f);
  const auto anl = file_lines("sa.anl");
  ASSERT_EQ(anl.size(), 6u);
  EXPECT_EQ(anl[0], "! Simulated Anneling Run from Dalverin 2000");
  EXPECT_EQ(anl[2].rfind("! NT    Temp  <R-Factor>   %Accpt     <Step>     Cp     x2", 0), 0u);
  EXPECT_EQ(anl[3].substr(0, 14), "   1   10.0000");
  // One ".cfg" line a cycle.
  EXPECT_EQ(file_lines("sa.cfg").size(), 2u + 30u);
}

// The crystal phase's cost does not depend on the real/imaginary flag of a
// basis-function coefficient, so every switch is accepted (d = 0) and
// counts in %Acc over the parameter trials only: 8 parameter trials and 8
// switches a step give at least 100 %.  A coefficient number outside 1 to
// 12 is skipped.
TEST_F(Annealing, SwitchMovesCountInTheAcceptance) {
  st::Var_Real_Imag = 2;
  st::Switch_Coef(1) = 3;
  st::Switch_Coef(2) = 13;
  st::Ci_Indicator(3, 1) = 0;
  int ones = 0;
  for (int seed : {1, 2, 3, 4, 5}) {
    for (int i = 1; i <= 8; ++i) st::Seed_Array(i) = seed;
    test_support::clear_captured();
    se::Simulated_Annealing(1, st::Nre);
    int steps = 0;
    for (const auto& l : test_support::captured().lines) {
      const auto p = l.find(" (%Acc):");
      if (p == std::string::npos) continue;
      ++steps;
      const float acc = std::stof(l.substr(p + 8, 8));
      EXPECT_GE(acc, 100.0f) << l;
      EXPECT_LE(acc, 200.0f) << l;
    }
    EXPECT_EQ(steps, 3);
    ASSERT_TRUE(st::Ci_Indicator(3, 1) == 0 || st::Ci_Indicator(3, 1) == 1);
    ones += st::Ci_Indicator(3, 1);
  }
  // The flag is drawn afresh at every switch: not always the same at the end.
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 5);
  st::Var_Real_Imag = 0;
  st::Switch_Coef(1) = st::Switch_Coef(2) = 0;
  st::Ci_Indicator(3, 1) = 0;
}

TEST_F(Annealing, ChiSquaredLabel) {
  se::Chi2_Cost = true;
  se::Simulated_Annealing(1, st::Nre);
  EXPECT_GE(count("  <Chi-squared>  :"), 1);
  EXPECT_EQ(count("  <R-factor(F2)> :"), 0);
  EXPECT_EQ(count(" Sol#: 1 <Chi-squared>: "), 1);
}

TEST_F(Annealing, ControlsThatDivideByZeroStopBeforeThePhase) {
  struct Case {
    float t_ini, anneal;
    int ncyclm, numtemps;
    const char* name;
  };
  for (const Case& c : {Case{10, 0, 10, 3, "Anneal"}, Case{0, 0.9f, 10, 3, "T_ini"},
                        Case{10, 0.9f, 2, 3, "NCyclM"}, Case{10, 0.9f, 10, 0, "NumTemps"}}) {
    st::T_ini = c.t_ini;
    st::Anneal = c.anneal;
    st::NCyclM = c.ncyclm;
    st::NumTemps = c.numtemps;
    test_support::clear_captured();
    se::Simulated_Annealing(1, st::Nre);
    EXPECT_EQ(count(std::string("the control ") + c.name + " "), 1) << c.name;
    EXPECT_EQ(count(" => NT:"), 0);
    EXPECT_EQ(st::xl(1, 2), 0.5f);
  }
}

TEST_F(Annealing, FramesFileHasOneFramePerCycleLabelsInTheFirst) {
  st::Ls2(1) = 6;
  st::NumTemps = 2;
  st::NCyclM = 5;
  st::NumThCyc = 0;
  se::First_Frame = true;
  se::Simulated_Annealing(1, st::Nre);
  const auto snl = file_lines("sa.snl");
  ASSERT_GE(snl.size(), 5u);
  EXPECT_EQ(snl[1], "NFRAMES   10");
  EXPECT_EQ(snl[3], "LATT P");
  EXPECT_EQ(snl[4], "Crystal Structure ");
  int frames = 0, labelled = 0;
  for (std::size_t i = 5; i < snl.size(); ++i) {
    if (snl[i] == "   ") ++frames;
    else if (snl[i].find("ATOM") != std::string::npos) ++labelled;
  }
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(labelled, 2);
}

}  // namespace

namespace {

class Annealing_Viewer : public test_support::Work_Directory {
 protected:
  void TearDown() override {
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  static std::vector<std::string> write(int iph) {
    EXPECT_EQ(plat::io::open(30, {"simann.dvs", plat::io::Status::Replace, plat::io::Action::Write}), 0);
    se::Write_Annealing_Viewer(iph);
    plat::io::close(30);
    return file_lines("simann.dvs");
  }
};

TEST_F(Annealing_Viewer, ColoursAndBonds) {
  Species s;
  s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
  Atom a1{.x = 0.1f, .y = 0.2f, .z = 0.3f}, a2{.x = 0.5f};
  ASSERT_TRUE(mc_job("P 1", {6, 6, 6, 90, 90, 90}, 0, {s}, {a1, a2}, {{1, 0, 0, 1.0f, 1.0f}}, {}, 1.0f, 0.0f));
  st::Atom_Label(1) = "Ti1   ";
  st::Atom_Label(2) = "O1    ";
  st::Atom_Info(1) = "# COLOR RED      BOND Ti O 1.5 2.2";
  st::Atom_Info(2) = "#color seagreen";
  const auto lines = write(1);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "!Title: Current Structure output by Simulated Annealing");
  EXPECT_EQ(lines[1].substr(0, 9), "SPACEG P ");
  EXPECT_EQ(lines[2].substr(0, 5), "CELL ");
  EXPECT_EQ(lines[3], "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  EXPECT_EQ(lines[4].substr(0, 16), "Atom Ti1    ATOM") << lines[4];
  EXPECT_NEAR(std::stof(lines[4].substr(16, 12)), 0.1f, 1e-5f);
  EXPECT_NEAR(std::stof(lines[4].substr(28, 12)), 0.2f, 1e-5f);
  EXPECT_NEAR(std::stof(lines[4].substr(40, 12)), 0.3f, 1e-5f);
  EXPECT_NE(lines[4].find("  COLOR  1.00 0.00 0.00 1.00"), std::string::npos) << lines[4];
  EXPECT_EQ(lines[4].find("BOND"), std::string::npos);
  // SEAGREEN is tested before GREEN.
  EXPECT_NE(lines[5].find("color  0.18 0.54 0.34 1.00"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[6], "BOND Ti O 1.5 2.2");
}

TEST_F(Annealing_Viewer, NoAtomsLeavesTheFileEmpty) {
  Species s;
  s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
  ASSERT_TRUE(mc_job("P 1", {6, 6, 6, 90, 90, 90}, 0, {s}, {}, {{1, 0, 0, 1.0f, 1.0f}}, {}, 1.0f, 0.0f));
  EXPECT_TRUE(write(1).empty());
}

}  // namespace

namespace {

// One magnetic atom outside the cell and one at the origin in P 1 with the
// inversion added (Cen 2), k = (1/2, 0, 0); values worked by hand.
TEST_F(Annealing_Viewer, MagneticFramesBringAtomsIntoTheCell) {
  Species s;
  s.coef = {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5};
  Atom a1{.x = 1.2f, .y = 0.3f, .z = 0.999995f}, a2{};
  ASSERT_TRUE(mc_job("P 1", {6, 6, 6, 90, 90, 90}, 0, {s}, {a1, a2}, {{1, 0, 0, 1.0f, 1.0f}}, {}, 1.0f, 0.0f));
  st::Jbt(1) = 1;
  st::Cen(1) = 2;
  st::Nvk(1) = 1;
  st::Kvec(1, 1, 1) = 0.5f;
  for (int a = 1; a <= 2; ++a) {
    st::N_t(a) = 1;
    st::Vek(a) = 1;
    st::Mag(a) = 0;
    st::xl(6, a) = 2.0f;
  }
  st::xl(12, 1) = 0.1f;
  st::Atom_Label(1) = "Fe1   ";
  ASSERT_EQ(plat::io::open(97, {"f.snl", plat::io::Status::Replace, plat::io::Action::Write}), 0);
  se::Reset_Annealing_Frames();
  se::Write_Annealing_Magnetic(1, 0, 97);
  se::Write_Annealing_Magnetic(1, 0, 97);
  plat::io::close(97);
  const auto l = file_lines("f.snl");
  ASSERT_EQ(l.size(), 2u + 2u * (1u + 2u * 3u));
  EXPECT_EQ(l[0], "MULT   2  1");
  EXPECT_EQ(l[1].substr(0, 5), "SYMM ");
  EXPECT_EQ(l[2], "     2");
  // x 1.2 -> 0.2, z 0.999995 -> 0: the phase 0.1 + k.T0 = 0.6.
  EXPECT_EQ(l[3], "ATOM Fe1         0.20000     0.30000     0.00000     ATOM");
  EXPECT_EQ(l[4].substr(0, 22), "Sk_j           2.00000");
  EXPECT_EQ(l[4].substr(l[4].size() - 9), "  0.60000");
  // The inverted image at (0.8, 0.7, 0), one cell down in x: phase 0.1.
  EXPECT_EQ(l[5].substr(0, 48), "ATOM Fe1         0.80000     0.70000     0.00000");
  EXPECT_EQ(l[6].substr(l[6].size() - 9), "  0.10000");
  // The atom at the origin is its own inverse: written once.
  EXPECT_EQ(l[7].substr(0, 48), "ATOM A2          0.00000     0.00000     0.00000");
  EXPECT_EQ(l[9], "     2");
  EXPECT_FLOAT_EQ(st::xl(1, 1), 1.2f);
}

}  // namespace
