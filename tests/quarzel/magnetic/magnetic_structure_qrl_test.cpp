// The magnetic-phase block of a QRL file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_structure_qrl.h"
#include "quarzel/scattering/magnetic_ff_table.h"
#include "quarzel/symmetry/cell_metrics.h"

// The names of this file, apart from those of the tests compiled with it.
namespace magnetic_structure_qrl_test {

namespace qm = quarzel::magnetic;
namespace qa = quarzel::atoms;

namespace {

// Copies the trimmed view into a string of its own. Trailing padding goes, but a leading blank
// stays, which is why the expected messages below begin with one.
std::string trim(std::string_view s) { return std::string(plat::trimmed(s)); }

// Builds the line table that the reader takes. The table counts from 1 and the vector from 0,
// hence the i - 1. An empty vector gives Nlines 0 and bounds 1 to 0, so the loop does not run.
quarzel::formats::File_Lines_Type lines_of(const std::vector<std::string>& text) {
  quarzel::formats::File_Lines_Type f;
  f.Nlines = static_cast<int>(text.size());
  f.Line.reshape({plat::Bounds{1, f.Nlines}});
  for (int i = 1; i <= f.Nlines; ++i) f.Line(i) = plat::fixed(text[static_cast<std::size_t>(i - 1)], 256);
  return f;
}

// A block: "mag_structure", the given lines, "end_mag".
std::vector<std::string> block(std::vector<std::string> body) {
  body.insert(body.begin(), "mag_structure");
  body.push_back("end_mag");
  return body;
}

// Holds the outputs of one call together. The zeros in first and last are also inputs: they give
// no range, so the reader looks for the block from the start of the text.
struct Result {
  qm::Magnetic_Symmetry_Type mag;
  qa::Magnetic_Atom_List_Type atoms;
  qm::Magnetic_Domain_Type domains;
  qm::Shubnikov_Group_Type shubnikov;
  int first = 0, last = 0;
};

// Runs the reader once on a fresh record. Domains and Shubnikov group are handed over only on
// request, since asking for the group makes a missing "shubnikov" line an error. Success or
// failure is not in the result but in the shared Error_Flag and Error_Message, so check these
// before the next call.
Result read(const std::vector<std::string>& text, bool with_domains = false, bool with_shubnikov = false,
            const quarzel::cell::Cell_Type* cell = nullptr) {
  Result r;
  const quarzel::formats::File_Lines_Type f = lines_of(text);
  qm::Read_QRL_Magnetic_Phase(f, r.first, r.last, r.mag, r.atoms, with_shubnikov ? &r.shubnikov : nullptr,
                              with_domains ? &r.domains : nullptr, cell);
  return r;
}

// Gives the message as the latest call left it; a further read() may replace it.
std::string message() { return trim(qm::Error_Message); }

// Builds a diagonal matrix; the operators compared here only change signs of axes, so three
// numbers describe each rotation.
plat::FMat<int, 3> diag(int a, int b, int c) { return plat::FMat<int, 3>::from_rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}}); }

}  // namespace

// Lattice -P, one operator and two magnetic operators: the inversion adds a
// second stored operator with negated rotation, translation and magnetic
// operators; the operator count stays 1, the multiplicity is 2.
TEST(Read_QRL_Magnetic_Phase, CentricLatticeCompletesTheOperators) {
  // "title" and "more" lie outside the block, so of the nine lines the block must be reported as 2
  // to 8, both ends included and counted from 1.
  const Result r = read({"title", "mag_structure", "lattice -P", "kvect 0.5 0 0", "symm -x+1/4,y,-z+1/2",
                         "msym -u,v,-w, 0.25", "msym u,-v,w, 0.0", "end_mag", "more"});
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 8);
  const qm::Magnetic_Symmetry_Type& m = r.mag;
  // The minus sign in "-P" sets the centre code to 2, and the letter is stored without the sign.
  // The magnetic centre code stays 1 because there is no "magcent" line.
  EXPECT_EQ(m.Centre_Code, 2);
  EXPECT_EQ(m.Mag_Centre_Code, 1);
  EXPECT_EQ(m.Lattice_Letter, "P");
  EXPECT_EQ(m.N_Symops, 1);
  EXPECT_EQ(m.N_Msym, 2);
  EXPECT_EQ(m.N_Kvec, 1);
  EXPECT_EQ(m.Kvec(1, 1), 0.5f);
  EXPECT_EQ(m.N_Lattice_Vectors, 1);
  EXPECT_EQ(m.Multiplicity, 2);
  // Stops here if the inverted operator was not stored, because the next lines index element 2.
  ASSERT_GE(m.Symops.size(), 2u);
  EXPECT_EQ(m.Symops(1).Rot, diag(-1, 1, -1));
  EXPECT_EQ(m.Symops(2).Rot, diag(1, -1, 1));
  // The negated translation is brought back into the range 0 to 1: -1/4 becomes 3/4 and -1/2
  // becomes 1/2.
  EXPECT_FLOAT_EQ(m.Symops(2).Tr(1), 0.75f);
  EXPECT_FLOAT_EQ(m.Symops(2).Tr(3), 0.5f);
  EXPECT_EQ(trim(m.Symop_Symbols(2)), "x+3/4,-y,z+1/2");
  // The first index is the operator, the second the magnetic operator belonging to it. Element (2,
  // n) is therefore the inverted partner of (1, n).
  EXPECT_EQ(m.Msymops(1, 1).Rot, diag(-1, 1, -1));
  EXPECT_FLOAT_EQ(m.Msymops(1, 1).Phase, 0.25f);
  EXPECT_EQ(m.Msymops(2, 1).Rot, diag(1, -1, 1));
  // Unlike a translation, a negated phase is not shifted by 1: it stays -0.25 and does not become
  // 0.75.
  EXPECT_FLOAT_EQ(m.Msymops(2, 1).Phase, -0.25f);
  EXPECT_EQ(m.Msymops(2, 2).Rot, diag(-1, 1, -1));
  EXPECT_EQ(trim(m.Msymop_Symbols(1, 2)), "u,-v,w, 0.0");

  // A magnetically centric structure copies the magnetic operators.
  const Result c = read(block({"lattice -p", "magcent", "symm x,y,z", "msym u,v,w,0.5"}));
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(c.mag.Mag_Centre_Code, 2);
  // With "magcent" the rotation of the partner is u,v,w again instead of its negative, and the
  // phase keeps its sign as well.
  EXPECT_EQ(c.mag.Msymops(2, 1).Rot, diag(1, 1, 1));
  EXPECT_FLOAT_EQ(c.mag.Msymops(2, 1).Phase, 0.5f);
}

// Reads the same two operators with different lattice words, so that only the centring and the
// sign in front of the letter change the result.
TEST(Read_QRL_Magnetic_Phase, CentringTranslationsFromTheLatticeLetter) {
  // The vectors are those expected besides the zero translation, which is checked separately. An
  // empty list means that only the zero translation is stored.
  struct Case {
    const char* word;
    char letter;
    std::vector<std::vector<float>> vectors;
  };
  const float t = 1.0f / 3.0f, tt = 2.0f / 3.0f;
  const Case cases[] = {
      {"R", 'R', {{tt, t, t}, {t, tt, tt}}},
      {"f", 'F', {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}},
      {"-I", 'I', {{0.5f, 0.5f, 0.5f}}},
      {"A", 'A', {{0, 0.5f, 0.5f}}},
      {"X", 'X', {}},
  };
  // The lower-case "f" must come back as "F". The letter "X" has no centring vectors here, yet it
  // is kept and raises no error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const Result r = read(block({std::string("lattice ") + c.word, "symm x,y,z", "symm -x,-y,z"}));
    ASSERT_FALSE(qm::Error_Flag) << message();
    EXPECT_EQ(r.mag.Lattice_Letter, std::string(1, c.letter));
    // The count includes the zero translation, so F gives 1 + 3 = 4. It is asserted because the
    // loops below index that many columns.
    ASSERT_EQ(r.mag.N_Lattice_Vectors, 1 + static_cast<int>(c.vectors.size()));
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.mag.Lattice_Vectors(k, 1), 0.0f);
    // Column 1 is the zero vector, so the expected vector n, counted from 0, stands in column n +
    // 2.
    for (std::size_t n = 0; n < c.vectors.size(); ++n)
      for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(r.mag.Lattice_Vectors(k, static_cast<int>(n) + 2), c.vectors[n][k - 1]);
    // Two operators times the lattice vectors, doubled by a leading minus: "R" gives 2 * 3 = 6,
    // "f" gives 2 * 4 = 8 and "-I" gives 2 * 2 * 2 = 8.
    EXPECT_EQ(r.mag.Multiplicity, 2 * r.mag.N_Lattice_Vectors * (c.word[0] == '-' ? 2 : 1));
  }
}

TEST(Read_QRL_Magnetic_Phase, BlockSearch) {
  // A start line holding a comment mark anywhere is no start.
  Result r = read({"mag_structure ! first", "symm x,y,z", "MAG_STRUCTURE", "lattice C", "end_mag"});
  ASSERT_FALSE(qm::Error_Flag) << message();
  // The block starts at the line in capitals, so the case of the keyword does not matter. The
  // "symm" line before it is outside the block, and the operator count stays 0.
  EXPECT_EQ(r.first, 3);
  EXPECT_EQ(r.last, 5);
  EXPECT_EQ(r.mag.Lattice_Letter, "C");
  EXPECT_EQ(r.mag.N_Symops, 0);

  // A comment mark spoils an end line in the same way. The start is still reported as 1, while
  // last stays 0 to show that no end was found.
  r = read({"mag_structure", "lattice C", "end_mag # done"});
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " No magnetic phase found in file!");
  EXPECT_EQ(r.first, 1);
  EXPECT_EQ(r.last, 0);

  r = read({"end_mag", "mag_structure", "end_mag"});
  EXPECT_EQ(message(), " No magnetic phase found in file!");
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 1);

  // An empty text must fail with the same message, without touching a line.
  r = read({});
  EXPECT_EQ(message(), " No magnetic phase found in file!");
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.last, 0);

  // A given range: the second block only.
  const quarzel::formats::File_Lines_Type f =
      lines_of({"mag_structure", "lattice C", "end_mag", "mag_structure", "lattice I", "end_mag"});
  qm::Magnetic_Symmetry_Type mag;
  qa::Magnetic_Atom_List_Type atoms;
  // Called directly, because read() begins with zeros. The 4 makes the search begin at the second
  // block, and the 0 in last sets no upper limit; both come back as the lines found.
  int first = 4, last = 0;
  qm::Read_QRL_Magnetic_Phase(f, first, last, mag, atoms);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 6);
  EXPECT_EQ(mag.Lattice_Letter, "I");
}

TEST(Read_QRL_Magnetic_Phase, ModelKeywordsAndShubnikovGroup) {
  Result r = read(block({"magmod Model_X", "lattice c", "kvect 0 0 0.5", "shubnikov P 21' 21' 2", "symm x,y,z"}),
                  false, true);
  ASSERT_FALSE(qm::Error_Flag) << message();
  // The Shubnikov line resets the record: the name, lattice and vector read
  // before it are gone; the operator line after it is ignored.
  EXPECT_EQ(trim(r.mag.Model_Name), "Unnamed Model");
  // "P" is the value after a reset; the "lattice c" line would have given "C".
  EXPECT_EQ(r.mag.Lattice_Letter, "P");
  EXPECT_EQ(r.mag.N_Kvec, 0);
  EXPECT_EQ(r.mag.N_Symops, 0);
  // The symbol keeps its capitals and inner blanks.
  EXPECT_EQ(trim(r.shubnikov.Shubnikov_Symbol), "P 21' 21' 2");
  EXPECT_EQ(r.shubnikov.Space_Group.Multiplicity, 4);
  // The entries follow the operators of the space group: -1 marks an operator combined with time
  // inversion, 1 one without it.
  EXPECT_EQ(r.shubnikov.Time_Inversion(2), -1);
  EXPECT_EQ(r.shubnikov.Time_Inversion(4), 1);

  // In the reverse order the model name survives, as the reset comes first. The quotes are removed
  // and the blank between them is kept.
  r = read(block({"shubnikov P 21' 21' 2", "magmod \"Model Y\""}), false, true);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(trim(r.mag.Model_Name), "model y");  // read from the lower-case work text

  // Only the message matters here, so the result is dropped. The block itself is well formed; the
  // error comes from asking for a group that no line gives.
  read(block({"magmod Model_X"}), false, true);
  EXPECT_EQ(message(), " Shubnikov Group has not been provided");

  // A symbol that builds no space group stops the reading at its line.
  r = read(block({"shubnikov Q 21' 21 2", "lattice C"}), false, true);
  EXPECT_TRUE(qm::Error_Flag);
  // The failure must be reported as that of the symbol, not as a missing line. The "lattice C"
  // after it is never applied, so the letter stays "P".
  EXPECT_NE(message(), " Shubnikov Group has not been provided");
  EXPECT_EQ(r.mag.Lattice_Letter, "P");
}

TEST(Read_QRL_Magnetic_Phase, SphericalComponentsNeedACell) {
  quarzel::cell::Cell_Type cell;
  // A cubic cell keeps the crystal axes parallel to the Cartesian ones, so the expected components
  // can be worked out by hand.
  quarzel::cell::Set_Cell_Metrics({{4.0f, 4.0f, 4.0f}}, {{90.0f, 90.0f, 90.0f}}, cell);
  const std::vector<std::string> text =
      block({"spherical", "kvect 0 0 0", "matom Fe1 MFE3 0 0 0 0.5 1", "skp 1 1 2.0 90 0 3.0 0 0 0.25"});
  Result r = read(text, false, false, &cell);
  ASSERT_FALSE(qm::Error_Flag) << message();
  const qa::Magnetic_Atom_Type& a = r.atoms.Atoms(1);
  EXPECT_EQ(trim(r.mag.Moment_Frame), "Spherical_Frame");
  // (2, 90, 0) lies along x, that is along a; (3, 0, 0) along z = c.
  EXPECT_NEAR(a.Fourier_Re(1, 1), 2.0f, 1e-5f);
  // The conversion goes through sine and cosine in single precision, where cos 90 is not exactly
  // 0. Hence a tolerance: 2 * sin 90 * cos 0 = 2 on x and 2 * cos 90 = 0 on z.
  EXPECT_NEAR(a.Fourier_Re(2, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(a.Fourier_Re(3, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(a.Fourier_Im(1, 1), 0.0f, 1e-5f);
  EXPECT_NEAR(a.Fourier_Im(3, 1), 3.0f, 1e-5f);
  // The spherical values are kept as typed, angles in degrees, beside the converted ones. No
  // arithmetic touches them, so they compare exactly.
  EXPECT_EQ(a.Fourier_Re_Spherical(2, 1), 90.0f);
  EXPECT_EQ(a.Fourier_Im_Spherical(1, 1), 3.0f);
  EXPECT_FLOAT_EQ(a.Phase(1), 0.25f);

  // Without a cell the message stays at the end of an otherwise good call.
  r = read(text);
  // The flag is set although every line was read: the vector and the coefficient checked below are
  // stored all the same. Callers must look at the flag and not at whether data arrived.
  EXPECT_TRUE(qm::Error_Flag);
  EXPECT_EQ(message(), " Cell argument is needed when Spherical components are used for Fourier Coefficients!");
  EXPECT_EQ(r.mag.N_Kvec, 1);
  EXPECT_EQ(r.atoms.Atoms(1).N_Fourier, 1);
}

// A "skp" line holds the vector number, the matrix number, three real parts, three imaginary parts
// and the phase. Comment lines may stand between the lines of a group without ending it.
TEST(Read_QRL_Magnetic_Phase, AtomsWithFourierCoefficientsAndSusceptibility) {
  const Result r = read(block({"kvect 0.5 0 0", "kvect 0 0.5 0", "! comment", "kvect 0 0 0.5", "symm x,y,z",
                               "msym u,v,w,0.0", "matom Fe1 MFe3 0.1 0.2 0.3 0.45 0.5", "skp 2 1 1 2 3 4 5 6 0.125",
                               "# note", "skp 1 2 -1 0 0 0 0 0 0", "chi 1 1 1 0 0 0", "matom Mn_b MMN2 0 0 0 0 1",
                               "chi 1 2 2 0 0 0", "kvect 1 1 1"}));
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(r.mag.N_Kvec, 3);  // the later "kvect" line is ignored
  EXPECT_EQ(r.mag.Kvec(3, 3), 0.5f);
  // Asserted because both atoms are indexed below.
  ASSERT_EQ(r.atoms.N_Atoms, 2);
  const qa::Magnetic_Atom_Type& a = r.atoms.Atoms(1);
  EXPECT_EQ(trim(a.Label), "Fe1");
  EXPECT_EQ(trim(a.Scattering_Symbol), "MFe3");
  EXPECT_FLOAT_EQ(a.X(3), 0.3f);
  EXPECT_FLOAT_EQ(a.Biso, 0.45f);
  EXPECT_FLOAT_EQ(a.Occupancy, 0.5f);
  EXPECT_EQ(a.N_Fourier, 2);
  // The columns go by vector number, not by order of appearance. "skp 2 1 ..." comes first but
  // fills column 2, and "skp 1 2 ..." fills column 1.
  EXPECT_EQ(a.Mag_Matrix(2), 1);
  EXPECT_EQ(a.Mag_Matrix(1), 2);
  EXPECT_EQ(a.Fourier_Re(3, 2), 3.0f);
  EXPECT_EQ(a.Fourier_Im(1, 2), 4.0f);
  EXPECT_EQ(a.Fourier_Re(1, 1), -1.0f);
  EXPECT_EQ(a.Phase(2), 0.125f);
  // Three equal leading values with three zeros after them make the tensor isotropic; "1 2 2 0 0
  // 0" is enough to make it anisotropic.
  EXPECT_EQ(a.Chi_Kind, "isotr");
  EXPECT_EQ(r.atoms.Atoms(2).Chi_Kind, "aniso");
  EXPECT_EQ(r.atoms.Atoms(2).Chi(2), 2.0f);
  // The form-factor code, in capitals, found among the <j0> names.
  quarzel::scattering::Fill_Magnetic_FF_Tables();
  for (int k = 1; k <= 2; ++k) {
    const std::string want = k == 1 ? "MFE3" : "MMN2";
    // Rows count from 1, so 0 can stand for "not found" and is ruled out before the comparison.
    int row = 0;
    // Ends at the first row whose leading four characters match, since row is then no longer 0.
    for (int i = 1; i <= quarzel::scattering::MAGNETIC_J0_ROWS && row == 0; ++i)
      if (quarzel::scattering::Magnetic_FF_J0_Table(i).Symbol.substr(0, 4) == want) row = i;
    ASSERT_NE(row, 0);
    EXPECT_EQ(r.atoms.Atoms(k).Index(1), row);
  }
}

TEST(Read_QRL_Magnetic_Phase, FourierCoefficientLimit) {
  std::vector<std::string> body = {"matom Fe1 MFE3 0 0 0 0 1"};
  // Twelve lines are accepted although the block has no "kvect" line at all: the vector number is
  // not checked against the vectors read.
  for (int i = 1; i <= 12; ++i) body.push_back("skp " + std::to_string(i) + " 1 1 0 0 0 0 0 0");
  read(block(body));
  EXPECT_FALSE(qm::Error_Flag) << message();
  // The thirteenth line repeats vector 1, so its number is valid; it is the count of lines that
  // passes the limit.
  body.push_back("skp 1 1 1 0 0 0 0 0 0");
  read(block(body));
  EXPECT_EQ(message(), " Too many Fourier Coefficients, the maximum allowed is 12!");
}

TEST(Read_QRL_Magnetic_Phase, MagneticDomains) {
  // The first line gives one population after the colon and the second gives two. A second
  // population is what marks a chirality pair.
  Result r = read(block({"magdomt -x,y+1/2,-z : 0.7", "magdomt x,-y,z+1/4, 1.0 : 0.2 0.1", "symm x,y,z"}), true);
  ASSERT_FALSE(qm::Error_Flag) << message();
  const qm::Magnetic_Domain_Type& d = r.domains;
  EXPECT_EQ(d.N_Domains, 2);
  EXPECT_TRUE(d.Translations_Given);
  EXPECT_TRUE(d.Chirality);  // the last line of the group decides
  EXPECT_FALSE(d.Twin);
  // The third index is the domain; the first two are the matrix elements. In the translations and
  // populations the domain is the second index.
  EXPECT_EQ(d.Domain_Matrix(1, 1, 1), -1);
  EXPECT_EQ(d.Domain_Matrix(2, 2, 1), 1);
  EXPECT_FLOAT_EQ(d.Domain_Translation(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(d.Domain_Translation(3, 2), 0.25f);
  EXPECT_FLOAT_EQ(d.Population(1, 1), 0.7f);
  EXPECT_FLOAT_EQ(d.Population(1, 2), 0.2f);
  EXPECT_FLOAT_EQ(d.Population(2, 2), 0.1f);
  EXPECT_EQ(trim(d.Domain_Label(1, 1)), "magdom01");
  EXPECT_EQ(trim(d.Domain_Label(1, 2)), "magdom02");
  // Labels are numbered by population and not by domain: domain 1 takes 01, and domain 2 takes 02
  // and 03 for its two populations.
  EXPECT_EQ(trim(d.Domain_Label(2, 2)), "magdom03");

  r = read(block({"magdom -u,-v,-w, 0.0 : 0.4 twin", "magdom u,v,w,0.0 : 0.6", "magdom -u,v,w,0.0 : 0.1"}), true);
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_EQ(r.domains.N_Domains, 3);
  // The word "twin" on one line of the group sets the flag for the whole record.
  EXPECT_TRUE(r.domains.Twin);
  EXPECT_FALSE(r.domains.Translations_Given);
  EXPECT_FALSE(r.domains.Chirality);
  EXPECT_EQ(r.domains.Domain_Matrix(1, 1, 1), -1);
  EXPECT_EQ(r.domains.Domain_Matrix(3, 3, 2), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.domains.Domain_Translation(k, 1), 0.0f);
  // The populations add up to 0.4 + 0.6 + 0.1 = 1.1 and are stored as given. Scaling them to a sum
  // of 1 would turn this one into about 0.09.
  EXPECT_FLOAT_EQ(r.domains.Population(1, 3), 0.1f);

  // Without domain lines the record holds the identity with population 1.
  r = read(block({"symm x,y,z"}), true);
  EXPECT_EQ(r.domains.N_Domains, 1);
  EXPECT_EQ(r.domains.Domain_Matrix(2, 2, 1), 1);
  EXPECT_EQ(r.domains.Population(1, 1), 1.0f);
}

// Irreducible representations with real and complex basis functions, their
// indicators and the coefficients of an atom; the lines after a "bfcoef"
// line are echoed to the standard output.
TEST(Read_QRL_Magnetic_Phase, BasisFunctionsAndCoefficients) {
  std::FILE* echo = std::tmpfile();
  ASSERT_NE(echo, nullptr);
  // Unit 6 has to point to the temporary file before the reader runs, or the echo would be lost to
  // the comparison below.
  plat::io::redirect_standard(6, echo);
  const Result r = read(block({"irreps 2 1 -2", "icomp 0", "icomp 0 1", "symm x,y,z", "basr 1 0 0",
                               "basr 1 0 0  0 1 0", "! comment", "basi 0 0 0  0 0 1", "symm -x,y,-z", "basr -1 0 0",
                               "basr 2 0 0 0 2 0", "basi 0 3 0 3 0 0", "matom Fe1 MFE3 0 0 0 0 1",
                               "bfcoef 1 2 0.5 1.5 0.25", "bfcoef 2 1 2.0 0.0", "chi 1 1 1 0 0 0"}));
  // Taken off the file before it is read and closed, so that later output cannot go to a closed
  // stream.
  plat::io::redirect_standard(6, nullptr);
  // Going from writing to reading on the same stream needs a repositioning in between.
  std::rewind(echo);
  std::string out;
  // The character is held in an int so that EOF differs from every character value.
  for (int c; (c = std::fgetc(echo)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(echo);
  // Checked only now because a failing ASSERT leaves the test at once; by this point the output is
  // restored and the file closed.
  ASSERT_FALSE(qm::Error_Flag) << message();
  const qm::Magnetic_Symmetry_Type& m = r.mag;
  EXPECT_EQ(m.N_Irreps, 2);
  EXPECT_EQ(m.N_Basis(1), 1);
  // The sign is kept: -2 means two functions with complex values, for which each "basr" line needs
  // a "basi" line. The positive count of the first representation needs none.
  EXPECT_EQ(m.N_Basis(2), -2);
  EXPECT_EQ(m.Coef_Kind(2, 2), 1);
  EXPECT_EQ(m.N_Symops, 2);
  EXPECT_EQ(m.N_Msym, 0);
  // The indices are component, function, operator and representation. For (3, 2, 1, 2) the real
  // part is the sixth number of "1 0 0 0 1 0", 0, and the imaginary part the sixth of "0 0 0 0 0
  // 1", 1.
  EXPECT_EQ(m.Basis_Functions(1, 1, 1, 1), std::complex<float>(1.0f, 0.0f));
  EXPECT_EQ(m.Basis_Functions(2, 2, 1, 2), std::complex<float>(1.0f, 0.0f));
  EXPECT_EQ(m.Basis_Functions(3, 2, 1, 2), std::complex<float>(0.0f, 1.0f));
  EXPECT_EQ(m.Basis_Functions(1, 1, 2, 1), std::complex<float>(-1.0f, 0.0f));
  EXPECT_EQ(m.Basis_Functions(1, 1, 2, 2), std::complex<float>(2.0f, 0.0f));
  EXPECT_EQ(m.Basis_Functions(2, 1, 2, 2), std::complex<float>(0.0f, 3.0f));
  EXPECT_EQ(m.Basis_Functions(1, 2, 2, 2), std::complex<float>(0.0f, 3.0f));
  const qa::Magnetic_Atom_Type& a = r.atoms.Atoms(1);
  // A "bfcoef" line holds the vector, the representation, the coefficients and the phase. The
  // number of coefficients is the basis count without its sign: representation 2 takes 0.5 and 1.5
  // before the phase 0.25, representation 1 only 2.0.
  EXPECT_EQ(a.N_Fourier, 2);
  EXPECT_EQ(a.Mag_Matrix(1), 2);
  EXPECT_EQ(a.Basis_Coef(2, 1), 1.5f);
  EXPECT_EQ(a.Phase(1), 0.25f);
  EXPECT_EQ(a.Mag_Matrix(2), 1);
  EXPECT_EQ(a.Basis_Coef(1, 2), 2.0f);
  EXPECT_EQ(out, "    16  -> bfcoef 2 1 2.0 0.0\n    17  -> chi 1 1 1 0 0 0\n");
}

// Every failing step stops the reading with its own message.
TEST(Read_QRL_Magnetic_Phase, StepMessages) {
  struct Case {
    std::vector<std::string> body;
    const char* message;
  };
  // Several entries fail by count rather than by a bad number: "irreps 2 3" lacks the second basis
  // count, and "icomp 0" gives one indicator for two functions. "bfcoef 1 5" names a
  // representation that does not exist, and "skp 13" a vector number above 12. A missing "basi" is
  // noticed both before another keyword and at the end of the block.
  const Case cases[] = {
      {{"magmod"}, " Error reading magnetic model name in magnetic phase"},
      {{"mag_field 1.0 0 0"}, " Error reading magnetic field in magnetic phase"},
      {{"lattice"}, " Error reading lattice type in magnetic phase"},
      {{"kvect 0.5 x 0"}, " Error reading propagation vectors"},
      {{"magdom u,v,w,0.0 : abc"}, " Error reading magnetic S-domains"},
      {{"magdom u,v,w,0.0 0.5"}, " Error reading magnetic S-domains"},
      {{"magdomt x,y,q : 0.5"}, " Error reading magnetic S-domains"},
      {{"irreps x"}, " Error reading number of irreducible representations"},
      {{"irreps 2 3"}, " Error reading number of basis functions of irreducible representations"},
      {{"irreps 1 2", "icomp 0"},
       " Error reading real/imaginary indicators of BF coeff. of irreducible representations"},
      {{"irreps 1 -1", "symm x,y,z", "basr 1 0"},
       " Error reading basis fuctions (BASR) of irrep   1 for symmetry operator #   1"},
      {{"irreps 1 -1", "symm x,y,z", "basr 1 0 0", "matom Fe1 MFE3 0 0 0 0 1"},
       " Lacking BASI keyword of irrep   1 for symmetry operator #   1"},
      {{"irreps 1 -1", "symm x,y,z", "basr 1 0 0"}, " Lacking BASI keyword of irrep   1 for symmetry operator #   1"},
      {{"irreps 1 -1", "symm x,y,z", "symm -x,y,z", "basr 1 0 0", "basi 1 x 0"},
       " Error reading basis fuctions (BASI) of irrep   1 for symmetry operator #   2"},
      {{"matom Fe1 MFE3 0.1"}, " Error reading magnetic atom #   1"},
      {{"matom Fe1 MFE3 0 0 0 0 1", "skp 1 1 1 0"}, " Error reading Fourier Coefficient #  1"},
      {{"matom Fe1 MFE3 0 0 0 0 1", "skp 13 1 1 0 0 0 0 0 0"}, " Error reading Fourier Coefficient #  1"},
      {{"matom Fe1 MFE3 0 0 0 0 1", "chi 1 2"}, " Error reading Local Susceptibility Coefficient for atom #  1"},
      {{"irreps 1 2", "matom Fe1 MFE3 0 0 0 0 1", "bfcoef 1 1 0.5"},
       " Error reading Coefficient of Basis Functions #  1"},
      {{"irreps 1 2", "matom Fe1 MFE3 0 0 0 0 1", "bfcoef 1 5 0.5 0.5 0"},
       " Error reading Coefficient of Basis Functions #  1"},
      {{"symm x,q,z"}, " Error reading symmetry: x,q,z"},
      {{"symm x,y,z", "msym u,v,w,0", "symm x,-y,z", "msym u,t,w,0"}, " Error reading symmetry: u,t,w,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.back());
    // Domains are requested for every case because the "magdom" entries need them; the other
    // entries fail with their own message regardless.
    read(block(c.body), true);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), trim(c.message));
  }
}

// The tables of the record have fixed sizes; input beyond them is refused.
TEST(Read_QRL_Magnetic_Phase, LimitsOfTheRecord) {
  // Appends n copies of a line to the given head. The head is taken by value, so the "icomp" case
  // becomes one "irreps" line followed by five copies.
  const auto repeat = [](const std::string& line, int n, std::vector<std::string> head = {}) {
    for (int i = 0; i < n; ++i) head.push_back(line);
    return head;
  };
  struct Case {
    std::vector<std::string> body;
    const char* message;
  };
  std::vector<std::string> basr49;
  basr49.push_back("irreps 1 1");
  // Builds 49 operators with one basis line each, one more than the 48 allowed, while the single
  // representation stays within its own limit.
  for (int i = 0; i < 49; ++i) {
    basr49.push_back("symm x,y,z");
    basr49.push_back("basr 1 0 0");
  }
  // The counted entries go one past their limit, so an off-by-one in a check shows up. The basis
  // limit applies to the size of the count, hence both 13 and -13. For magnetic operators the
  // limit is set by the first "symm" line: one "msym" there allows 1 for the others, none allows
  // 0.
  const Case cases[] = {
      {repeat("kvect 0 0 0", 13), " Too many propagation vectors, the maximum allowed is 12!"},
      {repeat("magdom u,v,w : 0.04", 25), " Too many magnetic domains, the maximum allowed is 24!"},
      {{"irreps 5 1 1 1 1 1"}, " Too many irreducible representations, the maximum allowed is 4!"},
      {{"irreps 1 13"}, " Too many basis functions, the maximum allowed is 12!"},
      {{"irreps 1 -13"}, " Too many basis functions, the maximum allowed is 12!"},
      {{"irreps 1 1", "symm x,y,z", "basr 1 0 0", "basr 1 0 0", "basr 1 0 0", "basr 1 0 0", "basr 1 0 0"},
       " Too many irreducible representations, the maximum allowed is 4!"},
      {repeat("icomp 0", 5, {"irreps 1 1"}), " Too many irreducible representations, the maximum allowed is 4!"},
      {basr49, " Too many symmetry operators with basis functions, the maximum allowed is 48!"},
      {{"symm x,y,z", "msym u,v,w,0", "symm -x,y,z", "msym u,v,w,0", "msym -u,v,w,0"},
       " Too many magnetic operators per symmetry operator, the maximum allowed is 1!"},
      {{"symm x,y,z", "symm -x,y,z", "msym u,v,w,0"},
       " Too many magnetic operators per symmetry operator, the maximum allowed is 0!"},
      {repeat("bfcoef 1 1 1 0", 13, {"irreps 1 1", "matom Fe1 MFE3 0 0 0 0 1"}),
       " Too many sets of Coefficients, the maximum allowed is 12!"},
  };
  std::FILE* echo = std::tmpfile();  // the "bfcoef" echo
  // Keeps the echo of the last case out of the test output; its content is not looked at.
  plat::io::redirect_standard(6, echo);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.back());
    read(block(c.body), true);
    EXPECT_TRUE(qm::Error_Flag);
    EXPECT_EQ(message(), trim(c.message));
  }
  // Must come before the close, as in the basis function test.
  plat::io::redirect_standard(6, nullptr);
  std::fclose(echo);
}

// An applied field with a space-group line anywhere in the file gives one
// magnetic operator per reduced operator, the rotation in u, v, w.
TEST(Read_QRL_Magnetic_Phase, AppliedFieldTakesTheSpaceGroup) {
  // The "Spgr" line stands before the block and still counts. Its group replaces the "lattice P",
  // "symm" and "msym" lines inside the block.
  Result r = read({"title", "Spgr  C 1 2/c 1", "mag_structure", "mag_field 2.5 0 1 0", "lattice P", "symm x,y,z",
                   "msym u,v,w,0", "matom Fe1 MFE3 0.1 0.2 0.3 0 1", "chi 1 2 3 0 0.5 0", "end_mag"});
  ASSERT_FALSE(qm::Error_Flag) << message();
  EXPECT_TRUE(r.atoms.Field_Applied);
  // The first number of "mag_field" is the strength, and the next three are the direction.
  EXPECT_FLOAT_EQ(r.atoms.Field_Strength, 2.5f);
  EXPECT_EQ(r.atoms.Field_Direction(2), 1.0f);
  const qm::Magnetic_Symmetry_Type& m = r.mag;
  EXPECT_EQ(m.Centre_Code, 2);
  EXPECT_EQ(m.Lattice_Letter, "C");
  EXPECT_EQ(m.N_Symops, 2);
  EXPECT_EQ(m.N_Msym, 1);
  EXPECT_EQ(m.N_Kvec, 1);
  EXPECT_EQ(m.N_Lattice_Vectors, 2);
  // Two reduced operators, doubled by the inversion and again by the C centring: 2 * 2 * 2 = 8.
  EXPECT_EQ(m.Multiplicity, 8);
  EXPECT_EQ(trim(m.Symop_Symbols(2)), "-x,y,-z+1/2");
  // This symbol is generated from the rotation with a zero phase added; it is not the "u,v,w,0"
  // typed in the block.
  EXPECT_EQ(trim(m.Msymop_Symbols(1, 1)), "u,v,w, 0.0");
  EXPECT_EQ(trim(m.Msymop_Symbols(2, 1)), "-u,v,-w, 0.0");
  EXPECT_EQ(m.Msymops(2, 1).Rot, diag(-1, 1, -1));
  // Inverted partners follow the reduced operators, so operator 4 belongs to operator 2:
  // -x,y,-z+1/2 becomes x,-y,z-1/2, whose translation is stored as 1/2.
  EXPECT_EQ(m.Symops(4).Rot, diag(1, -1, 1));
  EXPECT_FLOAT_EQ(m.Symops(4).Tr(3), 0.5f);
  EXPECT_EQ(m.Msymops(4, 1).Rot, diag(1, -1, 1));
  EXPECT_EQ(r.atoms.Atoms(1).Chi_Kind, "aniso");

  // A space-group line that builds no group stops the call.
  read({"spg Q 1", "mag_structure", "mag_field 2.5 0 1 0", "end_mag"});
  // The group is built only because a field is applied, and its failure must reach the caller
  // through the flag.
  EXPECT_TRUE(qm::Error_Flag);

  // A weak field applies nothing: the operators stay as read.
  r = read({"spg C 1 2/c 1", "mag_structure", "mag_field 0.00005 0 1 0", "symm x,y,z", "msym u,v,w,0", "end_mag"});
  ASSERT_FALSE(qm::Error_Flag) << message();
  // A strength of 0.00005 counts as no field, so the C 1 2/c 1 line has no effect: one operator
  // instead of two, and the default letter "P".
  EXPECT_FALSE(r.atoms.Field_Applied);
  EXPECT_EQ(r.mag.N_Symops, 1);
  EXPECT_EQ(r.mag.Lattice_Letter, "P");
}

}  // namespace magnetic_structure_qrl_test
