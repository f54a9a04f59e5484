// An atom list as a text listing (positions, displacement tensors in the
// three conventions, principal axes of the displacement ellipsoids) and as
// unformatted records: one record with the count, then one record of 599
// bytes per atom.
#pragma once

#include <optional>

#include "quarzel/atoms/atom_types.h"

namespace quarzel::atoms {

inline constexpr int ATOM_RECORD_BYTES = 599;

// mode 0 (default): label, symbol, position, Biso, occupancy, multiplicity;
// mode 1 adds moment, charge and the active mark; any other mode lists only
// the tensors.  Standard output when no channel is given; the conversions
// that need a cell and the principal axes only with a cell.
void Print_Atom_List(const Atom_List_Type& atoms, std::optional<int> mode = std::nullopt,
                     std::optional<int> channel = std::nullopt,
                     const cell::Cell_Type* cell = nullptr);

// The count record, then (for a positive count) one record per atom.
void Save_Atom_List_Binary(const Atom_List_Type& atoms, int channel);

// Reads the records of Save_Atom_List_Binary.  success false when a read or
// the allocation fails, and when the count read is negative or larger than
// the rest of the file can hold (then also the error state is set, the count
// becomes 0 and the array is released).  A count of 0 leaves the array alone.
void Read_Atom_List_Binary(Atom_List_Type& atoms, int channel, bool& success);

}  // namespace quarzel::atoms
