// Spin-density map: the structure factor's edge cases, the grid rules, the
// full reflection list and a phase without magnetic sites.  The synthesis
// itself is compared with numpy by oracle_spin_density.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/strfac/spin_density.h"
#include "engine/strfac/spin_density_fixture.h"
#include "platform/io.h"
#include "platform/ftext.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace spin_density_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using V3 = plat::FVec<float, 3>;

class Spin_Density : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    strfac_test::new_job(2000);
    test_support::clear_captured();
    spin_test::species();
  }
  static plat::FVec<float, 2> sf_of(const V3& h, float x, plat::FVec<float, 2>* ab = nullptr) {
    plat::FVec<float, 2> res{};
    sf::Spin_Density_Structure_Factor(1, 1, st::Nsym(1), st::Nat(1), 0, st::Cen(1), h, x, res, ab);
    return res;
  }
  static bool has_line(const std::string& text) {
    for (const auto& l : test_support::captured().lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Spin_Density, StructureFactorEdgeCases) {
  ASSERT_TRUE(strfac_test::set_phase("-P 2yb", {5, 6, 7, 90, 100, 90}, 1));
  strfac_test::Atom nuc, dip;
  nuc.x = 0.1f, nuc.y = 0.2f, nuc.z = 0.3f, nuc.sp = 1;
  dip.x = 0.31f, dip.y = 0.12f, dip.z = 0.05f, dip.sp = -1, dip.typ = "DIPO", dip.occ = 0.8f;
  // No model atom: 0 and phase 0.
  strfac_test::set_atoms({nuc});
  plat::FVec<float, 2> ab{};
  auto r = sf_of(V3{{1, 2, 1}}, 0.04f, &ab);
  EXPECT_EQ(r(1), 0.0f);
  EXPECT_EQ(r(2), 0.0f);
  EXPECT_EQ(ab(1), 0.0f);
  // A positive species with a model code is ignored; "OCTU" adds nothing.
  nuc.typ = "DIPO";
  strfac_test::set_atoms({nuc});
  spin_test::model_atom(1, "DIPO", 0.9f);
  st::ATOM_SPECIES(1, 1, 1) = 1;
  EXPECT_EQ(sf_of(V3{{1, 2, 1}}, 0.04f)(1), 0.0f);
  strfac_test::set_atoms({nuc, dip});
  spin_test::model_atom(2, "DIPO", 0.9f);
  const auto with_dip = sf_of(V3{{1, 2, 1}}, 0.04f);
  EXPECT_GT(with_dip(1), 0.0f);
  strfac_test::Atom oct = dip;
  oct.typ = "OCTU";
  oct.x = 0.6f;
  strfac_test::set_atoms({nuc, dip, oct});
  spin_test::model_atom(2, "DIPO", 0.9f);
  spin_test::model_atom(3, "OCTU", 0.9f);
  EXPECT_FLOAT_EQ(sf_of(V3{{1, 2, 1}}, 0.04f)(1), with_dip(1));
  // Cen 2: phase exactly 0 or pi; the amplitude per magnetic site, without
  // the factor 0.269542: 2 x 2 operators' cosines of the spherical atom.
  for (const V3& h : {V3{{1, 2, 1}}, V3{{2, 0, 1}}, V3{{1, 1, 1}}, V3{{0, 1, 2}}}) {
    const auto res = sf_of(h, 0.04f, &ab);
    EXPECT_TRUE(res(2) == 0.0f || res(2) == 3.1415927f);
    EXPECT_EQ(ab(2), 0.0f);
  }
  const V3 h{{1, 0, 1}};
  sf_of(h, 0.04f, &ab);
  // Operators x,y,z and -x,y+1/2,-z: cos(2 pi (hx+lz)) + cos(2 pi (-hx-lz))
  const float c = 2.0f * std::cos(6.2831855f * (0.31f + 0.05f));
  // The first atom (occupancy 1) sits on a general position: one site.
  const float sites = 1.0f * 4.0f / 4.0f;
  EXPECT_NEAR(ab(1), 2.0f * 0.8f * 0.9f * spin_test::j0_of(0.04f) * c / sites, 1e-5f);
}

TEST_F(Spin_Density, GridCounts) {
  EXPECT_EQ(sf::Spin_Density_Grid_Count(10.0f, 0.2f, 20), 64);
  EXPECT_EQ(sf::Spin_Density_Grid_Count(10.0f, 0.1f, 20), 128);
  EXPECT_EQ(sf::Spin_Density_Grid_Count(20.0f, 2.0f, 40), 128);
  EXPECT_EQ(sf::Spin_Density_Grid_Count(20.0f, 2.0f, 31), 64);
  EXPECT_EQ(sf::Spin_Density_Grid_Count(10.0f, 0.01f, 70), 128);
}

TEST_F(Spin_Density, MapsWithTheGridLines) {
  struct Case {
    std::array<float, 6> cell;
    std::array<int, 3> nn;
    std::string input, modified;
  };
  const Case cases[] = {
      {{10, 10, 10, 90, 90, 90}, {0, 0, 0}, " => Input Grid:     0    0    0",
       " => Modified Grid:    64   64   64"},
      {{10, 10, 10, 90, 90, 90}, {100, 100, 100}, " => Input Grid:   100  100  100",
       " => Modified Grid:   128  128  128"},
      // The largest index along a is 40 (2 x 20 Angstrom x 1).
      {{20, 3, 3, 90, 90, 90}, {10, 10, 10}, " => Input Grid:    10   10   10",
       " => Modified Grid:   128   64   64"},
  };
  for (const Case& c : cases) {
    strfac_test::new_job(20000);
    spin_test::species();
    ASSERT_TRUE(strfac_test::set_phase("P 1", c.cell, 1));
    strfac_test::Atom dip;
    dip.sp = -1, dip.typ = "DIPO";
    strfac_test::set_atoms({dip});
    spin_test::model_atom(1, "DIPO", 1.0f);
    for (int j = 0; j < 3; ++j) st::Density_Grid(j + 1, 1) = c.nn[static_cast<std::size_t>(j)];
    plat::assign(st::Job_Code, "grid" + std::to_string(getpid()));
    test_support::clear_captured();
    sf::Spin_Density(1, 1, 0, 1);
    EXPECT_TRUE(has_line(c.input)) << c.input;
    EXPECT_TRUE(has_line(c.modified)) << c.modified;
    const std::string base = "grid" + std::to_string(getpid());
    EXPECT_TRUE(plat::io::file_exists(base + "_dens.pgrid"));
    EXPECT_TRUE(plat::io::file_exists(base + "_dens.fou"));
    EXPECT_FALSE(sf::RHO.allocated());
  }
}

TEST_F(Spin_Density, FullReflectionListMakesNoMap) {
  strfac_test::new_job(50);
  spin_test::species();
  ASSERT_TRUE(strfac_test::set_phase("P 1", {10, 10, 10, 90, 90, 90}, 1));
  strfac_test::Atom dip;
  dip.sp = -1, dip.typ = "DIPO";
  strfac_test::set_atoms({dip});
  spin_test::model_atom(1, "DIPO", 1.0f);
  const std::string base = "full" + std::to_string(getpid());
  plat::assign(st::Job_Code, base);
  sf::Spin_Density(1, 1, 0, 1);
  EXPECT_TRUE(has_line(" => Maximum number or reflections attained! Increase MaxREFLX above      50"));
  EXPECT_TRUE(has_line(" => Spin Density not calculated!"));
  ASSERT_TRUE(plat::io::file_exists(base + "_dens.fou"));
  EXPECT_EQ(std::filesystem::file_size(base + "_dens.fou"), 0);
  EXPECT_FALSE(plat::io::file_exists(base + "_dens.pgrid"));
}

TEST_F(Spin_Density, ZeroSiteCountMakesNoMap) {
  ASSERT_TRUE(strfac_test::set_phase("P 1", {10, 10, 10, 90, 90, 90}, 1));
  strfac_test::Atom dip;
  dip.sp = -1, dip.typ = "DIPO", dip.occ = 0.0f;
  strfac_test::set_atoms({dip});
  spin_test::model_atom(1, "DIPO", 1.0f);
  const std::string base = "zero" + std::to_string(getpid());
  plat::assign(st::Job_Code, base);
  sf::Spin_Density(1, 1, 0, 1);
  EXPECT_TRUE(has_line("phase 1"));
  EXPECT_TRUE(has_line(" => Spin Density not calculated!"));
  EXPECT_FALSE(plat::io::file_exists(base + "_dens.fou"));
  EXPECT_FALSE(plat::io::file_exists(base + "_dens.pgrid"));
  EXPECT_TRUE(test_support::captured().stops.empty());
  // The structure factor itself gives zeros rather than dividing by 0.
  plat::FVec<float, 2> res{};
  sf::Spin_Density_Structure_Factor(1, 1, 1, 1, 0, 1, V3{{1, 0, 0}}, 0.01f, res);
  EXPECT_EQ(res(1), 0.0f);
}

}  // namespace

}  // namespace spin_density_test
