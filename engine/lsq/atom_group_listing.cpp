// The further atom groups of a phase in the cycle results: the displacive
// modulation waves, the anisotropic betas (or the internal coordinates of
// rigid-body atoms) and the form-factor parameters with the moment of the
// model atoms.  Each group moves the slots of one atom, then lists it.
//
// Form-factor phases hold their betas in slots 13 to 18, which the
// anisotropic block moves; the form-factor block lists them with the shifts
// and sigmas of that move and moves only the slots the anisotropic block
// did not, so that every slot takes its shift once per cycle.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/displacement_eigen.h"
#include "engine/lsq/slot_shift.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

namespace {

// Applies the refinement shifts to the further slots of the atoms of one phase and prints the
// results. List_Atom_Groups is the entry and has to run even when both print flags are off,
// because the shifts are applied either way; listing controls unit 7 and final controls unit 8.
// Slot_Shift and Slot_Sigma are indexed by slot and not by atom, so they describe only the atom
// moved last, and each group must print an atom before it moves the next. Moved_Betas carries
// these numbers from the anisotropic group to the form-factor group, which must therefore run
// second.
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr float DEGREES = 57.29577951308232f;
constexpr int FIRST_BETA = 13, LAST_BETA = 18;

using Items = std::vector<fio::OutItem>;

// Shift and sigma of slots 13 to 18 of each atom of the phase as the
// anisotropic block left them (index: atom in phase), and the slots it moved.
struct Beta_Record {
  // While this is false, Form_Factor_Group moves the slots itself.
  bool moved = false;
  // Both ends are included: 13 to 18 for betas, 13 to 15 for rigid-body atoms.
  int first = 0, last = 0;
  std::array<float, LAST_BETA - FIRST_BETA + 1> shift{}, sigma{};
};
// Shared by the groups of one call and rebuilt by List_Atom_Groups for each phase. Entries run
// from 1 to the number of atoms; entry 0 is unused.
std::vector<Beta_Record> Moved_Betas;

std::string Label(int a) { return plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH); }

bool Any_Pattern_Used() {
  for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p)
    if (st::Patt_Flag(p) != 0) return true;
  return false;
}

// Adds value, shift and sigma of a slot, all scaled by f. The shift and sigma belong to the atom
// moved last, so a must be that atom.
void Triple(Items& it, int a, int s, float f = 1.0f) {
  it.emplace_back(st::xl(s, a) * f);
  it.emplace_back(Slot_Shift(s) * f);
  it.emplace_back(Slot_Sigma(s) * f);
}

void Lines(int unit, std::initializer_list<const char*> lines) {
  for (const char* l : lines) io::write_record(unit, l);
}

// ---- Modulation waves -----------------------------------------------------------

int Wave_Slot(int w, int k) { return 19 + 7 * (w - 1) + (k - 1); }

void Wave_Lines(int a, int w, bool listing, bool final) {
  if (listing) {
    Items it;
    const std::string label = Label(a);
    // Only the first wave shows the label; the format for later waves skips the columns instead.
    if (w == 1) it.emplace_back(label);
    for (int k = 1; k <= 3; ++k) Triple(it, a, Wave_Slot(w, k));
    fio::write(LISTING, w == 1 ? "(1X,A,2X,3(3F8.5,1X))" : "(9X,3(3F8.5,1X))", it);
    Items im;
    // Each wave owns 7 slots: wave 1 has 19 to 25 and wave 2 has 26 to 32. The first three were
    // printed above, the last four follow here.
    for (int k = 4; k <= 7; ++k) Triple(im, a, Wave_Slot(w, k));
    im.emplace_back("  <-- imaginary component+phase");
    fio::write(LISTING, w == 1 ? "(1X,4X,2X,4(3F8.5,1X),A)" : "(9X,4(3F8.5,1X),A)", im);
  }
  if (final) {
    const std::string label = Label(a);
    Items it{label};
    for (int k = 1; k <= 3; ++k) {
      const int s = Wave_Slot(w, k);
      it.emplace_back(st::xl(s, a));
      // Sigma is shown in units of the fifth decimal and cut, not rounded, so 0.001235 appears as
      // (123).
      it.emplace_back(plat::itrunc(Slot_Sigma(s) * 100000.0f));
    }
    fio::write(SUMMARY, "(1X,A,2X,3(F8.5,'(',I4,') '))", it);
    Items im;
    for (int k = 4; k <= 7; ++k) {
      const int s = Wave_Slot(w, k);
      im.emplace_back(st::xl(s, a));
      im.emplace_back(plat::itrunc(Slot_Sigma(s) * 100000.0f));
    }
    im.emplace_back(" <-- imaginary components");
    fio::write(SUMMARY, w == 1 ? "(1X,6X,2X,4(F8.5,'(',I4,') '),A)" : "(1X,4X,2X,4(F8.5,'(',I4,') '),A)", im);
  }
}

void Wave_Group(int offset, int nat, bool listing, bool final) {
  if (listing) {
    Lines(LISTING, {"", "", " => Atomic Displacement parameters, shifts, and standard deviations", "",
                    " Atom      Dx     dDx    sDx     Dy     dDy    sDy     Dz     dDz    sDz"
                    "         DPhas  dDPhas sDPhas"});
  }
  if (final) {
    Lines(SUMMARY, {"", " ==> Atomic Displacement parameters:", "",
                    "  Name     Dx    sDx    Dy    sDy    Dz    sDz    sD     DPhas   sDPhas", ""});
  }
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    const int nki = std::min(st::Nki(a), st::MAX_FOURIER_BLOCKS);
    // An atom without waves is neither moved nor listed.
    if (nki < 1) continue;
    // All waves of the atom are moved before any is printed. This works because every wave has its
    // own slots, so no shift is overwritten until the next atom.
    for (int w = 1; w <= nki; ++w)
      for (int j = 1; j <= 7; ++j) {
        const int s = Wave_Slot(w, j);
        Apply_Slot_Shift(st::xl(s, a), st::Xl_Code(s, a), st::Xl_Mult(s, a), st::R_at, s,
                         Slot_Rule::Display_Cap);
      }
    for (int w = 1; w <= nki; ++w) Wave_Lines(a, w, listing, final);
  }
}

// ---- Anisotropic betas and rigid-body internal coordinates ------------------------

void Aniso_Headings(bool rigid, bool listing, bool final) {
  // The column titles follow the formats in Rigid_Lines and Beta_Lines, so a change in one needs
  // the same change in the other.
  if (listing) {
    if (rigid)
      Lines(LISTING, {"",
                      " Atom        r9       dr9       sr9"
                      "     the10      dt10      st10     phi11      dP11      sP11",
                      "           Xo12      dX12      sX12      Yo13      dY13      sY13"
                      "      Zo14      dZ14      sZ14",
                      "          Chi15      dC15      sC15", ""});
    else
      Lines(LISTING, {"",
                      " Atom         B11      DB11      SB11       B22      DB22"
                      "      SB22       B33      DB33      SB33",
                      "              B12      DB12      "
                      "SB12       B13      DB13      SB13       B23      DB23      SB23"});
  }
  if (final) {
    if (rigid)
      Lines(SUMMARY, {"", " =>  Rigid Body parameters (internal coordinates, Xo,Yo,Zo and CHI_RGB):", "",
                      " Name     r9     the10     phi11      Xo12      Yo13      Zo14     Chi15",
                      "         sr9      sr10      sp11      sX12      sY13      sZ14      sC15", ""});
    else
      Lines(SUMMARY, {"", " =>   Anisotropic Betas*1E04", "",
                      " Name        B11     B22     B33     B12     B13     B23  ",
                      "            sB11    sB22    sB33    sB12    sB13    sB23  ", ""});
  }
}

void Beta_Lines(int phase, int a, bool listing, bool final) {
  if (listing) {
    const std::string label = Label(a);
    Items it{label};
    // Six slots with three numbers each fill two lines of nine: the diagonal terms first, then the
    // mixed ones.
    for (int s = 13; s <= 18; ++s) Triple(it, a, s);
    fio::write(LISTING, "(1X,A,9F10.6,/,7X,9F10.6)", it);
  }
  if (final) {
    const std::string label = Label(a);
    Items it{label};
    plat::FVec<float, 6> b{};
    for (int s = 13; s <= 18; ++s) {
      // Slots 13 to 18 become entries 1 to 6, in the order 11, 22, 33, 12, 13, 23. The eigenvalue
      // analysis below receives these scaled values, so a beta of 0.00123 enters as 12.3.
      b(s - 12) = st::xl(s, a) * 10000.0f;
      it.emplace_back(b(s - 12));
    }
    for (int s = 13; s <= 18; ++s) it.emplace_back(Slot_Sigma(s) * 10000.0f);
    fio::write(SUMMARY, "(1X,A,1X,6F8.1,/,8X,6F8.1)", it);
    U_Eigen_Analysis(phase, b);
  }
}

// Which of the10 (slot 10) and phi11 (slot 11) are angles.
bool Angular(int a, int s) {
  // Kinds 0 and 3 make both slots angles and kind 2 only slot 10. For any other kind both are
  // printed without conversion to degrees.
  const int kind = st::Mag(a);
  if (kind == 0 || kind == 3) return true;
  return kind == 2 && s == 10;
}

void Rigid_Lines(int a, bool listing, bool final) {
  // Decides between printing angles as stored and printing them in degrees; the slots themselves
  // are not converted.
  const bool degrees = st::Vek(a) >= 1;
  if (!degrees) {
    if (listing) {
      const std::string label = Label(a);
      Items it{label};
      for (int s = 9; s <= 15; ++s) Triple(it, a, s);
      fio::write(LISTING, "(1X,A,9F10.6,/,(7X,9F10.6))", it);
    }
    if (final) {
      const std::string label = Label(a);
      Items it{label};
      // Slots 12 to 14 are the three origin coordinates and take display factors 1 to 3; the other
      // slots are printed as stored.
      for (int s = 9; s <= 15; ++s)
        it.emplace_back(st::xl(s, a) * (s >= 12 && s <= 14 ? Display_Factor(s - 11) : 1.0f));
      for (int s = 9; s <= 15; ++s)
        it.emplace_back(Slot_Sigma(s) * (s >= 12 && s <= 14 ? Display_Factor(s - 11) : 1.0f));
      fio::write(SUMMARY, "(1X,A,6(1X,F9.5),/,7X,8(1X,F9.5))", it);
    }
    return;
  }
  // One factor serves value, shift and sigma of a slot, so that the three stay comparable.
  auto factor = [a](int s) { return Angular(a, s) ? DEGREES : 1.0f; };
  if (listing) {
    const std::string label = Label(a);
    Items it{label};
    Triple(it, a, 9);
    Triple(it, a, 10, factor(10));
    Triple(it, a, 11, factor(11));
    for (int s = 12; s <= 14; ++s) Triple(it, a, s, Display_Factor(s - 11));
    Triple(it, a, 15, DEGREES);
    // The 21 numbers fall into groups of 3, 6, 9 and 3: slot 9, slots 10 and 11, slots 12 to 14,
    // and slot 15. Adding a slot means changing the format too.
    fio::write(LISTING, "(1X,A,3F10.6,6F10.3,/,7X,9F10.6,/,7X,3F10.3)", it);
  }
  if (final) {
    const std::string label = Label(a);
    // Unlike the branch without degrees, each value is followed directly by its sigma, which gives
    // 14 numbers for 7 slots.
    Items it{label, st::xl(9, a), Slot_Sigma(9)};
    for (int s = 10; s <= 11; ++s) {
      it.emplace_back(st::xl(s, a) * factor(s));
      it.emplace_back(Slot_Sigma(s) * factor(s));
    }
    for (int s = 12; s <= 14; ++s) {
      it.emplace_back(st::xl(s, a) * Display_Factor(s - 11));
      it.emplace_back(Slot_Sigma(s) * Display_Factor(s - 11));
    }
    it.emplace_back(st::xl(15, a) * DEGREES);
    it.emplace_back(Slot_Sigma(15) * DEGREES);
    fio::write(SUMMARY, "(1X,A,2(1X,F9.5),4(1X,F9.3),/,7X,6(1X,F9.5),2(1X,F9.3))", it);
  }
}

void Aniso_Group(int phase, int offset, int nat, bool listing, bool final) {
  const bool rigid = std::abs(st::Jbt(phase)) == 4;
  // Rigid-body atoms use slots 9 to 15 for their internal coordinates, so 13 to 15 mean something
  // else there than betas.
  const int first = rigid ? 9 : 13, last = rigid ? 15 : 18;
  Aniso_Headings(rigid, listing, final);
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    for (int s = first; s <= last; ++s)
      Apply_Slot_Shift(st::xl(s, a), st::Xl_Code(s, a), st::Xl_Mult(s, a), st::R_an, s);
    Beta_Record& r = Moved_Betas[static_cast<std::size_t>(k)];
    r.moved = true;
    // Only slots from 13 on are recorded, as Form_Factor_Group starts there; for a rigid body
    // max(9, 13) leaves 13 to 15.
    r.first = std::max(first, FIRST_BETA);
    r.last = last;
    for (int s = r.first; s <= r.last; ++s) {
      // Saved at once, because moving the next atom overwrites the shift and sigma of these slots.
      r.shift[static_cast<std::size_t>(s - FIRST_BETA)] = Slot_Shift(s);
      r.sigma[static_cast<std::size_t>(s - FIRST_BETA)] = Slot_Sigma(s);
    }
    if (rigid)
      Rigid_Lines(a, listing, final);
    else
      Beta_Lines(phase, a, listing, final);
  }
}

// ---- Form-factor parameters ---------------------------------------------------------

void Form_Factor_Headings(bool listing, bool final) {
  if (listing)
    Lines(LISTING, {"", " =>", " Form-Factor Parameters and ADPs:", "",
                    " Atom      f1,3..     df1,3..     sf1,3..      f2,4..     df2,4..     sf2,4..", "",
                    " Atom      beta11    dbeta11    sbeta11   .... beta23    dbeta23      sbeta23"});
  if (final)
    Lines(SUMMARY, {"", " =>Form-Factor Parameters and ADPs:", "",
                    "Atom        f1        f2        f3        f4        f5        f6        f7",
                    "           sf1       sf2       sf3       sf4       sf5       sf6       sf7",
                    "            f8        f9       f10       f11       f12       f13       f14",
                    "           sf8       sf9      sf10      sf11      sf12      sf13      sf14",
                    "         bet11     bet22     bet33     bet12     bet13     bet23",
                    "        sbet11    sbet22    sbet33    sbet12    sbet13    sbet23"});
}

// Values (or sigmas) of slots first to last.
void Values(Items& it, int a, int first, int last) {
  for (int s = first; s <= last; ++s) it.emplace_back(st::xl(s, a));
}
// Takes no atom, unlike Values: the sigmas are those of the atom moved last.
void Sigmas(Items& it, int first, int last) {
  for (int s = first; s <= last; ++s) it.emplace_back(Slot_Sigma(s));
}

void Form_Factor_Lines(int a, bool listing, bool final) {
  if (listing) {
    const std::string label = Label(a);
    Items it{label};
    // Slots 13 to 32 give 60 numbers, six to a line, so each line holds two slots.
    for (int s = 13; s <= 32; ++s) Triple(it, a, s);
    fio::write(LISTING, "(1X,A,6F12.6,/,(7X,6F12.6))", it);
  }
  if (final) {
    const std::string label = Label(a);
    Items it{label};
    // Rows of seven values alternate with rows of their sigmas, in the order announced by
    // Form_Factor_Headings.
    Values(it, a, 19, 25);
    Sigmas(it, 19, 25);
    Values(it, a, 26, 32);
    Sigmas(it, 26, 32);
    fio::write(SUMMARY, "(1X,A,7(1X,F9.5),/,(7X,7(1X,F9.5)))", it);
  }

  const std::string typ = plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH);
  bool has_moment = false;
  float moment = 0.0f, sigma = 0.0f;
  // For these types the moment is slot 19 alone. Types not named here or below print no moment
  // line.
  if (typ == "DIPO" || typ == "DISP" || typ == "HXAP" || typ == "QUAD") {
    has_moment = true;
    moment = st::xl(19, a);
    sigma = Slot_Sigma(19);
  } else if (typ == "MULT") {
    has_moment = true;
    // For MULT the moment is the sum of two slots, and the sigmas are added directly as well: 0.03
    // and 0.04 give 0.07.
    moment = st::xl(19, a) + st::xl(21, a);
    sigma = Slot_Sigma(19) + Slot_Sigma(21);
    if (listing) {
      Items it;
      // MULT atoms also use slots 33 to 50. The 54 numbers repeat the same format over nine lines.
      for (int s = 33; s <= 50; ++s) Triple(it, a, s);
      fio::write(LISTING, "(5X,6F12.6)", it);
    }
    if (final) {
      Items it;
      Values(it, a, 33, 39);
      Sigmas(it, 33, 39);
      Values(it, a, 40, 46);
      Sigmas(it, 40, 46);
      fio::write(SUMMARY, "(5X,7(1X,F9.5))", it);
      // Slots 47 to 50 do not fill a row of seven, so they need a format of their own.
      Items tail;
      Values(tail, a, 47, 50);
      Sigmas(tail, 47, 50);
      fio::write(SUMMARY, "(5X,4(1X,F9.5))", tail);
    }
  }

  // Atoms with N_t = 5 also print slots 13 to 18. In the summary this is where they appear, since
  // the rows above start at slot 19.
  if (st::N_t(a) == 5) {
    if (listing) {
      const std::string label = Label(a);
      Items it{label};
      for (int s = 13; s <= 18; ++s) Triple(it, a, s);
      fio::write(LISTING, "(1X,A,6F12.6,/,(7X,6F12.6))", it);
    }
    if (final) {
      const std::string label = Label(a);
      Items it{label};
      Values(it, a, 13, 18);
      Sigmas(it, 13, 18);
      fio::write(SUMMARY, "(1X,A,6(1X,F9.5),/,(5X,6(1X,F9.5)))", it);
    }
  }

  if (has_moment) {
    const char* fmt = "(8X,A,F10.4,A,F10.4,A)";
    Items it{"Magnetic Moment: ", moment, " (+/- ", sigma, ") Bohr magnetons"};
    if (listing) {
      fio::write(LISTING, fmt, it);
      io::write_record(LISTING, "");
    }
    if (final) {
      fio::write(SUMMARY, fmt, it);
      io::write_record(SUMMARY, "");
    }
  }
}

void Form_Factor_Group(int phase, int offset, int nat, bool listing, bool final) {
  Form_Factor_Headings(listing, final);
  const bool rigid = std::abs(st::Jbt(phase)) == 4;
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    // Such atoms of a rigid-body phase get no further shifts here and are not listed.
    if (rigid && st::N_t(a) <= 3) continue;
    const Beta_Record& r = Moved_Betas[static_cast<std::size_t>(k)];
    for (int s = FIRST_BETA; s <= st::ATOM_SLOTS; ++s) {
      // A slot that Aniso_Group has already moved only gets its shift and sigma back for printing.
      // With betas, 13 to 18 are restored and 19 on are moved; for a rigid body 13 to 15 are
      // restored and 16 on are moved; without a record all are moved here.
      if (r.moved && s >= r.first && s <= r.last) {
        Slot_Shift(s) = r.shift[static_cast<std::size_t>(s - FIRST_BETA)];
        Slot_Sigma(s) = r.sigma[static_cast<std::size_t>(s - FIRST_BETA)];
        continue;
      }
      Apply_Slot_Shift(st::xl(s, a), st::Xl_Code(s, a), st::Xl_Mult(s, a), st::R_an, s,
                       Slot_Rule::Form_Factor);
    }
    Form_Factor_Lines(a, listing, final);
  }
}

}  // namespace

void List_Atom_Groups(int phase, bool listing, bool final) {
  if (phase < 1 || phase > st::MAX_PHASES) return;
  if (Is_Profile_Matching(phase)) return;
  const int offset = Atom_Offset(phase);
  // The count is cut so that offset + k stays within the atom table, and a negative count becomes
  // 0.
  const int nat = std::max(0, std::min(st::Nat(phase), st::MAX_ATOMS - offset));
  // The extra entry lets the groups index from 1. Fresh records are needed for every phase, as a
  // leftover moved mark would suppress shifts in the form-factor group.
  Moved_Betas.assign(static_cast<std::size_t>(nat) + 1, Beta_Record{});

  if (std::abs(st::Jbt(phase)) == 15 && st::DepMat(phase) != 0) Wave_Group(offset, nat, listing, final);

  const int kind = st::Phase_Atom_Level(phase);
  // Without a pattern in use this group is skipped, and for levels 3 and 4 the form-factor group
  // then moves slots 13 to 18 itself.
  if ((kind == 1 || kind == 3 || kind == 4 || Magnetic_Aniso_Flag) && Any_Pattern_Used())
    Aniso_Group(phase, offset, nat, listing, final);

  if (kind == 3 || kind == 4) Form_Factor_Group(phase, offset, nat, listing, final);
}

}  // namespace engine::lsq
