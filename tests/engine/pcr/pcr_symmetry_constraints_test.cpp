// The site-symmetry pass at the end of a PCR reading: opposite propagation
// vectors, d-spacing limits, the refinement keywords of the phases, the cell
// codes, the atom steps and the trace file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "pcr_fixture.h"
#include "pcr_job_texts.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace {

using namespace pcr_test;
using V3 = std::array<float, 3>;

class Site_Pass : public Pcr_File {
 protected:
  void SetUp() override {
    Pcr_File::SetUp();
    small_job();
    st::Nph = 1;
    st::N_Patterns = 1;
    st::Aut_Flag = true;
    phase(1, "P 1", 5.0f, 6.0f, 7.0f, 0, 1);
  }

  // Phase iph with its group, an orthogonal (or, for gamma 120, hexagonal)
  // cell, Jbt, Laue class and no atoms.
  static void phase(int iph, const std::string& symbol, float a, float b, float c, int jbt, int laue,
                    float gamma = 90.0f) {
    quarzel::symmetry::Set_SpaceGroup(symbol, st::Phase_Space_Group(iph));
    quarzel::cell::Set_Cell_Metrics({{a, b, c}}, {{90.0f, 90.0f, gamma}}, st::Phase_Cell_Record(iph), "A");
    st::Phase_Laue_Class(iph) = laue;
    st::Jbt(iph) = jbt;
    st::Nat(iph) = 0;
    st::Nvk(iph) = 0;
    st::Nvk_Was_Negative(iph) = 'N';
    st::N_Commands(iph) = 0;
    plat::assign(st::Phase_Name(iph), symbol);
  }
  static void name(int iph, const std::string& text) { plat::assign(st::Phase_Name(iph), text); }
  static void command(int iph, const std::string& line) {
    plat::assign(st::Phase_Commands(++st::N_Commands(iph), iph), line);
  }
  // Atom a (of the last phase, whose Nat grows) with position, Biso and
  // their code words.
  static int atom(int iph, const std::string& label, const std::string& typ, int nt, V3 x, V3 codes,
                  float biso = 0.5f, float bcode = 0.0f) {
    int a = 0;
    for (int p = 1; p <= iph; ++p) a += st::Nat(p);
    ++a;
    ++st::Nat(iph);
    plat::assign(st::Atom_Label(a), label);
    st::Typ(a) = plat::fixed(typ, 4);
    st::N_t(a) = nt;
    for (int i = 1; i <= 3; ++i) {
      st::xl(i, a) = x[static_cast<std::size_t>(i - 1)];
      st::Xl_Mult(i, a) = codes[static_cast<std::size_t>(i - 1)];
    }
    st::xl(4, a) = biso;
    st::Xl_Mult(4, a) = bcode;
    return a;
  }
  static V3 xyz_codes(int a) { return {st::Xl_Mult(1, a), st::Xl_Mult(2, a), st::Xl_Mult(3, a)}; }
  static std::array<float, 6> beta_codes(int a) {
    std::array<float, 6> c{};
    for (int j = 0; j < 6; ++j) c[static_cast<std::size_t>(j)] = st::Xl_Mult(13 + j, a);
    return c;
  }
  static void run(bool trace = true) { engine::pcr::Symmetry_Constraints_Pcr(trace); }
  static std::vector<std::string> lines() { return test_support::captured().lines; }
  static bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
  }
};

TEST_F(Site_Pass, WithoutAutomaticNumberingOnlyVectorsLimitsAndTrace) {
  st::Aut_Flag = false;
  phase(1, "P 4/m m m", 4.0f, 4.0f, 6.0f, 0, 5);
  name(1, "Tetragonal DLIM 1 0.8 VARY xyz b cell");
  command(1, "VARY xyz b");
  const int a = atom(1, "Fe1", "Fe", 0, {0.0f, 0.0f, 0.3f}, {11.0f, 21.0f, 0.0f}, 0.5f, 0.0f);
  st::Phase_Param_Mult(1, 6, 1) = 1.0f;
  st::Nvk(1) = 1;
  st::Nvk_Was_Negative(1) = 'Y';
  st::Kvec(1, 1, 1) = 0.5f;
  st::Kvec_Mult(1, 1, 1) = 1.0f;
  run();
  // Codes as the file gave them; the vector doubled without a number.
  EXPECT_EQ(xyz_codes(a), (V3{11.0f, 21.0f, 0.0f}));
  EXPECT_EQ(st::Xl_Mult(4, a), 0.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 6, 1), 1.0f);
  EXPECT_EQ(st::Nvk(1), 2);
  EXPECT_FLOAT_EQ(st::Kvec(1, 2, 1), -0.5f);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(1, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(1, 2, 1), -1.0f);
  EXPECT_EQ(st::Maximum_Lcode, 2);
  // The limit of the name applies all the same.
  EXPECT_FLOAT_EQ(st::Phase_Dlim(1, 1), 0.8f);
  EXPECT_EQ(lines(), (std::vector<std::string>{" =>  Values of n_pat and dlim:    1     0.80000"}));
  // The trace holds the header and the group lines only.
  const std::string t = slurp("job_debug.inf");
  const std::string dashes = "    " + std::string(65, '-');
  EXPECT_EQ(t.substr(0, dashes.size() + 1), dashes + "\n");
  EXPECT_TRUE(has_line(t, "    Debug symmetry constraints on PCR-file: job.pcr")) << t;
  EXPECT_NE(t.find("    Space Group        of phase:   1  P 4/m m m"), std::string::npos) << t;
  EXPECT_NE(t.find("    Space Group number of phase:   1 ->  123"), std::string::npos) << t;
  EXPECT_NE(t.find("    Hall Symbol of Space Group : -P 4 2"), std::string::npos) << t;
  EXPECT_TRUE(has_line(t, "    Maximum_Lcode before CELL_const:      2")) << t;
  EXPECT_EQ(t.find("CELL_const:", t.find("before CELL_const") + 20), std::string::npos) << t;
  EXPECT_EQ(t.find("Codes"), std::string::npos) << t;
}

// Codes numbered by hand obey the site too.  The sites and their
// constraints, worked by hand from the International Tables: 2c of
// P 63/m m c (1/3, 2/3, 1/4) and 2b of P 63 m c (1/3, 2/3, z) fix x and y
// (and 2c z too); 4a of F -4 3 m (0, 0, 0) fixes all three; 32f of
// F m -3 m (x, x, x) ties y and z to x; 6h of P 63/m m c (x, 2x, 1/4) ties
// y to twice x and fixes z; 4f of P 42/m n m (x, x, 0) is the rutile oxygen.
TEST_F(Site_Pass, NumberedCodesFollowTheSiteWithoutAutomaticNumbering) {
  struct Case {
    const char* group;
    float a, c, gamma;
    V3 x, given, expected;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"P 63/m m c", 2.665f, 4.947f, 120.0f, {1.0f / 3, 2.0f / 3, 0.25f}, {0, 0, 31.0f}, {0, 0, 0},
       {" => Atom At: its site fixes z, the code 31.00 of z is set to 0.00"}},
      {"F -4 3 m", 5.43f, 5.43f, 90.0f, {0, 0, 0}, {31.0f, 0, 0}, {0, 0, 0},
       {" => Atom At: its site fixes x, the code 31.00 of x is set to 0.00"}},
      {"P 63 m c", 3.25f, 5.21f, 120.0f, {1.0f / 3, 2.0f / 3, 0.3825f}, {31.0f, 0, 32.0f}, {0, 0, 32.0f},
       {" => Atom At: its site fixes x, the code 31.00 of x is set to 0.00"}},
      // y refined alone on x, x, x: the position moves along the axis.
      {"F m -3 m", 5.46f, 5.46f, 90.0f, {0.3f, 0.3f, 0.3f}, {0, 31.0f, 0}, {31.0f, 31.0f, 31.0f},
       {" => Atom At: its site ties x to y, the code 0.00 of x is set to 31.00",
        " => Atom At: its site ties z to x, the code 0.00 of z is set to 31.00"}},
      {"P 63/m m c", 2.665f, 4.947f, 120.0f, {0.17f, 0.34f, 0.25f}, {31.0f, 0, 0}, {31.0f, 32.0f, 0},
       {" => Atom At: its site ties y to x, the code 0.00 of y is set to 32.00"}},
      {"P 63/m m c", 2.665f, 4.947f, 120.0f, {0.17f, 0.34f, 0.25f}, {0, 31.0f, 0}, {30.5f, 31.0f, 0},
       {" => Atom At: its site ties x to y, the code 0.00 of x is set to 30.50"}},
      {"P 63/m m c", 2.665f, 4.947f, 120.0f, {0.17f, 0.34f, 0.25f}, {31.0f, 41.0f, 0}, {31.0f, 32.0f, 0},
       {" => Atom At: its site ties y to x, the code 41.00 of y is set to 32.00"}},
      // Codes that already obey the site stay as written.
      {"P 42/m n m", 4.59f, 2.96f, 90.0f, {0.3f, 0.3f, 0}, {31.0f, 31.0f, 0}, {31.0f, 31.0f, 0}, {}},
      {"P 63 m c", 3.25f, 5.21f, 120.0f, {1.0f / 3, 2.0f / 3, 0.3825f}, {1.0f, 1.0f, 32.0f}, {1.0f, 1.0f, 32.0f},
       {}},
  };
  for (const Case& k : cases) {
    SetUp();
    st::Aut_Flag = false;
    phase(1, k.group, k.a, k.a, k.c, 0, 1, k.gamma);
    // Parameters 1 and 2 on a general atom, 3 and 4 on the site (and on
    // the cell, so that no number is left without a code word).
    atom(1, "Gen", "O", 0, {0.11f, 0.23f, 0.37f}, {11.0f, 21.0f, 0});
    st::Phase_Param_Mult(1, 6, 1) = 31.0f;
    st::Phase_Param_Mult(1, 8, 1) = 42.0f;
    st::N_Refined = 4;
    const int a = atom(1, "At", "Zn", 0, k.x, k.given);
    run(false);
    const std::string what = std::string(k.group) + " " + testing::PrintToString(k.x);
    EXPECT_EQ(xyz_codes(a), k.expected) << what;
    EXPECT_EQ(lines(), k.said) << what;
    EXPECT_EQ(st::N_Refined, 4) << what;
    EXPECT_EQ(xyz_codes(1), (V3{11.0f, 21.0f, 0})) << what;
  }
}

// A number that the site leaves without a code word would be a hole in
// the normal matrix: the numbers above it move down, with the count; a
// job whose limit lines name parameters by number is refused.
TEST_F(Site_Pass, AFixedCoordinateThatRefinedAParameterAloneClosesItsNumber) {
  st::Aut_Flag = false;
  phase(1, "P 63/m m c", 2.665f, 2.665f, 4.947f, 0, 1, 120.0f);
  const int zn = atom(1, "Zn", "Zn", 0, {1.0f / 3, 2.0f / 3, 0.25f}, {0, 0, 21.0f}, 0.8f, 31.0f);
  st::Phase_Param_Mult(1, 1, 1) = 11.0f;
  st::Phase_Param_Mult(1, 6, 1) = 41.0f;
  st::Phase_Param_Mult(1, 7, 1) = 41.0f;
  st::Pattern_Param_Mult(1, 1) = -50.5f;
  st::N_Refined = 5;
  run(false);
  EXPECT_EQ(xyz_codes(zn), (V3{0, 0, 0}));
  EXPECT_EQ(st::Xl_Mult(4, zn), 21.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 1, 1), 11.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 6, 1), 31.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 7, 1), 31.0f);
  EXPECT_EQ(st::Pattern_Param_Mult(1, 1), -40.5f);
  EXPECT_EQ(st::N_Refined, 4);
  EXPECT_EQ(st::Maximum_Lcode, 4);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         " => Atom Zn: its site fixes z, the code 21.00 of z is set to 0.00",
                         " => Number of refined parameters: 4 instead of 5, the parameters above a freed number "
                         "numbered one lower for each"}));

  // With a limit line the job is refused, naming the atom and coordinate.
  SetUp();
  st::Aut_Flag = false;
  phase(1, "P 63/m m c", 2.665f, 2.665f, 4.947f, 0, 1, 120.0f);
  atom(1, "Zn", "Zn", 0, {1.0f / 3, 2.0f / 3, 0.25f}, {0, 0, 21.0f}, 0.8f, 11.0f);
  st::N_Refined = 2;
  st::Nre = 1;
  run(false);
  EXPECT_NE(qs::Input_Error_Code, 0);
  const std::vector<std::string> e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_NE(e[0].find("Atom Zn: the code 21.00 of z refines parameter 2, which its site fixes"), std::string::npos)
      << e[0];
}

TEST_F(Site_Pass, OppositeVectorsNumberedAboveTheHighestCode) {
  // The highest number in use is 7 (a pattern parameter).
  st::Pattern_Param_Mult(5, 1) = 71.0f;
  st::Nvk(1) = 1;
  st::Nvk_Was_Negative(1) = 'Y';
  st::Kvec(1, 1, 1) = 0.5f;
  st::Kvec_Mult(1, 1, 1) = 1.0f;
  run(false);
  EXPECT_EQ(st::Nvk(1), 2);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(1, 1, 1), 81.0f);
  EXPECT_FLOAT_EQ(st::Kvec(1, 2, 1), -0.5f);
  EXPECT_FLOAT_EQ(st::Kvec_Mult(1, 2, 1), -81.0f);
  EXPECT_EQ(st::Kvec_Mult(2, 2, 1), 0.0f);
  EXPECT_EQ(st::Maximum_Lcode, 8);
  EXPECT_FALSE(exists("job_debug.inf"));

  // Doubling beyond the room for vectors keeps the vectors that fit.
  st::Aut_Flag = false;
  st::Nvk(1) = 200;
  st::Kvec(2, 184, 1) = 0.25f;
  run(false);
  EXPECT_EQ(st::Nvk(1), st::MAX_KVECTORS);
  EXPECT_FLOAT_EQ(st::Kvec(2, st::MAX_KVECTORS, 1), -0.25f);
}

TEST_F(Site_Pass, VaryXyzWithAMultiplierNumbersAGeneralPosition) {
  command(1, "VARY xyz 0.5");
  const int a = atom(1, "O1", "O", 0, {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f});
  st::Xl_Mult(5, a) = 31.0f;  // numbers up to 3 in use
  run();
  EXPECT_EQ(xyz_codes(a), (V3{40.5f, 50.5f, 60.5f}));
  EXPECT_EQ(st::Maximum_Lcode, 6);
}

TEST_F(Site_Pass, LabelKeywordsAndTheFirstXyzOfAVaryLine) {
  // The first "xyz" is part of "xyz_": no xyz for all atoms, only O1 (and
  // the six-character label O2abcd taken whole) freed.
  command(1, "VARY xyz_O1 xyz_O2abcd xyz");
  command(1, "VARY y_Fe1  z_Fe1");
  const int o1 = atom(1, "O1", "O", 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0});
  const int o2 = atom(1, "O2abcd", "O", 0, {0.2f, 0.3f, 0.4f}, {0, 0, 0});
  const int o3 = atom(1, "O2abc", "O", 0, {0.3f, 0.4f, 0.5f}, {0, 0, 0});
  const int fe = atom(1, "Fe1", "Fe", 0, {0.4f, 0.5f, 0.6f}, {0, 0, 0});
  run();
  EXPECT_EQ(xyz_codes(o1), (V3{11.0f, 21.0f, 31.0f}));
  EXPECT_EQ(xyz_codes(o2), (V3{41.0f, 51.0f, 61.0f}));
  EXPECT_EQ(xyz_codes(o3), (V3{0, 0, 0}));
  EXPECT_EQ(xyz_codes(fe), (V3{0.0f, 71.0f, 81.0f}));
}

TEST_F(Site_Pass, BOnlyAsAWordOfItsOwn) {
  // "Rb1" and "xyz_b1" hold a "b" that switches nothing on.
  command(1, "VARY xyz_Rb1 xyz_b1");
  const int rb = atom(1, "Rb1", "Rb", 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0.5f, 0.0f);
  const int b1 = atom(1, "b1", "O", 0, {0.2f, 0.3f, 0.4f}, {0, 0, 0}, 0.5f, 0.0f);
  run();
  EXPECT_EQ(st::Xl_Mult(4, rb), 0.0f);
  EXPECT_EQ(st::Xl_Mult(4, b1), 0.0f);
  EXPECT_EQ(xyz_codes(rb), (V3{11.0f, 21.0f, 31.0f}));

  // The word "b" of a command line, and of the VARY part of the name.
  for (const auto& [where, text] : std::vector<std::pair<std::string, std::string>>{
           {"command", "VARY b"}, {"name", "Phase VARY b FIX cell"}}) {
    SCOPED_TRACE(where);
    small_job();
    st::Nph = st::N_Patterns = 1;
    st::Aut_Flag = true;
    phase(1, "P 1", 5.0f, 6.0f, 7.0f, 0, 1);
    if (where == "command")
      command(1, text);
    else
      name(1, text);
    const int a1 = atom(1, "Rb1", "Rb", 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0.5f, 0.0f);
    const int a2 = atom(1, "O1", "O", 0, {0.2f, 0.3f, 0.4f}, {0, 0, 0}, 0.5f, 21.0f);
    run();
    EXPECT_EQ(st::Xl_Mult(4, a1), 31.0f);
    EXPECT_EQ(st::Xl_Mult(4, a2), 21.0f);
  }
}

TEST_F(Site_Pass, SameTiesTheBOfASpeciesAndBlanksOnlyTheSignsOfValues) {
  st::Xl_Mult(5, atom(1, "Zn1", "Zn", 0, {0.5f, 0.5f, 0.5f}, {0, 0, 0})) = 41.0f;  // L = 4
  command(1, "  SAME_BIS Fe -0.5 O-2 0.7 Zn");
  const int f1 = atom(1, "Fe1", "Fe", 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0.3f, 0.0f);
  const int f2 = atom(1, "Fe2", "Fe", 0, {0.2f, 0.3f, 0.4f}, {0, 0, 0}, 0.4f, 0.0f);
  const int o = atom(1, "O1", "O-2", 0, {0.3f, 0.4f, 0.5f}, {0, 0, 0}, 0.9f, 0.0f);
  run();
  for (int a : {f1, f2}) {
    EXPECT_FLOAT_EQ(st::xl(4, a), 0.5f);
    EXPECT_FLOAT_EQ(st::Xl_Mult(4, a), 51.0f);
  }
  // A positive value keeps the atom's B; the lone last word has no pair.
  EXPECT_FLOAT_EQ(st::xl(4, o), 0.9f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(4, o), 61.0f);
  EXPECT_EQ(st::Xl_Mult(4, 1), 0.0f);
  EXPECT_EQ(st::Maximum_Lcode, 6);
  EXPECT_EQ(plat::trimmed(st::Phase_Commands(1, 1)), "  SAME_BIS Fe  0.5 O-2 0.7 Zn");
}

TEST_F(Site_Pass, FixKeywordsAfterVary) {
  command(1, "VARY xyz b");
  command(1, "FIX_SPC Zn");
  command(1, "FIX x_O1 b_O1");
  const int zn = atom(1, "Zn1", "Zn", 0, {0.1f, 0.2f, 0.3f}, {11.0f, 0, 0}, 0.5f, 21.0f);
  st::Xl_Mult(5, zn) = 31.0f;
  const int o = atom(1, "O1", "O", 0, {0.2f, 0.3f, 0.4f}, {0, 0, 0}, 0.5f, 0.0f);
  run();
  for (int s = 1; s <= 5; ++s) EXPECT_EQ(st::Xl_Mult(s, zn), 0.0f) << s;
  EXPECT_EQ(xyz_codes(o), (V3{0.0f, 51.0f, 61.0f}));
  EXPECT_EQ(st::Xl_Mult(4, o), 0.0f);  // numbered by "b" (4), then fixed

  // "FIX xyz" and "FIX b" of the name's FIX part fix every atom.
  small_job();
  st::Nph = st::N_Patterns = 1;
  st::Aut_Flag = true;
  phase(1, "P 1", 5.0f, 6.0f, 7.0f, 0, 1);
  name(1, "Phase FIX xyz b");
  const int a = atom(1, "O1", "O", 0, {0.2f, 0.3f, 0.4f}, {11.0f, 21.0f, 31.0f}, 0.5f, 41.0f);
  run();
  EXPECT_EQ(xyz_codes(a), (V3{0, 0, 0}));
  EXPECT_EQ(st::Xl_Mult(4, a), 0.0f);
}

TEST_F(Site_Pass, AtomsAtOnePlaceShareTheirCodes) {
  phase(1, "P 4/m m m", 4.0f, 4.0f, 6.0f, 0, 5);
  const int a1 = atom(1, "Fe1", "Fe", 2, {0.0f, 0.0f, 0.3f}, {11.0f, 21.0f, 31.0f});
  for (int j = 0; j < 6; ++j) st::Xl_Mult(13 + j, a1) = 1.0f;
  const int a2 = atom(1, "Co1", "Co", 2, {0.0f, 0.0f, 0.3f}, {0, 0, 51.0f});
  // Same place, other N_t: treated on its own.
  const int a3 = atom(1, "Ni1", "Ni", 0, {0.0f, 0.0f, 0.3f}, {0, 0, 61.0f}, 0.5f, 71.0f);
  run();
  EXPECT_EQ(xyz_codes(a1), (V3{0, 0, 31.0f}));
  EXPECT_EQ(beta_codes(a1), (std::array<float, 6>{81.0f, 81.0f, 101.0f, 0, 0, 0}));
  EXPECT_EQ(xyz_codes(a2), xyz_codes(a1));
  EXPECT_EQ(beta_codes(a2), beta_codes(a1));
  EXPECT_EQ(xyz_codes(a3), (V3{0, 0, 61.0f}));
  EXPECT_EQ(st::Xl_Mult(4, a3), 71.0f);
}

TEST_F(Site_Pass, IsotropicBTurnedIntoBetasOnACubicSite) {
  phase(1, "P m -3 m", 5.0f, 5.0f, 5.0f, 0, 14);
  const int a = atom(1, "Cs1", "Cs", -2, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 4.0f, 31.0f);
  run();
  EXPECT_EQ(st::N_t(a), 2);
  EXPECT_EQ(st::xl(4, a), 0.0f);
  EXPECT_EQ(st::Xl_Mult(4, a), 0.0f);
  for (int j = 13; j <= 15; ++j) EXPECT_FLOAT_EQ(st::xl(j, a), 0.04f) << j;
  for (int j = 16; j <= 18; ++j) EXPECT_EQ(st::xl(j, a), 0.0f) << j;
  // The five words 1.0 got numbers 4 to 8; the site keeps one parameter.
  EXPECT_EQ(beta_codes(a), (std::array<float, 6>{31.0f, 31.0f, 31.0f, 0, 0, 0}));
  EXPECT_EQ(st::Maximum_Lcode, 8);
}

TEST_F(Site_Pass, CellCodesByKeywordAndLaueClass) {
  phase(1, "F m -3 m", 5.4f, 5.4f, 5.4f, 0, 14);
  name(1, "Si VARY cell");
  st::Pattern_Param_Mult(1, 1) = 21.0f;
  run();
  const std::array<float, 6> expected = {31.0f, 31.0f, 31.0f, 0, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(st::Phase_Param_Mult(1, 6 + k, 1), expected[static_cast<std::size_t>(k)]) << k;
  EXPECT_EQ(st::Maximum_Lcode, 3);
}

TEST_F(Site_Pass, MagneticOnlyPhaseHasNoAtomSteps) {
  phase(1, "P 4/m m m", 4.0f, 4.0f, 6.0f, 1, 5);
  command(1, "VARY xyz cell");
  const int a = atom(1, "Mn1", "Mn", 0, {0.0f, 0.0f, 0.3f}, {0, 0, 0});
  run();
  EXPECT_EQ(xyz_codes(a), (V3{0, 0, 0}));
  EXPECT_EQ(st::Phase_Param_Mult(1, 6, 1), 11.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 7, 1), 11.0f);
  // c asks for refinement without a number: the decoding numbers it.
  EXPECT_EQ(st::Phase_Param_Mult(1, 8, 1), 1.0f);
  EXPECT_EQ(st::Phase_Param_Mult(1, 9, 1), 0.0f);
  const std::string t = slurp("job_debug.inf");
  EXPECT_NE(t.find("    Maximum_Lcode  after CELL_const:      1"), std::string::npos) << t;
  EXPECT_EQ(t.find("after Get_atompos_ctr"), std::string::npos) << t;
}

TEST_F(Site_Pass, MomentCodesByKeyword) {
  command(1, "VARY mxmymz0.5");
  const int a = atom(1, "Mn1", "Mn", 1, {0.1f, 0.2f, 0.3f}, {0, 0, 0});
  run();
  // A general position of P 1: every component free with its new number
  // and the multiplier given after the keyword.
  EXPECT_FLOAT_EQ(st::Xl_Mult(6, a), 10.5f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(7, a), 20.5f);
  EXPECT_FLOAT_EQ(st::Xl_Mult(8, a), 30.5f);
}

TEST_F(Site_Pass, DlimOfTheNameAndTheCommands) {
  st::N_Patterns = 2;
  name(1, "Phase DLIM 2 1.25 DLIM x");
  command(1, "DLIM 1 0.5 DLIM 2 0.75 DLIM 81 0.3");
  run();
  EXPECT_FLOAT_EQ(st::Phase_Dlim(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(st::Phase_Dlim(1, 2), 0.75f);
  const std::vector<std::string> l = lines();
  // A pattern number beyond the table is not applied either.
  ASSERT_EQ(l.size(), 7u) << testing::PrintToString(l);
  EXPECT_EQ(l[6], " => W A R N I N G: Dlim not applied!");
  EXPECT_EQ(l[0], " =>  Values of n_pat and dlim:    2     1.25000");
  EXPECT_EQ(l[2], " => W A R N I N G: Dlim not applied!");
  EXPECT_EQ(l[4], " =>  Values of n_pat and dlim:    2     0.75000");
}

TEST_F(Site_Pass, TraceOfAPhaseWithAtoms) {
  phase(1, "F m -3 m", 5.4f, 5.4f, 5.4f, 0, 14);
  name(1, "Phase VARY xyz 0.5 FIX mxmymz");
  atom(1, "O1", "O", 0, {0.1f, 0.1f, 0.1f}, {0, 0, 0});
  run();
  const std::string t = slurp("job_debug.inf");
  EXPECT_TRUE(has_line(t, " => Positions of VARY and FIX:     7   20")) << t;
  EXPECT_TRUE(has_line(t, "  Phase VARY xyz 0.5 FIX mxmymz")) << t;
  EXPECT_TRUE(has_line(t, " => Phase VARY xyz 0.5 FIX mxmymz   23 <-- Position of mxmymz")) << t;
  EXPECT_TRUE(has_line(t, "    Multiplier for    xyz:     0.5000")) << t;
  EXPECT_TRUE(has_line(t, "     Codes   string : (   a   a   a )")) << t;
  EXPECT_TRUE(has_line(t, "     Codes positions:      10.50     10.50     10.50")) << t;
  EXPECT_TRUE(has_line(t, "    Maximum_Lcode after Get_atompos_ctr/get_atombet_ctr:      3")) << t;
}

// The whole reader with automatic numbering: the pass runs at its end.
TEST_F(Pcr_File, ReadingEndsWithTheSitePass) {
  std::string text = TWO_PHASE_ATOM_JOB;
  auto replace = [&text](const std::string& from, const std::string& to) {
    const std::size_t p = text.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    text.replace(p, from.size(), to);
  };
  replace("   0   0   0   0   0   0   0   0   0   0\n!Ipr", "   0   0   0   0   0   0   0   0   0   1\n!Ipr");
  replace("                 41.00    41.00    41.00     0.00      0.00",
          "                 41.00     0.00     0.50     0.00      0.00");
  ASSERT_EQ(read(text), 0) << testing::PrintToString(errors());
  ASSERT_TRUE(st::Aut_Flag);
  // O2 of the spinel on the three-fold axis x,x,x; O1 of P 21/c on an
  // inversion centre; Cu2 on a general position keeps its codes.
  EXPECT_EQ(st::Xl_Mult(1, 7) + st::Xl_Mult(2, 7) + st::Xl_Mult(3, 7), 123.0f);
  EXPECT_EQ(st::Xl_Mult(2, 7), 41.0f);
  EXPECT_EQ(st::Xl_Mult(2, 2), 0.0f);
  EXPECT_EQ(st::Xl_Mult(1, 3), 11.0f);
  EXPECT_EQ(st::Xl_Mult(2, 3), 21.0f);
  // The cubic cell: b and c follow a, the angles are fixed.
  EXPECT_EQ(st::Phase_Param_Mult(2, 7, 1), 61.0f);
  EXPECT_EQ(st::Phase_Param_Mult(2, 8, 1), 61.0f);
  EXPECT_TRUE(exists("job_debug.inf"));
}

}  // namespace
