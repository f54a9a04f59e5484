// The graphics file of the maker's plotting program Kurvilon (".kgf"):
// a fixed head, one block per curve and the end line.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace engine::output {

struct Kgf_Curve {
  int number = 1;            // "PATTERN #"
  std::string file_text;     // after "FILE NAME  : "
  std::string title;         // after "TITLE  : "
  std::string size_line, colour_line, style_line;
  std::vector<float> y;      // y[j - 1] at point j
};

struct Kgf_Head {
  std::vector<std::string> legend_lines;  // the "MAIN LEGEND TEXT" lines
  std::string x_legend;                   // the whole "X LEGEND TEXT" line
  float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

// Writes the file on unit (opened and closed here); x[j - 1] is the
// abscissa of point j of every curve.  An open failure ends the run with
// the open-error text.
void Write_Kgf_File(int unit, const std::string& name, const Kgf_Head& head, std::span<const float> x,
                    const std::vector<Kgf_Curve>& curves);

}  // namespace engine::output
