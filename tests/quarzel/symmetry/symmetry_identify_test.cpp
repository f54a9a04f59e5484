// Identification of groups built from generators: the Hall symbol written
// from the reduced operators and the tabulated setting it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_identify.h"

namespace qs = quarzel::symmetry;

namespace {

// Builds a group from operator texts alone: the symbol is empty and the mode is "GEN". The texts
// are padded to 40 characters and stored from index 1, since n is raised before each store. The
// caller has to check Error_Flag.
qs::Space_Group_Type from_generators(const std::vector<const char*>& gens) {
  plat::FArray<std::string, 1> texts(static_cast<int>(gens.size()));
  int n = 0;
  for (const char* g : gens) texts(++n) = plat::fixed(g, 40);
  qs::Space_Group_Type sg;
  qs::Set_SpaceGroup("", sg, &texts, n, "GEN");
  return sg;
}

}  // namespace

TEST(CompleteSpaceGroupInfo, HallTextAndRow) {
  struct Case {
    std::vector<const char*> gens;
    const char* hall;  // the 40-character text, without trailing blanks
    int number;
    const char* hm;  // as the table writes it
    const char* choice;
  };
  // The first character of the Hall text is a minus sign for a centre at the origin and a blank
  // otherwise. Translations are spelt by letters: 3/4 along c is written cw, 1/2 + 1/4, and the
  // screw with 1/2 on a sixfold axis is 6c. The two rows numbered 25 differ only in the direction
  // of the axis, which the setting choice tells apart.
  const Case cases[] = {
      {{"x,y,z"}, " P 1", 1, "P 1", ""},
      {{"-x,-y,-z"}, "-P 1", 2, "P -1", ""},
      {{"-x,y,-z"}, " P 2y", 3, "P 1 2 1", "b"},
      {{"-x,-y,z", "-x,y,z"}, " P 2 -2", 25, "P M M 2", ""},
      {{"x,-y,-z", "x,-y,z"}, " P -2 2", 25, "P 2 M M", "cab"},
      {{"-y,x,z", "z,x,y", "x,-y,-z"}, " P 4 2 3", 207, "P 4 3 2", ""},
      {{"x-y,x,z", "-y,-x,-z"}, " P 6 2", 177, "P 6 2 2", ""},
      {{"-y,x-y,z", "y,x,-z"}, " P 3 2\"", 150, "P 3 2 1", ""},
      {{"-y,x-y,z", "-y,-x,-z"}, " P 3 2", 149, "P 3 1 2", ""},
      {{"x-y,x,z+1/2"}, " P 6c", 173, "P 63", ""},
      {{"-y,x,z+3/4"}, " P 4cw", 78, "P 43", ""},
      {{"-y,x-y,z+1/3"}, " P 31", 144, "P 31", ""},
      {{"-x,-y,z", "x,-y,-z", "-x+1/2,-y+1/2,-z+1/2"}, " P 2 2 -1n", 48, "P N N N:1", "1"},
      {{"-x,y+1/2,-z+1/2", "-x,-y,-z"}, "-P 2ybc", 14, "P 1 21/C 1", "b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hall);
    qs::Space_Group_Type sg = from_generators(c.gens);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    std::string hall;
    qs::Complete_SpaceGroup_Info(sg, &hall);
    // The width is checked before trimming, which would hide a text of the wrong length.
    EXPECT_EQ(hall.size(), 40u);
    // Trimming keeps the leading blank, so the place of the sign is compared too.
    EXPECT_EQ(std::string(plat::trimmed(hall)), c.hall);
    EXPECT_EQ(sg.Number, c.number);
    EXPECT_EQ(std::string(plat::trimmed(sg.HM_Symbol)), c.hm);
    EXPECT_EQ(std::string(plat::trimmed(sg.Setting_Choice)), c.choice);
    EXPECT_EQ(std::string(plat::trimmed(sg.Setting_Type)), "Tabulated Setting");
  }
}

TEST(CompleteSpaceGroupInfo, NonStandard) {
  // A twofold axis along a-b is not named in the notation; the Hall text
  // has no row.
  qs::Space_Group_Type sg = from_generators({"-y,-x,-z", "x,y,-z"});
  ASSERT_FALSE(qs::Error_Flag);
  // Nothing but the build has run here, so these fields are set while the group is made from its
  // generators. The number 0 marks a group without a tabulated row.
  EXPECT_EQ(sg.Number, 0);
  EXPECT_EQ(std::string(plat::trimmed(sg.Setting_Type)), "Non-standard Setting");
  EXPECT_EQ(std::string(plat::trimmed(sg.Setting_Choice)), "Gen.");
  EXPECT_EQ(std::string(plat::trimmed(sg.HM_Symbol)), "Unknown");
}
