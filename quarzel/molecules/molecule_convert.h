// Conversions of a molecule between its coordinate descriptions: Cartesian
// ("C", the molecule's own orthogonal frame), fractional ("F", the crystal
// cell), spherical ("S": distance, polar angle, azimuth in degrees) and
// Z-matrix ("Z": distance, bond angle, torsion angle about the atoms N1, N2,
// N3 of Atom_Connectivity).
//
// Every conversion works alike: a given output molecule is emptied first
// (no arrays, every field zero, texts of zero bytes), whatever happens next;
// the input must carry the source letter exactly and at least one atom; a
// private copy is converted (atoms 1 to N_Atoms only; longer arrays keep
// their further entries unchanged) and delivered into the output, or back
// into the input when no output is given.  A failure sets the molecule
// module's Error_Flag and Error_Message and leaves the input as it was.  The
// conversions do not clear the error state on entry; those that call other
// routines and test their outcome clear it right before each such call.
#pragma once

#include <optional>

#include "quarzel/molecules/molecule_types.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace quarzel::molecules {

// (r, theta, phi) to (x, y, z) = r (sin theta cos phi, sin theta sin phi,
// cos theta); no value is tested.
void Spherical_to_Cartesian(Molecule_Type& molecule, Molecule_Type* output = nullptr);

// (x, y, z) to (r, theta, phi), theta 0 to 180, phi -180 to 180 and 0 on the
// z axis.
void Cartesian_to_Spherical(Molecule_Type& molecule, Molecule_Type* output = nullptr);

// Placed molecule (In_Crystal): x = R^T . Cr_Orth_cel . (x_frac - Centre)
// with R the stored Euler_Matrix, or the rotation of Orientation computed
// and kept with Euler_Computed set.  Molecule not placed: x = Cr_Orth_cel .
// x_frac, then the standard orientation of atoms 1, 2, 3 (which clears the
// error state; its failure ends the conversion).
void Fractional_to_Cartesian(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output = nullptr);

// x_frac = Orth_Cr_cel . (R . x) + Centre, for placed molecules only; R as
// for Fractional_to_Cartesian.
void Cartesian_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output = nullptr);

// Atom 1 at the origin, atom 2 at (d2, 0, 0), atom 3 in the xy plane bonded
// to atom 1 (N1 = 1) or atom 2 (any other N1), later atoms by
// Zmatrix_Atom_Position from earlier atoms.  References of atoms 4 on that
// do not name earlier atoms, and reference atoms that fix no plane (unless
// the bond angle puts the atom on the bond line), are errors.
void Zmatrix_to_Cartesian(Molecule_Type& molecule, Molecule_Type* output = nullptr);

// Position of an atom at distance d from a, bond angle theta at a towards b
// and torsion tau of (atom, a, b, c), angles in degrees; a positive tau puts
// it on the side of the plane a, b, c towards which (b - a) x (c - b)
// points.  With theta 0 or 180 the atom lies on the line a-b whatever c is.
void Zmatrix_Atom_Position(const FVec<float, 3>& internal, FVec<float, 3>& position,
                           const FVec<float, 3>& a, const FVec<float, 3>& b,
                           const FVec<float, 3>& c);

// Z-matrix of a Cartesian molecule of at least three atoms.  Without a valid
// connectivity, Connectivity (with the bond distances dmin, dmax when given)
// first works on the molecule passed itself, which keeps its result and gets
// Connectivity_Valid.  Atom 1 becomes (0, 0, 0), atom 2 (d, 0, 0), atom 3
// (d, angle, 0) about atom 1 (its N1 = 1) or atom 2; atoms 4 on are measured
// by Zmatrix_Internal_Coords against their N1, N2, N3, which must name
// earlier atoms.  A placed molecule takes the orientation of the frame of its
// first three atoms (polar angles in Orientation, the rotation in
// Euler_Matrix); with a cell its Centre moves to where atom 1 lay, without
// one atom 1 must lie at the origin.  The error state is cleared before the
// connectivity search, whose outcome is tested.
void Cartesian_to_Zmatrix(Molecule_Type& molecule, Molecule_Type* output = nullptr,
                          const cell::Cell_Type* cell = nullptr,
                          std::optional<float> dmin = std::nullopt,
                          std::optional<float> dmax = std::nullopt);

// Distance d of position from a, bond angle theta at a between position and
// b, and torsion tau of (position, a, b, c) in degrees, with the sign of
// Zmatrix_Atom_Position: positive on the side of the plane a, b, c towards
// which (b - a) x (c - b) points; -180 (within 0.001) is given as 180.
void Zmatrix_Internal_Coords(FVec<float, 3>& internal, const FVec<float, 3>& position,
                             const FVec<float, 3>& a, const FVec<float, 3>& b,
                             const FVec<float, 3>& c);

// Conversions between two descriptions of which neither is Cartesian, in two
// legs through Cartesian coordinates on a private copy: source to Cartesian,
// then Cartesian to target.  The error state is cleared before each leg; a
// failing leg ends the conversion with "Intermediate procedure fail (I)!" or
// "(II)!" in the routine's message, nothing delivered.
void Spherical_to_Zmatrix(Molecule_Type& molecule, Molecule_Type* output = nullptr,
                          const cell::Cell_Type* cell = nullptr);
void Zmatrix_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                           Molecule_Type* output = nullptr);
void Spherical_to_Fractional(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output = nullptr);
void Zmatrix_to_Spherical(Molecule_Type& molecule, Molecule_Type* output = nullptr);
void Fractional_to_Spherical(Molecule_Type& molecule, const cell::Cell_Type& cell,
                             Molecule_Type* output = nullptr);
void Fractional_to_Zmatrix(Molecule_Type& molecule, const cell::Cell_Type& cell,
                           Molecule_Type* output = nullptr);

}  // namespace quarzel::molecules
