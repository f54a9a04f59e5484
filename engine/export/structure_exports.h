// Structure files for other programs: CIF and magnetic CIF files, viewer and
// VESTA files, symmetry-mode structures, magnetic-domain files, the ".spr"
// contributions file, the ".atm" file, the inputs of Fourier, SHELX,
// Superflip and EDMA programs, and the bond-valence run.  Each writer opens,
// writes and closes its own file unless said otherwise.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::exports {

void Write_Simple_Cif(std::string_view name, int nph, int pattern);
// Final structure of a phase described by symmetry modes (QRL file and
// listings) and the viewer files of its single modes or representations;
// leaves the distorted positions and occupancies in the atom table.
void Write_Mode_Structures(int phase, int n_atoms);
// VESTA file "<name>[<phase>].vesta" of one representation: vector lines
// (i3,3f10.5,2i3) and their style lines (i3,f7.3,a,i3), count of them, the
// arrow scale; phase given only from phase 2 on.
void Write_Mode_Vesta_File(std::string_view name, const std::vector<std::string>& vectors,
                           const std::vector<std::string>& styles, int count, float scale,
                           std::optional<int> phase = std::nullopt);
// One viewer file "<job>_ph<phase>_dom<d>.dvs" per magnetic domain of the
// phase (none for twin domains).
void Write_Domain_Files(int phase);
void Write_Spr_File(int pattern, int n_points);
void Write_Vesta_File(std::optional<char> kind = std::nullopt, std::optional<int> phase = std::nullopt,
                      std::optional<int> flag = std::nullopt);
void Write_Phase_Mcif(std::string_view name, int phase, int pattern = 1);
void Write_P1_Mcif(int phase, int atom_offset,
                   std::optional<std::array<int, 3>> cell_multiplication = std::nullopt);
// Writes the viewer file of the phase on unit, which the caller opens and
// closes: mode 0 a crystal phase, -1 a magnetic phase in a file of its own,
// -10 a phase with a crystal and a magnetic structure, a positive k (any
// other value) the magnetic block of a phase appended to the file of phase
// k.  atom_offset is the number of atoms of the phases before this one.
void Write_Viewer_File(int phase, int atom_offset, int unit, int mode);
void Run_Bond_Valence(int phase);
void Write_Atom_File(int phase, int atom_offset);
void Write_Shelx_Ins(int pattern);
void Write_Fourier_Template(int pattern);
void Write_Superflip_Input(int pattern);
void Write_Edma_Input(int pattern);
void Write_Cif_Template(std::string_view name, int nph, int pattern);
void Write_Profile_Cif(std::string_view name, int pattern);

}  // namespace engine::exports
