#include "quarzel/molecules/molecule_formula.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/molecules/molecule_convert.h"
#include "quarzel/scattering/chem_table.h"

namespace quarzel::molecules {

namespace {

using scattering::CHEM_TABLE_ROWS;
using scattering::Chem_Table;

constexpr std::string_view NO_CELL = "You need the Cell_Type on this routine";

// Converts the work molecule in place to the description want.  Pairs that
// no routine serves (the same letter, or a letter of no description) convert
// nothing.  False, with the error set, when the cell is needed and absent or
// the conversion failed; the error state is cleared before a conversion so
// that only its own failure counts.
bool convert_to(char want, Molecule_Type& w, const cell::Cell_Type* cell) {
  const std::string& have = w.Coordinates_Type;
  auto is = [&have](const char* letter) { return have == letter; };
  auto needs_cell = [cell]() {
    if (cell != nullptr) return true;
    Set_Molecule_Error(NO_CELL);
    return false;
  };
  auto run = [](auto conversion) {
    Clear_Molecule_Error();
    conversion();
    return !Error_Flag;
  };
  switch (want) {
    case 'C':
      if (is("F")) return needs_cell() && run([&] { Fractional_to_Cartesian(w, *cell); });
      if (is("S")) return run([&] { Spherical_to_Cartesian(w); });
      if (is("Z")) return run([&] { Zmatrix_to_Cartesian(w); });
      break;
    case 'F':
      if (is("C")) return needs_cell() && run([&] { Cartesian_to_Fractional(w, *cell); });
      if (is("S")) return needs_cell() && run([&] { Spherical_to_Fractional(w, *cell); });
      if (is("Z")) return needs_cell() && run([&] { Zmatrix_to_Fractional(w, *cell); });
      break;
    case 'S':
      if (is("C")) return run([&] { Cartesian_to_Spherical(w); });
      if (is("F")) return needs_cell() && run([&] { Fractional_to_Spherical(w, *cell); });
      if (is("Z")) return run([&] { Zmatrix_to_Spherical(w); });
      break;
    case 'Z':
      if (is("C")) return run([&] { Cartesian_to_Zmatrix(w, nullptr, cell); });
      if (is("F")) return needs_cell() && run([&] { Fractional_to_Zmatrix(w, *cell); });
      if (is("S")) return run([&] { Spherical_to_Zmatrix(w, nullptr, cell); });
      break;
    default:
      break;
  }
  return true;
}

// The requested description: the first character after the leading blanks,
// "F" when no letter is given, a blank when it is empty or blank.
char requested_letter(std::optional<std::string_view> letter) {
  if (!letter) return 'F';
  const std::size_t at = letter->find_first_not_of(' ');
  return at == std::string_view::npos ? ' ' : (*letter)[at];
}

// Counts of the rows of the chemical table and the formula they make.
class Formula_Count {
 public:
  // Counts the atom of this symbol (two characters, any case) in the first
  // row with that symbol; a symbol of no row is passed over.
  void add(std::string_view symbol) {
    const std::string key = strings::Uppercase_Copy(plat::fixed(symbol.substr(0, 2), 2));
    for (int i = 1; i <= CHEM_TABLE_ROWS; ++i) {
      const std::string& row = Chem_Table(i).Symbol;
      if (row[0] == key[0] && row[1] == key[1]) {
        ++counts_[static_cast<std::size_t>(i - 1)];
        return;
      }
    }
  }

  // Writes the formula at its length and the weight; false when nothing was
  // counted (formula and weight are left for the caller).
  bool write(std::string& formula, float* weight) const {
    float w = 0.0f;
    bool any = false;
    for (int i = 1; i <= CHEM_TABLE_ROWS; ++i) {
      const int count = counts_[static_cast<std::size_t>(i - 1)];
      if (count == 0) continue;
      any = true;
      std::string symbol = Chem_Table(i).Symbol;
      symbol[1] = strings::Lowercase_Copy(symbol.substr(1, 1))[0];
      char digits[16];
      if (count >= 100000)
        std::snprintf(digits, sizeof digits, "*****");
      else
        std::snprintf(digits, sizeof digits, "%5d", count);
      const std::string number = plat::adjustl(digits);
      formula = plat::fixed(std::string(plat::trimmed(formula)) +
                                std::string(plat::trimmed(symbol)) + number,
                            formula.size());
      w += static_cast<float>(count) * Chem_Table(i).Atomic_Weight;
    }
    if (any && weight != nullptr) *weight = w;
    return any;
  }

 private:
  std::array<int, CHEM_TABLE_ROWS> counts_{};
};

// The common course of the formula routines: has_atoms tells whether the
// source holds atoms, count(formula_count) adds the symbol of each.
template <typename Count>
void make_formula(bool has_atoms, Count count, std::string& formula, float* weight) {
  formula.assign(formula.size(), ' ');
  if (!has_atoms) {
    if (weight != nullptr) *weight = 0.0f;
    return;
  }
  scattering::Fill_Chem_Table();
  Formula_Count counts;
  count(counts);
  if (!counts.write(formula, weight) && weight != nullptr) *weight = 0.0f;
  scattering::Free_Chem_Table();
}

}  // namespace

void Molecule_To_Atom_List(const Molecule_Type& molecule, atoms::Atom_List_Type& list,
                           std::optional<std::string_view> letter, const cell::Cell_Type* cell) {
  atoms::Free_Atom_List(list);
  const int n = molecule.N_Atoms;
  if (n < 1) return;
  const char want = requested_letter(letter);
  Molecule_Type w = molecule;
  if (!convert_to(want, w, cell)) return;

  int status = 0;
  atoms::Allocate_Atom_List(n, list, &status);
  if (status != 0) {
    Set_Molecule_Error("Error in Molecule_To_Atom_List: the atom list cannot be allocated");
    return;
  }
  for (int i = 1; i <= n; ++i) {
    atoms::Atom_Type& a = list.Atoms(i);
    a.Label = plat::fixed(w.Atom_Label(i), 20);
    a.Scattering_Symbol = plat::fixed(w.Atom_Species(i), 4);
    scattering::Atomic_Number_Of_Symbol(a.Scattering_Symbol, a.Chemical_Symbol);
    a.Active = true;
    a.Spare_Number = w.Atom_Reserved_1(i);
    a.Multiplicity = 1;
    for (int c = 1; c <= 3; ++c) {
      a.X(c) = w.Atom_Coordinates(c, i);
      a.X_Sigma(c) = 0.0f;
      a.X_Code(c) = w.Coordinates_Codes(c, i);
      a.X_Param(c) = w.Coordinates_Int_Codes(c, i);
    }
    a.Occupancy = w.Atom_Occupancy(i);
    a.Occupancy_Sigma = 0.0f;
    a.Occupancy_Code = w.Occupancy_Codes(i);
    a.Occupancy_Param = w.Occupancy_Int_Codes(i);
    a.Biso = w.Atom_Biso(i);
    a.Biso_Sigma = 0.0f;
    a.Biso_Code = w.Biso_Codes(i);
    a.Biso_Param = w.Biso_Int_Codes(i);
    a.Aniso_Kind = "none";
    a.Thermal_Kind = "isotr";
  }
}

void Molecular_Crystal_To_Atom_List(const Molecular_Crystal_Type& crystal,
                                    atoms::Atom_List_Type& list) {
  atoms::Free_Atom_List(list);
  auto placed = [&crystal](int k) {
    const Molecule_Type& m = crystal.Molecules(k);
    return m.N_Atoms >= 1 && m.In_Crystal;
  };
  int size = crystal.N_Free;
  for (int k = 1; k <= crystal.N_Mol; ++k)
    if (placed(k)) size += crystal.Molecules(k).N_Atoms;
  if (size < 1) return;

  int status = 0;
  atoms::Allocate_Atom_List(size, list, &status);
  if (status != 0) {
    Set_Molecule_Error(
        "Error in Molecular_Crystal_To_Atom_List: the atom list cannot be allocated");
    return;
  }
  for (int i = 1; i <= crystal.N_Free; ++i) list.Atoms(i) = crystal.Free_Atoms(i);
  int next = crystal.N_Free + 1;
  for (int k = 1; k <= crystal.N_Mol; ++k) {
    if (!placed(k)) continue;
    atoms::Atom_List_Type work;
    Clear_Molecule_Error();
    Molecule_To_Atom_List(crystal.Molecules(k), work, "F", &crystal.Cell);
    if (Error_Flag) return;
    for (int i = 1; i <= work.N_Atoms; ++i) list.Atoms(next++) = work.Atoms(i);
  }
}

void Atom_List_Formula(const atoms::Atom_List_Type& list, std::string& formula, float* weight) {
  make_formula(
      list.N_Atoms >= 1,
      [&list](Formula_Count& counts) {
        for (int i = 1; i <= list.N_Atoms; ++i) counts.add(list.Atoms(i).Chemical_Symbol);
      },
      formula, weight);
}

void Molecule_Formula(const Molecule_Type& molecule, std::string& formula, float* weight) {
  make_formula(
      molecule.N_Atoms >= 1,
      [&molecule](Formula_Count& counts) {
        std::string symbol(2, ' ');
        for (int i = 1; i <= molecule.N_Atoms; ++i) {
          scattering::Atomic_Number_Of_Symbol(molecule.Atom_Species(i), symbol);
          counts.add(symbol);
        }
      },
      formula, weight);
}

void Molecular_Crystal_Formula(const Molecular_Crystal_Type& crystal, std::string& formula,
                               float* weight) {
  make_formula(
      crystal.N_Free >= 1 || crystal.N_Mol >= 1,
      [&crystal](Formula_Count& counts) {
        for (int i = 1; i <= crystal.N_Free; ++i)
          counts.add(crystal.Free_Atoms(i).Chemical_Symbol);
        for (int k = 1; k <= crystal.N_Mol; ++k) {
          const Molecule_Type& m = crystal.Molecules(k);
          for (int i = 1; i <= m.N_Atoms; ++i) counts.add(m.Atom_Species(i));
        }
      },
      formula, weight);
}

}  // namespace quarzel::molecules
