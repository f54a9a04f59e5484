// The magnetic CIF reader: single items and loops in both generations of
// item names, the building of the operator list, atoms, moments,
// constraints and form factors, and the messages of bad files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_cif_reader.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "support/work_directory.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_cif_reader_test {

namespace qm = quarzel::magnetic;
namespace qa = quarzel::atoms;
namespace qc = quarzel::cell;

namespace {

// Strips the blanks that fill the library's fixed-length strings, so a field can be compared with
// a plain literal.
std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }
// Pads an expected message with blanks to 150 characters, the length at which the error text is
// compared. Without the padding a correct message would differ in length and fail.
std::string message(const std::string& m) { return plat::fixed(m, 150); }

// Pn'ma' in the newer form, time inversion after the operator.
const char* PNMA_OPS =
    "loop_\n"
    "_space_group_symop_magn_operation.id\n"
    "_space_group_symop_magn_operation.xyz\n"
    "_space_group_symop_magn_operation.mxmymz\n"
    "1 x,y,z,+1 mx,my,mz\n"
    "2 x+1/2,-y+1/2,-z+1/2,-1 -mx,my,mz\n"
    "3 -x,y+1/2,-z,+1 -mx,my,-mz\n"
    "4 -x+1/2,-y,z+1/2,-1 mx,my,-mz\n"
    "5 -x,-y,-z,+1 mx,my,mz\n"
    "6 -x+1/2,y+1/2,z+1/2,-1 -mx,my,mz\n"
    "7 x,-y+1/2,z,+1 -mx,my,-mz\n"
    "8 x+1/2,y,-z+1/2,-1 mx,my,-mz\n"
    "\n";

// Each test calls read, which sends a text through a real file into the reader, and then checks
// the members below and the error state of the namespace qm. GoogleTest builds a new fixture for
// each test, but several read calls in one test share the members, so whatever a reading leaves
// untouched is still there from the one before.
class Read_MCIF_Test : public test_support::Work_Directory {
 protected:
  // Writes text to a file of its own and reads it.
  void read(const std::string& text) {
    // The text goes through a file because the reader takes a name, which it also quotes in the
    // message about missing operators.
    put(file_, text);
    qm::Read_MCIF(file_, cell_, group_, atoms_);
  }
  // Compares the whole padded text, so extra words at the end of a message fail too. EXPECT is
  // used rather than ASSERT so that a loop over cases goes on after a mismatch.
  void expect_message(const std::string& m) {
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(qm::Error_Message, message(m));
  }
  // Finds an operator by its symbol, so the tests need not assume the order in which the reader
  // stores the list.
  int index_of_op(const char* xyz) const {
    for (int i = 1; i <= group_.Multiplicity; ++i)
      if (trim(group_.Op_Symbols(i)) == xyz) return i;
    // Operators are numbered from 1, so 0 can mean "not found". Callers must rule it out before
    // they use the result as an index.
    return 0;
  }

  // The process number keeps the files of test processes that run side by side apart. Readings
  // within one process reuse the name, so each text replaces the last.
  const std::string file_ = "test_" + std::to_string(::getpid()) + ".mcif";
  qc::Cell_Type cell_;
  qm::Magnetic_Space_Group_Type group_;
  qa::Magnetic_Atom_List_Type atoms_;
};

}  // namespace

// Mixes the spellings with dots, with underscores only and with capitals in one text, so both
// generations of names must fill the same fields.
TEST_F(Read_MCIF_Test, SingleItemsOfBothGenerations) {
  read(std::string("data_\n"
                   "_magnetic_space_group_standard_setting 'yes'\n"
                   "_Parent_Space_Group.name_H-M_alt  \"P 4/m m m\"\n"
                   "_parent_space_group.IT_number  123\n"
                   "_space_group.magn_name_BNS  \"P 4/m' m m'\"\n"
                   "_space_group_magn.number_BNS  123.345\n"
                   "_magnetic_space_group_og_name 'P4/m''m''m'\n"
                   "_space_group.magn_number_OG 123.3.1003\n"
                   "_space_group_magn.point_group  \"4/m' m m'\"\n"
                   "_magnetic_space_group.transform_from_parent_Pp_abc  'a, b, 2c; 0,0,0'\n"
                   "_space_group_magn.transform_BNS_Pp_abc  'a,b,c;0,0,0'\n"
                   "_parent_space_group.transform_Pp_abc 'a,b,c/2;0,0,0'\n"
                   "_cell_length_a 5.4321(12)\n"
                   "_magnetic_cell_length_b 5.4321(12)\n"
                   "_cell_length_c 7.1\n"
                   "_cell_angle_alpha 90\n"
                   "_cell_angle_beta 90.00(3)\n"
                   "_cell_angle_gamma 90\n") +
       PNMA_OPS);
  // ASSERT stops here with the reader's message, since the checks below mean nothing after a
  // failed reading.
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_TRUE(group_.Standard_Setting);
  // The parent symbol keeps its inner blanks, unlike the BNS name and the point group below, which
  // are closed up: "P 4/m' m m'" becomes "P4/m'mm'".
  EXPECT_EQ(trim(group_.Parent_Symbol), "P 4/m m m");
  EXPECT_EQ(group_.Parent_Number, 123);
  EXPECT_EQ(trim(group_.BNS_Symbol), "P4/m'mm'");
  EXPECT_EQ(trim(group_.BNS_Number), "123.345");
  EXPECT_EQ(trim(group_.OG_Number), "123.3.1003");
  EXPECT_EQ(trim(group_.Magnetic_PG_Symbol), "4/m'mm'");
  // Blanks inside the quoted setting are dropped: 'a, b, 2c; 0,0,0' is stored as a,b,2c;0,0,0.
  EXPECT_EQ(trim(group_.Trn_From_Parent), "a,b,2c;0,0,0");
  EXPECT_EQ(trim(group_.Trn_To_Standard), "a,b,c;0,0,0");
  EXPECT_EQ(trim(group_.Trn_To_Parent), "a,b,c/2;0,0,0");
  EXPECT_TRUE(group_.Magnetic_Cell_Given);
  EXPECT_FLOAT_EQ(cell_.Edges(1), 5.4321f);
  // The number in parentheses counts units of the last digit given: 5.4321(12) has four decimals,
  // so the deviation is 12 x 0.0001 = 0.0012.
  EXPECT_FLOAT_EQ(cell_.Edge_Sigmas(2), 0.0012f);
  EXPECT_FLOAT_EQ(cell_.Edges(3), 7.1f);
  // By the same rule 90.00(3) gives 3 x 0.01 = 0.03.
  EXPECT_FLOAT_EQ(cell_.Angle_Sigmas(2), 0.03f);
  EXPECT_FLOAT_EQ(cell_.Angles(1), 90.0f);

  // Unquoted yes does not count (its second character is e), and a cell
  // without the edge a is not built.
  cell_ = qc::Cell_Type{};
  read(std::string("_magnetic_space_group_standard_setting yes\n_cell_length_b 5.0\n_cell_angle_beta 100\n") +
       PNMA_OPS);
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_FALSE(group_.Standard_Setting);
  EXPECT_FALSE(group_.Magnetic_Cell_Given);
  // The text gives b as 5.0, yet the edge stays 0 because the cell was not built. The reset before
  // this reading matters: without it the 5.4321 of the first text could still be here.
  EXPECT_FLOAT_EQ(cell_.Edges(2), 0.0f);
}

// One faulty item or loop per case: a value that is no number, an absent value, or a loop that
// lacks a column it needs. Similar operator item names have messages of their own, so the text
// shows which form of the name was recognised.
TEST_F(Read_MCIF_Test, PassFailures) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"_parent_space_group.IT_number  P4\n", " Error reading the number of the parent space group"},
      {"_cell_length_a 5.0\n_cell_length_b ?\n", " Error reading the magnetic unit cell parameter 'b' -> Bad format"},
      {"_cell_angle_gamma\n", " Error reading the magnetic unit cell parameter 'gamma' -> Blank line"},
      {"loop_\n_space_group_magn_transforms.id\n_space_group_magn_transforms.Pp_abc\n1 a,b,c;0,0,0\n",
       " Error reading _space_group_magn_transforms in loop"},
      {"loop_\n_magnetic_propagation_vector_seq_id\n_cell_wave_vector_x\n", " Error reading the propagation vector loop"},
      {"loop_\n_atom_type_symbol\n_atom_type_symbol_x\nFe 1\n", " Error reading the _atom_type_symbol in loop"},
      {"loop_\n_magnetic_atom_site_moment_symmetry_constraints_label\nFe1 mx,my,mz\n",
       " Error reading the magnetic_atom_site_moment_symmetry_constraints loop"},
      {"loop_\n_magnetic_space_group_symop_id\n_magnetic_space_group_symop_operation_xyz\n1 x,y,z\n",
       " Error reading the _magnetic_space_group_symop_operation loop"},
      {"loop_\n_space_group_symop_magn.id\n1 x,y,z,+1\n", " Error reading the _space_group_symop_magn_operation loop"},
      {"loop_\n_space_group_symop.magn_id\n_space_group_symop.magn_operation_xyz\n1 x,y,z,+1\n",
       " Error reading the _space_group_symop_magn_operation loop"},
      {"loop_\n_space_group_symop_magn_id\n1 x,y,z,+1\n", " Error reading the _space_group_symop.magn_operation loop"},
      {"loop_\n_space_group_symop.magn_centering_id\n1 x,y,z,+1\n",
       " Error reading the _space_group_symop_magn_centering loop"},
      {"loop_\n_space_group_symop_magn_centering.id\n1 x,y,z,+1\n",
       " Error reading the _space_group_symop_magn_centering.xyz loop"},
      {"loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_z\nFe1 0 0\n",
       " Error reading the asymmetric unit of magnetic atoms"},
      {"loop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n_atom_site_moment_crystalaxis_y\nFe1 1 2\n",
       " Error reading the magnetic_atom_site_moment loop"},
  };
  for (const Case& c : cases) {
    // The complete operator list follows the faulty part, so the failure cannot come from missing
    // operators, and the good loop must not clear or replace the first message.
    read(c.text + PNMA_OPS);
    expect_message(c.message);
  }

  // Nine items after the label are read; a tenth is refused.
  std::string items = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                      "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_B_iso_or_equiv\n"
                      "_atom_site_occupancy\n_atom_site_symmetry_multiplicity\n_atom_site_Wyckoff_label\n";
  // The header has ten columns, the label and nine more. The dot in the B column stands beside a
  // given U and is accepted as a value that is not there.
  read(std::string(PNMA_OPS) + items + "Fe1 Fe 0.1 0.2 0.3 0.01 . 1 8 d\n");
  EXPECT_FALSE(qm::Error_Flag) << qm::Error_Message;
  read(std::string(PNMA_OPS) + items + "_atom_site_fract_symmform\nFe1 Fe 0.1 0.2 0.3 0.01 . 1 8 d x,y,z\n");
  expect_message(" Error reading the asymmetric unit of magnetic atoms");
}

// Operators are the one thing a file cannot do without: a valid cell edge alone is still an error.
TEST_F(Read_MCIF_Test, MissingOperatorsNameTheFile) {
  read("data_\n_cell_length_a 5.0\n");
  expect_message(" No symmetry operators have been provided in the MCIF file " + file_);
  // A file that does not exist gives the same message as one without operators, so the caller gets
  // no separate report of a failed opening.
  qm::Read_MCIF("no_such_file.mcif", cell_, group_, atoms_);
  expect_message(" No symmetry operators have been provided in the MCIF file no_such_file.mcif");
  // An empty file takes the same way out as one with items but no operators.
  read("");
  expect_message(" No symmetry operators have been provided in the MCIF file " + file_);
}

// Without a moment column the reader must derive each moment matrix as time inversion x det(R) x
// R, with the time inversion taken from the fourth field of the operator word.
TEST_F(Read_MCIF_Test, NewFormOperatorsWithoutMomentWords) {
  // The identity stands second in this list, so the reader may not rely on finding it in the first
  // line.
  read("loop_\n_space_group_symop_magn_id\n_space_group_symop_magn_operation_xyz\n"
       "1 -x,-y,-z,+1\n2 x,y,z,+1\n3 -x+1/2,y,-z,-1\n4 x+1/2,-y,z,-1\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  ASSERT_EQ(group_.Multiplicity, 4);
  // The inversion keeps the moment: identity matrix, time inversion +1.
  const int inv = index_of_op("-x,-y,-z");
  // A missing operator gives 0, which is no valid index, so the test must stop before the lookups
  // below.
  ASSERT_NE(inv, 0);
  // Here R = -1 has determinant -1 and time inversion +1, so the product is (+1)(-1)(-1) = +1 on
  // each axis.
  EXPECT_EQ(trim(group_.Mag_Op_Symbols(inv)), "mx,my,mz");
  EXPECT_FLOAT_EQ(group_.Mag_Ops(inv).Phase, 1.0f);
  const auto identity = plat::FMat<int, 3>::from_rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  EXPECT_EQ(group_.Mag_Ops(inv).Rot, identity);
  // A primed twofold axis: -det(R) R.
  const int two = index_of_op("-x+1/2,y,-z");
  ASSERT_NE(two, 0);
  // R is diag(-1,1,-1) with determinant +1 and time inversion -1, which gives diag(1,-1,1), that
  // is mx,-my,mz.
  EXPECT_EQ(trim(group_.Mag_Op_Symbols(two)), "mx,-my,mz");
  EXPECT_FLOAT_EQ(group_.Mag_Ops(two).Phase, -1.0f);
  // The value 2 means an inversion centre at the origin itself. It holds because -x,-y,-z comes
  // without a translation.
  EXPECT_EQ(group_.Centred, 2);
}

TEST_F(Read_MCIF_Test, CentringLinesMultiplyTheOperators) {
  read("loop_\n_space_group_symop.magn_id\n_space_group_symop.magn_operation_xyz\n"
       "_space_group_symop.magn_operation_mxmymz\n"
       "1 x,y,z,+1 mx,my,mz\n2 -x,-y,z,+1 -mx,-my,mz\n3 -x,y,-z,-1 mx,-my,mz\n4 x,-y,-z,-1 -mx,my,mz\n"
       "loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_xyz\n"
       "_space_group_symop.magn_centering_mxmymz\n"
       "1 x,y,z,+1 mx,my,mz\n2 x+1/2,y+1/2,z,-1 -mx,-my,-mz\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  // Four operators times two centring lines. The first centring line is the identity and yields
  // the original four again, not a further set.
  EXPECT_EQ(group_.Multiplicity, 8);
  // Type 4 follows from the second centring line, a pure translation with time inversion -1. For
  // the same reason it is listed among the anti-centring vectors.
  EXPECT_EQ(group_.Magnetic_Type, 4);
  EXPECT_EQ(group_.N_Anti_Centring, 1);
  EXPECT_FLOAT_EQ(group_.Anti_Centring_Vectors(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(group_.Anti_Centring_Vectors(2, 1), 0.5f);
  // The shifted copy of the primed twofold axis along b is unprimed.
  const int k = index_of_op("-x+1/2,y+1/2,-z");
  ASSERT_NE(k, 0);
  // The signs multiply: -1 of the axis times -1 of the translation gives +1. The moment word turns
  // over with them, from mx,-my,mz in the file to -mx,my,-mz.
  EXPECT_FLOAT_EQ(group_.Mag_Ops(k).Phase, 1.0f);
  EXPECT_EQ(trim(group_.Mag_Op_Symbols(k)), "-mx,my,-mz");
}

// In this form time inversion has a column of its own, and which centring loop follows decides how
// the operator lines are read.
TEST_F(Read_MCIF_Test, FourColumnOperators) {
  const std::string ops =
      "loop_\n_magnetic_space_group_symop_id\n_magnetic_space_group_symop_operation_xyz\n"
      "_magnetic_space_group_symop_operation_mxmymz\n_magnetic_space_group_symop_operation_timereversal\n"
      "1 x,y,z mx,my,mz 1\n2 -x,-y,-z -mx,-my,-mz -1\n3 x+1/2,y+1/2,z mx,my,mz 1\n"
      "4 -x+1/2,-y+1/2,-z -mx,-my,-mz -1\n";
  // With a centring loop that has no moment column, the four columns are
  // read as they stand (the list is complete, the centring lines unused).
  read(ops + "loop_\n_space_group_symop.magn_centering_id\n_space_group_symop.magn_centering_xyz\n"
             "_space_group_symop.magn_centering_timereversal\n1 x,y,z 1\n2 x+1/2,y+1/2,z 1\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(group_.Multiplicity, 4);
  // The count includes the zero translation, so a primitive group has 1. The second is
  // (1/2,1/2,0), found from operator 3.
  EXPECT_EQ(group_.N_Centring, 2);
  // Some operators are primed but the pure translation is not, which makes type 3 and not 4.
  EXPECT_EQ(group_.Magnetic_Type, 3);
  // Without it they are read in the newer form, where x,y,z carries no
  // time inversion.
  read(ops);
  // The word x,y,z has three fields where the newer form needs four. The 1 in the last column is
  // not used instead, and the message quotes the whole line.
  expect_message(" Error reading the time inversion in line: 1 x,y,z mx,my,mz 1");
}

TEST_F(Read_MCIF_Test, AtomsAndMoments) {
  read(std::string(PNMA_OPS) +
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
       "_atom_site_U_iso_or_equiv\n_atom_site_symmetry_multiplicity\n_atom_site_Wyckoff_label\n"
       "Fe1 0.0511(2) 0.25 0.9890(3) 0.01 4 c\n"
       "O1 0.289 0.041 0.704 0.0 8 d\n"
       "Mn2 0 0 0.5 0.01 2 b\n"
       "loop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n_atom_site_moment_crystalaxis_y\n"
       "_atom_site_moment_crystalaxis_z\n"
       "Fe1 0.0 3.91(4) 0.0\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  ASSERT_EQ(atoms_.N_Atoms, 3);
  const qa::Magnetic_Atom_Type& fe = atoms_.Atoms(1);
  EXPECT_EQ(trim(fe.Label), "Fe1");
  // This loop has no type column, so the element comes from the label with its digits removed: Fe1
  // gives Fe, O1 gives O.
  EXPECT_EQ(trim(fe.Chemical_Symbol), "Fe");
  EXPECT_EQ(trim(fe.Scattering_Symbol), "Fe");
  EXPECT_EQ(trim(atoms_.Atoms(2).Chemical_Symbol), "O");
  EXPECT_FLOAT_EQ(fe.X(1), 0.0511f);
  EXPECT_FLOAT_EQ(fe.X_Sigma(1), 0.0002f);
  EXPECT_FLOAT_EQ(fe.X_Sigma(3), 0.0003f);
  // B = 8 pi^2 U, so U = 0.01 gives 78.95683 x 0.01 = 0.7895683.
  EXPECT_FLOAT_EQ(fe.Biso, 0.7895683f);
  EXPECT_FLOAT_EQ(fe.Ueq, 0.01f);
  EXPECT_EQ(fe.Aniso_Kind, "u_ij");
  EXPECT_EQ(fe.Multiplicity, 4);
  // The stored occupancy is the one of the site times its multiplicity over the number of
  // operators. With no occupancy column the site counts as full: 1.0 x 4 / 8 = 0.5.
  EXPECT_FLOAT_EQ(fe.Occupancy, 0.5f);
  EXPECT_EQ(fe.Wyckoff_Letter, "c");
  // Multiplicity 2 of 8 with occupancy 1.0 gives 0.25.
  EXPECT_FLOAT_EQ(atoms_.Atoms(3).Occupancy, 0.25f);
  // The first index is the crystal axis, so 2 is the component along b, read from 3.91(4).
  EXPECT_FLOAT_EQ(fe.Fourier_Re(2, 1), 3.91f);
  EXPECT_FLOAT_EQ(fe.Fourier_Re_Sigma(2, 1), 0.04f);
  // Moment does not hold the length of the vector (0, 3.91, 0) after reading: it is 99 for the
  // atom that has a moment line and 0 for O1, which has none.
  EXPECT_FLOAT_EQ(fe.Moment, 99.0f);
  EXPECT_FLOAT_EQ(atoms_.Atoms(2).Moment, 0.0f);

  // B given, multiplicity found from the orbit, occupancy taken as read.
  read(std::string(PNMA_OPS) +
       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
       "_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n_atom_site_occupancy\n"
       "Fe1 Fe3+ 0.0511 0.25 0.9890 1.0 0.5(1)\n"
       "Ho2 Ho3+ 0.1 0.2 0.3 1.0 1\n"
       "Ce3 Ce 0.1 0.2 0.3 1.0 1\n"
       "Fe4 Fe 0.1 0.2 0.3 1.0 1\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(trim(atoms_.Atoms(1).Scattering_Symbol), "Fe3+");
  // The charge stays in the scattering symbol only. The chemical symbol is cut back to the
  // element.
  EXPECT_EQ(trim(atoms_.Atoms(1).Chemical_Symbol), "Fe");
  // The reverse of the conversion above: U = B / (8 pi^2), with B = 1.
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Ueq, 1.0f / 78.95683f);
  // No multiplicity is given here. At y = 0.25 the operator x,-y+1/2,z maps the atom onto itself,
  // so the eight images coincide in pairs and 4 positions remain.
  EXPECT_EQ(atoms_.Atoms(1).Multiplicity, 4);
  // The 0.5 from the file is scaled by 4/8. The deviation checked next is the 0.1 of the file,
  // without that factor.
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Occupancy, 0.25f);
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Occupancy_Sigma, 0.1f);
  EXPECT_EQ(atoms_.Atoms(2).Multiplicity, 8);
  // Form factors: the entry of each name in the <j0> table.
  const char* names[] = {"MFE3", "JHO3", "JCE3", "MFE2"};
  // A charged symbol leads to the entry of its charge, Fe3+ to MFE3. Symbols without a charge must
  // still find one: Ce gets JCE3 and Fe gets MFE2.
  for (int a = 1; a <= 4; ++a) {
    const int r = atoms_.Atoms(a).Index(qm::MAGNETIC_FF_INDEX_SLOT);
    // The slot holds a row number of the table counted from 1, so it has to be checked before the
    // table is indexed with it.
    ASSERT_GE(r, 1) << names[a - 1];
    EXPECT_EQ(quarzel::scattering::Magnetic_FF_J0_Table(r).Symbol, names[a - 1]);
  }
}

TEST_F(Read_MCIF_Test, MomentLineOfThreeWords) {
  read(std::string(PNMA_OPS) +
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
       "Fe1 0.1 0.2 0.3\n\n"
       "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
       "_atom_site_moment.crystalaxis_z\n"
       "Fe1 1.0 2.0\n");
  // A moment line needs the label and three components, so three words are refused. The message
  // gives the number of the moment line and repeats its text.
  expect_message(" Error reading magnetic moment #   1 -> 4-5 items expected in this line: 'Label mx my mz', "
                 "read: Fe1 1.0 2.0");
  // With the symmform column five words are expected.
  read(std::string(PNMA_OPS) +
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
       "Fe1 0.1 0.2 0.3\n\n"
       "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
       "_atom_site_moment.crystalaxis_z\n_atom_site_moment.symmform\n"
       "Fe1 1.0 2.0 3.0 mx,my,mz\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  // The third component is read from its own column and is not disturbed by the symmform word
  // after it.
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Fourier_Re(3, 1), 3.0f);
}

// The header puts the small dimension before the full one, so the values must be assigned by
// column name and not by a fixed order.
TEST_F(Read_MCIF_Test, RepresentationsAndPropagationVectors) {
  read(std::string(PNMA_OPS) +
       "loop_\n_irrep_id\n_small_irrep_dimension\n_IRREP_Dimension\n_irrep_direction_type\n_irrep_action\n"
       "_irrep_modes_number\n_irrep_presence\n"
       "mGM1+ 1 2 (a) primary 3 ?\n"
       "mX2 2 4 (a,0) secondary x ?\n"
       "\n"
       "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_kxkykz\n"
       "k1 [1/2 0 1/2]\n"
       "k2 '1/2,0,-1/3'\n"
       "k3 [0.25  0  1/2]\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  ASSERT_EQ(group_.N_Irreps, 2);
  EXPECT_EQ(trim(group_.Irrep_Id(1)), "mGM1+");
  // The first row reads 1 2 under small dimension and dimension, hence 2 here and 1 in the next
  // check.
  EXPECT_EQ(group_.Irrep_Dimension(1), 2);
  EXPECT_EQ(group_.Small_Irrep_Dimension(1), 1);
  EXPECT_EQ(trim(group_.Irrep_Direction_Type(2)), "(a,0)");
  EXPECT_EQ(trim(group_.Irrep_Action(1)), "primary");
  EXPECT_EQ(group_.Irrep_Modes_Number(1), 3);
  // The x in this column is no number. It gives 0 and no error, unlike a bad cell length, which
  // stops the reading.
  EXPECT_EQ(group_.Irrep_Modes_Number(2), 0);
  ASSERT_EQ(group_.N_Kvec, 3);
  EXPECT_EQ(trim(group_.Kvec_Label(2)), "k2");
  // The three vectors are written with brackets or quotes, with blanks or commas between them, and
  // with decimals or fractions. A sign before a fraction counts as well: -1/3.
  const float expected[3][3] = {{0.5f, 0.0f, 0.5f}, {0.5f, 0.0f, -1.0f / 3.0f}, {0.25f, 0.0f, 0.5f}};
  for (int e = 1; e <= 3; ++e)
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(group_.Kvec(i, e), expected[e - 1][i - 1]) << e << " " << i;

  // Three columns; a representation list beginning with "?" is empty.
  read(std::string(PNMA_OPS) +
       "loop_\n_irrep_id\n_irrep_dimension\n ?  ?\n\n"
       "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_kx\n"
       "_magnetic_propagation_vector_ky\n_magnetic_propagation_vector_kz\n"
       "k1 1/2 0 1/2\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_EQ(group_.N_Irreps, 0);
  ASSERT_EQ(group_.N_Kvec, 1);
  // Fractions are also understood when each component has a column of its own.
  EXPECT_FLOAT_EQ(group_.Kvec(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(group_.Kvec(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(group_.Kvec(3, 1), 0.5f);
}

TEST_F(Read_MCIF_Test, ConstraintsAndAtomTypes) {
  // Two atoms share the label Fe1. The single moment line of that label fills both of them,
  // whereas the constraint reaches just one. The constraint for Xx9, which names no atom, is
  // passed over without an error.
  read(std::string(PNMA_OPS) +
       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
       "_atom_site_fract_z\n"
       "Fe1 Fe 0.1 0.2 0.3\nFe1 Fe 0.3 0.2 0.1\nMn2 Mn 0.4 0.1 0.2\n\n"
       "loop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n_atom_site_moment_crystalaxis_y\n"
       "_atom_site_moment_crystalaxis_z\n"
       "Fe1 1.0 2.0 3.0\nMn2 1.0 2.0 3.0\n\n"
       "loop_\n_magnetic_atom_site_moment_symmetry_constraints_label\n"
       "_atom_site_magnetic_moment_symmetry_constraints_mxmymz\n"
       "Fe1 mx,0,mz\n"
       "Mn2 my mx -mz\n"
       "Xx9 mx,my,mz\n\n"
       "loop_\n_atom_type_symbol\n_atom_type_symbol_magn_ff\n_atom_type_symbol_x\n_atom_type_symbol_y\n"
       "Fe Fe2+ a b\nMn . a b\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  EXPECT_TRUE(group_.Moment_Constraints_Given);
  const qa::Magnetic_Atom_Type& fe = atoms_.Atoms(1);
  // The constraint is applied to the moment as a matrix: mx,0,mz turns (1,2,3) into (1,0,3), so
  // the 2 given in the file is lost.
  EXPECT_FLOAT_EQ(fe.Fourier_Re(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(fe.Fourier_Re(2, 1), 0.0f);
  EXPECT_FLOAT_EQ(fe.Fourier_Re(3, 1), 3.0f);
  // The constraint line is also kept as text with the atom.
  EXPECT_EQ(trim(fe.Info), "Fe1 mx,0,mz");
  // Only the first atom of the label is constrained.
  EXPECT_FLOAT_EQ(atoms_.Atoms(2).Fourier_Re(2, 1), 2.0f);
  // Fields without commas: rows (0,1,0), (1,0,0), (0,0,-1).
  const qa::Magnetic_Atom_Type& mn = atoms_.Atoms(3);
  // The word my mx -mz exchanges the first two components and reverses the third: (1,2,3) becomes
  // (2,1,-3).
  EXPECT_FLOAT_EQ(mn.Fourier_Re(1, 1), 2.0f);
  EXPECT_FLOAT_EQ(mn.Fourier_Re(2, 1), 1.0f);
  EXPECT_FLOAT_EQ(mn.Fourier_Re(3, 1), -3.0f);
  // Atom types: a new scattering symbol; "." leaves the moment value.
  EXPECT_EQ(trim(fe.Scattering_Symbol), "Fe2+");
  // The dot is copied as it stands and replaces Mn, so code that uses the scattering symbol later
  // must expect it.
  EXPECT_EQ(trim(mn.Scattering_Symbol), ".");
}

TEST_F(Read_MCIF_Test, FollowsCifLayout) {
  // Comments and blank lines after loop_, loops without blank lines
  // between them, an item right after a data block, names in capitals,
  // "_small_irrep_dimension" not taken for "_irrep_dimension", and
  // operator words longer than twenty characters.
  read("# header comment\n"
       "loop_\n\n# the operators\n"
       "_SPACE_GROUP_SYMOP_MAGN_OPERATION.ID\n"
       "_space_group_symop_magn_operation.xyz\n"
       "_space_group_symop_magn_operation.mxmymz\n"
       "1 x,y,z,+1 mx,my,mz\n"
       "# a comment inside the block\n"
       "2 x+1/2,-y+1/2,-z+1/2,-1 -mx,my,mz\n"
       "3 -x,y+1/2,-z,+1 -mx,my,-mz\n4 -x+1/2,-y,z+1/2,-1 mx,my,-mz\n"
       "5 -x,-y,-z,+1 mx,my,mz\n6 -x+1/2,y+1/2,z+1/2,-1 -mx,my,mz\n"
       "7 x,-y+1/2,z,+1 -mx,my,-mz\n8 x+1/2,y,-z+1/2,-1 mx,my,-mz\n"
       "_cell_length_a 5.5\n"
       "loop_\n_irrep_id\n_small_irrep_dimension\nmGM1 2\n"
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_Atom_Site_Fract_Y\n_atom_site_fract_z\n"
       "_atom_site_u_iso_or_equiv\n"
       "Fe1 0.1 0.2 0.3 0.01\n"
       "loop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n_atom_site_moment_crystalaxis_y\n"
       "_atom_site_moment_crystalaxis_z\nFe1 1 2 3\n");
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  // All eight lines count, so a comment line between operators does not end the loop.
  EXPECT_EQ(group_.Multiplicity, 8);
  // With its time inversion this word has 22 characters in the file. Cut at twenty it would lose
  // the -1 at the end.
  EXPECT_NE(index_of_op("x+1/2,-y+1/2,-z+1/2"), 0);
  // This item follows the last operator line directly, so an item name has to end a loop just as a
  // blank line does.
  EXPECT_FLOAT_EQ(cell_.Edges(1), 5.5f);
  ASSERT_EQ(group_.N_Irreps, 1);
  EXPECT_EQ(group_.Small_Irrep_Dimension(1), 2);
  EXPECT_EQ(group_.Irrep_Dimension(1), 0);
  ASSERT_EQ(atoms_.N_Atoms, 1);
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Biso, 0.7895683f);
  EXPECT_FLOAT_EQ(atoms_.Atoms(1).Fourier_Re(3, 1), 3.0f);

  // A later operator loop replaces the lines of an earlier one.
  read("loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
       "1 x,y,z,+1\n2 -x,-y,-z,+1\n3 x,y,-z,+1\n\n" +
       std::string(PNMA_OPS));
  ASSERT_FALSE(qm::Error_Flag) << qm::Error_Message;
  // The three lines of the first loop are gone. Adding the loops together would have given 11
  // lines, among them x,y,-z, which is not in this group.
  EXPECT_EQ(group_.Multiplicity, 8);
}

TEST_F(Read_MCIF_Test, OverlongListsAndBadFilesGiveMessages) {
  std::string ops = "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
  // One line more than the list holds. All of them are the identity, so the limit counts lines and
  // not different operators.
  for (int i = 1; i <= 385; ++i) ops += std::to_string(i) + " x,y,z,+1\n";
  read(ops);
  // The message names the loop by its first item as written in the file.
  expect_message(" Too many data lines in the loop _space_group_symop_magn_operation.id: more than 384");

  std::string kvecs = "loop_\n_magnetic_propagation_vector_seq_id\n_magnetic_propagation_vector_kxkykz\n";
  // The same check for the vectors, one line beyond their limit of 34.
  for (int i = 1; i <= 35; ++i) kvecs += "k" + std::to_string(i) + " [0 0 1/2]\n";
  read(std::string(PNMA_OPS) + kvecs);
  expect_message(" Too many data lines in the loop _magnetic_propagation_vector_seq_id: more than 34");

  // 384 operator lines times 9 centring lines are too many operators.
  ops.resize(ops.rfind("385 "));
  std::string centring = "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n";
  // The shifts i/16 differ from line to line, so no two centring lines are the same translation.
  for (int i = 1; i <= 9; ++i) centring += std::to_string(i) + " x+" + std::to_string(i) + "/16,y,z,+1\n";
  read(ops + "\n" + centring);
  // 384 x 9 = 3456, while eight centring lines would just fit with 3072. Each loop alone is within
  // its limit, so the product needs this check of its own.
  expect_message(" Too many magnetic operators in the MCIF file: 3456 (at most 3072)");

  // Truncated and garbled files end with a message, whatever it is.
  const std::string good = std::string("_cell_length_a 5.0\n") + PNMA_OPS +
                           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                           "Fe1 0.1 0.2 0.3\n\nloop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n"
                           "_atom_site_moment_crystalaxis_y\n_atom_site_moment_crystalaxis_z\nFe1 1 2 3\n";
  // Cuts the text at every seventh character from the empty text on, which ends it inside names,
  // numbers and operator words as well as between lines.
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    read(good.substr(0, cut));
    if (!qm::Error_Flag) {
      // Some cuts still leave a usable file. The reader must then have at least one operator, so
      // success with an empty group is ruled out.
      EXPECT_GE(group_.Multiplicity, 1);
    }
  }
  // Unknown letters, empty fields, an open quote, a time inversion of 1.5, loops without items or
  // rows, and bytes that are not text.
  const char* garbage[] = {
      "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 q,r,s,+1\n2 ,,,\n",
      "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x+1/2,y,z,+1 \"m\n",
      "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,1.5\n",
      "loop_\n",
      "loop_\n_atom_site_label\n",
      "\t\t_cell_length_a\t5\n\x01\x02\xff\n",
  };
  for (const char* g : garbage) {
    read(g);
    // Just the flag is checked, because the wording may depend on where the reading stops. The
    // text is printed to tell which case failed.
    EXPECT_TRUE(qm::Error_Flag) << g;
  }
}

}  // namespace magnetic_cif_reader_test
