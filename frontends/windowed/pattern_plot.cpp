// The live pattern plot of the plot pane: observed, calculated and
// difference curves, one row of reflection ticks per phase, blanked
// excluded regions, axis titles and the label, drawn off screen and shown
// in one copy.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/profile/peak_parameters_cw.h"
#include "engine/profile/point_lists.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "frontends/windowed/window_main.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/math_compare.h"

namespace windowed {

namespace st = engine::state;
namespace win = plat::win;

Plot_State Plot;

namespace {

// The engine asks for a redraw after every cycle; a fast job gets one at
// most every quarter of a second.  A cycle not drawn keeps its calculated
// curve and label, drawn at the end of the job when no later cycle was.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
struct Held_Cycle {
  bool held = false;
  std::vector<double> calc;  // the calculated curve as drawn
  std::string label;
  int cycle = 0;
  std::chrono::steady_clock::time_point last_drawn{};
};
Held_Cycle held;

// The picture of the last drawing: its buffers serve the next one.
Plot_Picture picture;
bool picture_drawn = false;

constexpr float DEG = 3.14159265358979f / 180.0f;

bool valid_pattern(int p) { return p >= 1 && p <= std::max(1, st::N_Patterns) && p <= st::MAX_PATTERNS; }

// The points of pattern p that the point arrays hold (0 when they hold
// none of it).
int point_count(int p) {
  for (const auto* a : {&st::TXV, &st::Y, &st::YC})
    if (!a->allocated() || p > a->ubound(2)) return 0;
  long n = std::min<long>(st::N_Points(p), st::Y.extent(1));
  n = std::min<long>(n, st::YC.extent(1));
  n = std::min<long>(n, st::TXV.extent(1));
  return static_cast<int>(std::max<long>(n, 0));
}

int excluded_count(int p) { return std::clamp(st::Nex(p), 0, st::MAX_EXCLUDED); }

bool excluded(int p, float x) {
  for (int k = 1; k <= excluded_count(p); ++k)
    if (x >= st::Excl_Low(k, p) && x <= st::Excl_High(k, p)) return true;
  return false;
}

bool integrated_plot(int p) { return st::Cry > 0 || st::Integrated_Pattern(p); }

// Profile limits over the points i1 to i2 and the plot range lo to hi.
void profile_limits(int p, int i1, int i2, float lo, float hi) {
  float x0 = std::numeric_limits<float>::max(), x1 = -x0, ymin = x0, ymax = -1.0E10f;
  for (int i = i1; i <= i2; ++i) {
    x0 = std::min(x0, st::TXV(i, p));
    x1 = std::max(x1, st::TXV(i, p));
    ymin = std::min(ymin, st::Y(i, p));
  }
  Plot.Y_Min = std::max(0.0f, ymin);
  for (int k = 1; k <= excluded_count(p); ++k) {
    const float elo = st::Excl_Low(k, p), ehi = st::Excl_High(k, p);
    if (x0 >= elo) x0 = std::max(ehi, x0);
    if (x1 >= elo && ehi >= x1) x1 = elo;
  }
  Plot.X_Min = std::max(x0, lo);
  Plot.X_Max = std::min(x1, hi);
  for (int i = i1; i <= i2; ++i)
    if (!excluded(p, st::TXV(i, p))) ymax = std::max(ymax, st::Y(i, p));
  Plot.Y_Max = std::max(-1.0E10f, ymax);
}

}  // namespace

int Shown_Pattern() {
  if (valid_pattern(Plot.Pattern)) return Plot.Pattern;
  return valid_pattern(st::Plot_Pattern) ? st::Plot_Pattern : 1;
}

bool Show_Next_Pattern(int step) {
  const int n = std::clamp(st::N_Patterns, 1, st::MAX_PATTERNS);
  if (n < 2) return false;
  Plot.Pattern = (Shown_Pattern() - 1 + step % n + n) % n + 1;
  return true;
}

double Graphics_To_Plot_Data(double g, double low, double high) {
  return low + (g - FRAME_LOW) / (FRAME_HIGH - FRAME_LOW) * (high - low);
}

void Plot_Limits() {
  const int p = Shown_Pattern();
  const int n = point_count(p);
  if (n > 0 && integrated_plot(p)) {
    float x0 = std::numeric_limits<float>::max(), x1 = -x0, ymax = -1.0E10f;
    for (int i = 1; i <= n; ++i) {
      x0 = std::min(x0, st::TXV(i, p));
      x1 = std::max(x1, st::TXV(i, p));
      ymax = std::max(ymax, st::Y(i, p));
    }
    Plot.X_Min = x0 - 0.02f;
    Plot.X_Max = x1 + 0.02f;
    Plot.Y_Min = 0.0f;
    Plot.Y_Max = ymax;
  } else if (n > 0) {
    const plat::Vector_View<const float> txv(&st::TXV(1, p), n);
    const float lo = st::Plot_Low(p), hi = st::Plot_High(p);
    profile_limits(p, quarzel::math::Bisect_Real_Table(txv, n, lo),
                   quarzel::math::Bisect_Real_Table(txv, n, hi), lo, hi);
    // A plot range that holds no point shows the whole pattern.
    if (!(Plot.X_Min < Plot.X_Max))
      profile_limits(p, 1, n, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
  }
  // A flat range (one point, a flat pattern, everything excluded) is
  // widened so that the data units never collapse.
  if (!(Plot.Y_Max > Plot.Y_Min)) Plot.Y_Max = Plot.Y_Min + 1.0f;
  Plot.Y_Margin = 0.08f * (Plot.Y_Max - Plot.Y_Min);
  // The whole pattern; the foot goes where the next drawing places the
  // difference curve.
  Plot.Zoomed = false;
  Plot.Layout_Set = false;
  Plot.View_Low = Plot.Y_Min - 3.0 * Plot.Y_Margin;
  Plot.View_High = Plot.Y_Max + Plot.Y_Margin;
}

void Set_Plot_Area() {
  win::Select_Pane(Plot_Pane);
  win::Graphics_Area(0.0, 0.0, 1.0, 1.0);
  win::Graphics_Units(0.0, 0.0, 1.0, 1.0);
  win::Clear();
  win::Plot_Frame(FRAME_LOW, FRAME_LOW, FRAME_HIGH, FRAME_HIGH);
  win::Data_Units(Plot.X_Min, Plot.View_Low, Plot.X_Max, Plot.View_High);
}

int Phase_Tick_Colour(int phase) {
  constexpr int n = static_cast<int>(std::size(PHASE_TICK_COLOURS));
  return PHASE_TICK_COLOURS[(std::max(phase, 1) - 1) % n];
}

float Tick_Position(int t, int p, int ph) {
  const float x = st::REFS(t, 2, p), v = st::REFS(t, 4, p);
  const float zero = st::Pattern_Param(1, p);
  float s = 0.0f;
  switch (st::Uni(p)) {
    case 0: {
      auto PP = [&](int slot) { return st::Phase_Param(ph, slot, p); };
      const float c = st::Perpendicular_Shift_Flag(p) ? std::cos(x * DEG) : std::cos(x * DEG / 2.0f);
      s = (st::Pattern_Param(3, p) + PP(97)) * std::sin(x * DEG) + (st::Pattern_Param(2, p) + PP(96)) * c +
          PP(95);
      break;
    }
    case 1: s = st::Phase_Npr(ph, p) == 10 ? -zero : st::Dtt2_Total(p) * v * v; break;
    case 2: s = v != 0.0f ? st::Dtt2_Total(p) / (v * v) : 0.0f; break;
    default: break;
  }
  return x + zero + s;
}

std::string Plot_Label(int p, int cycle) {
  const std::string name = std::string(plat::trimmed(st::Data_File_Code(p))) +
                           std::string(plat::trimmed(st::Data_File_Ext(p)));
  const float chi2 = st::Pattern_Fit_Statistics(p).Chi2;
  std::string label;
  if (st::Cry == 3) {
    label = plat::fio::format("(A,I10,A)", {"Function evaluations: ", cycle, "           " + name});
  } else {
    // The cycle with all its digits, after a blank.
    const std::string cycle_text = "Cycle: " + std::to_string(cycle);
    if (st::Tsample(p) > 1.0E-6f)
      label = plat::fio::format("(A,F8.2,A,A,G10.3)",
                                {"Temperature: ", st::Tsample(p), "    " + cycle_text, "     Chi2:", chi2});
    else
      label = plat::fio::format("(A,A,G10.3)", {cycle_text, "     Chi2:", chi2});
    // A chi2 in exponent form fills its field: the name keeps a blank
    // before it.
    if (!label.empty() && label.back() != ' ') label += ' ';
    label += name;
  }
  // A job of several patterns names the one shown.
  if (st::N_Patterns > 1)
    label = "Pattern " + std::to_string(p) + " of " + std::to_string(st::N_Patterns) + "    " + label;
  return std::string(plat::trimmed(label.substr(0, std::min<std::size_t>(label.size(), 120))));
}

namespace {

// Whether an engine redraw adds the background to the calculated curve.
bool With_Background(int p, int n, bool marker_picture) {
  return !marker_picture && st::Cry <= 0 && (st::Cry == 0 || (!st::Integrated_Pattern(p) && st::Ipr(p) >= 0)) &&
         st::BK.allocated() && p <= st::BK.ubound(2) && n <= st::BK.extent(1);
}

bool Marker_Picture(int p) {
  return st::Ipr(p) >= 0 && (st::Cry > 0 || (st::Cry <= 0 && st::Integrated_Pattern(p)));
}

// The picture into pic, its buffers reused; calc: the calculated curve held
// from a cycle (or null for that of the engine's arrays).  The difference
// set holds Yobs - Ycal until Place_Difference puts it on its zero line.
void Fill_Pattern_Picture(Plot_Picture& pic, bool window_event, const std::vector<double>* calc_held) {
  const int p = Shown_Pattern();
  int n = point_count(p);
  if (calc_held != nullptr) n = std::min<int>(n, static_cast<int>(calc_held->size()));
  pic.marker_picture = Marker_Picture(p);
  pic.lines.clear();
  pic.blanks.clear();
  pic.legend.clear();
  pic.x_title.reset();
  pic.y_title.reset();
  pic.diff_zero = 0.0;
  pic.diff_low = pic.diff_high = 0.0;
  pic.calc_high = -HUGE_VAL;

  pic.sets.resize(3);
  Plot_Set &obs = pic.sets[0], &calc = pic.sets[1], &diff = pic.sets[2];
  obs.markers = true;
  obs.colour = RGB_RED;
  calc.colour = RGB_BLACK;
  diff.colour = RGB_BLUE;
  const bool with_background = !window_event && With_Background(p, n, pic.marker_picture);
  const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  for (auto* s : {&obs, &calc, &diff}) {
    s->x.resize(count);
    s->y.resize(count);
  }
  bool any = false;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const double x = st::TXV(i, p), y = st::Y(i, p);
    const double c = calc_held != nullptr ? (*calc_held)[k]
                     : with_background    ? double(st::YC(i, p)) + engine::profile::Background_At_Point(i, p)
                                          : double(st::YC(i, p));
    obs.x[k] = calc.x[k] = diff.x[k] = x;
    obs.y[k] = y;
    calc.y[k] = c;
    diff.y[k] = y - c;
    // The difference and the calculated curve that the frame must hold:
    // the points shown.
    if (x >= Plot.X_Min && x <= Plot.X_Max && std::isfinite(y - c) && !excluded(p, st::TXV(i, p))) {
      pic.diff_low = any ? std::min(pic.diff_low, y - c) : y - c;
      pic.diff_high = any ? std::max(pic.diff_high, y - c) : y - c;
      pic.calc_high = any ? std::max(pic.calc_high, c) : c;
      any = true;
    }
  }
  calc.markers = diff.markers = pic.marker_picture;
  // The observed and calculated curves keep above the ticks; the
  // difference is drawn whole.
  obs.band_low = calc.band_low = Plot.Y_Min;
  diff.band_low = -HUGE_VAL;
  diff.band_high = HUGE_VAL;
  const win::Legend_Mark curve = pic.marker_picture ? win::Legend_Mark::Marker : win::Legend_Mark::Line;
  pic.legend.push_back({"Observed", RGB_RED, win::Legend_Mark::Marker});
  pic.legend.push_back({"Calculated", RGB_BLACK, curve});
  pic.legend.push_back({"Obs - Calc", RGB_BLUE, curve});
  pic.tick_foot = Plot.Y_Min;

  if (pic.marker_picture) {
    // The zero line of the difference: Place_Difference puts it in place.
    pic.lines.push_back({Plot.X_Min, 0.0, Plot.X_Max, 0.0, RGB_BLUE});
  } else {
    if (st::Ipr(p) >= 0 || st::Cry == 0) {
      const int rows = std::max(st::Nph + 1, 4);
      const double h = Plot.Y_Margin / rows;
      pic.tick_foot = Plot.Y_Min - (std::clamp(st::Nph, 1, st::MAX_PHASES) + 2) * h;
      int nrefl = 0;
      if (st::Nrefl_Phase.allocated() && p <= st::Nrefl_Phase.ubound(2))
        for (int ph = 1; ph <= std::min<long>(st::MAX_PHASES, st::Nrefl_Phase.ubound(1)); ++ph)
          nrefl += std::max(0, st::Nrefl_Phase(ph, p));
      if (!st::REFS.allocated() || p > st::REFS.ubound(3) || !st::IREFS.allocated() || p > st::IREFS.ubound(2))
        nrefl = 0;
      nrefl = std::min<long>(nrefl, std::min(st::REFS.extent(1), st::IREFS.extent(1)));
      for (int t = 1; t <= nrefl; ++t) {
        const float x = st::REFS(t, 2, p);
        if (!(x > Plot.X_Min && x < Plot.X_Max)) continue;
        const int ph = engine::profile::Decode_Reflection(st::IREFS(t, p)).phase;
        if (ph < 1 || ph > st::MAX_PHASES) continue;
        const double xd = Tick_Position(t, p, ph);
        pic.lines.push_back({xd, Plot.Y_Min - ph * h, xd, Plot.Y_Min - (ph + 2) * h, Phase_Tick_Colour(ph)});
      }
      // Each phase of the job has its entry, ticks shown or not.
      for (int ph = 1; ph <= std::clamp(st::Nph, 0, st::MAX_PHASES); ++ph) {
        std::string name(plat::trimmed(st::Phase_Name(ph)));
        if (name.empty()) name = "Phase " + std::to_string(ph);
        if (name.size() > 16) name.resize(16);
        pic.legend.push_back({name, Phase_Tick_Colour(ph), win::Legend_Mark::Tick});
      }
    }
    // The regions blank the frame from its foot to its top, whatever a
    // zoom makes of it.
    for (int k = 1; k <= excluded_count(p); ++k) {
      const double lo = std::max(st::Excl_Low(k, p), Plot.X_Min);
      const double hi = std::min(st::Excl_High(k, p), Plot.X_Max);
      if (lo < hi) pic.blanks.push_back({lo, -1.0E30, hi, 1.0E30, RGB_WHITE});
    }
  }

  const char* intensity = "Intensity (arb. units)";
  if (pic.marker_picture) {
    pic.x_title = "sin(Theta)/Lambda";
    pic.y_title = intensity;
  } else if (st::Uni(p) == 0) {
    pic.x_title = "2Theta (degrees)";
    pic.y_title = intensity;
  } else if (st::Uni(p) == 1) {
    pic.x_title = "TOF (usec)";
    pic.y_title = intensity;
  } else if (st::Uni(p) == 2) {
    pic.x_title = "Energy (KeV)";
    pic.y_title = " ";
  }
  // A window event shows the cycle of the last engine redraw: the cycle
  // loop moves ICYCLE on to the last cycle when it converges.
  pic.label = Plot_Label(p, window_event && Plot.Cycle > 0 ? Plot.Cycle : st::ICYCLE);
}

// The frame laid out from the curves of pic as they are drawn: the
// difference curve on its zero line a quarter of Y_Margin below the
// ticks' rows, the frame's foot a quarter of Y_Margin below the curve's
// lowest point, its top Y_Margin above the higher of the observed and
// the calculated curves.  Each drawing lays it out anew, so the last
// cycle and the end of a run show their own curves whole; a zoom holds
// its band and the zero line until it is reset.  The difference keeps the
// scale of the observed curve: it is shifted, never scaled or cut.
void Place_Difference(Plot_Picture& pic) {
  if (!Plot.Zoomed || !Plot.Layout_Set) {
    const double gap = 0.25 * Plot.Y_Margin;
    Plot.Diff_Zero = pic.tick_foot - gap - std::max(pic.diff_high, 0.0);
    if (!Plot.Zoomed) {
      Plot.View_Low = Plot.Diff_Zero + std::min(pic.diff_low, 0.0) - gap;
      Plot.View_High = std::max<double>(Plot.Y_Max, pic.calc_high) + Plot.Y_Margin;
    }
  }
  Plot.Layout_Set = true;
  const double shift = Plot.Diff_Zero - pic.diff_zero;
  for (double& v : pic.sets[2].y) v += shift;
  if (pic.marker_picture && !pic.lines.empty()) pic.lines[0].y1 = pic.lines[0].y2 = Plot.Diff_Zero;
  pic.diff_zero = Plot.Diff_Zero;
  pic.axis_at = Plot.View_Low;
}

// The engine's calculated curve of this cycle, as an engine redraw draws it.
void Hold_Cycle(int cycle) {
  const int p = Shown_Pattern();
  const int n = point_count(p);
  const bool with_background = With_Background(p, n, Marker_Picture(p));
  held.calc.resize(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i)
    held.calc[static_cast<std::size_t>(i - 1)] =
        double(st::YC(i, p)) + (with_background ? double(engine::profile::Background_At_Point(i, p)) : 0.0);
  held.label = Plot_Label(p, st::ICYCLE);
  held.cycle = cycle;
  held.held = true;
}

void Draw_Picture(bool window_event, const std::vector<double>* calc_held);
void Render(Plot_Picture& pic);

}  // namespace

Plot_Picture Build_Pattern_Picture(bool window_event) {
  Plot_Picture pic;
  Fill_Pattern_Picture(pic, window_event, nullptr);
  Place_Difference(pic);
  return pic;
}

void Draw_Pattern_Plot(bool window_event) {
  // Whatever is drawn now is newer than a cycle held back.
  held.held = false;
  Draw_Picture(window_event, nullptr);
}

void Draw_Held_Plot() {
  if (!held.held || Plot.Cleared) return;
  held.held = false;
  Plot.Cycle = held.cycle;
  Draw_Picture(false, &held.calc);
}

void Drop_Held_Plot() { held.held = false; }

void Redraw_Last_Picture() {
  if (!picture_drawn || Plot.Cleared) return;
  Set_Plot_Area();
  Render(picture);
}

namespace {

// Draws pic off screen for the limits and view as they are, and shows it.
void Render(Plot_Picture& pic) {
  win::Select_Pane(Plot_Pane);
  if (Plot.Plot_Bitmap != 0) win::Bitmap_Destroy(Plot.Plot_Bitmap);
  Plot.Plot_Bitmap = 0;
  const int w = win::Pane_Width(Plot_Pane), h = win::Pane_Height(Plot_Pane);
  if (w <= 0 || h <= 0) return;
  Plot.Plot_Bitmap = win::Bitmap_Create(w, h);
  if (Plot.Plot_Bitmap == 0) return;
  Place_Difference(pic);
  win::Data_Units(Plot.X_Min, Plot.View_Low, Plot.X_Max, Plot.View_High);
  win::Bitmap_Select(Plot.Plot_Bitmap);
  win::Exclusive_Or(false);
  win::Clear();
  win::Text_Size(0.004, 0.005);

  for (const Plot_Set& s : pic.sets) {
    win::Colour_RGB(s.colour);
    win::Plot_Data_Set(s.x, s.y, s.markers ? win::Set_Style::Markers : win::Set_Style::Line, 14, s.band_low,
                       s.band_high);
  }
  for (const Plot_Segment& l : pic.lines) {
    win::Colour_RGB(l.colour);
    win::Data_Line(l.x1, l.y1, l.x2, l.y2);
  }
  if (!pic.blanks.empty()) {
    win::Fill_Solid(true);
    for (const Plot_Segment& r : pic.blanks) {
      win::Colour_RGB(r.colour);
      win::Data_Rectangle(r.x1, r.y1, r.x2, r.y2);
    }
    win::Fill_Solid(false);
  }
  win::Colour_RGB(RGB_BLACK);
  win::Plot_Frame_Draw();
  win::Text_Size(0.013333, 0.04);
  win::Plot_Axes("TN", pic.axis_at);
  if (pic.x_title) win::Plot_X_Title(*pic.x_title);
  if (pic.y_title) win::Plot_Y_Title(*pic.y_title);
  win::Plot_Title(pic.label);
  win::script::Echo("plot title", pic.label);
  win::Plot_Legend(pic.legend);

  win::Select_Pane(Plot_Pane);
  win::Bitmap_Put(Plot.Plot_Bitmap, Plot_Pane, 0, 0);
  Band_Redraw();
}

void Draw_Picture(bool window_event, const std::vector<double>* calc_held) {
  if (win::Pane_Width(Plot_Pane) <= 0 || win::Pane_Height(Plot_Pane) <= 0) return;
  Plot_Picture& pic = picture;
  Fill_Pattern_Picture(pic, window_event, calc_held);
  if (calc_held != nullptr) pic.label = held.label;
  picture_drawn = true;
  Render(pic);
}

}  // namespace

void Refresh_Plot_Now(int cycle) {
  Plot.Refreshed_In_Job = true;
  if (!Plot.Plot_Ready) {
    Plot_Limits();
    Set_Plot_Area();
    Plot.Plot_Ready = true;
  } else if (Plot.Limits_Stale) {
    Plot_Limits();
    Set_Plot_Area();
    Plot.Limits_Stale = false;
  }
  if (cycle > 0) {
    Plot.Cleared = false;
    const auto now = std::chrono::steady_clock::now();
    if (now - held.last_drawn < REDRAW_INTERVAL) {
      Hold_Cycle(st::ICYCLE);
    } else {
      Plot.Cycle = st::ICYCLE;
      Draw_Pattern_Plot(false);
      held.last_drawn = std::chrono::steady_clock::now();
    }
  }
  Serve_During_Job();
}

}  // namespace windowed

namespace engine::adapter {

void Refresh_Plot(int cycle) { windowed::Refresh_Plot_Now(cycle); }

}  // namespace engine::adapter
