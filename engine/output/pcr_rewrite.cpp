// The PCR file written back through a file beside its target: the writer
// fills the new file, which takes the target's name only when it is
// complete and on disk, so that a failed or interrupted write leaves the
// target as it was.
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
namespace pcr = engine::pcr;

namespace {

constexpr int PCR_UNIT = 1;
constexpr int LISTING_UNIT = 7;

// The new file while it is written and its unit; the file is removed at the
// end of the program when a stop ends it before the file took its place.
std::string pending_file;
int pending_unit = 0;

void Remove_Pending() {
  if (pending_file.empty()) return;
  if (io::connected_name(pending_unit) == pending_file) io::close(pending_unit);
  std::error_code ec;
  fs::remove(pending_file, ec);
  pending_file.clear();
}

// Removes the new file unless it was put in place (also when a stop
// unwinds the call).
struct Pending_Guard {
  Pending_Guard(const std::string& name, int unit) {
    static const bool registered = std::atexit(Remove_Pending) == 0;
    (void)registered;
    pending_file = name;
    pending_unit = unit;
  }
  ~Pending_Guard() { Remove_Pending(); }
  void commit() { pending_file.clear(); }
};

// A warning on the message channel and on the listing.
void Warn(const std::string& text) {
  st::Write_Line(text);
  if (io::is_connected(LISTING_UNIT)) io::write_record(LISTING_UNIT, " => " + text);
}

}  // namespace

Sibling_Write Write_Through_Sibling(int unit, const std::string& target,
                                    const std::string& unreadable_target, void (*writer)()) {
  const fs::path path(target);
  const std::string temporary =
      (path.parent_path() / (path.filename().string() + "." + std::to_string(plat::os::process_id()) + ".tmp"))
          .string();

  io::close(unit);
  if (io::open(unit, {temporary, io::Status::Replace, io::Action::Write}) != 0) {
    Warn("WARNING! The file " + temporary + " could not be opened: " + target + " keeps its contents");
    return Sibling_Write::Open_Failed;
  }
  Pending_Guard guard(temporary, unit);
  pcr::Writer_Outcome = pcr::Write_Outcome::Complete;
  writer();

  const pcr::Write_Outcome outcome = pcr::Writer_Outcome;
  bool complete = outcome != pcr::Write_Outcome::Failed && io::connected_name(unit) == temporary &&
                  io::flush(unit) == 0;
  if (io::is_connected(unit) && io::close(unit) != 0) complete = false;
  if (complete) complete = plat::os::sync_file(temporary);
  const std::string& destination =
      outcome == pcr::Write_Outcome::Unreadable_Field ? unreadable_target : target;
  if (complete) {
    std::error_code ec;
    fs::rename(temporary, destination, ec);
    complete = !ec;
  }
  if (!complete) {
    Warn("WARNING! The file could not be rewritten and keeps its contents: " + target);
    return Sibling_Write::Write_Failed;
  }
  guard.commit();
  if (outcome == pcr::Write_Outcome::Unreadable_Field) {
    Warn("WARNING! Line " + std::to_string(pcr::Writer_Unreadable_Line) +
         " of the new PCR file holds a value that cannot be read back:");
    Warn(std::string(plat::trimmed(pcr::Writer_Unreadable_Text)));
    if (destination == target)
      Warn("WARNING! The file is written as it is: " + destination);
    else
      Warn("WARNING! The file is written to " + destination + ", " + target + " keeps its contents");
  }
  return Sibling_Write::Replaced;
}

void Rewrite_Pcr_File(void (*writer)()) {
  std::string target = io::connected_name(PCR_UNIT);
  if (target.empty()) target = std::string(plat::trimmed(st::Job_Code)) + ".pcr";
  Write_Through_Sibling(PCR_UNIT, target, std::string(plat::trimmed(st::Job_Code)) + ".new", writer);
}

}  // namespace engine::output
