// The space-group report, the Wyckoff listing, the unformatted record and
// its reader, the multiplication table and the symmetry codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_report.h"
#include "quarzel/symmetry/symmetry_state.h"
#include "unit_file_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace symmetry_report_test {

namespace qs = quarzel::symmetry;
namespace io = plat::io;
using V3 = plat::FVec<float, 3>;

namespace {

class SpaceGroupReport : public symtest::Unit_File_Test {
 protected:
  std::vector<std::string> report(const qs::Space_Group_Type& g, bool full) {
    return lines_written([&](int u) {
      if (full) qs::Write_SpaceGroup_Info(g, u, false);  // presence alone selects the full form
      else qs::Write_SpaceGroup_Info(g, u);
    });
  }
};

qs::Space_Group_Type built(const char* symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  EXPECT_FALSE(qs::Error_Flag) << symbol << qs::Error_Message;
  return g;
}

std::string padded(const std::string& s, std::size_t n) { return plat::fixed(s, n); }

// A hand-made acentric group with a non-conventional lattice, its centre
// off the origin and four reduced operators.
qs::Space_Group_Type hand_made() {
  qs::Space_Group_Type g;
  g.Number = 0;
  plat::assign(g.HM_Symbol, "Z 2/m");
  plat::assign(g.Hall_Symbol, "");
  plat::assign(g.Setting_Type, "Hand made");
  g.Lattice_Type = 'Z';
  g.Centring_Count = 3;
  g.Centring_Vectors.resize(3, 3);
  g.Centring_Vectors(1, 2) = 1.0f / 3.0f;
  g.Centring_Vectors(2, 2) = 2.0f / 3.0f;
  g.Centring_Vectors(1, 3) = 2.0f / 3.0f;
  g.Centring_Vectors(2, 3) = 1.0f / 3.0f;
  g.Centre_Code = 0;
  g.Centre = V3{{0.25f, 0.0f, 0.5f}};
  g.Num_Reduced_Ops = 4;
  g.Multiplicity = 4;
  g.Ops.resize(4);
  g.Op_Symbols.resize(4);
  const char* texts[4] = {"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"};
  for (int i = 1; i <= 4; ++i) g.Op_Symbols(i) = padded(texts[i - 1], 50);
  g.Asym_Unit(1, 2) = 0.5f;
  g.Asym_Unit(2, 2) = 1.0f;
  g.Asym_Unit(3, 1) = -0.25f;
  g.Asym_Unit(3, 2) = 0.25f;
  return g;
}

}  // namespace

TEST_F(SpaceGroupReport, ShortFormOfAHandMadeGroup) {
  const auto l = report(hand_made(), false);
  const std::vector<std::string> head = {
      "", "", "        Information on Space Group: ", "        --------------------------- ", "",
      " =>   Number of Space group:   0", " =>  Hermann-Mauguin Symbol: Z 2/m", " =>             Hall Symbol: ",
      " =>            Setting Type: Hand made"};
  ASSERT_GT(l.size(), head.size());
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(l[i], head[i]) << i;
  // Neither a generalised symbol nor a setting choice.
  EXPECT_EQ(find_line(l, " => Generalized Hall Symbol: "), -1);
  EXPECT_EQ(l[9], " =>          Crystal System: ");
  const int asym = find_line(l, " =>         Asymmetric unit:  0.000 <= x <=  0.500");
  ASSERT_GE(asym, 0);
  EXPECT_EQ(l[asym + 1], std::string(29, ' ') + " 0.000 <= y <=  1.000");
  EXPECT_EQ(l[asym + 2], std::string(29, ' ') + "-0.250 <= z <=  0.250");
  EXPECT_EQ(l[asym + 3], " =>               Centre at: (1/4,0,1/2)");
  // Z lattice: the vectors even in the short form, the zero vector counted.
  EXPECT_EQ(l[asym + 4], " => Non-conventional Centring vectors:  3");
  EXPECT_EQ(l[asym + 5], padded(" => Latt( 1): (1/3,2/3,0)", 50) + padded(" => Latt( 2): (2/3,1/3,0)", 50));
  EXPECT_EQ(l[asym + 6], std::string(100, ' '));  // two entries: an empty second line
  EXPECT_EQ(l[asym + 7], "");
  EXPECT_EQ(l[asym + 8], " => List of S.O. without inversion and lattice centring translations");
  EXPECT_EQ(l[asym + 9], padded(" => SYMM(  1): x,y,z", 50) + " => SYMM(  2): -x,-y,z");
  EXPECT_EQ(l[asym + 10], padded(" => SYMM(  3): x,-y,-z", 50) + " => SYMM(  4): -x,y,-z");
  EXPECT_EQ(l[asym + 11], "");
  EXPECT_EQ(l.size(), static_cast<std::size_t>(asym + 12));
}

TEST_F(SpaceGroupReport, CentringVectorLinesInTheFullForm) {
  const std::string empty100(100, ' ');
  {
    const auto l = report(built("F m -3 m"), true);
    const int c = find_line(l, " => Centring vectors:  3");
    ASSERT_GE(c, 0);
    // The vectors in the order of the F lattice state.
    EXPECT_EQ(l[c + 1], padded(" => Latt( 1): (1/2,1/2,0)", 50) + padded(" => Latt( 2): (1/2,0,1/2)", 50));
    EXPECT_EQ(l[c + 2], padded(" => Latt( 3): (0,1/2,1/2)", 100));
    EXPECT_EQ(l[c + 3], "");
    EXPECT_EQ(l[c + 4], " => List of all Symmetry Operators and Symmetry Symbols");
    EXPECT_EQ(l[c + 6], padded(" => SYMM(  1): x,y,z", 49) + "Symbol: 1");
    EXPECT_EQ(find_line(l, " =>               Centre at: (0,0,0)"), -1);
  }
  {
    const auto l = report(built("I 4"), true);
    const int c = find_line(l, " => Centring vectors:  1");
    ASSERT_GE(c, 0);
    EXPECT_EQ(l[c + 1], padded(" => Latt( 1): (1/2,1/2,1/2)", 100));
    EXPECT_EQ(l[c + 2], "");
    EXPECT_EQ(l[c + 3], " => List of all Symmetry Operators and Symmetry Symbols");
  }
  {
    const auto l = report(built("R 3"), true);
    const int c = find_line(l, " => Centring vectors:  2");
    ASSERT_GE(c, 0);
    EXPECT_EQ(l[c + 1], padded(" => Latt( 1): (2/3,1/3,1/3)", 50) + padded(" => Latt( 2): (1/3,2/3,2/3)", 50));
    EXPECT_EQ(l[c + 2], empty100);
  }
  {
    const auto l = report(built("P 4"), true);
    const int c = find_line(l, " => Centring vectors:  0");
    ASSERT_GE(c, 0);
    EXPECT_EQ(l[c + 1], empty100);
    EXPECT_EQ(l[c + 2], "");
    EXPECT_EQ(l[c + 6], padded(" => SYMM(  2): -y,x,z", 49) + "Symbol: 4+ 0,0,z");
    EXPECT_GE(find_line(l, " => Special Wyckoff Positions for P 4"), 0);
  }
  // Short forms of conventional lattices print no centring vectors.
  EXPECT_EQ(find_line(report(built("F m -3 m"), false), " => Centring vectors:  3"), -1);
}

TEST_F(SpaceGroupReport, CentreOffTheOrigin) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup("P 4/n:1", g);
  ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
  ASSERT_EQ(g.Centre_Code, 0);
  // The inversion -x+1/2,-y+1/2,-z of the first origin choice.
  EXPECT_GE(find_line(report(g, false), " =>               Centre at: (1/4,1/4,0)"), 0);
}

TEST_F(SpaceGroupReport, WyckoffListing) {
  // P 4: orbits a (0,0,z), b (1/2,1/2,z), c (0,1/2,z) with multiplicities
  // 1, 1, 2 and the listing from c down to a.
  const qs::Space_Group_Type g = built("P 4");
  ASSERT_EQ(g.Wyckoff.Num_Orbits, 3);
  const auto l = report(g, true);
  const int h = find_line(l, " => Special Wyckoff Positions for P 4");
  ASSERT_GE(h, 0);
  EXPECT_EQ(l[h + 1], " ");
  EXPECT_EQ(l[h + 2], "    Multp     Site        Representative Coordinates (centring translations excluded)");
  // Orbit c: multiplicity, letter in column 15, its first position from
  // column 30.
  const std::string c(plat::trimmed(g.Wyckoff.Orbit(3).Orbit_Positions(1)));
  EXPECT_EQ(l[h + 3].substr(29, c.size()), c);
  EXPECT_EQ(l[h + 3].substr(4, 3), "  2");
  EXPECT_EQ(l[h + 3][14], 'c');
  EXPECT_EQ(l[h + 4], " ");
  EXPECT_EQ(l[h + 5].substr(4, 3), "  1");
  EXPECT_EQ(l[h + 5][14], 'b');
  EXPECT_EQ(l[h + 7][14], 'a');
  EXPECT_EQ(l[h + 8], " ");

  // An orbit of four positions prints two lines, the second with the fourth
  // position alone; sort puts the largest orbit first, lettered last.
  qs::Wyckoff_Type w;
  w.Num_Orbits = 2;
  w.Orbit(1).Orbit_Multiplicity = 4;
  w.Orbit(1).Orbit_Size = 4;
  const char* p4[4] = {"x,0,0", "-x,0,0", "0,x,0", "0,-x,0"};
  for (int i = 1; i <= 4; ++i) w.Orbit(1).Orbit_Positions(i) = padded(p4[i - 1], 40);
  w.Orbit(2).Orbit_Multiplicity = 1;
  w.Orbit(2).Orbit_Size = 1;
  w.Orbit(2).Orbit_Positions(1) = padded("0,0,0", 40);
  const auto plain = lines_written([&](int u) { qs::Write_Wyckoff_Info(w, "P 4 x", u); });
  ASSERT_EQ(plain.size(), 4u + 2u + 2u + 1u);
  EXPECT_EQ(plain[1], " => Special Wyckoff Positions for P 4 x");
  EXPECT_EQ(plat::trimmed(plain[4]), "      1       b" + std::string(14, ' ') + "0,0,0");
  EXPECT_EQ(plat::trimmed(plain[6]), padded("      4       a", 29) + padded("x,0,0", 20) + padded("-x,0,0", 20) + "0,x,0");
  EXPECT_EQ(plat::trimmed(plain[7]), std::string(29, ' ') + "0,-x,0");
  const auto sorted = lines_written([&](int u) { qs::Write_Wyckoff_Info(w, "P 4 x", u, true); });
  EXPECT_EQ(plat::trimmed(sorted[4]).substr(0, 15), "      4       b");
  EXPECT_EQ(plat::trimmed(sorted[7]), "      1       a" + std::string(14, ' ') + "0,0,0");
  qs::Wyckoff_Type none;
  EXPECT_TRUE(lines_written([&](int u) { qs::Write_Wyckoff_Info(none, "P 1", u); }).empty());
}

TEST(SymmetryCode, Texts) {
  const struct {
    int n;
    V3 t;
    const char* text;
  } cases[] = {
      {1, V3{}, ""},
      {1, V3{{1, 0, 0}}, "_1.655"},
      {12, V3{}, "_12"},
      {2, V3{{0.4f, -0.6f, 0}}, "_2.545"},
      {3, V3{{-1, 0, 1}}, "_3.456"},
      {2, V3{{0.5f, -0.5f, 0}}, "_2.645"},  // halves away from zero
      {4, V3{{5, -6, -5}}, "_4.**0"},
      {0, V3{{1, 0, 0}}, ""},
      {-3, V3{}, ""},
  };
  for (const auto& c : cases) {
    std::string s(8, 'x');
    qs::Symmetry_Code_Text(c.n, c.t, s);
    EXPECT_EQ(s, padded(c.text, 8)) << c.n;
  }
}

TEST(MultiplicationTable, ProductsOfTheTakenOperators) {
  const qs::Space_Group_Type g = built("P 1 21/c 1");
  ASSERT_EQ(g.Centre_Code, 2);
  plat::FArray<int, 2> table(4, 4);
  qs::Multiplication_Table(g, table);
  ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
  auto index_of = [&](const char* text) {
    for (int i = 1; i <= g.Multiplicity; ++i)
      if (plat::trimmed(g.Op_Symbols(i)) == text) return i;
    return 0;
  };
  const int e = index_of("x,y,z"), s = index_of("-x,y+1/2,-z+1/2"), i = index_of("-x,-y,-z"),
            c = index_of("x,-y+1/2,z+1/2");
  ASSERT_TRUE(e && s && i && c);
  // 2_1 twice is a lattice translation; 2_1 after -1 is the c-glide; -1
  // after the glide is the screw axis.
  EXPECT_EQ(table(s, s), e);
  EXPECT_EQ(table(s, i), c);
  EXPECT_EQ(table(i, c), s);
  EXPECT_EQ(table(c, c), e);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(table(e, k), k);
    EXPECT_EQ(table(k, e), k);
  }

  // With all, the C-centred group's translations count as operators.
  const qs::Space_Group_Type cm = built("C 1 2/m 1");
  plat::FArray<int, 2> big(8, 8);
  qs::Multiplication_Table(cm, big, true);
  ASSERT_FALSE(qs::Error_Flag) << qs::Error_Message;
  int t = 0;
  for (int k = 1; k <= 8; ++k)
    if (plat::trimmed(cm.Op_Symbols(k)) == "x+1/2,y+1/2,z") t = k;
  ASSERT_GT(t, 0);
  EXPECT_EQ(big(t, t), 1);
  EXPECT_NE(big(t, 1), 1);

  // A list that is not closed, and a table too small.
  qs::Space_Group_Type broken = g;
  broken.Ops(s).Tr(2) = 0.25f;
  qs::Multiplication_Table(broken, table);
  EXPECT_TRUE(qs::Error_Flag);
  EXPECT_EQ(plat::trimmed(qs::Error_Message),
            " Problems constructing the multiplication Table of the space group: P 1 21/c 1");
  plat::FArray<int, 2> small(2, 2);
  qs::Multiplication_Table(g, small);
  EXPECT_TRUE(qs::Error_Flag);
}

class SpaceGroupRecordFile : public symtest::Unit_File_Test {};

TEST_F(SpaceGroupRecordFile, LayoutAndRoundTrip) {
  const qs::Space_Group_Type g = built("F d -3 m");
  const std::string f = path("sg.bin");
  ASSERT_EQ(open(f, io::Status::Replace, io::Access::Stream, io::Form::Unformatted, io::Action::Write), 0);
  qs::Write_SpaceGroup_Record(g, UNIT);
  io::close(UNIT);
  const std::vector<unsigned char> b = bytes_of(f);
  // Record 1: 327 bytes and 12 per centring vector; 98 per operator; the
  // asymmetric unit and the orbit count; 44 and 40 per position for each
  // orbit.
  std::size_t expect = 327 + 12 * static_cast<std::size_t>(g.Centring_Count) +
                       98 * static_cast<std::size_t>(g.Multiplicity) + 24 + 4;
  for (int k = 1; k <= g.Wyckoff.Num_Orbits; ++k) expect += 44 + 40 * static_cast<std::size_t>(g.Wyckoff.Orbit(k).Orbit_Size);
  ASSERT_EQ(b.size(), expect);
  std::int32_t number;
  std::memcpy(&number, b.data(), 4);
  ASSERT_EQ(number, 227);
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 24), g.HM_Symbol);
  std::int32_t hex;
  std::memcpy(&hex, b.data() + 157, 4);
  EXPECT_EQ(hex, 0);
  EXPECT_EQ(static_cast<char>(b[161]), 'F');
  // The first operator after record 1: the identity, column by column.
  const std::size_t op1 = 327 + 12 * static_cast<std::size_t>(g.Centring_Count);
  std::int32_t rot[9];
  std::memcpy(rot, b.data() + op1, 36);
  EXPECT_EQ(std::vector<int>(rot, rot + 9), (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(std::string(b.begin() + static_cast<long>(op1 + 48), b.begin() + static_cast<long>(op1 + 53)), "x,y,z");

  // Read back, written again: the same bytes, and the fields it holds.
  ASSERT_EQ(open(f, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Action::Read), 0);
  qs::Space_Group_Type r;
  bool ok = false;
  qs::Read_SpaceGroup_Record(r, UNIT, ok);
  io::close(UNIT);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.Multiplicity, 192);
  EXPECT_EQ(r.Op_Symbols(192), g.Op_Symbols(192));
  EXPECT_EQ(r.Wyckoff.Num_Orbits, g.Wyckoff.Num_Orbits);
  EXPECT_EQ(r.Wyckoff.Orbit(2).Orbit_Positions(1), g.Wyckoff.Orbit(2).Orbit_Positions(1));
  EXPECT_EQ(r.Generalized_Hall, std::string(90, ' '));  // not in the record
  const std::string f2 = path("sg2.bin");
  ASSERT_EQ(open(f2, io::Status::Replace, io::Access::Stream, io::Form::Unformatted, io::Action::Write), 0);
  qs::Write_SpaceGroup_Record(r, UNIT);
  io::close(UNIT);
  EXPECT_EQ(bytes_of(f2), b);

  // Truncated: ok false.
  {
    std::ofstream cut(path("cut.bin"), std::ios::binary);
    cut.write(reinterpret_cast<const char*>(b.data()), 400);
  }
  ASSERT_EQ(open(path("cut.bin"), io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Action::Read), 0);
  qs::Read_SpaceGroup_Record(r, UNIT, ok);
  io::close(UNIT);
  EXPECT_FALSE(ok);
  EXPECT_EQ(r.Number, 227);  // read before the failure
}

TEST_F(SpaceGroupRecordFile, SequentialRecordsAndImpossibleCounts) {
  const qs::Space_Group_Type g = built("P 1 21/c 1");
  const std::string f = path("seq.bin");
  ASSERT_EQ(open(f, io::Status::Replace, io::Access::Sequential, io::Form::Unformatted, io::Action::Write), 0);
  qs::Write_SpaceGroup_Record(g, UNIT);
  io::close(UNIT);
  ASSERT_EQ(open(f, io::Status::Old, io::Access::Sequential, io::Form::Unformatted, io::Action::Read), 0);
  qs::Space_Group_Type r;
  bool ok = false;
  qs::Read_SpaceGroup_Record(r, UNIT, ok);
  io::close(UNIT);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.HM_Symbol, g.HM_Symbol);
  EXPECT_EQ(r.Centring_Count, 1);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(r.Ops(i).Rot, g.Ops(i).Rot);
    EXPECT_EQ(r.Ops(i).Tr, g.Ops(i).Tr);
  }

  // A stream record whose multiplicity is negative is refused, not allocated.
  const std::string s = path("bad.bin");
  qs::Space_Group_Type bad = g;
  bad.Multiplicity = -7;
  ASSERT_EQ(open(s, io::Status::Replace, io::Access::Stream, io::Form::Unformatted, io::Action::Write), 0);
  qs::Write_SpaceGroup_Record(bad, UNIT);
  io::close(UNIT);
  ASSERT_EQ(open(s, io::Status::Old, io::Access::Stream, io::Form::Unformatted, io::Action::Read), 0);
  qs::Read_SpaceGroup_Record(r, UNIT, ok);
  io::close(UNIT);
  EXPECT_FALSE(ok);
}

}  // namespace symmetry_report_test
