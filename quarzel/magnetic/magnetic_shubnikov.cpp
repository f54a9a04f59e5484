// A Shubnikov group written as a Hermann-Mauguin symbol with primes: the
// space group of the symbol without primes, and the operators combined with
// time reversal, found element by element from their geometric symbols.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_structure.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::magnetic {

// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_shubnikov {
namespace {

constexpr int WORK_LENGTH = 20;
constexpr int MAX_PRIMED = 10;

struct Primed_Element {
  std::string Element;  // 4 characters, left-adjusted
  int Field = 0;        // 0 lattice part, 1 to 3 the direction fields
  bool Used = false;
  int Operator = 0;
};

bool one_of(std::string_view e2, std::initializer_list<std::string_view> list) {
  for (std::string_view s : list)
    if (e2 == s) return true;
  return false;
}

// Does the primed element fit the operator whose geometric symbol is g?
bool fits(const Primed_Element& p, std::string_view g, std::string_view system) {
  const std::string_view e2 = std::string_view(p.Element).substr(0, 2);
  const std::string e1(1, p.Element[0]);
  const int f = p.Field;
  const auto has = [&](std::string_view t) { return g.find(t) != std::string_view::npos; };
  const bool cubic = system == "Cubi";
  if (e1 == "-") return has(std::string(e2) + "+") && (!cubic || has("x,x,x"));

  const bool rotation2 = one_of(e2, {"2 ", "21"});
  const bool mirror = one_of(e2, {"m ", "a ", "b ", "c ", "d ", "n "});
  if (system == "Mono") return has(e1);
  if (system == "Orth") {
    if (f < 1 || f > 3) return false;
    const std::string_view axis[] = {"x", "y", "z"};
    if (rotation2) return has(e1) && has(axis[f - 1]);
    if (mirror) return has(e1) && !has(axis[f - 1]);
    return false;
  }
  if (system == "Tetr") {
    if (one_of(e2, {"4 ", "41", "42", "43"})) return has(e1 + "+");
    if (rotation2) return (f == 2 && has(e1) && has("x")) || (f == 3 && has(e1) && has("-x"));
    if (mirror && f >= 1 && f <= 3) {
      const std::string_view axis[] = {"z", "x", "-x"};
      return has(e1) && !has(axis[f - 1]);
    }
    return false;
  }
  if (system == "Trig" || system == "Hexa") {
    const bool main_axis = system == "Trig" ? one_of(e2, {"3 ", "31", "32"})
                                            : one_of(e2, {"6 ", "61", "62", "63", "64", "65"});
    if (main_axis) return has(e1 + "+");
    if (rotation2) return (f == 2 && has(e1) && has("x,0")) || (f == 3 && has(e1) && has("-x"));
    if (one_of(e2, {"m ", "c "}) && f >= 1 && f <= 3) {
      const std::string_view axis[] = {"z", "x", "-x"};
      return has(e1) && !has(axis[f - 1]);
    }
    return false;
  }
  if (cubic) {
    if (one_of(e2, {"4 ", "41", "42", "43"})) return has(e1 + "+") && has("z");
    if (e2 == "3 ") return has("3+") && has("x,x,x");
    if (rotation2) return (f == 1 && has(e1) && has("z")) || (f == 3 && has(e1) && has("-x"));
    if (mirror) return (f == 1 && has(e1) && has("x,y,0")) || (f == 3 && has(e1) && has("x,x,z"));
    return false;
  }
  return false;
}

}  // namespace
}  // namespace magnetic_shubnikov

void Shubnikov_Group_From_Symbol(std::string_view symbol, Shubnikov_Group_Type& group,
                                 Magnetic_Symmetry_Type& mag) {
  group = Shubnikov_Group_Type{};
  plat::assign(group.Shubnikov_Symbol, plat::adjustl(symbol));
  const std::string& s = group.Shubnikov_Symbol;

  // The blanks that separate the lattice part and the three direction fields.
  int blanks[3] = {0, 0, 0};
  int nb = 0;
  for (int i = 1; i <= static_cast<int>(s.size()) && nb < 3; ++i)
    if (s[static_cast<std::size_t>(i - 1)] == ' ') blanks[nb++] = i;

  // The primed elements of the first 20 characters, and the symbol without
  // its primes (the characters close up, so that no doubled blank is left).
  std::vector<magnetic_shubnikov::Primed_Element> primed;
  std::string work;
  for (int i = 1; i <= magnetic_shubnikov::WORK_LENGTH && i <= static_cast<int>(s.size()); ++i) {
    const char c = s[static_cast<std::size_t>(i - 1)];
    if (c != '\'') {
      work.push_back(c);
      continue;
    }
    int b = i - 1;
    while (b >= 1 && i - b <= 4 && s[static_cast<std::size_t>(b - 1)] != ' ' && s[static_cast<std::size_t>(b - 1)] != '/')
      --b;
    if (static_cast<int>(primed.size()) < magnetic_shubnikov::MAX_PRIMED) {
      magnetic_shubnikov::Primed_Element p;
      p.Element = plat::fixed(s.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(i - 1 - b)), 4);
      for (int k = 0; k < 3; ++k)
        if (blanks[k] != 0 && blanks[k] < i) ++p.Field;
      primed.push_back(p);
    }
  }
  work = plat::fixed(work, magnetic_shubnikov::WORK_LENGTH);

  // A subscripted lattice part (P_a) keeps its letter only.
  const int first_blank = plat::index_of(work, " ");
  if (first_blank > 2) work = plat::fixed(work.substr(0, 1) + work.substr(static_cast<std::size_t>(first_blank - 1)), magnetic_shubnikov::WORK_LENGTH);

  symmetry::Set_SpaceGroup(work, group.Space_Group);
  if (symmetry::Error_Flag) {
    Set_Magnetic_Error(plat::trimmed(symmetry::Error_Message));
    return;
  }
  const symmetry::Space_Group_Type& sg = group.Space_Group;
  for (int& t : group.Time_Inversion.v) t = 1;

  std::size_t left = primed.size();
  for (magnetic_shubnikov::Primed_Element& p : primed) {
    if (plat::trimmed(p.Element) != "-1") continue;
    const int n = sg.Num_Reduced_Ops + 1;
    if (n <= MAX_TIME_INVERSIONS) group.Time_Inversion(n) = -1;
    p.Used = true;
    p.Operator = n;
    --left;
  }

  const std::string system(plat::cols(sg.Crystal_System, 1, 4));
  const int last = sg.Multiplicity < MAX_TIME_INVERSIONS ? sg.Multiplicity : MAX_TIME_INVERSIONS;
  for (int k = 2; k <= last && left > 0; ++k) {
    std::string g(40, ' ');
    symmetry::Symbol_From_Op_Text(sg.Op_Symbols(k), g);
    for (magnetic_shubnikov::Primed_Element& p : primed) {
      if (p.Used || !magnetic_shubnikov::fits(p, plat::trimmed(g), system)) continue;
      p.Used = true;
      p.Operator = k;
      group.Time_Inversion(k) = -1;
      --left;
      break;
    }
  }

  Init_Magnetic_Structure(mag);
}

}  // namespace quarzel::magnetic
