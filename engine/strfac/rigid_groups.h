// Rigid-body groups of a phase of molecules (Jbt 4): the label rule that
// tells free atoms, group atoms and member atoms apart, the group table
// shared by every rigid-body set-up, the per-phase counts and the list of
// molecule groups, the standard set-up that places the member atoms, and
// the squared structure factor of one reflection from all atoms of such a
// phase.  Also the stand-alone helpers of the TLS variant: element masses,
// the eigen listing of the T and L tensors and the derivatives of a group
// atom's Cartesian position.
//
// Atoms are numbered over all phases (global number = atom offset of the
// phase + number in the phase); groups are numbered over all phases too.
// Angles are held in radians in the atom table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/state/job_tables.h"
#include "platform/farray.h"

namespace engine::strfac {

using plat::FMat;
using plat::FVec;

inline constexpr int MAX_RIGID_GROUPS = 90;
inline constexpr int GROUP_PREFIX_LENGTH = 2;

// Kinds of a group (the sign of P6 only asks for listings).
inline constexpr int STANDARD_GROUP = 1, SATELLITE_GROUP = 2, MOLECULE_GROUP = 4;

// One rigid-body group.
struct Rigid_Group_Type {
  std::string Prefix = std::string(GROUP_PREFIX_LENGTH, ' ');
  int Kind = 0;     // NINT(P6), signed
  int Subcode = 0;  // the two decimals of P6
  // Satellites: the group they hang on, and the global numbers of their
  // pivot and direction atoms with the positions of those atoms.
  int Reference = 0;
  int Pivot_Atom = 0, Direction_Atom = 0;
  FVec<float, 3> Pivot_Position{}, Direction_Position{};
  float Theta = 0.0f, Phi = 0.0f, Chi = 0.0f;
  FMat<float, 3> Rotation{};      // Rz(phi) Ry(theta)
  FMat<float, 3> Chi_Rotation{};  // Rz(chi)
  FVec<float, 3> Origin{};        // fractional
  // Mass and centre of mass (Cartesian offset from the origin); cleared when
  // the group opens, filled by the TLS set-up.
  float Total_Mass = 0.0f;
  FVec<float, 3> Mass_Centre{};
  // Euler matrix Rz(phi) Ry(theta) Rz(chi) and its derivatives with respect
  // to theta, phi and chi, kept by the TLS set-up.
  FMat<float, 3> Euler{}, Euler_dTheta{}, Euler_dPhi{}, Euler_dChi{};
};

// ---- Group table and per-phase state --------------------------------------------

extern FVec<Rigid_Group_Type, MAX_RIGID_GROUPS> Rigid_Groups;
// Groups of the phases before each phase, and the total reached after it.
extern engine::state::Phase_Table<int> Groups_Before, Groups_After;
// Molecule groups of each phase.
extern engine::state::Phase_Table<int> Molecule_Group_Count;
// The groups and molecule groups of the rigid-body phases before phase
// iph, counted from their atoms' labels: a phase's entries in the group
// tables follow those of every phase before it, whichever phase is set up
// first.
struct Group_Counts {
  int groups = 0, molecules = 0;
};
Group_Counts Groups_Of_Earlier_Phases(int iph);
// The phase has been set up in the current cycle.
extern engine::state::Phase_Table<bool> Groups_Set_Up;
// Cycle of the last set-up pass (NO_SETUP_CYCLE before the first one).
inline constexpr int NO_SETUP_CYCLE = -2147483647 - 1;
extern int Setup_Cycle;
// Molecule groups, numbered over all phases: first atom (the group atom)
// and atom count (the group atom included).
extern FVec<int, MAX_RIGID_GROUPS> Molecule_First_Atom, Molecule_Atom_Count;

// Per atom: label prefix and sequence number, internal coordinates in
// spherical form (r, theta, phi; radians) and Cartesian offset from the
// group centre.
extern FVec<std::string, engine::state::MAX_ATOMS> Atom_Prefix;
extern FVec<int, engine::state::MAX_ATOMS> Atom_Sequence;
extern plat::FArray<float, 2> Atom_Spherical;         // 3 x MAX_ATOMS
extern plat::FArray<float, 2> Atom_Cartesian_Offset;  // 3 x MAX_ATOMS

// Clears the set-up flags, the counts and the last set-up cycle; the job
// tables' reset calls it before every job is read.
void Reset_Rigid_Groups();

// ---- Label rule -------------------------------------------------------------------

// Prefix: the label before its first digit, cut or padded to 2 characters;
// number: the integer read from the first digit to the end of the label
// (0 for a label without digits).  ok (when given) is false when the tail
// does not read as an integer; the number is then 0.
void Split_Group_Label(std::string_view label, std::string& prefix, int& number,
                       bool* ok = nullptr);

// ---- Set-up and structure factor ----------------------------------------------------

// Decodes the groups of phase iph (atoms offset+1 .. offset+atom_count) and
// writes the positions of the member atoms of standard and satellite
// groups into slots 1 to 3.  Faulty input stops the program.
void Setup_Rigid_Groups(int iph, int atom_count, int offset);

// Squared structure factor of reflection refl of pattern ip from all atoms
// of phase iph (first op_count operators), with h the indices and s2 =
// (sin(theta)/lambda)^2; fills ASFA and BSFA of the reflection unless the
// phase's Irf is 3 or -4.  Sets the groups up on the first call per phase
// and cycle.
void RBG_Structure_Factor(int ip, int refl, int iph, int op_count, int atom_count, int offset,
                          int centric, const FVec<float, 3>& h, float s2, float& f2);

// ---- Helpers of the TLS variant ----------------------------------------------------

// Mass of the element symbol (2 characters, upper-cased in place); not_found
// is 1, and the mass unchanged, when the table has no such element.
void Element_Mass(std::string& symbol, float& mass, int& not_found);

// Principal axes of the T (A^2) and L (rad^2) tensors of a group
// (11, 22, 33, 12, 13, 23) on unit1, and on unit2 as well when the two
// selectors are equal.
void Write_TLS_Eigen_Listing(std::string_view label, const FVec<float, 6>& t,
                             const FVec<float, 6>& l, int group, int unit1, int unit2,
                             int selector_a, int selector_b);

// Derivatives of the Cartesian offset of atom iat in group g: rows 1-3 with
// respect to the group's theta, phi and chi, rows 4-6 with respect to the
// atom's three internal coordinates (0 when its coordinate kind is none of
// 0, 1, 2); column i the Cartesian component.  Returns the coordinate kind.
int Group_Atom_Position_Jacobian(int g, int iat, FMat<float, 6, 3>& table);

}  // namespace engine::strfac
