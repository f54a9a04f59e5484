// Reading molecules from "MOLE"/"MOLEX" blocks, in an open text file or in
// lines held in memory, and free atoms of a molecular crystal from an "ATOM"
// block.  Each reader clears the molecule module's error state on entry and
// sets it on a failure; the caller tests Error_Flag after the call.
#pragma once

#include <string>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/molecules/molecule_types.h"

namespace quarzel::molecules {

// Reads the next molecule block from unit, from its current position on
// (lines before the header are skipped); the unit is left after the last
// line taken.  molecule is reset on entry.
void Read_Molecule_From_Unit(int unit, Molecule_Type& molecule);

// Reads one molecule block from lines n_ini to n_end of lines (its first
// element counting as line 1; the range is cut to the array).  On return
// n_ini is the last line taken: the block's last line after a success.
// A Z-matrix torsion is kept as written.
void Read_Molecule_From_Lines(const plat::FArray<std::string, 1>& lines, int& n_ini, int n_end,
                              Molecule_Type& molecule);

// Reads the "ATOM n" count line and the n free-atom lines that follow (each
// with its refinement-code line when it carries "VARY") into atoms(1..n),
// changing only the fields read.  A count below 1 ends the reading at once;
// a count beyond the size of atoms is an error.
void Read_Free_Atoms(int unit, plat::FArray<atoms::Atom_Type, 1>& atoms, int& count);

}  // namespace quarzel::molecules
