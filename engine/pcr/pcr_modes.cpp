// Symmetry-mode block of a phase described by modes: the polarisation
// vectors of its displacement modes, the basis vectors of its magnetic
// modes, the basis functions of its occupational modes, and the mode
// amplitudes, which become further parameters of the phase.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_text.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
using namespace detail;

namespace {

constexpr int MAX_AMPLITUDES = st::PHASE_PARAM_SLOTS - st::PHASE_FIXED_SLOTS;  // 1703
constexpr int AMPLITUDE_LINE_VALUES = 100;  // values after the count on the A_MODES line
constexpr float DEFAULT_MAX_AMPLITUDE = 2.0f;

std::string N6(int n) { return Int_Field(n, 6); }

// Appends a line to the report of a line reader that failed.
void Append_Error(const std::string& text) { qs::Append_Input_Error_Line(text); }

// A count line "8i": a word and a count.
bool Count_Line(int& count) {
  std::string word = plat::blank(8);
  return Data_Line("8i", {&word, &count});
}

bool Negative_Count(int count, const char* what) {
  if (count >= 0) return false;
  Set_Error({std::string(" Number of ") + what + " below ZERO ! "});
  return true;
}

void Allocation_Problem(const char* counts) {
  Set_Error({" Allocation problem: The first phase must have the highest number of modes! ",
             std::string(" Change the order of phases in order to have ") + counts +
                 "(Phase-1) > " + counts + "(Phase-n) "});
}

// Sizes the mode table for the job when phase 1 is read; a later phase may
// not have more modes than the phase before it.
template <typename T>
bool Size_Table(plat::FArray<T, 2>& table, const st::Phase_Table<int>& count, int iph,
                const char* name) {
  if (iph == 1) {
    table.resize(count(1), std::max(st::Nph, 1));
    return true;
  }
  if (count(iph) > count(iph - 1) || !table.allocated() || count(iph) > table.extent(1) ||
      iph > table.extent(2)) {
    Allocation_Problem(name);
    return false;
  }
  return true;
}

// A mode line "i6cffff": number, atom label, representation, vector and
// coefficient.
bool Vector_Mode_Line(st::Vector_Mode_Type& mode) {
  std::string atm = plat::blank(6), irrep = plat::blank(12);
  if (!Data_Line("i6cffff",
                 {&mode.Nm, &atm, &irrep, &mode.V(1), &mode.V(2), &mode.V(3), &mode.Coeff}))
    return false;
  mode.Atm = plat::fixed(atm, 6);
  mode.Irrep = plat::fixed(irrep, 12);
  return true;
}

// Reads lines whole, without echo, until one that does not begin with "!"
// after left adjustment; false at the end of the file.
bool Next_Direct_Line(std::string& line) {
  for (;;) {
    if (!Read_Whole_Line(line)) return false;
    line = plat::adjustl(line);
    if (line[0] != '!') return true;
  }
}

// The optional limit line "Max_Amplitude value" after a count of amplitudes;
// a line without the keyword is put back.
void Limit_Line(float& limit, bool& given) {
  std::string line;
  given = false;
  if (!Read_Whole_Line(line)) return;
  const std::string low = qs::Lowercase_Copy(plat::fixed(line, 80));
  const int k = plat::index_of(low, "max_amplitude");
  if (k == 0) {
    Put_Back();
    return;
  }
  if (!Number_After(low, k + 12, limit)) limit = DEFAULT_MAX_AMPLITUDE;
  given = true;
}

// Amplitude lines "eff" j = 1..n at name index offset + j; refined: set when
// some amplitude has a value and a code word above 0.001 in magnitude.
bool Amplitude_Lines(int iph, int n, int offset, const char* question, bool* refined) {
  for (int j = 1; j <= n; ++j) {
    std::string name = plat::blank(st::FURTH_PARAM_NAME_LENGTH);
    float value = 0.0f, code = 0.0f;
    if (!Data_Line("eff", {&name, &value, &code})) {
      Append_Error(std::string(question) + N6(j));
      return false;
    }
    const int slot = st::PHASE_FIXED_SLOTS + offset + j;
    if (slot > st::PHASE_PARAM_SLOTS) {
      Set_Error({" Too many amplitudes ! Maximum number: " + N6(MAX_AMPLITUDES)});
      return false;
    }
    st::Furth_Name(iph, offset + j) = plat::fixed(name, st::FURTH_PARAM_NAME_LENGTH);
    st::Phase_Param(iph, slot, 1) = value;
    st::Phase_Param_Mult(iph, slot, 1) = code;
    if (refined && std::fabs(value) > 0.001f && std::fabs(code) > 0.001f) *refined = true;
  }
  return true;
}

// The flags of the displacement amplitudes from the A_MODES line: the count
// n and the values after it.  False, with an error, for an amplitude number
// outside 1..n.
bool Set_Amplitude_Flags(int iph, int n, const std::vector<int>& values) {
  auto flag = [iph](int k) -> int& { return st::Amplitude_Flags(k, iph); };
  const int all = st::MAX_DISPLACEMENT_AMPLITUDES;
  for (int k = 1; k <= all; ++k) flag(k) = 0;
  const int read = std::min(n, AMPLITUDE_LINE_VALUES);
  bool any = false;
  for (int k = 1; k <= read; ++k) {
    flag(k) = values[static_cast<std::size_t>(k - 1)];
    any = any || flag(k) != 0;
  }
  if (!any) flag(1) = -3;
  const int v = flag(1);
  if (std::abs(v) <= 2) return true;
  if (v == n) {
    for (int k = 1; k <= n; ++k) flag(k) = 1;
  } else if (v == -n) {
    for (int k = 1; k <= all; ++k) flag(k) = 0;
  } else if (v == -3) {
    for (int k = 1; k <= all; ++k) flag(k) = -1;
  } else {
    for (int k = 1; k <= n; ++k) flag(k) = -1;
    // v > 0: the amplitudes named after it are refined (positive) or fixed
    // (negative); numbers beyond the line are zeros.
    for (int p = 1; v > 0 && p <= v && p < AMPLITUDE_LINE_VALUES; ++p) {
      const int m = values[static_cast<std::size_t>(p)];
      if (m == 0) continue;
      if (std::abs(m) > n) {
        Set_Error({" Wrong amplitude number in the A_MODES line: " + N6(m) +
                   " Number of amplitudes: " + N6(n)});
        return false;
      }
      flag(std::abs(m)) = m > 0 ? 1 : 0;
    }
  }
  return true;
}

}  // namespace

void Read_PCR_Modes(int iph) {
  st::Modes_Present = true;
  const bool magnetic = st::Jbt(iph) == -6;

  // Displacement modes.
  if (!Count_Line(st::N_vector_modes(iph))) return;
  if (st::N_vector_modes(iph) < 1) {
    Set_Error({" Number of vector modes equal to ZERO ! "});
    return;
  }
  if (!Size_Table(st::Vector_Modes, st::N_vector_modes, iph, "N_vector_modes")) return;
  for (int k = 1; k <= st::N_vector_modes(iph); ++k)
    if (!Vector_Mode_Line(st::Vector_Modes(k, iph))) {
      Append_Error(" Is the number of given polarisation vectors correct? Reading pol.vec. # " +
                   N6(k));
      return;
    }

  // Magnetic modes.
  if (magnetic) {
    if (!Count_Line(st::N_magnetic_modes(iph))) return;
    if (Negative_Count(st::N_magnetic_modes(iph), "magnetic modes")) return;
    if (!Size_Table(st::Magnetic_Modes, st::N_magnetic_modes, iph, "N_vector_modes")) return;
    for (int k = 1; k <= st::N_magnetic_modes(iph); ++k)
      if (!Vector_Mode_Line(st::Magnetic_Modes(k, iph))) {
        Append_Error(
            " Is the number of given magnetic polarisation vectors correct? Reading mag.vec. # " +
            N6(k));
        return;
      }
  }

  // Occupational modes, when the O_MODES line is there.
  std::string line;
  if (Next_Direct_Line(line)) {
    if (plat::index_of(line, "O_MODES") > 0) {
      if (!Number_After(line, 7, st::N_scalar_modes(iph))) {
        Set_Error({" Error reading he number of scalar modes" + N6(st::N_scalar_modes(iph))});
        return;
      }
      if (Negative_Count(st::N_scalar_modes(iph), "scalar modes")) return;
    } else {
      st::N_scalar_modes(iph) = 0;
      Put_Back();
    }
  } else {
    st::N_scalar_modes(iph) = 0;
  }
  if (st::N_scalar_modes(iph) > 0) {
    if (!Size_Table(st::Scalar_Modes, st::N_scalar_modes, iph, "N_scalar_modes")) return;
    for (int k = 1; k <= st::N_scalar_modes(iph); ++k) {
      auto& mode = st::Scalar_Modes(k, iph);
      std::string atm = plat::blank(6), irrep = plat::blank(12);
      if (!Data_Line("i6cf", {&mode.No, &atm, &irrep, &mode.Occ_funct})) {
        Append_Error(" Is the number of given scalar modes correct? Reading scalar mode: # " +
                     N6(k));
        return;
      }
      mode.Atm = plat::fixed(atm, 6);
      mode.Irrep = plat::fixed(irrep, 12);
    }
  }

  // Displacement amplitudes with their flags.
  int& n = st::N_amplitudes(iph);
  std::vector<int> values(AMPLITUDE_LINE_VALUES, 0);
  {
    std::string word = plat::blank(8);
    std::vector<plat::fio::InItem> items{&word, &n};
    for (int& v : values) items.emplace_back(&v);
    if (!Data_Line("8" + std::string(AMPLITUDE_LINE_VALUES + 1, 'i'),
                   plat::fio::InList(items.data(), items.size())))
      return;
  }
  if (Negative_Count(n, "amplitudes")) return;
  if (n > st::MAX_DISPLACEMENT_AMPLITUDES) {
    Set_Error({" Too many displacement amplitudes ! Maximum number: " +
               N6(st::MAX_DISPLACEMENT_AMPLITUDES)});
    return;
  }
  if (!Set_Amplitude_Flags(iph, n, values)) return;
  st::Furth(iph) = n;
  Limit_Line(st::Max_Amplitude(iph), st::Max_Amplitude_Given(iph));
  if (!Amplitude_Lines(iph, n, 0,
                       " Is the number of given amplitudes correct? Reading amplitude # ", nullptr))
    return;
  st::Phase_Last_Slot(iph) = st::PHASE_FIXED_SLOTS + n;

  // Magnetic amplitudes.
  if (magnetic) {
    int& m = st::N_magnetic_amplitudes(iph);
    if (!Count_Line(m)) return;
    if (Negative_Count(m, "magnetic amplitudes")) return;
    st::Furth(iph) += m;
    Limit_Line(st::Max_Magnetic_Amplitude(iph), st::Max_Magnetic_Amplitude_Given(iph));
    st::Magnetic_Amplitudes_Refined(iph) = false;
    if (!Amplitude_Lines(
            iph, m, n, " Is the number of given magnetic amplitudes correct? Reading amplitude # ",
            &st::Magnetic_Amplitudes_Refined(iph)))
      return;
    st::Phase_Last_Slot(iph) = st::PHASE_FIXED_SLOTS + st::Furth(iph);
  }

  // Occupational amplitudes.
  if (st::N_scalar_modes(iph) < 1) return;
  if (!Next_Direct_Line(line)) return;
  if (plat::index_of(line, "OA_MODES") == 0) {
    // Not an amplitude block: the line belongs to the next reader.
    Put_Back();
    return;
  }
  int& o = st::N_occupational_amplitudes(iph);
  if (!Number_After(line, 8, o)) {
    Set_Error({" Error reading he number of Amplitudes for scalar modes" + N6(o)});
    return;
  }
  if (Negative_Count(o, "occupational amplitudes")) return;
  st::Furth(iph) += o;
  st::Occupational_Amplitudes_Refined(iph) = false;
  if (!Amplitude_Lines(
          iph, o, n + st::N_magnetic_amplitudes(iph),
          " Is the number of given occupational amplitudes correct? Reading amplitude # ",
          &st::Occupational_Amplitudes_Refined(iph)))
    return;
  st::Phase_Last_Slot(iph) = st::PHASE_FIXED_SLOTS + st::Furth(iph);
}

}  // namespace engine::pcr
