// Rigid-body groups with TLS motion: the set-up (kinds, frames, limits, TLS
// blocks, U conversion, centres of mass, listings, orientation file) and
// the structure factor with its derivatives, checked against hand values,
// the crystal structure factor and central differences.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/profile/peak_parameters_cw.h"
#include "engine/state/messages.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/tls_groups.h"
#include "platform/io.h"
#include "support/message_capture.h"
#include "support/work_directory.h"
#include "tls_fixture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace tls_groups_test {

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;
using tls_fixture::set_atom;

// Only Program_End counts as a stop; any other exception passes through and fails the test. What f
// wrote to the job tables before the stop stays, so callers can inspect the half-finished set-up.
bool stops(const std::function<void()>& f) {
  try {
    f();
  } catch (const test_support::Program_End&) {
    return true;
  }
  return false;
}

// Matches a part of any line captured since the last clear_captured, not only lines of the latest
// call. A test that expects a line to be absent must therefore clear the capture first.
bool has_line(const std::string& text) {
  for (const auto& l : test_support::captured().lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Gives the newest stop text, or an empty string when none was captured. An older text stays until
// the next stop or clear, so it is read right after a call that stops() has reported as stopped.
std::string last_stop() {
  const auto& s = test_support::captured().stops;
  return s.empty() ? std::string() : s.back();
}

// Carbon-like and iron-like Gaussian coefficients.
void standard_species() {
  // Nine values fill slots 1 to 9 of the species record; the slots after them keep what start_job
  // left there.
  tls_fixture::set_species(1, {2.31f, 20.84f, 1.02f, 10.21f, 1.59f, 0.57f, 0.87f, 51.65f, 0.22f}, 0.01f, 0.0f);
  tls_fixture::set_species(2, {11.77f, 4.76f, 7.36f, 0.31f, 3.52f, 15.35f, 2.30f, 76.88f, 1.04f}, -1.1f, 3.2f);
}

class Tls_Test : public test_support::Work_Directory {
 protected:
  void SetUp() override {
    Work_Directory::SetUp();
    test_support::clear_captured();
    // start_job resets the global state, so the phase, the species and the job code have to be set
    // after it. A failed ASSERT here makes gtest skip the test body.
    tls_fixture::start_job(1);
    ASSERT_TRUE(tls_fixture::set_phase(1, "P 1", 8.0f, 9.0f, 10.0f, 90.0f, 90.0f, 90.0f));
    standard_species();
    st::Job_Code = plat::fixed("job", st::FILE_CODE_LENGTH);
    sf::TLS_Orientation_Done = true;  // no orientation file unless a test asks
  }
  void TearDown() override {
    // The units are closed while the work directory and the job arrays still exist; a test that
    // stops early may leave its listing open.
    for (int u : {7, 8, 140, 141}) plat::io::close(u);
    tls_fixture::end_job();
    Work_Directory::TearDown();
  }
  // offset is the number of atoms that stand before the first atom of the phase: with offset 2 the
  // set-up starts at atom 3.
  static void setup(int n, int iph = 1, int offset = 0) { sf::Setup_TLS_Groups(1, iph, n, offset); }
};

TEST_F(Tls_Test, P6_Decoding_And_Kinds) {
  // 0 becomes kind 1 and 1.0 in the table; -5.01 a listed TLS group with a
  // centre of mass.
  set_atom(1, "C1", "C", 0, 1, {{6, 0.0f}, {12, 0.1f}});
  // Slot 6 stays 0 here, yet this atom opens no group: it follows C1 with the same label prefix
  // and joins its group.
  set_atom(2, "C2", "C", 0, 1, {{9, 1.0f}});
  set_atom(3, "N1", "N", 0, 1, {{6, -5.01f}, {12, 0.5f}, {13, 0.5f}, {14, 0.5f}});
  set_atom(4, "N2", "O-2", 1, 1, {{9, 1.6f}});
  ASSERT_FALSE(stops([] { setup(4); }));
  EXPECT_EQ(sf::Rigid_Groups(1).Kind, 1);
  EXPECT_EQ(st::xl(6, 1), 1.0f);
  // The nearest whole number gives the kind with its sign, and the hundredths left over give the
  // subcode without it: -5.01 splits into -5 and 1.
  EXPECT_EQ(sf::Rigid_Groups(2).Kind, -5);
  EXPECT_EQ(sf::Rigid_Groups(2).Subcode, 1);
  EXPECT_TRUE(sf::TLS_Groups(2).Flag);
  // Centre: N (14.01) at the origin and O (16.0) 1.6 A along x.
  EXPECT_NEAR(sf::Rigid_Groups(2).Mass_Centre(1), 1.6f * 16.0f / 30.01f, 1e-5f);
  EXPECT_NEAR(sf::Rigid_Groups(2).Total_Mass, 30.01f, 1e-4f);
  EXPECT_TRUE(has_line("TLS option: coord."));

  // 2.5 is kind 3 (halves away from zero); 2.49 kind 2 with subcode 49,
  // a satellite whose reference group does not exist.
  set_atom(3, "N1", "N", 0, 1, {{6, 2.49f}, {16, 3.0f}});
  EXPECT_TRUE(stops([] { setup(4); }));
  // The group record is already filled when the stop comes, so the decoding of 2.49 can still be
  // read from it.
  EXPECT_EQ(sf::Rigid_Groups(2).Kind, 2);
  EXPECT_EQ(sf::Rigid_Groups(2).Reference, 49);
  EXPECT_EQ(last_stop(), " Satellite group without ref. group");
  // Kind 3 needs three points that do not lie on one line: slots 1-3 hold (0.1, 0, 0), slots 9-11
  // (0.2, 0.4, 0) and slots 12-14 the origin (0.3, 0, 0).
  set_atom(3, "N1", "N", 0, 1, {{6, 2.5f}, {1, 0.1f}, {9, 0.2f}, {10, 0.4f}, {12, 0.3f}});
  ASSERT_FALSE(stops([] { setup(4); }));
  EXPECT_EQ(sf::Rigid_Groups(2).Kind, 3);

  // 6 is the first whole number past the allowed kinds 1 to 5. The message must give the group's
  // number, 2, and not its atom number, 3.
  set_atom(3, "N1", "N", 0, 1, {{6, 6.0f}});
  EXPECT_TRUE(stops([] { setup(4); }));
  EXPECT_TRUE(has_line(" => Group No 2 unknown option"));
  EXPECT_EQ(last_stop(), " abs(P6) must be equal to: 1, 2, 3, 4 OR 5");
  // A member whose prefix differs from the open group's.
  set_atom(3, "N1", "N", 0, 1, {});
  set_atom(4, "O2", "O", 0, 1, {});
  EXPECT_TRUE(stops([] { setup(4); }));
  EXPECT_TRUE(has_line("Atoms in a group must have the same label i.e \"N \""));
}

TEST_F(Tls_Test, Frame_Group_Is_A_Frame_In_The_First_Cycle_Only) {
  // Frame from (0.3,0.2,0.1), (0.2,0.4,0.1) and the origin (0.2,0.2,0.1).
  set_atom(1, "F1", "C", 1, 1, {{6, -3.01f}, {1, 0.3f}, {2, 0.2f}, {3, 0.1f}, {9, 0.2f}, {10, 0.4f},
                                {11, 0.1f}, {12, 0.2f}, {13, 0.2f}, {14, 0.1f}});
  set_atom(2, "F2", "C", 1, 1, {{1, 0.25f}, {2, 0.35f}, {3, 0.3f}});
  // Kept as the reference because the set-up replaces the atom's fractional position by group
  // coordinates and then rebuilds slots 1-3 from them. The round trip must not move the atom.
  const float before[3] = {0.25f, 0.35f, 0.3f};
  ASSERT_FALSE(stops([] { setup(2); }));
  // The set-up rewrites -3.01 as -1: the frame has been used up, while the minus sign is kept.
  EXPECT_EQ(st::xl(6, 1), -1.0f);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(st::xl(i, 2), before[i - 1], 2e-6f);
  EXPECT_NEAR(st::xl(1, 1), 0.3f, 2e-6f);
  // Group atom: 2.4 A from the origin along the frame's z axis.
  EXPECT_NEAR(st::xl(9, 1), 0.8f, 2e-6f);
  EXPECT_NEAR(st::xl(10, 1), 0.0f, 2e-3f);
  EXPECT_TRUE(has_line(" ==> Generating spherical coordinates"));
  // Later cycles: an ordinary group that keeps the same atom positions.
  test_support::clear_captured();
  // No atom is set again and ICYCLE is not advanced; slot 6 now holds -1. Taking slots 1-3 and
  // 9-14 as frame points a second time would misread the group coordinates that the first call
  // stored there.
  ASSERT_FALSE(stops([] { setup(2); }));
  EXPECT_EQ(sf::Rigid_Groups(1).Kind, -1);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(st::xl(i, 2), before[i - 1], 2e-6f);
  EXPECT_FALSE(has_line(" ==> Generating spherical coordinates"));
}

TEST_F(Tls_Test, Atom_And_TLS_Block_Limits) {
  // The labels have no sequence number, so these are free atoms and no group limit can interfere
  // with the atom limit. The failing call only raises the count by one; no atom is written past
  // the tables.
  for (int i = 1; i <= st::MAX_ATOMS; ++i) set_atom(i, "OW", "O", 0, 1, {});
  EXPECT_FALSE(stops([] { setup(st::MAX_ATOMS); }));
  EXPECT_TRUE(stops([] { setup(st::MAX_ATOMS + 1); }));
  EXPECT_EQ(last_stop(), " Number of atoms greater than the maximum:830");

  // Two TLS groups: the first block starts at 98, the second at 119;
  // S22 is stored as -(S11 + S33).
  for (int q = 1; q <= st::PHASE_PARAM_SLOTS; ++q) st::Phase_Param(1, q, 1) = static_cast<float>(q);
  // Each parameter holds its own slot number, so a copied tensor element shows which slot it came
  // from. A block is T in 6 slots, L in 6 and S in 9, which puts T at 98, L at 104 and S at 110.
  set_atom(1, "A1", "C", 0, 1, {{6, 5.0f}});
  set_atom(2, "B1", "C", 0, 1, {{6, 5.0f}});
  ASSERT_FALSE(stops([] { setup(2); }));
  EXPECT_EQ(sf::TLS_Groups(1).First_Param, 98);
  EXPECT_EQ(sf::TLS_Groups(1).T(1), 98.0f);
  EXPECT_EQ(sf::TLS_Groups(1).L(1), 104.0f);
  EXPECT_EQ(sf::TLS_Groups(1).S(1), 110.0f);
  EXPECT_EQ(sf::TLS_Groups(1).S(3), 112.0f);
  // Slot 111 is S22 and is overwritten in the parameter table as well: -(110 + 112) = -222.
  EXPECT_EQ(st::Phase_Param(1, 111, 1), -222.0f);
  EXPECT_EQ(sf::TLS_Groups(1).S(9), 118.0f);
  EXPECT_EQ(sf::TLS_Groups(2).T(1), 119.0f);
  EXPECT_EQ(sf::TLS_Groups(2).S(9), 139.0f);

  // 81 TLS groups fit (last slot 1798); the 82nd stops.
  for (int i = 1; i <= 82; ++i) set_atom(i, "T" + std::string(1, static_cast<char>('A' + i % 26)) + "1", "C", 0, 1, {{6, 5.0f}});
  EXPECT_FALSE(stops([] { setup(81); }));
  test_support::clear_captured();
  EXPECT_TRUE(stops([] { setup(82); }));
  // Blocks of 21 start after slot 97, so 82 groups need 97 + 82 * 21 = 1819 slots, more than the
  // 1800 there are.
  EXPECT_TRUE(has_line("==> Dimension of MPAR = 1800 too low ! Dimension required : 1819"));
  EXPECT_EQ(last_stop(), "Dimension out of range with TLS option");
}

TEST_F(Tls_Test, Free_Atom_U_Is_Converted_Once) {
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace});
  // Slot 7 equal to 1 marks slots 13 onward as Uij; the second atom has 0 there and must keep its
  // value.
  set_atom(1, "OW", "O", 0, 1, {{7, 1.0f}, {8, -1.0f}, {13, 0.02f}, {14, 0.03f}, {15, 0.01f}, {16, 0.004f}});
  set_atom(2, "OX", "O", 0, 1, {{7, 0.0f}, {13, 0.001f}});
  st::Dum = 0;
  ASSERT_FALSE(stops([] { setup(2); }));
  const double f = 19.739208802178716;
  EXPECT_EQ(st::Dum, 1);
  // Beta11 is 2 pi^2 U11 a*^2, with f = 2 pi^2 and a* = 1/8 in this right-angled cell: 19.739 *
  // 0.02 / 64 = 0.00617. The mixed term takes a* b* = 1/72.
  EXPECT_NEAR(st::xl(13, 1), f * 0.02 / 64.0, 1e-7);
  EXPECT_NEAR(st::xl(14, 1), f * 0.03 / 81.0, 1e-7);
  EXPECT_NEAR(st::xl(15, 1), f * 0.01 / 100.0, 1e-7);
  EXPECT_NEAR(st::xl(16, 1), f * 0.004 / 72.0, 1e-7);
  // Slot 7 goes back to 0, the value with which the second atom is left alone. Without that the
  // next set-up would scale the betas again.
  EXPECT_EQ(st::xl(7, 1), 0.0f);
  EXPECT_EQ(st::xl(13, 2), 0.001f);
  EXPECT_TRUE(has_line("==> Converting Uij factors into Betaij factors"));
  const float b11 = st::xl(13, 1);
  ASSERT_FALSE(stops([] { setup(2); }));
  EXPECT_EQ(st::xl(13, 1), b11);
  // The unit is closed before the file is read, so that buffered lines are on disk.
  plat::io::close(7);
  EXPECT_NE(slurp("job.out").find(" Betaij:    0.00617"), std::string::npos);

  // Slot 7 may be 0 or 1 for a free atom with values in slot 13 onward; 2 is neither and must stop
  // the job.
  set_atom(1, "OW", "O", 0, 1, {{7, 2.0f}, {13, 0.02f}});
  EXPECT_TRUE(stops([] { setup(2); }));
  EXPECT_TRUE(has_line("Error in converting atomic temperature factors"));
  EXPECT_EQ(last_stop(), "Parameter xl(iat,15) is 1 (Uij)");
}

TEST_F(Tls_Test, Centre_Of_Mass_Symbols) {
  // "O-2" is oxygen and "FE3+" iron; the centre weighs them.
  set_atom(1, "M1", "FE3+", 1, 1, {{6, 1.01f}});
  set_atom(2, "M2", "O-2", 1, 1, {{9, 2.0f}});
  ASSERT_FALSE(stops([] { setup(2); }));
  // 55.85 + 16.0 = 71.85, and oxygen 2 A along x puts the centre at 2 * 16 / 71.85 = 0.445 A.
  EXPECT_NEAR(sf::Rigid_Groups(1).Total_Mass, 55.85f + 16.0f, 1e-3f);
  EXPECT_NEAR(sf::Rigid_Groups(1).Mass_Centre(1), 2.0f * 16.0f / 71.85f, 1e-5f);
  // Only the second atom is replaced. The head's 1.01 has to survive the first set-up, or the
  // second would not compute a centre and would not meet the unknown symbol.
  set_atom(2, "M2", "QQ", 1, 1, {{9, 2.0f}});
  EXPECT_TRUE(stops([] { setup(2); }));
  EXPECT_TRUE(has_line(" => Undefined atom : QQ   in centre of mass calculations"));
  EXPECT_EQ(last_stop(), " Problem with IPG=1 option");
}

TEST_F(Tls_Test, Summary_In_The_Last_Cycle_Only) {
  plat::io::open(7, {.file = "job.out", .status = plat::io::Status::Replace});
  plat::io::open(8, {.file = "job.sum", .status = plat::io::Status::Replace});
  set_atom(1, "C1", "C", 0, 1, {{6, -5.0f}});
  tls_fixture::set_tls(1, 98, {0.01f, 0.02f, 0.03f, 0, 0, 0, 0.001f, 0.002f, 0.003f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  st::NCY = 2;
  st::ICYCLE = 1;
  // This flag outlives a single set-up; if it were left true by an earlier one, the banner
  // expected in job.out would not be written.
  sf::TLS_Banner_Written = false;
  setup(1);
  // Without the flush, a summary still in the buffer would pass for one that was not written.
  plat::io::flush(8);
  EXPECT_EQ(slurp("job.sum").find("TL-tensors"), std::string::npos);
  // ICYCLE now equals NCY, which makes this the last cycle.
  st::ICYCLE = 2;
  setup(1);
  plat::io::close(8);
  plat::io::close(7);
  const std::string sum = slurp("job.sum");
  EXPECT_NE(sum.find(" => TL-tensors of RBG defined for the refined phase(s) below:"), std::string::npos);
  EXPECT_NE(sum.find("T-tensor(100xAngstroms**2) of RBG no. 1(C )"), std::string::npos);
  const std::string out = slurp("job.out");
  EXPECT_NE(out.find("Rigid-body-constraints / TLS option  Version 2.0 (January 2005)"), std::string::npos);
  // The listing shows L in square degrees: 0.002 rad^2 * (180 / pi)^2 = 6.57, and 0.001 gives the
  // 3.28 looked for below. T stays in square Angstroms here.
  EXPECT_NE(out.find(" T= |       0.0200 0.0000 | L= |         6.57   0.00 |"), std::string::npos);
  EXPECT_NE(out.find("|    |  3.28   0.00   0.00 |"), std::string::npos);
}

// ---- Structure factor ---------------------------------------------------------------------

float f2_of(const plat::FVec<float, 3>& h, float s2, int nat, int iph = 1, int offset = 0) {
  float f2 = 0.0f;
  // The set-up runs once per cycle number, so a new number is needed for changed atoms or TLS
  // parameters to take effect. The central differences below rely on this.
  ++st::ICYCLE;
  sf::RBG_TLS_Structure_Factor(1, 1, iph, st::Phase_Space_Group(iph).Num_Reduced_Ops, nat, offset,
                               st::Cen(iph), h, s2, f2);
  return f2;
}

// Gives (sin(theta)/lambda)^2 = 1/(4 d^2), using the cell of phase 1 whatever phase is computed.
// For a right-angled cell with a = 8, h = (1, 0, 0) gives 0.25 / 64 = 0.0039.
float s2_of(const plat::FVec<float, 3>& h) {
  const auto& c = st::Phase_Cell_Record(1);
  // |h|^2 with the reciprocal metric: |Mcf^T h|^2.
  float q[3];
  for (int i = 0; i < 3; ++i)
    q[i] = c.Orth_Cr_cel(1, i + 1) * h(1) + c.Orth_Cr_cel(2, i + 1) * h(2) + c.Orth_Cr_cel(3, i + 1) * h(3);
  return 0.25f * (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
}

TEST_F(Tls_Test, Zero_TLS_Equals_The_Plain_Group_And_Free_Atoms_Equal_The_Crystal_Code) {
  // Replaces the phase from SetUp by a monoclinic one with a screw axis, so that a non-right angle
  // and a second symmetry operation take part.
  ASSERT_TRUE(tls_fixture::set_phase(1, "P 2yb", 7.1f, 8.3f, 9.2f, 90.0f, 103.0f, 90.0f));
  // Kind 5 takes its tensors from the phase parameters, which are all still zero after the job
  // reset.
  set_atom(1, "C1", "C", 0, 1, {{6, 5.0f}, {7, 0.7f}, {8, 0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.32f}, {14, 0.13f}, {4, 0.8f}});
  set_atom(2, "C2", "C", 0, 2, {{9, 1.4f}, {10, 1.1f}, {11, 0.8f}, {4, 1.1f}});
  const plat::FVec<float, 3> h{{1.0f, 2.0f, -3.0f}};
  const float s2 = s2_of(h);
  const float tls = f2_of(h, s2, 2);
  // Only the kind changes, from 5 to 1; every coordinate stays, so the two results must agree to
  // the last bit.
  st::xl(6, 1) = 1.0f;
  const float plain = f2_of(h, s2, 2);
  EXPECT_EQ(tls, plain);
  // Guards against both values being equal merely because they are zero.
  EXPECT_GT(plain, 1.0f);

  // The same positions as free atoms with betas, through both routines.
  const float x[2][3] = {{st::xl(1, 1), st::xl(2, 1), st::xl(3, 1)}, {st::xl(1, 2), st::xl(2, 2), st::xl(3, 2)}};
  // Labels without a sequence number make these free atoms. set_atom zeroes all slots first, which
  // is why the positions were copied out before.
  set_atom(1, "CA", "C", 0, 1, {{1, x[0][0]}, {2, x[0][1]}, {3, x[0][2]}, {4, 0.8f}, {13, 0.004f}, {14, 0.003f}, {15, 0.002f}, {16, 0.001f}, {17, -0.0005f}});
  set_atom(2, "FE", "FE", 0, 2, {{1, x[1][0]}, {2, x[1][1]}, {3, x[1][2]}, {4, 1.1f}, {5, 0.7f}, {18, 0.001f}});
  for (const plat::FVec<float, 3>& hh : {h, plat::FVec<float, 3>{{2.0f, 0.0f, 1.0f}}, plat::FVec<float, 3>{{0.0f, 3.0f, 0.0f}}}) {
    const float s = s2_of(hh);
    const float mine = f2_of(hh, s, 2);
    float crystal = 0.0f;
    sf::StrFac_Crystal_Models(1, 1, 1, st::Phase_Space_Group(1).Num_Reduced_Ops, 2, 0, st::Cen(1), hh, s, crystal);
    // For (0, 3, 0) the twofold screw axis along b cancels the sum, so the relative part of the
    // tolerance vanishes and the 1e-6 has to cover the rounding.
    EXPECT_NEAR(mine, crystal, 2e-5f * crystal + 1e-6f);
  }
}

// A rigid-body phase of Jbt -4 takes the rigid-body structure factor from
// the dispatcher, as one of Jbt 4 does: the same molecule written as its
// atoms (Jbt 0) gives the same intensities.
TEST_F(Tls_Test, Negative_Jbt_Rigid_Phase_Scatters_As_Its_Atoms) {
  ASSERT_TRUE(tls_fixture::set_phase(1, "P 2yb", 7.1f, 8.3f, 9.2f, 90.0f, 103.0f, 90.0f));
  // The dispatcher takes no atom count, unlike the routine behind f2_of, so the phase's own count
  // must be set.
  st::Nat(1) = 2;
  set_atom(1, "C1", "C", 0, 1, {{6, 1.0f}, {7, 0.7f}, {8, 0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.32f}, {14, 0.13f}, {4, 0.8f}});
  set_atom(2, "C2", "C", 0, 2, {{9, 1.4f}, {10, 1.1f}, {11, 0.8f}, {4, 1.1f}});
  const std::vector<plat::FVec<float, 3>> hs{plat::FVec<float, 3>{{1.0f, 2.0f, -3.0f}},
                                            plat::FVec<float, 3>{{2.0f, 0.0f, 1.0f}},
                                            plat::FVec<float, 3>{{1.0f, 3.0f, 1.0f}}};
  auto dispatched = [](const plat::FVec<float, 3>& h) {
    // As in f2_of, a new cycle number makes the rigid-body set-up run again.
    ++st::ICYCLE;
    const float hv[3] = {h(1), h(2), h(3)};
    return engine::profile::Reflection_Structure_Factor(1, 1, 1, hv, s2_of(h));
  };
  std::vector<float> rigid;
  st::Jbt(1) = -4;
  for (const auto& h : hs) rigid.push_back(dispatched(h));
  st::Jbt(1) = 4;
  for (std::size_t i = 0; i < hs.size(); ++i) EXPECT_EQ(dispatched(hs[i]), rigid[i]);
  // Read before the atoms are set again, since set_atom clears slots 1-3, where the set-up left
  // the computed positions.
  const float x[2][3] = {{st::xl(1, 1), st::xl(2, 1), st::xl(3, 1)}, {st::xl(1, 2), st::xl(2, 2), st::xl(3, 2)}};
  set_atom(1, "CA", "C", 0, 1, {{1, x[0][0]}, {2, x[0][1]}, {3, x[0][2]}, {4, 0.8f}});
  set_atom(2, "FE", "FE", 0, 2, {{1, x[1][0]}, {2, x[1][1]}, {3, x[1][2]}, {4, 1.1f}});
  st::Jbt(1) = 0;
  for (std::size_t i = 0; i < hs.size(); ++i) {
    EXPECT_GT(rigid[i], 1.0f);
    EXPECT_NEAR(rigid[i], dispatched(hs[i]), 2e-5f * rigid[i]);
  }
}

TEST_F(Tls_Test, Stored_Partial_Structure_Factor_Is_Added) {
  set_atom(1, "CA", "C", 0, 1, {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}});
  const plat::FVec<float, 3> h{{1.0f, 1.0f, 0.0f}};
  const float s2 = s2_of(h);
  const float plain = f2_of(h, s2, 1);
  // With Irf at 0 the call leaves its own A and B in these tables. They are saved now because the
  // next lines put the stored part in the same places.
  const float a = st::ASFA(1, 1), b = st::BSFA(1, 1);
  // Irf 3 makes the routine take ASFA and BSFA as a given contribution: it adds 2 to A and -1 to B
  // before squaring, and must not write its own sums over them.
  st::Irf(1, 1) = 3;
  st::ASFA(1, 1) = 2.0f;
  st::BSFA(1, 1) = -1.0f;
  const float with = f2_of(h, s2, 1);
  EXPECT_NEAR(with, (a + 2.0f) * (a + 2.0f) + (b - 1.0f) * (b - 1.0f), 1e-4f * with);
  EXPECT_NEAR(plain, a * a + b * b, 1e-4f * plain);
  EXPECT_EQ(st::ASFA(1, 1), 2.0f);
}

// The derivative job: a free anisotropic atom, a free atom of occupancy 0,
// a TLS group with its centre of mass and members of the three coordinate
// kinds, and (with_satellite) a satellite group hanging on a member.
class Tls_Derivatives : public Tls_Test {
 protected:
  void build(bool with_satellite) {
    ASSERT_TRUE(tls_fixture::set_phase(1, "P 2yb", 7.1f, 8.3f, 9.2f, 90.0f, 103.0f, 90.0f));
    set_atom(1, "OW", "O", 0, 1, {{1, 0.11f}, {2, 0.23f}, {3, 0.37f}, {4, 0.9f}, {5, 0.8f}, {13, 0.004f}, {14, 0.003f}, {15, 0.005f}, {16, 0.001f}, {17, -0.0007f}, {18, 0.0004f}});
    // set_atom sets N_t to 0, so this has to follow it.
    st::N_t(1) = 2;
    // With occupancy 0 the atom adds nothing to F2, so its position derivative is zero, but the
    // occupancy derivative is not. It cannot be had by dividing the atom's contribution by its
    // occupancy.
    set_atom(2, "NA", "FE", 0, 2, {{1, 0.61f}, {2, 0.13f}, {3, 0.77f}, {4, 0.5f}, {5, 0.0f}});
    set_atom(3, "C1", "C", 0, 1, {{6, 5.01f}, {7, 0.7f}, {8, 0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.32f}, {14, 0.13f}, {9, 0.3f}, {10, 0.5f}, {11, 0.2f}, {4, 0.6f}});
    set_atom(4, "C2", "O-2", 0, 2, {{9, 1.4f}, {10, 1.1f}, {11, 0.8f}, {4, 0.7f}});
    set_atom(5, "C3", "N", 1, 1, {{9, 0.5f}, {10, -1.1f}, {11, 0.7f}, {4, 0.8f}, {5, 0.9f}});
    set_atom(6, "C4", "FE3+", 2, 2, {{9, 1.2f}, {10, 2.0f}, {11, -0.6f}, {4, 0.4f}});
    nat_ = 6;
    if (with_satellite) {
      // 2.01 is kind 2 with subcode 1, which names group 1 as the reference group.
      set_atom(7, "S1", "C", 0, 1, {{6, 2.01f}, {16, 5.0f}, {15, 0.6f}, {9, 0.9f}, {10, 0.4f}, {11, 1.0f}, {4, 0.5f}});
      set_atom(8, "S2", "H", 0, 1, {{9, 1.3f}, {10, 1.2f}, {11, -0.5f}, {4, 1.0f}});
      nat_ = 8;
    }
    // Indices 0-5 are T, 6-11 L and 12-20 S. The 0 at index 13 is S22, which the set-up replaces
    // by -(0.0011 - 0.0007) = -0.0004.
    const float p[21] = {0.011f, 0.014f, 0.009f, 0.002f, -0.001f, 0.003f, 0.0021f, 0.0034f, 0.0017f, 0.0004f, -0.0006f, 0.0003f,
                         0.0011f, 0.0f, -0.0007f, 0.0012f, -0.0004f, 0.0009f, 0.0005f, -0.0013f, 0.0008f};
    tls_fixture::set_tls(1, 98, p);
  }

  // The pointers lead straight into the job's global tables, so check() can number a parameter and
  // shift it in place. They are valid only while the job's arrays exist.
  struct Param {
    std::string what;
    float* value;
    int* code;
    float* mult;
    // A second code that moves with the first (S22 with S11 or S33).
    int* partner = nullptr;
    float* partner_mult = nullptr;
    float step = 2e-2f;
  };

  // Compares the analytic derivatives of F2 with numerical ones for one reflection. Codes are
  // cleared first, then numbered 1, 2, ... in list order, so parameter i of the list arrives in
  // DERIV(i). A parameter listed twice, or two sharing a partner, would overwrite each other's
  // code.
  void check(const std::vector<Param>& params, const plat::FVec<float, 3>& h) {
    const float s2 = s2_of(h);
    for (int a = 1; a <= nat_; ++a)
      for (int k = 1; k <= st::ATOM_SLOTS; ++k) st::Xl_Code(k, a) = 0;
    for (int q = 98; q <= 118; ++q) st::Phase_Param_Code(1, q, 1) = 0;
    int n = 0;
    for (const Param& p : params) {
      *p.code = ++n;
      *p.mult = 1.0f;
      if (p.partner) {
        *p.partner = n;
        *p.partner_mult = -1.0f;
      }
    }
    st::N_Refined = n;
    // Cleared so that a value left from an earlier reflection cannot be taken for a new
    // derivative.
    for (int i = 1; i <= static_cast<int>(st::DERIV.size()); ++i) st::DERIV(i) = 0.0f;
    const float f2 = f2_of(h, s2, nat_);
    std::vector<float> analytic(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) analytic[static_cast<std::size_t>(i - 1)] = st::DERIV(i);
    // With nothing refined, the many evaluations below compute only F2.
    st::N_Refined = 0;
    for (int i = 0; i < n; ++i) {
      const Param& p = params[static_cast<std::size_t>(i)];
      // Richardson-extrapolated central differences with steps large enough
      // to rise above the rounding of single-precision positions.
      const float v = *p.value;
      // Shifts one parameter, evaluates on both sides and puts the value back. A partner needs no
      // shift of its own: f2_of repeats the set-up, which derives S22 from the shifted S11 or S33.
      auto central = [&](float step) {
        *p.value = v + step;
        const double up = f2_of(h, s2, nat_);
        *p.value = v - step;
        const double down = f2_of(h, s2, nat_);
        *p.value = v;
        return (up - down) / (2.0 * static_cast<double>(step));
      };
      const float step = p.step;
      // The error of a central difference grows with the square of the step. If the half step is
      // off by e, the full step is off by 4e, and (4e - 4e) / 3 removes it.
      const double fd = (4.0 * central(step / 2) - central(step)) / 3.0;
      const double a = analytic[static_cast<std::size_t>(i)];
      // Central differences of a single-precision F2 resolve about 2e-5 F2.
      EXPECT_NEAR(a, fd, 1e-3 * std::abs(fd) + 2e-5 * f2) << p.what << " h=" << h(1) << h(2) << h(3) << " F2=" << f2;
    }
  }

  Param slot(int s, int iat) {
    // Slots 12-14 are the fractional origin on a group's first atom but other quantities on a free
    // atom. A fractional step of 4e-3 over cell edges of 7 to 9 A is about 0.03 A, close to the
    // 2e-2 used for lengths and angles.
    const bool fractional = s <= 3 || (s >= 12 && s <= 14 && Atom_Sequence_Is_Group(iat));
    return {"slot " + std::to_string(s) + " atom " + std::to_string(iat), &st::xl(s, iat), &st::Xl_Code(s, iat),
            &st::Xl_Mult(s, iat), nullptr, nullptr, fractional ? 4e-3f : 2e-2f};
  }
  // Holds for the labels that build() gives: C1 and S1 open groups, and no other label there
  // contains a 1.
  static bool Atom_Sequence_Is_Group(int iat) { return st::Atom_Label(iat).find('1') != std::string::npos; }
  // q counts from 0 within the block, so 12, 13 and 14 are S11, S22 and S33.
  Param tls(int q) {
    return {"TLS " + std::to_string(q), &st::Phase_Param(1, 98 + q, 1), &st::Phase_Param_Code(1, 98 + q, 1),
            &st::Phase_Param_Mult(1, 98 + q, 1)};
  }
  int nat_ = 0;
};

TEST_F(Tls_Derivatives, Atom_Group_And_TLS_Parameters) {
  build(false);
  std::vector<Param> params;
  for (int s : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) params.push_back(slot(s, 1));
  for (int s : {1, 5}) params.push_back(slot(s, 2));
  for (int s : {7, 8, 15, 12, 13, 14, 9, 10, 11}) params.push_back(slot(s, 3));
  for (int a : {4, 5, 6})
    for (int s : {9, 10, 11}) params.push_back(slot(s, a));
  params.push_back(slot(4, 4));
  params.push_back(slot(5, 5));
  // The diagonal of S is left out because S22 follows from the other two; S11 and S33 are checked
  // on their own below.
  for (int q = 0; q < 21; ++q)
    if (q != 12 && q != 13 && q != 14) params.push_back(tls(q));
  // S11 and S33 move S22 with them: the codes carry the constraint.
  Param s11 = tls(12), s33 = tls(14);
  s11.partner = &st::Phase_Param_Code(1, 98 + 13, 1);
  // Since S22 = -(S11 + S33), it falls by as much as S11 rises, so check() gives the partner the
  // multiplier -1.
  s11.partner_mult = &st::Phase_Param_Mult(1, 98 + 13, 1);
  const std::vector<plat::FVec<float, 3>> hs = {{{1.0f, 2.0f, -3.0f}}, {{2.0f, 1.0f, 1.0f}}};
  for (const auto& h : hs) {
    check(params, h);
    // S11 and S33 both claim the code of S22, so they can't share one list and each gets its own
    // call.
    check({s11}, h);
  }
  s33.partner = &st::Phase_Param_Code(1, 98 + 13, 1);
  s33.partner_mult = &st::Phase_Param_Mult(1, 98 + 13, 1);
  st::Phase_Param_Code(1, 110, 1) = 0;
  check({s33}, hs[0]);
}

TEST_F(Tls_Derivatives, Satellite_Group) {
  build(true);
  std::vector<Param> params;
  // These belong to the reference group, but they carry the satellite along, so the derivatives
  // must include the satellite's atoms too.
  for (int s : {7, 8, 12, 13, 14}) params.push_back(slot(s, 3));
  for (int a : {7, 8})
    for (int s : {9, 10, 11}) params.push_back(slot(s, a));
  // One element of each tensor: index 0 is in T, 7 in L and 18 in S.
  params.push_back(tls(0));
  params.push_back(tls(7));
  params.push_back(tls(18));
  check(params, {{1.0f, 2.0f, -3.0f}});
  check(params, {{-2.0f, 1.0f, 2.0f}});
}

TEST_F(Tls_Derivatives, Nothing_Without_Refinement_Or_In_A_Search) {
  build(true);
  st::Xl_Code(1, 1) = 1;
  st::Xl_Code(7, 3) = 2;
  const plat::FVec<float, 3> h{{1.0f, 2.0f, -3.0f}};
  for (int mode : {0, 1}) {
    // The first pass has nothing refined; the second has refined parameters but Cry 3. Either
    // condition alone must keep DERIV untouched.
    st::N_Refined = mode == 0 ? 0 : 5;
    st::Cry = mode == 0 ? 0 : 3;
    // The marks are not zero, so clearing DERIV would show as well.
    st::DERIV(1) = 7.0f;
    st::DERIV(2) = -7.0f;
    f2_of(h, s2_of(h), nat_);
    EXPECT_EQ(st::DERIV(1), 7.0f);
    EXPECT_EQ(st::DERIV(2), -7.0f);
  }
}

TEST_F(Tls_Test, Position_Derivative_Table_Matches_Differences) {
  const float v[6] = {0.7f, -0.4f, 0.9f, 1.3f, 1.1f, 0.5f};
  // Rz(phi) Ry(theta) applied to the local vector, in double.
  auto pos = [](const double* p) {
    // The third group angle and the atom's azimuth enter only as the sum p[5] + p[2]. Their two
    // rows in the table are therefore identical, which the last line of the test checks exactly.
    const double u[3] = {p[3] * std::sin(p[4]) * std::cos(p[5] + p[2]), p[3] * std::sin(p[4]) * std::sin(p[5] + p[2]),
                         p[3] * std::cos(p[4])};
    const double ct = std::cos(p[0]), stt = std::sin(p[0]), cp = std::cos(p[1]), sp = std::sin(p[1]);
    const double y[3] = {ct * u[0] + stt * u[2], u[1], -stt * u[0] + ct * u[2]};
    return std::array<double, 3>{cp * y[0] - sp * y[1], sp * y[0] + cp * y[1], y[2]};
  };
  const auto d = sf::Group_Atom_Position_Derivatives(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (int k = 0; k < 6; ++k) {
    double up[6], dn[6];
    for (int i = 0; i < 6; ++i) up[i] = dn[i] = v[i];
    up[k] += 1e-3f;
    dn[k] -= 1e-3f;
    const auto a = pos(up), b = pos(dn);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(d(k + 1, i), (a[i - 1] - b[i - 1]) / 2e-3, 1e-5) << k << " " << i;
  }
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(d(3, i), d(6, i));
}

TEST_F(Tls_Test, Orientation_File_Holds_The_First_Phase_Computed) {
  // Two phases share the atom list: atoms 1 and 2 are phase 1, and atom 3 is phase 2, reached
  // below with offset 2.
  st::Nph = 2;
  ASSERT_TRUE(tls_fixture::set_phase(1, "P 1", 8.0f, 9.0f, 10.0f, 90.0f, 90.0f, 90.0f));
  ASSERT_TRUE(tls_fixture::set_phase(2, "P 1", 8.0f, 9.0f, 10.0f, 90.0f, 90.0f, 90.0f));
  standard_species();
  // SetUp switched the orientation file off; this lets the next structure factor write one.
  sf::TLS_Orientation_Done = false;
  set_atom(1, "OW", "O", 0, 1, {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {13, 0.01f}});
  set_atom(2, "C1", "C", 0, 1, {{6, 5.0f}, {12, 0.5f}});
  set_atom(3, "OX", "O", 0, 1, {{1, 0.4f}});
  tls_fixture::set_tls(1, 98, {0.02f, 0.02f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const plat::FVec<float, 3> h{{1.0f, 0.0f, 0.0f}};
  f2_of(h, 0.01f, 1, 2, 2);  // phase 2 first
  f2_of(h, 0.01f, 2, 1, 0);
  f2_of(h, 0.01f, 2, 1, 0);
  EXPECT_TRUE(sf::TLS_Orientation_Done);
  EXPECT_FALSE(exists("job1.ort"));
  const std::string ort = slurp("job2.ort");
  // Atoms are numbered within their phase, so atom 3 of the job appears as 1.
  EXPECT_EQ(ort, "ATOM      O  1 0.40000 0.00000 0.00000\nBETA      O  1  0.00000 0.00000 0.00000 0.00000 0.00000 0.00000\n");
  // A TLS atom writes W: 2 pi^2 0.02 / a^2 = 0.00617.
  sf::TLS_Orientation_Done = false;
  ++st::ICYCLE;
  f2_of(h, 0.01f, 2, 1, 0);
  const std::string ort1 = slurp("job1.ort");
  // With L and S zero, W equals T, and the other two values are 0.3948 / 81 = 0.00487 and 0.3948 /
  // 100 = 0.00395.
  EXPECT_NE(ort1.find("BETA      C  2  0.00617 0.00487 0.00395"), std::string::npos) << ort1;
}

}  // namespace

namespace {

TEST_F(Tls_Test, A_New_Job_Sets_The_Groups_Up_Again_At_The_Same_Cycle) {
  set_atom(1, "C1", "C", 0, 1, {{6, 5.0f}, {12, 0.5f}});
  const plat::FVec<float, 3> h{{1.0f, 0.0f, 0.0f}};
  float f2 = 0.0f;
  st::ICYCLE = 1;
  // The counter runs on across tests, so only its increase is compared.
  const int before = sf::TLS_Setup_Count;
  // Called directly because f2_of would raise ICYCLE and so force a set-up each time.
  sf::RBG_TLS_Structure_Factor(1, 1, 1, 1, 1, 0, 1, h, 0.01f, f2);
  sf::RBG_TLS_Structure_Factor(1, 1, 1, 1, 1, 0, 1, h, 0.01f, f2);
  EXPECT_EQ(sf::TLS_Setup_Count, before + 1);
  // The next job's first call comes at the same cycle number.
  st::Reset_Global_State();
  // The cycle number equals that of the previous job, so it cannot by itself tell the set-up that
  // the job is new.
  st::ICYCLE = 1;
  ASSERT_TRUE(tls_fixture::set_phase(1, "P 1", 8.0f, 9.0f, 10.0f, 90.0f, 90.0f, 90.0f));
  set_atom(1, "C1", "C", 0, 1, {{6, 5.0f}, {12, 0.25f}});
  sf::RBG_TLS_Structure_Factor(1, 1, 1, 1, 1, 0, 1, h, 0.01f, f2);
  EXPECT_EQ(sf::TLS_Setup_Count, before + 2);
  // The atom has distance 0 and sits at the group origin in slot 12. set_atom left slot 1 at 0, so
  // 0.25 can only come from a new set-up.
  EXPECT_EQ(st::xl(1, 1), 0.25f);
}

}  // namespace

}  // namespace tls_groups_test
