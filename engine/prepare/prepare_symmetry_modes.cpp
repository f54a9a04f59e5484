// The echo of the symmetry modes of a phase described by mode amplitudes,
// with the check that every mode names an atom of the phase.
#include <algorithm>
#include <string>

#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_symmetry_modes {
namespace {

void Out(std::string_view text) { io::write_record(LISTING_CHANNEL, text); }

std::string F(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  return plat::fio::format(fmt, items);
}

// Number, atom label and mode label as a mode line begins.
std::string Mode_Head(int number, const std::string& atom, const std::string& irrep) {
  return F("(i8)", {number}) + plat::blank(8) + plat::fixed(atom, 6) + plat::blank(8) +
         plat::fixed(irrep, 12) + "  ";
}

std::string Vector_Text(const plat::FVec<float, 3>& v) {
  return F("(3f10.6)", {v(1), v(2), v(3)});
}

// True when label names an atom of phase iph (trailing blanks ignored).
bool In_Phase(int iph, const std::string& label) {
  int offset = 0;
  for (int p = 1; p < iph; ++p) offset += st::Nat(p);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a)
    if (plat::trimmed(st::Atom_Label(a)) == plat::trimmed(label)) return true;
  return false;
}

// The warning for a mode whose atom is missing: the mode line again
// (without the coefficient) between the title and the label line, and a
// message line.
void Missing_Atom(std::string_view title, const std::string& line, const std::string& atom) {
  Out("");
  Out(title);
  Out(line);
  Out("  The atom label " + plat::fixed(atom, 6) + " is not in the asymmetric unit! ");
  st::Write_Line("  W A R N I N G! The atom label " + plat::fixed(atom, 6) +
                 " is not in the asymmetric unit! ");
}

// The amplitudes first + 1 .. first + n of the phase's list.
void Amplitudes(int iph, std::string_view title, int first, int n) {
  Out("");
  Out(title);
  Out(F("(a,i4)", {"       Number of independent modes: ", n}));
  Out("");
  Out("   Amplitude_Name         Amplitude_value      Refinement_code     ");
  for (int k = first + 1; k <= first + n; ++k) {
    const int slot = st::PHASE_FIXED_SLOTS + k;
    if (slot > st::PHASE_PARAM_SLOTS) break;
    Out(plat::blank(6) + plat::fixed(st::Furth_Name(iph, k), st::FURTH_PARAM_NAME_LENGTH) +
        plat::blank(3) + F("(f14.6)", {st::Phase_Param(iph, slot, 1)}) + plat::blank(10) +
        F("(f10.4)", {st::Phase_Param_Mult(iph, slot, 1)}));
  }
}

// The modes of a table that belong to phase iph: the tables are indexed
// (mode, phase) and sized for the job; a count beyond them is not read.
template <typename T>
int Held(const plat::FArray<T, 2>& table, int iph, int count) {
  if (!table.allocated() || iph > table.extent(2)) return 0;
  return std::min<int>(count, static_cast<int>(table.extent(1)));
}

struct Vector_Section {
  const char* title;
  const char* count_text;
  const char* columns;
  const char* warning;
  const char* amplitude_title;
};

// One list of vector modes (displacive or magnetic) with its check and its
// amplitudes.
void Vector_Modes(int iph, const Vector_Section& s, const plat::FArray<st::Vector_Mode_Type, 2>& modes,
                  int count, int first_amplitude, int amplitudes) {
  Out("");
  Out(s.title);
  Out(F("(a,i4)", {s.count_text, count}));
  Out("");
  Out(s.columns);
  const int n = Held(modes, iph, count);
  for (int k = 1; k <= n; ++k) {
    const auto& m = modes(k, iph);
    Out(Mode_Head(m.Nm, m.Atm, m.Irrep) + Vector_Text(m.V) + F("(f12.6)", {m.Coeff}));
  }
  for (int k = 1; k <= n; ++k) {
    const auto& m = modes(k, iph);
    if (!In_Phase(iph, m.Atm))
      Missing_Atom(s.warning, Mode_Head(m.Nm, m.Atm, m.Irrep) + Vector_Text(m.V), m.Atm);
  }
  Amplitudes(iph, s.amplitude_title, first_amplitude, amplitudes);
}

}  // namespace
}  // namespace prepare_symmetry_modes

void Symmetry_Modes_Echo(int iph) {
  const int na = st::N_amplitudes(iph);
  const int nm = st::N_magnetic_amplitudes(iph);
  const int no = st::N_occupational_amplitudes(iph);

  prepare_symmetry_modes::Vector_Modes(iph,
               {" ==>  Polarisation Vectors of Symmetry Modes for each atom ",
                "      Number of vector modes: ",
                " NumMode    Atom_Label    Mode_label              Vx        Vy        Vz       Coeff",
                "  W A R N I N G! The following polarisation vector contribution not applied ",
                " ==>   Amplitudes of Symmetry Modes  "},
               st::Vector_Modes, st::N_vector_modes(iph), 0, na);

  if (st::Jbt(iph) == -6)
    prepare_symmetry_modes::Vector_Modes(iph,
                 {" ==>  Basis Vectors of Magnetic Symmetry Modes for each atom ",
                  "      Number of magnetic vector modes: ",
                  " NumMode    Atom_Label    Mode_label              Mx        My        Mz       Coeff",
                  "  W A R N I N G! The following basis vector contribution not applied ",
                  " ==>   Amplitudes of Magnetic Symmetry Modes  "},
                 st::Magnetic_Modes, st::N_magnetic_modes(iph), na, nm);

  if (no <= 0) return;
  const int count = prepare_symmetry_modes::Held(st::Scalar_Modes, iph, st::N_scalar_modes(iph));
  prepare_symmetry_modes::Out("");
  prepare_symmetry_modes::Out(" ==>  Basis Vectors of Occupational Symmetry Modes for each atom ");
  prepare_symmetry_modes::Out(prepare_symmetry_modes::F("(a,i4)", {"      Number of occuparion scalar modes: ", st::N_scalar_modes(iph)}));
  prepare_symmetry_modes::Out("");
  prepare_symmetry_modes::Out(" NumMode    Atom_Label    Mode_label              Occ_funct");
  for (int k = 1; k <= count; ++k) {
    const auto& m = st::Scalar_Modes(k, iph);
    prepare_symmetry_modes::Out(prepare_symmetry_modes::Mode_Head(m.No, m.Atm, m.Irrep) + prepare_symmetry_modes::F("(f12.6)", {m.Occ_funct}));
  }
  for (int k = 1; k <= count; ++k) {
    const auto& m = st::Scalar_Modes(k, iph);
    if (!prepare_symmetry_modes::In_Phase(iph, m.Atm))
      prepare_symmetry_modes::Missing_Atom("  W A R N I N G! The following basis function contribution not applied ",
                   prepare_symmetry_modes::Mode_Head(m.No, m.Atm, m.Irrep) + prepare_symmetry_modes::F("(f10.6)", {m.Occ_funct}), m.Atm);
  }
  prepare_symmetry_modes::Amplitudes(iph, " ==>   Amplitudes of Occupational Modes  ", na + nm, no);
}

}  // namespace engine::prepare
