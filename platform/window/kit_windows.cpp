// The window kit on FLTK: start and end, the main window with its menu and
// panes, child windows, text views, the message queue and timers.
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Tile.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/kit_internal.h"

namespace plat::win {

namespace detail {

Kit_State& kit() {
  static Kit_State k;
  return k;
}

Plot_Pane_Widget::Plot_Pane_Widget(int x, int y, int w, int h, int pane_id)
    : Fl_Widget(x, y, w, h), id(pane_id) {
  box(FL_FLAT_BOX);
  color(FL_WHITE);
  units.width = w;
  units.height = h;
}

void Plot_Pane_Widget::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(FL_WHITE);
  fl_rectf(x(), y(), w(), h());
  if (shown != 0) fl_copy_offscreen(x() + shown_x, y() + shown_y, shown_w, shown_h, shown, 0, 0);
  fl_pop_clip();
  kit().queue.Post(Message{Message_Type::Window_Expose, 0, 0.0, 0.0, id});
}

int Plot_Pane_Widget::handle(int event) {
  auto post = [this](Message_Type type, int value) {
    Plot_Units u = units;
    u.width = w();
    u.height = h();
    Message m{type, value, 0.0, 0.0, id};
    u.Pixel_To_Graphics(Fl::event_x() - x(), Fl::event_y() - y(), m.x, m.y);
    kit().queue.Post(m);
  };
  switch (event) {
    case FL_PUSH: post(Message_Type::Mouse_Down, Fl::event_button()); return 1;
    case FL_RELEASE: post(Message_Type::Mouse_Up, Fl::event_button()); return 1;
    case FL_DRAG:
    case FL_MOVE: post(Message_Type::Mouse_Move, 0); return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    default: return Fl_Widget::handle(event);
  }
}

void Plot_Pane_Widget::resize(int x, int y, int w, int h) {
  const bool changed = w != this->w() || h != this->h();
  Fl_Widget::resize(x, y, w, h);
  units.width = w;
  units.height = h;
  if (!changed) return;
  kit().queue.Post(Message{Message_Type::Window_Resize, 0, 0.0, 0.0, id});
  script::Echo("plot pane size", std::to_string(w) + " " + std::to_string(h));
}

}  // namespace detail

namespace {

using detail::kit;

// A text view that follows its last line, scroll bar included: the bar
// would otherwise keep its thumb where it was until the view is resized.
class Following_Display : public Fl_Text_Display {
 public:
  using Fl_Text_Display::Fl_Text_Display;
  void Follow_End() {
    const bool was = following_;
    following_ = true;
    insert_position(buffer()->length());
    show_insert_position();
    update_v_scrollbar();
    following_ = was;
  }
  // A view that showed its last line shows it still when it is made
  // smaller (or larger).
  void resize(int x, int y, int w, int h) override {
    // Following the end lays the view out again, which resizes it.
    if (following_) {
      Fl_Text_Display::resize(x, y, w, h);
      return;
    }
    const bool at_end = buffer() == nullptr || mTopLineNum + mNVisibleLines > mNBufferLines;
    Fl_Text_Display::resize(x, y, w, h);
    if (at_end && buffer() != nullptr) Follow_End();
  }

 private:
  bool following_ = false;
};

struct Text_View {
  Following_Display* display = nullptr;
  Fl_Text_Buffer* buffer = nullptr;
  int window = 0;
  std::string tag;
  int options = 0;
  bool behind = false;  // lines appended since the view last followed its end
};

std::map<int, Text_View>& views() {
  static std::map<int, Text_View> v;
  return v;
}

struct Menu_Bar_State {
  Fl_Menu_Bar* bar = nullptr;
  std::vector<Menu_Entry> entries;
};

Menu_Bar_State& menu_state() {
  static Menu_Bar_State m;
  return m;
}

using Clock = std::chrono::steady_clock;
Clock::time_point& last_show() {
  static Clock::time_point t{};
  return t;
}

constexpr int MENU_HEIGHT = 25;
constexpr int MIN_MAIN_WIDTH = 560;
constexpr int MIN_MAIN_HEIGHT = 420;

// Where the bar lays out its top-level items: from 6 pixels in, each as wide
// as its label plus 16.  The first item for which hit(item, x, w) holds, with
// its place on the bar.
struct Bar_Span {
  const Fl_Menu_Item* item;
  int x, w;
};
template <class Hit>
std::optional<Bar_Span> bar_span(const Fl_Menu_Bar* bar, Hit hit) {
  int x = bar->x() + 6;
  for (const Fl_Menu_Item* it = bar->menu(); it != nullptr && it->text != nullptr; it = it->next()) {
    const int w = it->measure(nullptr, bar) + 16;
    if (hit(it, x, w)) return Bar_Span{it, x, w};
    x += w;
  }
  return std::nullopt;
}

// A press on a greyed item of the bar is taken and does nothing.  Handed to
// the bar, it would put the bar in its menu mode, which a greyed item never
// ends: the program would wait there, a running job with it, until the next
// press elsewhere.
class Kit_Menu_Bar : public Fl_Menu_Bar {
 public:
  using Fl_Menu_Bar::Fl_Menu_Bar;

  int handle(int event) override {
    if (event == FL_PUSH && menu() != nullptr) {
      const int ex = Fl::event_x();
      const std::optional<Bar_Span> under =
          bar_span(this, [ex](const Fl_Menu_Item*, int x, int w) { return ex >= x && ex < x + w; });
      if (under && !under->item->active()) return 1;
    }
    return Fl_Menu_Bar::handle(event);
  }
};

// The split of the main window: a resize keeps the share of the text pane
// that the user last set (by the divider), and each pane keeps a few rows
// while the window has them, so that a window made small and large again
// looks as before.
class Split_Tile : public Fl_Tile {
 public:
  Split_Tile(int x, int y, int w, int h, double share) : Fl_Tile(x, y, w, h), share_(share) {}

  void resize(int x, int y, int w, int h) override {
    Fl_Widget::resize(x, y, w, h);
    if (children() < 2) return;
    const int text_h = Text_Height(h);
    child(0)->resize(x, y, w, text_h);
    child(1)->resize(x, y + text_h, w, h - text_h);
    init_sizes();
  }

  int handle(int event) override {
    const int r = Fl_Tile::handle(event);
    // The divider moved: its place is the share from now on.
    if ((event == FL_DRAG || event == FL_RELEASE) && children() >= 2 && h() > 0)
      share_ = static_cast<double>(child(0)->h()) / h();
    return r;
  }

 private:
  static constexpr int MIN_PANE = 40;
  int Text_Height(int h) const {
    const int text_h = static_cast<int>(std::lround(share_ * h));
    const int least = std::min(MIN_PANE, h / 2);
    return std::clamp(text_h, least, std::max(least, h - least));
  }
  double share_;
};

Fl_Menu_Item* find_item(int id) {
  Menu_Bar_State& m = menu_state();
  if (m.bar == nullptr) return nullptr;
  const Fl_Menu_Item* items = m.bar->menu();
  for (int i = 0; i < m.bar->size(); ++i) {
    const Fl_Menu_Item& it = items[i];
    if (it.text != nullptr && it.user_data() != nullptr &&
        static_cast<int>(reinterpret_cast<std::intptr_t>(it.user_data())) == id)
      return const_cast<Fl_Menu_Item*>(&it);
  }
  return nullptr;
}

bool checked_in_table(int id) {
  for (const Menu_Entry& e : menu_state().entries)
    if (e.id == id) return e.checked;
  return false;
}

// Menu items report their id; a check mark changes only when the program
// sets it, so the toggle FLTK made on the pick is undone.
void menu_callback(Fl_Widget* w, void*) {
  auto* bar = static_cast<Fl_Menu_Bar*>(w);
  const Fl_Menu_Item* item = bar->mvalue();
  if (item == nullptr || item->user_data() == nullptr) return;
  const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(item->user_data()));
  auto* it = const_cast<Fl_Menu_Item*>(item);
  if (it->checkbox()) {
    if (checked_in_table(id))
      it->set();
    else
      it->clear();
  }
  script::Echo("pick", std::to_string(id));
  kit().queue.Post(Message{Message_Type::Menu_Select, id, 0.0, 0.0, kit().main_id});
}

// The close box (not the Escape key) asks to close the window.
void close_callback(Fl_Widget* w, void* data) {
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  (void)w;
  kit().queue.Post(Message{Message_Type::Close_Request, 0, 0.0, 0.0,
                           static_cast<int>(reinterpret_cast<std::intptr_t>(data))});
}

// FLTK drops the close box of a window behind a modal one (a message box,
// a file chooser, a dialog): the main window's close is queued all the same,
// to be served once the modal window is gone.
int close_behind_modal(void* event, void*) {
  const auto* e = static_cast<const XEvent*>(event);
  auto& k = kit();
  if (e->type != ClientMessage || k.main_window == nullptr || !k.main_window->shown()) return 0;
  if (e->xclient.window != fl_xid(k.main_window) ||
      e->xclient.message_type != XInternAtom(fl_display, "WM_PROTOCOLS", False) ||
      static_cast<Atom>(e->xclient.data.l[0]) != XInternAtom(fl_display, "WM_DELETE_WINDOW", False))
    return 0;
  const Fl_Window* modal = Fl::modal();
  if ((modal == nullptr || modal == k.main_window) && Fl::grab() == nullptr) return 0;
  k.queue.Post(Message{Message_Type::Close_Request, 0, 0.0, 0.0, k.main_id});
  return 1;
}

void timer_callback(void* data) {
  kit().queue.Post(Message{Message_Type::Timer_Tick,
                           static_cast<int>(reinterpret_cast<std::intptr_t>(data)), 0.0, 0.0, 0});
}

// Every view with new lines shows its last line.
void follow_ends() {
  for (auto& [id, v] : views()) {
    if (!v.behind) continue;
    v.display->Follow_End();
    v.behind = false;
  }
}

// One line per item as the bar holds it: its id (0 for a drop-down's
// title), its text and its rectangle on the bar, or "in drop-down".
// Where the main window was when the rectangles were last told.
int echoed_x = -1, echoed_y = -1;

// The panes whose rectangles are told with the bar's, and what was told
// last: a pane of a window that moved is told again.
struct Told_Pane {
  int pane = 0;
  std::string kind;
  Rect_Pixels last;
};
std::vector<Told_Pane>& told_panes() {
  static std::vector<Told_Pane> t;
  return t;
}

void echo_pane(Told_Pane& t, bool always) {
  const std::optional<Rect_Pixels> r = Pane_Screen_Rectangle(t.pane);
  if (!r) return;
  if (!always && r->x == t.last.x && r->y == t.last.y && r->w == t.last.w && r->h == t.last.h) return;
  t.last = *r;
  script::Echo(t.kind, std::to_string(r->x) + " " + std::to_string(r->y) + " " + std::to_string(r->w) + " " +
                           std::to_string(r->h));
}

void echo_menu_rectangles() {
  Menu_Bar_State& m = menu_state();
  if (!script::Active() || m.bar == nullptr) return;
  echoed_x = kit().main_window->x();
  echoed_y = kit().main_window->y();
  const Fl_Menu_Item* items = m.bar->menu();
  int depth = 0;
  for (int i = 0; i < m.bar->size(); ++i) {
    const Fl_Menu_Item& it = items[i];
    if (it.text == nullptr) {
      depth = std::max(0, depth - 1);
      continue;
    }
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(it.user_data()));
    std::string line = std::to_string(id) + " \"" + it.text + "\"";
    const std::optional<Rect_Pixels> r = depth > 0    ? std::optional<Rect_Pixels>{}
                                         : id != 0    ? Menu_Item_Rectangle(id)
                                                      : Menu_Title_Rectangle(it.text);
    if (r)
      line += " " + std::to_string(r->x) + " " + std::to_string(r->y) + " " + std::to_string(r->w) +
              " " + std::to_string(r->h);
    else
      line += " in drop-down";
    script::Echo("menu", line);
    if (it.submenu()) ++depth;
  }
  for (Told_Pane& t : told_panes()) echo_pane(t, false);
}

}  // namespace

// ---- Start and end -------------------------------------------------------------

bool Kit_Init() {
  auto& k = kit();
  if (k.ready) return true;
  if (fl_display == nullptr) {
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || *d == '\0') return false;
    // fl_open_display ends the program when the display cannot be opened,
    // so the display is tried first.
    Display* probe = XOpenDisplay(nullptr);
    if (probe == nullptr) return false;
    XCloseDisplay(probe);
    fl_open_display();
  }
  Fl::visual(FL_RGB);
  Fl::remove_system_handler(close_behind_modal);
  Fl::add_system_handler(close_behind_modal, nullptr);
  k.ready = true;
  return true;
}

bool Kit_Ready() { return kit().ready; }

void Kit_Close() {
  auto& k = kit();
  if (!k.ready) return;
  Dialog_Unload();
  for (auto& [id, b] : k.bitmaps)
    if (b.pixmap != 0) fl_delete_offscreen(b.pixmap);
  k.bitmaps.clear();
  for (auto& [id, w] : k.children) delete w;
  k.children.clear();
  delete k.main_window;
  k.main_window = nullptr;
  // The views went with their windows; their buffers are the kit's.
  for (auto& [id, v] : views()) delete v.buffer;
  views().clear();
  k.panes.clear();
  k.plot_panes.clear();
  menu_state() = Menu_Bar_State{};
  k.queue.Clear();
  Fl::flush();
  fl_close_display();
  k = detail::Kit_State{};
}

int Screen_Width() { return Kit_Ready() ? Fl::w() : 0; }
int Screen_Height() { return Kit_Ready() ? Fl::h() : 0; }

// The widget's rectangle on the screen (a window's own, or a widget's
// within its window).
std::optional<Rect_Pixels> Pane_Screen_Rectangle_Of(Fl_Widget* widget);

// ---- Main window and menu ---------------------------------------------------------

int Open_Main_Window(std::string_view title, int width, int height,
                     const std::vector<Menu_Entry>& menu) {
  auto& k = kit();
  if (!k.ready || k.main_window != nullptr) return k.main_id;
  k.main_id = k.next_id++;
  static std::string title_text;
  title_text = std::string(title);
  k.main_window = new Fl_Window(width, height, title_text.c_str());
  k.main_window->callback(close_callback, reinterpret_cast<void*>(static_cast<std::intptr_t>(k.main_id)));
  auto* bar = new Kit_Menu_Bar(0, 0, width, MENU_HEIGHT);
  bar->textfont(FL_HELVETICA);
  menu_state().bar = bar;
  menu_state().entries = menu;
  std::string drop_down;
  for (const Menu_Entry& e : menu) {
    if (e.level == 0 && e.id == 0) {
      drop_down = e.text;
      bar->add(drop_down.c_str(), 0, nullptr, nullptr, FL_SUBMENU);
      continue;
    }
    if (e.level == 0) drop_down.clear();
    const std::string path = e.level > 0 && !drop_down.empty() ? drop_down + "/" + e.text : e.text;
    int flags = 0;
    if (e.checkable) flags |= FL_MENU_TOGGLE | (e.checked ? FL_MENU_VALUE : 0);
    bar->add(path.c_str(), e.key, menu_callback, reinterpret_cast<void*>(static_cast<std::intptr_t>(e.id)),
             flags);
  }
  k.main_window->end();
  k.main_window->resizable(k.main_window);
  // Below this size the bar's items, the plot's labels and its legend
  // would be cut.
  int bar_width = 12;
  for (const Fl_Menu_Item* it = bar->menu(); it != nullptr && it->text != nullptr; it = it->next())
    bar_width += it->measure(nullptr, bar) + 16;
  k.main_window->size_range(std::max(bar_width, MIN_MAIN_WIDTH), MIN_MAIN_HEIGHT);
  k.main_window->show();
  Fl::flush();
  // Under a window manager the window is placed (and framed) before it
  // maps: the bar's rectangles are those of the window as placed.
  for (int i = 0; i < 100 && !k.main_window->visible(); ++i) Fl::wait(0.03);
  if (script::Active()) {
    // The frame may still move it a moment after: the rectangles are told
    // once the window stays where it is.
    std::optional<Rect_Pixels> last;
    for (int i = 0; i < 40; ++i) {
      Fl::wait(0.03);
      const std::optional<Rect_Pixels> now = Pane_Screen_Rectangle_Of(k.main_window);
      if (now && last && now->x == last->x && now->y == last->y) break;
      last = now;
    }
  }
  echo_menu_rectangles();
  return k.main_id;
}

void Set_Main_Title(std::string_view title) {
  auto& k = kit();
  if (k.main_window == nullptr) return;
  k.main_window->copy_label(std::string(title).c_str());
  script::Echo("title", title);
}

std::optional<Rect_Pixels> Main_Window_Rectangle() {
  auto& k = kit();
  if (k.main_window == nullptr || !k.main_window->shown()) return std::nullopt;
  return Rect_Pixels{k.main_window->x(), k.main_window->y(), k.main_window->w(), k.main_window->h()};
}

Panes Split_Main_Window(int text_weight, int plot_weight) {
  auto& k = kit();
  Panes p;
  if (k.main_window == nullptr) return p;
  const int w = k.main_window->w();
  const int h = k.main_window->h() - MENU_HEIGHT;
  const int total = std::max(1, text_weight + plot_weight);
  const int text_h = std::max(1, h * std::max(0, text_weight) / total);
  k.main_window->begin();
  auto* tile = new Split_Tile(0, MENU_HEIGHT, w, h, static_cast<double>(text_h) / std::max(1, h));
  auto* text = new Fl_Group(0, MENU_HEIGHT, w, text_h);
  text->box(FL_FLAT_BOX);
  text->end();
  p.text = k.next_id++;
  p.plot = k.next_id++;
  auto* plot = new detail::Plot_Pane_Widget(0, MENU_HEIGHT + text_h, w, h - text_h, p.plot);
  tile->end();
  k.main_window->resizable(tile);
  k.main_window->end();
  k.panes[p.text] = text;
  k.panes[p.plot] = plot;
  k.plot_panes[p.plot] = plot;
  k.main_window->redraw();
  Fl::flush();
  return p;
}

void Set_Menu_State(int item, bool checked) {
  for (Menu_Entry& e : menu_state().entries)
    if (e.id == item) e.checked = checked;
  if (Fl_Menu_Item* it = find_item(item)) {
    if (checked)
      it->set();
    else
      it->clear();
  }
}

void Set_Menu_Active(bool active) {
  Fl_Menu_Bar* bar = menu_state().bar;
  if (bar == nullptr) return;
  // The bar itself stays active, so that an item made active on its own
  // still takes its pick; a greyed item opens nothing and reports nothing.
  bar->activate();
  const Fl_Menu_Item* items = bar->menu();
  for (int i = 0; i < bar->size(); ++i) {
    auto* it = const_cast<Fl_Menu_Item*>(&items[i]);
    if (it->text == nullptr) continue;
    if (active)
      it->activate();
    else
      it->deactivate();
  }
  bar->redraw();
  // The window may have been moved meanwhile.
  if (active) echo_menu_rectangles();
}

void Set_Menu_Item_Active(int item, bool active) {
  Fl_Menu_Item* it = find_item(item);
  if (it == nullptr) return;
  if (active) {
    it->activate();
    // An item of a drop-down is reached through its title.
    const Fl_Menu_Item* items = menu_state().bar->menu();
    Fl_Menu_Item* title = nullptr;
    for (int i = 0; i < menu_state().bar->size() && &items[i] != it; ++i) {
      if (items[i].submenu()) title = const_cast<Fl_Menu_Item*>(&items[i]);
      if (items[i].text == nullptr) title = nullptr;
    }
    if (title != nullptr) title->activate();
  } else {
    it->deactivate();
  }
  menu_state().bar->redraw();
}

bool Menu_Item_Active(int item) {
  const Fl_Menu_Item* it = find_item(item);
  return it != nullptr && it->active();
}

bool Menu_State(int item) {
  if (const Fl_Menu_Item* it = find_item(item)) return it->value() != 0;
  return checked_in_table(item);
}

namespace {
// The rectangle of the bar's item with the id (or, for id 0, the text).
std::optional<Rect_Pixels> bar_rectangle(int item, std::string_view title) {
  Menu_Bar_State& m = menu_state();
  if (m.bar == nullptr || kit().main_window == nullptr) return std::nullopt;
  const std::optional<Bar_Span> span = bar_span(m.bar, [&](const Fl_Menu_Item* it, int, int) {
    return item != 0 ? it->user_data() != nullptr &&
                           static_cast<int>(reinterpret_cast<std::intptr_t>(it->user_data())) == item
                     : title == it->text;
  });
  if (!span) return std::nullopt;
  int sx = kit().main_window->x(), sy = kit().main_window->y();
  if (const Window xw = fl_xid(kit().main_window)) {
    Window child = 0;
    XSync(fl_display, False);
    XTranslateCoordinates(fl_display, xw, RootWindow(fl_display, fl_screen), 0, 0, &sx, &sy, &child);
  }
  return Rect_Pixels{sx + span->x, sy + m.bar->y(), span->w, m.bar->h()};
}
}  // namespace

std::optional<Rect_Pixels> Menu_Item_Rectangle(int item) { return bar_rectangle(item, {}); }

std::optional<Rect_Pixels> Menu_Title_Rectangle(std::string_view title) { return bar_rectangle(0, title); }


std::optional<Rect_Pixels> Pane_Screen_Rectangle_Of(Fl_Widget* widget) {
  Fl_Window* w = widget->as_window() != nullptr ? widget->as_window() : widget->window();
  if (w == nullptr) return std::nullopt;
  int sx = w->x(), sy = w->y();
  if (const Window xw = fl_xid(w)) {
    Window child = 0;
    XSync(fl_display, False);
    XTranslateCoordinates(fl_display, xw, RootWindow(fl_display, fl_screen), 0, 0, &sx, &sy, &child);
  }
  if (widget == w) return Rect_Pixels{sx, sy, w->w(), w->h()};
  return Rect_Pixels{sx + widget->x(), sy + widget->y(), widget->w(), widget->h()};
}

std::optional<Rect_Pixels> Pane_Screen_Rectangle(int pane) {
  auto& k = kit();
  const auto p = k.panes.find(pane);
  if (p == k.panes.end()) return std::nullopt;
  return Pane_Screen_Rectangle_Of(p->second);
}

void Tell_Pane_Rectangle(int pane, std::string_view kind) {
  if (!script::Active()) return;
  auto& told = told_panes();
  auto t = std::find_if(told.begin(), told.end(), [&](const Told_Pane& e) { return e.pane == pane; });
  if (t == told.end()) t = told.insert(told.end(), Told_Pane{pane, std::string(kind), {}});
  t->kind = kind;
  echo_pane(*t, true);
}

// ---- Child windows -----------------------------------------------------------------

int Open_Child_Window(std::string_view title, int width, int height) {
  auto& k = kit();
  if (!k.ready) return 0;
  const int id = k.next_id++;
  if (width <= 0) width = std::max(200, Screen_Width() / 2);
  if (height <= 0) height = std::max(150, Screen_Height() / 2);
  auto* w = new Fl_Window(width, height);
  w->copy_label(std::string(title).c_str());
  w->callback(close_callback, reinterpret_cast<void*>(static_cast<std::intptr_t>(id)));
  w->end();
  w->resizable(w);
  w->show();
  k.children[id] = w;
  Fl::flush();
  return id;
}

void Close_Child_Window(int window) {
  auto& k = kit();
  const auto it = k.children.find(window);
  if (it == k.children.end()) return;
  for (auto v = views().begin(); v != views().end();) {
    if (v->second.window == window) {
      v->second.display->buffer(nullptr);
      delete v->second.buffer;
      v = views().erase(v);
    } else {
      ++v;
    }
  }
  it->second->hide();
  delete it->second;
  k.children.erase(it);
  Fl::flush();
}

bool Window_Valid(int window) {
  auto& k = kit();
  return (window == k.main_id && k.main_window != nullptr) || k.children.count(window) > 0 ||
         k.panes.count(window) > 0;
}

// ---- Text views ----------------------------------------------------------------------

int Open_Text_View(int window, int options, int font, std::string_view tag) {
  auto& k = kit();
  (void)font;  // every view is fixed pitch
  Fl_Group* parent = nullptr;
  if (const auto c = k.children.find(window); c != k.children.end()) parent = c->second;
  if (const auto p = k.panes.find(window); p != k.panes.end()) parent = p->second->as_group();
  if (parent == nullptr) return 0;
  const int id = k.next_id++;
  Text_View v;
  v.window = window;
  v.tag = std::string(tag);
  v.options = options;
  v.buffer = new Fl_Text_Buffer();
  const int x0 = parent->as_window() != nullptr ? 0 : parent->x();
  const int y0 = parent->as_window() != nullptr ? 0 : parent->y();
  parent->begin();
  v.display = new Following_Display(x0, y0, parent->w(), parent->h());
  parent->end();
  v.display->buffer(v.buffer);
  v.display->textfont(FL_COURIER);
  v.display->textsize(12);
  parent->resizable(v.display);
  parent->redraw();
  views()[id] = v;
  Fl::flush();
  return id;
}

void Append_Text(int view, std::string_view text) {
  const auto it = views().find(view);
  if (it == views().end()) return;
  Text_View& v = it->second;
  script::Echo(v.tag, text);
  std::string line(text);
  line += '\n';
  v.buffer->append(line.c_str());
  v.behind = true;
  const auto now = Clock::now();
  if (now - last_show() >= std::chrono::milliseconds(100)) Show_Now();
}

void Replace_Last_Line(int view, std::string_view text) {
  const auto it = views().find(view);
  if (it == views().end()) return;
  Text_View& v = it->second;
  const int end = v.buffer->length();
  // The last line starts after the line end before the final one.
  int start = 0;
  if (end > 1) {
    int found = 0;
    if (v.buffer->search_backward(end - 2, "\n", &found)) start = found + 1;
  }
  if (end == 0) {
    Append_Text(view, text);
    return;
  }
  script::Echo(v.tag, text);
  std::string line(text);
  line += '\n';
  v.buffer->replace(start, end, line.c_str());
  v.behind = true;
  if (Clock::now() - last_show() >= std::chrono::milliseconds(100)) Show_Now();
}

std::size_t Text_Length(int view) {
  const auto it = views().find(view);
  return it == views().end() ? 0 : static_cast<std::size_t>(it->second.buffer->length());
}

std::string Text_Contents(int view) {
  const auto it = views().find(view);
  if (it == views().end()) return {};
  char* t = it->second.buffer->text();
  std::string s(t);
  free(t);
  return s;
}

bool Text_View_Valid(int view) { return views().count(view) > 0; }

// ---- Messages and timing --------------------------------------------------------------

void Show_Now() {
  if (!kit().ready) return;
  follow_ends();
  Fl::flush();
  last_show() = Clock::now();
}

namespace {
// A window moved (by the window manager or the user) tells the bar's
// rectangles again.
void echo_if_moved() {
  const Fl_Window* w = kit().main_window;
  if (w != nullptr && script::Active() && (w->x() != echoed_x || w->y() != echoed_y)) echo_menu_rectangles();
}
}  // namespace

Message Next_Message() {
  auto& k = kit();
  for (;;) {
    echo_if_moved();
    if (auto m = k.queue.Take()) return *m;
    if (!k.ready) return Message{};
    follow_ends();
    if (Fl::wait() < 0) return Message{};
    // A wait that ended when a timer fell due calls the timer at the start
    // of the next wait only: it is called now, before waiting again.
    Fl::check();
  }
}

std::optional<Message> Poll_Message() {
  auto& k = kit();
  if (k.ready) {
    follow_ends();
    // Every event the display has for us is read, not only those already
    // arrived.
    XSync(fl_display, False);
    Fl::check();
    echo_if_moved();
  }
  return k.queue.Take();
}

void Enable_Message(Message_Type type, bool on) { kit().queue.Enable(type, on); }

void Start_Timer(double seconds, int value) {
  if (!kit().ready) return;
  Fl::add_timeout(seconds, timer_callback, reinterpret_cast<void*>(static_cast<std::intptr_t>(value)));
}

}  // namespace plat::win
