// Symmetry-mode blocks of a phase described by modes: the polarisation
// vectors of its displacement modes, the basis vectors of its magnetic
// modes, the basis functions of its occupational modes and the amplitudes,
// which stand in the phase's further slots of pattern 1.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

constexpr int AMPLITUDE_LINE_VALUES = 100;  // values the reader takes after the count

void Mode_Lines(const plat::FArray<st::Vector_Mode_Type, 2>& table, int iph, int n) {
  for (int k = 1; k <= n; ++k) {
    const st::Vector_Mode_Type& m = table(k, iph);
    wr::Put("(I4,2(2X,A),2X,3F10.6,F12.6)", {m.Nm, m.Atm, m.Irrep, m.V(1), m.V(2), m.V(3), m.Coeff});
  }
}

// The amplitude of list position p: its label (after six blanks), value and
// code word.
void Amplitude_Line(int iph, int p, const char* fmt) {
  const int slot = st::PHASE_FIXED_SLOTS + p;
  wr::Put(fmt, {"      " + st::Furth_Name(iph, p), st::Phase_Param(iph, slot, 1),
                st::Phase_Param_Mult(iph, slot, 1)});
}

// The "A_MODES" line: the count and the selection field that the reader
// turns back into the same flags.
void Selection_Line(int iph) {
  const int n = st::N_amplitudes(iph);
  int ones = 0, zeros = 0, unset = 0;
  for (int i = 1; i <= n; ++i) {
    ones += st::Amplitude_Flags(i, iph) == 1 ? 1 : 0;
    zeros += st::Amplitude_Flags(i, iph) == 0 ? 1 : 0;
    unset += st::Amplitude_Flags(i, iph) == -1 ? 1 : 0;
  }
  const int first = st::Amplitude_Flags(1, iph);
  // The reader takes a first value of 2 or less as the flags themselves, N
  // as "all", -N as "none" and -3 as "all unset" (in that order), and any
  // other positive first value as the length of a list of signed amplitude
  // numbers.  Each form below is written only where it brings the same
  // flags back.
  if (first == 2 || first == -2) {
    wr::Put("(A,I4,4X,I2)", {"A_MODES ", n, first});
  } else if (ones == n && (n == 0 || n > 2)) {
    wr::Put("(A,I4,4X,I5)", {"A_MODES ", n, n});
  } else if (zeros == n && n > 2) {
    wr::Put("(A,I4,4X,I5)", {"A_MODES ", n, -n});
  } else if (ones + zeros == n && ones > 0 && n <= AMPLITUDE_LINE_VALUES) {
    std::vector<OutItem> items{"A_MODES ", n};
    for (int i = 1; i <= n; ++i) items.emplace_back(st::Amplitude_Flags(i, iph));
    wr::Put("(A,I4,4X,400I2)", items);
  } else if (ones + zeros == 0 && n != 3) {
    wr::Put("(A,I4,4X,I2)", {"A_MODES ", n, -3});
  } else {
    // The list form: its length, then +i for a selected and -i for a fixed
    // amplitude; zeros complete a list shorter than three or as long as N.
    std::vector<int> entries;
    for (int i = 1; i <= n; ++i) {
      const int flag = st::Amplitude_Flags(i, iph);
      if (flag >= 0) entries.push_back(flag == 1 ? i : flag == 0 ? -i : 0);
    }
    int length = std::max(static_cast<int>(entries.size()), 3);
    if (length == n) ++length;
    entries.resize(static_cast<std::size_t>(length), 0);
    const bool list_exact = ones + zeros + unset == n && length < AMPLITUDE_LINE_VALUES;
    const bool direct_exact = n <= AMPLITUDE_LINE_VALUES && std::abs(first) <= 2 && ones + zeros < n;
    std::vector<OutItem> items{"A_MODES ", n};
    if (!list_exact && direct_exact) {
      for (int i = 1; i <= n; ++i) items.emplace_back(st::Amplitude_Flags(i, iph));
    } else {
      items.emplace_back(length);
      for (int e : entries) items.emplace_back(e);
    }
    wr::Put("(A,I4,4X,100I5)", items);
  }
}

// The counts of the phase fit the mode tables and the phase's slots.
bool Counts_Fit(int iph) {
  auto rows = [&](const auto& table, int n) {
    return n <= 0 || (table.allocated() && n <= table.extent(1) && iph <= table.extent(2));
  };
  const bool magnetic = st::Jbt(iph) == -6;
  const long amplitudes = static_cast<long>(st::N_amplitudes(iph)) + st::N_magnetic_amplitudes(iph) +
                          st::N_occupational_amplitudes(iph);
  return rows(st::Vector_Modes, st::N_vector_modes(iph)) &&
         (!magnetic || rows(st::Magnetic_Modes, st::N_magnetic_modes(iph))) &&
         rows(st::Scalar_Modes, st::N_scalar_modes(iph)) && st::N_amplitudes(iph) >= 0 &&
         st::N_amplitudes(iph) <= st::MAX_DISPLACEMENT_AMPLITUDES && st::N_magnetic_amplitudes(iph) >= 0 &&
         st::N_occupational_amplitudes(iph) >= 0 &&
         amplitudes <= st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS;
}

}  // namespace

void Write_PCR_Modes(int iph) {
  if (!Counts_Fit(iph)) {
    wr::Refuse("The PCR file is not written: the symmetry modes of phase " + std::to_string(iph) +
               " do not fit the mode tables");
    return;
  }
  const bool magnetic = st::Jbt(iph) == -6;
  const int nv = st::N_vector_modes(iph);
  wr::Line("! Polarisation Vectors of Symmetry Modes for each atom ");
  wr::Put("(A,I4)", {"V_MODES ", nv});
  wr::Line("! Nm  Atm     Irrep               Vx        Vy        Vz         Coeff");
  Mode_Lines(st::Vector_Modes, iph, nv);
  if (magnetic) {
    const int nm = st::N_magnetic_modes(iph);
    wr::Line("! Basis Vectors of Magnetic Symmetry Modes for each atom ");
    wr::Put("(A,I4)", {"M_MODES ", nm});
    wr::Line("! Nm  Atm     Irrep               Mx        My        Mz         Coeff");
    Mode_Lines(st::Magnetic_Modes, iph, nm);
  }
  const int ns = st::N_scalar_modes(iph);
  if (ns > 0) {
    wr::Line("! Basis functions of Occupational Symmetry Modes for each atom ");
    wr::Put("(A,I4)", {"O_MODES ", ns});
    wr::Line("! No  Atm     Irrep          Occ_funct");
    for (int k = 1; k <= ns; ++k) {
      const st::Scalar_Mode_Type& m = st::Scalar_Modes(k, iph);
      wr::Put("(I4,2(2X,A),2X,F10.6)", {m.No, m.Atm, m.Irrep, m.Occ_funct});
    }
  }

  const int n = st::N_amplitudes(iph);
  wr::Line("! Amplitudes of Symmetry Modes  ");
  Selection_Line(iph);
  if (st::Max_Amplitude_Given(iph)) wr::Put("(A,F9.4)", {"Max_Amplitude ", st::Max_Amplitude(iph)});
  for (int p = 1; p <= n; ++p) Amplitude_Line(iph, p, "(A,2F14.6)");

  const int nma = st::N_magnetic_amplitudes(iph);
  if (magnetic) {
    wr::Line("! Amplitudes of Magnetic Symmetry Modes  ");
    wr::Put("(A,I4,4X,I2)", {"MA_MODES ", nma});
    if (st::Max_Magnetic_Amplitude_Given(iph))
      wr::Put("(A,F9.4)", {"Max_Amplitude ", st::Max_Magnetic_Amplitude(iph)});
    for (int k = 1; k <= nma; ++k) Amplitude_Line(iph, n + k, "(A,2F18.6)");
  }
  const int noa = st::N_occupational_amplitudes(iph);
  if (noa > 0) {
    wr::Line("! Amplitudes of Occupational Symmetry Modes ");
    wr::Put("(A,I4)", {"OA_MODES ", noa});
    wr::Line("! No  Atm     Irrep               Occ_funct       ");
    for (int k = 1; k <= noa; ++k) Amplitude_Line(iph, n + nma + k, "(A,2F14.6)");
  }
}

}  // namespace engine::pcr
