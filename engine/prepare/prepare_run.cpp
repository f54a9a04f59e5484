// The run header of job preparation: data files, title, search headers,
// linear restraints and the header of the keyword-record file.
#include "engine/prepare/prepare_run.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/state/job_state.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;
namespace io = plat::io;

bool Numeric_Shape_Read = false;
st::Pattern_Table<bool> Background_Model_Flag{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_run {
namespace {

constexpr int LISTING = 7;
constexpr int SUMMARY = 8;
constexpr int LIST_LINE_LENGTH = 132;
constexpr int LIST_TAB_COLUMN = 40;
constexpr int RESTRAINT_LINE_LENGTH = 256;
constexpr int CODES_FIRST_LINE = 20;
constexpr int CODES_NEXT_LINES = 21;

void Both(std::string_view line) {
  io::write_record(LISTING, line);
  io::write_record(SUMMARY, line);
}

void Search_Header(std::string_view head, std::string_view stop) {
  Both(fio::format("(a,i3,a)", {head, st::Nre, " parameters"}));
  if (st::Nre == 0) st::Stop_Warning(stop, 1);
}

}  // namespace
}  // namespace prepare_run

std::string Job_Title_Text() {
  std::string_view title = st::Job_Title;
  if (title.substr(0, 4) == "COMM") title.remove_prefix(4);
  return std::string(plat::trimmed(title));
}

void Data_File_List_Echo() {
  for (int p = 1; p <= st::N_Patterns; ++p) {
    std::string name = std::string(plat::trimmed(st::Data_File_Code(p)));
    if (!plat::is_blank(st::Data_File_Ext(p))) name += plat::trimmed(st::Data_File_Ext(p));
    if (name.empty()) name = " ";
    std::string line = plat::fixed(" => DAT file code: " + name, prepare_run::LIST_LINE_LENGTH);
    const std::string tail =
        fio::format("(a,f7.4)", {" -> Relative contribution:", st::W_PAT(p)});
    line.replace(prepare_run::LIST_TAB_COLUMN - 1, tail.size(), tail);
    prepare_run::Both(line);
  }
}

void Title_Summary_Echo() { io::write_record(prepare_run::SUMMARY, " => Title:" + Job_Title_Text()); }

void Montecarlo_Header() {
  prepare_run::Search_Header(" => Montecarlo search for a number of ", "Montecarlo search for 0 parameters???");
}

void Annealing_Header() {
  prepare_run::Search_Header(" => Simulated Annealing for a number of ",
                "Simulated Annealing for 0 parameters???");
}

void Linear_Restraints_Echo() {
  io::write_record(prepare_run::LISTING, "");
  io::write_record(prepare_run::LISTING, " ==>  GLOBAL LINEAR RESTRAINTS");
  io::write_record(prepare_run::LISTING, "");
  io::write_record(prepare_run::LISTING, fio::format("(a,i2,a)", {" =>  A set of ", st::NLI,
                                                     " linear restraints have been provided:"}));
  const int sets = std::min(st::NLI, st::N_LINC);
  for (int n = 1; n <= sets; ++n) {
    const int terms = st::Lin_Restr_Count(n);
    io::write_record(prepare_run::LISTING,
                     fio::format("(a,a,a,i3,a)", {"    Restraint named: ",
                                                  plat::fixed(st::Lin_Restr_Name(n),
                                                              st::LINC_NAME_LENGTH),
                                                  " with ", terms, " coefficients"}));
    std::string buffer;
    for (int j = 1; j <= std::clamp(terms, 0, st::LINC_TERMS); ++j)
      buffer += fio::format("(f8.4,a,i3,a)", {st::Lin_Restr_Coef(j, n), " * Par(",
                                             st::Lin_Restr_Param(j, n), ") +"});
    buffer = plat::fixed(buffer, prepare_run::RESTRAINT_LINE_LENGTH);
    const std::size_t last = plat::len_trim(buffer);
    if (last > 0) buffer.replace(last - 1, 2, "->");
    io::write_record(prepare_run::LISTING, std::string(plat::trimmed(buffer)) +
                                  fio::format("(f10.5,a,f10.5)", {st::Lin_Restr_Value(n), "+/-",
                                                                  st::Lin_Restr_Sigma(n)}));
  }
}

void Input_Output_Header() {
  io::write_record(prepare_run::LISTING, "");
  io::write_record(prepare_run::LISTING, " ==> INPUT/OUTPUT OPTIONS:");
  io::write_record(prepare_run::LISTING, "");
  if (st::Sym == 1) io::write_record(SYM_CHANNEL, " " + Job_Title_Text());
  if (st::Rpa > 0) Rpa_Header();
}

void Rpa_Header() {
  const int np = st::N_Patterns;
  auto put = [](std::string_view line) { io::write_record(RPA_CHANNEL, line); };

  put("TITL " + Job_Title_Text());
  put("FILES => PCR-file : " + std::string(plat::trimmed(st::Job_Code)));
  // The data-file codes as fields of their full length: 20 on the keyword
  // line, up to 21 on each line after it.
  std::string line = "FILES => DAT-files: ";
  int on_line = 0, per_line = prepare_run::CODES_FIRST_LINE;
  for (int p = 1; p <= np; ++p) {
    if (on_line == per_line) {
      put(line);
      line.clear();
      on_line = 0;
      per_line = prepare_run::CODES_NEXT_LINES;
    }
    line += plat::fixed(st::Data_File_Code(p), st::FILE_CODE_LENGTH);
    ++on_line;
  }
  put(line);
  put("DATE & TIME " + plat::fixed(st::Date_Time_Line, st::DATE_TIME_LINE_LENGTH));

  put("REM   NPHASE    IDUM   IASG    NRELL   ICRYG ");
  put(fio::format("(a,5(i5,3x))", {"GLB1 ", st::Nph, st::Dum, st::Ias, st::Nre, st::Cry}));
  put("REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI");
  // Nba as the PCR file gives it: the reader keeps its sign apart.
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,6(i5,3x))",
                    {"GLB1 ", st::Job(p), st::Npr(p), st::Nba_Sign(p) == -1 ? -st::Nba(p) : st::Nba(p),
                     st::Nex(p), st::Nsc(p), st::Nor(p)}));
  put("REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ");
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,6(i5,3x))", {"GLB2 ", st::Iwg(p), st::Ilo(p), st::Res(p), st::Ste(p),
                                     st::Uni(p), st::Cor(p)}));
  put(std::string("REM  ") + " IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF");
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,10(i4,2x))",
                    {"OUT1 ", st::Ipr(p), st::Ppl(p), st::Ioc(p), st::Mat, st::Pcr, st::Ls1(p),
                     st::Ls2(p), st::Ls3(p), st::NLI, st::Prf(p)}));
  put(std::string("REM  ") + " instr  JCIL  JSY  jlkh  jfou ISHOR ianaly");
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,7(i4,2x))", {"OUT2 ", st::Ins(p), st::Rpa, st::Sym, st::Hkl(p),
                                     st::Fou(p), st::Sho, st::Ana(p)}));
  put("REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ");
  put(fio::format("(a,6(i4,2x))", {"OUT1 ", st::Mat, st::Pcr, st::NLI, st::Rpa, st::Sym, st::Sho}));
  put("REM    IOT   IPL   IPC  LST1  LST2  LST3  ");
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,6(i4,2x))", {"OUT2 ", st::Ipr(p), st::Ppl(p), st::Ioc(p), st::Ls1(p),
                                     st::Ls2(p), st::Ls3(p)}));
  put("REM  PL_PRF INSTR  JLKH JFOU  IANALY");
  for (int p = 1; p <= np; ++p)
    put(fio::format("(a,5(i4,2x))",
                    {"OUT3 ", st::Prf(p), st::Ins(p), st::Hkl(p), st::Fou(p), st::Ana(p)}));
}

}  // namespace engine::prepare
