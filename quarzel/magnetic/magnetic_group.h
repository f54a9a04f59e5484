// The magnetic (Shubnikov) space-group record with its magnetic operators,
// the reset of the record, the action of a magnetic operator with a phase on
// a complex moment, and the error state of the magnetic-symmetry module.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::magnetic {

using plat::FMat;
using plat::FVec;

// One operator as it acts on a magnetic moment (an axial vector).
struct Magnetic_Operator_Type {
  FMat<int, 3> Rot{};  // moment components at a site -> those at the image site
  float Phase = 0.0f;  // time inversion +1 / -1, or a phase in turns
};

inline constexpr int MAG_OP_TEXT_LENGTH = 40;

struct Magnetic_Space_Group_Type {
  int Shubnikov_Number = 0;
  std::string BNS_Number = std::string(15, ' ');
  std::string OG_Number = std::string(15, ' ');
  std::string BNS_Symbol = std::string(34, ' ');
  std::string OG_Symbol = std::string(34, ' ');
  std::string Magnetic_PG_Symbol = std::string(34, ' ');
  int Magnetic_Type = 0;  // 1 to 4; 2 a grey (paramagnetic) group
  int Parent_Number = 0;
  std::string Parent_Symbol = std::string(20, ' ');
  bool Standard_Setting = false;
  bool Mxyz_Notation = false;  // moment texts in mx, my, mz instead of u, v, w
  bool Magnetic_Cell_Given = true;
  bool Moment_Constraints_Given = false;
  std::string Trn_To_Parent = std::string(80, ' ');
  std::string Trn_From_Parent = std::string(80, ' ');
  std::string Trn_To_Standard = std::string(80, ' ');
  std::string Trn_From_Standard = std::string(80, ' ');
  std::string Crystal_System = std::string(12, ' ');
  std::string Lattice_Type = std::string(3, ' ');
  std::string Lattice_Symbol = std::string(4, ' ');
  int N_Centring = 0;       // the null translation included
  int N_Anti_Centring = 0;  // translations combined with time inversion
  plat::FArray<float, 2> Centring_Vectors;       // 3 x N_Centring
  plat::FArray<float, 2> Anti_Centring_Vectors;  // 3 x N_Anti_Centring
  std::string Centrosymmetry = std::string(80, ' ');
  int Centred = 0;  // meaning depends on the builder
  FVec<float, 3> Centre{};
  int N_Reduced_Ops = 0;
  int Multiplicity = 0;
  int N_Generators = 0;
  int Spare_Count = 0;  // kept at 0; reserved for a later count
  int N_Kvec = 0;
  int N_Irreps = 0;
  plat::FArray<int, 1> Irrep_Dimension;
  plat::FArray<int, 1> Small_Irrep_Dimension;
  plat::FArray<int, 1> Irrep_Modes_Number;
  plat::FArray<std::string, 1> Irrep_Id;              // 15 characters
  plat::FArray<std::string, 1> Irrep_Direction_Type;  // 20
  plat::FArray<std::string, 1> Irrep_Action;          // 20
  plat::FArray<std::string, 1> Kvec_Label;            // 15
  plat::FArray<float, 2> Kvec;                        // 3 x N_Kvec
  plat::FArray<std::string, 1> Spare_Texts;           // 40; kept empty
  plat::FArray<std::string, 1> Op_Symbols;            // 40, Multiplicity
  plat::FArray<symmetry::Symmetry_Operator_Type, 1> Ops;
  plat::FArray<std::string, 1> Mag_Op_Symbols;        // 40, Multiplicity
  plat::FArray<Magnetic_Operator_Type, 1> Mag_Ops;
};

// Error state of the magnetic-symmetry module.
extern bool Error_Flag;
extern std::string Error_Message;  // 150 characters, blank-padded

void Clear_Magnetic_Error();
// Sets the flag and stores msg cut or padded to 150 characters.
void Set_Magnetic_Error(std::string_view msg);

// Resets numbers, symbols and transformation texts and the four logicals
// (Mxyz_Notation true, the other three false); the arrays, the lattice and
// the operator counts other than Multiplicity are left as they are.
void Init_Magnetic_Space_Group(Magnetic_Space_Group_Type& group);

// (Rot v) exp(2 pi i Phase): the angle in double precision, the product in
// single precision.
FVec<std::complex<float>, 3> Magnetic_Op_Apply_Phase(const Magnetic_Operator_Type& op,
                                                     const FVec<std::complex<float>, 3>& v);

}  // namespace quarzel::magnetic
