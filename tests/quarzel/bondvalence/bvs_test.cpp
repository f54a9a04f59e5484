// Ion tables, bond-valence species, pair parameters, bond-valence sums with
// their summary file, and the instability sums.  Expected values are worked
// by hand from the tabulated parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/bondvalence/bv_ion_tables.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/formats/geometry_coordination.h"

namespace bt = quarzel::bv_tables;
namespace bv = quarzel::bond_valence;
namespace geo = quarzel::geometry;
using quarzel::atoms::Atom_Type;

namespace {

// One atom of a test configuration. The charge, once rounded, gives the species label together
// with the symbol, so 2.6 on "fe" still makes FE+3. The multiplicity and occupancy enter only the
// normalised occupancies and the number of atoms in the cell.
struct AtomSpec {
  const char* label;
  const char* symbol;
  float charge;
  int mult;
  float occ;
};

// Builds a configuration with as many atoms as specs and fills in their fields, but derives
// nothing. Species, radii, normalised occupancies and pair parameters are unset on return, so a
// test calls Set_BVS_Species next and then Set_BVS_Pair_Table, whose tables are indexed by species
// number.
bv::BVS_Configuration_Type make_config(const std::vector<AtomSpec>& specs) {
  quarzel::atoms::Atom_List_Type list;
  quarzel::atoms::Allocate_Atom_List(static_cast<int>(specs.size()), list);
  bv::BVS_Configuration_Type a;
  bv::Make_BVS_Configuration(list, a);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    Atom_Type& at = a.Atom(static_cast<long>(i + 1));
    // Labels have a fixed width of 20, and that padding shows in the messages expected by
    // ChargeErrors, where the blanks after "Xx" belong to the label.
    at.Label = plat::fixed(specs[i].label, 20);
    at.Chemical_Symbol = plat::fixed(specs[i].symbol, 2);
    at.Charge = specs[i].charge;
    at.Multiplicity = specs[i].mult;
    at.Occupancy = specs[i].occ;
  }
  return a;
}

// Neighbour lists: per atom a list of (neighbour atom, distance, sigma).
struct Nb {
  // Number of the neighbour atom, counted from 1 as in Atom(), not the position in the vector.
  int k;
  float d, sd;
};
// Stands in for the distance search by writing the global Coordination_Arrays directly. The lists
// must follow the atom order of the configuration. Nothing ties them to one configuration object:
// the last call decides what the next sum reads. The lists need not be symmetric, so a bond can be
// given to one atom and withheld from the other.
void set_coordination(const std::vector<std::vector<Nb>>& nbs) {
  geo::Coordination_Type& c = geo::Coordination_Arrays;
  const long n = static_cast<long>(nbs.size());
  // Starts at 1 so that the arrays have a row even when no atom has a neighbour.
  long room = 1;
  for (const auto& v : nbs) room = std::max<long>(room, static_cast<long>(v.size()));
  c.Natoms = static_cast<int>(n);
  c.Max_Coor = static_cast<int>(room);
  // Emptied before the resize so that no neighbour of an earlier call is carried over.
  c.Coord_Num.clear();
  c.N_Cooatm.clear();
  c.Dist.clear();
  c.S_Dist.clear();
  c.Coord_Num.resize(n);
  // The first index is the neighbour and the second the atom. An atom with fewer neighbours than
  // room leaves the end of its column unfilled, and only Coord_Num tells where its list stops.
  c.N_Cooatm.resize(room, n);
  c.Dist.resize(room, n);
  c.S_Dist.resize(room, n);
  for (long i = 1; i <= n; ++i) {
    const auto& v = nbs[static_cast<std::size_t>(i - 1)];
    c.Coord_Num(i) = static_cast<int>(v.size());
    for (long j = 1; j <= static_cast<long>(v.size()); ++j) {
      c.N_Cooatm(j, i) = v[static_cast<std::size_t>(j - 1)].k;
      c.Dist(j, i) = v[static_cast<std::size_t>(j - 1)].d;
      c.S_Dist(j, i) = v[static_cast<std::size_t>(j - 1)].sd;
    }
  }
}

// A file that cannot be opened gives an empty vector, so the size assertion that follows in the
// tests fails before any record is indexed.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

// Returns the status of the open, 0 on success. Replace discards a listing left under the same
// name by an earlier run. The caller must close the unit before it reads the file back, or
// buffered records may be absent.
int open_listing(int unit, const std::string& path) {
  plat::io::OpenSpec spec;
  spec.file = path;
  spec.status = plat::io::Status::Replace;
  spec.action = plat::io::Action::Write;
  return plat::io::open(unit, spec);
}

// Gives each test its own directory, named by the random seed and the test name. The name can
// recur in a later run, which is harmless because create_directories accepts a directory that
// exists. The caller removes it at its end; a failed ASSERT returns before that and leaves the
// files for inspection.
std::string temp_dir() {
  auto p = std::filesystem::temp_directory_path() /
           ("bvs_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace

// ---- ion tables -------------------------------------------------------------

TEST(BvIonTables, RadiusOfSpeciesAndRows) {
  bt::Fill_BV_Table_1();
  // The two spellings of O-2 show that a trailing blank in the label does not matter. AR-0 and
  // DU-1 are rows of the table, as checked below, and still give 1.0, the same value that an
  // unfilled table gives.
  struct Case {
    const char* label;
    float radius;
  } cases[] = {{"FE+3", 1.26f}, {"O-2 ", 1.33f}, {"O-2", 1.33f}, {"AR-0", 1.0f}, {"XX+9", 1.0f},
               {"DU-1", 1.0f}};
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a lookup that leaves its argument alone is
    // caught.
    float r = -1.0f;
    bt::Radius_Of_Species(c.label, r);
    EXPECT_FLOAT_EQ(r, c.radius) << c.label;
  }
  // "O-2 " is row 12; "OX-2" (row 13) carries the same values.
  EXPECT_EQ(bt::Ion_Data_Table(12).Symb, "O-2 ");
  EXPECT_EQ(bt::Ion_Data_Table(13).Symb, "OX-2");
  EXPECT_FLOAT_EQ(bt::Ion_Data_Table(13).Radius, bt::Ion_Data_Table(12).Radius);
  EXPECT_FLOAT_EQ(bt::Ion_Data_Table(13).Softness, 0.14752f);
  // Element columns, atomic numbers and masses of a few rows.
  struct Row {
    int row;
    const char* symb;
    int z, oxid, ref_oxid, nq, group, block;
    float mass;
  } rows[] = {
      {1, "H+1 ", 1, 1, 1, 1, 1, 0, 1.0079f},      {3, "D+1 ", 1, 1, 1, 1, 1, 0, 2.0141f},
      {51, "FE+3", 26, 3, 3, 4, 8, 2, 55.847f},    {29, "AR-0", 18, 0, 0, 3, 8, 1, 0.0f},
      {126, "CE+4", 58, 4, 4, 6, 0, 3, 0.0f},      {182, "NH+1", -1, 1, 1, 4, 1, 0, 18.04f},
      {183, "DU-1", -1, -1, -1, 1, 1, 0, 1.0079f},
  };
  for (const Row& r : rows) {
    const bt::Ion_Data_Type& t = bt::Ion_Data_Table(r.row);
    EXPECT_EQ(t.Symb, r.symb);
    EXPECT_EQ(t.Z, r.z) << r.symb;
    EXPECT_EQ(t.Oxid, r.oxid) << r.symb;
    EXPECT_EQ(t.Ref_Oxid, r.ref_oxid) << r.symb;
    EXPECT_EQ(t.N_Quantum, r.nq) << r.symb;
    EXPECT_EQ(t.Group, r.group) << r.symb;
    EXPECT_EQ(t.Block, r.block) << r.symb;
    if (r.mass > 0.0f) {
      EXPECT_NEAR(t.Mass, r.mass, 2e-3) << r.symb;
    }
  }
  EXPECT_GT(bt::Ion_Data_Table(29).Mass, 39.9f);  // argon
  // A second fill keeps the contents; a release empties, a second is harmless.
  const float soft = bt::Ion_Data_Table(51).Softness;
  bt::Fill_BV_Table_1();
  // The extent is checked after the second fill because a fill that appended its rows would leave
  // the old softness right but give 366 rows.
  EXPECT_EQ(bt::Ion_Data_Table.extent(), 183);
  EXPECT_FLOAT_EQ(bt::Ion_Data_Table(51).Softness, soft);
  bt::Free_BV_Table_1();
  bt::Free_BV_Table_1();
  EXPECT_FALSE(bt::Ion_Data_Table.allocated());
  // Set to 0.0 so that the 1.0 expected below must have been written by the lookup itself.
  float r = 0.0f;
  bt::Radius_Of_Species("FE+3", r);  // unfilled table: no row
  EXPECT_FLOAT_EQ(r, 1.0f);
}

TEST(BvIonTables, IonParameterTableAndAnionLists) {
  bt::Set_Ion_Parameter_Table();
  ASSERT_EQ(bt::Ion_Parameter_Table.extent(), 132);
  // This reference points into the table, so it may be used only up to the release further down.
  const bt::Ion_Parameter_Type& li = bt::Ion_Parameter_Table(2);
  // Labels here are written five characters wide, against four in Ion_Data_Table; NH4+1 in row 9
  // takes up all five.
  EXPECT_EQ(li.Symb, "LI+1 ");
  EXPECT_FLOAT_EQ(li.Nc, 5.021f);
  EXPECT_FLOAT_EQ(li.R0, 1.17096f);
  EXPECT_FLOAT_EQ(li.R_Cutoff, 5.5f);
  EXPECT_FLOAT_EQ(li.D0, 0.98816f);
  EXPECT_FLOAT_EQ(li.R_Min, 1.94001f);
  EXPECT_FLOAT_EQ(li.Alpha, 1.93798f);
  EXPECT_EQ(li.Ref, 33);
  EXPECT_EQ(bt::Ion_Parameter_Table(9).Symb, "NH4+1");
  EXPECT_EQ(bt::Ion_Parameter_Table(132).Symb, "W+6  ");
  EXPECT_FLOAT_EQ(bt::Ion_Parameter_Table(132).Alpha, 2.49377f);
  bt::Free_BV_Table_2();
  bt::Free_BV_Table_2();
  EXPECT_FALSE(bt::Ion_Parameter_Table.allocated());
  // One list under two names.
  EXPECT_EQ(&bt::BV_Anion_Labels, &bt::BV_Anion_List);
  // Addresses are compared, not contents, so two equal copies would fail.
  EXPECT_EQ(&bt::BV_Reference_Texts, &bt::BV_References);
  // The first two radii come back in the species test below: 1.40 for O-2 and 1.19 for F-1. They
  // are not the radii of Ion_Data_Table, which gives 1.33 for O-2.
  EXPECT_FLOAT_EQ(bt::BV_Anion_Radius(1), 1.40f);
  EXPECT_FLOAT_EQ(bt::BV_Anion_Radius(2), 1.19f);
  EXPECT_FLOAT_EQ(bt::BV_Anion_Radius(14), 1.80f);
}

// ---- species ------------------------------------------------------------------

TEST(BvsSpecies, LabelsSortingAndRadii) {
  // The error flag and message are shared by the whole namespace and outlive a test, so they are
  // cleared to keep an old failure from being taken for one of this test.
  bv::Clear_BVS_Error();
  auto a = make_config({{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f},
                        {"Fe2", "fe", 2.6f, 1, 1.0f}, {"F1", "F", -0.5f, 1, 1.0f}});
  bv::Set_BVS_Species(a);
  ASSERT_FALSE(bv::Error_Flag) << bv::Error_Message;
  // Fe1 and Fe2 fall into one species, since 3.0 and 2.6 both round to +3 and the case of the
  // symbol is ignored. Four atoms thus give one cation and two anions.
  EXPECT_EQ(a.N_Cations, 1);
  EXPECT_EQ(a.N_Anions, 2);
  ASSERT_EQ(a.N_Species, 3);
  // Cations come first and anions after them, each group in alphabetical order. This is why F-1 is
  // species 2 although the O atom stands earlier in the list. Code that walks the cation-anion
  // pairs relies on this split at N_Cations.
  EXPECT_EQ(a.Species(1), "FE+3");
  EXPECT_EQ(a.Species(2), "F-1 ");  // -0.5 rounds to -1
  EXPECT_EQ(a.Species(3), "O-2 ");
  EXPECT_FLOAT_EQ(a.Radius(2), 1.19f);
  EXPECT_FLOAT_EQ(a.Radius(3), 1.40f);
  // Species number of each atom in list order: O1 is species 3 and F1 species 2, so the sorting
  // must also renumber the atoms.
  const int idx[] = {1, 3, 1, 2};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.Atom(i).Index(bv::SPECIES_SLOT), idx[i - 1]) << i;

  auto b = make_config({{"Zn", "Zn", 2.0f, 1, 1.0f}, {"Al", "AL", 3.0f, 1, 1.0f},
                        {"Cu", "Cu", 2.0f, 1, 1.0f}, {"O", "O", -2.0f, 1, 1.0f}});
  // The tolerance is a percentage and is stored as given. The empty second argument leaves out the
  // general multiplicity, so the occupancies stay as they are.
  bv::Set_BVS_Species(b, std::nullopt, 30.0f);
  ASSERT_FALSE(bv::Error_Flag);
  EXPECT_FLOAT_EQ(b.Tol, 30.0f);
  EXPECT_EQ(b.Species(1), "AL+3");
  EXPECT_EQ(b.Species(2), "CU+2");
  EXPECT_EQ(b.Species(3), "ZN+2");
  EXPECT_EQ(b.Species(4), "O-2 ");
  // A cation charge that the element table lists no radius for gets 0.8.
  auto c = make_config({{"Fe9", "Fe", 7.0f, 1, 1.0f}, {"O", "O", -2.0f, 1, 1.0f}});
  bv::Set_BVS_Species(c);
  EXPECT_FLOAT_EQ(c.Radius(1), 0.8f);
}

// Charges are rounded before they are judged: 0.4 becomes 0 and counts as no charge, whereas the
// -0.5 of the test above becomes -1 and is accepted.
TEST(BvsSpecies, ChargeErrors) {
  bv::Clear_BVS_Error();
  auto a = make_config({{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"Xx", "O", 0.4f, 1, 1.0f}});
  bv::Set_BVS_Species(a);
  ASSERT_TRUE(bv::Error_Flag);
  // Error_Message has a fixed length of 150, so the expected text is padded to the same length.
  EXPECT_EQ(bv::Error_Message, plat::fixed(" The Atom Xx                  has not charge", 150));
  // A charge that no species label can hold leaves the atom without species.
  bv::Clear_BVS_Error();
  auto b = make_config({{"U1", "U", 12.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
  bv::Set_BVS_Species(b);
  ASSERT_TRUE(bv::Error_Flag);
  EXPECT_EQ(bv::Error_Message,
            plat::fixed(" The Atom U1                  has no bond-valence species", 150));
  // The atom without a species does not use up a number; O-2 is the single species left.
  EXPECT_EQ(b.N_Species, 1);
}

TEST(BvsSpecies, NormalisedOccupancies) {
  bv::Clear_BVS_Error();
  auto a = make_config({{"A", "Fe", 3.0f, 4, 0.5f}, {"B", "O", -2.0f, 8, 0.5f}});
  a.Atom(1).Occupancy_Sigma = 0.01f;
  bv::Set_BVS_Species(a, 8);
  // The normalised occupancy is the occupancy times the general multiplicity over that of the
  // site: 0.5 x 8 / 4 = 1.0 for atom 1 and 0.5 x 8 / 8 = 0.5 for atom 2. The deviation in slot 2
  // scales alike, 0.01 x 8 / 4 = 0.02.
  EXPECT_FLOAT_EQ(a.Atom(1).Further(1), 1.0f);
  EXPECT_FLOAT_EQ(a.Atom(2).Further(1), 0.5f);
  EXPECT_FLOAT_EQ(a.Atom(1).Further(2), 0.02f);
  // Site multiplicities weighted with the normalised occupancies: 4 x 1.0 + 8 x 0.5 = 8. The
  // stored occupancies would give 6.
  EXPECT_FLOAT_EQ(a.N_Atoms_UCell, 8.0f);
  // Vacant atom 1 or zero multiplicities: no division by zero.
  auto b = make_config({{"A", "Fe", 3.0f, 0, 0.0f}, {"B", "O", -2.0f, 0, 0.5f}});
  bv::Set_BVS_Species(b, 8);
  EXPECT_FLOAT_EQ(b.Atom(1).Further(1), 0.0f);
  EXPECT_FLOAT_EQ(b.Atom(2).Further(1), 0.5f);
  // Only a finite number is asked for here, since the instability sums divide by this count.
  EXPECT_TRUE(std::isfinite(b.N_Atoms_UCell));
  // Without the multiplicity the occupancies are kept.
  auto c = make_config({{"A", "Fe", 3.0f, 4, 0.25f}, {"B", "O", -2.0f, 8, 0.5f}});
  bv::Set_BVS_Species(c);
  EXPECT_FLOAT_EQ(c.Atom(1).Further(1), 0.25f);
  // 4 x 0.25 + 8 x 0.5 = 5, now with the occupancies as stored.
  EXPECT_FLOAT_EQ(c.N_Atoms_UCell, 5.0f);
}

// ---- pair parameters ----------------------------------------------------------

TEST(BvsPairs, BuiltInSoftAndUserLines) {
  bv::Clear_BVS_Error();
  auto a = make_config({{"Fe", "Fe", 3.0f, 1, 1.0f}, {"O", "O", -2.0f, 1, 1.0f}});
  // The species must be set first: rows and columns of the pair tables are species numbers, here
  // FE+3 = 1 and O-2 = 2.
  bv::Set_BVS_Species(a);
  bv::Set_BVS_Pair_Table(a);
  ASSERT_FALSE(bv::Error_Flag);
  // Both orders of a pair are filled, so a lookup does not need to know which of the two is the
  // cation.
  EXPECT_FLOAT_EQ(bv::Table_d0(1, 2), 1.759f);
  EXPECT_FLOAT_EQ(bv::Table_d0(2, 1), 1.759f);
  EXPECT_FLOAT_EQ(bv::Table_B0(1, 2), 0.37f);
  EXPECT_EQ(bv::Table_Ref(2, 1), 1);
  // A pair of like charges has no d0, and the 0.0 marks it as empty. Its B0 still holds the
  // default 0.37, so B0 cannot be used to tell whether a pair has parameters.
  EXPECT_FLOAT_EQ(bv::Table_d0(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(bv::Table_B0(2, 2), 0.37f);
  // The built-in list is needed only while the pair table is made, and is released again by the
  // call.
  EXPECT_FALSE(bt::BV_Table.allocated());

  // The last argument switches to the soft parameters, which replace the values set just above: d0
  // from 1.759 to 1.73154 and B0 from 0.37 to 0.39.
  bv::Set_BVS_Pair_Table(a, std::nullopt, nullptr, true);
  EXPECT_FLOAT_EQ(bv::Table_d0(1, 2), 1.73154f);
  EXPECT_FLOAT_EQ(bv::Table_B0(2, 1), 0.39f);
  EXPECT_FALSE(bt::Soft_BV_Table.allocated());

  // What a user line may look like: the two species in either order, in lower case or in quotes,
  // B0 left out (0.37 is then taken) and extra words after the numbers, which are ignored.
  struct Line {
    const char* text;
    float d0, b0;
  } lines[] = {{"O-2 FE+3 1.70 0.35", 1.70f, 0.35f},
               {"fe+3 \"O-2\" 1.70 0.35", 1.70f, 0.35f},
               {"FE+3 O-2 1.65", 1.65f, 0.37f},
               {"FE+3 O-2 1.60 0.36 x y", 1.60f, 0.36f}};
  for (const Line& l : lines) {
    bv::Clear_BVS_Error();
    // The table is made anew for each line; otherwise a line that was not applied could pass on
    // the values of the one before it.
    bv::Set_BVS_Pair_Table(a);
    plat::FArray<std::string, 1> m(1);
    m(1) = l.text;
    bv::Set_User_BV_Pairs(a, 1, m);
    EXPECT_FALSE(bv::Error_Flag) << l.text;
    EXPECT_FLOAT_EQ(bv::Table_d0(1, 2), l.d0) << l.text;
    EXPECT_FLOAT_EQ(bv::Table_d0(2, 1), l.d0) << l.text;
    EXPECT_FLOAT_EQ(bv::Table_B0(2, 1), l.b0) << l.text;
    // Reference 0 marks a pair given by the user; the built-in value of this pair has reference 1.
    EXPECT_EQ(bv::Table_Ref(1, 2), 0) << l.text;
  }
}

TEST(BvsPairs, Errors) {
  auto fo = make_config({{"Fe", "Fe", 3.0f, 1, 1.0f}, {"O", "O", -2.0f, 1, 1.0f},
                         {"F", "F", -1.0f, 1, 1.0f}});
  bv::Set_BVS_Species(fo);
  // Three kinds of failure: a d0 that is absent, or a d0 or B0 that is no number; a species that
  // the configuration lacks (it has FE+3, not FE+2); and a pair of two anions, which are both
  // known but contain no cation.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"FE+3 O-2", "Cation-Anion D0,b parameters must be provided"},
      {"FE+3 O-2 abc 0.35", "Cation-Anion D0,b parameters must be provided"},
      {"FE+3 O-2 1.7 x", "Cation-Anion D0,b parameters must be provided"},
      {"FE+2 O-2 1.7 0.37", "The given Cation or Anion cannot be found in the atom list"},
      {"O-2 F-1 1.7 0.37", "One of the given cations is not found in the atom list"},
  };
  for (const Case& c : cases) {
    bv::Clear_BVS_Error();
    bv::Set_BVS_Pair_Table(fo);
    plat::FArray<std::string, 1> m(2);
    // A good line ahead of the bad one shows that lines are applied one by one. An error stops at
    // its own line and does not take back what was set before. The species are FE+3 = 1, F-1 = 2
    // and O-2 = 3, so this line sets the pair (1, 2).
    m(1) = "FE+3 F-1 1.5 0.30";
    m(2) = c.line;
    bv::Set_User_BV_Pairs(fo, 2, m);
    EXPECT_TRUE(bv::Error_Flag) << c.line;
    EXPECT_EQ(bv::Error_Message, plat::fixed(c.message, 150)) << c.line;
    EXPECT_FLOAT_EQ(bv::Table_d0(1, 2), 1.5f) << c.line;     // first line applied (F-1)
    EXPECT_FLOAT_EQ(bv::Table_d0(1, 3), 1.759f) << c.line;   // O-2 untouched
  }

  // A configuration whose species were never derived has N_Species 0, which is reported instead of
  // making empty tables.
  bv::BVS_Configuration_Type empty;
  bv::Clear_BVS_Error();
  bv::Set_BVS_Pair_Table(empty);
  EXPECT_EQ(bv::Error_Message,
            plat::fixed(" The number of different species is zero, tables cannot be set", 150));

  auto xx = make_config({{"Q", "Xq", 3.0f, 1, 1.0f}, {"O", "O", -2.0f, 1, 1.0f}});
  bv::Set_BVS_Species(xx);
  bv::Clear_BVS_Error();
  bv::Set_BVS_Pair_Table(xx);
  EXPECT_EQ(bv::Error_Message, plat::fixed(" Cation not found on the internal list: XQ+3", 150));
  bt::Free_BV_Table_3();
  // With user lines that do not name it: no error, pairs stay empty.
  bv::Clear_BVS_Error();
  plat::FArray<std::string, 1> none(1);
  // A blank line names no species. Its presence alone turns the missing cation from an error into
  // an empty pair with d0 0.0, which the sums later leave out.
  none(1) = " ";
  bv::Set_BVS_Pair_Table(xx, 1, &none);
  EXPECT_FALSE(bv::Error_Flag);
  EXPECT_FLOAT_EQ(bv::Table_d0(1, 2), 0.0f);

  // The sign of the charge makes an anion, not the element, so Pb with -4 is looked up as PB-4.
  // FE+3 is on the list, hence the failure is reported for the anion.
  auto ox = make_config({{"Fe", "Fe", 3.0f, 1, 1.0f}, {"P", "Pb", -4.0f, 1, 1.0f}});
  bv::Set_BVS_Species(ox);
  bv::Clear_BVS_Error();
  bv::Set_BVS_Pair_Table(ox);
  EXPECT_EQ(bv::Error_Message, plat::fixed(" Anion not found on the internal list: PB-4", 150));
  bt::Free_BV_Table_3();
}

// ---- sums -------------------------------------------------------------------------

namespace {

// Fe3+ with six O at d0 of the pair (1.759); O with two Fe and one O at
// distance d_oo.
bv::BVS_Configuration_Type octahedron(float d_oo) {
  // Returns a configuration ready for the sums and, as a side effect, loads the global
  // coordination arrays. With two configurations made in turn, the neighbour lists are those of
  // the second.
  auto a = make_config({{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
  bv::Set_BVS_Species(a);
  bv::Set_BVS_Pair_Table(a);
  // At a distance equal to d0 each bond has the valence exp(0) = 1, so the sum over an atom is its
  // number of bonds.
  std::vector<Nb> fe(6, Nb{2, 1.759f, 0.001f});
  // The third neighbour of O is another O. It is a contact of like charges and adds no valence;
  // its distance matters only to the repulsion terms.
  set_coordination({fe, {{1, 1.759f, 0.001f}, {1, 1.759f, 0.001f}, {2, d_oo, 0.0f}}});
  return a;
}

}  // namespace

TEST(BvsSums, RegularOctahedronListingAndSummary) {
  bv::Clear_BVS_Error();
  auto a = octahedron(2.6f);
  const std::string dir = temp_dir();
  const std::string list = dir + "/listing.out";
  ASSERT_EQ(open_listing(77, list), 0);
  // The last argument is a base name without extension: the summary goes to the base with
  // "_sum.bvs" added, and its title names the base with ".qrl".
  bv::Calc_BVS(a, 77, std::nullopt, nullptr, std::string_view(dir + "/fe"));
  // Closed before the listing is read back, so that its last records are in the file.
  plat::io::close(77);
  EXPECT_FALSE(bv::Error_Flag);

  // Hand values: BVS 6 exp(0) = 6, r1 = 3, S = 3/6, predicted distance
  // 1.759 - 0.37 ln 0.5 = 2.01546; O: BVS 2, r1 0.  N_Atoms_UCell 2:
  // GII(a) 150, GII(b) 50, old GII and GII(c) 100 sqrt(9/2) = 212.13.
  // Deviations: distance 10^4 sqrt(6e-6)/6 = 4.08, 10^4 sqrt(2e-6)/2 =
  // 7.07; sum 10^3 sqrt(6) 0.001/0.37 = 6.62, 10^3 sqrt(2) 0.001/0.37 = 3.82.
  const auto sum = read_lines(dir + "/fe_sum.bvs");
  // Three heading records, one for each of the two atoms and four instability indices. Without
  // atom lines the indices begin at record 3 instead of 5, which the tests below use.
  ASSERT_EQ(sum.size(), 9u);
  EXPECT_EQ(sum[0], "  Subroutine Calc_BVS (TKW-QSV, version: March-2005)");
  EXPECT_EQ(sum[1], "  Title: Summary of Bond-Valence calculations for file: " + dir + "/fe.qrl");
  // The coordination of Fe1 is 6 and that of O1 is 2, not 3, as the O-O contact does not count. A
  // number in brackets is the deviation in units of the last decimal: 6.62 becomes 7 and 4.08
  // becomes 4.
  EXPECT_EQ(sum[3], "    Fe1       6.00  1.7590(   4)         0.000       3.000       6.000(  7)");
  EXPECT_EQ(sum[4], "    O1        2.00  1.7590(   7)         0.000      -2.000       2.000(  4)");
  EXPECT_NE(sum[5].find("= 212.13 /100"), std::string::npos) << sum[5];
  EXPECT_NE(sum[6].find("= 150.00 /100"), std::string::npos) << sum[6];
  EXPECT_NE(sum[7].find("=  50.00 %"), std::string::npos) << sum[7];
  EXPECT_NE(sum[8].find("= 212.13 /100"), std::string::npos) << sum[8];

  const auto lis = read_lines(list);
  // Compares whole records, so the blanks in the expected texts are part of the check.
  auto has = [&](const std::string& s) {
    for (const auto& l : lis)
      if (l == s) return true;
    return false;
  };
  EXPECT_TRUE(has("   Type  1: FE+3 with type  2: O-2  d0= 1.759    B0= 0.370   => Reference: " +
                  std::string(plat::trimmed(bt::BV_References(1)))));
  // The distance deviation 0.001 is 10 units of the fourth decimal. The valence deviation is 1 x
  // 0.001 / 0.37 = 0.0027, or 3 units of the third.
  EXPECT_TRUE(has(" (Fe1 )-(O1  ) :  1.7590(  10)   1.000(  3)"));
  EXPECT_TRUE(has(" Average distance  :  1.7590(   4)  Distortion:     0.000 xE-04"));
  EXPECT_TRUE(has(" Predicted distance:  2.0155        Single bond-valence S= 0.500"));
  EXPECT_TRUE(has(" Deviation from the Equal Valence Rule    (r2):   0.000"));
  // r1 is |6 - 3| = 3, which is 100 percent of the charge 3.
  EXPECT_TRUE(has(" Deviation from the Valence Sum Rule (r1,%dev):   3.000 100.000"));
  std::filesystem::remove_all(dir);
}

TEST(BvsSums, NonCoordinatedAtomAndTolerance) {
  bv::Clear_BVS_Error();
  auto a = make_config({{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"O1", "O", -2.0f, 1, 1.0f}});
  // 0.05 percent is a fraction of 0.0005. Fractions up to 0.001 are replaced by 0.2, so the bond
  // limit is 1.2 times the sum of the radii.
  bv::Set_BVS_Species(a, std::nullopt, 0.05f);  // t becomes 0.2
  bv::Set_BVS_Pair_Table(a);
  const float limit = (a.Radius(1) + a.Radius(2)) * 1.2f;
  // Fe: one O just inside the limit; O: one Fe beyond it.
  set_coordination({{{2, limit * 0.999f, 0.0f}}, {{1, limit * 1.001f, 0.0f}}});
  const std::string dir = temp_dir();
  const std::string list = dir + "/l.out";
  ASSERT_EQ(open_listing(78, list), 0);
  bv::Calc_BVS(a, 78, std::nullopt, nullptr, std::string_view(dir + "/t"));
  plat::io::close(78);
  const auto sum = read_lines(dir + "/t_sum.bvs");
  // One record fewer than in the octahedron test: an atom without bonds gets no line in the
  // summary.
  ASSERT_EQ(sum.size(), 8u);  // one atom line only
  EXPECT_EQ(sum[3].substr(0, 8), "    Fe1 ");
  const auto lis = read_lines(list);
  int warn = 0;
  // Two records are counted, the warning that names O1 and the advice to raise the tolerance.
  for (const auto& l : lis) {
    if (l.find("=> Warning!! atom: O1") != std::string::npos) ++warn;
    if (l.find("Increase the tolerance factor for ionic radii") != std::string::npos) ++warn;
  }
  EXPECT_EQ(warn, 2);
  std::filesystem::remove_all(dir);
}

TEST(BvsSums, WithoutListingAndUserLineError) {
  bv::Clear_BVS_Error();
  auto a = octahedron(2.6f);
  const std::string dir = temp_dir();
  plat::FArray<std::string, 1> m(1);
  // Names a species but no partner and no parameters, so the line is refused. The sums still run,
  // with the pair table already in place, and the summary is written.
  m(1) = "FE+3";
  bv::Calc_BVS(a, std::nullopt, 1, &m, std::string_view(dir + "/u"));
  EXPECT_TRUE(bv::Error_Flag);
  EXPECT_EQ(bv::Error_Message, plat::fixed("Cation-Anion D0,b parameters must be provided", 150));
  const auto sum = read_lines(dir + "/u_sum.bvs");
  ASSERT_EQ(sum.size(), 7u);  // no atom lines without a listing
  // Record 4 is the second of the four indices, GII(a). Its 150.00 equals the value with a
  // listing, so the sums do not depend on the listing unit.
  EXPECT_NE(sum[4].find("= 150.00 /100"), std::string::npos);
  // A name that cannot be opened: an error, nothing written.
  bv::Calc_BVS(a, std::nullopt, std::nullopt, nullptr, std::string_view(dir + "/no/such/dir/x"));
  EXPECT_TRUE(bv::Error_Flag);
  // The text tells this failure apart from that of the user line above, which set the same flag.
  EXPECT_EQ(bv::Error_Message,
            plat::fixed("Error opening the file: " + dir + "/no/such/dir/x_sum.bvs", 150));
  std::filesystem::remove_all(dir);
}

TEST(BvsSums, BondValenceWithSigma) {
  float s = 0.0f, sig = 0.0f;
  // A distance one B0 longer than d0 gives s = exp(-1) = 0.3679. Its deviation is s x 0.01 / 0.37
  // = 0.00994.
  bv::Bond_Valence_With_Sigma(1.759f, 0.37f, 1.759f + 0.37f, 0.01f, s, sig);
  EXPECT_NEAR(s, std::exp(-1.0f), 1e-6f);
  EXPECT_NEAR(sig, std::exp(-1.0f) * 0.01f / 0.37f, 1e-7f);
}

// ---- instability sums -------------------------------------------------------------

TEST(BvsInstability, RepulsionCoulombAndAgreementWithSums) {
  auto a = octahedron(2.6f);
  const float R = a.Radius(2) * 2.0f;  // O-O
  // The repulsion goes as (0.8 R / d)^18, with R the sum of the two radii. At d = 0.8 R it is 1,
  // and at half that distance 2^18 = 262144.
  struct Case {
    float d, repulsion;
  } cases[] = {{0.8f * R, 1.0f}, {0.4f * R, 262144.0f}};
  for (const Case& c : cases) {
    // Made anew for each distance, since the O-O contact lies in the global neighbour lists.
    a = octahedron(c.d);
    float gii = 0.0f, rep = 0.0f;
    bv::Global_Instability_Repulsion(a, gii, &rep);
    EXPECT_NEAR(rep, c.repulsion, c.repulsion * 1e-5f);
    // Mean absolute deviation from the charges, times 100: (|6 - 3| + |2 - 2|) / 2 x 100 = 150.
    // The index does not change with the O-O distance.
    EXPECT_NEAR(gii, 150.0f, 1e-3f);  // GII(a) of the report
    // The last argument asks for the root mean square instead, 100 sqrt(9 / 2) = 212.13. The
    // repulsion is optional and may be a null pointer.
    bv::Global_Instability_Repulsion(a, gii, nullptr, true);
    EXPECT_NEAR(gii, 212.132f, 1e-2f);  // GII(c)
    // Slot 3 receives the effective coordination as a side effect of the sum. The O-O contact is
    // left out there too.
    EXPECT_FLOAT_EQ(a.Atom(1).Further(3), 6.0f);
    EXPECT_FLOAT_EQ(a.Atom(2).Further(3), 2.0f);
  }
  // Coulomb: q q / d + (R/d)^18 at d = 0.8 R: 4/d + 1.25^18.
  a = octahedron(0.8f * R);
  float gii = 0.0f, energy = 0.0f;
  bv::Global_Instability_Coulomb(a, gii, energy);
  // Here R is not scaled by 0.8, so at the same distance the repulsive part is 1.25^18 = 55.5
  // instead of 1. The charges -2 and -2 add 4 / 2.24 = 1.79.
  EXPECT_NEAR(energy, 4.0f / (0.8f * R) + std::pow(1.25f, 18.0f), 1e-3f);
  EXPECT_NEAR(gii, 150.0f, 1e-3f);
  // A marked atom adds nothing and keeps its effective coordination.
  a = octahedron(0.8f * R);
  // A value in slot 5 marks the atom. O1 holds the only O-O contact, so without it the repulsion
  // is 0. The 7.5 put into slot 3 is no possible result and shows whether the slot was written.
  a.Atom(2).Further(5) = 1.0f;
  a.Atom(2).Further(3) = 7.5f;
  float rep = 0.0f;
  bv::Global_Instability_Repulsion(a, gii, &rep);
  EXPECT_FLOAT_EQ(rep, 0.0f);
  EXPECT_FLOAT_EQ(a.Atom(2).Further(3), 7.5f);
  // O1 had no deviation to contribute, so leaving it out must keep the index at 150.
  EXPECT_NEAR(gii, 150.0f, 1e-3f);
}

// A pair whose table entry is empty (FE+3 with SE-2: d0 0.0) has no
// parameters: its neighbours make no bond and add no valence, instead of
// counting exp(-d/0.37) as one, and the listing says so.
TEST(BvsSums, EmptyPairMakesNoBond) {
  auto a = make_config({{"Fe1", "Fe", 3.0f, 1, 1.0f}, {"Se1", "Se", -2.0f, 1, 1.0f}});
  bv::Set_BVS_Species(a);
  bv::Clear_BVS_Error();
  bv::Set_BVS_Pair_Table(a);
  ASSERT_FALSE(bv::Error_Flag);
  // Precondition of the whole test: if this pair had parameters, nothing below would try the empty
  // entry.
  ASSERT_FLOAT_EQ(bv::Table_d0(1, 2), 0.0f);
  // Shorter than the sum of the radii, so the pair is within the bond limit at any tolerance and
  // distance cannot be what excludes it.
  const float d = (a.Radius(1) + a.Radius(2)) * 0.95f;  // well inside the bond limit
  set_coordination({std::vector<Nb>(6, Nb{2, d, 0.001f}), {{1, d, 0.001f}, {1, d, 0.001f}}});
  const std::string dir = temp_dir();
  const std::string list = dir + "/e.out";
  ASSERT_EQ(open_listing(79, list), 0);
  bv::Calc_BVS(a, 79, std::nullopt, nullptr, std::string_view(dir + "/e"));
  plat::io::close(79);
  const auto sum = read_lines(dir + "/e_sum.bvs");
  // Three heading records and four indices, with no atom line between them.
  ASSERT_EQ(sum.size(), 7u);  // neither atom is coordinated
  EXPECT_NE(sum[3].find("=   0.00 /100"), std::string::npos) << sum[3];
  // Neither atom is called non-coordinated: the pair is named, each of
  // its bonds listed as left out, and each atom said to have no sum.
  int warn = 0, left_out = 0, named = 0, non_coordinated = 0;
  for (const auto& l : read_lines(list)) {
    // Each comparison counts as 0 or 1, so the sums are numbers of matching records.
    warn += l.find(" has no bond-valence sum: its pairs have no bond-valence parameters") != std::string::npos;
    left_out += l.find("left out: no parameters for FE+3 SE-2") != std::string::npos;
    named += l.find("=> No bond-valence parameters for the pair FE+3 SE-2") != std::string::npos;
    non_coordinated += l.find(" is non-coordinated") != std::string::npos;
  }
  EXPECT_EQ(warn, 2);
  // A bond is reported once from each end: six in the list of Fe1 and two in that of Se1. The pair
  // itself is named only once.
  EXPECT_EQ(left_out, 6 + 2);
  EXPECT_EQ(named, 1);
  EXPECT_EQ(non_coordinated, 0);
  EXPECT_EQ(bv::Pairs_Without_Parameters(a), std::vector<std::string>{"FE+3 SE-2"});

  float gii = -1.0f, rep = -1.0f;
  // Stale values that the sum must replace by 0.0. This differs from a marked atom, whose slot 3
  // is left alone.
  a.Atom(1).Further(3) = a.Atom(2).Further(3) = 9.0f;
  // Unlike the summary above, which shows 0.00 because neither atom enters it, this sum counts
  // both atoms with a valence of 0 and so reports their full charges as deviation.
  bv::Global_Instability_Repulsion(a, gii, &rep);
  EXPECT_FLOAT_EQ(a.Atom(1).Further(3), 0.0f);  // effective coordination
  EXPECT_FLOAT_EQ(a.Atom(2).Further(3), 0.0f);
  // |0 - 3| + |0 - 2| over two atoms in the cell, times 100.
  EXPECT_NEAR(gii, 250.0f, 1e-3f);
  std::filesystem::remove_all(dir);
}
