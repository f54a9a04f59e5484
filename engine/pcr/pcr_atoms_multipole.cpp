// Atom layouts of crystal-and-magnetic phases: the multipole layout (atoms
// with moments, betas and form-factor models of their own) and the
// displacive layout (atoms with Fourier blocks of further propagation
// vectors).
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_atoms.h"
#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;
using namespace atoms;
using plat::fio::InItem;

namespace {

// Types whose atoms have a model record after their form-factor groups. The comparison is exact,
// so letter case and trailing blanks in the stored type count.
bool Is_Model_Type(const std::string& typ) {
  return typ == "MULT" || typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP";
}

// Decodes the line in hand again as a local frame given by atoms: two
// integers and four labels.
bool Frame_By_Atoms(std::string& line) {
  std::string format = plat::blank(st::PCR_LINE_LENGTH);
  qs::FindFMT(0, line, "ii6666", format, 0);
  if (qs::Input_Error_Code != 0) return false;
  // The decoded values are dropped: the call only checks that the line has this form, and
  // Read_Model_Record keeps the text of the line itself.
  int ia = 0, ip = 0;
  std::string l[4] = {plat::blank(6), plat::blank(6), plat::blank(6), plat::blank(6)};
  if (qs::Decode_Format_Line(line, format, {&ia, &ip, &l[0], &l[1], &l[2], &l[3]}) != 0) {
    qs::Input_Error_Code = 2;
    qs::Report_Format_Error(line, 0);
    return false;
  }
  return true;
}

// The model record of a form-factor model atom: exponents, then the local
// frame as an angle and axis or as atom references.
bool Read_Model_Record(int iph, int a) {
  // Tested before the count grows, so a refused atom leaves Mag_FF_Count and its own Spc as they
  // were.
  if (st::Mag_FF_Count >= st::MAX_MAG_FF_MODELS) {
    Set_Error({Free_Format_Line({" Too many magnetic form-factor models in phase: ", iph,
                                 " # limited to: ", st::MAX_MAG_FF_MODELS})});
    return false;
  }
  const int n = ++st::Mag_FF_Count;
  // Spc(a) was filled from the atom line; from here on it holds the 1-based number of the atom's
  // model record.
  st::Spc(a) = n;
  st::Mag_FF_Model_Record& model = st::Mag_FF_Model(n);
  std::vector<InItem> e;
  for (int& x : model.Exponents.v) e.emplace_back(&x);
  if (!Data_Line("iiiiii", e)) return false;

  // A frame given by atom labels first fails as four reals. This copy lets the messages of that
  // attempt be dropped once the text form is accepted; if both forms fail they stay.
  const qs::Input_Error_Lines_Type saved = qs::Input_Error_Lines;
  // The reals go to locals first, so a line that fails halfway leaves the model's angle and axis
  // untouched.
  float angle = 0.0f;
  plat::FVec<float, 3> axis{};
  if (Data_Line("ffff", {&angle, &axis(1), &axis(2), &axis(3)})) {
    model.Angle = angle;
    model.Axis = axis;
  } else {
    // Only a line that is there but holds no four reals is read as text: an
    // end of the file or a failed read stays an error.
    if (qs::Input_Error_Code <= 0) return false;
    // Frame_By_Atoms takes a nonzero code after FindFMT as its own failure, so the code of the
    // first attempt must be cleared.
    qs::Input_Error_Code = 0;
    std::string& line = Current_Line();
    if (!Frame_By_Atoms(line)) return false;
    qs::Input_Error_Lines = saved;
    model.Text_Flag = -1;
    model.Frame_Text = plat::fixed(plat::adjustl(line), st::MAG_FF_FRAME_LENGTH);
  }
  const auto& x = model.Axis;
  // A zero axis has no direction and becomes 0 0 1. This also covers the text form, which sets no
  // axis here. Other axes keep their length: 0 0 2 stays 0 0 2.
  if (std::fabs(x(1)) + std::fabs(x(2)) + std::fabs(x(3)) <= 1.0e-7f) model.Axis = {{0.0f, 0.0f, 1.0f}};
  return true;
}

}  // namespace

// ---- Multipole layout -------------------------------------------------------------------------

bool Read_Atoms_Multipole(int iph, int nat, int offset) {
  for (int a = offset + 1; a <= offset + nat; ++a) {
    std::string label = plat::blank(st::ATOM_LABEL_LENGTH), type = plat::blank(st::ATOM_TYPE_LENGTH);
    if (!Data_Line("64iifffffii", {&label, &type, &st::Mag(a), &st::Vek(a), &st::xl(1, a),
                                   &st::xl(2, a), &st::xl(3, a), &st::xl(4, a), &st::xl(5, a),
                                   &st::N_t(a), &st::Spc(a)}))
      return false;
    Store_Names(a, label, type);
    // In a phase without propagation vectors the vector number read has nothing to refer to.
    if (st::Nvk(iph) == 0) st::Vek(a) = 0;
    Take_Atom_Info(a);
    Warn_Coordinates(iph, a, false, true);
    Warn_Biso_Occ(a);
    if (!Code_Range(a, 1, 5)) return false;
    const int nt = st::N_t(a);
    // The tests on N_t overlap, and their order is the order of the lines: N_t 3 reads slots 6 to
    // 12 with their codes, then 13 to 18 with theirs, while 1 and -3 stop after the first pair and
    // 2 reads just the second.
    if ((nt == 1 || nt == 3 || nt == -3) && !(Value_Range(a, 6, 12) && Code_Range(a, 6, 12)))
      return false;
    if (nt == 2 || nt == 3) {
      if (!Value_Range(a, 13, 18) || !Code_Range(a, 13, 18, 7)) return false;
      Warn_Betas(a);
    }
    if (nt == 4 || nt == 5 || nt == -5) {
      const std::string& typ = st::Typ(a);
      // The type sets how many groups are read, and so where the next record starts: 5 for MULT, 3
      // for HXAP, 2 for the rest. The optional records then follow in a fixed order: sash object,
      // model record, betas (N_t 5 but not -5).
      const int groups = typ == "MULT" ? 5 : typ == "HXAP" ? 3 : 2;
      if (!Read_Form_Factor_Groups(a, groups)) return false;
      if (Is_Sash(a) && !Read_Sash_Object(iph, a)) return false;
      if (Is_Model_Type(typ) && !Read_Model_Record(iph, a)) return false;
      if (nt == 5 && !Read_Betas(a)) return false;
    }
    if (!Mark_Moment_Vector(iph, a)) return false;
  }
  return true;
}

// ---- Displacive layout ------------------------------------------------------------------------

bool Read_Atoms_Displacive(int iph, int nat, int offset) {
  // Entry 0 is raised even if no atom has a Fourier block; the entries of other vectors are raised
  // by the blocks that use them.
  st::Kvec_Displacement_Flag(0, iph) = 1;
  for (int a = offset + 1; a <= offset + nat; ++a) {
    std::string label = plat::blank(4), type = plat::blank(st::ATOM_TYPE_LENGTH);
    if (!Data_Line("44iifffffii", {&label, &type, &st::Mag(a), &st::Vek(a), &st::xl(1, a),
                                   &st::xl(2, a), &st::xl(3, a), &st::xl(4, a), &st::xl(5, a),
                                   &st::N_t(a), &st::Nki(a)}))
      return false;
    if (!Finish_Position_Line(iph, a, label, type)) return false;
    if (!Mark_Moment_Vector(iph, a)) return false;
    const int nt = st::N_t(a);
    if (nt == 4 || nt == 5) {
      if (!Read_Form_Factor_Groups(a, 2)) return false;
      // Kept apart as well: the Fourier blocks below reuse these slots.
      for (int i = 1; i <= st::DISP_FF_VALUES; ++i) {
        // The first block starts at slot 19, the same slot as i = 1 here, so the values and their
        // code words must be copied before the blocks are read.
        st::Disp_FF(i, a) = st::xl(18 + i, a);
        st::Disp_FF_Mult(i, a) = st::Xl_Mult(18 + i, a);
      }
      if (nt == 5 && !Read_Betas(a)) return false;
    } else if (nt == 2) {
      if (!Read_Betas(a)) return false;
    } else if (nt != 0) {
      // The remaining nonzero values of N_t come here, 3 and the negative ones included. Unlike in
      // the multipole layout, 3 reads no betas.
      if (!Value_Range(a, 6, 12)) return false;
      Warn_Moments(a);
      if (!Code_Range(a, 6, 12)) return false;
    }
    const int blocks = st::Nki(a);
    // The limit bounds the slots and the Dep and Dvek entries written below. A count of zero or
    // less passes and reads no block.
    if (blocks > st::MAX_FOURIER_BLOCKS) {
      Limit_Error(" Too many Fourier blocks for atom " +
                      std::string(plat::trimmed(st::Atom_Label(a))) + ":",
                  blocks, st::MAX_FOURIER_BLOCKS);
      return false;
    }
    for (int k = 1; k <= blocks; ++k) {
      // Seven slots per block: block 1 fills 19 to 25, block 2 fills 26 to 32.
      const int first = 7 * k + 12;
      std::vector<InItem> items;
      for (int s = first; s <= first + 6; ++s) items.emplace_back(&st::xl(s, a));
      items.emplace_back(&st::Dep(k, a));
      items.emplace_back(&st::Dvek(k, a));
      if (!Data_Line("fffffffii", items) || !Code_Range(a, first, first + 6)) return false;
      // A block with Dep 0 has had both its lines read, which keeps the reader in step, but its
      // vector number is neither checked nor flagged.
      if (st::Dep(k, a) == 0) continue;
      const int v = st::Dvek(k, a);
      // Checked before v is used as an index; 0 is a valid number here.
      if (v < 0 || v > st::MAX_KVECTORS) {
        Limit_Error(" Propagation vector number out of range in a Fourier block of atom " +
                        std::string(plat::trimmed(st::Atom_Label(a))) + ":",
                    v, st::MAX_KVECTORS);
        return false;
      }
      st::Kvec_Displacement_Flag(v, iph) = 1;
    }
  }
  return true;
}

}  // namespace engine::pcr
