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

  int line_no = 0;
  std::string rec;
  // The error naming the line; after a read that refused a field, the field
  // with its column and text.
  auto bad = [&](std::string_view what, int status = 0, int column_offset = 0) {
    const std::string head = " Error reading the profile intensity file: " + name;
    const std::string where = " => " + std::string(what) + " at line: " + plat::fio::format("(i6)", {line_no});
    if (st::Field_Refused(status)) {
      plat::fio::Refused_Field field = plat::fio::last_refused_field();
      field.column += column_offset;
      Set_Error({head, where, plat::fio::refused_field_line(field, name, line_no)});
    } else if (line_no > 0 && !rec.empty()) {
      Set_Error({head, where, " => The line: " + std::string(plat::trimmed(rec))});
    } else {
      Set_Error({head, where});
    }
  };
  auto next = [&] {
    ++line_no;
    if (io::read_record(unit, rec) == 0) return true;
    rec.clear();
    return false;
  };

  int npoi = 0, neff = 0;
  if (!next() || !next()) {
    bad("the number of points and reflections cannot be read");
    return;
  }
  if (const int status = plat::fio::read_list_text(rec, {&npoi, &neff}); status != 0) {
    bad("the number of points and reflections cannot be read", status);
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
    bad("end of file in the headings");
    return;
  }
  st::Spr_Sum_Yobs = 0.0f;
  float sigma_sum = 0.0f;
  for (int i = 1; i <= npoi; ++i) {
    auto& pt = st::Spr_Points[static_cast<std::size_t>(i - 1)];
    int n = 0, k = 0, r1 = 0, r2 = 0;
    if (!next()) {
      bad("end of file in the points (" + std::to_string(i - 1) + " of " + std::to_string(npoi) + " read)");
      return;
    }
    if (const int status = plat::fio::read_list_text(
            rec, {&n, &k, &r1, &r2, &pt.Yobs, &pt.Sigma2, &pt.Ycal, &pt.Backg, &pt.X});
        status != 0) {
      bad("unreadable point line", status);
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
        bad("end of file in the contributions");
        return;
      }
      // The contributions stand in fixed columns: a tab before the last
      // of them would shift those after it.
      if (const std::size_t tab = rec.find('\t'); tab != std::string::npos && tab + 1 < plat::len_trim(rec)) {
        bad("a tab in the fixed columns of the contributions (column " + std::to_string(tab + 1) + ")");
        return;
      }
      for (int c = 0; c < count; ++c) {
        const std::string_view field = plat::cols(rec, 25 + 12 * c, 36 + 12 * c);
        float v = 0.0f;
        const int status = plat::is_blank(field) ? 0 : plat::fio::read_text(field, "(f12.0)", {&v});
        if (status != 0) {
          bad("unreadable contribution", status, 24 + 12 * c);
          return;
        }
        pt.Contributions[static_cast<std::size_t>(first + c)] = v;
      }
    }
  }
  st::Spr_Mean_Sigma2 = sigma_sum / static_cast<float>(npoi);
}

}  // namespace engine::pcr
