// Valid input files with marked fields, and the mutants of one field: the
// template text marks a field "{text}" (every bad value is tried),
// "{!text}" (letters there would be read as a heading or a title line, so
// they are not tried) or "{#text}" (a field of fixed columns: a tab before
// it is refused, naming its column), and the place where the file is cut
// inside its last line with "|".  A bad value takes the field's place
// right-aligned in its width, so that the columns of fixed-format lines
// stay.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace mutated_files {

struct Field {
  std::size_t at = 0;  // where the field's text begins in the valid text
  std::string text;
  int line = 0;  // 1-based line of the valid text
  bool letters = true;
  bool fixed = false;  // a field of fixed columns
};

// The values no reader may take: not finite, beyond single precision,
// beyond anything a count, a sigma or an angle can be, and (where letters
// cannot be a heading) letters.
inline std::vector<std::string> Bad_Values(const Field& f) {
  std::vector<std::string> v{"NaN", "Inf", "-Inf", "1e39", "-1e39", "1e30", "-1e25"};
  if (f.letters) v.push_back("abc");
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
        const bool no_letters = marked[i + 1] == '!', fixed = marked[i + 1] == '#';
        const std::size_t from = i + (no_letters || fixed ? 2 : 1);
        Field f;
        f.at = valid_.size();
        f.text = marked.substr(from, end - from);
        f.line = line;
        f.letters = !no_letters;
        f.fixed = fixed;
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

  // The text up to the cut, without a line end; its line (0: no cut).
  std::string cut() const { return valid_.substr(0, cut_at_); }
  int cut_line() const { return cut_line_; }

 private:
  std::string valid_;
  std::vector<Field> fields_;
  std::size_t cut_at_ = 0;
  int cut_line_ = 0;
};

}  // namespace mutated_files
