// Atom and magnetic-atom records: defaults, list allocation, release, copy
// and the equivalent isotropic U of a list.
#include <gtest/gtest.h>

#include "quarzel/atoms/atom_types.h"

namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
using plat::FVec;

TEST(AtomRecords, DefaultsOfBothKinds) {
  qa::Atom_List_Type list;
  // Starting from 7 shows that the call itself writes the status.
  int status = 7;
  qa::Allocate_Atom_List(2, list, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(list.N_Atoms, 2);
  ASSERT_EQ(list.Atoms.extent(), 2);
  const qa::Atom_Type& a = list.Atoms(2);
  // Text fields have a fixed width and are padded with blanks, so a comparison has to include the
  // padding.
  EXPECT_EQ(a.Label, std::string(20, ' '));
  EXPECT_EQ(a.Wyckoff_Letter, ".");
  EXPECT_TRUE(a.Active);
  EXPECT_EQ(a.Multiplicity, 0);
  EXPECT_EQ(a.Occupancy, 0.0f);
  EXPECT_EQ(a.Thermal_Kind, "isotr");
  EXPECT_EQ(a.Aniso_Kind, "none");
  EXPECT_EQ(a.Info, "None" + std::string(36, ' '));

  qa::Magnetic_Atom_List_Type mag;
  // With no strength passed, the list counts as having no field, yet strength and direction still
  // get defined values, the direction along z.
  qa::Make_Magnetic_Atom_List(3, mag);
  ASSERT_EQ(mag.N_Atoms, 3);
  EXPECT_FALSE(mag.Field_Applied);
  EXPECT_EQ(mag.Field_Strength, 0.0f);
  EXPECT_EQ(mag.Field_Direction, (FVec<float, 3>{{0, 0, 1}}));
  const qa::Magnetic_Atom_Type& m = mag.Atoms(3);
  EXPECT_EQ(m.Label, std::string(10, ' '));
  EXPECT_EQ(m.Multiplicity, 1);
  EXPECT_EQ(m.Info, std::string(40, ' '));
  EXPECT_EQ(m.Chi_Kind, "none ");

  // A strength of zero still means an applied field.
  qa::Make_Magnetic_Atom_List(1, mag, 0.0f, FVec<float, 3>{{1, 0, 0}});
  EXPECT_TRUE(mag.Field_Applied);
  EXPECT_EQ(mag.Field_Direction, (FVec<float, 3>{{1, 0, 0}}));

  // The magnetic initialiser leaves Further_Code and Further_Param alone.
  qa::Magnetic_Atom_Type r;
  // Values unlike the defaults go in first, so that the checks below can separate the fields the
  // initialiser resets from those it leaves.
  r.Further_Code(3) = 2.5f;
  r.Further_Param(4) = 9;
  r.Multiplicity = 8;
  r.Fourier_Re(2, 5) = 1.0f;
  qa::Init_Magnetic_Atom_Record(r);
  EXPECT_EQ(r.Further_Code(3), 2.5f);
  EXPECT_EQ(r.Further_Param(4), 9);
  EXPECT_EQ(r.Multiplicity, 1);
  EXPECT_EQ(r.Fourier_Re(2, 5), 0.0f);
}

TEST(AtomRecords, AllocationSizesAndRelease) {
  struct Case {
    int n, count, records;
  };
  // A negative size is kept as the count, -3, while the array is allocated with no records. Loops
  // from 1 to N_Atoms then do nothing, but the count is no measure of the storage.
  for (const Case c : {Case{0, 0, 0}, Case{-3, -3, 0}, Case{4, 4, 4}}) {
    qa::Atom_List_Type list;
    int status = 1;
    qa::Allocate_Atom_List(c.n, list, &status);
    EXPECT_EQ(status, 0) << c.n;
    EXPECT_EQ(list.N_Atoms, c.count) << c.n;
    EXPECT_TRUE(list.Atoms.allocated()) << c.n;
    EXPECT_EQ(list.Atoms.extent(), c.records) << c.n;
  }

  // A new allocation discards the old atoms.
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  list.Atoms(1).Occupancy = 0.5f;
  qa::Allocate_Atom_List(1, list);
  EXPECT_EQ(list.Atoms(1).Occupancy, 0.0f);

  // A released list is empty: no array and no count that could be read.
  qa::Free_Atom_List(list);
  EXPECT_EQ(list.N_Atoms, 0);
  EXPECT_FALSE(list.Atoms.allocated());
  // A second release finds nothing allocated and must leave the same empty state.
  qa::Free_Atom_List(list);
  EXPECT_EQ(list.N_Atoms, 0);

  qa::Magnetic_Atom_List_Type mag;
  qa::Make_Magnetic_Atom_List(2, mag, 1.5f);
  qa::Free_Magnetic_Atom_List(mag);
  EXPECT_EQ(mag.N_Atoms, 0);
  EXPECT_FALSE(mag.Atoms.allocated());
  // Release drops the atoms but not the field settings.
  EXPECT_EQ(mag.Field_Strength, 1.5f);
}

TEST(AtomRecords, CopyTakesTheCountedRecordsOnly) {
  qa::Atom_List_Type src;
  qa::Allocate_Atom_List(5, src);
  // The array keeps 5 records while the count says 2. The copy follows the count, and the
  // destination shrinks from 7 records to 2.
  src.N_Atoms = 2;
  // Replacing two characters of a default label keeps its full width of 20.
  src.Atoms(1).Label = qa::Atom_Type{}.Label.replace(0, 2, "O1");
  src.Atoms(2).X(3) = 0.25f;
  src.Atoms(2).Further_Param(25) = 4;
  qa::Atom_List_Type dst;
  qa::Allocate_Atom_List(7, dst);
  qa::Copy_Atom_List(src, dst);
  ASSERT_EQ(dst.N_Atoms, 2);
  EXPECT_EQ(dst.Atoms.extent(), 2);
  EXPECT_EQ(dst.Atoms(1).Label.substr(0, 3), "O1 ");
  EXPECT_EQ(dst.Atoms(2).X(3), 0.25f);
  EXPECT_EQ(dst.Atoms(2).Further_Param(25), 4);
}

TEST(AtomRecords, UeqTakesTheValuesAsUWhateverTheirKind) {
  qc::Cell_Type cell;
  qc::Set_Cell_Metrics(FVec<float, 3>{{10, 10, 10}}, FVec<float, 3>{{90, 90, 90}}, cell);
  // Monoclinic: Ueq = [U11 + U22 + U33 + 2 U13 cos(beta)] / 3 in these axes.
  qc::Cell_Type mono;
  qc::Set_Cell_Metrics(FVec<float, 3>{{5, 6, 7}}, FVec<float, 3>{{90, 120, 90}}, mono);
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  list.Atoms(1).U = FVec<float, 6>{{0.01f, 0.02f, 0.03f, 0.005f, 0.0f, 0.0f}};
  // The kind is set to show that it is ignored: the result stays (0.01 + 0.02 + 0.03) / 3 = 0.02.
  // The fourth component, 0.005, adds nothing because the axes are at right angles.
  list.Atoms(1).Aniso_Kind = "beta";
  list.Atoms(2).U = FVec<float, 6>{{0.01f, 0.02f, 0.03f, 0.0f, 0.004f, 0.0f}};
  qa::Set_Atom_List_Ueq(cell, list);
  EXPECT_NEAR(list.Atoms(1).Ueq, 0.02f, 1e-7);
  qa::Set_Atom_List_Ueq(mono, list);
  // a a* = 1 / sin(beta) for a and c; cos(beta) = -1/2.
  const double s2 = 1.0 / 0.75;
  // In numbers: s2 = 1.3333, so the sum is 0.013333 + 0.02 + 0.04 - 0.005333 = 0.068, and Ueq is
  // about 0.022667.
  EXPECT_NEAR(list.Atoms(2).Ueq, (0.01 * s2 + 0.02 + 0.03 * s2 + 2 * 0.004 * s2 * -0.5) / 3, 1e-6);
}
