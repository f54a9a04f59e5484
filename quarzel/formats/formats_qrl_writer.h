// Writing a crystal structure as a QRL text: a title, the cell, the space
// group and one "Atom" line per atom (with its anisotropic line), or, for a
// molecular crystal, the free atoms followed by one "MOLEX" block per
// molecule.  Comment lines beginning with "!" name the columns.  The records
// go to a unit that the caller has opened; nothing is opened, rewound or
// closed, nothing of the inputs changes and nothing is reported.  Where the
// unit is optional, its absence means the standard output (unit 6).
//
// Values with a standard deviation are written as "value(deviation)" texts,
// of which the cell keeps the first 16 characters and the atom lines 14.
// The atom lines are laid out by the longest label (at least 4 characters):
// the label right-aligned in one column more than that length.
#pragma once

#include <optional>
#include <string_view>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/molecules/molecule_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

// Header records ("TITLE" only with a title), then the atom section with
// the cell.
void Write_QRL(int unit, const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
               const atoms::Atom_List_Type& atoms,
               std::optional<std::string_view> title = std::nullopt);
// Header records from the crystal's cell and group, then its content.
void Write_QRL(int unit, const molecules::Molecular_Crystal_Type& crystal,
               std::optional<std::string_view> title = std::nullopt);

// The atom section: "!  No atoms ..." for a list without atoms.  "U_ij" and
// "beta" atoms get their anisotropic line and, with a cell, the same terms
// converted to the other convention on a comment line; "b_ij" atoms get none.
void Write_QRL_Atom_List(const atoms::Atom_List_Type& atoms, std::optional<int> unit = std::nullopt,
                         const cell::Cell_Type* cell = nullptr);
// The atom section of the crystal's free atoms, with the crystal's cell.
void Write_QRL_Free_Atoms(const molecules::Molecular_Crystal_Type& crystal,
                          std::optional<int> unit = std::nullopt);
// The free atoms (nothing when there are none), then every molecule as a
// "MOLEX" block: centre, angles, angle kind and thermal letters, their
// refinement codes as integers, and one line per atom (label, species,
// coordinates in the molecule's own description, N1 N2 N3, Biso, Occ).
void Write_QRL_Crystal_Content(const molecules::Molecular_Crystal_Type& crystal,
                               std::optional<int> unit = std::nullopt);

}  // namespace quarzel::formats
