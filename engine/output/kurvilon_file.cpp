/*
 * Writes a complete ".kgf" text file in one call: a head with legends, axis limits and fixed plot
 * settings, then one block of settings and points per curve, then an end line. All curves share
 * the abscissae in x, whose length sets the number of rows in each block. The unit is opened and
 * closed here, so it must be free on entry.
 */
#include "engine/output/kurvilon_file.h"

#include <string_view>

#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

void Write_Kgf_File(int unit, const std::string& name, const Kgf_Head& head, std::span<const float> x,
                    const std::vector<Kgf_Curve>& curves) {
  // Status Replace overwrites an existing file of that name. On failure the name is stored before
  // the message is built, and the return keeps the code from writing to a unit that is not open.
  if (io::open(unit, {.file = name, .status = io::Status::Replace, .action = io::Action::Write}) != 0) {
    plat::assign(st::Open_File_Name, name);
    st::Open_Error_Message(unit);
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  auto line = [unit](std::string_view t) { io::write_record(unit, t); };
  std::string date, time;
  st::Date_Time_Text(date, time);
  line("");
  line("# .KGF (Kurvilon Graphics file) created by Dalverin:");
  line("# " + date.substr(6, 2) + "-" + date.substr(4, 2) + "-" + date.substr(0, 4) + "  at " + time.substr(0, 2) +
       ":" + time.substr(2, 2) + ":" + time.substr(4, 2));
  line("#");
  line("# X SPACE:           1  0");
  // Legend lines go out unchanged, so the caller supplies them whole, with their leading "#" and
  // label.
  for (const std::string& l : head.legend_lines) line(l);
  line(head.x_legend);
  line("# Y LEGEND TEXT   : Dif-Intensity (a.u.)");
  // The pair of limits is written twice in the record, here and for y.
  fio::write(unit, "(A,4F14.6,2I4)", {"# XMIN XMAX: ", head.xmin, head.xmax, head.xmin, head.xmax, 1, 1});
  fio::write(unit, "(A,4F14.6,2I4)", {"# YMIN YMAX: ", head.ymin, head.ymax, head.ymin, head.ymax, 1, 1});
  line("# X AND Y GRADUATIONS:   6  8  5  5");
  line("# WRITE TEXT (X grad., Y grad. , Yneg. grad. , file_name):   1  1  1  1");
  line("# GRID (X and Y):            0  0");
  line("# FRAME FEATURES:           0.70    3    3    1    4    3");
  line("# DRAW ERROR BARRS       :  N");
  line("# MAIN TITLE COLOR       :  RGB(  0,  0,  0)");
  line("# X LEGEND COLOR         :  RGB(  0,  0,  0)");
  line("# Y LEGEND COLOR         :  RGB(  0,  0,  0)");
  line("# X GRADUATIONS COLOR    :  RGB(  0,  0,  0)");
  line("# Y GRADUATIONS COLOR    :  RGB(  0,  0,  0)");
  line("# BACKGROUND SCREEN COLOR:  RGB(240,202,166)");
  line("# BACKGROUND TEXT COLOR  :  RGB(255,  0,  0)");
  line("# BACKGROUND PLOT COLOR  :  RGB(255,255,255)");
  line("# PLOT FRAME COLOR       :  RGB(  0,  0,  0)");
  // Taken from the vector, so the announced count agrees with the blocks that follow.
  line("# NUMBER OF PATTERNS:" + std::string(12, ' ') + std::to_string(curves.size()) + std::string(10, ' '));
  const std::string separator = "#" + std::string(128, '-');
  const int n = static_cast<int>(x.size());
  for (const Kgf_Curve& c : curves) {
    line(separator);
    fio::write(unit, "(A,I6)", {"# >>>>>>>> PATTERN #: ", c.number});
    line("#        FILE NAME  : " + c.file_text);
    line("#            TITLE  : " + c.title);
    fio::write(unit, "(A,I10)", {"#  NUMBER OF POINTS : ", n});
    line("#            MARKER : 4");
    // These three lines are also copied as they are, with no label added.
    line(c.size_line);
    line(c.colour_line);
    line(c.style_line);
    line("#         PEN WIDTH : 1");
    line("#        DATA: X Y  ");
    for (int j = 0; j < n; ++j) {
      // A curve shorter than x is filled up with zeros, and values beyond the length of x are
      // ignored. With 5 abscissae and 3 values, points 4 and 5 get 0, so the rows match the number
      // of points written above.
      const float y = static_cast<std::size_t>(j) < c.y.size() ? c.y[static_cast<std::size_t>(j)] : 0.0f;
      // F10.6 has room for three digits before the point, so x fits up to 999.999999.
      fio::write(unit, "(F10.6,F14.6)", {x[static_cast<std::size_t>(j)], y});
    }
  }
  line("# END OF FILE ");
  io::close(unit);
}

}  // namespace engine::output
