// The magnetic-phase block of a QRL file ("mag_structure" to "end_mag"):
// model name, lattice, propagation vectors, operators with their magnetic
// operators or basis functions, a Shubnikov symbol, magnetic domains, an
// applied field and the magnetic atoms with their Fourier coefficients,
// basis-function coefficients and local susceptibilities.
#pragma once

#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/magnetic/magnetic_structure.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::magnetic {

// Reads the block found in lines first..last of file (0 stands for the
// first and for the last line of the file); on return first and last hold
// the "mag_structure" and "end_mag" lines.  shubnikov, when given, receives
// the group of the "shubnikov" line (its absence is an error); domains the
// domains of the "magdom" lines; cell is needed for spherical components.
// Clears the magnetic error state on entry and sets it on failure.
void Read_QRL_Magnetic_Phase(const formats::File_Lines_Type& file, int& first, int& last,
                             Magnetic_Symmetry_Type& mag, atoms::Magnetic_Atom_List_Type& atoms,
                             Shubnikov_Group_Type* shubnikov = nullptr, Magnetic_Domain_Type* domains = nullptr,
                             const cell::Cell_Type* cell = nullptr);

}  // namespace quarzel::magnetic
