// Energy pair parameters of the bond-valence module: the ion-parameter
// path, the soft path and the user lines.  Expected values are worked by
// hand from the tabulated parameters (the formulas evaluated separately in
// double precision).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_ion_tables.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/bondvalence/bv_tables.h"
#include "quarzel/bondvalence/bvs.h"

// The names of this file, apart from those of the tests compiled with it.
namespace bvel_pairs_test {

namespace bt = quarzel::bv_tables;
namespace bv = quarzel::bond_valence;

namespace {

std::string message() { return std::string(plat::trimmed(bv::Error_Message)); }

// A configuration holding only its species list (what the pair set-ups read).
bv::BVS_Configuration_Type species_only(const std::vector<std::string>& cations,
                                        const std::vector<std::string>& anions) {
  bv::BVS_Configuration_Type a;
  a.N_Cations = static_cast<int>(cations.size());
  a.N_Anions = static_cast<int>(anions.size());
  a.N_Species = a.N_Cations + a.N_Anions;
  a.Species.resize(a.N_Species);
  a.Radius.resize(a.N_Species);
  int k = 0;
  for (const std::string& s : cations) a.Species(++k) = plat::fixed(s, 4);
  for (const std::string& s : anions) a.Species(++k) = plat::fixed(s, 4);
  return a;
}

plat::FArray<std::string, 1> lines_of(const std::vector<std::string>& v) {
  plat::FArray<std::string, 1> out(static_cast<long>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) out(static_cast<long>(i + 1)) = v[i];
  return out;
}

void expect_pair(int i, int j, float nc, float r0, float cut, float d0, float rmin, float alpha,
                 int ref, float rel = 1e-6f) {
  const struct {
    const plat::FArray<float, 2>& t;
    float v;
    const char* name;
  } cells[] = {{bv::BVEL_Nc, nc, "Nc"},         {bv::BVEL_R0, r0, "R0"},
               {bv::BVEL_R_Cutoff, cut, "cut"}, {bv::BVEL_D0, d0, "D0"},
               {bv::BVEL_R_Min, rmin, "Rmin"},  {bv::BVEL_Alpha, alpha, "alpha"}};
  for (const auto& c : cells) {
    EXPECT_NEAR(c.t(i, j), c.v, rel * std::fabs(c.v)) << c.name << " (" << i << "," << j << ")";
    EXPECT_EQ(c.t(j, i), c.t(i, j)) << c.name;
  }
  EXPECT_EQ(bv::Table_Ref(i, j), ref);
  EXPECT_EQ(bv::Table_Ref(j, i), ref);
}

}  // namespace

// ---- energy pair parameters ------------------------------------------------

TEST(BvelPairTable, IonParameterRowInBothOrders) {
  bv::Clear_BVS_Error();
  bv::BVS_Configuration_Type a = species_only({"LI+1"}, {"O-2"});
  bv::Set_BVEL_Pair_Table(a);
  ASSERT_FALSE(bv::Error_Flag) << message();
  expect_pair(1, 2, 5.021f, 1.17096f, 5.5f, 0.98816f, 1.94001f, 1.93798f, 33);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(bv::BVEL_D0(k, k), 0.0f);
    EXPECT_EQ(bv::BVEL_Nc(k, k), 0.0f);
    EXPECT_EQ(bv::Table_Ref(k, k), 0);
  }
  EXPECT_FALSE(bt::Ion_Parameter_Table.allocated());
}

TEST(BvelPairTable, IonParameterPathFailures) {
  struct Case {
    std::vector<std::string> cations, anions;
    const char* text;
  } cases[] = {
      {{"LI+1"}, {"F-1"}, " Anion not found on the internal list: F-1"},
      {{"LI+1"}, {"O-2", "S-2"}, " Anion not found on the internal list: S-2"},
      {{"MG+1"}, {"O-2"}, " Cation not found on the internal list: MG+1"},
      {{}, {}, " The number of different species is zero, tables cannot be set"},
  };
  for (const Case& c : cases) {
    bv::Clear_BVS_Error();
    bv::BVS_Configuration_Type a = species_only(c.cations, c.anions);
    bv::Set_BVEL_Pair_Table(a);
    EXPECT_TRUE(bv::Error_Flag) << c.text;
    EXPECT_EQ(message(), plat::trimmed(c.text));
  }
  bv::Clear_BVS_Error();
}

// Soft path: R_Min = (0.9185 + 0.2285 |s_c - s_a|) R0 - b ln(V_c / Nc);
// D0 = 14.4 b^2 V_c V_a / (2 R_Min sqrt(n_c n_a)) for main-group cations,
// 14.4 b^2 sqrt(V_c V_a) / (R_Min sqrt(n_c n_a)) for transition metals, with
// the anion's own softness, valence magnitude and quantum number.
TEST(BvelPairTable, SoftPathUsesTheAnionsOwnIonData) {
  struct Case {
    const char* cation;
    const char* anion;
    float nc, r0, cut, d0, rmin, alpha;
    int ref;
  } cases[] = {
      // LI+1: b 0.516, s 0.02847, V 1, n 1; O-2: s 0.14752, V 2, n 2.
      {"LI+1", "O-2", 5.07292f, 1.17096f, 5.5f, 1.3936559f, 1.9453213f, 1.9379845f, 34},
      // FE+3 (transition metal): b 0.39, Nc 5, s 0.08271, V 3, n 4.
      {"FE+3", "O-2", 5.0f, 1.73154f, 5.0f, 1.0449073f, 1.8152840f, 2.5641026f, 34},
      // AL+3 with N-3: no coordination tabulated, so Nc 6; N-3: s 0.197, V 3, n 2.
      {"AL+3", "N-3", 6.0f, 1.69082f, 6.0f, 3.4978336f, 1.9748860f, 1.9569472f, 34},
  };
  for (const Case& c : cases) {
    bv::Clear_BVS_Error();
    bv::BVS_Configuration_Type a = species_only({c.cation}, {c.anion});
    bv::Set_BVEL_Pair_Table(a, std::nullopt, nullptr, true);
    ASSERT_FALSE(bv::Error_Flag) << c.cation << " " << message();
    for (const auto* t : {&bv::BVEL_Nc, &bv::BVEL_R0, &bv::BVEL_D0, &bv::BVEL_R_Min, &bv::BVEL_Alpha})
      EXPECT_EQ((*t)(1, 2), (*t)(2, 1));
    EXPECT_NEAR(bv::BVEL_Nc(1, 2), c.nc, 1e-5f) << c.cation;
    EXPECT_NEAR(bv::BVEL_R0(1, 2), c.r0, 1e-5f) << c.cation;
    EXPECT_NEAR(bv::BVEL_D0(1, 2), c.d0, 2e-5f * c.d0) << c.cation;
    EXPECT_NEAR(bv::BVEL_R_Min(1, 2), c.rmin, 2e-5f * c.rmin) << c.cation;
    EXPECT_NEAR(bv::BVEL_Alpha(1, 2), c.alpha, 1e-5f * c.alpha) << c.cation;
    EXPECT_FLOAT_EQ(bv::BVEL_R_Cutoff(1, 2), c.cut);
    EXPECT_EQ(bv::Table_Ref(1, 2), c.ref);
    EXPECT_FALSE(bt::Soft_BV_Table.allocated());
    EXPECT_FALSE(bt::Ion_Data_Table.allocated());
  }
}

TEST(BvelPairTable, SoftPathDepthPositiveForEveryOxideCation) {
  bt::Set_Soft_Bond_Valence_Table();
  std::vector<std::string> labels;
  for (int r = 1; r <= bt::SOFT_BV_TABLE_ROWS; ++r)
    if (bt::Soft_BV_Table(r).R0(1) + bt::Soft_BV_Table(r).B(1) >= 1.0e-5f)
      labels.push_back(bt::Soft_BV_Table(r).Label);
  ASSERT_GT(labels.size(), 100u);
  bv::Clear_BVS_Error();
  bv::BVS_Configuration_Type a = species_only(labels, {"O-2"});
  bv::Set_BVEL_Pair_Table(a, std::nullopt, nullptr, true);
  ASSERT_FALSE(bv::Error_Flag) << message();
  const int o = a.N_Species;
  for (int i = 1; i <= a.N_Cations; ++i) {
    const float d0 = bv::BVEL_D0(i, o);
    EXPECT_TRUE(std::isfinite(d0) && d0 > 0.0f) << a.Species(i) << " D0 " << d0;
    EXPECT_GT(bv::BVEL_R_Min(i, o), 0.0f) << a.Species(i);
    EXPECT_GE(bv::BVEL_Nc(i, o), 0.1f) << a.Species(i);
  }
}

TEST(BvelPairTable, SoftPathFailures) {
  struct Case {
    const char* cation;
    const char* anion;
    const char* text;
  } cases[] = {
      // Anions of the column list that have no ion data of their own.
      {"LI+1", "P-3", " Anion not found on the internal list: P-3"},
      {"LI+1", "AS-3", " Anion not found on the internal list: AS-3"},
      {"LI+1", "H-1", " Anion not found on the internal list: H-1"},
      {"LI+1", "O-1", " Anion not found on the internal list: O-1"},
      {"LI+1", "SE-1", " Anion not found on the internal list: SE-1"},
      {"LI+1", "XX-1", " Anion not found on the internal list: XX-1"},
      {"FE+3", "TE-2", " Bond-Valence parameters not found for pair: FE+3-TE-2"},
      {"MG+1", "O-2", " Cation not found on the internal list: MG+1"},
  };
  for (const Case& c : cases) {
    bv::Clear_BVS_Error();
    bv::BVS_Configuration_Type a = species_only({c.cation}, {c.anion});
    bv::Set_BVEL_Pair_Table(a, std::nullopt, nullptr, true);
    EXPECT_TRUE(bv::Error_Flag) << c.text;
    EXPECT_EQ(message(), plat::trimmed(c.text));
    // A set-up that stops keeps its tables until the next one.
    EXPECT_TRUE(bt::Soft_BV_Table.allocated());
  }
  bt::Free_BV_Table_4();
  bt::Free_BV_Table_1();
  bv::Clear_BVS_Error();
}

TEST(BvelPairTable, UserLines) {
  const std::string values = " 4.0 1.2 5.0 0.9 1.9 2.0";
  // Either order of the labels sets the same entries, reference 0.
  for (const char* pair : {"LI+1 O-2", "o-2 \"li+1\""}) {
    bv::Clear_BVS_Error();
    bv::BVS_Configuration_Type a = species_only({"LI+1"}, {"O-2"});
    bv::Set_BVEL_Pair_Table(a);
    bv::Set_User_BVEL_Pairs(a, 1, lines_of({std::string(pair) + values}));
    ASSERT_FALSE(bv::Error_Flag) << pair << ": " << message();
    expect_pair(1, 2, 4.0f, 1.2f, 5.0f, 0.9f, 1.9f, 2.0f, 0);
  }

  // Cations absent from the built-in source take the user lines; one that
  // no line mentions keeps zeros without an error.
  bv::Clear_BVS_Error();
  bv::BVS_Configuration_Type b = species_only({"CA+1", "MG+1"}, {"O-2"});
  const plat::FArray<std::string, 1> ca_line = lines_of({"O-2 CA+1" + values});
  bv::Set_BVEL_Pair_Table(b, 1, &ca_line);
  ASSERT_FALSE(bv::Error_Flag) << message();
  expect_pair(1, 3, 4.0f, 1.2f, 5.0f, 0.9f, 1.9f, 2.0f, 0);
  expect_pair(2, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);

  struct Bad {
    const char* line;
    const char* text;
  } bad[] = {
      {"MG+1 O-2 4.0 1.2 5.0 0.9 1.9", "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"},
      {"MG+1 O-2 4.0 1.2 5.0 0.9 1.9 x", "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided"},
      {"K+1 O-2 4.0 1.2 5.0 0.9 1.9 2.0", "The given Cation or Anion cannot be found in the atom list"},
      {"O-2 F-1 4.0 1.2 5.0 0.9 1.9 2.0", "One of the given cations is not found in the atom list"},
  };
  for (const Bad& c : bad) {
    bv::Clear_BVS_Error();
    bv::BVS_Configuration_Type a = species_only({"MG+1"}, {"F-1", "O-2"});
    const plat::FArray<std::string, 1> line = lines_of({c.line});
    bv::Set_BVEL_Pair_Table(a, 1, &line);
    EXPECT_TRUE(bv::Error_Flag) << c.line;
    EXPECT_EQ(message(), c.text) << c.line;
  }
  bv::Clear_BVS_Error();
}

}  // namespace bvel_pairs_test
