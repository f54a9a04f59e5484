/*
 * Writes formatted listings of a magnetic structure, a Shubnikov group and a propagation-vector
 * group to an output unit. The structure listing runs from the symmetry part through the atoms as
 * given and the atoms generated by the operators to the domains, and leaves out the atom parts
 * when there are no atoms. Whether moments come from basis functions, an applied field or magnetic
 * operators is decided in that order of precedence. The records are read and never changed. Counts
 * taken from them are mostly printed as stored, but are capped by array sizes before they drive a
 * loop.
 */
#include "quarzel/magnetic/magnetic_structure_listing.h"

#include <complex>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_lattice.h"

namespace quarzel::magnetic {

namespace {

using plat::fio::OutItem;
using Complex3 = FVec<std::complex<float>, 3>;

// Takes lists whose length is known only at run time, such as the coefficients of a
// representation; the overload below takes lists written out in the call.
void put(int unit, std::string_view fmt, const std::vector<OutItem>& items) {
  plat::fio::write(unit, fmt, plat::fio::OutList(items.data(), items.size()));
}

void put(int unit, std::string_view fmt, std::initializer_list<OutItem> items) { plat::fio::write(unit, fmt, items); }

void text_line(int unit, std::string_view text) { put(unit, "(a)", {text}); }

// exp(2 pi i turns): the angle in double precision, the factor in single.
std::complex<float> turn_factor(double turns) {
  // Callers pass minus the phase: a phase of 0.25 arrives as -0.25 and gives the factor -i.
  const double angle = 6.283185307179586 * turns;
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// Centring vectors as "Latt(n): text" entries two to a 100-character line;
// every line up to the current one is written (the last one blank after an
// even count).
void centring_lines(int unit, const std::vector<std::string>& vectors) {
  const int n = static_cast<int>(vectors.size());
  // Three vectors need 3 / 2 + 1 = 2 lines. With no vectors there is still one line, and it is
  // blank.
  std::vector<std::string> lines(static_cast<std::size_t>(n / 2 + 1), std::string(100, ' '));
  for (int m = 1; m <= n; ++m) {
    const std::string entry =
        plat::fio::format("(a,i2,a,a)", {" => Latt(", m, "): ", plat::trimmed(vectors[static_cast<std::size_t>(m - 1)])});
    std::string& l = lines[static_cast<std::size_t>((m - 1) / 2)];
    // Odd entries start at column 1 and even ones at column 51, so entry 4 goes to the right half
    // of the second line. Fixing the entry to 50 characters keeps the line at 100 whatever the
    // length of the text.
    l.replace(m % 2 == 1 ? 0 : 50, 50, plat::fixed(entry, 50));
  }
  for (const std::string& l : lines) text_line(unit, l);
}

std::string geometric_symbol(std::string_view op_text) {
  std::string s(100, ' ');
  symmetry::Symbol_From_Op_Text(op_text, s);
  return s;
}

// Positions that differ by a lattice translation count as the same one, so an atom on a symmetry
// element is listed once per distinct site, under the first operator that reaches it.
bool listed(const std::vector<FVec<float, 3>>& positions, const FVec<float, 3>& x, std::string_view lattice) {
  for (const FVec<float, 3>& p : positions) {
    FVec<float, 3> d;
    for (int c = 1; c <= 3; ++c) d(c) = x(c) - p(c);
    if (symmetry::Is_Lattice_Translation(d, lattice)) return true;
  }
  return false;
}

// A coefficient set whose operator or representation the structure does not
// hold: one line naming the atom and the index.
void missing_set(int unit, std::string_view head, int set, std::string_view label, std::string_view what, int index) {
  put(unit, "(a,i2,4a,i2,a)",
      {head, set, ") of atom ", plat::trimmed(label), ": ", what, index, " is not in the magnetic structure"});
}

void symmetry_part(int unit, const Magnetic_Symmetry_Type& s, bool with_atoms) {
  put(unit, "(/,a)", {"==================================="});
  text_line(unit, "== Magnetic Symmetry Information ==");
  put(unit, "(a,/)", {"==================================="});
  text_line(unit, " => Magnetic  model name: " + std::string(plat::trimmed(s.Model_Name)));
  text_line(unit, " => Crystal lattice type: " + s.Lattice_Letter);
  // The heading prints the stored number of representations, while the loops use this capped one
  // because the arrays hold no more than MAX_IRREPS.
  const int nirreps = s.N_Irreps < MAX_IRREPS ? s.N_Irreps : MAX_IRREPS;
  if (s.N_Irreps == 0) {
    put(unit, "(a,i2)", {" => Number of Magnetic operators/Crystallographic operator: ", s.N_Msym});
  } else {
    put(unit, "(a,i2)", {" => Number of Irreducible Representations: ", s.N_Irreps});
    for (int r = 1; r <= nirreps; ++r) {
      std::vector<OutItem> items{" => Number of basis functions of Irreducible Representation #", r, " :", s.N_Basis(r),
                                 "  Indicators for real(0)/imaginary(1): "};
      // A negative count marks complex basis functions, so its size is the number of functions: -3
      // is printed as -3 and followed by three indicators. The cap of 12 also matches the 12i2 in
      // the format.
      const int nb = std::min(std::abs(s.N_Basis(r)), MAX_BASIS_FUNCTIONS);
      for (int b = 1; b <= nb; ++b) items.emplace_back(s.Coef_Kind(b, r));
      put(unit, "(2(a,i3),a,12i2)", items);
    }
  }
  if (with_atoms) {
    text_line(unit, s.Centre_Code == 2 ? " => The crystallographic structure is centric (-1 at origin) "
                                       : " => The crystallographic structure is acentric  ");
    // The magnetic centre is tested first; an anti-centric structure is one whose crystal is
    // centric while the magnetic code is not 2.
    if (s.Mag_Centre_Code == 2) text_line(unit, " => The magnetic structure is centric ");
    else if (s.Centre_Code == 2) text_line(unit, " => The magnetic structure is anti-centric  ");
    else text_line(unit, " => The magnetic structure is acentric  ");
  }
  put(unit, "(a,i2)", {" => Number of propagation vectors: ", s.N_Kvec});
  for (int i = 1; i <= s.N_Kvec && i <= MAX_STRUCTURE_KVEC; ++i)
    put(unit, "(a,i2,a,3f8.4,a)",
        {" => Propagation vectors #", i, " = (", s.Kvec(1, i), s.Kvec(2, i), s.Kvec(3, i), " )"});
  // The first lattice vector is the null one, so the heading counts one less and the loop reads
  // from column 2: a stored count of 4 lists columns 2 to 4.
  if (s.N_Lattice_Vectors >= 2) {
    put(unit, "(a,i3)", {" => Centring vectors:", s.N_Lattice_Vectors - 1});
    std::vector<std::string> texts;
    for (int n = 1; n <= s.N_Lattice_Vectors - 1 && n + 1 <= MAX_LATTICE_VECTORS; ++n) {
      std::string t(80, ' ');
      FVec<float, 3> v;
      for (int c = 1; c <= 3; ++c) v(c) = s.Lattice_Vectors(c, n + 1);
      strings::Triplet_Fraction_Text_Wide(v, t);
      texts.push_back(t);
    }
    centring_lines(unit, texts);
  }
  const int nops = std::min(s.N_Symops, static_cast<int>(s.Symop_Symbols.size()));
  // The operator list is the last section of this part, so returning here skips nothing else.
  if (s.N_Symops < 1) return;
  put(unit, "(/,a,/)", {" => List of all Symmetry Operators and Symmetry Symbols"});
  for (int f = 1; f <= nops; ++f) {
    put(unit, "(a,i3,2a,T50,2a)",
        {" => SYMM(", f, "): ", plat::trimmed(s.Symop_Symbols(f)), "Symbol: ",
         plat::trimmed(geometric_symbol(s.Symop_Symbols(f)))});
    if (s.N_Irreps == 0) {
      // The extents are read only when the array is allocated. An operator without a row gets its
      // SYMM line but no MSYMM lines.
      const bool rows = s.Msymop_Symbols.allocated() && f <= s.Msymop_Symbols.extent(1);
      for (int j = 1; rows && j <= s.N_Msym && j <= s.Msymop_Symbols.extent(2); ++j)
        put(unit, "(a,2(i2,a))",
            {"    MSYMM(", f, ",", j, "): " + std::string(plat::trimmed(s.Msymop_Symbols(f, j)))});
      continue;
    }
    for (int r = 1; r <= nirreps; ++r) {
      // Basis functions are stored for the first 48 operators; a later operator gets the head of
      // the line without values.
      const int nb = f <= MAX_BASIS_OPERATORS ? std::min(std::abs(s.N_Basis(r)), MAX_BASIS_FUNCTIONS) : 0;
      // Complex basis functions take two lines, the real parts as BASR and the imaginary parts as
      // BASI. Real ones take the BASR line alone.
      for (int part = 0; part < (s.N_Basis(r) < 0 ? 2 : 1); ++part) {
        std::vector<OutItem> items{part == 0 ? "    BASR(" : "    BASI(", f, ",", r, "): "};
        for (int b = 1; b <= nb; ++b)
          for (int c = 1; c <= 3; ++c) {
            // The three components of a function stay together, since the format repeats groups of
            // three numbers for up to 12 functions.
            const std::complex<float> v = s.Basis_Functions(c, b, f, r);
            items.emplace_back(part == 0 ? v.real() : v.imag());
          }
        put(unit, "(a,2(i2,a),12(3f9.4,2x))", items);
      }
    }
  }
}

int atom_count(const atoms::Magnetic_Atom_List_Type& atoms) {
  // A negative count, or one beyond the array, is brought into the range that can be indexed. The
  // three parts of the structure listing that depend on atoms all rely on this same number.
  return std::max(0, std::min(atoms.N_Atoms, static_cast<int>(atoms.Atoms.size())));
}

int set_count(const atoms::Magnetic_Atom_Type& at) { return std::max(0, std::min(at.N_Fourier, atoms::MAX_FOURIER_SETS)); }

// Must hold before r is used as an index into N_Basis, Coef_Kind or Basis_Functions; the second
// limit matters when N_Irreps exceeds the array size.
bool irrep_known(const Magnetic_Symmetry_Type& s, int r) { return r >= 1 && r <= s.N_Irreps && r <= MAX_IRREPS; }

void asymmetric_unit_part(int unit, const Magnetic_Symmetry_Type& s, const atoms::Magnetic_Atom_List_Type& atoms) {
  put(unit, "(/,a)", {"===================================="});
  text_line(unit, "== Magnetic Structure Information ==");
  put(unit, "(a,/)", {"===================================="});
  text_line(unit, " ");
  text_line(unit, "== Magnetic Asymmetric Unit Data ==");
  put(unit, "(a,/)", {" "});
  const auto atom_line = [&](const atoms::Magnetic_Atom_Type& at) {
    put(unit, "(a,a,5f10.5)",
        {"   Atom " + at.Label, at.Scattering_Symbol, at.X(1), at.X(2), at.X(3), at.Biso, at.Occupancy});
  };
  const int n = atom_count(atoms);
  // Representations win over an applied field, so the field text and the tensors appear only when
  // N_Irreps is not positive.
  if (s.N_Irreps > 0) {
    text_line(unit,
              "  The Fourier coefficients are of the form: Sk(j) = 1/2 Sum(i){Ci* Basf(i,imat)} exp {-2pi i Mphask(j)}");
    text_line(unit, "  Where Ci are coefficients given below, Basf are the basis functions given above -> Irrep# imat");
    for (int a = 1; a <= n; ++a) {
      const atoms::Magnetic_Atom_Type& at = atoms.Atoms(a);
      atom_line(at);
      for (int i = 1; i <= set_count(at); ++i) {
        // With representations, Mag_Matrix holds the number of the representation that the set
        // belongs to, not that of a magnetic operator.
        const int r = at.Mag_Matrix(i);
        if (!irrep_known(s, r)) {
          missing_set(unit, "  Coef_BasF(", i, at.Label, "irreducible representation #", r);
          continue;
        }
        const int nb = std::min(std::abs(s.N_Basis(r)), MAX_BASIS_FUNCTIONS);
        std::vector<OutItem> items{"  Coef_BasF(", i, ") = 1/2 {("};
        for (int b = 1; b <= nb; ++b) items.emplace_back(at.Basis_Coef(b, i));
        items.insert(items.end(), {")}  exp { -2pi i ", at.Phase(i), "}  -> Irrep #", r});
        // The repeat count is written into the format; a representation
        // without basis functions has no coefficient field at all.
        std::string fmt = "(a,i2,a,a,f9.5,a,i4)";
        if (nb > 0) {
          fmt = "(a,i2,a,  f11.5,a,f9.5,a,i4)";
          // Characters 8 and 9 are the two blanks before f11.5: three functions turn them into "
          // 3", giving 3f11.5. Any change to the text ahead of them must move this position too.
          fmt.replace(8, 2, plat::fio::format("(i2)", {nb}));
        }
        put(unit, fmt, items);
      }
    }
  } else if (atoms.Field_Applied) {
    put(unit, "(a,f8.3,a)",
        {"  The magnetic structure is induced by an applied magnetic field of ", atoms.Field_Strength, " Tesla"});
    put(unit, "(a,3f8.3,a)",
        {"  The direction of the applied magnetic field is: [", atoms.Field_Direction(1), atoms.Field_Direction(2),
         atoms.Field_Direction(3), " ] in crystal space"});
    for (int a = 1; a <= n; ++a) {
      const atoms::Magnetic_Atom_Type& at = atoms.Atoms(a);
      atom_line(at);
      put(unit, "(a,6f10.5,a)",
          {"     Chi-Tensor( Chi11,Chi22,Chi33,Chi12,Chi13,Chi23) =  (", at.Chi(1), at.Chi(2), at.Chi(3), at.Chi(4),
           at.Chi(5), at.Chi(6), ")"});
    }
  } else {
    text_line(unit,
              "  The Fourier coefficients are of the form: Sk(j) = 1/2 { Rk(j) + i Ik(j) } exp {-2pi i Mphask(j)}");
    text_line(unit,
              "  They are written for each atom j as Sk( j)= 1/2 {(Rx Ry Rz)+i( Ix Iy Iz)} exp{-2pi i Mphask} -> "
              "MagMatrix # imat");
    text_line(unit, "  In case of k=2H (H reciprocal lattice vector) Sk(j)= (Rx Ry Rz)");
    for (int a = 1; a <= n; ++a) {
      const atoms::Magnetic_Atom_Type& at = atoms.Atoms(a);
      atom_line(at);
      for (int i = 1; i <= set_count(at); ++i) {
        FVec<float, 3> k;
        for (int c = 1; c <= 3; ++c) k(c) = s.Kvec(c, i);
        // Coefficient set i belongs to propagation vector i. When k and -k differ by a reciprocal
        // lattice vector, as (1/2,0,0) does on a P lattice, the real part is printed alone,
        // without the factor 1/2 and the phase.
        if (K_Equiv_Minus_K(k, s.Lattice_Letter)) {
          put(unit, "(a,i2,a,3f11.5,a,i4)",
              {"     Sk(", i, ") =  (", at.Fourier_Re(1, i), at.Fourier_Re(2, i), at.Fourier_Re(3, i),
               ")  -> MagMatrix #", at.Mag_Matrix(i)});
        } else {
          put(unit, "(a,i2,a,2(3f11.5,a),f9.5,a,i4)",
              {"     Sk(", i, ") = 1/2 {(", at.Fourier_Re(1, i), at.Fourier_Re(2, i), at.Fourier_Re(3, i), ") + i (",
               at.Fourier_Im(1, i), at.Fourier_Im(2, i), at.Fourier_Im(3, i), ")}  exp { -2pi i ", at.Phase(i),
               "}  -> MagMatrix #", at.Mag_Matrix(i)});
        }
      }
    }
  }
}

Complex3 basis_sum(const Magnetic_Symmetry_Type& s, const atoms::Magnetic_Atom_Type& at, int f, int r, int set) {
  Complex3 v{};
  // Operators beyond the stored basis functions contribute a null vector instead of reading past
  // the array.
  if (f > MAX_BASIS_OPERATORS) return v;
  const int nb = std::min(std::abs(s.N_Basis(r)), MAX_BASIS_FUNCTIONS);
  for (int b = 1; b <= nb; ++b) {
    const float c = at.Basis_Coef(b, r);
    // Kind 1 puts the coefficient on the imaginary axis. A coefficient 2 of that kind with a
    // function component 1 gives 2i, and a phase of 0.25 then turns it by -i into 2.
    const std::complex<float> coef = s.Coef_Kind(b, r) == 1 ? std::complex<float>(0.0f, c) : std::complex<float>(c, 0.0f);
    for (int k = 1; k <= 3; ++k) v(k) += coef * s.Basis_Functions(k, b, f, r);
  }
  const std::complex<float> e = turn_factor(-static_cast<double>(at.Phase(set)));
  for (int k = 1; k <= 3; ++k) v(k) *= e;
  return v;
}

void complex_line(int unit, std::string_view fmt, int set, const Complex3& v) {
  // The list ends with the closing text, so the f9.5 and the last text field in the callers'
  // formats receive no item. The real parts come before the imaginary ones, unlike the order in
  // memory.
  put(unit, fmt,
      {"     Sk(", set, ") = 1/2 {(", v(1).real(), v(2).real(), v(3).real(), ") + i (", v(1).imag(), v(2).imag(),
       v(3).imag(), ")}"});
}

void primitive_cell_part(int unit, const Magnetic_Symmetry_Type& s, const atoms::Magnetic_Atom_List_Type& atoms,
                         const cell::Cell_Type* cell) {
  put(unit, "(/,a)", {" "});
  text_line(unit, "== List of all atoms and Fourier coefficients in the primitive cell ==");
  put(unit, "(a,/)", {" "});
  const std::string& lattice = s.Lattice_Letter;
  // Positions are computed from the operators themselves and not from their texts, so the cap here
  // is the size of Symops and can differ from the number of SYMM lines.
  const int nops = std::max(0, std::min(s.N_Symops, static_cast<int>(s.Symops.size())));
  std::vector<FVec<float, 3>> positions;
  positions.reserve(static_cast<std::size_t>(nops));
  // The field needs the cell to get its Cartesian length. Without a cell the atoms go through the
  // magnetic operators, even when a field is recorded.
  const bool induced = atoms.Field_Applied && cell != nullptr;

  FVec<float, 3> h{};
  if (induced) {
    const float b = math3d::Transformed_Length(cell->Cr_Orth_cel, atoms.Field_Direction);
    // Same scaling as in Induced_Magnetic_Moments, so both give the same field vector; a null
    // direction leaves it at zero.
    if (b > 1.0e-20f)
      for (int c = 1; c <= 3; ++c) h(c) = atoms.Field_Strength * atoms.Field_Direction(c) / b;
  }

  for (int a = 1; a <= atom_count(atoms); ++a) {
    const atoms::Magnetic_Atom_Type& at = atoms.Atoms(a);
    const std::string label = " =>  Atom " + at.Label + "(";
    // Positions are compared within one atom's own set, so two atoms on the same site are both
    // listed.
    positions.clear();
    FVec<float, 3> x = at.X;
    FMat<float, 3> chi{};
    if (induced && s.N_Irreps <= 0) {
      x = math::Reduce_To_Cell(x);
      // The six stored components are spread into the full symmetric matrix, which the products
      // below need.
      chi = FMat<float, 3>::from_rows({{at.Chi(1), at.Chi(4), at.Chi(5)},
                                       {at.Chi(4), at.Chi(2), at.Chi(6)},
                                       {at.Chi(5), at.Chi(6), at.Chi(3)}});
    }
    for (int f = 1; f <= nops; ++f) {
      const symmetry::Symmetry_Operator_Type& op = s.Symops(f);
      FVec<float, 3> xp = symmetry::Apply_Symmetry_Op(op, x);
      // In the field case the coordinates are brought into the cell before they are compared and
      // printed; in the other cases they are printed as the operator gives them.
      if (s.N_Irreps <= 0 && induced) xp = math::Reduce_To_Cell(xp);
      // A skipped operator still uses up its number, so gaps in the printed numbers are normal and
      // f always points to the matching SYMM line.
      if (listed(positions, xp, lattice)) continue;
      positions.push_back(xp);

      if (s.N_Irreps > 0) {
        put(unit, "(a,i2,a,3f9.5)", {label, f, ") :", xp(1), xp(2), xp(3)});
        for (int i = 1; i <= set_count(at); ++i) {
          const int r = at.Mag_Matrix(i);
          if (!irrep_known(s, r)) {
            missing_set(unit, "     Sk(", i, at.Label, "irreducible representation #", r);
            continue;
          }
          complex_line(unit, "(a,i2,a,2(3f11.5,a),f9.5,a)", i, basis_sum(s, at, f, r, i));
        }
      } else if (induced) {
        FMat<float, 3> rot;
        for (int r = 1; r <= 3; ++r)
          for (int c = 1; c <= 3; ++c) rot(r, c) = static_cast<float>(op.Rot(r, c));
        // The tensor is carried to the new position as R chi R^T; the second sum reads rot(c,k)
        // and so uses the transpose. A twofold rotation diag(-1,-1,1) keeps component 12 and
        // changes the sign of 13.
        FMat<float, 3> rc{}, cp{};
        for (int r = 1; r <= 3; ++r)
          for (int c = 1; c <= 3; ++c)
            for (int k = 1; k <= 3; ++k) rc(r, c) += rot(r, k) * chi(k, c);
        for (int r = 1; r <= 3; ++r)
          for (int c = 1; c <= 3; ++c)
            for (int k = 1; k <= 3; ++k) cp(r, c) += rc(r, k) * rot(c, k);
        // The field is not rotated, because it is the same for the whole crystal; the tensor alone
        // changes from one position to the next.
        FVec<float, 3> m{};
        for (int r = 1; r <= 3; ++r)
          for (int c = 1; c <= 3; ++c) m(r) += cp(r, c) * h(c);
        put(unit, "(a,i2,2(a,3f11.5),a)",
            {label, f, ") :", xp(1), xp(2), xp(3), "   Induced moment: [", m(1), m(2), m(3), " ]"});
        text_line(unit, "             Local Susceptibility Tensor: ");
        for (int r = 1; r <= 3; ++r)
          put(unit, "(a,3f14.5)", {"                            ", cp(r, 1), cp(r, 2), cp(r, 3)});
      } else {
        put(unit, "(a,i2,a,3f8.5)", {label, f, ") :", xp(1), xp(2), xp(3)});
        for (int i = 1; i <= set_count(at); ++i) {
          // Set i is transformed by magnetic operator i of this operator, so both indices have to
          // lie inside Msymops. The allocation test comes first because the extents depend on it.
          const bool held = i <= s.N_Msym && s.Msymops.allocated() && f <= s.Msymops.extent(1) &&
                            i <= s.Msymops.extent(2);
          if (!held) {
            missing_set(unit, "     Sk(", i, at.Label, "magnetic operator #", i);
            continue;
          }
          Complex3 v;
          for (int c = 1; c <= 3; ++c) v(c) = {at.Fourier_Re(c, i), at.Fourier_Im(c, i)};
          v = Magnetic_Op_Apply_Phase(s.Msymops(f, i), v);
          // The atom's own phase is applied after the magnetic operator has acted on the
          // coefficients.
          const std::complex<float> e = turn_factor(-static_cast<double>(at.Phase(i)));
          for (int c = 1; c <= 3; ++c) v(c) *= e;
          complex_line(unit, "(a,i2,a,2(3f10.5,a),f9.5,a)", i, v);
        }
      }
    }
    if (!(induced && s.N_Irreps <= 0)) text_line(unit, "  ");
  }
}

void domain_part(int unit, const Magnetic_Domain_Type& d) {
  text_line(unit, " => Magnetic S-Domains are present");
  // Chirality domains give every magnetic domain a second population, so row 2 of Population is
  // read in that case only.
  if (d.Chirality)
    text_line(unit, "    Chirality domains are also present                     Chir-1      Chir-2");
  for (int n = 1; n <= d.N_Domains && n <= MAX_DOMAINS; ++n) {
    if (d.Chirality)
      put(unit, "(a,i2,(a,2f12.4))",
          {"      Matrix of Magnetic Domain #:", n, " -> Populations: ", d.Population(1, n), d.Population(2, n)});
    else
      put(unit, "(a,i2,(a,f12.4))", {"      Matrix of Magnetic Domain #:", n, " -> Population: ", d.Population(1, n)});
    for (int r = 1; r <= 3; ++r)
      put(unit, "(a,3i4)",
          {"                    ", d.Domain_Matrix(r, 1, n), d.Domain_Matrix(r, 2, n), d.Domain_Matrix(r, 3, n)});
  }
}

}  // namespace

void Write_Magnetic_Structure(int unit, const Magnetic_Symmetry_Type& mag, const atoms::Magnetic_Atom_List_Type& atoms,
                              const Magnetic_Domain_Type* domains, const cell::Cell_Type* cell) {
  const bool with_atoms = atom_count(atoms) >= 1;
  symmetry_part(unit, mag, with_atoms);
  if (with_atoms) {
    asymmetric_unit_part(unit, mag, atoms);
    primitive_cell_part(unit, mag, atoms, cell);
  }
  // Domains do not depend on the atoms, so they are written even for a structure without any.
  if (domains != nullptr) domain_part(unit, *domains);
}

void Write_Group_Info(const Shubnikov_Group_Type& group, std::optional<int> unit_arg) {
  // Unit 6 is standard output by Fortran convention.
  const int unit = unit_arg.value_or(6);
  const symmetry::Space_Group_Type& g = group.Space_Group;
  put(unit, "(/,/,a)", {"        Information on Space Group: "});
  put(unit, "(a,/)", {"        --------------------------- "});
  put(unit, "(a,a)", {" =>       Shubnikov Symbol: ", group.Shubnikov_Symbol});
  put(unit, "(a,i3)", {" =>  Number of Space group: ", g.Number});
  // The table below holds pointers to strings, so the single lattice character needs a string that
  // lives as long as the table.
  const std::string lattice(1, g.Lattice_Type);
  const std::pair<const char*, const std::string*> texts[] = {
      {" => Hermann-Mauguin Symbol: ", &g.HM_Symbol},      {" =>            Hall Symbol: ", &g.Hall_Symbol},
      {" =>   Table Setting Choice: ", &g.Setting_Choice}, {" =>           Setting Type: ", &g.Setting_Type},
      {" =>         Crystal System: ", &g.Crystal_System}, {" =>             Laue Class: ", &g.Laue_Class},
      {" =>            Point Group: ", &g.Point_Group},    {" =>        Bravais Lattice: ", &lattice},
      {" =>         Lattice Symbol: ", &g.Lattice_Symbol}};
  for (const auto& [head, text] : texts) put(unit, "(a,a)", {head, *text});
  put(unit, "(a,i3)", {" => Reduced Number of S.O.: ", g.Num_Reduced_Ops});
  put(unit, "(a,i3)", {" =>   General multiplicity: ", g.Multiplicity});
  put(unit, "(a,a)", {" =>         Centrosymmetry: ", g.Centrosymmetry});
  put(unit, "(a,i3)", {" => Generators (exc. -1&L): ", g.Num_Generators});
  put(unit, "(a,f6.3,a,f6.3)", {" =>        Asymmetric unit: ", g.Asym_Unit(1, 1), " <= x <= ", g.Asym_Unit(1, 2)});
  put(unit, "(a,f6.3,a,f6.3)", {"                            ", g.Asym_Unit(2, 1), " <= y <= ", g.Asym_Unit(2, 2)});
  put(unit, "(a,f6.3,a,f6.3)", {"                            ", g.Asym_Unit(3, 1), " <= z <= ", g.Asym_Unit(3, 2)});
  // The position of the centre is written for code 0 alone.
  if (g.Centre_Code == 0) {
    std::string t(40, ' ');
    strings::Triplet_Fraction_Text(g.Centre, t);
    put(unit, "(a,a)", {" =>              Centre at: ", plat::trimmed(t)});
  }
  // Without allocated vectors n is 0, the loop below does not run, and centring_lines still writes
  // its one blank line.
  const int n = std::max(0, std::min(g.Centring_Count, static_cast<int>(g.Centring_Vectors.allocated()
                                                                            ? g.Centring_Vectors.extent(2)
                                                                            : 0)));
  if (g.Lattice_Type == 'Z') put(unit, "(a,i3)", {" => Non-conventional Centring vectors:", g.Centring_Count});
  else put(unit, "(a,i3)", {" => Centring vectors:", g.Centring_Count - 1});
  std::vector<std::string> vectors;
  for (int m = 1; m <= n - 1; ++m) {
    std::string t(40, ' ');
    FVec<float, 3> v;
    // Column 1 is left out, so entry m shows column m + 1.
    for (int c = 1; c <= 3; ++c) v(c) = g.Centring_Vectors(c, m + 1);
    strings::Triplet_Fraction_Text(v, t);
    vectors.push_back(t);
  }
  centring_lines(unit, vectors);
  put(unit, "(/,a,/)", {" => List of all Symmetry Operators and Symmetry Symbols"});
  const int nops = std::min(g.Multiplicity, static_cast<int>(g.Op_Symbols.size()));
  for (int i = 1; i <= nops; ++i)
    put(unit, "(a,i3,2a,T50,2a)",
        {" => SYMM(", i, "): ", plat::trimmed(g.Op_Symbols(i)), "Symbol: ",
         plat::trimmed(geometric_symbol(g.Op_Symbols(i)))});
}

void Write_K_Group_Info(const K_Group_Type& group, std::optional<int> unit_arg) {
  const int unit = unit_arg.value_or(6);
  const symmetry::Space_Group_Type& p = group.Parent_Group;
  const std::string lattice(1, p.Lattice_Type);
  const int nsym = std::min(p.Multiplicity, static_cast<int>(p.Op_Symbols.size()));
  const auto symbol = [&](int i) -> std::string_view {
    // A number outside the operator list gives an empty text, so such an entry is printed with its
    // number and no symbol.
    if (i < 1 || i > nsym) return {};
    return plat::trimmed(p.Op_Symbols(i));
  };
  FVec<float, 3> k;
  // The first arm of the star is the input vector; the equivalence tests and the rotated vectors
  // below start from it.
  for (int c = 1; c <= 3; ++c) k(c) = group.Star_Arms(c, 1);

  put(unit, "(/,a)", {"      PROPAGATION VECTOR GROUP INFORMATION"});
  put(unit, "(a,/)", {"      ===================================="});
  put(unit, "(a,3f8.4,a)", {" => The input propagation vector is: K=(", k(1), k(2), k(3), " )"});
  const char* equivalence =
      group.Equiv_Minus_K
          ? " =>  K .. IS .. equivalent to -K, the extended little group is G(k) "
          : group.Minus_K_In_Star ? " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) "
                                  : " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ";
  put(unit, "(a,i3,a)", {equivalence});
  text_line(unit, " => The operators following the k-vectors constitute the co-set decomposition G[Gk]");
  text_line(unit, "    The list of equivalent k-vectors are also given on the right of operators.     ");

  // When -K is in the star but not equivalent to K, the extended group has twice as many entries:
  // 4 little-group operators give 8 numerals. At least one is kept, because the single-entry line
  // below reads the first.
  int n = !group.Equiv_Minus_K && group.Minus_K_In_Star ? 2 * group.N_Little_Ops : group.N_Little_Ops;
  n = std::max(1, std::min(n, MAX_TIME_INVERSIONS));
  const char* numerals = " => Numerals of the extended little group operators:  {";
  if (n >= 2) {
    std::vector<OutItem> items{numerals};
    for (int e = 1; e <= n; ++e) {
      items.emplace_back(group.Little_Ops(e));
      // The separator is chosen per entry, so the closing brace follows the last numeral.
      items.emplace_back(e < n ? "," : " }");
    }
    put(unit, "(a,48(i3,a))", items);
  } else {
    put(unit, "(a,i3,a)", {numerals, group.Little_Ops(1), "}"});
  }
  put(unit, "(a,i3,a,/)", {" => The star of K is formed by the following ", group.N_Arms, " vectors:"});

  int width = 1;
  for (int i = 1; i <= nsym; ++i) width = std::max(width, static_cast<int>(symbol(i).size()));
  std::string op_format = "(a,i3,a,a  ,a,3f8.4,a)";
  // Character positions 9 and 10 are the blanks after the fourth a: a longest symbol of 17
  // characters makes it a17, so the k-vectors of the equivalent operators line up in one column.
  op_format.replace(9, 2, plat::fio::format("(i2)", {width}));

  const int narms = std::max(0, std::min(group.N_Arms, MAX_ARMS));
  for (int j = 1; j <= narms; ++j) {
    FVec<float, 3> arm;
    for (int c = 1; c <= 3; ++c) arm(c) = group.Star_Arms(c, j);
    FVec<float, 3> minus_k;
    for (int c = 1; c <= 3; ++c) minus_k(c) = -k(c);
    const std::string label = plat::fixed(plat::fio::format(j < 10 ? "(a,i1)" : "(a,i2)", {"k_", j}), 4);
    // The mark shows which arm is equivalent to -K under the lattice, which need not be the arm
    // with exactly opposite components.
    const std::string head =
        std::string(K_Equiv(minus_k, arm, lattice) ? "  Eqv. -K: " : "           ") + label + " = (";
    put(unit, "(/,a,3f8.4,a,i3,a,a)",
        {head, arm(1), arm(2), arm(3), " )    Op: (", group.Coset_Ops(1, j), ") ", symbol(group.Coset_Ops(1, j))});
    // Column j holds the operators that lead to arm j. The first is on the arm's own line, the
    // others follow here, and a zero ends the list.
    for (int r = 2; r <= MAX_ARMS && group.Coset_Ops(r, j) != 0; ++r) {
      const int i = group.Coset_Ops(r, j);
      FVec<float, 3> kr{};
      if (i >= 1 && i <= p.Multiplicity && i <= static_cast<int>(p.Ops.size()))
        for (int c = 1; c <= 3; ++c)
          for (int l = 1; l <= 3; ++l) kr(c) += k(l) * static_cast<float>(p.Ops(i).Rot(l, c));
      put(unit, op_format,
          {"                                                 Op: (", i, ") ", symbol(i), "  -> ( ", kr(1), kr(2),
           kr(3), " )"});
    }
  }

  put(unit, "(/,a,/)", {" => G_k has the following symmetry operators: "});
  // This loop covers the little group of K itself, so the doubled entries for -K in the numerals
  // above are not repeated here.
  for (int m = 1; m <= group.N_Little_Ops && m <= MAX_TIME_INVERSIONS; ++m)
    put(unit, "(2(a,i3),a,a)", {"    ", m, " SYMM(", group.Little_Ops(m), ") = ", symbol(group.Little_Ops(m))});
  // The advice applies when neither the lattice nor a centre of symmetry relates K to -K.
  if (!group.Equiv_Minus_K && p.Centre_Code == 1) {
    put(unit, "(/,a)", {" => The original space group is non-centrosymmetric and K is not equivalent to -K"});
    text_line(unit, "    If the vector k=-K does not appear within the arm of the K-vector, the propagation");
    text_line(unit, "    vector k=-K should be included in applications where final vector components have ");
    put(unit, "(a,/)", {"    to be real values.   "});
  }
}

}  // namespace quarzel::magnetic
