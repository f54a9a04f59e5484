// Readable listings of a magnetic structure (its symmetry, the magnetic
// atoms of the asymmetric unit and of the primitive cell with their Fourier
// coefficients or induced moments, the magnetic domains), of a Shubnikov
// group given by its symbol, and of the group of a propagation vector.
#pragma once

#include <optional>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_structure.h"
#include "quarzel/magnetic/propagation_vectors.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::magnetic {

// The moments under an applied field are listed only when cell is given.
void Write_Magnetic_Structure(int unit, const Magnetic_Symmetry_Type& mag, const atoms::Magnetic_Atom_List_Type& atoms,
                              const Magnetic_Domain_Type* domains = nullptr, const cell::Cell_Type* cell = nullptr);

// The listings below go to the standard output when no unit is given.
void Write_Group_Info(const Shubnikov_Group_Type& group, std::optional<int> unit = std::nullopt);
void Write_K_Group_Info(const K_Group_Type& group, std::optional<int> unit = std::nullopt);

}  // namespace quarzel::magnetic
