// Change of setting of a structure: the atoms (given by all their
// positions in the old cell) carried into a new cell, possibly larger, and
// split into the orbits of the space group of the new setting; the
// positions of labelled points in a new cell; orbit numbers of points.
#pragma once

#include <optional>
#include <string_view>

#include "platform/farray.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/atoms/atom_unit_cell.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::geometry {

// mat: rows are the new basis vectors in the old basis (x' = (mat^T)^-1
// (x - orig)); with kind beginning "it" or "IT" its columns are, and x' =
// mat^-1 (x - orig).  group: the space group of the new setting.  The
// output list holds one atom per orbit with its site multiplicity and
// occupancy multiplicity / group multiplicity; an atom split into several
// orbits gives its root label, then root + "a", "b"...  debug: writes the
// listing "zuririr_debug.lis" on unit 93.  Failures: "Inversion Matrix
// Failed on: Change_Setting_SG" for a singular matrix, " Error allocating
// PL for ..." for an empty input; the output list is then empty.
void Change_Setting_SG(const symmetry::Space_Group_Type& group,
                       const atoms::Atom_Orbit_List_Type& positions,
                       const plat::FMat<float, 3>& mat, const plat::FVec<float, 3>& orig,
                       atoms::Atom_List_Type& atoms, std::optional<std::string_view> kind = std::nullopt,
                       bool debug = false);

// Every distinct position (modulo whole cells) in the new cell of the
// points and of their images under old lattice translations, named after
// the source point with "_" and a running number.  points_out grows when it
// has too little room.  status 1 (points_out untouched) for a singular
// matrix, 0 otherwise.
void Points_In_New_Cell(const plat::FMat<float, 3>& mat, const plat::FVec<float, 3>& orig,
                        const Labelled_Points_Type& points_in, Labelled_Points_Type& points_out,
                        int& status);

// Tag of every point = the number of its orbit under the group, orbits
// numbered in the order of their first point; tags beyond Np become 0.
void Set_Orbit_Tags(const symmetry::Space_Group_Type& group, Labelled_Points_Type& points);

}  // namespace quarzel::geometry
