// The CIF structure reader: data blocks, cell items with deviations, the
// atom-site loops (records over several lines, whole-label anisotropic
// records, names in any case), the space group from the H-M symbol, the
// Hall symbol or the operators, site completion, the single-item readers,
// and malformed texts.  Expected values are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "tests/quarzel/formats/reader_fixture.h"
#include "quarzel/formats/formats_cif.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;

namespace {

using reader_fixture::lines_of;
using reader_fixture::Read;
using reader_fixture::trim;

// Clears the module's error state before reading, so that the flag a test looks at afterwards
// belongs to this text alone. The result does not carry the flag: check qf::Error_Flag before the
// next call. Without a block number the reader picks the block itself.
Read read(const std::vector<std::string>& text, std::optional<int> block = std::nullopt) {
  Read r;
  const auto a = lines_of(text);
  qf::Clear_Formats_Error();
  qf::Read_CIF_Structure(a, static_cast<int>(text.size()), r.cell, r.group, r.atoms, std::nullopt,
                         block);
  return r;
}

// P m m m, a = 5, b = 6, c = 7; three atoms (one over two lines, a comment
// between records), C1011 anisotropic.
const std::vector<std::string> kPmmm = {
    "data_test",
    "_cell_length_a 5.0(1)",
    "_cell_length_b 6.0",
    "_cell_length_c 7.0",
    "_cell_angle_alpha 90",
    "_cell_angle_beta 90",
    "_cell_angle_gamma 90",
    "_symmetry_space_group_name_H-M 'P m m m'",
    "loop_",
    "_atom_site_label",
    "_atom_site_type_symbol",
    "_atom_site_fract_x",
    "_atom_site_fract_y",
    "_atom_site_fract_z",
    "_atom_site_occupancy",
    "_atom_site_B_iso_or_equiv",
    "C101 C 0.1 0.2 0 0.5 1.5",
    "# a comment between records",
    "C1011 C 0.1 0.2",
    "   0.3 1 2.0",
    "Fe1 Fe3+ 0.123(4) 0.5 0.5 1 0.8",
    "loop_",
    "_atom_site_aniso_label",
    "_atom_site_aniso_U_11",
    "_atom_site_aniso_U_22",
    "_atom_site_aniso_U_33",
    "_atom_site_aniso_U_12",
    "_atom_site_aniso_U_13",
    "_atom_site_aniso_U_23",
    "C1011 0.01 0.02 0.03 0 0 0",
    "loop_",
    "_some_other_item",
};

TEST(CifStructure, CellAtomsCompletionAndWholeLabelAniso) {
  const Read r = read(kPmmm);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 5.0f);
  // The digits in brackets count in units of the last decimal written: 5.0(1) means 1 x 0.1 = 0.1.
  EXPECT_NEAR(r.cell.Edge_Sigmas(1), 0.1f, 1e-6f);
  EXPECT_EQ(r.group.Multiplicity, 8);
  ASSERT_EQ(r.atoms.N_Atoms, 3);
  const qa::Atom_Type& c101 = r.atoms.Atoms(1);
  EXPECT_EQ(trim(c101.Label), "C101");
  EXPECT_EQ(c101.Multiplicity, 4);          // on the mirror z = 0
  EXPECT_NEAR(c101.Occupancy, 0.25f, 1e-6f);  // 0.5 x 4 / 8
  EXPECT_NEAR(c101.Biso, 1.5f, 1e-5f);
  // B = 8 pi^2 U, and 78.95683 is 8 pi^2, so 1.5 gives a Ueq of about 0.0190.
  EXPECT_NEAR(c101.Ueq, 1.5f / 78.95683f, 1e-7f);
  // C101 is the beginning of C1011. A comparison of leading characters alone would give it the
  // anisotropic record meant for the other atom, so staying isotropic proves that labels are
  // compared whole.
  EXPECT_EQ(c101.Thermal_Kind, "isotr");
  const qa::Atom_Type& c1011 = r.atoms.Atoms(2);  // joined from two lines
  EXPECT_EQ(trim(c1011.Label), "C1011");
  EXPECT_FLOAT_EQ(c1011.X(3), 0.3f);
  EXPECT_EQ(c1011.Multiplicity, 8);
  EXPECT_EQ(c1011.Thermal_Kind, "aniso");
  EXPECT_EQ(c1011.Aniso_Kind, "beta");
  const double tp2 = 2.0 * M_PI * M_PI;  // beta_ii = 2 pi^2 U_ii / a_i^2
  // U holds betas here, not the U values of the file: 19.7392 x 0.01 / 25 = 0.0078957. The three
  // different edges would expose a mixed-up axis.
  EXPECT_NEAR(c1011.U(1), tp2 * 0.01 / 25.0, 1e-7);
  EXPECT_NEAR(c1011.U(2), tp2 * 0.02 / 36.0, 1e-7);
  EXPECT_NEAR(c1011.U(3), tp2 * 0.03 / 49.0, 1e-7);
  // The record gives 2.0, but an atom with an anisotropic record ends with Biso at zero.
  EXPECT_FLOAT_EQ(c1011.Biso, 0.0f);
  const qa::Atom_Type& fe = r.atoms.Atoms(3);
  EXPECT_EQ(fe.Chemical_Symbol, "Fe");
  // The type symbol is kept whole with its charge, while the chemical symbol is cut down to the
  // element letters.
  EXPECT_EQ(fe.Scattering_Symbol, "Fe3+");
  // 0.123(4) has three decimals, so the deviation is 4 x 0.001.
  EXPECT_NEAR(fe.X_Sigma(1), 0.004f, 1e-7f);
  EXPECT_EQ(fe.Multiplicity, 2);  // x, 1/2, 1/2
  // Full occupancy on a site of multiplicity 2 in a group of 8: 1 x 2 / 8.
  EXPECT_NEAR(fe.Occupancy, 0.25f, 1e-6f);
}

TEST(CifStructure, NamesInAnyCaseAndWholeNames) {
  // Upper-case names, a "_label_component_0" column that is not the label,
  // a 9-column record broken after its 4th word, no occupancy column.
  const Read r = read({
      "DATA_X",
      "_CELL_LENGTH_A 4", "_Cell_Length_B 4", "_cell_length_c 4",
      "_SYMMETRY_SPACE_GROUP_NAME_H-M 'P 1'",
      "LOOP_",
      "_Atom_Site_Label",
      "_atom_site_label_component_0",
      "_ATOM_SITE_FRACT_X",
      "_atom_site_fract_y",
      "_atom_site_fract_z",
      "_atom_site_U_iso_or_equiv",
      "_atom_site_adp_type",
      "_atom_site_calc_flag",
      "_atom_site_refinement_flags",
      "O1 x 0.1 0.2",
      "0.3 0.01 Uiso d .",
      "O2 y 0.4 0.5 0.6 0.02 Uiso d .",
  });
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Edges(2), 4.0f);
  ASSERT_EQ(r.atoms.N_Atoms, 2);
  // A search for "_atom_site_label" as a mere prefix could settle on the component column, and the
  // label would then be "x".
  EXPECT_EQ(trim(r.atoms.Atoms(1).Label), "O1");
  EXPECT_FLOAT_EQ(r.atoms.Atoms(1).X(3), 0.3f);
  // The first record takes 4 words from one line and 5 from the next. Had it taken more or fewer
  // than nine, this record would start at the wrong word.
  EXPECT_EQ(trim(r.atoms.Atoms(2).Label), "O2");
  EXPECT_FLOAT_EQ(r.atoms.Atoms(2).X(1), 0.4f);
  EXPECT_FLOAT_EQ(r.atoms.Atoms(2).Occupancy, 1.0f);  // m / M in P 1
  EXPECT_NEAR(r.atoms.Atoms(2).Biso, 0.02f * 78.95683f, 1e-5f);
}

// Builds a one-atom text around the given symmetry lines. The atom sits at a general position, and
// alpha and gamma are left out on purpose of brevity in the cell, so only beta is given.
std::vector<std::string> with_group(const std::vector<std::string>& group_lines) {
  std::vector<std::string> t = {"data_g", "_cell_length_a 5", "_cell_length_b 6",
                                "_cell_length_c 7", "_cell_angle_beta 100"};
  // The symmetry lines stand between the cell and the atom loop. A list of operators has to bring
  // its own empty last line, because the operator reader stops at a blank line.
  t.insert(t.end(), group_lines.begin(), group_lines.end());
  for (const char* s : {"loop_", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
                        "_atom_site_fract_z", "O1 0.1 0.2 0.3"})
    t.emplace_back(s);
  return t;
}

TEST(CifStructure, SpaceGroupSources) {
  struct Case {
    std::vector<std::string> lines;
    int multiplicity;
  };
  // The multiplicity is the number of operators in the whole group, not of those listed. The
  // fourth case lists three, and the fourth operator, x,-y+1/2,z+1/2, follows from combining the
  // inversion with the screw axis. The last case has only the identity and the inversion, hence 2.
  const std::vector<Case> cases = {
      {{"_symmetry_space_group_name_H-M 'P 1 21/c 1'"}, 4},
      // unquoted H-M ignored, the quoted Hall symbol used
      {{"_symmetry_space_group_name_H-M P 1 21/c 1", "_symmetry_space_group_name_Hall '-P 2yn'"}, 4},
      // the Hall value on the next line
      {{"_space_group_name_Hall", "  '-P 2ybc'"}, 4},
      // operators (the header's own line, double quotes, a comment line)
      {{"loop_", "_space_group_symop_operation_xyz 'x,y,z'", "\"-x,-y,-z\"", "# note",
        "'-x,y+1/2,-z+1/2'", ""}, 4},
      // a rejected symbol falls back on the operators
      {{"_symmetry_space_group_name_H-M 'Q 9 z {odd axes}'", "loop_", "_symmetry_equiv_pos_as_xyz",
        "1 'x,y,z'", "2 '-x,-y,-z'", ""}, 2},
  };
  for (const Case& c : cases) {
    const Read r = read(with_group(c.lines));
    // EXPECT rather than ASSERT, so a failing source does not hide the results of the sources
    // after it.
    EXPECT_FALSE(qf::Error_Flag) << c.lines[0] << ": " << qf::Error_Message;
    EXPECT_EQ(r.group.Multiplicity, c.multiplicity) << c.lines[0];
  }
}

TEST(CifStructure, NoSymmetryAndNoAtoms) {
  // These operators have no quotes and are therefore not taken, which leaves the text without a
  // source for the group.
  read(with_group({"loop_", "_symmetry_equiv_pos_as_xyz", "1 x,y,z", "2 -x,-y,-z", ""}));
  EXPECT_TRUE(qf::Error_Flag);
  // The expected text keeps its leading blank, so trim here removes the blanks at the end only.
  EXPECT_EQ(trim(qf::Error_Message), " => No Space Group/No Symmetry information in this file");
  // A symbol nothing can build: the symmetry module's message.
  read(with_group({"_symmetry_space_group_name_H-M 'Q 9 z'"}));
  EXPECT_TRUE(qf::Error_Flag);
  // With no operators to fall back on, the symmetry module's own message is passed on, cut to 150
  // characters.
  EXPECT_EQ(qf::Error_Message, quarzel::symmetry::Error_Message.substr(0, 150));
  // Cell and symbol are both good here, so the missing atom loop is the only cause of the error.
  const Read r = read({"data_x", "_cell_length_a 5", "_symmetry_space_group_name_H-M 'P 1'"});
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_EQ(trim(qf::Error_Message), " Error reading atoms");
  EXPECT_EQ(r.atoms.N_Atoms, 0);
}

TEST(CifStructure, BlocksAndCellItems) {
  // The blocks made here differ in name and edge a only, so edge a tells which block was read.
  auto block = [](const char* name, const char* a) {
    return std::vector<std::string>{name, std::string("_cell_length_a ") + a,
                                    "_cell_angle_beta 102.5(2)", "_cell_length_b 3 4",
                                    "_symmetry_space_group_name_H-M 'P 1'", "loop_",
                                    "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
                                    "_atom_site_fract_z", "A 0 0 0"};
  };
  std::vector<std::string> text = {"data_global", "_publ_section_title 'x'"};
  for (auto [n, a] : {std::pair{"data_a", "3"}, {"data_b", "4"}}) {
    auto b = block(n, a);
    text.insert(text.end(), b.begin(), b.end());
  }
  // Without a number the reader passes over data_global and takes data_a, whose edge is 3.
  Read r = read(text);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 3.0f);
  EXPECT_FLOAT_EQ(r.cell.Edges(2), 1.0f);  // two numbers: default kept
  EXPECT_FLOAT_EQ(r.cell.Angles(2), 102.5f);
  EXPECT_NEAR(r.cell.Angle_Sigmas(2), 0.2f, 1e-6f);
  // Block numbers leave data_global out: 2 is data_b, although it is the third data line of the
  // text.
  r = read(text, 2);
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 4.0f);
  // Only 1 and 2 name a block of this text. Zero, negative and huge numbers must end in an error
  // without being used as an index.
  for (int b : {0, 3, 250, -7, 1000000000}) {  // the last line alone
    r = read(text, b);
    EXPECT_TRUE(qf::Error_Flag) << b;
    EXPECT_EQ(r.atoms.N_Atoms, 0);
  }
  // Only a data_global block; no data line at all.
  auto g = block("data_global", "6");
  // Passing over data_global applies only while another block exists; standing alone, it is read
  // like any other block.
  r = read(g);
  EXPECT_FALSE(qf::Error_Flag);
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 6.0f);
  // Without its data line the text has no block at all, and the items are still read.
  g.erase(g.begin());
  r = read(g);
  EXPECT_FALSE(qf::Error_Flag);
  EXPECT_EQ(r.atoms.N_Atoms, 1);
  // 250 blocks.
  std::vector<std::string> many;
  // Headers alone are enough to exceed the limit, which concerns the number of blocks and not
  // their contents.
  for (int k = 1; k <= 250; ++k) many.push_back("data_b" + std::to_string(k));
  read(many);
  EXPECT_EQ(trim(qf::Error_Message), " => Too many phases in this file");
}

TEST(CifItems, HMSymbolRewriting) {
  // A final H or :H is dropped, a final R becomes :R, and S1 becomes :1 while a lone S goes. The 1
  // of 'P 1' is part of the symbol and stays. A value without quotes, or a question mark, gives an
  // empty symbol.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"_symmetry_space_group_name_H-M 'R -3 m :R'", "R -3 m :R"},
      {"_symmetry_space_group_name_H-M 'P 1'", "P 1"},
      {"_symmetry_space_group_name_H-M 'Fd-3mS1'", "Fd-3m:1"},
      {"_symmetry_space_group_name_H-M 'R -3 m H'", "R -3 m"},
      {"_symmetry_space_group_name_H-M 'R -3 m R'", "R -3 m :R"},
      {"_symmetry_space_group_name_H-M 'F d -3 m S'", "F d -3 m"},
      {"_symmetry_space_group_name_H-M \"P 21/c\"", "P 21/c"},
      {"_symmetry_space_group_name_H-M 'R -3 :H'", "R -3"},
      {"_symmetry_space_group_name_H-M P 21/c", ""},
      {"_symmetry_space_group_name_H-M ?", ""},
      {"_space_group_name_H-M_alt 'P n m a'", "P n m a"},
  };
  for (const auto& [line, want] : cases) {
    // The item stands on the second line, so the reader has to search the range from first to last
    // for it.
    const auto a = lines_of({"data_x", line});
    int first = 1;
    std::string s;
    qf::Read_CIF_HM_Symbol(a, first, 2, s);
    EXPECT_EQ(trim(s), want) << line;
  }
  // The item name may end its line, with the quoted value alone on the next one.
  const auto a = lines_of({"_space_group_name_H-M_alt", "'I 41/a m d'"});
  int first = 1;
  std::string s;
  qf::Read_CIF_HM_Symbol(a, first, 2, s);
  EXPECT_EQ(trim(s), "I 41/a m d");
}

TEST(CifItems, FormulaAndNumbers) {
  // An element without a number counts as 1, and fractions are kept. A value that is not quoted
  // gives no elements at all, even if it looks like a formula.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> cases = {
      {"'Si O2'", {{"Si", 1}, {"O", 2}}},
      {"'Ca3 Al2.5'", {{"Ca", 3}, {"Al", 2.5f}}},
      {"'C H4 N'", {{"C", 1}, {"H", 4}, {"N", 1}}},
      {"Si O2", {}},
      {"?", {}},
  };
  for (const auto& [value, want] : cases) {
    const auto a = lines_of({"_chemical_formula_sum " + value});
    // The count starts at -1, so an expected 0 can only come from the reader.
    int first = 1, n = -1;
    plat::FArray<std::string, 1> sym({plat::Bounds{1, 15}}, std::string(2, ' '));
    plat::FArray<float, 1> amt(15);
    qf::Read_CIF_Formula_Sum(a, first, 1, n, sym, &amt);
    // ASSERT is needed here, because the loop below indexes the expected list with this count.
    ASSERT_EQ(n, static_cast<int>(want.size())) << value;
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(trim(sym(k)), want[k - 1].first) << value;
      EXPECT_FLOAT_EQ(amt(k), want[k - 1].second) << value;
    }
  }
  const auto a = lines_of({"_diffrn_radiation_wavelength 1.5406", "_diffrn_ambient_pressure 100(5)",
                           "_diffrn_ambient_temperature 150(2)", "_cell_formula_units_Z 4",
                           "_chemical_name_common 'quartz'", "_publ_section_title",
                           "'Low quartz'"});
  int f = 1;
  float w = 0, p = 0, ps = 0, t = 0, ts = 0;
  int z = 0;
  std::string name, title;
  qf::Read_CIF_Wavelength(a, f, 7, w);
  // The start line is passed by reference and a reader may move it, so it goes back to 1 before
  // each call; otherwise a search could begin past its item.
  f = 1; qf::Read_CIF_Pressure(a, f, 7, p, ps);
  f = 1; qf::Read_CIF_Temperature(a, f, 7, t, ts);
  f = 1; qf::Read_CIF_Z(a, f, 7, z);
  f = 1; qf::Read_CIF_Chemical_Name(a, f, 7, name);
  f = 1; qf::Read_CIF_Title(a, f, 7, title);
  EXPECT_FLOAT_EQ(w, 1.5406f);
  // The pressure is scaled by 1e-6, the factor from kilopascals to gigapascals: 100 becomes
  // 1.0e-4, and its deviation of 5 becomes 5.0e-6.
  EXPECT_NEAR(p, 1.0e-4f, 1e-10f);
  EXPECT_NEAR(ps, 5.0e-6f, 1e-11f);
  EXPECT_FLOAT_EQ(t, 150.0f);
  EXPECT_FLOAT_EQ(ts, 2.0f);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(name, "quartz");
  EXPECT_EQ(title, "Low quartz");
  // Defaults when absent.
  const auto e = lines_of({"data_x"});
  // The variables still hold the values read above, so the defaults below show that an absent item
  // overwrites them.
  f = 1; qf::Read_CIF_Wavelength(e, f, 1, w);
  f = 1; qf::Read_CIF_Temperature(e, f, 1, t, ts);
  f = 1; qf::Read_CIF_Pressure(e, f, 1, p, ps);
  EXPECT_FLOAT_EQ(w, 0.71073f);
  EXPECT_FLOAT_EQ(t, 298.0f);
  EXPECT_FLOAT_EQ(ps, 1.0e-5f);
}

TEST(CifItems, OperatorsStopAtBlankLine) {
  const auto a = lines_of({"_symmetry_equiv_pos_as_xyz", "'x,y,z'", "1 -x,-y,-z", "'-x,y,-z'", "",
                           "'x,-y,z'"});
  int first = 1, n = 0;
  plat::FArray<std::string, 1> ops({plat::Bounds{1, 4}}, std::string(60, ' '));
  qf::Read_CIF_Symmetry_Operators(a, first, 6, n, ops);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(trim(ops(2)), "-x,y,-z");
  // The start line moves just past the blank line that ended the list.
  EXPECT_EQ(first, 6);
}

TEST(CifGarbage, CutFilesAndNoise) {
  std::vector<std::string> good = kPmmm;
  // Cuts the text after every line, each time with half of the next line added. Nothing is checked
  // but that the reader returns.
  for (std::size_t cut = 0; cut <= good.size(); ++cut) {
    std::vector<std::string> t(good.begin(), good.begin() + static_cast<long>(cut));
    if (cut < good.size()) t.push_back(good[cut].substr(0, good[cut].size() / 2));
    read(t);
  }
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 gen(7);
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<std::string> t = good;
    std::string noise(200, ' ');
    // Covers all byte values, including zero, line ends and bytes that are negative as a signed
    // char.
    for (char& c : noise) c = static_cast<char>(gen() % 256);
    t[gen() % t.size()] = noise;
    read(t);
  }
  for (const char* bad : {"C101 C nan 0.2 0 0.5 1.5", "C101 C 1e40 1e40 -1e40 1e40 1e40",
                          "C101 C 0.1(99999999999999) 0.2 0 0.5 1.5"}) {
    std::vector<std::string> t = good;
    // Index 17 is the comment between the records, so the bad line joins the loop as an extra
    // record and the good C101 record stays.
    t[17] = bad;
    const Read r = read(t);
    // A number that is not finite, or too large for a float, does not make the whole file an
    // error. Only the flag is checked, not the values stored.
    EXPECT_FALSE(qf::Error_Flag) << bad;
  }
  std::vector<std::string> t = good;
  // The zero byte is built as a string of length one, since a literal would end at it.
  t[17] = std::string("C101 ") + std::string(1, '\0') + " 0 0 0 1 1";
  read(t);
  read({std::string(10000, 'x')});
  read({});
}

}  // namespace
