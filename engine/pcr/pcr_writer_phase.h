// The pieces of one phase block of the written PCR file, shared by the
// files of the phase writer.  Each writes on the writer's current unit.
#pragma once

namespace engine::pcr::phase_writer {

// Separators, R-factor lines, name, commands, phase and pattern lines,
// distance and bond-valence lines.  Forces Irf 2 for |Jbt| 2 (multi form).
void Write_Phase_Head(int iph);
// Space-group line, operator block or kept symmetry lines, time reversal.
void Write_Phase_Symmetry(int iph);
// The atom lines of the phase (it has atoms) in the layout of its Jbt: the
// crystal, magnetic and modulated layouts here, the molecule and model
// layouts and the symmetry-mode blocks through pcr_writer_tail.h.
void Write_Phase_Atoms(int iph);
// The multiple-cell transformation (when the reader reads it).
void Write_Multiple_Cell(int iph);
// Profile, scale and extinction lines, then the cell, orientation and shape
// lines of phase iph in pattern ip.
void Write_Phase_Pattern_Lines(int iph, int ip);

// The Nvk of the phase line: the stored count, or minus half of it when the
// PCR file gave it negative.
int Nvk_As_Written(int iph);

}  // namespace engine::pcr::phase_writer
