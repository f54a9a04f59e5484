// The background read from a file and the additional background profiles.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/prepare/prepare_background.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// Loads background values from text files into BK and mixes further profiles into them.
// Read_Background_File fills BK for one pattern directly. The additional profiles take two steps:
// Read_Background_Profiles sizes the shared table, reads the files into it and lists the
// coefficients, and Add_Background_Profiles later adds their weighted sum to BK. The table must
// therefore be filled before the sum is taken, and BK must already hold the base background.
plat::FArray<float, 3> Background_Profile_Table;

namespace {

constexpr int LISTING = 7;

void Out(std::string_view line) { io::write_record(LISTING, line); }

[[noreturn]] void Stop(std::string_view text) {
  st::Stop_Warning(text, 1);
  std::abort();  // Stop_Warning with its flag set does not return
}

// The first non-blank character of a line, or a blank.
char First_Character(const std::string& line) {
  // An empty or all-blank line yields a blank, so the caller can test for '!' without a separate
  // length check.
  const auto k = line.find_first_not_of(' ');
  return k == std::string::npos ? ' ' : line[k];
}

}  // namespace

void Read_Background_File(int p) {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  // Cleared first, so that a flag left set by an earlier open is not taken for a failure of this
  // one.
  st::Open_Error_Flag = false;
  st::Open_Job_File(12, p, 1);
  if (st::Open_Error_Flag) Stop(st::Open_Error_Text);
  const int u = BACKGROUND_CHANNEL;
  std::string title;
  if (const int status = io::read_record(u, title); status != 0)
    st::Refusal_Stop(u, status, "the background file", " End of file *.BAC ");
  // The Fourier-filtered background (Nba -2) is written back into the job's
  // file at the end of every run, with its own title: a run that reads it
  // starts from the last run's background, not from the file first given.
  if (st::Nba(p) == 2 && st::Nba_Sign(p) < 0 && title.find("Background of: ") != std::string::npos)
    st::Write_Line_Listed(fio::format(
        "(a,i3,a,a,a)", {" => Pattern", p, ": the background is read from ", plat::trimmed(io::connected_name(u)),
                         ", which the last run of this job wrote (Nba -2 writes its filtered background back):"
                         " this run starts where that one ended"}));
  const int n = st::N_Points(p);
  // With a constant step the file holds values alone, one for each of the N_Points; otherwise it
  // holds lines of a position and a value.
  if (st::Const_Step_Flag(p) == 1) {
    std::vector<fio::InItem> items;
    items.reserve(n);
    for (int i = 1; i <= n; ++i) items.emplace_back(&st::BK(i, p));
    if (n > 0) {
      const int status = fio::read_list(u, items);
      if (status != 0) st::Refusal_Stop(u, status, "the background file", " End of file *.BAC ");
    }
  } else {
    // Lines beyond the point arrays are not read.
    int i = 0, status = 0;
    std::string line, previous;
    // The count is tested before the read, so no further record is taken once the point arrays are
    // full. The bound is their capacity, not N_Points.
    while (i < st::MaxPOINT && (status = io::read_record(u, line)) == 0) {
      // A comment line leaves both i and previous as they are, so it makes no gap in the points.
      if (First_Character(line) == '!') continue;
      float x = 0.0f, value = 0.0f;
      status = fio::read_list_text(line, {&x, &value});
      st::Stop_If_Not_Finite(u, status, "the background file", line);
      // A point cut by the end of the file is no end of the table.
      if (status != 0 && st::Cut_Line(u, line, previous))
        st::Refusal_Stop(u, 0, "the background file", " The file ends inside a point of the background file", {});
      // A line that does not read as two numbers, and was not refused above, simply ends the
      // table: after three good lines i stays 3 and the file is closed normally.
      if (status != 0) break;
      // The position x is read but not used: values go to points by their order in the file, so
      // the file must list them in the order of the pattern's points.
      st::BK(++i, p) = value;
      previous = line;
    }
    // A table that ends before its first point gives no background.
    if (i == 0)
      st::Refusal_Stop(u, status == io::IOSTAT_END ? status : 0, "the background file",
                       " No background point in the file:");
  }
  io::close(u);
}

std::string Background_Profile_Name(int p, int k) {
  // A given name wins and gets the extension added, so it must come without one. Otherwise the
  // name is built from the data file code: code abc with k = 2 gives abc_2.bac.
  const std::string given(plat::trimmed(plat::adjustl(st::Add_Back_File(k, p))));
  if (!given.empty()) return given + ".bac";
  // Profile 10 has two digits.
  return std::string(plat::trimmed(st::Data_File_Code(p))) + "_" + std::to_string(k) + ".bac";
}

namespace {

// Takes the largest sizes over all pattern slots, not just the pattern being read. Patterns of
// 1000 and 2500 points with 3 and 1 profiles give 2500 x 3. The first call of a reading pass thus
// makes the table large enough for the later ones; growing it in between would clear the profiles
// already read.
void Make_Profile_Table() {
  int points = 0, profiles = 0;
  for (int q = 1; q <= st::MAX_PATTERNS; ++q) {
    points = std::max(points, st::N_Points(q));
    profiles = std::max(profiles, st::Add_Back_Count(q));
  }
  const int patterns = std::max(1, st::N_Patterns);
  if (Background_Profile_Table.size() > 0 && Background_Profile_Table.extent(1) >= points &&
      Background_Profile_Table.extent(2) >= profiles && Background_Profile_Table.extent(3) >= patterns)
    return;
  Background_Profile_Table = plat::FArray<float, 3>(std::max(1, points), std::max(1, profiles), patterns);
  Background_Profile_Table.fill(0.0f);
}

// Reads profile k of pattern p into its column of the table. For Ins 10 the file has six heading
// lines and then a position and a value on each line; for other formats it has one heading line
// and then a plain list of N_Points values.
void Read_One_Profile(int p, int k, const std::string& name) {
  const int u = BACKGROUND_PROFILE_CHANNEL;
  if (io::open(u, {.file = name, .status = io::Status::Old, .action = io::Action::Read,
                   .position = io::Position::Rewind}) != 0) {
    st::Write_Line(" Error opening the file: " + name);
    Stop(" Error opening additional background file: " + name);
  }
  const int n = st::N_Points(p);
  std::string line;
  if (st::Ins(p) == 10) {
    // The results of these reads are not tested: a file that ends here shows up below as points
    // without a line.
    for (int s = 0; s < 6; ++s) io::read_record(u, line);
    for (int i = 1; i <= n; ++i) {
      float x = 0.0f, value = 0.0f;
      const bool there = io::read_record(u, line) == 0;
      const int status = there ? fio::read_list_text(line, {&x, &value}) : io::IOSTAT_END;
      if (there) st::Stop_If_Not_Finite(u, status, "the background profile file", line);
      if (status != 0) {
        // A bad line still uses up its point, with value 0, so the lines after it stay matched to
        // their points. The reset also drops a value stored before the reading failed.
        value = 0.0f;
        st::Write_Line(fio::format("(a,i6)", {" Read background has been nullified at point: ", i}) +
                       (there ? " (" + st::Place_Text(name, io::record_number(u)) + ": '" +
                                    std::string(plat::trimmed(line)) + "')"
                              : " (" + name + " ends)"));
      }
      Background_Profile_Table(i, k, p) = value;
    }
  } else {
    int status = io::read_record(u, line);
    if (status == 0 && n > 0) {
      std::vector<fio::InItem> items;
      items.reserve(n);
      for (int i = 1; i <= n; ++i) items.emplace_back(&Background_Profile_Table(i, k, p));
      status = fio::read_list(u, items);
    }
    if (status != 0) {
      st::Write_Line(" Error reading background profile in the file: " + name);
      st::Refusal_Stop(u, status, "the background profile file", " Error reading background profile in the file:");
    }
  }
  io::close(u);
}

}  // namespace

void Read_Background_Profiles() {
  const plat::fio::Largest_Value limit(st::LARGEST_DATA_VALUE);
  for (int p = 1; p <= st::N_Patterns; ++p) {
    // Initial_Background tests the same two MORE values before it adds the profiles.
    if (st::Integrated_Pattern(p) || (st::MORE(p) != 2 && st::MORE(p) != 3)) continue;
    Make_Profile_Table();
    const int n = st::Add_Back_Count(p);
    std::vector<std::string> names;
    for (int k = 1; k <= n; ++k) {
      names.push_back(Background_Profile_Name(p, k));
      Read_One_Profile(p, k, names.back());
    }
    Out("");
    Out(fio::format("(a,i2)", {" => Additional background profiles read : ", n}));
    Out("    Coefficients of the linear combination and codes : ");
    std::string values, codes;
    for (int k = 1; k <= n; ++k) {
      // Coefficient k sits in slot 290 + k, the first in 291. Background_Points writes its extra
      // end point no higher than slot 290, so it cannot overwrite a coefficient.
      values += fio::format("(f12.4)", {st::Pattern_Param(290 + k, p)});
      codes += fio::format("(f12.4)", {st::Pattern_Param_Mult(290 + k, p)});
    }
    Out(values);
    Out(codes);
    Out("");
    for (int k = 1; k <= n; ++k)
      Out(fio::format("(a,i1,a,a)", {"    Background profile #", k, " read from file: ", names[k - 1]}));
    Out(" ");
  }
}

void Add_Background_Profiles(int p) {
  const int n = st::Add_Back_Count(p);
  if (n < 1 || Background_Profile_Table.size() == 0) return;
  // If the table is too small in any dimension nothing is added, which keeps the loops below
  // inside its bounds.
  if (Background_Profile_Table.extent(1) < st::N_Points(p) || Background_Profile_Table.extent(2) < n ||
      Background_Profile_Table.extent(3) < p)
    return;
  for (int i = 1; i <= st::N_Points(p); ++i) {
    float sum = 0.0f;
    // Coefficients 0.5 and 2 with profile values 10 and 3 at a point add 5 + 6 = 11 to BK there.
    for (int k = 1; k <= n; ++k) sum += st::Pattern_Param(290 + k, p) * Background_Profile_Table(i, k, p);
    st::BK(i, p) += sum;
  }
}

}  // namespace engine::prepare
