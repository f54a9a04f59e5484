// Lattice centring: the module's current lattice, the constant centring
// vectors of the conventional lattices, and the routines that set the
// lattice from its symbol, name the lattice of a list of centring vectors
// and test lattice translations.
//
// All reals are single precision; 1/3 and 2/3 are the nearest
// single-precision values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

inline constexpr int MAX_CENTRING_VECTORS = 192;

// The current lattice.  Read and written directly by code outside the
// module.  Columns beyond Centring_Count keep whatever they held before.
struct Lattice_Centring_Type {
  int Lattice_Index = 0;     // 1 P, 2 A, 3 B, 4 C, 5 I, 6 R, 7 F, 8 Z
  char Lattice_Letter = '\0';
  int Centring_Count = 0;    // the zero vector included
  FMat<float, 3, MAX_CENTRING_VECTORS> Centring_Vectors{};  // column k = vector k
};
extern Lattice_Centring_Type Lattice_Centring_State;

// Constant centring vectors; column 1 is the zero vector.  The F table lists
// its vectors in the opposite order from the state set by "F".
extern const FMat<float, 3, 2> Centring_Table_A;
extern const FMat<float, 3, 2> Centring_Table_B;
extern const FMat<float, 3, 2> Centring_Table_C;
extern const FMat<float, 3, 2> Centring_Table_I;
extern const FMat<float, 3, 3> Centring_Table_R;
extern const FMat<float, 3, 4> Centring_Table_F;

// Descriptions of the eight lattices, 51 characters, by Lattice_Index.
extern const Text_Table<8> Lattice_Centring_Texts;

// Sets Lattice_Centring_State from a lattice symbol (a leading "-" is passed
// over).  For Z (or X) the n vectors (columns 1..n) are taken as given.
// Clears the error state first.
void Set_Lattice_From_Symbol(std::string_view symbol, std::optional<int> n = std::nullopt,
                             std::optional<plat::Matrix_View<const float>> vectors = std::nullopt);

// Closes the n centring vectors in columns 1..n of vectors under addition and
// names the lattice they form ("P" for none, "Z" for no conventional one).
// The vectors are taken reduced into the cell; on return columns 1..n hold
// the distinct non-zero vectors of the closed list.  The closure stops growing at the capacity of vectors (its column
// count).  Touches neither the module state nor the error state.
void Lattice_Symbol_From_Centrings(int& n, plat::Matrix_View<float> vectors, std::string& symbol);

// The lattice letter of up to three centring vectors matched one by one
// against the standard A, B, C, I and R vectors (not closed, not reduced):
// "F" for two or more of A, B, C, else the last letter matched in the
// order A, B, C, I, R, "P" for none.  From_Vectors gives "Z" for an unknown
// vector or more than three; From_Known_Vectors passes unknown ones over.
void Lattice_Symbol_From_Vectors(int n, plat::Matrix_View<const float> vectors, std::string& symbol);
void Lattice_Symbol_From_Known_Vectors(int n, plat::Matrix_View<const float> vectors, std::string& symbol);

// True when v is a lattice translation of the lattice named by symbol (for
// "Z" the vectors of the current state).
bool Is_Lattice_Translation(const FVec<float, 3>& v, std::string_view symbol);

}  // namespace quarzel::symmetry
