// The structure-drawing file ".sch" of a phase: title, cell, symmetry and
// atoms in one of two keyword layouts chosen by the phase's Jvi (1 or 2).
#pragma once

#include <string>

namespace engine::output {

void Write_Sch_File(int phase);

// The five-character atom name of the second layout: element, a blank and
// number, from the first four characters of the label.
std::string Sch_Atom_Name(const std::string& label);

}  // namespace engine::output
