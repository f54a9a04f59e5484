// A stand-in for the job driver in the console program's tests.  It opens the
// PCR file as the driver does (a missing file ends the program with the
// open-error text), asks for the data file when the job has none, writes one
// message line that names what it was given, and leaves a listing, a summary
// and result files whose contents name the data file of the run.  A data
// file that reads "diverge" makes the job end in error.
#include <string>

#include "engine/lsq/job_driver.h"
#include "engine/prepare/prepare_pattern.h"
#include "engine/state/fit_statistics.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::lsq {

namespace {
int g_runs = 0;
}

int Run_Job(int input_mode, std::optional<int> plot_request) {
  namespace st = engine::state;
  namespace io = plat::io;
  st::Open_Job_File(1, 0, 0);
  if (st::Open_Error_Flag) st::Stop_Warning(st::Open_Error_Text, 1);
  io::close(1);
  const std::string job(plat::trimmed(st::Job_Code));
  if (plat::is_blank(st::Data_File_Code(1))) {
    st::Write_Line("==> Give the name of data file (yy for yy.dat)  ");
    std::string answer = plat::blank(st::FILE_CODE_LENGTH);
    st::Prompt_Line(answer);
    plat::assign(st::Data_File_Code(1), plat::is_blank(answer) ? job : std::string(plat::trimmed(answer)));
  }
  const std::string data = std::string(plat::trimmed(st::Data_File_Code(1))) +
                           std::string(plat::trimmed(st::Data_File_Ext(1)));
  ++g_runs;
  st::Write_Line(" Job [" + job + "] data [" + data + "] mode " + std::to_string(input_mode) +
                 (plot_request ? " plot" : "") + " sequential " + std::to_string(st::Sequential_Run) +
                 " calc " + (st::Calc_File_Flag ? "T" : "F") + " temperature [" +
                 engine::prepare::Temperature_File_Name + "]");
  st::Open_Job_File(2, 0, 0);
  for (int unit : {7, 8}) {
    io::write_record(unit, " listing of " + data);
    io::close(unit);
  }
  st::N_Patterns = 1;
  st::Nph = 1;
  st::Pattern_Fit_Statistics(1).Chi2 = 1.25f * static_cast<float>(g_runs);
  for (const char* tail : {".prf", "1.hkl", "1.mic", "_strain_1.str", "_size_1.siz", "_1.dis"}) {
    io::open(40, {.file = job + tail, .status = io::Status::Replace, .action = io::Action::Write});
    io::write_record(40, "from " + data);
    io::close(40);
  }
  // A data file whose first line is "diverge" stands for a job whose cycles
  // end in error.
  std::string first;
  const std::string file = plat::is_blank(st::Data_File_Ext(1)) ? data + ".dat" : data;
  if (io::open(40, {.file = file, .status = io::Status::Old, .action = io::Action::Read}) == 0) {
    if (io::read_record(40, first) != 0) first.clear();
    io::close(40);
  }
  if (plat::trimmed(first) == "diverge") {
    st::Write_Line("WARNING: Abnormal end, final calculations and writing skipped");
    return JOB_FAILED;
  }
  return 0;
}

}  // namespace engine::lsq
