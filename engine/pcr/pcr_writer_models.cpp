// Atom lines of the phases whose atoms may carry magnetic form-factor
// models: position, moment and betas, and for a model atom its model
// parameters with the model record's exponents and local frame.  The model
// comment texts are kept as data, spacing included.
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

// Slots first to last of atom a on one line (after the text, when given)
// and their code words on the next, in one write.
void Slots(int a, int first, int last, const char* text = nullptr, const char* value_edit = "F10.5",
           const char* code_edit = "F10.2", const char* lead = "") {
  // Both bounds are inclusive. Slots 19 to 25 with a text give "(7F10.5,A,/,7F10.2)", and without
  // one "(7F10.5,/,7F10.2)". A non-empty lead must bring its own comma, as "2X," does, and it
  // indents the value line and the code line alike.
  const int k = last - first + 1;
  const std::string n = std::to_string(k);
  std::string fmt = std::string("(") + lead + n + value_edit + (text ? ",A" : "") + ",/," + lead + n + code_edit + ")";
  std::vector<OutItem> items;
  // The items follow the edit descriptors one for one: values, then the text, then code words.
  // Moving the text here means moving ",A" in the format too.
  for (int s = first; s <= last; ++s) items.emplace_back(st::xl(s, a));
  if (text) items.emplace_back(text);
  for (int s = first; s <= last; ++s) items.emplace_back(st::Xl_Mult(s, a));
  wr::Put(fmt, items);
}

// Writes the leading count entries of the record in three-column integers, so a count of 6 gives
// "(6I3)". The caller picks the count by model: 6 for MULT, 3 for DISP and 2 for the others.
void Exponents(const st::Mag_FF_Model_Record& r, int count) {
  std::vector<OutItem> items;
  for (int i = 1; i <= count; ++i) items.emplace_back(r.Exponents(i));
  wr::Put("(" + std::to_string(count) + "I3)", items);
}

// Decides which atoms consume a form-factor model record. A type added here also needs its own
// branch in Model_Lines, because the last branch there takes whatever is left as DISP.
bool Is_Model(const std::string& typ) {
  return typ == "MULT" || typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP";
}

constexpr const char* RADIAL = "! Exponent(n) & Radial Model :";

// The model lines of atom a by its form-factor type, with the record's
// exponents and local frame for the five models.
bool Model_Lines(int a) {
  const std::string& typ = st::Typ(a);
  // Other types get their fourteen slots, 19 to 32, as two plain lines. They return before the
  // counter is touched, so they don't shift the records of later model atoms.
  if (!Is_Model(typ)) {
    Slots(a, 19, 25, " <-FormFactor", "F10.5", "F10.2");
    Slots(a, 26, 32);
    return true;
  }
  // The counter holds the records already used, so the test is made before it moves. With three
  // records, a counter of 2 still yields record 3, while a counter of 3 is refused.
  if (Local_Frame_Count >= st::Mag_FF_Count || Local_Frame_Count >= st::MAX_MAG_FF_MODELS) {
    wr::Refuse("The PCR file is not written: atom " + std::string(plat::trimmed(st::Atom_Label(a))) +
               " has no form-factor model record");
    return false;
  }
  // Records are numbered from 1 and handed out in writing order; nothing here ties a record to an
  // atom by label or index. Skipping or reordering model atoms would therefore give the later ones
  // the wrong exponents and frame.
  const st::Mag_FF_Model_Record& r = st::Mag_FF_Model(++Local_Frame_Count);
  if (typ == "MULT") {
    wr::Line("!   A(00+)   Zed(s1)    B(00+)   Zed(s2)    A(11-)    A(10+)    A(11+)   ");
    // The 32 multipole values fill slots 19 to 50 in runs of seven, with four on the last line.
    // Each heading names the slots of the run below it, so the two must change together.
    Slots(a, 19, 25, " <-Multipole");
    wr::Line("!   Zed(1)    A(22-)    A(21-)    A(20+)    A(21+)    A(22+)    Zed(2)  ");
    Slots(a, 26, 32);
    wr::Line("!   A(33-)    A(32-)    A(31-)    A(30+)    A(31+)    A(32+)    A(33+) ");
    Slots(a, 33, 39);
    wr::Line("!   Zed(3)    A(44-)    A(43-)    A(42-)    A(41-)    A(40+)    A(41+) ");
    Slots(a, 40, 46);
    wr::Line("!   A(42+)    A(43+)    A(44+)    Zed(4)");
    Slots(a, 47, 50);
    wr::Line("! Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):");
    Exponents(r, 6);
  } else if (typ == "DIPO") {
    wr::Line("!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)      Zeff");
    Slots(a, 19, 25, " <- p-orbital");
    Slots(a, 26, 32);
    wr::Line(RADIAL);
    Exponents(r, 2);
  } else if (typ == "QUAD") {
    wr::Line("!      Occ    A(22+)    A(22-)  Phi(22-)    A(21+)  Phi(21+)    A(21-)");
    Slots(a, 19, 25, " <- d-orbital");
    wr::Line("! Phi(21-)    A(20+)  Phi(20+)      Zeff");
    Slots(a, 26, 29);
    wr::Line(RADIAL);
    Exponents(r, 2);
  } else if (typ == "HXAP") {
    wr::Line("!      Occ    A(33+)    A(33-)  Phi(33-)    A(32+)  Phi(32+)    A(32-)");
    Slots(a, 19, 25, " <- f-orbital");
    wr::Line("! Phi(32-)    A(31+)  Phi(31+)    A(31-)  Phi(31-)    A(30+)  Phi(30+)");
    Slots(a, 26, 32);
    wr::Line("!     Zeff");
    // A single slot still takes two lines, the value and its code word.
    Slots(a, 33, 33);
    wr::Line(RADIAL);
    Exponents(r, 2);
  } else {  // DISP
    wr::Line("!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)    A(00+) ");
    Slots(a, 19, 25, " <- sp-hybrid orbital");
    wr::Line("! Phi(00+)   Zeff(p)   Zeff(s)");
    Slots(a, 26, 28);
    wr::Line("! Exponents(np, ns) & Radial Model :");
    // Three numbers here, two for the exponents np and ns and one for the radial model.
    Exponents(r, 3);
  }
  // The frame takes one of two forms: a stored text line for a flag of -1, otherwise a rotation
  // angle and the three components of its axis.
  if (r.Text_Flag == -1) {
    wr::Line("! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame");
    wr::Put("(A)", {std::string(plat::trimmed(r.Frame_Text))});
  } else {
    wr::Line("! Angle and axis of rotation matrix to local orthogonal frame");
    wr::Put("(F8.4,2X,3F8.4)", {r.Angle, r.Axis(1), r.Axis(2), r.Axis(3)});
  }
  return true;
}

// Writes the column headings once per phase. The moment heading depends on the phase: a negative
// Jbt other than -6 is tested first, so Isy matters only for the remaining phases.
void Headers(int iph) {
  wr::Line("!Atom   Typ    Mag Vek      X         Y    "
           "     Z       Biso      Occ    N_type  Spc/Fftype /Line below:Codes");
  const int jbt = st::Jbt(iph);
  if (jbt < 0 && jbt != -6 && st::Hel(iph) == 2) {
    wr::Line("!       Mr       Mi        Chi        Phi   "
             "   Theta   unused      MagPh  / Line below:Codes");
  } else if (jbt < 0 && jbt != -6) {
    wr::Line("!       Rm      Rphi   Rtheta        Im   "
             "    Rphi     Rtheta      MagPh  / Line below:Codes");
  } else if (st::Isy(iph) == -2) {
    wr::Line("!       C1       C2        C3        C4   "
             "     C5        C6      MagPh  / Line below:Codes");
  } else {
    wr::Line("!       Rx       Ry        Rz        Ix   "
             "     Iy        Iz      MagPh  / Line below:Codes");
  }
  wr::Line("!      beta11   beta22   beta33   beta12   beta13   beta23  / Line below:Codes");
}

}  // namespace

// Writes the headings, then for each atom its position line, its code line and the blocks its
// N_type asks for. With offset 10 and nat 3 it covers atoms 11 to 13; with nat 0 only the headings
// appear.
void Write_PCR_Multipole_Atoms(int iph, int offset, int nat) {
  Headers(iph);
  for (int a = offset + 1; a <= offset + nat; ++a) {
    const int nt = st::N_t(a);
    // Just the three coordinates pass through Layered_Value; slots 4 and 5 are written as held.
    wr::Put("(A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A)",
            {st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a), Layered_Value(iph, 1, a), Layered_Value(iph, 2, a),
             Layered_Value(iph, 3, a), st::xl(4, a), st::xl(5, a), nt, st::Spc(a),
             std::string(plat::trimmed(st::Atom_Info(a)))});
    wr::Put("(22X,5F10.2)", {st::Xl_Mult(1, a), st::Xl_Mult(2, a), st::Xl_Mult(3, a), st::Xl_Mult(4, a),
                             st::Xl_Mult(5, a)});
    // -3 is read with its moment lines and no betas; -5 with its model
    // lines and no betas; -4 with nothing more.
    if (nt == 1 || nt == 3 || nt == -3) Slots(a, 6, 12, " <-MagPar", "F10.5", "F10.2", "2X,");
    // N_type 3 passes both this test and the one above, so its moment lines come before its betas.
    if (nt == 2 || nt == 3) Slots(a, 13, 18, " <-Betas", "F10.5", "F10.2", "2X,");
    if (nt == 4 || nt == 5 || nt == -5) {
      // A refusal ends the whole phase, not just this atom, and the lines already put are not
      // taken back here.
      if (!Model_Lines(a)) return;
      if (st::Typ(a) == "SASH") Write_PCR_Object_Lines(a);
      if (nt == 5) {
        wr::Line("! Anisotropic displacement parameters (bet11, bet22, bet33, bet12, bet13, bet23)");
        // These betas use the same slots as N_type 2 and 3 but start without the two-blank indent.
        Slots(a, 13, 18, " <-Betas");
      }
    }
  }
}

}  // namespace engine::pcr
