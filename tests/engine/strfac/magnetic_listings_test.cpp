// The moment listing and the magnetic structure-factor and phase reflection
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/strfac/magnetic_fixture.h"
#include "engine/strfac/magnetic_strfac.h"
#include "platform/io.h"
#include "support/message_capture.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_listings_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using namespace magnetic_test;

const std::array<float, 6> ORTHO{4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

class MagneticListings : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    new_job(40, 20, 2);
    test_support::clear_captured();
  }
};

TEST_F(MagneticListings, MomentComponentsPrintedAllStoredAtMost48) {
  set_phase(ORTHO, {Op{}}, -1, 1, 1.0f);
  std::vector<MAtom> atoms(50);
  for (MAtom& a : atoms) a.m = {2.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 1.25f};
  atoms[1].m = {1.5f, 90.0f, 90.0f, 0.5f, 0.0f, 0.0f, 0.0f};  // along y, I along z
  atoms[2].nt = 0;                                              // printed, not stored
  atoms[48].m[0] = 3.0f;  // the 48th qualifying atom
  atoms[49].m[0] = 4.0f;  // the 49th: printed only
  set_atoms(atoms);
  // Standard deviations of Rm and theta of atom 1: 0.1 and 2 degrees.
  st::Xl_Code(6, 1) = 1;
  st::Xl_Code(8, 1) = 2;
  st::SVALX(1) = 0.1f;
  st::SVALX(2) = 2.0f;
  ASSERT_EQ(plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace,
                               .action = plat::io::Action::Write}),
            0);
  sf::Write_Moment_Fourier_Components(1, 1, 0);
  plat::io::close(7);
  const auto l = lines_of(slurp("job.out"));
  ASSERT_EQ(l.size(), 5u + 50u + 1u);
  EXPECT_EQ(l[1], " => Crystallographic components of Fourier Coefficients of Magnetic Moments");
  EXPECT_EQ(l[3],
            "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)");
  // Label in columns 6 to 11, seven fields of 10 with 4 decimals (a zero may
  // print as -0.0000).
  EXPECT_EQ(l[5].size(), 81u);
  EXPECT_EQ(l[5].substr(0, 21), "     M1        2.0000");
  EXPECT_EQ(l[5].substr(71), "    1.2500");
  EXPECT_EQ(l[6].substr(21, 10), "    1.5000");
  EXPECT_EQ(l[6].substr(61, 10), "    0.5000");
  EXPECT_NE(l[55].find("WARNING"), std::string::npos);
  EXPECT_NE(l[55].find("49"), std::string::npos);  // 49 qualifying atoms
  // Atom 3 does not advance the table: atom 4 is entry 3.
  EXPECT_NEAR(st::Phase_Moment_Table(2, 2, 1), 1.5f, 1e-6f);
  EXPECT_NEAR(st::Phase_Moment_Table(1, 3, 1), 2.0f, 1e-6f);
  EXPECT_NEAR(st::Phase_Moment_Table(1, 48, 1), 3.0f, 1e-6f);
  EXPECT_EQ(l[54].substr(0, 21), "     M50       4.0000");
  // Along x: d/dRm = (1, 0, 0), d/dtheta = (pi/180) Rm (0, 0, -1).
  EXPECT_NEAR(st::Phase_Moment_Sigma(1, 1, 1), 0.1f, 1e-6f);
  EXPECT_NEAR(st::Phase_Moment_Sigma(3, 1, 1), 2.0f * 0.017453292f * 2.0f, 1e-5f);
  EXPECT_EQ(st::Phase_Moment_Sigma(1, 2, 1), 0.0f);
}

// Reflection slots of phase 3 in pattern 1: position, F2calc, F2obs,
// multiplicity and indices.
struct Refl {
  float pos, fc, fo;
  int mlt;
  int h, k, l;
};

void put_reflections(const std::vector<Refl>& rs, int iph) {
  int r = 0;
  for (const Refl& x : rs) {
    ++r;
    st::IREFS(r, 1) = engine::data::Pack_Intensity_Indices({{x.h, x.k, x.l}}, iph);
    st::REFS(r, 2, 1) = x.pos;
    st::REFS(r, 4, 1) = 10.0f / (1.0f + x.h + x.k + x.l);
    st::FF(r, 1) = x.fc;
    st::BSFA(r, 1) = x.fo;
    st::MLT(r, 1) = x.mlt;
  }
}

TEST_F(MagneticListings, ReflectionFileMergesSortsAndExcludes) {
  st::Nph = 3;
  plat::assign(st::Job_Code, "abc");
  st::Phase_Name(3) = plat::fixed("Magnetic phase three", st::PHASE_NAME_LENGTH);
  st::Thmin(1) = 10.0f;
  st::Thmax(1) = 120.0f;
  put_reflections({{10.0f, 50.0f, 40.0f, 1, 3, 0, 0},      // at Thmin: excluded
                   {20.0f, 100.0f, 90.0f, 2, 1, 0, 0},     // merged with the next
                   {20.0005f, 100.05f, 95.0f, 2, 0, 1, 0},
                   {30.0f, 100.0f, 100.0f, 1, 1, 1, 0},    // 100.2 does not merge
                   {30.0005f, 100.2f, 100.0f, 1, 1, 1, 1},
                   {40.0f, 5.0f, 6.0f, 1, 2, 0, 0},        // 5, 9, 5 -> 9, 5, 5
                   {40.0003f, 9.0f, 8.0f, 1, 0, 2, 0},
                   {40.0006f, 5.0f, 4.0f, 1, 0, 0, 2},
                   {50.0f, 0.0009f, 7.0f, 1, 2, 1, 0},     // dropped
                   {55.0f, 0.001f, 0.0f, 1, 2, 2, 0},      // kept
                   {60.0f, 80.0f, 80.0f, 1, 3, 1, 0}},
                  3);
  st::IREFS(11, 1) = engine::data::Pack_Intensity_Indices({{3, 1, 0}}, 2);  // another phase
  sf::Write_Mag_Strfac_File(1, 11, 3);
  EXPECT_FALSE(exists("abc_ph3.mstf"));  // not asked for
  const auto l = lines_of(slurp("abc3.hkl"));
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "! Phase No.:   3 Magnetic phase three          ");
  // Lines: excluded (50), 200.05, 100.2, 100.0, 9, 10 (5 + 5), 0.001.
  // RF2 = 100 (|200.05 - 185| + 0.2 + 0 + 1 + 0 + 0.001) / (185 + 100 + 100 + 8 + 10 + 0).
  const float rf2 = 100.0f * (15.05f + 0.2f + 0.0f + 1.0f + 0.0f + 0.001f) / 403.0f;
  char expect[120];
  std::snprintf(expect, sizeof expect, "%8d%8d%8.2f RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = %6.2f",
                7, st::Numor(1), st::Tsample(1), rf2);
  EXPECT_EQ(l[1], expect);
  EXPECT_EQ(l[2], "   h   k   l  Mult       F2(obs)      F2(calc)     d-spacing"
                  "   (Mult: all the reflections merged on the line; F2: of one of them)");
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[3].substr(0, 17), "   3   0   0    1");
  EXPECT_EQ(l[3].substr(l[3].size() - 17), "Excluded from RF2");
  // The merged line: indices of the 100.0 reflection, multiplicity 2 x 2,
  // the F2 of one of the two (their means, 92.5 and 100.025), so that
  // Mult x F2 is the intensity of the pair: 4 x 100.025 = 2 x 100 + 2 x 100.05.
  EXPECT_EQ(l[4].substr(0, 45), "   1   0   0    4        92.500       100.025");
  EXPECT_EQ(l[4].size(), 60u + 17u);
  EXPECT_EQ(l[5].substr(0, 45), "   1   1   1    1       100.000       100.200");
  EXPECT_EQ(l[6].substr(0, 45), "   1   1   0    1       100.000       100.000");
  EXPECT_EQ(l[7].substr(0, 45), "   0   2   0    1         8.000         9.000");
  EXPECT_EQ(l[8].substr(0, 45), "   0   0   2    2         5.000         5.000");
  EXPECT_EQ(l[9].substr(0, 45), "   2   2   0    1         0.000         0.001");
}

TEST_F(MagneticListings, StructureFactorFileOfPatternOne) {
  // Phase 1 magnetic; phase 3 takes its reflections and cell for the file.
  set_phase(ORTHO, {Op{}}, 1, 1, 2.0f);
  set_species({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});  // <j0> = 1
  MAtom a;
  a.m = {1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
  set_atoms({a});
  st::Nph = 3;
  st::Phase_Cell_Record(3) = st::Phase_Cell_Record(1);
  st::Save_Mag_Strf(3) = true;
  plat::assign(st::Job_Code, "abc");
  for (int i = 1; i <= 6; ++i) st::Pattern_Cell(i, 1, 2) = st::Pattern_Cell(i, 1, 1);
  put_reflections({{20.0f, 1.0f, 1.0f, 1, 0, 0, 1}, {25.0f, 0.0001f, 0.0f, 1, 1, 0, 0}}, 3);
  st::REFS(1, 4, 1) = 6.0f;
  st::REFS(2, 4, 1) = 4.0f;
  float fsq = 0.0f;
  sf::Magnetic_Options opt;
  opt.ivk = 0;
  sf::Calc_Strfac_Deriv(1, 1, 1, 1, 1, 0, 1, {{0.0f, 0.0f, 1.0f}}, 1.0f / 144.0f, fsq, opt);
  // Pattern 2 evaluated last (no species there: a zero vector).
  sf::Calc_Strfac_Deriv(2, 1, 1, 1, 1, 0, 1, {{0.0f, 0.0f, 1.0f}}, 1.0f / 144.0f, fsq, opt);
  EXPECT_EQ(st::Mhv(1, 1), std::complex<float>(0.0f, 0.0f));
  sf::Write_Mag_Strfac_File(2, 2, 3);
  EXPECT_FALSE(exists("abc_ph3.mstf"));  // pattern 2: reflection file only
  EXPECT_TRUE(exists("abc3.hkl"));
  sf::Write_Mag_Strfac_File(1, 2, 3);
  const auto l = lines_of(slurp("abc_ph3.mstf"));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], "   Magnetic structure factor and Magnetic Interaction vector from Dalverin  ");
  EXPECT_EQ(l[3].size(), 191u);
  EXPECT_EQ(l[4].size(), 205u);
  // F = 0.269542 (R + i I) times F_Mult 2; Q along c: the interaction
  // vector is the whole vector.
  const float w = 2.0f * 0.269542f;
  char expect[300];
  std::snprintf(expect, sizeof expect,
                "%4d%4d%4d%4d  %9.4f%9.4f%9.4f%12.5f%12.5f%12.5f%12.5f%12.5f%12.5f  "
                "%12.5f%12.5f%12.5f%12.5f%12.5f%12.5f  %12.5f",
                0, 0, 1, 0, 0.0, 0.0, 1.0, w, 0.0, 0.0, 0.0, 0.5 * w, 0.0, w, 0.0, 0.0, 0.0,
                0.5 * w, 0.0, 6.0);
  EXPECT_EQ(l[5], expect);
  // The weak reflection is listed too.
  EXPECT_EQ(l[6].substr(0, 16), "   1   0   0   0");
}

TEST_F(MagneticListings, StructureFactorFileNameKeepsInnerBlanksAndStopsOnFailure) {
  st::Nph = 3;
  st::Save_Mag_Strf(3) = true;
  plat::assign(st::Job_Code, "a b");
  sf::Write_Mag_Strfac_File(1, 0, 3);
  EXPECT_TRUE(exists("a b_ph3.mstf"));
  const auto l = lines_of(slurp("a b3.hkl"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_NE(l[1].find("RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} =   0.00"), std::string::npos);
  // A name in a missing folder: the job-file open failure stops the program.
  plat::assign(st::Job_Code, "missing_dir/abc");
  bool stopped = false;
  try {
    sf::Write_Mag_Strfac_File(1, 0, 3);
  } catch (const test_support::Program_End&) {
    stopped = true;
  }
  EXPECT_TRUE(stopped);
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_NE(test_support::captured().stops[0].find("missing_dir/abc_ph3.mstf"), std::string::npos);
}

}  // namespace

}  // namespace magnetic_listings_test
