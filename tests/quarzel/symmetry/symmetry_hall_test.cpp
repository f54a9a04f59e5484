// Hall symbol interpreter: the centre, lattice, terms and reduced operators
// read from a symbol, its refusals, and the conventional lattice.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_hall.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "symmetry_test_util.h"

namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FVec;
using symtest::keys_of_arrays;
using symtest::keys_of_texts;

namespace {

struct Hall {
  int crystal = -1, centre_code = -1, ibravl = -1, nops = -1, terms = -1;
  std::string bravais = "??";
  FVec<float, 3> centre{};
  FArray<int, 3> rot{3, 3, 384};
  FArray<float, 2> tr{3, 384};
};

// Starts from a fresh record each time, but Error_Flag and the lattice state are shared, so they
// must be examined before the next call.
Hall read(const char* symbol) {
  Hall h;
  qs::Generators_From_Hall(h.crystal, h.centre_code, h.ibravl, h.nops, h.rot, h.tr, h.bravais, h.centre,
                           h.terms, symbol);
  return h;
}

}  // namespace

TEST(GeneratorsFromHall, OperatorsInOrder) {
  struct Case {
    const char* symbol;
    int centre_code, ibravl, terms;
    const char* bravais;
    FVec<float, 3> centre;
    std::vector<symtest::Key> ops;
  };
  // Code 2 stands for a centre at the origin, 1 for none and 0 for a centre elsewhere. The
  // operators that the centre would add are not listed, so -P 2ybc has two, not four. In P 2 2 -1n
  // the inversion is -x+1/2,-y+1/2,-z+1/2, which fixes (1/4,1/4,1/4); that term is not counted,
  // hence two terms.
  const Case cases[] = {
      {"-P 2ybc", 2, 1, 1, "mP", {}, keys_of_texts({"x,y,z", "-x,y+1/2,-z+1/2"})},
      {"  -p 2YBC", 2, 1, 1, "mP", {}, keys_of_texts({"x,y,z", "-x,y+1/2,-z+1/2"})},
      {"P 2 2 -1n", 0, 1, 2, "oP", {0.25f, 0.25f, 0.25f},
       keys_of_texts({"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"})},
      {"I 4bw", 1, 5, 1, "tI", {}, keys_of_texts({"x,y,z", "-y,x+1/2,z+1/4", "-x,-y,z", "y,-x+1/2,z+1/4"})},
      {"I 4bw -1bw", 0, 5, 1, "tI", {0.0f, 0.25f, 0.125f},
       keys_of_texts({"x,y,z", "-y,x+1/2,z+1/4", "-x,-y,z", "y,-x+1/2,z+1/4"})},
      {"P 1", 1, 1, 1, "aP", {}, keys_of_texts({"x,y,z"})},
      {"-P 1", 2, 1, 1, "aP", {}, keys_of_texts({"x,y,z"})},
      {"P -1", 2, 1, 1, "aP", {}, keys_of_texts({"x,y,z"})},
      {"P 3* 2", 1, 1, 2, "hP", {},
       keys_of_texts({"x,y,z", "z,x,y", "-y,-x,-z", "y,z,x", "-z,-y,-x", "-x,-z,-y"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const Hall h = read(c.symbol);
    ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
    EXPECT_EQ(h.centre_code, c.centre_code);
    EXPECT_EQ(h.ibravl, c.ibravl);
    EXPECT_EQ(h.terms, c.terms);
    EXPECT_EQ(h.bravais, c.bravais);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(h.centre(i), c.centre(i));
    // Compared as a sequence: a change in the order in which operators are generated fails here,
    // even if the group is the same.
    EXPECT_EQ(keys_of_arrays(h.rot, h.tr, h.nops), c.ops);
  }
}

TEST(GeneratorsFromHall, ChangeOfBasis) {
  // The bracket shifts the origin by -1/12 along c. The screw axis keeps the sign of z, so the
  // shift cancels and 1/6 stays. The twofold axis reverses z and takes the shift twice: -2/12
  // becomes 5/6 modulo 1.
  const Hall h = read("P 61 2 (0 0 -1)");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(h.nops, 12);
  const auto ops = keys_of_arrays(h.rot, h.tr, h.nops);
  EXPECT_EQ(ops[1], symtest::key_of_text("x-y,x,z+1/6"));
  EXPECT_EQ(ops[2], symtest::key_of_text("-y,-x,-z+5/6"));
}

TEST(GeneratorsFromHall, Refusals) {
  struct Case {
    const char* symbol;
    const char* message;
  };
  // Errors of grammar raise the flag with a blank message; only the unknown lattice letter has a
  // text.
  const Case cases[] = {
      {"P 2  2", ""},        // two blanks between terms
      {"P 5", ""},           // order 5
      {"P 21", ""},          // screw digit on a twofold axis
      {"P 2 2 2 2 2", ""},   // a fifth term
      {"P 3*1", ""},         // screw digit along the body diagonal
      {"P21/c", ""},         // no blank after the lattice letter
      {"P 2/c", ""},         // a character that is no part of the notation
      {"Q 2", " IBRAVL is Equal Zero"},
  };
  for (const Case& c : cases) {
    const Hall h = read(c.symbol);
    EXPECT_TRUE(qs::Error_Flag) << c.symbol;
    EXPECT_EQ(std::string(plat::trimmed(qs::Error_Message)), c.message) << c.symbol;
    // After a refusal the operator count is 0, so a loop over the operators does nothing.
    EXPECT_EQ(h.nops, 0) << c.symbol;
  }
}

TEST(GeneratorsFromHall, LatticeState) {
  // The returned record is dropped on purpose: what matters here is the shared lattice state that
  // the call leaves behind.
  read("F 4d 2 3");
  ASSERT_FALSE(qs::Error_Flag);
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'F');
  // Three face centrings and the null vector.
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 4);
  // Kept to show that the failing call below does not move the index.
  const int index = qs::Lattice_Centring_State.Lattice_Index;
  qs::Set_Conventional_Lattice("z");
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(std::string(plat::trimmed(qs::Error_Message)), "Unconventional Lattice Symbol Z needs centring vectors");
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, index);
  // The sign is skipped and lower case accepted, and the success clears the error of the call
  // before.
  qs::Set_Conventional_Lattice("-i");
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 5);
}
