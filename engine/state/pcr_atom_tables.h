// Tables of the atom block of the PCR file besides the parameter tables
// (xl, Xl_Mult, Xl_Code in job_tables.h) and the labels (Atom_Label in
// pcr_tables.h): the integers and texts of each atom, the Fourier blocks of
// displacive atoms, the form-factor objects and magnetic form-factor models
// of the job, the propagation vectors that carry moments or displacements in
// each phase, and the multiple-cell transformation of each phase.
//
// The atoms of all phases are numbered one after another, phase 1 first.
#pragma once

#include <string>

#include "engine/state/job_state.h"
#include "platform/farray.h"

namespace engine::state {

inline constexpr int ATOM_TYPE_LENGTH = 4;
inline constexpr int ATOM_INFO_LENGTH = 80;
inline constexpr int MAX_FOURIER_BLOCKS = 6;   // Fourier blocks of one displacive atom
inline constexpr int MAX_SASH_OBJECTS = 50;    // form-factor objects of a job
inline constexpr int SASH_TERMS = 12;          // harmonic terms of one object
inline constexpr int SASH_TYPE_LENGTH = 4;
inline constexpr int MAX_MAG_FF_MODELS = 50;   // magnetic form-factor models of a job
inline constexpr int MAG_FF_FRAME_LENGTH = 80;
inline constexpr int MAG_FF_EXPONENTS = 6;

// ---- Per atom --------------------------------------------------------------------------------

// Scattering species (ATOM_TYPE_LENGTH characters); the words SASH, MULT,
// DIPO, QUAD, HXAP and DISP (upper case) ask for special form factors.
extern plat::FVec<std::string, MAX_ATOMS> Typ;
// The atom's first value line from its first "#" on (ATOM_INFO_LENGTH
// characters; blank without "#").
extern plat::FVec<std::string, MAX_ATOMS> Atom_Info;
// Magnetic flag and propagation-vector number (in a phase of molecules the
// coordinate kind and the angle-unit flag of the atom's molecule); the two
// integers of the common layout; thermal and form-factor type; species
// field (for an object or model atom, the number of its record); number of
// Fourier blocks of a displacive atom.
extern plat::FVec<int, MAX_ATOMS> Mag, Vek, In, Fin, N_t, Spc, Nki;
// Flag and propagation-vector number of each Fourier block.
extern plat::FArray<int, 2> Dep, Dvek;  // MAX_FOURIER_BLOCKS x MAX_ATOMS
// The two form-factor groups of a displacive atom (thermal and form-factor
// type 4 or 5), values and code words, kept here whole: its Fourier blocks
// take the same slots (from 19 on) of xl.
inline constexpr int DISP_FF_VALUES = 14;
extern plat::FArray<float, 2> Disp_FF, Disp_FF_Mult;  // DISP_FF_VALUES x MAX_ATOMS

// ---- Form-factor objects and magnetic form-factor models of the job ------------------------

struct Sash_Object {
  std::string Type = std::string(SASH_TYPE_LENGTH, ' ');  // "ylmp" or "klj"
  int Count = 0;                                          // harmonic terms
  plat::FMat<int, 3, SASH_TERMS> Terms{};                 // one triplet per column
  plat::FMat<float, 3, 3> Axes{};                         // local axes
};
extern plat::FVec<Sash_Object, MAX_SASH_OBJECTS> Sash_Table;
extern int Sash_Count;

struct Mag_FF_Model_Record {
  int Text_Flag = 0;  // -1: the local frame is given by atoms, in Frame_Text
  std::string Frame_Text = std::string(MAG_FF_FRAME_LENGTH, ' ');
  plat::FVec<int, MAG_FF_EXPONENTS> Exponents{};
  float Angle = 0.0f;          // rotation to the local orthogonal frame ...
  plat::FVec<float, 3> Axis{};  // ... about this axis
  // Rotation from the local frame to the Cartesian frame of the cell (column
  // k the local axis k), set by job preparation.
  plat::FMat<float, 3> Rotation{};
};
extern plat::FVec<Mag_FF_Model_Record, MAX_MAG_FF_MODELS> Mag_FF_Model;
extern int Mag_FF_Count;

// ---- Per phase -------------------------------------------------------------------------------

// 1 for each propagation vector (0 to MAX_KVECTORS) that a magnetic atom of
// the phase uses, or that a Fourier block of the phase uses; entry 0 of the
// displacement flags marks a phase read with the displacive layout.
extern plat::FArray<int, 2> Kvec_Moment_Flag, Kvec_Displacement_Flag;  // 0:MAX_KVECTORS x phases
// Multiple-cell transformation: matrix (row, column, phase) and origin.
extern plat::FArray<float, 3> Multi_Cell_Matrix;  // 3 x 3 x phases
extern plat::FArray<float, 2> Multi_Cell_Origin;  // 3 x phases

// ---- Operations ------------------------------------------------------------------------------

// The object and model records: Sash_Count and Mag_FF_Count 0, each object
// blank with zero numbers, each model with a blank frame text and zero
// integers (angle and axis are kept).
void Reset_Atom_Records();
// The per-atom and per-phase tables of this header to their defaults (zero,
// blank; the multiple-cell matrix the identity).
void Reset_Atom_Tables();
// Copies the entries of atom from into those of atom to (label included),
// and the per-phase tables of phase from into phase to.
void Copy_Atom_Entries(int from, int to);
void Copy_Phase_Atom_Tables(int from, int to);

}  // namespace engine::state
