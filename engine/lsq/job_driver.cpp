#include "engine/lsq/job_driver.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/lsq/normal_equations.h"
#include "engine/lsq/refinement_cycles.h"
#include "engine/output/final_results.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/prepare_driver.h"
#include "engine/profile/extinction.h"
#include "engine/search/global_search.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"
#include "platform/threads.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::lsq {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;
namespace qs = quarzel::strings;

// The helpers of this file, apart from those of the sources compiled with it.
namespace job_driver {
namespace {

constexpr int PCR = 1;
constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int PHASE_SLOTS = 16;

constexpr const char* BANNER[] = {
    "        **********************************************************",
    "        ** PROGRAM Dalverin.2k (Version 6.20 - Jan2018-OVN TKW) **",
    "        **********************************************************",
    "                       M U L T I -- P A T T E R N                 ",
    "            Rietveld, Profile Matching & Integrated Intensity     ",
    "                 Refinement of X-ray and/or Neutron Data",
};

void Both(const std::string& line) {
  fio::write(LISTING, "(A)", {line});
  fio::write(SUMMARY, "(A)", {line});
}

void Stop_On_Open_Error() {
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
}

// "head" followed by the date as dd/mm/yyyy, "  Time => " and the time as
// hh:mm:ss.sss, from the texts of Date_Time_Text.
std::string Stamp_Line(std::string_view head, const std::string& date, const std::string& time) {
  std::string d = date, t = time;
  d.resize(10, ' ');
  t.resize(10, ' ');
  return std::string(head) + d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4) + "  Time => " +
         t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 6);
}

// The reason goes to the listing and the summary as well as to the screen:
// the files of a stopped job say why it stopped.
void Error_Stop(std::string_view heading) {
  auto say = [](std::string_view line) {
    st::Write_Reason_Line(line);
    Both(st::Message_Record(line));
  };
  say(heading);
  for (int i = 1; i <= std::min(qs::Input_Error_Lines.Count, qs::Input_Error_Lines_Type::MAX_LINES); ++i)
    say(qs::Input_Error_Lines.Line(i));
  st::Stop_Warning(" Program interrupted", 1);
}

}  // namespace
}  // namespace job_driver

namespace detail {
void Dispatch_Job(int& cycle_status) {
  switch (std::abs(st::Cry)) {
    case 3:
      engine::search::Simulated_Annealing(1, st::Nre);
      break;
    case 2:
      engine::search::Monte_Carlo_Search(1);
      break;
    default:
      Refinement_Cycles(cycle_status, st::N_Refined);
      break;
  }
}
}  // namespace detail

int Run_Job(int input_mode, std::optional<int> plot_request) {
  plat::os::keep_freed_memory();
  plat::threads::forget_most_used();
  // Nothing of an earlier job's covariance is kept.
  Forget_Covariance();
  st::Cpu_Time_Report(1);
  st::Open_Job_File(input_mode == 1 ? -1 : 1, 0, 0);
  job_driver::Stop_On_Open_Error();
  st::Open_Job_File(2, 0, 0);
  job_driver::Stop_On_Open_Error();

  for (int unit : {job_driver::LISTING, job_driver::SUMMARY}) {
    for (int k = 0; k < 2; ++k) fio::write(unit, "(A)", {""});
    for (const char* line : job_driver::BANNER) fio::write(unit, "(A)", {line});
    for (int k = 0; k < 2; ++k) fio::write(unit, "(A)", {""});
  }
  std::string date, time;
  st::Date_Time_Text(date, time);
  for (int unit : {job_driver::LISTING, job_driver::SUMMARY}) {
    fio::write(unit, "(A)", {st::Date_Time_Line});
    fio::write(unit, "(A)", {""});
  }
  st::Write_Line(" ");
  st::Write_Line(job_driver::Stamp_Line(" => START Date:", date, time));
  job_driver::Both(" => PCR file code: " + std::string(plat::trimmed(st::Job_Code)));
  st::Write_Line(" => Reading control file *.PCR ...");

  int cycle_status = 0;
  engine::pcr::Read_PCR_File(plot_request);
  job_driver::Stop_On_Open_Error();
  if (qs::Input_Error_Code != 0) job_driver::Error_Stop(" Error reading the PCR file:");
  if (st::N_Patterns > 1) st::Open_Job_File(1000, 0, 0);

  engine::prepare::Prepare_Run();
  job_driver::Stop_On_Open_Error();
  if (qs::Input_Error_Code > 0) job_driver::Error_Stop(" Error during treating the content of the PCR file:");

  detail::Dispatch_Job(cycle_status);
  if (cycle_status == LAST_GOOD_CYCLE_KEPT) {
    // The run stopped on a singular matrix or a divergence, but a solved
    // cycle is kept: the final output of its results, the PCR file written
    // aside so that the user's file stays as it was.
    if (st::Pcr != 0) st::Pcr = 2;
    engine::output::Write_Final_Results(job_driver::PHASE_SLOTS);
  } else if (cycle_status == 0) {
    engine::output::Write_Final_Results(job_driver::PHASE_SLOTS);
  } else {
    io::close(job_driver::PCR);  // the final output is skipped: the next job can open the PCR file
  }

  if (engine::profile::Extinction_Warning_Flag) st::Write_Line(engine::profile::Extinction_Warning_Line);
  st::Cpu_Time_Report(2);
  st::Date_Time_Text(date, time);
  for (int unit : {job_driver::LISTING, job_driver::SUMMARY}) {
    fio::write(unit, "(A)", {""});
    fio::write(unit, "(A)", {" => Run finished at: " + st::Date_Time_Line});
  }
  st::Write_Line(" ");
  st::Write_Line(job_driver::Stamp_Line(" => END   Date:", date, time));
  io::close(job_driver::LISTING);
  io::close(job_driver::SUMMARY);
  return cycle_status == 0 ? 0 : JOB_FAILED;
}

}  // namespace engine::lsq
