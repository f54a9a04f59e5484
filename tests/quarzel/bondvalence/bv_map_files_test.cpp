// The map frame, the bond-valence-sum map and the energy landscape on small
// P1 fixtures whose sums can be worked by hand: one or two ions near a grid
// point, everything else beyond the cut-off.  The test ion's own atoms are
// placed where they would change the result if they stayed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_map_frame.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace bv_map_files_test {

namespace bv = quarzel::bond_valence;
namespace mf = quarzel::bond_valence::map_frame;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;
using plat::FVec;
using V3 = FVec<float, 3>;

namespace {

struct Site {
  const char* label;
  const char* symbol;
  float charge;
  float x, y, z;
  float occ = 1.0f;
};

std::string message() { return std::string(plat::trimmed(bv::Error_Message)); }

class BvMap : public test_support::Work_Directory {
 protected:
  qc::Cell_Type cell;
  qs::Space_Group_Type group;
  bv::BVS_Configuration_Type a;

  // P1 cell with edges e, right angles; the species derived from the atoms
  // (normalised occupancy = occupancy) and the radii replaced by `radii`.
  void build(const V3& e, const std::vector<Site>& sites,
             const std::vector<std::pair<std::string, float>>& radii = {}) {
    bv::Clear_BVS_Error();
    qc::Set_Cell_Metrics(e, V3{{90.0f, 90.0f, 90.0f}}, cell);
    qs::Set_SpaceGroup("P 1", group);
    ASSERT_FALSE(qs::Error_Flag);
    quarzel::atoms::Atom_List_Type list;
    quarzel::atoms::Allocate_Atom_List(static_cast<int>(sites.size()), list);
    bv::Free_BVS_Configuration(a);
    bv::Make_BVS_Configuration(list, a);
    for (std::size_t i = 0; i < sites.size(); ++i) {
      quarzel::atoms::Atom_Type& at = a.Atom(static_cast<long>(i + 1));
      at.Label = plat::fixed(sites[i].label, 20);
      at.Chemical_Symbol = plat::fixed(sites[i].symbol, 2);
      at.Scattering_Symbol = plat::fixed(sites[i].symbol, 4);
      at.Charge = sites[i].charge;
      at.Multiplicity = 1;
      at.Occupancy = sites[i].occ;
      at.X = V3{{sites[i].x, sites[i].y, sites[i].z}};
    }
    bv::Set_BVS_Species(a);
    ASSERT_FALSE(bv::Error_Flag) << message();
    for (const auto& [label, r] : radii)
      for (int k = 1; k <= a.N_Species; ++k)
        if (plat::trimmed(a.Species(k)) == label) a.Radius(k) = r;
  }
  void cubic(float edge, const std::vector<Site>& sites,
             const std::vector<std::pair<std::string, float>>& radii = {}) {
    build(V3{{edge, edge, edge}}, sites, radii);
  }

  // Bond-valence pair tables with one user line on top.
  void bv_pairs(const std::string& line) {
    bv::Set_BVS_Pair_Table(a);
    plat::FArray<std::string, 1> l(1);
    l(1) = line;
    bv::Set_User_BV_Pairs(a, 1, l);
    ASSERT_FALSE(bv::Error_Flag) << message();
  }

  static std::vector<float> pgrid(const std::string& file, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> v(n);
    if (bytes.size() < 4 * n) return {};
    std::memcpy(v.data(), bytes.data() + bytes.size() - 4 * n, 4 * n);
    return v;
  }
  static std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The lines after the first line equal to `head`, up to (not including)
  // the first line that begins with `stop`.
  static std::vector<std::string> block(const std::vector<std::string>& l, const std::string& head,
                                        const std::string& stop) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < l.size() && l[i] != head) ++i;
    for (++i; i < l.size() && l[i].rfind(stop, 0) != 0; ++i) out.push_back(l[i]);
    return out;
  }
  // The line that begins with `prefix` and the n - 1 lines after it.
  static std::vector<std::string> from(const std::vector<std::string>& l, const std::string& prefix,
                                       std::size_t n) {
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].rfind(prefix, 0) == 0)
        return std::vector<std::string>(l.begin() + static_cast<long>(i),
                                        l.begin() + static_cast<long>(std::min(l.size(), i + n)));
    return {};
  }
  static bool has_line_starting(const std::vector<std::string>& l, const std::string& s) {
    for (const std::string& x : l)
      if (x.rfind(s, 0) == 0) return true;
    return false;
  }
};

}  // namespace

// ---- frame -------------------------------------------------------------------

TEST(BvMapFrame, ImageRanges) {
  struct Case {
    float u, r;
    int lo, hi;
  } cases[] = {{0.0f, 0.3f, -1, 0}, {0.5f, 0.3f, 0, 0}, {0.0f, 1.0f, -2, 1},
               {0.9f, 0.3f, 0, 1},  {0.25f, 0.25f, -1, 0}};
  for (const Case& c : cases) {
    const mf::Image_Range r = mf::Map_Image_Range(c.u, c.r);
    EXPECT_EQ(r.lo, c.lo) << c.u << " " << c.r;
    EXPECT_EQ(r.hi, c.hi) << c.u << " " << c.r;
  }
}

// In an oblique cell the planes x = const lie 1/a* apart: a sphere of radius
// R spans R a* in x, more than R/a.
TEST(BvMapFrame, SearchWidthsFollowTheReciprocalEdges) {
  qc::Cell_Type mono;
  qc::Set_Cell_Metrics(V3{{8.3593f, 4.9725f, 6.1975f}}, V3{{90.0f, 114.83f, 90.0f}}, mono);
  const V3 w = mf::Map_Search_Widths(mono, 6.0f);
  const double s = std::sin(114.83 * 3.14159265358979 / 180.0);
  EXPECT_NEAR(w(1), 6.0 / (8.3593 * s), 1e-5);
  EXPECT_NEAR(w(2), 6.0 / 4.9725, 1e-5);
  EXPECT_NEAR(w(3), 6.0 / (6.1975 * s), 1e-5);
  EXPECT_GT(w(1), 6.0f / 8.3593f + 0.05f);

  qc::Cell_Type ortho;
  qc::Set_Cell_Metrics(V3{{5.0f, 6.0f, 7.0f}}, V3{{90.0f, 90.0f, 90.0f}}, ortho);
  const V3 o = mf::Map_Search_Widths(ortho, 3.0f);
  EXPECT_NEAR(o(1), 0.6f, 1e-6f);
  EXPECT_NEAR(o(2), 0.5f, 1e-6f);
  EXPECT_NEAR(o(3), 3.0f / 7.0f, 1e-6f);
}

// ---- bond-valence-sum map ----------------------------------------------------------

// One grid point at the origin: an oxide ion on it counts at d = 0.0001;
// the lowercase test species finds LI+1; the one-point grid line.
TEST_F(BvMap, SumMapOnePointGrid) {
  cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0, 0, 0}});
  bv_pairs("LI+1 O-2 1.0 0.37");
  bv::Bond_Valence_Sum_Map(a, group, cell, "m", 1, 1, 1, "li+1", 2.0f);
  ASSERT_FALSE(bv::Error_Flag) << message();
  const std::vector<float> g = pgrid("m_bvs.pgrid", 1);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_NEAR(g[0], 14.915970f, 2e-6f * 14.92f);  // exp((1.0 - 0.0001)/0.37)
  const std::vector<std::string> l = lines("m.map");
  ASSERT_GE(l.size(), 4u);
  EXPECT_EQ(l[0], "BVS Map Calculations using Korvalen Program");
  EXPECT_EQ(l[1], "BVS Map for species LI+1");
  EXPECT_EQ(l[2], "CELL      10.0000     10.0000     10.0000     90.000  90.000  90.000");
  const std::vector<std::string> grid = block(
      l, "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ", "DENSITY_MAP");
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(grid[0], "GRID      1     1     1     0     0     0     0     0     0");
  const std::vector<std::string> values = block(l, "DENSITY_MAP", "~");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], "    14.916    ");
}

// delta 0.2, valence 1: a sum of 1.1 is kept with a repulsion index of 0.005
// and dropped with 0.02.  The lithium atom 2 A from the point (index 0.83
// if it stayed) must have left the environment.
TEST_F(BvMap, SumMapWithDeltaKeepsPointsFreeOfRepulsion) {
  struct Case {
    float d_na;  // 1.98 / P^(1/18)
    float value, vol;
  } cases[] = {{2.6576647f, 1.1f, 8000.0f}, {2.4606646f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    cubic(20.0f,
          {{"Li1", "Li", 1, 0.1f, 0, 0}, {"Na1", "Na", 1, c.d_na / 20.0f, 0, 0},
           {"O1", "O", -2, 0, 0, 0, 1.1f}},
          {{"LI+1", 1.0f}, {"NA+1", 1.0f}});
    bv_pairs("LI+1 O-2 0.0001 0.37");
    float vol = -1.0f;
    bv::Bond_Valence_Sum_Map(a, group, cell, "m", 1, 1, 1, "LI+1", 3.0f, 0.2f, &vol);
    ASSERT_FALSE(bv::Error_Flag) << message();
    const std::vector<float> g = pgrid("m_bvs.pgrid", 1);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0], c.value) << c.d_na;
    EXPECT_NEAR(vol, c.vol, 1e-3f) << c.d_na;
  }
  const std::vector<std::string> l = lines("m.map");
  EXPECT_FALSE(has_line_starting(l, "! List ot favourable"));
  const std::vector<std::string> v = from(l, "Value of delta", 4);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_TRUE(v[3].rfind("! Grid values", 0) == 0) << v[3];
  EXPECT_EQ(v[0], "Value of delta for volumen calculation:    0.2000 eV");
  EXPECT_EQ(v[1], "Available volume for ion mobility in the unit cell:    0.0000 angstroms^3");
  EXPECT_EQ(v[2], "Volume  fraction for ion mobility in the unit cell:    0.0000%");

  // delta without vol: no volume block.
  bv::Bond_Valence_Sum_Map(a, group, cell, "n", 1, 1, 1, "LI+1", 3.0f, 0.2f);
  const std::vector<std::string> n = lines("n.map");
  EXPECT_FALSE(has_line_starting(n, "Value of delta"));
  EXPECT_FALSE(has_line_starting(n, "! List ot favourable"));
}

// Favourable positions, 0.5 A apart along a: a later point 0.5 A from a
// listed one replaces it when its deviation is the smaller one.
TEST_F(BvMap, SumMapFavourablePositionReplacement) {
  struct Case {
    float second;
    const char* listed;
  } cases[] = {
      {1.10f, "#   1  Position: (   0.05000   0.00000   0.00000)  Valence:    1.100"},
      {1.13f, "#   1  Position: (   0.00000   0.00000   0.00000)  Valence:    1.120"},
  };
  for (const Case& c : cases) {
    cubic(10.0f, {{"Li1", "Li", 1, 0.025f, 0, 0},
                  {"O1", "O", -2, 0, 0, 0, 1.12f},
                  {"O2", "O", -2, 0.05f, 0, 0, c.second}});
    bv_pairs("LI+1 O-2 0.0001 0.37");
    bv::Bond_Valence_Sum_Map(a, group, cell, "m", 20, 1, 1, "LI+1", 0.3f);
    ASSERT_FALSE(bv::Error_Flag) << message();
    const std::vector<std::string> listed =
        block(lines("m.map"), "! List ot favourable positions for inserting the species LI+1", "!");
    ASSERT_EQ(listed.size(), 1u) << c.second;
    EXPECT_EQ(listed[0], c.listed);
    // Every point holds its sum.
    const std::vector<float> g = pgrid("m_bvs.pgrid", 20);
    ASSERT_EQ(g.size(), 20u);
    EXPECT_EQ(g[0], 1.12f);
    EXPECT_EQ(g[1], c.second);
    for (int i = 2; i < 20; ++i) EXPECT_EQ(g[static_cast<std::size_t>(i)], 0.0f);
  }
}

TEST_F(BvMap, SumMapListingLimits) {
  // Deviation below 0.15 is listed, above it not (the point keeps its sum).
  for (float s : {1.1499f, 1.1501f}) {
    cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0, 0}, {"O1", "O", -2, 0, 0, 0, s}});
    bv_pairs("LI+1 O-2 0.0001 0.37");
    bv::Bond_Valence_Sum_Map(a, group, cell, "m", 1, 1, 1, "LI+1", 0.3f);
    const std::vector<std::string> listed =
        block(lines("m.map"), "! List ot favourable positions for inserting the species LI+1", "!");
    EXPECT_EQ(listed.size(), s < 1.15f ? 1u : 0u) << s;
    EXPECT_EQ(pgrid("m_bvs.pgrid", 1), std::vector<float>{s});
  }

  // Room for nx = 2 positions: the third point, 0.5 A from the first listed
  // and a better match, neither joins nor replaces; the list is printed in
  // order of deviation.
  build(V3{{10.0f, 10.0f, 10.0f}}, {{"Li1", "Li", 1, 0.25f, 0.5f, 0.5f},
                                    {"O1", "O", -2, 0, 0, 0, 1.12f},
                                    {"O2", "O", -2, 0.5f, 0, 0, 1.10f},
                                    {"O3", "O", -2, 0, 0.05f, 0, 1.0f}});
  bv_pairs("LI+1 O-2 0.0001 0.37");
  bv::Bond_Valence_Sum_Map(a, group, cell, "m", 2, 20, 1, "LI+1", 0.3f);
  ASSERT_FALSE(bv::Error_Flag) << message();
  const std::vector<std::string> listed =
      block(lines("m.map"), "! List ot favourable positions for inserting the species LI+1", "!");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], "#   1  Position: (   0.50000   0.00000   0.00000)  Valence:    1.100");
  EXPECT_EQ(listed[1], "#   2  Position: (   0.00000   0.00000   0.00000)  Valence:    1.120");
}

TEST_F(BvMap, SumMapBlockOfEightCubed) {
  cubic(6.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0.1f, 0.2f, 0.3f}});
  bv_pairs("LI+1 O-2 1.466 0.37");
  bv::Bond_Valence_Sum_Map(a, group, cell, "m", 8, 8, 8, "LI+1", 2.5f);
  ASSERT_FALSE(bv::Error_Flag) << message();
  const std::vector<std::string> l = lines("m.map");
  const std::vector<std::string> values = block(l, "DENSITY_MAP", "~");
  ASSERT_EQ(values.size(), 52u);
  EXPECT_EQ(values.back().size(), 28u);
  EXPECT_EQ(values.front().size(), 140u);
  EXPECT_EQ(values.back(), l.back());
  // The atom list shows every atom of the configuration, the test ion too.
  const std::vector<std::string> atoms = block(l, "! List ot atoms  ", "!");
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0], "Atom Li1                0.50000     0.50000     0.50000     0.00000     1.00000");
}

TEST_F(BvMap, SumMapFailures) {
  const std::vector<Site> sites = {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0, 0, 0}};
  struct Case {
    const char* name;
    int n;
    const char* test;
    const char* root;
    const char* text;  // "" for a silent return
  } cases[] = {
      {"grid 0", 0, "LI+1", "m", ""},
      {"no species", 2, "K+1", "m", "The point atom K+1 is not in the Species Table"},
      {"bad file", 2, "LI+1", "no_such_dir/m", "Error opening the file: no_such_dir/m.map"},
      {"huge grid", 2147483647, "LI+1", "m",
       "Error allocating the map grid of 2147483647 x 2147483647 x 2147483647 points"},
  };
  for (const Case& c : cases) {
    cubic(10.0f, sites);
    bv_pairs("LI+1 O-2 1.0 0.37");
    bv::Bond_Valence_Sum_Map(a, group, cell, c.root, c.n, c.n, c.n, c.test, 2.0f);
    EXPECT_EQ(message(), c.text) << c.name;
    EXPECT_EQ(bv::Error_Flag, *c.text != '\0') << c.name;
    EXPECT_FALSE(exists("m.map")) << c.name;
    EXPECT_FALSE(exists("m_bvs.pgrid")) << c.name;
  }

  // An atom outside the species list, and pair tables of another
  // configuration.
  cubic(10.0f, sites);
  bv_pairs("LI+1 O-2 1.0 0.37");
  a.Atom(2).Index(bv::SPECIES_SLOT) = 0;
  bv::Bond_Valence_Sum_Map(a, group, cell, "m", 2, 2, 2, "LI+1", 2.0f);
  EXPECT_EQ(message(), "The atom O1 is not in the Species Table");
  cubic(10.0f, sites);
  bv::Table_d0.resize(1, 1);
  bv::Bond_Valence_Sum_Map(a, group, cell, "m", 2, 2, 2, "LI+1", 2.0f);
  EXPECT_TRUE(bv::Error_Flag);
  EXPECT_FALSE(exists("m.map"));
  bv::Clear_BVS_Error();
}

// ---- energy landscape --------------------------------------------------------

namespace {

// The energy of a one-point grid from its energy output.
float one_point_energy(const bv::BVS_Configuration_Type& a, const qs::Space_Group_Type& g,
                       const qc::Cell_Type& cell, float r_cut, std::int32_t* terms = nullptr) {
  plat::FArray<float, 3> e;
  bv::Bond_Valence_Energy_Map(a, g, cell, "e", 1, 1, 1, "LI+1", r_cut, std::nullopt, nullptr,
                              nullptr, nullptr, false, &e);
  EXPECT_FALSE(bv::Error_Flag) << message();
  if (terms) {
    std::ifstream in("e.map");
    std::string last, l;
    while (std::getline(in, l)) last = l;
    *terms = std::stoi(last.substr(last.size() - 12));
  }
  return e.allocated() && e.size() == 1 ? e(1, 1, 1) : NAN;
}

}  // namespace

// A same-sign ion adds 14.399645 q q_t w / sqrt(n n_t) (erfc(d/rho)/d -
// erfc(R/rho)/R), rho = 0.74 (1.0 + 1.0): zero at the cut-off and beyond.
TEST_F(BvMap, EnergyCoulombTermShiftedToZeroAtCutoff) {
  struct Case {
    float d;
    float energy;
  } cases[] = {{1.5f, 0.82965069f}, {2.9f, 0.0045199857f}, {3.0f, 0.0f}, {3.2f, 0.0f}};
  for (const Case& c : cases) {
    cubic(20.0f,
          {{"Li1", "Li", 1, 0.05f, 0, 0}, {"Na1", "Na", 1, c.d / 20.0f, 0, 0},
           {"O1", "O", -2, 0.5f, 0.5f, 0}},
          {{"LI+1", 1.0f}, {"NA+1", 1.0f}});
    bv::Set_BVEL_Pair_Table(a);
    EXPECT_NEAR(one_point_energy(a, group, cell, 3.0f), c.energy, 2e-6f + 1e-5f * c.energy) << c.d;
  }
}

// A counter-ion at R_min adds -D0; where exp(alpha (R_min - d)) = 2 it adds
// 0 (LI+1 with O-2: D0 0.98816, R_min 1.94001, alpha 1.93798).  Each adds
// one term.  The reduction of positions into the cell keeps about 1E-6 of a
// coordinate (1E-5 A here); the slope of 7.7 eV/A at the zero sets the
// tolerance.
TEST_F(BvMap, EnergyMorseTerm) {
  struct Case {
    float d;
    float energy;
  } cases[] = {{1.94001f, -0.98816f}, {1.5823452f, 0.0f}};
  for (const Case& c : cases) {
    cubic(20.0f, {{"Li1", "Li", 1, 0.05f, 0, 0}, {"O1", "O", -2, c.d / 20.0f, 0, 0}});
    bv::Set_BVEL_Pair_Table(a);
    std::int32_t terms = -1;
    EXPECT_NEAR(one_point_energy(a, group, cell, 4.0f, &terms), c.energy, 1e-4f) << c.d;
    EXPECT_EQ(terms, 1) << c.d;
  }
}

// Term counts past 32767: 33552 oxide images lie within 20 A of the origin
// in a cell of 1 A (lattice points n with |n + (1/2, 1/2, 1/2)| <= 20).
TEST_F(BvMap, EnergyTermCountsDoNotWrap) {
  cubic(1.0f, {{"Li1", "Li", 1, 0, 0, 0}, {"O1", "O", -2, 0.5f, 0.5f, 0.5f}});
  bv::Set_BVEL_Pair_Table(a);
  std::int32_t terms = -1;
  one_point_energy(a, group, cell, 20.0f, &terms);
  EXPECT_EQ(terms, 33552);
}

TEST_F(BvMap, EnergyWindowVolumeAndMapForms) {
  cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0.13f, 0.27f, 0.05f}});
  bv::Set_BVEL_Pair_Table(a);
  plat::FArray<float, 3> e;
  float vol = -1.0f, emin = 0.0f;
  std::int32_t npix = -1;
  // delta 0: the lowest point alone.
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 4, 4, 1, "LI+1", 4.0f, 0.0f, &vol, &emin,
                              &npix, true, &e);
  ASSERT_FALSE(bv::Error_Flag) << message();
  ASSERT_TRUE(e.allocated());
  ASSERT_EQ(e.size(), 16u);
  float lowest = e(1, 1, 1);
  for (float x : e) lowest = std::min(lowest, x);
  EXPECT_EQ(emin, lowest);
  EXPECT_LT(emin, 0.0f);
  EXPECT_EQ(npix, 1);
  EXPECT_NEAR(vol, 62.5f, 1e-4f);  // 2.5 x 2.5 x 10
  std::vector<std::string> l = lines("e.map");
  EXPECT_EQ(l[0], "BVEL Map Calculations using Korvalen Program");
  EXPECT_TRUE(has_line_starting(l, "DENSITY_MAP"));
  EXPECT_TRUE(has_line_starting(l, "Minum Energy (in eV):"));
  const std::vector<std::string> v = from(l, "Value of delta", 4);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], "Value of delta for volumen calculation:    0.0000 eV");
  EXPECT_EQ(v[1], "Available volume for ion mobility in the unit cell:   62.5000 angstroms^3");
  EXPECT_EQ(v[2], "Volume  fraction for ion mobility in the unit cell:    6.2500%");
  EXPECT_EQ(v[3], plat::fio::format("(a,f10.4,a,i8)",
                                         {"Minum Energy (in eV):", emin,
                                          "  Number of pixels with Emin < Energy < Emin+Delta: ", 1}));
  EXPECT_EQ(pgrid("e_bvel.pgrid", 16), std::vector<float>(e.begin(), e.end()));

  // A wide window takes every point; the point list replaces the block.
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 4, 4, 1, "LI+1", 4.0f, 1.0e4f, &vol, &emin,
                              &npix, false);
  EXPECT_EQ(npix, 16);
  EXPECT_NEAR(vol, 1000.0f, 1e-2f);
  l = lines("e.map");
  EXPECT_FALSE(has_line_starting(l, "DENSITY_MAP"));
  EXPECT_EQ(block(l, "    X         Y         Z        Energy(eV)   #Contr.Terms", "~").size(), 16u);

  // Without the minimum output no window is counted and no volume written;
  // without the map form no text file.
  std::filesystem::remove("e.map");
  npix = -1;
  vol = -1.0f;
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 4, 4, 1, "LI+1", 4.0f, 1.0f, &vol, nullptr,
                              &npix);
  EXPECT_EQ(npix, 0);
  EXPECT_EQ(vol, -1.0f);
  EXPECT_FALSE(exists("e.map"));
  EXPECT_TRUE(exists("e_bvel.pgrid"));
  bv::Bond_Valence_Energy_Map(a, group, cell, "f", 4, 4, 1, "LI+1", 4.0f, 1.0f, &vol, nullptr,
                              &npix, true);
  EXPECT_FALSE(has_line_starting(lines("f.map"), "Value of delta"));
}

TEST_F(BvMap, EnergyEarlyReturnsReleaseTheOutput) {
  cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0, 0, 0}});
  bv::Set_BVEL_Pair_Table(a);
  plat::FArray<float, 3> e(2, 2, 2);
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 0, 4, 4, "LI+1", 4.0f, std::nullopt, nullptr,
                              nullptr, nullptr, true, &e);
  EXPECT_FALSE(bv::Error_Flag);
  EXPECT_FALSE(e.allocated());
  e.resize(2, 2, 2);
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 2, 2, 2, "NA+1", 4.0f, std::nullopt, nullptr,
                              nullptr, nullptr, true, &e);
  EXPECT_EQ(message(), "The point atom NA+1 is not in the Species Table");
  EXPECT_FALSE(e.allocated());
  EXPECT_FALSE(exists("e.map"));
  EXPECT_FALSE(exists("e_bvel.pgrid"));
  bv::Clear_BVS_Error();
}

// MG+1 has no ion data: a same-sign MG+1 ion, or MG+1 as the test ion, would
// divide by a zero quantum number.
TEST_F(BvMap, EnergyNeedsQuantumNumbersOfSameSignIons) {
  for (const char* test : {"LI+1", "MG+1"}) {
    cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f},
                  {"Mg1", "Mg", 1, 0.2f, 0.2f, 0.2f},
                  {"O1", "O", -2, 0, 0, 0}});
    plat::FArray<std::string, 1> u(1);
    u(1) = "MG+1 O-2 6 1.5 5 1.0 2.0 2.0";
    bv::Set_BVEL_Pair_Table(a, 1, &u);
    ASSERT_FALSE(bv::Error_Flag) << message();
    plat::FArray<float, 3> e;
    bv::Bond_Valence_Energy_Map(a, group, cell, "e", 2, 2, 2, test, 4.0f, std::nullopt, nullptr,
                                nullptr, nullptr, true, &e);
    EXPECT_EQ(message(), "The species MG+1 has no principal quantum number") << test;
    EXPECT_FALSE(e.allocated());
    EXPECT_FALSE(exists("e.map"));
    EXPECT_FALSE(exists("e_bvel.pgrid"));
  }
  // Without an ion of the same sign nothing is divided: the map is made.
  bv::Clear_BVS_Error();
  cubic(10.0f, {{"Mg1", "Mg", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0, 0, 0}});
  plat::FArray<std::string, 1> u(1);
  u(1) = "MG+1 O-2 6 1.5 5 1.0 2.0 2.0";
  bv::Set_BVEL_Pair_Table(a, 1, &u);
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 2, 2, 2, "MG+1", 4.0f);
  EXPECT_FALSE(bv::Error_Flag) << message();
  EXPECT_TRUE(exists("e_bvel.pgrid"));
}

TEST_F(BvMap, EnergyFileFailures) {
  cubic(10.0f, {{"Li1", "Li", 1, 0.5f, 0.5f, 0.5f}, {"O1", "O", -2, 0, 0, 0}});
  bv::Set_BVEL_Pair_Table(a);
  bv::Bond_Valence_Energy_Map(a, group, cell, "no_such_dir/e", 2, 2, 2, "LI+1", 4.0f,
                              std::nullopt, nullptr, nullptr, nullptr, true);
  EXPECT_EQ(message(), "Error opening the file: no_such_dir/e.map");
  bv::Clear_BVS_Error();
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 2147483647, 2147483647, 2, "LI+1", 4.0f);
  EXPECT_EQ(message(), "Error allocating the map grid of 2147483647 x 2147483647 x 2 points");
  EXPECT_FALSE(exists("e_bvel.pgrid"));
  bv::Clear_BVS_Error();
  bv::BVEL_D0.clear();
  bv::Bond_Valence_Energy_Map(a, group, cell, "e", 2, 2, 2, "LI+1", 4.0f);
  EXPECT_TRUE(bv::Error_Flag);
  EXPECT_FALSE(exists("e_bvel.pgrid"));
  bv::Clear_BVS_Error();
}

}  // namespace bv_map_files_test
