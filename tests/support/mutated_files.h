// Valid input files with marked fields, and the mutants of one field: the
// template text marks a field "{text}" (every bad value is tried), and
// after the brace any of "!" (letters there would be read as a heading or
// a title line, or end a table, so they are not tried), "#" (a field of
// fixed columns: a tab before it is refused, naming its column) and "$" (a
// sigma: 0 and a negative value are refused too), and the place where the
// file is cut inside its last line with "|".  A bad value takes the
// field's place right-aligned in its width, so that the columns of
// fixed-format lines stay.  Sweep tries every mutant of a template, an
// empty file and a file of blank lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftext.h"

namespace mutated_files {

struct Field {
  std::size_t at = 0;  // where the field's text begins in the valid text
  std::string text;
  int line = 0;  // 1-based line of the valid text
  bool letters = true;
  bool fixed = false;  // a field of fixed columns
  bool sigma = false;  // a sigma, which must be above zero
};

// The values no reader may take: not finite, beyond single precision,
// beyond anything a count, a sigma or an angle can be, and (where letters
// cannot be a heading) letters.
inline std::vector<std::string> Bad_Values(const Field& f) {
  std::vector<std::string> v{"NaN", "Inf", "-Inf", "1e39", "-1e39", "1e30", "-1e25"};
  if (f.letters) v.push_back("abc");
  if (f.sigma) v.insert(v.end(), {"0", "-2.5"});
  return v;
}

// Whether one line, the stop text or one of the message lines, names the
// file, the line ("line 12" not followed by a digit) and holds the text.
inline bool Names_File_And_Line(const std::string& stop, const std::vector<std::string>& messages,
                                const std::string& file, long line, const std::string& text) {
  const std::regex at("line " + std::to_string(line) + "([^0-9]|$)");
  auto names = [&](const std::string& m) {
    return m.find(file) != std::string::npos && std::regex_search(m, at) && m.find(text) != std::string::npos;
  };
  if (names(stop)) return true;
  for (const std::string& m : messages)
    if (names(m)) return true;
  return false;
}

class Template {
 public:
  explicit Template(const std::string& marked) {
    int line = 1;
    for (std::size_t i = 0; i < marked.size(); ++i) {
      const char c = marked[i];
      if (c == '{') {
        const std::size_t end = marked.find('}', i);
        Field f;
        std::size_t from = i + 1;
        for (; marked[from] == '!' || marked[from] == '#' || marked[from] == '$'; ++from) {
          f.letters = f.letters && marked[from] != '!';
          f.fixed = f.fixed || marked[from] == '#';
          f.sigma = f.sigma || marked[from] == '$';
        }
        f.at = valid_.size();
        f.text = marked.substr(from, end - from);
        f.line = line;
        fields_.push_back(f);
        valid_ += f.text;
        i = end;
        continue;
      }
      if (c == '|') {
        cut_at_ = valid_.size();
        cut_line_ = line;
        continue;
      }
      if (c == '\n') ++line;
      valid_ += c;
    }
  }

  const std::string& valid() const { return valid_; }
  const std::vector<Field>& fields() const { return fields_; }

  // The valid text with field k replaced by value, right-aligned in the
  // field's width.
  std::string with(std::size_t k, const std::string& value) const {
    const Field& f = fields_[k];
    std::string v = value;
    if (v.size() < f.text.size()) v.insert(0, f.text.size() - v.size(), ' ');
    return valid_.substr(0, f.at) + v + valid_.substr(f.at + f.text.size());
  }

  // A tab before field k: in place of the field's first blank, else of the
  // blank before it, else inserted before it.
  std::string tabbed(std::size_t k) const {
    const Field& f = fields_[k];
    std::string t = valid_;
    if (!f.text.empty() && f.text[0] == ' ')
      t[f.at] = '\t';
    else if (f.at > 0 && t[f.at - 1] == ' ')
      t[f.at - 1] = '\t';
    else
      t.insert(f.at, "\t");
    return t;
  }

  // The valid text cut inside its line `line` (1-based), after the first
  // item of the line (or in the middle of a line of one item), without a
  // line end; empty for a blank line or one beyond the text.
  std::string cut_inside(int line) const {
    std::size_t from = 0;
    for (int k = 1; k < line; ++k) {
      from = valid_.find('\n', from);
      if (from == std::string::npos) return {};
      ++from;
    }
    const std::size_t end = std::min(valid_.find('\n', from), valid_.size());
    const std::string_view l = std::string_view(valid_).substr(from, end - from);
    const std::size_t first = l.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t after = l.find_first_of(" \t,", first);
    if (after == std::string_view::npos) after = first + std::max<std::size_t>(1, (l.size() - first) / 2);
    if (after >= l.size()) return {};
    return valid_.substr(0, from + after);
  }

  // The text up to the cut, without a line end; its line (0: no cut).
  std::string cut() const { return valid_.substr(0, cut_at_); }
  int cut_line() const { return cut_line_; }

 private:
  std::string valid_;
  std::vector<Field> fields_;
  std::size_t cut_at_ = 0;
  int cut_line_ = 0;
};

// What reading one text of a file gave: the stop text (empty when the
// reading did not stop), the message lines shown, and the values read.
struct Outcome {
  std::string stop;
  std::vector<std::string> messages;
  std::vector<float> values;
};

// Every mutant of the template t of file, read by read: the valid text
// reads; each bad value of each field is refused in one line naming the
// file, the field's line and the value (in a field marked "!" a value that
// does not read may end a table with a warning that names them); a tab before a field of fixed
// columns is refused naming its column, before another field it reads as
// a blank (the same values); the file cut inside its last line is refused
// naming the line and its text; an empty file and a file of blank lines
// are refused (or warned about) naming the line.
inline void Sweep(const Template& t, const std::string& file, const std::function<Outcome(const std::string&)>& read) {
  auto names = [&](const Outcome& o, long line, const std::string& text) {
    return Names_File_And_Line(o.stop, o.messages, file, line, text);
  };
  const Outcome valid = read(t.valid());
  ASSERT_EQ(valid.stop, "") << "the valid file is refused";
  for (std::size_t k = 0; k < t.fields().size(); ++k) {
    const Field& f = t.fields()[k];
    SCOPED_TRACE("field '" + f.text + "' of line " + std::to_string(f.line));
    for (const std::string& bad : Bad_Values(f)) {
      const Outcome o = read(t.with(k, bad));
      // Where letters would end a table, a value that does not read as its
      // variable may end it too, with a warning naming it.
      if (f.letters) EXPECT_NE(o.stop, "") << bad << " is taken";
      EXPECT_TRUE(names(o, f.line, bad)) << bad << ": " << o.stop;
    }
    const Outcome o = read(t.tabbed(k));
    if (f.fixed) {
      EXPECT_NE(o.stop, "") << "a tab before a field of fixed columns is taken";
      EXPECT_TRUE(names(o, f.line, "column")) << "a tab: " << o.stop;
    } else {
      EXPECT_EQ(o.stop, "") << "a tab before the field";
      EXPECT_EQ(o.values, valid.values) << "a tab before the field";
    }
  }
  if (t.cut_line() > 0) {
    const std::string cut = t.cut();
    const std::string last(plat::stripped(cut.substr(cut.rfind('\n') + 1)));
    const Outcome o = read(cut);
    EXPECT_NE(o.stop, "") << "cut in line " << t.cut_line();
    EXPECT_TRUE(names(o, t.cut_line(), last)) << "cut in line " << t.cut_line() << ": " << o.stop;
  }
  // Cut inside every line: the file ends there.
  for (int line = 1;; ++line) {
    const std::string cut = t.cut_inside(line);
    if (cut.empty() && t.valid().find('\n') != std::string::npos &&
        line > static_cast<int>(std::count(t.valid().begin(), t.valid().end(), '\n')))
      break;
    if (cut.empty()) continue;
    const std::string last(plat::stripped(cut.substr(cut.rfind('\n') + 1)));
    const Outcome o = read(cut);
    EXPECT_TRUE(names(o, line, last)) << "cut inside line " << line << ": " << o.stop;
  }
  const Outcome empty = read("");
  EXPECT_TRUE(names(empty, 1, "empty")) << "an empty file: " << empty.stop;
  // A file of blank lines, refused or warned about at the line where the
  // reading found it wanting.
  const Outcome blank = read("\n\n\n");
  EXPECT_TRUE(names(blank, 1, file) || names(blank, 2, file) || names(blank, 3, file))
      << "a file of blank lines: " << blank.stop;
}

}  // namespace mutated_files
