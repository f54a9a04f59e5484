// The SHELX reader: lattice codes, cell and deviations, free-variable codes
// of occupancies, riding hydrogens, anisotropic lines in both layouts,
// instructions that look like atoms, the single-item readers and malformed
// texts.  Expected values are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/formats/formats_shx.h"

// The names of this file, apart from those of the tests compiled with it.
namespace formats_shx_test {

namespace qf = quarzel::formats;
namespace qa = quarzel::atoms;

namespace {

// Lines count from 1 and each record has 256 characters, as the reader takes them. An empty text
// gives the bounds 1 to 0, an array without elements.
plat::FArray<std::string, 1> lines_of(const std::vector<std::string>& text) {
  plat::FArray<std::string, 1> a({plat::Bounds{1, static_cast<long>(text.size())}},
                                 std::string(256, ' '));
  long i = 1;
  for (const std::string& t : text) a(i++) = plat::fixed(t, 256);
  return a;
}

// Holds the three results of one call of the structure reader, so that a test can check them
// together.
struct Read {
  quarzel::cell::Cell_Type cell;
  quarzel::symmetry::Space_Group_Type group;
  qa::Atom_List_Type atoms;
};

// The line count passed on equals the extent of the array, so an anisotropic atom on the last line
// has no next record to take its remaining values from.
Read read(const std::vector<std::string>& text) {
  Read r;
  const auto a = lines_of(text);
  qf::Read_SHX_Structure(a, static_cast<int>(text.size()), r.cell, r.group, r.atoms);
  return r;
}

std::string trim(const std::string& s) { return std::string(plat::trimmed(s)); }

// Returns the first atom with this label, or null if there is none, so callers check the pointer
// before using it. It points into the atom list of r and is valid only while r lives.
const qa::Atom_Type* find(const Read& r, const std::string& label) {
  for (int k = 1; k <= r.atoms.N_Atoms; ++k)
    if (trim(r.atoms.Atoms(k).Label) == label) return &r.atoms.Atoms(k);
  return nullptr;
}

}  // namespace

TEST(ShxReader, LatticeCodes) {
  // Operators of the group: the lattice code adds the inversion (positive
  // codes) and the centring translations; one SYMM line doubles them.
  struct Case {
    const char* latt;
    // The product of the centrings and a factor 2 for the inversion of positive codes: LATT 4
    // gives 4 x 2 = 8, LATT -7 gives 2 x 1 = 2. A blank line in place of LATT gives the same
    // result as LATT 1.
    int multiplicity;
    int centrings;
  } cases[] = {{"LATT -1", 1, 1}, {"LATT 1", 2, 1}, {"LATT 4", 8, 4}, {"LATT 3", 6, 3},
               {"LATT -7", 2, 2}, {"LATT 2", 4, 2}, {"", 2, 1}};
  for (const Case& c : cases) {
    Read r = read({"CELL 1.54 5 6 7 90 90 90", c.latt});
    EXPECT_EQ(r.group.Multiplicity, c.multiplicity) << c.latt;
    EXPECT_EQ(r.group.Centring_Count, c.centrings) << c.latt;
  }
  // The identity, the screw axis, the inversion and their product, the glide plane, make four
  // operators, which is P 21/c, number 14. The blanks after the commas of the operator must not
  // matter.
  Read m = read({"CELL 1.54 5 6 7 90 100 90", "LATT 1", "SYMM -X, 1/2+Y, 1/2-Z"});
  EXPECT_EQ(m.group.Number, 14);
  EXPECT_EQ(m.group.Multiplicity, 4);
}

TEST(ShxReader, CellDeviationsAndTitleNamingTheCell) {
  // The title names the cell and the unit: only the first word counts.
  Read r = read({"TITL thpp, unit cell 2004", "CELL 0.71073 6.9196 14.5749 9.7248 90 90.637 90",
                 "ZERR 4 0.0001 0.0002 0.0001 0 0.001 0", "LATT -1"});
  EXPECT_FLOAT_EQ(r.cell.Edges(1), 6.9196f);
  EXPECT_FLOAT_EQ(r.cell.Edges(2), 14.5749f);
  EXPECT_FLOAT_EQ(r.cell.Angles(2), 90.637f);
  EXPECT_FLOAT_EQ(r.cell.Edge_Sigmas(2), 0.0002f);
  EXPECT_FLOAT_EQ(r.cell.Angle_Sigmas(2), 0.001f);

  // The first ZERR stands before the CELL line and must not be used; its 4 and 0.1 differ from the
  // values of the second one, so a mix-up shows. The lower-case keywords must be recognised too.
  const auto a = lines_of({"ZERR 4 0.1 0.1 0.1 0 0 0", "cell 1.5418 5 6 7 90 91 92",
                           "zerr 2 0.001 0.002 0.003 0.01 0.02 0.03"});
  plat::FVec<float, 6> cell{}, sig{};
  float wave = 0;
  int z = 0, start = 1;
  qf::Read_SHX_Cell(a, start, 3, cell, &sig, &wave, &z);
  // The CELL line is record 2 and its ZERR record 3, where start ends.
  EXPECT_EQ(start, 3);
  EXPECT_FLOAT_EQ(wave, 1.5418f);
  EXPECT_FLOAT_EQ(cell(6), 92.0f);
  EXPECT_EQ(z, 2);
  EXPECT_FLOAT_EQ(sig(3), 0.003f);
  // Without a ZERR after the CELL line the deviations are zero.
  const auto b = lines_of({"ZERR 4 0.1 0.1 0.1 0 0 0", "CELL 1.5418 5 6 7 90 91 92"});
  start = 1;
  // The variables still hold the values of the previous call, z = 2 and sig(1) = 0.001, so the
  // zeros below show that the reader clears them itself.
  qf::Read_SHX_Cell(b, start, 2, cell, &sig, &wave, &z);
  EXPECT_FLOAT_EQ(cell(1), 5.0f);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(sig(1), 0.0f);
  // Six numbers are no cell.
  const auto c = lines_of({"CELL 5 6 7 90 91 92"});
  start = 1;
  // A CELL line needs seven numbers, the wavelength and six cell parameters. Otherwise 5 would be
  // taken as the wavelength here. The cell and wavelength left by the calls above must be replaced
  // by zeros.
  qf::Read_SHX_Cell(c, start, 1, cell, &sig, &wave, &z);
  EXPECT_EQ(cell(1), 0.0f);
  EXPECT_EQ(wave, 0.0f);
}

TEST(ShxReader, OccupanciesCoordinatesAndDisplacements) {
  // Orthogonal 10 A cell: Ueq of U11 0.02, U22 0.03, U33 0.04 is 0.03, and
  // beta11 = 2 pi^2 U11 / a^2 = 0.0039478418, beta12 = 2 pi^2 U12 / (a b).
  Read r = read({"TITL test", "CELL 1.0 10 10 10 90 90 90", "LATT 1", "SFAC C H",
                 "FVAR 1.0 0.7", "C1 1 0.1 0.2 0.3 11.0 0.05", "C2 1 10.25 20.25 0.5 21.0 0.02",
                 "C3 1 0.1 0.1 0.1 -21.0 0.02", "C4 1 0.1 0.1 0.1 31.0 0.02",
                 "C5 1 0.0 0.0 0.0 11.0 0.02 0.03 =", " 0.04 0.001 0.002 0.003",
                 "H5 2 0.3 0.3 0.3 11.0 -1.2", "H6 2 0.3 0.3 0.3 11.0 -1.5",
                 "CABCDE 1 0.1 0.2 0.3", "C7 1 0.1 0.2 0.3 10.5", "HKLF 4", "END"});
  ASSERT_EQ(r.atoms.N_Atoms, 9);
  // With fv(2) = 0.7, code 21.0 gives 1.0 x 0.7 and -21.0 gives 1.0 x (1 - 0.7) = 0.3. Code 31.0
  // names a third variable that FVAR does not give, so it stays 31.0. Codes 11.0 and 10.5 are
  // fixed values with 10 added. A coordinate loses its 10 in the same way, but only once: 20.25
  // becomes 10.25.
  struct Want {
    const char* label;
    const char* symbol;
    // Biso is 8 pi^2 Ueq, so 0.05 gives 3.9478. A negative U of a hydrogen multiplies the Ueq of
    // the last atom that is not a hydrogen: H5 has 1.2 x 0.03 = 0.036, and H6 has 1.5 x 0.03 =
    // 0.045, not 1.5 times the value of H5.
    float x, y, occ, ueq, biso;
    // Number of equivalent positions in P -1: C5 lies on the inversion centre at the origin and
    // has one, the others have two.
    int mult;
  } want[] = {{"C1", "C", 0.1f, 0.2f, 1.0f, 0.05f, 3.9478416f, 2},
              {"C2", "C", 0.25f, 10.25f, 0.7f, 0.02f, 1.5791366f, 2},
              {"C3", "C", 0.1f, 0.1f, 0.3f, 0.02f, 1.5791366f, 2},
              {"C4", "C", 0.1f, 0.1f, 31.0f, 0.02f, 1.5791366f, 2},
              {"C5", "C", 0.0f, 0.0f, 1.0f, 0.03f, 2.3687049f, 1},
              {"H5", "H", 0.3f, 0.3f, 1.0f, 0.036f, 2.8424459f, 2},
              {"H6", "H", 0.3f, 0.3f, 1.0f, 0.045f, 3.5530574f, 2},
              {"CABC", "C", 0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 2},
              {"C7", "C", 0.1f, 0.2f, 0.5f, 0.0f, 0.0f, 2}};
  for (const Want& w : want) {
    const qa::Atom_Type* a = find(r, w.label);
    ASSERT_NE(a, nullptr) << w.label;
    EXPECT_EQ(trim(a->Chemical_Symbol), w.symbol) << w.label;
    EXPECT_NEAR(a->X(1), w.x, 1e-6f) << w.label;
    EXPECT_NEAR(a->X(2), w.y, 1e-6f) << w.label;
    EXPECT_NEAR(a->Occupancy, w.occ, 1e-6f) << w.label;
    EXPECT_NEAR(a->Ueq, w.ueq, 1e-7f) << w.label;
    EXPECT_NEAR(a->Biso, w.biso, 2e-6f) << w.label;
    EXPECT_EQ(a->Multiplicity, w.mult) << w.label;
  }
  // Lines without U (or occupancy) keep the record's zero.
  EXPECT_EQ(trim(find(r, "CABC")->Thermal_Kind), "isotr");
  const qa::Atom_Type* c5 = find(r, "C5");
  EXPECT_EQ(trim(c5->Thermal_Kind), "aniso");
  EXPECT_EQ(trim(c5->Aniso_Kind), "beta");
  // The factor 2 pi^2 / 100 is 0.19739209 for all six terms. The file gives U23, U13, U12 in this
  // order, so the fourth value comes from the last number of the line: 0.003 x 0.19739209 =
  // 0.00059217626.
  const float b[6] = {0.0039478418f, 0.0059217626f, 0.0078956835f,
                      0.00059217626f, 0.00039478418f, 0.00019739209f};
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(c5->U(k), b[k - 1], 1e-9f) << k;
}

TEST(ShxReader, AnisotropicLinesInBothLayouts) {
  // Break after U22 with any ninth word; break after U33 with "="; all on one
  // line.  Stored as U11 U22 U33 U12 U13 U23 before the conversion.
  const auto a = lines_of({"C1 1 0.1 0.1 0.1 11.0 0.02 0.03 =", " 0.04 0.001 0.002 0.003",
                           "C2 1 0.1 0.1 0.1 11.0 0.02 0.03 0.04 =", " 0.001 0.002 0.003",
                           "C3 1 0.1 0.1 0.1 11.0 0.02 0.03 0.04 0.001 0.002 0.003",
                           "C4 1 0.1 0.1 0.1 11.0 0.02 0.03 X", " 0.04 0.001 0.002 0.003",
                           // A nine-word line whose next line is no U line is
                           // dropped; the next line is an atom.
                           "C5 1 0.1 0.1 0.1 11.0 0.02 0.03 X", "C6 1 0.2 0.2 0.2",
                           // No next line in the array.
                           "C7 1 0.1 0.1 0.1 11.0 0.02 0.03 ="});
  plat::FArray<float, 1> fv({plat::Bounds{1, 10}}, 1.0f);
  plat::FArray<std::string, 1> sp({plat::Bounds{1, 15}}, std::string(2, ' '));
  sp(1) = "C ";
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({10, 10, 10}, {90, 90, 90}, cell);
  qa::Atom_List_Type atoms;
  // The atom reader is called directly because it leaves the U values as they are; through the
  // structure reader they would arrive as beta, as in the test above.
  qf::Read_SHX_Atoms(a, 1, static_cast<int>(a.extent()), 1, fv, sp, cell, atoms);
  ASSERT_EQ(atoms.N_Atoms, 5);
  const char* labels[] = {"C1", "C2", "C3", "C4", "C6"};
  // The last three are the reverse of the file's 0.001 0.002 0.003, because U12 is stored before
  // U13 and U23.
  const float u[6] = {0.02f, 0.03f, 0.04f, 0.003f, 0.002f, 0.001f};
  for (int k = 1; k <= 5; ++k) {
    const qa::Atom_Type& at = atoms.Atoms(k);
    EXPECT_EQ(trim(at.Label), labels[k - 1]);
    // C6 has only coordinates, so there are no U values to compare.
    if (k == 5) {
      EXPECT_EQ(trim(at.Thermal_Kind), "isotr");
      continue;
    }
    EXPECT_EQ(trim(at.Thermal_Kind), "aniso") << k;
    for (int j = 1; j <= 6; ++j) EXPECT_FLOAT_EQ(at.U(j), u[j - 1]) << k << " " << j;
    EXPECT_NEAR(at.Ueq, 0.03f, 1e-7f);
  }
}

TEST(ShxReader, InstructionsAreNoAtomsAndTheScanEndsAtEnd) {
  Read r = read({"CELL 1 10 10 10 90 90 90", "LATT -1", "SFAC C", "FVAR 1.0",
                 "SUMP 1.0 0.01 1.0 2 1.0 3", "AFIX 137", "PART 1 21.0", "EADP 1 2 3 4 5",
                 "sump 1 2 3 4 5 6", "C1 1 0.1 0.2 0.3 11.0 0.02", "AFIX 0", "HKLF 4",
                 "C2 1 0.1 0.2 0.3 11.0 0.02", "END",
                 "Q1    1   0.2401  0.4566  0.1903  11.00000  0.05    0.31"});
  // C2 is a well-formed atom line before END, yet it is not counted: the scan is already over at
  // HKLF. The difference peak Q1 after END is not read either.
  ASSERT_EQ(r.atoms.N_Atoms, 1);
  EXPECT_EQ(trim(r.atoms.Atoms(1).Label), "C1");
}

TEST(ShxReader, SpeciesIndicesAndFreeVariableLimits) {
  // Indices outside the SFAC list give a blank symbol; an FVAR line keeps ten
  // values: code 101.5 takes 1.5 x fv(10), 111.5 (fv 11 dropped) stays.
  Read r = read({"CELL 1 10 10 10 90 90 90", "LATT -1", "SFAC C \"CL\" o",
                 "FVAR 1 2 3 4 5 6 7 8 9 0.1 0.2 0.3", "A0 0 0.1 0.2 0.3 101.5 0.02",
                 "A2 2 0.1 0.2 0.3 111.5 0.02", "A3 3 0.1 0.2 0.3 11.0 0.02",
                 "A4 4 0.1 0.2 0.3 11.0 0.02", "A5 1000000000 0.1 0.2 0.3 11.0 0.02",
                 "A6 -3 0.1 0.2 0.3 11.0 0.02"});
  ASSERT_EQ(r.atoms.N_Atoms, 6);
  // Quotes are removed and the case is set to that of a chemical symbol: "CL" becomes Cl and o
  // becomes O. Index 0, negative indices and those beyond the third entry stay blank.
  const char* symbols[] = {"", "Cl", "O", "", "", ""};
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(trim(r.atoms.Atoms(k).Chemical_Symbol), symbols[k - 1]) << k;
  EXPECT_NEAR(r.atoms.Atoms(1).Occupancy, 0.15f, 1e-6f);
  EXPECT_FLOAT_EQ(r.atoms.Atoms(2).Occupancy, 111.5f);

  const auto a = lines_of({"FVAR 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17"});
  plat::FArray<float, 1> fv(15);
  int n = 0, start = 1;
  // Seventeen values meet an array of fifteen: the count stops at 15 and the last two values are
  // dropped. The limit of ten above belongs to the structure reader.
  qf::Read_SHX_Free_Variables(a, start, 1, n, fv);
  EXPECT_EQ(n, 15);
  EXPECT_EQ(fv(15), 15.0f);
  const auto b = lines_of({"FVAR 0.5 0.25"});
  // fv(3) still holds 3 from the first call, so the zero below shows that elements beyond the new
  // count are cleared.
  qf::Read_SHX_Free_Variables(b, start, 1, n, fv);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(fv(2), 0.25f);
  EXPECT_EQ(fv(3), 0.0f);
}

TEST(ShxReader, SingleItemReaders) {
  const auto a = lines_of({"TITL  a title with CELL", "CELL 1 5 5 5 90 90 90",
                           "LATT -4", "SYMM -X,-Y,Z", "SYMM -X,Y,-Z", "SFAC C \"Fe2+\" O",
                           "UNIT 8 4 16", "REM SYMM X,Y,Z"});
  const int n = static_cast<int>(a.extent());
  std::string title(40, ' ');
  int start = 1;
  qf::Read_SHX_Title(a, start, n, title);
  EXPECT_EQ(trim(title), "a title with CELL");
  EXPECT_EQ(start, 1);
  int code = 0;
  // The readers share start, so they must be called in the order of the records. Here it stops on
  // the LATT line itself, record 3.
  qf::Read_SHX_Lattice(a, start, n, code);
  EXPECT_EQ(code, -4);
  EXPECT_EQ(start, 3);
  plat::FArray<std::string, 1> texts({plat::Bounds{1, 192}}, std::string(60, ' '));
  int count = 0;
  // Two operators stand in records 4 and 5, and start ends after the last one, at record 6, ready
  // for the SFAC line.
  qf::Read_SHX_Symmetry(a, start, n, count, texts);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(trim(texts(2)), "-X,Y,-Z");
  EXPECT_EQ(start, 6);
  plat::FArray<std::string, 1> symbols({plat::Bounds{1, 15}}, std::string(2, ' '));
  plat::FArray<float, 1> counts(15);
  // The charge is dropped from "Fe2+" as the symbol has two characters. The counts come from the
  // UNIT line, and elements without a species are zero.
  qf::Read_SHX_Species(a, start, n, count, symbols, &counts);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(symbols(2), "Fe");
  EXPECT_EQ(counts(3), 16.0f);
  EXPECT_EQ(counts(4), 0.0f);
  // Without a SYMM line the start stays.
  start = 7;
  // Only record 8 still contains the word SYMM, but its first word is REM, so it is no operator.
  // The count of 3 left by the species reader must become 0.
  qf::Read_SHX_Symmetry(a, start, n, count, texts);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(start, 7);
}

TEST(ShxReader, TooManyOperatorsAndEmptyFiles) {
  std::vector<std::string> text = {"CELL 1 10 10 10 90 90 90", "LATT 1"};
  for (int k = 0; k < 250; ++k) text.push_back("SYMM -X,-Y,Z");
  Read r = read(text);
  // Repeated operators add nothing to the group: the identity, the twofold axis, the inversion and
  // the mirror plane remain.
  EXPECT_EQ(r.group.Multiplicity, 4);
  EXPECT_EQ(r.atoms.N_Atoms, 0);

  Read e = read({});
  EXPECT_EQ(e.atoms.N_Atoms, 0);
  Read c = read({"CELL 1 10 10 10 90 90 90"});
  EXPECT_EQ(c.atoms.N_Atoms, 0);
  EXPECT_FLOAT_EQ(c.cell.Edges(3), 10.0f);
  EXPECT_EQ(c.group.Multiplicity, 2);
}

TEST(ShxReader, GarbageGivesADefinedResult) {
  const std::vector<std::string> good = {
      "TITL x", "CELL 0.71 6.9 14.5 9.7 90 90.6 90", "ZERR 4 0.001 0.002 0.001 0 0.01 0",
      "LATT 1", "SYMM 0.5-X,0.5+Y,0.5-Z", "SFAC C H F N", "UNIT 40 40 8 16", "FVAR 0.3 0.8 0.5",
      "F1 3 0.16 0.42 -0.23 11.0 0.03 0.02 0.01 =", " -0.007 -0.002 -0.0001",
      "N3 4 0.22 0.43 0.12 31.0 0.021", "C7 1 0.3 0.7 0.2 21.0 0.02 0.03 =",
      " 0.04 0.001 0.002 0.003", "H7 2 0.3 0.7 0.2 -21.0 -1.2", "HKLF 4", "END"};
  // Every leading part of the good text, from no line to all of them, which also cuts anisotropic
  // atoms off from their second line.
  std::vector<std::vector<std::string>> cases;
  for (std::size_t n = 0; n <= good.size(); ++n)
    cases.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  const char* odd[] = {"C1 1000000000 0.1 0.2 0.3 1000000000 0.02",
                       "C1 1 nan 0.2 0.3 11.0 0.02",
                       "C1 1 1e40 0.2 0.3 11.0 0.02",
                       "C1 1 1e30 1e30 -1e30 11.0 1e30",
                       "C1 1 0.1 0.2 0.3 1e30 -3",
                       "CELL 1 1e40 1 1 90 90 90",
                       "CELL 1 nan 5 5 90 90 90",
                       "CELL 1 5 5 5 0 0 400",
                       "LATT 1000000000",
                       "LATT -2147483647",
                       "SYMM X,Y",
                       "SYMM 1e30-X,Y,Z",
                       "SFAC \"",
                       "FVAR nan 1e40",
                       "C1 1 0.1 0.2 0.3 11.0 0.02 0.03 =",
                       "="};
  for (const char* o : odd) {
    std::vector<std::string> t = good;
    // The odd line goes between FVAR and the first atom, so it meets a complete header. The odd
    // line ending in "=" thus finds the F1 line where its U values are expected.
    t.insert(t.begin() + 8, o);
    cases.push_back(t);
    // The same line alone, without any cell, species or free variables.
    cases.push_back({o});
  }
  // Both texts are longer than the 256 characters of a record.
  cases.push_back({std::string(400, 'C') + " 1 0.1 0.2 0.3", std::string(300, '=')});
  // The seed is fixed, and the standard defines the output of this generator, so each run tests
  // the same texts.
  std::mt19937 rng(84);
  for (int k = 0; k < 40; ++k) {
    std::vector<std::string> t;
    for (int l = 0; l < 12; ++l) {
      std::string s(rng() % 100, ' ');
      // Codes 1 to 255 leave out the null character; where char is signed, those above 127 become
      // negative values.
      for (char& ch : s) ch = static_cast<char>(1 + rng() % 255);
      // Each third line begins with a good record, so that the noise also reaches the code behind
      // a recognised keyword.
      t.push_back(l % 3 == 0 ? good[l] + s : s);
    }
    cases.push_back(t);
  }
  for (const auto& t : cases) {
    Read r = read(t);
    // Only the atom count is checked, since numbers such as nan have no expected result. An atom
    // uses at least one line, which bounds the count by the number of lines.
    EXPECT_GE(r.atoms.N_Atoms, 0);
    EXPECT_LE(r.atoms.N_Atoms, static_cast<int>(t.size()));
  }
}

}  // namespace formats_shx_test
