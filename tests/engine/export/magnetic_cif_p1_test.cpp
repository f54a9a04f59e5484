// The P1 magnetic CIF: supercell and multipliers, translation list,
// reduction into the supercell and removal of atoms on one site, labels and
// type symbols, and the records of a small file worked by hand.
#include "engine/export/magnetic_cif_p1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/export/structure_exports.h"
#include "p1_mcif_fixture.h"
#include "support/file_records.h"
#include "support/job_limits.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace p1 = engine::exports::p1_mcif;
using Triple = std::array<int, 3>;

class P1_Mcif : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    test_support::set_job_limits(50, 20, 20, 5, 1);
    st::Allocate_Work_Arrays();
    st::Reset_Global_State();
    st::Nph = 1;
  }
  void TearDown() override {
    test_support::release_test_job();
    Work_Directory::TearDown();
  }
  static void Vectors(int nvk, char pair, const std::vector<float>& k) {
    st::Nvk(1) = nvk;
    st::Nvk_Was_Negative(1) = pair;
    for (std::size_t i = 0; i < k.size(); ++i)
      st::Kvec(static_cast<int>(i % 3) + 1, static_cast<int>(i / 3) + 1, 1) = k[i];
  }
};

TEST_F(P1_Mcif, SupercellFromVectorsOrMultipliers) {
  struct Case {
    int nvk;
    char pair;
    std::vector<float> k;
    std::optional<Triple> given;
    std::vector<std::string> labels;
    Triple counts, divisors;
  };
  const std::vector<Case> cases = {
      {0, 'N', {}, {}, {"GM"}, {1, 1, 1}, {1, 1, 1}},
      {0, 'N', {}, Triple{2, 2, 2}, {"GM"}, {3, 3, 3}, {2, 2, 2}},
      {1, 'N', {0.5f, 0.0f, 1.0f / 3.0f}, {}, {"Kv_1"}, {2, 1, 3}, {2, 1, 3}},
      // No n up to 8 makes 0.1234 integral.
      {1, 'N', {0.1234f, 0.25f, 0.0f}, {}, {"Kv_1"}, {1, 4, 1}, {1, 4, 1}},
      // Of a pair only the first vector counts.
      {2, 'Y', {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}, {}, {"Kv_1"}, {2, 1, 1}, {2, 1, 1}},
      {2, 'N', {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}, {}, {"Kv_1", "Kv_2"}, {2, 1, 3}, {2, 1, 3}},
      // MULTCELL replaces the vectors' multipliers; values below 1 count as 1.
      {1, 'N', {0.5f, 0.0f, 0.0f}, Triple{1, 3, 2}, {"Kv_1"}, {2, 4, 3}, {1, 3, 2}},
      {1, 'N', {0.5f, 0.0f, 0.0f}, Triple{0, 2, -1}, {"Kv_1"}, {2, 3, 2}, {1, 2, 1}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    st::Kvec.fill(0.0f);
    Vectors(c.nvk, c.pair, c.k);
    const p1::Supercell s = p1::Supercell_Of(1, c.given);
    EXPECT_EQ(s.labels, c.labels) << i;
    EXPECT_EQ(s.nk, static_cast<int>(c.labels.size())) << i;
    EXPECT_EQ(s.counts, c.counts) << i;
    EXPECT_EQ(s.divisors, c.divisors) << i;
  }
  ASSERT_FALSE(test_support::captured().lines.empty());
  EXPECT_NE(test_support::captured().lines.back().find("MULTCELL"), std::string::npos);
}

TEST_F(P1_Mcif, TranslationListOrder) {
  using P = p1::Point;
  EXPECT_EQ(p1::Translation_List('C', {2, 1, 1}),
            (std::vector<P>{{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 0, 0}, {1.5f, 0.5f, 0}}));
  EXPECT_EQ(p1::Translation_List('P', {1, 2, 2}), (std::vector<P>{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}));
  EXPECT_EQ(p1::Translation_List('F', {1, 1, 1}).size(), 4u);
  // More than 900 entries.
  EXPECT_EQ(p1::Translation_Count('F', {9, 9, 9}), 2916.0);
  EXPECT_EQ(p1::Translation_List('F', {9, 9, 9}).size(), 2916u);
  EXPECT_EQ(p1::Translation_List('F', {9, 9, 9}).back(), (P{8.0f, 8.5f, 8.5f}));
  EXPECT_EQ(p1::Translation_List('R', {1, 1, 1})[2], (P{1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}));
  // The letter is compared as it stands: a lower-case letter adds nothing.
  EXPECT_EQ(p1::Translation_List('i', {1, 1, 1}).size(), 1u);
}

p1::Generated_Atom At(float x, float y, float z) { return {{x, y, z}, {0, 0, 0}, 1}; }

TEST_F(P1_Mcif, ReductionIntoTheSupercellAndOneAtomPerSite) {
  struct Case {
    std::vector<p1::Generated_Atom> atoms;
    Triple divisors;
    std::vector<char> kept;
    p1::Point first;  // reduced position of the first atom
  };
  const std::vector<Case> cases = {
      // The copy at 1.0 of an atom at 0 is the same site.
      {{At(0, 0, 0), At(2, 0, 0)}, {2, 2, 2}, {1, 0}, {0, 0, 0}},
      {{At(0.5f, 0, 0), At(-0.5f, 0, 0)}, {1, 1, 1}, {1, 0}, {0.5f, 0, 0}},
      // 0.0005 apart in sum: written once, the first stays.
      {{At(0.2f, 0.3f, 0.4f), At(0.2003f, 0.2998f, 0.4f)}, {1, 1, 1}, {1, 0}, {0.2f, 0.3f, 0.4f}},
      // 0.0011 apart in sum: two sites.
      {{At(0.2f, 0.3f, 0.4f), At(0.2006f, 0.3005f, 0.4f)}, {1, 1, 1}, {1, 1}, {0.2f, 0.3f, 0.4f}},
      // Across the cell edge, and a value just below 0 that is not written as 1.
      {{At(0.0002f, 0.5f, 0.5f), At(0.9995f, 0.5f, 0.5f)}, {1, 1, 1}, {1, 0}, {0.0002f, 0.5f, 0.5f}},
      {{At(-1.0e-9f, -0.25f, 3.5f), At(0, 0.75f, 0.5f)}, {1, 1, 2}, {1, 1}, {0.0f, 0.75f, 0.75f}},
      // An atom dropped does not remove a later one near it only.
      {{At(0.1f, 0.1f, 0.1f), At(0.1007f, 0.1f, 0.1f), At(0.1014f, 0.1f, 0.1f)},
       {1, 1, 1},
       {1, 0, 1},
       {0.1f, 0.1f, 0.1f}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto atoms = cases[i].atoms;
    p1::Reduce_Positions(atoms, cases[i].divisors);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(atoms[0].x[c], cases[i].first[c], 1e-6f) << i;
    EXPECT_EQ(p1::Kept_Atoms(atoms), cases[i].kept) << i;
    EXPECT_EQ(p1::Kept_Atoms_Pairwise(atoms), cases[i].kept) << i;
  }
}

TEST_F(P1_Mcif, BinnedRemovalAgreesWithThePairwiseRule) {
  // Points clustered on a coarse grid, with offsets around the tolerance and
  // on both sides of the cell edges.
  std::mt19937 gen(17);
  std::uniform_int_distribution<int> grid(0, 9);
  std::uniform_real_distribution<float> jitter(-0.0009f, 0.0009f);
  std::vector<p1::Generated_Atom> atoms;
  for (int n = 0; n < 1500; ++n)
    atoms.push_back(
        At(grid(gen) / 10.0f + jitter(gen), grid(gen) / 10.0f + jitter(gen), grid(gen) / 10.0f + jitter(gen)));
  p1::Reduce_Positions(atoms, {1, 1, 1});
  const auto binned = p1::Kept_Atoms(atoms);
  EXPECT_EQ(binned, p1::Kept_Atoms_Pairwise(atoms));
  const auto kept = std::count(binned.begin(), binned.end(), 1);
  EXPECT_GT(kept, 500);
  EXPECT_LT(kept, 1400);
}

TEST_F(P1_Mcif, LabelsWholeAndTypeSymbols) {
  for (int a = 1; a <= 3; ++a)
    st::Atom_Label(a) = plat::fixed(a == 2 ? "O1" : (a == 1 ? "Fe12ab" : "Fe2"), st::ATOM_LABEL_LENGTH);
  std::vector<p1::Generated_Atom> atoms;
  std::vector<char> kept;
  for (int n = 0; n < 12; ++n) atoms.push_back({{0, 0, 0}, {0, 0, 0}, 1}), kept.push_back(n != 3);
  atoms.push_back({{0, 0, 0}, {0, 0, 0}, 2}), kept.push_back(1);
  atoms.push_back({{0, 0, 0}, {0, 0, 0}, 1}), kept.push_back(1);
  const auto labels = p1::Site_Labels(atoms, kept);
  EXPECT_EQ(labels[0], "Fe12ab_1");
  EXPECT_EQ(labels[3], "");
  EXPECT_EQ(labels[4], "Fe12ab_4");
  EXPECT_EQ(labels[10], "Fe12ab_10");
  EXPECT_EQ(labels[11], "Fe12ab_11");
  EXPECT_EQ(labels[12], "O1_1");
  // A label met again after another keeps its own count.
  EXPECT_EQ(labels[13], "Fe12ab_12");
  // Counters past five digits stay apart.
  atoms.assign(100001, p1::Generated_Atom{{0, 0, 0}, {0, 0, 0}, 2});
  kept.assign(atoms.size(), 1);
  EXPECT_EQ(p1::Site_Labels(atoms, kept).back(), "O1_100001");

  const std::vector<std::pair<std::string, std::string>> types = {{"MFE3", "Fe  "}, {"MN", "Mn  "},   {"O", "O   "},
                                                                  {"JCO2", "Co  "}, {"MMN3", "Mn  "}, {"FE3+", "Fe3+"},
                                                                  {"M3", "    "}};
  for (const auto& [typ, sym] : types) EXPECT_EQ(p1::Type_Symbol(typ), sym) << typ;
}

TEST_F(P1_Mcif, FileOfASmallPhase) {
  // One atom in P 1, k = (0, 0, 1/2): c doubles; the second cell has the
  // moment turned by cos(pi).  Worked by hand.
  p1_fixture::Case c{"my job",
                     "P 1",
                     1,
                     0,
                     0,
                     {4.0f, 5.0f, 6.0f, 90, 90, 90},
                     {0.001f, 0, 0.0004f, 0, 0, 0},
                     1,
                     false,
                     {0, 0, 0.5f},
                     "",
                     {},
                     1,
                     {{"Fe12ab", "MFE3", 1, 0.25f, 0.5f, 0.125f, {1.5f, 0.25f, -0.5f, 0, 0, 0, 0}}}};
  p1_fixture::Set_Up(c);
  engine::exports::Write_P1_Mcif(1, 0);
  const auto r = test_support::file_records("myjob1.mcif");
  ASSERT_GT(r.size(), 60u);
  const auto has = [&](const std::string& line) { return std::find(r.begin(), r.end(), line) != r.end(); };
  EXPECT_EQ(r[6], "# MagCIF file for: Phase of my job");
  EXPECT_EQ(r[7].rfind("#   Date: ", 0), 0u);
  EXPECT_TRUE(has("data_myjob1"));
  EXPECT_FALSE(has(" data_global"));
  EXPECT_TRUE(has("_parent_space_group.name_H-M  \"P 1\""));
  EXPECT_TRUE(has("_cell_length_a     4.0000(10)"));
  EXPECT_TRUE(has("_cell_length_b     5.00000"));
  EXPECT_TRUE(has("_cell_length_c     12.0000(8)"));
  EXPECT_TRUE(has("Kv_1  '0,0,1/2'"));
  EXPECT_TRUE(has("1   x,y,z,+1"));
  EXPECT_TRUE(has("Fe12ab_1  Fe         0.25000       0.50000       0.06250  1.0000"));
  EXPECT_TRUE(has("Fe12ab_2  Fe         0.25000       0.50000       0.56250  1.0000"));
  EXPECT_TRUE(has("Fe12ab_1       1.50000       0.25000      -0.50000"));
  EXPECT_TRUE(has("Fe12ab_2      -1.50000      -0.25000       0.50000"));
  EXPECT_EQ(r.back(), "");
}

TEST_F(P1_Mcif, ParentGroupNamedByItsStandardSymbol) {
  // A symbol typed the old way names the parent by the table's symbol of
  // its setting, which a reader finds a group for.
  const std::pair<const char*, const char*> names[] = {
      {"F m 3 m", "F m -3 m"}, {"F d 3 m", "F d -3 m :2"}, {"P n 3 n", "P n -3 n :2"}, {"P 1", "P 1"}};
  for (const auto& [typed, standard] : names) {
    p1_fixture::Case c{"old",
                       typed,
                       1,
                       0,
                       0,
                       {8.0f, 8.0f, 8.0f, 90, 90, 90},
                       {0, 0, 0, 0, 0, 0},
                       0,
                       false,
                       {0, 0, 0},
                       "",
                       {},
                       1,
                       {{"Fe1", "MFE3", 1, 0.0f, 0.0f, 0.0f, {1, 0, 0, 0, 0, 0, 0}}}};
    p1_fixture::Set_Up(c);
    engine::exports::Write_P1_Mcif(1, 0);
    const auto r = test_support::file_records("old1.mcif");
    EXPECT_NE(std::find(r.begin(), r.end(), std::string("_parent_space_group.name_H-M  \"") + standard + "\""), r.end())
        << typed;
  }
}

TEST_F(P1_Mcif, SupercellTooLargeGetsNoFile) {
  p1_fixture::Case c{"big",
                     "P 1",
                     1,
                     0,
                     0,
                     {4.0f, 5.0f, 6.0f, 90, 90, 90},
                     {0, 0, 0, 0, 0, 0},
                     0,
                     false,
                     {0, 0, 0},
                     "",
                     {},
                     1,
                     {{"Fe1", "MFE3", 1, 0.25f, 0.5f, 0.125f, {1, 0, 0, 0, 0, 0, 0}}}};
  p1_fixture::Set_Up(c);
  for (const Triple m : {Triple{400, 400, 400}, Triple{2147483647, 2147483647, 1}}) {
    test_support::clear_captured();
    engine::exports::Write_P1_Mcif(1, 0, m);
    EXPECT_FALSE(exists("big1.mcif"));
    ASSERT_EQ(test_support::captured().lines.size(), 1u);
    EXPECT_NE(test_support::captured().lines[0].find("No P1 magnetic CIF for phase 1"), std::string::npos);
  }
}

}  // namespace
