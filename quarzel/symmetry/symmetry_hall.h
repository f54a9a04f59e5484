// Hall symbols: the interpreter that reads a Hall symbol ("-P 2ybc",
// "P 61 2 (0 0 -1)") into the reduced operator list of its group, the
// conventional lattice set from a lattice letter, and the table of the
// rotations that the notation names.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

// One named rotation: its order, its axis mark ('x', 'y', 'z', '\'', '"'
// or '*') and, for the face-diagonal axes, the principal axis letter.
struct Hall_Axis_Type {
  int Order;
  char Axis;
  char Principal;  // blank unless Axis is a prime or double prime
  FMat<int, 3> Rot;
};
extern const std::array<Hall_Axis_Type, 19> Hall_Axis_Matrices;

// Reads the first 16 characters of symbol.  Outputs: crystal system (1-7),
// centre code (1 acentric, 2 centre at the origin, 0 centre elsewhere, at
// centre), lattice index 1-7 of "PABCIRF", the reduced operators (count,
// rot(3,3,k), tr(3,k)), the Bravais symbol ("mP") and the number of matrix
// terms read.  Leaves the symbol's lattice in Lattice_Centring_State.
// Failures set the module error state, some with a blank message.
void Generators_From_Hall(int& crystal_system, int& centre_code, int& lattice_index, int& nops,
                          plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr, std::string& bravais,
                          FVec<float, 3>& centre, int& terms, std::string_view symbol);

// Sets Lattice_Centring_State from a conventional lattice letter (P, A, B,
// C, I, R, F in either case); Z has no vectors here and fails.
void Set_Conventional_Lattice(std::string_view symbol);

}  // namespace quarzel::symmetry
