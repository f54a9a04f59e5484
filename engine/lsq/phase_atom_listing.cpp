// The headers of a phase in the cycle results and its basic atom block:
// x, y, z, B and occupancy (with the rigid-body angles or, for phases
// without a magnetic part, the slots 6 to 8) moved and listed atom by atom.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/lsq/cycle_listings.h"
#include "engine/lsq/slot_shift.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/state/code_tables.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

// Set afresh for each phase by Set_Display_Factor, so it holds the factors of the phase listed
// last. Entries 4 and 5 (B and occupancy) stay 1.
plat::FVec<float, 5> Display_Factor{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
// Raised by Magnetic_Check and not lowered between phases, so it gathers over the phases until
// Start_Cycle_Listings clears it.
bool Magnetic_Aniso_Flag = false;

// The helpers of this file, apart from those of the sources compiled with it.
namespace phase_atom_listing {
namespace {

constexpr int RPA = 2;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr double DEGREES = 57.29577951308232;
// Radians to thousandths of a degree, the last digit that F8.3 shows: a sigma of 0.002 becomes
// 114.59 and is cut to 114.
constexpr double DEGREES_E5 = 57295.77951308232;

using Items = std::vector<fio::OutItem>;

bool Any_Pattern_Used() {
  for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p)
    if (st::Patt_Flag(p) != 0) return true;
  return false;
}

// Along the layer axis the coordinate is shown as a length, the fraction times the cell edge: with
// axis 3 and an edge of 12.5, z = 0.2 is listed as 2.5 while the stored value stays 0.2. An axis
// outside 1 to 3 leaves every factor at 1.
void Set_Display_Factor(int phase) {
  for (int k = 1; k <= 5; ++k) Display_Factor(k) = 1.0f;
  const int axis = st::Layer_Axis(phase);
  if (axis >= 1 && axis <= 3) Display_Factor(axis) = st::Phase_Cell_Record(phase).Edges(axis);
}

void Phase_Headings_Out(int phase) {
  const std::string rule = " " + std::string(87, '-');
  io::write_record(LISTING, rule);
  fio::write(LISTING, "(A,I2,A,A)",
             {" => Phase ", phase, " Name: ", plat::fixed(st::Phase_Name(phase), 70)});
  io::write_record(LISTING, rule);
  if (Is_Profile_Matching(phase)) return;
  io::write_record(LISTING, " => New parameters, shifts, and standard deviations");
  io::write_record(LISTING, "");
  // The column titles have to match the formats of Atom_Lines_Out, which adds a second line with
  // slots 7 and 8 for the same Jbt of 4 or -4.
  if (std::abs(st::Jbt(phase)) == 4) {
    io::write_record(LISTING,
                     " Atom        x1     dx1     sx1       y2     dy2     sy2       "
                     "z3     dz3     sz3       b4     db4     sb4     o5     do5     so5");
    io::write_record(LISTING, "          Thet7     dP7     sT7     Phi8     dP8     sP8");
  } else {
    io::write_record(LISTING,
                     " Atom        x       dx      sx       y       dy      sy       "
                     "z       dz      sz       B       dB      sB"
                     "      occ.    docc.   socc.");
  }
  io::write_record(LISTING, "");
}

// The doublet mark after a reflection count.
std::string Doublet_Mark(int p) {
  // Wavelengths closer than the tolerance count as one and give a blank; 1.5406 and 1.5444 differ
  // by 0.0038 and give the mark.
  return std::abs(st::Wavelength(1, p) - st::Wavelength(2, p)) > 1.0e-6f ? "/2" : " ";
}

void Phase_Headings_Sum(int phase) {
  const std::string rule(78, '-');
  io::write_record(SUMMARY, "");
  io::write_record(SUMMARY, rule);
  fio::write(SUMMARY, "(A,I2,A,A,A)",
             {" => Phase No. ", phase, " ", plat::fixed(st::Phase_Name(phase), 40),
              plat::fixed(st::Space_Group_Symbol(phase), 20)});
  io::write_record(SUMMARY, rule);
  io::write_record(SUMMARY, "");
  for (int p = 1; p <= st::N_Patterns && p <= st::MAX_PATTERNS; ++p) {
    if (st::Patt_Flag(p) == 0 || st::Contrib(phase, p) == 0) continue;
    // Where Irf is 4 or -4 the count comes from the observations of the phase, not from its
    // generated reflections.
    const int count = std::abs(st::Irf(phase, p)) == 4 ? st::Nobs_Phase(phase, p) : st::Nrefl_Phase(phase, p);
    fio::write(SUMMARY, "(A,I3,A,I6,A)",
               {" =>  No. of reflections for pattern#: ", p, ":", count, Doublet_Mark(p)});
    io::write_record(SUMMARY, "");
  }
  // The keyword records are written under the same Rpa test that List_Phase_Atoms makes before
  // Atom_Records, so the atom records follow the header of their phase.
  if (st::Rpa <= 0) return;
  fio::write(RPA, "(A,I1,A,A)", {"PHAS", phase, " ", plat::fixed(st::Phase_Name(phase), 30)});
  fio::write(RPA, "(A,A)", {"SPGR ", plat::fixed(st::Space_Group_Symbol(phase), 20)});
  fio::write(RPA, "(A,I4)", {"NATM ", st::Nat(phase)});
  fio::write(RPA, "(A,4I4)",
             {"COND ", st::Jbt(phase), st::Phase_Atom_Level(phase), st::Str(phase), st::Furth(phase)});
}

void Atom_Headings_Sum(int phase) {
  io::write_record(SUMMARY, "");
  if (std::abs(st::Jbt(phase)) == 4) {
    io::write_record(SUMMARY, "   ==> ATOM PARAMETERS (Rigid Body description) :");
    io::write_record(SUMMARY, "");
    io::write_record(SUMMARY,
                     "  Name      x1      sx1     y2    sy2      z3    sz3     b4  sb4    o5   so5   Mult");
    io::write_record(SUMMARY, "            Thet7   sT7    Phi8   sP8");
  } else {
    io::write_record(SUMMARY, " ==> ATOM PARAMETERS:");
    io::write_record(SUMMARY, "");
    io::write_record(SUMMARY,
                     "  Name      x     sx       y     sy       z      sz      B   sB   occ. socc.  Mult");
  }
}

std::string Label(int a) { return plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH); }

// Writes the stored values and sigmas without Display_Factor, so along a layer axis these records
// differ from the listing and the summary.
void Atom_Records(int a) {
  const std::string label = Label(a);
  Items it{"ATOM ", label};
  for (int s = 1; s <= 5; ++s) it.emplace_back(st::xl(s, a));
  it.emplace_back(st::In(a));
  it.emplace_back(st::Fin(a));
  it.emplace_back(st::Spc(a));
  fio::write(RPA, "(A,A,5F10.5,2I3,I5)", it);
  Items sg{"SIGM     "};
  for (int s = 1; s <= 5; ++s) sg.emplace_back(Slot_Sigma(s));
  fio::write(RPA, "(A,5F10.5)", sg);
}

// Chooses whether slots 7 and 8 are shown in degrees; the factor and the format must both follow
// this one answer.
bool Rigid_Degrees(int a) { return st::Vek(a) >= 1; }

void Atom_Lines_Out(int phase, int a) {
  const std::string label = Label(a);
  Items it{label};
  for (int s = 1; s <= 5; ++s) {
    const float f = Display_Factor(s);
    // Value, shift and sigma take the same factor, so that the three stay in one unit.
    it.emplace_back(st::xl(s, a) * f);
    it.emplace_back(Slot_Shift(s) * f);
    it.emplace_back(Slot_Sigma(s) * f);
  }
  fio::write(LISTING, "(1X,A,2X,5(3F8.5,1X))", it);
  // Without a used pattern List_Phase_Atoms moves slots 1 to 5 only, so there would be no new
  // shifts of slots 7 and 8 to show.
  if (std::abs(st::Jbt(phase)) != 4 || !Any_Pattern_Used()) return;
  const bool degrees = Rigid_Degrees(a);
  Items an;
  for (int s = 7; s <= 8; ++s) {
    const float f = degrees ? static_cast<float>(DEGREES) : 1.0f;
    an.emplace_back(st::xl(s, a) * f);
    an.emplace_back(Slot_Shift(s) * f);
    an.emplace_back(Slot_Sigma(s) * f);
  }
  fio::write(LISTING, degrees ? "(9X,6F8.3)" : "(9X,6F8.5)", an);
}

void Atom_Lines_Sum(int phase, int a) {
  const std::string label = Label(a);
  Items it{label};
  for (int s = 1; s <= 3; ++s) {
    const float f = Display_Factor(s);
    it.emplace_back(st::xl(s, a) * f);
    // The sigma is given in units of the fifth decimal of F8.5 and cut, not rounded: 0.001237 is
    // printed as 123.
    it.emplace_back(plat::itrunc(Slot_Sigma(s) * 100000.0f * f));
  }
  for (int s = 4; s <= 5; ++s) {
    it.emplace_back(st::xl(s, a));
    // These values have three decimals, so the sigma counts thousandths: 0.0456 is printed as 45.
    it.emplace_back(plat::itrunc(Slot_Sigma(s) * 1000.0f));
  }
  it.emplace_back(engine::prepare::Atom_Multiplicity(a));
  fio::write(SUMMARY, "(1X,A,1X,3(F8.5,'(',I4,') '),2(F6.3,'(',I3,') '),I4)", it);
  if (std::abs(st::Jbt(phase)) != 4) return;
  Items an;
  const bool degrees = Rigid_Degrees(a);
  for (int s = 7; s <= 8; ++s) {
    if (degrees) {
      an.emplace_back(static_cast<float>(st::xl(s, a) * DEGREES));
      an.emplace_back(plat::itrunc(static_cast<float>(Slot_Sigma(s) * DEGREES_E5)));
    } else {
      an.emplace_back(st::xl(s, a));
      an.emplace_back(plat::itrunc(Slot_Sigma(s) * 100000.0f));
    }
  }
  fio::write(SUMMARY, degrees ? "(8X,2(F8.3,'(',I4,') '))" : "(8X,2(F8.5,'(',I4,') '))", an);
}

// The magnetic check of the phase; returns the moment flag.
int Magnetic_Check(int phase, int offset) {
  // A Jbt of -6 gets past this test only through Magnetic_Group_Phase, since Has_Magnetic_Part
  // does not accept 6 by itself.
  if (!Has_Magnetic_Part(phase) || st::Nat(phase) <= 0) return 0;
  int flag = 0;
  const int jbt = st::Jbt(phase);
  if (jbt < 0 && jbt != -6) flag = 1;
  // The loop runs to the last atom even when flag is already 1, because each atom may still raise
  // Magnetic_Aniso_Flag.
  for (int k = 1; k <= st::Nat(phase); ++k) {
    const int a = offset + k;
    if (st::N_t(a) == 3) Magnetic_Aniso_Flag = true;
    if (jbt == -6 && st::xl(12, a) > 1.0f) flag = 1;
  }
  return flag;
}

}  // namespace
}  // namespace phase_atom_listing

// Call before the first phase of a cycle, or the flag of the previous cycle carries over.
void Start_Cycle_Listings() { Magnetic_Aniso_Flag = false; }

bool Has_Magnetic_Part(int phase) {
  const int aj = std::abs(st::Jbt(phase));
  return st::Magnetic_Group_Phase(phase) || aj == 1 || aj == 5 ||
         ((aj == 10 || aj == 15) && st::MagMat(phase) != 0);
}

bool Is_Profile_Matching(int phase) {
  const int aj = std::abs(st::Jbt(phase));
  return aj == 2 || aj == 3;
}

// The atoms of the phases lie one after another in the atom tables: with 2 and 3 atoms in the
// first two phases, phase 3 has offset 5 and its first atom is 6.
int Atom_Offset(int phase) {
  int n = 0;
  for (int f = 1; f < phase && f <= st::MAX_PHASES; ++f) n += st::Nat(f);
  return n;
}

// Moves the atoms even when neither listing nor final is set, so a second call in a cycle would
// run Apply_Slot_Shift on them again. A phase out of range moves nothing and leaves moment_flag 0.
void List_Phase_Atoms(int phase, bool listing, bool final, int& moment_flag) {
  moment_flag = 0;
  if (phase < 1 || phase > st::MAX_PHASES) return;
  phase_atom_listing::Set_Display_Factor(phase);
  const bool matching = Is_Profile_Matching(phase);
  if (listing) phase_atom_listing::Phase_Headings_Out(phase);
  if (final) phase_atom_listing::Phase_Headings_Sum(phase);
  if (final && !matching) phase_atom_listing::Atom_Headings_Sum(phase);

  const int slots = !Has_Magnetic_Part(phase) && phase_atom_listing::Any_Pattern_Used() ? 8 : 5;
  const int offset = Atom_Offset(phase);
  // Keeps offset + k within the atom tables; when the offset already reaches MAX_ATOMS the loop
  // does not run.
  const int nat = std::min(st::Nat(phase), st::MAX_ATOMS - offset);
  for (int k = 1; k <= nat; ++k) {
    const int a = offset + k;
    // Every slot is moved before the atom is written. Slot_Shift and Slot_Sigma take a slot but no
    // atom, so the lines of an atom must be written before the next one is moved.
    for (int s = 1; s <= slots; ++s)
      Apply_Slot_Shift(st::xl(s, a), st::Xl_Code(s, a), st::Xl_Mult(s, a), st::R_at, s,
                       Slot_Rule::Display_Cap);
    if (final && !matching && st::Rpa > 0) phase_atom_listing::Atom_Records(a);
    if (listing) phase_atom_listing::Atom_Lines_Out(phase, a);
    if (final && !matching) phase_atom_listing::Atom_Lines_Sum(phase, a);
  }
  moment_flag = phase_atom_listing::Magnetic_Check(phase, offset);
}

}  // namespace engine::lsq
