// The parts of the window kit that need no display: the message queue, the
// unit mappings and the answer script.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/window/window_kit.h"

namespace plat::win {

// ---- Message queue -------------------------------------------------------------

// Whether a message passes is decided when it is taken: a press, a drag
// and a release read from the display in one go (as while a job runs) give
// the release to the press that switched it on.
void Message_Queue::Post(const Message& m) { queue_.push_back(m); }

std::optional<Message> Message_Queue::Take() {
  while (!queue_.empty()) {
    Message m = queue_.front();
    queue_.pop_front();
    if (Enabled(m.type)) return m;
  }
  return std::nullopt;
}

void Message_Queue::Enable(Message_Type type, bool on) {
  if (type == Message_Type::Mouse_Move) move_on_ = on;
  if (type == Message_Type::Mouse_Up) up_on_ = on;
}

bool Message_Queue::Enabled(Message_Type type) const {
  if (type == Message_Type::Mouse_Move) return move_on_;
  if (type == Message_Type::Mouse_Up) return up_on_;
  return true;
}

// ---- Units -----------------------------------------------------------------------

namespace {
// Position of v within [a, b] as a fraction; 0 for an empty range.
double fraction(double v, double a, double b) { return b != a ? (v - a) / (b - a) : 0.0; }
}  // namespace

void Plot_Units::Graphics_To_Pixel(double gx, double gy, double& px, double& py) const {
  const double fx = area.x1 + fraction(gx, units.x1, units.x2) * (area.x2 - area.x1);
  const double fy = area.y1 + fraction(gy, units.y1, units.y2) * (area.y2 - area.y1);
  px = fx * width;
  py = (1.0 - fy) * height;
}

void Plot_Units::Pixel_To_Graphics(double px, double py, double& gx, double& gy) const {
  const double fx = width > 0 ? px / width : 0.0;
  const double fy = height > 0 ? 1.0 - py / height : 0.0;
  gx = units.x1 + fraction(fx, area.x1, area.x2) * (units.x2 - units.x1);
  gy = units.y1 + fraction(fy, area.y1, area.y2) * (units.y2 - units.y1);
}

void Plot_Units::Data_To_Graphics(double dx, double dy, double& gx, double& gy) const {
  gx = frame.x1 + fraction(dx, data.x1, data.x2) * (frame.x2 - frame.x1);
  gy = frame.y1 + fraction(dy, data.y1, data.y2) * (frame.y2 - frame.y1);
}

void Plot_Units::Graphics_To_Data(double gx, double gy, double& dx, double& dy) const {
  dx = data.x1 + fraction(gx, frame.x1, frame.x2) * (data.x2 - data.x1);
  dy = data.y1 + fraction(gy, frame.y1, frame.y2) * (data.y2 - data.y1);
}

// ---- Answer script ---------------------------------------------------------------

namespace script {
namespace {

struct Script_State {
  bool loaded = false;
  bool active = false;
  std::deque<std::string> lines;
};

Script_State& state() {
  static Script_State s;
  if (!s.loaded) {
    s.loaded = true;
    const char* name = std::getenv("DALVERIN_WIN_ANSWERS");
    if (name != nullptr && *name != '\0') {
      s.active = true;
      std::ifstream in(name);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        s.lines.push_back(line);
      }
    }
  }
  return s;
}

}  // namespace

bool Active() { return state().active; }

std::optional<std::string> Next_Answer() {
  Script_State& s = state();
  if (!s.active || s.lines.empty()) return std::nullopt;
  std::string line = s.lines.front();
  s.lines.pop_front();
  return line;
}

void Echo(std::string_view kind, std::string_view text) {
  if (!Active()) return;
  std::string line(kind);
  line += ": ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Reset() { state() = Script_State{}; }

}  // namespace script

std::vector<std::string> Answer_Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        word.append(line.substr(i + 1, end - i - 1));
        i = close == std::string_view::npos ? line.size() : close + 1;
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace plat::win
