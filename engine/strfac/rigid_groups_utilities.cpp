// Helpers of the TLS variant of the rigid-body groups: element masses, the
// eigen listing of the T and L tensors, and the derivatives of a group
// atom's Cartesian offset.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "engine/state/pcr_atom_tables.h"
#include "engine/strfac/rigid_groups.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/math/math3d_vectors.h"

namespace engine::strfac {

namespace st = engine::state;

namespace {

// Symbols (2 upper-case characters) and masses in atomic units.
constexpr std::array<std::pair<std::string_view, float>, 98> MASS_TABLE{{
    {"H ", 1.0f},     {"D ", 2.0f},     {"LI", 6.94f},    {"BE", 9.01f},    {"B ", 10.81f},
    {"C ", 12.01f},   {"N ", 14.01f},   {"O ", 16.0f},    {"F ", 19.0f},    {"NA", 22.99f},
    {"MG", 24.31f},   {"AL", 26.98f},   {"SI", 28.09f},   {"P ", 30.97f},   {"S ", 32.06f},
    {"CL", 35.45f},   {"K ", 39.1f},    {"CA", 40.08f},   {"SC", 44.96f},   {"TI", 47.9f},
    {"V ", 50.94f},   {"CR", 52.0f},    {"MN", 54.94f},   {"FE", 55.85f},   {"CO", 58.93f},
    {"NI", 58.71f},   {"CU", 63.55f},   {"ZN", 65.38f},   {"GA", 69.74f},   {"GE", 72.59f},
    {"AS", 74.92f},   {"SE", 78.96f},   {"BR", 79.9f},    {"RB", 85.47f},   {"SR", 87.62f},
    {"Y ", 88.91f},   {"ZR", 91.22f},   {"NB", 92.91f},   {"MO", 95.94f},   {"TC", 98.91f},
    {"RU", 101.07f},  {"RH", 102.91f},  {"PD", 106.4f},   {"AG", 107.87f},  {"CD", 112.41f},
    {"IN", 114.82f},  {"SN", 118.69f},  {"SB", 121.75f},  {"TE", 127.6f},   {"I ", 126.9f},
    {"CS", 132.91f},  {"BA", 137.33f},  {"LA", 138.91f},  {"HF", 178.49f},  {"TA", 180.95f},
    {"W ", 183.85f},  {"RE", 186.21f},  {"OS", 190.2f},   {"IR", 192.22f},  {"PT", 195.09f},
    {"AU", 196.97f},  {"HG", 200.59f},  {"TL", 204.37f},  {"PB", 207.2f},   {"BI", 208.98f},
    {"PO", 209.0f},   {"AT", 210.0f},   {"FR", 223.0f},   {"RA", 226.03f},  {"AC", 227.0f},
    {"CE", 140.12f},  {"PR", 140.91f},  {"ND", 144.24f},  {"PM", 145.0f},   {"SM", 150.4f},
    {"EU", 151.96f},  {"GD", 157.25f},  {"TB", 158.93f},  {"DY", 162.5f},   {"HO", 164.93f},
    {"ER", 167.26f},  {"TM", 168.93f},  {"YB", 173.04f},  {"LU", 174.97f},  {"TH", 232.04f},
    {"PA", 231.04f},  {"U ", 238.03f},  {"NP", 237.05f},  {"PU", 244.0f},   {"AM", 243.0f},
    {"CM", 247.0f},   {"BK", 247.0f},   {"CF", 251.0f},   {"ES", 254.0f},   {"FM", 257.0f},
    {"MD", 258.0f},   {"NO", 259.0f},   {"LR", 260.0f},
}};

// Square of 180/pi, the factor from rad^2 to degrees^2: an L eigenvalue of 0.001 is listed as
// 3.2828.
constexpr float DEG2_PER_RAD2 = 3282.8064f;

// Eigenvalues and eigenvectors of the symmetric tensor (11, 22, 33, 12, 13,
// 23) times scale, one line each on the given units.
void eigen_lines(const FVec<float, 6>& t, float scale, std::initializer_list<int> units) {
  // Elements 4, 5 and 6 are 12, 13 and 23, each written on both sides of the diagonal so the
  // matrix is symmetric. Scaling the whole matrix multiplies the eigenvalues by scale and leaves
  // the directions of the axes unchanged.
  const FMat<float, 3> a = FMat<float, 3>::from_rows({{t(1) * scale, t(4) * scale, t(5) * scale},
                                                      {t(4) * scale, t(2) * scale, t(6) * scale},
                                                      {t(5) * scale, t(6) * scale, t(3) * scale}});
  FVec<float, 3> e;
  FMat<float, 3> v;
  quarzel::math3d::Diagonalize_Symmetric(a, e, v);
  // Column i of v belongs to e(i), so the second index of v must follow the eigenvalue index;
  // swapping the two would list rows that are not axes.
  for (int i = 1; i <= 3; ++i)
    for (int u : units)
      plat::fio::write(u, "(TR3,F10.4,'   ----',3(TR1,F10.5))", {e(i), v(1, i), v(2, i), v(3, i)});
}

}  // namespace

// The lookup is a linear search for an exact match on two characters. Padding comes first because
// one-letter table entries carry a trailing blank: "c" becomes "c ", then "C ", and gives 12.01.
// The caller's string keeps the padded upper-case form even when nothing matches.
void Element_Mass(std::string& symbol, float& mass, int& not_found) {
  not_found = 0;
  symbol = plat::fixed(symbol, 2);
  // Lower-case letters start at code 97 and lie 32 above their capitals, so 'a' (97) becomes 'A'
  // (65); the padding blank (32) and digits are below the limit and stay. The unsigned cast keeps
  // the comparison independent of the signedness of char.
  for (char& c : symbol)
    if (static_cast<unsigned char>(c) >= 97) c = static_cast<char>(c - 32);
  for (const auto& [name, value] : MASS_TABLE) {
    if (symbol == name) {
      mass = value;
      return;
    }
  }
  not_found = 1;
}

void Write_TLS_Eigen_Listing(std::string_view label, const FVec<float, 6>& t,
                             const FVec<float, 6>& l, int group, int unit1, int unit2,
                             int selector_a, int selector_b) {
  // Equal selectors mean that every block below goes to unit2 too; otherwise unit2 is not touched
  // at all.
  const bool both = selector_a == selector_b;
  const std::string name = plat::fixed(label, GROUP_PREFIX_LENGTH);
  const char* axes = "    Eigen Value ---->    Eigen vector(Orth. syst.)";
  auto header = [&](int u, const char* title) {
    plat::fio::write(u, "(A,I2,3A)", {title, group, "(", name, ")"});
    plat::fio::write(u, "(A)", {axes});
  };
  // T is listed times 100, as the title says: an eigenvalue of 0.025 A^2 appears as 2.5000.
  header(unit1, " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no.");
  if (both) {
    plat::fio::write(unit2, "(/,A,/)", {" => TL-tensors of RBG defined for the refined phase(s) below:"});
    header(unit2, " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no.");
  }
  if (both)
    eigen_lines(t, 100.0f, {unit1, unit2});
  else
    eigen_lines(t, 100.0f, {unit1});
  header(unit1, " => Diagonalization of L-tensor(degrees**2) of RBG no.");
  if (both) header(unit2, " => Diagonalization of L-tensor(degrees**2) of RBG no.");
  if (both)
    eigen_lines(l, DEG2_PER_RAD2, {unit1, unit2});
  else
    eigen_lines(l, DEG2_PER_RAD2, {unit1});
  // The blank line closes this group's block on unit2, so the listings of successive groups stay
  // apart.
  if (both) plat::fio::write(unit2, "(A)", {" "});
}

// The offset is Euler * u, with u the atom's position in the group's own axes. Rows 1-3 therefore
// use the derivative of the matrix times u, and rows 4-6 the matrix times the derivative of u. The
// group's Euler matrices and the atom's Atom_Spherical entries must be filled before the call.
int Group_Atom_Position_Jacobian(int g, int iat, FMat<float, 6, 3>& table) {
  const Rigid_Group_Type& grp = Rigid_Groups(g);
  const float r = Atom_Spherical(1, iat), ta = Atom_Spherical(2, iat), pa = Atom_Spherical(3, iat);
  FVec<float, 3> u;
  quarzel::math3d::Point_Spherical_To_Cartesian(r, ta, pa, u);
  // The order of these pointers fixes the meaning of rows 1 to 3: theta, phi, chi.
  const FMat<float, 3>* d[3] = {&grp.Euler_dTheta, &grp.Euler_dPhi, &grp.Euler_dChi};
  for (int p = 1; p <= 3; ++p)
    for (int i = 1; i <= 3; ++i) {
      const FMat<float, 3>& m = *d[p - 1];
      table(p, i) = m(i, 1) * u(1) + m(i, 2) * u(2) + m(i, 3) * u(3);
    }

  // The kind decides in which coordinates the atom's three parameters are expressed; u itself
  // comes from the spherical form for every kind.
  const int kind = st::Mag(iat);
  FMat<float, 3> j{};  // j(k, q) = du_k / dq_q
  switch (kind) {
    // Spherical r, theta, phi, with u = r (sin theta cos phi, sin theta sin phi, cos theta). For r
    // = 2, theta = 90 degrees and phi = 0 the columns are (1, 0, 0), (0, 0, -2) and (0, 2, 0). The
    // angular columns are per radian.
    case 0: {
      const float s = std::sin(ta), c = std::cos(ta), sp = std::sin(pa), cp = std::cos(pa);
      j = FMat<float, 3>::from_rows({{s * cp, r * c * cp, -r * s * sp},
                                     {s * sp, r * c * sp, r * s * cp},
                                     {c, -r * s, 0.0f}});
      break;
    }
    // Cartesian parameters are the components of u themselves, so rows 4-6 become the columns of
    // the Euler matrix.
    case 1:
      j = FMat<float, 3>::from_rows({{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}});
      break;
    // Cylindrical rho, phi, z: rho and phi are read from the atom table, not from Atom_Spherical.
    // With rho = 2 and phi = 0 the phi column is (0, 2, 0).
    case 2: {
      const float rho = st::xl(9, iat), phi = st::xl(10, iat);
      const float c = std::cos(phi), s = std::sin(phi);
      j = FMat<float, 3>::from_rows({{c, -rho * s, 0.0f}, {s, rho * c, 0.0f}, {0.0f, 0.0f, 1.0f}});
      break;
    }
    default:
      break;  // no derivative of the local vector: rows 4-6 stay 0
  }
  const FMat<float, 3>& f = grp.Euler;
  // Chain rule: q picks the internal coordinate and i the Cartesian component, so the matrix
  // product is stored transposed in the table, as in rows 1-3.
  for (int q = 1; q <= 3; ++q)
    for (int i = 1; i <= 3; ++i)
      table(3 + q, i) = f(i, 1) * j(1, q) + f(i, 2) * j(2, q) + f(i, 3) * j(3, q);
  return kind;
}

}  // namespace engine::strfac
