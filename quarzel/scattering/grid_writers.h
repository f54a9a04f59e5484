// Writers of density grids for three-dimensional viewers and of a simple
// structure file: a VTK XML structured grid (".vts") with the Cartesian
// grid points and the values as raw appended data, binary grid files of
// single or double precision (".pgrid" periodic, ".ggrid" general), and a
// PDB file (".pdb") with one atom line for every position of every atom in
// the unit cell.
//
// Grids are read first index fastest; an extent below 0 counts as 0, and an
// empty grid still gives a complete file.  Each writer opens, writes and
// closes its own file; the name is given without its extension (trailing
// blanks dropped).  A failure is seen only through the error state below,
// which the writers set and never clear.
#pragma once

#include <string>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::grid_writers {

extern bool Grid_Error_Flag;
extern std::string Grid_Error_Text;  // 132 characters, blank-padded

// name + ".vts": the points of the box [xmin, xmax) x [ymin, ymax) x
// [zmin, zmax) (fractional) divided into the grid's extents, converted with
// Cr_Orth_cel, and the grid values as the scalar field "density".
void Write_VTK_Grid(plat::Array3_View<const float> grid, const cell::Cell_Type& cell, float xmin,
                    float xmax, float ymin, float ymax, float zmin, float zmax,
                    std::string_view name);

// name + ".pgrid" when kind starts with "P" or "p", else name + ".ggrid":
// header, the first 79 characters of title, the cell parameters and the
// values.
void Write_Binary_Grid(plat::Array3_View<const float> grid, const cell::Cell_Type& cell,
                       std::string_view title, std::string_view name, std::string_view kind);
void Write_Binary_Grid_Double(plat::Array3_View<const double> grid, const cell::Cell_Type& cell,
                              std::string_view title, std::string_view name,
                              std::string_view kind);

// name + ".pdb": title, cell, origin and scale records, then one atom record
// for each distinct position in the unit cell of each atom of the list
// (positions equal up to a lattice translation count once).
void Write_PDB_File(const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                    const atoms::Atom_List_Type& atoms, std::string_view name);

}  // namespace quarzel::grid_writers
