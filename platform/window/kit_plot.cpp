// The window kit's plot canvas: units, colours, lines, rectangles,
// exclusive-or drawing, off-screen bitmaps and the x-y plot.
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/window/kit_internal.h"

namespace plat::win {

namespace detail {

// Returns a live reference, so what the setters write through it stays with the selected pane. The
// pixel size is read from the widget on each call. With no valid plot pane selected, every caller
// shares one scratch object, and nothing written there reaches a pane.
Plot_Units& target_units() {
  static Plot_Units scratch;
  auto& k = kit();
  const auto pane = k.plot_panes.find(k.target_pane);
  Plot_Units& u = pane != k.plot_panes.end() ? pane->second->units : scratch;
  if (pane != k.plot_panes.end()) {
    u.width = pane->second->w();
    u.height = pane->second->h();
  }
  return u;
}

}  // namespace detail

namespace {

using detail::kit;
using detail::target_units;

// The units of the drawing target: those of the pane, over the bitmap's
// pixels when a bitmap is the target.
Plot_Units drawing_units() {
  // This is a copy, so the bitmap's size set below does not leak into the pane's own units. Area,
  // units, frame and data are still the pane's, which is why one picture can be drawn at two
  // sizes.
  Plot_Units u = target_units();
  auto& k = kit();
  if (k.target_bitmap != 0) {
    const auto b = k.bitmaps.find(k.target_bitmap);
    if (b != k.bitmaps.end()) {
      u.width = b->second.width;
      u.height = b->second.height;
    }
  }
  return u;
}

// Call this once the window or bitmap has been made current. The X function stays set on the
// graphics context that FLTK draws with until restore_state. With GXxor, drawing the same shape
// twice brings the old pixels back.
void apply_state() {
  auto& k = kit();
  fl_color(k.r, k.g, k.b);
  fl_line_style(FL_SOLID, 1);
  XSetFunction(fl_display, fl_gc, k.xor_mode ? GXxor : GXcopy);
}

// FLTK's widgets draw through the same graphics context, so a leftover exclusive-or would spoil
// their next redraw. The colour is not put back.
void restore_state() {
  XSetFunction(fl_display, fl_gc, GXcopy);
  fl_line_style(0);
}

// Runs draw(ox, oy, units) on the drawing target, where (ox, oy) is the
// pixel position of the target's top left corner.
template <class F>
void on_target(F&& draw) {
  auto& k = kit();
  if (!k.ready) return;
  const Plot_Units u = drawing_units();
  if (k.target_bitmap != 0) {
    const auto b = k.bitmaps.find(k.target_bitmap);
    // A bitmap that cannot be found draws nothing; it does not fall back to the pane.
    if (b == k.bitmaps.end() || b->second.pixmap == 0) return;
    fl_begin_offscreen(b->second.pixmap);
    apply_state();
    draw(0, 0, u);
    restore_state();
    fl_end_offscreen();
    return;
  }
  const auto p = k.plot_panes.find(k.target_pane);
  // A window that is not shown has no X window to draw into, so the drawing is dropped and not
  // kept for later.
  if (p == k.plot_panes.end() || p->second->window() == nullptr || !p->second->window()->shown()) return;
  detail::Plot_Pane_Widget* pane = p->second;
  // Drawing here happens outside the widget's draw(), so the window must be made current by hand.
  // Nothing drawn this way is remembered: the next draw() of the pane paints white and the bitmap
  // on show, then posts Window_Expose.
  pane->window()->make_current();
  // Widget coordinates count from the window's corner, hence the pane's x and y as the origin. The
  // clip keeps drawing off the neighbouring text pane.
  fl_push_clip(pane->x(), pane->y(), pane->w(), pane->h());
  apply_state();
  draw(pane->x(), pane->y(), u);
  restore_state();
  fl_pop_clip();
  // Sends the buffered requests now, so the drawing appears even if the program does not return to
  // the event loop soon.
  XFlush(fl_display);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The value must fit an int, so
// far-off data is cut before it comes here.
int pixel(double v) { return static_cast<int>(std::lround(v)); }

// With area and units both 0 to 1 on a 400 by 300 target, the point (0.25, 0.25) lands at column
// 100 and row 225, since rows count down from the top.
void graphics_pixel(const Plot_Units& u, int ox, int oy, double gx, double gy, int& px, int& py) {
  double fx = 0.0, fy = 0.0;
  u.Graphics_To_Pixel(gx, gy, fx, fy);
  px = ox + pixel(fx);
  py = oy + pixel(fy);
}

// Rounds without cutting, so it suits positions near the frame such as ticks. Data that may lie
// far outside goes through data_pixel_exact and a Cut_Box.
void data_pixel(const Plot_Units& u, int ox, int oy, double dx, double dy, int& px, int& py) {
  double gx = 0.0, gy = 0.0;
  u.Data_To_Graphics(dx, dy, gx, gy);
  graphics_pixel(u, ox, oy, gx, gy, px, py);
}

// The frame's pixel rectangle.
void frame_pixels(const Plot_Units& u, int ox, int oy, int& x1, int& y1, int& x2, int& y2) {
  graphics_pixel(u, ox, oy, u.frame.x1, u.frame.y1, x1, y1);
  graphics_pixel(u, ox, oy, u.frame.x2, u.frame.y2, x2, y2);
  // Because rows run downwards, the frame's lower edge gets the larger row. On a height of 300
  // with area and units 0 to 1, frame y from 0.1 to 0.9 gives rows 270 and 30. After the swap, y1
  // is the top and y2 the bottom, as callers expect.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
}

// The pixel position of a data point, unrounded.
void data_pixel_exact(const Plot_Units& u, int ox, int oy, double dx, double dy, double& px, double& py) {
  double gx = 0.0, gy = 0.0;
  u.Data_To_Graphics(dx, dy, gx, gy);
  u.Graphics_To_Pixel(gx, gy, px, py);
  px += ox;
  py += oy;
}

// A pixel rectangle in doubles: what is drawn is first cut to it, so that
// every coordinate sent to the display fits its 16 bits however far a zoom
// puts the data outside the frame.
struct Cut_Box {
  double x1, y1, x2, y2;
  // The edges count as inside, and a NaN coordinate is never held.
  bool Holds(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The frame's pixel rectangle widened by margin pixels.
Cut_Box frame_cut_box(const Plot_Units& u, int ox, int oy, int margin) {
  int x1, y1, x2, y2;
  frame_pixels(u, ox, oy, x1, y1, x2, y2);
  return Cut_Box{static_cast<double>(x1 - margin), static_cast<double>(y1 - margin),
                 static_cast<double>(x2 + margin), static_cast<double>(y2 + margin)};
}

// Cuts the segment a-b to the box (Liang-Barsky); false when nothing of it
// lies inside.
bool cut_segment(const Cut_Box& box, double& ax, double& ay, double& bx, double& by) {
  // The segment is a + t(b - a), and t0 to t1 is the part still inside. For x from -50 to 150 and
  // a box from 0 to 100, the left edge gives t0 = 50/200 = 0.25 and the right edge t1 = 150/200 =
  // 0.75, so the ends become 0 and 100.
  const double dx = bx - ax, dy = by - ay;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box.x1, box.x2 - ax, ay - box.y1, box.y2 - ay};
  for (int k = 0; k < 4; ++k) {
    // The segment runs parallel to this edge: it is either wholly outside it, or the edge sets no
    // limit. This also avoids a division by zero.
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double r = q[k] / p[k];
    // A negative p means the segment enters across this edge and can only raise t0; a positive one
    // means it leaves and can only lower t1. Once the two would cross, nothing is left.
    if (p[k] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  const double x0 = ax, y0 = ay;
  // An end that was not cut keeps its exact value, with no rounding from the formula.
  // Plot_Data_Set relies on this when it compares ends with != to see whether a cut took place.
  if (t1 < 1.0) {
    bx = x0 + t1 * dx;
    by = y0 + t1 * dy;
  }
  if (t0 > 0.0) {
    ax = x0 + t0 * dx;
    ay = y0 + t0 * dy;
  }
  return true;
}

void rectangle_pixels(int x1, int y1, int x2, int y2) {
  // The corners may come in any order, and both belong to the rectangle: columns 10 to 12 are 3
  // wide, and equal corners give one pixel.
  const int x = std::min(x1, x2), y = std::min(y1, y2);
  const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  if (kit().fill_solid)
    fl_rectf(x, y, w, h);
  else
    fl_rect(x, y, w, h);
}

void set_font(const Plot_Units& u) {
  // The text height is in graphics units, so it is turned into a share of the units' height and
  // then into pixels. A height of 0.02 with units and area 0 to 1 gives 14 on a target 700 high;
  // on one 300 high it gives 6, raised to 8.
  const double span = std::abs(u.units.y2 - u.units.y1);
  const double frac = span > 0 ? kit().text_h / span : 0.02;
  const int size = std::clamp(pixel(frac * u.height * std::abs(u.area.y2 - u.area.y1)), 8, 24);
  fl_font(FL_HELVETICA, size);
}

// Tick positions: a step of 1, 2 or 5 times a power of ten giving about
// five intervals over [a, b].
std::vector<double> ticks(double a, double b) {
  std::vector<double> t;
  const double lo = std::min(a, b), hi = std::max(a, b);
  const double range = hi - lo;
  // An empty, NaN or infinite range gives no ticks, which also keeps the logarithm and the loop
  // below within bounds.
  if (!(range > 0.0) || !std::isfinite(range)) return t;
  // For 0 to 23 the raw step is 4.6, p is 1 and m is 4.6, so the step becomes 5 and the ticks are
  // 0, 5, 10, 15 and 20.
  const double raw = range / 5.0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  const double step = (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * p;
  // Starts at the first multiple of the step inside the range. Repeated adding gathers rounding
  // errors, so the small tolerance keeps a tick that falls on the upper end, and a value that is
  // almost zero is stored as exactly zero.
  for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
    t.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
  return t;
}

// The step between the ticks of a list (1 for a single tick).
double tick_step(const std::vector<double>& t) { return t.size() > 1 ? t[1] - t[0] : 1.0; }

}  // namespace

std::string Tick_Text(double value, double step) {
  int decimals = 0;
  // A step of 0.05 gives 1.30, rounded up to 2 decimals; steps of 1 or more give whole numbers.
  // The 1e-9 keeps a step a hair under 0.1 from getting a second decimal.
  if (std::isfinite(step) && step > 0.0 && step < 1.0)
    decimals = std::min(12, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  // The largest double has 309 digits before the point; with a sign, the point and 12 decimals it
  // still fits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text(buf);
  // No "-0" at the origin.
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text;
}

// ---- Units ----------------------------------------------------------------------------

void Select_Pane(int pane) {
  // Also ends drawing into a bitmap, so Bitmap_Select must come after this call. The id is not
  // checked: with an unknown one, drawing does nothing and the unit setters write to the scratch
  // units.
  auto& k = kit();
  k.target_pane = pane;
  k.target_bitmap = 0;
}

// Looks among text and plot panes alike; an unknown id gives 0.
int Pane_Width(int pane) {
  const auto it = kit().panes.find(pane);
  return it == kit().panes.end() ? 0 : it->second->w();
}

int Pane_Height(int pane) {
  const auto it = kit().panes.find(pane);
  return it == kit().panes.end() ? 0 : it->second->h();
}

// The caller gets a copy, so changing it has no effect on the pane. While a bitmap is the target,
// width and height are the bitmap's.
Plot_Units Current_Units() { return drawing_units(); }

// These four setters change the selected pane's units even while a bitmap is the target, and count
// from the next drawing call on; nothing is redrawn. The area is given in fractions of the target,
// with y = 0 at the bottom.
void Graphics_Area(double x1, double y1, double x2, double y2) { target_units().area = {x1, y1, x2, y2}; }
void Graphics_Units(double x1, double y1, double x2, double y2) { target_units().units = {x1, y1, x2, y2}; }
void Plot_Frame(double x1, double y1, double x2, double y2) { target_units().frame = {x1, y1, x2, y2}; }
void Data_Units(double x1, double y1, double x2, double y2) { target_units().data = {x1, y1, x2, y2}; }

// ---- Drawing state ----------------------------------------------------------------------

void Colour_RGB(int rgb) {
  // Red is the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. Bits above the 24th are
  // ignored.
  auto& k = kit();
  k.r = static_cast<unsigned char>(rgb & 0xFF);
  k.g = static_cast<unsigned char>((rgb >> 8) & 0xFF);
  k.b = static_cast<unsigned char>((rgb >> 16) & 0xFF);
}

void Colour_Name(std::string_view name) {
  std::string n(name);
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Named {
    const char* name;
    int rgb;
  };
  static const Named table[] = {{"black", 0},          {"white", 0xFFFFFF}, {"red", 0x0000FF},
                                {"green", 0x008000},   {"blue", 0xFF0000},  {"yellow", 0x00FFFF},
                                {"cyan", 0xFFFF00},    {"magenta", 0xFF00FF}, {"grey", 0x808080},
                                {"gray", 0x808080}};
  // A name that is not in the table leaves the current colour as it was.
  for (const Named& e : table)
    if (n == e.name) {
      Colour_RGB(e.rgb);
      return;
    }
}

// Only the flag is stored; apply_state puts it into effect at the next drawing call. The setting
// is shared by every pane and bitmap.
void Exclusive_Or(bool on) { kit().xor_mode = on; }
void Fill_Solid(bool on) { kit().fill_solid = on; }

void Text_Size(double width, double height) {
  kit().text_w = width;
  kit().text_h = height;
}

// ---- Primitives ------------------------------------------------------------------------------

void Clear() {
  on_target([](int ox, int oy, const Plot_Units& u) {
    // apply_state may just have set exclusive-or, under which painting white would invert the
    // picture instead of clearing it.
    XSetFunction(fl_display, fl_gc, GXcopy);
    fl_color(FL_WHITE);
    fl_rectf(ox, oy, u.width, u.height);
  });
}

// The ends are in graphics units and are not cut to the frame, so a line may cross the margins. In
// exclusive-or mode a second identical call removes the line, provided the units have not changed
// in between.
void Graphics_Line(double x1, double y1, double x2, double y2) {
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int a, b, c, d;
    graphics_pixel(u, ox, oy, x1, y1, a, b);
    graphics_pixel(u, ox, oy, x2, y2, c, d);
    fl_line(a, b, c, d);
  });
}

void Graphics_Rectangle(double x1, double y1, double x2, double y2) {
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int a, b, c, d;
    graphics_pixel(u, ox, oy, x1, y1, a, b);
    graphics_pixel(u, ox, oy, x2, y2, c, d);
    rectangle_pixels(a, b, c, d);
  });
}

void Data_Line(double x1, double y1, double x2, double y2) {
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    double ax, ay, bx, by;
    data_pixel_exact(u, ox, oy, x1, y1, ax, ay);
    data_pixel_exact(u, ox, oy, x2, y2, bx, by);
    // Cut two pixels beyond the frame, so that the rounded cut ends fall outside the clip below
    // and do not show.
    if (!cut_segment(frame_cut_box(u, ox, oy, 2), ax, ay, bx, by)) return;
    fl_push_clip(fx1, fy1, fx2 - fx1 + 1, fy2 - fy1 + 1);
    fl_line(pixel(ax), pixel(ay), pixel(bx), pixel(by));
    fl_pop_clip();
  });
}

void Data_Rectangle(double x1, double y1, double x2, double y2) {
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    const Cut_Box box = frame_cut_box(u, ox, oy, 2);
    double ax, ay, bx, by;
    data_pixel_exact(u, ox, oy, x1, y1, ax, ay);
    data_pixel_exact(u, ox, oy, x2, y2, bx, by);
    // A rectangle wholly to one side is dropped here; clamping it would flatten it against the
    // edge of the box.
    if (std::max(ax, bx) < box.x1 || std::min(ax, bx) > box.x2 || std::max(ay, by) < box.y1 ||
        std::min(ay, by) > box.y2)
      return;
    // A side beyond the frame is moved to two pixels outside it, where the clip hides it, so an
    // outline shows no false edge. With a frame ending at column 450, a side at 9000 is drawn at
    // 452.
    auto cut = [](double v, double lo, double hi) { return pixel(std::clamp(v, lo, hi)); };
    fl_push_clip(fx1, fy1, fx2 - fx1 + 1, fy2 - fy1 + 1);
    rectangle_pixels(cut(ax, box.x1, box.x2), cut(ay, box.y1, box.y2), cut(bx, box.x1, box.x2),
                     cut(by, box.y1, box.y2));
    fl_pop_clip();
  });
}

// ---- Bitmaps ------------------------------------------------------------------------------------

int Bitmap_Create(int width, int height) {
  auto& k = kit();
  // Returns 0 on failure, which is never a bitmap's id because ids start at 1.
  if (!k.ready || width <= 0 || height <= 0) return 0;
  const int id = k.next_id++;
  detail::Bitmap b;
  // A new X pixmap has undefined contents, so select it and call Clear before drawing. It lives
  // until Bitmap_Destroy or Kit_Close.
  b.pixmap = fl_create_offscreen(width, height);
  b.width = width;
  b.height = height;
  k.bitmaps[id] = b;
  return id;
}

void Bitmap_Select(int bitmap) {
  // An unknown id, 0 included, leaves the target unchanged. Select_Pane is the way back to the
  // pane.
  if (kit().bitmaps.count(bitmap)) kit().target_bitmap = bitmap;
}

void Bitmap_Put(int bitmap, int pane, int x, int y) {
  auto& k = kit();
  const auto b = k.bitmaps.find(bitmap);
  const auto p = k.plot_panes.find(pane);
  if (b == k.bitmaps.end() || p == k.plot_panes.end()) return;
  detail::Plot_Pane_Widget* w = p->second;
  // The pane keeps the pixmap's handle, not a copy of the picture, so that draw() can paint it
  // again. Later drawing into the same bitmap therefore shows at the pane's next redraw.
  w->shown = b->second.pixmap;
  w->shown_w = b->second.width;
  w->shown_h = b->second.height;
  w->shown_x = x;
  w->shown_y = y;
  // Recording the bitmap is enough here, since the pane's draw() copies it once the window
  // appears.
  if (w->window() == nullptr || !w->window()->shown()) return;
  w->window()->make_current();
  fl_push_clip(w->x(), w->y(), w->w(), w->h());
  fl_copy_offscreen(w->x() + x, w->y() + y, b->second.width, b->second.height, b->second.pixmap, 0, 0);
  fl_pop_clip();
  XFlush(fl_display);
}

void Bitmap_Destroy(int bitmap) {
  auto& k = kit();
  const auto b = k.bitmaps.find(bitmap);
  if (b == k.bitmaps.end()) return;
  // Panes must let go of the pixmap before it is deleted, or their next draw() would copy from a
  // freed one.
  for (auto& [id, pane] : k.plot_panes)
    if (pane->shown == b->second.pixmap) pane->shown = 0;
  fl_delete_offscreen(b->second.pixmap);
  k.bitmaps.erase(b);
  // With the target back at 0, drawing goes to the selected pane again.
  if (k.target_bitmap == bitmap) k.target_bitmap = 0;
}

// ---- The x-y plot -------------------------------------------------------------------------------

void Plot_Data_Set(std::span<const double> x, std::span<const double> y, Set_Style style, int marker,
                   double band_low, double band_high) {
  (void)marker;  // every marker is a small filled disc
  // Spare values in the longer list are ignored.
  const std::size_t n = std::min(x.size(), y.size());
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // The band's rows within the frame (data y grows upwards, rows down).
    for (const double limit : {band_low, band_high}) {
      // An infinite or NaN limit leaves that side of the frame open.
      if (!std::isfinite(limit)) continue;
      double px = 0.0, py = 0.0;
      data_pixel_exact(u, ox, oy, u.data.x1, limit, px, py);
      // Clamping first keeps a far-off limit within int range and leaves the frame's edge in
      // place. With rows 30 to 270 for data 0 to 10, a band from 0 to 5 keeps rows 150 to 270.
      const int row = static_cast<int>(std::lround(std::clamp(py, double(fy1), double(fy2))));
      if (limit == band_low) fy2 = std::min(fy2, row);
      if (limit == band_high) fy1 = std::max(fy1, row);
    }
    if (fy2 < fy1) return;
    fl_push_clip(fx1, fy1, fx2 - fx1 + 1, fy2 - fy1 + 1);
    const Cut_Box band{double(fx1), double(fy1), double(fx2), double(fy2)};
    if (style == Set_Style::Line) {
      // Each segment is cut at the band (two pixels out, the clip does the
      // rest); a cut ends the polyline and the next piece starts anew.
      const Cut_Box box{band.x1 - 2, band.y1 - 2, band.x2 + 2, band.y2 + 2};
      bool open = false, have_last = false;
      double lx = 0.0, ly = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        // A point that is not finite is skipped without ending the line, so its two neighbours are
        // joined.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        double px, py;
        data_pixel_exact(u, ox, oy, x[i], y[i], px, py);
        // The first point is only remembered, so a set with a single usable point draws no line.
        if (!have_last) {
          have_last = true;
          lx = px;
          ly = py;
          continue;
        }
        // cut_segment changes its arguments, so it works on copies; lx and ly keep the uncut point
        // from which the next segment starts.
        double ax = lx, ay = ly, bx = px, by = py;
        lx = px;
        ly = py;
        if (!cut_segment(box, ax, ay, bx, by)) {
          if (open) fl_end_line();
          open = false;
          continue;
        }
        // A new piece starts at the cut entry point. While a piece is open, its last vertex is
        // already this segment's start.
        if (!open) {
          fl_begin_line();
          fl_vertex(ax, ay);
          open = true;
        }
        fl_vertex(bx, by);
        // The end was moved by the cut, so the line leaves the box here: with the edge at column
        // 452 and the point at 500, the piece stops at 452.
        if (bx != px || by != py) {
          fl_end_line();
          open = false;
        }
      }
      if (open) fl_end_line();
    } else {
      // Markers whose centre lies off the frame are not drawn: their disc
      // would be clipped away, and far ones would not fit the display's
      // coordinates.
      const Cut_Box box{band.x1 - 3, band.y1 - 3, band.x2 + 3, band.y2 + 3};
      // A marker on a pixel that has one already is not drawn again: a
      // pattern of many thousand points shows in a few hundred columns.
      static std::vector<unsigned char> drawn;
      // The map reaches past the centres the box lets through. For a frame from 50 to 450, left is
      // 46 and wide is 409, so the outermost centre, at column 453, gets index 407.
      const int left = fx1 - 4, top = fy1 - 4, wide = fx2 - fx1 + 9, high = fy2 - fy1 + 9;
      // The vector is static so that its memory is reused; assign clears the marks of the previous
      // call.
      drawn.assign(static_cast<std::size_t>(wide) * static_cast<std::size_t>(high), 0);
      // Dense points get small markers, so that they form no solid band
      // over the curves drawn on them: a disc of 5 pixels where the points
      // lie 5 pixels apart or more, a square of 3 down to 2.5 pixels, a
      // single pixel below.
      std::size_t inside = 0;
      // A separate pass, because the size must be known before the first marker is drawn. Points
      // are counted by x alone, even where y lies outside the band.
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        double fx, fy;
        data_pixel_exact(u, ox, oy, x[i], y[i], fx, fy);
        if (fx >= band.x1 && fx <= band.x2) ++inside;
      }
      const int size = Marker_Size(double(fx2 - fx1), inside);
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        double fx, fy;
        data_pixel_exact(u, ox, oy, x[i], y[i], fx, fy);
        if (!box.Holds(fx, fy)) continue;
        const int px = pixel(fx), py = pixel(fy);
        const int cx = px - left, cy = py - top;
        if (cx >= 0 && cy >= 0 && cx < wide && cy < high) {
          unsigned char& seen = drawn[static_cast<std::size_t>(cy) * static_cast<std::size_t>(wide) +
                                      static_cast<std::size_t>(cx)];
          // In exclusive-or mode a second marker on the same pixel would also erase the first.
          if (seen != 0) continue;
          seen = 1;
        }
        // The offsets centre the marker: 5 pixels from px - 2 reach px + 2.
        if (size >= 5)
          fl_pie(px - 2, py - 2, 5, 5, 0.0, 360.0);
        else if (size == 3)
          fl_rectf(px - 1, py - 1, 3, 3);
        else
          fl_point(px, py);
      }
    }
    fl_pop_clip();
  });
}

// On a frame 400 pixels wide, 50 points lie 8 apart and get 5, 100 points lie 4 apart and get 3,
// and 400 points lie 1 apart and get 1. No points returns 5 and avoids dividing by zero.
int Marker_Size(double frame_width, std::size_t points) {
  if (points == 0) return 5;
  const double spacing = frame_width / static_cast<double>(points);
  return spacing >= 5.0 ? 5 : spacing >= 2.5 ? 3 : 1;
}

void Plot_Legend(std::span<const Legend_Entry> entries) {
  on_target([&](int ox, int oy, const Plot_Units& u) {
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // The texts in the axis labels' size, smaller only where the margin
    // right of the frame would cut the longest.
    set_font(u);
    const int mark = 14;
    const int x = fx2 + 8;
    double longest = 0.0;
    for (const Legend_Entry& e : entries) longest = std::max(longest, fl_width(e.text.c_str()));
    // The width left for text after the mark, its gap and a small border. On a target 600 wide at
    // origin 0 with the frame ending at 450, x is 458 and room is 600 - 476 - 2 = 122.
    const int room = ox + u.width - (x + mark + 4) - 2;
    // The first round sets the present size again and the last can set 9. Text still too long then
    // is cut by the clip.
    for (int size = fl_size(); size > 8 && longest > room; --size) {
      fl_font(FL_HELVETICA, size);
      longest = 0.0;
      for (const Legend_Entry& e : entries) longest = std::max(longest, fl_width(e.text.c_str()));
    }
    // Taken after the font is settled, so the rows close up when the text shrinks.
    const int row = fl_height() + 2;
    int y = fy1 + row / 2;
    fl_push_clip(fx2 + 1, oy, ox + u.width - fx2 - 1, u.height);
    for (const Legend_Entry& e : entries) {
      // Same byte order as Colour_RGB, but set directly, so the kit's own drawing colour stays as
      // it was.
      fl_color(static_cast<unsigned char>(e.colour & 0xFF), static_cast<unsigned char>((e.colour >> 8) & 0xFF),
               static_cast<unsigned char>((e.colour >> 16) & 0xFF));
      switch (e.mark) {
        case Legend_Mark::Marker: fl_pie(x + mark / 2 - 2, y - 2, 5, 5, 0.0, 360.0); break;
        case Legend_Mark::Line:
          fl_line_style(FL_SOLID, 2);
          fl_line(x, y, x + mark, y);
          fl_line_style(FL_SOLID, 1);
          break;
        case Legend_Mark::Tick:
          fl_line_style(FL_SOLID, 2);
          // Three upright strokes at 2, 7 and 12 pixels, within the 14 of the mark.
          for (int k = 0; k < 3; ++k) fl_line(x + 2 + 5 * k, y - row / 3, x + 2 + 5 * k, y + row / 3);
          fl_line_style(FL_SOLID, 1);
          break;
      }
      fl_color(FL_BLACK);
      // The y given to fl_draw is the baseline; a third of the height lower puts the text about
      // level with the mark.
      fl_draw(e.text.c_str(), x + mark + 4, y + fl_height() / 3);
      y += row;
    }
    fl_pop_clip();
  });
}

void Plot_Frame_Draw() {
  on_target([](int ox, int oy, const Plot_Units& u) {
    int x1, y1, x2, y2;
    frame_pixels(u, ox, oy, x1, y1, x2, y2);
    // Both edges belong to the frame, hence the 1 added to each side.
    fl_rect(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  });
}

void Plot_Axes(std::string_view options, double x_axis_at) {
  std::string o(options);
  for (char& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool tick_marks = o.find('T') != std::string::npos;
  const bool numbers = o.find('N') != std::string::npos;
  on_target([&](int ox, int oy, const Plot_Units& u) {
    set_font(u);
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // A hundredth of the target's height: 7 pixels on 700, but never under 3.
    const int len = std::max(3, u.height / 100);
    int ax, ay;
    // The x axis lies at the data value x_axis_at, while the y axis stands on the frame's left
    // edge.
    data_pixel(u, ox, oy, u.data.x1, x_axis_at, ax, ay);
    fl_line(fx1, ay, fx2, ay);
    fl_line(fx1, fy1, fx1, fy2);
    const std::vector<double> x_ticks = ticks(u.data.x1, u.data.x2);
    for (double v : x_ticks) {
      int px, py;
      data_pixel(u, ox, oy, v, x_axis_at, px, py);
      // Rows grow downwards, so subtracting len makes the tick point up, away from the numbers
      // below the axis.
      if (tick_marks) fl_line(px, ay, px, ay - len);
      if (numbers) {
        const std::string t = Tick_Text(v, tick_step(x_ticks));
        fl_draw(t.c_str(), px - static_cast<int>(fl_width(t.c_str())) / 2, ay + fl_height());
      }
    }
    const std::vector<double> y_ticks = ticks(u.data.y1, u.data.y2);
    for (double v : y_ticks) {
      int px, py;
      data_pixel(u, ox, oy, u.data.x1, v, px, py);
      if (tick_marks) fl_line(fx1, py, fx1 + len, py);
      if (numbers) {
        const std::string t = Tick_Text(v, tick_step(y_ticks));
        // Starting left by the text's own width lines the numbers up on their right, just short of
        // the frame.
        fl_draw(t.c_str(), fx1 - len - static_cast<int>(fl_width(t.c_str())), py + fl_height() / 3);
      }
    }
  });
}

void Plot_X_Title(std::string_view text) {
  // fl_draw needs a terminated string, which a string_view does not promise.
  const std::string t(text);
  on_target([&](int ox, int oy, const Plot_Units& u) {
    set_font(u);
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // Ends flush with the frame's right edge, two text heights down to leave room for the tick
    // numbers.
    fl_draw(t.c_str(), fx2 - static_cast<int>(fl_width(t.c_str())), fy2 + 2 * fl_height() + 4);
  });
}

void Plot_Y_Title(std::string_view text) {
  const std::string t(text);
  on_target([&](int ox, int oy, const Plot_Units& u) {
    set_font(u);
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // Leaves room for a tick number as wide as the sample text, but stays at least one text height
    // inside the target's left edge.
    const int x = std::max(ox + fl_height(), fx1 - static_cast<int>(fl_width("-0.0000")) - 2 * fl_height());
    // Turned by 90 degrees the text runs upwards, so it starts half its length below the frame's
    // middle.
    fl_draw(90, t.c_str(), x, (fy1 + fy2) / 2 + static_cast<int>(fl_width(t.c_str())) / 2);
  });
}

void Plot_Title(std::string_view text) {
  const std::string t(text);
  on_target([&](int ox, int oy, const Plot_Units& u) {
    set_font(u);
    int fx1, fy1, fx2, fy2;
    frame_pixels(u, ox, oy, fx1, fy1, fx2, fy2);
    // Subtracting the descent keeps letters such as g or p clear of the frame's top line.
    fl_draw(t.c_str(), fx2 - static_cast<int>(fl_width(t.c_str())), fy1 - fl_descent() - 4);
  });
}

}  // namespace plat::win
