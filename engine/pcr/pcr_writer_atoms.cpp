// The atom lines of a phase in the written PCR file: the crystal layout
// (with betas, form-factor groups and "SASH" object lines), the magnetic
// layout and the modulated layout, each line by line as the PCR reader reads
// it back, with the code words under the values; and the multiple-cell
// transformation after the atoms.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_phase.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::pcr::phase_writer {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

std::string Comment(int a) { return std::string(plat::trimmed(st::Atom_Info(a))); }

// Only the slot that Layered_Slot names for this atom is multiplied by its Coordinate_Factor; the
// other slots come out as stored.
float Scaled(int iph, int s, int a) { return Layered_Value(iph, s, a); }

// Values of the slots first to last (and a text), then their code words, in one write.
void Slot_Range(std::string_view fmt, int a, int first, int last, std::string_view tail = {}) {
  // The item order must match the format: values, then the text if there is one, then code words.
  // Slots 13 to 18 with a tail give 13 items, which "(4X,5F9.5,F10.5,A,/,4X,5F9.2,F10.2)" takes as
  // six numbers, one text and six codes.
  std::vector<OutItem> items;
  for (int s = first; s <= last; ++s) items.emplace_back(st::xl(s, a));
  // An empty tail adds no item, so formats without an A descriptor can use this routine too. A
  // tail may be passed only with a format that has an A right after the values.
  if (!tail.empty()) items.emplace_back(tail);
  for (int s = first; s <= last; ++s) items.emplace_back(st::Xl_Mult(s, a));
  wr::Put(fmt, items);
}
// Values alone, then code words alone (two writes).
void Value_Then_Codes(std::string_view vfmt, std::string_view cfmt, int a, int first, int last,
                      std::string_view tail = {}) {
  // Both lists are filled in one loop, so the code word of slot s has the same position in its
  // line as the value of slot s. The tail joins the value list only, and vfmt must end with an A
  // to take it.
  std::vector<OutItem> v, c;
  for (int s = first; s <= last; ++s) {
    v.emplace_back(st::xl(s, a));
    c.emplace_back(st::Xl_Mult(s, a));
  }
  if (!tail.empty()) v.emplace_back(tail);
  wr::Put(vfmt, v);
  wr::Put(cfmt, c);
}

// ---- Crystal layout ---------------------------------------------------------------------------

void Sash_Lines() {
  // The object is found by its order of occurrence in the file, not by its atom. This must
  // therefore run exactly once for each "SASH" atom, in file order, and the count advances even
  // when the table has no entry for the object.
  ++FF_Object_Count;
  if (FF_Object_Count > st::MAX_SASH_OBJECTS) return;
  const st::Sash_Object& o = st::Sash_Table(FF_Object_Count);
  // m bounds the loop over Terms to the table, while the head line shows o.Count as stored.
  const int m = std::clamp(o.Count, 0, st::SASH_TERMS);
  std::vector<OutItem> head{o.Type, o.Count};
  for (float x : o.Axes.v) head.emplace_back(x);  // column by column, as read
  wr::Put("(A,I3,9F8.4)", head);
  const std::string type(plat::trimmed(o.Type));
  // Types other than "ylmp" and "klj" have no term line and end after the head line.
  if (type != "ylmp" && type != "klj") return;
  const bool ylmp = type == "ylmp";
  std::vector<OutItem> t;
  // The terms go out one after the other: three integers each for "ylmp", two for "klj". With m =
  // 2 the line holds six integers for "ylmp" and four for "klj".
  for (int k = 1; k <= m; ++k)
    for (int i = 1; i <= (ylmp ? 3 : 2); ++i) t.emplace_back(o.Terms(i, k));
  // Without terms a blank line is still written, so an object of these two types keeps its two
  // lines and the lines after it keep their places.
  if (t.empty()) {
    wr::Line("");
    return;
  }
  // One line, as the reader reads it (at most SASH_TERMS terms).
  wr::Put(ylmp ? "(12(1X,3I3))" : "(12(2X,2I3))", t);
}

// Writes the 14 coefficients of slots 19 to 32 as two groups of seven, each a line of values over
// a line of codes. The object lines of a "SASH" atom come after both groups, and any betas are
// added later by the caller.
void Form_Factor_Groups(int a, bool sash) {
  wr::Line("! Form-factor refinable parameters");
  Slot_Range("(7F10.4,/,7F10.2)", a, 19, 25);
  Slot_Range("(7F10.4,/,7F10.2)", a, 26, 32);
  if (sash) Sash_Lines();
}

void Crystal_Layout(int iph, int first, int last) {
  wr::Line("!Atom   Typ       X        Y        Z     Biso       Occ     In Fin N_t Spc /Codes");
  if (st::Phase_Atom_Level(iph) != 0) wr::Line("!    beta11   beta22   beta33   beta12   beta13   beta23  /Codes");
  for (int a = first; a <= last; ++a) {
    const std::string comment = Comment(a);
    // One write makes two lines. The code line repeats the field widths of the values (four of 9,
    // one of 10), so each code stands under its value.
    wr::Put("(a,1x,a,2x,4f9.5,f10.5,3i4,i5,2x,a/13x,4f9.2,f10.2)",
            {st::Atom_Label(a), st::Typ(a), Scaled(iph, 1, a), Scaled(iph, 2, a), Scaled(iph, 3, a),
             Scaled(iph, 4, a), Scaled(iph, 5, a), st::In(a), st::Fin(a), st::N_t(a), st::Spc(a), comment, st::Xl_Mult(1, a), st::Xl_Mult(2, a),
             st::Xl_Mult(3, a), st::Xl_Mult(4, a), st::Xl_Mult(5, a)});
    const int nt = st::N_t(a);
    // The reader takes betas after N_t 2 or 3, and after the form-factor
    // groups of N_t 5 (not -5).
    if (nt == 2 || nt == 3) Slot_Range("(4X,5F9.5,F10.5,/,4X,5F9.2,F10.2)", a, 13, 18);
    // The sign of N_t counts here: 4, -4 and -5 write the form-factor groups alone, while 5 writes
    // the groups and then the betas.
    if (std::abs(nt) == 4 || std::abs(nt) == 5) {
      Form_Factor_Groups(a, st::Typ(a) == "SASH");
      if (nt == 5) Slot_Range("(4X,5F9.5,F10.5,A,/,4X,5F9.2,F10.2)", a, 13, 18, " <- Betas 11,22,33,12,13,21");
    }
  }
}

// ---- Magnetic layout ----------------------------------------------------------------------------

void Magnetic_Layout(int iph, int first, int last) {
  // Jbt, Isy and Hel choose the two heading lines and nothing else: the atom lines below have the
  // same slots and format for each choice. The narrower cases (Isy -2, Hel 2) are tested before
  // the plain Jbt 1 and -1, which would otherwise take them.
  const int jbt = st::Jbt(iph), isy = st::Isy(iph), hel = st::Hel(iph);
  const char* rest = "   Biso    Occ      Mom     Phic   Phase";
  const char* second = "!   Phi & Theta  of Cone-axis + unused params";
  if (jbt == 1 && isy == -2) {
    rest = "   Biso    Occ      C1      C2      C3";
    second = "!     C4     C5     C6      C7      C8      C9      MagPh";
  } else if (jbt == 1) {
    rest = "   Biso    Occ      Rx      Ry      Rz";
    second = "!     Ix     Iy     Iz    beta11  beta22  beta33    MagPh";
  } else if (jbt == -1 && hel == 2) {
    rest = "   Biso    Occ      Mr       Mi     Chi";
    second = "!   Phi    Theta  unused  beta11  beta22  beta33    MagPh";
  } else if (jbt == -1) {
    rest = "   Biso    Occ      Rm      Rphi  Rtheta";
    second = "!     Im   Iphi   Itheta  beta11  beta22  beta33    MagPh";
  }
  wr::Line(std::string("!Atom   Typ  Mag Vek    X      Y      Z    ") + rest);
  wr::Line(second);
  for (int a = first; a <= last; ++a) {
    const std::string comment = Comment(a);
    // The 35 items fill four lines: label, type, Mag, Vek, slots 1 to 8 and the comment; the codes
    // of slots 1 to 8; seven more values; their seven codes. Adding or moving an item means
    // changing the format with it.
    std::vector<OutItem> items{st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)};
    for (int s = 1; s <= 5; ++s) items.emplace_back(Scaled(iph, s, a));
    for (int s = 6; s <= 8; ++s) items.emplace_back(st::xl(s, a));
    items.emplace_back(comment);
    for (int s = 1; s <= 8; ++s) items.emplace_back(st::Xl_Mult(s, a));
    // Slot 12 goes last, after slots 13 to 15, because the line ends with the MagPh column. The
    // codes below follow the same order, otherwise a code would land under another parameter.
    for (int s : {9, 10, 11, 13, 14, 15, 12}) items.emplace_back(st::xl(s, a));
    for (int s : {9, 10, 11, 13, 14, 15, 12}) items.emplace_back(st::Xl_Mult(s, a));
    wr::Put("(a,1x,a,i3,1x,i2,1x,4f8.5,f9.5,3f8.3,2x,a/tr18,4f8.2,f9.2,3f8.2/tr2,6f8.3,f9.5/tr2,6f8.2,f9.2)",
            items);
  }
}

// ---- Modulated layout ---------------------------------------------------------------------------

void Modulated_Layout(int iph, int first, int last) {
  wr::Line("!Atom   Typ    Mag Vek      X         Y         Z       Biso      Occ    N_type Nki");
  wr::Line("!Line below:Codes");
  if (st::Jbt(iph) == -15) {
    wr::Line("!       Rm      Rphi   Rtheta        Im       Rphi     Rtheta      MagPh  Dep  Dvek");
    wr::Line("!Line below:Codes");
  } else {
    wr::Line("!       Rx       Ry        Rz        Ix        Iy        Iz      MagPh  Dep  Dvek");
    wr::Line("!Line below:Codes ");
  }
  wr::Line("!      beta11   beta22   beta33   beta12   beta13   beta23  /Line below:Codes");
  for (int a = first; a <= last; ++a) {
    const std::string comment = Comment(a);
    // The coordinates are taken straight from xl, so no layer factor is applied in this layout.
    // N_t and Nki close the line because they decide which lines follow for the atom.
    wr::Put("(A,1X,A,3X,I4,1X,I2,1X,5F10.5,2I5,2X,A)",
            {st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a), st::xl(1, a), st::xl(2, a),
             st::xl(3, a), st::xl(4, a), st::xl(5, a), st::N_t(a), st::Nki(a), comment});
    wr::Put("(22X,5F10.2)", {st::Xl_Mult(1, a), st::Xl_Mult(2, a), st::Xl_Mult(3, a), st::Xl_Mult(4, a),
                             st::Xl_Mult(5, a)});
    // Here N_t is compared with its sign, unlike in the crystal layout: 4 and 5 write form-factor
    // groups (5 also betas), 2 writes betas, 0 writes nothing, and any other value, such as 1 or
    // -5, writes slots 6 to 12.
    const int nt = st::N_t(a);
    if (nt == 4 || nt == 5) {
      // The two form-factor groups as read (their slots hold the Fourier
      // blocks).
      wr::Line("! Form-factor refinable parameters");
      // Group 0 takes entries 1 to 7 of Disp_FF and group 1 takes entries 8 to 14.
      for (int g = 0; g < 2; ++g) {
        std::vector<OutItem> items;
        for (int i = 1; i <= 7; ++i) items.emplace_back(st::Disp_FF(7 * g + i, a));
        for (int i = 1; i <= 7; ++i) items.emplace_back(st::Disp_FF_Mult(7 * g + i, a));
        wr::Put("(7F10.4,/,7F10.2)", items);
      }
      if (nt == 5) Value_Then_Codes("(6F10.5,A)", "(6F10.2)", a, 13, 18, " <-Betas");
    } else if (nt == 2) {
      Value_Then_Codes("(6F10.5,A)", "(6F10.2)", a, 13, 18, " <-Betas");
    } else if (nt != 0) {
      Value_Then_Codes("(7F10.5,A)", "(7F10.2)", a, 6, 12, " <-MagPar");
    }
    const int blocks = std::clamp(st::Nki(a), 0, st::MAX_FOURIER_BLOCKS);
    for (int k = 1; k <= blocks; ++k) {
      // Each Fourier block owns seven slots from 19 on: block 1 is 19 to 25, block 2 is 26 to 32.
      // The clamp above keeps k within the blocks that the tables hold.
      const int s0 = 7 * k + 12;
      std::vector<OutItem> v, c;
      for (int s = s0; s <= s0 + 6; ++s) {
        v.emplace_back(st::xl(s, a));
        c.emplace_back(st::Xl_Mult(s, a));
      }
      // Dep and Dvek are integers without code words, so the value line has two numbers more than
      // the code line.
      v.emplace_back(st::Dep(k, a));
      v.emplace_back(st::Dvek(k, a));
      v.emplace_back(" <-DepPar");
      wr::Put("(7F10.5,2I5,A)", v);
      wr::Put("(7F10.2)", c);
    }
  }
}

}  // namespace

void Write_Phase_Atoms(int iph) {
  // Atoms are numbered through all phases: with an offset of 10 and Nat 4 this phase owns atoms 11
  // to 14. Writer_Atom_Offset must already stand for this phase when the routine is called.
  const int first = Writer_Atom_Offset + 1;
  const int last = std::min(Writer_Atom_Offset + st::Nat(iph), st::MAX_ATOMS);
  // A phase without atoms writes nothing here, not even the headings, and the mode lines of Jbt 6
  // and -6 are left out as well.
  if (last < first) return;
  switch (st::Jbt(iph)) {
    case 0:
    case 2:
    case -2:
    case 6:
      Crystal_Layout(iph, first, last);
      // The mode lines come after the whole atom block, here as for Jbt -6.
      if (st::Jbt(iph) == 6) Write_PCR_Modes(iph);
      return;
    case 3:
    case -3:
      return;  // the reader reads no atom lines for these phases
    case 4:
    case -4: {
      Coordinate_Factors f;
      // Coordinate_Factor counts from 1 and the array f.f from 0, hence k - 1.
      for (int k = 1; k <= 5; ++k) f.f[k - 1] = Coordinate_Factor(k);
      Write_PCR_Molecule_Atoms(iph, Writer_Atom_Offset, last - first + 1, f);
      return;
    }
    case 10:
    case -10:
      Write_PCR_Multipole_Atoms(iph, Writer_Atom_Offset, last - first + 1);
      return;
    case -6:
      Write_PCR_Multipole_Atoms(iph, Writer_Atom_Offset, last - first + 1);
      Write_PCR_Modes(iph);
      return;
    case 15:
    case -15:
      Modulated_Layout(iph, first, last);
      return;
    default:
      Magnetic_Layout(iph, first, last);
  }
}

void Write_Multiple_Cell(int iph) {
  // Needs Jdi 2 or -2. Phases of Jbt 3 or -3 have no atom block, and those of Jbt 2 or -2 have
  // none when Nat is 0, so the transformation is left out for them.
  const int aj = std::abs(st::Jbt(iph));
  // The reader reads these lines wherever it reads an atom block.
  if (std::abs(st::Jdi(iph)) != 2 || aj == 3 || (aj == 2 && st::Nat(iph) == 0)) return;
  wr::Line("! Multiple Cell Transformation (origin in old cell)");
  // The sign of Jdi changes this comment line only; the matrix rows below are written the same way
  // in both cases, each followed by one component of the origin.
  wr::Line(st::Jdi(iph) == 2 ? "! IT convention : (a',b',c') = (a, b, c) . M "
                             : "! Transpose of IT convention : (a',b',c')t = M . (a, b, c)t  ");
  for (int i = 1; i <= 3; ++i)
    wr::Put("(3F6.1,F9.4)", {st::Multi_Cell_Matrix(i, 1, iph), st::Multi_Cell_Matrix(i, 2, iph),
                             st::Multi_Cell_Matrix(i, 3, iph), st::Multi_Cell_Origin(i, iph)});
}

}  // namespace engine::pcr::phase_writer

// ---- Lines of the crystal layout that the molecule and model atom lines share ---------------

namespace engine::pcr {

float Layered_Value(int iph, int s, int a) {
  // The range test comes first, so Layered_Slot is not asked and the five-element
  // Coordinate_Factor is not indexed for a slot outside 1 to 5. For a layered slot 3 with value
  // 0.25 and factor 10 the result is 2.5.
  if (s < 1 || s > 5 || s != engine::prepare::Layered_Slot(iph, a)) return engine::state::xl(s, a);
  return engine::state::xl(s, a) * Coordinate_Factor(s);
}

void Write_PCR_Form_Factor_Lines(int iat) { phase_writer::Form_Factor_Groups(iat, engine::state::Typ(iat) == "SASH"); }
// The atom argument is ignored: Sash_Lines takes the next object by the running count. The calls
// must therefore follow the order of the atoms in the file, shared with the crystal layout.
void Write_PCR_Object_Lines(int) { phase_writer::Sash_Lines(); }
void Write_PCR_Form_Factor_Betas(int iat) {
  phase_writer::Slot_Range("(4X,5F9.5,F10.5,A,/,4X,5F9.2,F10.2)", iat, 13, 18, " <- Betas 11,22,33,12,13,21");
}

}  // namespace engine::pcr
