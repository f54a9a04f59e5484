// Round trip of PCR files through the reader and the writer.  For each
// folder named on the command line (each holding "job.pcr", its data and
// resolution files and a "dalverin.dim"): read the file as the job driver
// does, decode the code words, turn the group angles of molecule phases
// (and, in an annealing job, the limits of angle parameters) into radians
// and the layered coordinates into fractions as the preparation does,
// convert the cell limits, set the recorded chi2 and Pcr 2, write "job.new"
// (kept as "second.pcr"); read and write that (the result kept as
// "third.pcr"), and that again ("fourth.pcr").
// Prints, per folder:
//
//   case <folder>
//   dump1 <key> <values...>      the tables after the first reading
//   dump2 <key> <values...>      the tables after reading the written file
//   same12 <0|1>                 first and second written files byte-identical
//   same23 <0|1>                 second and third written files byte-identical
//   error <text>                 a reading or writing that failed
//
// With "--zero-codes" first, each folder's "job.pcr" is read once and
// written back with every code word 0 and one cycle (as "zero.pcr"): the
// base of a chain of runs that refines nothing.  Prints "case <folder>",
// then "zero 1", a line per pattern ("pattern <p> <Job> <Ins> <Uni> <Thmin>
// <Step> <Thmax> <data file>") and per phase ("phase <n> <Jbt> <Nvk>
// <Irf of each pattern> <propagation vectors>"),
// and "job <Cry> <single-pattern form>"; or the error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_labels.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/pcr/pcr_writer.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/work_arrays.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "support/message_capture.h"

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace fs = std::filesystem;

namespace {

// Rows of both dumps collect here and are printed only when all three passes over a folder
// succeed, so a failing folder shows its error and no partial table.
std::ostringstream dump;
// First word of each row, "dump1" or "dump2"; Read_And_Write sets it just before calling Dump.
std::string tag;

// The fold writes the values in argument order, each after one blank. The stream keeps its default
// six significant digits, so 0.1234567 appears as 0.123457 and a smaller difference can only show
// in the byte comparison of the files.
template <typename... T>
void Row(const std::string& key, const T&... v) {
  dump << tag << ' ' << key;
  ((dump << ' ' << v), ...);
  dump << '\n';
}
// The bars keep an empty text visible as "||" and mark where the value ends when it holds blanks
// itself; outer blanks are trimmed and so do not count as a difference.
void Text(const std::string& key, const std::string& v) { dump << tag << ' ' << key << " |" << plat::trimmed(v) << "|\n"; }

// The tables of a phase's mode blocks, shift, size and strain models,
// special reflections, propagation vectors and soft constraints.
void Tail_Dump(int iph, const std::string& f) {
  // The suffix f is the phase number, so the keys of different phases stay distinct and a row of
  // dump1 can be matched by key with its partner in dump2.
  Row("models" + f, st::ModS(iph), st::Phase_Last_Slot(iph), st::Nvk_Was_Negative(iph) == 'Y', st::K_Not_Equiv(iph));
  Row("axes" + f, st::Shift_Axis(1, iph), st::Shift_Axis(2, iph), st::Shift_Axis(3, iph), st::Size_Axis(1, iph),
      st::Size_Axis(2, iph), st::Size_Axis(3, iph), st::Strain_Axis(1, iph), st::Strain_Axis(2, iph),
      st::Strain_Axis(3, iph));
  // A negative ModS carries the number of conditions: -3 gives three rows. Zero or a positive
  // value makes the bound zero or less, and the loop does not run.
  if (st::Sol(iph) == 1)
    for (int n = 1; n <= std::min(-st::ModS(iph), st::MAX_SHIFT_CONDITIONS); ++n)
      Row("shiftc" + f + "_" + std::to_string(n), st::Shift_Conditions(1, n, iph), st::Shift_Conditions(2, n, iph),
          st::Shift_Conditions(3, n, iph), st::Shift_Conditions(4, n, iph), st::Shift_Conditions(5, n, iph));
  // Size_Model uses the same sign rule as ModS above, but needs no Sol of 1.
  for (int n = 1; n <= std::min(-st::Size_Model(iph), st::MAX_SIZE_CONDITIONS); ++n)
    Row("sizec" + f + "_" + std::to_string(n), st::Size_Cond_Int(1, n, iph), st::Size_Cond_Int(2, n, iph),
        st::Size_Cond_Int(3, n, iph), st::Size_Cond_Real(1, n, iph), st::Size_Cond_Real(2, n, iph),
        st::Size_Cond_Real(3, n, iph), st::Size_Cond_Real(4, n, iph), st::Size_Cond_Real(5, n, iph));
  // The names belong to the parameter slots after the fixed ones, so their number is capped by the
  // slots that remain.
  for (int t = 1; t <= std::min(st::Furth(iph), st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS); ++t)
    Text("furth" + f + "_" + std::to_string(t), st::Furth_Name(iph, t));
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    for (int j = 1; j <= st::Nsp_Ref(iph, ip); ++j)
      Row("spec" + f + "_" + std::to_string(ip) + "_" + std::to_string(j), st::Spec_Refl_HKL(1, j, iph, ip),
          st::Spec_Refl_HKL(2, j, iph, ip), st::Spec_Refl_HKL(3, j, iph, ip), st::Spec_Refl_HKL(4, j, iph, ip));
  // The count comes from the file while the table has a fixed size; the cap keeps the indices
  // inside the table, as in the constraint loops below.
  for (int i = 1; i <= std::min(st::Nvk(iph), st::MAX_KVECTORS); ++i)
    Row("kvec" + f + "_" + std::to_string(i), st::Kvec(1, i, iph), st::Kvec(2, i, iph), st::Kvec(3, i, iph),
        st::Kvec_Mult(1, i, iph), st::Kvec_Mult(2, i, iph), st::Kvec_Mult(3, i, iph));
  for (int i = 1; i <= std::min(st::Dis(iph), st::NCONST); ++i)
    Row("dist" + f + "_" + std::to_string(i), st::Dist_Labels(1, i, iph), st::Dist_Labels(2, i, iph),
        st::Dist_Sym(i, iph), st::Dist_Trans(1, i, iph), st::Dist_Trans(2, i, iph), st::Dist_Trans(3, i, iph),
        st::Dist_Value(i, iph), st::Dist_Sigma(i, iph), st::Dist_Atoms(1, i, iph), st::Dist_Atoms(2, i, iph));
  // Only part of each angle constraint is printed: two of its translation components and the third
  // atom. A change in the others shows only in the file comparison.
  for (int i = 1; i <= std::min(st::Ang(iph), st::NCONST); ++i)
    Row("angle" + f + "_" + std::to_string(i), st::Angle_Labels(1, i, iph), st::Angle_Labels(2, i, iph),
        st::Angle_Labels(3, i, iph), st::Angle_Sym(1, i, iph), st::Angle_Sym(2, i, iph),
        st::Angle_Trans(1, 1, i, iph), st::Angle_Trans(3, 2, i, iph), st::Angle_Value(i, iph),
        st::Angle_Sigma(i, iph), st::Angle_Atoms(3, i, iph));
  for (int i = 1; i <= std::min(st::Mom(iph), st::NCONST); ++i)
    Row("moment" + f + "_" + std::to_string(i), st::Moment_Label(i, iph), st::Moment_Value(i, iph),
        st::Moment_Sigma(i, iph));
  // The rows below exist only for Jbt 6 and -6. A row meant for every phase has to go above this
  // return.
  if (std::abs(st::Jbt(iph)) != 6) return;
  Row("modes" + f, st::N_vector_modes(iph), st::N_magnetic_modes(iph), st::N_scalar_modes(iph),
      st::N_amplitudes(iph), st::N_magnetic_amplitudes(iph), st::N_occupational_amplitudes(iph),
      st::Max_Amplitude_Given(iph), st::Max_Amplitude(iph), st::Max_Magnetic_Amplitude_Given(iph),
      st::Max_Magnetic_Amplitude(iph));
  for (int i = 1; i <= std::min(st::N_amplitudes(iph), st::MAX_DISPLACEMENT_AMPLITUDES); ++i)
    Row("aflag" + f + "_" + std::to_string(i), st::Amplitude_Flags(i, iph));
  for (int k = 1; k <= st::N_vector_modes(iph); ++k) {
    const auto& m = st::Vector_Modes(k, iph);
    Row("vmode" + f + "_" + std::to_string(k), m.Nm, m.Atm, m.Irrep, m.Coeff, m.V(1), m.V(2), m.V(3));
  }
  // Magnetic modes are listed for Jbt -6 alone; with 6 their count still appears in the "modes"
  // row.
  if (st::Jbt(iph) == -6)
    for (int k = 1; k <= st::N_magnetic_modes(iph); ++k) {
      const auto& m = st::Magnetic_Modes(k, iph);
      Row("mmode" + f + "_" + std::to_string(k), m.Nm, m.Atm, m.Irrep, m.Coeff, m.V(1), m.V(2), m.V(3));
    }
  for (int k = 1; k <= st::N_scalar_modes(iph); ++k) {
    const auto& m = st::Scalar_Modes(k, iph);
    Row("smode" + f + "_" + std::to_string(k), m.No, m.Atm, m.Irrep, m.Occ_funct);
  }
}

// The preparation's turn of the group angles of the molecule phases into
// radians (the writer turns them back into degrees).
void Group_Angles_To_Radians() {
  // Runs after the dump and before the writing. It changes xl in place, so it must run exactly
  // once per reading; a second call would scale the angles again.
  constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
  // The product is formed in double and rounded to float once: 90 becomes about 1.570796.
  auto rad = [&](float& x) { x = static_cast<float>(static_cast<double>(x) * RADIANS_PER_DEGREE); };
  // Atoms of all phases share one running number. With Nat 3 and 5, phase 2 owns atoms 4 to 8, so
  // the offset must advance for every phase, including those whose atoms are not touched.
  int offset = 0;
  for (int iph = 1; iph <= st::Nph; ++iph) {
    if (std::abs(st::Jbt(iph)) == 4)
      for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
        // In these phases an atom with Vek zero or negative carries no group angles to turn, and
        // its slots stay as read.
        if (st::Vek(a) <= 0) continue;
        // Slots 7, 8 and 15 are turned only for the atom whose label passes this test, while the
        // slots chosen by Mag below are turned for every atom with positive Vek.
        if (engine::pcr::Label_Number_Is_One(st::Atom_Label(a)))
          for (int s : {7, 8, 15}) rad(st::xl(s, a));
        // Mag decides which of slots 10 and 11 hold angles: both for 0 and 3, only slot 10 for 2,
        // and none for other values. Turning a slot that is not an angle would alter its value in
        // the written file.
        if (st::Mag(a) == 0 || st::Mag(a) == 3) {
          rad(st::xl(10, a));
          rad(st::xl(11, a));
        } else if (st::Mag(a) == 2) {
          rad(st::xl(10, a));
        }
      }
    offset += st::Nat(iph);
  }
}

// The preparation's turn of the coordinates given in angstrom along a layer
// axis into fractions, and of the annealing limits of angle parameters
// into radians.
void Layers_And_Limits() {
  int offset = 0;
  // Gathers over all phases whether any atom with positive Vek sits in a phase of Jbt 4 or -4; one
  // such atom is enough.
  bool groups = false;
  for (int iph = 1; iph <= st::Nph; ++iph) {
    // The axis is used as an index only when Layered_Slot names a slot, so it does not matter for
    // phases without layered coordinates.
    const int axis = st::Layer_Axis(iph);
    for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
      groups = groups || (std::abs(st::Jbt(iph)) == 4 && st::Vek(a) > 0);
      // A slot number above 0 names the one coordinate to divide. A value of 2.5 along an edge of
      // 10 becomes 0.25. The division is in place, so this too may run only once per reading.
      if (const int s = engine::prepare::Layered_Slot(iph, a); s > 0)
        st::xl(s, a) /= st::Phase_Cell_Record(iph).Edges(axis);
    }
    offset += st::Nat(iph);
  }
  // Called once for the job after all phases have been looked at, however many of them hold
  // groups, since each call converts limits in place.
  if (groups) engine::prepare::Annealing_Limits_To_Radians();
}

// Must run straight after the reading, before the decoding and the unit changes, so that both
// dumps show code words, angles and coordinates in the form the file gives them. Rows depend on
// the flags and counts read, so a changed flag can also add or remove rows.
void Dump() {
  Row("job", st::N_Patterns, st::Nph, st::Cry, st::Nre, st::NLI, st::Rpa, st::Mat, st::Sym, st::Ias, st::Dum, st::NCY);
  Row("asread", st::Dum_As_Read, st::Ias_As_Read, st::Mat_As_Read, st::Sho_As_Read, st::Nph_As_Read);
  Text("title", st::Job_Title);
  Row("runs", st::Eps, st::R_at, st::R_an, st::R_pr, st::R_gl, st::N_Refined);
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    const std::string p = std::to_string(ip);
    Row("ls2" + p, st::Ls2_As_Read(ip));
    Row("asread" + p, st::Job_As_Read(ip), st::Npr_As_Read(ip), st::Ppl_As_Read(ip), st::Ioc_As_Read(ip),
        st::Ls1_As_Read(ip), st::Ls3_As_Read(ip), st::Prf_As_Read(ip), st::Hkl_As_Read(ip), st::Ana_As_Read(ip));
    Row("jobline" + p, st::Npr_Job_Line(ip), st::Nba_Job_Line(ip), st::Nex_Job_Line(ip), st::Res_Job_Line(ip),
        st::Ste_Job_Line(ip));
    Row("pat" + p, st::Job(ip), st::Npr(ip), st::Nba(ip), st::Nex(ip), st::Nsc(ip), st::Nor(ip), st::Iwg(ip),
        st::Ilo(ip), st::Res(ip), st::Ste(ip), st::Uni(ip), st::Cor(ip), st::Patt_Flag(ip), st::MORE(ip));
    Row("range" + p, st::Thmin(ip), st::Step(ip), st::Thmax(ip), st::Plot_Low(ip), st::Plot_High(ip));
    // Slots whose value and code word are both zero are left out to keep the dump short. A slot
    // lost in the round trip therefore shows as a missing row, not as a row of zeros.
    for (int s = 1; s <= st::PATTERN_PARAM_SLOTS; ++s)
      if (st::Pattern_Param(s, ip) != 0.0f || st::Pattern_Param_Mult(s, ip) != 0.0f)
        Row("pp" + p + "_" + std::to_string(s), st::Pattern_Param(s, ip), st::Pattern_Param_Mult(s, ip));
    for (int k = 1; k <= std::min(st::Nex(ip), st::MAX_EXCLUDED); ++k)
      Row("excl" + p + "_" + std::to_string(k), st::Excl_Low(k, ip), st::Excl_High(k, ip));
  }
  // First atom number of the current phase less one, counted as in Group_Angles_To_Radians.
  int offset = 0;
  // Every phase block read (a single-crystal job runs only the first).
  for (int iph = 1; iph <= engine::pcr::Phases_Written(); ++iph) {
    const std::string f = std::to_string(iph);
    Text("name" + f, st::Phase_Name(iph));
    // Irf as the user wrote it, where the job with Cry set changed it.
    if (st::Cry != 0) Row("irf" + f, st::Irf_As_Read(iph));
    Row("phase" + f, st::Nat(iph), st::Dis(iph), st::Ang(iph), st::Jbt(iph), st::Isy(iph), st::Str(iph),
        st::Furth(iph), st::ATZ(iph), st::Nvk(iph), st::More(iph), st::Jvi(iph), st::Jdi(iph), st::Hel(iph),
        st::Sol(iph), st::Mom(iph), st::Ter(iph), st::N_Domains(iph), st::Size_Model(iph),
        st::Strain_Model(iph), st::Ext_Model(iph), st::Layer_Axis(iph));
    for (int k = 1; k <= st::N_Commands(iph); ++k) Text("cmd" + f + "_" + std::to_string(k), st::Phase_Commands(k, iph));
    Text("sg" + f, st::Space_Group_Symbol(iph));
    Row("sym" + f, st::Hall_Flag(iph), st::Magnetic_Below_Flag(iph), st::Nsym(iph), st::Cen(iph),
        st::Phase_Laue_Class(iph), st::MagMat(iph), st::DepMat(iph), st::N_Bas(iph), st::Phase_Nops(iph));
    // One row per operator, followed by its magnetic and displacement parts, which are numbered by
    // matrix set m within operator k.
    for (int k = 1; k <= std::min(st::Phase_Nops(iph), st::MAX_SYM_OPS); ++k) {
      Row("op" + f + "_" + std::to_string(k), st::Sym_Rot_Index(iph, k), st::Sym_Translation(iph, k, 1),
          st::Sym_Translation(iph, k, 2), st::Sym_Translation(iph, k, 3));
      // The magnetic count may be negative, so its size is taken; the displacement count below is
      // used as it is, and a negative one gives no rows.
      for (int m = 1; m <= std::min(std::abs(st::MagMat(iph)), 8); ++m)
        Row("mag" + f + "_" + std::to_string(k) + "_" + std::to_string(m), st::Mag_Rot_Index(iph, m, k),
            st::Mag_Rot_Phase(iph, m, k));
      for (int m = 1; m <= std::min(st::DepMat(iph), 8); ++m)
        Row("dep" + f + "_" + std::to_string(k) + "_" + std::to_string(m), st::Disp_Rot_Index(iph, m, k),
            st::Disp_Rot_Phase(iph, m, k));
    }
    // The lines sit in a container counted from 0, unlike the tables around it, hence k - 1.
    for (int k = 1; k <= st::N_Magnetic_Group_Lines(iph); ++k)
      Text("symtext" + f + "_" + std::to_string(k), st::Magnetic_Group_Lines(iph)[static_cast<std::size_t>(k - 1)]);
    if (st::Bvs_Word(iph) == "BVS") {
      Row("bvs" + f, st::Max_Dst(iph), st::Max_Dst_Angles(iph), st::N_cations(iph), st::N_anions(iph),
          st::Bvs_Tolerance(iph));
      for (int k = 1; k <= st::N_cations(iph); ++k) Text("cation" + f + "_" + std::to_string(k), st::Cation_Names(k, iph));
      for (int k = 1; k <= st::N_anions(iph); ++k) Text("anion" + f + "_" + std::to_string(k), st::Anion_Names(k, iph));
    }
    // The index points into a table of domain sets shared by the phases; zero or less means there
    // is no set to print for this one.
    if (const int s = st::Domain_Set_Index(iph); s > 0) {
      const auto& d = st::Magnetic_Domains(s);
      for (int k = 1; k <= d.Count; ++k)
        Row("magdom" + f + "_" + std::to_string(k), d.Domain_Pop(1, k), d.Domain_Pop(2, k), d.Domain_Pop_Mult(1, k),
            d.Domain_Pop_Mult(2, k), d.Chirality, d.Domain_Twin);
    }
    for (int i = 1; i <= 3; ++i)
      Row("mcell" + f + "_" + std::to_string(i), st::Multi_Cell_Matrix(i, 1, iph), st::Multi_Cell_Matrix(i, 2, iph),
          st::Multi_Cell_Matrix(i, 3, iph), st::Multi_Cell_Origin(i, iph));
    // Keys use the running atom number, not the number within the phase, so they stay unique
    // without a phase suffix.
    for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
      const std::string at = std::to_string(a);
      Text("label" + at, st::Atom_Label(a) + " " + st::Typ(a) + " " + st::Atom_Info(a));
      Row("atom" + at, st::Mag(a), st::Vek(a), st::In(a), st::Fin(a), st::N_t(a), st::Spc(a), st::Nki(a));
      for (int s = 1; s <= st::ATOM_SLOTS; ++s)
        if (st::xl(s, a) != 0.0f || st::Xl_Mult(s, a) != 0.0f)
          Row("xl" + at + "_" + std::to_string(s), st::xl(s, a), st::Xl_Mult(s, a));
    }
    // Advanced before the pattern loop, whose "continue" could otherwise be mistaken for skipping
    // it; nothing below uses atom numbers.
    offset += st::Nat(iph);
    for (int ip = 1; ip <= st::N_Patterns; ++ip) {
      const std::string fp = f + "_" + std::to_string(ip);
      Row("pp" + fp, st::Contrib(iph, ip), st::Irf(iph, ip), st::Phase_Npr(iph, ip), st::Jtyp(iph, ip),
          st::Nsp_Ref(iph, ip), st::Ph_Shift(iph, ip), st::Num_ScaleFact(iph, ip), st::Brind(iph, ip),
          st::RMua(iph, ip), st::RMub(iph, ip), st::RMuc(iph, ip), st::naxes(iph, ip), st::N_Int_steps(iph, ip),
          st::Irf_Zero_Read(iph, ip));
      // A phase that does not contribute to a pattern gets only the summary row above, which still
      // records Contrib itself.
      if (st::Contrib(iph, ip) == 0) continue;
      for (int k = 1; k <= 6; ++k) Row("cell" + fp + "_" + std::to_string(k), st::Pattern_Cell(k, iph, ip));
      for (int i = 1; i <= 5; ++i)
        Row("po" + fp + "_" + std::to_string(i), st::PO_Axis(1, i, iph, ip), st::PO_Axis(2, i, iph, ip),
            st::PO_Axis(3, i, iph, ip));
      // Slots 6 to 11 are skipped together with their code words; the cell is shown by the "cell"
      // rows instead. A changed cell code word thus shows only in the file comparison.
      for (int s = 1; s <= st::PHASE_PARAM_SLOTS; ++s)
        if (s < 6 || s > 11)  // the cell slots hold the metric
          if (st::Phase_Param(iph, s, ip) != 0.0f || st::Phase_Param_Mult(iph, s, ip) != 0.0f)
            Row("par" + fp + "_" + std::to_string(s), st::Phase_Param(iph, s, ip), st::Phase_Param_Mult(iph, s, ip));
      for (int k = 1; k <= 4; ++k)
        Row("l2" + fp + "_" + std::to_string(k), st::Lambda2_Reserved(k, iph, ip), st::Lambda2_Reserved_Mult(k, iph, ip));
    }
    Text("cellinfo" + f, st::Cell_Info(iph));
    Tail_Dump(iph, f);
  }
  Row("records", st::Mag_FF_Count, st::Sash_Count);
  // The "records" row gives the full count, while the rows are capped at the table size; the
  // object and term loops below do the same.
  for (int r = 1; r <= std::min(st::Mag_FF_Count, st::MAX_MAG_FF_MODELS); ++r) {
    const auto& m = st::Mag_FF_Model(r);
    Row("model" + std::to_string(r), m.Text_Flag, m.Exponents(1), m.Exponents(2), m.Exponents(3), m.Exponents(4),
        m.Exponents(5), m.Exponents(6), m.Angle, m.Axis(1), m.Axis(2), m.Axis(3));
    Text("frame" + std::to_string(r), m.Frame_Text);
  }
  for (int r = 1; r <= std::min(st::Sash_Count, st::MAX_SASH_OBJECTS); ++r) {
    const auto& o = st::Sash_Table(r);
    Row("object" + std::to_string(r), o.Type, o.Count, o.Axes(1, 1), o.Axes(2, 2), o.Axes(3, 3));
    for (int k = 1; k <= std::min(o.Count, st::SASH_TERMS); ++k)
      Row("term" + std::to_string(r) + "_" + std::to_string(k), o.Terms(1, k), o.Terms(2, k), o.Terms(3, k));
  }
  // Nre can be negative, and the maximum with 0 then gives no rows.
  for (int i = 1; i <= std::max(st::Nre, 0); ++i) {
    // Two numberings meet here: i counts the limit lines, and n is the parameter that line i
    // refers to. The limits and names are indexed by n, but DVX, JPOUT and VX by i. If ILI(2) is
    // 7, row "limit2" shows VLIM1(7) beside DVX(2).
    const int n = st::ILI(i);
    Row("limit" + std::to_string(i), n, st::VLIM1(n), st::VLIM2(n), st::DVX(i), st::JPOUT(i), st::VX(i));
    Text("limitname" + std::to_string(i), std::string(st::NAMPAR(n)).substr(0, 8));
  }
  // The settings printed here depend on Cry, and at most one of the three blocks runs for a job.
  if (st::Cry == 3)
    Row("anneal", st::T_ini, st::Anneal, st::Accept, st::NumTemps, st::NumThCyc, st::InitConf, st::Seed_Array(1),
        st::NCyclM, st::Nsolu, st::Num_Ref, st::Nscalef, st::NAlgor, st::ISwap, st::Var_Real_Imag);
  if (st::Cry == 2) Row("mc", st::NCyclM, st::Nsolu, st::Num_Ref, st::Nscalef);
  // Four elements stand for the whole UB matrix: the diagonal and one off-diagonal element.
  if (st::Cry == 4)
    Row("sx", st::SX_Lambda, st::itypd, st::ipow, st::Polarp, st::Polarm, st::UB_Given, st::UB_matrix(1, 1),
        st::UB_matrix(2, 2), st::UB_matrix(3, 3), st::UB_matrix(1, 2));
  for (int k = 1; k <= st::SWITCH_COEFS; ++k)
    if (st::Switch_Coef(k) != 0) Row("switch" + std::to_string(k), st::Switch_Coef(k));
  // Each restraint has a header row and then one row per term, pairing the coefficient with the
  // parameter it multiplies.
  for (int r = 1; r <= st::NLI; ++r) {
    Text("restr" + std::to_string(r), st::Lin_Restr_Name(r));
    Row("restrv" + std::to_string(r), st::Lin_Restr_Count(r), st::Lin_Restr_Value(r), st::Lin_Restr_Sigma(r));
    for (int k = 1; k <= st::Lin_Restr_Count(r); ++k)
      Row("restrt" + std::to_string(r) + "_" + std::to_string(k), st::Lin_Restr_Coef(k, r), st::Lin_Restr_Param(k, r));
  }
  Row("plot", st::Plot_Pattern);
}

// Binary mode keeps line ends unchanged, so equal strings mean byte-identical files. A file that
// cannot be opened gives an empty string; main calls this only after the copies have been made.
std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every code word of the job 0 (before the decoding), one cycle.
void Zero_Codes() {
  // The tables are split over two loops because a braced list of pointers needs one common type,
  // and these have different shapes.
  for (auto* t : {&st::Xl_Mult, &st::Pattern_Param_Mult, &st::Disp_FF_Mult}) std::fill(t->begin(), t->end(), 0.0f);
  for (auto* t : {&st::Phase_Param_Mult, &st::Kvec_Mult, &st::Lambda2_Reserved_Mult})
    std::fill(t->begin(), t->end(), 0.0f);
  // Clears every set of the table, used or not, so no code word depends on which phases own a set.
  for (int s = 1; s <= st::MAX_DOMAIN_SETS; ++s) {
    auto& m = st::Magnetic_Domains(s).Domain_Pop_Mult;
    std::fill(m.begin(), m.end(), 0.0f);
  }
  // The working count and the count as read are set alike, so they agree whichever of them is
  // consulted later.
  st::NCY = 1;
  st::NCY_As_Read = 1;
}

// Reads code.pcr and writes code.new; false with the error printed.
bool Read_And_Write(const std::string& code, const std::string& dump_tag, bool zero_codes = false) {
  // The engine tables are global, so each call replaces the state of the last one. An empty
  // dump_tag skips the dump. The order is fixed: read, dump, clear codes if asked, decode, convert
  // units, write.
  plat::assign(st::Job_Code, code);
  // Names left by an earlier folder or pass are blanked for all patterns before pattern 1 gets its
  // default, "data.dat".
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    plat::assign(st::Data_File_Code(p), "");
    plat::assign(st::Data_File_Ext(p), "");
  }
  plat::assign(st::Data_File_Code(1), "data");
  plat::assign(st::Data_File_Ext(1), ".dat");
  st::Resol_File_Open = false;
  // The error code is the only sign of a failed reading tested below, so it must start at 0; an
  // old value would make a good file look bad.
  qs::Input_Error_Code = 0;
  qs::Reset_Format_Reader(0);
  plat::io::open(engine::pcr::PCR_UNIT,
                 {.file = code + ".pcr", .status = plat::io::Status::Old, .action = plat::io::Action::Read});
  engine::pcr::Read_PCR_File();
  // Both units are closed before the error test, so a failed reading does not leave them connected
  // for the next pass.
  plat::io::close(engine::pcr::PCR_UNIT);
  plat::io::close(13);
  if (qs::Input_Error_Code != 0) {
    std::printf("error reading %s:", code.c_str());
    for (int k = 1; k <= qs::Input_Error_Lines.Count; ++k)
      std::printf(" %s", std::string(plat::trimmed(qs::Input_Error_Lines.Line(k))).c_str());
    std::printf("\n");
    return false;
  }
  if (!dump_tag.empty()) {
    tag = dump_tag;
    Dump();
  }
  // Comes before the decoding, which then works on code words that are all zero.
  if (zero_codes) Zero_Codes();
  engine::pcr::Decode_Codewords();
  // Set after the decoding, so that no count from it remains and the written file states that
  // nothing is refined.
  if (zero_codes) st::N_Refined = 0;
  Group_Angles_To_Radians();
  Layers_And_Limits();
  bool modified = false;
  // The flag is required by the call, but its result is not used here.
  if (st::Nre > 0) engine::prepare::Convert_Cell_Limits(modified);
  // A starting value of 1.0e7 or more is taken as no value and replaced by 0; 3.2 is kept.
  st::Chi2_Global = st::Chi2_Initial < 1.0e7f ? st::Chi2_Initial : 0.0f;
  // With zero codes the Pcr read from the file stays, so the unit 1 branch below can only be taken
  // in that mode.
  if (!zero_codes) st::Pcr = 2;
  // Cleared here so that the lines printed after a failed writing come from the writer and not
  // from the reading.
  test_support::clear_captured();
  // Pcr 1 writes on unit 1 as the final output connected it: here the new
  // file itself.
  const bool unit_one = st::Pcr == 1;
  if (unit_one)
    plat::io::open(1, {.file = code + ".new", .status = plat::io::Status::Replace, .action = plat::io::Action::Write});
  engine::pcr::Write_PCR_File();
  if (unit_one) plat::io::close(1);
  if (engine::pcr::Writer_Outcome != engine::pcr::Write_Outcome::Complete) {
    std::printf("error writing %s: outcome %d %s\n", code.c_str(), static_cast<int>(engine::pcr::Writer_Outcome),
                engine::pcr::Writer_Unreadable_Text.c_str());
    for (const auto& w : test_support::captured().lines) std::printf("  %s\n", w.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Folders may be given as relative paths. Returning to the start before each one makes them all
  // resolve from the same place, not from the previous folder.
  const fs::path start = fs::current_path();
  const bool zero_codes = argc > 1 && std::string(argv[1]) == "--zero-codes";
  for (int i = zero_codes ? 2 : 1; i < argc; ++i) {
    fs::current_path(start);
    fs::current_path(argv[i]);
    std::printf("case %s\n", argv[i]);
    // A folder that stopped early leaves its rows in the buffer; without this they would be
    // printed under the next case.
    dump.str("");
    try {
      // The same job code each time (the single form names the PCR file).
      const auto copy = [](const char* from, const char* to) {
        // Overwriting lets the program run again in a folder that still holds the files of an
        // earlier run.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      };
      if (zero_codes) {
        // A single pass, with job.pcr itself left unchanged; only job.new and zero.pcr are
        // written.
        if (Read_And_Write("job", "", true)) {
          copy("job.new", "zero.pcr");
          std::printf("zero 1\n");
          // What the data files of the patterns are to hold.
          for (int p = 1; p <= st::N_Patterns; ++p)
            std::printf("pattern %d %d %d %d %.6g %.6g %.6g %s%s\n", p, st::Job(p), st::Ins(p), st::Uni(p),
                        st::Thmin(p), st::Step(p), st::Thmax(p),
                        std::string(plat::trimmed(st::Data_File_Code(p))).c_str(),
                        std::string(plat::trimmed(st::Data_File_Ext(p))).c_str());
          for (int iph = 1; iph <= st::Nph; ++iph) {
            std::printf("phase %d %d %d", iph, st::Jbt(iph), st::Nvk(iph));
            for (int p = 1; p <= st::N_Patterns; ++p) std::printf(" %d", st::Irf(iph, p));
            for (int k = 1; k <= std::min(st::Nvk(iph), st::MAX_KVECTORS); ++k)
              std::printf(" %.6g %.6g %.6g", st::Kvec(1, k, iph), st::Kvec(2, k, iph), st::Kvec(3, k, iph));
            std::printf("\n");
          }
          std::printf("job %d %d\n", st::Cry, st::Single_Pattern_Form ? 1 : 0);
        }
        continue;
      }
      // Keeps the input, because job.pcr is replaced by the written file before each later pass.
      // It is copied back once all passes have succeeded.
      copy("job.pcr", "first.pcr");
      if (!Read_And_Write("job", "dump1")) continue;
      copy("job.new", "second.pcr");
      copy("job.new", "job.pcr");
      if (!Read_And_Write("job", "dump2")) continue;
      copy("job.new", "third.pcr");
      copy("job.new", "job.pcr");
      // The third pass needs no dump, as it only supplies the file for same23. That tells a file
      // that settles after one rewriting (same12 0, same23 1) from one that keeps changing.
      if (!Read_And_Write("job", "")) continue;
      copy("job.new", "fourth.pcr");
      copy("first.pcr", "job.pcr");
      std::printf("%s", dump.str().c_str());
      std::printf("same12 %d\n", Slurp("second.pcr") == Slurp("third.pcr") ? 1 : 0);
      std::printf("same23 %d\n", Slurp("third.pcr") == Slurp("fourth.pcr") ? 1 : 0);
    } catch (const test_support::Program_End&) {
      // An engine routine that ends the program arrives here as an exception, so the remaining
      // folders are still run.
      std::printf("error program end\n");
      for (const auto& w : test_support::captured().lines) std::printf("  %s\n", w.c_str());
    }
  }
  // The status is 0 even when a folder reported an error; the outcome has to be taken from the
  // printed lines.
  return 0;
}
