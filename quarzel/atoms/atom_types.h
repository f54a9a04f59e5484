// Atom records and their counted lists: the atom of an asymmetric unit, the
// magnetic atom of a magnetic phase, their defaults, the allocation, copy and
// release of lists, the equivalent isotropic U of a list, and the error
// state of the atoms module.
//
// Texts are blank-padded std::strings of their declared length; arrays are
// 1-based.  A record is a plain value; a list owns its array of records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::atoms {

using plat::FMat;
using plat::FVec;

inline constexpr int MAX_FURTHER = 25;
inline constexpr int MAX_FOURIER_SETS = 12;
inline constexpr int MAX_BASIS_COEFS = 12;

// The fields that an atom and a magnetic atom share, in their order after
// the label, with the defaults of an atom.
struct Atom_Site_Fields {
  std::string Chemical_Symbol = std::string(2, ' ');
  std::string Scattering_Symbol = std::string(4, ' ');
  std::string Wyckoff_Letter = ".";
  bool Active = true;
  int Spare_Number = 0;
  int Multiplicity = 0;
  FVec<float, 3> X{}, X_Sigma{}, X_Code{};
  FVec<int, 3> X_Param{};
  float Occupancy = 0.0f, Occupancy_Sigma = 0.0f, Occupancy_Code = 0.0f;
  int Occupancy_Param = 0;
  float Biso = 0.0f, Biso_Sigma = 0.0f, Biso_Code = 0.0f;
  int Biso_Param = 0;
  std::string Aniso_Kind = "none";     // "none", "u_ij", "b_ij" or "beta"
  std::string Thermal_Kind = "isotr";  // "isotr" or "aniso"
  FVec<float, 6> U{}, U_Sigma{};       // 11, 22, 33, 12, 13, 23
  float Ueq = 0.0f;
  FVec<float, 6> U_Code{};
  FVec<int, 6> U_Param{};
  float Charge = 0.0f, Moment = 0.0f;
  FVec<int, 5> Index{};
  int N_Further = 0;
  FVec<float, MAX_FURTHER> Further{}, Further_Code{};
  FVec<int, MAX_FURTHER> Further_Param{};
};

struct Atom_Type : Atom_Site_Fields {
  std::string Label = std::string(20, ' ');
  std::string Info = std::string("None") + std::string(36, ' ');
};

struct Atom_List_Type {
  int N_Atoms = 0;
  plat::FArray<Atom_Type, 1> Atoms;  // unallocated in an empty list
};

using Fourier_Array = FMat<float, 3, MAX_FOURIER_SETS>;     // (component, set)
using Basis_Array = FMat<float, MAX_BASIS_COEFS, MAX_FOURIER_SETS>;  // (coefficient, set)

// Further_Code and Further_Param are left alone by the initialiser.
struct Magnetic_Atom_Type : Atom_Site_Fields {
  Magnetic_Atom_Type() { Multiplicity = 1; }
  std::string Label = std::string(10, ' ');
  std::string Info = std::string(40, ' ');
  int N_Fourier = 0;
  FVec<int, MAX_FOURIER_SETS> Mag_Matrix{};
  Fourier_Array Fourier_Re{}, Fourier_Re_Sigma{}, Fourier_Re_Spherical{},
      Fourier_Re_Spherical_Sigma{}, Fourier_Re_Code{};
  FMat<int, 3, MAX_FOURIER_SETS> Fourier_Re_Param{};
  Fourier_Array Fourier_Im{}, Fourier_Im_Sigma{}, Fourier_Im_Spherical{},
      Fourier_Im_Spherical_Sigma{}, Fourier_Im_Code{};
  FMat<int, 3, MAX_FOURIER_SETS> Fourier_Im_Param{};
  FVec<float, MAX_FOURIER_SETS> Phase{}, Phase_Sigma{}, Phase_Code{};
  FVec<int, MAX_FOURIER_SETS> Phase_Param{};
  Basis_Array Basis_Coef{}, Basis_Coef_Sigma{}, Basis_Coef_Code{};
  FMat<int, MAX_BASIS_COEFS, MAX_FOURIER_SETS> Basis_Coef_Param{};
  std::string Chi_Kind = "none ";  // "isotr" or "aniso"
  FVec<float, 6> Chi{}, Chi_Sigma{};
  float Chi_Iso = 0.0f;
  FVec<float, 6> Chi_Code{}, Chi_Param{};
};

struct Magnetic_Atom_List_Type {
  int N_Atoms = 0;
  bool Field_Applied = false;
  float Field_Strength = 0.0f;           // tesla
  FVec<float, 3> Field_Direction{};      // along the crystal axes
  plat::FArray<Magnetic_Atom_Type, 1> Atoms;
};

// Error state of the atoms module.
extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded
void Clear_Atom_Error();
// Sets the flag and stores msg (cut or padded to 150 characters).
void Set_Atom_Error(std::string_view msg);

void Init_Atom_Record(Atom_Type& atom);
// Every field but Further_Code and Further_Param.
void Init_Magnetic_Atom_Record(Magnetic_Atom_Type& atom);

// N_Atoms = n and an array of max(n, 0) records with their defaults; status
// 0, or -1 (with N_Atoms 0 and no array) when the records cannot be had.
void Allocate_Atom_List(int n, Atom_List_Type& list, int* status = nullptr);
// Releases the array; the list is then empty (count 0).
void Free_Atom_List(Atom_List_Type& list);
// destination = the first N_Atoms records of source.
void Copy_Atom_List(const Atom_List_Type& source, Atom_List_Type& destination);
// Ueq of every atom from its six U values, taken as U_ij whatever their kind.
void Set_Atom_List_Ueq(const cell::Cell_Type& cell, Atom_List_Type& list);

// N_Atoms = n, max(n, 0) records with their defaults; the field is applied
// when a strength is given (direction (0, 0, 1) unless given).
void Make_Magnetic_Atom_List(int n, Magnetic_Atom_List_Type& list,
                             std::optional<float> field_strength = std::nullopt,
                             std::optional<FVec<float, 3>> field_direction = std::nullopt);
// Releases the array; the count becomes 0, the field values stay.
void Free_Magnetic_Atom_List(Magnetic_Atom_List_Type& list);

}  // namespace quarzel::atoms
