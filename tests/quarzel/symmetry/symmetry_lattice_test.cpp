// Lattice centring: the state set from a lattice symbol, the naming of a
// list of centring vectors after closing it under addition, and the test of
// lattice translations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace qs = quarzel::symmetry;
using plat::FVec;

namespace {

// These thirds are compared with the stored centring vectors for exact equality, so they must
// round to the same float values.
constexpr float T1 = 1.0f / 3.0f;
constexpr float T2 = 2.0f / 3.0f;

using Vec = std::array<float, 3>;

// Checks one column of the shared state exactly, without a tolerance. Columns and rows count from
// 1, the expected array from 0.
void expect_column(int k, Vec v) {
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(qs::Lattice_Centring_State.Centring_Vectors(i, k), v[static_cast<std::size_t>(i - 1)])
        << "column " << k << " row " << i;
}

TEST(SetLattice, ConventionalSymbols) {
  struct Case {
    const char* symbol;
    char letter;
    int index;
    std::vector<Vec> vectors;  // columns 2 .. count
  };
  // Leading blanks and a minus sign are skipped, case is ignored, and what follows the letter has
  // no effect, so a full symbol such as I 4 2 2 serves as well.
  const Case cases[] = {
      {"p", 'P', 1, {}},
      {"P", 'P', 1, {}},
      {" -P", 'P', 1, {}},
      {"-C", 'C', 4, {{0.5f, 0.5f, 0}}},
      {"a", 'A', 2, {{0, 0.5f, 0.5f}}},
      {"B", 'B', 3, {{0.5f, 0, 0.5f}}},
      {"I 4 2 2", 'I', 5, {{0.5f, 0.5f, 0.5f}}},
      {"R", 'R', 6, {{T2, T1, T1}, {T1, T2, T2}}},
      {"F", 'F', 7, {{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    qs::Set_Lattice_From_Symbol(c.symbol);
    EXPECT_FALSE(qs::Error_Flag) << c.symbol;
    EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, c.letter) << c.symbol;
    EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, c.index) << c.symbol;
    // The null vector in column 1 is counted: F has three listed vectors and a count of 4.
    EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, static_cast<int>(c.vectors.size()) + 1);
    expect_column(1, {0, 0, 0});
    for (std::size_t k = 0; k < c.vectors.size(); ++k) expect_column(static_cast<int>(k) + 2, c.vectors[k]);
  }
}

TEST(SetLattice, SwitchingLeavesOldColumnsBeyondTheCount) {
  qs::Set_Lattice_From_Symbol("F");
  qs::Set_Lattice_From_Symbol("C");
  // C writes only column 2. Columns 3 and 4 still hold the vectors of F, so a reader must stop at
  // the count and not at the extent of the array.
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 2);
  expect_column(2, {0.5f, 0.5f, 0});
  expect_column(3, {0.5f, 0, 0.5f});
  expect_column(4, {0, 0.5f, 0.5f});
}

TEST(SetLattice, UnconventionalVectorsAreCopiedAsGiven) {
  // Written by rows, but each column is a vector: (1/4,1/4,0) and (3/2,0,-1/2).
  plat::FMat<float, 3, 2> v = plat::FMat<float, 3, 2>::from_rows({{0.25f, 1.5f}, {0.25f, 0}, {0, -0.5f}});
  qs::Set_Lattice_From_Symbol("X", 2, plat::Matrix_View<const float>(v));
  EXPECT_FALSE(qs::Error_Flag);
  // With vectors given, X is accepted and stored as Z, the letter for unconventional lattices.
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'Z');
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 8);
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 3);
  expect_column(2, {0.25f, 0.25f, 0});
  expect_column(3, {1.5f, 0, -0.5f});  // neither reduced nor checked

  // Passing the vectors with a count of 0 is no error and leaves the null vector alone. It is
  // leaving them out, as in the next test, that is refused for Z.
  qs::Set_Lattice_From_Symbol("Z", 0, plat::Matrix_View<const float>(v));
  EXPECT_FALSE(qs::Error_Flag);
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 1);
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 8);
}

TEST(SetLattice, FailuresKeepTheIndexAndStoreTheLetterGiven) {
  // Gives the state a known index of 5 and a known second column for the failures that follow.
  qs::Set_Lattice_From_Symbol("I");
  qs::Set_Lattice_From_Symbol("Q");
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed("Wrong Lattice Symbol Q", 150));
  // A failure leaves a mixed state: the letter is the refused one, the count is back to 1, and the
  // index and column 2 are still those of I. Error_Flag has to be read before any of it is used.
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 5);
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'Q');
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 1);
  expect_column(2, {0.5f, 0.5f, 0.5f});

  qs::Set_Lattice_From_Symbol("z");
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Error_Message, plat::fixed("Unconventional Lattice Symbol Z needs centring vectors", 150));
  // The message shows the letter in upper case, while the state keeps it as typed.
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Letter, 'z');
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 5);

  // More vectors than the state can hold are refused, not written past it.
  plat::FArray<float, 2> many(3, 200);
  qs::Set_Lattice_From_Symbol("Z", 200, plat::Matrix_View<const float>(many));
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Lattice_Centring_State.Centring_Count, 1);

  // A symbol without a letter is a wrong symbol.
  qs::Set_Lattice_From_Symbol(" - ");
  // Once blanks and the sign are skipped nothing is left to read as a letter.
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(qs::Lattice_Centring_State.Lattice_Index, 5);

  qs::Set_Lattice_From_Symbol("P");
  EXPECT_FALSE(qs::Error_Flag);
  // Success also wipes the old message and leaves 150 blanks.
  EXPECT_EQ(qs::Error_Message, std::string(150, ' '));
}

// What comes back from naming a list: the number of vectors after closure, the symbol and the
// vectors themselves, without the null vector.
struct Named {
  int n;
  std::string symbol;
  std::vector<Vec> vectors;
};

// Runs the naming on a copy of the given vectors. The count goes in as the number given and comes
// back as the number after closure, and the array is rewritten in place. The capacity is its
// number of columns and must not be below the number given.
Named name_of(std::vector<Vec> given, int capacity = 16) {
  plat::FArray<float, 2> v(3, capacity);
  for (std::size_t k = 0; k < given.size(); ++k)
    for (int i = 1; i <= 3; ++i) v(i, static_cast<long>(k) + 1) = given[k][static_cast<std::size_t>(i - 1)];
  Named r;
  r.n = static_cast<int>(given.size());
  // Preset with marks so that the blanks after the letter are known to be written by the routine.
  r.symbol = std::string(3, '#');
  qs::Lattice_Symbol_From_Centrings(r.n, plat::Matrix_View<float>(v), r.symbol);
  for (int k = 1; k <= r.n; ++k) r.vectors.push_back({v(1, k), v(2, k), v(3, k)});
  return r;
}

// The sum of the three differences must stay below 1.0E-6: closing the list adds and reduces
// floats, so exact equality cannot be expected.
bool close(const Vec& a, const Vec& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1.0E-6f;
}

TEST(LatticeFromCentrings, NamesTheClosedList) {
  struct Case {
    std::vector<Vec> given;
    std::string symbol;
    std::vector<Vec> closed;
  };
  // Doubling (2/3,1/3,1/3) gives (4/3,2/3,2/3), reduced to (1/3,2/3,2/3); a third step returns to
  // a lattice point, so R closes with two vectors. The pair (1/3,2/3,1/3) and (2/3,1/3,2/3) is
  // closed as well but is not the R of the state table, hence Z. A vector 0.0001 away from another
  // in each component is taken for the same one.
  const Case cases[] = {
      {{}, "P", {}},
      {{{T2, T1, T1}}, "R", {{T2, T1, T1}, {T1, T2, T2}}},
      {{{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}}, "F", {{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}},
      {{{0, 0.5f, 0.5f}, {0.0001f, 0.5001f, 0.5001f}}, "A", {{0, 0.5f, 0.5f}}},
      {{{T1, T2, T1}, {T2, T1, T2}}, "Z", {{T1, T2, T1}, {T2, T1, T2}}},
      {{{0.5f, 0.5f, 0}}, "C", {{0.5f, 0.5f, 0}}},
      {{{0.5f, 0.5f, 0.5f}}, "I", {{0.5f, 0.5f, 0.5f}}},
      {{{0.5f, 0, 0}}, "Z", {{0.5f, 0, 0}}},
      // Equal vectors given twice count once.
      {{{0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}}, "B", {{0.5f, 0, 0.5f}}},
      // Quarter centring: the closure adds 1/2 and 3/4 along a.
      {{{0.25f, 0, 0}}, "Z", {{0.25f, 0, 0}, {0.5f, 0, 0}, {0.75f, 0, 0}}},
      // Given with whole translations: the same centrings, reduced into
      // the cell.
      {{{-0.5f, 1.5f, 0}}, "C", {{0.5f, 0.5f, 0}}},
      {{{1.5f, -0.5f, 2.5f}, {0.5f, 0.5f, 0.5f}}, "I", {{0.5f, 0.5f, 0.5f}}},
      {{{-T1, -T2, -T2}}, "R", {{T2, T1, T1}, {T1, T2, T2}}},
  };
  for (const Case& c : cases) {
    const Named r = name_of(c.given);
    EXPECT_EQ(r.symbol, c.symbol + "  ") << c.symbol;
    ASSERT_EQ(r.n, static_cast<int>(c.closed.size())) << c.symbol;
    for (std::size_t k = 0; k < c.closed.size(); ++k)
      EXPECT_TRUE(close(r.vectors[k], c.closed[k])) << c.symbol << " vector " << k + 1;
  }
}

// The second vector is 0.0001 long and counts as null. Both are dropped, which leaves the count at
// 0 and not at 1.
TEST(LatticeFromCentrings, NullVectorsAloneArePrimitive) {
  const Named r = name_of({{0, 0, 0}, {0.0001f, 0, 0}});
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.symbol, "P  ");
}

TEST(LatticeFromCentrings, ClosureStopsAtTheCapacityOfTheArray) {
  // 1/12 along each axis generates 12^3 - 1 vectors; room for 5 only.
  const Named r = name_of({{1.0f / 12.0f, 0, 0}, {0, 1.0f / 12.0f, 0}}, 5);
  // Steps of 1/12 along two axes would give 12 x 12 - 1 = 143 vectors. Closing ends when the five
  // columns are full, and the count stays within the array.
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.symbol, "Z  ");
}

TEST(LatticeFromCentrings, TinyComponentsFillTheListAtOnce) {
  // 1/0.0007 rounds to 1429 multiples per vector; they stay apart by more
  // than the tolerance, so the first pair fills the 192 columns.  Bounding
  // the search by the reciprocals took minutes.
  const Named r = name_of({{0.0007f, 0, 0}, {0, 0.0007f, 0}, {0, 0, 0.0007f}}, 192);
  ASSERT_EQ(r.n, 192);
  EXPECT_EQ(r.symbol, "Z  ");
  // The first vector, then its multiples 2 .. 190 along a (the first pair).
  EXPECT_TRUE(close(r.vectors[3], {2 * 0.0007f, 0, 0}));
  // The three given vectors come first, then the 189 multiples from 2 to 190: 3 + 189 = 192, the
  // last column.
  EXPECT_TRUE(close(r.vectors[191], {190 * 0.0007f, 0, 0}));
}

TEST(LatticeFromCentrings, LongOrdersCloseQuickly) {
  // 1/192 along c: its multiples 2/192 .. 191/192 in order, the lattice of
  // 192 points with no conventional name; the pairs of the full list add
  // nothing more and are passed over.
  const Named r = name_of({{0, 0, 1.0f / 192.0f}}, 192);
  // One below the capacity, so this list ends because it is closed and not because the room runs
  // out.
  ASSERT_EQ(r.n, 191);
  EXPECT_EQ(r.symbol, "Z  ");
  for (int k = 1; k <= 191; ++k)
    EXPECT_TRUE(close(r.vectors[static_cast<std::size_t>(k - 1)], {0, 0, static_cast<float>(k) / 192.0f})) << k;

  // 1/2 along a and 1/3 along b: the six points of the product, the new
  // ones in the order of the multiples of the pair.
  const Named p = name_of({{0.5f, 0, 0}, {0, 1.0f / 3.0f, 0}});
  // Five entries for six points, as the null vector is left out: 2 x 3 - 1 = 5.
  const std::vector<Vec> six = {{0.5f, 0, 0}, {0, T1, 0}, {0, T2, 0}, {0.5f, T1, 0}, {0.5f, T2, 0}};
  ASSERT_EQ(p.n, 5);
  EXPECT_EQ(p.symbol, "Z  ");
  for (std::size_t k = 0; k < six.size(); ++k) EXPECT_TRUE(close(p.vectors[k], six[k])) << k;
}

TEST(LatticeTranslation, BySymbol) {
  // Fixes the shared state, so that the results do not depend on the test run before.
  qs::Set_Lattice_From_Symbol("P");
  struct Case {
    Vec v;
    const char* symbol;
    bool want;
  };
  // Whole translations belong to any lattice, even under the unknown letter Q. Others are compared
  // modulo 1: (-1/3,1/3,1/3) equals (2/3,1/3,1/3) and fits R. A trailing blank does no harm, but
  // CC is no symbol, although its vector would fit C.
  const Case cases[] = {
      {{1, -2, 0}, "P", true},     {{1, -2, 0}, "Q", true},  {{0.5f, 0.5f, 0}, "C", true},
      {{0.5f, 0.5f, 0}, "I", false}, {{1.5f, 0.5f, 1}, "c", true}, {{0, 0.5f, 0.5f}, "z", false},
      {{T2, T1, T1}, "P", false},  {{T2, T1, T1}, "R", true},  {{-T1, T1, T1}, "r", true},
      {{0.5f, 0, 0.5f}, "F", true}, {{0.5f, 0.5f, 0.5f}, "F", false}, {{0, 0.5f, -0.5f}, "A", true},
      {{0.5f, 0, 0.5f}, "b", true}, {{0.5f, 0.5f, 0.5f}, "i ", true}, {{0.5f, 0.5f, 0}, "CC", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qs::Is_Lattice_Translation(FVec<float, 3>{c.v}, c.symbol), c.want)
        << c.symbol << " " << c.v[0] << " " << c.v[1] << " " << c.v[2];
}

TEST(LatticeTranslation, ZUsesTheCurrentState) {
  plat::FMat<float, 3, 1> v = plat::FMat<float, 3, 1>::from_rows({{0.25f}, {0.25f}, {0}});
  qs::Set_Lattice_From_Symbol("Z", 1, plat::Matrix_View<const float>(v));
  // Less the stored (1/4,1/4,0) this is (1,-1,3), a whole translation.
  EXPECT_TRUE(qs::Is_Lattice_Translation(FVec<float, 3>{{1.25f, -0.75f, 3}}, "Z"));
  // Twice the stored vector, and still refused: the test compares with the listed vectors only and
  // forms no sums, so the state must hold a closed list.
  EXPECT_FALSE(qs::Is_Lattice_Translation(FVec<float, 3>{{0.5f, 0.5f, 0}}, "Z"));
  // Lower case works for the conventional letters but not for Z.
  EXPECT_FALSE(qs::Is_Lattice_Translation(FVec<float, 3>{{0.25f, 0.25f, 0}}, "z"));
  qs::Set_Lattice_From_Symbol("P");
  // Setting P leaves only the null vector within the count, so Z no longer finds the old centring.
  EXPECT_FALSE(qs::Is_Lattice_Translation(FVec<float, 3>{{0.25f, 0.25f, 0}}, "Z"));
}

TEST(LatticeTexts, DescribeTheEightLattices) {
  // The index is the Lattice_Index of the state: 1 for P and 7 for F. Each text is padded to 51
  // characters, the length of the longest one compared here.
  EXPECT_EQ(qs::Lattice_Centring_Texts(1), plat::fixed("  P: { 000 }", 51));
  EXPECT_EQ(qs::Lattice_Centring_Texts(7), "  F: { 000;  0  1/2 1/2; 1/2  0  1/2; 1/2 1/2  0 }+");
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(qs::Lattice_Centring_Texts(k).size(), 51u);
}

}  // namespace
