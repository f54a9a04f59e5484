// Magnetic groups built from the data base by number or symbol, and the
// change of their setting.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/magnetic/magnetic_data_base.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_bns_test {

namespace qm = quarzel::magnetic;

namespace {

std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

qm::Magnetic_Space_Group_Type build(const char* symbol, const char* setting = "",
                                    std::optional<std::string_view> parent = std::nullopt) {
  qm::Magnetic_Space_Group_Type g;
  qm::Magnetic_Group_From_BNS(symbol, setting, g, parent);
  return g;
}

bool has_op(const qm::Magnetic_Space_Group_Type& g, std::initializer_list<std::initializer_list<int>> rows,
            float t1, float t2, float t3, float phase) {
  const auto r = plat::FMat<int, 3>::from_rows(rows);
  for (int k = 1; k <= g.Multiplicity; ++k)
    if (g.Ops(k).Rot == r && std::abs(g.Ops(k).Tr(1) - t1) < 1e-5f && std::abs(g.Ops(k).Tr(2) - t2) < 1e-5f &&
        std::abs(g.Ops(k).Tr(3) - t3) < 1e-5f && g.Mag_Ops(k).Phase == phase)
      return true;
  return false;
}

}  // namespace

TEST(Magnetic_Group_From_BNS, IllegalNumbersAndSymbols) {
  struct Case {
    const char* symbol;
    const char* message;
  } cases[] = {
      {"0", " => The number of the Shubnikov group:    0 is illegal!"},
      {"1652", " => The number of the Shubnikov group: 1652 is illegal!"},
      {"62.441", " => The BNS symbol: 62.441 is illegal! "},
      {"pnma", " => The BNS symbol: pnma is illegal! "},
      {" Pnma", " => The BNS symbol:  Pnma is illegal! "},
  };
  for (const Case& c : cases) {
    const qm::Magnetic_Space_Group_Type g = build(c.symbol);
    EXPECT_TRUE(qm::Error_Flag) << c.symbol;
    EXPECT_EQ(qm::Error_Message, std::string(c.message) + std::string(150 - std::string(c.message).size(), ' '));
    EXPECT_EQ(g.Multiplicity, 0);
    EXPECT_EQ(g.Shubnikov_Number, 0);
  }
}

TEST(Magnetic_Group_From_BNS, MissingDataBaseIsAnError) {
  qm::Deallocate_Magnetic_Data_Base();
  const char* old = ::getenv("DALVERIN");
  const std::string keep = old ? old : "";
  ::unsetenv("DALVERIN");
  const qm::Magnetic_Space_Group_Type g = build("1");
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message).substr(0, 53), " => The DALVERIN environment variable is not defined!");
  EXPECT_EQ(g.Multiplicity, 0);
  ::setenv("DALVERIN", "/nonexistent/dalverin", 1);
  build("1");
  EXPECT_EQ(trim(qm::Error_Message), "     Error opening the data base: /nonexistent/dalverin/Docs/magnetic_data.txt");
  if (old) ::setenv("DALVERIN", keep.c_str(), 1);
}

// P2_1'/c' (14.79): 1, 2_1' at (0,1/2,1/2), -1 at the origin, c'.
TEST(Magnetic_Group_From_BNS, PrimedMonoclinicGroup) {
  const qm::Magnetic_Space_Group_Type g = build("P2_1'/c'");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(trim(g.Magnetic_PG_Symbol), "2'/m'");
  EXPECT_EQ(trim(g.BNS_Number), "14.79");
  EXPECT_EQ(g.Magnetic_Type, 3);
  EXPECT_EQ(g.Parent_Number, 14);
  EXPECT_EQ(trim(g.Parent_Symbol), "P2_1/c");
  EXPECT_EQ(trim(g.Crystal_System), "Monoclinic");
  EXPECT_EQ(trim(g.Lattice_Type), "P");
  EXPECT_TRUE(g.Standard_Setting);
  EXPECT_EQ(g.Multiplicity, 4);
  EXPECT_EQ(g.N_Centring, 1);
  EXPECT_EQ(g.N_Anti_Centring, 0);
  EXPECT_EQ(g.Centred, 2);
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  EXPECT_EQ(trim(g.Centrosymmetry), "Centrosymmetric, -1@the origin");
  EXPECT_EQ(trim(g.Trn_To_Standard), "a,b,c;0,0,0");
  EXPECT_TRUE(has_op(g, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 0.0f, 0.5f, 0.5f, -1.0f));
  EXPECT_TRUE(has_op(g, {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, 0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_TRUE(has_op(g, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, 0.0f, 0.5f, 0.5f, -1.0f));
  // The moment of a primed two-fold axis along b: (mx, -my, mz).
  for (int k = 1; k <= 4; ++k)
    if (g.Ops(k).Rot(2, 2) == 1 && g.Ops(k).Rot(1, 1) == -1) {
      const auto want = plat::FMat<int, 3>::from_rows({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
      EXPECT_EQ(g.Mag_Ops(k).Rot, want);
      EXPECT_EQ(trim(g.Op_Symbols(k)), "-x,y+1/2,-z+1/2");
    }
}

// Type 4, grey and centred groups; numbers and the parent argument.
TEST(Magnetic_Group_From_BNS, TypesCentringAndParent) {
  qm::Magnetic_Space_Group_Type g = build("P_a2_1");
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(g.Magnetic_Type, 4);
  EXPECT_EQ(trim(g.Lattice_Type), "P_a");
  EXPECT_EQ(trim(g.Magnetic_PG_Symbol), "21'");
  EXPECT_EQ(g.Parent_Number, 4);               // from the OG number 4.4.18
  EXPECT_EQ(trim(g.Parent_Symbol), "P2_1");    // P_2a2_1 less its subscript
  ASSERT_EQ(g.N_Anti_Centring, 1);
  EXPECT_FLOAT_EQ(g.Anti_Centring_Vectors(1, 1), 0.5f);
  EXPECT_EQ(g.Centred, 0);
  EXPECT_EQ(trim(g.Centrosymmetry), "Non-Centrosymmetric");

  EXPECT_EQ(trim(build("P_a2_1/c").Magnetic_PG_Symbol), "2/m1'");

  g = build("P11'");
  EXPECT_EQ(g.Magnetic_Type, 2);
  EXPECT_EQ(g.N_Anti_Centring, 0);
  EXPECT_EQ(trim(g.Parent_Symbol), "P1");
  EXPECT_EQ(trim(g.Magnetic_PG_Symbol), "11'");

  g = build("C2");
  EXPECT_EQ(g.Multiplicity, 4);
  ASSERT_EQ(g.N_Centring, 2);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(2, 2), 0.5f);
  EXPECT_TRUE(has_op(g, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 0.5f, 0.5f, 0.0f, 1.0f));
  EXPECT_TRUE(has_op(g, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.5f, 0.5f, 0.0f, 1.0f));

  g = build("1");
  EXPECT_EQ(trim(g.BNS_Symbol), "P1");
  EXPECT_EQ(trim(g.Crystal_System), "Triclinic");
  g = build("1651");
  EXPECT_EQ(trim(g.BNS_Number), "230.149");
  EXPECT_EQ(trim(g.Crystal_System), "Cubic");

  for (const char* parent : {"Pnma 62 a,b,c;0,0,0", "   Pnma   62   a,b,c;0,0,0"}) {
    g = build("Pn'ma'", "", parent);
    EXPECT_EQ(trim(g.Parent_Symbol), "Pnma");
    EXPECT_EQ(g.Parent_Number, 62);
    EXPECT_EQ(trim(g.Trn_From_Parent), "a,b,c;0,0,0");
  }
  g = build("Pn'ma'", "", "Pnma a,b,c;0,0,0");
  EXPECT_EQ(g.Parent_Number, 0);
  EXPECT_EQ(trim(g.Trn_From_Parent), "a,b,c;0,0,0");
}

TEST(Set_Magnetic_Space_Group, SupercellAndFailures) {
  const qm::Magnetic_Space_Group_Type std_group = build("P2_1'/c'");
  ASSERT_FALSE(qm::Error_Flag);

  qm::Magnetic_Space_Group_Type g = build("P2_1'/c'", "2a,b,c;0,0,0");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_FALSE(g.Standard_Setting);
  EXPECT_EQ(g.Multiplicity, 8);
  ASSERT_EQ(g.N_Centring, 2);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(g.Centring_Vectors(2, 2), 0.0f);
  EXPECT_EQ(g.N_Anti_Centring, 0);
  EXPECT_EQ(g.N_Reduced_Ops, 2);
  EXPECT_TRUE(has_op(g, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 0.5f, 0.5f, 0.5f, -1.0f));
  // Called from the data base with no inverse argument: only the way back.
  EXPECT_EQ(trim(g.Trn_To_Standard).substr(trim(g.Trn_To_Standard).size() - 17), " -> det:   0.5000");
  EXPECT_TRUE(plat::is_blank(g.Trn_From_Standard));

  struct Case {
    const char* setting;
    const char* message;
  } cases[] = {
      {"-a,b,c;0,0,0", " => The transformation matrix should have a positive determinant!"},
      {"a,b,a;0,0,0", " => Wrong setting! Inversion Matrix Failed in Set_Magnetic_Space_Group!"},
      {"   ", " => The string containing the setting change is empty!"},
  };
  for (const Case& c : cases) {
    qm::Set_Magnetic_Space_Group(c.setting, std_group, g);
    EXPECT_TRUE(qm::Error_Flag) << c.setting;
    EXPECT_EQ(trim(qm::Error_Message), trim(c.message));
    EXPECT_EQ(g.Multiplicity, 0);
  }
  qm::Set_Magnetic_Space_Group("a,b,c", std_group, g);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message).substr(0, 24), " => Wrong setting text: ");

  // The inverse of the doubling halves the cell: the operators of the
  // standard cell do not coincide in pairs.
  qm::Set_Magnetic_Space_Group("2a,b,c;0,0,0", std_group, g, true);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message), " => Error! The total multiplicity has not been recovered");
}

// Settings read from a PCR or mCIF file: a cell that would need more
// lattice translations than the list holds, either way, is refused at once
// (0.0001a with the inverse option ran for days), and a text with an
// unbalanced parenthesis where it is read.
TEST(Set_Magnetic_Space_Group, HostileSettingsAreRefusedAtOnce) {
  const qm::Magnetic_Space_Group_Type std_group = build("P2_1'/c'");
  ASSERT_FALSE(qm::Error_Flag);
  const std::string too_large =
      " => Wrong setting! The change of cell needs more lattice translations than 192";
  struct Case {
    const char* setting;
    bool inverse;
    std::string message;
  } cases[] = {
      {"0.0001a,b,c;0,0,0", true, too_large},
      {"0.002a,b,c;0,0,0", true, too_large},
      {"200a,b,c;0,0,0", false, too_large},
      {"a/14,b/14,c;0,0,0", false, too_large},  // the inverse has 196 cells
      {"(a,b,c;0,0,0", false, " => Wrong setting text:  Unbalanced parentheses in the setting string: (a,b,c;0,0,0"},
      {"a,b,c;0,0,0)", true, " => Wrong setting text:  Unbalanced parentheses in the setting string: a,b,c;0,0,0)"},
      {")a,b,c;0,0,0(", true, " => Wrong setting text:  Unbalanced parentheses in the setting string: )a,b,c;0,0,0("},
  };
  for (const Case& c : cases) {
    qm::Magnetic_Space_Group_Type g;
    qm::Set_Magnetic_Space_Group(c.setting, std_group, g, c.inverse);
    EXPECT_TRUE(qm::Error_Flag) << c.setting;
    EXPECT_EQ(trim(qm::Error_Message), trim(c.message)) << c.setting;
    EXPECT_EQ(g.Multiplicity, 0);
  }
  // Enclosing parentheses are still read.
  qm::Magnetic_Space_Group_Type g;
  qm::Set_Magnetic_Space_Group("(a,b,c;0,0,0)", std_group, g);
  EXPECT_FALSE(qm::Error_Flag) << qm::Error_Message;
}

// A large supercell: (4a,4b,4c) has 64 lattice points (i/4, j/4, k/4) and
// 4 x 64 operators; 192 cells along a fill the list exactly.
TEST(Set_Magnetic_Space_Group, LargeSupercells) {
  const qm::Magnetic_Space_Group_Type std_group = build("P2_1'/c'");
  qm::Magnetic_Space_Group_Type g;
  qm::Set_Magnetic_Space_Group("4a,4b,4c;0,0,0", std_group, g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.N_Centring, 64);
  EXPECT_EQ(g.Multiplicity, 256);
  bool found = false;
  for (int k = 1; k <= g.N_Centring; ++k)
    found = found || (std::abs(g.Centring_Vectors(1, k) - 0.25f) < 1e-5f &&
                      std::abs(g.Centring_Vectors(2, k) - 0.5f) < 1e-5f &&
                      std::abs(g.Centring_Vectors(3, k) - 0.75f) < 1e-5f);
  EXPECT_TRUE(found);
  EXPECT_TRUE(has_op(g, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, 0.0f, 0.125f, 0.125f, -1.0f));

  qm::Set_Magnetic_Space_Group("a,193b,c;0,0,0", std_group, g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.N_Centring, 193);
  EXPECT_EQ(g.Multiplicity, 4 * 193);
}

TEST(Set_Magnetic_Space_Group, OriginShiftAndIdentity) {
  const qm::Magnetic_Space_Group_Type std_group = build("Pn'ma'");
  qm::Magnetic_Space_Group_Type g;
  qm::Set_Magnetic_Space_Group("a,b,c;1/4,1/4,1/4", std_group, g, false);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Centred, 1);
  EXPECT_EQ(trim(g.Centrosymmetry), "Centrosymmetric, -1 not @the origin");
  // -1 at the old origin is x' -> -x' - (1/2,1/2,1/2) in the new one.
  for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(g.Centre(i), 0.25f);
  EXPECT_EQ(trim(g.Trn_From_Standard), "a,b,c;1/4,1/4,1/4 -> det:   1.0000");
  EXPECT_EQ(g.N_Reduced_Ops, 8);

  qm::Set_Magnetic_Space_Group("a,b,c;0,0,0", std_group, g, true);
  ASSERT_FALSE(qm::Error_Flag);
  EXPECT_EQ(g.Multiplicity, std_group.Multiplicity);
  for (int k = 1; k <= g.Multiplicity; ++k) {
    EXPECT_EQ(g.Ops(k).Rot, std_group.Ops(k).Rot);
    EXPECT_EQ(g.Ops(k).Tr, std_group.Ops(k).Tr);
    EXPECT_EQ(g.Mag_Ops(k).Phase, std_group.Mag_Ops(k).Phase);
  }
  EXPECT_EQ(trim(g.Trn_To_Standard), "a,b,c;0,0,0 -> det:   1.0000");
}

// Settings at the edge of the translation list: a cell 192.8 times the
// standard one that no lattice vector spans (its translations never close),
// and a face-centred cell 190 times longer along c, whose 4 x 190 lattice
// points cannot be listed; both are refused at once.  A face-centred cell 47
// times longer (4 x 47 lattice points, 192 x 47 operators) is a large group
// that is built in full.
TEST(Set_Magnetic_Space_Group, GroupsAtTheTranslationLimit) {
  const std::string too_large =
      " => Wrong setting! The change of cell needs more lattice translations than 192";
  const qm::Magnetic_Space_Group_Type std_group = build("P2_1'/c'");
  ASSERT_FALSE(qm::Error_Flag);
  qm::Magnetic_Space_Group_Type g;
  qm::Set_Magnetic_Space_Group("0.1731a,0.1731b,0.1731c;0,0,0", std_group, g, true);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(g.Multiplicity, 0);

  qm::Magnetic_Group_From_BNS("Fm'-3'c", "a,b,0.0052632c;0,0,0", g, std::nullopt, std::nullopt, true);
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(trim(qm::Error_Message), trim(too_large));
  EXPECT_EQ(g.Multiplicity, 0);

  const qm::Magnetic_Space_Group_Type cubic = build("Fm'-3'c");
  ASSERT_FALSE(qm::Error_Flag);
  ASSERT_EQ(cubic.N_Centring, 4);
  ASSERT_EQ(cubic.Multiplicity, 192);
  qm::Set_Magnetic_Space_Group("a,b,47c;0,0,0", cubic, g);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(g.Multiplicity, 192 * 47);
  // Each of the 4 x 47 lattice translations is one identity operator,
  // listed once.
  int identities = 0;
  for (int k = 1; k <= g.Multiplicity; ++k)
    if (g.Ops(k).Rot == plat::FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) &&
        g.Mag_Ops(k).Phase > 0.0f)
      ++identities;
  EXPECT_EQ(identities, 4 * 47);
}

}  // namespace magnetic_bns_test
