// The integrated-intensity file: data format and its completion, header
// values and their echo, orientation matrix, propagation vectors, and the
// files that stop the run.
#include <cmath>
#include <filesystem>

#include "support/file_records.h"
#include "support/mutated_files.h"
#include "tests/engine/data/integrated_fixture.h"

namespace integrated_test {
namespace {

using Intensity_Reader = Intensity_File;

const char* const WARN_INTENSITY =
    " WARNING: For integrated intensity data the program expect to read 3 final real numbers";
const char* const WARN_FLIP5 =
    " WARNING: For flipping ratio data the program expect to read 5 final real numbers";
const char* const WARN_FLIP6 =
    " WARNING: For flipping ratio data the program expect to read 6 final real numbers";
const char* const WARN_CHANGED = " WARNING: The format has been changed accordingly to: ";

TEST(IntensityFormat, RealFieldsCounted) {
  struct Case {
    const char* format;
    int reals;
  } cases[] = {
      {"(3i4,2f13.4,i3,4f8.4)", 6},
      {"(3i4,2f10.2,i4)", 2},
      {"(3I4,2F10.2,I4,F8.2)", 3},   // upper case, no repeat count
      {"(f8.2,3i4,2x,E10.3)", 1},    // E fields are not counted
      {"(3i4, 3 f8.2)", 3},          // blanks around the repeat count
      {"(3i4,a2f8.2)", 1},           // not a plain integer before the letter
      {"(2f8.2,2(i4,f6.1))", 3},     // a group counts by what stands before each F
      {"no parenthesis f8.2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(dt::Count_Format_Reals(c.format), c.reals) << c.format;

  std::string f = "(3i4,2f10.2,i4)";
  EXPECT_TRUE(dt::Complete_Int_Format(f, 5));
  EXPECT_EQ(f, "(3i4,2f10.2,i4,3f8.0)");
  f = "(3i4,2f13.4,i3,4f8.4)";
  EXPECT_FALSE(dt::Complete_Int_Format(f, 5));
  EXPECT_EQ(f, "(3i4,2f13.4,i3,4f8.4)");
  f = "(3i4,2f10.4,i4)      ";
  EXPECT_TRUE(dt::Complete_Int_Format(f, 8));
  EXPECT_EQ(f, "(3i4,2f10.4,i4,6f8.0)");
}

TEST_F(Intensity_Reader, ShortFormatIsCompletedWithBothWarnings) {
  read("Title\n(3i4,2f10.2,i4)\n 1.0 0 0 0 0 0 0 0\n" + row(1, 0, 0, 100, 5, 1, 7, 8, 9));
  const std::string completed = "(3i4,2f10.2,i4,3f8.0)";
  EXPECT_EQ(dt::Int_File_Format, completed);
  for (const std::string& w : {std::string(WARN_INTENSITY), WARN_CHANGED + completed}) {
    EXPECT_TRUE(shown(w)) << w;
    EXPECT_TRUE(has(listing(), w)) << w;
  }
  EXPECT_TRUE(has(listing(), " -> Format of data: (3i4,2f10.2,i4)"));
  // The three added fields read the correction columns (f8.0: the values
  // carry their decimal point).
  EXPECT_FLOAT_EQ(refs(1, 1), 7.0f);
  EXPECT_FLOAT_EQ(refs(1, 2), 8.0f);
  EXPECT_FLOAT_EQ(refs(1, 3), 9.0f);
}

TEST_F(Intensity_Reader, FullFormatStaysAsItIs) {
  read("Title\n(3i4,2f13.4,i3,4f8.4)\n 1.0 0 0 0 0 0 0 0\n"
       "   1   0   0     100.0000       5.0000  1  0.1000  0.2000  0.3000  0.4000\n");
  EXPECT_EQ(plat::trimmed(dt::Int_File_Format), "(3i4,2f13.4,i3,4f8.4)");
  for (const std::string& line : captured().lines) EXPECT_EQ(line.find("WARNING"), std::string::npos);
  EXPECT_FLOAT_EQ(st::FOBS(top(1), 1), 100.0f);
  EXPECT_FLOAT_EQ(refs(1, 3), 0.3f);
}

TEST_F(Intensity_Reader, FlippingRatioFormatsNeedFiveOrSixReals) {
  read("Flip\n(3i4,2f10.4,i4)\n 1.0 2 0 0.9 0.8 0 0 0\n" + row(1, 0, 0, 1.2, 0.1, 1));
  EXPECT_EQ(dt::Int_File_Format, "(3i4,2f10.4,i4,5f8.0)");
  EXPECT_TRUE(shown(WARN_FLIP5));
  test_support::clear_captured();
  read("Flip\n(3i4,2f10.4,i4)\n 1.0 2 0 0.9 0.8 0 0 1\n" + row(1, 0, 0, 1.2, 0.1, 1));
  EXPECT_EQ(dt::Int_File_Format, "(3i4,2f10.4,i4,6f8.0)");
  EXPECT_TRUE(shown(WARN_FLIP6));
  EXPECT_TRUE(has(listing(), "   Nuclear structure factors read from input flipping-ratios file"));
}

TEST_F(Intensity_Reader, CompletedFormatLongerThanSixtyIsKeptWhole) {
  // 60 characters as read; the completion makes it 66.
  const std::string format = "(3i4,2f10.2,i4,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x,1x)";
  ASSERT_EQ(format.size(), 60u);
  const std::string data = "   2   0   0    100.00      5.00   1" + std::string(15, ' ') +
                           "     1.5     2.5     3.5\n";
  read("Title\n" + format + "\n 1.0 0 0 0 0 0 0 0\n" + data);
  EXPECT_EQ(dt::Int_File_Format, format.substr(0, 59) + ",3f8.0)");
  EXPECT_FLOAT_EQ(refs(1, 1), 1.5f);
  EXPECT_FLOAT_EQ(refs(1, 3), 3.5f);
}

TEST_F(Intensity_Reader, LinesBeforeTheFormatAndCommentsAreSkipped) {
  read("Title of the data\n! a comment\nsome text (not a format\n   (3i4,2f10.2,i4,3f8.3)  \n"
       "! header follows\n  1.0 0 0  0.0 0.0 0 0 0\n" +
       row(1, 0, 0, 50, 5, 1) + "! comment between data lines\n# another\n" + row(1, 1, 0, 60, 5, 1) +
       row(0, 0, 0, 0, 0, 0) + row(1, 1, 1, 70, 5, 1));
  EXPECT_EQ(st::Nobs_Phase(1, 1), 2);  // the end line stops the reading
  EXPECT_TRUE(has(listing(), " -> Title: Title of the data"));
  EXPECT_TRUE(has(listing(), " -> Format of data: (3i4,2f10.2,i4,3f8.3)"));
  EXPECT_TRUE(has(listing(), " => Header of the Integrated Intensity file:"));
  EXPECT_TRUE(has(listing(), " -> Wavelength (Angstr.):   1.0000"));
  EXPECT_TRUE(has(listing(), " -> Type of data:  F2 and Sig(F2) have been input"));
  EXPECT_EQ(plat::trimmed(dt::Int_File_Title), " F2 and Sig(F2) have been input");
}

TEST_F(Intensity_Reader, FlippingHeaderWithZeroPolarisations) {
  read("Flip\n(3i4,2f10.4,i4,5f8.4)\n 0.84 2 2 0.0 0.0 0 0 0\n" + row(1, 0, 0, 1.2, 0.1, 1));
  EXPECT_TRUE(has(listing(), " => Header of the Flipping Ratios file:"));
  EXPECT_TRUE(has(listing(), " -> Type of data:  Flipping Ratios  R= I+/I- have been input"));
  EXPECT_TRUE(has(listing(), "   Polarization degree of beam +:   1.0000"));
  EXPECT_TRUE(has(listing(), "   Polarization degree of beam -:   1.0000"));
  EXPECT_FLOAT_EQ(st::Polarp, 1.0f);
  EXPECT_FLOAT_EQ(st::Polarm, 1.0f);
  EXPECT_EQ(st::Itypdata(1, 1), 2);
  EXPECT_EQ(st::iPow(1, 1), 0);  // forced for flipping ratios
  EXPECT_FLOAT_EQ(st::Lambda(1, 1), 0.84f);
}

TEST_F(Intensity_Reader, EchoByRadiationAndDataKind) {
  // Time-of-flight powder: the bank angle comes from the header.
  st::Jtyp(1, 1) = -1;
  read("TOF\n(3i4,2f10.2,i4,4f8.3)\n 90.0 1 -2 0 0 0 0 0\n" + row(1, 0, 0, 10, 1, 1));
  EXPECT_TRUE(has(listing(), " -> T.O.F. Powder data, Sin(Theta_BANK) :  90.0000"));
  EXPECT_TRUE(has(listing(), " -> Type of data:  Powder F^2 of peak-clusters (T.O.F.)"));
  EXPECT_EQ(st::Itypdata(1, 1), 0);  // forced for powder data
  EXPECT_FLOAT_EQ(st::Bank_2Theta(1), 90.0f);
  EXPECT_NEAR(st::Pattern_Param(9, 1), std::sqrt(2.0), 1e-6);  // 2 sin 45

  // Time-of-flight single crystal: the extinction model of the phase.
  st::Ext_Model(1) = 3;
  read("TOF\n(3i4,2f10.2,i4,4f8.3)\n 1.0 1 0 0 0 0 0 0\n" + row(1, 0, 0, 10, 1, 1, 1, 60));
  EXPECT_TRUE(has(listing(), " -> T.O.F. Single Xtal data"));
  EXPECT_TRUE(has(listing(), " -> Extinction correction of type: Becker-Coppens Lorentzian"));
  EXPECT_TRUE(has(listing(), " -> Type of data:  F and Sig(F) have been converted to F2, Sig(F2)"));

  // Electrons.
  st::Jtyp(1, 1) = 4;
  read("E\n(3i4,2f10.2,i4,3f8.3)\n 0.0251 0 1 0 0 0 0 0\n" + row(1, 0, 0, 10, 1, 1));
  EXPECT_TRUE(has(listing(),
                  " -> Electron diffraction single crystal data, wavelength (Angstr.):    0.02510"));
  EXPECT_TRUE(has(listing(), " -> Type of data:  F2 and Sig(F2) have been input (from powder or "
                             "twinned crystal)"));

  // X-ray powder: the line of the monochromator and the absorption.
  st::Jtyp(1, 1) = 0;
  read("X\n(3i4,2f10.2,i4,3f8.3)\n 1.5406 0 2 0.3 0 0 0 0\n 0.8 0.5 0.25\n" +
       row(1, 0, 0, 10, 1, 1));
  for (const char* l : {" -> Absorption ( muR   ):   0.3000", " -> X-ray Powder data:",
                        "                     cos2(2theta_monok)=  0.8000",
                        "                  Polarization constant=  0.5000",
                        "             Absorption correction(muR)=  0.2500",
                        " -> Type of data:  Powder integrated intensities of peak-clusters (C.W.)"})
    EXPECT_TRUE(has(listing(), l)) << l;
}

TEST_F(Intensity_Reader, OrientationMatrixAndDminEcho) {
  st::Phase_Dlim(1, 1) = 0.75f;
  // A negative extinction switch also announces the matrix.
  read("UB\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 0 0 0 0 -1 0\n 0.1 0.2 0.3\n-0.4 0.5 0.6\n 0.7 0.8 -0.9\n" +
       row(1, 0, 0, 10, 1, 1));
  EXPECT_TRUE(st::UB_Flag(1));
  EXPECT_FLOAT_EQ(st::UB_mat(2, 1, 1), -0.4f);
  EXPECT_FLOAT_EQ(st::UB_mat(3, 3, 1), -0.9f);
  EXPECT_TRUE(has(listing(), " -> Orientation Matrix (UB):   0.10000  0.20000  0.30000"));
  EXPECT_TRUE(has(listing(), std::string(29, ' ') + " -0.40000  0.50000  0.60000"));
  EXPECT_TRUE(has(listing(), std::string(29, ' ') + "  0.70000  0.80000 -0.90000"));
  EXPECT_TRUE(has(listing(), " => Only reflections with d > dmin:  0.7500 Angstroms are considered"));

  read(SX_HEAD + row(1, 0, 0, 10, 1, 1));
  EXPECT_FALSE(st::UB_Flag(1));
}

TEST_F(Intensity_Reader, PropagationVectorsAgainstThoseOfThePhase) {
  st::Nvk(1) = 2;
  st::Kvec(1, 1, 1) = 0.5f;
  st::Kvec(3, 2, 1) = 0.5f;
  // Vector 1 with its number, vector 2 without (the running count).
  read("K\n(4i4,2f10.2,i4)\n 1.0 0 0 0 0 0 0 0\n 2\n 1 0.5 0.0 0.0\n 0.0 0.0 0.5\n" +
       row_k(1, 0, 0, 1, 40, 3, 2) + row_k(1, 0, 0, 0, 30, 1, 1));
  for (const std::string& line : captured().lines) EXPECT_EQ(line.find("Difference"), std::string::npos);
  EXPECT_EQ(st::Nobs_Phase(1, 1), 2);
  EXPECT_EQ(st::IHKL(top(1), 1), 1);
  EXPECT_EQ(st::ICOD(top(1), 1), 2);
  EXPECT_FLOAT_EQ(st::SIGM(top(1), 1), 3.0f);
  EXPECT_NEAR(refs(1, 4), 0.5 * 1.5 / 5.0, 1e-6);  // s of (1.5, 0, 0)
  EXPECT_NEAR(refs(2, 4), 0.5 * 1.0 / 5.0, 1e-6);
  EXPECT_EQ(st::IHKL(top(2), 1), 0);

  // A vector that differs by 1E-4 is reported; the phase's vector stays.
  read("K\n(4i4,2f10.2,i4)\n 1.0 0 0 0 0 0 0 0\n 2\n 1 0.5001 0.0 0.0\n 2 0.0 0.0 0.5\n" +
       row_k(1, 0, 0, 1, 40, 1, 1));
  EXPECT_TRUE(has(captured().lines,
                  st::Value_Line(" Difference between read and supplied K-vectors: ", 1, 0.0f, 1,
                                 std::nullopt)));
  EXPECT_FLOAT_EQ(st::Kvec(1, 1, 1), 0.5f);
}

TEST_F(Intensity_Reader, FilesThatStopTheRun) {
  const std::string head = "T\n(3i4,2f10.2,i4,3f8.3)\n 1.0 0 0 0 0 0 0 0\n";
  const std::string k_head = "T\n(4i4,2f10.2,i4)\n 1.0 0 0 0 0 0 0 0\n";
  struct Case {
    const char* what;
    int nvk;
    std::string text;
    const char* stop;
  } cases[] = {
      {"no format line", 0, "Title\nno format here\n3i4,2f10.2\n",
       " Error reading the format item of the integrated intensity file: obs.int ends after line 3: '3i4,2f10.2'"},
      {"empty file", 0, "",
       " Error reading the format item of the integrated intensity file: the file obs.int is empty (no line 1)"},
      {"header without numbers", 0, "T\n(3i4,2f10.2,i4)\n lambda one\n",
       " Error reading the header line of the integrated intensity file obs.int (line 3): 'lambda one'"},
      {"wavelength beyond single precision", 0, "T\n(3i4,2f10.2,i4)\n 1.0e39 0 0 0 0 0 0 0\n",
       " Non-finite value in the intensity file obs.int (line 3, column 2): '1.0e39'"},
      {"matrix row", 0, "T\n(3i4,2f10.2,i4)\n 1.0 0 0 0 0 1 0 0\n 1 0 0\n 0 x 0\n",
       " Error reading the orientation matrix (UB) of the integrated intensity file obs.int (line 5): '0 x 0'"},
      {"three vectors announced", 2, k_head + " 3\n", " Wrong number of k-vectors!! obs.int (line 4): '3'"},
      {"no vector count", 2, k_head, " Error reading the k-vectors!! obs.int ends after line 3: '1.0 0 0 0 0 0 0 0'"},
      {"unreadable vector line", 2, k_head + " 2\n 1 0.5 0 0\n 2 a b c\n",
       " Error reading the k-vectors!! obs.int (line 6): '2 a b c'"},
      {"vector number beyond Nvk", 2, k_head + " 2\n 1 0.5 0 0\n 5 0 0 0.5\n",
       " Error reading the k-vectors!! obs.int (line 6): '5 0 0 0.5'"},
      {"vector lines missing", 2, k_head + " 2\n 1 0.5 0 0\n",
       " Error reading the k-vectors!! obs.int ends after line 5: '1 0.5 0 0'"},
      {"every data line fails", 0, head + "   1   0   0  abc\n   1   1   0  xyz\n",
       " Error reading the intensity file obs.int (line 4, column 15): 'abc'"},
      {"no data lines", 0, head, " Zero reflections!! The intensity file obs.int (line 3): '1.0 0 0 0 0 0 0 0'"},
      {"index beyond a byte", 0, head + row(200, 0, 0, 10, 1, 1),
       " Error in the list of reflections "},
      {"vector number of a data line", 2,
       k_head + " 2\n 1 0 0 0\n 2 0 0 0\n" + row_k(1, 0, 0, 3, 10, 1, 1),
       " Error in the list of reflections "},
  };
  for (const Case& c : cases) {
    st::Nvk(1) = c.nvk;
    EXPECT_EQ(stop_of(c.text), c.stop) << c.what;
  }
  st::Nvk(1) = 0;

  // The four lines before the zero-reflection stop.
  test_support::clear_captured();
  EXPECT_EQ(stop_of(head), " Zero reflections!! The intensity file obs.int (line 3): '1.0 0 0 0 0 0 0 0'");
  EXPECT_TRUE(shown(" No reflection read: Probably the format given in the INT file is wrong"));
  EXPECT_TRUE(shown(" The used format is: (3i4,2f10.2,i4,3f8.3)"));
  EXPECT_TRUE(shown(" Remember that, even if not given, the program expect to read four real "
                    "numbers after  F^2  & Sigma(F^2)"));
  EXPECT_TRUE(shown(" In the case of flipping ratio data, the program expect to read five/six "
                    "real numbers after  F^2  & Sigma(F^2)"));

  // Formats that ask for records beyond the data line, by a huge repeat of
  // the slash: refused at the first line, at once, with the line and the
  // format shown.
  for (const char* format : {"(99999(99999/))", "(99999998/i4)"}) {
    test_support::clear_captured();
    EXPECT_EQ(stop_of("T\n" + std::string(format) + "\n 1.0 0 0 0 0 0 0 0\n" + row(1, 0, 0, 100, 5, 1) +
                      row(0, 1, 0, 90, 5, 1)),
              " Error reading the intensity file obs.int (line 4): '1   0   0    100.00      5.00   1   0.000   0.000"
              "   0.000'")
        << format;
    // The format as completed with the three final reals.
    const std::string used = std::string(format).substr(0, std::string(format).size() - 1) + ",5f8.0)";
    EXPECT_TRUE(shown(" The used format is: " + used)) << format;
    EXPECT_TRUE(shown(" => Reflections read before it: 0")) << format;
  }

  // A file that is not there.
  plat::io::close(dt::INT_UNIT);
  std::filesystem::remove("obs.int");
  captured().stops.clear();
  EXPECT_THROW(dt::Read_Integrated_Intensities(1, 1), Program_End);
  ASSERT_FALSE(captured().stops.empty());
  EXPECT_EQ(captured().stops.back().rfind(" => Error opening a (hkl)-file: ", 0), 0u)
      << captured().stops.back();
}

// A data line that does not read, or a real that is not a finite number,
// stops the reading with the file and the line named (and the count read
// before it): nothing after it is dropped without a word.
TEST_F(Intensity_Reader, BadDataLinesStopWithTheirLine) {
  const std::string good = row(1, 0, 0, 10, 1, 1);
  struct Case {
    const char* what;
    std::string line, stop, named;
  } cases[] = {
      {"letters for the intensity", "   2   0   0       abc      1.00   1\n",
       " Error reading the intensity file obs.int (line 5, column 20): 'abc'", " => Reflections read before it: 1"},
      // The fields of the format (3i4,2f10.2,i4,3f8.3): the intensity in
      // columns 13 to 22, the sigma in 23 to 32, the first correction in 37
      // to 44; the column named is the value's first.
      {"intensity NaN", "   2   0   0       NaN      1.00   1\n",
       " Non-finite value in the intensity file obs.int (line 5, column 20): 'NaN'",
       " => Line 5, column 20 of the file obs.int: 'NaN' is not a finite number"},
      {"sigma infinite", "   2   0   0     10.00      -Inf   1\n",
       " Non-finite value in the intensity file obs.int (line 5, column 29): '-Inf'",
       " => Line 5, column 29 of the file obs.int: '-Inf' is not a finite number"},
      // With its point: a field without one takes its last two digits as
      // decimals (1e39 there is 1e37).
      {"intensity beyond single precision", "   2   0   0    1.0e39      1.00   1\n",
       " Non-finite value in the intensity file obs.int (line 5, column 17): '1.0e39'",
       " => Line 5, column 17 of the file obs.int: '1.0e39' lies beyond the range of single precision"},
      {"correction column NaN", "   2   0   0     10.00      1.00   1     NaN\n",
       " Non-finite value in the intensity file obs.int (line 5, column 42): 'NaN'",
       " => Line 5, column 42 of the file obs.int: 'NaN' is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::clear_captured();
    EXPECT_EQ(stop_of(SX_HEAD + good + c.line + good), c.stop);
    EXPECT_TRUE(has(listing(), c.named));
    EXPECT_TRUE(shown(c.named));
  }
  // Flipping ratios: the ratio itself.
  test_support::clear_captured();
  EXPECT_EQ(stop_of("F\n(3i4,2f10.4,i4,5f8.3)\n 1.0 2 0 0.9 0.9 0 0 0\n" +
                    std::string("   1   0   0       NaN    0.0100   1   0.500   0.000   0.000   0.000   0.000\n")),
            " Non-finite value in the intensity file obs.int (line 4, column 20): 'NaN'");
  EXPECT_TRUE(shown(" => Line 4, column 20 of the file obs.int: 'NaN' is not a finite number"));
  // Letters: the line and the reflections read before it, and the field.
  test_support::clear_captured();
  EXPECT_EQ(stop_of(SX_HEAD + good + "   2   0   0       abc      1.00   1\n"),
            " Error reading the intensity file obs.int (line 5, column 20): 'abc'");
  EXPECT_TRUE(shown(" => Line 5, column 20 of the file obs.int: 'abc' does not read as a number"));
}

// A file cut inside a reflection line (no line end, fewer values than the
// line before) is refused with that line; a last line without its line end
// but whole is read.
TEST_F(Intensity_Reader, FileCutInsideAReflectionStops) {
  const std::string good = row(1, 0, 0, 10, 1, 1);
  test_support::clear_captured();
  EXPECT_EQ(stop_of(SX_HEAD + good + "   2   0   0     10.00"),
            " The file ends inside a line of the intensity file obs.int (line 5): '2   0   0     10.00'");
  EXPECT_TRUE(shown(" => Line 5 of the file obs.int ends the file inside a reflection: 2   0   0     10.00"));
  std::string whole = row(2, 0, 0, 20, 2, 1);
  whole.pop_back();
  EXPECT_EQ(stop_of(SX_HEAD + good + whole), "");
  EXPECT_EQ(st::Nobs_Phase(1, 1), 2);
}

// A header wavelength of 0 makes the extinction and powder corrections
// divide by sin(theta) = 0: the first reflection stops the reading instead
// of entering the fit with a correction that is not a number.
TEST_F(Intensity_Reader, ZeroWavelengthWithCorrectionsStops) {
  struct Case {
    const char* what;
    std::string head;
  } cases[] = {
      {"extinction switch", "T\n(3i4,2f10.2,i4,3f8.3)\n  0.0 0 0  0.0 0.0 0 1 0\n"},
      {"powder clusters", "T\n(3i4,2f10.2,i4,3f8.3)\n  0.0 0 2  0.0 0.0 0 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::clear_captured();
    EXPECT_EQ(stop_of(c.head + row(1, 0, 0, 10, 1, 1)), " Error in the list of reflections ");
    EXPECT_TRUE(shown(" -> Reflection: (1 0 0) gets a correction factor that is not a finite number (wavelength of "
                      "the header:   0.00000)"));
  }
  // With a wavelength the same files read.
  EXPECT_EQ(stop_of("T\n(3i4,2f10.2,i4,3f8.3)\n  1.0 0 0  0.0 0.0 0 1 0\n" + row(1, 0, 0, 10, 1, 1)), "");
}

TEST_F(Intensity_Reader, MoreLinesThanReflectionSlots) {
  job(1000, 3);
  std::string text = SX_HEAD;
  for (int h = 1; h <= 3; ++h) text += row(h, 0, 0, 10, 1, 1);
  read(text);
  EXPECT_EQ(st::Nobs_Phase(1, 1), 3);

  test_support::clear_captured();
  EXPECT_EQ(stop_of(text + row(4, 0, 0, 10, 1, 1)), " Too many reflections ");
  EXPECT_TRUE(has(listing(), " -> Too many reflections!!! More than :       3"));
  EXPECT_TRUE(has(captured().lines,
                  st::Value_Line(" Too many reflections, more than :", 3, 0.0f, 1, std::nullopt)));

  // Reflections generated for an earlier phase take their share.
  st::Nrefl_Phase(1, 1) = 2;
  EXPECT_EQ(stop_of(SX_HEAD + row(1, 0, 0, 10, 1, 1) + row(2, 0, 0, 10, 1, 1), 2),
            " Too many reflections ");

  // The top reflection slots lie beyond the point rows of IWW.
  job(50, 200);
  EXPECT_EQ(stop_of(SX_HEAD + row(1, 0, 0, 10, 1, 1)), " Too many reflections ");
}

}  // namespace
}  // namespace integrated_test

namespace integrated_test {
namespace {

// A bad integrated-intensity or flipping-ratio file and the one line that
// must name it: its line and a text of it.
struct Bad_Int_File {
  const char* what;
  std::string text;
  long line;
  std::string named;
};

// Values beyond any intensity or sigma, sigmas of zero or below, a tab in
// the fixed columns of a data line, an empty file and a header value that
// does not read: each refused in one line naming the file, the line and
// the text.
TEST_F(Intensity_Reader, BadFilesAreRefusedNamingTheLine) {
  const std::string good = row(1, 0, 0, 10, 1, 1);
  const std::string flip = "F\n(3i4,2f10.5,i4,5f8.4)\n 1.0 2 0 0.95 0.93 0 0 0\n";
  const Bad_Int_File files[] = {
      {"F2 beyond any intensity", SX_HEAD + "   0   0   2    -1e25      2497.62   1\n", 4, "-1e25"},
      {"F2 of 1e39 without its point", SX_HEAD + "   0   0   2     -1e39   2497.62   1\n", 4, "-1e39"},
      {"sigma of a flipping ratio", flip + "   0   0   2   1.83919      1e39   1  0.4400  0.0000  0.0000  0.0000  0.0000\n",
       4, "1e39"},
      {"sigma zero", SX_HEAD + good + row(0, 0, 2, 42215.3, 0, 1), 5, "0.00"},
      {"sigma negative", SX_HEAD + good + row(0, 0, 2, 42215.3, -2497.62, 1), 5, "-2497.62"},
      {"flipping-ratio sigma zero",
       flip + "   0   0   2   1.83919   0.00000   1  0.4400  0.0000  0.0000  0.0000  0.0000\n", 4, "0.00000"},
      {"tab before the sigma", SX_HEAD + "   0   0   2  42215.30\t2497.62   1\n", 4, "column 23"},
      {"empty file", "", 1, "empty"},
      {"file of blank lines", "\n\n\n", 3, "ends after"},
      {"header value beyond an integer", "T\n(3i4,2f10.2,i4,3f8.3)\n  1.0000 1e39   0   0.0   0.0   0   0   0\n", 3,
       "1e39"},
  };
  for (const Bad_Int_File& f : files) {
    SCOPED_TRACE(f.what);
    test_support::clear_captured();
    const std::string stop = stop_of(f.text);
    EXPECT_NE(stop, "") << "taken";
    EXPECT_TRUE(mutated_files::Names_File_And_Line(stop, captured().lines, "obs.int", f.line, f.named)) << stop;
  }
}

// Every field of an integrated-intensity file, one value at a time (a sigma
// of zero or below too), and the file cut inside its last reflection,
// empty or of blank lines: each refused in one line naming the file, the
// line and the text; a tab inside the fixed columns of a data line is
// refused with its column, one in the free-format heading reads as a blank.
TEST_F(Intensity_Reader, EveryFieldRefusesBadValues) {
  const mutated_files::Template t(
      "T\n(3i4,2f10.2,i4,3f8.3)\n{1.0} 0 0 0 0 0 0 0\n"
      "   1   0   0{#     10.00}{#$      1.00}   1\n   2   0   0     20.00      2.00   1{#   0.500}\n"
      "   1   1   0     30.00   |{#   3.00}   1\n");
  mutated_files::Sweep(t, "obs.int", [this](const std::string& text) { return swept(text); });
}

// Every field of a flipping-ratio file, one value at a time (a sigma of
// zero or below too), and the file cut inside its last line, empty or of
// blank lines: each refused in one line naming the file, the line and the
// text; a tab inside the fixed columns of a data line is refused with its
// column, one in the free-format heading reads as a blank.
TEST_F(Intensity_Reader, EveryFieldOfAFlippingRatioFileRefusesBadValues) {
  const mutated_files::Template t(
      "F\n(3i4,2f10.5,i4,5f8.4)\n{1.0} {2} 0 {0.95} {0.93} 0 0 0\n"
      "   1   0   0{#   1.83919}{#$   0.02000}   1{#  0.4400}  0.0000  0.0000  0.0000  0.0000\n"
      "   0   0   2   1.20000   0.01000   1  0.4400  0.0000  0.0000  0.0000|{#  0.0000}\n");
  mutated_files::Sweep(t, "obs.int", [this](const std::string& text) { return swept(text); });
}

}  // namespace
}  // namespace integrated_test
