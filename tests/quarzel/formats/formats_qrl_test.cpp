// The QRL structure reader: cell, space group by symbol, number, generators
// or operators, atom lines and their anisotropic lines, phases, the file the
// engine writes for its bond-valence run, the single-item readers, and
// malformed texts.  Expected values are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/formats_qrl.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_qrl_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;

namespace {

plat::FArray<std::string, 1> lines_of(const std::vector<std::string>& text) {
  plat::FArray<std::string, 1> a({plat::Bounds{1, static_cast<long>(text.size())}},
                                 std::string(132, ' '));
  long i = 1;
  // Every record gets the same width whatever the length of its text, so the 300-character line of
  // the garbage test also ends up as a 132-character record.
  for (const std::string& t : text) a(i++) = plat::fixed(t, 132);
  return a;
}

// The three results of one reading. The error flag and message are not among them: they live in
// the formats module and describe the latest call only, so a test has to check them before it
// reads again.
struct Read {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  qa::Atom_List_Type atoms;
};

// A fresh result per call keeps cells and atoms of an earlier reading out of the checks. Nothing
// here clears the error state; tests that read again after a failure count on the reader to do
// that. Without a phase the whole text is read, and without a frame the cell uses frame "A".
Read read(const std::vector<std::string>& text, std::optional<int> phase = std::nullopt,
          std::optional<std::string_view> frame = std::nullopt) {
  Read r;
  const auto a = lines_of(text);
  qf::Read_QRL_Structure(a, static_cast<int>(text.size()), r.cell, r.group, r.atoms, frame, phase);
  return r;
}

// Drops the trailing padding only. Leading blanks stay, which is why the expected messages below
// begin with one or two blanks.
std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

}  // namespace

TEST(QrlReader, CellWithDeviationsFrameAndTitleNamingTheCell) {
  // The title contains "Cell" (in "Cellulose"): only a first word counts.
  Read r = read({"!", "Title  QRL-file generated from Dalverin for phase: Cellulose I",
                 "Cell 5.4307(2) 5.4307(2) 5.4307(2) 90 90 90", "Spgr  F d -3 m"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_FLOAT_EQ(r.cell.Edges(k), 5.4307f);
    // The number in brackets counts units of the last decimal written: 5.4307(2) has four
    // decimals, so its deviation is 2 x 0.0001 = 0.0002.
    EXPECT_NEAR(r.cell.Edge_Sigmas(k), 0.0002f, 1e-9f);
    EXPECT_FLOAT_EQ(r.cell.Angles(k), 90.0f);
    // An angle written without brackets gets a deviation of exactly 0.
    EXPECT_EQ(r.cell.Angle_Sigmas(k), 0.0f);
  }
  EXPECT_EQ(r.cell.Cartesian_Frame_Letter, 'A');
  EXPECT_EQ(r.group.Number, 227);
  // 48 rotations of m-3m times the 4 lattice points of the F centring give 192.
  EXPECT_EQ(r.group.Multiplicity, 192);

  // An oblique cell shows the frame: with "A" the a axis is Cartesian x,
  // with "C" the c axis is Cartesian z.
  const std::vector<std::string> oblique = {"cell 4 5 6 80 95 100", "spgr P 1"};
  Read a = read(oblique);
  // The second index is the crystal axis and the first the Cartesian component, so these two lines
  // say that a has no y and no z part. The angles differ from 90 because in a right-angled cell
  // both frames would pass.
  EXPECT_NEAR(a.cell.Cr_Orth_cel(2, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(a.cell.Cr_Orth_cel(3, 1), 0.0f, 1e-6f);
  Read c = read(oblique, std::nullopt, "C");
  EXPECT_EQ(c.cell.Cartesian_Frame_Letter, 'C');
  EXPECT_NEAR(c.cell.Cr_Orth_cel(1, 3), 0.0f, 1e-6f);
  EXPECT_NEAR(c.cell.Cr_Orth_cel(2, 3), 0.0f, 1e-6f);
}

// The keyword line must hold exactly six finite numbers: five, seven, a value too large for a
// float, a commented line and an empty text all end in the same message.
TEST(QrlReader, CellErrors) {
  struct Case {
    std::vector<std::string> text;
    const char* message;
  } cases[] = {
      {{"spgr P 1"}, " Bad Cell Parameters..."},
      {{"cell 5 5 5 90 90", "spgr P 1"}, " Bad Cell Parameters..."},
      {{"cell 5 5 5 90 90 90 90", "spgr P 1"}, " Bad Cell Parameters..."},
      {{"! cell 5 5 5 90 90 90", "spgr P 1"}, " Bad Cell Parameters..."},
      {{"cell 5 5 1e40 90 90 90", "spgr P 1"}, " Bad Cell Parameters..."},
      {{}, " Bad Cell Parameters..."},
  };
  for (const Case& c : cases) {
    read(c.text);
    EXPECT_TRUE(qf::Error_Flag);
    EXPECT_EQ(trim(qf::Error_Message), c.message);
  }
  // Angles that close no cell: the cell module's message, not success.
  read({"cell 5 5 5 10 10 170", "spgr P 1", "Atom A A 0 0 0"});
  // Three angles close a cell only if none exceeds the sum of the other two, and 170 is more than
  // 10 + 10. The squared volume factor 1 - cos²10 - cos²10 - cos²170 + 2 cos10 cos10 cos170 is
  // about -3.8, which has no real root.
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_FALSE(plat::is_blank(qf::Error_Message));
}

TEST(QrlReader, SpaceGroupSources) {
  const std::string cell = "cell 5 6 7 90 90 90";
  // The keyword works in capitals, and a group number may stand where the symbol would.
  Read n = read({cell, "SPACEGROUP 227", "Atom Si Si 0 0 0"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(n.group.Number, 227);

  // Generators win over operators; the symbol error is cleared.
  Read g = read({cell, "GEN -x,-y,-z", "gen x+1/2,y+1/2,z", "SYMM x,y,z", "symm -x,y,-z",
                 "Symm x,-y,z"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  // The inversion gives 2 operators and the C centring doubles them to 4. Had the three SYMM lines
  // been used instead, no inversion or centring would be present.
  EXPECT_EQ(g.group.Multiplicity, 4);  // C -1
  // The generator texts are kept in the module by the last reading, in file order and without
  // their keyword.
  EXPECT_EQ(trim(qf::Generator_Texts(1)), "-x,-y,-z");
  EXPECT_EQ(trim(qf::Generator_Texts(2)), "x+1/2,y+1/2,z");

  // The engine's operator records: the full list of a group.
  Read s = read({cell, "Symm  x,y,z", "Symm  -x,-y,-z", "Symm  -x,y+1/2,-z+1/2",
                 "Symm  x,-y+1/2,z+1/2", "Atom O1 O 0.1 0.2 0.3"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(s.group.Multiplicity, 4);
  EXPECT_FLOAT_EQ(s.atoms.Atoms(1).Occupancy, 1.0f);

  // No source at all; an unknown symbol is an error (no empty group and no
  // occupancy divided by a multiplicity 0).
  read({cell, "Atom O1 O 0.1 0.2 0.3"});
  // The cell is good here, so the message shows that the reader got past it and stopped at the
  // missing group.
  EXPECT_EQ(trim(qf::Error_Message), " Problems reading the Space Group symbol/number");
  Read bad = read({cell, "spgr Q 9 z", "Atom O1 O 0.1 0.2 0.3"});
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_FALSE(plat::is_blank(qf::Error_Message));
  // The atom line itself is well formed; it is not taken because the group failed first.
  EXPECT_EQ(bad.atoms.N_Atoms, 0);
}

TEST(QrlReader, AtomLines) {
  Read r = read({"cell 5 6 7 90 90 90", "spgr P -1", "Atom Fe1 FE3+ 0.1 0.2 0.3",
                 "Atom O1 O2- 0 0 0 0.5 1.0 0 -1.5 # apical",
                 "Atom Fe1_2ab Fe+3 0.25(3) 0.5 0.75 1.2(1) 0.5(2)"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  ASSERT_EQ(r.atoms.N_Atoms, 3);
  const qa::Atom_Type& fe = r.atoms.Atoms(1);
  EXPECT_EQ(trim(fe.Label), "Fe1");
  EXPECT_EQ(fe.Chemical_Symbol, "Fe");
  // The species word is kept as written for scattering, while the chemical symbol is cut to the
  // element and put into its usual case.
  EXPECT_EQ(fe.Scattering_Symbol, "FE3+");
  EXPECT_EQ(fe.Biso, 0.0f);
  EXPECT_EQ(fe.Charge, 3.0f);
  // P -1 has two operators, and they send 0.1 0.2 0.3 to two different points. The second atom
  // sits on the inversion centre at the origin, so both operators give the same point and its
  // multiplicity is 1.
  EXPECT_EQ(fe.Multiplicity, 2);
  EXPECT_FLOAT_EQ(fe.Occupancy, 1.0f);
  EXPECT_EQ(trim(fe.Info), "None");

  const qa::Atom_Type& o = r.atoms.Atoms(2);
  EXPECT_EQ(o.Chemical_Symbol, "O ");
  EXPECT_FLOAT_EQ(o.Biso, 0.5f);
  EXPECT_FLOAT_EQ(o.Occupancy, 1.0f);
  EXPECT_EQ(o.Moment, 0.0f);
  // The numbers after the coordinates are Biso, occupancy, moment and charge. A written charge
  // wins over the species word: -1.5 is kept although O2- alone would give -2.
  EXPECT_FLOAT_EQ(o.Charge, -1.5f);
  // Text after "#" becomes the atom's information, including the blank that follows the sign; an
  // atom without it gets "None", as above.
  EXPECT_EQ(o.Info, plat::fixed(" apical", 40));
  EXPECT_EQ(o.Multiplicity, 1);

  const qa::Atom_Type& f2 = r.atoms.Atoms(3);
  EXPECT_EQ(trim(f2.Label), "Fe1_2a");  // six characters kept
  EXPECT_NEAR(f2.X_Sigma(1), 0.03f, 1e-7f);
  EXPECT_NEAR(f2.Biso_Sigma, 0.1f, 1e-7f);
  EXPECT_FLOAT_EQ(f2.Occupancy, 0.5f);  // given: kept
  EXPECT_NEAR(f2.Occupancy_Sigma, 0.2f, 1e-7f);
  EXPECT_EQ(f2.Charge, 3.0f);

  // Charges from the species word.
  struct Species {
    const char* word;
    const char* symbol;
    // The digit may stand before or after the sign. A sign without a digit counts as no charge, so
    // Na+ and Cl- give 0 and not 1 or -1.
    float charge;
  } species[] = {{"Fe3+", "Fe", 3}, {"Fe+3", "Fe", 3}, {"O2-", "O ", -2}, {"O-2", "O ", -2},
                 {"Mn4+", "Mn", 4}, {"Na+", "Na", 0},  {"Cl-", "Cl", 0},  {"O", "O ", 0},
                 {"CU2+", "Cu", 2}};
  for (const Species& s : species) {
    qa::Atom_Type a;
    qf::Read_Atom_Line(std::string("Atom X ") + s.word + " 0 0 0", a);
    ASSERT_FALSE(qf::Error_Flag) << s.word;
    EXPECT_EQ(a.Chemical_Symbol, s.symbol) << s.word;
    EXPECT_EQ(a.Charge, s.charge) << s.word;
  }
}

TEST(QrlReader, AtomLineErrors) {
  qa::Atom_Type a;
  qf::Read_Atom_Line("Atom Ca1 Ca 0.5 0.5", a);
  // Compared untrimmed to fix the layout: the label is padded to 20 characters and the whole
  // message to 150.
  EXPECT_EQ(qf::Error_Message, plat::fixed("Error reading Coordinates of atom:" +
                                               plat::fixed("Ca1", 20), 150));
  qf::Read_Atom_Line("Atom Ca1 Ca # nothing", a);
  // With no number left before the "#" the message speaks of parameters; with two numbers, as
  // above, it speaks of coordinates.
  EXPECT_EQ(trim(qf::Error_Message), "Error reading parameters of atom:Ca1");
  qf::Read_Atom_Line("Atom Ca1 Ca 0 nan 0", a);
  EXPECT_TRUE(qf::Error_Flag);
  qf::Read_Atom_Line("Atem Ca1 Ca 0 0 0", a);
  EXPECT_EQ(trim(qf::Error_Message), " Error reading the ATOM keyword");

  // Only a failing last atom line is reported; a bad atom is left out; an
  // indented atom line is counted, not read.
  Read r = read({"cell 5 5 5 90 90 90", "spgr P 1", "Atom A1 C 0.1 0.1", "Atom A2 C 0.2 0.2 0.2",
                 "  Atom A3 C 0.3 0.3 0.3"});
  EXPECT_FALSE(qf::Error_Flag);
  ASSERT_EQ(r.atoms.N_Atoms, 1);
  EXPECT_EQ(trim(r.atoms.Atoms(1).Label), "A2");
  // The room is taken from the count of atom lines, including the failed and the indented one.
  // N_Atoms, not the extent, is therefore the limit for loops over the atoms read.
  EXPECT_EQ(r.atoms.Atoms.extent(), 3);
  // The same two lines in the other order: now the failure comes last, no later good atom clears
  // it, and the flag stays set.
  r = read({"cell 5 5 5 90 90 90", "spgr P 1", "Atom A2 C 0.2 0.2 0.2", "Atom A1 C 0.1 0.1"});
  EXPECT_TRUE(qf::Error_Flag);
  EXPECT_EQ(r.atoms.N_Atoms, 1);
}

TEST(QrlReader, AnisotropicLinesBecomeBeta) {
  // a = 5: beta_11 = 2 pi^2 U_11 / 25; a = 5, b = 4: beta_12 = 2 pi^2 U_12 / 20;
  // B terms: beta = B a*_i a*_j / 4.
  Read r = read({"cell 5 4 10 90 90 90", "spgr P 1", "Atom A1 C 0 0 0",
                 "u_ij 0.01(1) 0.02 0.03 0.004 0 0", "Atom A2 C 0.5 0 0",
                 "  B_IJ 1 2 4 0 0 0", "Atom A3 C 0 0.5 0", "beta 0.001 0.002 0.003 0 0 0",
                 "Atom A4 C 0 0 0.5", "U_IJ 0.01 0.02 0.03"});
  EXPECT_TRUE(qf::Error_Flag);  // the last anisotropic line has three numbers
  EXPECT_EQ(trim(qf::Error_Message),
            "  Error reading the anisotropic thermal parameters of atom:A4");
  // A4 is dropped with its bad anisotropic line, although its atom line is good.
  ASSERT_EQ(r.atoms.N_Atoms, 3);
  // Step 9 is skipped after the failure: read again without A4.
  r = read({"cell 5 4 10 90 90 90", "spgr P 1", "Atom A1 C 0 0 0",
            "u_ij 0.01(1) 0.02 0.03 0.004 0 0", "Atom A2 C 0.5 0 0", "  B_IJ 1 2 4 0 0 0",
            "Atom A3 C 0 0.5 0", "beta 0.001 0.002 0.003 0 0 0"});
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  // 2 pi^2, the factor between U and beta. The cell is right-angled, so the reciprocal edges are
  // simply 1/5, 1/4 and 1/10.
  const double tp2 = 19.739208;
  const qa::Atom_Type& a1 = r.atoms.Atoms(1);
  EXPECT_EQ(a1.Thermal_Kind, "aniso");
  EXPECT_EQ(a1.Aniso_Kind, "beta");
  // 19.739208 x 0.01 / 25 is about 0.0078957.
  EXPECT_NEAR(a1.U(1), tp2 * 0.01 / 25, 1e-7);
  EXPECT_NEAR(a1.U(2), tp2 * 0.02 / 16, 1e-7);
  EXPECT_NEAR(a1.U(4), tp2 * 0.004 / 20, 1e-7);
  EXPECT_NEAR(a1.U_Sigma(1), 0.01f, 1e-8f);  // as read
  const qa::Atom_Type& a2 = r.atoms.Atoms(2);
  // 0.25 x 1 / 25 = 0.01; the third term, 0.25 x 4 / 100, comes to 0.01 as well.
  EXPECT_NEAR(a2.U(1), 0.25 * 1 / 25, 1e-7);
  EXPECT_NEAR(a2.U(3), 0.25 * 4 / 100, 1e-7);
  const qa::Atom_Type& a3 = r.atoms.Atoms(3);
  // Values given as beta already have the final form and pass through unchanged.
  EXPECT_NEAR(a3.U(2), 0.002, 1e-8);
  EXPECT_EQ(a3.Aniso_Kind, "beta");
}

TEST(QrlReader, Phases) {
  std::vector<std::string> text(40, "! filler");
  text[1] = "cell 9 9 9 90 90 90";  // line 2: belongs to no phase
  text[4] = "phase_ one";
  text[5] = "cell 4 4 4 90 90 90";
  text[6] = "spgr P 1";
  text[7] = "Atom A1 C 0 0 0";
  text[19] = "Phase_ two";
  text[20] = "cell 6 6 6 90 90 90";
  text[21] = "spgr P -1";
  text[22] = "Atom B1 C 0.1 0.1 0.1";
  text[23] = "Atom B2 C 0.2 0.2 0.2";
  Read p1 = read(text, 1);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(qf::Phase_Start_Table(1), 5);
  EXPECT_EQ(qf::Phase_Start_Table(2), 20);
  // The entry after the last phase holds the last line of the text, 40, and so bounds phase 2.
  EXPECT_EQ(qf::Phase_Start_Table(3), 40);
  EXPECT_FLOAT_EQ(p1.cell.Edges(1), 4.0f);
  EXPECT_EQ(p1.atoms.N_Atoms, 1);
  Read p2 = read(text, 2);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_FLOAT_EQ(p2.cell.Edges(1), 6.0f);
  EXPECT_EQ(p2.atoms.N_Atoms, 2);
  // Phase 3 of two, and numbers beyond the table: the last line alone.
  for (int p : {3, 21, 400, 0, -1}) {
    read(text, p);
    EXPECT_EQ(trim(qf::Error_Message), " Bad Cell Parameters...") << p;
  }
  text[39] = "cell 7 7 7 90 90 90";
  read(text, 3);
  EXPECT_EQ(trim(qf::Error_Message), " Problems reading the Space Group symbol/number");
}

TEST(QrlReader, EngineBondValenceFile) {
  Read r = read({"!", "Title  QRL-file generated from Dalverin for phase: Cellulose I", "!",
                 "Cell   7.784(8) 8.201(8) 10.38(1) 90 90 96.5(1)", "!", "SpGR  P 1 1 21", "!",
                 "!  Atom-strings in the order: Label, Species, x, y, z, Biso, Occ [,2*Spin, charge]",
                 "Atom C1     C     0.0143(5)     0.9652(5)     0.0444(4)     1.1(1)        1",
                 "Atom O5     O2-   0.167(1)      0.0380(5)     0.2000(5)     1.4           1",
                 "!", "!   Korvalen instructions ", "DISTANCE ", "RESTRAINTS ",
                 "DMAX   3.2000  2.5000", "TOL   20.0000"});
  // The instruction lines after the atoms are no keywords of the structure reader and must pass
  // without an error.
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_NEAR(r.cell.Edges(3), 10.38f, 1e-5f);
  EXPECT_NEAR(r.cell.Edge_Sigmas(3), 0.01f, 1e-7f);
  EXPECT_NEAR(r.cell.Angle_Sigmas(3), 0.1f, 1e-7f);
  EXPECT_EQ(r.group.Number, 4);
  ASSERT_EQ(r.atoms.N_Atoms, 2);
  EXPECT_NEAR(r.atoms.Atoms(2).X(1), 0.167f, 1e-6f);
  EXPECT_NEAR(r.atoms.Atoms(2).X_Sigma(1), 0.001f, 1e-8f);
  EXPECT_FLOAT_EQ(r.atoms.Atoms(1).Occupancy, 1.0f);
  // This line ends at the occupancy, so the charge comes from the species word O2-.
  EXPECT_EQ(r.atoms.Atoms(2).Charge, -2.0f);
}

TEST(QrlReader, SingleItemReaders) {
  plat::FVec<float, 6> v{};
  qf::Read_Cell_Keyword_Line("CELL 1 2 3 90 91 92", v);
  ASSERT_FALSE(qf::Error_Flag);
  EXPECT_EQ(v(6), 92.0f);
  qf::Read_Cell_Keyword_Line("CELX 1 2 3 90 91 92", v);
  EXPECT_EQ(trim(qf::Error_Message), " Error reading the CELL keyword");
  qf::Read_Cell_Keyword_Line("cell 1 2 3 90 91", v);
  EXPECT_EQ(trim(qf::Error_Message), " Error reading the Cell Parameters");

  // One text serves several readers. The title names "wave" and "cell" without starting with them,
  // and the bare "spgr" and the commented "trans" are lines that have to be passed over.
  const auto a = lines_of({"Title wave cell", "cell 3 4 5 90 90 120", "WAVE 1.5 1.6",
                           "rngsl 0.7", "spgr", "spacegroup I a -3", "# trans 0 0 0",
                           "trans 0 1 0 1 0 0 0 0 -1 0.5 0 0", "subg P 1"});
  const int n = 9;
  qf::Read_Cell_Values(a, 1, n, v);
  EXPECT_EQ(v(1), 3.0f);
  EXPECT_EQ(v(6), 120.0f);
  float l1 = 0, l2 = 0, ratio = 0;
  qf::Read_Wave_Line(a, 1, n, l1, l2, ratio);
  EXPECT_EQ(l1, 1.5f);
  EXPECT_EQ(l2, 1.6f);
  // The line gives two wavelengths only, so the ratio takes its default, 0.5.
  EXPECT_EQ(ratio, 0.5f);
  qf::Read_Wave_Line(a, 4, n, l1, l2, ratio);
  EXPECT_EQ(l1, 1.54056f);
  EXPECT_EQ(l2, 1.54056f);
  float s1 = -1, s2 = -1;
  qf::Read_Range_Line(a, 1, n, s1, s2);
  // A single number is the upper limit and the lower one becomes 0. The start value -1 shows that
  // the reader sets it.
  EXPECT_EQ(s1, 0.0f);
  EXPECT_EQ(s2, 0.7f);
  qf::Read_Range_Line(a, 5, n, s1, s2);
  EXPECT_EQ(s2, 1.0f);
  std::string text;
  qf::Read_Spg_Line(a, 1, n, text);
  EXPECT_EQ(text, plat::fixed("I a -3", 20));
  // The last argument makes the reader look for the "subg" line instead of the space group.
  qf::Read_Spg_Line(a, 1, n, text, true);
  EXPECT_EQ(trim(text), "P 1");
  qf::Read_Spg_Line(a, 1, 4, text);
  EXPECT_EQ(trim(qf::Error_Message), " Problems reading the Space Group symbol/number");
  plat::FMat<float, 3, 3> m{};
  plat::FVec<float, 3> o{};
  qf::Read_Transformation_Line(a, 1, n, m, o);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  // Nine numbers fill the matrix and the last three the origin. This matrix is symmetric, so only
  // the symbolic form below can tell rows from columns.
  EXPECT_EQ(m(1, 2), 1.0f);
  EXPECT_EQ(m(2, 1), 1.0f);
  EXPECT_EQ(m(3, 3), -1.0f);
  EXPECT_EQ(o(1), 0.5f);
  const auto b = lines_of({"trans a-b,a+b,c;1/2,0,0", "TRANS ", "trans q,r"});
  qf::Read_Transformation_Line(b, 1, 1, m, o);
  ASSERT_FALSE(qf::Error_Flag) << qf::Error_Message;
  EXPECT_EQ(m(1, 2), -1.0f);  // row 1: a - b; row 2: a + b
  EXPECT_EQ(m(2, 1), 1.0f);
  EXPECT_EQ(o(1), 0.5f);
  qf::Read_Transformation_Line(b, 2, 2, m, o);
  EXPECT_EQ(trim(qf::Error_Message), " Bad matrix/origin setting...");
  qf::Read_Transformation_Line(b, 3, 3, m, o);
  // Only the start of the message is compared, because the text after the arrow comes from another
  // module.
  EXPECT_EQ(trim(qf::Error_Message).rfind(" Bad matrix/origin setting in string: q,r -> ", 0), 0u);

  const auto c = lines_of({"Atom A1 C 0.1 0.2 0.3", "u_ij 0.01 0.01 0.01 0 0 0", "Atom A2 C 1",
                           "Atom A3 C 0.4 0.5 0.6", "Atom A4 C 0.7 0.8 0.9"});
  qa::Atom_List_Type list;
  qa::Allocate_Atom_List(2, list);
  qf::Read_QRL_Atoms(c, 1, 5, list);
  // A2 has one coordinate and is skipped, A1 and A3 fill the two places, and A4 finds no room.
  ASSERT_EQ(list.N_Atoms, 2);  // the room of the list
  // This reader is given no cell, so the values keep the kind they were written in; the conversion
  // to beta belongs to the full structure reading.
  EXPECT_EQ(list.Atoms(1).Aniso_Kind, "u_ij");
  EXPECT_EQ(trim(list.Atoms(2).Label), "A3");
  quarzel::geometry::Labelled_Points_Type pts;
  int status = 0;
  quarzel::geometry::Allocate_Labelled_Points(5, pts, status);
  qf::Read_QRL_Atom_Points(c, 1, 5, pts);
  // With room for five points A4 is read as well, and A2 is again left out.
  ASSERT_EQ(pts.Np, 3);
  EXPECT_EQ(trim(pts.Name(3)), "A4");
  EXPECT_FLOAT_EQ(pts.Xyz(2, 2), 0.5f);
  EXPECT_EQ(pts.Tag(1), 0);
}

TEST(QrlReader, GarbageGivesMessagesNotFaults) {
  const std::vector<std::string> good = {
      "Title  cell test", "cell 5.1 5.2 5.3 90 100 90", "spgr P 21/c",
      "Atom Fe1 FE3+ 0.1 0.2 0.3 0.5 1 0 3", "u_ij 0.01 0.02 0.03 0 0 0",
      "Atom O1 O2- 0.4 0.5 0.6", "phase_ x", "gen -x,-y,-z"};
  // Cut at every line.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    // Many of these cuts may read well or fail; the only demand is that a raised flag comes with a
    // message.
    read(std::vector<std::string>(good.begin(), good.begin() + static_cast<long>(n)));
    if (qf::Error_Flag) { EXPECT_FALSE(plat::is_blank(qf::Error_Message)); }
  }
  // The fixed seed lets a failing text be produced again.
  std::mt19937 rng(81);
  // Byte 0 is left out, but values above 127 are included; they become negative where char is
  // signed, which character tests must bear.
  std::uniform_int_distribution<int> byte(1, 255), len(0, 140);
  for (int t = 0; t < 200; ++t) {
    std::vector<std::string> text = good;
    for (std::string& l : text) {
      if (rng() % 3 != 0) continue;
      const int n = len(rng);
      for (int k = 0; k < n; ++k)
        if (rng() % 4 == 0) l.insert(l.begin() + (rng() % (l.size() + 1)), static_cast<char>(byte(rng)));
    }
    // The result is dropped: this passes if nothing crashes. Phase numbers run from 0 to 3, so
    // some name no phase.
    read(text, static_cast<int>(rng() % 4));
  }
  const std::vector<std::string> odd[] = {
      {"cell nan 5 5 90 90 90", "spgr P 1"},
      {"cell 5 5 5 90 90 90", "spgr 99999999999"},
      {"cell 5 5 5 90 90 90", "spgr P 1", "Atom A C 1e40 0 0"},
      {"cell 5 5 5 90 90 90", "spgr P 1", "Atom A C 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"cell 5 5 5 90 90 90", "spgr P 1", "Atom", "u_ij"},
      {"cell -5 5 5 90 90 90", "spgr P 1", "Atom A C 0 0 0"},
      {"cell 0 0 0 0 0 0", "spgr P 1"},
      {"cell 5 5 5 90 90 90", "gen", "gen x"},
      {"cell 5 5 5 90 90 90", std::string(300, 'g')},
  };
  // Huge counts: more operator lines than the 192 kept, more phases than
  // the table holds.
  std::vector<std::string> many = {"cell 5 5 5 90 90 90", "Atom A C 0.1 0.2 0.3"};
  // Only two different operators, repeated 150 times each, so the list is far longer than the
  // group they form.
  for (int k = 0; k < 300; ++k) many.push_back(k % 2 ? "symm -x,-y,-z" : "symm x,y,z");
  read(many);
  if (qf::Error_Flag) { EXPECT_FALSE(plat::is_blank(qf::Error_Message)); }
  std::vector<std::string> phases;
  for (int k = 0; k < 60; ++k) {
    phases.push_back("phase_ " + std::to_string(k));
    phases.push_back("cell 5 5 5 90 90 90");
  }
  // Phases 20 and 21 both exist in this text, unlike in the Phases test, where 21 matched no phase
  // line.
  for (int p : {1, 20, 21}) read(phases, p);
  for (const auto& text : odd) {
    Read r = read(text);
    if (qf::Error_Flag) { EXPECT_FALSE(plat::is_blank(qf::Error_Message)); }
    // A division by a multiplicity of 0 would show up here as an infinite or undefined occupancy.
    for (int k = 1; k <= r.atoms.N_Atoms; ++k) EXPECT_TRUE(std::isfinite(r.atoms.Atoms(k).Occupancy));
  }
}

}  // namespace formats_qrl_test
