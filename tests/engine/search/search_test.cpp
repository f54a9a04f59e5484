/*
 * Checks the pieces under the random search and the annealing one at a time: the scattering table,
 * the reflection range, the control limits, the cost, the parameter moves and the kept list of
 * solutions. Each test rebuilds the global job through one_phase, directly or by way of a fixture,
 * and then changes single globals before the call it tests. The order matters: the reflection
 * range has to be known before the table is filled, the table before a cost is computed, and the
 * slot lists before a move. Expected values are worked by hand from small inputs, so changing a
 * fixture number changes the expectations of the tests that share it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/search/annealing_cost.h"
#include "engine/search/annealing_moves.h"
#include "engine/search/fast_strfac.h"
#include "engine/search/search_configuration.h"
#include "engine/search/search_state.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/strfac/strfac_fixture.h"
#include "support/message_capture.h"

namespace {

namespace st = engine::state;
namespace se = engine::search;
using namespace strfac_test;

bool any_line_has(const char* text) {
  for (const auto& l : test_support::captured().lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Phase 1 in P1 with the given atoms, n reflections (h, 0, 0), h = 1..n, in
// the reflection arrays from the top down.
void one_phase(int n, const std::vector<Atom>& atoms, const std::vector<Species>& species,
               int points = 200) {
  // The third limit, 50, is the bound that ClipsAndRejects oversteps with parameter number 51. The
  // default of 200 points is enough for the small tests; only the table overflow test asks for
  // more.
  test_support::set_job_limits(points, n + 10, 50, 10, 1);
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  // A failed ASSERT leaves only this function, not the calling test, and it needs a void return
  // type, which is why the fixtures return nothing.
  ASSERT_TRUE(set_phase("P 1", {5, 5, 5, 90, 90, 90}, 1));
  set_species(species);
  set_atoms(atoms);
  st::Irf(1, 1) = 4;
  st::Nobs_Phase(1, 1) = n;
  // Reflection i sits at MaxREFLX - i + 1, so n = 5 fills MaxREFLX down to MaxREFLX - 4. The tests
  // pass these two ends as last and first, with last the higher index.
  for (int i = 1; i <= n; ++i) {
    const int r = st::MaxREFLX - i + 1;
    st::IREFS(r, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{i, 0, 0}}, 1);
    st::ICOD(r, 1) = 1;
  }
  // Zero lets Search_Reflection_Range put in the observed count itself; a value left from an
  // earlier call would count as a request.
  st::Num_Ref = 0;
  se::Reset_Search_State();
  test_support::clear_captured();
}

// The table holds one row per atom within each reflection, row = (reflection - 1) x atoms + atom,
// so with two atoms the second reflection begins at row 3. Two reflections and two unlike species
// are the least that tell this layout from its transpose.
TEST(SearchTable, ElectronFactorsAndRowLayout) {
  Species s1, s2;
  s1.coef = {2, 10, 0, 0, 0, 0, 0, 0, 1, 0, 8};
  s1.fp = 0.5f;
  s2.coef = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 6};
  one_phase(2, {Atom{.sp = 1}, Atom{.sp = 2}}, {s1, s2});
  // Set after one_phase, which prepares the phase with type 1; the expected values follow the
  // electron formula, with the charge (8 and 6) taken from the last coefficient.
  st::Jtyp(1, 1) = 4;
  plat::FMat<float, 3, 3> m{};
  m(1, 1) = 0.16f;  // s2 = 0.04 for (1 0 0), 0.16 for (2 0 0)
  int last = 0, first = 0;
  se::Search_Reflection_Range(1, 1, last, first);
  se::Fill_Atom_Reflection_Table(1, 1, 0, last, first, m);
  // f = 2 exp(-0.4) + 1 + 0.5 = 2.840640; 0.023934 (8 - f) / 0.04 = 3.08711.
  EXPECT_NEAR(st::VAR(1, 1), 3.08711f, 2e-4f);
  EXPECT_NEAR(st::VAR(2, 1), 1.79505f, 2e-4f);  // 0.023934 (6 - 3) / 0.04
  // Second reflection (s2 = 0.16): rows 3 and 4.
  EXPECT_NEAR(st::VAR(3, 1), 0.023934f * (8.0f - 2.0f * 0.2018965f - 1.5f) / 0.16f, 1e-4f);
  EXPECT_NEAR(st::VAR(4, 1), 0.44876f, 1e-4f);  // 0.023934 x 3 / 0.16
}

TEST(SearchTable, TooManyAtomsTimesReflectionsStops) {
  std::vector<Atom> atoms(80, Atom{});
  // 80 atoms x 1000 reflections need 80000 rows against 70000 points, so the fill has to stop
  // before it writes past the table.
  one_phase(1000, atoms, {Species{}}, 70000);
  int last = 0, first = 0;
  se::Search_Reflection_Range(1, 1, last, first);
  EXPECT_THROW(se::Fill_Atom_Reflection_Table(1, 1, 0, last, first, plat::FMat<float, 3, 3>{}),
               test_support::Program_End);
  EXPECT_TRUE(any_line_has("NATM x NREF =   80000"));
  ASSERT_EQ(test_support::captured().stops.size(), 1u);
  EXPECT_NE(test_support::captured().stops[0].find("increase MaxPOINT"), std::string::npos);
}

// A phase's reflections lie directly below those of the phase before it. With 50 and 30
// reflections, phase 1 takes MaxREFLX down to MaxREFLX - 49 and phase 2 takes MaxREFLX - 50 down
// to MaxREFLX - 79.
TEST(SearchRanges, NumRefClippingAndPhaseRanges) {
  one_phase(120, {Atom{}}, {Species{}});
  int last = 0, first = 0;
  se::Search_Reflection_Range(1, 1, last, first);
  EXPECT_EQ(st::Num_Ref, 120);
  EXPECT_EQ(last, st::MaxREFLX);
  EXPECT_EQ(first, st::MaxREFLX - 119);
  st::Nobs_Phase(1, 1) = 50;
  st::Nobs_Phase(2, 1) = 30;
  // Num_Ref was set to 120 by the call above and has to be cleared before each new range, or the
  // old count would carry over.
  st::Num_Ref = 0;
  se::Search_Reflection_Range(1, 1, last, first);
  EXPECT_EQ(first, st::MaxREFLX - 49);
  EXPECT_EQ(last, st::MaxREFLX);
  st::Num_Ref = 0;
  se::Search_Reflection_Range(1, 2, last, first);
  EXPECT_EQ(first, st::MaxREFLX - 79);
  EXPECT_EQ(last, st::MaxREFLX - 50);
  // Scales 1 to 5 use the slots of the same number, but slots 6 to 11 hold other phase values, so
  // the sixth scale moves on to slot 12.
  EXPECT_EQ(se::Scale_Slot(6), 12);
  EXPECT_EQ(se::Scale_Slot(1), 1);
  EXPECT_EQ(se::Scale_Slot(5), 5);
}

// Two kinds of bad input are told apart: too large a count is cut to its limit with a warning and
// the check still passes, while a parameter number outside the tables makes it fail.
TEST(SearchControls, ClipsAndRejects) {
  one_phase(2, {Atom{}}, {Species{}});
  st::Nsolu = 14;
  st::Var_Real_Imag = 15;
  st::Nre = 1;
  st::ILI(1) = 3;
  EXPECT_TRUE(se::Check_Search_Controls());
  EXPECT_EQ(st::Nsolu, 10);
  EXPECT_EQ(st::Var_Real_Imag, 12);
  EXPECT_TRUE(any_line_has("WARNING"));
  // One below and one above the valid numbers 1 to 50.
  for (int bad : {0, 51}) {
    st::ILI(1) = bad;
    EXPECT_FALSE(se::Check_Search_Controls());
    EXPECT_TRUE(se::Error_Flag);
  }
}

// Every reflection gets F2 = 4 (one atom of length 2 at the origin).
void cost_fixture() {
  Species s;
  s.fp = 2.0f;
  one_phase(5, {Atom{}}, {s});
  st::iPow(1, 1) = 1;  // the cost leaves CORR as it is
  // The two values of -1 do not count as observed, so their calculated intensities are carried to
  // the next observed reflection, the 120. The observed sum is therefore 120 + 10 = 130, the value
  // the tests pass in.
  const float fobs[5] = {-1, -1, 120, 50, 10};
  const float sigm[5] = {1, 1, 5, 1, 2};
  for (int i = 0; i < 5; ++i) {
    const int r = st::MaxREFLX - i;
    st::FOBS(r, 1) = fobs[i];
    st::SIGM(r, 1) = sigm[i];
    st::CORR(r, 1) = 1.0f;
  }
  st::ICOD(st::MaxREFLX - 3, 1) = 0;  // the 50 takes no part
  // With scale 2 each reflection contributes 2 x 4 = 8 to its group.
  st::Phase_Param(1, 1, 1) = 2.0f;
  int last = 0, first = 0;
  se::Search_Reflection_Range(1, 1, last, first);
  se::Fill_Atom_Reflection_Table(1, 1, 0, last, first, plat::FMat<float, 3, 3>{});
}

TEST(SearchCost, GroupsAndRFactor) {
  cost_fixture();
  float cost = 0.0f;
  se::Annealing_Cost(1, 1, 0, st::MaxREFLX, st::MaxREFLX - 4, 130.0f, cost, "plot");
  // FF keeps the unscaled F2; the scale enters only when the groups are summed.
  EXPECT_FLOAT_EQ(st::FF(st::MaxREFLX, 1), 4.0f);
  // Groups: 120 against 8 + 8 + 8, 10 against 8.
  EXPECT_NEAR(cost, 100.0f * (96.0f + 2.0f) / 130.0f, 1e-4f);
  // The groups are also left as plot points: five reflections give two points, since the unused 50
  // makes none and the first three share one.
  EXPECT_EQ(st::N_Points(1), 2);
  EXPECT_FLOAT_EQ(st::Y(1, 1), 120.0f);
  EXPECT_FLOAT_EQ(st::YC(1, 1), 24.0f);
  EXPECT_FLOAT_EQ(st::Y(2, 1), 10.0f);
}

// The refit multiplies the scale slots by observed over calculated sum, 130 / (4 x 8) = 4.0625, so
// slot 1 goes from 2 to 8.125. The groups become 97.5 against 120 and 32.5 against 10, each off by
// 22.5, which gives the 45 in the cost.
TEST(SearchCost, ScaleRefitLeavesSlot35) {
  cost_fixture();
  for (int s = 2; s <= 40; ++s) st::Phase_Param(1, s, 1) = 1.0f;
  st::Nscalef = 1;
  float cost = 0.0f;
  se::Annealing_Cost(1, 1, 0, st::MaxREFLX, st::MaxREFLX - 4, 130.0f, cost);
  const float ratio = 130.0f / 32.0f;
  for (int s : {1, 2, 5, 12, 20, 27, 34, 36, 38})
    EXPECT_NEAR(st::Phase_Param(1, s, 1), (s == 1 ? 2.0f : 1.0f) * ratio, 1e-5f) << s;
  // Neighbours of the scale slots, which have to come through the refit unchanged; 35 lies between
  // two slots that are scaled.
  for (int s : {6, 11, 13, 19, 35, 39}) EXPECT_FLOAT_EQ(st::Phase_Param(1, s, 1), 1.0f) << s;
  EXPECT_NEAR(cost, 100.0f * 45.0f / 130.0f, 1e-3f);
}

TEST(SearchCost, ChiSquaredWeightingTwo) {
  cost_fixture();
  // Set after cost_fixture, because one_phase resets the search state.
  se::Chi2_Cost = true;
  // The expected variances are sigma^2 + (0.2 P)^2 with P = (observed + 2 calculated) / 3. For the
  // first group P = (120 + 48) / 3 = 56, giving 25 + 125.44 = 150.44; the sigma is that of the
  // observed reflection closing the group.
  st::Iwg(1) = 2;
  float cost = 0.0f;
  se::Annealing_Cost(1, 1, 0, st::MaxREFLX, st::MaxREFLX - 4, 130.0f, cost);
  // (96^2 / 150.44 + 2^2 / 7.004444) / (5 observations - 0 parameters)
  EXPECT_NEAR(cost, 12.36628f, 1e-3f);
}

// The observed sum is the divisor of the R factor, so zero has to end in the error flag and the
// NO_COST marker instead of a division.
TEST(SearchCost, ZeroObservedSumStopsThePhase) {
  cost_fixture();
  float cost = 0.0f;
  se::Annealing_Cost(1, 1, 0, st::MaxREFLX, st::MaxREFLX - 4, 0.0f, cost);
  EXPECT_TRUE(se::Error_Flag);
  EXPECT_EQ(cost, se::NO_COST);
}

// A flipping-ratio phase: one dipole atom (b = 0.6, occupancy 0.9, B 0.5,
// <j0> fit below, moment 0.8) in P 1, Polarp 0.9, Polarm 0.95, q = 0.8, scale
// 1.2.  The ratio has no scale of its own (the scale enters the magnetic
// amplitude), so the cost is 100 sum|Ro - Rc| / sum Ro with the ratios
// worked by hand, and a refit of the scales leaves the phase alone.
TEST(SearchCost, FlippingRatiosTakeNoScale) {
  constexpr float J0[7] = {0.4f, 14.0f, 0.5f, 5.0f, 0.1f, 2.0f, 0.02f};
  constexpr float MAG = 0.269542f, SCALE = 1.2f, Q = 0.8f;
  const int hkl[4][3] = {{1, 1, 0}, {2, 0, 0}, {1, 2, 1}, {0, 0, 3}};
  const float off[4] = {1.05f, 0.97f, 1.02f, 0.99f};
  // The second pass asks for a scale refit and has to give the same cost and the same scale as the
  // first.
  for (int nscalef : {0, 1}) {
    SCOPED_TRACE(nscalef);
    Species s;
    s.fp = 0.6f;
    one_phase(4, {Atom{.x = 0.1f, .y = 0.2f, .z = 0.3f, .b = 0.5f, .occ = 0.9f, .sp = -1,
                       .typ = "DIPO", .nt = 4}},
              {s});
    for (int i = 1; i <= 7; ++i) st::SCAT_VALUES(i, 2, 1) = J0[i - 1];
    auto& rec = st::Mag_FF_Model(1);
    rec.Rotation = plat::FMat<float, 3>{};
    for (int i = 1; i <= 3; ++i) rec.Rotation(i, i) = 1.0f;
    st::Mag_FF_Count = 1;
    st::Spc(1) = 1;
    st::ATOM_SPECIES(2, 1, 1) = -2;
    const float slots[7] = {0.8f, 0.3f, 0.0f, 0.4f, 0.0f, 0.5f, 3.0f};
    for (int i = 0; i < 7; ++i) st::xl(19 + i, 1) = slots[i];
    st::Jbt(1) = 10;
    st::Itypdata(1, 1) = 2;
    st::Polarp = 0.9f;
    st::Polarm = 0.95f;
    st::Nscalef = nscalef;
    for (int k = 2; k <= 40; ++k) st::Phase_Param(1, k, 1) = 1.0f;
    st::Phase_Param(1, 1, 1) = SCALE;
    double obs_sum = 0.0, diff = 0.0;
    float rc[4];
    for (int i = 0; i < 4; ++i) {
      const int r = st::MaxREFLX - i;
      const int h = hkl[i][0], k = hkl[i][1], l = hkl[i][2];
      // Replaces the h00 indices written by one_phase.
      st::IREFS(r, 1) = engine::data::Pack_Intensity_Indices(plat::FVec<int, 3>{{h, k, l}}, 1);
      // For the cubic cell of edge 5, (sin(theta)/lambda)^2 = (h^2 + k^2 + l^2) / (4 x 25), so (1
      // 1 0) gives 0.02.
      const float x = 0.01f * static_cast<float>(h * h + k * k + l * l);  // (sin(theta)/lambda)^2
      st::REFS(r, 4, 1) = std::sqrt(x);
      st::GAM(r, 1) = Q;
      const float j0 = J0[0] * std::exp(-J0[1] * x) + J0[2] * std::exp(-J0[3] * x) +
                       J0[4] * std::exp(-J0[5] * x) + J0[6];
      const float t = 0.9f * std::exp(-0.5f * x);
      // Both amplitudes share occupancy and thermal factor in t, but only the magnetic one carries
      // the scale. The scale thus does not cancel in the ratio and cannot be refitted as a common
      // factor.
      const float n = 0.6f * t, m = SCALE * MAG * 0.8f * j0 * t;
      const float sigma0 = Q * m * m + n * n;
      rc[i] = (sigma0 + 2 * 0.9f * Q * n * m) / (sigma0 - 2 * 0.95f * Q * n * m);
      // Observed ratios are set off by a few percent, so the cost is not zero and a wrong sum
      // would show.
      st::FOBS(r, 1) = off[i] * rc[i];
      st::SIGM(r, 1) = 0.01f;
      obs_sum += st::FOBS(r, 1);
      diff += std::abs(st::FOBS(r, 1) - rc[i]);
    }
    float cost = 0.0f;
    se::Annealing_Cost(1, 1, 0, st::MaxREFLX, st::MaxREFLX - 3, static_cast<float>(obs_sum), cost);
    // For this kind of data FF holds the ratio itself, not a squared structure factor.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(st::FF(st::MaxREFLX - i, 1), rc[i], 2e-5f * rc[i]) << i;
    EXPECT_NEAR(cost, 100.0 * diff / obs_sum, 2e-3);
    EXPECT_FLOAT_EQ(st::Phase_Param(1, 1, 1), SCALE);
  }
  // These globals outlive the test; they are cleared so that a later test does not start with a
  // flipping-ratio phase.
  st::Jbt(1) = 0;
  st::Itypdata(1, 1) = 0;
  st::Nscalef = 0;
}

// Two atoms whose x carries parameter 1 with multipliers 1 and -1.
void move_fixture() {
  one_phase(1, {Atom{.x = 0.2f}, Atom{.x = 0.3f}}, {Species{}});
  // Covers the codes used by the tests built on this fixture, up to the 5 of the domain
  // population.
  st::N_Refined = 6;
  st::Xl_Code(1, 1) = 1;
  st::Xl_Mult(1, 1) = 1.0f;
  st::Xl_Code(1, 2) = 1;
  st::Xl_Mult(1, 2) = -1.0f;
}

// A shift of 0.1 takes the first x from 0.2 to 0.3 and, through the multiplier -1, the second from
// 0.3 to 0.2. The position moves on by the one extra slot.
TEST(SearchMoves, AtomParameterWithTwoSlots) {
  move_fixture();
  st::ILI(1) = 1;
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 1, lists);
  EXPECT_EQ(lists.Slot_Count(1), 2);
  int pos = 1;
  float shift = 0.1f;
  bool halved = true;
  se::Annealing_Move(1, 1, 1, pos, lists.Slot_Count(1), lists, shift, halved);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.3f);
  EXPECT_FLOAT_EQ(st::xl(1, 2), 0.2f);
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(halved);
}

// The first slot of parameter i stands at position i, and further slots follow from Nre + 1 on,
// parameter by parameter. The atom and phase lists share that counter: parameter 1 takes 4 and 5,
// so the second slot of parameter 2 lands at 6. Atom entries are 65 x atom + slot, and a negative
// count marks slots that are not atom slots.
TEST(SearchMoves, ListLayoutSharesTheRunningPosition) {
  move_fixture();
  st::Xl_Code(2, 1) = 1;  // parameter 1: three atom slots
  st::Phase_Param_Code(1, 20, 1) = 2;
  st::Phase_Param_Code(1, 25, 1) = 2;  // parameter 2: two phase slots
  st::Xl_Code(3, 2) = 3;               // parameter 3: one atom slot
  for (int i = 1; i <= 3; ++i) st::ILI(i) = i;
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 3, lists);
  EXPECT_EQ(lists.Slot_Count(1), 3);
  EXPECT_EQ(lists.Slot_Count(2), -2);
  EXPECT_EQ(lists.Slot_Count(3), 1);
  EXPECT_EQ(lists.Atom_Slot_List(1), 65 + 1);
  EXPECT_EQ(lists.Atom_Slot_List(4), 65 + 2);
  EXPECT_EQ(lists.Atom_Slot_List(5), 130 + 1);
  EXPECT_EQ(lists.Phase_Slot_List(2), 20);
  EXPECT_EQ(lists.Phase_Slot_List(6), 25);
  EXPECT_EQ(lists.Atom_Slot_List(3), 130 + 3);
  EXPECT_EQ(lists.Atom_Slot_List(7), 0);
  EXPECT_EQ(lists.Phase_Slot_List(7), 0);
}

// Domain 1 carries parameter 5; domain 2 has no code and takes what is left, so a move of the
// first changes it by the opposite amount. The argument sets its starting value.
void domain_fixture(float dependent) {
  move_fixture();
  st::Domain_Set_Index(1) = 1;
  auto& d = st::Magnetic_Domains(1);
  d = st::Magnetic_Domain_Set{};
  d.Count = 2;
  d.Domain_Pop(1, 1) = 0.8f;
  d.Domain_Pop_Code(1, 1) = 5.0f;
  d.Domain_Pop_Mult(1, 1) = 1.0f;
  d.Domain_Pop(1, 2) = dependent;
  st::ILI(1) = 5;
}

TEST(SearchMoves, DomainShiftHalvedIntoRange) {
  domain_fixture(0.2f);
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 1, lists);
  EXPECT_EQ(lists.Domain_Slot_List(1), 1);
  EXPECT_EQ(lists.Slot_Count(1), -1);
  int pos = 1;
  // 0.8 + 0.3 would give 1.1 and leave -0.1 for the dependent domain. Half the shift, 0.15, gives
  // 0.95 and 0.05, and the caller gets the shortened shift back.
  float shift = 0.3f;
  bool halved = false;
  se::Annealing_Move(1, 1, 1, pos, lists.Slot_Count(1), lists, shift, halved);
  EXPECT_TRUE(halved);
  EXPECT_FLOAT_EQ(shift, 0.15f);
  EXPECT_NEAR(st::Magnetic_Domains(1).Domain_Pop(1, 2), 0.05f, 1e-6f);
  EXPECT_NEAR(st::Magnetic_Domains(1).Domain_Pop(1, 1), 0.95f, 1e-6f);
  EXPECT_EQ(pos, 1);
}

TEST(SearchMoves, DependentOutsideRangeGivesNullMove) {
  domain_fixture(1.2f);
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 1, lists);
  int pos = 1;
  // The dependent population starts at 1.2, and a shift of 0.1 only brings it to 1.1. Smaller
  // shifts stay nearer to 1.2, so no halving can help and both populations have to remain as they
  // were.
  float shift = 0.1f;
  bool halved = false;
  se::Annealing_Move(1, 1, 1, pos, lists.Slot_Count(1), lists, shift, halved);
  EXPECT_TRUE(halved);
  EXPECT_EQ(shift, 0.0f);
  EXPECT_FLOAT_EQ(st::Magnetic_Domains(1).Domain_Pop(1, 2), 1.2f);
  EXPECT_FLOAT_EQ(st::Magnetic_Domains(1).Domain_Pop(1, 1), 0.8f);
}

TEST(SearchMoves, ParameterWithoutSlotIsNotMoved) {
  move_fixture();
  st::ILI(1) = 4;  // no slot of the phase carries it, and no domains
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 1, lists);
  EXPECT_EQ(lists.Slot_Count(1), 0);
  int pos = 1;
  float shift = 0.2f;
  bool halved = false;
  se::Annealing_Move(1, 1, 1, pos, lists.Slot_Count(1), lists, shift, halved);
  // The zero shift tells the caller that nothing moved, and the position stays because the
  // parameter owns no extra slots.
  EXPECT_EQ(shift, 0.0f);
  EXPECT_EQ(pos, 1);
}

// Subtracting a shift again would leave rounding errors that add up over many rejected moves, so
// the undo has to bring back the stored values exactly. The fractional multipliers make such
// rounding likely, and the bytes are compared instead of using a tolerance.
TEST(SearchMoves, RejectedMovesRestoreEverySlotBitForBit) {
  move_fixture();
  st::Xl_Code(2, 1) = 2;
  st::Xl_Mult(2, 1) = 0.5f;
  st::Xl_Code(3, 2) = 2;
  st::Xl_Mult(3, 2) = -0.3f;
  st::Phase_Param_Code(1, 1, 1) = 3;
  st::Phase_Param_Mult(1, 1, 1) = 1.0f;
  st::Phase_Param_Code(1, 12, 1) = 3;
  st::Phase_Param_Mult(1, 12, 1) = 0.7f;
  st::xl(2, 1) = 0.123f;
  st::xl(3, 2) = 0.777f;
  st::Phase_Param(1, 1, 1) = 1.37f;
  st::Phase_Param(1, 12, 1) = 0.41f;
  for (int i = 1; i <= 3; ++i) st::ILI(i) = i;
  se::Slot_Lists lists;
  se::Build_Slot_Lists(1, 1, 0, 2, 3, lists);
  auto snapshot = [] {
    std::vector<float> v;
    for (int a = 1; a <= 2; ++a)
      for (int s = 1; s <= 3; ++s) v.push_back(st::xl(s, a));
    v.push_back(st::Phase_Param(1, 1, 1));
    v.push_back(st::Phase_Param(1, 12, 1));
    return v;
  };
  const std::vector<float> before = snapshot();
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-0.37f, 0.37f);
  for (int t = 0; t < 10000; ++t) {
    // Extra slots start after the Nre = 3 first slots, so each sweep begins from 3.
    int pos = 3;
    for (int i = 1; i <= 3; ++i) {
      const int saved = pos;
      float shift = u(gen);
      bool halved = false;
      se::Annealing_Move(1, 1, i, pos, lists.Slot_Count(i), lists, shift, halved);
      se::Undo_Annealing_Move();
      // Steps over this parameter's extra slots from the saved position, the same count that
      // Build_Slot_Lists used; a slip here would make the next parameter move another one's slots.
      pos = saved + std::max(std::abs(lists.Slot_Count(i)) - 1, 0);
    }
  }
  const std::vector<float> after = snapshot();
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(float)), 0);
}

// The first slot takes the value itself, and the others follow by their multiplier times its
// change. The old value is left in DERIV and the change in SHF.
TEST(SearchMoves, SetAndCollectByNumber) {
  move_fixture();
  se::Set_Parameter_Value(1, 1, 0, 2, 1, 0.5f);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(st::xl(1, 2), 0.0f);  // 0.3 - (0.5 - 0.2)
  EXPECT_FLOAT_EQ(st::DERIV(1), 0.2f);
  EXPECT_FLOAT_EQ(st::SHF(1), 0.3f);
  // A filler value, to show that Collect_Parameter_Values really writes the entry; it takes the
  // first slot's 0.5, not the second's 0.0.
  st::DVX(1) = -1.0f;
  se::Collect_Parameter_Values(1, 1, 0, 2);
  EXPECT_FLOAT_EQ(st::DVX(1), 0.5f);
}

TEST(SearchConfiguration, InsertRestoreAndList) {
  move_fixture();
  st::Nsolu = 3;
  st::Nre = 1;
  st::ILI(1) = 1;
  st::NUMPAR(1) = 1;
  for (int j = 1; j <= 3; ++j) {
    se::Best_Cost(j) = static_cast<float>(j);
    st::SOLUC(1, j) = 0.1f * j;
  }
  // A marker just behind the Nsolu = 3 kept solutions; inserting must not push a cost into it.
  se::Best_Cost(4) = 99.0f;
  se::Print_Configuration(1, 3, 7, 1, 0, 2, 2.5f, 1);  // at Nsolu: no shift
  EXPECT_FLOAT_EQ(se::Best_Cost(2), 2.0f);
  EXPECT_FLOAT_EQ(se::Best_Cost(3), 2.5f);
  EXPECT_FLOAT_EQ(se::Best_Cost(4), 99.0f);
  EXPECT_FLOAT_EQ(st::SOLUC(1, 2), 0.2f);
  EXPECT_FLOAT_EQ(st::SOLUC(1, 3), 0.2f);  // the first slot's x
  EXPECT_TRUE(any_line_has("Parameters of configuration no.:"));
  test_support::clear_captured();
  // Inserting at 1 moves the costs 1 and 2 to places 2 and 3 and drops the 2.5. Configuration
  // number 1 is stored but gets no heading of its own.
  se::Print_Configuration(1, 1, 1, 1, 0, 2, 0.5f, 1);  // shifts 1..2 down
  EXPECT_FLOAT_EQ(se::Best_Cost(2), 1.0f);
  EXPECT_FLOAT_EQ(se::Best_Cost(3), 2.0f);
  EXPECT_FALSE(any_line_has("Parameters of configuration no.:"));
  // Restore: the first slot takes SOLUC(1, 1), the second follows by -1.
  st::SOLUC(1, 1) = 0.25f;
  se::Restore_Best_Configuration(1, 1, 0, 2);
  EXPECT_FLOAT_EQ(st::xl(1, 1), 0.25f);
  EXPECT_FLOAT_EQ(st::xl(1, 2), 0.25f);  // 0.3 - 0.05
  // Random: inside the box, the second slot keeps its offset.
  st::VLIM1(1) = 0.4f;
  st::VLIM2(1) = 0.6f;
  // Only the first slot is drawn from the box. The second moves by the opposite amount, so the sum
  // stays 0.25 + 0.25 = 0.5 and the second x may fall outside the box, even below zero.
  se::Random_Configuration(1, 1, 0, 2);
  EXPECT_GE(st::xl(1, 1), 0.4f);
  EXPECT_LT(st::xl(1, 1), 0.6f);
  EXPECT_NEAR(st::xl(1, 1) + st::xl(1, 2), 0.5f, 1e-6f);
}

}  // namespace
