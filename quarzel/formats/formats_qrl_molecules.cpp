#include "quarzel/formats/formats_qrl_molecules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/formats/formats_qrl.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/molecules/molecule_io.h"

namespace quarzel::formats {

// The helpers of this file, apart from those of the sources compiled with it.
namespace formats_qrl_molecules {
namespace {

using Lines = plat::FArray<std::string, 1>;

// Line i left-adjusted and upper-cased, as the block lines are recognised.
std::string key_line(const Lines& lines, int i) {
  return strings::Uppercase_Copy(plat::adjustl(plat::fixed(lines(i), STRUCTURE_LINE_LENGTH)));
}

bool starts(std::string_view s, std::string_view key) { return s.substr(0, key.size()) == key; }

// A molecule starts on a line that begins with "MOLE" once left-adjusted:
// the rule of the molecule reader, so that every block counted is found.
bool molecule_start(const Lines& lines, int i) { return starts(key_line(lines, i), "MOLE"); }

// The range first..last of the phase: the phases begin at the "phase_"
// lines (at most 21 of them recorded), and a phase number outside 1 to 20
// gives the last line alone.
void phase_range(const Lines& lines, int nlines, int phase, int& first, int& last) {
  plat::FArray<int, 1> start(MAX_QRL_PHASES + 1);
  start.fill(nlines);
  start(1) = 1;
  for (int i = 1, k = 0; i <= nlines && k < MAX_QRL_PHASES + 1; ++i) {
    const std::string s = strings::Lowercase_Copy(
        plat::adjustl(plat::fixed(lines(i), STRUCTURE_LINE_LENGTH)));
    if (starts(s, "phase_")) start(++k) = i;
  }
  first = last = nlines;
  if (phase >= 1 && phase <= MAX_QRL_PHASES) {
    first = start(phase);
    last = start(phase + 1);
  }
}

// Places the molecule by the three points of an "XYZ_FRAME" line (already
// left-adjusted).  A line without nine finite numbers, or points that span
// no frame, leave the molecule as it is.
void place_by_frame(const std::string& line, const plat::FMat<float, 3>& cr_orth,
                    molecules::Molecule_Type& molecule) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  float p[9];
  std::fill(p, p + 9, nan);
  const std::string_view rest = std::string_view(line).substr(std::min<std::size_t>(9, line.size()));
  if (plat::fio::read_list_text(rest, {&p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7],
                                       &p[8]}) != 0)
    return;
  for (float v : p)
    if (!std::isfinite(v)) return;
  const plat::FVec<float, 3> p1{p[0], p[1], p[2]}, p2{p[3], p[4], p[5]}, p3{p[6], p[7], p[8]};
  float phi = nan, theta = nan, chi = nan;
  plat::FMat<float, 3> frame{};
  geometry::Euler_Angles_Of_Frame(p1, p2, p3, cr_orth, phi, theta, chi, &frame, "D");
  if (!std::isfinite(phi) || !std::isfinite(theta) || !std::isfinite(chi)) return;

  molecule.Orientation = plat::FVec<float, 3>{phi, theta, chi};
  molecule.Centre = p3;
  molecules::Euler_Rotation_Matrix(molecule.Angles_Type, phi, theta, chi, molecule.Euler_Matrix);
  molecule.In_Crystal = true;
  molecule.Euler_Computed = true;
}

}  // namespace
}  // namespace formats_qrl_molecules

void Read_QRL_Molecules(const formats_qrl_molecules::Lines& lines, int nlines, molecules::Molecular_Crystal_Type& crystal,
                        std::optional<int> phase) {
  nlines = std::max(0, std::min(nlines, static_cast<int>(lines.extent())));
  if (nlines == 0 || lines.lbound() != 1) return;
  int first = 1, last = nlines;
  formats_qrl_molecules::phase_range(lines, nlines, phase.value_or(1), first, last);

  int count = 0;
  for (int i = first; i <= last; ++i)
    if (formats_qrl_molecules::molecule_start(lines, i)) ++count;
  if (count == 0) return;

  crystal.Molecules.clear();
  crystal.N_Mol = count;
  crystal.Molecules.reshape({plat::Bounds{1, count}});

  int i = first;
  for (int k = 1; k <= count; ++k) {
    molecules::Molecule_Type& molecule = crystal.Molecules(k);
    bool found = false;
    for (int j = i; j <= last && !found; ++j) found = formats_qrl_molecules::molecule_start(lines, j);
    if (found) {
      molecules::Read_Molecule_From_Lines(lines, i, last, molecule);
      Error_Flag = molecules::Error_Flag;
      Error_Message = plat::fixed(molecules::Error_Message, 150);
      if (Error_Flag) {
        crystal.N_Mol = k - 1;
        return;
      }
    }
    // An "XYZ_FRAME" line before the next block places this molecule.
    for (; i <= last; ++i) {
      const std::string s = formats_qrl_molecules::key_line(lines, i);
      if (formats_qrl_molecules::starts(s, "XYZ_FRAME")) {
        formats_qrl_molecules::place_by_frame(s, crystal.Cell.Cr_Orth_cel, molecule);
        ++i;
        break;
      }
      if (formats_qrl_molecules::starts(s, "MOLE")) break;
    }
  }
}

}  // namespace quarzel::formats
