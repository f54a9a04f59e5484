// SHELX instruction and result files: the cell with its deviations, the
// lattice code and SYMM operators (turned into a space group), the SFAC
// species, the free variables and the atom lines, read from the lines of a
// file already in memory (numbered from 1).
//
// An instruction counts only as the first word of a line, in any case
// ("TITL thpp, unit cell 2004" is no CELL line).  Each search runs from a
// start line to an end line; a successful search moves the start line to
// the line found, so a file is read front to back.
//
// Atom lines: label, SFAC index, x, y, z, then optionally the occupancy
// (with its free-variable code), and Uiso (negative: a multiple of the
// preceding non-hydrogen atom's Ueq) or U11 U22 U33 U23 U13 U12.  A line
// ending in "=" continues on the next one.  Lines whose first word is a
// SHELX instruction are no atoms, and the atom scan ends at HKLF or END
// (result files list their Q-peaks after END).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

inline constexpr int MAX_SHX_GENERATORS = 192;  // SYMM texts and lattice operators
inline constexpr int MAX_SHX_SPECIES = 15;
inline constexpr int MAX_SHX_FREE_VARIABLES = 10;  // kept by Read_SHX_Structure

// Cell, space group and atoms of lines(1..n_lines).  frame: the Cartesian
// frame letter handed to Set_Cell_Metrics ("A" when absent).  No status: a
// missing cell or a bad group is left in the cell or symmetry error state.
void Read_SHX_Structure(const plat::FArray<std::string, 1>& lines, int n_lines,
                        cell::Cell_Type& cell, symmetry::Space_Group_Type& group,
                        atoms::Atom_List_Type& atoms,
                        std::optional<std::string_view> frame = std::nullopt);

// Atom lines of lines(n_start..n_end) with the free variables fvar(1..n_fvar)
// and the SFAC symbols species(1..); atoms is refilled.
void Read_SHX_Atoms(const plat::FArray<std::string, 1>& lines, int n_start, int n_end,
                    int n_fvar, const plat::FArray<float, 1>& fvar,
                    const plat::FArray<std::string, 1>& species, const cell::Cell_Type& cell,
                    atoms::Atom_List_Type& atoms);

// CELL (wavelength and six constants) and then ZERR (Z and six deviations),
// each only with exactly seven numbers; every output zero otherwise.
void Read_SHX_Cell(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                   plat::FVec<float, 6>& cell, plat::FVec<float, 6>* sigmas = nullptr,
                   float* wavelength = nullptr, int* z = nullptr);

// SFAC words (a double-quoted group is one word) into symbols (each cut to
// the element length; at most the array's extent kept), n their number; with
// counts, the numbers of the UNIT line (zero after the last).
void Read_SHX_Species(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                      int& n, plat::FArray<std::string, 1>& symbols,
                      plat::FArray<float, 1>* counts = nullptr);

// FVAR values (all 1.0 and n = 1 without a line of numbers); at most the
// array's extent is kept and n counts the values kept.
void Read_SHX_Free_Variables(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                             int& n, plat::FArray<float, 1>& values);

// LATT code: the one number of the line, else 1.
void Read_SHX_Lattice(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                      int& code);

// Every SYMM text from n_start on (up to 80 characters each; at most the
// array's extent); n_start ends after the last one found.
void Read_SHX_Symmetry(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                       int& n, plat::FArray<std::string, 1>& texts);

// The rest of the TITL line, blank when there is none.
void Read_SHX_Title(const plat::FArray<std::string, 1>& lines, int& n_start, int n_end,
                    std::string& title);

}  // namespace quarzel::formats

namespace quarzel::formats {

// SHELX instruction file for the structure: TITL, CELL, ZERR, LATT, SYMM,
// empty SFAC and UNIT lines, the job's instructions (0 Patterson, 1 direct
// methods, 2 least squares with the atoms under species 0, any other none),
// HKLF 4 and END.  Written on the unit already holding that file, else on
// unit 61.  A group whose inversion centre is off the origin is refused with
// the line " ERROR: Origin not at -1 " after ZERR.
void Write_SHX_Template(std::string_view file_name, int job, std::string_view title,
                        float wavelength, int z, const cell::Cell_Type& cell,
                        const symmetry::Space_Group_Type& group,
                        const atoms::Atom_List_Type& atoms);

}  // namespace quarzel::formats
