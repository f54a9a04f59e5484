// The cell atom list: sizes from the distance limit, a second allocation,
// the copies to and from an atom list, and the label pair codes.
#include <gtest/gtest.h>

#include "quarzel/atoms/atom_cell_list.h"

namespace qa = quarzel::atoms;

// Each case gives a, b and the distance limit, then the atom count n and neighbour count m they
// must lead to. The cases fit n = a * b and m as the larger of n and the sphere count worked out
// below: 4, 4, 3.0 gives 16 and max(15, 16) = 16, while 2, 3, 4.0 gives 6 and 36.
TEST(CellAtomList, SizesFromTheDistanceLimit) {
  struct Case {
    int a, b;
    float d_max;
    int n, m;
  };
  // nint(0.74048 (3/1.1)^3) = nint(15.02) = 15 < 16; (4/1.1)^3 gives 35.6 -> 36.
  for (const Case c : {Case{4, 4, 3.0f, 16, 16}, Case{2, 3, 4.0f, 6, 36}, Case{1, 1, 3.0f, 1, 15}}) {
    // A fresh list for each case: an allocated list keeps its larger arrays, so reusing it would
    // leave 16 labels where the second case expects 6.
    qa::Cell_Atom_List_Type list;
    list.N_Distinct = -1;
    qa::Allocate_Cell_Atom_List(c.a, c.b, c.d_max, list);
    EXPECT_EQ(list.N_Atoms, c.n);
    EXPECT_EQ(list.Labels.extent(), c.n);
    // Indices start at 1, so element n is the last label.
    EXPECT_EQ(list.Labels(c.n), std::string(20, ' '));
    EXPECT_EQ(list.Positions.extent(1), 3);
    EXPECT_EQ(list.Positions.extent(2), c.n);
    EXPECT_EQ(list.Free_Values.extent(1), 10);
    EXPECT_EQ(list.Neighbours.extent(1), c.m);
    EXPECT_EQ(list.Neighbours.extent(2), c.n);
    EXPECT_EQ(list.Translations.extent(1), 3);
    EXPECT_EQ(list.Translations.extent(2), c.m);
    // The flat arrays hold one entry for each neighbour of each atom, for example 36 * 6 = 216 in
    // the second case.
    EXPECT_EQ(list.Distinct_Distances.extent(), c.m * c.n);
    EXPECT_EQ(list.Pair_Codes.extent(), c.m * c.n);
    EXPECT_EQ(list.N_Distinct, -1);  // left to P1_dist
  }
}

TEST(CellAtomList, SecondAllocationNeverCountsBeyondItsStorage) {
  qa::Cell_Atom_List_Type list;
  qa::Allocate_Cell_Atom_List(2, 2, 3.0f, list);  // n 4, m 15
  // The last label that four atoms allow; the larger allocation must blank it again.
  list.Labels(4) = "Fe1_4" + std::string(15, ' ');
  list.Distances(15, 4) = 2.5f;
  // Larger: the arrays grow to the new sizes, so every counted atom has room.
  qa::Allocate_Cell_Atom_List(3, 3, 3.0f, list);  // n 9, m 15
  EXPECT_EQ(list.N_Atoms, 9);
  EXPECT_GE(list.Labels.extent(), 9);
  EXPECT_GE(list.Positions.extent(2), 9);
  EXPECT_GE(list.Charges.extent(), 9);
  EXPECT_GE(list.Coordination.extent(), 9);
  EXPECT_GE(list.Translations.extent(3), 9);
  // 15 neighbours for each of 9 atoms make 135.
  EXPECT_GE(list.Pair_Codes.extent(), 135);
  EXPECT_EQ(list.Labels(4), std::string(20, ' '));
  // Smaller: the arrays keep their larger size and are cleared.
  list.Distances(15, 9) = 1.0f;
  qa::Allocate_Cell_Atom_List(1, 2, 1.0f, list);
  EXPECT_EQ(list.N_Atoms, 2);
  EXPECT_EQ(list.Labels.extent(), 9);
  // Element (15, 9) lies outside the two atoms now counted, so clearing has to cover the whole
  // kept storage.
  EXPECT_EQ(list.Distances(15, 9), 0.0f);

  qa::Free_Cell_Atom_List(list);
  EXPECT_FALSE(list.Labels.allocated());
  EXPECT_FALSE(list.Pair_Codes.allocated());
  // The count falls with the storage, so no loop over N_Atoms can reach freed arrays.
  EXPECT_EQ(list.N_Atoms, 0);
}

TEST(CellAtomList, CopiesToAndFromAnAtomList) {
  qa::Cell_Atom_List_Type cl;
  qa::Allocate_Cell_Atom_List(1, 2, 2.0f, cl);
  cl.Labels(2) = "Mn3_2" + std::string(15, ' ');
  cl.Positions(3, 2) = 0.75f;
  cl.Free_Values(10, 2) = 3.5f;
  cl.Charges(2) = 2.0f;
  cl.Moments(2) = 4.5f;
  qa::Atom_List_Type atoms;
  // Room for three atoms against two in the cell list: the copy must bring the count down to 2.
  qa::Allocate_Atom_List(3, atoms);
  qa::Atom_Type& t = atoms.Atoms(2);
  // The cell list holds ten free values per atom, so the eleventh has no source and must survive
  // the copy.
  t.Further(11) = 9.0f;
  t.U(1) = 0.02f;
  // Biso and Occupancy start away from 0 and 1, the values the copy has to set.
  t.Biso = 1.5f;
  t.Occupancy = 0.25f;
  t.Info = "kept" + std::string(36, ' ');
  qa::Cell_Atom_List_To_Atom_List(cl, atoms);
  EXPECT_EQ(atoms.N_Atoms, 2);
  EXPECT_EQ(t.Label.substr(0, 6), "Mn3_2 ");
  EXPECT_EQ(t.Chemical_Symbol, "Mn");
  EXPECT_EQ(t.X(3), 0.75f);
  EXPECT_EQ(t.Further(10), 3.5f);
  EXPECT_EQ(t.Further(11), 9.0f);
  EXPECT_EQ(t.U(1), 0.02f);
  EXPECT_EQ(t.Biso, 0.0f);
  EXPECT_EQ(t.Occupancy, 1.0f);
  EXPECT_EQ(t.Multiplicity, 1);
  EXPECT_EQ(t.Charge, 2.0f);
  EXPECT_EQ(t.Moment, 4.5f);
  EXPECT_EQ(t.Info.substr(0, 4), "kept");

  // Back: labels, positions and free values only.
  t.X(1) = 0.125f;
  t.Charge = -1.0f;
  t.Further(1) = 7.0f;
  qa::Cell_Atom_List_To_Atom_List(cl, atoms);  // keeps count 2
  // Set again because the copy just made overwrote them from the cell list.
  atoms.Atoms(2).X(1) = 0.125f;
  atoms.Atoms(2).Charge = -1.0f;
  atoms.Atoms(2).Further(1) = 7.0f;
  qa::Atom_List_To_Cell_Atom_List(atoms, cl);
  EXPECT_EQ(cl.Positions(1, 2), 0.125f);
  EXPECT_EQ(cl.Free_Values(1, 2), 7.0f);
  EXPECT_EQ(cl.Charges(2), 2.0f);
}

TEST(CellAtomList, LabelPairCodes) {
  struct Join {
    const char *l1, *l2, *code;
  };
  // Join_Label_Parts cuts each label at its underscore, then to four characters padded with
  // blanks: Oxygen_1 gives "Oxyg", and _5 gives four blanks.
  for (const Join j : {Join{"O1_2", "Fe_3", "O1  Fe  "}, Join{"O1", "Fe_3", "O1  Fe  "},
                       Join{"Oxygen_1", "Fe_3", "OxygFe  "}, Join{"_5", "Cu12345", "    Cu12"},
                       Join{"O12345_1", "Fe", "O123Fe  "}})
    EXPECT_EQ(qa::Join_Label_Parts(j.l1, j.l2), j.code) << j.l1 << " " << j.l2;

  struct Same {
    const char *l1, *l2, *code;
    bool same;
  };
  // The two roots may stand in either order, and a shorter root is enough: O fits O1, and an empty
  // root fits Zr. O1 without an underscore does not match, although the join accepts it.
  for (const Same s : {Same{"O1_2", "Fe_1", "O1  Fe  ", true}, Same{"O1_2", "Fe_1", "Fe  O1  ", true},
                       Same{"O_2", "Fe_1", "O1  Fe  ", true}, Same{"O1", "Fe_1", "O1  Fe  ", false},
                       Same{"O1_2", "Fe_1", "O2  Fe  ", false}, Same{"O1_2", "Fe_1", "O1  Mn  ", false},
                       Same{"_2", "Fe_1", "Zr  Fe  ", true}, Same{"Oxygen_1", "Fe_3", "OxygFe  ", true}})
    EXPECT_EQ(qa::Same_Label_Root(s.l1, s.l2, s.code), s.same) << s.l1 << " " << s.l2 << " " << s.code;
}
