// Group closure: a list of generators closed into the reduced operator list
// of its space group, with its lattice centring, centre of symmetry, crystal
// system and Bravais code; the same description of an explicit operator list
// taken as it stands; and the crystal system of a list of rotations.
//
// Operators travel as two parallel arrays: rotations rot(3, 3, capacity),
// slice k the rotation of operator k, and translations tr(3, capacity),
// column k in fractions of the cell edges.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

// Largest reduced operator list of a space group.
inline constexpr int MAX_REDUCED_OPS = 24;

// Crystal system (1 triclinic .. 7 cubic) and its letter ("a", "m", "o",
// "t", "h", "c") from the kinds of rotation among rot(:, :, 1..n).  An
// unknown rotation sets " Axes rotation wrong" and leaves both outputs.
void Crystal_System_Of_Ops(int n, const plat::FArray<int, 3>& rot, int& crystal_system,
                           std::string& letter);
// The same for operator texts (rotations only).
void Crystal_System_Of_Op_Texts(int n, const plat::FArray<std::string, 1>& texts,
                                int& crystal_system, std::string& letter);

// Closes the n generators of rot/tr.  On return n is the number of reduced
// operators (one per coset of the lattice translations and, in a centric
// group, of the inversion; the identity first; in a centric group the
// proper rotations) and rot/tr hold them.  generators is the number of
// generators left after dropping repeats, pure translations and inversions.
// The lattice found is set as the module's Lattice_Centring_State; when
// both num_centring and centring are given they receive the centring
// vectors without the zero vector (centring 3 x num_centring, reallocated).
void Group_From_Generators(int& crystal_system, int& centre_code, int& lattice_index, int& n,
                           plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr,
                           std::string& bravais, FVec<float, 3>& centre, int& generators,
                           std::string& lattice_letter, int* num_centring = nullptr,
                           plat::FArray<float, 2>* centring = nullptr);

// Describes the n operators of rot/tr as they stand.  A non-blank lattice
// text gives P, or Z with the pure translations of the list; a blank or
// absent one names the lattice from those translations.
void Lattice_Of_Operators(int& crystal_system, int& centre_code, int& lattice_index, int n,
                          const plat::FArray<int, 3>& rot, const plat::FArray<float, 2>& tr,
                          std::string& bravais, FVec<float, 3>& centre, std::string& lattice_letter,
                          std::string_view lattice_text = {});
// Lattice_Of_Operators with the lattice text "Z".
void Lattice_Of_Operators_Fixed(int& crystal_system, int& centre_code, int& lattice_index, int n,
                                const plat::FArray<int, 3>& rot, const plat::FArray<float, 2>& tr,
                                std::string& bravais, FVec<float, 3>& centre,
                                std::string& lattice_letter);

}  // namespace quarzel::symmetry
