// Atom layout of a phase of molecules: plain atoms (labels without digits),
// the first atom of each molecule (label number 1) with the molecule's
// orientation, centre, coordinate kind and angle unit, and the further atoms
// of the molecule with their internal coordinates.  Internal coordinates are
// converted between kinds on request and angles brought to degrees.
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_atoms.h"
#include "engine/pcr/pcr_labels.h"
#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"

namespace engine::pcr {

namespace st = engine::state;
namespace m3 = quarzel::math3d;
using namespace detail;
using namespace atoms;
using plat::fio::InItem;

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Coordinate kinds of the internal coordinates.
constexpr int SPHERICAL = 0, CARTESIAN = 1, CYLINDRICAL = 2;

// The output kind of a conversion code -(10 x input + output); -1 when the
// code asks for no conversion.
int Output_Kind(int kind) {
  switch (kind) {
    case -1:
    case -21:
      return CARTESIAN;
    case -10:
    case -20:
      return SPHERICAL;
    case -2:
    case -12:
      return CYLINDRICAL;
    default:
      return -1;
  }
}

// Converts the internal coordinates (slots 9 to 11) of atom a as its kind
// asks; angles in degrees when the molecule's unit flag is positive.
void Convert_Internal(int a) {
  const int kind = st::Mag(a);
  if (Output_Kind(kind) < 0) return;
  const std::string_view unit = st::Vek(a) > 0 ? "D" : "";
  float& c1 = st::xl(9, a);
  float& c2 = st::xl(10, a);
  float& c3 = st::xl(11, a);
  plat::FVec<float, 3> p{};
  switch (kind) {
    case -1:
    case -2:
      m3::Point_Spherical_To_Cartesian(c1, c2, c3, p, unit);
      break;
    case -20:
    case -21:
      m3::Point_Cylindrical_To_Cartesian(c1, c2, c3, p, unit);
      break;
    default:  // -10, -12: the coordinates are Cartesian already
      p = {{c1, c2, c3}};
  }
  switch (Output_Kind(kind)) {
    case CARTESIAN:
      c1 = p(1);
      c2 = p(2);
      c3 = p(3);
      break;
    case SPHERICAL:
      m3::Point_Cartesian_To_Spherical(p, c1, c2, c3, unit);
      break;
    default:
      m3::Point_Cartesian_To_Cylindrical(p, c1, c2, c3, unit);
  }
}

void To_Degrees(float& x) { x = static_cast<float>(static_cast<double>(x) * DEGREES_PER_RADIAN); }

// Angles given in radians (negative unit flag) turned to degrees.
void Angles_To_Degrees(int a, bool first_atom) {
  if (st::Vek(a) >= 0) return;
  if (first_atom) {
    To_Degrees(st::xl(7, a));
    To_Degrees(st::xl(8, a));
    To_Degrees(st::xl(15, a));
  }
  switch (st::Mag(a)) {
    case -20:
    case -10:
    case 0:
    case 3:
      To_Degrees(st::xl(10, a));
      To_Degrees(st::xl(11, a));
      break;
    case -12:
    case -2:
    case 2:
      To_Degrees(st::xl(10, a));
      break;
    default:
      break;
  }
}

bool Read_Plain_Atom(int iph, int a) {
  st::N_t(a) = plat::nint(st::xl(6, a));
  Take_Atom_Info(a);
  if (!Code_Range(a, 1, 5, 6)) return false;
  const int nt = st::N_t(a);
  if (nt == 2 && !Read_Betas(a)) return false;
  if (nt == 4 || nt == 5 || nt == -4 || nt == -5) {
    if (!Read_Form_Factor_Groups(a, 2)) return false;
    if (Is_Sash(a) && !Read_Sash_Object(iph, a)) return false;
    if (nt == 5 && !Read_Betas(a)) return false;
  }
  st::Vek(a) = 0;
  st::Mag(a) = 0;
  return true;
}

bool Read_First_Atom(int a) {
  Take_Atom_Info(a);
  if (!Code_Range(a, 1, 8)) return false;
  std::vector<InItem> items;
  for (int s = 9; s <= 16; ++s) items.emplace_back(&st::xl(s, a));
  items.emplace_back(&st::Vek(a));
  items.emplace_back(&st::Mag(a));
  return Data_Line("ffffffffii", items) && Code_Range(a, 9, 15);
}

bool Read_Further_Atom(int a, int first) {
  Take_Atom_Info(a);
  st::Vek(a) = st::Vek(first);
  st::Mag(a) = st::Mag(first);
  return Code_Range(a, 1, 5, 8) && Value_Range(a, 9, 11, 8) && Code_Range(a, 9, 11, 7);
}

}  // namespace

bool Read_Atoms_Molecule(int iph, int nat, int offset) {
  int first = 0;  // the first atom of the current molecule
  for (int a = offset + 1; a <= offset + nat; ++a) {
    st::N_t(a) = 0;
    std::string label = plat::blank(8), type = plat::blank(st::ATOM_TYPE_LENGTH);
    std::vector<InItem> items{&label, &type};
    for (int s = 1; s <= 8; ++s) items.emplace_back(&st::xl(s, a));
    items.emplace_back(&st::Spc(a));
    if (!Data_Line("64ffffffffi", items)) return false;
    Store_Names(a, label, type);
    const bool plain = Label_Without_Digit(label);
    const bool starts = !plain && Label_Number_Is_One(label);
    if (plain) {
      if (!Read_Plain_Atom(iph, a)) return false;
    } else if (starts) {
      if (!Read_First_Atom(a)) return false;
      first = a;
    } else {
      if (first == 0) {
        Set_Error({" The atom " + std::string(plat::trimmed(label)) + " of phase " +
                   std::to_string(iph) + " belongs to no molecule: no atom numbered 1 comes before it"});
        return false;
      }
      if (!Read_Further_Atom(a, first)) return false;
    }
    Warn_Coordinates(iph, a);
    Warn_Biso_Occ(a);
    Convert_Internal(a);
    Angles_To_Degrees(a, starts);
  }
  for (int a = offset + 1; a <= offset + nat; ++a) {
    if (st::Vek(a) < 0) st::Vek(a) = st::Vek(a) == INT_MIN ? INT_MAX : -st::Vek(a);
    if (const int kind = Output_Kind(st::Mag(a)); kind >= 0) st::Mag(a) = kind;
  }
  return true;
}

}  // namespace engine::pcr
