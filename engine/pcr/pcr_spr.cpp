// The profile-points file (".spr") of the simulated-annealing search.
#include <string>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::pcr {

namespace st = engine::state;
namespace io = plat::io;
using namespace detail;

namespace {

constexpr int CONTRIB_PER_LINE = 8;

// MaxREFLX - n + 1, with MaxREFLX - n taken as 0 when negative.
int Reversed(int n) { return std::max(st::MaxREFLX - n, 0) + 1; }

}  // namespace

void Read_Spr_File(int ip) {
  std::string name(plat::trimmed(st::Spr_File_Name(ip)));
  if (plat::index_of(name, ".") == 0) name += ".spr";
  int unit = 0;
  quarzel::strings::Free_Logical_Unit(unit);
  if (unit < 0 || io::open(unit, {.file = name, .status = io::Status::Old, .action = io::Action::Read,
                                  .position = io::Position::Rewind}) != 0) {
    Set_Error({" Error reading the profile intensity file: " + name});
    return;
  }
  struct Closer {
    int u;
    ~Closer() { io::close(u); }
  } closer{unit};

  int line_no = 0;     // the line read last
  bool ended = false;  // the read after it met the end of the file
  std::string rec;
  // The error, in one line naming the file, the line and its text (quoted:
  // the text, when not the line's), then what is wrong, so that a line cut
  // to the length of the error lines keeps the place; after a read that
  // refused a field, the field with its column (offset: the column of the
  // line before the text read).
  auto bad = [&](std::string_view what, int status = 0, int offset = 0, int column = 0,
                 std::string_view quoted = {}) {
    const std::string text(plat::stripped(quoted.empty() ? std::string_view(rec) : quoted));
    if (st::Field_Refused(status))
      Set_Error({st::Refused_Field_Text(status, "the profile intensity file",
                                        " Unreadable " + std::string(what) + " in the profile intensity file",
                                        {name, line_no, offset})});
    else if (ended && line_no == 0)
      Set_Error({" The profile intensity file " + name + " is empty (no line 1)"});
    else if (ended)
      Set_Error({" The profile intensity file " + name + " ends after line " + std::to_string(line_no) + ": '" +
                 text + "', before " + std::string(what)});
    else
      Set_Error({" Error in the profile intensity file " + st::Place_Text(name, line_no, column) + ": '" + text +
                 "': " + (status != 0 ? "the " + std::string(what) + " does not read" : std::string(what))});
  };
  auto next = [&] {
    std::string record;
    if (io::read_record(unit, record) != 0) {
      ended = true;
      return false;
    }
    ++line_no;
    rec = record;
    return true;
  };

  int npoi = 0, neff = 0;
  if (!next() || !next()) {
    bad("the number of points and reflections");
    return;
  }
  if (const int status = plat::fio::read_list_text(rec, {&npoi, &neff}); status != 0) {
    bad("number of points and reflections", status);
    return;
  }
  if (npoi <= 0) {
    bad("the file holds no point");
    return;
  }
  if (st::Num_Ref == 0) st::Num_Ref = neff;
  st::Spr_N_Points = npoi;
  st::Spr_Points.assign(static_cast<std::size_t>(npoi), st::Spr_Point_Type{});
  if (!next() || !next()) {
    bad("the headings");
    return;
  }
  st::Spr_Sum_Yobs = 0.0f;
  float sigma_sum = 0.0f;
  for (int i = 1; i <= npoi; ++i) {
    auto& pt = st::Spr_Points[static_cast<std::size_t>(i - 1)];
    int n = 0, k = 0, r1 = 0, r2 = 0;
    if (!next()) {
      bad("the points (" + std::to_string(i - 1) + " of " + std::to_string(npoi) + " read)");
      return;
    }
    if (const int status = plat::fio::read_list_text(
            rec, {&n, &k, &r1, &r2, &pt.Yobs, &pt.Sigma2, &pt.Ycal, &pt.Backg, &pt.X});
        status != 0) {
      bad("point line", status);
      return;
    }
    sigma_sum += pt.Sigma2;
    pt.N_Contrib = r2 - r1 + 1;
    pt.Last_Rev = Reversed(r2);
    pt.First_Rev = Reversed(r1);
    pt.Contributions.assign(static_cast<std::size_t>(std::max(pt.N_Contrib, 0)), 0.0f);
    if (r2 > st::Num_Ref) {
      st::Spr_N_Points = i - 1;
      break;
    }
    st::Spr_Sum_Yobs += pt.Yobs;
    for (int first = 0; first < pt.N_Contrib; first += CONTRIB_PER_LINE) {
      const int count = std::min(CONTRIB_PER_LINE, pt.N_Contrib - first);
      if (!next()) {
        bad("the contributions");
        return;
      }
      // The contributions stand in fixed columns: a tab before the last
      // of them would shift those after it.
      if (const std::size_t tab = rec.find('\t'); tab != std::string::npos && tab + 1 < plat::len_trim(rec)) {
        // Quoted: the tab and the value after it.
        const std::size_t value = std::min(rec.find_first_not_of(" \t", tab), rec.size());
        bad("a tab in fixed columns", 0, 0, static_cast<int>(tab) + 1,
            std::string_view(rec).substr(tab, std::min(rec.find(' ', value), rec.size()) - tab));
        return;
      }
      for (int c = 0; c < count; ++c) {
        const std::string_view field = plat::cols(rec, 25 + 12 * c, 36 + 12 * c);
        float v = 0.0f;
        const int status = plat::is_blank(field) ? 0 : plat::fio::read_text(field, "(f12.0)", {&v});
        if (status != 0) {
          bad("contribution", status, 24 + 12 * c);
          return;
        }
        pt.Contributions[static_cast<std::size_t>(first + c)] = v;
      }
    }
  }
  st::Spr_Mean_Sigma2 = sigma_sum / static_cast<float>(npoi);
}

}  // namespace engine::pcr
