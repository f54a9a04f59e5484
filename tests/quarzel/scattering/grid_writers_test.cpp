// The grid and structure writers: a small VTK grid byte by byte, empty grids,
// the binary grid header with its kinds and titles, hand-written PDB files,
// and the error state for names that cannot be opened, grids too large for
// the 32-bit counts and files that cannot be written.  The files are read
// back with gemmi and numpy by oracle_grid_writers.py.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/scattering/grid_writers.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace grid_writers_test {

namespace qg = quarzel::grid_writers;
using plat::Bounds;
using plat::FMat;
using plat::FVec;
using quarzel::cell::Cell_Type;

namespace {

class GridWriters : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    qg::Grid_Error_Flag = false;
    qg::Grid_Error_Text.assign(132, ' ');
  }
};

std::string file_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A little-endian reader of a file's bytes.
struct Bytes {
  std::string b;
  std::size_t pos = 0;

  static Bytes of(const std::string& file) { return Bytes{file_bytes(file)}; }
  std::string text(std::size_t n) {
    std::string s = b.substr(pos, n);
    pos += n;
    return s;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(pos + k))) << (8 * k);
    pos += 4;
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  float r32() { return std::bit_cast<float>(u32()); }
  double r64() {
    const std::uint64_t lo = u32();
    const std::uint64_t hi = u32();
    return std::bit_cast<double>(lo | (hi << 32));
  }
};

// A cell whose matrices are set by hand (the writers read only these fields).
Cell_Type hand_cell(FVec<float, 3> edges, FVec<float, 3> angles, FMat<float, 3> to_cart,
                    FMat<float, 3> to_frac) {
  Cell_Type c;
  c.Edges = edges;
  c.Angles = angles;
  c.Cr_Orth_cel = to_cart;
  c.Orth_Cr_cel = to_frac;
  return c;
}

Cell_Type oblique_cell() {
  return hand_cell({{2.0f, 3.0f, 4.0f}}, {{90.0f, 90.0f, 80.0f}},
                   FMat<float, 3>::from_rows({{2.0f, 1.0f, 0.0f}, {0.0f, 3.0f, 0.5f}, {0.0f, 0.0f, 4.0f}}),
                   FMat<float, 3>::from_rows({{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.25f}}));
}

// Grid value of index (i, j, k) counted from 1: tells the order in the file.
float marker(int i, int j, int k) { return static_cast<float>(100 * k + 10 * j + i); }

// A 2 x 3 x 4 grid with lower bounds 0, -1 and 3.
plat::FArray<float, 3> small_grid() {
  plat::FArray<float, 3> g({Bounds{0, 1}, Bounds{-1, 1}, Bounds{3, 6}});
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) g(i - 1, j - 2, k + 2) = marker(i, j, k);
  return g;
}

std::string vts_head(const std::string& extent, const std::string& offset) {
  return "<?xml version=\"1.0\"?>\n"
         "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">\n"
         "<StructuredGrid WholeExtent=\"" + extent + "\">\n"
         "<Piece Extent=\"" + extent + "\">\n"
         "<Points>\n"
         "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" format=\"appended\"/>\n"
         "</Points>\n"
         "<PointData scalars=\"density\">\n"
         "<DataArray NumberOfComponents=\"1\" offset=\"" + offset +
         "\" type=\"Float32\" Name=\"density\" format=\"appended\"/>\n"
         "</PointData>\n"
         "</Piece>\n"
         "</StructuredGrid>\n"
         "<AppendedData encoding=\"raw\">\n";
}

const std::string VTS_TAIL = "</AppendedData>\n</VTKFile>\n";

}  // namespace

// ---- VTK grid ------------------------------------------------------------------

TEST_F(GridWriters, VtkSmallGridByteByByte) {
  const auto g = small_grid();
  qg::Write_VTK_Grid(g, oblique_cell(), 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, "small  ");
  ASSERT_FALSE(qg::Grid_Error_Flag);
  Bytes f = Bytes::of("small.vts");
  const std::string head = vts_head("0 1 0 2 0 3", "292");
  ASSERT_EQ(f.b.size(), head.size() + 16 * 24 + 10 + VTS_TAIL.size());
  EXPECT_EQ(f.text(head.size()), head);
  EXPECT_EQ(f.text(1), "_");
  EXPECT_EQ(f.i32(), 288);
  // Points i fastest; fractional (i-1)/2, (j-1)/3, (k-1)/4, times the matrix
  // rows (2 1 0), (0 3 0.5), (0 0 4).
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) {
        const float x = static_cast<float>(i - 1) / 2.0f, y = static_cast<float>(j - 1) / 3.0f,
                    z = static_cast<float>(k - 1) / 4.0f;
        const float cx = 2.0f * x + y, cy = 3.0f * y + 0.5f * z, cz = 4.0f * z;
        EXPECT_FLOAT_EQ(f.r32(), cx) << i << j << k;
        EXPECT_FLOAT_EQ(f.r32(), cy) << i << j << k;
        EXPECT_FLOAT_EQ(f.r32(), cz) << i << j << k;
      }
  EXPECT_EQ(f.i32(), 96);
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 2; ++i) EXPECT_EQ(f.r32(), marker(i, j, k));
  EXPECT_EQ(f.text(1), "\n");
  EXPECT_EQ(f.text(VTS_TAIL.size()), VTS_TAIL);

  // The second point is (0.5, 0, 0), the last (0.5, 2/3, 0.75).
  Bytes p = Bytes::of("small.vts");
  p.pos = head.size() + 5 + 12;
  EXPECT_FLOAT_EQ(p.r32(), 1.0f);
  EXPECT_FLOAT_EQ(p.r32(), 0.0f);
  EXPECT_FLOAT_EQ(p.r32(), 0.0f);
  p.pos = head.size() + 5 + 12 * 23;
  EXPECT_FLOAT_EQ(p.r32(), 1.0f + 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(p.r32(), 2.375f);
  EXPECT_FLOAT_EQ(p.r32(), 3.0f);
}

TEST_F(GridWriters, VtkBoxOffTheOrigin) {
  // Two steps over [-0.5, 0.5) along x, one point elsewhere at the lower
  // limits; a diagonal cell of 10, 20, 30.
  plat::FArray<float, 3> g(2, 1, 1);
  const Cell_Type c = hand_cell({{10, 20, 30}}, {{90, 90, 90}},
                                FMat<float, 3>::from_rows({{10, 0, 0}, {0, 20, 0}, {0, 0, 30}}), {});
  qg::Write_VTK_Grid(g, c, -0.5f, 0.5f, 0.25f, 0.75f, 0.1f, 0.9f, "box");
  Bytes f = Bytes::of("box.vts");
  f.pos = vts_head("0 1 0 0 0 0", "28").size() + 5;
  const float want[] = {-5.0f, 5.0f, 3.0f, 0.0f, 5.0f, 3.0f};
  for (float w : want) EXPECT_FLOAT_EQ(f.r32(), w);
}

TEST_F(GridWriters, VtkEmptyGrids) {
  // An extent of 0, and one below 0, give complete files without values.
  plat::FArray<float, 3> zero({Bounds{1, 0}, Bounds{1, 3}, Bounds{1, 4}});
  const float one = 1.0f;
  struct Case {
    plat::Array3_View<const float> grid;
    const char* name;
    std::string extent;
  } cases[] = {
      {zero, "zero", "0 -1 0 2 0 3"},
      {plat::Array3_View<const float>(&one, 5, -2, 1, 1, 5, 5), "negative", "0 4 0 -1 0 0"},
  };
  for (const Case& c : cases) {
    qg::Write_VTK_Grid(c.grid, oblique_cell(), 0, 1, 0, 1, 0, 1, c.name);
    const std::string want = vts_head(c.extent, "4") + "_" + std::string(8, '\0') + "\n" + VTS_TAIL;
    EXPECT_EQ(Bytes::of(std::string(c.name) + ".vts").b, want) << c.name;
  }
  EXPECT_FALSE(qg::Grid_Error_Flag);
}

// ---- Binary grids --------------------------------------------------------------

TEST_F(GridWriters, BinaryGridKindsTitlesAndValues) {
  const Cell_Type c = hand_cell({{5.5f, 6.5f, 7.5f}}, {{80.0f, 95.0f, 120.0f}}, {}, {});
  const std::string title34 = "Spin density of the Fe site, slice";
  ASSERT_EQ(title34.size(), 34u);
  std::string title150;
  for (int i = 0; i < 150; ++i) title150 += static_cast<char>('A' + i % 26);
  struct Case {
    const char* kind;
    const std::string* title;
    bool periodic;
    bool dbl;
  } cases[] = {
      {"P", &title34, true, false},  {"p", &title150, true, true},  {"G", &title34, false, false},
      {"g", &title150, false, true}, {" ", &title34, false, false}, {"", &title34, false, true},
  };
  const auto g = small_grid();
  plat::FArray<double, 3> gd({Bounds{0, 1}, Bounds{-1, 1}, Bounds{3, 6}});
  for (int k = 3; k <= 6; ++k)
    for (int j = -1; j <= 1; ++j)
      for (int i = 0; i <= 1; ++i) gd(i, j, k) = g(i, j, k) + 0.125;

  int n = 0;
  for (const Case& t : cases) {
    const std::string what = std::string("kind '") + t.kind + "'";
    const std::string name = "map" + std::to_string(++n);
    if (t.dbl) qg::Write_Binary_Grid_Double(gd, c, *t.title, name + "  ", t.kind);
    else qg::Write_Binary_Grid(g, c, *t.title, name + "  ", t.kind);
    const std::string file = name + (t.periodic ? ".pgrid" : ".ggrid");
    ASSERT_TRUE(exists(file)) << what;
    EXPECT_FALSE(exists(name + (t.periodic ? ".ggrid" : ".pgrid"))) << what;
    Bytes f = Bytes::of(file);
    ASSERT_EQ(f.b.size(), 152u + (t.dbl ? 8u : 4u) * 24u) << what;
    for (int v : {3, 0, 0, 0}) EXPECT_EQ(f.i32(), v) << what;
    const std::string want_title =
        t.title->size() >= 79 ? t.title->substr(0, 79) : *t.title + std::string(79 - t.title->size(), ' ');
    EXPECT_EQ(f.text(80), want_title + "\n") << what;
    for (int v : {t.periodic ? 1 : 0, 0, 1, 3, 2, 3, 4, 24}) EXPECT_EQ(f.i32(), v) << what;
    for (float v : {5.5f, 6.5f, 7.5f, 80.0f, 95.0f, 120.0f}) EXPECT_EQ(f.r32(), v) << what;
    for (int k = 1; k <= 4; ++k)
      for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) {
          if (t.dbl) EXPECT_EQ(f.r64(), marker(i, j, k) + 0.125) << what;
          else EXPECT_EQ(f.r32(), marker(i, j, k)) << what;
        }
  }
  EXPECT_FALSE(qg::Grid_Error_Flag);
}

TEST_F(GridWriters, BinaryGridEmpty) {
  plat::FArray<float, 3> g({Bounds{1, 4}, Bounds{1, 0}, Bounds{1, 2}});
  qg::Write_Binary_Grid(g, oblique_cell(), "", "empty", "G");
  Bytes f = Bytes::of("empty.ggrid");
  ASSERT_EQ(f.b.size(), 152u);
  f.pos = 112;
  for (int v : {4, 0, 2, 0}) EXPECT_EQ(f.i32(), v);
}

// ---- PDB file ------------------------------------------------------------------

namespace {

quarzel::symmetry::Symmetry_Operator_Type op(std::initializer_list<std::initializer_list<int>> rot,
                                             FVec<float, 3> tr = {}) {
  quarzel::symmetry::Symmetry_Operator_Type o;
  o.Rot = FMat<int, 3>::from_rows(rot);
  o.Tr = tr;
  return o;
}

// P 1 2/m 1 with its four operators written by hand.
quarzel::symmetry::Space_Group_Type p2m() {
  quarzel::symmetry::Space_Group_Type g;
  g.HM_Symbol = plat::fixed("P 1 2/m 1", 20);
  g.Multiplicity = 4;
  g.Ops.resize(4);
  g.Ops(1) = op({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  g.Ops(2) = op({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
  g.Ops(3) = op({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});
  g.Ops(4) = op({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
  return g;
}

quarzel::atoms::Atom_List_Type atom_list(std::initializer_list<std::pair<const char*, FVec<float, 3>>> atoms) {
  quarzel::atoms::Atom_List_Type list;
  quarzel::atoms::Allocate_Atom_List(static_cast<int>(atoms.size()), list);
  int i = 0;
  for (const auto& [symbol, x] : atoms) {
    ++i;
    list.Atoms(i).Chemical_Symbol = plat::fixed(symbol, 2);
    list.Atoms(i).X = x;
  }
  return list;
}

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> v;
  const std::string all = file_bytes(file);
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t e = all.find('\n', at);
    v.push_back(all.substr(at, e - at));
    at = e + 1;
  }
  return v;
}

const Cell_Type PDB_CELL = hand_cell({{10, 20, 5}}, {{90, 90, 90}},
                                     FMat<float, 3>::from_rows({{10, 0, 0}, {0, 20, 0}, {0, 0, 5}}),
                                     FMat<float, 3>::from_rows({{0.1f, 0, 0}, {0, 0.05f, 0}, {0, 0, 0.2f}}));

}  // namespace

TEST_F(GridWriters, PdbFileWrittenByHand) {
  // O on the mirror's twofold axis: 2 of 4 images distinct; Fe given at
  // (-0.25, 1.5, 0) sits at (0.75, 0.5, 0), also with 2 images; the serial
  // numbers run on from one atom to the next.
  const auto atoms = atom_list({{"O", {{0.0f, 0.3f, 0.0f}}}, {"Fe", {{-0.25f, 1.5f, 0.0f}}}});
  qg::Write_PDB_File(PDB_CELL, p2m(), atoms, "two ");
  ASSERT_FALSE(qg::Grid_Error_Flag);
  const std::vector<std::string> want = {
      "TITLE     pdb (protein data bank) file generated by QUARZEL",
      "CRYST1   10.000   20.000    5.000  90.00  90.00  90.00   P 1 2/m 1   4",
      "ORIGX1      1.000000  0.000000  0.000000        0.00000",
      "ORIGX2      0.000000  1.000000  0.000000        0.00000",
      "ORIGX3      0.000000  0.000000  1.000000        0.00000",
      "SCALE1      0.100000  0.000000  0.000000        0.00000",
      "SCALE2      0.000000  0.050000  0.000000        0.00000",
      "SCALE3      0.000000  0.000000  0.200000        0.00000",
      "ATOM      1    O                 0.000   6.000   0.000  1.00  0.00          O ",
      "ATOM      2    O                 0.000  14.000   0.000  1.00  0.00          O ",
      "ATOM      3   Fe                 7.500  10.000   0.000  1.00  0.00          Fe",
      "ATOM      4   Fe                 2.500  10.000   0.000  1.00  0.00          Fe",
  };
  EXPECT_EQ(lines_of("two.pdb"), want);
}

TEST_F(GridWriters, PdbHeaderOnlyLongSymbolWideEdge) {
  // No atoms: the header records alone (title, cell, three origin and three
  // scale records).  A symbol of 13 characters keeps its
  // first 11; an edge too wide for its field is written as asterisks.
  quarzel::symmetry::Space_Group_Type g;
  g.HM_Symbol = plat::fixed("F 41/d -3 2/m", 20);
  g.Multiplicity = 192;
  Cell_Type c = PDB_CELL;
  c.Edges(1) = 123456.7f;
  qg::Write_PDB_File(c, g, quarzel::atoms::Atom_List_Type{}, "none");
  const auto lines = lines_of("none.pdb");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], "SCALE3      0.000000  0.000000  0.200000        0.00000");
  EXPECT_EQ(lines[1], "CRYST1*********   20.000    5.000  90.00  90.00  90.00 F 41/d -3 2 192");
}

TEST_F(GridWriters, PdbImagesEqualUpToLatticeTranslations) {
  // (1/3, 2/3, 0) lies on the threefold axis through (0, 0, 1/3): 3 sites in
  // R 3 and 6 in R -3 m (hexagonal axes); in P 6/m m m it is the site 2c.
  // In single precision one image comes out just below 1 where another is
  // 0, and the images of a third differ from each other by a few 1E-6; each
  // time the two are one site.
  for (const auto& [symbol, sites] :
       {std::pair{"R 3", 3u}, std::pair{"R -3 m", 6u}, std::pair{"P 6/m m m", 2u}}) {
    quarzel::symmetry::Space_Group_Type g;
    quarzel::symmetry::Set_SpaceGroup(symbol, g);
    ASSERT_FALSE(quarzel::symmetry::Error_Flag) << symbol;
    const auto atoms = atom_list({{"Bi", {{1.0f / 3.0f, 2.0f / 3.0f, 0.0f}}}});
    qg::Write_PDB_File(PDB_CELL, g, atoms, "axis");
    EXPECT_EQ(lines_of("axis.pdb").size(), 8u + sites) << symbol;
  }
  // A general atom near the cell edges keeps its four images in P 1 2/m 1.
  const auto general = atom_list({{"N", {{0.001f, 0.999f, 0.3f}}}});
  qg::Write_PDB_File(PDB_CELL, p2m(), general, "general");
  EXPECT_EQ(lines_of("general.pdb").size(), 8u + 4u);
}

// ---- Error state ---------------------------------------------------------------

TEST_F(GridWriters, NameThatCannotBeOpened) {
  const auto g = small_grid();
  plat::FArray<double, 3> gd(1, 1, 1);
  const auto atoms = atom_list({{"O", {{0, 0, 0}}}});
  const std::string long_dir(150, 'd');
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const std::string&)> write;
  } cases[] = {
      {"missing/map", "missing/map.vts",
       [&](const std::string& n) { qg::Write_VTK_Grid(g, PDB_CELL, 0, 1, 0, 1, 0, 1, n); }},
      {"missing/map", "missing/map.pgrid",
       [&](const std::string& n) { qg::Write_Binary_Grid(g, PDB_CELL, "t", n, "p"); }},
      {"missing/map", "missing/map.ggrid",
       [&](const std::string& n) { qg::Write_Binary_Grid_Double(gd, PDB_CELL, "t", n, "G"); }},
      {"missing/xyz   ", "missing/xyz.pdb",
       [&](const std::string& n) { qg::Write_PDB_File(PDB_CELL, p2m(), atoms, n); }},
      {long_dir + "/map", long_dir + "/map.vts",
       [&](const std::string& n) { qg::Write_VTK_Grid(g, PDB_CELL, 0, 1, 0, 1, 0, 1, n); }},
  };
  for (const Case& c : cases) {
    qg::Grid_Error_Flag = false;
    c.write(c.name);
    EXPECT_TRUE(qg::Grid_Error_Flag) << c.file;
    EXPECT_EQ(qg::Grid_Error_Text, plat::fixed("Error opening the file: " + c.file, 132));
  }
  // A later success leaves the error state as it was.
  qg::Write_PDB_File(PDB_CELL, p2m(), atoms, "fine");
  EXPECT_TRUE(exists("fine.pdb"));
  EXPECT_TRUE(qg::Grid_Error_Flag);
}

TEST_F(GridWriters, GridTooLargeForItsCounts) {
  // Views that repeat one value: no storage is needed to reach the limits.
  // 12 N must fit in 32 bits for the VTK file, N for the binary grids.
  const float one = 1.0f;
  const double one_d = 1.0;
  qg::Write_VTK_Grid(plat::Array3_View<const float>(&one, 1000, 1000, 179, 0, 0, 0), PDB_CELL, 0, 1,
                     0, 1, 0, 1, "huge");
  EXPECT_TRUE(qg::Grid_Error_Flag);
  EXPECT_EQ(qg::Grid_Error_Text, plat::fixed("Grid too large for the file: huge.vts", 132));
  qg::Write_Binary_Grid(plat::Array3_View<const float>(&one, 65536, 32768, 1, 0, 0, 0), PDB_CELL,
                        "t", "huge", "P");
  EXPECT_EQ(qg::Grid_Error_Text, plat::fixed("Grid too large for the file: huge.pgrid", 132));
  qg::Write_Binary_Grid_Double(plat::Array3_View<const double>(&one_d, 2, 65536, 16384, 0, 0, 0),
                               PDB_CELL, "t", "huge", "G");
  EXPECT_EQ(qg::Grid_Error_Text, plat::fixed("Grid too large for the file: huge.ggrid", 132));
  for (const char* f : {"huge.vts", "huge.pgrid", "huge.ggrid"}) EXPECT_FALSE(exists(f)) << f;
}

TEST_F(GridWriters, FileThatCannotBeWritten) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto g = small_grid();
  const auto atoms = atom_list({{"O", {{0, 0.3f, 0}}}});
  for (const char* f : {"full.vts", "full.ggrid", "full.pdb"}) std::filesystem::create_symlink("/dev/full", f);
  struct Case {
    const char* file;
    std::function<void()> write;
  } cases[] = {
      {"full.vts", [&] { qg::Write_VTK_Grid(g, PDB_CELL, 0, 1, 0, 1, 0, 1, "full"); }},
      {"full.ggrid", [&] { qg::Write_Binary_Grid(g, PDB_CELL, "t", "full", "g"); }},
      {"full.pdb", [&] { qg::Write_PDB_File(PDB_CELL, p2m(), atoms, "full"); }},
  };
  for (const Case& c : cases) {
    qg::Grid_Error_Flag = false;
    c.write();
    EXPECT_TRUE(qg::Grid_Error_Flag) << c.file;
    EXPECT_EQ(qg::Grid_Error_Text, plat::fixed(std::string("Error writing the file: ") + c.file, 132));
  }
}

}  // namespace grid_writers_test
