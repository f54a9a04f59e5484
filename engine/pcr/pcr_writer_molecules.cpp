// Atom lines of a phase of molecules: the first atom of each molecule with
// the molecule's position, orientation, centre and coordinate kind, the
// further atoms with their internal coordinates, and plain atoms.  The
// angles of a molecule are held in radians and written in degrees.
#include <cmath>
#include <string>
#include <vector>

#include "engine/pcr/pcr_labels.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

void To_Degrees(float& x) { x = static_cast<float>(static_cast<double>(x) * DEGREES_PER_RADIAN); }

std::string Comment(int a) { return std::string(plat::trimmed(st::Atom_Info(a))); }

bool Is_First_Atom(int a) { return Label_Number_Is_One(st::Atom_Label(a)); }

// The annealing limits of the angle parameters, turned into degrees once:
// exactly the limit lines that preparation turned into radians (VL_Ch marks
// them), whatever the names of the refined parameters have become since.
void Annealing_Limits_To_Degrees() {
  if (st::Cry != 3) return;
  auto in = [](const auto& t, long i) { return t.allocated() && i >= t.lbound() && i <= t.ubound(); };
  for (int n = 1; n <= st::Nre; ++n) {
    if (!in(st::VL_Ch, n) || !st::VL_Ch(n)) continue;
    st::VL_Ch(n) = false;
    if (in(st::ILI, n)) {
      const int p = st::ILI(n);
      for (auto* t : {&st::VLIM1, &st::VLIM2, &st::VALX, &st::SVALX})
        if (in(*t, p)) To_Degrees((*t)(p));
    }
    if (in(st::DVX, n)) To_Degrees(st::DVX(n));
  }
}

// The angles of a group atom (DEG above 0) in degrees, in place.
void Group_Angles_To_Degrees(int a) {
  if (Is_First_Atom(a))
    for (int s : {7, 8, 15}) To_Degrees(st::xl(s, a));
  switch (st::Mag(a)) {
    case 0:
    case 3:
      To_Degrees(st::xl(10, a));
      To_Degrees(st::xl(11, a));
      break;
    case 2: To_Degrees(st::xl(10, a)); break;
    default: break;
  }
  Annealing_Limits_To_Degrees();
}

// The edit descriptors of the three internal coordinates of a group atom
// of the coordinate kind; five decimals for every value outside a group or
// for a kind outside 0 to 3.
const char* Internal_Edits(int kind, bool group) {
  if (!group) return "3F9.5";
  switch (kind) {
    case 0:
    case 3: return "F9.5,2F9.3";
    case 1: return "3F9.5";
    case 2: return "F9.5,F9.3,F9.5";
    default: return "3F9.5";
  }
}

bool Known_Kind(int kind) { return kind >= 0 && kind <= 3; }

// The four lines of the first atom of a molecule.
void First_Atom(int a, const Coordinate_Factors& f) {
  const int kind = st::Mag(a);
  const bool group = st::Vek(a) > 0 && Known_Kind(kind);
  std::string fmt;
  if (group)
    fmt = std::string("(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A,/,13X,8F9.2,/,4X,") + Internal_Edits(kind, true) +
          ",3F9.5,2F9.3,2I6,/,4X,7F9.2)";
  else
    fmt = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
  const std::string comment = Comment(a);
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  for (int s = 1; s <= 8; ++s) items.emplace_back(st::xl(s, a));
  items.emplace_back(st::Spc(a));
  items.emplace_back(comment);
  for (int s = 1; s <= 8; ++s) items.emplace_back(st::Xl_Mult(s, a));
  for (int s = 9; s <= 11; ++s) items.emplace_back(st::xl(s, a));
  for (int s = 12; s <= 16; ++s) items.emplace_back(st::xl(s, a) * f(s - 11));
  items.emplace_back(st::Vek(a));
  items.emplace_back(kind);
  for (int s = 9; s <= 15; ++s) items.emplace_back(st::Xl_Mult(s, a));
  wr::Put(fmt, items);
}

// A plain atom: position, B and occupancy as held (a layer axis scales only
// the group origin of a first atom), N_type and two zeros in the columns of
// P6, THETA and PHI; then its betas or form-factor lines.
void Plain_Atom(int a) {
  const std::string comment = Comment(a);
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  for (int s = 1; s <= 5; ++s) items.emplace_back(st::xl(s, a));
  for (int i : {st::N_t(a), 0, 0, st::Spc(a)}) items.emplace_back(i);
  items.emplace_back(comment);
  for (int s = 1; s <= 5; ++s) items.emplace_back(st::Xl_Mult(s, a));
  wr::Put("(A,1X,A,2X,5F9.5,20X,4I3,2X,A,/,13X,5F9.2)", items);
  const int nt = st::N_t(a);
  if (nt == 2) {
    std::vector<OutItem> b;
    for (int s = 13; s <= 18; ++s) b.emplace_back(st::xl(s, a));
    for (int s = 13; s <= 18; ++s) b.emplace_back(st::Xl_Mult(s, a));
    wr::Put("(4X,6F9.5,/,4X,6F9.2)", b);
  } else if (nt == 4 || nt == 5 || nt == -4 || nt == -5) {
    Write_PCR_Form_Factor_Lines(a);
    // The reader takes betas after the form-factor lines for N_type 5 only.
    if (nt == 5) Write_PCR_Form_Factor_Betas(a);
  }
}

// A further atom of a molecule (or an atom with digits outside a molecule):
// its first line, then the code line and its internal coordinates.
void Further_Atom(int a) {
  const std::string comment = Comment(a);
  std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a)};
  for (int s = 1; s <= 5; ++s) items.emplace_back(st::xl(s, a));
  for (int s = 6; s <= 8; ++s) items.emplace_back(plat::nint(st::xl(s, a)));
  items.emplace_back(st::Spc(a));
  items.emplace_back(comment);
  wr::Put("(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)", items);
  const std::string fmt =
      std::string("(13X,5F9.2,/,4X,") + Internal_Edits(st::Mag(a), st::Vek(a) > 0) + ",/,4X,3F9.2)";
  std::vector<OutItem> rest;
  for (int s = 1; s <= 5; ++s) rest.emplace_back(st::Xl_Mult(s, a));
  for (int s = 9; s <= 11; ++s) rest.emplace_back(st::xl(s, a));
  for (int s = 9; s <= 11; ++s) rest.emplace_back(st::Xl_Mult(s, a));
  wr::Put(fmt, rest);
}

}  // namespace

void Write_PCR_Molecule_Atoms(int iph, int offset, int nat, const Coordinate_Factors& factors) {
  wr::Line("!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
  bool zmatrix = false;
  for (int a = offset + 1; a <= offset + nat; ++a)
    zmatrix = zmatrix || plat::nint(std::fabs(st::xl(6, a))) == 4;
  wr::Line(zmatrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                   : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
  for (int a = offset + 1; a <= offset + nat; ++a) {
    // The angles of a phase beyond those of the run were never turned
    // into radians.
    if (st::Vek(a) > 0 && iph <= st::Nph) Group_Angles_To_Degrees(a);
    if (Is_First_Atom(a))
      First_Atom(a, factors);
    else if (Label_Without_Digit(st::Atom_Label(a)))
      Plain_Atom(a);
    else
      Further_Atom(a);
  }
}

}  // namespace engine::pcr
