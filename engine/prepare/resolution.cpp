/*
 * Reads a pattern's block of an instrumental resolution file into the job state, derives the
 * Gaussian and Lorentzian widths at a reflection from it, and echoes it on the listing.
 * Read_Resolution_File chooses a block reader from Res and Uni, and the readers take their records
 * through Next_Record. Most failures are left in Open_Error_Flag and Open_Error_Text, which
 * callers must look at. Neighbouring patterns that name the same file share one open unit, so they
 * have to be read in rising order. The reflection functions need the block read first, and the
 * echo can also zero coefficients that a look-up list replaces.
 */
#include "engine/prepare/resolution.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/profile/voigt_widths.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
using plat::fio::InItem;

// The helpers of this file, apart from those of the sources compiled with it.
namespace resolution {
namespace {

constexpr int RECORD_LENGTH = 132;
constexpr int LISTING_UNIT = 7;

// Columns of the look-up table.
enum Column { ABSCISSA = 1, GAUSS = 2, LORENTZ = 3, ALPHA = 4, BETA = 5, SHIFT = 6, S_L = 7, D_L = 8 };

// The pattern whose block is read, and the record read last with its line;
// the lines of the block that are neither blank nor comments.
int Block_Pattern = 0;
// Kept for the error messages, which quote it after the reader's own line is gone. It is not reset
// between the blocks of a shared file, so it can still hold the last record of the block before.
// Being shared by the whole file, it allows one read at a time.
std::string Last_Line;
long Last_Line_Number = 0;
// Reset for each block. If it is still 0 when the reader returns without an error,
// Read_Resolution_File reports a block without values.
int Block_Lines = 0;

// The next record, cut to 132 characters and left-adjusted; false at the end
// of the file or on a read error.
bool Next_Record(std::string& line) {
  std::string rec;
  if (io::read_record(RESOLUTION_UNIT, rec) != 0) return false;
  // Keywords are compared from the first character, so the left adjustment is what lets an
  // indented keyword match. The fixed length also gives an empty record a first character for the
  // tests on line[0].
  line = plat::adjustl(plat::fixed(rec, RECORD_LENGTH));
  Last_Line = line;
  Last_Line_Number = io::record_number(RESOLUTION_UNIT);
  if (!plat::is_blank(line) && line[0] != '!' && line[0] != '#') ++Block_Lines;
  return true;
}

// A keyword line, a count or a row whose values do not all read (status of
// the read; 0: a last line without its line end that is no keyword): the
// reason, naming the file, the line and the value, for the
// stop of the job driver.  The block is not read on (the callers see
// Open_Error_Flag).
bool Refuse_Line(int status) {
  const std::string name(plat::trimmed(st::Irf_File_Name(Block_Pattern)));
  constexpr std::string_view HEAD = "Error reading the Instrumental Resolution File:";
  std::string text;
  // Field_Refused is asked first, since such a status can name the value at fault. Status 0 is the
  // readers' own sign for a file cut inside a line, and what is left is a line short of values.
  if (st::Field_Refused(status)) {
    text = st::Refused_Field_Text(status, "the resolution file", HEAD, {name, Last_Line_Number, -1});
  } else if (status == 0) {
    text = std::string(HEAD) + " " + st::Place_Text(name, Last_Line_Number) + ": '" +
           std::string(plat::trimmed(Last_Line)) + "' ends the file without a line end (the file is cut)";
  } else {
    text = std::string(HEAD) + " " + st::Place_Text(name, Last_Line_Number) + ": '" +
           std::string(plat::trimmed(Last_Line)) + "' holds fewer values than it needs";
  }
  // The flag stops the block readers and the text explains why. The result is false in every case,
  // so a caller can end with return Refuse_Line(status).
  st::Open_Error_Flag = true;
  plat::assign(st::Open_Error_Text, text);
  return false;
}

// A value that is not a finite number is refused even where a line that
// does not read is passed over.
bool Refuse_Not_Finite(int status) { return status == io::IOSTAT_NONFINITE ? Refuse_Line(status) : true; }

// Needs a line that is not empty, which the fixed length from Next_Record provides.
bool Is_Comment(const std::string& line) { return line[0] == '!' || line[0] == '#'; }

// A case-sensitive prefix test. Where one keyword begins another, the longer one has to be tested
// first.
bool Starts(const std::string& line, std::string_view key) { return line.compare(0, key.size(), key) == 0; }

// The start is held to the line's length because substr throws beyond it. The result points into
// line and must not outlive it.
std::string_view After(const std::string& line, std::size_t n) {
  return std::string_view(line).substr(std::min(n, line.size()));
}

// Reads all the values of items from text; false (nothing stored, the line
// refused) when they cannot all be read.
template <std::size_t N>
bool Values(std::string_view text, float (&v)[N]) {
  // The values go to a local array first, so a read that fails after some of them leaves the
  // caller's array as it was.
  float t[N] = {};
  std::vector<InItem> items;
  for (float& x : t) items.emplace_back(&x);
  if (const int status = plat::fio::read_list_text(text, items); status != 0) return Refuse_Line(status);
  for (std::size_t i = 0; i < N; ++i) v[i] = t[i];
  return true;
}

// Reads one value for each target from text and stores them; nothing is
// stored, and the line is refused, when they cannot all be read.
bool Set_Values(std::string_view text, std::initializer_list<float*> targets) {
  // The vector has its full size before the addresses of its elements are taken. Growing it later
  // could move the elements and leave the items pointing at freed memory.
  std::vector<float> v(targets.size(), 0.0f);
  std::vector<InItem> items;
  for (float& x : v) items.emplace_back(&x);
  if (const int status = plat::fio::read_list_text(text, items); status != 0) return Refuse_Line(status);
  std::size_t i = 0;
  for (float* t : targets) *t = v[i++];
  return true;
}

// On the line the linear and quadratic terms come first and the zero last, unlike the echo, which
// starts with the zero. They serve En = Zero + StE1 * S + StE2 * S^2.
bool Set_Energy_Calibration(int p, const std::string& line) {
  return Set_Values(After(line, 6), {&st::Dtt1_i(p), &st::Dtt2_i(p), &st::Zero_i(p)});
}

// The reason of a file that cannot be read, for the stop box of the job
// driver.
void Read_Failure(int p, std::string_view what) {
  // Takes the pattern as an argument and not from Block_Pattern, because it is also used for an
  // empty file, before Block_Pattern is set. It returns nothing, so the caller must leave by
  // itself.
  st::Open_Error_Flag = true;
  plat::assign(st::Open_Error_Text, "Error reading the Instrumental Resolution File: " +
                                        std::string(plat::trimmed(st::Irf_File_Name(p))) + ": " +
                                        std::string(what));
}

// Asked before any row is stored, since rows are written by index into a table of RESOL_ROWS rows.
// A count of 0 passes and gives a table from which Table_Row takes nothing.
bool Count_Fits(int p, int n) {
  if (n >= 0 && n <= st::RESOL_ROWS) return true;
  Read_Failure(p, "a table of " + std::to_string(n) + " rows (at most " +
                      std::to_string(st::RESOL_ROWS) + ")");
  return false;
}

// n rows of the given columns read in free format from the following
// records, in any line layout.  False when they cannot all be read.
bool Free_Rows(int p, int n, std::initializer_list<int> columns) {
  // The count is set before the rows are read, but the table itself is written only after all
  // values are in. After a false result the count is new and the rows are still the former ones.
  st::Resol_Table_Rows(p) = n;
  const std::size_t need = static_cast<std::size_t>(n) * columns.size();
  std::vector<float> values;
  std::string line;
  // Values are counted, not lines. Three rows of three columns need 9 values, which may come as
  // records of 5 and 4; a record that brings more than is needed has its surplus ignored.
  while (values.size() < need) {
    if (!Next_Record(line)) {
      // Whole rows are reported: 7 values in a table of 3 columns count as 2 rows, by integer
      // division.
      Read_Failure(p, "end of file after " + std::to_string(values.size() / columns.size()) + " of the " +
                          std::to_string(n) + " rows of the table (line " + std::to_string(Last_Line_Number) + ")");
      return false;
    }
    // Each value is cut out and read by itself, so a run of blanks, commas or tabs acts as one
    // separator. Within a list read, two commas in a row would stand for a skipped value.
    std::string token;
    auto flush = [&]() {
      if (token.empty()) return true;
      float x = 0.0f;
      if (const int status = plat::fio::read_list_text(token, {&x}); status != 0) return Refuse_Line(status);
      values.push_back(x);
      token.clear();
      return true;
    };
    for (char ch : line) {
      if (ch == ' ' || ch == ',' || ch == '\t') {
        if (!flush()) return false;
      } else {
        token += ch;
      }
    }
    // The end of the record ends a value too, so no number can run on into the next record.
    if (!flush()) return false;
  }
  // The values lie row by row in the order of columns. Table columns that are not named keep their
  // contents, which lets several lists fill one table.
  std::size_t k = 0;
  for (int i = 1; i <= n; ++i)
    for (int c : columns) st::Resol_Table(i, c, p) = values[k++];
  return true;
}

// The line gives two wavelengths and the weight of the second. The first weight is fixed at 1, so
// the second is relative to it.
void Set_Wave(int p, const float (&v)[3]) {
  st::Wavelength(1, p) = v[0];
  st::Wavelength(2, p) = v[1];
  st::Wavelength_Weight(2, p) = v[2];
  st::Wavelength_Weight(1, p) = 1.0f;
  st::Resol_Wave_Given(p) = true;
}

// ---- Tables of widths against 2theta or energy ----------------------------------------

void Read_Width_Table(int p, bool five_columns) {
  std::string line;
  for (;;) {
    if (!Next_Record(line)) {
      Read_Failure(p, "end of file before the table");
      return;
    }
    if (Is_Comment(line)) continue;
    if (Starts(line, "WAVE")) {
      float v[3] = {};
      if (!Values(After(line, 4), v)) return;
      Set_Wave(p, v);
      continue;
    }
    // The energy calibration is accepted in the three-column form only. In the five-column form
    // such a line ends the loop and is read as the row count.
    if (!five_columns && Starts(line, "S2ENRG")) {
      if (!Set_Energy_Calibration(p, line)) return;
      continue;
    }
    // The first line that is neither a comment nor a keyword has to be the row count.
    break;
  }
  int n = 0;
  if (const int status = plat::fio::read_list_text(line, {&n}); status != 0) {
    // A refused value is quoted with its place; other failures get the plain message about the row
    // count.
    if (st::Field_Refused(status)) {
      Refuse_Line(status);
      return;
    }
    Read_Failure(p, "the number of rows of the table cannot be read (line " + std::to_string(Last_Line_Number) + ")");
    return;
  }
  if (!Count_Fits(p, n)) return;
  if (five_columns)
    Free_Rows(p, n, {ABSCISSA, GAUSS, LORENTZ, S_L, D_L});
  else
    Free_Rows(p, n, {ABSCISSA, GAUSS, LORENTZ});
}

// ---- Time of flight ---------------------------------------------------------------------------

int Word_Count(std::string_view text) {
  // A word starts where a character other than a space follows a space. Starting prev as a space
  // counts a word in the first column, so "12.5 0.3 -4" gives 3.
  int n = 0;
  char prev = ' ';
  for (char ch : text) {
    if (ch != ' ' && prev == ' ') ++n;
    prev = ch;
  }
  return n;
}

// A list of one row per record ("LIST_SIG_GAM_ALF_BET" forms).  False after
// a stop (the tests see it return).
bool Read_Row_List(int p, const std::string& key_line, std::size_t key_length, bool with_shift) {
  int n = 0;
  if (const int status = plat::fio::read_list_text(After(key_line, key_length), {&n}); status != 0)
    return Refuse_Line(status);
  if (!Count_Fits(p, n)) return false;
  st::Resol_Table_Rows(p) = n;
  if (st::Echo_Unit > 0) io::write_record(st::Echo_Unit, plat::trimmed(key_line));
  for (int i = 1; i <= n; ++i) {
    std::string line;
    // Six values, all zero at first. Without a shift column only five are filled, and the shift
    // stored for the row is 0.
    float v[6] = {};
    bool ok = Next_Record(line);
    if (ok) {
      if (with_shift) {
        ok = Values(line, v);
      } else {
        float w[5] = {};
        ok = Values(line, w);
        for (int k = 0; k < 5; ++k) v[k] = w[k];
      }
      // A row that does not read is refused with its line.
      if (!ok) return false;
    }
    // Reached only when the record itself is missing, since a row that does not read has already
    // returned above. Here the job is stopped by Stop_Warning, and the listing gets the message
    // first if it is connected.
    if (!ok) {
      const std::string text =
          with_shift
              ? " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift"
              : " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha & beta";
      if (io::is_connected(LISTING_UNIT)) io::write_record(LISTING_UNIT, text);
      st::Stop_Warning(text, 1);
      return false;
    }
    // The order of the values on a row is that of columns 1 to 6: d-spacing, sigma^2, gamma,
    // alpha, beta, shift.
    for (int c = 1; c <= 6; ++c) st::Resol_Table(i, c, p) = v[c - 1];
    if (st::Echo_Unit > 0)
      io::write_record(st::Echo_Unit,
                       plat::fio::format("(i8)", {i}) + "  " + std::string(plat::trimmed(line)));
  }
  st::Resol_Table_Rows(p) = n;
  // One such list stands for both the width list and the decay list, so both flags are raised. The
  // shift flag is raised for the six-value form alone; a separate LIST_SHIFT may raise it
  // otherwise.
  st::Resol_SigGam_List(p) = st::Resol_AlfBet_List(p) = true;
  if (with_shift) st::Resol_Shift_List(p) = true;
  return true;
}

// Takes keyword lines in free order up to END, the end of the file or an error. The loop tests
// Open_Error_Flag, which is why the results of many Set_Values calls can be dropped. A complete
// line with an unknown keyword is passed over.
void Read_Tof_Block(int p) {
  std::string line;
  while (!st::Open_Error_Flag && Next_Record(line)) {
    if (Starts(line, "END")) break;
    if (Is_Comment(line) || plat::is_blank(line)) continue;
    if (Starts(line, "JOBT")) {
      const std::string word = plat::fixed(plat::stripped(After(line, 4)), 6);
      // A word "tofc" meets both tests: the first may set -1 and the second then makes it -3. A
      // plain "tof" leaves a job type that is already -3.
      if (word.compare(0, 3, "tof") == 0 || word.compare(0, 3, "TOF") == 0)
        if (st::Job(p) != -3) st::Job(p) = -1;
      if (word.compare(0, 4, "tofc") == 0 || word.compare(0, 4, "TOFC") == 0) st::Job(p) = -3;
    } else if (Starts(line, "NPROF") || Starts(line, "PROF")) {
      int n = 0;
      // Five characters are skipped for either keyword: the whole of NPROF, or PROF with the
      // character after it.
      const int status = plat::fio::read_list_text(After(line, 5), {&n});
      if (status != 0) return void(Refuse_Line(status));
      st::Npr(p) = n;
    } else if (Starts(line, "ZD2TOF")) {
      // The zero comes first on this line. Form 5 takes three values; form 6 takes two and sets
      // the quadratic term to 0. For other forms the line has no effect.
      if (st::Res(p) == 5) {
        Set_Values(After(line, 6), {&st::Zero_i(p), &st::Dtt1_i(p), &st::Dtt2_i(p)});
      } else if (st::Res(p) == 6) {
        if (Set_Values(After(line, 6), {&st::Zero_i(p), &st::Dtt1_i(p)})) st::Dtt2_i(p) = 0.0f;
      }
    } else if (Starts(line, "D2TOF")) {
      if (st::Res(p) == 5) {
        // The zero is optional here, so the words are counted first: asking for three values on a
        // line of two would refuse the line. With two values Zero_i keeps what it had.
        if (Word_Count(After(line, 5)) == 3)
          Set_Values(After(line, 5), {&st::Dtt1_i(p), &st::Dtt2_i(p), &st::Zero_i(p)});
        else
          Set_Values(After(line, 5), {&st::Dtt1_i(p), &st::Dtt2_i(p)});
      } else if (st::Res(p) == 6) {
        // Form 6 goes with profile 10. An NPROF line further down still replaces this number, so
        // the order of the two lines matters.
        st::Npr(p) = 10;
        Set_Values(After(line, 5), {&st::Dtt1_i(p)});
      }
    } else if (Starts(line, "TOFRG")) {
      // The step stands between the two limits. The limits are copied as well, and the echo prints
      // the copies.
      if (Set_Values(After(line, 5), {&st::Thmin(p), &st::Step(p), &st::Thmax(p)})) {
        st::TOF_Range_Min(p) = st::Thmin(p);
        st::TOF_Range_Max(p) = st::Thmax(p);
        st::Resol_Range_Given(p) = true;
      }
    } else if (Starts(line, "D2TOT")) {
      Set_Values(After(line, 5), {&st::Dtt1t_i(p), &st::Dtt2t_i(p), &st::xcross_i(p), &st::wcross_i(p)});
    } else if (Starts(line, "ZD2TOT")) {
      Set_Values(After(line, 6),
          {&st::Zerot_i(p), &st::Dtt1t_i(p), &st::Dtt2t_i(p), &st::xcross_i(p), &st::wcross_i(p)});
    } else if (Starts(line, "TWOTH")) {
      Set_Values(After(line, 5), {&st::TwoThetaBank(p)});
    } else if (Starts(line, "SIGMA")) {
      // The coefficients run from the highest order down: Sig2, Sig1, Sig0. GAMMA lines follow the
      // same order, while ALFBE and ALFBT lines alternate alpha and beta.
      Set_Values(After(line, 5), {&st::Sig2_i(p), &st::Sig1_i(p), &st::Sig0_i(p)});
    } else if (Starts(line, "GAMMA")) {
      Set_Values(After(line, 5), {&st::Gamma2_i(p), &st::Gamma1_i(p), &st::Gamma0_i(p)});
    } else if (Starts(line, "ALFBE")) {
      Set_Values(After(line, 5), {&st::Alpha0_i(p), &st::Beta0_i(p), &st::Alpha1_i(p), &st::Beta1_i(p)});
    } else if (Starts(line, "ALFBT")) {
      Set_Values(After(line, 5),
          {&st::Alpha0t_i(p), &st::Beta0t_i(p), &st::Alpha1t_i(p), &st::Beta1t_i(p)});
    } else if (Starts(line, "LIST_SIG_GAM_ALF_BET_SHIFT")) {
      // Must be tested before the next keyword, which is its first 20 characters. The shorter test
      // would match this line too and leave "_SHIFT" in front of the row count.
      if (!Read_Row_List(p, line, 26, true)) return;
    } else if (Starts(line, "LIST_SIG_GAM_ALF_BET")) {
      if (!Read_Row_List(p, line, 20, false)) return;
    } else if (Starts(line, "LISTALFBET") || Starts(line, "LIST_SHIFT") ||
               Starts(line, "LISTSIGGAM")) {
      // These three keywords are all 10 characters long, so one read of the count serves them. The
      // lists share the abscissa column and the row count of the table, and the last one read sets
      // both; lists used together need the same d-spacings in the same rows.
      int n = 0;
      if (const int status = plat::fio::read_list_text(After(line, 10), {&n}); status != 0)
        return void(Refuse_Line(status));
      if (!Count_Fits(p, n)) return;
      if (Starts(line, "LISTALFBET")) {
        if (Free_Rows(p, n, {ABSCISSA, ALPHA, BETA})) st::Resol_AlfBet_List(p) = true;
      } else if (Starts(line, "LIST_SHIFT")) {
        if (Free_Rows(p, n, {ABSCISSA, SHIFT})) st::Resol_Shift_List(p) = true;
      } else if (Free_Rows(p, n, {ABSCISSA, GAUSS, LORENTZ})) {
        st::Resol_SigGam_List(p) = true;
      }
    } else if (io::record_unterminated(RESOLUTION_UNIT)) {
      // The file ends inside a line that is no keyword: cut short.
      return void(Refuse_Line(0));
    }
  }
}

// ---- Constant wavelength and energy ------------------------------------------------------------

// The number right after the first occurrence of word (else of WORD).
bool Number_After_Word(const std::string& line, std::string_view word, std::string_view upper,
                       float& x) {
  // Positions count from 1 and 0 means not found, hence the at - 1 below. For "sync" at position 6
  // the number is read from offset 5 + 4 = 9.
  int at = plat::index_of(line, word);
  std::size_t len = word.size();
  if (at == 0) {
    at = plat::index_of(line, upper);
    len = upper.size();
  }
  if (at == 0) return false;
  float v = 0.0f;
  const int status = plat::fio::read_list_text(After(line, static_cast<std::size_t>(at - 1) + len), {&v});
  // The number is optional: when it does not read, x keeps its value and the line is still
  // accepted. A value that is not finite raises the error flag. The result is false in both cases.
  if (status != 0) return Refuse_Not_Finite(status) && false;
  x = v;
  return true;
}

// Turns the word after GEOM into the geometry code Ilo, matching on its first letters in all-lower
// or all-upper case. Some geometries may carry a number on the same line, which is looked for
// behind a keyword and may be absent.
void Read_Geometry(int p, const std::string& line) {
  const std::string word = plat::fixed(plat::stripped(After(line, 4)), 6);
  auto is = [&](std::string_view lo, std::string_view up) {
    return word.compare(0, lo.size(), lo) == 0 || word.compare(0, up.size(), up) == 0;
  };
  if (is("brag", "BRAG")) {
    st::Ilo(p) = 0;
  } else if (is("deby", "DEBY")) {
    st::Ilo(p) = -2;
  } else if (is("sync", "SYNC")) {
    st::Ilo(p) = 3;
    if (Number_After_Word(line, "sync", "SYNC", st::Rpolarz(p))) st::Resol_Rpolarz_Given(p) = true;
  } else if (is("dsp", "DSP")) {
    st::Ilo(p) = 1;
    Number_After_Word(line, "psd", "PSD", st::PSD(p));
  } else if (is("trmb", "TRMB")) {
    st::Ilo(p) = 2;
  } else if (is("trmf", "TRMF")) {
    st::Ilo(p) = 4;
    Number_After_Word(line, "trmf", "TRMF", st::PSD(p));
  }
  // Set for an unknown word too, in which case Ilo keeps its former value.
  st::Resol_Geom_Given(p) = true;
}

// Reads keyword lines until a line opens with none of them; that line must hold the first set of
// six profile coefficients. A second set may follow. Unlike the time-of-flight block there is no
// END line.
void Read_Constant_Wavelength_Block(int p) {
  std::string line;
  for (;;) {
    // The keyword branches below drop the result of their reads, so a refused line is noticed
    // here, before another record is taken.
    if (st::Open_Error_Flag) return;  // a line refused
    if (!Next_Record(line)) return;   // the end of the file ends the block
    if (Is_Comment(line)) continue;
    if (Starts(line, "JOBT")) {
      const std::string word = plat::fixed(plat::stripped(After(line, 4)), 6);
      auto is = [&](std::size_t n, std::string_view lo, std::string_view up) {
        return word.compare(0, n, lo) == 0 || word.compare(0, n, up) == 0;
      };
      // "neuc" and "crx" set their type outright. "neut" and "xr" do not replace the matching
      // special type: "neut" leaves a 3 and "xr" leaves a 2.
      if (is(4, "neuc", "NEUC")) st::Job(p) = 3;
      else if (is(4, "neut", "NEUT")) { if (st::Job(p) != 3) st::Job(p) = 1; }
      else if (is(2, "xr", "XR")) { if (st::Job(p) != 2) st::Job(p) = 0; }
      else if (is(3, "crx", "CRX")) st::Job(p) = 2;
    } else if (Starts(line, "WAVE")) {
      float v[3] = {};
      if (Values(After(line, 4), v)) Set_Wave(p, v);
    } else if (Starts(line, "THRG") || Starts(line, "ENRG")) {
      if (Set_Values(After(line, 4), {&st::Thmin(p), &st::Step(p), &st::Thmax(p)}))
        st::Resol_Range_Given(p) = true;
    } else if (Starts(line, "S2ENRG")) {
      Set_Energy_Calibration(p, line);
    } else if (Starts(line, "TWOTH")) {
      Set_Values(After(line, 5), {&st::TwoThetaBank(p)});
    } else if (Starts(line, "CTHM")) {
      if (Set_Values(After(line, 4), {&st::Cthm(p)})) st::Resol_Cthm_Given(p) = true;
    } else if (Starts(line, "RKK")) {
      if (Set_Values(After(line, 3), {&st::Rpolarz(p)})) st::Resol_Rpolarz_Given(p) = true;
    } else if (Starts(line, "GEOM")) {
      Read_Geometry(p, line);
    } else if (Starts(line, "PROF")) {
      int n = 0;
      float s = 0.0f, x = 0.0f, y = 0.0f;
      // All four values must be present, even for profile 7, which uses only the first.
      const int status = plat::fio::read_list_text(After(line, 4), {&n, &s, &x, &y});
      if (status != 0) return void(Refuse_Line(status));
      {
        st::Npr(p) = n;
        // For profiles other than 7 the three numbers become starting values in every phase held.
        // Their order on the line is not that of the slots: they go to 17, 15 and 16.
        if (n != 7)
          for (int iph = 1; iph <= std::min(st::Nph, st::MAX_PHASES); ++iph) {
            st::Phase_Param(iph, 17, p) = s;
            st::Phase_Param(iph, 15, p) = x;
            st::Phase_Param(iph, 16, p) = y;
          }
      }
    } else if (Starts(line, "ASYM")) {
      float v[2] = {};
      if (Values(After(line, 4), v)) {
        // The two asymmetry values borrow row 1 of the look-up table. That row is free here,
        // because the forms that fill the table with widths are read by Read_Width_Table.
        st::Resol_Table(1, S_L, p) = v[0];
        st::Resol_Table(1, D_L, p) = v[1];
        st::Resol_Table_Rows(p) = 1;
        st::Resol_Asym_Given(p) = true;
      }
    } else {
      break;
    }
  }
  float row[6] = {};
  if (!Values(line, row)) return;  // the first line of profile coefficients, refused
  // Both rows get the first line's values at once, so a block that ends here already has a
  // complete second set.
  for (int k = 1; k <= 6; ++k) st::Resol_UVW(1, k, p) = st::Resol_UVW(2, k, p) = row[k - 1];
  // The second line may be the next block's first: when it does not read,
  // row 2 copies row 1 (a value that is not finite is refused all the same).
  if (!Next_Record(line)) return;
  // The second line is read into an array of its own. A failure partway through then cannot mix
  // its first values with the copy in row 2.
  float second[6] = {};
  std::vector<InItem> items;
  for (float& x : second) items.emplace_back(&x);
  const int status = plat::fio::read_list_text(line, items);
  if (status == 0)
    for (int k = 1; k <= 6; ++k) st::Resol_UVW(2, k, p) = second[k - 1];
  else
    Refuse_Not_Finite(status);
}

// Row taken or interpolated at x in the abscissa column; false when no
// interval holds x.
bool Table_Row(int p, float x, float (&row)[st::RESOL_COLUMNS]) {
  const int n = std::min(st::Resol_Table_Rows(p), st::RESOL_ROWS);
  if (n < 1) return false;
  auto take = [&](int i) {
    for (int c = 1; c <= st::RESOL_COLUMNS; ++c) row[c - 1] = st::Resol_Table(i, c, p);
    return true;
  };
  // Outside the table the end rows are used as they are, with no extrapolation. With abscissae
  // from 10 to 90, x = 5 gives row 1 and x = 90 or more gives the last row.
  if (x < st::Resol_Table(1, ABSCISSA, p)) return take(1);
  if (x >= st::Resol_Table(n, ABSCISSA, p)) return take(n);
  for (int i = 1; i <= n - 1; ++i) {
    const float a = st::Resol_Table(i, ABSCISSA, p), b = st::Resol_Table(i + 1, ABSCISSA, p);
    if (a <= x && x < b) {
      // Linear in each column. Between abscissae 10 and 20, x = 12.5 gives f = 0.25, and widths
      // 0.10 and 0.14 give 0.11. The test a <= x < b keeps b - a above 0, so two equal abscissae
      // cause no division by zero.
      const float f = (x - a) / (b - a);
      for (int c = 1; c <= st::RESOL_COLUMNS; ++c) {
        const float lo = st::Resol_Table(i, c, p), hi = st::Resol_Table(i + 1, c, p);
        row[c - 1] = lo + f * (hi - lo);
      }
      return true;
    }
  }
  // With finite numbers the loop finds an interval: the first abscissa is at most x and the last
  // is above it, so some neighbouring pair crosses x. Only a NaN gets past it. In a table that
  // does not rise steadily, the first crossing is taken.
  return false;
}

}  // namespace
}  // namespace resolution

void Read_Resolution_File(int p) {
  // A named object, so that it lives until the function returns; an unnamed one would be gone at
  // the end of this line.
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  // Tested before p is used as an index into the arrays held per pattern.
  if (p > st::MAX_PATTERNS) {
    st::Open_Error_Flag = true;
    plat::assign(st::Open_Error_Text, "The external instrumental function can be given only for " +
                                          plat::fio::format("(i3)", {st::MAX_PATTERNS}) +
                                          " patterns!");
    return;
  }
  const std::string name(plat::trimmed(st::Irf_File_Name(p)));
  // The title is the first record of the file, not of each block, so it is read only on opening. A
  // pattern that finds the file open goes on at the next record and shares the title.
  if (!st::Resol_File_Open) {
    st::Open_Job_File(13, p, 0);
    if (st::Open_Error_Flag) return;
    std::string rec;
    if (io::read_record(RESOLUTION_UNIT, rec) != 0) {
      io::close(RESOLUTION_UNIT);
      resolution::Read_Failure(p, "the file " + name + " is empty (no line 1)");
      return;
    }
    plat::assign(st::Resol_Title, rec);
    resolution::Last_Line = rec;
    resolution::Last_Line_Number = 1;
  }
  // Has to be set before a reader runs, since Refuse_Line takes the file name from it.
  resolution::Block_Pattern = p;
  resolution::Block_Lines = 0;
  // The readers only ever raise these flags. Clearing them first keeps an earlier read of the same
  // pattern from showing through.
  for (auto* f : {&st::Resol_Wave_Given, &st::Resol_Rpolarz_Given, &st::Resol_Range_Given,
                  &st::Resol_Cthm_Given, &st::Resol_Asym_Given, &st::Resol_SigGam_List,
                  &st::Resol_AlfBet_List, &st::Resol_Shift_List, &st::Resol_Geom_Given})
    (*f)(p) = false;

  // Forms 4 and 8 are tables whatever the unit, so Res is tested before Uni.
  if (st::Res(p) == 4) resolution::Read_Width_Table(p, false);
  else if (st::Res(p) == 8) resolution::Read_Width_Table(p, true);
  else if (st::Uni(p) == 1) resolution::Read_Tof_Block(p);
  else resolution::Read_Constant_Wavelength_Block(p);
  // A block of blank or comment lines alone gives the pattern nothing.
  if (!st::Open_Error_Flag && resolution::Block_Lines == 0)
    resolution::Read_Failure(p, "no line of values for pattern " + std::to_string(p) + ": " + name + " ends after line " +
                        std::to_string(resolution::Last_Line_Number) + ": '" + std::string(plat::trimmed(resolution::Last_Line)) + "'");

  // The file stays open only for the very next pattern. With the names A, A, B, A the second
  // pattern goes on in A, while the fourth opens A again and reads from its top.
  if (st::N_Patterns > 1 && p < st::N_Patterns && st::Irf_File_Name(p + 1) == st::Irf_File_Name(p)) {
    st::Resol_File_Open = true;
  } else {
    io::close(RESOLUTION_UNIT);
    st::Resol_File_Open = false;
  }
  // Done after the block is read, so for job types 1, 3, -1 and -3 it also overrides a value from
  // a CTHM line.
  if (std::abs(st::Job(p)) == 1 || std::abs(st::Job(p)) == 3) st::Cthm(p) = 0.0f;
}

// Stores for reflection r the squared Gaussian width in GGI and the Lorentzian width in CCI. The
// coefficients come from row q of Resol_UVW, and Res picks the formula, in which t2, t1 and s
// stand as the variables and c as a divisor. For a form without a case here nothing is stored.
void Resolution_At_Reflection(int p, int q, int r, float s, float t2, float t1, float c) {
  const float U = st::Resol_UVW(q, 1, p), V = st::Resol_UVW(q, 2, p), W = st::Resol_UVW(q, 3, p);
  const float X = st::Resol_UVW(q, 4, p), Y = st::Resol_UVW(q, 5, p), Z = st::Resol_UVW(q, 6, p);
  const int res = st::Res(p);
  switch (res) {
    case 1:
      st::GGI(r, p) = U * t2 + V * t1 + W;
      st::CCI(r, p) = X * t1 + Y / c + Z;
      break;
    case 2:
      st::GGI(r, p) = U * t2 + V * t1 + W;
      st::CCI(r, p) = X * s * s + Y * s + Z;
      break;
    case 3:
      st::GGI(r, p) = U * s * s + V * s + W;
      st::CCI(r, p) = X * s * s + Y * s + Z;
      break;
    // This form describes a pseudo-Voigt: h is its full width and X + Y * s its mixing. Both are
    // converted to separate widths, and the Gaussian one is squared to agree with the other forms.
    case -1: {
      // A negative square has no width: the Gaussian part is taken as 0.
      const float h = std::sqrt(std::max(U * t2 + V * t1 + W, 0.0f));
      float hg = 0.0f, hl = 0.0f;
      engine::profile::Pvoigt_To_Voigt_Widths(h, X + Y * s, hg, hl);
      st::GGI(r, p) = hg * hg;
      st::CCI(r, p) = hl;
      break;
    }
    case 4:
    case 8: {
      float row[st::RESOL_COLUMNS] = {};
      if (!resolution::Table_Row(p, s, row)) return;
      // The table holds widths, so they are squared here: 0.12 is stored as 0.0144.
      st::GGI(r, p) = row[resolution::GAUSS - 1] * row[resolution::GAUSS - 1];
      st::CCI(r, p) = row[resolution::LORENTZ - 1];
      if (res == 8) {
        st::SL_I(r, p) = row[resolution::S_L - 1];
        st::DL_I(r, p) = row[resolution::D_L - 1];
      }
      // Leaves before the asymmetry step below. In these forms row 1 of the table is a row of
      // widths, not the pair of an ASYM line.
      return;
    }
    default:
      return;
  }
  // The pair from an ASYM line is the same for every reflection of the pattern.
  if (st::Resol_Asym_Given(p)) {
    st::SL_I(r, p) = st::Resol_Table(1, resolution::S_L, p);
    st::DL_I(r, p) = st::Resol_Table(1, resolution::D_L, p);
  }
}

// Replaces the values at reflection r by those interpolated at d, for the lists that were read. A
// list that is absent, or a table without rows, leaves the stored values alone, so values from
// coefficients have to be set before this call.
void Resolution_Lookup_Interpolate(int p, int r, float d) {
  float row[st::RESOL_COLUMNS] = {};
  if (st::Resol_SigGam_List(p) && resolution::Table_Row(p, d, row)) {
    // Taken as it is, unlike the widths of forms 4 and 8, since the rows of these lists carry
    // sigma^2.
    st::GGI(r, p) = row[resolution::GAUSS - 1];
    st::CCI(r, p) = row[resolution::LORENTZ - 1];
  }
  if (st::Resol_AlfBet_List(p) && resolution::Table_Row(p, d, row)) {
    st::ALFI(r, p) = row[resolution::ALPHA - 1];
    st::BETI(r, p) = row[resolution::BETA - 1];
  }
  // With a shift list, SL_I receives the shift, where Resolution_At_Reflection puts an asymmetry
  // value.
  if (st::Resol_Shift_List(p) && resolution::Table_Row(p, d, row)) st::SL_I(r, p) = row[resolution::SHIFT - 1];
}

// ---- Echo ---------------------------------------------------------------------------------------

namespace resolution {
namespace {

void Out(std::string_view text) { io::write_record(LISTING_UNIT, text); }
// A brace list as second argument selects this form, where the first text is a format. The form
// above writes its text as it stands.
void Out(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  plat::fio::write(LISTING_UNIT, fmt, items);
}

// With tails_apart the closing text of each row goes on a line of its own, as the table forms
// print it; otherwise it ends the line of the number. The calibration values are the same in both
// layouts.
void Energy_Header(int p, bool tails_apart) {
  Out(" => The resolution function is for Energy Dispersive mode");
  const std::string mid = "  > En = Zero-inst + StE1_inst * S + StE2_inst * S^2";
  const std::string mid_apart = "  > En(k)= Zero-inst + StE1-inst * S + StE2-inst * S^2";
  const struct {
    const char* label;
    float value;
    std::string tail;
  } rows[3] = {{" =>    Zero-inst: ", st::Zero_i(p), " |"},
               {" =>    StE1-inst: ", st::Dtt1_i(p), tails_apart ? mid_apart : mid},
               {" =>    StE2-inst: ", st::Dtt2_i(p), " |"}};
  for (const auto& row : rows) {
    if (tails_apart) {
      Out("(a,f10.5)", {row.label, row.value});
      Out(row.tail);
    } else {
      Out("(a,f10.5,a)", {row.label, row.value, row.tail});
    }
  }
}

// A look-up list of two columns against d-spacing, with the notes on the
// coefficients it replaces.
void Two_Column_List(int p, int c1, int c2, std::string_view what, std::string_view heads,
                     std::string_view coefficients, std::string_view values) {
  Out("");
  Out("      Variation of " + std::string(what) + " with d-spacing:");
  Out("          d-spacing          " + std::string(heads));
  for (int i = 1; i <= st::Resol_Table_Rows(p); ++i)
    Out("(f19.5,2(2x,f14.6))",
        {st::Resol_Table(i, ABSCISSA, p), st::Resol_Table(i, c1, p), st::Resol_Table(i, c2, p)});
  Out(" ");
  // Only the message is written here. Tof_Lists has set the coefficients to zero before the call.
  Out("  The instrumental coefficients: " + std::string(coefficients) + " have been put to zero! ");
  Out("  The calculation of the instrumental " + std::string(values) +
      " are done by interpolating the above  values for each reflection");
}

// More than an echo: the coefficients that a list replaces are set to zero in the job state, so
// leaving out this output would change the values kept. Width and decay lists are handled together
// or singly, and with neither the alpha and beta coefficients are printed instead.
void Tof_Lists(int p) {
  const int n = st::Resol_Table_Rows(p);
  auto zero = [](std::initializer_list<plat::FVec<float, st::MAX_PATTERNS>*> t, int q) {
    for (auto* x : t) (*x)(q) = 0.0f;
  };
  if (st::Resol_AlfBet_List(p) && st::Resol_SigGam_List(p)) {
    zero({&st::Sig2_i, &st::Sig1_i, &st::Sig0_i, &st::Gamma2_i, &st::Gamma1_i, &st::Gamma0_i,
          &st::Alpha0_i, &st::Beta0_i, &st::Alpha1_i, &st::Beta1_i},
         p);
    Out("");
    Out("      Variation of sigma, gamma, alpha, beta and shift parameters with d-spacing:");
    Out("          d-spacing           Sigma          Gamma           Alpha           Beta       Shift(us)");
    // All six columns are printed whether or not a shift list was read; rows from the five-value
    // list show a shift of 0.
    for (int i = 1; i <= n; ++i)
      Out("(f19.5,5(2x,f14.6))", {st::Resol_Table(i, 1, p), st::Resol_Table(i, 2, p),
                                  st::Resol_Table(i, 3, p), st::Resol_Table(i, 4, p),
                                  st::Resol_Table(i, 5, p), st::Resol_Table(i, 6, p)});
    Out(" ");
    Out("  The instrumental coefficients: sig_i,gamma_i, alpha_i and beta_i have been put to zero! ");
    Out("  The calculation of the instrumental parameters are done by interpolating the above  values for each reflection");
  } else if (st::Resol_AlfBet_List(p)) {
    zero({&st::Alpha0_i, &st::Beta0_i, &st::Alpha1_i, &st::Beta1_i}, p);
    Two_Column_List(p, ALPHA, BETA, "alpha and beta decay parameters", "Alpha            Beta",
                    "Alfa0_i, Beta0_i, Alfa1_i & Beta1_i", "Alpha and Beta");
  } else if (st::Resol_SigGam_List(p)) {
    zero({&st::Sig2_i, &st::Sig1_i, &st::Sig0_i, &st::Gamma2_i, &st::Gamma1_i, &st::Gamma0_i}, p);
    Two_Column_List(p, GAUSS, LORENTZ, "Sigma and Gamma FWHM parameters", "Sigma            Gamma",
                    "sig_i and gamma_i", "Sigma and Gamma");
  } else {
    Out("");
    Out("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i");
    Out("(4f14.5)", {st::Alpha0_i(p), st::Beta0_i(p), st::Alpha1_i(p), st::Beta1_i(p)});
    Out("");
  }
}

void Sigma_Gamma(int p) {
  Out("");
  Out("        Sig2_i        Sig1_i        Sig0_i");
  Out("(3f14.5)", {st::Sig2_i(p), st::Sig1_i(p), st::Sig0_i(p)});
  Out("");
  Out("      Gamma2_i      Gamma1_i      Gamma0_i");
  Out("(3f14.5)", {st::Gamma2_i(p), st::Gamma1_i(p), st::Gamma0_i(p)});
}

}  // namespace
}  // namespace resolution

// Writes the title lines and then one of three layouts: tables for forms 4 and 8, the
// time-of-flight coefficients for Uni 1, and otherwise the two coefficient sets. The table test
// comes first because those forms have no coefficients to show, whatever the unit.
void Write_Resolution_Function(int p) {
  resolution::Out(" => Instrumental Resolution read from file: " +
      std::string(plat::trimmed(st::Irf_File_Name(p))));
  resolution::Out(" => Title of data: " + std::string(plat::trimmed(st::Resol_Title)));
  resolution::Out("");
  resolution::Out("(a,i4,a,i4)", {" => The resolution function is IRESOL:", st::Res(p),
                      " for profile function #", st::Npr(p)});
  resolution::Out("    Input resolution parameters:");
  const int res = st::Res(p);

  if (res == 4 || res == 8) {
    if (st::Uni(p) == 2) resolution::Energy_Header(p, true);
    resolution::Out("");
    if (res == 4) {
      resolution::Out("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW");
      resolution::Out("");
      for (int i = 1; i <= st::Resol_Table_Rows(p); ++i)
        resolution::Out("(f12.4,4x,f12.6,3x,f12.6)",
            {st::Resol_Table(i, 1, p), st::Resol_Table(i, 2, p), st::Resol_Table(i, 3, p)});
    } else {
      resolution::Out("   2-Theta/Energy    Gaussian-HW   Lorentzian-HW      S_L(ins)    D_L(ins)");
      resolution::Out("");
      for (int i = 1; i <= st::Resol_Table_Rows(p); ++i)
        resolution::Out("(f12.4,2x,4(2x,f12.6))", {st::Resol_Table(i, 1, p), st::Resol_Table(i, 2, p),
                                    st::Resol_Table(i, 3, p), st::Resol_Table(i, 7, p),
                                    st::Resol_Table(i, 8, p)});
    }
    resolution::Out(" ");
    return;
  }

  if (st::Uni(p) == 1) {
    if (res == 5) {
      resolution::Out("");
      resolution::Out("        Dtt1_i       Dtt2_i     TwoThetaBank      Zero_i");
      resolution::Out("(4f14.5)", {st::Dtt1_i(p), st::Dtt2_i(p), st::TwoThetaBank(p), st::Zero_i(p)});
      // Has to come before Tof_Lists, which may zero these six coefficients; the listing thus
      // shows them as they were read.
      resolution::Sigma_Gamma(p);
      if (st::Npr(p) == 13) {
        resolution::Out("");
        resolution::Out("      Alpha0_i       Beta0_i       Alpha1_i      Kappa_i");
      }
      // Profile 7 skips the lists and, with them, the zeroing of the coefficients.
      if (st::Npr(p) != 7) resolution::Tof_Lists(p);
    } else if (res == 6) {
      resolution::Out("");
      resolution::Out("        Dtt1_i  TwoThetaBank");
      resolution::Out("(2f14.5)", {st::Dtt1_i(p), st::TwoThetaBank(p)});
      resolution::Out("");
      resolution::Out("       Dtt1t_i       Dtt2t_i      xcross_i      wcross_i");
      resolution::Out("(4f14.5)", {st::Dtt1t_i(p), st::Dtt2t_i(p), st::xcross_i(p), st::wcross_i(p)});
      resolution::Sigma_Gamma(p);
      resolution::Out("");
      resolution::Out("      Alpha0_i       Beta0_i       Alpha1_i      Beta1_i");
      resolution::Out("(4f14.5)", {st::Alpha0_i(p), st::Beta0_i(p), st::Alpha1_i(p), st::Beta1_i(p)});
      resolution::Out("");
      resolution::Out("");
      resolution::Out("     Alpha0t_i      Beta0t_i     Alpha1t_i      Beta1t_i");
      resolution::Out("(4f14.5)", {st::Alpha0t_i(p), st::Beta0t_i(p), st::Alpha1t_i(p), st::Beta1t_i(p)});
      resolution::Out("");
    }
    // Shown for each time-of-flight form, and only if a TOFRG line was read in full.
    if (st::Resol_Range_Given(p)) {
      resolution::Out("");
      resolution::Out("(a,f12.2,a,f12.2,a)", {"  => Time of flight limited to the range: [",
                                  st::TOF_Range_Min(p), " , ", st::TOF_Range_Max(p),
                                  "] microseconds"});
    }
    return;
  }

  // Energy-dispersive patterns get their calibration first and then fall through to the same
  // coefficient listing as constant wavelength.
  if (st::Uni(p) == 2) {
    resolution::Energy_Header(p, false);
    resolution::Out("    The U,V,W parameters correspond to HG^2 = U * En^2 + V * En + W");
    resolution::Out("    The X,Y,Z parameters correspond to HL = X * En + Y  (Z is not used)");
    if (st::Npr(p) == 7) resolution::Out("    Strains affect U and Sizes affect W in energy space");
  }
  resolution::Out("");
  // In this form the fourth and fifth coefficients are the constant and the slope of the mixing X
  // + Y * s, hence the other headings. The sixth is not used and not printed.
  if (res == -1) {
    resolution::Out("   U-inst    V-inst     W-inst     Eta-inst    X-inst   ");
    for (int q = 1; q <= 2; ++q)
      resolution::Out("(5f11.5)", {st::Resol_UVW(q, 1, p), st::Resol_UVW(q, 2, p), st::Resol_UVW(q, 3, p),
                       st::Resol_UVW(q, 4, p), st::Resol_UVW(q, 5, p)});
  } else {
    resolution::Out("     U-inst     V-inst     W-inst     X-inst     Y-inst     Z-inst");
    // Both sets are printed in every case; they are equal when the block gave only one line of
    // coefficients.
    for (int q = 1; q <= 2; ++q)
      resolution::Out("(6f11.5)", {st::Resol_UVW(q, 1, p), st::Resol_UVW(q, 2, p), st::Resol_UVW(q, 3, p),
                       st::Resol_UVW(q, 4, p), st::Resol_UVW(q, 5, p), st::Resol_UVW(q, 6, p)});
  }
  resolution::Out("");
}

}  // namespace engine::prepare
