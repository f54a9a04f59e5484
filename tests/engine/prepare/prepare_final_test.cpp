// The closing steps of job preparation: the normal-matrix hole check, the
// zero-count points, the capacity check, the rescaling from flipping ratios,
// the calculation modes, the parameter limits with the cell conversion, the
// search controls and the names of the refined parameters.
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/sxtal/intensities.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "prepare_echo_fixture.h"

namespace prepare_test {
namespace {

// Runs the closing steps of job preparation against small jobs built directly in the global tables
// of engine::state. Final_Checks starts from the emptied job of Phase_Echo and makes one phase
// with one atom contribute to one pattern; Limits adds a cubic cell to that. A test fills in the
// codes, counts or limits it needs, calls a preparation routine and then reads back the changed
// tables, the listing on unit 7 and the captured screen lines and stops. The listing grows through
// a whole test, so expected records and counts cover every call made since the last SetUp.
class Final_Checks : public Phase_Echo {
 protected:
  // The base SetUp has to come first: it resets the global state, which would wipe out the values
  // set here.
  void SetUp() override {
    Phase_Echo::SetUp();
    st::N_Patterns = 1;
    st::Nph = 1;
    st::Contrib(1, 1) = 1;
    st::Nat(1) = 1;
    st::Patt_Flag(1) = 1;
  }
  // Gives the text of the last stop raised by f. Earlier messages are cleared first, so a stop
  // left by a previous call cannot be taken for this one. EXPECT_THROW does not leave the function
  // when f returns normally, hence the guard against calling back() on an empty list.
  template <typename F>
  static std::string stop_of(F f) {
    test_support::clear_captured();
    EXPECT_THROW(f(), test_support::Program_End);
    const auto& stops = test_support::captured().stops;
    return stops.empty() ? std::string("(no stop)") : stops.back();
  }
};

// ---- Hole check --------------------------------------------------------------------------------

TEST_F(Final_Checks, EveryMissingNumberIsReportedBeforeTheStop) {
  // Five refined parameters need the numbers 1 to 5 each in some code table. Here 1 is a pattern
  // parameter, 2 a phase parameter and 4 an atom slot.
  st::N_Refined = 5;
  st::Pattern_Param_Code(1, 1) = 1;
  st::Phase_Param_Code(1, 6, 1) = 2;
  st::Xl_Code(4, 1) = 4;
  // 3 and 5 used nowhere.
  const std::string stop = stop_of([] { pp::Normal_Matrix_Hole_Check(); });
  EXPECT_EQ(stop, " Hole(s) in the Normal Matrix ");
  // The leading and the trailing blank belong to the stop text and count in its 30 characters.
  EXPECT_EQ(stop.size(), 30u);
  const auto out = records(7);
  EXPECT_EQ(out, (std::vector<std::string>{" => Hole in the matrix!, element   3in the Normal matrix is missing",
                                           " => Hole in the matrix!, element   5in the Normal matrix is missing",
                                           " =>  Hole(s) in the Normal Matrix"}));
  // The screen wording differs from the listing's, so it is counted by its own fragment: one line
  // for each of the two missing numbers.
  const auto& shown = test_support::captured().lines;
  EXPECT_EQ(count_containing(shown, "Hole in the matrix!, missing element:"), 2);
}

TEST_F(Final_Checks, NumbersFoundFirstInAtomSlotsAreCountedPerPhase) {
  st::Nph = 2;
  // Atoms are numbered through all phases: atom 1 belongs to phase 1, atoms 2 and 3 to phase 2.
  st::Nat(1) = 1;
  st::Nat(2) = 2;
  st::Contrib(2, 1) = 1;
  st::N_Refined = 6;
  st::Xl_Code(1, 1) = 1;           // phase 1, atom 1
  st::Xl_Code(5, 2) = 2;           // phase 2, atom 1
  st::Xl_Code(6, 3) = 3;           // phase 2, atom 2
  st::Phase_Param_Code(2, 1, 1) = 3;  // found first among the phase parameters
  st::Nvk(1) = 1;
  st::Kvec_Code(2, 1, 1) = 4;
  // Number 5 only in a magnetic-domain population, held as a real; 6 in the
  // pattern parameters.
  st::Domain_Set_Index(2) = 1;
  st::Magnetic_Domains(1).Count = 2;
  st::Magnetic_Domains(1).Domain_Pop_Code(2, 2) = 5.0f;
  st::Pattern_Param_Code(300, 1) = 6;
  // A stale count, to show that the check starts counting afresh instead of adding to what is
  // there.
  pp::N_Refined_Atom(1) = 9;
  pp::Normal_Matrix_Hole_Check();
  EXPECT_TRUE(test_support::captured().stops.empty());
  // Number 1 counts for phase 1 and number 2 for phase 2. Number 3 also stands in slot 6 of atom
  // 3, but it is met earlier among the phase parameters and so is not counted; otherwise phase 2
  // would give 2.
  EXPECT_EQ(pp::N_Refined_Atom(1), 1);
  EXPECT_EQ(pp::N_Refined_Atom(2), 1);
  EXPECT_TRUE(records(7).empty());
}

// ---- Zero counts, capacity --------------------------------------------------------------------

TEST_F(Final_Checks, VariancesUpToOneMillionthAreRepaired) {
  st::N_Points(1) = 3;
  // The three variances lie on the limit, just above it and at zero. The limit itself is included
  // in the repair, so points 1 and 3 are changed and point 2 is not.
  const float var[3] = {1.0e-6f, 1.1e-6f, 0.0f};
  for (int i = 1; i <= 3; ++i) {
    st::TXV(i, 1) = 10.0f + i;
    st::Y(i, 1) = 0.0f;
    st::VAR(i, 1) = var[i - 1];
  }
  pp::Zero_Count_Repair();
  EXPECT_EQ(st::Y(1, 1), 1.0f);
  EXPECT_EQ(st::VAR(1, 1), 1.0e6f);
  EXPECT_EQ(st::VAR(2, 1), 1.1e-6f);
  // Point 2 keeps its intensity of 0: the variance decides about the repair, not the count.
  EXPECT_EQ(st::Y(2, 1), 0.0f);
  EXPECT_EQ(st::VAR(3, 1), 1.0e6f);
  EXPECT_EQ(records(7), (std::vector<std::string>{
                            " => Zero counts at step no.      1 at 2theta/TOF/E(KeV):        11.0000  Intensity fixed to 1.0 and variance to 1E6",
                            " => Zero counts at step no.      3 at 2theta/TOF/E(KeV):        13.0000  Intensity fixed to 1.0 and variance to 1E6"}));
  // Integrated-intensity patterns are left alone.
  st::Integrated_Pattern(1) = true;
  // In an ordinary pattern this variance would be replaced by 1E6, as that of point 3 was.
  st::VAR(2, 1) = 0.0f;
  pp::Zero_Count_Repair();
  EXPECT_EQ(st::VAR(2, 1), 0.0f);
}

TEST_F(Final_Checks, CapacityForcesProfileMatchingToTwoAndStopsWhenFull) {
  st::MaxPOINT = 100;
  st::N_Points(1) = 90;
  st::Jbt(1) = -2;
  st::Irf(1, 1) = 0;
  st::Nrefl_Phase(1, 1) = 5;
  bool note = false;
  pp::Pattern_Capacity_Check(1, note);
  // Irf was 0 on entry; for this phase with Jbt -2 the check itself changes it to 2, so the
  // caller's table is modified even when the capacity suffices.
  EXPECT_EQ(st::Irf(1, 1), 2);
  EXPECT_FALSE(note);
  // The room left must be strictly greater than the number of points: 90 places for 90 points
  // already stop the run.
  st::Nobs_Phase(1, 1) = 5;  // 100 - 10 is not above 90
  EXPECT_EQ(stop_of([&] { pp::Pattern_Capacity_Check(1, note); }), " Too many reflections or too many points! ");
}

TEST_F(Final_Checks, SimulationWithoutObservationsIsNoted) {
  st::MaxPOINT = 100;
  st::Irf(1, 1) = 4;
  bool note = false;
  pp::Pattern_Capacity_Check(1, note);  // no observations: the simulation finds nothing to scale
  EXPECT_TRUE(note);
}

// ---- Phases and patterns without Bragg intensity ----------------------------------------------

// A structure phase whose atoms all have occupancy 0 (what an atom line
// without its occupancy gives), or that has no atom, is named; a pattern
// with no reflection of a scattering phase in its range too.  A refined
// scale factor over such an intensity stops the run before the cycles.
TEST_F(Final_Checks, PhasesAndPatternsWithoutBraggIntensityAreNamed) {
  const std::string zero_occ = " => Phase 1 (Quartz) scatters nothing: the occupancy of every atom is 0 (an atom line "
                               "without its occupancy reads it as 0)";
  const std::string no_bragg = " => Pattern 1: its points carry no Bragg intensity (no reflection of a phase that "
                               "scatters lies in its range)";
  // This text ends in a blank, which the stop keeps. The listing line built from it below drops
  // that blank and puts an arrow in front, leaving two blanks after the arrow.
  const std::string singular =
      " A refined scale factor multiplies no Bragg intensity: the refinement would be singular ";
  // The stop's text ends the listing too.
  const std::string stop_line = " => " + singular.substr(0, singular.size() - 1);
  // One job and its complete outcome: lines is the whole listing in order, and an empty stop means
  // that the check must return normally.
  struct Case {
    const char* what;
    float occ;
    int nat, reflections, scale_code;
    std::vector<std::string> lines;
    std::string stop;
  };
  // The rows separate the two conditions. Without scattering atoms both the phase and the pattern
  // are named; without reflections only the pattern is. The stop comes on top only where the scale
  // code is not 0, so a fixed scale factor lets the run go on.
  const std::vector<Case> cases = {
      {"a phase that scatters", 0.5f, 1, 10, 1, {}, ""},
      {"occupancy 0, scale refined", 0.0f, 1, 10, 1, {zero_occ, no_bragg, stop_line}, singular},
      {"occupancy 0, scale fixed", 0.0f, 1, 10, 0, {zero_occ, no_bragg}, ""},
      {"no atom, scale refined", 0.5f, 0, 10, 1,
       {" => Phase 1 (Quartz) scatters nothing: it has no atom", no_bragg, stop_line}, singular},
      {"no reflection in the range", 0.5f, 1, 0, 1, {no_bragg, stop_line}, singular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting the fixture again resets the tables and replaces the listing file, so the
    // comparison with records(7) sees this case alone. Everything the case needs must therefore be
    // set after this pair of calls.
    TearDown();
    SetUp();
    st::Jbt(1) = 0;
    plat::assign(st::Phase_Name(1), "Quartz");
    st::Nat(1) = c.nat;
    st::xl(5, 1) = c.occ;
    st::Nrefl_Phase(1, 1) = c.reflections;
    st::Phase_Param_Code(1, 1, 1) = c.scale_code;
    if (c.stop.empty()) {
      test_support::clear_captured();
      pp::Bragg_Intensity_Check();
      EXPECT_TRUE(test_support::captured().stops.empty());
    } else {
      EXPECT_EQ(stop_of([] { pp::Bragg_Intensity_Check(); }), c.stop);
    }
    EXPECT_EQ(records(7), c.lines);
  }
  // A phase that scatters nothing beside one that does: named, and the
  // pattern keeps its intensity.
  TearDown();
  SetUp();
  plat::assign(st::Phase_Name(1), "Quartz");
  st::Nph = 2;
  st::Nat(1) = 1;
  st::Nat(2) = 1;
  st::Contrib(2, 1) = 1;
  st::xl(5, 1) = 0.0f;
  // With one atom in phase 1, atom 2 is the first atom of phase 2. Its occupancy of 1 gives the
  // pattern its intensity, so the line about the pattern must not appear.
  st::xl(5, 2) = 1.0f;
  st::Nrefl_Phase(1, 1) = st::Nrefl_Phase(2, 1) = 10;
  st::Phase_Param_Code(1, 1, 1) = 0;
  test_support::clear_captured();
  pp::Bragg_Intensity_Check();
  EXPECT_EQ(records(7), (std::vector<std::string>{zero_occ}));
}

// ---- Models the data leave without effect ----------------------------------------------------

// The mosaic extinction models (2, 3) scale each reflection's path length
// r1, read from the intensity file: a file without it (every r1 0) leaves
// them without effect, and Laue data take models 1 and 4 alone.  Said once
// per phase and pattern, on the screen and in the listing.
TEST_F(Final_Checks, ExtinctionModelsWithoutEffectAreSaid) {
  const std::string no_path = " => Phase 1, pattern  1: extinction model 2 is left out (the reflections of its "
                              "intensity file give no path length r1)";
  // An empty note means that neither the screen nor the listing may receive anything.
  struct Case {
    const char* what;
    int model, uni, ipow, itypdata;
    float r1;  // of the second reflection, the others 0
    std::string note;
  };
  // The Laue row has a path length of 0.5 and is still reported, so its note comes from the data
  // type and not from a missing r1. The rows with iPow 2 and Itypdata 2 stay silent although model
  // 2 has no path length there.
  const std::vector<Case> cases = {
      {"model 2 without r1", 2, 0, 0, 0, 0.0f, no_path},
      {"model 3 without r1", 3, 0, 0, 0, 0.0f,
       " => Phase 1, pattern  1: extinction model 3 is left out (the reflections of its intensity file give no path "
       "length r1)"},
      {"model 2 with r1", 2, 0, 0, 0, 0.12f, ""},
      {"model 1 (no r1 needed)", 1, 0, 0, 0, 0.0f, ""},
      {"powder clusters (no model)", 2, 0, 2, 0, 0.0f, ""},
      {"flipping ratios", 2, 0, 0, 2, 0.0f, ""},
      {"Laue data", 3, 10, 0, 0, 0.5f,
       " => Phase 1, pattern  1: extinction model 3 is left out (Laue data take extinction models 1 and 4 only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    st::Integrated_Pattern(1) = true;
    st::Ext_Model(1) = c.model;
    st::Uni(1) = c.uni;
    st::iPow(1, 1) = c.ipow;
    st::Itypdata(1, 1) = c.itypdata;
    st::Nobs_Phase(1, 1) = 3;
    const int first = engine::sxtal::First_Intensity_Slot(1, 1);
    // Only the middle one of the three reflections can have a path length: a single nonzero r1 is
    // enough to keep the mosaic model in use. The starting slot is asked from the engine because
    // the loop must write where the routine reads.
    for (int e = first; e < first + 3; ++e) st::REFS(e, 1, 1) = e == first + 1 ? c.r1 : 0.0f;
    test_support::clear_captured();
    pp::Silent_Model_Notes();
    const auto& screen = test_support::captured().lines;
    if (c.note.empty()) {
      EXPECT_TRUE(screen.empty());
      EXPECT_TRUE(records(7).empty());
      continue;
    }
    EXPECT_EQ(screen, (std::vector<std::string>{c.note}));
    EXPECT_EQ(records(7), (std::vector<std::string>{c.note}));
  }
}

// ---- Rescaling from the flipping ratio ---------------------------------------------------------

TEST_F(Final_Checks, ScaleFactorsAreRescaledOnlyWhenTheRatioIsFarOff) {
  struct Case {
    float v;
    bool rescaled;
  };
  // The cases bracket the limits 0.5 and 1.5 from both sides. A ratio of 0 lies outside them too,
  // but it would wipe out the scale factors and leaves them unchanged.
  for (const Case c : {Case{1.49f, false}, Case{1.51f, true}, Case{0.49f, true}, Case{0.51f, false},
                       Case{0.0f, false}}) {
    st::Jbt(1) = 0;
    st::N_Refined = 2;
    // Set again for each case, since a rescaled value would otherwise carry over into the next
    // one.
    for (int s : {1, 12, 20, 35, 38}) st::Phase_Param(1, s, 1) = 2.0f;
    st::Phase_Param_Code(1, 1, 1) = 1;
    st::Phase_Param_Code(1, 38, 1) = 2;
    st::Phase_Param_Code(1, 35, 1) = 3;  // the lambda/2 parameter is no scale factor
    pp::Rescale_Intensity_Phase(1, 1, c.v);
    // Refined scale factors are multiplied by the ratio itself: with 1.51 the value 2 becomes
    // 3.02. Slot 12 has code 0, is not refined and keeps its 2.
    const float want = c.rescaled ? 2.0f * c.v : 2.0f;
    EXPECT_FLOAT_EQ(st::Phase_Param(1, 1, 1), want) << c.v;
    EXPECT_FLOAT_EQ(st::Phase_Param(1, 38, 1), want) << c.v;
    EXPECT_FLOAT_EQ(st::Phase_Param(1, 12, 1), 2.0f) << "code 0";
    EXPECT_FLOAT_EQ(st::Phase_Param(1, 35, 1), 2.0f);
  }
}

// No scale factor has a code here, so the ratio goes into the refined moment slots as its square
// root: 4 turns 1 into 2, and 0.25 turns 1 into 0.5. Slot 7 of atom 2 loses its code below and so
// keeps its value.
TEST_F(Final_Checks, WithoutARefinedScaleTheMomentsAreRescaled) {
  st::Nph = 2;
  st::Nat(1) = 1;
  st::Nat(2) = 2;
  st::N_Refined = 3;
  for (int a = 1; a <= 3; ++a)
    for (int s = 6; s <= 11; ++s) {
      st::xl(s, a) = 1.0f;
      st::Xl_Code(s, a) = 1;
    }
  st::N_t(2) = 1;
  st::N_t(3) = 2;  // not a moment atom
  st::Xl_Code(7, 2) = 0;
  st::Jbt(2) = 1;
  pp::Rescale_Intensity_Phase(2, 1, 4.0f);
  EXPECT_FLOAT_EQ(st::xl(6, 2), 2.0f);
  EXPECT_FLOAT_EQ(st::xl(7, 2), 1.0f);
  EXPECT_FLOAT_EQ(st::xl(11, 2), 2.0f);
  EXPECT_FLOAT_EQ(st::xl(6, 3), 1.0f);
  EXPECT_FLOAT_EQ(st::xl(6, 1), 1.0f);  // phase 1 untouched
  // With Jbt -1 the rescaling reaches fewer slots than with Jbt 1: slot 6 is changed, while slot 8
  // stays at 1 although its code is set.
  st::Jbt(2) = -1;
  st::xl(6, 2) = st::xl(8, 2) = 1.0f;
  pp::Rescale_Intensity_Phase(2, 1, 0.25f);
  EXPECT_FLOAT_EQ(st::xl(6, 2), 0.5f);
  EXPECT_FLOAT_EQ(st::xl(8, 2), 1.0f);
  // A zero ratio changes nothing.
  pp::Rescale_Intensity_Phase(2, 1, 0.0f);
  EXPECT_FLOAT_EQ(st::xl(6, 2), 0.5f);
}

// ---- Calculation modes ------------------------------------------------------------------------

TEST_F(Final_Checks, CalculationModesFollowTheClassesOfThePhases) {
  struct Case {
    bool opt;
    int nph, jbt, jtyp, npr, uni, str;
    int jbt2;  // second contributing phase (-99: none)
    int mode;
    const char* name;
  };
  const Case cases[] = {
      {true, 1, 0, 1, 5, 0, 0, -99, 1, "CM_NEUTRONS_N  "},
      {true, 1, 0, 1, 7, 0, 0, -99, 11, "PV_NEUTRONS_N  "},
      {true, 1, 0, 1, 7, 1, 0, -99, 10, "CM_PSEUDO_VOIGT"},  // Npr 7 is simple only with Uni 0
      {true, 1, 0, 0, 12, 0, 0, -99, 5, "CM_XRAYS       "},
      {true, 1, 2, 0, 5, 0, 1, -99, 0, "CM_GENERAL     "},
      {true, 0, 0, 0, 5, 0, 0, -99, 10, "CM_PSEUDO_VOIGT"},
      {true, 2, 0, 1, 5, 0, 0, 0, 1, "CM_NEUTRONS_N  "},
      {false, 1, 0, 1, 5, 0, 0, -99, 0, "CM_GENERAL     "},
  };
  for (const Case& c : cases) {
    st::Opt_Flag = c.opt;
    st::Nph = c.nph;
    st::Jbt(1) = c.jbt;
    st::Jtyp(1, 1) = c.jtyp;
    st::Phase_Npr(1, 1) = c.npr;
    st::Uni(1) = c.uni;
    st::Str(1) = c.str;
    // The tables are not reset between cases, so a second phase from an earlier case must be
    // switched off explicitly.
    st::Contrib(2, 1) = c.jbt2 == -99 ? 0 : 1;
    st::Jbt(2) = c.jbt2 == -99 ? 0 : c.jbt2;
    st::Jtyp(2, 1) = c.jtyp;
    st::Phase_Npr(2, 1) = c.npr;
    // A value that no case expects: a mode of 0 afterwards has then been written by the call and
    // not merely left over.
    st::Pattern_Calc_Mode(1) = 17;
    pp::Calculation_Modes();
    EXPECT_EQ(st::Pattern_Calc_Mode(1), c.mode) << c.name;
    // Names are padded with blanks to 15 characters, and the comparison includes them.
    EXPECT_EQ(pp::Calc_Mode_Name(c.mode), c.name);
  }
  // The report of the last case and of the one before it.
  const auto out = records(7);
  EXPECT_EQ(out.back(), " => No optimization for routine tasks");
  // The listing holds the reports of all eight cases. CM_NEUTRONS_N is reported by the one-phase
  // and the two-phase neutron case, and the heading appears for the seven cases with Opt_Flag set.
  EXPECT_EQ(count_of(out, " => Calculation mode for patter#:   1  CM_NEUTRONS_N  "), 2);
  EXPECT_EQ(count_of(out, " => Optimizations for routine tasks applied:"), 7);
}

TEST_F(Final_Checks, PhasesOfClassesOneAndFiveTogetherGiveNoIncrement) {
  st::Opt_Flag = true;
  st::Nph = 2;
  st::Contrib(2, 1) = 1;
  st::Jbt(1) = st::Jbt(2) = 0;
  st::Jtyp(1, 1) = 1;  // neutrons, class 1
  st::Jtyp(2, 1) = 0;  // X-rays, class 5
  st::Phase_Npr(1, 1) = st::Phase_Npr(2, 1) = 5;
  pp::Calculation_Modes();
  EXPECT_EQ(st::Pattern_Calc_Mode(1), 0);
  EXPECT_EQ(pp::Phase_Calc_Class(1), 1);
  EXPECT_EQ(pp::Phase_Calc_Class(2), 5);
  // The same mixture of neutrons and X-rays with Npr 7 gives mode 10 instead of falling back to
  // the general mode 0; a lone neutron phase with Npr 7 and Uni 0 gives 11 in the table above.
  st::Phase_Npr(1, 1) = st::Phase_Npr(2, 1) = 7;
  pp::Calculation_Modes();
  EXPECT_EQ(st::Pattern_Calc_Mode(1), 10);
}

// ---- Limits ---------------------------------------------------------------------------------

class Limits : public Final_Checks {
 protected:
  void SetUp() override {
    Final_Checks::SetUp();
    cubic(1, 1, 4.0f);
  }
  // Entries 1 to 3 of a cell are the edges, 4 to 6 the angles in degrees.
  static void cubic(int iph, int p, float a) {
    for (int k = 1; k <= 3; ++k) st::Pattern_Cell(k, iph, p) = a;
    for (int k = 4; k <= 6; ++k) st::Pattern_Cell(k, iph, p) = 90.0f;
  }
  // Writes limit line k for parameter n. ILI is indexed by the line, but VLIM1 and VLIM2 by the
  // parameter number, so the two indices must not be exchanged.
  static void limit(int k, int n, float low, float high) {
    st::ILI(k) = n;
    st::VLIM1(n) = low;
    st::VLIM2(n) = high;
  }
};

TEST_F(Limits, AnEdgeLimitBecomesALimitOnTheReciprocalMetric) {
  st::Nre = 1;
  st::Phase_Param_Code(1, 6, 1) = 3;
  limit(1, 3, 5.0f, 6.0f);
  st::DVX(1) = 0.25f;
  st::JPOUT(1) = 1;
  // Must run before the conversion: it lists the limits as the user gave them, and
  // Convert_Cell_Limits overwrites VLIM1 and VLIM2.
  pp::Parameter_Limits_Echo();
  bool modified = false;
  pp::Convert_Cell_Limits(modified);
  EXPECT_TRUE(modified);
  // An edge a turns into 1/a^2, which falls as a grows, so the two ends change places: the upper
  // edge 6 gives the lower limit 1/36 = 0.02778 and the lower edge 5 gives the upper limit 1/25 =
  // 0.04.
  EXPECT_FLOAT_EQ(st::VLIM1(3), 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(st::VLIM2(3), 1.0f / 25.0f);
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(1, 1, 1), 5.0f);
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(2, 1, 1), 6.0f);
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(3, 1, 1), 4.0f);  // b: the cell value
  pp::Modified_Limits_Echo();
  EXPECT_EQ(records(7), (std::vector<std::string>{
                            "", " => The following parameter limits have been read:", "",
                            "  -> Parameter no.:    3 Limits:     5.0000    6.0000 Step for SA & BoundaryCond:     0.2500    1",
                            "  -> Modified internal limit for cell parameter no.:    3 Limits:      0.02778     0.04000"}));
}

TEST_F(Limits, PhasesWithoutLimitsAndSharedParametersKeepTheUserLimits) {
  // Phase 1 has no cell limit; phase 2 shares its a (3) between two patterns
  // and limits c (4) too.
  st::Nph = 2;
  st::N_Patterns = 2;
  st::Patt_Flag(2) = 1;
  st::Nre = 2;
  for (int p = 1; p <= 2; ++p) {
    cubic(1, p, 4.0f);
    cubic(2, p, 5.5f);
    st::Phase_Param_Code(2, 6, p) = 3;
  }
  st::Phase_Param_Code(2, 8, 2) = 4;
  limit(1, 3, 5.0f, 6.0f);
  limit(2, 4, 4.0f, 8.0f);
  bool modified = false;
  pp::Convert_Cell_Limits(modified);
  EXPECT_TRUE(modified);
  // Parameter 3 is met in both patterns but must be converted once only. Applying 1/a^2 a second
  // time would turn 1/25 into 625.
  EXPECT_FLOAT_EQ(st::VLIM1(3), 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(st::VLIM2(3), 1.0f / 25.0f);
  EXPECT_FLOAT_EQ(st::VLIM1(4), 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(st::VLIM2(4), 1.0f / 16.0f);
  // The limits stand in pairs, low before high, for a, b and c, so entry 5 is the lower limit of
  // c. Where no limit was given, as in phase 1, the entry holds the cell value.
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(5, 2, 2), 4.0f);
  EXPECT_FLOAT_EQ(pp::Cell_User_Limits(1, 1, 1), 4.0f);
  pp::Modified_Limits_Echo();
  // Parameter 3 is listed for each of the two patterns and parameter 4 for the second one, which
  // makes three lines.
  EXPECT_EQ(count_containing(records(7), "Modified internal limit"), 3);
}

// The user's limits of each pattern stay for the writer: a phase limited in
// the first pattern only keeps "12 4.9 5.1" after a second pattern without
// it has been treated.
TEST_F(Limits, EachPatternKeepsTheUserLimitsForTheWriter) {
  st::N_Patterns = 2;
  st::Patt_Flag(2) = 1;
  st::Nph = 2;
  cubic(2, 1, 5.0f);  // phase 2 in pattern 1 only: no cell in pattern 2
  st::Nre = 1;
  st::N_Refined = 12;
  st::Phase_Param_Code(2, 6, 1) = 12;
  limit(1, 12, 4.9f, 5.1f);
  bool modified = false;
  pp::Convert_Cell_Limits(modified);
  EXPECT_TRUE(modified);
  EXPECT_FLOAT_EQ(st::VLIM1(12), 1.0f / (5.1f * 5.1f));
  // At this point VLIM1 and VLIM2 hold reciprocal values with their ends exchanged; the call
  // brings back the edges 4.9 and 5.1 in the user's order.
  engine::pcr::Copy_Param_Limits();
  EXPECT_FLOAT_EQ(st::VLIM1(12), 4.9f);
  EXPECT_FLOAT_EQ(st::VLIM2(12), 5.1f);
}

TEST_F(Limits, NoLimitLinesWriteAndConvertNothing) {
  st::Nre = 0;
  st::Cry = 0;
  st::N_Refined = 0;
  pp::Limits_And_Names();
  EXPECT_EQ(records(7), (std::vector<std::string>{"  "}));
  EXPECT_EQ(test_support::captured().lines.back().find("End of preliminary calculations !") != std::string::npos, true);
}

// ---- Search controls and names ------------------------------------------------------------------

TEST_F(Limits, SearchControlsOfTheMonteCarloAndAnnealingSearches) {
  st::Cry = 2;
  st::NCyclM = 5000;
  st::Num_Ref = 120;
  st::Nsolu = 3;
  st::Nscalef = 1;
  pp::Search_Controls_Echo();
  EXPECT_EQ(records(7), (std::vector<std::string>{
                            "", "  => A number of    5000 random configurations will be tested on  120 observations",
                            "     The best   3 solutions will be printed",
                            "     The scale factor will be calculated automatically"}));
  // Negative values of Cry and 0 write nothing, so the listing stays at the four records of the
  // first call.
  for (int cry : {-2, -3, 0}) {
    st::Cry = cry;
    pp::Search_Controls_Echo();
  }
  EXPECT_EQ(records(7).size(), 4u);
  st::Cry = 3;
  st::T_ini = 2.5f;
  st::ISwap = 1;
  st::Nscalef = 0;
  // Var_Real_Imag gives how many entries of Switch_Coef are listed, here 3 and 11.
  st::Var_Real_Imag = 2;
  st::Switch_Coef(1) = 3;
  st::Switch_Coef(2) = 11;
  pp::Search_Controls_Echo();
  const auto out = records(7);
  EXPECT_EQ(count_of(out, "  => The Initial temperature for SA is    :  2.50000"), 1);
  EXPECT_EQ(count_of(out, "  => Swaping of coordinates are allowed in this SAn run"), 1);
  EXPECT_EQ(count_of(out, " => Coefficients allowed to switch Real/Imaginary:   3  11"), 1);
  EXPECT_EQ(out.back(), "     The Corana Algorithm is selected (variable steps)");
}

TEST(Search_Names, OnlyPhaseOneIsCut) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The name is cut where _ph1 is a complete tag: _ph12 does not count, while _ph1_ph16 is cut at
  // its first tag. What remains is set right-aligned in eight characters, so Kx_1 gets four
  // leading blanks, and a longer rest such as Biso_Zn123 is kept whole. Trimming removes only the
  // trailing blanks.
  for (const Case c : {Case{"Scale_ph1_pat1", "   Scale"}, Case{"X_Fe1_ph12", "X_Fe1_ph12"},
                       Case{"X_Fe1_ph1", "   X_Fe1"}, Case{"Biso_Zn123_ph1_pat2", "Biso_Zn123"},
                       Case{"Kx_1_ph1_ph16", "    Kx_1"}, Case{"Bck_0_pat1", "Bck_0_pat1"}}) {
    EXPECT_EQ(plat::trimmed(pp::Short_Search_Name(plat::fixed(c.name, 20))), c.want) << c.name;
  }
}

TEST_F(Limits, NamesAreShortenedForSearchesAndListedWithTheCellEdges) {
  st::Cry = 3;
  st::N_Refined = 2;
  st::Nre = 0;
  st::NAMPAR.fill(plat::blank(st::NAMPAR_LENGTH));
  st::Codes_Decoded = true;
  st::Phase_Param_Code(1, 1, 1) = 1;
  st::Phase_Param_Mult(1, 1, 1) = 1.0f;
  st::Phase_Param(1, 1, 1) = 0.5f;
  st::VALX(1) = 0.5f;
  st::Phase_Param_Code(1, 6, 1) = 2;  // a of a hexagonal phase
  st::Phase_Param_Code(1, 7, 1) = 2;
  st::Phase_Param_Mult(1, 6, 1) = st::Phase_Param_Mult(1, 7, 1) = 1.0f;
  st::Phase_Laue_Class(1) = 12;
  st::Pattern_Cell(1, 1, 1) = 3.2f;
  // Codes 6 and 7 both point to parameter 2. The differing second edge shows which one supplies
  // the value: the expected 3.2 is the first edge, and it replaces the 0.1 in VALX.
  st::Pattern_Cell(2, 1, 1) = 9.9f;
  st::VALX(2) = 0.1f;
  pp::Refined_Names_Echo();
  EXPECT_EQ(st::NAMPAR(1), "   Scale            ");
  EXPECT_FLOAT_EQ(st::VALX(2), 3.2f);
  const auto out = records(7);
  // Five heading records come before one record for each of the two parameters. For the second,
  // only the first 52 characters are compared, which leaves its name and value unchecked here.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[1], "     " + std::string(62, '-'));
  EXPECT_EQ(out[2], "      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:");
  EXPECT_EQ(out[5], "      ->  Parameter number    1   -> Symbolic Name:                Scale    0.50000000    ");
  EXPECT_EQ(out[6].substr(0, 52), "      ->  Parameter number    2   -> Symbolic Name: ");
}

}  // namespace
}  // namespace prepare_test
