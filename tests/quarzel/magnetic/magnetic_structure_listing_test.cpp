// Listings of a magnetic structure, of a Shubnikov group and of the group
// of a propagation vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_structure_listing.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_structure_listing_test {

namespace qm = quarzel::magnetic;
namespace qa = quarzel::atoms;
namespace qs = quarzel::symmetry;

namespace {

using Lines = std::vector<std::string>;

// Fills a text with blanks to n characters. The listings write fixed-width fields and the tests
// compare whole lines, so the blanks at the end belong to the expected text.
std::string pad(std::string_view s, std::size_t n) { return plat::fixed(s, n); }

// The tests build a structure or group in memory, let the writer put its listing on a unit through
// capture(), and compare the lines, either all of them or a part cut out by section().
class Structure_Listing : public test_support::Work_Directory {
 protected:
  // Unit 42 is open only while the writer runs and is closed before the file is read, so that the
  // text is complete. Each call replaces the file, which lets one test capture several listings in
  // turn.
  Lines capture(const std::function<void(int)>& write) {
    plat::io::OpenSpec spec;
    spec.file = "listing.txt";
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    EXPECT_EQ(plat::io::open(42, spec), 0);
    write(42);
    plat::io::close(42);
    Lines out;
    std::istringstream in(slurp("listing.txt"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The lines from the first one equal to from (included), count of them.
  static Lines section(const Lines& all, const std::string& from, std::size_t count) {
    auto it = std::find(all.begin(), all.end(), from);
    // A missing start line gives back a text naming it, so that the failed comparison tells what
    // was searched for instead of showing an empty list.
    if (it == all.end()) return {"<" + from + "> not found"};
    const std::size_t left = static_cast<std::size_t>(all.end() - it);
    // A listing that ends early gives fewer lines than asked for and never reads past the end.
    return Lines(it, it + static_cast<long>(std::min(count, left)));
  }
};

// A structure with the given operators, each with one magnetic operator.
qm::Magnetic_Symmetry_Type structure(const std::vector<std::pair<const char*, const char*>>& ops) {
  qm::Magnetic_Symmetry_Type m;
  plat::assign(m.Model_Name, "Test model");
  const int n = static_cast<int>(ops.size());
  m.N_Symops = n;
  m.N_Msym = 1;
  m.Multiplicity = n;
  // The arrays are filled with blank strings of the full width before the symbols are put in.
  m.Symop_Symbols.reshape({plat::Bounds{1, n}}, std::string(40, ' '));
  m.Symops.reshape({plat::Bounds{1, n}});
  m.Msymop_Symbols.reshape({plat::Bounds{1, n}, plat::Bounds{1, 1}}, std::string(40, ' '));
  m.Msymops.reshape({plat::Bounds{1, n}, plat::Bounds{1, 1}});
  for (int i = 1; i <= n; ++i) {
    plat::assign(m.Symop_Symbols(i), ops[static_cast<std::size_t>(i - 1)].first);
    qs::Op_From_Text(m.Symop_Symbols(i), 1, m.Symops(i).Rot, &m.Symops(i).Tr);
    plat::assign(m.Msymop_Symbols(i, 1), ops[static_cast<std::size_t>(i - 1)].second);
    // The second text is not read for this. A test whose magnetic matrix differs from the rotation
    // has to set it afterwards, as MagneticOperatorForm does.
    m.Msymops(i, 1).Rot = m.Symops(i).Rot;
  }
  return m;
}

// The label, the scattering symbol, B = 0.5 and the occupancy 1 make up the atom lines expected
// below. No Fourier coefficients are set here; a test that wants them gives their number and
// values itself.
qa::Magnetic_Atom_List_Type one_atom(plat::FVec<float, 3> x) {
  qa::Magnetic_Atom_List_Type atoms;
  qa::Make_Magnetic_Atom_List(1, atoms);
  qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  plat::assign(a.Label, "Fe1");
  plat::assign(a.Scattering_Symbol, "MFE3");
  a.X = x;
  a.Biso = 0.5f;
  a.Occupancy = 1.0f;
  return atoms;
}

}  // namespace

// Without atoms: the symmetry section without the centrosymmetry lines, then
// the domains.
TEST_F(Structure_Listing, SymmetryPartAndDomainsWithoutAtoms) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}});
  m.N_Kvec = 1;
  // The first index is the component and the second the number of the vector, so this is k =
  // (1/2,0,0).
  m.Kvec(1, 1) = 0.5f;
  qm::Magnetic_Domain_Type d;
  d.N_Domains = 2;
  d.Chirality = true;
  // The first domain is the identity and the second its negative; the third index is the domain.
  for (int r = 1; r <= 3; ++r) {
    d.Domain_Matrix(r, r, 1) = 1;
    d.Domain_Matrix(r, r, 2) = -1;
  }
  // The first index is the chirality and the second the domain: 0.25 and 0.125 are the two columns
  // of domain 1. The second chirality of domain 2 is not set and is listed as 0.0000.
  d.Population(1, 1) = 0.25f;
  d.Population(2, 1) = 0.125f;
  d.Population(1, 2) = 0.5f;
  // With an empty atom list the writer leaves out the asymmetric unit and the primitive cell, so
  // the domains follow directly on the operators.
  qa::Magnetic_Atom_List_Type none;
  const Lines got = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, none, &d); });
  const Lines want = {
      "",
      "===================================",
      "== Magnetic Symmetry Information ==",
      "===================================",
      "",
      " => Magnetic  model name: Test model",
      " => Crystal lattice type: P",
      " => Number of Magnetic operators/Crystallographic operator:  1",
      " => Number of propagation vectors:  1",
      " => Propagation vectors # 1 = (  0.5000  0.0000  0.0000 )",
      "",
      " => List of all Symmetry Operators and Symmetry Symbols",
      "",
      pad(" => SYMM(  1): x,y,z", 49) + "Symbol: 1",
      "    MSYMM( 1, 1): u,v,w,0.0",
      " => Magnetic S-Domains are present",
      "    Chirality domains are also present                     Chir-1      Chir-2",
      "      Matrix of Magnetic Domain #: 1 -> Populations:       0.2500      0.1250",
      "                       1   0   0",
      "                       0   1   0",
      "                       0   0   1",
      "      Matrix of Magnetic Domain #: 2 -> Populations:       0.5000      0.0000",
      "                      -1   0   0",
      "                       0  -1   0",
      "                       0   0  -1",
  };
  EXPECT_EQ(got, want);

  // Without chirality the line with the column heads disappears, the word becomes "Population",
  // and only the first value, 0.25, is listed.
  d.Chirality = false;
  const Lines single = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, none, &d); });
  EXPECT_EQ(section(single, " => Magnetic S-Domains are present", 2),
            (Lines{" => Magnetic S-Domains are present",
                   "      Matrix of Magnetic Domain #: 1 -> Population:       0.2500"}));
}

TEST_F(Structure_Listing, CentringVectorsTwoToALine) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}});
  qa::Magnetic_Atom_List_Type none;
  const std::string l1 = " => Latt( 1): (1/2,1/2,0)", l2 = " => Latt( 2): (1/2,0,1/2)", l3 = " => Latt( 3): (0,1/2,1/2)";
  // The three face-centring vectors, one in each row, in the order of the expected texts above.
  const float v[3][3] = {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
  // The vectors go into columns 2 to 4, since the first column is kept for the zero translation.
  // The count includes that column but the listing does not, so a count of 2 shows one vector.
  for (int n = 1; n <= 3; ++n)
    for (int c = 1; c <= 3; ++c) m.Lattice_Vectors(c, n + 1) = v[n - 1][c - 1];
  const std::string head = " => Centring vectors:";
  // One vector stands alone on its line, which is still filled to the full 100 columns of two
  // fields.
  m.N_Lattice_Vectors = 2;
  EXPECT_EQ(section(capture([&](int u) { qm::Write_Magnetic_Structure(u, m, none); }), head + "  1", 3),
            (Lines{head + "  1", pad(l1, 100), ""}));
  // Two vectors fill the first line exactly, and a blank line of 100 columns still follows.
  m.N_Lattice_Vectors = 3;
  EXPECT_EQ(section(capture([&](int u) { qm::Write_Magnetic_Structure(u, m, none); }), head + "  2", 4),
            (Lines{head + "  2", pad(l1, 50) + pad(l2, 50), std::string(100, ' '), ""}));
  // The third vector takes the place of that blank line, so the section is as long as with two.
  m.N_Lattice_Vectors = 4;
  EXPECT_EQ(section(capture([&](int u) { qm::Write_Magnetic_Structure(u, m, none); }), head + "  3", 4),
            (Lines{head + "  3", pad(l1, 50) + pad(l2, 50), pad(l3, 100), ""}));
}

// k = (1/2,0,0) is its own opposite in P: the asymmetric unit shows the
// single form, the primitive cell the complex one,
// S = M (R + iI) exp(2 pi i p) exp(-2 pi i phi).
TEST_F(Structure_Listing, MagneticOperatorForm) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}, {"-x,-y,z", "-u,v,w,0.0"}});
  // The position matrix is diag(-1,-1,1), but the text "-u,v,w" reverses only the first component,
  // so the copy made by structure() is replaced.
  m.Msymops(2, 1).Rot = plat::FMat<int, 3>::from_rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  m.N_Kvec = 2;
  // Twice the first vector is (1,0,0), a reciprocal lattice vector of P. Twice the second,
  // (0,1/4,0), is (0,1/2,0), which is none, so that set is listed in the complex form.
  m.Kvec(1, 1) = 0.5f;
  m.Kvec(2, 2) = 0.25f;
  qa::Magnetic_Atom_List_Type atoms = one_atom({{0.1f, 0.2f, 0.3f}});
  qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  a.N_Fourier = 2;
  // Both sets point to magnetic matrix 1. That settles the number shown at the end of their lines
  // in the asymmetric unit.
  a.Mag_Matrix(1) = 1;
  a.Mag_Matrix(2) = 1;
  a.Fourier_Re(1, 1) = 1.0f;
  a.Fourier_Re(2, 1) = 2.0f;
  a.Fourier_Re(3, 1) = 3.0f;
  // This imaginary part and the phase below do not show in the single form of the asymmetric unit,
  // but they do enter the primitive cell: (1 + 0.5i) times -i is 0.5 - i.
  a.Fourier_Im(1, 1) = 0.5f;
  a.Phase(1) = 0.25f;
  a.Fourier_Re(3, 2) = 1.0f;
  const Lines got = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, atoms); });
  const Lines want_b = {
      "== Magnetic Asymmetric Unit Data ==",
      " ",
      "",
      "  The Fourier coefficients are of the form: Sk(j) = 1/2 { Rk(j) + i Ik(j) } exp {-2pi i Mphask(j)}",
      "  They are written for each atom j as Sk( j)= 1/2 {(Rx Ry Rz)+i( Ix Iy Iz)} exp{-2pi i Mphask} -> MagMatrix # imat",
      "  In case of k=2H (H reciprocal lattice vector) Sk(j)= (Rx Ry Rz)",
      "   Atom Fe1       MFE3   0.10000   0.20000   0.30000   0.50000   1.00000",
      "     Sk( 1) =  (    1.00000    2.00000    3.00000)  -> MagMatrix #   1",
      "     Sk( 2) = 1/2 {(    0.00000    0.00000    1.00000) + i (    0.00000    0.00000    0.00000)}  exp { -2pi "
      "i   0.00000}  -> MagMatrix #   1",
  };
  // Taking the count from the expected block itself keeps the two the same length when lines are
  // added.
  EXPECT_EQ(section(got, want_b[0], want_b.size()), want_b);
  // exp(-2 pi i / 4) = -i: S = (0.5, 0, 0) - i (1, 2, 3) for the identity;
  // the second operator turns the sign of the first component.  The second set has no magnetic
  // operator of its own (one per operator), so it is named only.
  const Lines want_c = {
      "== List of all atoms and Fourier coefficients in the primitive cell ==",
      " ",
      "",
      " =>  Atom Fe1       ( 1) : 0.10000 0.20000 0.30000",
      "     Sk( 1) = 1/2 {(   0.50000   0.00000   0.00000) + i (  -1.00000  -2.00000  -3.00000)}",
      "     Sk( 2) of atom Fe1: magnetic operator # 2 is not in the magnetic structure",
      " =>  Atom Fe1       ( 2) :-0.10000-0.20000 0.30000",
      "     Sk( 1) = 1/2 {(  -0.50000   0.00000   0.00000) + i (   1.00000  -2.00000  -3.00000)}",
      "     Sk( 2) of atom Fe1: magnetic operator # 2 is not in the magnetic structure",
      "  ",
  };
  EXPECT_EQ(section(got, want_c[0], want_c.size()), want_c);
  // No centre code was set in structure(), so both the crystal and the magnetic structure are
  // reported without a centre.
  EXPECT_EQ(section(got, " => The crystallographic structure is acentric  ", 2),
            (Lines{" => The crystallographic structure is acentric  ", " => The magnetic structure is acentric  "}));
}

// An atom on the centre of symmetry, or where the centre's image differs by
// a lattice translation, is listed once.
TEST_F(Structure_Listing, PositionsEqualUpToALatticeTranslationAreListedOnce) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}, {"-x,-y,-z", "u,v,w,0.0"}});
  m.Lattice_Letter = "I";
  m.Centre_Code = 2;
  m.Mag_Centre_Code = 2;
  for (const auto& [x, lines] : std::vector<std::pair<plat::FVec<float, 3>, int>>{
           {{{0.0f, 0.0f, 0.0f}}, 1}, {{{0.5f, 0.0f, 0.0f}}, 1}, {{{0.25f, 0.25f, 0.25f}}, 1}, {{{0.1f, 0.0f, 0.0f}}, 2}}) {
    // A structured binding cannot be captured by reference in C++17, so x is copied into the
    // lambda under its own name.
    const Lines got = capture([&, x = x](int u) { qm::Write_Magnetic_Structure(u, m, one_atom(x)); });
    // The search is limited to position 0, so only lines that begin with this text are counted.
    const long n = std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind(" =>  Atom", 0) == 0; });
    EXPECT_EQ(n, lines) << x(1) << " " << x(2) << " " << x(3);
    EXPECT_EQ(section(got, " => The crystallographic structure is centric (-1 at origin) ", 2)[1],
              " => The magnetic structure is centric ");
  }
  // The code 2 stood for a magnetic centre and 1 makes it an anti-centre, while the crystal itself
  // stays centric.
  m.Mag_Centre_Code = 1;
  const Lines got = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, one_atom({{0.1f, 0.0f, 0.0f}})); });
  EXPECT_EQ(section(got, " => The crystallographic structure is centric (-1 at origin) ", 2)[1],
            " => The magnetic structure is anti-centric  ");
}

TEST_F(Structure_Listing, BasisFunctionForm) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}});
  m.N_Irreps = 1;
  // Two basis functions are used and listed; the number is printed with its sign as stored.
  m.N_Basis(1) = -2;
  // The second coefficient is marked as imaginary, so the 3 given to the atom below counts as 3i.
  m.Coef_Kind(2, 1) = 1;
  // The first index is the component and the second the function: the first function is (1,0,0)
  // and the second (0,1,i). The listing splits them into a line of real and a line of imaginary
  // parts.
  m.Basis_Functions(1, 1, 1, 1) = {1.0f, 0.0f};
  m.Basis_Functions(2, 2, 1, 1) = {1.0f, 0.0f};
  m.Basis_Functions(3, 2, 1, 1) = {0.0f, 1.0f};
  qa::Magnetic_Atom_List_Type atoms = one_atom({{0.1f, 0.2f, 0.3f}});
  qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  // Two coefficient sets are given, one valid and one pointing to a missing representation, so one
  // listing shows that a bad set is named without disturbing the good one.
  a.N_Fourier = 2;
  a.Mag_Matrix(1) = 1;
  a.Basis_Coef(1, 1) = 2.0f;
  a.Basis_Coef(2, 1) = 3.0f;
  a.Mag_Matrix(2) = 3;  // no such representation
  const Lines got = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, atoms); });
  EXPECT_EQ(section(got, " => Number of Irreducible Representations:  1", 2),
            (Lines{" => Number of Irreducible Representations:  1",
                   " => Number of basis functions of Irreducible Representation #  1 : -2  Indicators for "
                   "real(0)/imaginary(1):  0 1"}));
  EXPECT_EQ(section(got, pad(" => SYMM(  1): x,y,z", 49) + "Symbol: 1", 3),
            (Lines{pad(" => SYMM(  1): x,y,z", 49) + "Symbol: 1",
                   "    BASR( 1, 1):    1.0000   0.0000   0.0000     0.0000   1.0000   0.0000",
                   "    BASI( 1, 1):    0.0000   0.0000   0.0000     0.0000   0.0000   1.0000"}));
  EXPECT_EQ(section(got, "   Atom Fe1       MFE3   0.10000   0.20000   0.30000   0.50000   1.00000", 3),
            (Lines{"   Atom Fe1       MFE3   0.10000   0.20000   0.30000   0.50000   1.00000",
                   "  Coef_BasF( 1) = 1/2 {(    2.00000    3.00000)}  exp { -2pi i   0.00000}  -> Irrep #   1",
                   "  Coef_BasF( 2) of atom Fe1: irreducible representation # 3 is not in the magnetic structure"}));
  // S = 2 (1,0,0) + 3i ((0,1,0) + i (0,0,1)) = (2, 3i, -3).
  EXPECT_EQ(section(got, " =>  Atom Fe1       ( 1) :  0.10000  0.20000  0.30000", 4),
            (Lines{" =>  Atom Fe1       ( 1) :  0.10000  0.20000  0.30000",
                   "     Sk( 1) = 1/2 {(    2.00000    0.00000   -3.00000) + i (    0.00000    3.00000    0.00000)}",
                   "     Sk( 2) of atom Fe1: irreducible representation # 3 is not in the magnetic structure", "  "}));

  // A representation without basis functions lists no coefficient field.
  m.N_Basis(1) = 0;
  // The second set is dropped, so the only coefficient line left belongs to the representation
  // without functions.
  a.N_Fourier = 1;
  const Lines empty = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, atoms); });
  EXPECT_EQ(section(empty, "   Atom Fe1       MFE3   0.10000   0.20000   0.30000   0.50000   1.00000", 2)[1],
            "  Coef_BasF( 1) = 1/2 {()}  exp { -2pi i   0.00000}  -> Irrep #   1");
}

// Under an applied field the asymmetric unit lists the tensors; the
// primitive cell lists the induced moments only when a cell is given, else
// the magnetic operators.
TEST_F(Structure_Listing, AppliedField) {
  qm::Magnetic_Symmetry_Type m = structure({{"x,y,z", "u,v,w,0.0"}});
  // The position lies outside the cell on purpose: it is listed as given in the asymmetric unit,
  // and it shows whether the primitive cell part reduces it.
  qa::Magnetic_Atom_List_Type atoms = one_atom({{1.1f, 0.2f, -0.7f}});
  // With this flag the tensor takes the place of the Fourier coefficients in the asymmetric unit,
  // and the field strength and direction are listed before the atom.
  atoms.Field_Applied = true;
  atoms.Field_Strength = 2.0f;
  atoms.Field_Direction = {{0.0f, 0.0f, 1.0f}};
  qa::Magnetic_Atom_Type& a = atoms.Atoms(1);
  a.N_Fourier = 1;
  a.Mag_Matrix(1) = 1;
  // The six values are in the order 11, 22, 33, 12, 13, 23, so the fifth is chi13.
  a.Chi(5) = 0.5f;
  // Neither domains nor a cell are passed, so the primitive cell falls back to the magnetic
  // operators.
  const Lines no_cell = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, atoms); });
  const Lines want_b = {
      "  The magnetic structure is induced by an applied magnetic field of    2.000 Tesla",
      "  The direction of the applied magnetic field is: [   0.000   0.000   1.000 ] in crystal space",
      "   Atom Fe1       MFE3   1.10000   0.20000  -0.70000   0.50000   1.00000",
      "     Chi-Tensor( Chi11,Chi22,Chi33,Chi12,Chi13,Chi23) =  (   0.00000   0.00000   0.00000   0.00000   0.50000   "
      "0.00000)",
  };
  EXPECT_EQ(section(no_cell, want_b[0], want_b.size()), want_b);
  // Without a cell the coordinates stay 1.1 and -0.7. The fields are eight wide with no blank
  // between them, so a minus sign touches the number before it.
  EXPECT_EQ(section(no_cell, " =>  Atom Fe1       ( 1) : 1.10000 0.20000-0.70000", 1)[0],
            " =>  Atom Fe1       ( 1) : 1.10000 0.20000-0.70000");

  quarzel::cell::Cell_Type cell;
  // All angles are 90 degrees, so the field along c has only a third component: 2 divided by c = 5
  // is 0.4, and chi13 = 0.5 turns it into a moment of 0.2 along a.
  quarzel::cell::Set_Cell_Metrics({{3.0f, 4.0f, 5.0f}}, {{90.0f, 90.0f, 90.0f}}, cell);
  const Lines with_cell = capture([&](int u) { qm::Write_Magnetic_Structure(u, m, atoms, nullptr, &cell); });
  // H = (0, 0, 2/5); the position is reduced into the cell; chi13 appears
  // in both places of the tensor.
  const Lines want_c = {
      "",
      " ",
      "== List of all atoms and Fourier coefficients in the primitive cell ==",
      " ",
      "",
      " =>  Atom Fe1       ( 1) :    0.10000    0.20000    0.30000   Induced moment: [    0.20000    0.00000    "
      "0.00000 ]",
      "             Local Susceptibility Tensor: ",
      "                                   0.00000       0.00000       0.50000",
      "                                   0.00000       0.00000       0.00000",
      "                                   0.50000       0.00000       0.00000",
  };
  // The induced moments are the last part of the listing, so the comparison counts back from its
  // end and takes as many lines as are expected.
  const Lines tail(with_cell.end() - static_cast<long>(want_c.size()), with_cell.end());
  EXPECT_EQ(tail, want_c);
}

// ---------------------------------------------------------------------------

namespace {

// Filled by hand, so the test does not depend on how a space group is built from its symbol. The
// table choice and the centring vectors are left at their defaults.
qm::Shubnikov_Group_Type triclinic_group() {
  qm::Shubnikov_Group_Type g;
  plat::assign(g.Shubnikov_Symbol, "P -1'");
  qs::Space_Group_Type& s = g.Space_Group;
  s.Number = 2;
  plat::assign(s.HM_Symbol, "P -1");
  plat::assign(s.Hall_Symbol, "-P 1");
  plat::assign(s.Setting_Type, "Standard");
  plat::assign(s.Crystal_System, "Triclinic");
  plat::assign(s.Laue_Class, "-1");
  plat::assign(s.Point_Group, "-1");
  s.Lattice_Type = 'P';
  plat::assign(s.Lattice_Symbol, "aP");
  s.Num_Reduced_Ops = 1;
  s.Multiplicity = 2;
  plat::assign(s.Centrosymmetry, "Centrosymmetric, -1 at origin");
  s.Num_Generators = 0;
  // The rows are x, y and z, and the two columns the lower and the upper limit of the asymmetric
  // unit.
  s.Asym_Unit = plat::FMat<float, 3, 2>::from_rows({{0.0f, 0.5f}, {0.0f, 1.0f}, {-0.25f, 1.0f}});
  // The code 2 places the centre at the origin, so the listing has no line with its position.
  s.Centre_Code = 2;
  // The count includes the zero translation, so 1 is a primitive lattice and is listed as 0
  // centring vectors, followed by one blank line of 100 columns.
  s.Centring_Count = 1;
  s.Centring_Vectors.reshape({plat::Bounds{1, 3}, plat::Bounds{1, 1}});
  s.Op_Symbols.reshape({plat::Bounds{1, 2}}, std::string(50, ' '));
  plat::assign(s.Op_Symbols(1), "x,y,z");
  plat::assign(s.Op_Symbols(2), "-x,-y,-z");
  return g;
}

}  // namespace

TEST_F(Structure_Listing, ShubnikovGroupInformation) {
  const qm::Shubnikov_Group_Type g = triclinic_group();
  const Lines got = capture([&](int u) { qm::Write_Group_Info(g, u); });
  // The widths given to pad() are those of the text fields, so a field cut or lengthened by
  // mistake makes the comparison fail. The setting choice was never filled in and appears as five
  // blanks.
  const Lines want = {
      "",
      "",
      "        Information on Space Group: ",
      "        --------------------------- ",
      "",
      " =>       Shubnikov Symbol: " + pad("P -1'", 50),
      " =>  Number of Space group:   2",
      " => Hermann-Mauguin Symbol: " + pad("P -1", 20),
      " =>            Hall Symbol: " + pad("-P 1", 16),
      " =>   Table Setting Choice: " + pad("", 5),
      " =>           Setting Type: " + pad("Standard", 90),
      " =>         Crystal System: " + pad("Triclinic", 12),
      " =>             Laue Class: " + pad("-1", 5),
      " =>            Point Group: " + pad("-1", 5),
      " =>        Bravais Lattice: P",
      " =>         Lattice Symbol: aP",
      " => Reduced Number of S.O.:   1",
      " =>   General multiplicity:   2",
      " =>         Centrosymmetry: " + pad("Centrosymmetric, -1 at origin", 80),
      " => Generators (exc. -1&L):   0",
      " =>        Asymmetric unit:  0.000 <= x <=  0.500",
      "                             0.000 <= y <=  1.000",
      "                            -0.250 <= z <=  1.000",
      " => Centring vectors:  0",
      std::string(100, ' '),
      "",
      " => List of all Symmetry Operators and Symmetry Symbols",
      "",
      pad(" => SYMM(  1): x,y,z", 49) + "Symbol: 1",
      pad(" => SYMM(  2): -x,-y,-z", 49) + "Symbol: -1 0,0,0",
  };
  EXPECT_EQ(got, want);
}

TEST_F(Structure_Listing, ShubnikovGroupWithCentreAwayFromTheOriginAndOddCentrings) {
  qm::Shubnikov_Group_Type g = triclinic_group();
  qs::Space_Group_Type& s = g.Space_Group;
  // The code 0 stands for a centre away from the origin. Only then is its position listed, in
  // fractions: 0.25 appears as 1/4.
  s.Centre_Code = 0;
  s.Centre = {{0.25f, 0.25f, 0.25f}};
  // This letter brings up the head for non-conventional vectors, which shows the whole count of 3,
  // the zero translation included, though only the other two are listed.
  s.Lattice_Type = 'Z';
  s.Centring_Count = 3;
  // The first column is left at zero as the identity translation; the two real vectors,
  // (1/2,1/2,0) and (1/2,0,1/2), go into columns 2 and 3.
  s.Centring_Vectors.reshape({plat::Bounds{1, 3}, plat::Bounds{1, 3}});
  s.Centring_Vectors(1, 2) = 0.5f;
  s.Centring_Vectors(2, 2) = 0.5f;
  s.Centring_Vectors(1, 3) = 0.5f;
  s.Centring_Vectors(3, 3) = 0.5f;
  const Lines got = capture([&](int u) { qm::Write_Group_Info(g, u); });
  EXPECT_EQ(section(got, " =>              Centre at: (1/4,1/4,1/4)", 4),
            (Lines{" =>              Centre at: (1/4,1/4,1/4)", " => Non-conventional Centring vectors:  3",
                   pad(" => Latt( 1): (1/2,1/2,0)", 50) + pad(" => Latt( 2): (1/2,0,1/2)", 50),
                   std::string(100, ' ')}));
}

// ---------------------------------------------------------------------------

namespace {

// Builds the space group from its symbol and then the group of k. Without the extension the last
// argument is left out instead of passed as false, so the default value is tested too.
qm::K_Group_Type k_group(const char* symbol, plat::FVec<float, 3> k, bool extend = false) {
  qs::Space_Group_Type sg;
  qs::Set_SpaceGroup(symbol, sg);
  qm::K_Group_Type g;
  if (extend) qm::Set_K_Group(k, sg, g, true);
  else qm::Set_K_Group(k, sg, g);
  return g;
}

}  // namespace

TEST_F(Structure_Listing, PropagationVectorGroupOfP1) {
  // With the identity as the only operator the star has one arm, and -k can neither be in the star
  // nor be equivalent to k. That gives the shortest listing and its closing remark.
  const qm::K_Group_Type g = k_group("P 1", {{0.1f, 0.2f, 0.3f}});
  const Lines got = capture([&](int u) { qm::Write_K_Group_Info(g, u); });
  const Lines want = {
      "",
      "      PROPAGATION VECTOR GROUP INFORMATION",
      "      ====================================",
      "",
      " => The input propagation vector is: K=(  0.1000  0.2000  0.3000 )",
      " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ",
      " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
      "    The list of equivalent k-vectors are also given on the right of operators.     ",
      " => Numerals of the extended little group operators:  {  1}",
      " => The star of K is formed by the following   1 vectors:",
      "",
      "",
      "           k_1  = (  0.1000  0.2000  0.3000 )    Op: (  1) x,y,z",
      "",
      " => G_k has the following symmetry operators: ",
      "",
      "      1 SYMM(  1) = x,y,z",
      "",
      " => The original space group is non-centrosymmetric and K is not equivalent to -K",
      "    If the vector k=-K does not appear within the arm of the K-vector, the propagation",
      "    vector k=-K should be included in applications where final vector components have ",
      "    to be real values.   ",
      "",
  };
  EXPECT_EQ(got, want);
}

// In P -1 a general k and -k form the star; without the extension the
// second half of the numerals is 0, with it the centre.
TEST_F(Structure_Listing, PropagationVectorGroupOfACentricGroup) {
  const std::string numerals = " => Numerals of the extended little group operators:  {";
  // The same group is listed without and with the extension, and only the line of numerals may
  // differ.
  for (bool extend : {false, true}) {
    const qm::K_Group_Type g = k_group("P -1", {{0.1f, 0.2f, 0.3f}}, extend);
    const Lines got = capture([&](int u) { qm::Write_K_Group_Info(g, u); });
    EXPECT_EQ(got[5], " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ");
    EXPECT_EQ(got[8], numerals + (extend ? "  1,  2 }" : "  1,  0 }"));
    // The centre turns k_1 into the second arm, so the star holds k and -k, and the second arm is
    // marked as equivalent to -K.
    EXPECT_EQ(section(got, "           k_1  = (  0.1000  0.2000  0.3000 )    Op: (  1) x,y,z", 3),
              (Lines{"           k_1  = (  0.1000  0.2000  0.3000 )    Op: (  1) x,y,z", "",
                     "  Eqv. -K: k_2  = ( -0.1000 -0.2000 -0.3000 )    Op: (  2) -x,-y,-z"}));
    EXPECT_EQ(got.back(), "      1 SYMM(  1) = x,y,z");
  }

  // k = 0 in P 2/m: one arm, which is its own opposite; the further
  // operators of the arm with their symbols right-justified in the widest
  // symbol's field.
  const qm::K_Group_Type g = k_group("P 1 2/m 1", {{0.0f, 0.0f, 0.0f}});
  const Lines got = capture([&](int u) { qm::Write_K_Group_Info(g, u); });
  EXPECT_EQ(got[5], " =>  K .. IS .. equivalent to -K, the extended little group is G(k) ");
  EXPECT_EQ(got[8], numerals + "  1,  2,  3,  4 }");
  // The 49 blanks put "Op:" of the further operators exactly under that of the first line of the
  // arm.
  const std::string op = std::string(49, ' ') + "Op: (";
  EXPECT_EQ(section(got, "  Eqv. -K: k_1  = (  0.0000  0.0000  0.0000 )    Op: (  1) x,y,z", 4),
            (Lines{"  Eqv. -K: k_1  = (  0.0000  0.0000  0.0000 )    Op: (  1) x,y,z",
                   op + "  2)  -x,y,-z  -> (   0.0000  0.0000  0.0000 )",
                   op + "  3) -x,-y,-z  -> (   0.0000  0.0000  0.0000 )",
                   op + "  4)   x,-y,z  -> (   0.0000  0.0000  0.0000 )"}));
}

// 48 arms in P m -3 m: from the tenth on the label has two digits.
TEST_F(Structure_Listing, ArmLabelsFromTenOnHaveTwoDigits) {
  // The three components differ in size and none is zero, so only the identity keeps k, and each
  // of the 48 operators of the point group gives an arm of its own.
  const qm::K_Group_Type g = k_group("P m -3 m", {{0.1f, 0.2f, 0.3f}});
  ASSERT_EQ(g.N_Arms, 48);
  const Lines got = capture([&](int u) { qm::Write_K_Group_Info(g, u); });
  // Counts the lines with the label in column 11, counted from 0. The arms begin there whether
  // blanks or the mark for -K stand before them, so both kinds are found.
  const auto label_at = [&](const char* label) {
    return std::count_if(got.begin(), got.end(), [&](const std::string& l) { return l.find(label) == 11; });
  };
  // One digit is followed by two blanks and two digits by one, which keeps the vectors in the same
  // columns.
  EXPECT_EQ(label_at("k_9  = ("), 1);
  EXPECT_EQ(label_at("k_10 = ("), 1);
  EXPECT_EQ(label_at("k_48 = ("), 1);
  EXPECT_EQ(got[9], " => The star of K is formed by the following  48 vectors:");
}

// More than 48 numerals: the format's group starts a new line after 48.
TEST_F(Structure_Listing, NumeralsBeyondFortyEightGoOnANewLine) {
  qm::K_Group_Type g = k_group("P 1", {{0.1f, 0.2f, 0.3f}});
  // The record is changed by hand, since the little group of P 1 has only one operator and could
  // not fill a line.
  g.N_Little_Ops = 30;
  // With -k in the star and not equivalent to k, both halves of the extended group are listed, 2 x
  // 30 = 60 numerals.
  g.Minus_K_In_Star = true;  // not equivalent to -k: 60 numerals
  for (int i = 1; i <= 60; ++i) g.Little_Ops(i) = i;
  const Lines got = capture([&](int u) { qm::Write_K_Group_Info(g, u); });
  std::string first = " => Numerals of the extended little group operators:  {";
  // Each numeral takes three columns and a comma. The 48th keeps its comma as well, because the
  // list goes on in the next line.
  for (int i = 1; i <= 48; ++i) first += (i < 10 ? "  " : " ") + std::to_string(i) + ",";
  std::string second;
  // The last numeral closes the bracket in place of the comma; the twelve numbers from 49 to 60
  // have two digits, so one blank fills the field.
  for (int i = 49; i <= 60; ++i) second += " " + std::to_string(i) + (i < 60 ? "," : " }");
  EXPECT_EQ(got[8], first);
  EXPECT_EQ(got[9], second);
}

}  // namespace magnetic_structure_listing_test
