// The description of a magnetic structure as the magnetic-structure input
// gives it (model, lattice, propagation vectors, crystallographic operators
// with their magnetic operators or with the basis functions of irreducible
// representations), its magnetic domains, a Shubnikov group given by its
// primed Hermann-Mauguin symbol, the conversions between the structure
// description and the magnetic space-group record, and the moments that a
// local susceptibility induces under an applied field.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/magnetic/magnetic_group.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace quarzel::magnetic {

inline constexpr int MAX_STRUCTURE_KVEC = 12;       // propagation vectors
inline constexpr int MAX_LATTICE_VECTORS = 4;       // the null one included
inline constexpr int MAX_IRREPS = 4;                // irreducible representations
inline constexpr int MAX_BASIS_FUNCTIONS = 12;      // per representation
inline constexpr int MAX_BASIS_OPERATORS = 48;      // operators with basis functions
inline constexpr int MAX_DOMAINS = 24;
inline constexpr int MAX_TIME_INVERSIONS = 192;

namespace detail {
template <int N>
FVec<std::string, N> blank_texts(std::size_t width) {
  FVec<std::string, N> v;
  for (auto& s : v.v) s.assign(width, ' ');
  return v;
}
}  // namespace detail

struct Magnetic_Symmetry_Type {
  std::string Model_Name = plat::fixed("Unnamed Model", 31);
  std::string Moment_Frame = plat::fixed("Crystal_Frame", 15);  // or "Spherical_Frame"
  std::string Info_Text_1 = plat::blank(30);    // BNS number (1-15), OG number (16-30)
  std::string Info_Symbol_1 = plat::blank(34);  // BNS symbol
  std::string Info_Symbol_2 = plat::blank(34);  // OG symbol
  int Info_Number_1 = 0;                        // magnetic type of the group
  int Info_Number_2 = 0;                        // number of the parent group
  std::string Info_Text_2 = plat::blank(20);    // symbol of the parent group
  std::string Lattice_Letter = "P";
  int N_Irreps = 0;  // 0: moments related by magnetic operators; else basis functions
  FVec<int, 12> Info_Counts{};
  std::string Info_Text_3 = plat::blank(60);
  FVec<std::string, 4> Info_Labels_1 = detail::blank_texts<4>(20);
  FVec<std::string, 4> Info_Labels_2 = detail::blank_texts<4>(20);
  int N_Msym = 0;           // magnetic operators per crystallographic operator
  int Centre_Code = 1;      // 1 acentric, 2 centric at the origin (0 off the origin)
  int Mag_Centre_Code = 1;  // 2 centric; 1 acentric (anti-centric under Centre_Code 2)
  int N_Kvec = 0;
  FMat<float, 3, MAX_STRUCTURE_KVEC> Kvec{};
  int N_Lattice_Vectors = 1;
  FMat<float, 3, MAX_LATTICE_VECTORS> Lattice_Vectors{};
  int N_Symops = 0;      // without centrings and without the operators -1 adds
  int Multiplicity = 0;  // N_Symops x N_Lattice_Vectors, doubled under Centre_Code 2
  FVec<int, MAX_IRREPS> N_Basis{};  // negative: complex basis functions
  FMat<int, MAX_BASIS_FUNCTIONS, MAX_IRREPS> Coef_Kind{};  // 0 real, 1 imaginary coefficient
  // (component, basis function, operator, representation)
  plat::FArray<std::complex<float>, 4> Basis_Functions{3, MAX_BASIS_FUNCTIONS, MAX_BASIS_OPERATORS,
                                                       MAX_IRREPS};
  plat::FArray<std::string, 1> Symop_Symbols;  // 40 characters
  plat::FArray<symmetry::Symmetry_Operator_Type, 1> Symops;
  plat::FArray<std::string, 2> Msymop_Symbols;           // (operator, magnetic operator), 40
  plat::FArray<Magnetic_Operator_Type, 2> Msymops;       // same shape
};

struct Magnetic_Domain_Type {
  int N_Domains = 0;
  bool Chirality = false;
  bool Translations_Given = false;
  bool Twin = false;
  plat::FArray<int, 3> Domain_Matrix{3, 3, MAX_DOMAINS};
  FMat<float, 3, MAX_DOMAINS> Domain_Translation{};
  FMat<float, 2, MAX_DOMAINS> Population{};
  FMat<std::string, 2, MAX_DOMAINS> Domain_Label = blank_labels();

 private:
  static FMat<std::string, 2, MAX_DOMAINS> blank_labels() {
    FMat<std::string, 2, MAX_DOMAINS> m;
    for (auto& s : m.v) s.assign(10, ' ');
    return m;
  }
};

struct Shubnikov_Group_Type {
  std::string Shubnikov_Symbol = plat::blank(50);
  symmetry::Space_Group_Type Space_Group{};
  FVec<int, MAX_TIME_INVERSIONS> Time_Inversion{};  // per operator: 1, or -1 when primed
};

// Gives fields Model_Name to Basis_Functions their defaults; the operator
// arrays and their contents are left as they are.
void Init_Magnetic_Structure(Magnetic_Symmetry_Type& mag);

// Builds the space group of the symbol without primes and marks with -1 the
// first operator that fits each primed element; then resets mag.  When the
// space group cannot be built from the symbol the magnetic error state gets
// the symmetry module's message and the call returns (the error state is
// not cleared on entry).
void Shubnikov_Group_From_Symbol(std::string_view symbol, Shubnikov_Group_Type& group,
                                 Magnetic_Symmetry_Type& mag);

// The group as a structure description with one null propagation vector and
// one magnetic operator per operator; mode "MC" (magnetic cell) or "CC"
// (crystal cell, needs the parent and the transformation from it), any case.
void Magnetic_Structure_From_Group(const Magnetic_Space_Group_Type& group, std::string_view mode,
                                   Magnetic_Symmetry_Type& mag);

// Resets group and builds, from the generators of mag, a space group that is
// not kept (the symmetry module's state is what remains of it).
void Magnetic_Group_From_Structure(const Magnetic_Symmetry_Type& mag, Magnetic_Space_Group_Type& group);

// Brings each atom's susceptibility tensor into its site symmetry and stores
// chi H, H = field x direction / |direction| (Cartesian length), as the real
// part of its first Fourier component.  A null direction gives H = 0.
void Induced_Magnetic_Moments(const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                              float field, const FVec<float, 3>& direction,
                              atoms::Magnetic_Atom_List_Type& atoms, std::optional<int> unit = std::nullopt);

}  // namespace quarzel::magnetic
