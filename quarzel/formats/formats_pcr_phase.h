// One phase of a PCR file held in memory: cell, space group and atoms found
// by the markers that the PCR layout writes in its comment lines and at the
// ends of value lines.  The phases of a file, and the number of phases it
// declares, are located by the same rules for the phase-counting routines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

// Declared number of phases of lines(1..nlines), each examined in its first
// `width` characters: with an "NPATT " line the first number of the line
// after "!Nph", else the third number of the first value line from line 2
// holding more than three numbers; 0 when none is found.
int PCR_Declared_Phases(const plat::FArray<std::string, 1>& lines, int nlines, int width);

// First lines of the phases (the line after each "Data for PHASE" that does
// not begin with "!"), at most `declared` of them.
std::vector<int> PCR_Phase_Starts(const plat::FArray<std::string, 1>& lines, int nlines, int width,
                                  int declared);

// Reads phase `phase` (1 when absent).  The cell is replaced only when its
// "alpha ... gamma" marker and value line are found; the atoms are those of
// the "!Atom ... Typ" lines, as many as "!Nat" declares and the phase holds
// (the form-factor and SASH lines of an atom with N_t 4 or 5 go with it).
// A phase number beyond the phases found reads the last line alone.
void Read_PCR_Phase(const plat::FArray<std::string, 1>& lines, int nlines, cell::Cell_Type& cell,
                    symmetry::Space_Group_Type& group, atoms::Atom_List_Type& atoms,
                    std::optional<std::string_view> frame = std::nullopt,
                    std::optional<int> phase = std::nullopt);

}  // namespace quarzel::formats
