// The magnetic layouts of the atom table (Cartesian, basis functions,
// spherical, helical and conical descriptions) and the rigid-body layout
// with the turn of the group angles, and of the annealing limits of angles,
// from degrees into radians.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_atoms.h"
#include "engine/pcr/pcr_labels.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_atoms_rows.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::prepare::rows {

namespace st = engine::state;
namespace fio = plat::fio;

namespace {

constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// The product is formed in double and rounded to float once, so 180 becomes 3.1415927.
void To_Radians(float& x) { x = static_cast<float>(static_cast<double>(x) * RADIANS_PER_DEGREE); }

// The label of the second value line of a magnetic-layout atom.
const char* Second_Line_Label(int iph) {
  // The absolute value 5 is tested first, so a conical phase keeps its own label whatever its Isy
  // or Hel.
  if (std::abs(st::Jbt(iph)) == 5) return "P9-15->";
  if (st::Isy(iph) == -2 || st::Hel(iph) == 2) return "       ";
  return " Imm-> ";
}

// The annealing limits of angular parameters, converted once per job.
void Annealing_Limits_Once() {
  if (st::Nre <= 0 || st::Cry != 3) return;
  // The loop index i must fit every table it addresses, so the shortest of them limits it; the
  // parameter number p taken from ILI is checked separately below.
  const long n = std::min({static_cast<long>(st::Nre), st::NAMPAR.extent(), st::DVX.extent(),
                           st::VL_Ch.extent(), st::ILI.extent()});
  for (int i = 1; i <= n; ++i) {
    // Limit line i names parameter ILI(i): its name stands there.
    const int p = st::ILI(i);
    if (p < 1 || p > st::NAMPAR.extent()) continue;
    const std::string& name = st::NAMPAR(p);
    // The second test accepts any first character followed by hRGB. The size test must precede it,
    // since compare with a start beyond the end of the string throws; the first test starts at 0
    // and is merely unequal for a short name.
    const bool angle = name.compare(0, 5, "PhiIn") == 0 || (name.size() >= 5 && name.compare(1, 4, "hRGB") == 0);
    // The mark makes repeated calls harmless: this routine is reached once per group atom, but a
    // line already turned is skipped.
    if (!angle || st::VL_Ch(i)) continue;
    st::VL_Ch(i) = true;
    // Limits are stored by parameter number p, the step and the mark by line number i. When p lies
    // beyond the limit tables only the step is turned, and the message shows 0 for both limits.
    const bool limits = p <= st::VLIM1.extent() && p <= st::VLIM2.extent();
    if (limits) {
      To_Radians(st::VLIM1(p));
      To_Radians(st::VLIM2(p));
    }
    To_Radians(st::DVX(i));
    Write("(15x,a)", {"WARNING! (Angular parameters changed internally to radians: "});
    const std::string text = "Limits and step for Simulated Annealing: " + std::string(plat::trimmed(name));
    Write("(15x,a,3f10.4)", {text, limits ? st::VLIM1(p) : 0.0f, limits ? st::VLIM2(p) : 0.0f, st::DVX(i)});
  }
}

// The angles of a group atom in radians: the orientation of a group's first
// atom, and the internal angles by the coordinate kind.
void Group_Angles_To_Radians(int a) {
  // Slots 7, 8 and 15 hold Theta, Phi and Chi of the whole group, which are turned only on the
  // atom whose label number is one.
  if (engine::pcr::Label_Number_Is_One(st::Atom_Label(a))) {
    To_Radians(st::xl(7, a));
    To_Radians(st::xl(8, a));
    To_Radians(st::xl(15, a));
  }
  // Mag tells which internal coordinates in slots 9 to 11 are angles. Kinds 0 and 3 have two, in
  // slots 10 and 11. Kind 2 has one, so 90 in slot 10 becomes 1.5708 while slot 11 stays as it is.
  // Other kinds have none.
  switch (st::Mag(a)) {
    case 0:
    case 3:
      To_Radians(st::xl(10, a));
      To_Radians(st::xl(11, a));
      break;
    case 2:
      To_Radians(st::xl(10, a));
      break;
    default:
      break;
  }
  Annealing_Limits_Once();
}

}  // namespace

void Magnetic_Header(int iph, bool rigid_body) {
  const char* const title = " => Initial parameters ==>";
  if (rigid_body) {
    Write("(/,a,/,/,a,/,a,/,a,/,a,/,/,a,/,a,/)",
          {title, " => The meaning of the following list of 15 (Pi,i=1,15) atomic parameters",
           "    is:=> x,y,z,Biso,occ, P6:indicator for RGB, Theta_RGB, Phi_RGB",
           "    (r/xc/rho),(theta/yc/phi),(phi/zc/zeta), Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, P16:indicator   OR",
           "     dist,       Bond-Angle,  Torsion-angle, Xo_RGB,Yo_RGB,Zo_RGB, Chi_RGB, CONNECTIVITY",
           " Atom    Ntyp                  P1        P2        P3        P4        P5        P6        P7        P8"
           "     Spc   Mult ",
           "                               P9       P10       P11       P12       P13       P14       P15       P16"});
    return;
  }
  // The tests follow Choose_Layout, so the last branch is left for Jbt 5 and -5. The column titles
  // of the second line must keep the slot order used by Magnetic_Atom.
  const int jbt = st::Jbt(iph);
  if (jbt == 1 && st::Isy(iph) == -2)
    Write("(/,a,/,a,/,a)",
          {" => Initial parameters (Ci-> Coefficients of basis vectors) ==>",
           " Atom    Ntyp   R-Mag          x         y         z         B      occ.       C1        C2        C3 ",
           "                              C4        C5        C6        C7        C8       C9     MagPhase"});
  else if (jbt == 1)
    Write("(/,a,/,a,/,a)",
          {title, " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Mxr       Myr       Mzr",
           "                             Mxi       Myi       Mzi       b11       b22      b33    Magnetic Phase"});
  else if (jbt == -1 && st::Hel(iph) == 2)
    Write("(/,a,/,a,/,a)",
          {title, " Atom    Ntyp   R-Mag          x         y         z         B      occ.       Mr        Mi        Chi",
           "                            Phi       Theta    unused       b11       b22      b33    Mag-Phase"});
  else if (jbt == -1)
    Write("(/,a,/,a,/,a)",
          {title, " Atom    Ntyp   R-Mag          x         y         z         B      occ.      Momr     Phir     Thetr",
           "                             Moi       Phi       Thi       b11       b22      b33    Magnetic Phase"});
  else
    Write("(/,a,/,a,/,a)",
          {title,
           " Atom   Ntyp   R-Mag          x         y         z         B      occ.       Mom     Theta     Phase  ",
           "                            THETA       PHI       P11       P13       P14       P15       P12"});
}

void Magnetic_Atom(int iph, int a) {
  std::vector<fio::OutItem> row{st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)};
  for (int s = 1; s <= 8; ++s) row.emplace_back(st::xl(s, a));
  row.emplace_back(Atom_Multiplicity(a));
  Write("(1x,a,1x,a,3x,i4,2x,i2,1x,8f10.5,i5)", row);
  Slot_Range("(17x,a,8f10.2)", "Codes: ", a, 1, 8, true);
  // Slot 12, the magnetic phase, is moved behind slots 13 to 15 to stand under the last column
  // title; the code line below uses the same order so that each code stands under its value.
  Slot_Line("(17x,a,7f10.5)", Second_Line_Label(iph), a, {9, 10, 11, 13, 14, 15, 12}, false);
  Slot_Line("(17x,a,7f10.5)", "Codes: ", a, {9, 10, 11, 13, 14, 15, 12}, true);
  // An atom with Mag 0 carries no moment and so marks no propagation vector.
  if (st::Mag(a) != 0) engine::pcr::atoms::Mark_Moment_Vector(iph, a);
}

void Rigid_Body_Atom(int a) {
  const int marker = st::Vek(a);
  std::vector<fio::OutItem> row{st::Atom_Label(a), st::Typ(a)};
  for (int s = 1; s <= 8; ++s) row.emplace_back(st::xl(s, a));
  row.emplace_back(st::Spc(a));
  row.emplace_back(Atom_Multiplicity(a));
  // With a nonzero marker the angle columns, slots 7 and 8 here and 10, 11, 15 and 16 below, are
  // written with three decimals instead of five.
  Write(marker == 0 ? "(1x,a,1x,a,12x,8f10.5,2i5)" : "(1x,a,1x,a,12x,6f10.5,2f10.3,2i5)", row);
  Slot_Range("(17x,a,8f10.2)", "Codes: ", a, 1, 8, true);
  Slot_Range(marker == 0 ? "(17x,a,8f10.5)" : "(17x,a,f10.5,2f10.3,3f10.5,2f10.3)", " P9--> ", a, 9, 16, false);
  Slot_Range("(17x,a,7f10.2)", "Codes: ", a, 9, 15, true);
  // Comes after the lines are written, so the listing shows degrees. The values in xl carry no
  // mark of having been turned, so a second pass over the same atom would turn them again. A
  // negative marker gets the angle format but no turn.
  if (marker > 0) Group_Angles_To_Radians(a);
}

}  // namespace engine::prepare::rows

namespace engine::prepare {

// Gives callers outside the atom tables the same guarded conversion; the order of the calls does
// not matter, because VL_Ch records each line already turned.
void Annealing_Limits_To_Radians() { rows::Annealing_Limits_Once(); }

}  // namespace engine::prepare
