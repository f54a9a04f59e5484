// Atom files of magnetic phases: the header with the propagation vectors,
// the images of each atom under the operators (the inversion-related ones
// applied explicitly for a centrosymmetric group) with the moment turned by
// the operator's moment matrix and the phase of the image, in the layouts
// chosen by Jdi, and the helical layout.
#include <cmath>
#include <string>
#include <vector>

#include "quarzel/symmetry/symmetry_operators.h"
#include "viewer_fixture.h"

namespace {

using namespace viewer_test;

class Magnetic_Atom_File : public Viewer_Job {
 protected:
  void SetUp() override {
    Viewer_Job::SetUp();
    st::Nat(1) = 1;
    st::Jbt(1) = 1;
    st::Jdi(1) = 1;
    st::Cen(1) = 2;
    st::Nvk(1) = 1;
    st::Nvk_Was_Negative(1) = 'N';
    st::Kvec(1, 1, 1) = 0.5f;
    Set_Operators(1, {"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}, 2);
    Atom(1, "Fe1", "MFE3", "", 0.1f, 0.2f, 0.3f);
    st::xl(4, 1) = 0.4f;
    Moment(1, 1.0f, 2.0f, 3.0f, 0.5f, 0.0f, 0.0f, 0.1f);
    st::Mag(1) = 1;
    st::Vek(1) = 1;
    st::N_t(1) = 1;
    for (int s = 1; s <= 15; ++s) st::Xl_Mult(s, 1) = static_cast<float>(s);
    // Operator 2: the two-fold axis along b with time reversal, phase 1/4.
    st::Mag_Rot_Index(1, 1, 1) = 1;
    st::Mag_Rot_Index(1, 1, 2) = -Table_Index("-x,y,-z");
    st::Mag_Rot_Phase(1, 1, 2) = 0.25f;
  }
  static int Table_Index(const std::string& op) {
    plat::FMat<int, 3> r;
    plat::FVec<float, 3> t{};
    quarzel::symmetry::Op_From_Text(op, 1, r, &t);
    int index = 0;
    quarzel::symmetry::Rotation_Table_Index(r, 1, 36, index);
    return index;
  }
  static Records Write() {
    ex::Write_Atom_File(1, 0);
    return test_support::file_records("abc1.atm");
  }
  // Fixed-width numbers of a record: fields of the given width from column
  // start (1-based).
  static std::vector<double> Fields(const std::string& s, std::size_t start, std::size_t width, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(std::stod(s.substr(start - 1 + i * width, width)));
    return v;
  }
  static void Expect_Near(const std::vector<double>& got, const std::vector<double>& want, double tol,
                          const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " item " << i;
  }
};

// P 1 21/c 1 with Cen 2: four images, the inverted ones taking the moment
// matrix and phase of the operator they derive from; the phase of an image
// adds k.T of the cell translation that brought it into the cell.
TEST_F(Magnetic_Atom_File, FourRecordImagesOfACentrosymmetricGroup) {
  const Records r = Write();
  ASSERT_EQ(r.size(), 6u + 16u);
  EXPECT_EQ(r[3], "JBTV   1");
  EXPECT_EQ(r[4], "VECK   1");
  EXPECT_EQ(r[5], "Vk_1   0.50000  0.00000  0.00000    MAG            ");
  struct Image {
    std::vector<double> xyz, moment;
    double phase;
  };
  // By hand: op 2 (-x,y+1/2,-z+1/2) gives (-0.1,0.7,0.2), one cell along a;
  // the moment -(2-fold along b) (1,2,3) = (1,-2,3).  Op 3 = -op 1 gives
  // (-0.1,-0.2,-0.3), one cell along each edge; op 4 = -op 2 gives
  // (0.1,0.3,0.8).
  const std::vector<Image> want = {{{0.1, 0.2, 0.3}, {1, 2, 3}, 0.1},
                                   {{0.9, 0.7, 0.2}, {1, -2, 3}, 0.1 + 0.5 + 0.25},
                                   {{0.9, 0.8, 0.7}, {1, 2, 3}, 0.1 + 0.5},
                                   {{0.1, 0.3, 0.8}, {1, -2, 3}, 0.1 + 0.25}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    const std::string& a = r[6 + 4 * k];
    EXPECT_EQ(a.substr(0, 18), "Fe1    MFE3  1  1 ") << k;
    Expect_Near(Fields(a, 19, 8, 5), {want[k].xyz[0], want[k].xyz[1], want[k].xyz[2], 0.4, 1.0}, 1e-5, "position");
    Expect_Near(Fields(a, 59, 8, 3), want[k].moment, 1e-3, "real part");
    EXPECT_EQ(r[7 + 4 * k], std::string(16, ' ') + "    1.00    2.00    3.00    4.00    5.00    6.00    7.00    8.00");
    // The imaginary part (0.5, 0, 0) is turned alike by all four.
    Expect_Near(Fields(r[8 + 4 * k], 1, 8, 6), {0.5, 0, 0, 0, 0, 0}, 1e-3, "imaginary part");
    EXPECT_NEAR(std::stod(r[8 + 4 * k].substr(48, 8)), want[k].phase, 1e-5) << k;
    EXPECT_EQ(r[9 + 4 * k], "    9.00   10.00   11.00   13.00   14.00   15.00   12.00");
  }
}

// Jdi -1: "ATOM" and "MK_P" records for vector 1, "MK_P" alone for vector
// 2; spherical moments (Jbt -1) as components along the edges; a
// coordinate at 0.999995 is written 0 and counts one cell less in the
// phase; Nvk given as -4 lists two vectors.
TEST_F(Magnetic_Atom_File, AtomAndMomentRecordsSphericalMomentsAndPairedVectors) {
  Set_Cell(1, 5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  Set_Operators(1, {"x,y,z"}, 1);
  st::Cen(1) = 1;
  st::Jbt(1) = -1;
  st::Jdi(1) = -1;
  st::Nvk(1) = 4;
  st::Nvk_Was_Negative(1) = 'Y';
  st::Kvec_Moment_Flag(2, 1) = 1;
  st::Kvec_Displacement_Flag(2, 1) = 1;
  st::Nat(1) = 2;
  st::xl(1, 1) = 0.999995f;
  Moment(1, 2.0f, 90.0f, 90.0f, 0.0f, 0.0f, 0.0f, 0.1f);  // 2 along b
  Atom(2, "Fe2", "MFE3", "", 0.25f, 0.5f, 0.75f);
  Moment(2, 1.0f, 0.0f, 0.0f);  // 1 along c
  st::Mag(2) = 0;
  st::Vek(2) = 2;
  st::N_t(2) = 1;
  const Records r = Write();
  ASSERT_EQ(r.size(), 5u + 2u + 3u);
  EXPECT_EQ(r[4], "VECK   2");
  EXPECT_EQ(r[6].substr(0, 35), "Vk_2   0.00000  0.00000  0.00000   ");
  EXPECT_EQ(r[6].substr(35), "DEP MAG         ");
  EXPECT_EQ(r[7], "ATOM Fe1      0.00000  0.20000  0.30000  0.40000  1.00000     MFE3");
  EXPECT_EQ(r[8].substr(0, 8), "MK_P   1");
  Expect_Near(Fields(r[8], 10, 9, 7), {0, 2, 0, 0, 0, 0, 0.1 - 0.5}, 1e-3, "first atom");
  EXPECT_EQ(r[9].substr(0, 8), "MK_P   2");
  Expect_Near(Fields(r[9], 10, 9, 7), {0, 0, 1, 0, 0, 0, 0}, 1e-3, "second atom");
}

// A helical phase with Irf 0: one operator, the vectors 0 and k, the
// "ATOM" record, the axial part of the moment along the cone axis and the
// moment parameters with the phase.
TEST_F(Magnetic_Atom_File, HelicalPhaseWithItsConeAxis) {
  Set_Cell(1, 5.0f, 6.0f, 7.0f, 90.0f, 90.0f, 90.0f);
  st::Jbt(1) = 5;
  st::Irf(1, 1) = 0;
  st::Kvec(3, 1, 1) = 0.2f;
  // M 3, cone angle 60, axis phi 0 theta 90 (along a).
  for (int s = 6; s <= 12; ++s) st::xl(s, 1) = 0.0f;
  st::xl(6, 1) = 3.0f;
  st::xl(7, 1) = 60.0f;
  st::xl(10, 1) = 90.0f;
  const Records r = Write();
  ASSERT_EQ(r.size(), 7u + 3u);
  EXPECT_EQ(r[4], "VECK   2");
  EXPECT_EQ(r[5], "Vk_1   0.00000  0.00000  0.00000");
  EXPECT_EQ(r[6], "Vk_2   0.50000  0.00000  0.20000");
  EXPECT_EQ(r[7], "ATOM Fe1      0.10000  0.20000  0.30000  0.40000  1.00000     MFE3");
  Expect_Near(Fields(r[8], 10, 9, 7), {1.5, 0, 0, 0, 0, 0, 0}, 1e-3, "axial part");
  Expect_Near(Fields(r[9], 10, 9, 7), {3, 60, 0, 0, 90, 0, 0}, 1e-3, "moment parameters");
  st::Irf(1, 1) = 1;
  const Records s = Write();
  ASSERT_EQ(s.size(), 6u + 2u);
  EXPECT_EQ(s[4], "VECK   1");
  EXPECT_EQ(s[7].substr(0, 8), "MK_P   1");
}

// Jbt 10 with Jdi 1 writes only the atoms that carry a moment.
TEST_F(Magnetic_Atom_File, CombinedPhaseKeepsTheMomentAtoms) {
  st::Jbt(1) = 10;
  st::Nat(1) = 2;
  st::N_t(1) = 0;
  Atom(2, "Mn1", "MMN2", "", 0.0f, 0.0f, 0.0f);
  st::N_t(2) = 3;
  st::Mag(2) = 1;
  st::Vek(2) = 1;
  const Records r = Write();
  // The atom at the origin: op 2 gives (0,1/2,1/2), the inversions repeat
  // both.
  ASSERT_EQ(r.size(), 6u + 8u);
  EXPECT_EQ(r[6].substr(0, 6), "Mn1   ");
  EXPECT_EQ(r[10].substr(0, 6), "Mn1   ");
}

}  // namespace
