/*
 * Builds a form-factor label in two branches: a listed rare earth gives a J label, anything else
 * an M label with its charge digit cut out of the symbol. Matching is done in lower case, and the
 * result is raised to upper case at the end.
 */
#include "quarzel/magnetic/magnetic_ff_label.h"

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::magnetic {

namespace {

constexpr const char* RARE_EARTHS[] = {"ce", "pr", "nd", "sm", "eu", "gd",
                                       "tb", "dy", "ho", "er", "tm", "yb"};

// The charge read from text as a free-format integer, fallback when it
// cannot be read.
int charge_of(std::string_view text, int fallback) {
  // Blank text is ruled out before the read, so that it gives the fallback and not the initial 0.
  int n = 0;
  if (plat::is_blank(text) || plat::fio::read_list_text(text, {&n}) != 0) return fallback;
  return n;
}

}  // namespace

std::string Magnetic_Form_Factor_Label(std::string_view symbol) {
  std::string s = strings::Lowercase_Copy(plat::fixed(symbol, 6));
  std::string label;
  bool rare_earth = false;
  for (const char* r : RARE_EARTHS) {
    if (s.find(r) == std::string::npos) continue;
    rare_earth = true;
    // "Ce3+" leaves "3+  "; blanking the sign gives charge 3 and "JCE3".
    std::string t = s.substr(2, 4);
    int n = 3;
    const std::size_t p = t.find('+');
    if (p != std::string::npos) {
      t[p] = ' ';
      n = charge_of(t, 3);
    }
    label = "J" + s.substr(0, 2) + plat::fio::format("(I1)", {n});
    break;
  }
  if (!rare_earth) {
    int n = 2;
    const std::size_t p = s.find('+');
    if (p != std::string::npos) {
      s[p] = ' ';
      if (p == 0) {
        // Nothing stands before the sign: the default charge.
        n = 3;
      } else {
        // Only the single character before the sign is read as the charge, then blanked: "Fe2+"
        // gives charge 2, leaves "fe" and yields "MFE2".
        n = charge_of(s.substr(p - 1, 1), 3);
        s[p - 1] = ' ';
      }
    }
    label = "M" + std::string(plat::trimmed(s)) + plat::fio::format("(I1)", {n});
  }
  return strings::Uppercase_Copy(plat::fixed(label, 6));
}

}  // namespace quarzel::magnetic
