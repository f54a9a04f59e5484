// The sample temperature from the temperature file and the work space of
// the Fourier filtering of the background.
#include <cstdlib>
#include <string>

#include "engine/prepare/prepare_pattern.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "platform/fio.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

bool Temperature_File_Flag = false;
std::string Temperature_File_Name;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_pattern_temperature {
namespace {

constexpr int LISTING = 7;

void Out(std::string_view line) { io::write_record(LISTING, line); }

// The first number after "TSAMP" in the first line holding the key and
// "TSAMP"; false when there is none (lines: the lines of the file read).
bool Find_Temperature(const std::string& name, const std::string& key, float& value, long& lines,
                      std::string& last) {
  const int u = TEMPERATURE_CHANNEL;
  if (io::open(u, {.file = name, .status = io::Status::Old, .action = io::Action::Read,
                   .position = io::Position::Rewind}) != 0)
    return false;
  bool ok = false;
  std::string line;
  while (io::read_record(u, line) == 0) {
    if (line.size() > 132) line.resize(132);
    if (line.find(key) == std::string::npos) continue;
    const auto at = line.find("TSAMP");
    if (at == std::string::npos) continue;
    const int status = fio::read_list_text(std::string_view(line).substr(at + 5), {&value});
    // A temperature that is not a number stops the run (NaN, Inf, a word).
    if (st::Field_Refused(status))
      st::Refusal_Stop(u, status, "the temperature file", " Unreadable value in the temperature file", {0, line, -1});
    ok = status == 0;
    break;
  }
  lines = io::record_number(u);
  last = std::string(plat::stripped(io::last_record(u)));
  io::close(u);
  return ok;
}

}  // namespace
}  // namespace prepare_pattern_temperature

void Read_Sample_Temperature(int p) {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  const std::string name(plat::trimmed(Temperature_File_Name));
  prepare_pattern_temperature::Out(" => Trying to read temperature in the external file: " + name);
  const std::string key =
      std::string(plat::trimmed(st::Data_File_Code(p))) + std::string(plat::trimmed(st::Data_File_Ext(p)));
  float value = 0.0f;
  long lines = 0;
  std::string last;
  if (prepare_pattern_temperature::Find_Temperature(name, key, value, lines, last)) {
    st::Tsample(p) = value;
    prepare_pattern_temperature::Out(fio::format("(a,i3,a,f8.2)", {" => The temperature of pattern ", p, " is ", value}));
  } else {
    prepare_pattern_temperature::Out(fio::format("(a,i3,a,a)", {" => Unable to read the temperature of pattern ", p, ":  ", name}));
    // Said on the screen too, with where the file ends.
    st::Write_Line(" => WARNING! No temperature of " + key + " (a line with it and TSAMP) in the temperature file " +
                   name +
                   (lines > 0 ? " (it ends after line " + std::to_string(lines) + ": '" + last + "')"
                              : " (it is empty, no line 1)") +
                   fio::format("(a,i3,a,f0.2)", {": the temperature of pattern ", p, " stays ", st::Tsample(p)}));
  }
}

int Fourier_Work_Space(int p) {
  const int n = st::N_Points(p);
  const long limit = 2L * (static_cast<long>(n) + plat::nint(st::Fourier_Window(p)));
  long m = 2;
  while (m < limit) m *= 2;
  if (m > st::MaxPOINT) {
    st::Write_Line_Value(" Too many data points for Fourier filtering, NPTS= ", n, 0.0f, 1);
    st::Write_Line_Value("                                          FWINDOW= ", 0, st::Fourier_Window(p), 2);
    st::Write_Line_Value(" Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)= ", static_cast<int>(m), 0.0f, 1);
    st::Write_Line_Value(" M(2^k) should be less than ", st::MaxPOINT, 0.0f, 1);
    st::Stop_Warning(" You should diminish your maximum 2Theta/TOF/En ! ", 1);
    std::abort();  // Stop_Warning with its flag set does not return
  }
  return static_cast<int>(m);
}

}  // namespace engine::prepare
