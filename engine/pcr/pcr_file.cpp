// The head of the PCR file: title, chi2 comment, pattern count and weights,
// job lines, weighting lines, data-file and resolution-file names, output
// flags, instrument lines, run controls, background points, excluded regions
// and additional scattering factors; then the pattern and phase blocks and
// the plot line at the end.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/prepare/resolution.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/sg_tables.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace io = plat::io;
using namespace detail;
using plat::fio::InItem;

namespace {

// The void readers (Read_PCR_Laue_Sets, Read_PCR_Patterns, Symmetry_Constraints_Pcr) return no
// result, so their callers ask here after each call whether an error was recorded.
bool failed() { return qs::Input_Error_Code != 0; }

// Closes the echo file when the reader returns, however it returns.
struct Echo_Guard {
  ~Echo_Guard() {
    if (st::Echo_Unit > 0) {
      io::close(st::Echo_Unit);
      // Zero means that no echo file is open; leaving the old unit number here would make the next
      // close act on a unit already closed.
      st::Echo_Unit = 0;
    }
  }
};

// A reading that failed after the last line of a file cut inside it (no
// line end) says so, whatever it failed on.
struct Cut_File_Note {
  ~Cut_File_Note() {
    if (qs::Input_Error_Code == 0 || !io::record_unterminated(PCR_UNIT)) return;
    const std::string note = " => The PCR file " + std::string(plat::trimmed(io::connected_name(PCR_UNIT))) +
                             " ends inside its line " + std::to_string(io::record_number(PCR_UNIT));
    // The note is added once only: if the same text already stands among the error lines, nothing
    // more is appended.
    for (int i = 1; i <= qs::Input_Error_Lines.Count; ++i)
      if (plat::trimmed(qs::Input_Error_Lines.Line(i)) == note) return;
    qs::Append_Input_Error_Line(note);
  }
};

// A Max_dst line out of its place is named once the reading has ended, up
// to the line where a failed reading stopped (the scan reads the PCR file
// again from its start).
struct Max_Dst_Note {
  ~Max_Dst_Note() { Report_Misplaced_Max_Dst_Lines(qs::Input_Error_Code == 0 ? 0 : io::record_number(PCR_UNIT)); }
};

// Splits a file name into its code and its extension at the last "." of the
// file part (a dot in a directory name does not count).  False when the file
// part has no dot.
bool Split_File_Name(std::string_view name, std::string& code, std::string& ext) {
  // Positions from scan and index_of count from 1, with 0 for not found. For "dir.v2/lab6.xy"
  // slash is 7 and dot is 12, giving the code "dir.v2/lab6" and the extension ".xy", dot included.
  // For "dir.v2/lab6" the dot at 4 lies before the slash, so the result is false and code and ext
  // keep what they held; callers set them beforehand or afterwards.
  const std::string_view n = plat::stripped(name);
  const int slash = plat::scan(n, "/\\", true);
  const int dot = plat::index_of(n, ".", true);
  if (dot == 0 || dot < slash) return false;
  plat::assign(code, n.substr(0, static_cast<std::size_t>(dot - 1)));
  plat::assign(ext, n.substr(static_cast<std::size_t>(dot - 1)));
  return true;
}

bool contains(std::string_view text, std::string_view word) { return plat::index_of(text, word) > 0; }

// ---- Steps 2 to 4 ---------------------------------------------------------------------

bool Read_Title() {
  std::string line;
  if (!Read_Whole_Line(line)) {
    qs::Input_Error_Code = -2;
    auto& e = qs::Input_Error_Lines;
    e.Count = 1;
    e.Line(1) = plat::fixed("  Error reading the *.PCR at the first line",
                            qs::Input_Error_Lines_Type::LINE_LENGTH);
    return false;
  }
  plat::assign(st::Job_Title, line);
  // The search runs on a lowercase copy, so the word works in any case while the stored title
  // stays as typed. If the echo file can't be opened, Echo_Unit stays 0 and the reading goes on
  // without it.
  if (contains(qs::Lowercase_Copy(st::Job_Title), "print_pcr")) {
    if (io::open(st::PCR_ECHO_UNIT, {.file = "debug_PCR.lst",
                                      .status = io::Status::Replace,
                                      .action = io::Action::ReadWrite}) == 0) {
      st::Echo_Unit = st::PCR_ECHO_UNIT;
      Echo(st::Job_Title);
    }
  }
  return true;
}

// Comments after the title; line receives the first other line.
bool Read_Head_Comments(std::string& line) {
  for (;;) {
    if (!Read_Whole_Line(line)) {
      Set_Read_Error("end of file after the title");
      return false;
    }
    // Shifting the text to the left makes a comment with blanks before its "!" count as one, and
    // puts the chi2 key at column 1, on which the column number used below depends.
    line = plat::adjustl(line);
    if (line[0] != '!') return true;
    Echo(line);
    const std::string_view key = "! Current global Chi2 (Bragg contrib.) = ";
    if (contains(line, key)) {
      float chi2 = 0.0f;
      // The key is 41 characters long, so its value starts at column 42. A value that can't be
      // read leaves Chi2_Initial as it was.
      if (plat::fio::read_list_text(plat::cols(line, 42, st::PCR_LINE_LENGTH), {&chi2}) == 0)
        st::Chi2_Initial = chi2;
    }
  }
}

// Takes the NPATT line already read by Read_Head_Comments, then reads the W_PAT line itself. The
// count must be readable, but flags and weights have defaults, so a damaged list of those does not
// stop the job.
bool Read_Pattern_Count(const std::string& line) {
  int n = 0;
  if (plat::fio::read_list_text(plat::cols(line, 6, 15), {&n}) != 0) {
    Set_Read_Error("the number of patterns of the NPATT line");
    return false;
  }
  // The range is checked before the loop below takes addresses in the per-pattern tables with
  // indices up to n.
  if (n < 1 || n > st::MAX_PATTERNS) {
    Set_Error({"          Number of patterns: " + Int_Field(n, 4),
               "  Maximum number of patterns: " + Int_Field(st::MAX_PATTERNS, 4),
               " Wrong number of patterns in the NPATT line "});
    return false;
  }
  st::N_Patterns = n;
  std::vector<InItem> flags, weights;
  for (int i = 1; i <= n; ++i) {
    flags.emplace_back(&st::Patt_Flag(i));
    weights.emplace_back(&st::W_PAT(i));
  }
  // When the list fails, all n flags are set to 1, so no value from a partly read list remains.
  // The weights are treated the same way below.
  if (plat::fio::read_list_text(plat::cols(line, 15, st::PCR_LINE_LENGTH), flags) != 0)
    for (int i = 1; i <= n; ++i) st::Patt_Flag(i) = 1;
  Echo(line);

  std::string wline;
  if (!Read_Whole_Line(wline)) {
    Set_Read_Error("end of file instead of the W_PAT line");
    return false;
  }
  Echo(wline);
  if (plat::fio::read_list_text(plat::cols(wline, 6, st::PCR_LINE_LENGTH), weights) != 0)
    for (int i = 1; i <= n; ++i) st::W_PAT(i) = 1.0f;
  // The form depends on the NPATT line being present, not on the count: a file with NPATT 1 still
  // has the layout with separate lines for the job and for each pattern.
  st::Single_Pattern_Form = false;
  return true;
}

// Called only for a file without an NPATT line when no data file code is set yet. An empty answer
// takes the job's code with a blank extension.
void Ask_Data_File() {
  st::Write_Line("==> Give the name of data file (yy for yy.dat)  ");
  st::Write_Line("                           (yy.uxd, or yy.acq)  ");
  st::Write_Line("                 (<cr> =" + std::string(plat::trimmed(st::Job_Code)) + "): ");
  std::string answer = plat::blank(512);
  st::Prompt_Line(answer);
  if (plat::is_blank(answer)) {
    plat::assign(st::Data_File_Code(1), st::Job_Code);
    plat::assign(st::Data_File_Ext(1), "");
    return;
  }
  // Cleared first because Split_File_Name leaves the extension untouched when the answer has no
  // dot.
  plat::assign(st::Data_File_Ext(1), "");
  if (!Split_File_Name(answer, st::Data_File_Code(1), st::Data_File_Ext(1)))
    plat::assign(st::Data_File_Code(1), plat::stripped(answer));
}

// ---- Steps 6 to 8 ----------------------------------------------------------------------

bool Read_Job_Lines() {
  // The single-pattern form holds everything on one line of 19 integers; the other form has one
  // line for the job and then one of 14 for each pattern. opt and aut are read as integers and
  // become flags only when they equal 1.
  int opt = 0, aut = 0;
  if (st::N_Patterns == 1 && st::Single_Pattern_Form) {
    if (!Data_Line("iiiiiiiiiiiiiiiiiii",
                   {&st::Job(1), &st::Npr(1), &st::Nph, &st::Nba(1), &st::Nex(1), &st::Nsc(1),
                    &st::Nor(1), &st::Dum, &st::Iwg(1), &st::Ilo(1), &st::Ias, &st::Res(1),
                    &st::Ste(1), &st::Nre, &st::Cry, &st::Uni(1), &st::Cor(1), &opt, &aut}))
      return false;
    // The change to Cry 1 also makes pattern 1 an integrated pattern further down, and lets
    // Apply_Job_Kind treat the job as one with Cry set.
    if (st::Uni(1) == 10 && st::Cry == 0) st::Cry = 1;
  } else {
    if (!Data_Line("iiiiiii", {&st::Nph, &st::Dum, &st::Ias, &st::Nre, &st::Cry, &opt, &aut}))
      return false;
    for (int p = 1; p <= st::N_Patterns; ++p) {
      int integrated = 0;
      if (!Data_Line("iiiiiiiiiiiiii",
                     {&st::Job(p), &st::Npr(p), &st::Nba(p), &st::Nex(p), &st::Nsc(p), &st::Nor(p),
                      &st::Iwg(p), &st::Ilo(p), &st::Res(p), &st::Ste(p), &st::Uni(p), &st::Cor(p),
                      &st::Anm(p), &integrated}))
        return false;
      // The flag is only raised here, so a 0 in the file does not clear one that was already set.
      if (integrated != 0) st::Integrated_Pattern(p) = true;
    }
  }
  st::Opt_Flag = opt == 1;
  st::Aut_Flag = aut == 1;
  // These copies are taken before later steps change the working values; Apply_Job_Kind, for
  // instance, sets Dum to 0 when Cry is not 0.
  st::Nre_As_Read = st::Nre;
  st::Dum_As_Read = st::Dum;
  st::Ias_As_Read = st::Ias;
  if (st::Nph < 0 || st::Nph > st::MAX_PHASES) {
    Set_Error({"          Number of phases: " + Int_Field(st::Nph, 4),
               "  Maximum number of phases: " + Int_Field(st::MAX_PHASES, 4),
               " Wrong number of phases "});
    return false;
  }
  // A job with Cry set runs one pattern: the blocks of further patterns
  // would be taken for the blocks that follow them.
  if (st::Cry != 0 && st::N_Patterns > 1) {
    Set_Error({"          Number of patterns: " + Int_Field(st::N_Patterns, 4),
               "                         Cry: " + Int_Field(st::Cry, 4),
               " A job with Cry not 0 takes one pattern only "});
    return false;
  }
  for (int p = 1; p <= st::N_Patterns; ++p)
    if (st::Job(p) == 1 || st::Job(p) == 3 || st::Ilo(p) == 3 || st::Ilo(p) == -2)
      st::Perpendicular_Shift_Flag(p) = true;
  if (st::Cry > 0) st::Integrated_Pattern(1) = true;
  if (st::Cry == 3) st::Allocate_Annealing_Arrays();
  return true;
}

// The weighting coefficients as the PCR file written back holds them (four
// decimals), 1/3 of the default record among them: the run on that file
// weights the points as this one.
void Weighting_As_Written(int p) {
  // Example: 1/3 times 10000 is 3333.33, which rounds to 3333 and is stored as 0.3333.
  auto& w = st::WGHT(p);
  for (int i = 1; i <= 6; ++i) w.Par(i) = static_cast<float>(std::round(static_cast<double>(w.Par(i)) * 1.0e4) / 1.0e4);
}

// The WGHT line is optional and is looked for only where Iwg is 3. Whether the coefficients come
// from the line, from the defaults or from what was already stored, they end up rounded by
// Weighting_As_Written.
bool Read_Weighting_Lines() {
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (st::Iwg(p) != 3) continue;
    std::string line;
    bool have = false;
    while ((have = Read_Whole_Line(line)) && line[0] == '!') Echo(line);
    if (!have) {
      Set_Read_Error("end of file instead of the WGHT line of a pattern");
      return false;
    }
    const std::string_view key = plat::cols(line, 1, 4);
    if (key != "WGHT" && key != "Wght" && key != "wght") {
      // The line belongs to the next block, so it is handed back. Without this the reader of data
      // file names or of the next pattern's weighting would miss its first line.
      Put_Back();
      Weighting_As_Written(p);
      continue;
    }
    auto& w = st::WGHT(p);
    std::string word = plat::blank(6);
    // The values go into a local array first, so that a line that fails halfway does not leave a
    // mixture of new and old coefficients in the table.
    float c[6] = {};
    if (plat::fio::read_list_text(plat::cols(line, 5, st::PCR_LINE_LENGTH),
                                  {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &word}) == 0) {
      for (int i = 0; i < 6; ++i) w.Par(i + 1) = c[i];
      w.Refine = plat::text_eq(word, "refine");
    } else {
      w.Refine = false;
      w.Par = {{st::Single_Pattern_Form ? 0.1f : 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f}};
    }
    Weighting_As_Written(p);
  }
  return true;
}

// A pattern calculated without observations (Job 2, 3 and their kin). The
// names are read before a single-crystal simulation (Cry 4) turns Job 0, 1
// and 4 of its pattern into 2, 3 and -4: such a pattern is a calculation too.
bool Calculated_Pattern(int p) {
  // Examples: Job 2, 3, -2 and -4 give true; 0, 1, -1 and 4 give false, except that 0, 1 and 4
  // give true for pattern 1 with Cry 4.
  const int job = st::Job(p);
  if (st::Cry == 4 && p == 1 && (job == 0 || job == 1 || job == 4)) return true;
  return std::abs(job) >= 2 && job != 4;
}

// Reads one name for each pattern and settles its extension. Files in the single-pattern form have
// no such lines; their name is set before the job lines are reached.
bool Read_Data_File_Names() {
  if (st::Single_Pattern_Form) return true;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    std::string line;
    if (!Skip_Comments(line)) {
      Set_Read_Error("end of file instead of the name of the data file of pattern" +
                     Int_Field(p, 3));
      return false;
    }
    // The line has already been read, so the file position stays right, but its name is ignored:
    // each pattern takes the name held for pattern 1.
    if (st::Sequential_Run == 1 && !st::Multi_Pattern_Run) {
      st::Data_File_Code(p) = st::Data_File_Code(1);
      st::Data_File_Ext(p) = st::Data_File_Ext(1);
    } else {
      plat::assign(st::Data_File_Ext(p), "");
      if (!Split_File_Name(line, st::Data_File_Code(p), st::Data_File_Ext(p))) {
        plat::assign(st::Data_File_Code(p), plat::trimmed(line));
        // A calculation reads no data: its code stands alone, as the PCR
        // file written after it names it.
        if (!Calculated_Pattern(p)) {
          // A name without a dot tries two extensions: "lab6" becomes lab6.dat if that file
          // exists, otherwise lab6.int. If neither exists, the check below fails and its message
          // names lab6.int.
          plat::assign(st::Data_File_Ext(p), ".dat");
          if (!io::file_exists(std::string(plat::trimmed(st::Data_File_Code(p))) + ".dat"))
            plat::assign(st::Data_File_Ext(p), ".int");
        }
      }
    }
    const std::string name = std::string(plat::trimmed(st::Data_File_Code(p))) +
                             std::string(plat::trimmed(st::Data_File_Ext(p)));
    // A missing file is accepted only for a calculated pattern whose name has no extension. A
    // calculated pattern that names an extension still needs the file to exist.
    if (!io::file_exists(name) && !(Calculated_Pattern(p) && plat::is_blank(st::Data_File_Ext(p)))) {
      Set_Error({" The data file: " + name + " does not exist! -> Pattern#" + Int_Field(p, 3)});
      return false;
    }
  }
  return true;
}

// ---- Steps 10 and 11 ---------------------------------------------------------------------------

void Apply_Job_Kind() {
  // The job-line values are saved before the Cry branch sets the working ones to 0, so this loop
  // has to come first.
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    st::Npr_Job_Line(p) = st::Npr(p);
    st::Nba_Job_Line(p) = st::Nba(p);
    st::Nex_Job_Line(p) = st::Nex(p);
    st::Res_Job_Line(p) = st::Res(p);
    st::Ste_Job_Line(p) = st::Ste(p);
  }
  if (st::Cry != 0) {
    st::N_Patterns = 1;
    // With these counts and flags at 0, the later steps find no resolution file to read and no
    // background points or excluded regions to check for this job.
    for (int p = 1; p <= st::MAX_PATTERNS; ++p)
      st::Npr(p) = st::Nba(p) = st::Nex(p) = st::Res(p) = st::Ste(p) = 0;
    st::Dum = 0;
    if (st::Nph == 0) st::Nph = 1;
  } else if (st::Dum == 3) {
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) st::Dum3_Switch(p) = 1.0f;
    if (st::Nph == 0) st::Nph = 1;
  }
  // Taken after the change from 0 to 1, so this copy never holds 0 for a job with Cry set or with
  // Dum 3.
  st::Nph_As_Read = st::Nph;
}

// Works in two passes because the name lines follow one another in the PCR file: all names are
// read and checked first, then the limits are tested and the resolution files opened.
bool Read_Resolution_Names() {
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (st::Res(p) == 0) continue;
    std::string line;
    if (!Skip_Comments(line)) {
      Set_Error({" Error reading the name of resolution file of pattern " + Int_Field(p, 3)});
      return false;
    }
    plat::assign(st::Irf_File_Name(p), line);
    const std::string name(plat::trimmed(st::Irf_File_Name(p)));
    if (!io::file_exists(name)) {
      Set_Error({" The IRF file: " + name + " does not exist! -> Pattern#" + Int_Field(p, 3)});
      return false;
    }
  }
  for (int p = 1; p <= st::N_Patterns; ++p) {
    st::Nba_Sign(p) = 1;
    // The sign is kept apart from the count: -8 becomes a count of 8 with sign -1. This comes
    // before the limit test, which a negative number would pass whatever its size.
    // Read_Background_Points later uses the sign to decide from which count on points are read.
    if (st::Nba(p) < 0) {
      st::Nba(p) = -st::Nba(p);
      st::Nba_Sign(p) = -1;
    }
    if (st::Nba(p) > st::IBACP) {
      Set_Error({"         Number of backg. points/pattern:" + Int_Field(st::Nba(p), 4),
                 " Maximum Number of backg. points/pattern:" + Int_Field(st::IBACP, 4),
                 " Too many background points "});
      return false;
    }
    if (st::Nex(p) > st::MAX_EXCLUDED) {
      Set_Error({"          Number of excl. regions/pattern: " + Int_Field(st::Nex(p), 4),
                 "  Maximum number of excl. regions/pattern: " + Int_Field(st::MAX_EXCLUDED, 4),
                 " Too many excluded regions "});
      return false;
    }
    if (st::Res(p) != 0) {
      // This runs before the instrument and range lines are read, because Read_Wavelength_Line and
      // Store_Range weigh what those lines say against values already stored for a pattern with
      // Res not 0. The outcome is reported through Open_Error_Flag, not a return value.
      engine::prepare::Read_Resolution_File(p);
      if (st::Open_Error_Flag) return false;
    }
  }
  return true;
}

// ---- Steps 12 and 13 ------------------------------------------------------------------------------

bool Read_Spr_Name(int p) {
  std::string line;
  if (!Skip_Comments(line)) {
    Set_Error({" Error reading the name of *.spr file of pattern " + Int_Field(p, 3)});
    return false;
  }
  plat::assign(st::Spr_File_Name(p), line);
  return true;
}

// In the single-pattern form one line holds the job's and the pattern's flags together; otherwise
// a line of 6 common flags is followed by a line of 11 for each pattern.
bool Read_Output_Flags() {
  const bool single = st::N_Patterns == 1 && st::Single_Pattern_Form;
  if (single) {
    if (!Data_Line("iiiiiiiiiiiiiiiii",
                   {&st::Ipr(1), &st::Ppl(1), &st::Ioc(1), &st::Mat, &st::Pcr, &st::Ls1(1),
                    &st::Ls2(1), &st::Ls3(1), &st::NLI, &st::Prf(1), &st::Ins(1), &st::Rpa,
                    &st::Sym, &st::Hkl(1), &st::Fou(1), &st::Sho, &st::Ana(1)}))
      return false;
  } else if (!Data_Line("iiiiii", {&st::Mat, &st::Pcr, &st::NLI, &st::Rpa, &st::Sym, &st::Sho})) {
    return false;
  }
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (!single && !Data_Line("iiiiiiiiiii",
                              {&st::Ipr(p), &st::Ppl(p), &st::Ioc(p), &st::Ls1(p), &st::Ls2(p),
                               &st::Ls3(p), &st::Prf(p), &st::Ins(p), &st::Hkl(p), &st::Fou(p),
                               &st::Ana(p)}))
      return false;
    // A pattern with a resolution file can't keep Ioc 0. The change is made before the copies
    // below, so Ioc_As_Read holds 1 as well.
    if (st::Ioc(p) == 0 && st::Res(p) != 0) st::Ioc(p) = 1;
    // The name line stands directly after the flags of its own pattern, so it must be read before
    // the loop goes on to the next pattern's flags.
    if (st::Ipr(p) == -2 && !Read_Spr_Name(p)) return false;
    if (st::Ipr(p) == -1) plat::assign(st::Spr_File_Name(p), st::Job_Code);
  }
  // These copies must be taken before Apply_Flag_Overrides changes the working flags. Npr is
  // already 0 here when Cry is set; its value from the job line is in Npr_Job_Line.
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    st::Ls2_As_Read(p) = st::Ls2(p);
    st::Job_As_Read(p) = st::Job(p);
    st::Npr_As_Read(p) = st::Npr(p);
    st::Ppl_As_Read(p) = st::Ppl(p);
    st::Ioc_As_Read(p) = st::Ioc(p);
    st::Ls1_As_Read(p) = st::Ls1(p);
    st::Ls3_As_Read(p) = st::Ls3(p);
    st::Prf_As_Read(p) = st::Prf(p);
    st::Hkl_As_Read(p) = st::Hkl(p);
    st::Ana_As_Read(p) = st::Ana(p);
  }
  st::Mat_As_Read = st::Mat;
  st::Sho_As_Read = st::Sho;
  return true;
}

// Must run after Read_Output_Flags, which would otherwise overwrite its changes. Neither the Cry
// part nor the sequential part touches Ls2, so a plot request made at the top survives both, while
// Ls2_As_Read keeps the value from the file.
void Apply_Flag_Overrides(std::optional<int> plot_request) {
  if (plot_request && *plot_request == 1) {
    bool any = false;
    for (int p = 1; p <= st::N_Patterns; ++p) any = any || st::Ls2(p) == 4;
    // -4 asks for the plot as well, with the stop and finish request file.
    if (!any && st::Ls2(1) != -4) st::Ls2(1) = 4;
  }
  // Taking the absolute value makes -2 and below count as well as 2 and above; Cry 1 and -1 keep
  // the flags of the file.
  if (std::abs(st::Cry) >= 2) {
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      st::Ppl(p) = st::Ls1(p) = st::Ls3(p) = st::Ana(p) = st::Hkl(p) = 0;
      st::Ioc(p) = 1;
    }
    st::Mat = st::Sho = 0;
    if (st::Cry == 4) {
      // Nph becomes 1 once every phase block has been read (Read_PCR_Patterns).
      if (st::Job(1) == 0) st::Job(1) = 2;
      else if (st::Job(1) == 1) st::Job(1) = 3;
      else if (st::Job(1) == 4) st::Job(1) = -4;
    }
  }
  if (st::Sequential_Run == 1) {
    // Only 0 and -1 are changed, to -2 and -4; any other Rpa stays as the file gives it.
    if (st::Rpa == 0) st::Rpa = -2;
    else if (st::Rpa == -1) st::Rpa = -4;
    st::Sym = st::Mat = 0;
    st::Pcr = st::Sho = 1;
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      st::Ipr(p) = st::Ppl(p) = st::Ls1(p) = st::Ls3(p) = st::Hkl(p) = st::Fou(p) = st::Ana(p) = 0;
      st::Ioc(p) = 1;
      // The files of a sequential run carry its switches.
      st::Ppl_As_Read(p) = st::Ls1_As_Read(p) = st::Ls3_As_Read(p) = st::Hkl_As_Read(p) = st::Ana_As_Read(p) = 0;
      st::Ioc_As_Read(p) = 1;
    }
    // Changed together with the working flags above, since these as-read copies were taken before
    // the overrides.
    st::Mat_As_Read = 0;
    st::Sho_As_Read = 1;
  }
}

// ---- Steps 14 to 17 -----------------------------------------------------------------------------

bool Read_Wavelength_Line(int p) {
  // These values go into locals because the line must not replace a wavelength, ratio, Cthm or
  // Rpolarz that is marked as given for a pattern with a resolution file.
  float l1 = 0, l2 = 0, ratio = 0, cthm = 0, rpolarz = 0;
  if (!Data_Line("ffffffffff", {&l1, &l2, &ratio, &st::Bkpos(p), &st::Wdt(p), &cthm,
                                &st::muR(1, p), &st::AsyLim(p), &rpolarz, &st::muR(2, p)}))
    return false;
  const bool res = st::Res(p) != 0;
  if (!res || !st::Resol_Wave_Given(p)) {
    st::Wavelength(1, p) = l1;
    st::Wavelength(2, p) = l2;
    st::Wavelength_Weight(2, p) = ratio;
  } else {
    // The local ratio follows the stored one, so that the sign test, the muR copy and the VARY
    // start value below all work on the ratio in use rather than the one on the line.
    ratio = st::Wavelength_Weight(2, p);
  }
  if (!res || !st::Resol_Cthm_Given(p)) st::Cthm(p) = cthm;
  if (!res || !st::Resol_Rpolarz_Given(p)) st::Rpolarz(p) = rpolarz;
  // The sign of muR selects the correction: -0.5 is stored as 0.5 with Iabscor 4, while 0.5 gives
  // Iabscor 1 when Ilo is 2 and 2 otherwise. Values from 0 to 0.0001 leave Iabscor unchanged.
  if (st::muR(1, p) < 0.0f) {
    st::muR(1, p) = std::abs(st::muR(1, p));
    st::Iabscor(p) = 4;
  } else if (st::muR(1, p) > 1.0e-4f) {
    st::Iabscor(p) = st::Ilo(p) == 2 ? 1 : 2;
  }
  st::Lambda2_Widths_Flag(p) = 0;
  // A negative ratio is a switch as well as a value: -0.5 sets Lambda2_Widths_Flag and is stored
  // as 0.5. The sign has to go before the tests below, which accept only a ratio between 0 and 1.
  if (ratio < 0.0f) {
    st::Lambda2_Widths_Flag(p) = 1;
    ratio = std::abs(ratio);
    st::Wavelength_Weight(2, p) = ratio;
  }
  st::Wavelength_Weight(1, p) = 1.0f;
  // When both wavelengths are in use and the line gives no second muR, the first one serves for
  // both. This comes after the sign of the first has been removed, so the copy is not negative.
  if (ratio > 0.0f && ratio < 1.0f && st::muR(2, p) < 1.0e-9f) st::muR(2, p) = st::muR(1, p);
  if (st::Wdt(p) < 3.0f) st::Wdt(p) = 3.0f;
  // The optional VARY and FIX lines follow the wavelength line, so they are read here, before the
  // next pattern's line.
  Read_PCR_Vary_Fix(p);
  if (st::Vary_Flag(p) && contains(st::Vary_Line(p), "ratio")) {
    // Slot 13 is the last one before the background points, whose values start at slot 14. The
    // refinement starts from the ratio in use, with multiplier 1.
    st::Pattern_Param(13, p) = ratio;
    st::Pattern_Param_Mult(13, p) = 1.0f;
  }
  return true;
}

bool Read_Tof_Line(int p) {
  if (!Data_Line("ffi", {&st::Bkpos(p), &st::Wdt(p), &st::Iabscor(p)})) return false;
  Read_PCR_Vary_Fix(p);
  // Both wavelengths and both weights are set to 1, as this line carries none.
  for (int i = 1; i <= 2; ++i) st::Wavelength_Weight(i, p) = st::Wavelength(i, p) = 1.0f;
  if (st::Uni(p) == 1) {
    // For Uni 1, Job 3 or -3 and a Prf of 1 lead to Prf 3, and an Npr outside 7, 9, 10 and 13
    // becomes 9; Npr 5, for example, turns into 9. Uni 2 keeps what was read.
    if (std::abs(st::Job(p)) == 3 || st::Prf(p) == 1) st::Prf(p) = 3;
    const int n = st::Npr(p);
    if (n != 7 && n != 9 && n != 10 && n != 13) st::Npr(p) = 9;
  }
  return true;
}

bool Read_Instrument_Lines() {
  // Such a job has no instrument line, so nothing is read; all patterns get weight 1 for the first
  // wavelength and 0 for the second.
  if (st::Cry != 0 && st::Uni(1) != 10) {
    for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
      st::Wavelength_Weight(1, p) = 1.0f;
      st::Wavelength_Weight(2, p) = 0.0f;
    }
    return true;
  }
  for (int p = 1; p <= st::N_Patterns; ++p) {
    // Tested before Integrated_Pattern on purpose: Cry above 0 marks pattern 1 as integrated, and
    // with the tests the other way round its Laue sets would be left unread.
    if (st::Uni(p) == 10) {
      Read_PCR_Laue_Sets(p);
      if (failed()) return false;
    } else if (st::Integrated_Pattern(p)) {
      continue;
    } else if (st::Uni(p) == 1 || st::Uni(p) == 2) {
      if (!Read_Tof_Line(p)) return false;
    } else if (!Read_Wavelength_Line(p)) {
      return false;
    }
  }
  return true;
}

void Store_Range(int p, const float (&r)[5]) {
  // The order matches the columns of the range line. For a pattern with a resolution file the
  // larger of the two values wins, column by column: 5 on the line and 10 already stored give 10.
  // Otherwise the line simply replaces what was stored.
  float* t[5] = {&st::Thmin(p), &st::Step(p), &st::Thmax(p), &st::PSD(p), &st::Sent0(p)};
  for (int i = 0; i < 5; ++i) *t[i] = st::Res(p) == 0 ? r[i] : std::max(r[i], *t[i]);
}

bool Read_Run_Controls() {
  float r[5] = {};
  if (st::N_Patterns == 1 && st::Single_Pattern_Form) {
    if (!Data_Line("iffffffffff", {&st::NCY, &st::Eps, &st::R_at, &st::R_an, &st::R_pr, &st::R_gl,
                                   &r[0], &r[1], &r[2], &r[3], &r[4]}))
      return false;
    // In the single-pattern form the five range values share the line with the controls and are
    // read in any case; for Uni 10 they are dropped.
    if (st::Uni(1) != 10) Store_Range(1, r);
  } else {
    if (!Data_Line("ifffff", {&st::NCY, &st::Eps, &st::R_at, &st::R_an, &st::R_pr, &st::R_gl}))
      return false;
    for (int p = 1; p <= st::N_Patterns; ++p) {
      // An integrated pattern has no range line, so reading one here would take the line of the
      // next pattern.
      if (st::Integrated_Pattern(p)) continue;
      if (!Data_Line("fffff", {&r[0], &r[1], &r[2], &r[3], &r[4]})) return false;
      Store_Range(p, r);
    }
  }
  if (st::Eps < 0.001f) {
    // The convergence test is not the one the file asks for: say so.
    char given[32];
    // The text is made before Eps is overwritten, so that the message shows the value from the
    // file: 0.0005 is reported and 0.01 used.
    std::snprintf(given, sizeof given, "%g", static_cast<double>(st::Eps));
    st::Eps = 0.01f;
    st::Write_Line_Listed(std::string(" => Eps = ") + given +
                          " is below 0.001: replaced by 0.01 (the convergence test takes shifts below 0.01 sigma)");
  }
  // The copy keeps the number from the file, so 0 stays 0 there while the run itself does at least
  // one cycle.
  st::NCY_As_Read = st::NCY;
  if (st::NCY < 1) st::NCY = 1;
  return true;
}

// Must follow Read_Resolution_Names, which separates Nba from its sign and checks both counts
// against the table sizes, and Read_Run_Controls, which stores the range used here.
bool Read_Background_Points() {
  if (st::Cry != 0) return true;
  for (int p = 1; p <= st::N_Patterns; ++p) {
    if (st::Bkpos(p) <= 0.0f) st::Bkpos(p) = (st::Thmax(p) - st::Thmin(p)) * 0.5f;
    if (st::Integrated_Pattern(p)) continue;
    const int nba = st::Nba(p);
    // Point lines are read for counts from 2 up with a positive Nba, and only from 6 up with a
    // negative one. So Nba -4 reads no lines, while 4 reads four.
    if ((nba >= 2 && st::Nba_Sign(p) == 1) || (nba >= 6 && st::Nba_Sign(p) == -1)) {
      for (int j = 1; j <= nba; ++j) {
        // Point j keeps its value and multiplier in pattern parameter 13 + j, so the first point
        // uses slot 14.
        if (!Data_Line("fff", {&st::Bkg_Point_Pos(j, p), &st::Pattern_Param(13 + j, p),
                               &st::Pattern_Param_Mult(13 + j, p)})) {
          Name_Count("Nba", nba, "background points of pattern " + std::to_string(p));
          return false;
        }
        if (std::abs(st::Pattern_Param_Mult(13 + j, p)) > 0.5f) st::Bkg_Points_Refined(p) = true;
      }
    }
    for (int j = 1; j <= st::Nex(p); ++j) {
      if (!Data_Line("ff", {&st::Excl_Low(j, p), &st::Excl_High(j, p)})) {
        Name_Count("Nex", st::Nex(p), "excluded regions of pattern " + std::to_string(p));
        return false;
      }
    }
    // This needs the excluded regions, so it comes after they have been read. Points inside a
    // region, limits included, are left alone, and a point that already has a multiplier of 0.05
    // or more in size keeps it; the rest get 1.
    if (st::Vary_Flag(p) && contains(st::Vary_Line(p), "backgd")) {
      for (int j = 1; j <= nba; ++j) {
        const float x = st::Bkg_Point_Pos(j, p);
        bool excluded = false;
        for (int k = 1; k <= st::Nex(p); ++k)
          excluded = excluded || (st::Excl_Low(k, p) <= x && x <= st::Excl_High(k, p));
        if (!excluded && std::abs(st::Pattern_Param_Mult(13 + j, p)) < 0.05f)
          st::Pattern_Param_Mult(13 + j, p) = 1.0f;
      }
      st::Bkg_Points_Refined(p) = true;
    }
    // Handled after VARY, so when both lines name backgd the points end up fixed.
    if (st::Fix_Flag(p) && contains(st::Fix_Line(p), "backgd")) {
      for (int j = 1; j <= nba; ++j) st::Pattern_Param_Mult(13 + j, p) = 0.0f;
      st::Bkg_Points_Refined(p) = false;
    }
  }
  return true;
}

// The first line gives the label, two values and the type; type, kind of job and the sign of Nsc
// then decide whether more lines follow. Stopping at the wrong place would make the next entry
// start in the middle of this one.
bool Read_Scattering_Entry(int p, int j) {
  if (!Data_Line("4ffi", {&st::Add_SF_Label(j, p), &st::Add_SF_Value1(j, p),
                          &st::Add_SF_Value2(j, p), &st::Add_SF_Type(j, p)}))
    return false;
  const int type = st::Add_SF_Type(j, p);
  // Job 1 and 3, with either sign, need no further lines for type 0. For other jobs a type 0 label
  // is put in lowercase and the reading goes on.
  const bool neutron = std::abs(st::Job(p)) == 1 || std::abs(st::Job(p)) == 3;
  if (type == 0) {
    if (neutron) return true;
    qs::Lower_Case(st::Add_SF_Label(j, p));
  }
  if (type == 2) return true;
  if (st::Nsc(p) > 0) {
    constexpr int LAST_LINE = st::ADD_SF_POINTS;  // the line that is one too many
    for (int k = 1;; ++k) {
      if (k == LAST_LINE) {
        Set_Error({" Too many scattering factor entries "});
        return false;
      }
      std::vector<InItem> c;
      for (int i = 1; i <= 9; ++i) c.emplace_back(&st::Add_SF_Coef(i, j, p));
      if (!Data_Line("fffffffff", c)) return false;
      // The third coefficient marks the end: a line where it is practically 0 is followed by
      // another one, and the first line where it is not ends the entry.
      if (std::abs(st::Add_SF_Coef(3, j, p)) > 1.0e-6f) return true;
    }
  }
  // Nsc can't be 0 here, since the caller then makes no call, so this part serves negative Nsc: a
  // table of pairs. The pair whose first number is -100 ends it and is not stored; two pairs
  // followed by -100 give a count of 2.
  int rows = 0;
  for (int k = 1; k <= st::ADD_SF_POINTS - 1; ++k) {
    float s = 0.0f, f = 0.0f;
    if (!Data_Line("ff", {&s, &f})) return false;
    if (std::abs(s + 100.0f) < 1.0e-4f) break;
    st::Add_SF_Stl(k, j, p) = s;
    st::Add_SF_Coef(k, j, p) = f;
    rows = k;
  }
  st::Add_SF_Count(j, p) = rows;
  return true;
}

bool Read_Scattering_Factors() {
  for (int p = 1; p <= st::N_Patterns; ++p) {
    // The sign of Nsc selects the layout of the entries, so only its size is the count. The limit
    // is checked before the entries are stored in tables of MAX_ADD_SF places.
    const int n = std::abs(st::Nsc(p));
    if (n > st::MAX_ADD_SF) {
      Set_Error({"         Number of scattering factor entries: " + Int_Field(n, 4),
                 " Maximum number of scattering factor entries: " + Int_Field(st::MAX_ADD_SF, 4),
                 " Too many scattering factor entries of pattern# " + Int_Field(p, 3)});
      return false;
    }
    for (int j = 1; j <= n; ++j)
      if (!Read_Scattering_Entry(p, j)) return false;
  }
  return true;
}

// ---- Step 19 -------------------------------------------------------------------------------------

bool Read_Plot_Line() {
  // Defaults come first, so a file without a plot line, or with one that can't be read, still
  // plots pattern 1 over its own range and is not an error.
  st::Plot_Pattern = 1;
  st::Plot_Line_Read = false;
  st::Plot_Low(1) = st::Thmin(1);
  st::Plot_High(1) = st::Thmax(1);
  std::string line;
  // Every block of the job has been read: a line of values here belongs to
  // none (a line for another setting, or out of its place), and the file
  // written back will not carry it.
  auto not_read = [&line](std::string_view where) {
    // line is captured by reference, so each call judges the line read last. Blank lines and
    // comments pass without a message.
    const std::string_view text = plat::stripped(line);
    if (!text.empty() && text.front() != '!')
      st::Write_Line_Listed(" => Line " + std::to_string(qs::Format_Line_Count) + " of the PCR file is not read (it " +
                            std::string(where) + "): " + std::string(text));
  };
  bool found = false;
  while (Read_Whole_Line(line)) {
    Echo(line);
    if (contains(line, "Pattern to plot")) {
      found = true;
      break;
    }
    not_read("stands after the last block of the job");
  }
  std::string values;
  const bool plot_values = found && Read_Whole_Line(values);
  // Kept now because the loop below reads on to the end of the file and moves the line count; the
  // error message must name the line of the plot values.
  const int values_line = qs::Format_Line_Count;
  if (plot_values) Echo(values);
  // The plot line is the last line of a job: nothing after it is read.
  while (plot_values && Read_Whole_Line(line)) {
    Echo(line);
    not_read("stands after the plot line, the last line of the job");
  }
  if (plot_values) {
    line = values;
    float low = 0.0f, high = 0.0f;
    int ip = 0;
    if (plat::fio::read_list_text(line, {&low, &high, &ip}) == 0) {
      // The test is against the table size, since ip is used as an index just below. A number
      // above N_Patterns but within the tables is accepted here and replaced by 1 further down.
      if (ip < 1 || ip > st::MAX_PATTERNS) {
        Set_Error({" Wrong pattern to plot: " + Int_Field(ip, 4),
                   " => Please check your input file at line: " +
                       plat::fio::format("(i6)", {values_line}) + " !"});
        return false;
      }
      st::Plot_Pattern = ip;
      st::Plot_Low(ip) = low;
      st::Plot_High(ip) = high;
      st::Plot_Line_Read = true;
    }
  }
  if (st::N_Patterns == 1) st::Plot_Pattern = 1;
  // With Cry 0, an Irf of 4 for any phase in pattern 1 asks for the plot through Ls2(1). With Cry
  // set, the change goes the other way, to an Irf of 0.
  if (st::Cry == 0) {
    for (int iph = 1; iph <= st::Nph; ++iph)
      if (st::Irf(iph, 1) == 4) st::Ls2(1) = 4;
  } else if (st::Irf(1, 1) == 0) {
    st::Irf(1, 1) = 4;
  }
  // A pattern beyond those of the job is not drawn: the first one is.
  if (st::Plot_Pattern > st::N_Patterns) st::Plot_Pattern = 1;
  // Done last, once the pattern to plot is final. Only 0 becomes 4, so an Ls2 that asks for
  // something else, such as -4, is kept.
  if (st::Ls2(st::Plot_Pattern) == 0) st::Ls2(st::Plot_Pattern) = 4;
  return true;
}

}  // namespace

std::vector<std::string> Sequential_Job_File_Note(std::string_view job) {
  // The switches that the reading sets for a sequential run and that the
  // file written back carries: Sho 1, Rpa 0 and -1 made -2 and -4.
  const std::string j(job);
  // The text repeats what Apply_Flag_Overrides does for a sequential run, so a change to Sho or
  // Rpa there has to be made here too.
  return {" => After each run " + j + ".pcr is written back with the refined values, and",
          "    on its output-flag line Sho 1, and Rpa 0 or -1 made -2 or -4 (the series record " + j + ".seq)"};
}

// ---- The reader -------------------------------------------------------------------------------------

void Read_PCR_File(std::optional<int> plot_request) {
  // Declared first and so destroyed last, which keeps the echo file open while the two notes below
  // do their work. Every return in this function relies on these three destructors.
  Echo_Guard echo_guard;
  // Destroyed last: the note on a cut file names the line where the
  // reading stopped before the Max_dst scan reads the file again.
  Max_Dst_Note max_dst_note;
  Cut_File_Note cut_file_note;
  qs::Input_Error_Code = 0;
  qs::Reset_Format_Reader(0);
  // Fields separated by tabs read as if by blanks.
  plat::io::set_tabs_as_blanks(PCR_UNIT);

  // Step 1.
  st::Opt_Flag = st::Aut_Flag = false;
  // The single-pattern form is assumed until an NPATT line is found; Read_Pattern_Count then
  // replaces these values.
  st::Single_Pattern_Form = true;
  st::N_Patterns = 1;
  st::W_PAT(1) = 1.0f;
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    st::Patt_Flag(p) = 1;
    st::Vary_Flag(p) = st::Fix_Flag(p) = st::Multiphase_Laue(p) = false;
  }
  st::Chi2_Initial = 1.0e8f;
  for (int i = 1; i <= st::MAX_PHASES; ++i) st::Phase_Cell_Set(i) = false;
  st::Echo_Unit = 0;

  // Steps 2 to 4.
  if (!Read_Title()) return;
  std::string line;
  if (!Read_Head_Comments(line)) return;
  const std::string_view key = plat::cols(line, 1, 5);
  if (key == "NPATT" || key == "npatt") {
    if (!Read_Pattern_Count(line)) return;
  } else {
    // Without NPATT this line is already the job line, so it is handed back for Read_Job_Lines.
    Put_Back();
    if (plat::is_blank(st::Data_File_Code(1))) Ask_Data_File();
  }

  // Step 5.
  st::Deallocate_Work_Arrays();
  // The dimensions are read between freeing and allocating because the new arrays take their sizes
  // from them. All of this must be finished before the job lines are stored.
  st::Read_Dimensions();
  st::Allocate_Work_Arrays();
  st::Reset_Global_State();
  for (int p = 1; p <= st::MAX_PATTERNS; ++p) {
    st::Dum3_Switch(p) = 0.0f;
    st::Xray_Pattern_Mark(p) = 0;
  }
  st::Shift_Convergence_Test = 1;
  // The weights are scaled by the sum over the patterns with a flag other than 0, but the division
  // applies to all: weights 1, 1, 2 with flags 1, 1, 0 have the sum 2 and become 0.5, 0.5 and 1. A
  // sum of 0 leaves them unchanged.
  float sum = 0.0f;
  for (int p = 1; p <= st::N_Patterns; ++p)
    if (st::Patt_Flag(p) != 0) sum += st::W_PAT(p);
  if (sum > 0.0f)
    for (int p = 1; p <= st::N_Patterns; ++p) st::W_PAT(p) /= sum;
  // The reader is reset with its own line count, not with 0 as at the start, so that line numbers
  // in later messages still match the file.
  qs::Reset_Format_Reader(qs::Format_Line_Count);

  // Steps 6 to 13.
  if (!Read_Job_Lines() || !Read_Weighting_Lines() || !Read_Data_File_Names()) return;
  // The settings table holds constant rows: filled by the first job only.
  if (!quarzel::sgtables::Space_Group_Settings.allocated()) quarzel::sgtables::Fill_Settings_Table();
  // Placed between two groups of readers: the data file names need Job and Cry as read, while the
  // resolution names and output flags must see the values this step changes.
  Apply_Job_Kind();
  if (!Read_Resolution_Names() || !Read_Output_Flags()) return;
  Apply_Flag_Overrides(plot_request);

  // Steps 14 to 17.
  if (!Read_Instrument_Lines() || !Read_Run_Controls() || !Read_Background_Points() ||
      !Read_Scattering_Factors())
    return;

  // Step 18.
  Read_PCR_Patterns();
  // A failure in the phase blocks ends the reading here, before the symmetry step works on
  // incomplete phases or the plot line is looked for in the wrong place.
  if (failed()) return;
  Symmetry_Constraints_Pcr(true);
  if (failed()) return;

  // Step 19.
  Read_Plot_Line();
}

// ---- VARY and FIX lines ----------------------------------------------------------------------------

void Read_PCR_Vary_Fix(int ip) {
  // Looks at the next line that is not a comment. If it contains the word, in capitals and at any
  // place, it is kept and the flag raised; if not, it is handed back for the next reader. The end
  // of the file is no error here: line and flag stay as they were.
  auto look_for = [](std::string_view word, std::string& kept, bool& flag) {
    std::string line;
    for (;;) {
      if (!Read_Whole_Line(line)) return;
      if (line[0] != '!') break;
      Echo(line);
    }
    if (contains(line, word)) {
      Echo(line);
      kept = line;
      flag = true;
    } else {
      Put_Back();
    }
  };
  // The order matters: VARY has to stand before FIX in the file. If FIX came first, the first call
  // would hand it back, the second would take it, and the VARY line would be left for the next
  // reader.
  look_for("VARY", st::Vary_Line(ip), st::Vary_Flag(ip));
  look_for("FIX", st::Fix_Line(ip), st::Fix_Flag(ip));
}

}  // namespace engine::pcr
