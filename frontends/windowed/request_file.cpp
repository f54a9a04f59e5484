// The stop or finish request file, read once per cycle by the cycle loop
// when the first pattern's Ls2 is -4: "DALVERIN FINISH REQUIRED" ends the
// cycles with the final calculations, "DALVERIN STOP REQUIRED" stops the
// job.  The program never writes or removes the file.
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/messages.h"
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
  constexpr int REQUEST_UNIT = 66;
  const std::string path = windowed::Request_File_Path();
  if (!io::file_exists(path) || io::dir_exists(path)) return;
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
  if (request == "DALVERIN FINISH REQUIRED") {
    cycle = engine::state::NCY + 1;
  } else if (request == "DALVERIN STOP REQUIRED") {
    engine::state::Stop_Warning("DALVERIN INTERRUPTED", 1);
  }
}

}  // namespace engine::adapter
