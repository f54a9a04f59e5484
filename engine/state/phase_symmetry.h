// Symmetry tables of the phases that the PCR reader fills: the operators of
// each phase with the rotations acting on magnetic moments and atomic
// displacements, the time-reversal values and the basis functions of the
// irreducible representations, the magnetic space group of a magnetic-group
// phase, and the symmetry-mode tables of the phases described by modes.
//
// Rotations are kept as signed indices into the library's rotation table
// (negative for the rotation times -1).  Operator tables are indexed by
// phase first.
#pragma once

#include <string>
#include <vector>

#include "engine/state/job_tables.h"
#include "platform/farray.h"
#include "quarzel/magnetic/magnetic_group.h"

namespace engine::state {

inline constexpr int MAX_SYM_OPS = 384;         // operators of one phase
inline constexpr int MAX_OP_MATRICES = 8;       // magnetic or displacement matrices per operator
inline constexpr int MAX_BASIS_FUNCTIONS = 12;  // per irreducible representation
inline constexpr int MAX_IRREPS = 9;            // representations of all phases together
inline constexpr int MAGNETIC_GROUP_LINE_LENGTH = 256;

// ---- Operator blocks -------------------------------------------------------------

// Operators read (or the reduced operators of the space group), the
// centrosymmetry (1 or 2), the magnetic and displacement matrices per
// operator (for a phase with basis functions Nsym's partner MagMat holds the
// number of representations, negative for complex ones), the basis
// functions per representation.
extern Phase_Table<int> Nsym, Cen, MagMat, DepMat, N_Bas;
// Laue class of the phase: 1 to 14, 0 while unset.
extern Phase_Table<int> Phase_Laue_Class;
// The space group was built from the complete operator list of the phase.
extern Phase_Table<bool> Explicit_Operator_List;
// Operators given in the block of a phase that lists them (not magnetic):
// Nsym keeps one of each coset of the lattice, first in the operator
// tables; the operators dropped as copies follow them there, and the PCR
// file is written with all of them.  0 for other phases.
extern Phase_Table<int> Operators_Given;
// The number of operators a PCR file gives in the block of a phase.
int Block_Operator_Count(int iph);
extern plat::FArray<int, 2> Ci_Indicator;  // MAX_BASIS_FUNCTIONS x phases: 0 real, 1 imaginary
// The kept operators of each phase: rotation index and translation.
extern plat::FArray<int, 2> Sym_Rot_Index;      // phases x MAX_SYM_OPS
extern plat::FArray<float, 3> Sym_Translation;  // phases x MAX_SYM_OPS x 3
// Matrices k of operator line j (phases x MAX_OP_MATRICES x MAX_SYM_OPS),
// with their phases.
extern plat::FArray<int, 3> Mag_Rot_Index, Disp_Rot_Index;
extern plat::FArray<float, 3> Mag_Rot_Phase, Disp_Rot_Phase;
// The values of the time-reversal line (phases x MAX_SYM_OPS + 1).
extern plat::FArray<int, 2> Time_Reversal;
// Basis functions: component x function x representation x operator line,
// the representations of all phases numbered one after another.
extern plat::FArray<float, 4> Basis_Real, Basis_Imag;

// Lines of the phase's symmetry block kept as text (MAGNETIC_GROUP_LINE_LENGTH
// each; line i at index i - 1) and how many of them count.
extern Phase_Table<std::vector<std::string>> Magnetic_Group_Lines;
extern Phase_Table<int> N_Magnetic_Group_Lines;
// The magnetic space group of a magnetic-group phase.
extern Phase_Table<quarzel::magnetic::Magnetic_Space_Group_Type> Phase_Magnetic_Group;

// ---- Symmetry modes ----------------------------------------------------------------

struct Vector_Mode_Type {
  int Nm = 0;                             // mode number
  std::string Atm = std::string(6, ' ');  // atom label
  std::string Irrep = std::string(12, ' ');
  float Coeff = 0.0f;
  plat::FVec<float, 3> V{};  // polarisation vector (magnetic modes: Mx, My, Mz)
};
struct Scalar_Mode_Type {
  int No = 0;
  std::string Atm = std::string(6, ' ');
  std::string Irrep = std::string(12, ' ');
  float Occ_funct = 0.0f;
};

inline constexpr int MAX_DISPLACEMENT_AMPLITUDES = MAX_ATOMS;  // per phase

extern Phase_Table<int> N_vector_modes, N_magnetic_modes, N_scalar_modes, N_amplitudes,
    N_magnetic_amplitudes, N_occupational_amplitudes;
// Indexed (mode, phase); sized by the counts of phase 1 and Nph while the
// block of phase 1 is read.
extern plat::FArray<Vector_Mode_Type, 2> Vector_Modes, Magnetic_Modes;
extern plat::FArray<Scalar_Mode_Type, 2> Scalar_Modes;
// 1 refined, 0 fixed, -1 free, per displacement amplitude.
extern plat::FArray<int, 2> Amplitude_Flags;  // MAX_DISPLACEMENT_AMPLITUDES x phases
extern Phase_Table<bool> Max_Amplitude_Given, Max_Magnetic_Amplitude_Given;
extern Phase_Table<float> Max_Magnetic_Amplitude;
extern Phase_Table<bool> Magnetic_Amplitudes_Refined, Occupational_Amplitudes_Refined;
// Some phase of the job is described by symmetry modes.
extern bool Modes_Present;

// Gives the tables above their defaults before a PCR file is read; the mode
// tables are released.
void Reset_Phase_Symmetry();
// Copies the operator tables, the kept lines and the magnetic group of phase
// s to phase t (the representation and basis-function tables are shared by
// all phases and stay as they are; the mode tables are not copied).
void Copy_Phase_Symmetry(int s, int t);

}  // namespace engine::state
