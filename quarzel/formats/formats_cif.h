// Crystal structures from the lines of a CIF file held in memory: the
// whole-structure reader (cell, atom-site loops, space group from the
// Hermann-Mauguin symbol, the Hall symbol or the operator list, site
// completion) and readers of single items.
//
// Data names, "data_" and "loop_" are compared without case and as whole
// names: an item is the first line of the range (blank lines and lines
// beginning with "!" passed over) holding a word equal to the name; its
// value is the rest of that line after the word, left-adjusted.  When an
// item is found `first` moves to its line; otherwise `first` is left alone
// and the value is blank.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

inline constexpr int MAX_CIF_BLOCKS = 249;
inline constexpr int MAX_CIF_OPERATORS = 192;

// Reads data block `block` (1 when absent) of lines(1..nlines).  A
// "data_global" line before the first other "data_" line is passed over;
// later ones open blocks.  A block number outside 1 to 249 or beyond the
// blocks found reads the last line alone.  The cell is built in `frame`
// ("A" when absent); the space group from the quoted H-M symbol, else the
// quoted Hall symbol, else the quoted operators, each tried in turn when
// the one before gives no group.  Every atom then gets its site
// multiplicity, its occupancy times m / M (m / M when that is below
// 1.0E-5), B from its equivalent U, and U_ij or B_ij turned to beta.
void Read_CIF_Structure(const plat::FArray<std::string, 1>& lines, int nlines,
                        cell::Cell_Type& cell, symmetry::Space_Group_Type& group,
                        atoms::Atom_List_Type& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> block = std::nullopt);

// The "_atom_site_" loop and the "_atom_site_aniso_" loop after it in
// lines(first..last).  A record is complete when it holds as many words as
// its loop has columns; it may run over several lines.  An anisotropic
// record goes to the atom of the same label.  A loop without x, y or z is
// the error " Error reading atoms".
void Read_CIF_Atoms(const plat::FArray<std::string, 1>& lines, int& first, int last,
                    int& n_atoms, atoms::Atom_List_Type& atoms);

// The quoted "_symmetry_space_group_name_H-M" (else "_space_group_name_H-M_alt")
// with its setting letters rewritten: 'R -3 m H' gives R -3 m, 'R -3 m R'
// R -3 m :R, 'Fd-3mS1' Fd-3m:1.  Blank when absent, "?", "#" or unquoted.
void Read_CIF_HM_Symbol(const plat::FArray<std::string, 1>& lines, int& first, int last,
                        std::string& symbol);

// The quoted Hall symbol (20 characters), blank when absent or unquoted.
void Read_CIF_Hall_Symbol(const plat::FArray<std::string, 1>& lines, int& first, int last,
                          std::string& symbol);

// The six cell values (defaults 1, 1, 1, 90, 90, 90) and their deviations
// (0); an item replaces its default only when one number follows it.
void Read_CIF_Cell(const plat::FArray<std::string, 1>& lines, int& first, int last,
                   plat::FVec<float, 6>& values, plat::FVec<float, 6>* sigmas = nullptr);

void Read_CIF_Chemical_Name(const plat::FArray<std::string, 1>& lines, int& first, int last,
                            std::string& name);

// Elements of the single-quoted "_chemical_formula_sum": 'Si O2' gives Si 1
// and O 2.  At most `symbols`' extent elements are kept.
void Read_CIF_Formula_Sum(const plat::FArray<std::string, 1>& lines, int& first, int last,
                          int& n_elements, plat::FArray<std::string, 1>& symbols,
                          plat::FArray<float, 1>* amounts = nullptr);

void Read_CIF_Wavelength(const plat::FArray<std::string, 1>& lines, int& first, int last,
                         float& wavelength);
// In GPa (the file's kPa times 1.0E-6); defaults 0 and 1.0E-5.
void Read_CIF_Pressure(const plat::FArray<std::string, 1>& lines, int& first, int last,
                       float& pressure, float& sigma);
// Defaults 298 and 1.
void Read_CIF_Temperature(const plat::FArray<std::string, 1>& lines, int& first, int last,
                          float& temperature, float& sigma);

// The quoted operators of "_symmetry_equiv_pos_as_xyz" (else
// "_space_group_symop_operation_xyz") into ops (as many as it holds, at most
// 192); a blank line ends the list and `first` is then the line after it.
void Read_CIF_Symmetry_Operators(const plat::FArray<std::string, 1>& lines, int& first, int last,
                                 int& n_ops, plat::FArray<std::string, 1>& ops);

void Read_CIF_Title(const plat::FArray<std::string, 1>& lines, int& first, int last,
                    std::string& title);
void Read_CIF_Z(const plat::FArray<std::string, 1>& lines, int& first, int last, int& z);

}  // namespace quarzel::formats
