// Hermann-Mauguin interpreter: the reduced operators of symbols of every
// crystal system, the grammar of the symmetry directions and its messages.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_hm.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "symmetry_test_util.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_hm_test {

namespace qs = quarzel::symmetry;
using plat::FArray;
using symtest::key_of_text;
using symtest::keys_of_arrays;
using symtest::keys_of_texts;

namespace {

// Outputs of one call, preset to values that no valid symbol yields. ops() turns the first nops
// operators into comparable keys and builds the list anew at each call.
struct HM {
  int crystal = -1, centre_code = -1, lattice = -1, nops = -1;
  std::string symbol = "??";
  FArray<int, 3> rot{3, 3, 384};
  FArray<float, 2> tr{3, 384};
  std::vector<symtest::Key> ops() const { return keys_of_arrays(rot, tr, nops); }
};

// Each call fills its own record, while success or failure is told only by the shared Error_Flag,
// which the next call replaces.
HM read(const std::string& symbol) {
  HM h;
  qs::Generators_From_HM(h.crystal, h.centre_code, h.lattice, h.nops, h.rot, h.tr, h.symbol, symbol);
  return h;
}

}  // namespace

TEST(GeneratorsFromHM, ReducedOperators) {
  struct Case {
    const char* symbol;
    int crystal, centre_code, lattice;
    const char* lattice_symbol;
    std::vector<symtest::Key> ops;  // operators 2, 3, ... as listed
  };
  // Neither the centre nor the lattice centring is multiplied in. P 21/c lists two operators with
  // centre code 2, and I 41 lists four without their copies shifted by (1/2,1/2,1/2). The order of
  // the planes matters too: in P b a 2 the product of -x+1/2,y+1/2,z and x+1/2,-y+1/2,z has
  // translations that cancel modulo 1, which puts the twofold axis -x,-y,z on the origin. P21/c
  // and p 21/C show that the blank and the case make no difference.
  const Case cases[] = {
      {"P -1", 1, 2, 1, "aP", {}},
      {"P 1", 1, 1, 1, "aP", {}},
      {"P 21/c", 2, 2, 1, "mP", keys_of_texts({"-x,y+1/2,-z+1/2"})},
      {"P21/c", 2, 2, 1, "mP", keys_of_texts({"-x,y+1/2,-z+1/2"})},
      {"p 21/C", 2, 2, 1, "mP", keys_of_texts({"-x,y+1/2,-z+1/2"})},
      {"P", 2, 1, 1, "mP", keys_of_texts({"x,-y,z"})},
      {"P m m 2", 3, 1, 1, "oP", keys_of_texts({"-x,y,z", "x,-y,z", "-x,-y,z"})},
      {"P m m m", 3, 2, 1, "oP", keys_of_texts({"x,-y,-z", "-x,y,-z", "-x,-y,z"})},
      {"C m c a", 3, 2, 4, "oC", keys_of_texts({"x+1/2,-y+1/2,-z", "-x+1/2,y,-z+1/2", "-x,-y+1/2,z+1/2"})},
      {"F d d 2", 3, 1, 7, "oF", keys_of_texts({"-x+1/4,y+1/4,z+1/4", "x+1/4,-y+1/4,z+1/4", "-x,-y,z"})},
      {"F d d d", 3, 2, 7, "oF", keys_of_texts({"x,-y+1/4,-z+1/4", "-x+1/4,y,-z+1/4", "-x+1/4,-y+1/4,z"})},
      {"P 21 21 21", 3, 1, 1, "oP", keys_of_texts({"x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2", "-x+1/2,-y,z+1/2"})},
      {"P 21 21 2", 3, 1, 1, "oP", keys_of_texts({"x+1/2,-y+1/2,-z", "-x+1/2,y+1/2,-z", "-x,-y,z"})},
      {"P 2 2 21", 3, 1, 1, "oP", keys_of_texts({"x,-y,-z", "-x,y,-z+1/2", "-x,-y,z+1/2"})},
      {"P b a 2", 3, 1, 1, "oP", keys_of_texts({"-x+1/2,y+1/2,z", "x+1/2,-y+1/2,z", "-x,-y,z"})},
      {"P c a 21", 3, 1, 1, "oP", keys_of_texts({"-x+1/2,y,z+1/2", "x+1/2,-y,z", "-x,-y,z+1/2"})},
      {"P m n 21", 3, 1, 1, "oP", keys_of_texts({"-x,y,z", "x+1/2,-y,z+1/2", "-x+1/2,-y,z+1/2"})},
      {"P 4/n", 4, 2, 1, "tP", keys_of_texts({"-y+1/2,x,z", "-x+1/2,-y+1/2,z", "y,-x+1/2,z"})},
      {"P 42/n", 4, 2, 1, "tP", keys_of_texts({"-y,x+1/2,z+1/2", "-x+1/2,-y+1/2,z", "y+1/2,-x,z+1/2"})},
      {"I 41", 4, 1, 5, "tI", keys_of_texts({"-y,x+1/2,z+1/4", "-x+1/2,-y+1/2,z+1/2", "y+1/2,-x,z+3/4"})},
      {"I 41/a", 4, 2, 5, "tI", keys_of_texts({"-y+3/4,x+1/4,z+1/4", "-x+1/2,-y,z+1/2", "y+3/4,-x+3/4,z+3/4"})},
      {"P 6/m", 6, 2, 1, "hP", keys_of_texts({"x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z"})},
      {"R -3", 5, 2, 6, "hR", keys_of_texts({"-y,x-y,z", "-x+y,-x,z"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const HM h = read(c.symbol);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    EXPECT_EQ(h.crystal, c.crystal);
    EXPECT_EQ(h.centre_code, c.centre_code);
    EXPECT_EQ(h.lattice, c.lattice);
    EXPECT_EQ(h.symbol, c.lattice_symbol);
    auto want = c.ops;
    // The table leaves out the identity, which must always come first.
    want.insert(want.begin(), key_of_text("x,y,z"));
    EXPECT_EQ(h.ops(), want);
    // Translations must lie in [0,1). The value 1 itself is excluded, because it would be a second
    // way to write 0.
    for (int k = 1; k <= h.nops; ++k)
      for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(h.tr(i, k), 0.0f);
        EXPECT_LT(h.tr(i, k), 1.0f);
      }
  }
}

TEST(GeneratorsFromHM, SingleOperatorsOfLargerGroups) {
  struct Case {
    const char* symbol;
    int nops, centre_code, index;  // index: operator checked (1-based)
    const char* op;
  };
  // For larger groups the count and one operator at a fixed place stand for the full list. Rows
  // with index 1 meet only the identity and so check little beyond the counts. F m -3 m lists 24
  // operators: the centre doubles them and the four lattice points bring them to 192.
  const Case cases[] = {
      {"I 41/a m d", 8, 2, 2, "-y+1/4,x+3/4,z+1/4"},
      {"P 41 21 2", 8, 1, 2, "-y+1/2,x+1/2,z+1/4"},
      {"I 4 2 2", 8, 1, 1, "x,y,z"},
      {"P 4 m m", 8, 1, 1, "x,y,z"},
      {"P 4 m", 4, 1, 1, "x,y,z"},
      {"P 31 1 2", 6, 1, 4, "-y,-x,-z+2/3"},
      {"P 61 2 2", 12, 1, 7, "y,x,-z+1/3"},
      {"P -6 c 2", 12, 1, 4, "x,y,-z+1/2"},
      {"P -6 c 2", 12, 1, 5, "-y,x-y,-z+1/2"},
      {"P -6 c 2", 12, 1, 6, "-x+y,-x,-z+1/2"},
      {"F m -3 m", 24, 2, 1, "x,y,z"},
      {"P 2 3", 12, 1, 1, "x,y,z"},
      {"P 43 3 2", 24, 1, 13, "y+1/4,x+3/4,-z+3/4"},
      {"P 41 3 2", 24, 1, 13, "y+3/4,x+1/4,-z+1/4"},
      {"P 65", 6, 1, 2, "x-y,x,z+5/6"},
      {"P -4 21 m", 8, 1, 2, "y+1/2,-x+1/2,-z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const HM h = read(c.symbol);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    EXPECT_EQ(h.nops, c.nops);
    EXPECT_EQ(h.centre_code, c.centre_code);
    // Must stop the test, since the vector access below does not check its index.
    ASSERT_LE(c.index, h.nops);
    EXPECT_EQ(h.ops()[static_cast<std::size_t>(c.index - 1)], key_of_text(c.op));
  }
}

// All three directions "1": the identity alone, not twice.
TEST(GeneratorsFromHM, MonoclinicWithoutAxis) {
  const HM h = read("P 1 1 1");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(h.nops, 1);
  // With the three directions written out the crystal code is 2, whereas the short symbol P 1 in
  // the table above gives 1.
  EXPECT_EQ(h.crystal, 2);
}

TEST(GeneratorsFromHM, GrammarAndLatticeMessages) {
  // Long messages carry a carriage return between their two lines, and the comparison covers it.
  const std::string cr(1, '\r');
  struct Case {
    const char* symbol;
    std::string message;
  };
  // Letters are quoted in upper case whatever was typed: the e of P n m e comes back as E. In P 2m
  // and P m2 the axis and the plane stand side by side without the slash that would separate them.
  const Case cases[] = {
      {"P 5", " The fivefold axis is not allowed"},
      {"P 2m", " A rotation axis cannot be immediately followed by a plane" + cr +
                   " within the same symmetry direction"},
      {"P m2", " A mirror plane cannot be immediately followed by a rotation axis" + cr +
                   " within the same symmetry direction"},
      {"P 12", " Screw axis: 1 2 not allowed"},
      {"P 22", " The symbol: 2 has been repeated within the same symmetry direction"},
      {"P 4/m/m", " The symbol: M has been repeated within the same symmetry direction"},
      {"P n m e", " The symbol: E is not allowed"},
      {"P cn", " There is more than one plane within the same symmetry direction"},
      {"Q 2/m", " Wrong space-group symbol: Q 2/m"},
  };
  for (const Case& c : cases) {
    const HM h = read(c.symbol);
    EXPECT_TRUE(qs::Error_Flag) << c.symbol;
    // The message is compared over its full 150 characters, so the padding blanks count as well.
    EXPECT_EQ(qs::Error_Message, plat::fixed(c.message, 150)) << c.symbol;
    // A refused symbol leaves one operator, not none as with the Hall interpreter; the count
    // therefore does not reveal the failure and Error_Flag must be read.
    EXPECT_EQ(h.nops, 1) << c.symbol;
  }
  const HM blank = read("   ");
  EXPECT_TRUE(qs::Error_Flag);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message and leaves its end open.
  EXPECT_EQ(qs::Error_Message.rfind("Wrong Lattice Symbol ", 0), 0u);
  // A valid symbol after a series of refusals must clear the flag.
  const HM ok = read("P m c 21");
  EXPECT_FALSE(qs::Error_Flag);
  // The digit 5 is refused as an axis but accepted as the screw part of a sixfold axis.
  const HM screw65 = read("P 65");
  EXPECT_FALSE(qs::Error_Flag);

  qs::HM_Grid grid{};
  // Value initialisation leaves null characters, while unused places of the grid have to be
  // blanks.
  for (auto& r : grid) r.fill(' ');
  // One row holds one symmetry direction, one character to a place. Two equal digits are a
  // repetition.
  grid[0] = {'2', '2', ' ', ' '};
  qs::Check_HM_Syntax(grid);
  EXPECT_TRUE(qs::Error_Flag);
  // The same grid is used again: a screw axis, a slash and a plane pass, and the flag of the first
  // check is cleared.
  grid[0] = {'2', '1', '/', 'C'};
  qs::Check_HM_Syntax(grid);
  EXPECT_FALSE(qs::Error_Flag);
}

// The classes treat case differently: the plane letter is known only in upper case, the axis
// letter also in lower case. A symbol must therefore be converted before its plane letters are
// tested.
TEST(GeneratorsFromHM, CharacterClasses) {
  EXPECT_TRUE(qs::Is_Rotation_Digit("6"));
  EXPECT_FALSE(qs::Is_Rotation_Digit("7"));
  EXPECT_TRUE(qs::Is_Decimal_Digit("0"));
  EXPECT_FALSE(qs::Is_Decimal_Digit("a"));
  EXPECT_TRUE(qs::Is_Plane_Letter("N"));
  EXPECT_FALSE(qs::Is_Plane_Letter("n"));
  EXPECT_TRUE(qs::Is_Axis_Letter("y"));
  EXPECT_FALSE(qs::Is_Axis_Letter("w"));
}

}  // namespace symmetry_hm_test
