// The table of the initial atom parameters of a phase: the layout chosen by
// the phase type, the multiplicity and relative occupation of every atom,
// the ordinary, crystal-and-magnetic and modulated layouts with the
// harmonics and form-factor model blocks of their atoms.  The magnetic and
// rigid-body layouts are in prepare_atoms_magnetic.cpp.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_atoms_rows.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_state.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;

plat::FVec<int, st::MAX_ATOMS> Atom_Multiplicity{};
plat::FVec<float, st::MAX_ATOMS> Site_Occupation{};
st::Phase_Table<float> Occupancy_Factor{};
st::Phase_Table<bool> ATZ_Given_Kept{};

namespace rows {

void Write(std::string_view fmt, const std::vector<fio::OutItem>& items) {
  fio::write(LISTING_CHANNEL, fmt, fio::OutList(items.data(), items.size()));
}

// Writes the chosen slots of atom a in the order of the list, which need not be ascending. The
// label is the first item, so the format needs a text field before its numbers; codes switches the
// source from the values in xl to the codes in Xl_Mult.
void Slot_Line(std::string_view fmt, std::string_view label, int a, std::initializer_list<int> slots, bool codes) {
  std::vector<fio::OutItem> items{label};
  for (int s : slots) items.emplace_back(codes ? st::Xl_Mult(s, a) : st::xl(s, a));
  Write(fmt, items);
}

void Slot_Range(std::string_view fmt, std::string_view label, int a, int first, int last, bool codes) {
  std::vector<fio::OutItem> items{label};
  for (int s = first; s <= last; ++s) items.emplace_back(codes ? st::Xl_Mult(s, a) : st::xl(s, a));
  Write(fmt, items);
}

// Number of atoms in the phases before iph, so that place i of the phase is atom Offset + i in the
// shared tables. With Nat 3 and 5 in phases 1 and 2, phase 3 gets 8 and its first atom is 9.
int Offset(int iph) {
  int k = 0;
  for (int p = 1; p < iph; ++p) k += st::Nat(p);
  return k;
}

}  // namespace rows

namespace {

using rows::Slot_Range;
using rows::Write;

// The switches in Atom_Tables_Echo name only some of these values. The rest fall to their default
// branches and are written by the magnetic row routines, so a new layout ends up there unless it
// gets its own case in both switches.
enum class Layout {
  None,
  Ordinary,
  Rigid_Body,
  Crystal_Magnetic,
  Modulated,
  Magnetic_Cartesian,
  Basis_Functions,
  Magnetic_Spherical,
  Helical,
  Conical
};

// The order of the tests matters. Isy 2 selects the ordinary layout before Jbt is looked at
// further, so Jbt 1 with Isy 2 is Ordinary, with Isy -2 Basis_Functions and with another Isy
// Magnetic_Cartesian. The sign of Jbt decides only between the layouts of Jbt 1 and -1; elsewhere
// the absolute value is enough.
Layout Choose_Layout(int iph) {
  const int jbt = st::Jbt(iph);
  const int m = std::abs(jbt);
  if (jbt == 0 || m == 2 || m == 6 || st::Isy(iph) == 2) return Layout::Ordinary;
  if (m == 4) return Layout::Rigid_Body;
  if (m == 10) return Layout::Crystal_Magnetic;
  if (m == 15) return Layout::Modulated;
  if (jbt == 1) return st::Isy(iph) == -2 ? Layout::Basis_Functions : Layout::Magnetic_Cartesian;
  if (jbt == -1) return st::Hel(iph) == 2 ? Layout::Helical : Layout::Magnetic_Spherical;
  if (m == 5) return Layout::Conical;
  return Layout::None;
}

// The multiplicity of atom a (place i in its phase) and its occupation
// relative to the general position of the phase's group.
void Multiplicity_And_Occupation(int iph, int a, int i) {
  const auto& group = st::Phase_Space_Group(iph);
  const int m = quarzel::symmetry::Site_Multiplicity({{st::xl(1, a), st::xl(2, a), st::xl(3, a)}}, group);
  // The multiplicity is filed under the running atom number a, the occupation under the place i in
  // the phase, so the next phase overwrites the occupations but not the multiplicities.
  Atom_Multiplicity(a) = m;
  // Occupancy 0.5 on a site of multiplicity 4 in a group of general multiplicity 8 gives 0.5 / (4
  // / 8) = 1, a full site.
  Site_Occupation(i) = st::xl(5, a) / (static_cast<float>(m) / static_cast<float>(group.Multiplicity));
}

// Model_Block treats whatever is not one of its first four types as DISP, so a type added here
// also needs its own branch there.
bool Is_Model_Type(const std::string& typ) {
  return typ == "MULT" || typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP";
}

// The pairs of form-factor lines (value line and code line) of groups 1 to n.
void Form_Factor_Lines(int a, int n, std::string_view code_format) {
  // Each group takes seven consecutive slots from slot 19 on: group 1 is 19 to 25, group 2 is 26
  // to 32 and group 5 is 47 to 53.
  for (int g = 1; g <= n; ++g) {
    Slot_Range("(17x,a,7f10.5)", "Formf: ", a, 7 * g + 12, 7 * g + 18, false);
    Slot_Range(code_format, "Codes: ", a, 7 * g + 12, 7 * g + 18, true);
  }
}

// The symmetry-adapted harmonics of the object of a SASH atom.
void Harmonics_Block(int a) {
  const int n = st::Spc(a);
  // Spc is a number counted from 1 into the objects read. An atom whose number is 0 or beyond the
  // table or the objects present gets no block.
  if (n < 1 || n > std::min(st::Sash_Count, st::MAX_SASH_OBJECTS)) return;
  const auto& object = st::Sash_Table(n);
  // The heading line shows Count as held, while the index loops run over this clamped value, so
  // that Terms is not read past SASH_TERMS.
  const int count = std::clamp(object.Count, 0, st::SASH_TERMS);
  Write("(2x,a,a,a,i3)",
        {"Symmetry Adapted Spherical Harmonics: ", object.Type, "   Number of coefficients: ", object.Count});
  Write("(2x,a)", {"Transformation matrix to local cartesian axes: "});
  for (int r = 1; r <= 3; ++r) Write("(15x,3f10.4)", {object.Axes(r, 1), object.Axes(r, 2), object.Axes(r, 3)});
  // Padding in Type would defeat the comparisons below, so it is removed first. A ylmp term has
  // three indices and a klj term two; for another kind the block ends after the axes.
  const std::string kind(plat::trimmed(object.Type));
  if (kind == "ylmp") {
    std::vector<fio::OutItem> items{"Indices of ylmp (l,m,p): "};
    for (int k = 1; k <= count; ++k)
      for (int j = 1; j <= 3; ++j) items.emplace_back(object.Terms(j, k));
    Write("(2x,a,12(3i3,2x))", items);
  } else if (kind == "klj") {
    std::vector<fio::OutItem> items{"Indices of Klj (l,j): "};
    for (int k = 1; k <= count; ++k)
      for (int j = 1; j <= 2; ++j) items.emplace_back(object.Terms(j, k));
    Write("(2x,a,12(2i3,2x))", items);
  }
}

void Lines(std::initializer_list<const char*> lines) {
  for (const char* l : lines) Write("(2x,a)", {l});
}

// The effective charge of a hydrogen-like radial function and the exponent
// of a Slater function must be above 0 (with 0 the integrals are not
// numbers): the run stops on the first one that is not, naming it.
void Check_Radial_Charges(int a, const st::Mag_FF_Model_Record& model) {
  const std::string& typ = st::Typ(a);
  std::vector<int> slots;
  // A hybrid orbital has two radial functions and so two charges. Its coefficients start at slot
  // 19, which puts the ninth and tenth, Zeff(p) and Zeff(s), at 27 and 28.
  if (typ == "DISP") {
    slots = {27, 28};
  } else {
    const int l = typ == "DIPO" ? 1 : typ == "QUAD" ? 2 : typ == "HXAP" ? 3 : 0;
    const int radial_model = model.Exponents(2);
    // Zeff closes the coefficient list that starts at slot 19. DIPO has 7 coefficients, QUAD 11
    // and HXAP 15, giving slots 25, 29 and 33, which is 4 * l + 21 for l = 1, 2 and 3. It is
    // tested only when the second exponent lies outside 0 to l.
    if (l > 0 && (radial_model > l || radial_model < 0)) slots = {4 * l + 21};
  }
  for (int s : slots) {
    const float zeff = st::xl(s, a);
    // Written as "above 0 passes" so that a value that is not a number also counts as bad: every
    // comparison with it is false, and it falls through to the message.
    if (zeff > 0.0f) continue;
    const std::string name = typ == "DISP" ? (s == 27 ? "Zeff(p)" : "Zeff(s)") : "Zeff";
    st::Stop_Warning(" => " + name + " of atom " + std::string(plat::trimmed(st::Atom_Label(a))) + " is " +
                         std::string(plat::stripped(fio::format("(f10.5)", {zeff}))) +
                         ": the radial function needs a value above 0",
                     1);
    return;
  }
}

// The form-factor model of a model atom and its local axes.
void Model_Block(int a) {
  const int n = st::Spc(a);
  // For a model atom Spc numbers a record of Mag_FF_Model, while for a SASH atom the same field
  // numbers an object of Sash_Table. A number outside the records read writes nothing and also
  // skips the charge check.
  if (n < 1 || n > std::min(st::Mag_FF_Count, st::MAX_MAG_FF_MODELS)) return;
  const auto& model = st::Mag_FF_Model(n);
  const auto& e = model.Exponents;
  const std::string& typ = st::Typ(a);
  if (typ == "MULT") {
    Lines({" Scattering density approximated by multipolar development ", " List of 32 coefficients read:",
           "     A(00+), Zed(s1), B(00+), Zed(s2), A(11+), A(11-), A(10+)",
           "     Zed(1),  A(22+), A(22-),  A(21+), A(21-), A(20+), Zed(2)",
           "     A(33+),  A(33-), A(32+),  A(32-), A(31+), A(31-), A(30-)",
           "     Zed(3),  A(44+), A(44-),  A(43+), A(43-), A(42+), A(42-)", "     A(41+),  A(41-), A(40+),  Zed(4)"});
    Write("(2x,a,6i3)", {" Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):", e(1), e(2), e(3), e(4), e(5), e(6)});
  } else if (typ == "DIPO") {
    Lines({" Scattering density from a p-orbital (l=1) ", " List of 6+1 coefficients read:",
           "     Occ, A(11+), A(11-), Phi(11-), A(10+), Phi(10+), Zeff"});
    Write("(2x,a,i3)", {" Radial Model (n):", e(1)});
  } else if (typ == "QUAD") {
    Lines({" Scattering density from a d-orbital (l=2) ", " List of 10+1 coefficients read:",
           "          Occ, A(22+),   A(22-), Phi(22-), A(21+), Phi(21+), A(21-)",
           "     Phi(21-), A(20+), Phi(20+), Zeff"});
    Write("(2x,a,i3)", {" Radial Model (n):", e(1)});
  } else if (typ == "HXAP") {
    Lines({" Scattering density from a f-orbital (l=3) ", " List of 14+1 coefficients read:",
           "     Occ,      A(33+),   A(33-), Phi(33-),   A(32+), Phi(32+),   A(32-)",
           "     Phi(32-), A(31+), Phi(31+),   A(31-), Phi(31-),   A(30+), Phi(30+)", "     Zeff"});
    Write("(2x,a,i3)", {" Radial Model (n):", e(1)});
  } else {  // DISP
    Lines({" Scattering density from a hybrid sp-orbital ", " List of 8+1 coefficients read:",
           "          Occ,  A(11+),   A(11-), Phi(11-),   A(10+), Phi(10+),   A(00+)",
           "     Phi(00+), Zeff(p),  Zeff(s)"});
    Write("(2x,a,2i3)", {" Radial Model (np, ns):", e(1), e(2)});
  }
  // With Text_Flag -1 the frame was given as text and is echoed as that text; otherwise the
  // record's rotation angle and axis are shown.
  if (model.Text_Flag == -1) {
    Lines({" Local cartesian axes obtained from the following info: "});
    Write("(2x,a,a)", {" -> V1 V2  Atoms 1->4 : ", plat::trimmed(model.Frame_Text)});
  } else {
    Lines({" Rotation to local cartesian axes: "});
    Write("(15x,a,f8.4,a,3f8.4)",
          {" -> Angle: ", model.Angle, "    -> Axis: ", model.Axis(1), model.Axis(2), model.Axis(3)});
  }
  if (typ != "MULT") Check_Radial_Charges(a, model);
}

// ---- Ordinary layout ------------------------------------------------------------------

void Ordinary_Atom(int iph, int a) {
  Site_Symmetry_Block(iph, a);
  std::vector<fio::OutItem> row{st::Atom_Label(a), st::Typ(a)};
  for (int s = 1; s <= 5; ++s) row.emplace_back(st::xl(s, a));
  for (int v : {st::In(a), st::Fin(a), st::Spc(a), Atom_Multiplicity(a)}) row.emplace_back(v);
  Write("(1x,a,1x,a,12x,5f10.5,7x,4i5)", row);
  Slot_Range("(17x,a,5f10.5)", "Codes: ", a, 1, 5, true);
  // The sign of N_t is dropped here, whereas the crystal-and-magnetic and modulated layouts
  // compare it with its sign: -4 writes form-factor lines only in this layout.
  const int nt = std::abs(st::N_t(a));
  if (nt == 2 || nt == 3 || nt == 5) {
    Slot_Range("(17x,a,6f10.5)", "Betas: ", a, 13, 18, false);
    Slot_Range("(17x,a,6f10.5)", "Codes: ", a, 13, 18, true);
  } else if (nt == 4) {
    Form_Factor_Lines(a, 2, "(17x,a,7f10.5)");
  }
  // Depends on the atom type alone, so a SASH atom gets its harmonics whatever its N_t.
  if (st::Typ(a) == "SASH") Harmonics_Block(a);
}

// ---- Crystal-and-magnetic layout ----------------------------------------------------------

void Crystal_Magnetic_Atom(int iph, int a) {
  Site_Symmetry_Block(iph, a);
  std::vector<fio::OutItem> row{st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)};
  for (int s = 1; s <= 5; ++s) row.emplace_back(st::xl(s, a));
  for (int v : {st::N_t(a), st::Spc(a), Atom_Multiplicity(a)}) row.emplace_back(v);
  Write("(1x,a,1x,a,3x,i4,2x,i2,1x,5f10.5,i8,2i5)", row);
  Slot_Range("(17x,a,5f10.2)", "Codes: ", a, 1, 5, true);
  // N_t selects the blocks after the first pair of lines: 1 moment, 2 betas, 3 both, 4 form
  // factor, 5 betas and form factor. An atom with 5 passes through the last two tests, one with 0
  // through none.
  const int nt = st::N_t(a);
  if (nt == 1 || nt == 3) {
    Slot_Range("(16x,a,7f10.5)", "Mag Par ", a, 6, 12, false);
    Slot_Range("(17x,a,7f10.2)", "Codes: ", a, 6, 12, true);
  }
  if (nt == 2 || nt == 3 || nt == 5) {
    Slot_Range("(17x,a,6f10.5)", "Betas: ", a, 13, 18, false);
    Slot_Range("(17x,a,6f10.2)", "Codes: ", a, 13, 18, true);
  }
  if (nt == 4 || nt == 5) {
    // A multipole atom fills five groups, slots 19 to 53; the other types are shown with two,
    // slots 19 to 32.
    Form_Factor_Lines(a, st::Typ(a) == "MULT" ? 5 : 2, "(17x,a,7f10.5)");
    if (st::Typ(a) == "SASH") Harmonics_Block(a);
    if (Is_Model_Type(st::Typ(a))) Model_Block(a);
  }
}

// ---- Modulated layout ---------------------------------------------------------------------

void Modulated_Atom(int a) {
  std::vector<fio::OutItem> row{st::Atom_Label(a), st::Typ(a), st::Mag(a), st::Vek(a)};
  for (int s = 1; s <= 5; ++s) row.emplace_back(st::xl(s, a));
  for (int v : {st::N_t(a), st::Nki(a), Atom_Multiplicity(a)}) row.emplace_back(v);
  Write("(1x,a,1x,a,3x,i4,2x,i2,1x,5f10.5,2i4,i5)", row);
  Slot_Range("(17x,a,5f10.2)", "Codes: ", a, 1, 5, true);
  const int nt = st::N_t(a);
  if (nt == 4) {
    Form_Factor_Lines(a, 3, "(17x,a,7f10.5)");
  } else if (nt == 2) {
    Slot_Range("(17x,a,6f10.5)", "Betas: ", a, 13, 18, false);
    // Here the N_t cases exclude each other: apart from 0, 2 and 4, each value writes the moment
    // slots 6 to 12, so 3 and 5 show no betas in this layout.
    Slot_Range("(17x,a,6f10.2)", "Codes: ", a, 13, 18, true);
  } else if (nt != 0) {
    Slot_Range("(16x,a,7f10.5)", "Mag Par ", a, 6, 12, false);
    Slot_Range("(17x,a,7f10.2)", "Codes: ", a, 6, 12, true);
  }
  // The cap keeps the wave number within MAX_FOURIER_BLOCKS for the slots and for Dep and Dvek;
  // with Nki 0 or below the loop does not run.
  const int waves = std::min(st::Nki(a), st::MAX_FOURIER_BLOCKS);
  for (int w = 1; w <= waves; ++w) {
    std::vector<fio::OutItem> items{"depla: "};
    // Wave 1 takes slots 19 to 25 and wave 2 slots 26 to 32, the same slots that Form_Factor_Lines
    // reads as groups 1 and 2.
    for (int s = 7 * w + 12; s <= 7 * w + 18; ++s) items.emplace_back(st::xl(s, a));
    items.emplace_back(st::Dep(w, a));
    items.emplace_back(st::Dvek(w, a));
    Write("(17x,a,7f10.5,2i4)", items);
    Slot_Range("(17x,a,7f10.2)", "Codes: ", a, 7 * w + 12, 7 * w + 18, true);
  }
}

void Header(std::initializer_list<const char*> lines, std::string_view fmt) {
  std::vector<fio::OutItem> items;
  for (const char* l : lines) items.emplace_back(l);
  Write(fmt, items);
}

}  // namespace

void Atom_Tables_Echo(int iph) {
  const int m = std::abs(st::Jbt(iph));
  const int nat = st::Nat(iph);
  // This return comes before the tolerance is set, so a phase without a table leaves the
  // tolerance, the multiplicities and the occupations as they were. Jbt 2 or -2 with atoms does go
  // on.
  if (m == 3 || (m == 2 && nat == 0)) return;
  quarzel::math::Set_Tolerance(0.001f);

  const int k = rows::Offset(iph);
  // Keeps a = k + i within the atom tables: if the earlier phases leave room for two atoms and
  // this one has five, only two are treated. With no room left the loop does not start.
  const int last = std::min(nat, st::MAX_ATOMS - k);
  const Layout layout = Choose_Layout(iph);
  switch (layout) {
    case Layout::Ordinary:
      Header({" => Initial parameters ==>",
              " Atom    Ntyp                  X         Y         Z         B         occ.         in  fin  Spc  Mult",
              "                             B11       B22       B33       B12       B13       B23"},
             "(/,a,/,a,/,a)");
      break;
    case Layout::Crystal_Magnetic:
      Header({" => Initial parameters ==>",
              " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod  Spc  Mult"},
             "(/,a,/,a)");
      break;
    case Layout::Modulated:
      Header({" => Initial parameters ==>",
              " Atom    Ntyp  Imag  Ikv      x         y         z         B         occ.     Icod   Mult "},
             "(/,a,/,a)");
      break;
    case Layout::None:
      break;
    // Takes the rigid-body layout and the five magnetic ones; the flag picks the rigid-body
    // heading.
    default:
      rows::Magnetic_Header(iph, layout == Layout::Rigid_Body);
  }

  for (int i = 1; i <= last; ++i) {
    const int a = k + i;
    // Must come before the row is written, because the row routines print Atom_Multiplicity(a). It
    // also runs for Layout::None, where no row follows but the tables are still filled.
    Multiplicity_And_Occupation(iph, a, i);
    switch (layout) {
      case Layout::Ordinary:
        Ordinary_Atom(iph, a);
        break;
      case Layout::Crystal_Magnetic:
        Crystal_Magnetic_Atom(iph, a);
        break;
      case Layout::Modulated:
        Modulated_Atom(a);
        break;
      case Layout::Rigid_Body:
        // Besides writing the row this changes the atom: the group angles in xl are in radians
        // afterwards.
        rows::Rigid_Body_Atom(a);
        break;
      case Layout::None:
        break;
      default:
        rows::Magnetic_Atom(iph, a);
    }
  }
  if (m == 6) Symmetry_Modes_Echo(iph);
}

}  // namespace engine::prepare
