/*
 * Writes one pattern as a Grace project: observed, calculated and difference curves with a row of
 * reflection marks per phase. Write_Grace_Project first scans the points and reflections, because
 * the axis limits and tick steps must be written ahead of the data. It then opens the channel and
 * sends the header, world, title, axes, set styles and data in that order, through a shared line
 * writer. The set numbers in the style table and in the data blocks must agree. The pattern data
 * come from the engine's state arrays, which have to be filled before the call.
 */
#include "engine/output/grace_project.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/output/final_small_files.h"
#include "engine/output/prf_columns.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace grace_project {
namespace {

// The helpers write to this channel without checking it, so they may run only between the open and
// the close in Write_Grace_Project.
constexpr int AGR_UNIT = 98;
constexpr float DEGREES_PER_RADIAN = 57.2958f;
// Start value of the search for the lowest difference; finding it unchanged afterwards means that
// no point lowered it.
constexpr float LARGEST_REAL = 3.4028235e38f;

void Line(std::string_view text) { io::write_record(AGR_UNIT, text); }
// Adds the outer quotes only; a quote inside the text would end the string early, which is why the
// title is escaped separately.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Doubles step while the range holds ten steps or more (nearest integer);
// a range that is not finite keeps the first step.
int Doubled_Step(int step, float range) {
  // A NaN or infinite range gives no usable tick count.
  if (!std::isfinite(range)) return step;
  // The bound keeps the last doubling at 2^30 or below, inside an int.
  while (step < (1 << 29)) {
    bool ok = true;
    const int count = plat::nint(range / static_cast<float>(step), &ok);
    // A zero or negative range also ends here at once, with the first step. For step 500 and range
    // 12000 the counts are 24, 12 and 6, so the result is 2000.
    if (!ok || count < 10) break;
    step *= 2;
  }
  return step;
}

// The title with its double quotes escaped for the reader of the file.
std::string Title_Text() {
  const std::string title(plat::trimmed(Title_Without_Comm()));
  std::string out;
  for (char c : title) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

void Header_Lines() {
  for (const char* t : {"# Grace project file", "#", "@version 50110", "@page size 792, 612", "@page scroll 5%",
                        "@page inout 5%", "@link page off"})
    Line(t);
  const char* fonts[] = {"Times-Roman",    "Times-Italic",      "Times-Bold",          "Times-BoldItalic",
                         "Helvetica",      "Helvetica-Oblique", "Helvetica-Bold",      "Helvetica-BoldOblique",
                         "Courier",        "Courier-Oblique",   "Courier-Bold",        "Courier-BoldOblique",
                         "Symbol",         "ZapfDingbats"};
  // The position in the array is the number by which later lines select a font, so new names
  // belong at the end and the loop bound must follow the array length.
  for (int n = 0; n < 14; ++n)
    Line("@map font " + std::to_string(n) + " to " + Quoted(fonts[n]) + ", " + Quoted(fonts[n]));
  struct Colour {
    const char* name;
    int r, g, b;
  };
  const Colour colours[] = {{"white", 255, 255, 255}, {"black", 0, 0, 0},       {"red", 255, 0, 0},
                            {"green", 0, 255, 0},     {"blue", 0, 0, 255},      {"yellow", 255, 255, 0},
                            {"brown", 188, 143, 143}, {"grey", 220, 220, 220},  {"violet", 148, 0, 211},
                            {"cyan", 0, 255, 255},    {"magenta", 255, 0, 255}, {"orange", 255, 165, 0},
                            {"indigo", 114, 33, 188}, {"maroon", 103, 7, 72},   {"turquoise", 64, 224, 208},
                            {"green4", 0, 139, 0}};
  // Colours are likewise selected by position: the set styles use 4 for the blue difference curve
  // and 15 for the green marks. Reordering the table would recolour the plot.
  for (int n = 0; n < 16; ++n) {
    const Colour& c = colours[n];
    Line("@map color " + std::to_string(n) + " to (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
         std::to_string(c.b) + "), " + Quoted(c.name));
  }
  for (const char* t :
       {"@reference date 0", "@date wrap off", "@date wrap year 1950", "@default linewidth 1.0",
        "@default linestyle 1", "@default color 1", "@default pattern 1", "@default font 0",
        "@default char size 1.00", "@default symbol size 1.00", "@default sformat \"%.8g\"", "@background color 0",
        "@page background fill on", "@timestamp off", "@timestamp 0.03, 0.03", "@timestamp color 1",
        "@timestamp rot 0", "@timestamp font 0", "@timestamp char size 1.0"})
    Line(t);
  Line("@timestamp def  " + Quoted(plat::trimmed(st::Date_Time_Line)) + " ");
  for (int r = 0; r <= 4; ++r) {
    const std::string R = std::to_string(r);
    for (const std::string& t : {"@r" + R + " off", "@link r" + R + " to g0", "@r" + R + " type above",
                                 "@r" + R + " linestyle 1", "@r" + R + " linewidth 1.0", "@r" + R + " color 1",
                                 "@r" + R + " line 0, 0, 0, 0"})
      Line(t);
  }
  // The closing "@with g0" makes graph 0 current, and the world, title, axis and set lines written
  // afterwards apply to it.
  for (const char* t : {"@g0 on", "@g0 hidden false", "@g0 type XY", "@g0 stacked false", "@g0 bar hgap 0.000000",
                        "@g0 fixedpoint off", "@g0 fixedpoint type 0", "@g0 fixedpoint xy 0.000000, 0.000000",
                        "@g0 fixedpoint format general general", "@g0 fixedpoint prec 6, 6", "@with g0"})
    Line(t);
}

// The 51 lines of an axis; the y axis differs in a few number texts.
void Axis_Lines(bool y_axis, std::string_view label, int tick) {
  const std::string a = y_axis ? "@    yaxis  " : "@    xaxis  ";
  // The two variants of a text have the same value and differ only in the digits written.
  auto pick = [y_axis](const char* x, const char* y) { return std::string(y_axis ? y : x); };
  const std::vector<std::string> keys = {
      "on",
      "type zero false",
      pick("offset 0.000000 , 0.000000", "offset 0.0 , 0.0"),
      "bar on",
      "bar color 1",
      "bar linestyle 1",
      "bar linewidth 1.0",
      "label " + Quoted(label),
      "label layout para",
      "label place auto",
      pick("label char size 1.0", "label char size 1.000000"),
      "label font 0",
      "label color 1",
      "label place normal",
      "tick on",
      fio::format("(A,I8)", {"tick major", tick}),
      "tick minor ticks 1",
      "tick default 6",
      "tick place rounded true",
      "tick in",
      pick("tick major size 1.000000", "tick major size 1.00"),
      "tick major color 1",
      "tick major linewidth 1.0",
      "tick major linestyle 1",
      "tick major grid off",
      "tick minor color 1",
      "tick minor linewidth 1.0",
      "tick minor linestyle 1",
      "tick minor grid off",
      pick("tick minor size 0.500", "tick minor size 0.500000"),
      "ticklabel on",
      "ticklabel format general",
      "ticklabel prec 5",
      "ticklabel formula \"\"",
      "ticklabel append \"\"",
      "ticklabel prepend \"\"",
      "ticklabel angle 0",
      "ticklabel skip 0",
      "ticklabel stagger 0",
      "ticklabel place normal",
      "ticklabel offset auto",
      pick("ticklabel offset 0.000000 , 0.010000", "ticklabel offset 0.000000 , 0.010"),
      "ticklabel start type auto",
      "ticklabel start 0.000000",
      "ticklabel stop type auto",
      "ticklabel stop 0.000000",
      pick("ticklabel char size 1.000000", "ticklabel char size 1.000"),
      "ticklabel font 0",
      "ticklabel color 1",
      "tick place both",
      "tick spec type none"};
  for (const std::string& k : keys) Line(a + k);
}

void Frame_And_Set_Lines() {
  for (const char* t :
       {"@    altxaxis  off", "@    altyaxis  off", "@    legend on", "@    legend loctype view",
        "@    legend 0.85, 0.8", "@    legend box color 1", "@    legend box pattern 1",
        "@    legend box linewidth 1.0", "@    legend box linestyle 1", "@    legend box fill color 0",
        "@    legend box fill pattern 1", "@    legend font 0", "@    legend char size 1.000000",
        "@    legend color 1", "@    legend length 4", "@    legend vgap 1", "@    legend hgap 1",
        "@    legend invert false", "@    frame type 0", "@    frame linestyle 1", "@    frame linewidth 1.0",
        "@    frame color 1", "@    frame pattern 1", "@    frame background color 0",
        "@    frame background pattern 0"})
    Line(t);
  // The fields are texts copied unchanged into the lines. One colour serves the symbol, its fill
  // and the error bars, while the line has its own.
  struct Set_Style {
    const char *symbol, *size, *colour, *chr, *line_type, *line_colour, *bar_size, *comment, *legend;
  };
  // Entry n styles set Sn. Line type 0 leaves the observed points and the reflection marks as
  // symbols alone, and symbol 0 leaves the calculated and difference curves as plain lines.
  const Set_Style sets[] = {{"1", "0.250000", "1", "65", "0", "1", "1.000", "Cols 1:2", "Yobs"},
                            {"0", "1.0000", "2", "65", "1", "2", "1.000", "Cols 1:3", "Ycalc"},
                            {"0", "1.0", "4", "65", "1", "4", "1.0000", "Cols 1:4", "Yobs-Ycalc"},
                            {"11", "1.000000", "15", "124", "0", "4", "1.000", "Cols 1:2", "Bragg Pos."}};
  for (int n = 0; n < 4; ++n) {
    const Set_Style& s = sets[n];
    const std::string a = "@    s" + std::to_string(n) + " ";
    const std::string keys[] = {"hidden false",
                                "type xy",
                                std::string("symbol ") + s.symbol,
                                std::string("symbol size ") + s.size,
                                std::string("symbol color ") + s.colour,
                                "symbol pattern 1",
                                std::string("symbol fill color ") + s.colour,
                                "symbol fill pattern 0",
                                "symbol linewidth 1.0",
                                "symbol linestyle 1",
                                std::string("symbol char ") + s.chr,
                                "symbol char font 0",
                                "symbol skip 0",
                                std::string("line type ") + s.line_type,
                                "line linestyle 1",
                                "line linewidth 1.0",
                                std::string("line color ") + s.line_colour,
                                "line pattern 1",
                                "baseline type 0",
                                "baseline off",
                                "dropline off",
                                "fill type 0",
                                "fill rule 0",
                                "fill color 1",
                                "fill pattern 1",
                                "avalue off",
                                "avalue type 2",
                                "avalue char size 1.00",
                                "avalue font 0",
                                "avalue color 1",
                                "avalue rot 0",
                                "avalue format general",
                                "avalue prec 3",
                                "avalue prepend \"\"",
                                "avalue append \"\"",
                                "avalue offset 0.00 , 0.00",
                                "errorbar on",
                                "errorbar place both",
                                std::string("errorbar color ") + s.colour,
                                "errorbar pattern 1",
                                std::string("errorbar size ") + s.bar_size,
                                "errorbar linewidth 1.0",
                                "errorbar linestyle 1",
                                "errorbar riser linewidth 1.0",
                                "errorbar riser linestyle 1",
                                "errorbar riser clip off",
                                "errorbar riser clip length 0.10",
                                "comment " + Quoted(s.comment),
                                "legend  " + Quoted(s.legend)};
    for (const std::string& k : keys) Line(a + k);
  }
}

}  // namespace
}  // namespace grace_project

// Shrinks the title so that it fits the page width, with 1.5 as the upper limit.
float Grace_Title_Size(int length) {
  // Times-Roman at size 1 averages 0.0135 of the page height per character;
  // the title, centred on the view, has the page width less two margins of
  // 0.05 (1.194 page heights on the landscape letter page).
  constexpr float LARGEST = 1.5f, CHARACTER = 0.0135f, WIDTH = 1.194f;
  // An empty title would otherwise divide by zero.
  if (length <= 0) return LARGEST;
  // The limit holds up to 58 characters; 59 give about 1.499 and 100 give about 0.884.
  return std::min(LARGEST, WIDTH / (CHARACTER * static_cast<float>(length)));
}

// Only the time-of-flight axis adapts its step to the range. The other axes keep 10, so a range of
// 140 has 14 major steps.
int Grace_X_Tick(int uni, float range) { return uni == 1 ? grace_project::Doubled_Step(500, range) : 10; }

int Grace_Y_Tick(float ymax, float range) {
  // The first step follows the size of ymax, and the whole range, including the part below zero,
  // may then double it. With ymax 8000 and range 12100 it starts at 1000, counts 12, and ends at
  // 2000.
  const int start = ymax < 1000.0f ? 100 : ymax < 10000.0f ? 1000 : ymax < 100000.0f ? 10000
                                         : ymax < 1000000.0f ? 100000 : 1000000;
  return grace_project::Doubled_Step(start, range);
}

// Writes the project file of one pattern. The points run from 1 to n_points and the reflections
// from 1 to n_reflections, and ymax sets the scale of the difference offset, the mark rows, the y
// step and the decimals. If the file cannot be opened, a message is issued and nothing is written.
void Write_Grace_Project(int pattern, int n_reflections, float ymax, int n_points) {
  const int p = pattern;
  std::string date, time;
  st::Date_Time_Text(date, time);

  // The shifted difference curve and its lowest value.
  std::vector<float> diff(static_cast<std::size_t>(std::max(n_points, 0)) + 1, 0.0f);
  // Both vectors have an unused element 0, so they take the one-based point index and stay valid
  // when there are no points.
  std::vector<bool> excluded(diff.size(), false);
  float dmin = grace_project::LARGEST_REAL;
  for (int i = 1; i <= n_points; ++i) {
    // The result is kept because the output loop needs the same test for three sets.
    excluded[i] = In_Excluded_Region(p, st::TXV(i, p));
    // Zero difference is drawn at -ymax/4, below the observed baseline: at -2000 for ymax 8000. An
    // excluded point is not plotted but still counts at that level in the search for the minimum.
    diff[i] = (excluded[i] ? 0.0f : st::Y(i, p) - st::YC(i, p)) - ymax / 4.0f;
    dmin = std::min(dmin, diff[i]);
  }
  const bool tof = st::Uni(p) == 1;
  const std::string x_field = tof ? "F12.3" : "F12.5";
  // Decimals are given up as ymax grows, so that the values keep to a field of 12 columns; ymax
  // 8000 gives F12.3.
  const int dd = ymax < 1000.0f ? 4 : ymax < 10000.0f ? 3 : ymax < 100000.0f ? 2 : ymax < 1000000.0f ? 1 : 0;
  const std::string y_field = "F12." + std::to_string(dd);
  // Keeps the index at 1 or above when there are no points.
  const int last = std::max(n_points, 1);
  const float xmin = st::TXV(1, p), xmax = st::TXV(last, p);
  // The reflection marks stand below the difference curve, one row of
  // ymax/16 per phase, so that they cover neither the observed baseline
  // nor the difference.
  const float row = ymax / 16.0f;
  // Becomes the highest phase number found, which is the number of mark rows to make room for; it
  // stays 0 without reflections.
  int lowest_phase = 0;
  for (int k = 1; k <= n_reflections; ++k)
    lowest_phase = std::max(lowest_phase, Unpack_Identity(st::IREFS(k, p)).phase);
  // Without any points the marks hang one row below zero instead of below the curve.
  const float marks_top = dmin < grace_project::LARGEST_REAL ? dmin - row : -row;
  // One row is left free under the last phase. With ymax 8000, dmin -2600 and two phases, row is
  // 500, the marks lie at -3100 and -3600, and ymin is -4100.
  const float ymin = n_reflections > 0 ? std::min(dmin, marks_top - row * static_cast<float>(lowest_phase)) : dmin;
  const int x_tick = Grace_X_Tick(st::Uni(p), xmax - xmin);
  const int y_tick = Grace_Y_Tick(ymax, ymax - ymin);

  std::string name(plat::trimmed(st::Job_Code));
  // The suffix keeps the patterns of one job from overwriting each other's file.
  if (st::N_Patterns > 1) name += "_" + std::to_string(p);
  name += ".agr";
  // An existing project of the same name is replaced.
  if (io::open(grace_project::AGR_UNIT, {name, io::Status::Replace, io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name + " Unit:" + std::to_string(grace_project::AGR_UNIT), 1);
    return;
  }

  grace_project::Header_Lines();
  // Grace refuses an empty world: a flat range is widened by one.
  const float world_xmax = xmax > xmin ? xmax : xmin + 1.0f;
  const float world_ymax = ymax > ymin ? ymax : ymin + 1.0f;
  grace_project::Line(fio::format("(A,F14.5)", {"@    world xmin ", xmin}));
  grace_project::Line(fio::format("(A,F14.5)", {"@    world xmax ", world_xmax}));
  grace_project::Line(fio::format("(A,F14.2)", {"@    world ymin ", ymin}));
  grace_project::Line(fio::format("(A,F14.2)", {"@    world ymax ", world_ymax}));
  for (const char* t : {"@    stack world 0, 0, 0, 0", "@    znorm 1", "@    view xmin 0.1500", "@    view xmax 1.1500",
                        "@    view ymin 0.1500", "@    view ymax 0.8500"})
    grace_project::Line(t);
  const std::string title = grace_project::Title_Text();
  grace_project::Line("@    title \" " + title + " \" ");
  grace_project::Line("@    title font 0");
  // The 2 counts the blanks written inside the quotes on either side of the title. Backslashes
  // added by the escaping are counted too, so a title with quotes can come out slightly smaller
  // than necessary.
  grace_project::Line(fio::format("(A,F7.5)", {"@    title size ", Grace_Title_Size(static_cast<int>(title.size()) + 2)}));
  for (const char* t : {"@    title color 1", "@    subtitle \"\"",
                        "@    subtitle font 0", "@    subtitle size 1.00", "@    subtitle color 1",
                        "@    xaxes scale Normal", "@    yaxes scale Normal", "@    xaxes invert off",
                        "@    yaxes invert off"})
    grace_project::Line(t);
  const int uni = st::Uni(p);
  grace_project::Axis_Lines(false, uni == 0 ? "2Theta (degrees)" : uni == 1 ? "T.O.F.(micro-seconds)" : "Energy(KeV)", x_tick);
  grace_project::Axis_Lines(true, "Intensity (a. u.)", y_tick);
  grace_project::Frame_And_Set_Lines();

  const std::string point_format = "(" + x_field + "," + y_field + ")";
  // Set 0 is observed, 1 calculated and 2 the shifted difference, matching the order of the style
  // table.
  for (int set = 0; set <= 2; ++set) {
    grace_project::Line("@target G0.S" + std::to_string(set));
    grace_project::Line("@type xy");
    for (int i = 1; i <= n_points; ++i) {
      // Leaving the point out makes the calculated and difference lines run straight across an
      // excluded region.
      if (excluded[i]) continue;
      const float v = set == 0 ? st::Y(i, p) : set == 1 ? st::YC(i, p) : diff[i];
      grace_project::Line(fio::format(point_format, {st::TXV(i, p), v}));
    }
  }
  grace_project::Line("@target G0.S3");
  grace_project::Line("@type xy");

  const float zero = st::Pattern_Param(1, p), sycos = st::Pattern_Param(2, p), sysin = st::Pattern_Param(3, p);
  // Chooses whether the sycos shift varies with the cosine of the full angle or of half of it.
  const bool cos_two_theta = st::Job(p) == 1 || st::Job(p) == 3 || st::Ilo(p) == 3 || st::Ilo(p) == -2;
  const std::string mark_format = "(" + x_field + "," + y_field + ")";
  for (int k = 1; k <= n_reflections; ++k) {
    const float pos = st::REFS(k, 2, p), d = st::REFS(k, 4, p);
    float x = pos;
    // The stored position gets the pattern's shifts so that the mark stands where the peak is
    // plotted. For time of flight these are a term in d squared and two zero shifts, except when
    // Npr is 10, where the position is used as it stands.
    if (uni == 1) {
      if (st::Npr(p) != 10) x = pos + st::Dtt2_Total(p) * d * d + zero + st::Zero_i(p);
    } else if (uni == 2) {
      // Here the shift goes with 1/d squared, and no zero shift is added.
      x = pos + st::Dtt2_Total(p) / (d * d);
    } else {
      const float two_theta = pos / grace_project::DEGREES_PER_RADIAN;
      const float c = cos_two_theta ? std::cos(two_theta) : std::cos(two_theta / 2.0f);
      // The position is in degrees and only the trigonometric arguments are in radians. For pos
      // 60, zero 0.02, sycos 0.01 and sysin 0, the half-angle cosine gives 60.02866 and the
      // full-angle one 60.025.
      x = pos + zero + sycos * c + sysin * std::sin(two_theta);
    }
    // The test uses the shifted position, so a mark is dropped according to where it would be
    // drawn.
    if (In_Excluded_Region(p, x)) continue;
    const int phase = Unpack_Identity(st::IREFS(k, p)).phase;
    // Phase 1 stands on marks_top and each further phase one row lower.
    grace_project::Line(fio::format(mark_format, {x, marks_top - row * static_cast<float>(phase - 1)}));
  }
  // Frees the channel, which the next pattern's project opens again.
  io::close(grace_project::AGR_UNIT);
}

}  // namespace engine::output
