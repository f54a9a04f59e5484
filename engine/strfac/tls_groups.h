// Rigid-body groups with TLS thermal motion: the set-up of a phase of
// molecules (group kinds 1 to 5: standard, satellite, frame from three
// points, molecule and TLS groups), and the structure factor of one
// reflection of such a phase with the derivatives of its square.
//
// Orientation of the Cartesian frame: positions are x = Mcf X + origin, with
// Mcf the phase's Cartesian-to-fractional matrix (Orth_Cr_cel).  A Cartesian
// displacement tensor U therefore enters the fractional frame as
// W = 2 pi^2 Mcf U Mcf^T (the beta of exp(-h^T W h)), and the Cartesian
// gradient of an atom is G = Mcf^T g for its fractional gradient g.  The
// free-atom U conversion, the TLS exponent and its derivatives share it.
#pragma once

#include "engine/state/job_state.h"
#include "engine/strfac/rigid_groups.h"
#include "platform/farray.h"

namespace engine::strfac {

// Group kinds of the TLS variant besides those of rigid_groups.h.
inline constexpr int FRAME_GROUP = 3, TLS_GROUP = 5;
// First phase-parameter slot of the TLS blocks: the n-th TLS group of a
// phase owns the 21 slots TLS_FIRST_PARAM + 21 (n - 1) + 1 ... + 21.
inline constexpr int TLS_FIRST_PARAM = 97;
inline constexpr int TLS_BLOCK = 21;

// The TLS fields of one group.
struct TLS_Group_Type {
  bool Flag = false;
  FVec<float, 6> T{}, L{};  // 11, 22, 33, 12, 13, 23 (A^2, rad^2)
  FVec<float, 9> S{};       // 11, 22, 33, 12, 13, 23, 21, 31, 32 (rad A)
  int First_Param = 0;      // first phase-parameter slot of its block
  FMat<float, 3> Frame{};   // frame of a kind-3 group (columns x, y, z)
};
extern FVec<TLS_Group_Type, MAX_RIGID_GROUPS> TLS_Groups;

// Per atom (global numbering), filled by the set-up: its group (0 for a
// free atom) and the phase-parameter block of the TLS group it belongs to
// (0 for none; the block of the reference group for a satellite atom).
extern FVec<int, engine::state::MAX_ATOMS> Atom_Group, Atom_TLS_Block;
// Mass counted into the centre of mass of the atom's group (0 when the
// group computes no centre).
extern FVec<float, engine::state::MAX_ATOMS> Atom_Mass;

// Set-ups run so far (a generation count for values derived from them).
extern int TLS_Setup_Count;
// Program-wide: the banner has been written; the orientation file has been
// written and closed.
extern bool TLS_Banner_Written, TLS_Orientation_Done;

// Set-up of phase iph of pattern ip (atoms offset+1 .. offset+atom_count):
// group tables, member positions, centres of mass, free-atom U conversion,
// listings, the ".ort" file opened.  Faulty input stops the program.
void Setup_TLS_Groups(int ip, int iph, int atom_count, int offset);

// Whether phase iph's groups are set up for this cycle and its orientation
// file closed: the structure factor of a reflection then only reads the
// tables of the set-up.
bool TLS_Groups_Set_Up(int iph);

// Structure factor of reflection refl of pattern ip from the atoms of a
// phase of molecules, with the argument list of StrFac_Crystal_Models;
// derivatives of F2 added to DERIV.
void RBG_TLS_Structure_Factor(int ip, int refl, int iph, int op_count, int atom_count,
                              int offset, int centric, const FVec<float, 3>& h, float s2,
                              float& f2);

// Derivatives of X = Rz(phi) Ry(theta) r (sin ti cos(pi + chi),
// sin ti sin(pi + chi), cos ti) with respect to theta, phi, chi, r, ti, pi
// (rows), Cartesian component in the columns.
FMat<float, 6, 3> Group_Atom_Position_Derivatives(float theta, float phi, float chi, float r,
                                                  float ti, float pi);

// The 21 derivatives of -E, E = h^T W h with W = 2 pi^2 Mcf U Mcf^T and U
// the TLS tensor of the point r (Cartesian, from the centre), with respect
// to T11..T23, L11..L23, S11 S22 S33 S12 S13 S23 S21 S31 S32.
FVec<float, 21> TLS_Exponent_Derivatives(const FVec<float, 3>& h, const FMat<float, 3>& mcf,
                                         const FVec<float, 3>& r);

// The Cartesian U (11, 22, 33, 12, 13, 23) of the point r from T, L and S
// (S in the order of TLS_Group_Type).
FVec<double, 6> TLS_U_Tensor(const FVec<float, 6>& t, const FVec<float, 6>& l,
                             const FVec<float, 9>& s, const FVec<float, 3>& r);

// beta (11, 22, 33, 12, 13, 23) = 2 pi^2 Mcf U Mcf^T of a Cartesian U.
FVec<double, 6> U_Cart_To_Beta(const FVec<double, 6>& u, const FMat<float, 3>& mcf);

}  // namespace engine::strfac
