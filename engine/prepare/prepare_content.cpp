// What the atom list of a phase means chemically: the occupancies relative
// to the first site, the layered coordinates turned into fractions, the atom
// masses, the mass of the cell content, ATZ, the content and site
// occupations of the cell and the density.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_labels.h"
#include "engine/prepare/prepare_atoms.h"
#include "engine/prepare/prepare_atoms_rows.h"
#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/chem_table.h"
#include "quarzel/symmetry/symmetry_site.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;

namespace {

// Turns the atom list of a phase into occupations, masses, ATZ and density. Chemical_Content_Echo
// runs the steps in a fixed order: Occupancy_Check reads Site_Occupation before Atom_Mass_Echo
// overwrites it, and layered coordinates become fractions before site multiplicities are found
// from them. Atom_Mass_Echo fills the shared tables Atom_Multiplicity, Site_Occupation and
// Occupancy_Factor, from which the content records are then written, and its two masses feed the
// density and the choice of ATZ.
constexpr float SHARED_SITE_DISTANCE = 0.001f;
constexpr float AMU_PER_CUBIC_ANGSTROM_IN_G_PER_CM3 = 1.66058f;
constexpr float ATZ_KEPT_FROM = 2.0f;

void Out(int unit, std::string_view text) { plat::io::write_record(unit, text); }

plat::FVec<float, 3> Position(int a) { return {{st::xl(1, a), st::xl(2, a), st::xl(3, a)}}; }

// The first two atoms of a phase whose first atom is a + 1 share a site.
bool Shared_First_Site(int k, int nat) {
  if (nat < 2) return false;
  // The distance is the sum of the three absolute differences, without lattice translations: 0.25
  // and 0.2504 on one axis share a site, while 0 and 1 do not.
  const float d = std::fabs(st::xl(1, k + 1) - st::xl(1, k + 2)) + std::fabs(st::xl(2, k + 1) - st::xl(2, k + 2)) +
                  std::fabs(st::xl(3, k + 1) - st::xl(3, k + 2));
  return d < SHARED_SITE_DISTANCE;
}

// Limits the count so that k + nat stays within the atom arrays when k atoms come before the
// phase.
int Atoms_Of(int iph, int k) { return std::clamp(st::Nat(iph), 0, st::MAX_ATOMS - k); }

// The chemical element of atom a: two upper-case characters, the second a
// letter or a blank.
std::string Element_Symbol(int a) {
  const int nt = st::N_t(a);
  std::string_view from = st::Typ(a);
  // N_t 1 and 3 skip the first character of Typ, and N_t 4 takes the label instead. So Typ MFE3
  // with N_t 1 gives FE, and O1 with N_t 0 gives O and a blank.
  std::size_t first = 0;
  if (nt == 1 || nt == 3)
    first = 1;
  else if (nt == 4)
    from = st::Atom_Label(a);
  // The start is held to the length because substr throws beyond the end; the fixed width of two
  // makes symbol[1] valid even for a short name.
  std::string symbol = quarzel::strings::Uppercase_Copy(plat::fixed(from.substr(std::min(first, from.size())), 2));
  if (symbol[1] < 'A' || symbol[1] > 'Z') symbol[1] = ' ';
  return symbol;
}

// The sign of Jbt plays no part. Phases of the other kinds get no content echo, and Layered_Slot
// returns 0 for them.
bool Has_Chemical_Content(int jbt) {
  switch (std::abs(jbt)) {
    case 0:
    case 1:
    case 4:
    case 6:
    case 10:
      return true;
    default:
      return false;
  }
}

// Step 1: how the occupancies of the atom table were given.
void Occupancy_Check(int k, int nat) {
  float first = 0.0f, sum = 0.0f;
  if (nat >= 1) first = Site_Occupation(1) + (Shared_First_Site(k, nat) ? Site_Occupation(2) : 0.0f);
  for (int i = 1; i <= nat; ++i) sum += Site_Occupation(i);
  fio::write(LISTING_CHANNEL, "(/,a,/,a,/,a)",
             {" => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ",
              "    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION",
              "  (If this is not the case, change the order of atoms to obtain correct values for the content of the "
              "unit cell)"});
  // A phase without atoms has no mean occupation to speak of.
  if (nat < 1) return;
  // The message depends on the mean, not on single sites: occupations 1 and 0.5 give 0.75 and so
  // the note on partial occupation.
  const float mean = sum / static_cast<float>(nat);
  if (mean < 0.9999999f)
    Out(LISTING_CHANNEL, "    The phase contains sites partially occupied");
  else if (mean >= 1.0f)
    fio::write(LISTING_CHANNEL, "(a,f8.4)",
               {"    The given occupation factors have been obtained mutiplying m/M by ", first});
}

// Step 2: coordinates given in angstrom along the layer axis.
void Layered_Coordinates(int iph, int k, int nat) {
  const int axis = st::Layer_Axis(iph);
  if (axis < 1 || axis > 3) return;
  const float edge = st::Phase_Cell_Record(iph).Edges(axis);
  // The division is done in place, so a second pass over the same atoms would divide again. With
  // an edge of 10, a coordinate of 2.5 becomes 0.25. Atoms with slot 0 are left alone.
  for (int a = k + 1; a <= k + nat; ++a)
    if (const int s = Layered_Slot(iph, a); s > 0) st::xl(s, a) /= edge;
}

// Step 4: ATZ kept or replaced by the calculated value.
void Choose_ATZ(int iph, float calculated) {
  // A given ATZ stays only if it is at least 2 and the run is not sequential. The decision is
  // stored before ATZ can be overwritten below.
  ATZ_Given_Kept(iph) = st::ATZ(iph) >= ATZ_KEPT_FROM && st::Sequential_Run == 0;
  if (ATZ_Given_Kept(iph)) {
    fio::write(LISTING_CHANNEL, "(2(a,f14.2))",
               {" => The given value of ATZ is", st::ATZ(iph), " the program has calculated: ", calculated});
    Out(LISTING_CHANNEL, "    The value of ATZ given in the input PCR file will be used for quantitative analysis");
  } else {
    st::ATZ(iph) = calculated;
    fio::write(LISTING_CHANNEL, "(a,f10.2)", {" => The suggested value of ATZ is", st::ATZ(iph)});
    Out(LISTING_CHANNEL, "    This value will be used for quantitative analysis and ouput to the PCR/NEW file");
  }
}

// Steps 5 and 6: the content of the cell and the site occupations, ten
// atoms a line.
void Content_Records(int k, int nat) {
  std::vector<fio::OutItem> items;
  for (int i = 1; i <= nat; ++i) {
    // Atoms per cell: multiplicity 4 with occupation 0.5 gives 2.
    items.emplace_back(static_cast<float>(Atom_Multiplicity(k + i)) * Site_Occupation(i));
    items.emplace_back(" ");
    items.emplace_back(st::Typ(k + i));
    // The last atom gets blanks of the same width, since the format takes four items for each
    // atom.
    items.emplace_back(i < nat ? " + " : "   ");
  }
  Out(LISTING_CHANNEL, " => The chemical content of the unit cell is: ");
  fio::write(LISTING_CHANNEL, "(20(5x,10(f8.4,a,a,a),/))", fio::OutList(items.data(), items.size()));

  items.clear();
  for (int i = 1; i <= nat; ++i) {
    items.emplace_back(100.0f * Site_Occupation(i));
    items.emplace_back(" ");
    items.emplace_back(st::Atom_Label(k + i));
    items.emplace_back(i < nat ? " : " : "   ");
  }
  Out(LISTING_CHANNEL, " => The normalized site occupation numbers in % are: ");
  fio::write(LISTING_CHANNEL, "(20(10(5x,f8.4,a,a,a),/))", fio::OutList(items.data(), items.size()));
}

}  // namespace

// Scales the occupations so that the first site is full. With M = 8, a first site of multiplicity
// 4 and occupancy 0.25, f is 8 x 0.25 / 4 = 0.5; the site's own ratio 0.25 / (4 / 8) = 0.5 divided
// by f gives 1. Without atoms f is 1 and both masses are 0.
void Atom_Mass_Echo(int iph, float& cell_mass, float& result, bool echo, bool written) {
  cell_mass = 0.0f;
  const int k = rows::Offset(iph);
  const int nat = Atoms_Of(iph, k);
  const auto& group = st::Phase_Space_Group(iph);
  const float M = static_cast<float>(group.Multiplicity);
  auto occupancy = [written](int a) {
    // With written set, the occupancy is first rounded to five decimals, so 0.333333 counts as
    // 0.33333.
    const float v = st::xl(5, a);
    return written ? static_cast<float>(std::round(static_cast<double>(v) * 1.0e5) / 1.0e5) : v;
  };

  float f = 1.0f;
  if (nat >= 1) {
    const float occ = occupancy(k + 1) + (Shared_First_Site(k, nat) ? occupancy(k + 2) : 0.0f);
    // One multiplicity serves for both atoms of a shared first site, as they have the same
    // position.
    const int m1 = quarzel::symmetry::Site_Multiplicity(Position(k + 1), group);
    f = M * occ / static_cast<float>(m1);
    // A first site without occupancy gives no scale: the occupancies stand
    // as given.
    if (f == 0.0f) f = 1.0f;
  }
  Occupancy_Factor(iph) = f;

  for (int i = 1; i <= nat; ++i) {
    const int a = k + i;
    const int m = quarzel::symmetry::Site_Multiplicity(Position(a), group);
    Atom_Multiplicity(a) = m;
    // Indexed by the place in the phase, unlike Atom_Multiplicity, which uses the number in the
    // whole atom list. The next phase therefore overwrites these values, and they must be used
    // before then.
    Site_Occupation(i) = occupancy(a) / (static_cast<float>(m) / M);
    Site_Occupation(i) /= f;
    const std::string symbol = Element_Symbol(a);
    // For N_t 4 the mass is multiplied by slot 20 of the atom, unless Typ is MULT.
    const float w = st::N_t(a) == 4 && st::Typ(a) != "MULT" ? st::xl(20, a) : 1.0f;
    float weight = 0.0f;
    quarzel::scattering::Atomic_Weight_Of_Symbol(symbol, weight);
    const float mass = w * weight;
    cell_mass += static_cast<float>(m) * Site_Occupation(i) * mass;
    if (echo)
      fio::write(LISTING_CHANNEL, "(5a,f10.4)",
                 {"      -> Atom: ", st::Typ(a), ",  Chemical element: ", symbol, "  Atomic Mass: ", mass});
  }
  // Goes back to the scale of the given occupancies, where cell_mass is for a full first site: f =
  // 0.5 and a cell mass of 400 give 100. Choose_ATZ takes this value.
  result = f * f * cell_mass;
}

// Gives the slot of xl that holds the coordinate along the layer axis, or 0 if there is none to
// convert. For axis 3 that is slot 3, but slot 14 when Jbt is 4 or -4, and then only for atoms
// whose label number is one.
int Layered_Slot(int iph, int a) {
  const int axis = st::Layer_Axis(iph);
  if (axis < 1 || axis > 3 || !Has_Chemical_Content(st::Jbt(iph))) return 0;
  if (std::abs(st::Jbt(iph)) != 4) return axis;
  return engine::pcr::Label_Number_Is_One(st::Atom_Label(a)) ? 11 + axis : 0;
}

void Chemical_Content_Echo(int iph) {
  // Cleared before the test, so a phase without chemical content does not keep a flag set earlier.
  ATZ_Given_Kept(iph) = false;
  if (Has_Chemical_Content(st::Jbt(iph))) {
    const int k = rows::Offset(iph);
    const int nat = Atoms_Of(iph, k);
    Occupancy_Check(k, nat);
    Layered_Coordinates(iph, k, nat);
    float cell_mass = 0.0f, calculated = 0.0f;
    Atom_Mass_Echo(iph, cell_mass, calculated, true);
    Choose_ATZ(iph, calculated);
    Content_Records(k, nat);
    // Uses the mass with the first site full, not the one offered for ATZ. A cell mass of 100 in a
    // volume of 50 gives about 3.32 g/cm3.
    const float density =
        AMU_PER_CUBIC_ANGSTROM_IN_G_PER_CM3 * cell_mass / st::Phase_Cell_Record(iph).Direct_Volume;
    fio::write(LISTING_CHANNEL, "(a,f8.3,a)", {" => The density (volumic mass) of the compound is: ", density, " g/cm3"});
    fio::write(SUMMARY_CHANNEL, "(a,i2,a,f8.3,a)",
               {" => The density (volumic mass) of phase", iph, " is: ", density, " g/cm3"});
  }
  // Stands outside the test, so it also runs for phases without chemical content.
  quarzel::math::Reset_Tolerance();
}

}  // namespace engine::prepare
