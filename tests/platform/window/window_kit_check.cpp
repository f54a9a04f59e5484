// The window kit's parts without a display: the message queue, the unit
// mappings and the answers of the script.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/window/window_kit.h"

namespace win = plat::win;

namespace {

// Points DALVERIN_WIN_ANSWERS at a file holding the given text for the life
// of the object.
struct Answer_File {
  std::string path;
  explicit Answer_File(const std::string& text) {
    path = ::testing::TempDir() + "answers_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(path) << text;
    ::setenv("DALVERIN_WIN_ANSWERS", path.c_str(), 1);
    win::script::Reset();
  }
  ~Answer_File() {
    ::unsetenv("DALVERIN_WIN_ANSWERS");
    win::script::Reset();
    std::remove(path.c_str());
  }
};

}  // namespace

TEST(WindowQueue, MoveAndUpArriveOnlyWhileSwitchedOn) {
  using T = win::Message_Type;
  win::Message_Queue q;
  auto post_all = [&q] {
    for (T t : {T::Mouse_Down, T::Mouse_Move, T::Mouse_Up, T::Window_Expose}) q.Post({t, 1, 0.2, 0.3, 7});
  };
  auto types = [&q] {
    std::vector<T> out;
    while (auto m = q.Take()) out.push_back(m->type);
    return out;
  };
  post_all();
  EXPECT_EQ(types(), (std::vector<T>{T::Mouse_Down, T::Window_Expose}));
  q.Enable(T::Mouse_Move, true);
  q.Enable(T::Mouse_Up, true);
  post_all();
  EXPECT_EQ(types(), (std::vector<T>{T::Mouse_Down, T::Mouse_Move, T::Mouse_Up, T::Window_Expose}));
  q.Enable(T::Mouse_Move, false);
  post_all();
  EXPECT_EQ(types(), (std::vector<T>{T::Mouse_Down, T::Mouse_Up, T::Window_Expose}));
  // A press, a drag and a release queued in one go while the drag and the
  // release are off: the press switches them on before they are taken.
  q.Enable(T::Mouse_Move, false);
  q.Enable(T::Mouse_Up, false);
  post_all();
  ASSERT_EQ(q.Take()->type, T::Mouse_Down);
  q.Enable(T::Mouse_Move, true);
  q.Enable(T::Mouse_Up, true);
  EXPECT_EQ(types(), (std::vector<T>{T::Mouse_Move, T::Mouse_Up, T::Window_Expose}));
  // Other types cannot be switched off.
  q.Enable(T::Mouse_Down, false);
  q.Post({T::Mouse_Down, 3, 0.0, 0.0, 0});
  const auto m = q.Take();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value, 3);
}

TEST(WindowPlotMarkers, DenserPointsGetSmallerMarkers) {
  // Points spaced over a frame of 500 pixels: 5 pixels apart or more a
  // disc of 5, down to 2.5 pixels a square of 3, closer a single pixel.
  const struct {
    std::size_t points;
    int size;
  } cases[] = {{0, 5}, {1, 5}, {100, 5}, {101, 3}, {200, 3}, {201, 1}, {40001, 1}};
  for (const auto& c : cases) EXPECT_EQ(win::Marker_Size(500.0, c.points), c.size) << c.points;
}

TEST(WindowUnits, MappingsByHandAndBack) {
  // The plot pane of the windowed program: area and units 0 to 1, frame
  // 0.15 to 0.85, data x 10 to 30, y -4 to 12, on 400 x 200 pixels.
  win::Plot_Units u;
  u.width = 400;
  u.height = 200;
  u.frame = {0.15, 0.15, 0.85, 0.85};
  u.data = {10.0, -4.0, 30.0, 12.0};
  double gx, gy, dx, dy, px, py;
  // g = 0.5 gives low + (0.5 - 0.15) / 0.70 * (high - low).
  u.Graphics_To_Data(0.5, 0.5, dx, dy);
  EXPECT_NEAR(dx, 20.0, 1e-12);
  EXPECT_NEAR(dy, 4.0, 1e-12);
  u.Graphics_To_Data(0.15, 0.85, dx, dy);
  EXPECT_NEAR(dx, 10.0, 1e-12);
  EXPECT_NEAR(dy, 12.0, 1e-12);
  u.Graphics_To_Pixel(0.25, 0.75, px, py);
  EXPECT_NEAR(px, 100.0, 1e-12);
  EXPECT_NEAR(py, 50.0, 1e-12);  // y upwards, pixels downwards
  // Round trips, also through a graphics area and units of their own.
  u.area = {0.1, 0.2, 0.9, 0.8};
  u.units = {-1.0, 2.0, 3.0, 6.0};
  u.frame = {-0.4, 2.6, 2.4, 5.4};
  for (const auto& [x, y] : {std::pair{0.123, 0.987}, {-1.0, 2.0}, {2.75, 5.5}, {1.0, 4.0}}) {
    u.Graphics_To_Data(x, y, dx, dy);
    u.Data_To_Graphics(dx, dy, gx, gy);
    EXPECT_NEAR(gx, x, 1e-12);
    EXPECT_NEAR(gy, y, 1e-12);
    u.Graphics_To_Pixel(x, y, px, py);
    u.Pixel_To_Graphics(px, py, gx, gy);
    EXPECT_NEAR(gx, x, 1e-12);
    EXPECT_NEAR(gy, y, 1e-12);
  }
}

TEST(WindowScript, AnswersInOrderThenDefaults) {
  Answer_File f("no\n/tmp/some file.pcr\nCancel 1007=job 1014=5\n");
  ASSERT_TRUE(win::script::Active());
  ::testing::internal::CaptureStderr();
  // A box takes the button named (case ignored) ...
  EXPECT_EQ(win::Message_Box("Go on?", "Question", win::Buttons::Yes_No, win::Icon::Question), 2);
  // ... a file selection the path ...
  EXPECT_EQ(win::Select_File("PCR files|*.pcr;*.new|", "Select input PCR file", true, ""),
            std::optional<std::string>("/tmp/some"));
  // (the rest of that line is not a path), a dialog its button and values.
  win::Dialog_Load("Options", 300, 200,
                   {{1007, win::Control_Kind::Edit, "", 0, 0, 10, 10},
                    {1014, win::Control_Kind::Integer_Spin, "", 0, 0, 10, 10},
                    {1017, win::Control_Kind::Check_Box, "Save", 0, 0, 10, 10},
                    {1, win::Control_Kind::Default_Button, "OK", 0, 0, 10, 10},
                    {2, win::Control_Kind::Push_Button, "Cancel", 0, 0, 10, 10}});
  win::Dialog_Show();
  auto m = win::Poll_Message();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, win::Message_Type::Push_Button);
  EXPECT_EQ(m->value, 2);
  EXPECT_EQ(win::Dialog_Get_String(1007), "job");
  EXPECT_EQ(win::Dialog_Get_Integer(1014), 5);
  EXPECT_FALSE(win::Dialog_Get_Check_Box(1017));
  // No line left: the default button, the file selection cancelled.
  EXPECT_EQ(win::Message_Box("Go on?", "", win::Buttons::Yes_No, win::Icon::Stop, 1), 1);
  EXPECT_FALSE(win::Select_File("", "t", false, ""));
  win::Dialog_Put_Check_Box(1017, true);
  win::Dialog_Show();
  m = win::Poll_Message();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value, 1);
  EXPECT_TRUE(win::Dialog_Get_Check_Box(1017));
  win::Dialog_Unload();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("box: \"Question\" question [Yes/No] Go on? -> No\n"), std::string::npos) << err;
  EXPECT_NE(err.find("file: \"Select input PCR file\" PCR files|*.pcr;*.new| -> /tmp/some\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("box: \"\" stop [Yes/No] Go on? -> Yes\n"), std::string::npos) << err;
}

TEST(WindowScript, AnswerWords) {
  EXPECT_EQ(win::Answer_Words("  OK 1007=\"my job\" \"a b\"c  "),
            (std::vector<std::string>{"OK", "1007=my job", "a bc"}));
  EXPECT_TRUE(win::Answer_Words("   ").empty());
}

// The chooser reads the text in the parentheses of an entry as its pattern:
// a description that shows its patterns already must not get them twice.
TEST(WindowChooser, FilterEntries) {
  const struct {
    const char* filter;
    const char* chooser;
  } cases[] = {
      {"PCR files|*.pcr;*.new|", "PCR files ({*.pcr,*.new})"},
      {"Starting PCR File (*.pcr)|*.pcr|", "Starting PCR File (*.pcr)"},
      {"Data files|*.dat; *.xys|", "Data files ({*.dat,*.xys})"},
      {"A|*.a|B (old)|*.b|", "A (*.a)\tB (*.b)"},
      {"(*.x)|*.x|", "Files (*.x)"},
      {"Empty|  |", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::Chooser_Filter(c.filter), c.chooser) << c.filter;
}

// The numbers at the ticks, worked by hand: plain decimals, as many as the
// step between the ticks needs, never an exponent.
TEST(WindowPlot, TickNumbers) {
  const struct {
    double value, step;
    const char* text;
  } cases[] = {{1.0e7, 5.0e6, "10000000"}, {2.5e7, 5.0e6, "25000000"}, {40.0, 20.0, "40"},
               {-200.0, 200.0, "-200"},    {0.5, 0.5, "0.5"},         {0.25, 0.05, "0.25"},
               {-0.0, 0.2, "0.0"},         {1.0e-6, 2.0e-7, "0.0000010"}, {3.0, 1.0, "3"}};
  for (const auto& c : cases) EXPECT_EQ(plat::win::Tick_Text(c.value, c.step), c.text) << c.value;
}
