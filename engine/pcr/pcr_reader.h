// Reader of the PCR file: the job's title, form and patterns, its run
// controls, the pattern blocks, the phases (through the phase readers) and
// the job-level blocks after them, into the job tables of engine/state.
//
// Every reader reads the PCR file on channel 1 (opened by the job driver)
// and reports a bad file through the shared error list (Input_Error_Code
// not 0, Input_Error_Lines); it then returns at once and reads nothing more.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace engine::pcr {

inline constexpr int PCR_UNIT = 1;

// Reads the whole PCR file of the job.  plot_request 1: the windowed
// program draws the pattern after each cycle.
void Read_PCR_File(std::optional<int> plot_request = std::nullopt);

// What a sequential run changes in the job file job.pcr besides the refined
// values (the switches the reader sets for it), in the lines a front end
// shows before the first run.
std::vector<std::string> Sequential_Job_File_Note(std::string_view job);

// The VARY and FIX lines after the instrument lines of pattern ip.
void Read_PCR_Vary_Fix(int ip);
// The single-crystal and Laue data-set block of pattern ip.
void Read_PCR_Laue_Sets(int ip);
// The count of refined parameters, the pattern blocks, the phases and the
// job-level blocks after them.
void Read_PCR_Patterns();
// The profile-points file of pattern ip.
void Read_Spr_File(int ip);

// ---- Phase readers --------------------------------------------------------------

// The phase header of phase iph; nat receives the phase's atom count.
void Read_PCR_Phase_Header(int iph, int& nat);
// After the reading: names, on the screen and in the listing, every line of
// values under a Max_dst comment, up to line last (0: the whole file), that
// was not read as the distance line of a phase (Jdi 3 or 4, before the
// space-group symbol).
void Report_Misplaced_Max_Dst_Lines(long last);
// The operator block of phase iph (symbol: its space-group symbol;
// max_matrices: the most magnetic or displacement matrices per operator).
void Read_PCR_Magnetic_Symmetry(int iph, std::string_view symbol, int max_matrices = 8);
// The text whose first letter names the lattice whose centring a phase
// given by its operators takes from its symbol: the symbol itself, or "P"
// for a symbol on rhombohedral axes (":R").
std::string Lattice_Text(std::string_view symbol);
// The magnetic-group block of a magnetic-group phase: the lines after its
// space-group line up to the atom block's comment line, and the phase's
// magnetic and crystal space groups built from them.
void Read_PCR_Magnetic_Group_Block(int iph);
// The crystal space-group record s of a magnetic space group g.
void Copy_Magnetic_To_Space_Group(const quarzel::magnetic::Magnetic_Space_Group_Type& g,
                                  quarzel::symmetry::Space_Group_Type& s);
// The symmetry-mode block of phase iph (after its atom lines).
void Read_PCR_Modes(int iph);

// The atom block of phase iph with its nat atoms, and the lines that follow
// the atoms (mode blocks, multiple-cell transformation).
void Read_PCR_Atoms(int iph, int nat);

// The profile, cell and microstructure lines of phase iph in every pattern
// it contributes to, with the completion of each pattern's block, then its
// propagation vectors (pcr_phase_profile.h).
void Read_PCR_Phase_Profile(int iph);

// The soft distance, angle and moment constraints of phase iph.
void Read_PCR_Soft_Constraints(int iph);

// The highest parameter number over the code words of all tables as they
// stand (pcr_codes.h).
void Highest_Code_Number(int& highest);

// The last step of the reading, before any code word is decoded: the
// highest parameter number in use into Maximum_Lcode, the opposite
// propagation vectors of the phases whose Nvk was negative, the "DLIM"
// limits and, with automatic numbering, the VARY, FIX, FIX_ and SAME
// keywords of the phases and the cell, position, displacement and moment
// code words made to obey the Laue class and the site symmetry (new numbers
// above Maximum_Lcode).  With trace the pass is written to the file named
// after the job with "_debug.inf".
void Symmetry_Constraints_Pcr(bool trace);

}  // namespace engine::pcr
