/*
 * Turns a list of charged atoms into the numbered species that the bond-valence tables and sums
 * work with. Make_BVS_Configuration sets the counts and resets the atom records; once the atoms
 * are filled in, Set_BVS_Species normalises the occupancies, collects the distinct symbol and
 * charge labels, gives each a radius and writes the species number into the atoms. Cations are
 * numbered from 1 and anions follow them, an order the pair tables rely on. The error flag and
 * message kept here are shared with the code for the pair tables and the sums.
 */
#include <cmath>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_ion_tables.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/chem_table.h"

namespace quarzel::bond_valence {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_BVS_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

// Only records the failure: the caller has to return by itself, and a later message replaces an
// earlier one.
void Set_BVS_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

namespace {

// Nearest integer, halves away from zero.
int nearest(float x) { return static_cast<int>(std::lround(x)); }

// Species label of a symbol and a charge of one digit: "FE+3", "O-2 ".
std::string species_label(std::string_view symbol, int q) {
  // Four characters hold a two-letter symbol, the sign and one digit, so the caller must keep the
  // charge between -9 and 9.
  std::string charge = std::to_string(q < 0 ? -q : q);
  charge = (q < 0 ? "-" : "+") + charge;
  return plat::fixed(strings::Remove_Blanks(std::string(symbol) + charge), 4);
}

// Element symbol and signed charge of a species label, split at its sign.
void split_species(const std::string& label, std::string& symbol, int& charge) {
  std::size_t p = label.find('+');
  int sign = 1;
  if (p == std::string::npos) {
    p = label.find('-');
    sign = -1;
  }
  // "FE+3" gives "FE" and 3, "O-2 " gives "O " and -2; a label without a sign gives a blank symbol
  // and charge 0.
  symbol = plat::fixed(label.substr(0, p == std::string::npos ? 0 : p), 2);
  charge = 0;
  if (p != std::string::npos && p + 1 < label.size()) {
    const char c = label[p + 1];
    if (c >= '0' && c <= '9') charge = sign * (c - '0');
  }
}

}  // namespace

void Make_BVS_Configuration(const atoms::Atom_List_Type& atm, BVS_Configuration_Type& a) {
  a.Num_Atoms = atm.N_Atoms;
  a.N_Species = a.N_Anions = a.N_Cations = 0;
  a.Tol = 20.0f;
  a.N_Atoms_UCell = 0.0f;
  if (!a.Atom.allocated()) a.Atom.resize(a.Num_Atoms < 0 ? 0 : a.Num_Atoms);
  // An array that was already allocated keeps its size, hence the smaller of the two bounds.
  const long n = std::min<long>(a.Num_Atoms, a.Atom.ubound());
  for (long i = 1; i <= n; ++i) atoms::Init_Atom_Record(a.Atom(i));
}

void Free_BVS_Configuration(BVS_Configuration_Type& a) {
  if (a.Atom.allocated()) a.Atom.clear();
  a.Num_Atoms = a.N_Species = a.N_Anions = a.N_Cations = 0;
}

void Set_BVS_Species(BVS_Configuration_Type& a, std::optional<int> mult, std::optional<float> tol,
                     bool covalent, bool soft) {
  if (a.Num_Atoms <= 0) return;
  if (tol) a.Tol = *tol;
  const int n = static_cast<int>(std::min<long>(a.Num_Atoms, a.Atom.allocated() ? a.Atom.ubound() : 0));

  // Occupancies per site relative to that of atom 1.  A multiplicity 0
  // counts as that of the general position, a zero normaliser as 1.
  if (mult && n >= 1) {
    const float M = static_cast<float>(*mult);
    auto site_mult = [&](int i) {
      const int m = a.Atom(i).Multiplicity;
      return m == 0 ? M : static_cast<float>(m);
    };
    // Scales the occupancies so that atom 1 comes out as 1. With M 8 and atom 1 at multiplicity 4
    // and occupancy 0.25, norm is 0.5 and f is 2 / 0.5 = 4, giving 0.25 * 4 = 1; an atom at
    // multiplicity 8 with occupancy 0.5 gets f 2 and also ends at 1.
    float norm = M * a.Atom(1).Occupancy / site_mult(1);
    if (norm == 0.0f || !std::isfinite(norm)) norm = 1.0f;
    for (int i = 1; i <= n; ++i) {
      const float f = (M / site_mult(i)) / norm;
      a.Atom(i).Further(NORM_OCC) = a.Atom(i).Occupancy * f;
      a.Atom(i).Further(NORM_OCC_SIGMA) = a.Atom(i).Occupancy_Sigma * f;
    }
  } else {
    for (int i = 1; i <= n; ++i) {
      a.Atom(i).Further(NORM_OCC) = a.Atom(i).Occupancy;
      a.Atom(i).Further(NORM_OCC_SIGMA) = a.Atom(i).Occupancy_Sigma;
    }
  }
  // Atoms in the cell, each site counted with its multiplicity and normalised occupancy; the
  // instability indices divide by it.
  a.N_Atoms_UCell = 0.0f;
  for (int i = 1; i <= n; ++i)
    a.N_Atoms_UCell += static_cast<float>(a.Atom(i).Multiplicity) * a.Atom(i).Further(NORM_OCC);

  if (soft && !bv_tables::Ion_Data_Table.allocated()) bv_tables::Fill_BV_Table_1();

  // Species collection.
  std::vector<std::string> cations, anions;
  for (int i = 1; i <= n; ++i) {
    const atoms::Atom_Type& at = a.Atom(i);
    const std::string symbol = strings::Uppercase_Copy(plat::fixed(at.Chemical_Symbol, 2));
    const int q = nearest(at.Charge);
    // A charge that rounds to 0, such as 0.4, has no sign to sort the atom by.
    if (q == 0) {
      Set_BVS_Error(" The Atom " + plat::fixed(at.Label, 20) + "has not charge");
      return;
    }
    if (q <= -10 || q >= 10) continue;  // no label: reported below
    const std::string label = species_label(symbol, q);
    std::vector<std::string>& list = q < 0 ? anions : cations;
    bool present = false;
    for (const std::string& s : list) present = present || s == label;
    if (!present) {
      list.push_back(label);
      // The limit counts cations and anions together; atoms of species not collected are caught by
      // the orphan test at the end.
      if (cations.size() + anions.size() >= MAX_SPECIES) break;
    }
  }
  a.N_Cations = static_cast<int>(cations.size());
  a.N_Anions = static_cast<int>(anions.size());
  a.N_Species = a.N_Cations + a.N_Anions;
  // Sorting each list makes the species numbers independent of the order of the atoms.
  math::Sort_Text_Array(cations);
  math::Sort_Text_Array(anions);

  if (a.Species.allocated()) a.Species.clear();
  if (a.Radius.allocated()) a.Radius.clear();
  a.Species.reshape({plat::Bounds{1, a.N_Species}}, plat::blank(4));
  a.Radius.reshape({plat::Bounds{1, a.N_Species}}, 0.0f);
  for (int k = 1; k <= a.N_Cations; ++k) a.Species(k) = cations[k - 1];
  for (int k = 1; k <= a.N_Anions; ++k) a.Species(a.N_Cations + k) = anions[k - 1];

  for (int c = 1; c <= a.N_Cations; ++c) {
    std::string symbol;
    int charge = 0;
    split_species(a.Species(c), symbol, charge);
    float r = 0.0f;
    if (!covalent)
      scattering::Ionic_Radius_Of_Symbol(symbol, charge, r);
    else if (!soft)
      scattering::Covalent_Radius_Of_Symbol(symbol, r);
    else
      bv_tables::Radius_Of_Species(a.Species(c), r);
    // A lookup that leaves r near 0 gets 0.8, so the distance limit does not shrink to the anion
    // radius alone.
    if (r < 0.01f) r = 0.8f;
    a.Radius(c) = r;
  }
  for (int s = a.N_Cations + 1; s <= a.N_Species; ++s) {
    // An anion outside the list keeps the radius 0.0 set above.
    for (int k = 1; k <= bv_tables::BV_ANIONS; ++k) {
      if (a.Species(s) != bv_tables::BV_Anion_List(k)) continue;
      float r = 0.0f;
      if (!covalent)
        r = bv_tables::BV_Anion_Radius(k);
      else if (!soft)
        scattering::Covalent_Radius_Of_Symbol(a.Species(s).substr(0, 2), r);
      else
        bv_tables::Radius_Of_Species(a.Species(s), r);
      a.Radius(s) = r;
      break;
    }
  }

  // Species index of every atom; an atom without a species cannot enter
  // the sums.
  int orphan = 0;
  for (int i = 1; i <= n; ++i) {
    atoms::Atom_Type& at = a.Atom(i);
    const std::string symbol = strings::Uppercase_Copy(plat::fixed(at.Chemical_Symbol, 2));
    // Same rounding as in the collection above, otherwise an atom could miss its own species.
    const int q = nearest(at.Charge);
    bool found = false;
    for (int k = 1; k <= a.N_Species; ++k) {
      std::string sym;
      int charge = 0;
      split_species(a.Species(k), sym, charge);
      if (sym == symbol && charge == q) {
        at.Index(SPECIES_SLOT) = k;
        found = true;
        break;
      }
    }
    // Only the first such atom is named, after the loop has numbered the others.
    if (!found && orphan == 0) orphan = i;
  }
  if (orphan > 0)
    Set_BVS_Error(" The Atom " + plat::fixed(a.Atom(orphan).Label, 20) + "has no bond-valence species");
}

}  // namespace quarzel::bond_valence
