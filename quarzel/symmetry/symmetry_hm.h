// Hermann-Mauguin symbols: the interpreter that reads a symbol such as
// "P 21/c", "P n a 21" or "F d -3 m" into the crystal system, lattice,
// centre and complete reduced operator list of its group, and the grammar
// check of a symbol's symmetry directions.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

// Symmetry directions of a symbol: row k holds the first four characters of
// field k.
using HM_Grid = std::array<std::array<char, 4>, 3>;

// Reads symbol (its first 20 characters, any case).  Outputs: crystal
// system (1-7), centre code (1 acentric, 2 centre at the origin), lattice
// index (P 1, A 2, B 3, C 4, I 5, R 6, F 7), the reduced operators (count,
// rot(3,3,k), tr(3,k) in [0,1); room for 24 needed) and the lattice symbol
// ("mP").  Sets Lattice_Centring_State from the lattice letter.  Failures
// set the module error state.
void Generators_From_HM(int& crystal_system, int& centre_code, int& lattice_index, int& nops,
                        plat::FArray<int, 3>& rot, plat::FArray<float, 2>& tr, std::string& lattice_symbol,
                        std::string_view symbol);

// Reduces the translations of operators 1..n into [0, 1); centre_code, when
// given, becomes 2 - acentric (acentric 1 or 0).
void Reduce_Generator_Translations(int n, int acentric, plat::FArray<float, 2>& tr,
                                  int* centre_code = nullptr);

// The grammar of the symmetry directions; the first violation sets the
// error state.  Clears it first.
void Check_HM_Syntax(const HM_Grid& grid);

bool Is_Rotation_Digit(std::string_view text);
bool Is_Decimal_Digit(std::string_view text);
bool Is_Plane_Letter(std::string_view text);
bool Is_Axis_Letter(std::string_view text);

}  // namespace quarzel::symmetry
