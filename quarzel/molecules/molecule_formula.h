// Atom lists of molecules and molecular crystals, and the chemical formulas
// and formula weights of atom lists, molecules and molecular crystals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarzel/atoms/atom_types.h"
#include "quarzel/molecules/molecule_types.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::molecules {

// The atoms of a molecule as an atom list (emptied first, whatever the
// outcome), their coordinates in the description named by the first
// non-blank character of letter: "C", "F", "S" or "Z" (absent: "F"; any
// other character, lower case included, converts nothing).  A conversion
// that needs the cell fails without one with "You need the Cell_Type on this
// routine"; a failing conversion leaves the list empty with its message.
// Each atom takes its label, species (and the chemical symbol of it),
// coordinates, occupancy and Biso with their codes, multiplicity 1.  The
// error state is cleared before the conversion, whose outcome is tested; a
// molecule without atoms gives an empty list and no error.
void Molecule_To_Atom_List(const Molecule_Type& molecule, atoms::Atom_List_Type& list,
                           std::optional<std::string_view> letter = std::nullopt,
                           const cell::Cell_Type* cell = nullptr);

// One atom list of a molecular crystal: its free atoms, then the atoms of
// each molecule placed in the crystal, in fractional coordinates of the
// crystal's cell.  Molecules not placed are left out.  When a molecule
// cannot be converted the filling stops there with its error; the places
// after it keep the atom defaults.
void Molecular_Crystal_To_Atom_List(const Molecular_Crystal_Type& crystal,
                                    atoms::Atom_List_Type& list);

// Chemical formula, each element of the chemical table once in the table's
// order followed by its count ("H6C2"), written into formula at its length;
// weight, when given, the formula weight.  Symbols are compared in capitals;
// symbols that name no element are passed over, and a source without
// countable atoms gives a blank formula and weight 0.  The chemical table is
// filled for the count and released afterwards.
//   Atom_List_Formula: the Chemical_Symbol of every atom.
//   Molecule_Formula: the element symbol of every atom's species ("Fe3+"
//     counts as Fe).
//   Molecular_Crystal_Formula: the Chemical_Symbol of the free atoms, then
//     the first two characters of the species of the atoms of every
//     molecule, placed or not.
void Atom_List_Formula(const atoms::Atom_List_Type& list, std::string& formula,
                       float* weight = nullptr);
void Molecule_Formula(const Molecule_Type& molecule, std::string& formula,
                      float* weight = nullptr);
void Molecular_Crystal_Formula(const Molecular_Crystal_Type& crystal, std::string& formula,
                               float* weight = nullptr);

}  // namespace quarzel::molecules
