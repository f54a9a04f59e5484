// The stop or finish request, asked by the cycle loop after every cycle:
// the close box pressed during the job ends the cycles with the final
// calculations; when the first pattern's Ls2 is -4 the request file is
// read too: "DALVERIN FINISH REQUIRED" ends the cycles likewise,
// "DALVERIN STOP REQUIRED" stops the job.  The program never writes the
// file; it removes one left from before a run (Remove_Stale_Request).
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "frontends/windowed/windowed.h"
#include "frontends/windowed/window_main.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace windowed {

std::string Request_File_Path() {
  const std::string dir(plat::trimmed(plat::os::getenv("DALVERIN").value_or("")));
  if (plat::is_blank(dir)) return "dalverin.tmp";
  return dir + Path_Separator + "dalverin.tmp";
}

}  // namespace windowed

namespace engine::adapter {

void Check_Stop_Request(int& cycle) {
  namespace io = plat::io;
  namespace st = engine::state;
  constexpr int REQUEST_UNIT = 66;
  windowed::Serve_During_Job();
  if (windowed::Finish_Requested()) {
    cycle = st::NCY + 1;
    return;
  }
  if (st::Ls2(1) != -4) return;
  const std::string path = windowed::Request_File_Path();
  if (!io::file_exists(path) || io::dir_exists(path) || windowed::Stale_Request(path)) return;
  // A file that cannot be read is no request.
  if (io::open(REQUEST_UNIT, {.file = path, .status = io::Status::Old, .action = io::Action::Read}) != 0)
    return;
  std::string line;
  const int status = io::read_record(REQUEST_UNIT, line);
  io::close(REQUEST_UNIT);
  if (status != 0) return;
  if (line.size() > 256) line.resize(256);
  const std::string request(plat::stripped(line));
  if (request.empty()) return;
  // The text pane says why the run ends, also while the lines of a
  // sequential run go to its log.
  if (request == "DALVERIN FINISH REQUIRED") {
    windowed::Append_Pane_Line(" => Finish requested in " + path + " at cycle " + std::to_string(cycle));
    cycle = st::NCY + 1;
  } else if (request == "DALVERIN STOP REQUIRED") {
    windowed::Append_Pane_Line(" => DALVERIN INTERRUPTED: stop requested in " + path + " at cycle " +
                               std::to_string(cycle));
    // A stop request ends the program, not only the job: the window closes
    // once the box is answered.
    windowed::Ask_Close();
    st::Stop_Warning("DALVERIN INTERRUPTED", 1);
  }
}

}  // namespace engine::adapter
