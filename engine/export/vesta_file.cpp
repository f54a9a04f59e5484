// The VESTA file of the job or of a magnetic phase: it holds no atoms, only
// the names of the structure file and of the density grid to import, the
// display bounds, the bond-search instructions of the atom lines of phase 1
// and a display style.
#include <string>
#include <vector>

#include "engine/export/structure_exports.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"

namespace engine::exports {

namespace {

namespace st = engine::state;
namespace io = plat::io;

std::string Trim(std::string_view t) { return std::string(plat::trimmed(t)); }
std::string Upper(std::string t) {
  for (char& c : t) c = plat::upper(c);
  return t;
}
std::string Shifted_Left(std::string_view t) { return std::string(plat::stripped(t)); }
// The first word of a text shifted left, and what follows it.
std::string First_Word(const std::string& t, std::string* rest = nullptr) {
  const auto b = t.find(' ');
  if (rest != nullptr) *rest = b == std::string::npos ? std::string() : t.substr(b);
  return b == std::string::npos ? t : t.substr(0, b);
}

std::string Structure_Name(std::optional<int> phase) {
  const std::string code = Trim(st::Job_Code);
  const std::string plot = std::to_string(st::Plot_Pattern);
  if (phase) return st::Phase_File_Code(*phase) + ".mcif";
  // The names under which the CIF template of the job is written.
  const bool data_names = st::Cry == 0 && (st::Rpa == -4 || st::Rpa == -5);
  if (st::N_Patterns == 1 || st::Cry != 0)
    return (data_names ? Trim(st::Data_File_Code(1)) : code) + ".cif";
  const int p = st::Plot_Pattern >= 1 && st::Plot_Pattern <= st::N_Patterns ? st::Plot_Pattern : 1;
  return (data_names ? Trim(st::Data_File_Code(p)) : code) + "_" + plot + ".cif";
}

std::string Density_Name() {
  const std::string code = Trim(st::Job_Code);
  if (st::Itypdata(1, 1) == 2) return code + "_dens.pgrid";
  if (st::N_Patterns == 1) return code + ".pgrid";
  return code + "_" + std::to_string(st::Plot_Pattern) + ".pgrid";
}

std::string Bounds_Line() {
  const std::string cell = plat::fixed(st::Cell_Info(1), 80);
  const auto k = Upper(cell).find("BOX");
  if (k == std::string::npos) return "    -0.1      1.1      -0.1      1.1      -0.1     1.1 ";
  return cell.substr(k + 3);
}

}  // namespace

void Write_Vesta_File(std::optional<char> kind, std::optional<int> phase, std::optional<int>) {
  const std::string code = Trim(st::Job_Code);
  const std::string name = (phase ? st::Phase_File_Code(*phase) : code) + ".vesta";
  int u = 62;  // the first channel free at the opening
  while (io::is_connected(u)) ++u;
  io::open(u, {.file = name, .status = io::Status::Replace, .action = io::Action::Write});
  const std::string structure = Structure_Name(kind ? phase.value_or(1) : std::optional<int>());

  // Bond and polyhedron instructions of the atoms of phase 1.
  const int nat = st::Nat(1);
  std::vector<std::string> bonds;
  std::vector<std::string> poly(static_cast<std::size_t>(nat > 0 ? nat : 0));
  bool any_poly = false;
  for (int a = 1; a <= nat; ++a) {
    const std::string text = plat::fixed(st::Atom_Info(a), 80);
    if (Trim(text).empty()) continue;
    const std::string t = Upper(text);
    if (auto k = t.find("CONN"); k != std::string::npos) {
      std::string rest;
      const std::string first = plat::fixed(First_Word(Shifted_Left(text.substr(k + 4)), &rest), 2);
      std::string rest2;
      const std::string second = First_Word(Shifted_Left(rest), &rest2);
      // The second word keeps the blank that ends it.
      std::string line = first + "  " + second + (rest2.empty() ? "" : " ") + "  " +
                         (rest2.empty() ? std::string() : rest2.substr(1));
      bonds.push_back(line.substr(0, 80));
    }
    if (auto k = t.find("POLY"); k != std::string::npos) {
      poly[static_cast<std::size_t>(a - 1)] = plat::fixed(Shifted_Left(text.substr(k + 4)), 2);
      any_poly = true;
    }
  }

  std::string title = Trim(st::Job_Title);
  if (st::N_Patterns > 1 || title.rfind("COMM", 0) == 0) title = title.size() > 4 ? title.substr(4) : std::string();
  auto put = [&](std::string_view s) { io::write_record(u, s); };
  for (std::string_view s : {"#VESTA_FORMAT_VERSION 3.1.9", " ", " ", "CRYSTAL", "TITLE"}) put(s);
  put("  " + Trim(title));
  for (std::string_view s : {" ", "IMPORT_STRUCTURE"}) put(s);
  put(structure);
  // A density grid only when there is one to import (the program writes
  // none itself; a Fourier program may have written it beside the job).
  if (io::file_exists(Density_Name())) {
    for (std::string_view s : {" ", "IMPORT_DENSITY 1"}) put(s);
    put("+1.000000E+000 " + Density_Name());
  }
  for (std::string_view s : {" ", "BOUND"}) put(s);
  put(Bounds_Line());
  for (std::string_view s : {"  0   0   0   0  0", "SBOND"}) put(s);
  int j = 0;
  for (const auto& b : bonds) {
    const std::string head = First_Word(b);
    int p = 0;
    for (const auto& e : poly)
      if (!Trim(e).empty() && Trim(e) == head) p = 1;
    put(plat::fio::format("(i3)", {++j}) + "  " + Trim(b) + plat::fio::format("(5i3)", {0, 1, p, 0, 1}));
  }
  for (std::string_view s : {"  0 0 0 0", " ", "STYLE", "MODEL   2  1  0", "SURFS   0  1  1", "SECTS  96  0"}) put(s);
  put(std::string("POLYS  ") + (any_poly ? "1" : "0"));
  io::close(u);
}

}  // namespace engine::exports
