// The frame that the bond-valence-sum map and the energy landscape share:
// the test species taken out of the structure, the other atoms expanded to
// the conventional cell, the grid, the search for periodic images within
// the cut-off, the available volume and the lines of the ".map" file.
// Internal to the bond-valence module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/formats/geometry_primitives.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::bond_valence::map_frame {

// The mobile ion: its species index, sign (+1 / -1), radius, upper-case
// 4-character label and the charge of its last atom.
struct Test_Ion {
  int t = 0;
  int sign = 1;
  float radius = 0.0f;
  std::string label = plat::blank(4);
  float charge = 0.0f;
};

struct Map_Frame {
  atoms::Atom_List_Type work;      // the configuration's atoms, test ion inactive
  atoms::Atom_List_Type expanded;  // the other atoms in the conventional cell
  Test_Ion ion;
};

// Lattice translations searched along one axis for a grid coordinate u and
// the half-width r of the cut-off sphere in that coordinate.
struct Image_Range {
  int lo = 0;
  int hi = 0;
};
Image_Range Map_Image_Range(float u, float r);

// Half-widths in fractional coordinates of a sphere of radius r_cut:
// r_cut a*, r_cut b*, r_cut c* (r_cut/a, r_cut/b, r_cut/c in an orthogonal
// cell).
plat::FVec<float, 3> Map_Search_Widths(const cell::Cell_Type& cell, float r_cut);

// Working copy of the atoms and the test ion taken out of it; false with the
// module error when no atom belongs to the test species.
bool Take_Out_Test_Ion(const BVS_Configuration_Type& a, std::string_view test_species,
                       Map_Frame& frame);

// Expansion of the active atoms of the working copy to the conventional
// cell; false with the module error when an expanded atom has no species
// of the configuration.
bool Expand_Environment(const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                        Map_Frame& frame);

// Array of nx x ny x nz zeros; false with the module error (and the array
// unallocated) when its size overflows or the storage cannot be had.
bool Allocate_Map_Grid(plat::FArray<float, 3>& grid, int nx, int ny, int nz);
bool Allocate_Map_Grid(plat::FArray<std::int32_t, 3>& grid, int nx, int ny, int nz);

// Calls f(n, d) for every image of every expanded atom n within r_cut of
// the point p (fractional), translation along c outermost; d is raised to
// 0.0001 when smaller.
template <class F>
void For_Each_Image(const atoms::Atom_List_Type& atoms, const cell::Cell_Type& cell,
                    const plat::FVec<float, 3>& p, const plat::FVec<float, 3>& widths,
                    float r_cut, F f) {
  Image_Range range[3];
  for (int m = 0; m < 3; ++m) range[m] = Map_Image_Range(p(m + 1), widths(m + 1));
  for (int n = 1; n <= atoms.N_Atoms; ++n) {
    const plat::FVec<float, 3>& x = atoms.Atoms(n).X;
    for (int lz = range[2].lo; lz <= range[2].hi; ++lz) {
      for (int ly = range[1].lo; ly <= range[1].hi; ++ly) {
        for (int lx = range[0].lo; lx <= range[0].hi; ++lx) {
          const plat::FVec<float, 3> image{{x(1) + static_cast<float>(lx),
                                            x(2) + static_cast<float>(ly),
                                            x(3) + static_cast<float>(lz)}};
          float d = geometry::Cell_Distance(p, image, cell);
          if (d < 0.0001f) d = 0.0001f;
          if (d <= r_cut) f(n, d);
        }
      }
    }
  }
}

// Fractional coordinates of grid point (i, j, k), 1-based.
inline plat::FVec<float, 3> Grid_Point(int i, int j, int k, int nx, int ny, int nz) {
  return plat::FVec<float, 3>{{static_cast<float>(i - 1) / static_cast<float>(nx),
                               static_cast<float>(j - 1) / static_cast<float>(ny),
                               static_cast<float>(k - 1) / static_cast<float>(nz)}};
}

// Volume of n_sel grid cells (cubic angstrom).
float Available_Volume(const cell::Cell_Type& cell, std::int64_t n_sel, int nx, int ny, int nz);

// Opens name for writing (status replace) on unit, or on the first free
// unit when unit is 0; the unit, or -1 with the module error.
int Open_Map_File(const std::string& name, int unit);

// Lines 1 to 5 of the ".map" file (titles, cell, space group, cut-off);
// prefix is "BVS" or "BVEL".
void Write_Map_Heading(int unit, std::string_view prefix, const std::string& label,
                       const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                       float r_cut);

// Reference text of a pair (80 characters; "Unknown" out of range).
const std::string& Pair_Reference(std::int32_t ref);

// The radii line that closes the block of pair (i, j), with its empty line.
void Write_Pair_Radii(int unit, const BVS_Configuration_Type& a, int i, int j);

// Lines 11 to 13: the grid heading and, with block, "DENSITY_MAP" and the
// values ten to a line, first index fastest.
void Write_Grid_Heading(int unit, int nx, int ny, int nz);
void Write_Density_Block(int unit, const plat::FArray<float, 3>& grid);

// The delta, volume and volume-fraction lines of line 10.
void Write_Volume_Block(int unit, const cell::Cell_Type& cell, float delta, float vol);

// Pair tables large enough for the species of the configuration.
bool Tables_Cover(const plat::FArray<float, 2>& t, int n_species);
bool Tables_Cover(const plat::FArray<std::int32_t, 2>& t, int n_species);

}  // namespace quarzel::bond_valence::map_frame
