// Phase and pattern copies against a catalogue of the job tables: every
// per-phase and every per-pattern table of the engine state, with whether a
// copy carries it.  Each slot of each table gets marks of its own in every
// element, so that a table left out, or copied in part, shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/state/code_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "support/job_limits.h"
#include "support/message_capture.h"

// The names of this file, apart from those of the tests compiled with it.
namespace table_copy_test {

namespace {

namespace st = engine::state;
namespace sy = quarzel::symmetry;
using test_support::captured;

// ---- Marks ------------------------------------------------------------------------

// The mark m of element k of a slot.  Logical tables hold true only under
// mark 1, so a test gives mark 1 to the slot whose travel it follows.
template <typename T>
T mark(int m, long k) {
  if constexpr (std::is_same_v<T, bool>) {
    return m == 1;
  } else if constexpr (std::is_same_v<T, char>) {
    // A character holds the mark alone, 'B' for mark 1. A part left out of a copy still shows, but
    // elements exchanged within a slot would not.
    return static_cast<char>('A' + m);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "m" + std::to_string(m) + "e" + std::to_string(k);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return {"m" + std::to_string(m), "e" + std::to_string(k)};
  } else {
    // Mark 1, element 5 gives 1000005. A float holds whole numbers exactly up to 16777216, so
    // marks up to 4 and sections of fewer than a million elements give distinct floats.
    return static_cast<T>(1000000 * m + k);
  }
}

// One table of the catalogue: marks slot s with mark m, or tells whether
// slot s holds mark m in every element.
struct Table {
  // Hides the element type and rank of a table behind two closures, so that one loop can treat
  // numbers, texts and logicals alike. The closures refer to the live table, so holds sees what a
  // copy has done since the marking.
  std::string name;
  // False means that the target slot must still show its own mark after the copy, not merely that
  // the table goes unchecked.
  bool carried;
  std::function<void(int s, int m)> mark_slot;
  std::function<bool(int s, int m)> holds;
};

// In a one-dimensional table a slot is a single element, so k is 1 for both marking and checking.
template <typename T, int N>
Table table(const std::string& name, plat::FVec<T, N>& t, bool carried) {
  return {name, carried, [&t](int s, int m) { t(s) = mark<T>(m, 1); },
          [&t](int s, int m) { return t(s) == mark<T>(m, 1); }};
}

// Visits the elements of section s of dimension dim of a: f(cell, k) with
// k counting the elements of the section from 1.
template <typename T, int R, typename F>
void each_in_section(plat::FArray<T, R>& a, int dim, int s, F&& f) {
  // In column-major storage a section consists of outer runs of inner neighbouring elements, the
  // runs lying inner * ext apart. For extents 2, 3, 4 with dim 2 and s 2, inner is 2, outer 4 and
  // at 1, and the offsets are 2, 3, 8, 9, 14, 15, 20, 21.
  long inner = 1, outer = 1;
  for (int d = 1; d < dim; ++d) inner *= a.extent(d);
  for (int d = dim + 1; d <= R; ++d) outer *= a.extent(d);
  // Counted from the lower bound, so a dimension that starts at 0 works as well. That s lies
  // within the bounds is left to the caller.
  const long ext = a.extent(dim), at = s - a.lbound(dim);
  // k depends on the place within the section and not on s. Source and target therefore number
  // their elements alike, and a complete copy brings exactly the marks that holds expects.
  long k = 0;
  for (long o = 0; o < outer; ++o)
    for (long i = 0; i < inner; ++i) f(a.storage()[static_cast<std::size_t>(i + inner * (at + ext * o))], ++k);
}

// The slot is the last dimension unless dim says otherwise. Contrib, indexed by phase and pattern,
// is entered with dim 1 in the phase catalogue and without it in the pattern catalogue.
template <typename T, int R>
Table table(const std::string& name, plat::FArray<T, R>& a, bool carried, int dim = R) {
  // Yields a reference to the value, which for logicals is the member b of the storage cell, so
  // that one expression serves to write and to compare.
  auto value = [](auto& cell) -> T& {
    if constexpr (std::is_same_v<T, bool>) return cell.b; else return cell;
  };
  return {name, carried,
          [&a, dim, value](int s, int m) {
            each_in_section(a, dim, s, [&](auto& cell, long k) { value(cell) = mark<T>(m, k); });
          },
          [&a, dim, value](int s, int m) {
            // After the first wrong mark the && skips further comparisons, though the visit runs
            // on to the end of the section.
            bool all = true;
            each_in_section(a, dim, s, [&](auto& cell, long k) { all = all && value(cell) == mark<T>(m, k); });
            return all;
          }};
}

// The name shown in a failure and the table itself come from the same token, so they cannot drift
// apart. The other arguments are the carried flag and, where needed, the dimension of the slot.
#define TABLE(t, ...) table(#t, st::t, __VA_ARGS__)

// ---- Catalogue of the per-phase tables ------------------------------------------------
// Nat, the atom numbers of the soft constraints and the records are tested
// on their own below.

std::vector<Table> phase_catalogue() {
  // A number after the flag is the dimension that counts the phases: 1 for Contrib, 2 for
  // Pattern_Cell, 3 for PO_Axis. The tests see only what is listed, so a per-phase table added to
  // the engine state needs a row here.
  const bool copied = true, kept = false;
  // The marks make no sense as data: a count such as Dis or N_Commands becomes 1000001. A copy
  // passes only if it takes the carried tables in full, whatever the counts say.
  return {
      // Phase header and phase lines.
      TABLE(Dis, copied), TABLE(Ang, copied), TABLE(Jbt, copied), TABLE(Isy, copied),
      TABLE(Str, copied), TABLE(Furth, copied), TABLE(Nvk, copied), TABLE(More, copied),
      TABLE(Jvi, copied), TABLE(Jdi, copied), TABLE(Hel, copied), TABLE(Sol, copied),
      TABLE(Mom, copied), TABLE(Ter, copied), TABLE(Strain_Model, copied),
      TABLE(Size_Model, copied), TABLE(Ext_Model, copied), TABLE(N_Domains, copied),
      TABLE(ATZ, copied), TABLE(Max_Dst, copied), TABLE(Max_Dst_Angles, copied),
      TABLE(Bvs_Word, copied), TABLE(N_cations, copied), TABLE(N_anions, copied),
      TABLE(Bvs_Tolerance, copied), TABLE(Cell_Info, copied), TABLE(Furth_Name, copied, 1),
      TABLE(Phase_Name, copied), TABLE(Mag_Only, copied), TABLE(Mag_Merge, copied),
      TABLE(Eff_Moment, copied), TABLE(Save_Mag_Strf, copied), TABLE(Content_Flag, copied),
      TABLE(Phase_Commands, copied), TABLE(N_Commands, copied), TABLE(Density_Grid, copied),
      TABLE(Layer_Axis, copied), TABLE(Layer_Order, copied), TABLE(Magnetic_Group_Phase, copied),
      TABLE(Nvk_Was_Negative, copied), TABLE(Space_Group_Symbol, copied),
      TABLE(Hall_Flag, copied), TABLE(Magnetic_Below_Flag, copied), TABLE(Phase_Nops, copied),
      TABLE(Centre_Factor, copied), TABLE(Intensity_Factor, copied),
      TABLE(Lattice_Factor, copied), TABLE(Cation_Names, copied), TABLE(Anion_Names, copied),
      TABLE(Phase_Species_Count, copied),
      // Soft constraints.
      TABLE(Dist_Labels, copied), TABLE(Dist_Sym, copied), TABLE(Dist_Trans, copied),
      TABLE(Dist_Value, copied), TABLE(Dist_Sigma, copied), TABLE(Angle_Labels, copied),
      TABLE(Angle_Sym, copied), TABLE(Angle_Trans, copied), TABLE(Angle_Value, copied),
      TABLE(Angle_Sigma, copied), TABLE(Moment_Label, copied), TABLE(Moment_Value, copied),
      TABLE(Moment_Sigma, copied),
      // Propagation vectors, atom-block tables of the phase.
      TABLE(Kvec, copied), TABLE(Kvec_Mult, copied), TABLE(Kvec_Code, copied),
      TABLE(Kvec_Moment_Flag, copied), TABLE(Kvec_Displacement_Flag, copied),
      TABLE(Multi_Cell_Matrix, copied), TABLE(Multi_Cell_Origin, copied),
      // Profile models.
      TABLE(ModS, copied), TABLE(Shift_Axis, copied), TABLE(Size_Axis, copied),
      TABLE(Strain_Axis, copied), TABLE(Shift_Conditions, copied), TABLE(Size_Cond_Int, copied),
      TABLE(Size_Cond_Real, copied), TABLE(Size_Cond_Zero_Count, copied),
      TABLE(Zero_Shift_Lines, copied), TABLE(K_Not_Equiv, copied),
      // Symmetry.
      TABLE(Nsym, copied), TABLE(Cen, copied), TABLE(MagMat, copied), TABLE(DepMat, copied),
      TABLE(N_Bas, copied), TABLE(Phase_Laue_Class, copied), TABLE(Explicit_Operator_List, copied),
      TABLE(Ci_Indicator, copied), TABLE(Sym_Rot_Index, copied, 1),
      TABLE(Sym_Translation, copied, 1), TABLE(Mag_Rot_Index, copied, 1),
      TABLE(Disp_Rot_Index, copied, 1), TABLE(Mag_Rot_Phase, copied, 1),
      TABLE(Disp_Rot_Phase, copied, 1), TABLE(Time_Reversal, copied, 1),
      TABLE(Magnetic_Group_Lines, copied), TABLE(N_Magnetic_Group_Lines, copied),
      // Phase-pattern tables, all patterns.
      TABLE(Contrib, copied, 1), TABLE(Jtyp, copied, 1), TABLE(Nsp_Ref, copied, 1),
      TABLE(Ph_Shift, copied, 1), TABLE(Irf, copied, 1), TABLE(Phase_Npr, copied, 1),
      TABLE(Num_ScaleFact, copied, 1), TABLE(Nrefl_Phase, copied, 1), TABLE(Brind, copied, 1),
      TABLE(RMua, copied, 1), TABLE(RMub, copied, 1), TABLE(RMuc, copied, 1),
      TABLE(Pattern_Cell, copied, 2), TABLE(PO_Axis, copied, 3), TABLE(Hkl_File_Name, copied, 1),
      TABLE(naxes, copied, 1), TABLE(N_Int_steps, copied, 1), TABLE(Lambda2_Reserved, copied, 2),
      TABLE(Lambda2_Reserved_Mult, copied, 2), TABLE(Phase_Dlim, copied, 1),
      TABLE(Phase_Inactive, copied), TABLE(Phase_Atom_Level, copied),
      // Parameters.
      TABLE(Phase_Param, copied, 1), TABLE(Phase_Param_Mult, copied, 1),
      TABLE(Phase_Param_Code, copied, 1),
      // Not carried: the target keeps its own.
      TABLE(Phase_Last_Slot, kept), TABLE(Phase_File_Number, kept), TABLE(Max_Amplitude, kept),
      TABLE(Phase_Cell_Set, kept), TABLE(Domain_Set_Index, kept), TABLE(N_vector_modes, kept),
      TABLE(N_magnetic_modes, kept), TABLE(N_scalar_modes, kept), TABLE(N_amplitudes, kept),
      TABLE(N_magnetic_amplitudes, kept), TABLE(N_occupational_amplitudes, kept),
      TABLE(Amplitude_Flags, kept), TABLE(Max_Amplitude_Given, kept),
      TABLE(Max_Magnetic_Amplitude_Given, kept), TABLE(Max_Magnetic_Amplitude, kept),
      TABLE(Magnetic_Amplitudes_Refined, kept), TABLE(Occupational_Amplitudes_Refined, kept),
      TABLE(No_Structural_Codes, kept),
  };
}

// ---- Catalogue of the per-pattern tables -------------------------------------------------

std::vector<Table> pattern_catalogue() {
  // Phase-pattern tables such as Contrib and Phase_Param appear here a second time, now with the
  // pattern, their last dimension, as the slot. The same storage is thus checked along both
  // dimensions.
  const bool copied = true, kept = false;
  return {
      // Names, job line, output flags, range.
      TABLE(Irf_File_Name, copied), TABLE(Data_File_Code, copied), TABLE(Data_File_Ext, copied),
      TABLE(Pattern_Calc_Mode, copied), TABLE(Job, copied), TABLE(Npr, copied),
      TABLE(Nba, copied), TABLE(Nex, copied), TABLE(Nsc, copied), TABLE(Nor, copied),
      TABLE(Iwg, copied), TABLE(Ilo, copied), TABLE(Res, copied), TABLE(Ste, copied),
      TABLE(Uni, copied), TABLE(Cor, copied), TABLE(Ipr, copied), TABLE(Ppl, copied),
      TABLE(Ioc, copied), TABLE(Ls1, copied), TABLE(Ls2, copied), TABLE(Ls3, copied),
      TABLE(Prf, copied), TABLE(Ins, copied), TABLE(Hkl, copied), TABLE(Fou, copied),
      TABLE(Ana, copied), TABLE(Thmin, copied), TABLE(Step, copied), TABLE(Thmax, copied),
      TABLE(PSD, copied), TABLE(Sent0, copied), TABLE(Patt_Flag, copied), TABLE(N_Points, copied),
      // Instrument and background.
      TABLE(Bkpos, copied), TABLE(Wdt, copied), TABLE(Cthm, copied), TABLE(AsyLim, copied),
      TABLE(Rpolarz, copied), TABLE(Iabscor, copied), TABLE(Add_Back_Count, copied),
      TABLE(Nba_Sign, copied), TABLE(Lambda2_Widths_Flag, copied), TABLE(Add_SF_Count, copied),
      TABLE(Const_Step_Flag, copied), TABLE(Numor, copied), TABLE(Cnorm, copied),
      TABLE(Tsample, copied), TABLE(YMax, copied), TABLE(Perpendicular_Shift_Flag, copied),
      TABLE(Bkg_Points_Refined, copied), TABLE(Wavelength, copied),
      TABLE(Wavelength_Weight, copied), TABLE(muR, copied), TABLE(Excl_Low, copied),
      TABLE(Excl_High, copied), TABLE(Bkg_Point_Pos, copied), TABLE(Laue_Flux_Setting, copied),
      TABLE(Laue_Flux_Table, copied), TABLE(Add_SF_Label, copied), TABLE(Add_SF_Value1, copied),
      TABLE(Add_SF_Value2, copied), TABLE(Add_SF_Type, copied), TABLE(Add_SF_Coef, copied),
      TABLE(Add_SF_Stl, copied), TABLE(N_SPECIES, copied), TABLE(ATOM_SPECIES, copied),
      TABLE(SCAT_FIT_S, copied), TABLE(SCAT_FIT_VALUES, copied),
      // Head of the PCR file, VARY and FIX lines, pattern blocks.
      TABLE(W_PAT, copied), TABLE(Spr_File_Name, copied), TABLE(Ls2_As_Read, copied),
      TABLE(Dum3_Switch, copied), TABLE(Xray_Pattern_Mark, copied), TABLE(Plot_Low, copied),
      TABLE(Plot_High, copied), TABLE(Vary_Line, copied), TABLE(Fix_Line, copied),
      TABLE(Vary_Flag, copied), TABLE(Fix_Flag, copied), TABLE(MORE, copied),
      TABLE(Add_Back_File, copied), TABLE(Fourier_Window, copied), TABLE(Dtt1_Total, copied),
      TABLE(Dtt2_Total, copied), TABLE(Bank_2Theta, copied), TABLE(Dtt1t_Total, copied),
      TABLE(Dtt2t_Total, copied),
      // Single-crystal and Laue data sets.
      TABLE(Laue_Sets, copied), TABLE(Inc_Spect, copied), TABLE(Abs_Model, copied),
      TABLE(Det_Eff, copied), TABLE(Delta_Stl, copied), TABLE(Lambda_min, copied),
      TABLE(Lambda_max, copied), TABLE(Lambda_norm, copied), TABLE(Laue_File_Names, copied),
      TABLE(Flux_File_Name, copied), TABLE(Multiphase_Laue, copied),
      // Instrumental resolution.
      TABLE(Resol_Wave_Given, copied), TABLE(Resol_Rpolarz_Given, copied),
      TABLE(Resol_Range_Given, copied), TABLE(Resol_Cthm_Given, copied),
      TABLE(Resol_Asym_Given, copied), TABLE(Resol_SigGam_List, copied),
      TABLE(Resol_AlfBet_List, copied), TABLE(Resol_Shift_List, copied),
      TABLE(Resol_Geom_Given, copied), TABLE(Resol_UVW, copied), TABLE(Resol_Table, copied),
      TABLE(Resol_Table_Rows, copied), TABLE(Zero_i, copied), TABLE(Dtt1_i, copied),
      TABLE(Dtt2_i, copied), TABLE(TwoThetaBank, copied), TABLE(Zerot_i, copied),
      TABLE(Dtt1t_i, copied), TABLE(Dtt2t_i, copied), TABLE(xcross_i, copied),
      TABLE(wcross_i, copied), TABLE(Sig2_i, copied), TABLE(Sig1_i, copied), TABLE(Sig0_i, copied),
      TABLE(Gamma2_i, copied), TABLE(Gamma1_i, copied), TABLE(Gamma0_i, copied),
      TABLE(Alpha0_i, copied), TABLE(Beta0_i, copied), TABLE(Alpha1_i, copied),
      TABLE(Beta1_i, copied), TABLE(Alpha0t_i, copied), TABLE(Beta0t_i, copied),
      TABLE(Alpha1t_i, copied), TABLE(Beta1t_i, copied), TABLE(TOF_Range_Min, copied),
      TABLE(TOF_Range_Max, copied),
      // Phase-pattern tables.
      TABLE(Contrib, copied), TABLE(Jtyp, copied), TABLE(Nsp_Ref, copied),
      TABLE(Ph_Shift, copied), TABLE(Irf, copied), TABLE(Phase_Npr, copied),
      TABLE(Num_ScaleFact, copied), TABLE(Nrefl_Phase, copied), TABLE(Brind, copied),
      TABLE(RMua, copied), TABLE(RMub, copied), TABLE(RMuc, copied), TABLE(Pattern_Cell, copied),
      TABLE(PO_Axis, copied), TABLE(Hkl_File_Name, copied), TABLE(naxes, copied),
      TABLE(N_Int_steps, copied), TABLE(Lambda2_Reserved, copied),
      TABLE(Lambda2_Reserved_Mult, copied), TABLE(Phase_Dlim, copied),
      // Parameters.
      TABLE(Pattern_Param, copied), TABLE(Pattern_Param_Mult, copied),
      TABLE(Pattern_Param_Code, copied), TABLE(Phase_Param, copied),
      TABLE(Phase_Param_Mult, copied), TABLE(Phase_Param_Code, copied),
      // Not carried: the caller's.
      TABLE(Anm, kept), TABLE(Integrated_Pattern, kept),
  };
}

#undef TABLE

// Fixture of the phase tests and base of the pattern fixture further down. The tables are global,
// and marks left by one test could satisfy the next one even if nothing had been copied.
class Table_Copy : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::clear_captured();
    st::Reset_Global_State();
  }
  void TearDown() override {
    test_support::release_test_job();
    st::Reset_Global_State();
  }
};

// ---- Phase copy ----------------------------------------------------------------------------

TEST_F(Table_Copy, PhaseCopyCarriesEveryPerPhaseTableButThoseLeftToTheTarget) {
  // Two phases without atoms; phase 3 the target.  Marks: phase 1 (the
  // source) 1, phase 2 2, phase 3 3.
  st::Nph = 2;
  const std::vector<Table> tables = phase_catalogue();
  for (const Table& t : tables)
    for (int ph = 1; ph <= 3; ++ph) t.mark_slot(ph, ph);
  // The target is the slot after the last phase, Nph + 1 = 3.
  st::Copy_Phase(1);
  EXPECT_TRUE(captured().lines.empty());
  for (const Table& t : tables) {
    EXPECT_TRUE(t.holds(1, 1)) << t.name;
    EXPECT_TRUE(t.holds(2, 2)) << t.name;
    // Both outcomes count as errors when reversed: a carried table still showing 3 was forgotten,
    // and a kept table showing 1 has lost data that belongs to the target.
    EXPECT_TRUE(t.holds(3, t.carried ? 1 : 3)) << t.name << (t.carried ? " not copied" : " copied");
    // Slot 4 lies beyond the target and got no mark, so finding mark 1 there would mean that the
    // copy wrote too far.
    EXPECT_FALSE(t.holds(4, 1)) << t.name;
  }
  // Taking the new phase into the job by raising Nph is left to the caller.
  EXPECT_EQ(st::Nph, 2);
}

TEST_F(Table_Copy, PhaseCopyOfTheLastPhaseAndFromAMiddlePhase) {
  struct Case {
    int phases, source;
  };
  // Phase 1 of 1 goes to slot 2, phase 2 of 3 to slot 4 and phase 15 of 15 to slot 16. The middle
  // case tells a copy of the phase asked for from a copy of the last one.
  for (const Case c : {Case{1, 1}, Case{3, 2}, Case{15, 15}}) {
    // Removes the marks of the case before, so that a slot cannot pass on what that case left in
    // it.
    st::Reset_Global_State();
    test_support::clear_captured();
    st::Nph = c.phases;
    const std::vector<Table> tables = phase_catalogue();
    // The source carries mark 1, the target mark 2.
    for (const Table& t : tables) {
      // Only mark 1 is true in a logical table, so with 2 in the target a carried logical has to
      // change from false to true.
      t.mark_slot(c.source, 1);
      t.mark_slot(c.phases + 1, 2);
    }
    st::Copy_Phase(c.source);
    EXPECT_TRUE(captured().lines.empty()) << c.phases;
    for (const Table& t : tables)
      EXPECT_TRUE(t.holds(c.phases + 1, t.carried ? 1 : 2)) << c.phases << " " << t.name;
  }
}

TEST_F(Table_Copy, PhaseCopyRecordsAsWholeValues) {
  // Target records of another size, of the same size and without arrays.
  struct Case {
    std::string source, target;
  };
  // F d -3 m has multiplicity 192 and P 21/c only 4, so copying one over the other has to change
  // the length of the operator array. P 21/n has 4 as well; there only the contents tell whether
  // the copy took place.
  const std::vector<Case> cases = {{"P 21/c", "F d -3 m"}, {"P 21/c", "P 21/n"}, {"P 21/c", ""},
                                   {"", "F d -3 m"}};
  for (const Case& c : cases) {
    st::Reset_Global_State();
    st::Nph = 1;
    if (!c.source.empty()) sy::Set_SpaceGroup(c.source, st::Phase_Space_Group(1));
    if (!c.target.empty()) sy::Set_SpaceGroup(c.target, st::Phase_Space_Group(2));
    // Cell and magnetic group are set for the source alone, so phase 2 can get these values only
    // through the copy.
    quarzel::cell::Set_Cell_Metrics({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f},
                                    st::Phase_Cell_Record(1));
    st::Phase_Magnetic_Group(1).BNS_Symbol = plat::fixed("P2'/c", 34);
    st::Phase_Magnetic_Group(1).Shubnikov_Number = 14;
    // References to the records in the tables, bound before the copy, so that t shows what the
    // copy made of slot 2.
    const sy::Space_Group_Type& s = st::Phase_Space_Group(1);
    const sy::Space_Group_Type& t = st::Phase_Space_Group(2);
    st::Copy_Phase(1);
    const std::string tag = c.source + " over " + c.target;
    EXPECT_EQ(t.Number, s.Number) << tag;
    EXPECT_EQ(t.HM_Symbol, s.HM_Symbol) << tag;
    EXPECT_EQ(t.Multiplicity, s.Multiplicity) << tag;
    // Compared apart from the size, because an array that is not allocated must not become an
    // allocated empty one.
    EXPECT_EQ(t.Ops.allocated(), s.Ops.allocated()) << tag;
    // An ASSERT, because the loop below indexes t up to the extent of s and would run past the end
    // of a shorter array.
    ASSERT_EQ(t.Ops.size(), s.Ops.size()) << tag;
    for (long i = 1; i <= s.Ops.extent(); ++i) {
      EXPECT_EQ(t.Ops(i).Rot, s.Ops(i).Rot) << tag << " " << i;
      EXPECT_EQ(t.Ops(i).Tr, s.Ops(i).Tr) << tag << " " << i;
    }
    EXPECT_EQ(t.Op_Symbols.storage(), s.Op_Symbols.storage()) << tag;
    EXPECT_EQ(t.Centring_Vectors.allocated(), s.Centring_Vectors.allocated()) << tag;
    EXPECT_EQ(t.Centring_Vectors.storage(), s.Centring_Vectors.storage()) << tag;
    EXPECT_EQ(t.Wyckoff.Num_Orbits, s.Wyckoff.Num_Orbits) << tag;
    EXPECT_EQ(st::Phase_Cell_Record(2).Edges, st::Phase_Cell_Record(1).Edges) << tag;
    EXPECT_EQ(st::Phase_Cell_Record(2).GR, st::Phase_Cell_Record(1).GR) << tag;
    EXPECT_EQ(st::Phase_Magnetic_Group(2).BNS_Symbol, st::Phase_Magnetic_Group(1).BNS_Symbol);
    EXPECT_EQ(st::Phase_Magnetic_Group(2).Shubnikov_Number, 14);
  }
}

TEST_F(Table_Copy, PhaseCopyConstraintsNameTheCopiedAtoms) {
  // Phases of 2, 3 and 1 atoms: phase 2 holds atoms 3 to 5; its copy, phase
  // 4, atoms 7 to 9.
  st::Nph = 3;
  // The atoms of the phases are numbered in one run. The copy begins after 2 + 3 + 1 = 6 atoms
  // where phase 2 begins after 2, so the numbers stored in its constraints have to grow by 4: 3,
  // 4, 5 become 7, 8, 9.
  st::Nat(1) = 2;
  st::Nat(2) = 3;
  st::Nat(3) = 1;
  const char* labels[] = {"A1", "A2", "B1", "B2", "B3", "C1"};
  for (int a = 1; a <= 6; ++a) st::Atom_Label(a) = plat::fixed(labels[a - 1], 6);
  st::Dis(2) = 2;
  // The copied atoms keep their labels, so the labels of a constraint stay as they are, and only
  // the atom numbers tell phase 2 from phase 4.
  st::Dist_Labels(1, 1, 2) = plat::fixed("B1", 6);
  st::Dist_Labels(2, 1, 2) = plat::fixed("B3", 6);
  st::Dist_Atoms(1, 1, 2) = 3;
  st::Dist_Atoms(2, 1, 2) = 5;
  st::Dist_Atoms(1, 2, 2) = 4;  // a label not found: 0 stays 0
  st::Dist_Value(1, 2) = 2.1f;
  st::Ang(2) = 1;
  st::Angle_Atoms(1, 1, 2) = 4;
  st::Angle_Atoms(2, 1, 2) = 3;
  st::Angle_Atoms(3, 1, 2) = 5;
  st::Mom(2) = 1;
  st::Moment_Label(1, 2) = plat::fixed("B2", 6);
  st::Moment_Value(1, 2) = 3.5f;
  st::Copy_Phase(2);
  EXPECT_TRUE(captured().lines.empty());
  // labels counts from 0 and has the atoms of phase 2 from index 2 on, so atom 7 is compared with
  // labels[2], which is B1.
  for (int a = 7; a <= 9; ++a)
    EXPECT_EQ(plat::trimmed(st::Atom_Label(a)), labels[a - 5]) << a;
  EXPECT_EQ(plat::trimmed(st::Dist_Labels(2, 1, 4)), "B3");
  EXPECT_EQ(st::Dist_Atoms(1, 1, 4), 7);
  EXPECT_EQ(st::Dist_Atoms(2, 1, 4), 9);
  EXPECT_EQ(st::Dist_Atoms(1, 2, 4), 8);
  // A shift applied without looking at the value would give 0 + 4 = 4 here, the number of a real
  // atom of phase 2.
  EXPECT_EQ(st::Dist_Atoms(2, 2, 4), 0);
  EXPECT_FLOAT_EQ(st::Dist_Value(1, 4), 2.1f);
  EXPECT_EQ(st::Angle_Atoms(1, 1, 4), 8);
  EXPECT_EQ(st::Angle_Atoms(2, 1, 4), 7);
  EXPECT_EQ(st::Angle_Atoms(3, 1, 4), 9);
  EXPECT_EQ(plat::trimmed(st::Moment_Label(1, 4)), "B2");
  EXPECT_FLOAT_EQ(st::Moment_Value(1, 4), 3.5f);
  // The source keeps its own atoms.
  EXPECT_EQ(st::Dist_Atoms(1, 1, 2), 3);
  EXPECT_EQ(st::Angle_Atoms(3, 1, 2), 5);
}

TEST_F(Table_Copy, PhaseCopyCarriesTheSpecialReflections) {
  st::Nph = 2;
  st::N_Patterns = 2;
  // Room for 3 reflections, 2 phases and 2 patterns. In the table these are the second to fourth
  // subscripts, after the one for the values of a reflection.
  st::Reserve_Spec_Refl_HKL(3, 2, 2);
  st::Spec_Refl_HKL(1, 3, 2, 2) = 4;
  st::Spec_Refl_HKL(4, 1, 2, 1) = 1;
  st::Copy_Phase(2);
  // Room was reserved for two phases, so the copy has to extend the table itself. A larger extent
  // is accepted, but without a third phase the reads below would go out of bounds, hence the
  // ASSERT.
  ASSERT_GE(st::Spec_Refl_HKL.extent(3), 3);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 3, 3, 2), 4);
  EXPECT_EQ(st::Spec_Refl_HKL(4, 1, 3, 1), 1);
  EXPECT_EQ(st::Spec_Refl_HKL(1, 3, 1, 2), 0);
}

// ---- Pattern copy and removal ---------------------------------------------------------------

class Pattern_Table_Copy : public Table_Copy {
 protected:
  // Three patterns with their work arrays; slot 2 (the source of a copy)
  // carries mark 1, slot 1 mark 2, slots 3 and 4 marks 3 and 4.
  static std::vector<Table> load() {
    // The job has three patterns, yet load marks four slots of the fixed tables: slot 4 is the
    // target of a copy and has to show whether it was overwritten.
    test_support::set_job_limits(10, 7, 3, 5, 3);
    st::Allocate_Work_Arrays();
    // The reset has to come before the marking, which it would wipe out. The work arrays survive
    // it, as the extents checked in the tests show.
    st::Reset_Global_State();
    test_support::clear_captured();
    std::vector<Table> tables = pattern_catalogue();
    for (const Table& t : tables)
      for (int p = 1; p <= 4; ++p) t.mark_slot(p, kMark[p]);
    return tables;
  }
  // Indexed by pattern number, with entry 0 unused. Pattern 2 gets mark 1, the only one that is
  // true in logical tables, so that its way can be followed there too.
  static constexpr int kMark[5] = {0, 2, 1, 3, 4};
};

TEST_F(Pattern_Table_Copy, CopyCarriesEveryPerPatternTableButTheCallers) {
  const std::vector<Table> tables = load();
  st::Copy_Pattern(2);
  EXPECT_TRUE(captured().lines.empty());
  // TXV stands in for the work arrays, which the catalogue does not list: three columns have
  // become four.
  EXPECT_EQ(st::TXV.extent(2), 4);
  for (const Table& t : tables) {
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(t.holds(p, kMark[p])) << t.name << " " << p;
    // Carried tables now show the mark of pattern 2 in slot 4, while those left to the caller
    // still show the 4 set by load.
    EXPECT_TRUE(t.holds(4, t.carried ? 1 : 4)) << t.name << (t.carried ? " not copied" : " copied");
    EXPECT_FALSE(t.holds(5, 1)) << t.name;
  }
}

TEST_F(Pattern_Table_Copy, RemovalMovesEveryPerPatternTableButTheCallers) {
  const std::vector<Table> tables = load();
  // With the first pattern gone both later ones have to move, so the order of the moves matters:
  // pattern 3 may enter slot 2 only after pattern 2 has left it.
  st::Delete_Pattern(1);
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(st::TXV.extent(2), 2);
  // The 1 of pattern 2 goes to slot 1 and the 3 of pattern 3 to slot 2; slot 3 keeps its 3 and
  // slot 4 is not touched, hence 1, 3, 3, 4.
  for (const Table& t : tables) {
    // Moved: old patterns 2 and 3 in slots 1 and 2, slot 3 as it was.
    const std::vector<int> expected = t.carried ? std::vector<int>{1, 3, 3, 4}
                                                : std::vector<int>{2, 1, 3, 4};
    for (int p = 1; p <= 4; ++p)
      EXPECT_TRUE(t.holds(p, expected[static_cast<std::size_t>(p - 1)])) << t.name << " " << p;
  }
}

TEST_F(Pattern_Table_Copy, FailedStorageMovesNoTable) {
  const std::vector<Table> tables = load();
  // The first name fails a temporary array, the second an array being created again. The fixed
  // tables may move only once the storage is certain, or a failed call would leave them out of
  // step with the arrays.
  for (const char* failing : {"temporary FF", "IWW"}) {
    st::detail::Failing_Array = failing;
    st::Copy_Pattern(2);
    st::Delete_Pattern(1);
    st::detail::Failing_Array.clear();
    for (const Table& t : tables)
      for (int p = 1; p <= 4; ++p) EXPECT_TRUE(t.holds(p, kMark[p])) << failing << " " << t.name;
    // Fresh arrays for the second name. The marks are not set again, because the test expects them
    // to be still in place.
    st::Deallocate_Work_Arrays();
    st::Allocate_Work_Arrays();
  }
}

TEST_F(Pattern_Table_Copy, SpecialReflectionsTravelWithTheirPattern) {
  // The special reflections have a table of their own, which can hold fewer patterns than the job
  // has. A pattern without a place there has to be treated as one without special reflections.
  struct Case {
    bool copy;
    int n;                       // pattern copied or removed
    int room;                    // patterns held before
    std::vector<int> expected;   // the h of reflection 1 of phase 1 in patterns 1 to 4
  };
  // Pattern p holds h = 10 p.
  const std::vector<Case> cases = {
      {true, 2, 3, {10, 20, 30, 20}},
      {true, 3, 3, {10, 20, 30, 30}},
      {false, 1, 3, {20, 30, 30, 0}},
      {false, 2, 3, {10, 30, 30, 0}},
      // Special reflections held for the first two patterns only: a copy of
      // pattern 3 has none, a removal of pattern 2 leaves slot 2 empty.
      {true, 3, 2, {10, 20, 0, 0}},
      {false, 2, 2, {10, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Called for the job it sets up; the returned catalogue is not needed here.
    load();
    st::Nph = 1;
    st::N_Patterns = c.room;
    st::Reserve_Spec_Refl_HKL(1, 1, c.room);
    for (int p = 1; p <= c.room; ++p) st::Spec_Refl_HKL(1, 1, 1, p) = 10 * p;
    // Back to the three patterns of the job. With room 2, pattern 3 now exists in the job but has
    // no place in the table.
    st::N_Patterns = 3;
    // Copying 2 of 3 adds its 20 as pattern 4. Removing 1 moves 20 and 30 down and leaves slot 3
    // as it was: 20, 30, 30. With room 2, removing 2 moves the absent pattern 3 into slot 2, which
    // has to become 0.
    if (c.copy) st::Copy_Pattern(c.n); else st::Delete_Pattern(c.n);
    for (int p = 1; p <= 4; ++p) {
      // A pattern beyond the extent counts as 0, so the expectation is the same whether the table
      // grew with zeros or did not grow.
      const int h = p <= st::Spec_Refl_HKL.extent(4) ? st::Spec_Refl_HKL(1, 1, 1, p) : 0;
      EXPECT_EQ(h, c.expected[static_cast<std::size_t>(p - 1)])
          << (c.copy ? "copy " : "removal ") << c.n << " of " << c.room << ", pattern " << p;
    }
    // load allocates the work arrays again in the next round, so they are released first.
    st::Deallocate_Work_Arrays();
  }
}

}  // namespace

}  // namespace table_copy_test
