// The PCR file written back over itself through a file beside it: the
// writer fills the new file, which takes the PCR file's name only when it
// is complete and on disk, so that a failed or interrupted write leaves the
// PCR file as it was read.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/output/final_results.h"
#include "engine/pcr/pcr_writer.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace fs = std::filesystem;

namespace {

constexpr int PCR_UNIT = 1;

// The new file while it is written; removed at the end of the program when
// a stop ends it before the file took the PCR file's place.
std::string pending_file;

void Remove_Pending() {
  if (pending_file.empty()) return;
  if (io::connected_name(PCR_UNIT) == pending_file) io::close(PCR_UNIT);
  std::error_code ec;
  fs::remove(pending_file, ec);
  pending_file.clear();
}

// Removes the new file unless it was put in place (also when a stop
// unwinds the call).
struct Pending_Guard {
  Pending_Guard(const std::string& name) {
    static const bool registered = std::atexit(Remove_Pending) == 0;
    (void)registered;
    pending_file = name;
  }
  ~Pending_Guard() { Remove_Pending(); }
  void commit() { pending_file.clear(); }
};

}  // namespace

void Rewrite_Pcr_File(void (*writer)()) {
  std::string target = io::connected_name(PCR_UNIT);
  if (target.empty()) target = std::string(plat::trimmed(st::Job_Code)) + ".pcr";
  const fs::path path(target);
  const std::string temporary =
      (path.parent_path() / (path.filename().string() + "." + std::to_string(plat::os::process_id()) + ".tmp"))
          .string();

  io::close(PCR_UNIT);
  if (io::open(PCR_UNIT, {temporary, io::Status::Replace, io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + temporary + " Unit: 1", 1);
    return;
  }
  Pending_Guard guard(temporary);
  engine::pcr::Writer_Error_Flag = false;
  writer();

  bool complete = !engine::pcr::Writer_Error_Flag && io::connected_name(PCR_UNIT) == temporary &&
                  io::flush(PCR_UNIT) == 0;
  if (io::is_connected(PCR_UNIT) && io::close(PCR_UNIT) != 0) complete = false;
  if (complete) complete = plat::os::sync_file(temporary);
  if (complete) {
    std::error_code ec;
    fs::rename(temporary, target, ec);
    complete = !ec;
  }
  if (!complete) {
    st::Write_Line(" => The PCR file could not be rewritten and keeps its contents: " + target);
    return;
  }
  guard.commit();
}

}  // namespace engine::output
