/*
 * Splits a CIF or PCR file into phases and reports their number, names and line ranges. The
 * extension of the file name selects the counter, and both counters begin with one shared step
 * that clears the outputs and loads the file. The caller's arrays are not resized, so their
 * extents limit how many phases can be recorded.
 */
#include "quarzel/formats/formats_phase_count.h"

#include <algorithm>

#include "platform/ftext.h"
#include "quarzel/formats/formats_pcr_phase.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::formats {

namespace {

constexpr std::string_view MSG_ROOM = " => Too many phases for the arrays of names and ranges ";

// The number of phases that ranges can hold; without two rows it is 0, and the first phase found
// is then one too many.
int columns(const plat::FArray<int, 2>& ranges) {
  return ranges.extent(1) >= 2 ? static_cast<int>(ranges.extent(2)) : 0;
}

// Clears the outputs and loads the file in lines of `width` characters;
// false (with the error set) when the file gives no line.
bool common_start(std::string_view file_name, int width, int& n_phases,
                  plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges,
                  plat::FArray<std::string, 1>& lines, int& nlines) {
  Clear_Formats_Error();
  n_phases = 0;
  // Blanks each name at its own length instead of emptying it, since the names are fixed-length
  // text.
  for (auto& n : names) n = std::string(n.size(), ' ');
  ranges.fill(0);
  const std::string name(plat::trimmed(file_name));
  nlines = 0;
  strings::Count_File_Lines(name, nlines);
  if (nlines <= 0) {
    Set_Formats_Error("No lines were readen for " + name + " !!");
    return false;
  }
  lines = plat::FArray<std::string, 1>({plat::Bounds{1, nlines}},
                                       std::string(static_cast<std::size_t>(width), ' '));
  strings::Read_File_Lines(name, nlines, lines);
  return true;
}

}  // namespace

void Count_CIF_Phases(std::string_view file_name, int& n_phases,
                      plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges) {
  plat::FArray<std::string, 1> lines;
  int nlines = 0;
  if (!common_start(file_name, 150, n_phases, names, ranges, lines, nlines)) return;
  const int room = std::min(static_cast<int>(names.extent()), columns(ranges));
  for (int i = 1; i <= nlines; ++i) {
    const std::string s = plat::adjustl(lines(i));
    if (plat::is_blank(s) || s[0] == '#') continue;
    const std::string low = strings::Lowercase_Copy(s);
    // The whole first word is compared, so "data_global" is left out but "data_global_2" opens a
    // phase.
    const std::string word = low.substr(0, low.find(' '));
    if (low.substr(0, 5) != "data_" || word == "data_global") continue;
    // Tested before the count goes up, so the phases recorded so far stay within the arrays and
    // remain in place on this error.
    if (n_phases >= room) {
      Set_Formats_Error(MSG_ROOM);
      return;
    }
    ++n_phases;
    ranges(1, n_phases) = i;
    plat::assign(names(n_phases), plat::trimmed(s));
    if (n_phases > 1) ranges(2, n_phases - 1) = i - 1;
  }
  if (n_phases > 0 && ranges(2, n_phases) == 0) ranges(2, n_phases) = nlines;
}

void Count_PCR_Phases(std::string_view file_name, int& n_phases,
                      plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges) {
  plat::FArray<std::string, 1> lines;
  int nlines = 0;
  if (!common_start(file_name, 80, n_phases, names, ranges, lines, nlines)) return;
  const int cols = columns(ranges);
  // Presetting every column to the whole file gives the last phase its end line without a further
  // step.
  for (int k = 1; k <= cols; ++k) {
    ranges(1, k) = 1;
    ranges(2, k) = nlines;
  }
  n_phases = PCR_Declared_Phases(lines, nlines, 80);
  if (n_phases <= 0) {
    n_phases = std::max(n_phases, 0);
    Set_Formats_Error(" No Phase information was found in this PCR file. Please, check it! ");
    return;
  }
  const std::vector<int> starts = PCR_Phase_Starts(lines, nlines, 80, n_phases);
  const int found = static_cast<int>(starts.size());
  // On this error n_phases keeps the declared number, while the names stay blank and the ranges
  // keep their preset.
  if (found < n_phases) {
    Set_Formats_Error(" Locating Phases failed in this PCR. Please, check it!");
    return;
  }
  // Tested before the first name is written, so arrays that are too small receive no phase at all,
  // unlike in the CIF counter.
  if (n_phases > std::min(static_cast<int>(names.extent()), cols)) {
    Set_Formats_Error(MSG_ROOM);
    return;
  }
  for (int k = 1; k <= n_phases; ++k) {
    const int first = starts[static_cast<std::size_t>(k - 1)];
    ranges(1, k) = first;
    if (k > 1) ranges(2, k - 1) = first - 1;
    plat::assign(names(k), plat::trimmed(plat::adjustl(lines(first))));
  }
}

void Count_File_Phases(std::string_view file_name, int& n_phases,
                       plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges) {
  // Cleared here too, because the name checks below can return before a counter runs.
  Clear_Formats_Error();
  n_phases = 0;
  for (auto& n : names) n = std::string(n.size(), ' ');
  ranges.fill(0);
  const std::string_view name = plat::trimmed(file_name);
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // A dot in a directory name does not count: "run.v2/job" has no extension.
  if (dot == std::string_view::npos || dot < base) {
    Set_Formats_Error("No extension was found in the name of the file!");
    return;
  }
  // Takes at most three characters, so "job.cifx" is read as a CIF file.
  const std::string ext = strings::Uppercase_Copy(name.substr(dot + 1, 3));
  if (ext == "CIF") Count_CIF_Phases(file_name, n_phases, names, ranges);
  else if (ext == "PCR") Count_PCR_Phases(file_name, n_phases, names, ranges);
  else Set_Formats_Error("Extension for this file not valid!");
}

}  // namespace quarzel::formats
