// Number, names and line ranges of the phases of a CIF or PCR file, read
// from the file by name.  ranges(1, k) and ranges(2, k) are the first and
// last lines of phase k.  Each routine clears the module error state on
// entry; names and ranges too small for the phases found is an error.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/formats/formats_state.h"

namespace quarzel::formats {

// By the extension of the file part of the name: "CIF" or "PCR" in any case.
void Count_File_Phases(std::string_view file_name, int& n_phases,
                       plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges);

// A "data_" line (any case; not "data_global") opens a phase named by the
// line.  Columns beyond the last phase hold 0 and 0.
void Count_CIF_Phases(std::string_view file_name, int& n_phases,
                      plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges);

// The declared phases, each from its name line after "Data for PHASE" to the
// line before the next one.  Columns beyond the last phase hold 1 and the
// number of lines.
void Count_PCR_Phases(std::string_view file_name, int& n_phases,
                      plat::FArray<std::string, 1>& names, plat::FArray<int, 2>& ranges);

}  // namespace quarzel::formats
