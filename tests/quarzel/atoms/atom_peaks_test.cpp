// Atom lists merged with peaks.
#include <gtest/gtest.h>

#include <string>

#include "platform/ftext.h"
#include "quarzel/atoms/atom_peaks.h"
#include "quarzel/symmetry/symmetry_build.h"

namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;
namespace qs = quarzel::symmetry;
using plat::FArray;
using plat::FVec;
using V3 = FVec<float, 3>;

namespace {

// Both tests' distances rest on this setting: with 10 A edges at right angles, a fractional
// difference of 0.01 is 0.1 A, and P -1 adds just the image -x, -y, -z to each position.
struct Fixture {
  qc::Cell_Type cell;
  qs::Space_Group_Type g;
  Fixture() {
    qc::Set_Cell_Metrics(V3{{10, 10, 10}}, V3{{90, 90, 90}}, cell);
    qs::Set_SpaceGroup("P -1", g);
  }
};

// Records count from 1, so the labels run A1, A2 and so on. The occupancy of 0.5 equals no peak
// height, which lets a test see whether a merged record kept its atom's value.
qa::Atom_List_Type atoms_at(std::initializer_list<V3> xs) {
  qa::Atom_List_Type l;
  qa::Allocate_Atom_List(static_cast<int>(xs.size()), l);
  int i = 0;
  for (const V3& x : xs) {
    ++i;
    l.Atoms(i).Label = plat::fixed("A" + std::to_string(i), 20);
    l.Atoms(i).Chemical_Symbol = "Ti";
    l.Atoms(i).X = x;
    l.Atoms(i).Occupancy = 0.5f;
  }
  return l;
}

// Peaks as columns (x, y, z, height); the height of peak j is 10 j.
FArray<float, 2> peaks_at(std::initializer_list<V3> xs) {
  FArray<float, 2> p(4, static_cast<int>(xs.size()));
  int j = 0;
  for (const V3& x : xs) {
    ++j;
    for (int i = 1; i <= 3; ++i) p(i, j) = x(i);
    p(4, j) = 10.0f * j;
  }
  return p;
}

std::string label_of(const qa::Atom_List_Type& l, int i) { return std::string(plat::trimmed(l.Atoms(i).Label)); }

}  // namespace

TEST(AtomsAndPeaks, NoPeaksOrNoAtoms) {
  Fixture f;
  const auto atoms = atoms_at({{{0.1f, 0.2f, 0.3f}}, {{0.5f, 0.5f, 0.5f}}});
  qa::Atom_List_Type out;
  // The peak count 0 goes with an array of no columns; the atoms must come through with their
  // symbols untouched.
  qa::Combine_Atoms_And_Peaks(f.cell, atoms, 0, FArray<float, 2>(4, 0), f.g, out);
  ASSERT_EQ(out.N_Atoms, 2);
  EXPECT_EQ(label_of(out, 1), "A1");
  EXPECT_EQ(label_of(out, 2), "A2");
  EXPECT_EQ(out.Atoms(2).Chemical_Symbol, "Ti");

  qa::Atom_List_Type none;
  const auto peaks = peaks_at({{{0.1f, 0.2f, 0.3f}}, {{0.5f, 0.0f, 0.5f}}, {{1.5f, 0.0f, 0.0f}}});
  // The atom list here was never allocated, and out still holds the two atoms of the first call,
  // so a count of 3 also shows that the old contents are replaced.
  qa::Combine_Atoms_And_Peaks(f.cell, none, 3, peaks, f.g, out);
  ASSERT_EQ(out.N_Atoms, 3);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(label_of(out, j), "Pk_" + std::to_string(j));
    EXPECT_EQ(out.Atoms(j).Chemical_Symbol, "**");
    // A peak turned into a record carries its height in Occupancy.
    EXPECT_EQ(out.Atoms(j).Occupancy, 10.0f * j);
    EXPECT_TRUE(out.Atoms(j).Active);
  }
  EXPECT_EQ(out.Atoms(3).X(1), 1.5f);  // the position as given
  // P -1: a general position has 2 copies, an inversion centre 1.
  EXPECT_EQ(out.Atoms(1).Multiplicity, 2);
  // Inversion takes (0.5, 0, 0.5) to (-0.5, 0, -0.5), a whole cell away along x and z, hence one
  // position. For peak 3, 1.5 and -1.5 differ by 3 cells.
  EXPECT_EQ(out.Atoms(2).Multiplicity, 1);
  EXPECT_EQ(out.Atoms(3).Multiplicity, 1);
}

TEST(AtomsAndPeaks, MarkedAtomsComeFirstAndUnusedPeaksAreNamedByPlace) {
  Fixture f;
  // Atom 2 lies 0.2 A from the inversion image of peak 3; atom 1 is 0.1 A
  // from peak 2 and 0.15 A from peak 5, so it records 5 and peak 2 stays.
  const auto atoms = atoms_at({{{0.3f, 0.3f, 0.3f}}, {{0.1f, 0.1f, 0.1f}}, {{0.6f, 0.6f, 0.1f}}});
  const auto peaks = peaks_at({{{0.8f, 0.1f, 0.5f}}, {{0.31f, 0.3f, 0.3f}}, {{-0.12f, -0.1f, -0.1f}},
                               {{0.5f, 0.9f, 0.2f}}, {{0.3f, 0.285f, 0.3f}}});
  qa::Atom_List_Type out;
  qa::Combine_Atoms_And_Peaks(f.cell, atoms, 5, peaks, f.g, out);
  // Five peaks less the two recorded by atoms, 3 and 5, leave three to append.
  ASSERT_EQ(out.N_Atoms, 3 + 3);
  EXPECT_EQ(label_of(out, 1), "A1");
  // The symbol is overwritten by the peak number, right-justified in two characters, while the
  // label stays. The closest peak does not win: peak 2 at 0.1 A loses to peak 5 at 0.15 A.
  EXPECT_EQ(out.Atoms(1).Chemical_Symbol, " 5");
  EXPECT_EQ(label_of(out, 2), "A2");
  EXPECT_EQ(out.Atoms(2).Chemical_Symbol, " 3");
  EXPECT_EQ(out.Atoms(2).Occupancy, 0.5f);
  EXPECT_EQ(label_of(out, 3), "A3");
  EXPECT_EQ(out.Atoms(3).Chemical_Symbol, "Ti");
  // Peaks 1, 2 and 4 follow as records 4, 5 and 6.
  EXPECT_EQ(label_of(out, 4), "Pk_4");
  // The label gives the place in the output, so the height is what identifies the source: 10 is
  // peak 1, although the record is called Pk_4.
  EXPECT_EQ(out.Atoms(4).Occupancy, 10.0f);
  EXPECT_EQ(label_of(out, 5), "Pk_5");
  EXPECT_EQ(out.Atoms(5).Occupancy, 20.0f);
  EXPECT_EQ(label_of(out, 6), "Pk_6");
  EXPECT_EQ(out.Atoms(6).Occupancy, 40.0f);
}

TEST(AtomsAndPeaks, NeighboursAcrossACellFaceMatch) {
  Fixture f;
  // 0.001 and 0.999 are 0.02 A apart through the cell face.
  const auto atoms = atoms_at({{{0.001f, 0.4f, 0.3f}}, {{0.3f, 0.3f, 0.3f}}});
  const auto peaks = peaks_at({{{0.999f, 0.4f, 0.3f}}, {{0.3f, 0.3f, 0.3f}}});
  qa::Atom_List_Type out;
  qa::Combine_Atoms_And_Peaks(f.cell, atoms, 2, peaks, f.g, out);
  // Both peaks are taken up by atoms and nothing is appended. Without the reduction by whole cells
  // the first pair would be 9.98 A apart and peak 1 would become a third record.
  ASSERT_EQ(out.N_Atoms, 2);
  EXPECT_EQ(out.Atoms(1).Chemical_Symbol, " 1");
  EXPECT_EQ(out.Atoms(2).Chemical_Symbol, " 2");
}
