// The PCR writer's entry: the target file, what is prepared in the job
// state before the first line, the line output with its checks, and the
// first blocks of the file (title, chi2, job lines, weights, data-file and
// resolution-file names, output flags).
#include "engine/pcr/pcr_writer.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/output/final_results.h"
#include "engine/pcr/pcr_codes.h"
#include "engine/pcr/pcr_writer_lines.h"
#include "engine/state/pcr_as_read.h"
#include "engine/state/code_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_findfmt.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace io = plat::io;
namespace fio = plat::fio;
namespace fs = std::filesystem;
using plat::fio::OutItem;

Write_Outcome Writer_Outcome = Write_Outcome::Complete;
int Writer_Unreadable_Line = 0;
std::string Writer_Unreadable_Text;
int Writer_Unit = 0;

namespace {

constexpr int NEW_UNIT = 19;
constexpr int LISTING_UNIT = 7;
constexpr int LAST_BLOCK = 18;
constexpr int KEPT_DIGITS = 5;

int lines_written = 0;
int blocks_to_write = LAST_BLOCK;

void Note_Unreadable(const std::string& record) {
  if (Writer_Outcome != Write_Outcome::Complete) return;
  Writer_Outcome = Write_Outcome::Unreadable_Field;
  Writer_Unreadable_Line = lines_written;
  Writer_Unreadable_Text = record;
}

bool Write_Record(std::string_view record) {
  if (Writer_Outcome == Write_Outcome::Failed) return false;
  if (io::write_record(Writer_Unit, record) != 0) {
    Writer_Outcome = Write_Outcome::Failed;
    return false;
  }
  ++lines_written;
  return true;
}

bool Is_Comment(std::string_view record) {
  const std::string_view s = plat::stripped(record);
  return !s.empty() && s[0] == '!';
}

// Marks of a number that did not fit its field or is not finite.
constexpr std::string_view BAD_MARKS[] = {"*", "NaN", "Inf"};

bool Has_Bad_Mark(std::string_view text) {
  for (std::string_view m : BAD_MARKS)
    if (text.find(m) != std::string_view::npos) return true;
  return false;
}

void Warn(const std::string& text) {
  st::Write_Line(text);
  if (io::is_connected(LISTING_UNIT)) io::write_record(LISTING_UNIT, " => " + text);
}

void Write_Body() {
  const Job_Fields f = Prepare_PCR_Writing();
  const int last = blocks_to_write;
  Write_PCR_Job_Header(f);
  if (last >= 10) Write_PCR_Instrument_Blocks();
  if (last >= 11) Write_PCR_Run_Controls();
  if (last >= 16) Write_PCR_Pattern_Constants();
  if (last >= 17) Write_PCR_Phase_Blocks();
  if (last >= 18) Write_PCR_Closing_Blocks();
}

bool Single_Form() { return st::N_Patterns == 1 && st::Single_Pattern_Form; }

std::string Trimmed(const std::string& s) { return std::string(plat::trimmed(s)); }

// ---- Blocks 1 to 9 ---------------------------------------------------------------------

// The switches that the reader changed for the run, written as the user
// wrote them where the run's value is the one the reader set: the run that
// reads the file back changes them the same way.
bool Search_Or_Crystal() { return std::abs(st::Cry) >= 2; }
int As_Read_Where(bool changed, int as_read, int value) { return changed ? as_read : value; }
int Job_Written(int ip) {
  const int job = st::Job(ip), read = st::Job_As_Read(ip);
  const bool changed = (job == 2 && read == 0) || (job == 3 && read == 1) || (job == -4 && read == 4);
  return As_Read_Where(st::Cry == 4 && changed, read, job);
}
// A job with Cry set clears Npr, Nba, Nex, Res and Ste of the pattern.
int Cry_Cleared(int value, int job_line) { return As_Read_Where(st::Cry != 0 && value == 0, job_line, value); }
int Npr_Written(int ip) {
  const int read = st::Npr_As_Read(ip);
  return Cry_Cleared(As_Read_Where(st::Uni(ip) == 1 && st::Npr(ip) == 9 && read != 7 && read != 10 && read != 13,
                                   read, st::Npr(ip)),
                     st::Npr_Job_Line(ip));
}
int Nba_Written(int ip) { return Cry_Cleared(st::Nba(ip), st::Nba_Job_Line(ip)); }
int Nex_Written(int ip) { return Cry_Cleared(st::Nex(ip), st::Nex_Job_Line(ip)); }
int Res_Written(int ip) { return Cry_Cleared(st::Res(ip), st::Res_Job_Line(ip)); }
int Ste_Written(int ip) { return Cry_Cleared(st::Ste(ip), st::Ste_Job_Line(ip)); }
int Prf_Written(int ip) {
  const int read = st::Prf_As_Read(ip);
  // Data not at a constant step make a Prf of 1 into -3.
  if (st::Prf(ip) == -3 && read == 1) return read;
  return As_Read_Where(st::Uni(ip) == 1 && st::Prf(ip) == 3 && (read == 1 || std::abs(st::Job(ip)) == 3), read,
                       st::Prf(ip));
}
int Cleared_Switch(int value, int as_read) { return As_Read_Where(Search_Or_Crystal() && value == 0, as_read, value); }
int Ppl_Written(int ip) { return Cleared_Switch(st::Ppl(ip), st::Ppl_As_Read(ip)); }
int Ls1_Written(int ip) { return Cleared_Switch(st::Ls1(ip), st::Ls1_As_Read(ip)); }
// A job of one phase has no merged reflection list: Ls3 is cleared.
int Ls3_Written(int ip) {
  return As_Read_Where((Search_Or_Crystal() || st::Nph == 1) && st::Ls3(ip) == 0, st::Ls3_As_Read(ip), st::Ls3(ip));
}
int Hkl_Written(int ip) { return Cleared_Switch(st::Hkl(ip), st::Hkl_As_Read(ip)); }
int Ana_Written(int ip) { return Cleared_Switch(st::Ana(ip), st::Ana_As_Read(ip)); }
int Mat_Written() { return Cleared_Switch(st::Mat, st::Mat_As_Read); }
int Sho_Written() { return Cleared_Switch(st::Sho, st::Sho_As_Read); }
int Ioc_Written(int ip) {
  return As_Read_Where(Search_Or_Crystal() && st::Ioc(ip) == 1, st::Ioc_As_Read(ip), st::Ioc(ip));
}

void Weighting_Line(int ip) {
  const auto& w = st::WGHT(ip);
  // The reader keeps four decimals of these coefficients, whatever the
  // line holds: the line holds those four.
  wr::Put_As_Formatted("(A,6F9.4,A)", {"WGHT ", w.Par(1), w.Par(2), w.Par(3), w.Par(4), w.Par(5), w.Par(6),
                          w.Refine ? "  refine" : "  fixed"});
}

void Job_Lines_Single(const Job_Fields& f) {
  wr::Line("!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
  wr::Put("(19I4)", {Job_Written(1), Npr_Written(1), Phases_Written(), Nba_Written(1), Nex_Written(1), st::Nsc(1),
                     st::Nor(1), st::Dum_As_Read, st::Iwg(1), st::Ilo(1), st::Ias_As_Read, Res_Written(1),
                     Ste_Written(1), Nre_Written(),
                     st::Cry, st::Uni(1), st::Cor(1), f.Opt, f.Aut});
  if (st::Iwg(1) == 3) Weighting_Line(1);
}

void Job_Lines_Multi(const Job_Fields& f) {
  const int n = st::N_Patterns;
  std::vector<OutItem> items{"NPATT  ", n};
  for (int ip = 1; ip <= n; ++ip) items.emplace_back(st::Patt_Flag(ip));
  std::string text = plat::blank(256);
  if (fio::write_text(text, "(A,I5,6X,90I2)", items) != 0) text = fio::format("(A,I5,6X,90I2)", items);
  wr::Put("(A)", {Trimmed(text) + " <- Flags for patterns (1:refined, 0: excluded)"});
  // The pattern count and flags are numbers of a data line: checked as such.
  if (Has_Bad_Mark(text) && Writer_Outcome == Write_Outcome::Complete) Note_Unreadable(text);

  std::vector<OutItem> weights{"W_PAT  "};
  for (int ip = 1; ip <= n; ++ip) weights.emplace_back(st::W_PAT(ip));
  wr::Put("(A,90F6.3)", weights);
  wr::Line("!Nph Dum Ias Nre Cry Opt Aut");
  wr::Put("(17I4)", {Phases_Written(), st::Dum_As_Read, st::Ias_As_Read, Nre_Written(), st::Cry, f.Opt, f.Aut});
  wr::Line("!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int");
  for (int ip = 1; ip <= n; ++ip)
    wr::Put("(14I4,A,I2)", {Job_Written(ip), Npr_Written(ip), Nba_Written(ip), Nex_Written(ip), st::Nsc(ip),
                            st::Nor(ip), st::Iwg(ip), st::Ilo(ip), Res_Written(ip), Ste_Written(ip), st::Uni(ip),
                            st::Cor(ip),
                            st::Anm(ip), st::Integrated_Pattern(ip) ? 1 : 0, "  !-> Patt#:", ip});
  wr::Line("!");
  for (int ip = 1; ip <= n; ++ip)
    if (st::Iwg(ip) == 3) Weighting_Line(ip);
}

void Data_File_Names() {
  wr::Line("!File names of data(patterns) files");
  const bool advance = st::Sequential_Run == 1 && st::Multi_Pattern_Run;
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    const std::string code = advance ? Advanced_Data_File_Code(ip) : Trimmed(st::Data_File_Code(ip));
    wr::Line(code + Trimmed(st::Data_File_Ext(ip)));
  }
}

void Output_Flags_Single(int rpa) {
  wr::Line("!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana");
  wr::Put("(17I4)", {st::Ipr(1), Ppl_Written(1), Ioc_Written(1), Mat_Written(), st::Pcr, Ls1_Written(1),
                     st::Ls2_As_Read(1), Ls3_Written(1), st::NLI, Prf_Written(1), st::Ins(1), rpa, st::Sym,
                     Hkl_Written(1), st::Fou(1), Sho_Written(), Ana_Written(1)});
  if (st::Ipr(1) == -2) {
    wr::Line("!  File name (or filecode) of the *.spr file containing profile points information");
    wr::Line(plat::fixed(st::Spr_File_Name(1), st::FILE_CODE_LENGTH));
  }
}

void Output_Flags_Multi(int rpa) {
  wr::Line("!Mat Pcr NLI Rpa Sym Sho");
  wr::Put("(6I4)", {Mat_Written(), st::Pcr, st::NLI, rpa, st::Sym, Sho_Written()});
  wr::Line("!Ipr Ppl Ioc Ls1 Ls2 Ls3 Prf Ins Hkl Fou Ana");
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    wr::Put("(11I4,A,I2)", {st::Ipr(ip), Ppl_Written(ip), Ioc_Written(ip), Ls1_Written(ip), st::Ls2_As_Read(ip),
                            Ls3_Written(ip), Prf_Written(ip), st::Ins(ip), Hkl_Written(ip), st::Fou(ip),
                            Ana_Written(ip), "  !-> Patt#:", ip});
    if (st::Ipr(ip) == -2) {
      wr::Line("!  File name of the *.spr file containing profile points information");
      wr::Line(plat::fixed(st::Spr_File_Name(ip), st::FILE_CODE_LENGTH));
    }
  }
}

}  // namespace

int Nre_Written() { return st::Cry == 4 ? st::Nre_As_Read : st::Nre; }
int NCY_Written() { return st::NCY == 1 ? st::NCY_As_Read : st::NCY; }

// ---- Line output -------------------------------------------------------------------------

namespace wr {

void Line(std::string_view text) { Write_Record(text); }

namespace {

void Put_Records(std::string_view fmt, plat::fio::OutList items, bool keep) {
  if (Writer_Outcome == Write_Outcome::Failed) return;
  std::vector<std::string> records;
  fio::write_records(fmt, items, records);
  // A rerun starts where the run ended: a field of a data line too narrow
  // for five significant digits of its value shows them in another form
  // (comment lines stay as the format makes them).
  if (keep) {
    std::vector<std::string> kept;
    fio::write_records_keeping(fmt, items, KEPT_DIGITS, kept);
    for (std::size_t k = 0; k < records.size() && k < kept.size(); ++k)
      if (!Is_Comment(records[k])) records[k] = std::move(kept[k]);
  }
  bool numbers = false, marked_text = false, not_finite = false;
  for (const OutItem& it : items) {
    if (it.kind == OutItem::TXT) {
      marked_text = marked_text || Has_Bad_Mark(it.txt);
    } else if (it.kind != OutItem::LOG) {
      numbers = true;
      if (it.kind != OutItem::I32 && it.kind != OutItem::I64 &&
          !(std::isfinite(it.re) && std::isfinite(it.im)))
        not_finite = true;
    }
  }
  bool flagged = false;
  for (const std::string& r : records) {
    if (!Write_Record(r)) return;
    if (!numbers || flagged || Is_Comment(r)) continue;
    // A text item with such a mark of its own: only a value that is not
    // finite tells (noted on the first data line of the write).
    if (marked_text ? not_finite : Has_Bad_Mark(r)) {
      Note_Unreadable(r);
      flagged = true;
    }
  }
}

}  // namespace

void Put(std::string_view fmt, plat::fio::OutList items) { Put_Records(fmt, items, true); }

void Put(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  Put(fmt, plat::fio::OutList(items.begin(), items.size()));
}

void Put_As_Formatted(std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
  Put_Records(fmt, plat::fio::OutList(items.begin(), items.size()), false);
}

}  // namespace wr

// ---- Entry -------------------------------------------------------------------------------

void Start_PCR_Writing(int unit) {
  Writer_Unit = unit;
  Writer_Outcome = Write_Outcome::Complete;
  Writer_Unreadable_Line = 0;
  Writer_Unreadable_Text.clear();
  lines_written = 0;
}

void Write_PCR_File() { Write_PCR_Blocks(LAST_BLOCK); }

void Write_PCR_Blocks(int last_block) {
  blocks_to_write = last_block;
  // A job the writer cannot write in full is refused before any file is
  // touched.
  if (last_block >= 17) {
    if (const std::string why = Writing_Refusal(); !why.empty()) {
      Writer_Outcome = Write_Outcome::Failed;
      Warn("WARNING! The PCR file is not written: " + why);
      return;
    }
  }
  if (st::Pcr == 1) {
    // Unit 1 as the final output connected it: the new file beside the PCR
    // file, which takes its place once complete.
    Start_PCR_Writing(1);
    if (io::rewind(1) != 0) {
      Writer_Outcome = Write_Outcome::Failed;
      return;
    }
    Write_Body();
    return;
  }
  const std::string target = Trimmed(st::Job_Code) + ".new";
  const auto result = engine::output::Write_Through_Sibling(NEW_UNIT, target, target, [] {
    Start_PCR_Writing(NEW_UNIT);
    Write_Body();
  });
  if (result == engine::output::Sibling_Write::Open_Failed) {
    qs::Input_Error_Code = 100;
    qs::Input_Error_Lines.Count = 1;
    qs::Input_Error_Lines.Line(1) =
        plat::fixed("Error opening file: " + target, qs::Input_Error_Lines_Type::LINE_LENGTH);
  }
}

Job_Fields Prepare_PCR_Writing() {
  // Step 2.
  // A single-crystal simulation generates its reflections over the range of
  // the "!NCY" line, which the multi-pattern form does not carry for an
  // integrated pattern: read in the single-pattern form, it keeps that form,
  // so that the run on the file written back covers the same range.
  const bool range_kept = st::Cry == 4 && st::Single_Pattern_Form;
  if (st::N_Patterns == 1 && plat::cols(st::Job_Title, 1, 4) != "COMM" && !range_kept)
    st::Single_Pattern_Form = false;
  // Step 5.
  for (int ip = 1; ip <= st::N_Patterns; ++ip)
    if (st::Nba_Sign(ip) == -1 && st::Nba(ip) > 0) st::Nba(ip) = -st::Nba(ip);
  // Step 6.
  if (st::Codes_Decoded) Encode_Codewords();
  // Step 7.
  Job_Fields f;
  f.Opt = st::Opt_Flag ? 1 : 0;
  f.Aut = st::Aut_Flag ? 1 : 0;
  if (st::Aut_Flag)
    for (int iph = 1; iph <= Phases_Written(); ++iph)
      for (int ip = 1; ip <= st::N_Patterns; ++ip)
        if (st::Jbt(iph) == 2 && st::Irf(iph, ip) == 0) f.Aut = 0;
  return f;
}

// ---- Blocks 1 to 9 ---------------------------------------------------------------------

void Write_PCR_Job_Header(const Job_Fields& f) {
  const bool single = Single_Form();
  wr::Line(plat::trimmed(st::Job_Title));
  if (st::Chi2_Global > 0.0f) wr::Put("(A,G14.4)", {"! Current global Chi2 (Bragg contrib.) = ", st::Chi2_Global});
  if (single)
    wr::Line("! Files => DAT-file: " + Trimmed(st::Data_File_Code(1)) + Trimmed(st::Data_File_Ext(1)) +
             ",  PCR-file: " + Trimmed(st::Job_Code));
  if (single) {
    Job_Lines_Single(f);
  } else {
    Job_Lines_Multi(f);
    Data_File_Names();
  }
  wr::Line("!");
  for (int ip = 1; ip <= st::N_Patterns; ++ip) {
    if (st::Res(ip) == 0) continue;
    wr::Put("(A,I3)", {"!  Resolution file for Pattern# ", ip});
    wr::Line(plat::trimmed(st::Irf_File_Name(ip)));
  }
  const int rpa = (st::Rpa == -5 || st::Rpa == -3) ? -2 : st::Rpa;
  if (single)
    Output_Flags_Single(rpa);
  else
    Output_Flags_Multi(rpa);
  wr::Line("!");
}

// ---- Advance of a numbered data-file code ---------------------------------------------------

std::string Advanced_Data_File_Code(int ip) {
  const std::string code = Trimmed(st::Data_File_Code(ip));
  const std::string ext = Trimmed(st::Data_File_Ext(ip));
  // The number field: after the last "_", up to a later "." or the end.
  const std::size_t under = code.rfind('_');
  const std::size_t start = under == std::string::npos ? 0 : under + 1;
  const std::size_t dot = code.rfind('.');
  const std::size_t end = (dot != std::string::npos && dot >= start) ? dot : code.size();
  const std::size_t n = end - start;
  if (n < 1 || n > 9) return code;
  const std::string field = code.substr(start, n);
  if (field.find_first_not_of("0123456789") != std::string::npos) return code;
  const long k0 = std::stol(field);

  // One listing of the directory: the smallest number above k0 with n digits
  // whose file exists.
  const std::string head = code.substr(0, start);
  const fs::path head_path(head);
  std::string stem = head_path.filename().string();
  fs::path directory = head_path.parent_path();
  if (!head.empty() && (head.back() == '/' || head.back() == '\\')) {
    stem.clear();
    directory = head_path;
  }
  if (directory.empty()) directory = ".";
  std::optional<long> next;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), last; !ec && it != last; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != stem.size() + n + ext.size()) continue;
    if (name.compare(0, stem.size(), stem) != 0 || name.compare(stem.size() + n, ext.size(), ext) != 0)
      continue;
    const std::string digits = name.substr(stem.size(), n);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long k = std::stol(digits);
    if (k > k0 && (!next || k < *next)) next = k;
  }
  if (!next) return code;
  std::string number = std::to_string(*next);
  number.insert(0, n - number.size(), '0');
  return head + number;
}

}  // namespace engine::pcr
