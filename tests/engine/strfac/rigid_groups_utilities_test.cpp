// Helpers of the TLS variant: element masses, the eigen listing and the
// derivatives of a group atom's position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/strfac/rigid_groups.h"
#include "platform/io.h"
#include "quarzel/formats/geometry_primitives.h"
#include "rigid_fixture.h"
#include "support/work_directory.h"

namespace {

namespace st = engine::state;
namespace sf = engine::strfac;

TEST(Element_Mass, Table_Lookups) {
  // A symbol goes in and comes back rewritten: two characters wide, upper case, blank-padded, so
  // "d" returns as "D ". "He" is the one miss here, with flag 1 and mass -1.
  struct Case {
    const char* in;
    const char* upper;
    float mass;
    int not_found;
  } cases[] = {{"fe", "FE", 55.85f, 0}, {"C ", "C ", 12.01f, 0}, {"He", "HE", -1.0f, 1},
               {"d", "D ", 2.0f, 0},     {"Lr", "LR", 260.0f, 0}, {"C", "C ", 12.01f, 0}};
  for (const Case& c : cases) {
    // The call overwrites its string argument, so each case works on a copy of the literal.
    std::string s = c.in;
    float mass = -1.0f;
    // Neither 0 nor 1, so the later check shows that the flag is written on a hit as well as on a
    // miss.
    int nf = -7;
    sf::Element_Mass(s, mass, nf);
    EXPECT_EQ(s, c.upper);
    EXPECT_EQ(mass, c.mass) << c.in;
    EXPECT_EQ(nf, c.not_found) << c.in;
  }
}

TEST(Group_Atom_Position_Jacobian, Rows_By_Kind) {
  rigid_fixture::start_job(1);
  auto& g = sf::Rigid_Groups(1);
  // The argument order is phi, theta, chi, so this frame has theta = 0.9 and phi = 0.3.
  g.Euler = quarzel::geometry::Euler_Angles_To_Matrix(0.3f, 0.9f, -0.4f);
  // Finite differences of F(theta, phi, chi) u for the angle rows.
  auto euler = [](float th, float ph, float ch) {
    // The lambda takes theta first and swaps it into second place here; indices 0, 1, 2 of diff
    // then mean theta, phi, chi.
    return quarzel::geometry::Euler_Angles_To_Matrix(ph, th, ch);
  };
  const float h = 1e-3f;
  auto diff = [&](int which) {
    float a[3] = {0.9f, 0.3f, -0.4f}, b[3] = {0.9f, 0.3f, -0.4f};
    a[which] += h;
    b[which] -= h;
    const auto p = euler(a[0], a[1], a[2]), m = euler(b[0], b[1], b[2]);
    plat::FMat<float, 3> d;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) d(i, j) = (p(i, j) - m(i, j)) / (2 * h);
    return d;
  };
  // The angle rows are built from these stored matrices, so row 1 can be held to 1e-5 below even
  // though the matrices themselves are only finite differences.
  g.Euler_dTheta = diff(0);
  g.Euler_dPhi = diff(1);
  g.Euler_dChi = diff(2);
  sf::Atom_Spherical(1, 1) = 1.5f;
  sf::Atom_Spherical(2, 1) = 0.7f;
  sf::Atom_Spherical(3, 1) = 2.0f;
  // Rows are parameters and columns x, y, z: row 1 is group theta, rows 4-6 are the atom's own
  // three coordinates.
  plat::FMat<float, 6, 3> t;
  st::Mag(1) = 1;
  EXPECT_EQ(sf::Group_Atom_Position_Jacobian(1, 1, t), 1);
  // For a Cartesian atom the position is F u, so its derivative by u(q) is simply column q of F.
  for (int q = 1; q <= 3; ++q)
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(t(3 + q, i), g.Euler(i, q));
  const plat::FVec<float, 3> u{{1.5f * std::sin(0.7f) * std::cos(2.0f),
                                1.5f * std::sin(0.7f) * std::sin(2.0f), 1.5f * std::cos(0.7f)}};
  for (int i = 1; i <= 3; ++i)
    EXPECT_NEAR(t(1, i), g.Euler_dTheta(i, 1) * u(1) + g.Euler_dTheta(i, 2) * u(2) +
                             g.Euler_dTheta(i, 3) * u(3), 1e-5f);

  // Spherical: rows 4-6 against differences of F u(r, theta, phi).
  st::Mag(1) = 0;
  sf::Group_Atom_Position_Jacobian(1, 1, t);
  auto offset = [&](float r, float th, float ph) {
    plat::FVec<float, 3> v{{r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph),
                            r * std::cos(th)}};
    plat::FVec<float, 3> o;
    for (int i = 1; i <= 3; ++i) o(i) = g.Euler(i, 1) * v(1) + g.Euler(i, 2) * v(2) + g.Euler(i, 3) * v(3);
    return o;
  };
  // These must equal the Atom_Spherical values set above, since the differences are taken around
  // the same point.
  const float q0[3] = {1.5f, 0.7f, 2.0f};
  for (int q = 0; q < 3; ++q) {
    float a[3] = {q0[0], q0[1], q0[2]}, b[3] = {q0[0], q0[1], q0[2]};
    a[q] += h;
    b[q] -= h;
    const auto p = offset(a[0], a[1], a[2]), m = offset(b[0], b[1], b[2]);
    // With a step of 1e-3 in single precision, rounding in p - m is magnified about 500 times,
    // hence the wide tolerance.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t(4 + q, i), (p(i) - m(i)) / (2 * h), 2e-3f);
  }
  // Cylindrical from slots 9 and 10.
  st::Mag(1) = 2;
  // Slot 10 holds 0.5 while the stored spherical phi is still 2.0, so the cosine and sine below
  // show which angle is read.
  st::xl(9, 1) = 2.0f;
  st::xl(10, 1) = 0.5f;
  sf::Group_Atom_Position_Jacobian(1, 1, t);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(t(4, i), g.Euler(i, 1) * std::cos(0.5f) + g.Euler(i, 2) * std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(t(6, i), g.Euler(i, 3), 1e-6f);
  }
  // A Z-matrix atom: no derivatives of its internal coordinates.
  st::Mag(1) = 3;
  // t still holds the cylindrical rows from the previous call, so the zeros prove that rows 4-6
  // are cleared and not just skipped.
  EXPECT_EQ(sf::Group_Atom_Position_Jacobian(1, 1, t), 3);
  for (int p = 4; p <= 6; ++p)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(t(p, i), 0.0f);
  rigid_fixture::end_job();
}

class TLS_Listing : public test_support::Work_Directory {};

TEST_F(TLS_Listing, Equal_Selectors_Frame_The_Second_Unit) {
  for (int u : {21, 22})
    plat::io::open(u, {.file = "u" + std::to_string(u), .status = plat::io::Status::Replace,
                       .action = plat::io::Action::Write});
  // Diagonal tensors make the eigenvectors the axes. T prints times 100 (0.01 gives 1.0000); L
  // goes from radians to degrees squared, 0.001 x (180/pi)^2 = 3.2828.
  const plat::FVec<float, 6> t{{0.01f, 0.02f, 0.03f, 0.0f, 0.0f, 0.0f}};
  const plat::FVec<float, 6> l{{0.001f, 0.0015f, 0.002f, 0.0f, 0.0f, 0.0f}};
  // Unequal selectors 1 and 2 write to unit 21 alone; the equal pair 5, 5 writes the block to both
  // units and adds the heading and closing line on unit 22.
  sf::Write_TLS_Eigen_Listing("RB", t, l, 3, 21, 22, 1, 2);
  sf::Write_TLS_Eigen_Listing("RB", t, l, 3, 21, 22, 5, 5);
  // Closing flushes both units before their files are read back.
  for (int u : {21, 22}) plat::io::close(u);
  const std::string one = slurp("u21"), two = slurp("u22");
  const std::string block =
      " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no. 3(RB)\n"
      "    Eigen Value ---->    Eigen vector(Orth. syst.)\n"
      "       1.0000   ----    1.00000    0.00000    0.00000\n"
      "       2.0000   ----    0.00000    1.00000    0.00000\n"
      "       3.0000   ----    0.00000    0.00000    1.00000\n"
      " => Diagonalization of L-tensor(degrees**2) of RBG no. 3(RB)\n"
      "    Eigen Value ---->    Eigen vector(Orth. syst.)\n"
      "       3.2828   ----    1.00000    0.00000    0.00000\n"
      "       4.9242   ----    0.00000    1.00000    0.00000\n"
      "       6.5656   ----    0.00000    0.00000    1.00000\n";
  EXPECT_EQ(one, block + block);
  EXPECT_EQ(two, "\n => TL-tensors of RBG defined for the refined phase(s) below:\n\n" + block + " \n");
}

}  // namespace
