// Shared state of the window kit's FLTK parts.
#pragma once

#include <map>
#include <memory>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include "platform/window/window_kit.h"

namespace plat::win::detail {

// The plot pane: shows the bitmap last put into it; reports mouse, expose
// and resize events as messages.
class Plot_Pane_Widget : public Fl_Widget {
 public:
  Plot_Pane_Widget(int x, int y, int w, int h, int id);
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  int id;
  Fl_Offscreen shown = 0;  // the bitmap on show (owned by the bitmap table)
  int shown_w = 0, shown_h = 0, shown_x = 0, shown_y = 0;
  Plot_Units units;        // the units last set for this pane
};

struct Bitmap {
  Fl_Offscreen pixmap = 0;
  int width = 0, height = 0;
};

struct Kit_State {
  bool ready = false;
  int next_id = 1;
  Message_Queue queue;
  Fl_Window* main_window = nullptr;
  int main_id = 0;
  std::map<int, Fl_Window*> children;
  std::map<int, Fl_Widget*> panes;  // text and plot panes by id
  std::map<int, Plot_Pane_Widget*> plot_panes;
  std::map<int, Bitmap> bitmaps;
  // The drawing target: a plot pane, or a bitmap when target_bitmap != 0.
  int target_pane = 0;
  int target_bitmap = 0;
  // Drawing state.
  unsigned char r = 0, g = 0, b = 0;
  bool xor_mode = false;
  bool fill_solid = false;
  double text_w = 0.01, text_h = 0.02;
};

Kit_State& kit();
// The pixel size of the current target and its units.
Plot_Units& target_units();

}  // namespace plat::win::detail
