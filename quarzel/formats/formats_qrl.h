// The QRL structure text: cell, space group, atoms with their anisotropic
// lines, and several phases, read from the lines of a file already in
// memory (132-character lines numbered from 1).
//
// The keywords "cell", "spgr", "spaceg", "wave", "rngsl", "subg" and
// "trans" count only as the first word of a line (any case, the word
// beginning with the keyword: "SPACEGROUP 227" is a "spaceg" line), so that
// a title that names the cell is never taken for it.  Lines beginning with
// "!" are comments.  "gen", "symm" and "phase_" are the first characters of
// the left-adjusted line; an atom line begins with "ATOM" in column 1 and
// may be followed by its "U_IJ", "B_IJ" or "BETA" line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/formats/formats_job_info.h"
#include "quarzel/formats/formats_state.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::formats {

inline constexpr int MAX_QRL_PHASES = 20;
inline constexpr int MAX_QRL_GENERATORS = 192;

// First line of each phase (21 entries): every entry starts as the number
// of lines, entry 1 is 1 and the k-th "phase_" line sets entry k.
extern plat::FArray<int, 1> Phase_Start_Table;
// The "gen" or "symm" texts of the last reading (40 characters each).
extern plat::FArray<std::string, 1> Generator_Texts;

// Reads phase `phase` (1 when absent) of lines(1..nlines): the cell (built
// in `frame`, "A" when absent, with the deviations read), the space group
// (from "spgr"/"spaceg", else from the "gen" lines, else from the "symm"
// lines), the atoms with their multiplicity, occupancy (computed from the
// multiplicity when below 1.0E-5) and anisotropic terms turned to beta.
// With `job` the job description of the phase's range is read too.  A
// phase number outside 1 to 20 reads the last line alone.  Failures set
// the module error state; a failed cell or space group is a failure.
void Read_QRL_Structure(const plat::FArray<std::string, 1>& lines, int nlines,
                        cell::Cell_Type& cell, symmetry::Space_Group_Type& group,
                        atoms::Atom_List_Type& atoms,
                        std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> phase = std::nullopt, Job_Info_Type* job = nullptr);

// The "cell" line of lines(first..last): exactly six numbers with optional
// deviations; the cell is built with x along a.  " Bad Cell Parameters..."
// otherwise; a cell that cannot be built reports the cell module's message.
void Read_Cell_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                    cell::Cell_Type& cell);

// One atom line: "Atom label species x y z [B [occ [moment [charge]]]]
// [# info]", numbers optionally with deviations.  The charge, when not
// given or 0, comes from the species (Fe3+ or Fe+3 gives 3, O2- gives -2).
void Read_Atom_Line(std::string_view line, atoms::Atom_Type& atom);

// The six anisotropic terms of the line after its first word; the atom's
// kind becomes `kind` and, with exactly six finite numbers, its thermal
// type "aniso".
void Read_Aniso_Line(std::string_view line, atoms::Atom_Type& atom, std::string_view kind);

// Single items.
// "CELL a b c alpha beta gamma" on one line (plain numbers).
void Read_Cell_Keyword_Line(std::string_view line, plat::FVec<float, 6>& values);
// The six plain numbers of the "cell" line.
void Read_Cell_Values(const plat::FArray<std::string, 1>& lines, int first, int last,
                      plat::FVec<float, 6>& values);
// As Read_Cell_Line, in `frame` ("A" when absent).
void Read_Cell_With_Frame(const plat::FArray<std::string, 1>& lines, int first, int last,
                          cell::Cell_Type& cell,
                          std::optional<std::string_view> frame = std::nullopt);
// "wave": none 1.54056 twice and ratio 0; one: both it; two: ratio 0.5;
// three: the ratio given; more: lambda1 1.54056, ratio 0, lambda2 unset.
void Read_Wave_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                    float& lambda1, float& lambda2, float& ratio);
// "rngsl": none 0 and 1; one: 0 and it; two: both; more: neither set.
void Read_Range_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                     float& stlmin, float& stlmax);
// The text of "spgr" ("subg" with `subgroup`), else of "spaceg"; 20
// characters.
void Read_Spg_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                   std::string& text, bool subgroup = false);
// "trans": twelve numbers (matrix row by row, then the origin) or a setting
// text such as a,b,c;1/2,0,0.
void Read_Transformation_Line(const plat::FArray<std::string, 1>& lines, int first, int last,
                              plat::FMat<float, 3, 3>& matrix, plat::FVec<float, 3>& origin);
// The atom lines (with their anisotropic lines) into the caller's list from
// entry 1 on; no multiplicity, occupancy or beta conversion.  Atoms beyond
// the list's room are left out.
void Read_QRL_Atoms(const plat::FArray<std::string, 1>& lines, int first, int last,
                    atoms::Atom_List_Type& atoms);
// The atom lines as named points (label, tag 0, coordinates); points beyond
// the caller's room are left out.
void Read_QRL_Atom_Points(const plat::FArray<std::string, 1>& lines, int first, int last,
                          geometry::Labelled_Points_Type& points);

}  // namespace quarzel::formats
