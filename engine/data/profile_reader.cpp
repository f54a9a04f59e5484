// The frame of the profile reader: opening the data file or reading on in it,
// the dispatch on Ins, the checks shared by the layouts and the common end.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "engine/data/profile_data.h"
#include "engine/data/profile_values.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::data {

namespace st = engine::state;
namespace io = plat::io;

bool Data_File_Kept_Open = false;
int Bank_Number = 0;
std::string Data_Line = plat::blank(DATA_LINE_LENGTH);
int Multibank_Line_Count = 0;

// ---- Services ------------------------------------------------------------------

void Listing(std::string_view line) { io::write_record(LISTING_UNIT, line); }

int Read_Data_Line(std::string& line) {
  std::string rec;
  const int status = io::read_record(DATA_UNIT, rec);
  if (status != 0) return status;
  line = plat::fixed(rec, DATA_LINE_LENGTH);
  return 0;
}

void Data_Stop(std::string_view message) {
  st::Stop_Warning(message, 1);
  // Stop_Warning with a stop flag does not come back.
  engine::adapter::End_Program(st::STOP_EXIT_STATUS);
}

int Offset_In(std::string_view line, std::string_view text) {
  const std::less_equal<const char*> not_after;
  if (text.data() == nullptr || !not_after(line.data(), text.data()) ||
      !not_after(text.data() + text.size(), line.data() + line.size()))
    return -1;
  return static_cast<int>(text.data() - line.data());
}

void Read_Error_Stop(int status, const st::Read_Place& place, std::string_view message) {
  st::Refusal_Stop(DATA_UNIT, status, "the profile data file",
                   message.empty() ? " Error on Intensity file, check your instr parameter! " : message, place);
}

void Value_Stop(std::string_view what, long line, std::string_view text) {
  st::Refusal_Stop(DATA_UNIT, 0, "the profile data file", std::string(" ") + std::string(what) + " in the data file",
                   {line, text});
}

void Sigma_Check::note(float y, float sigma, std::string_view line) {
  if (sigma < 0.0f) Value_Stop("Sigma below zero", 0, line);
  if (sigma == 0.0f && y > 0.0f && zero_line == 0 && st::Count_Fields(line) >= 3) {
    zero_line = io::record_number(DATA_UNIT);
    zero_text = std::string(line);
  }
}

void Sigma_Check::check(bool sigmas_given) const {
  if (sigmas_given && zero_line > 0)
    Value_Stop("Sigma of zero for a positive intensity (the other points give theirs)", zero_line, zero_text);
}

void Check_Sigmas(const std::vector<float>& y, const std::vector<float>& sigma, int n, long first_line, int per_line) {
  auto line_of = [&](int i) { return first_line + (i - 1) / per_line; };
  auto text_of = [&](int i) { return plat::fio::format("(F0.3)", {sigma[static_cast<std::size_t>(i)]}); };
  int zero = 0;
  bool given = false;
  for (int i = 1; i <= n; ++i) {
    const float s = sigma[static_cast<std::size_t>(i)];
    if (s < 0.0f) Value_Stop("Sigma below zero", line_of(i), text_of(i));
    if (s == 0.0f && y[static_cast<std::size_t>(i)] > 0.0f && zero == 0) zero = i;
    given = given || s > 0.0f;
  }
  if (given && zero > 0)
    Value_Stop("Sigma of zero for a positive intensity (the other points give theirs)", line_of(zero), text_of(zero));
}

void Check_Fixed_Columns(std::string_view record) {
  const std::size_t end = plat::len_trim(record);
  for (const std::size_t k : io::blanked_tabs(DATA_UNIT)) {
    if (k + 1 >= end) continue;
    st::Refusal_Stop(DATA_UNIT, 0, "the profile data file",
                     " A tab in a record of fixed columns (it would shift the fields after it) in the data file",
                     {0, record, 0, static_cast<int>(k) + 1});
  }
}

void Refuse_Unreadable_Values(std::string_view line, int n) {
  if (st::Count_Fields(line) != n) return;
  const std::string bad = st::Unreadable_Item(line, n);
  if (bad.empty()) return;
  const std::string file = io::connected_name(DATA_UNIT);
  const long at = io::record_number(DATA_UNIT);
  const std::string text = " => Line " + std::to_string(at) + " of the data file " + file + ": '" + bad +
                           "' does not read as a number";
  st::Write_Line(text);
  Listing(text);
  Value_Stop("Unreadable value", at, line);
}

void Message_Stop(std::string_view line) {
  st::Write_Reason_Line(line);
  Data_Stop(" Program interrupted");
}

void Format_Error_Stop() {
  // The report of the line reader, then the line it stopped on.
  const auto& lines = quarzel::strings::Input_Error_Lines;
  for (int k = 1; k <= lines.Count; ++k) st::Write_Reason_Line(plat::trimmed(lines.Line(k)));
  st::Refusal_Stop(DATA_UNIT, 0, "the profile data file", " Error reading a profile DATA file:");
}

namespace {

std::string Data_File_Name(int p);

// The stop of an abscissa that cannot be right; where is "line <n>" or
// "point <i>".
[[noreturn]] void Abscissa_Stop(int p, const std::string& what, const std::string& where,
                               const std::string& value) {
  Listing(" => " + where + " of the data file: " + value);
  Data_Stop(" " + what + " in the profile data file " + Data_File_Name(p) + " (" + where + "): " + value);
}

// The abscissa test of Check_Abscissa; where as in Abscissa_Stop.
void Test_Abscissa(int p, int i, float x, const std::string& where) {
  auto text = [](float v) { return plat::fio::format("(F0.4)", {v}); };
  const bool time_of_flight_layout = std::abs(st::Ins(p)) == 14;
  if (st::Uni(p) == 0 && st::Job(p) >= 0 && !time_of_flight_layout && x > 180.0f)
    Abscissa_Stop(p, "Angle above 180 degrees 2theta", where, text(x));
  if (i > 1 && !(x > st::TXV(i - 1, p)))
    Abscissa_Stop(p, "Abscissa not above the previous one", where, text(x) + " after " + text(st::TXV(i - 1, p)));
}

}  // namespace

void Check_Abscissa(int p, int i, float x, long line) { Test_Abscissa(p, i, x, "line " + std::to_string(line)); }

void Warn_If_Cut(std::string_view record, std::string_view previous) {
  if (st::Cut_Line(DATA_UNIT, record, previous))
    st::Cut_Line_Warning(io::connected_name(DATA_UNIT), io::record_number(DATA_UNIT), record);
}

void Warn_Short_File(int read, int announced) {
  const std::string message = " => WARNING! The data file " + io::connected_name(DATA_UNIT) + " holds " +
                              std::to_string(read) + " of the " + std::to_string(announced) +
                              " points its heading announces: the pattern has " + std::to_string(read) +
                              " points (they end at line " + std::to_string(io::record_number(DATA_UNIT)) + ")";
  st::Write_Line(message);
  Listing(message);
}

std::string Count_Field(int n) {
  const std::string field = plat::fio::format("(I5)", {n});
  if (field[0] == ' ') return field;
  return " " + plat::fio::format("(I0)", {n});
}

void Check_Point_Limit(int n) {
  if (n <= st::MaxPOINT) return;
  Listing(" => Program can handle" + Count_Field(st::MaxPOINT) + " points, ");
  Listing(std::string(22, ' ') + Count_Field(n) + " points were input");
  const std::string message =
      " => Program can handle" + Count_Field(st::MaxPOINT) + " points, " + Count_Field(n) + " points were input";
  st::Write_Line(plat::fixed(message, 80));
  st::Stop_Warning(" Too many points ", 1);
}

void Check_Point_Count(int n) {
  if (n >= 1) return;
  const std::string message =
      plat::fio::format("(A,I0,A)", {" => The data file announces ", n, " points: a pattern needs at least one"});
  Listing(message);
  st::Write_Line(message);
  st::Stop_Warning(" No points in the data file ", 1);
}

void Write_Datt_Record(int p, int bank, std::string_view tail) {
  if (st::Rpa <= 0) return;
  const std::string record =
      plat::fio::format("(A,I8,I4,F12.2)", {"DATT ", st::Numor(p), bank, st::Tsample(p)});
  io::write_record(RPA_UNIT, record + std::string(tail));
}

int Point_Count(float thmin, float step, float thmax, float offset, long line, std::string_view text) {
  // Limits that run backwards or a step that is not positive give no points.
  const float count = (thmax - thmin) / step + offset;
  bool ok = step > 0.0f && std::isfinite(step) && thmax >= thmin && std::isfinite(count);
  const int n = ok ? plat::itrunc(count, &ok) : 0;
  if (ok) return n;
  if (line > 0) Value_Stop("Limits (start, step, end) that give no points", line, text);
  Read_Error_Stop(0);
}

void Read_Limits(int p) {
  float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
  const plat::fio::InItem items[] = {&thmin, &step, &thmax};
  if (const int s = Read_Free_Values(items); s != 0) Read_Error_Stop(s);
  st::Thmin(p) = thmin;
  st::Step(p) = step;
  st::Thmax(p) = thmax;
}

int Limits_Point_Count(int p, float offset) {
  return Point_Count(st::Thmin(p), st::Step(p), st::Thmax(p), offset);
}

void Read_Tsample(std::string_view line, float& t) {
  const int k = plat::index_of(line, "TSAMP");
  if (k == 0) return;
  float value = 0.0f;
  const std::string_view rest = plat::cols(line, k + 5, static_cast<int>(line.size()));
  // A value that is not a finite number stops; a word gives 0, said.
  if (Read_Line_Values(rest, k + 4, {&value}) == 0) {
    t = value;
    return;
  }
  t = 0.0f;
  const std::string message = " => WARNING! The temperature after TSAMP does not read in the data file " +
                              st::Place_Text(io::connected_name(DATA_UNIT), io::record_number(DATA_UNIT)) +
                              ": '" + std::string(plat::trimmed(rest)) + "': it is taken as 0";
  st::Write_Line(message);
  Listing(message);
}

void Equal_Steps(int p) {
  for (int i = 1; i <= st::N_Points(p); ++i)
    st::TXV(i, p) = st::Thmin(p) + static_cast<float>(i - 1) * st::Step(p);
}

// ---- Common end -------------------------------------------------------------------

namespace {

std::string File_Name_Of(int p) {
  return std::string(plat::trimmed(st::Data_File_Code(p))) +
         std::string(plat::trimmed(st::Data_File_Ext(p)));
}

// Whether the data file holds a non-blank line after the present position;
// the position is kept.
bool More_Lines_Ahead() {
  int read = 0;
  bool more = false;
  for (std::string rec; !more && io::read_record(DATA_UNIT, rec) == 0;) {
    ++read;
    more = rec.find_first_not_of(" \t") != std::string::npos;
  }
  if (!more) return false;
  for (; read > 0; --read) io::backspace(DATA_UNIT);
  return true;
}

// A next pattern that names the same file reads on from here when the file
// holds more (the next bank or pattern of a file of several); a file read
// to its end is closed, so that the next pattern reads it from its start.
void Close_Or_Keep(int p) {
  if (st::N_Patterns <= 1 || p >= st::N_Patterns || File_Name_Of(p + 1) != File_Name_Of(p) ||
      !More_Lines_Ahead()) {
    io::close(DATA_UNIT);
    Data_File_Kept_Open = false;
  } else {
    Data_File_Kept_Open = true;
  }
}

void Reduce_Points(int p) {
  const int r = st::Ste(p);
  if (r <= 1) return;
  st::Step(p) = static_cast<float>(r) * st::Step(p);
  const int n = st::N_Points(p) / r;
  st::Thmax(p) = st::Thmin(p) + static_cast<float>(n - 1) * st::Step(p);
  st::N_Points(p) = n;
  for (int j = 2; j <= n; ++j) {
    const int i = 1 + (j - 1) * r;
    st::Y(j, p) = st::Y(i, p);
    st::VAR(j, p) = st::VAR(i, p);
    st::IWW(j, p) = st::IWW(i, p);
    st::TXV(j, p) = st::TXV(i, p);
  }
}

std::string Data_File_Name(int p) {
  std::string name = io::connected_name(DATA_UNIT);
  if (name.empty()) name = File_Name_Of(p);
  return name;
}

// Every abscissa of the pattern, whatever its layout, as Check_Abscissa.
void Check_Abscissae(int p) {
  for (int i = 1; i <= st::N_Points(p); ++i) Test_Abscissa(p, i, st::TXV(i, p), "point " + std::to_string(i));
}

}  // namespace

// Every stored abscissa, intensity and variance of pattern p must be a
// finite number.  A value read from the file that is none stops the job
// where it is read, with its line; this stops a value that overflows once
// scaled or normalised, by its point, before it reaches the refinement.
void Check_Finite_Points(int p) {
  const int n = st::N_Points(p);
  for (int i = 1; i <= n; ++i) {
    if (std::isfinite(st::TXV(i, p)) && std::isfinite(st::Y(i, p)) && std::isfinite(st::VAR(i, p)))
      continue;
    Listing(plat::fio::format("(A,I6,A)", {" => Point", i, ": a value that is not a finite number, or overflows once scaled"}));
    Data_Stop(" Non-finite value in the profile data file " + Data_File_Name(p) + " (point " + std::to_string(i) +
              ")");
  }
}

void Profile_Common_End(int p) {
  Check_Finite_Points(p);
  Check_Abscissae(p);
  Close_Or_Keep(p);
  Reduce_Points(p);
  const int n = st::N_Points(p);
  float ymax = -std::numeric_limits<float>::infinity();
  for (int i = 1; i <= n; ++i) ymax = std::max(ymax, st::Y(i, p));
  st::YMax(p) = ymax;
  // Cleared where it holds anything (the column is zero when created): the
  // rows beyond the points of a job run with a raised MaxPOINT are then
  // never touched, nor held in memory.
  for (long i = 1; i <= st::YC.extent(1); ++i)
    if (std::bit_cast<std::uint32_t>(st::YC(i, p)) != 0) st::YC(i, p) = 0.0f;
  // The abscissa one step beyond the last point (TXV has a spare row).
  if (n >= 2) {
    st::TXV(n + 1, p) = 2.0f * st::TXV(n, p) - st::TXV(n - 1, p);
  } else if (n == 1) {
    st::TXV(2, p) = st::TXV(1, p) + st::Step(p);
  }
}

// ---- Entry and dispatch -------------------------------------------------------------

void Read_Profile_Data(int p) {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  st::Const_Step_Flag(p) = 1;
  st::Cnorm(p) = 1.0f;
  if (!Data_File_Kept_Open) {
    Multibank_Line_Count = 0;
    quarzel::strings::Reset_Format_Reader();
    st::Open_Error_Flag = false;
    st::Open_Job_File(5, p, 0);
    if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
    // Every layout separates its fields by blanks (or by commas and
    // semicolons): a tab is one blank.
    io::set_tabs_as_blanks(DATA_UNIT);
  }
  Listing("");
  Listing(" => Reading Intensity data  =>>");
  Listing("");
  for (long i = 1; i <= st::IWW.extent(1); ++i) st::IWW(i, p) = 1;

  const int ins = st::Ins(p);
  switch (ins) {
    case 0: Read_Free_Format(p); break;
    case 1: Read_Counter_Pairs(p); break;
    case 2: Read_Fixed_Grid(p); break;
    case 3: Read_Counter_Sets(p); break;
    case 4: Read_Deviation_Lines(p); break;
    case -4: Read_Dated_Sets(p); break;
    case 5: Read_Monitor_Heading(p); break;
    case 6: Read_Title_Step_Monitor(p); break;
    case 7: Read_Abscissa_Points(p); break;
    case 8: Read_Heading_Deviations(p); break;
    case 9:
      Read_UXD_Data(p);
      Equal_Steps(p);
      break;
    case 10: Read_XYS_Data(p); break;
    case 11:
    case -11: Read_Variable_Time(p); break;
    case 12: Read_GSAS_Data(p); break;
    case 13: Read_PANalytical_Data(p); break;
    case 14:
    case -14: Read_Multibank_TOF_Data(p); break;
    default:
      st::Stop_Warning(" Invalid INSTR parameter ", 1);
      return;
  }
  Profile_Common_End(p);
}

}  // namespace engine::data
