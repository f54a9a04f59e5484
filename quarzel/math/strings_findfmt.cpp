/*
 * Builds a column format for a free-form data line, one field per descriptor letter, and reads
 * values with it. FindFMT takes the line from a channel or from the caller, then for each letter
 * finds the field kind, scans the field from the current column and appends an item to the format
 * text. The scanners advance one shared column, so fields must be scanned in order. Failures
 * travel through the global Input_Error_Code, which FindFMT tests after each step, and the report
 * collects in Input_Error_Lines. Decode_Format_Line then applies the finished format to the line.
 */
#include "quarzel/math/strings_findfmt.h"

#include <algorithm>
#include <array>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace quarzel::strings {

namespace {

Input_Error_Lines_Type blank_error_lines() {
  Input_Error_Lines_Type e;
  e.Count = 0;
  for (int i = 1; i <= Input_Error_Lines_Type::MAX_LINES; ++i)
    e.Line(i) = plat::blank(Input_Error_Lines_Type::LINE_LENGTH);
  return e;
}

// Texts of the codes -2 to 12, indexed by code + 2.
constexpr std::array<std::string_view, 15> CODE_TEXT = {
    "FindFMT: data line FORTRAN read error nber:",
    "FindFMT: End of file !",
    "FindFMT: no error",
    "FindFMT: empty format descriptor (0 field) !",
    "FindFMT: data string, read error !",
    "FindFMT: integer field found real !",
    "FindFMT: begged dot, sign or 'e' character !",
    "FindFMT: invalid character in an integer field !",
    "FindFMT: invalid field in format descriptor !",
    "FindFMT: invalid character in a numeric field !",
    "FindFMT: 0 character in current field !",
    "FindFMT: format string length exceeded !",
    "FindFMT: separator missing !",
    "FindFMT: incomplete E or D format !",
    "FindFMT: incomplete number !",
};

constexpr char TAB = '\t';

bool is_sign(char ch) { return ch == '+' || ch == '-'; }
bool is_exponent_letter(char ch) { return ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// A carriage return left at the end of a line (a file written with Windows
// line ends and read by other means) is not part of the data: it is blanked.
void blank_trailing_return(std::string& line) {
  const std::size_t n = plat::len_trim(line);
  if (n > 0 && line[n - 1] == '\r') line[n - 1] = ' ';
}

// A tab stands for a blank between and before the fields of a data line, so
// a line laid out with tabs reads as the same line with blanks (and a line
// of tabs alone is blank).
void tabs_to_blanks(std::string& line) { std::replace(line.begin(), line.end(), TAB, ' '); }

// The report of step E followed by the line number.
void report_with_line_number(std::string_view line, int position) {
  // Must go first: it blanks the list, and a line number appended earlier would be lost.
  Report_Format_Error(line, position);
  std::string text = " => Please check your input file at line: ";
  text += plat::fio::format("(i6)", {Format_Line_Count});
  text += " !";
  Append_Input_Error_Line(text);
}

// Writes s after column fill of f; false (code 9) when it does not fit.
bool put_text(std::string& f, int& fill, std::string_view s) {
  const int lf = static_cast<int>(f.size());
  for (char ch : s) {
    // fill counts the columns already written, so the next character goes to column fill + 1. On
    // overflow the characters that fitted stay in f.
    if (fill + 1 > lf) {
      Input_Error_Code = 9;
      fill = lf + 1;
      return false;
    }
    f[static_cast<std::size_t>(fill)] = ch;
    ++fill;
  }
  return true;
}

}  // namespace

int Input_Error_Code = 0;
int Format_Line_Count = 0;
int Missing_Field_Count = 0;
int Leading_Blank_Count = 0;
Input_Error_Lines_Type Input_Error_Lines = blank_error_lines();

void Reset_Format_Reader(int start) {
  Format_Line_Count = start;
  Input_Error_Lines = blank_error_lines();
}

void Add_Line_Count(int n) { Format_Line_Count += n; }

void Append_Input_Error_Line(std::string_view text) {
  auto& e = Input_Error_Lines;
  // Other readers write the count directly: keep it inside the list.
  e.Count = std::clamp(e.Count, 0, Input_Error_Lines_Type::MAX_LINES);
  // A full list does not grow: a further text replaces its last line.
  if (e.Count < Input_Error_Lines_Type::MAX_LINES) ++e.Count;
  e.Line(e.Count) = plat::fixed(text, Input_Error_Lines_Type::LINE_LENGTH);
}

void Report_Format_Error(std::string_view line, int position) {
  const int code = Input_Error_Code;
  // These codes leave the list untouched; for -1 FindFMT appends its own end-of-file line to what
  // is there.
  if (code == -1 || code == 0) return;

  // The list restarts: nothing of an earlier report survives.
  Input_Error_Lines = blank_error_lines();

  std::string msg = " ";
  // FindFMT stores a read status s as -100 - s, and the subtraction recovers it: status 5 is kept
  // as -105 and printed as 5.
  if (code <= -2) {
    msg += plat::trimmed(CODE_TEXT[0]);
    msg += plat::fio::format("(i4)", {-100 - code});
  } else if (code <= 12) {
    msg += plat::trimmed(CODE_TEXT[static_cast<std::size_t>(code + 2)]);
  } else {
    msg = " FMT decode error number:";
    msg += plat::fio::format("(i2)", {code});
  }
  Append_Input_Error_Line(msg);

  const std::size_t shown = std::max<std::size_t>(plat::len_trim(line), 1);
  const std::string text = plat::fixed(line, shown);
  const bool short_line = shown <= 129;
  if (short_line)
    Append_Input_Error_Line(" '" + text + "'");
  else
    Append_Input_Error_Line(" " + text);

  // For p above 1 the caret must stand under column p of the line above. In the short form a blank
  // and a quote precede the text, so p dashes follow the blank; the long form has no quote and
  // needs p - 1. Position 0 draws no pointer.
  if (position >= 1) {
    const std::size_t p = static_cast<std::size_t>(std::min(position, 200));
    std::string pointer = " ";
    if (short_line) {
      if (p == 1)
        pointer += "  ^----";
      else
        pointer += std::string(p, '-') + "^";
    } else {
      pointer += std::string(p - 1, '-') + "^";
    }
    Append_Input_Error_Line(pointer);
  }
}

// Each item ends in a comma, the last of which FindFMT turns into the closing parenthesis. A real
// item has zero decimals, so digits without a point read as a whole number, while a point in the
// data takes precedence. For a word, kind 51 and width 2 give tr2,a3. An item that does not fit
// shows only in Input_Error_Code.
void Format_From_Descriptor(int kind, int width, int& fill, std::string& format_text) {
  std::string item;
  if (kind == KIND_INTEGER) {
    item = "i" + std::to_string(width) + ",";
  } else if (kind == KIND_REAL) {
    item = "f" + std::to_string(width) + ".0,";
  } else {
    const std::string length = std::to_string(kind - 48);
    if (width > 0)
      item = "tr" + std::to_string(width) + ",a" + length + ",";
    else
      item = "a" + length + ",";
  }
  put_text(format_text, fill, item);
}

// index moves on before the test, so a call past the end leaves kind 0 and sets no error. A word
// kind is 48 plus the maximum length: '5' is its own character code 53, and A to E continue with
// 58 to 62 for lengths 10 to 14.
void Field_Kind_From_Letter(int& kind, std::string_view descriptor, int& index, int count) {
  ++index;
  kind = 0;
  if (index > count || index > static_cast<int>(descriptor.size())) return;
  const char ch = plat::upper(descriptor[static_cast<std::size_t>(index - 1)]);
  if (ch == 'I') {
    kind = KIND_INTEGER;
  } else if (ch == 'F') {
    kind = KIND_REAL;
  } else if (ch >= '1' && ch <= '9') {
    kind = ch;
  } else if (ch >= 'A' && ch <= 'E') {
    kind = 58 + (ch - 'A');
  } else {
    Input_Error_Code = 6;
  }
}

// width includes the leading blanks, because the item must reach from the end of the previous
// field to the end of this one. position is the last column consumed, or the offending column when
// a character is rejected. In "12 3.5" an integer scan gives width 2, and a real scan from there
// gives 4, hence i2,f4.0.
void Scan_Numeric_Field(int kind, std::string& line, int length, int& position, int& width) {
  const bool real = kind != KIND_INTEGER;
  const int n = std::min(length, static_cast<int>(line.size()));
  const int start = position;
  int& c = position;
  int w = 0;
  bool sign = false;
  bool point = false;
  width = 0;
  auto at = [&line](int col) -> char& { return line[static_cast<std::size_t>(col - 1)]; };

  // Up to the first significant character: blanks and signs belong to the
  // field.  A tab is a separator wherever it stands and is read as a blank.
  for (;;) {
    const int col = c + 1;
    if (col > n) {
      if (w == 0) Input_Error_Code = 8;
      width = w;
      return;
    }
    char ch = at(col);
    if (ch == TAB) {
      if (sign) {
        Input_Error_Code = 12;
        c = col;
        return;
      }
      // Changes the caller's line too, since this column is later read as part of the numeric
      // item.
      at(col) = ' ';
      ch = ' ';
    }
    if (is_sign(ch)) {
      sign = true;
      ++w;
      c = col;
      continue;
    }
    if (ch == ' ') {
      if (sign) {
        Input_Error_Code = 12;
        c = col;
        return;
      }
      ++w;
      c = col;
      continue;
    }
    // Nothing separates this character from the previous field, as after a word cut at its maximum
    // length. A sign would already have made w 1, so 12-3 splits into 12 and -3 without a blank.
    if (start >= 2 && w == 0) {
      Input_Error_Code = 10;
      c = col;
      return;
    }
    if (ch == '.') {
      if (!real) {
        Input_Error_Code = 3;
        c = col;
        return;
      }
      point = true;
    } else if (is_exponent_letter(ch)) {
      Input_Error_Code = real ? 11 : 5;
      c = col;
      return;
    } else if (!is_digit(ch)) {
      Input_Error_Code = 7;
      c = col;
      return;
    }
    ++w;
    c = col;
    break;
  }

  // The rest of the number.
  for (;;) {
    const int col = c + 1;
    if (col > n) break;
    const char ch = at(col);
    // The first loop consumed at least one column, so col - 1 is a valid column.
    const char prev = at(col - 1);
    int code = 0;
    bool ends = false;
    if (ch == '.') {
      if (point)
        code = 4;
      else if (!real)
        code = 3;
      else
        point = true;
    } else if (ch == ' ' || ch == TAB) {
      if (is_sign(prev))
        code = 12;
      else
        ends = true;
    } else if (is_sign(ch)) {
      // A sign right after the exponent letter of a real stays in the number, so 1e-5 has width 4.
      if (is_sign(prev))
        code = 4;
      else if (!(real && is_exponent_letter(prev)))
        ends = true;  // the sign opens the next field
    } else if (is_exponent_letter(ch)) {
      if (is_sign(prev))
        code = 11;
      else if (prev == ch)
        code = 4;
    } else if (!is_digit(ch)) {
      code = 7;
    }
    if (code != 0) {
      Input_Error_Code = code;
      c = col;
      return;
    }
    // position stays before the blank or sign that ended the number, which the next field then
    // counts as its own.
    if (ends) break;
    ++w;
    c = col;
  }
  width = w;
}

// Replaces the maximum length in kind by the actual one, so that the character item stops at the
// end of the word instead of taking in what follows. Kind 53 on " abc 7" from position 0 gives
// skip 1 and kind 51, hence tr1,a3. When nothing but separators remains, kind keeps its maximum
// and no error is set.
void Scan_Word_Field(int& kind, std::string_view line, int length, int& position, int& skip) {
  const int n = std::min(length, static_cast<int>(line.size()));
  const int max_length = kind - 48;
  int& c = position;
  skip = 0;
  if (c >= n) return;  // the whole word lies beyond the text
  auto at = [&line](int col) { return line[static_cast<std::size_t>(col - 1)]; };
  auto is_separator = [](char ch) { return ch == ' ' || ch == TAB; };

  int b = 0;
  // A word longer than its descriptor allows is cut, and the leftover fails here: after kind 50
  // took ab from abcd, the next word field reports column 3.
  if (c >= 2) {
    if (!is_separator(at(c + 1))) {
      Input_Error_Code = 10;
      c = c + 1;
      return;
    }
    b = 1;
    ++c;
  }
  // Blanks and tabs before the word are skipped.
  while (c < n && is_separator(at(c + 1))) {
    ++b;
    ++c;
  }
  if (c >= n) {
    skip = b;
    return;
  }
  int k = 0;
  while (k < max_length && c < n && !is_separator(at(c + 1))) {
    ++k;
    ++c;
  }
  // Happens only when kind allows no length, such as kind 0, where max_length is -48.
  if (k == 0) {
    Input_Error_Code = 8;
    return;
  }
  kind = 48 + k;
  skip = b;
}

// The format is usable only when Input_Error_Code is 0 afterwards; an early return can leave it
// without its closing parenthesis. The error code and the missing and leading-blank counts restart
// on each call, while Format_Line_Count runs on. With channel 0 or below the line is scanned where
// it stands, leading blanks included.
void FindFMT(int channel, std::string& line, std::string_view descriptor,
             std::string& format_text, int echo) {
  plat::assign(format_text, "()");
  int fill = 1;
  Input_Error_Code = 0;
  Missing_Field_Count = 0;
  Leading_Blank_Count = 0;
  const int nf = static_cast<int>(plat::len_trim(descriptor));
  ++Format_Line_Count;

  if (nf == 0) {
    Input_Error_Code = 1;
    report_with_line_number(line, 0);
    return;
  }

  std::string letters(descriptor.substr(0, static_cast<std::size_t>(nf)));
  for (char& ch : letters) ch = plat::upper(ch);

  if (channel > 0) {
    for (;;) {
      std::string record;
      const int status = plat::io::read_record(channel, record);
      if (status < 0) {
        Input_Error_Code = -1;
        Append_Input_Error_Line(" => Non FATAL End of file !,  logical unit: " +
                                plat::fio::format("(i4)", {channel}));
        return;
      }
      if (status > 0) {
        Input_Error_Code = -100 - status;
        report_with_line_number(line, 0);
        return;
      }
      plat::assign(line, record);
      blank_trailing_return(line);
      tabs_to_blanks(line);
      // On a blank line the search gives npos, which the minimum turns into the line length.
      // Columns reported later refer to the line after the shift below.
      Leading_Blank_Count = static_cast<int>(std::min(line.find_first_not_of(' '), line.size()));
      line = plat::adjustl(line);
      if (echo > 0) plat::io::write_record(echo, plat::trimmed(line));
      if (plat::is_blank(line) || line[0] == '!' || line[0] == '#') {
        // Skipped records count too, which keeps reported line numbers in step with the file.
        ++Format_Line_Count;
        continue;
      }
      break;
    }
  } else {
    blank_trailing_return(line);
    tabs_to_blanks(line);
  }

  // With trailing blanks left out, c < n means that another nonblank character follows.
  const int n = static_cast<int>(plat::len_trim(line));
  int c = 0;
  int index = 0;
  int kind = 0;
  for (;;) {
    Field_Kind_From_Letter(kind, letters, index, nf);
    if (Input_Error_Code != 0) {
      report_with_line_number(line, c);
      return;
    }
    int width = 0;
    if (kind < 0)
      Scan_Numeric_Field(kind, line, n, c, width);
    else
      Scan_Word_Field(kind, line, n, c, width);
    if (Input_Error_Code == 0) Format_From_Descriptor(kind, width, fill, format_text);
    if (Input_Error_Code != 0) {
      report_with_line_number(line, c);
      return;
    }
    if (c < n) {
      // Text behind the last described field is ignored.
      if (index >= nf) break;
      continue;
    }
    // The text is used up: the remaining fields lie beyond it and read as 0
    // or blank.
    while (index < nf) {
      Field_Kind_From_Letter(kind, letters, index, nf);
      ++Missing_Field_Count;
      if (Input_Error_Code == 0) Format_From_Descriptor(kind, 1, fill, format_text);
      if (Input_Error_Code != 0) {
        report_with_line_number(line, c);
        return;
      }
    }
    break;
  }
  // fill - 1 is the index of the last comma: (i2,f4.0, becomes (i2,f4.0).
  if (fill >= 1 && fill <= static_cast<int>(format_text.size()))
    format_text[static_cast<std::size_t>(fill - 1)] = ')';
}

int Decode_Format_Line(std::string_view line, std::string_view format_text,
                       plat::fio::InList items) {
  // The widths count from the first column of the line as FindFMT left it, so that line must be
  // passed, not the raw record.
  return plat::fio::read_text(line, plat::trimmed(format_text), items);
}

int Decode_Format_Line(std::string_view line, std::string_view format_text,
                       std::initializer_list<plat::fio::InItem> items) {
  // The list's array lives until the call returns, so passing its address and size is enough.
  return Decode_Format_Line(line, format_text,
                            plat::fio::InList(items.begin(), items.size()));
}

}  // namespace quarzel::strings
