// The PCR writer's lines of a phase block that the phase loop hands over:
// the symmetry-mode blocks, the atom lines of rigid-body phases and of
// phases with magnetic form-factor models, the peak-shift, size and strain
// lines of each pattern, and the last lines of the phase (TLS parameters,
// special reflections, propagation vectors, chiral fractions, soft
// constraints).  Every routine writes on the writer's current unit through
// the writer's line output (pcr_writer_lines.h).
//
// A routine that meets a value its lines cannot carry (a count beyond its
// table) writes a message line, marks the writing as failed (the PCR file is
// then left as it was) and writes nothing more.
#pragma once

#include <string>

namespace engine::pcr {

// The symmetry-mode blocks of a phase described by modes (Jbt 6 or -6),
// after its atom lines.
void Write_PCR_Modes(int iph);

// The coordinate factors of a phase's atom lines (x, y, z, B, occupancy):
// 1, except the cell edge along the layer axis of a layered phase.
struct Coordinate_Factors {
  float f[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float operator()(int k) const { return f[k - 1]; }
};

// Value slot s (1 to 5) of atom a of phase iph as written: the coordinate
// that preparation turned from angstrom along the layer axis into a fraction
// (engine::prepare::Layered_Slot) multiplied by its factor, any other slot
// as held.
float Layered_Value(int iph, int s, int a);

// The atom lines of a phase of molecules (Jbt 4 or -4): nat atoms after the
// offset atoms of the earlier phases.  The group angles held in radians are
// turned into degrees in place first (and, in a Cry 3 job, the annealing
// limits of the angle parameters, once).
void Write_PCR_Molecule_Atoms(int iph, int offset, int nat, const Coordinate_Factors& factors);

// The atom lines of a phase whose atoms may carry magnetic form-factor models
// (Jbt 10, -10 or -6).  The model atoms take the job's model records in the
// order in which they are met, over all phases of the file (Local_Frame_Count
// of pcr_writer.h).
void Write_PCR_Multipole_Atoms(int iph, int offset, int nat);

// Per-pattern lines of phase iph in pattern ip, in this order after the
// cell, orientation and shape lines: peak shift, size, strain, TLS,
// special reflections.
void Write_PCR_Shift_Lines(int iph, int ip);
void Write_PCR_Size_Lines(int iph, int ip);
void Write_PCR_Strain_Lines(int iph, int ip);
void Write_PCR_TLS_Lines(int iph, int ip);
void Write_PCR_Special_Reflections(int iph, int ip);

// Once per phase, after its patterns: propagation vectors, chiral fractions
// (one pair of lines per pattern of the job), soft distance, angle and
// moment constraints.
void Write_PCR_Propagation_Vectors(int iph);
void Write_PCR_Chiral_Fractions(int iph);
void Write_PCR_Soft_Constraints(int iph);

// Lines of the crystal atom layout (pcr_writer_atoms.cpp) that the atom
// lines above share: the form-factor parameter lines of an atom (with the
// object lines of a "SASH" atom), the object lines alone (the next object
// record), and the betas of a form-factor atom.
void Write_PCR_Form_Factor_Lines(int iat);
void Write_PCR_Object_Lines(int iat);
void Write_PCR_Form_Factor_Betas(int iat);

namespace wr {
// Refuses the file: the message line (to the console and the listing), the
// writing marked as failed, so that no further line is written and the PCR
// file stays as it was.
void Refuse(const std::string& text);
}  // namespace wr

}  // namespace engine::pcr
