/*
 * Searches, edits, formats and loads blank-padded text, generally trimming the padding before
 * matching and restoring a fixed length afterwards. Columns and array positions count from 1. The
 * file routines take a unit from Free_Logical_Unit, open the file read-only, read it record by
 * record and close the unit again. Of these, only Read_File_Lines reports through the module's
 * error state; Count_File_Lines leaves a count of 0 when it cannot open the file.
 */
#include "quarzel/math/strings_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_state.h"

namespace quarzel::strings {

namespace {

constexpr int SEGMENT_LENGTH = 1024;
constexpr std::size_t COUNT_LINE_LENGTH = 256;

// Element i (counted from 1) of an array, whatever its lower bound.
template <typename T>
T& element(plat::FArray<T, 1>& a, int i) {
  return a(a.lbound() + i - 1);
}
template <typename T>
const T& element(const plat::FArray<T, 1>& a, int i) {
  return a(a.lbound() + i - 1);
}

// Records column as the next position; the caller has checked for room.
void record_position(plat::FArray<int, 1>& positions, int& count, int column) {
  ++count;
  element(positions, count) = column;
}

}  // namespace

std::string Uppercase_Copy(std::string_view text) {
  std::string out(text);
  Upper_Case(out);
  return out;
}

std::string Lowercase_Copy(std::string_view text) {
  std::string out(text);
  Lower_Case(out);
  return out;
}

void Upper_Case(std::string& text) {
  for (char& ch : text) ch = plat::upper(ch);
}

void Lower_Case(std::string& text) {
  for (char& ch : text) ch = plat::lower(ch);
}

std::string Remove_Blanks(std::string_view text) {
  const std::string_view t = plat::trimmed(text);
  std::string out;
  out.reserve(t.size());
  for (char ch : t)
    if (ch != ' ') out += ch;
  return plat::fixed(out, t.size());
}

bool Same_Text_Lists(const plat::FArray<std::string, 1>& list1, int n1,
                     const plat::FArray<std::string, 1>& list2, int n2) {
  if (n1 != n2) return false;
  // The first element's length stands for its whole list, so lists of different text lengths are
  // unequal whatever they hold, even with both counts 0.
  if (list1.size() > 0 && list2.size() > 0 && element(list1, 1).size() != element(list2, 1).size())
    return false;
  if (n1 <= 0) return true;
  // A count beyond an array's extent compares what the arrays hold.
  const int n = std::min<long>({n1, list1.extent(), list2.extent()});
  // The test runs one way and ignores repeats: A, A against A, B is true, but A, B against A, A is
  // false because B finds no partner.
  for (int i = 1; i <= n; ++i) {
    bool found = false;
    for (int j = 1; j <= n && !found; ++j) found = plat::text_eq(element(list1, i), element(list2, j));
    if (!found) return false;
  }
  return true;
}

int Count_Substring(std::string_view text, std::string_view substring) {
  const std::string_view t = plat::trimmed(text);
  const std::string_view s = plat::trimmed(substring);
  // An empty pattern would be found again at the same place without moving from forward, and the
  // loop would not end.
  if (s.empty()) return 0;
  int count = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t k = t.find(s, from);
    if (k == std::string_view::npos) break;
    ++count;
    // Continuing behind the whole match prevents overlaps: "aaaa" holds "aa" twice, while
    // Substring_Positions, advancing one column at a time, records 1, 2 and 3.
    from = k + s.size();
  }
  return count;
}

void Substring_Positions(std::string_view text, std::string_view substring,
                         plat::FArray<int, 1>& positions, int& count) {
  const std::string_view t = plat::trimmed(text);
  const std::string_view s = plat::trimmed(substring);
  count = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.substr(i, s.size()) == s) {
      if (count >= positions.extent()) return;
      record_position(positions, count, static_cast<int>(i) + 1);
    }
  }
}

std::string Text_Before_Last(std::string_view text, std::string_view substring) {
  const std::string_view t = plat::trimmed(text);
  const std::string_view s = plat::trimmed(substring);
  std::string_view part = t;
  if (!s.empty()) {
    const std::size_t k = t.rfind(s);
    if (k != std::string_view::npos) part = t.substr(0, k);
  }
  return plat::fixed(part, t.size());
}

void Delimited_Field_Positions(std::string_view line, std::string_view delimiter,
                               plat::FArray<int, 1>& positions, int& count) {
  count = 0;
  const std::string_view t = plat::trimmed(line);
  const char delim = delimiter.empty() ? ' ' : delimiter[0];
  bool quoted = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char ch = t[i];
    // The quote is consumed before the delimiter test, so it is never recorded itself, and an
    // unclosed quote hides the delimiters after it.
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (ch == delim) {
      if (count >= positions.extent()) return;
      record_position(positions, count, static_cast<int>(i) + 1);
    }
  }
}

void Replace_Substring(std::string& text, std::string_view old_text, std::string_view new_text,
                       std::string& warning) {
  plat::assign(warning, "");
  if (old_text.empty()) return;

  if (plat::is_blank(old_text)) {
    // Blank old text: only the blanks inside the text are meant, never its
    // padding (replacing the padding would go on for ever).  One pass from
    // left to right, without looking again at what was put in.
    const std::string_view t = plat::trimmed(text);
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
      // The full run of blanks must match: with two blanks as old text and "-" as new, "a", three
      // blanks, "b" becomes "a- b".
      if (t.substr(i, old_text.size()) == old_text) {
        out += new_text;
        i += old_text.size();
      } else {
        out += t[i];
        ++i;
      }
    }
    plat::assign(text, out);
    return;
  }

  // When new_text does not contain old_text, the search restarts from column 1 after each
  // replacement, so matches formed by joining the pieces are replaced too: removing "ab" from
  // "aabb" leaves "ab", then nothing. When it does contain it, this loop would find its own
  // insertions for ever.
  if (new_text.find(old_text) == std::string_view::npos) {
    for (;;) {
      const std::size_t n = text.find(old_text);
      if (n == std::string::npos) break;
      std::string next = text.substr(0, n);
      next += new_text;
      next += plat::trimmed(std::string_view(text).substr(n + old_text.size()));
      next = plat::fixed(next, text.size());
      // This happens when a match reaches into the padding: "a " replaced by "a" at the end of the
      // text is padded back to what it was.
      if (next == text) break;  // nothing changes any more: it would repeat for ever
      text = std::move(next);
    }
    return;
  }

  // new contains old: the occurrences are found once, and the text is
  // rebuilt from the pieces between them.
  const std::string_view t = plat::trimmed(text);
  // old_text is not blank here, so o has at least one character and the search below advances.
  const std::string_view o = plat::trimmed(old_text);
  std::vector<std::size_t> starts;
  for (std::size_t from = 0;;) {
    const std::size_t k = t.find(o, from);
    if (k == std::string_view::npos) break;
    starts.push_back(k);
    from = k + o.size();
  }
  if (starts.empty()) return;

  bool too_long = false;
  std::vector<std::string_view> segments;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (i > 0 && starts[i] - starts[i - 1] > SEGMENT_LENGTH) too_long = true;
    segments.push_back(t.substr(begin, starts[i] - begin));
    begin = starts[i] + o.size();
  }
  segments.push_back(t.substr(begin));
  for (auto& seg : segments) {
    if (seg.size() > SEGMENT_LENGTH) {
      seg = seg.substr(0, SEGMENT_LENGTH);
      too_long = true;
    }
  }
  if (too_long)
    plat::assign(warning,
                 " => Warning! ... string too long to be fetch into the splitted_string");

  const std::string_view replacement = plat::trimmed(new_text);
  std::string out;
  // The replacement goes between neighbouring segments and is not searched again: "a-a" with "a"
  // turned into "aa" has the segments "", "-", "" and gives "aa-aa", cut to the length of text.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    out += segments[i];
    out += replacement;
  }
  out += plat::trimmed(segments.back());
  plat::assign(text, out);
}

std::string Real_To_Width_Text(float value, int width) {
  std::string out(40, ' ');
  // At least 3 columns are needed for NaN and INF, and 40 is the length of the result.
  const int w = std::clamp(width, 3, 40);
  const auto uw = static_cast<std::size_t>(w);
  if (std::isnan(value)) {
    out.replace(uw - 3, 3, "NaN");
    return out;
  }
  if (std::isinf(value)) {
    out.replace(uw - 3, 3, "INF");
    return out;
  }
  // The shift affects only the choice of format; the unshifted value is written. It makes 10 count
  // as two digits below, since 10.001 needs two divisions to fall to 1 or less, while 10 would
  // need one.
  float v = value + 0.001f;
  int s = 0;
  float limit = 1.0f;
  if (v > 0.0f) {
    // One column is kept for the decimal point, so width 5 gives a limit of 9999; a negative value
    // loses another column to its sign, giving 999.
    for (int i = 1; i <= w - 1; ++i) limit *= 10.0f;
  } else {
    s = 1;
    for (int i = 1; i <= w - 2; ++i) limit *= 10.0f;
    v = std::fabs(v);
  }
  limit -= 1.0f;
  std::string fmt;
  if (v > limit) {
    // An exponent field needs at least one digit after the point (Ew.0 is
    // not a valid edit descriptor), so 0 is raised to 1 like a negative d.
    int d = w - s - 6;
    if (d < 1) d = 1;
    fmt = "(E" + std::to_string(w) + "." + std::to_string(d) + ")";
  } else {
    // q becomes the integer digits plus two, for the point and a spare column. With width 10,
    // 123.4 is divided three times, q reaches 5, and F10.5 writes "123.40000" after one blank. If
    // d turns negative, the spare is given up: 9998 in width 5 uses F5.0.
    int q = 2;
    do {
      v /= 10.0f;
      ++q;
    } while (v > 1.0f);
    int d = w - s - q;
    if (d < 0) d = 0;
    fmt = "(F" + std::to_string(w) + "." + std::to_string(d) + ")";
  }
  std::string field(uw, ' ');
  plat::fio::write_text(field, fmt, {value});
  out.replace(0, uw, field);
  return out;
}

void Free_Logical_Unit(int& unit) {
  // The unit is not reserved: until the caller opens it, another call returns the same number.
  for (int u = 1; u <= plat::io::MAX_UNIT; ++u) {
    if (!plat::io::is_connected(u)) {
      unit = u;
      return;
    }
  }
  unit = -1;
}

void Count_File_Lines(std::string_view file, int& count, std::optional<std::string_view> stop) {
  int unit = -1;
  Free_Logical_Unit(unit);
  count = 0;
  const std::size_t c = stop ? plat::len_trim(*stop) : 0;
  const std::string name(plat::trimmed(file));
  if (!plat::io::file_exists(name)) return;
  if (unit < 0) return;
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = plat::io::Status::Old;
  spec.action = plat::io::Action::Read;
  spec.position = plat::io::Position::Rewind;
  if (plat::io::open(unit, spec) != 0) return;

  const std::string key = stop ? Uppercase_Copy(stop->substr(0, c)) : std::string();
  std::string record;
  while (plat::io::read_record(unit, record) == 0) {
    const std::string line = plat::adjustl(plat::fixed(record, COUNT_LINE_LENGTH));
    // Only the beginning is compared: with the stop text "end", a line "  Ending" is shifted left,
    // cut to "End" and matches. The matching line itself is not counted.
    if (stop && Uppercase_Copy(plat::fixed(line, c)) == key) break;
    ++count;
  }
  plat::io::close(unit);
}

void Read_File_Lines(std::string_view file, int count, plat::FArray<std::string, 1>& lines) {
  Clear_String_Error();
  int unit = -1;
  Free_Logical_Unit(unit);
  const std::string name(plat::trimmed(file));
  if (!plat::io::file_exists(name)) {
    Set_String_Error("The file " + name + " does not exist ");
    return;
  }
  if (unit < 0) {
    Set_String_Error("No free logical unit to read the file " + name);
    return;
  }
  plat::io::OpenSpec spec;
  spec.file = name;
  spec.status = plat::io::Status::Old;
  spec.action = plat::io::Action::Read;
  spec.position = plat::io::Position::Rewind;
  if (plat::io::open(unit, spec) != 0) {
    Set_String_Error("The file " + name + " cannot be opened ");
    return;
  }
  // Lines missing at the end of the file are left blank.
  const int n = static_cast<int>(std::min<long>(count, lines.extent()));
  bool ended = false;
  std::string record;
  for (int i = 1; i <= n; ++i) {
    std::string& target = element(lines, i);
    // Once a read fails, no further one is tried; a read error therefore counts as the end of the
    // file and leaves the remaining lines blank without setting the error.
    if (!ended && plat::io::read_record(unit, record) != 0) ended = true;
    plat::assign(target, ended ? std::string_view() : std::string_view(record));
  }
  plat::io::close(unit);
}

}  // namespace quarzel::strings
