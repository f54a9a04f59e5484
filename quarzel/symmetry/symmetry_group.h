// The space-group record, its special positions, and the module data that
// go with it (Centrosymmetry_Texts; Hexagonal_Flag is in symmetry_state.h).
//
// A record is a plain value that owns its dynamic arrays; the default value
// is the image that every build starts from.
#pragma once

#include <string>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::symmetry {

inline constexpr int MAX_ORBITS = 26;
inline constexpr int MAX_ORBIT_POSITIONS = 48;

// One Wyckoff orbit.  By default every character is a zero byte.  The
// texts are held in place, so that a space-group record is made, copied and
// released without a text of its own on the heap.
struct Wyckoff_Orbit_Type {
  int Orbit_Multiplicity = 0;                     // Centring_Count x Orbit_Size
  plat::Text<6> Site{};
  int Orbit_Size = 0;                             // positions listed
  plat::Text<40> Orbit_Original{};
  FVec<plat::Text<40>, MAX_ORBIT_POSITIONS> Orbit_Positions{};
};

struct Wyckoff_Type {
  int Num_Orbits = 0;
  FVec<Wyckoff_Orbit_Type, MAX_ORBITS> Orbit{};
};

struct Space_Group_Type {
  int Number = 0;                                   // 1-230; 0 when not tabulated
  std::string HM_Symbol = std::string(20, ' ');
  std::string Hall_Symbol = std::string(16, ' ');
  std::string Generalized_Hall = std::string(90, ' ');
  std::string Crystal_System = std::string(12, ' ');
  std::string Laue_Class = std::string(5, ' ');
  std::string Point_Group = std::string(5, ' ');
  std::string Setting_Choice = std::string(5, ' ');
  std::string Setting_Type = std::string(90, ' ');
  bool Hexagonal = false;                           // operators on hexagonal axes
  char Lattice_Type = ' ';                          // P, A, B, C, I, R, F or Z
  std::string Lattice_Symbol = std::string(2, ' '); // Bravais symbol such as "mP"
  int Centring_Count = 0;                           // the zero vector included
  plat::FArray<float, 2> Centring_Vectors;          // 3 x Centring_Count
  std::string Centring_Text = std::string(51, ' ');
  std::string Centrosymmetry = std::string(80, ' ');
  int Centre_Code = 0;  // 0 centric off the origin, 1 acentric, 2 centric at the origin
  FVec<float, 3> Centre{};
  int Num_Reduced_Ops = 0;  // without the inversion and the centring translations
  int Multiplicity = 0;     // operators in Ops
  int Num_Generators = 0;   // the inversion and lattice translations excluded
  plat::FArray<Symmetry_Operator_Type, 1> Ops;      // Multiplicity
  plat::FArray<std::string, 1> Op_Symbols;          // Multiplicity texts of 50 characters
  Wyckoff_Type Wyckoff{};
  FMat<float, 3, 2> Asym_Unit{};  // column 1 lower, column 2 upper limits
};

inline constexpr int OP_SYMBOL_LENGTH = 50;

// Texts of the centre codes 0, 1 and 2 (26 characters).
extern const std::array<std::string_view, 3> Centrosymmetry_Texts;

}  // namespace quarzel::symmetry
