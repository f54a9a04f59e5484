// Reference atoms, standard orientation and Z-matrix connectivity of a
// molecule.  A routine given an output molecule leaves its input unchanged;
// without one it rewrites the input.  Failures set the molecule module's
// Error_Flag and Error_Message.
#pragma once

#include <optional>

#include "quarzel/molecules/molecule_types.h"

namespace quarzel::molecules {

// Reorders the atoms to origin, X-axis and XY-plane atom (defaults 1, 2, 3),
// then the others in their old order; every per-atom array travels with its
// atom.  With Connectivity_Valid the references are renumbered to name the
// same atoms, and the flag is cleared when the new order breaks the rule
// that every reference names an earlier atom.  Clears the error state on
// entry; new_molecule, when given, is reset on entry.
void Fix_Reference(Molecule_Type& molecule, Molecule_Type* new_molecule = nullptr,
                   std::optional<int> n_origin = std::nullopt,
                   std::optional<int> n_x_axis = std::nullopt,
                   std::optional<int> n_xy_plane = std::nullopt);

// Moves a molecule taken as Cartesian rigidly so that the origin atom lies at
// (0, 0, 0), the X-axis atom on +x and the XY-plane atom in the xy plane with
// y >= 0; the three become atoms 1, 2 and 3.  axes_matrix(i, j) is component
// i of new axis j in the old axes.  One or two atoms, or a collinear XY-plane
// atom, get a fixed perpendicular axis; an X-axis atom on the origin atom is
// an error.
void Fix_Orient_Cartesian(Molecule_Type& molecule, Molecule_Type* new_molecule = nullptr,
                          std::optional<int> n_origin = std::nullopt,
                          std::optional<int> n_x_axis = std::nullopt,
                          std::optional<int> n_xy_plane = std::nullopt,
                          FMat<float, 3>* axes_matrix = nullptr);

// Z-matrix references N1, N2, N3 of every atom of a Cartesian molecule from
// the bonds between atoms dmin to dmax apart (defaults 0.6 and 3.0; two
// hydrogens never bond), renumbering the atoms once in bond order when an
// atom has no bonded atom before it.  Only sets the error state.
void Connectivity(Molecule_Type& molecule, std::optional<float> dmin = std::nullopt,
                  std::optional<float> dmax = std::nullopt);

}  // namespace quarzel::molecules
