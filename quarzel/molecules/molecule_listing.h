// Listings of a molecule, of a table of free atoms and of a molecular
// crystal on an output channel (standard output when absent).  They only
// write lines: nothing is changed and no error is reported.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/molecules/molecule_types.h"

namespace quarzel::molecules {

// Name, description, position, orientation and tensors with their codes
// (molecules in a crystal), the atom table, the geometric centre of
// Cartesian and fractional molecules and the Euler matrix.
void Write_Molecule(const Molecule_Type& molecule, std::optional<int> unit = std::nullopt);

// The table of atoms(1..n): label, symbol, x, y, z, occupancy and Biso.
void Write_Free_Atoms(const plat::FArray<atoms::Atom_Type, 1>& atoms, int n,
                      std::optional<int> unit = std::nullopt);

// Title, cell and space-group reports, the free atoms and every molecule.
void Write_Molecular_Crystal(const Molecular_Crystal_Type& crystal,
                             std::optional<int> unit = std::nullopt);

}  // namespace quarzel::molecules
