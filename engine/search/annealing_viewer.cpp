#include "engine/search/annealing_viewer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_numbers.h"

namespace engine::search {

namespace {

namespace st = engine::state;
namespace fio = plat::fio;

constexpr int DVS_UNIT = 30;
constexpr std::size_t TEXT_LENGTH = 80;

struct Colour {
  const char* name;
  float r, g, b;
};
constexpr std::array<Colour, 19> COLOURS{{{"BLACK", 0.00f, 0.00f, 0.00f},
                                          {"WHITE", 1.00f, 1.00f, 1.00f},
                                          {"YELLOW", 1.00f, 1.00f, 0.00f},
                                          {"RED", 1.00f, 0.00f, 0.00f},
                                          {"GREEN", 0.00f, 1.00f, 0.00f},
                                          {"BLUE", 0.00f, 0.00f, 1.00f},
                                          {"GREY", 0.50f, 0.50f, 0.50f},
                                          {"VIOLET", 0.90f, 0.50f, 0.90f},
                                          {"CYAN", 0.00f, 1.00f, 1.00f},
                                          {"BROWN", 0.54f, 0.27f, 0.07f},
                                          {"DARKGREEN", 0.00f, 0.39f, 0.00f},
                                          {"SEAGREEN", 0.18f, 0.54f, 0.34f},
                                          {"ORANGE", 1.00f, 0.64f, 0.00f},
                                          {"SALMON", 0.97f, 0.50f, 0.44f},
                                          {"PINK", 1.00f, 0.75f, 0.79f},
                                          {"DEEPPINK", 1.00f, 0.08f, 0.57f},
                                          {"MAGENTA", 1.00f, 0.00f, 1.00f},
                                          {"PURPLE", 0.63f, 0.12f, 0.94f},
                                          {"GOLD", 1.00f, 0.84f, 0.00f}}};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The atom's text after its first "#" (80 characters).
std::string atom_text(int a) {
  const std::string& info = st::Atom_Info(a);
  const std::size_t h = info.find('#');
  return plat::fixed(h == std::string::npos ? std::string_view() : std::string_view(info).substr(h + 1),
                     TEXT_LENGTH);
}

// The comment part: up to the first BOND (else CONN, else POLY) keyword,
// its colour name replaced by the red, green, blue and 1.0 values.
std::string comment_part(const std::string& text) {
  const std::string up = upper(text);
  std::size_t end = text.size();
  for (const char* key : {"BOND", "CONN", "POLY"}) {
    const std::size_t k = up.find(key);
    if (k != std::string::npos) {
      end = k;
      break;
    }
  }
  std::string part = text.substr(0, end);
  const std::string upart = upper(part);
  if (upart.find("COLOR") == std::string::npos) return part;
  for (auto c = COLOURS.rbegin(); c != COLOURS.rend(); ++c) {
    const std::string field = plat::fixed(c->name, 9);
    const std::size_t k = upart.find(field);
    if (k == std::string::npos) continue;
    return part.substr(0, k) + fio::format("(4f5.2)", {c->r, c->g, c->b, 1.0f});
  }
  return part;
}

}  // namespace

void Write_Annealing_Viewer(int iph) {
  if (iph < 1 || iph > st::MAX_PHASES) return;
  std::string cell(TEXT_LENGTH, ' ');
  fio::write_text(cell, "(a,3f12.5,3f12.3)",
                  {"CELL ", st::Pattern_Cell(1, iph, 1), st::Pattern_Cell(2, iph, 1),
                   st::Pattern_Cell(3, iph, 1), st::Pattern_Cell(4, iph, 1),
                   st::Pattern_Cell(5, iph, 1), st::Pattern_Cell(6, iph, 1)});
  const std::string spaceg =
      plat::fixed("SPACEG " + plat::fixed(st::Phase_Space_Group(iph).HM_Symbol, 20), TEXT_LENGTH);
  const int nat = std::max(st::Nat(iph), 0);
  if (nat == 0) return;
  int iat0 = 0;
  for (int p = 1; p < iph; ++p) iat0 += std::max(st::Nat(p), 0);
  auto put = [](std::string_view s) { fio::write(DVS_UNIT, "(a)", {s}); };
  put("!Title: Current Structure output by Simulated Annealing");
  put(spaceg);
  put(cell);
  put("box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  const int nmodes = std::min(st::N_vector_modes(iph),
                              st::Vector_Modes.allocated() ? static_cast<int>(st::Vector_Modes.extent(1)) : 0);
  const bool modes_here = st::Vector_Modes.allocated() && iph <= st::Vector_Modes.extent(2);
  for (int a = iat0 + 1; a <= iat0 + nat; ++a) {
    std::string rec = "Atom " + plat::fixed(st::Atom_Label(a), 6) + " " + plat::fixed(st::Typ(a), 4);
    for (int k = 1; k <= 3; ++k) {
      float v = st::xl(k, a);
      for (int m = 1; modes_here && m <= nmodes; ++m) {
        const auto& row = st::Vector_Modes(m, iph);
        if (!plat::text_eq(row.Atm, st::Atom_Label(a))) continue;
        const int slot = 97 + row.Nm;
        if (slot >= 1 && slot <= st::PHASE_PARAM_SLOTS) v += row.Coeff * row.V(k) * st::Phase_Param(iph, slot, 1);
      }
      std::string num(40, ' ');
      quarzel::strings::Value_Esd_To_String(v, 0.0f, num);
      rec = plat::fixed(rec, 4 + 12 * static_cast<std::size_t>(k)) + std::string(plat::trimmed(num));
    }
    const std::string comment = comment_part(atom_text(a));
    put(std::string(plat::trimmed(rec)) + "  " + std::string(plat::trimmed(comment)));
  }
  for (int a = iat0 + 1; a <= iat0 + nat; ++a) {
    const std::string text = atom_text(a);
    if (plat::is_blank(text)) continue;
    const std::string up = upper(text);
    for (const char* key : {"BOND", "CONN", "POLY"}) {
      const std::size_t k = up.find(key);
      if (k != std::string::npos) put(plat::trimmed(std::string_view(text).substr(k)));
    }
  }
}

void Write_Annealing_Magnetic(int, int, int) {
  engine::state::Stop_Warning("Write_Annealing_Magnetic is not available yet", 1);
}

}  // namespace engine::search
