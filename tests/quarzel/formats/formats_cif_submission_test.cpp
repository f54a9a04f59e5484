// The CIF structure writer: the structural-data form record by record
// (values worked by hand from the number layouts), the occupancies per
// site, the equivalent U in an oblique cell against the metric worked out
// here, and the submission forms' template blocks: the order of their
// items, the columns of their placeholders and annotations, the text
// fields and the fixed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/farray.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/formats/formats_cif_submission.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "tests/support/file_records.h"
#include "tests/support/work_directory.h"

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;

namespace {

using Lines = std::vector<std::string>;

// Shared by the tests of the writer. They all use the one relative name form.cif, so each write
// replaces the file of the one before.
class CifSubmission : public test_support::Work_Directory {
 protected:
  // Writes the form and reads it back as records with their trailing blanks. The code picks the
  // form: 2 is the structural data alone and 3 the same without the section 6 heading, while 0, 1
  // and negative codes give the template blocks that are tested further down.
  Lines write(int code, std::string_view name, const qc::Cell_Type& cell,
              const qs::Space_Group_Type& group, const qa::Atom_List_Type& atoms) {
    qf::Write_CIF_Submission_Form("form.cif", code, name, cell, group, atoms);
    return test_support::file_records("form.cif");
  }
};

// Fills with blanks up to n characters and never cuts: a longer text comes back unchanged.
std::string pad(std::string_view s, std::size_t n) {
  std::string out(s);
  if (out.size() < n) out.append(n - out.size(), ' ');
  return out;
}

// A right-angled cell with a volume of 4.5 x 5.25 x 6 = 141.75, in which the equivalent U is the
// plain mean of the diagonal. Some deviations are zero, so that numbers with and without brackets
// both occur.
qc::Cell_Type orthogonal_cell() {
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics({4.5f, 5.25f, 6.0f}, {90.0f, 90.0f, 90.0f}, cell, "A",
                       plat::FVec<float, 3>{0.0003f, 0.0f, 0.001f},
                       plat::FVec<float, 3>{0.0f, 0.02f, 0.0f});
  return cell;
}

qs::Space_Group_Type group_of(std::string_view symbol) {
  qs::Space_Group_Type g;
  qs::Set_SpaceGroup(symbol, g);
  return g;
}

// Fills atom k, counted from 1, and returns a reference for the fields that a test sets in
// addition. The other fields keep what the allocation gave them. The reference points into the
// list, which must not be allocated again while it is in use.
qa::Atom_Type& atom(qa::Atom_List_Type& list, int k, std::string_view label,
                    plat::FVec<float, 3> x, int multiplicity, float occ) {
  qa::Atom_Type& a = list.Atoms(k);
  plat::assign(a.Label, label);
  a.X = x;
  a.Multiplicity = multiplicity;
  a.Occupancy = occ;
  return a;
}

// Rows of the atom-site loop: the records after its header.
Lines atom_rows(const Lines& f) {
  Lines rows;
  std::size_t k = 0;
  while (k < f.size() && f[k] != "    _atom_site_type_symbol") ++k;
  // Steps past the last name of the header and takes records up to a blank one or the end of the
  // file. If the header is not found, k is already past the end and the result is empty.
  for (++k; k < f.size() && f[k] != " " && !f[k].empty(); ++k) rows.push_back(f[k]);
  return rows;
}

// Words of a record.
Lines words(const std::string& s) {
  // Splits at blanks, and a run of blanks counts as one. Tests can therefore address a value by
  // its place in the row without knowing the column widths.
  Lines w;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

// A written number "v(d)" or "v" and half a unit of its last decimal.
double number(const std::string& t, double* half = nullptr) {
  // Without a bracket, find gives npos and substr takes the whole text.
  const std::string v = t.substr(0, t.find('('));
  const std::size_t dot = v.find('.');
  // Half a unit is the largest error that rounding can cause: "0.0190(4)" has four decimals and
  // gives 0.00005. A number without a point gives 0.5.
  if (half) *half = 0.5 * std::pow(10.0, -static_cast<double>(dot == std::string::npos ? 0 : v.size() - dot - 1));
  return std::strtod(v.c_str(), nullptr);
}
// The deviation of a written number in units of its value (0 without one).
double deviation(const std::string& t) {
  const std::size_t p = t.find('(');
  if (p == std::string::npos) return 0.0;
  double half = 0.0;
  number(t, &half);
  // The digits in brackets count units of the last decimal, and one unit is twice the half:
  // "0.0190(4)" gives 4 x 0.0001 = 0.0004. The conversion stops at the closing bracket.
  return std::strtod(t.c_str() + p + 1, nullptr) * 2.0 * half;
}

}  // namespace

// The structural-data form: every record of the file.  Fe1 isotropic
// (Biso 1.50(3) gives Uiso 0.0190(4)); O1 on an inversion centre (site
// multiplicity 2 of 4, stored occupancy 0.5 with deviation 2^-7 gives
// 1.000(16)) with a U tensor; Cu2 with a B tensor, whose U is B / 8 pi^2,
// and a site multiplicity 0 taken from its general position; X1 with
// neither thermal kind ("?" and "."), its type from the chemical symbol; a
// blank label and blank symbols become "?".  Deviations such as 0.02 are
// a little below their decimal in single precision and get two digits.
TEST_F(CifSubmission, StructuralDataFormRecords) {
  const qc::Cell_Type cell = orthogonal_cell();
  const qs::Space_Group_Type g = group_of("P 1 21/c 1");
  // The expected occupancies below rest on a general multiplicity of 4, so the test stops here if
  // the group is built otherwise.
  ASSERT_EQ(g.Multiplicity, 4);
  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(5, atoms);
  qa::Atom_Type& fe = atom(atoms, 1, "Fe1", {0.1234f, 0.25f, 0.3333f}, 4, 1.0f);
  // A zero deviation gives a number without brackets and with five decimals, as in 0.25000. The
  // others set the number of decimals: 0.0003 gives 0.1234(3) and 0.0011 gives 0.3333(11).
  fe.X_Sigma = {0.0003f, 0.0f, 0.0011f};
  fe.Scattering_Symbol = "Fe  ";
  fe.Biso = 1.5f;
  fe.Biso_Sigma = 0.03f;
  qa::Atom_Type& o = atom(atoms, 2, "O1", {0.0f, 0.0f, 0.0f}, 2, 0.5f);
  // A power of two, so that the doubled value 0.015625 is exact and rounds to (16) on any machine.
  o.Occupancy_Sigma = 0.0078125f;
  o.Scattering_Symbol = "O   ";
  o.Thermal_Kind = "aniso";
  o.Aniso_Kind = "u_ij";
  // The order is 11, 22, 33, 12, 13, 23, the same as in the header of the anisotropic loop.
  o.U = {0.01f, 0.02f, 0.03f, 0.001f, -0.002f, 0.003f};
  // The deviations of the diagonal add up in the equivalent U: (0.0005 + 0.0005 + 0.001) / 3 =
  // 0.00067, written as 0.0200(7). Adding them in squares would give (4).
  o.U_Sigma = {0.0005f, 0.0005f, 0.001f, 0.0003f, 0.0003f, 0.0f};
  qa::Atom_Type& cu = atom(atoms, 3, "Cu2", {0.3f, 0.4f, 0.1f}, 0, 0.75f);
  cu.Scattering_Symbol = "Cu  ";
  cu.Thermal_Kind = "aniso";
  cu.Aniso_Kind = "b_ij";
  const float eight_pi2 = 78.95683520871486f;
  // Stored as B values that are the U values 0.01, 0.02, 0.03 and 0.005 times 8 pi^2, so the file
  // must show these round numbers again.
  cu.U = {0.01f * eight_pi2, 0.02f * eight_pi2, 0.03f * eight_pi2, 0.0f, 0.005f * eight_pi2, 0.0f};
  qa::Atom_Type& x1 = atom(atoms, 4, "X1", {0.5f, 0.5f, 0.5f}, 2, 0.5f);
  // The scattering symbol is not set here, so the type column has to fall back on the chemical
  // symbol.
  x1.Chemical_Symbol = "C ";
  x1.Thermal_Kind = "other";
  qa::Atom_Type& blank = atom(atoms, 5, "", {0.2f, 0.1f, 0.05f}, 4, 1.0f);
  blank.Chemical_Symbol = "  ";

  // The blanks after the name must not reach the file: the block is "data_mine".
  const Lines got = write(2, "mine   ", cell, g, atoms);
  // The records are written out in full, as their columns and blank records are part of the format
  // under test.
  Lines want = {
      std::string(66, '#'),
      "###    CIF file from Quarzel, contains only structural data    ###",
      std::string(66, '#'),
      " ",
      "data_mine",
      " ",
      " ",
      "#" + std::string(77, '='),
      " ",
      "# 6. CRYSTAL DATA",
      " ",
      "_symmetry_cell_setting               ?",
      "_symmetry_space_group_name_H-M       'P 1 21/c 1'",
      "_symmetry_space_group_name_Hall      '-P 2ybc'",
      " ",
      "loop_",
      "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'"};
  // The operators are taken from the group itself, so this test fixes how they are quoted and
  // placed but not their text.
  for (int k = 1; k <= 4; ++k) want.push_back("'" + std::string(plat::trimmed(g.Op_Symbols(k))) + "'");
  // In the atom rows the occupancy is scaled by 4 over the site multiplicity: O1 and X1 go from
  // 0.5 to 1, while Cu2 on a general position keeps 0.75. The anisotropic loop holds only the two
  // atoms with a tensor.
  for (const char* s :
       {" ",
        "_cell_length_a                       4.5000(3)",
        "_cell_length_b                       5.25000",
        "_cell_length_c                       6.0000(10)",
        "_cell_angle_alpha                    90.0000",
        "_cell_angle_beta                     90.000(20)",  // 0.02 is 0.0199999996
        "_cell_angle_gamma                    90.0000",
        "_cell_volume                         141.7500",
        " ",
        "#=============================================================================",
        " ",
        "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS",
        " ",
        "loop_",
        "    _atom_site_label",
        "    _atom_site_fract_x",
        "    _atom_site_fract_y",
        "    _atom_site_fract_z",
        "    _atom_site_U_iso_or_equiv",
        "    _atom_site_occupancy",
        "    _atom_site_adp_type              # Not in version 2.0.1",
        "    _atom_site_type_symbol",
        " Fe1  0.1234(3)  0.25000  0.3333(11)  0.0190(4)  1.00000 Uiso Fe  ",
        " O1  0.00000  0.00000  0.00000  0.0200(7)  1.000(16) Uani O   ",
        " Cu2  0.30000  0.40000  0.10000  0.02000  0.75000 Uani Cu  ",
        " X1  0.50000  0.50000  0.50000 ?  1.00000 . C   ",
        " ?  0.20000  0.10000  0.05000  0.00000  1.00000 Uiso ?   ",
        " ",
        "loop_",
        "    _atom_site_aniso_label ",
        "    _atom_site_aniso_U_11  ",
        "    _atom_site_aniso_U_22  ",
        "    _atom_site_aniso_U_33  ",
        "    _atom_site_aniso_U_12  ",
        "    _atom_site_aniso_U_13  ",
        "    _atom_site_aniso_U_23  ",
        "    _atom_site_aniso_type_symbol",
        " O1  0.0100(5)  0.0200(5)  0.0300(10)  0.0010(3) -0.0020(3)  0.00300  O   ",
        " Cu2  0.01000  0.02000  0.03000  0.00000  0.00500  0.00000  Cu  "})
    want.push_back(s);
  // The sizes must agree before the records are compared one by one, otherwise got[k] could run
  // past its end.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "record " << k + 1;

  // Code 3: the same without the heading of section 6.
  Lines three = write(3, "mine", cell, g, atoms);
  Lines no_heading = want;
  // Index 9 is "# 6. CRYSTAL DATA" in the list above. The blank records on both sides of it stay,
  // so two of them follow each other. A record added to the list ahead of the heading shifts this
  // index.
  no_heading.erase(no_heading.begin() + 9);
  EXPECT_EQ(three, no_heading);
}

// Written occupancies: occupancy x M / m, relative to the first site.
TEST_F(CifSubmission, OccupanciesPerSiteRelativeToTheFirst) {
  const qc::Cell_Type cell = orthogonal_cell();
  const qs::Space_Group_Type g = group_of("P 1 21/c 1");
  // One list of atoms and the occupancy texts expected for it. The vectors run in parallel, with
  // one entry per atom, and are indexed together in the loop below.
  struct Case {
    const char* what;
    std::vector<plat::FVec<float, 3>> x;
    std::vector<int> mult;
    std::vector<float> occ, sd;
    Lines want;  // occupancy texts
  };
  // Each occupancy is multiplied by 4 / m and divided by the sum over the first site. In the first
  // case 0.25 / 0.25 = 1 with deviation 0.01 / 0.25 = 0.04. Atoms 0.0009 apart in z share the
  // first site, whose sum is 1; at 0.002 they do not, so 0.5 and 0.25 become 1 and 0.5. With
  // multiplicity 0 the position (0, 1/2, 0) counts as 2-fold: 0.25 x 4 / 2 = 0.5. An empty first
  // site cannot divide, and only the factor 4 / m remains.
  const std::vector<Case> cases = {
      {"single atom: normalised by itself, deviation too", {{0.1f, 0.2f, 0.3f}}, {4}, {0.25f}, {0.01f},
       {"1.00(4)"}},
      {"atoms 1 and 2 on one site sum to 1",
       {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3009f}, {0.3f, 0.3f, 0.3f}},
       {4, 4, 4},
       {0.25f, 0.75f, 0.5f},
       {0.0f, 0.0f, 0.0f},
       {"0.25000", "0.75000", "0.50000"}},
      {"second atom apart is no part of the first site",
       {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.302f}},
       {4, 4},
       {0.5f, 0.25f},
       {0.0f, 0.0f},
       {"1.00000", "0.50000"}},
      {"special position m/M with the first atom full", {{0.1f, 0.2f, 0.3f}, {0.5f, 0.0f, 0.5f}},
       {4, 2}, {1.0f, 0.5f}, {0.0f, 0.0f}, {"1.00000", "1.00000"}},
      {"site multiplicity 0 taken from the position", {{0.1f, 0.2f, 0.3f}, {0.0f, 0.5f, 0.0f}},
       {0, 0}, {1.0f, 0.25f}, {0.0f, 0.0f}, {"1.00000", "0.50000"}},
      {"first site empty: occupancies left as they are",
       {{0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}, {0.3f, 0.3f, 0.3f}},
       {4, 2, 4},
       {0.0f, 0.25f, 0.75f},
       {0.0f, 0.0f, 0.1f},
       {"0.00000", "0.50000", "0.75(10)"}},
  };
  for (const Case& c : cases) {
    qa::Atom_List_Type atoms;
    qa::Allocate_Atom_List(static_cast<int>(c.x.size()), atoms);
    for (std::size_t k = 0; k < c.x.size(); ++k) {
      qa::Atom_Type& a = atom(atoms, static_cast<int>(k + 1), "A" + std::to_string(k + 1), c.x[k],
                              c.mult[k], c.occ[k]);
      a.Occupancy_Sigma = c.sd[k];
    }
    const Lines rows = atom_rows(write(2, "occ", cell, g, atoms));
    ASSERT_EQ(rows.size(), c.want.size()) << c.what;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Lines w = words(rows[k]);
      // The eight words are label, x, y, z, U, occupancy, displacement type and symbol. The
      // occupancy is therefore word 5, counted from 0.
      ASSERT_EQ(w.size(), 8u) << c.what << ": " << rows[k];
      EXPECT_EQ(w[5], c.want[k]) << c.what << ": atom " << k + 1;
    }
  }
}

// The equivalent U of an anisotropic atom is the trace of U in Cartesian
// axes, Ueq = 1/3 sum_ij U_ij a*_i a*_j (a_i . a_j), worked out here from
// the cell constants (not the plain mean of the diagonal); its deviation
// takes the absolute values of the same weights.  A beta tensor is turned
// into U by U_ij = beta_ij / (2 pi^2 a*_i a*_j), a B tensor by 8 pi^2.
TEST_F(CifSubmission, EquivalentUInTheCellMetric) {
  // The cell is kept twice, in double precision for the values worked out here and in single
  // precision for the writer. Both must hold the same numbers.
  const double a[3] = {7.783, 8.7364, 10.9002}, ang[3] = {83.0, 102.984, 95.5};
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics({7.783f, 8.7364f, 10.9002f}, {83.0f, 102.984f, 95.5f}, cell);
  const qs::Space_Group_Type g = group_of("P -1");

  // Direct metric and its inverse.
  const double pi = std::acos(-1.0);
  // Cosines of the angles, the direct metric G with elements a_i . a_j, and R, its inverse, which
  // is the reciprocal metric.
  double cs[3], G[3][3], R[3][3];
  for (int i = 0; i < 3; ++i) cs[i] = std::cos(ang[i] * pi / 180.0);
  G[0][0] = a[0] * a[0]; G[1][1] = a[1] * a[1]; G[2][2] = a[2] * a[2];
  // The angle between a and b is gamma, the third one, hence cs[2]; in the same way a and c take
  // beta and b and c take alpha.
  G[0][1] = G[1][0] = a[0] * a[1] * cs[2];
  G[0][2] = G[2][0] = a[0] * a[2] * cs[1];
  G[1][2] = G[2][1] = a[1] * a[2] * cs[0];
  const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) -
                     G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                     G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Taking the next two indices cyclically builds the sign of each cofactor in, so no factor
      // (-1)^(i+j) is needed.
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      R[j][i] = (G[i1][j1] * G[i2][j2] - G[i1][j2] * G[i2][j1]) / det;
    }
  double rs[3];
  // The reciprocal lengths a*, b* and c* are the roots of the diagonal of the inverse metric.
  for (int i = 0; i < 3; ++i) rs[i] = std::sqrt(R[i][i]);

  const double u[6] = {0.04963, 0.01972, 0.06890, -0.00902, 0.02498, -0.00767};
  const double su[6] = {0.0011, 0.0008, 0.0013, 0.0004, 0.0006, 0.0005};
  // Row and column of each of the six stored terms, in the order 11, 22, 33, 12, 13, 23.
  const int I[6] = {0, 1, 2, 0, 0, 1}, J[6] = {0, 1, 2, 1, 2, 2};
  double ueq = 0.0, sd = 0.0, mean = 0.0;
  for (int k = 0; k < 6; ++k) {
    // An off-diagonal term stands for both U_ij and U_ji, so its weight is doubled.
    const double w = (k < 3 ? 1.0 : 2.0) * rs[I[k]] * rs[J[k]] * G[I[k]][J[k]] / 3.0;
    ueq += w * u[k];
    // The weight of an off-diagonal term is negative where the angle is obtuse. The absolute value
    // keeps such a term from lowering the deviation.
    sd += std::fabs(w) * su[k];
    if (k < 3) mean += u[k] / 3.0;
  }
  // Guards the test itself: with a mean this close to the trace, a writer that averaged the
  // diagonal would pass as well.
  ASSERT_GT(std::fabs(ueq - mean), 5e-4);  // the cell is oblique enough to tell them apart

  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(3, atoms);
  const char* kinds[3] = {"u_ij", "beta", "b_ij"};
  const double two_pi2 = 2.0 * pi * pi;
  // Three atoms with one and the same tensor, stored as U, as beta and as B. The three must give
  // the same numbers in the file.
  for (int n = 0; n < 3; ++n) {
    qa::Atom_Type& at = atom(atoms, n + 1, std::string("U") + kinds[n], {0.1f * n, 0.2f, 0.3f}, 2, 1.0f);
    at.Thermal_Kind = "aniso";
    at.Aniso_Kind = kinds[n];
    for (int k = 0; k < 6; ++k) {
      double f = 1.0;
      // The inverse of what the writer has to do: here U is turned into beta with the reciprocal
      // lengths, and into B with 8 pi^2 below.
      if (n == 1) f = two_pi2 * rs[I[k]] * rs[J[k]];
      if (n == 2) f = 8.0 * pi * pi;
      // U counts its terms from 1 while the arrays of this test count from 0.
      at.U(k + 1) = static_cast<float>(u[k] * f);
      at.U_Sigma(k + 1) = static_cast<float>(su[k] * f);
    }
  }
  const Lines f = write(2, "ueq", cell, g, atoms);
  const Lines rows = atom_rows(f);
  ASSERT_EQ(rows.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    const Lines w = words(rows[n]);
    ASSERT_EQ(w.size(), 8u) << rows[n];
    double half = 0.0;
    const double value = number(w[4], &half);
    // Allows for the rounding of the written digits and a little more for single precision.
    EXPECT_NEAR(value, ueq, half + 1e-6) << kinds[n] << ": " << rows[n];
    // The deviation is itself rounded to one or two digits, so a whole unit of the last decimal is
    // allowed.
    EXPECT_NEAR(deviation(w[4]), sd, 2.0 * half) << kinds[n] << ": " << rows[n];
    EXPECT_EQ(w[6], "Uani");
  }
  // The anisotropic loop gives the U terms back, whatever the stored kind.
  std::size_t k = 0;
  while (k < f.size() && f[k] != "    _atom_site_aniso_type_symbol") ++k;
  // All three rows must exist before they are indexed below.
  ASSERT_LT(k + 3, f.size());
  for (int n = 0; n < 3; ++n) {
    const Lines w = words(f[k + 1 + n]);
    ASSERT_EQ(w.size(), 8u) << f[k + 1 + n];
    for (int j = 0; j < 6; ++j) {
      double half = 0.0;
      // Word 0 is the label, so the term j stands in word j + 1.
      const double value = number(w[j + 1], &half);
      EXPECT_NEAR(value, u[j], half + 1e-6) << kinds[n] << " U" << j;
    }
  }
}

// No atoms, no operators, a blank block name.
TEST_F(CifSubmission, EmptyListAndGroup) {
  // A group that was never set has neither operators nor a multiplicity, so neither may be taken
  // for granted by the writer.
  const qs::Space_Group_Type g;  // multiplicity 0
  const Lines f = write(2, "   ", orthogonal_cell(), g, qa::Atom_List_Type{});
  ASSERT_GE(f.size(), 5u);
  // A name of blanks alone becomes "?", as the block heading needs some text after "data_".
  EXPECT_EQ(f[4], "data_?");
  std::size_t k = 0;
  while (k < f.size() && f[k] != "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'") ++k;
  ASSERT_LT(k + 2, f.size());
  // The blank record follows the loop header at once: no operator line is written, not even an
  // empty pair of quotes.
  EXPECT_EQ(f[k + 1], " ");
  EXPECT_EQ(f[k + 2].rfind("_cell_length_a", 0), 0u);
  // The header of the atom loop ends the file. Without atoms there are no rows and the anisotropic
  // loop is left out altogether.
  EXPECT_EQ(f.back(), "    _atom_site_type_symbol");
}

// A file already open on another unit is closed and rewritten there; the
// line buffer of a row holds 132 characters, the type and symbol come after.
TEST_F(CifSubmission, OpenFileAndLongRows) {
  plat::io::OpenSpec spec;
  spec.file = "form.cif";
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  ASSERT_EQ(plat::io::open(37, spec), 0);
  // Enough old records to outlast the new form, so that a file that was overwritten but not cut
  // short would be noticed.
  for (int k = 0; k < 300; ++k) plat::io::write_record(37, "old text of the file");

  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(1, atoms);
  // A label of the full 20 characters and large coordinates with very small deviations make every
  // number as long as it gets, to fill the row.
  qa::Atom_Type& a = atom(atoms, 1, "ABCDEFGHIJKLMNOPQRST", {123456.7f, -234567.8f, 345678.9f}, 1, 1.0f);
  a.X_Sigma = {1.0e-6f, 1.0e-6f, 1.0e-6f};
  a.Biso = 9.0e6f;
  a.Biso_Sigma = 1.0e-6f;
  a.Scattering_Symbol = "Zr  ";
  const Lines f = write(2, "long", orthogonal_cell(), group_of("P 1"), atoms);
  // Neither the unit on which the file was found nor unit 61 may stay connected after the write.
  EXPECT_FALSE(plat::io::is_connected(37));
  EXPECT_FALSE(plat::io::is_connected(61));
  ASSERT_EQ(f.front(), std::string(66, '#'));
  const Lines rows = atom_rows(f);
  ASSERT_EQ(rows.size(), 1u);
  // The type and the symbol are added after the buffer, so they must be whole however long the
  // numbers are. Only the part ahead of them is held to 132 characters.
  const std::string tail = " Uiso Zr  ";
  ASSERT_GT(rows[0].size(), tail.size());
  EXPECT_EQ(rows[0].substr(rows[0].size() - tail.size()), tail);
  EXPECT_LE(rows[0].size() - tail.size(), 132u);
  EXPECT_EQ(rows[0].rfind(" ABCDEFGHIJKLMNOPQRST ", 0), 0u);
}

// ---------------------------------------------------------------------------
// The template blocks of the submission forms.

namespace {

// Layout of an item. I38 and I35 put the placeholder "?" in column 38 or 35, counted from 1. TEXT
// is a bare name followed by a text field on the next two records. OTHER is checked here for its
// place in the order only, as its line holds a value or a layout of its own.
enum Kind { I38, I35, TEXT, OTHER };
// The forms in which an item occurs: in all of them, only with code 0 or only with code 1.
enum When { ALL, C0, C1 };
// One expected item of the form. Its position in the list is part of the expectation, since the
// lists are compared with the file in order.
struct Item {
  const char* name;
  Kind kind;
  When when;
};

// The items of the template blocks that begin in column 1, in order.
const std::vector<Item> kGlobal = {
    {"_journal_data_validation_number", I38, ALL}, {"_journal_date_recd_electronic", I38, ALL},
    {"_journal_date_to_coeditor", I38, ALL},       {"_journal_date_from_coeditor", I38, ALL},
    {"_journal_date_accepted", I38, ALL},          {"_journal_date_printers_first", I38, ALL},
    {"_journal_date_printers_final", I38, ALL},    {"_journal_date_proofs_out", I38, ALL},
    {"_journal_date_proofs_in", I38, ALL},         {"_journal_coeditor_name", I38, ALL},
    {"_journal_coeditor_code", I38, ALL},          {"_journal_coeditor_notes", TEXT, ALL},
    {"_journal_techeditor_code", I38, ALL},        {"_journal_techeditor_notes", TEXT, ALL},
    {"_journal_coden_ASTM", I38, ALL},             {"_journal_name_full", I38, ALL},
    {"_journal_year", I38, ALL},                   {"_journal_volume", I38, ALL},
    {"_journal_issue", I38, ALL},                  {"_journal_page_first", I38, ALL},
    {"_journal_page_last", I38, ALL},              {"_journal_paper_category", I38, ALL},
    {"_journal_suppl_publ_number", I38, ALL},      {"_journal_suppl_publ_pages", I38, ALL},
    {"_publ_contact_author_name", I38, ALL},       {"_publ_contact_author_address", OTHER, ALL},
    {"_publ_contact_author_email", I38, ALL},      {"_publ_contact_author_fax", I38, ALL},
    {"_publ_contact_author_phone", I38, ALL},      {"_publ_contact_letter", TEXT, ALL},
    {"_publ_requested_journal", I38, ALL},         {"_publ_requested_coeditor_name", I38, ALL},
    {"_publ_requested_category", I38, ALL},        {"_publ_section_title", TEXT, ALL},
    {"_publ_section_title_footnote", OTHER, ALL},  {"_publ_section_synopsis", OTHER, ALL},
    {"_publ_section_abstract", OTHER, ALL},        {"_publ_section_comment", TEXT, ALL},
    {"_publ_section_exptl_prep", OTHER, ALL},      {"_publ_section_exptl_refinement", TEXT, ALL},
    {"_publ_section_references", TEXT, ALL},       {"_publ_section_figure_captions", TEXT, ALL},
    {"_publ_section_acknowledgements", TEXT, ALL}};

// These items follow the global block. Apart from the systematic name, which is a text field, they
// have their placeholder in column 35 and not 38.
const std::vector<Item> kChemical = {
    {"_chemical_name_systematic", TEXT, ALL},    {"_chemical_name_common", I35, ALL},
    {"_chemical_formula_moiety", I35, ALL},      {"_chemical_formula_structural", I35, ALL},
    {"_chemical_formula_analytical", I35, ALL},  {"_chemical_formula_iupac", I35, ALL},
    {"_chemical_formula_sum", I35, ALL},         {"_chemical_formula_weight", I35, ALL},
    {"_chemical_melting_point", I35, ALL},       {"_chemical_compound_source", I35, ALL}};

// Cell and symmetry items that the writer fills with real values, hence mostly OTHER. Only the
// cell setting keeps a placeholder. The indented names of the atom loops are not listed, because
// the test collects only names that begin in column 1.
const std::vector<Item> kStructure = {
    {"_symmetry_cell_setting", I38, ALL},  {"_symmetry_space_group_name_H-M", OTHER, ALL},
    {"_symmetry_space_group_name_Hall", OTHER, ALL}, {"_cell_length_a", OTHER, ALL},
    {"_cell_length_b", OTHER, ALL},        {"_cell_length_c", OTHER, ALL},
    {"_cell_angle_alpha", OTHER, ALL},     {"_cell_angle_beta", OTHER, ALL},
    {"_cell_angle_gamma", OTHER, ALL},     {"_cell_volume", OTHER, ALL}};

// Items for code 0 and code 1 are mixed with the common ones in the order of the file, so that
// leaving out the unwanted ones gives the right sequence for either code. A new item has to go in
// at its place in the form and not at the end. The items for code 1 all have names beginning with
// "_pd_".
const std::vector<Item> kCrystal = {
    {"_cell_formula_units_Z", I38, ALL},
    {"_cell_measurement_temperature", I38, ALL},
    {"_cell_special_details", TEXT, ALL},
    {"_cell_measurement_reflns_used", I38, C0},
    {"_cell_measurement_theta_min", I38, C0},
    {"_cell_measurement_theta_max", I38, C0},
    {"_exptl_crystal_description", I38, C0},
    {"_exptl_crystal_colour", I38, C0},
    {"_exptl_crystal_size_max", I38, C0},
    {"_exptl_crystal_size_mid", I38, C0},
    {"_exptl_crystal_size_min", I38, C0},
    {"_exptl_crystal_size_rad", I38, C0},
    {"_exptl_crystal_density_diffrn", I38, C0},
    {"_exptl_crystal_density_meas", I38, C0},
    {"_exptl_crystal_density_method", I38, C0},
    {"_exptl_crystal_F_000", I38, C0},
    {"_pd_spec_size_axial", I35, C1},
    {"_pd_spec_size_equat", I35, C1},
    {"_pd_spec_size_thick", I35, C1},
    {"_pd_spec_mounting", OTHER, C1},
    {"_pd_spec_mount_mode", I35, C1},
    {"_pd_spec_shape", I35, C1},
    {"_pd_char_particle_morphology", I35, C1},
    {"_pd_char_colour", I35, C1},
    {"_pd_prep_cool_rate", I35, C1},
    {"_pd_prep_pressure", I35, C1},
    {"_pd_prep_temperature", I35, C1},
    {"_exptl_absorpt_coefficient_mu", I38, ALL},
    {"_exptl_absorpt_correction_type", I38, ALL},
    {"_exptl_absorpt_process_details", I38, ALL},
    {"_exptl_absorpt_correction_T_min", I38, ALL},
    {"_exptl_absorpt_correction_T_max", I38, ALL},
    {"_exptl_special_details", TEXT, ALL},
    {"_pd_instr_location", TEXT, C1},
    {"_pd_calibration_special_details", OTHER, C1},
    {"_diffrn_ambient_temperature", I38, ALL},
    {"_diffrn_radiation_type", I38, ALL},
    {"_diffrn_radiation_wavelength", I38, ALL},
    {"_diffrn_radiation_source", I38, ALL},
    {"_diffrn_source", I38, ALL},
    {"_diffrn_source_target", I38, ALL},
    {"_diffrn_source_type", I38, ALL},
    {"_diffrn_radiation_monochromator", I38, ALL},
    {"_diffrn_measurement_device_type", I38, ALL},
    {"_diffrn_measurement_method", I38, ALL},
    {"_diffrn_detector_area_resol_mean", I38, ALL},
    {"_diffrn_detector", I38, ALL},
    {"_diffrn_detector_type", I38, ALL},
    {"_pd_meas_scan_method", I38, C1},
    {"_pd_meas_special_details", OTHER, C1},
    {"_diffrn_reflns_number", I38, C0},
    {"_diffrn_reflns_av_R_equivalents", I38, C0},
    {"_diffrn_reflns_av_sigmaI/netI", I38, C0},
    {"_diffrn_reflns_theta_min", I38, C0},
    {"_diffrn_reflns_theta_max", I38, C0},
    {"_diffrn_reflns_theta_full", I38, C0},
    {"_diffrn_measured_fraction_theta_max", I38, C0},
    {"_diffrn_measured_fraction_theta_full", I38, C0},
    {"_diffrn_reflns_limit_h_min", I38, C0},
    {"_diffrn_reflns_limit_h_max", I38, C0},
    {"_diffrn_reflns_limit_k_min", I38, C0},
    {"_diffrn_reflns_limit_k_max", I38, C0},
    {"_diffrn_reflns_limit_l_min", I38, C0},
    {"_diffrn_reflns_limit_l_max", I38, C0},
    {"_diffrn_reflns_reduction_process", I38, C0},
    {"_diffrn_standards_number", I38, C0},
    {"_diffrn_standards_interval_count", I38, C0},
    {"_diffrn_standards_interval_time", I38, C0},
    {"_diffrn_standards_decay_%", I38, C0},
    {"_pd_meas_number_of_points", I35, C1},
    {"_pd_meas_2theta_range_min", I35, C1},
    {"_pd_meas_2theta_range_max", I35, C1},
    {"_pd_meas_2theta_range_inc", I35, C1},
    {"_pd_instr_dist_src/spec", I35, C1},
    {"_pd_instr_dist_spec/detc", I35, C1},
    {"_pd_meas_2theta_fixed", I35, C1},
    {"_refine_special_details", TEXT, ALL},
    {"_pd_proc_ls_special_details", TEXT, C1},
    {"_pd_proc_ls_profile_function", I35, C1},
    {"_pd_proc_ls_background_function", I35, C1},
    {"_pd_proc_ls_pref_orient_corr", TEXT, C1},
    {"_reflns_number_total", I38, C0},
    {"_reflns_number_gt", OTHER, C0},
    {"_reflns_threshold_expression", OTHER, C0},
    {"_pd_proc_ls_prof_R_factor", I35, C1},
    {"_pd_proc_ls_prof_wR_factor", I35, C1},
    {"_pd_proc_ls_prof_wR_expected", I35, C1},
    {"_pd_proc_2theta_range_min", I35, C1},
    {"_pd_proc_2theta_range_max", I35, C1},
    {"_pd_proc_2theta_range_inc", I35, C1},
    {"_pd_proc_wavelength", I35, C1},
    {"_pd_block_diffractogram_id", OTHER, C1},
    {"_pd_proc_info_excluded_regions", I35, C1},
    {"_pd_proc_info_data_reduction", I35, C1},
    {"_refine_ls_structure_factor_coef", I38, ALL},
    {"_refine_ls_matrix_type", I38, ALL},
    {"_refine_ls_R_I_factor", I38, ALL},
    {"_refine_ls_R_Fsqd_factor", I38, ALL},
    {"_refine_ls_R_factor_all", I38, ALL},
    {"_refine_ls_R_factor_gt", I38, ALL},
    {"_refine_ls_wR_factor_all", I38, ALL},
    {"_refine_ls_wR_factor_ref", I38, ALL},
    {"_refine_ls_goodness_of_fit_all", I38, ALL},
    {"_refine_ls_goodness_of_fit_ref", I38, ALL},
    {"_refine_ls_restrained_S_all", I38, ALL},
    {"_refine_ls_restrained_S_obs", I38, ALL},
    {"_refine_ls_number_reflns", I38, ALL},
    {"_refine_ls_number_parameters", I38, ALL},
    {"_refine_ls_number_restraints", I38, ALL},
    {"_refine_ls_number_constraints", I38, ALL},
    {"_refine_ls_hydrogen_treatment", I38, ALL},
    {"_refine_ls_weighting_scheme", I38, ALL},
    {"_refine_ls_weighting_details", I38, ALL},
    {"_refine_ls_shift/su_max", I38, ALL},
    {"_refine_ls_shift/su_mean", I38, ALL},
    {"_refine_diff_density_max", I38, ALL},
    {"_refine_diff_density_min", I38, ALL},
    {"_refine_ls_extinction_method", I38, ALL},
    {"_refine_ls_extinction_coef", I38, ALL},
    {"_refine_ls_abs_structure_details", I38, ALL},
    {"_refine_ls_abs_structure_Flack", I38, ALL},
    {"_refine_ls_abs_structure_Rogers", I38, ALL},
    {"_computing_data_collection", I38, ALL},
    {"_computing_cell_refinement", I38, ALL},
    {"_computing_data_reduction", I38, ALL},
    {"_computing_structure_solution", I38, ALL},
    {"_computing_structure_refinement", I38, ALL},
    {"_computing_molecular_graphics", I38, ALL},
    {"_computing_publication_material", I38, ALL}};

// The closing blocks: the item of section 10 and the names of the angle,
// torsion and hydrogen-bond loops (the bond and contact loops are indented).
Lines closing_names() {
  // These names are added after the filtered items of the four lists for every code, so they do
  // not depend on the form.
  Lines n = {"_geom_special_details"};
  for (const char* s : {"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2",
                        "_geom_angle_atom_site_label_3", "_geom_angle_site_symmetry_1",
                        "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3", "_geom_angle",
                        "_geom_angle_publ_flag", "_geom_torsion_atom_site_label_1",
                        "_geom_torsion_atom_site_label_2", "_geom_torsion_atom_site_label_3",
                        "_geom_torsion_atom_site_label_4", "_geom_torsion_site_symmetry_1",
                        "_geom_torsion_site_symmetry_2", "_geom_torsion_site_symmetry_3",
                        "_geom_torsion_site_symmetry_4", "_geom_torsion", "_geom_torsion_publ_flag",
                        "_geom_hbond_atom_site_label_D", "_geom_hbond_atom_site_label_H",
                        "_geom_hbond_atom_site_label_A", "_geom_hbond_site_symmetry_D",
                        "_geom_hbond_site_symmetry_H", "_geom_hbond_site_symmetry_A",
                        "_geom_hbond_distance_DH", "_geom_hbond_distance_HA",
                        "_geom_hbond_distance_DA", "_geom_hbond_angle_DHA", "_geom_hbond_publ_flag"})
    n.push_back(s);
  return n;
}

// A negative code matches neither C0 nor C1, so it keeps only the items common to all forms.
bool wanted(When w, int code) { return w == ALL || (w == C0 && code == 0) || (w == C1 && code == 1); }

// Index of the record equal to text at or after from (size when none).
std::size_t find(const Lines& f, std::string_view text, std::size_t from = 0) {
  while (from < f.size() && f[from] != text) ++from;
  // The whole record must match, trailing blanks included. Callers compare the result with the
  // size before they use it as an index.
  return from;
}

}  // namespace

TEST_F(CifSubmission, TemplateItemsInOrderAndColumns) {
  qa::Atom_List_Type atoms;
  qa::Allocate_Atom_List(1, atoms);
  atom(atoms, 1, "Si1", {0.1f, 0.2f, 0.3f}, 1, 1.0f).Scattering_Symbol = "Si  ";
  // Codes 0 and 1 are the two submission forms. Both negative codes must give the same reduced set
  // of items.
  for (int code : {0, 1, -1, -7}) {
    const Lines f = write(code, "block", orthogonal_cell(), group_of("P 1"), atoms);
    std::vector<const Item*> items;
    // The order of the four lists is that of the blocks in the file.
    for (const auto* list : {&kGlobal, &kChemical, &kStructure, &kCrystal})
      for (const Item& it : *list)
        if (wanted(it.when, code)) items.push_back(&it);
    Lines want;
    for (const Item* it : items) want.push_back(it->name);
    for (const std::string& s : closing_names()) want.push_back(s);

    Lines got;
    for (const std::string& r : f)
      if (!r.empty() && r[0] == '_') got.push_back(words(r)[0]);
    // Comparing the complete sequence finds an item that is absent, repeated, misplaced or not
    // expected, which looking up single names would not.
    EXPECT_EQ(got, want) << "code " << code;

    // Placeholders in column 38 or 35, annotations three or seven blanks
    // after them; text fields as "; ?" and ";".
    for (const Item* it : items) {
      // The first word is compared as a whole. A test for the beginning alone would find
      // "_diffrn_source" in "_diffrn_source_target" as well.
      std::size_t at = 0;
      while (at < f.size() && (f[at].empty() || f[at][0] != '_' || words(f[at])[0] != it->name)) ++at;
      ASSERT_LT(at, f.size()) << it->name;
      const std::string& r = f[at];
      if (it->kind == I38) {
        // The name is filled to 37 characters, so the "?" is the 38th. Columns count from 1 here,
        // while positions in substr count from 0.
        EXPECT_EQ(r.substr(0, 38), pad(it->name, 37) + "?") << r;
        EXPECT_TRUE(r.size() == 38 || r.substr(38, 4) == "   #") << r;
      } else if (it->kind == I35) {
        EXPECT_EQ(r.substr(0, 35), pad(it->name, 34) + "?") << r;
        // With the placeholder in column 35, seven blanks bring the annotation to column 43; in
        // the other layout three blanks bring it to column 42.
        EXPECT_TRUE(r.size() == 35 || r.substr(35, 8) == "       #") << r;
      } else if (it->kind == TEXT) {
        EXPECT_EQ(r, it->name);
        // Both records of the text field must exist before they are read.
        ASSERT_LT(at + 2, f.size());
        EXPECT_EQ(f[at + 1], "; ?") << it->name;
        EXPECT_EQ(f[at + 2], ";") << it->name;
      }
    }

    // Every text field closes with a line beginning with ";".
    bool open = false;
    // Follows the text fields through the file: a record that begins with ";" opens a field if
    // none is open and otherwise closes it. For "; ?" and ";" the first opens and the second
    // closes.
    for (const std::string& r : f) {
      if (r.empty() || r[0] != ';') {
        // An item name inside an open field means that its closing ";" is absent, and a CIF reader
        // would take the rest as text.
        EXPECT_FALSE(open && !r.empty() && r[0] == '_') << "unclosed field before " << r;
        continue;
      }
      if (open) {
        // A closing line may have trailing blanks but no text. A "; ?" found here would be the
        // start of the next field, so the previous one was not closed.
        EXPECT_TRUE(plat::is_blank(r.substr(1))) << r;
      }
      open = !open;
    }
    EXPECT_FALSE(open) << "code " << code;

    // The section-6 heading and the banner.
    const bool c0 = code == 0, c1 = code == 1;
    // Each of the two forms has its own wording of this heading, and with a negative code neither
    // wording may appear.
    EXPECT_EQ(find(f, "# 6. CRYSTAL DATA") < f.size(), c0) << code;
    EXPECT_EQ(find(f, "# 6. POWDER SPECIMEN AND CRYSTAL DATA") < f.size(), c1) << code;
    const std::size_t g = find(f, "data_global");
    // With code 0 a banner of four records, 0 to 3, and a rule come first, which puts the block
    // heading at 5. In the other forms only the rule precedes it.
    ASSERT_EQ(g, c0 ? 5u : 1u) << code;
    if (c0) {
      EXPECT_EQ(f[0], std::string(78, '#'));
      EXPECT_EQ(f[1], "###    CIF submission form for molecular structure report (Acta Cryst. C)  ###");
      EXPECT_EQ(f[2], std::string(78, '#'));
      EXPECT_EQ(f[3], " ");
    }
    EXPECT_EQ(f[g - 1], "#" + std::string(77, '='));
    EXPECT_EQ(f[g + 1], "#" + std::string(77, '='));
    EXPECT_EQ(f[g + 2], " ");
    EXPECT_EQ(f[g + 3], "# PROCESSING SUMMARY (IUCr Office Use Only)");
    const std::size_t d = find(f, "data_block");
    ASSERT_LT(d, f.size());
    EXPECT_EQ(f[d - 1], " ");
    EXPECT_EQ(f[d + 1], " ");
    EXPECT_EQ(f[d + 2], " ");  // the chemical-data block begins with a blank line
    EXPECT_EQ(f[d + 3], "#" + std::string(77, '='));
    // The crystal block follows the volume directly.
    const std::size_t v = find(f, "_cell_formula_units_Z                ?");
    ASSERT_LT(v, f.size());
    // The record just before the first crystal item must be the volume, so no blank record or
    // heading may come between the two blocks.
    EXPECT_EQ(f[v - 1].rfind("_cell_volume", 0), 0u);
  }
}

// The fixed lines with their own columns and lengths.
TEST_F(CifSubmission, TemplateFixedLines) {
  // Left empty, as the fixed lines do not depend on the atoms.
  qa::Atom_List_Type atoms;
  for (int code : {0, 1}) {
    const Lines f = write(code, "b", orthogonal_cell(), group_of("P 1"), atoms);
    // First record that begins with the given text, or an empty string. With an empty string the
    // searches for "#" give npos, so an absent line fails its check instead of passing unnoticed.
    auto line_of = [&](std::string_view head) -> std::string {
      for (const std::string& r : f)
        if (r.rfind(head, 0) == 0) return r;
      return "";
    };
    // The record n lines after the first one that begins with the text, for annotations that run
    // on and for the text fields below them. The bound on k + n keeps the access inside the file.
    auto next_of = [&](std::string_view head, int n) -> std::string {
      for (std::size_t k = 0; k + n < f.size(); ++k)
        if (f[k].rfind(head, 0) == 0) return f[k + n];
      return "";
    };
    // Annotations in their own columns.
    EXPECT_EQ(line_of("_publ_contact_author_address").find('#'), 41u);
    EXPECT_EQ(next_of("_publ_contact_author_address", 1), "; ?");
    EXPECT_EQ(line_of("_publ_requested_category"),
              pad("_publ_requested_category", 37) + "?   # Acta C: one of CI/CM/CO/FI/FM/FO");
    // This rule is 79 characters long, one more than the others in the form, which have 78.
    EXPECT_EQ(f[find(f, line_of("_publ_requested_category")) + 1], "#" + std::string(78, '='));
    EXPECT_EQ(line_of("_publ_section_exptl_prep").find('#'), 30u);
    // The annotation goes on in the next record, in the same column as its "#". The text field
    // therefore starts two records after the name and not one.
    EXPECT_EQ(next_of("_publ_section_exptl_prep", 1).find_first_not_of(' '), 30u);
    EXPECT_EQ(next_of("_publ_section_exptl_prep", 2), "; ?");
    // An empty text field: it opens and closes without the usual "?".
    EXPECT_EQ(next_of("_publ_section_title_footnote", 1), ";");
    EXPECT_EQ(next_of("_publ_section_title_footnote", 2), ";");
    // Two blanks before the "?" instead of one, which is why this item is not of the kind TEXT.
    EXPECT_EQ(next_of("_publ_section_synopsis", 1), ";  ?");
    EXPECT_EQ(next_of("_publ_section_abstract", 1), "; ?");
    // The closing line carries ten trailing blanks.
    EXPECT_EQ(next_of("_publ_section_abstract", 2), ";" + std::string(10, ' '));
    // The author name has no item of its own in column 1; its placeholder is found as the first
    // record that begins with "?" and two blanks. 36 characters and the 28 of the note, with its
    // last blank, make 64.
    EXPECT_EQ(line_of("?  "), pad("?", 36) + "#<--'Last name, first name' ");
    EXPECT_EQ(line_of("?  ").size(), 64u);
    EXPECT_EQ(line_of("_chemical_compound_source").find('#'), 42u);
    EXPECT_EQ(next_of("_chemical_compound_source", 1).find_first_not_of(' '), 42u);
    EXPECT_EQ(line_of("    _atom_type_symbol"), pad("    _atom_type_symbol", 36));
    EXPECT_EQ(line_of("    _atom_type_scat_source"), pad("    _atom_type_scat_source", 36));
    // The other names of this loop are filled to 36 characters; this one reaches 41 to make room
    // for its note.
    EXPECT_EQ(line_of("    _atom_type_scat_length_neutron"),
              pad("    _atom_type_scat_length_neutron", 41) + "# include if applicable");
    EXPECT_EQ(next_of("    _atom_type_scat_length_neutron", 1), "    ?    ?    ?    ?    ?      ?    ");
    EXPECT_EQ(line_of("_refine_ls_shift/su_mean"), pad("_refine_ls_shift/su_mean", 37) + "?   # Not in version 2.0.1");
    EXPECT_EQ(line_of("# The next four fields are normally"),
              "# The next four fields are normally only needed for transmission experiments.");
    EXPECT_EQ(line_of("_geom_special_details"), pad("_geom_special_details", 37) + "?");
    if (code == 0) {
      // The name is 36 characters long, so a single blank remains in front of the placeholder in
      // column 38.
      EXPECT_EQ(line_of("_diffrn_measured_fraction_theta_full"),
                "_diffrn_measured_fraction_theta_full ?   # Not in version 2.0.1");
      // The note follows after two blanks and not three, so this item and the next are OTHER in
      // the list above.
      EXPECT_EQ(line_of("_reflns_number_gt"), pad("_reflns_number_gt", 37) + "?  # Not in version 2.0.1");
      EXPECT_EQ(line_of("_reflns_threshold_expression"),
                pad("_reflns_threshold_expression", 37) + "?  # Not in version 2.0.1");
      EXPECT_EQ(next_of("    _diffrn_standard_refln_index_l", 1), "?   ?   ?");
    } else {
      EXPECT_EQ(line_of("_pd_spec_mounting").find('#'), 42u);
      // The annotation takes two more records here, so the text field begins only at the third.
      EXPECT_EQ(next_of("_pd_spec_mounting", 1).find_first_not_of(' '), 42u);
      EXPECT_EQ(next_of("_pd_spec_mounting", 2).find_first_not_of(' '), 42u);
      EXPECT_EQ(next_of("_pd_spec_mounting", 3), "; ?");
      EXPECT_EQ(line_of("_pd_calibration_special_details").find('#'), 42u);
      EXPECT_EQ(next_of("_pd_calibration_special_details", 2), "; ?");
      EXPECT_EQ(line_of("_pd_spec_size_equat").find('#'), 42u);
      EXPECT_EQ(next_of("_pd_spec_size_equat", 2).find_first_not_of(' '), 42u);
      EXPECT_EQ(line_of("_pd_meas_scan_method").find('#'), 41u);
      EXPECT_EQ(next_of("_pd_meas_scan_method", 2).find_first_not_of(' '), 41u);
      EXPECT_EQ(next_of("_pd_meas_special_details", 1), ";  ?");
      // Placeholder in column 35 and "#" in column 38, with only two blanks between them. The next
      // record continues the note at that "#".
      EXPECT_EQ(line_of("_pd_block_diffractogram_id").substr(0, 38), pad("_pd_block_diffractogram_id", 34) + "?  #");
      EXPECT_EQ(next_of("_pd_block_diffractogram_id", 1).find_first_not_of(' '), 37u);
      // The full record is first found by its beginning and then located by its whole text. If it
      // is absent, the search runs to the end and the assertion stops the test.
      const std::size_t p = find(f, line_of("# The next three fields describe the preparation"));
      ASSERT_LT(p + 2, f.size());
      // The three records of this remark are all filled to 70 characters; only their length is
      // fixed here, not their wording.
      for (std::size_t k = p; k < p + 3; ++k) EXPECT_EQ(f[k].size(), 70u) << f[k];
    }
    // Placeholder loops of section 10.
    EXPECT_EQ(line_of("    _geom_bond_atom_site_label_1"), pad("    _geom_bond_atom_site_label_1", 34));
    // A placeholder row has one "?" for each name of its loop: 8 for the angles, 10 for the
    // torsions and 11 for the hydrogen bonds. A name added to a loop needs one more in its row,
    // otherwise the loop is no valid CIF.
    EXPECT_EQ(next_of("    _geom_bond_publ_flag", 1), "    ?   ?   ?   ?   ?   ?");
    EXPECT_EQ(next_of("    _geom_contact_distance", 1), pad("    _geom_contact_site_symmetry_1", 36));
    EXPECT_EQ(next_of("    _geom_contact_publ_flag", 1), "    ?   ?   ?   ?   ?   ?");
    EXPECT_EQ(line_of("_geom_angle_atom_site_label_1"), pad("_geom_angle_atom_site_label_1", 30));
    EXPECT_EQ(next_of("_geom_angle_publ_flag", 1), "?   ?   ?   ?   ?   ?   ?   ?");
    // The blank after the name is needed, since "_geom_torsion" alone would first match
    // "_geom_torsion_atom_site_label_1".
    EXPECT_EQ(line_of("_geom_torsion "), pad("_geom_torsion", 32));
    EXPECT_EQ(next_of("_geom_torsion_publ_flag", 1), "?   ?   ?   ?   ?   ?   ?   ?   ?   ?");
    EXPECT_EQ(line_of("_geom_hbond_angle_DHA"), pad("_geom_hbond_angle_DHA", 30));
    EXPECT_EQ(next_of("_geom_hbond_publ_flag", 1), "?   ?   ?   ?   ?   ?   ?   ?   ?   ?   ?");
    EXPECT_EQ(next_of("_geom_hbond_publ_flag", 2), " ");

    // The end of the file: the further-structures notice and the
    // character-set test.
    ASSERT_GE(f.size(), 12u);
    // The last twelve records are counted from the end, so that changes higher up in the form do
    // not move them.
    const std::size_t e = f.size();
    EXPECT_EQ(f[e - 12], " ");
    EXPECT_EQ(f[e - 11], "#" + std::string(77, '='));
    EXPECT_EQ(f[e - 10], " ");
    EXPECT_EQ(f[e - 9], "#" + std::string(77, '='));
    // Only the length of the two lines of the notice is fixed, and the same holds for the two
    // lines ahead of the character sets.
    EXPECT_EQ(f[e - 8].size(), 78u);
    EXPECT_EQ(f[e - 7].size(), 78u);
    EXPECT_EQ(f[e - 6], "#" + std::string(77, '='));
    EXPECT_EQ(f[e - 5], " ");
    EXPECT_EQ(f[e - 4].size(), 78u);
    EXPECT_EQ(f[e - 3].size(), 78u);
    EXPECT_EQ(f[e - 2], pad("# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 78));
    // Not the same record as in the powder-profile template: it has two backslashes where that one
    // has a single one, and no blank at the end. Both are 35 characters long, so the length alone
    // would not tell them apart.
    EXPECT_EQ(f[e - 1], "# !@#$%^&*()_+{}:\"~<>?|\\\\-=[];'`,./");
    EXPECT_EQ(f[e - 1].size(), 35u);
  }
}
