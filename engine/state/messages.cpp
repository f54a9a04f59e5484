/*
 * Builds message lines and sends them either to the program's adapter, when Output_Unit is 6, or
 * to the record file of that unit. Stops go through a shared turn, so that among the tasks of one
 * threaded loop a single one reports before the program ends. The date routine leaves its reading
 * in Date_Values, which the time report later uses to count days when it has no monotonic clock.
 * The report needs a mode 1 call first to set its start. Random seeding draws on the same clock
 * helpers.
 */
#include "engine/state/messages.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/rng.h"
#include "platform/threads.h"

namespace engine::state {

int Output_Unit = 6;
plat::FVec<int, 8> Date_Values{};
std::string Date_Time_Line = plat::blank(DATE_TIME_LINE_LENGTH);

namespace {

constexpr int CONSOLE_UNIT = 6;
constexpr int LISTING_UNIT = 7;
constexpr int SUMMARY_UNIT = 8;

// Clock of the elapsed-time report: milliseconds since local midnight.
constexpr std::int64_t CLOCK_RATE = 1000;
std::int64_t g_clock_start = 0;
// Start of the elapsed-time report on the monotonic clock, when one was given.
std::optional<double> g_monotonic_start;

// Milliseconds since midnight: 01:02:03.004 gives 3723004. The hour is widened first, so the
// arithmetic is done in 64 bits.
std::int64_t clock_count(const plat::os::DateTime& t) {
  return ((static_cast<std::int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 +
         t.millisecond;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Counting years from March puts the leap day at the end of the year, so January and February
  // belong to the year before. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A range test only: 31 February passes. Its main use is to reject the all-zero Date_Values that
// stand before any date has been read.
bool valid_date(int y, int m, int d) { return y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31; }

void store_date_values(const plat::os::DateTime& t) {
  const std::array<int, 8> v{t.year, t.month, t.day, t.utc_offset_min,
                             t.hour, t.minute, t.second, t.millisecond};
  for (int i = 1; i <= 8; ++i) Date_Values(i) = v[static_cast<std::size_t>(i - 1)];
}

bool equals_first_or_second(std::string_view text) {
  return (!text.empty() && text[0] == '=') || (text.size() > 1 && text[1] == '=');
}

}  // namespace

// ---- Line assembly ----------------------------------------------------------

std::string Message_Record(std::string_view text) {
  // Blank text still yields a record, of two spaces. Text with '=' in its first or second place is
  // taken to carry its own arrow and stays as it is; "Done" becomes " => Done".
  const std::string_view t = plat::trimmed(text);
  if (t.empty()) return "  ";
  if (equals_first_or_second(t)) return std::string(t);
  return " => " + std::string(t);
}

std::string Window_Message_Text(std::string_view text) {
  const std::string_view t = plat::trimmed(text);
  if (t.empty()) return {};
  if (equals_first_or_second(t)) return std::string(t);
  return " => " + std::string(plat::stripped(t));
}

std::string Integer_Field_8(int value) { return plat::fio::format("(I8)", {value}); }

std::string General_Field_12(float value) { return plat::fio::format("(G12.4)", {value}); }

std::string Value_Line(std::string_view text, int int_value, float real_value, int mode,
                       std::optional<std::string_view> tail) {
  // The test looks at the text before trimming. No space follows the arrow, so "Cycles:" with mode
  // 1 and value 5 gives " =>Cycles:" and then the 5 right-aligned in eight columns.
  std::string line = equals_first_or_second(text) ? "   " : " =>";
  line += plat::trimmed(text);
  switch (mode) {
    case 1: line += Integer_Field_8(int_value); break;
    case 2: line += General_Field_12(real_value); break;
    case 3:
      line += Integer_Field_8(int_value);
      line += " and ";
      line += General_Field_12(real_value);
      break;
    // Any other mode returns here, so both values and the tail are dropped.
    default: return std::string(plat::trimmed(line));
  }
  if (tail) {
    line += ' ';
    line += plat::trimmed(*tail);
  }
  return std::string(plat::trimmed(line));
}

// ---- The routines -----------------------------------------------------------

void Write_Line(std::string_view text) {
  if (Output_Unit == CONSOLE_UNIT) {
    adapter::Show_Message(text);
  } else {
    plat::io::write_record(Output_Unit, Message_Record(text));
  }
}

void Write_Line_Listed(std::string_view text) {
  Write_Line(text);
  // The listing gets the text without the arrow that Message_Record may add.
  if (plat::io::is_connected(LISTING_UNIT)) plat::io::write_record(LISTING_UNIT, text);
}

void Write_Line_Value(std::string_view text, int int_value, float real_value, int mode,
                      std::optional<std::string_view> tail) {
  const std::string line = Value_Line(text, int_value, real_value, mode, tail);
  if (Output_Unit == CONSOLE_UNIT) {
    adapter::Show_Line(line);
  } else {
    plat::io::write_record(Output_Unit, line);
  }
}

std::vector<std::string> Stop_Reason;

void Write_Reason_Line(std::string_view text) {
  Write_Line(text);
  // The lines pile up until Stop_Warning clears them, which it does only after the adapter has
  // shown the stop text.
  Stop_Reason.emplace_back(text);
}

namespace {
// The loop on the threads in which a task stopped the program.
long Stopped_Loop = -1;
}  // namespace

// Outside a threaded loop the returned lock is not owned, which Stop_Warning uses as its test. The
// mutex is recursive so that a task already holding the turn can call Stop_Warning, which takes it
// again.
std::unique_lock<std::recursive_mutex> Stop_Turn() {
  static std::recursive_mutex one_at_a_time;
  std::unique_lock<std::recursive_mutex> turn(one_at_a_time, std::defer_lock);
  if (!plat::threads::in_loop()) return turn;
  turn.lock();
  if (Stopped_Loop == plat::threads::loop_number()) {
    // Released before ending, so that other tasks waiting for the turn can come in and find the
    // loop stopped.
    turn.unlock();
    adapter::End_Program(STOP_EXIT_STATUS);
  }
  return turn;
}

void Stop_Warning(std::string_view text, int stop_flag) {
  // The first task of a loop on the threads that stops (a point or
  // reflection routine) writes why; the loop's caller then ends the
  // program, and the tasks that stop after it write nothing.
  const auto turn = Stop_Turn();
  // A zero stop_flag is a mere warning and leaves the loop unmarked, so later tasks may still
  // report.
  if (turn.owns_lock() && stop_flag != 0) Stopped_Loop = plat::threads::loop_number();
  // The listing and the summary of the job both end saying why.
  constexpr int LISTING_UNIT = 7, SUMMARY_UNIT = 8;
  if (!plat::is_blank(text))
    for (const int unit : {LISTING_UNIT, SUMMARY_UNIT})
      if (unit != Output_Unit && plat::io::is_connected(unit)) plat::io::write_record(unit, Message_Record(text));
  adapter::Show_Stop_Text(text);
  Stop_Reason.clear();
  if (stop_flag != 0) adapter::End_Program(STOP_EXIT_STATUS);
}

void Prompt_Line(std::string& answer) {
  plat::assign(answer, "");
  adapter::Read_Answer(answer);
}

namespace detail {

void Date_Time_Text_At(const plat::os::DateTime& when, std::string& date, std::string& time) {
  store_date_values(when);
  // For 5 March 2024, 14:07:09.045, date is "20240305" padded to ten characters and time is
  // "140709.045"; the last six characters of time supply the "09.045" of the display line.
  date = plat::fixed(plat::fio::format("(I4.4,2I2.2)", {when.year, when.month, when.day}), 10);
  time = plat::fio::format("(3I2.2,'.',I3.3)",
                           {when.hour, when.minute, when.second, when.millisecond});
  const std::string line =
      plat::fio::format("('    Date: ',I2.2,'/',I2.2,'/',I4.4,'  Time: ',I2.2,':',I2.2,':',A)",
                        {when.day, when.month, when.year, when.hour, when.minute,
                         std::string_view(time).substr(time.size() - 6)});
  Date_Time_Line = plat::fixed(line, DATE_TIME_LINE_LENGTH);
}

void Cpu_Time_Report_At(int mode, const plat::os::DateTime& when, std::optional<double> clock) {
  // Mode 1 only records the start and leaves Date_Values alone.
  if (mode == 1) {
    g_clock_start = clock_count(when);
    g_monotonic_start = clock;
    return;
  }
  if (mode != 2) return;

  // Whole days between the previous date reading and now, then the clock
  // difference within the day: a job over midnight (or over the end of a
  // month) comes out right.
  const int y0 = Date_Values(1), m0 = Date_Values(2), d0 = Date_Values(3);
  store_date_values(when);
  std::int64_t days = 0;
  if (valid_date(y0, m0, d0) && valid_date(when.year, when.month, when.day)) {
    days = days_from_civil(when.year, when.month, when.day) - days_from_civil(y0, m0, d0);
  }
  // The monotonic difference is used only when both calls supplied a clock. Otherwise, from
  // 23:59:50 to 00:00:10 with Date_Values on the previous day, the clock difference is -86380 s
  // and one day adds 86400, giving 20 s.
  const float seconds =
      clock && g_monotonic_start
          ? static_cast<float>(*clock - *g_monotonic_start)
          : static_cast<float>(86400 * days) +
                static_cast<float>(clock_count(when) - g_clock_start) / static_cast<float>(CLOCK_RATE);

  const std::string seconds_line =
      plat::fio::format("(A,F10.3,A)", {"              CPU Time:", seconds, " seconds"});
  Write_Line("");
  Write_Line("");
  Write_Line(seconds_line);
  for (int unit : {LISTING_UNIT, SUMMARY_UNIT}) {
    plat::io::write_record(unit, "");
    plat::io::write_record(unit, " ");
    plat::io::write_record(unit, seconds_line);
  }

  const float minutes = seconds / 60.0f;
  const std::string minutes_line =
      plat::fio::format("(A,F10.3,A)", {plat::blank(23), minutes, " minutes"});
  Write_Line(minutes_line);
  plat::io::write_record(LISTING_UNIT, minutes_line);
  plat::io::write_record(SUMMARY_UNIT, minutes_line);
}

}  // namespace detail

void Date_Time_Text(std::string& date, std::string& time) {
  detail::Date_Time_Text_At(plat::os::now(), date, time);
}

void Cpu_Time_Report(int mode) {
  if (mode != 1 && mode != 2) return;
  // The processor time of the program, not the time on the clock.
  detail::Cpu_Time_Report_At(mode, plat::os::now(), plat::os::cpu_seconds());
}

void Put_Random_Seed(std::span<const int> seed) {
  if (seed.empty()) return;
  // A first element of zero asks for a seed from the clocks; an empty span leaves the generator
  // untouched.
  if (seed[0] != 0) {
    plat::rng::put_seed(seed);  // needs two elements; a shorter seed changes nothing
    return;
  }
  // From the time of day and the process clock.
  const plat::os::DateTime t = plat::os::now();
  const double cpu = plat::os::cpu_seconds();
  const double wall = plat::os::wall_seconds();
  // Adding 1 keeps the first element above zero even at midnight, and the remainder by 2.0e9 keeps
  // the second within the range of int.
  const std::array<int, 2> s{
      static_cast<int>(clock_count(t) + 1),
      static_cast<int>(std::fmod(cpu * 1.0e6 + wall * 1.0e3, 2.0e9)) + 1};
  plat::rng::put_seed(s);
}

}  // namespace engine::state
