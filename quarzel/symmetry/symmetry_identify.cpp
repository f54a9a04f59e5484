/*
 * Rebuilds the Hall symbol of a group from its lattice letter, centre and reduced operators, and
 * uses that text as the key into the table of settings. Complete_SpaceGroup_Info picks a few
 * operators as generators, writes their translations as digits and letters, puts the generators in
 * a fixed order and then joins them to the text. The ordering has to come before the writing,
 * because an axis is left out or written according to the generator's position. A row found by its
 * symbol must also fit the number of reduced operators before Copy_Setting_Row fills the group
 * from it.
 */
#include "quarzel/symmetry/symmetry_identify.h"

#include <algorithm>
#include <vector>

#include "platform/ftext.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_hall.h"
#include "quarzel/symmetry/symmetry_seitz.h"

namespace quarzel::symmetry {

// The helpers of this file, apart from those of the sources compiled with it.
namespace symmetry_identify {
namespace {

using seitz::Twelfths;

constexpr char PRIME = '\'';
constexpr char DOUBLE_PRIME = '"';
constexpr int MAX_GENERATORS = 4;

// One generator as it will be written: order, axis and translation text. The principal axis never
// reaches the text; it only helps to choose between generators on face diagonals.
struct Generator {
  int order = 1;           // signed
  char axis = 'z';
  char principal = ' ';
  std::string trans;       // screw digit and letters
};

// Hall letters of a translation in twelfths: at most three, each the first
// of the table that fits.
std::string letters_of(Twelfths t) {
  struct L { char c; Twelfths v; };
  static const L table[8] = {{'n', {6, 6, 6}}, {'a', {6, 0, 0}}, {'b', {0, 6, 0}}, {'c', {0, 0, 6}},
                             {'d', {3, 3, 3}}, {'u', {3, 0, 0}}, {'v', {0, 3, 0}}, {'w', {0, 0, 3}}};
  std::string s;
  // Each pass subtracts the first entry that fits in all three components, so the table order
  // decides the spelling: {6,6,6} gives "n" and not "abc", {6,6,0} gives "ab", and {9,9,9} leaves
  // {3,3,3} after "n" and ends as "nd".
  for (int pass = 0; pass < 3 && !seitz::is_zero(t); ++pass)
    for (const L& l : table) {
      if (t[0] < l.v[0] || t[1] < l.v[1] || t[2] < l.v[2]) continue;
      for (std::size_t i = 0; i < 3; ++i) t[i] -= l.v[i];
      s += l.c;
      break;
    }
  return s;
}

int abs_order(const FMat<int, 3>& r) {
  const int u = Rotation_Order(r);
  return u < 0 ? -u : u;
}

// Row block of the table that holds groups with n reduced operators; true
// for rows outside the blocks.
bool row_fits(int row, int n) {
  if (row <= 14) return n == 1;
  if (row <= 162) return n == 2;
  if (row <= 426) return n == 4;
  if (row <= 494) return n == 8;
  if (row <= 502) return n == 3;
  return true;
}

}  // namespace
}  // namespace symmetry_identify

void Copy_Setting_Row(int g, Space_Group_Type& group) {
  const sgtables::Space_Group_Setting_Type& s = sgtables::Space_Group_Settings(g);
  group.Number = s.Number;
  plat::assign(group.HM_Symbol, s.HM_Symbol);
  plat::assign(group.Hall_Symbol, s.Hall_Symbol);
  Laue_Class_Symbol(s.Laue_Code, group.Laue_Class);
  Point_Group_Symbol(s.Point_Group_Code, group.Point_Group);
  plat::assign(group.Setting_Choice, s.Setting_Note);
  // The first three limits fill column 1 and the last three column 2. They are stored in 24ths, so
  // 12 becomes 0.5.
  for (int k = 0; k < 6; ++k)
    group.Asym_Unit(k % 3 + 1, k / 3 + 1) = static_cast<float>(s.Asym_Limits[static_cast<std::size_t>(k)]) / 24.0f;
}

void Complete_SpaceGroup_Info(Space_Group_Type& group, std::string* hall) {
  std::string text = group.Centre_Code == 2 ? std::string("-") + group.Lattice_Type
                                            : std::string(1, group.Lattice_Type);
  std::vector<symmetry_identify::Generator> gens;
  // Here the centre lies off the origin, so the leading "-" cannot express it and an explicit -1
  // generator is needed. Inversion through c maps x to 2c - x, hence the factor 24 for a
  // translation in twelfths: a centre at 1/4,1/4,1/4 gives {6,6,6} and the text "-1n".
  if (group.Centre_Code == 0) {
    symmetry_identify::Twelfths t;
    for (int i = 1; i <= 3; ++i)
      t[static_cast<std::size_t>(i - 1)] = static_cast<int>(std::lround(24.0 * static_cast<double>(group.Centre(i))));
    gens.push_back(symmetry_identify::Generator{-1, 'z', ' ', symmetry_identify::letters_of(t)});
  }

  // The operators whose axis the notation names, by falling order.
  struct Op { FMat<int, 3> R; symmetry_identify::Twelfths t; };
  std::vector<Op> ops;
  const int nred = std::min(group.Num_Reduced_Ops, static_cast<int>(group.Ops.size()));
  for (int k = 1; k <= nred; ++k) {
    const Symmetry_Operator_Type& o = group.Ops(k);
    bool named = false;
    for (const Hall_Axis_Type& h : Hall_Axis_Matrices)
      named = named || o.Rot == h.Rot || o.Rot == seitz::negated(h.Rot);
    if (!named) continue;
    symmetry_identify::Twelfths t;
    for (int i = 1; i <= 3; ++i) t[static_cast<std::size_t>(i - 1)] = seitz::mod12(seitz::to_twelfths(o.Tr(i)));
    ops.push_back(Op{o.Rot, t});
  }
  // Operators of equal order keep their sequence in the group, and the generators are collected in
  // this order.
  std::vector<Op> sorted;
  for (int o = 6; o >= 1; --o)
    for (const Op& op : ops)
      if (symmetry_identify::abs_order(op.R) == o) sorted.push_back(op);
  int count[7] = {};
  for (const Op& op : sorted) ++count[symmetry_identify::abs_order(op.R)];
  // The square of a sixfold operator is already a threefold one, so clearing the count makes the
  // loop below pass over all threefolds.
  if (count[6] > 0) count[3] = 0;
  // Without a named operator the identity stands in, so that an acentric P lattice is written "P
  // 1".
  if (sorted.empty()) gens.push_back(symmetry_identify::Generator{1, 'z', ' ', ""});

  bool failed = false;
  auto add = [&](const symmetry_identify::Generator& g) {
    if (gens.size() >= symmetry_identify::MAX_GENERATORS) {
      failed = true;
      return;
    }
    gens.push_back(g);
  };
  for (const Op& op : sorted) {
    if (failed) break;
    const int u = Rotation_Order(op.R);
    const int o = u < 0 ? -u : u;
    if (count[o] == 0) continue;
    // The axis table is compared with the proper rotation. The sign survives in u, which becomes
    // the order of the generator.
    const FMat<int, 3> proper = u < 0 ? seitz::negated(op.R) : op.R;
    char axis = ' ', principal = ' ';
    for (const Hall_Axis_Type& h : Hall_Axis_Matrices)
      if (h.Order == o && h.Rot == proper) {
        axis = h.Axis;
        principal = h.Principal;
        break;
      }
    symmetry_identify::Twelfths t = op.t;
    std::string trans;
    // A screw digit is written only when the whole translation lies along the axis: 4 twelfths on
    // a threefold is digit 1, giving "31", and 10 on a sixfold is digit 5. The component is then
    // cleared, or letters_of would write it a second time. A half on a sixfold has no digit and
    // stays for the letters, "c" along z.
    if ((o == 3 || o == 6) && (axis == 'x' || axis == 'y' || axis == 'z')) {
      const std::size_t a = static_cast<std::size_t>(axis - 'x');
      const std::size_t b = (a + 1) % 3, c = (a + 2) % 3;
      if (t[b] == 0 && t[c] == 0) {
        char digit = ' ';
        if (o == 3) digit = t[a] == 4 ? '1' : t[a] == 8 ? '2' : ' ';
        else
          switch (t[a]) {
            case 2: digit = '1'; break;
            case 4: digit = '2'; break;
            case 8: digit = '4'; break;
            case 10: digit = '5'; break;
            default: break;
          }
        if (digit != ' ') {
          trans += digit;
          t[a] = 0;
        }
      }
    }
    trans += symmetry_identify::letters_of(t);
    const symmetry_identify::Generator g{u, axis, principal, trans};
    // A lone operator is taken whatever its axis; the choice below would refuse a twofold along y,
    // for instance.
    if (sorted.size() == 1) {
      add(g);
      continue;
    }
    const bool face = axis == symmetry_identify::PRIME || axis == symmetry_identify::DOUBLE_PRIME;
    // The highest order present decides which axes may serve as generators. Operators on other
    // axes are passed over, which keeps the list within MAX_GENERATORS.
    if (count[6] > 0) {
      if ((o == 6 && axis == 'z') || (o == 2 && face && principal == 'z')) add(g);
    } else if (count[4] > 0) {
      if ((o == 4 && axis == 'z') || (o == 3 && axis == '*') || (o == 2 && axis == 'x')) add(g);
    } else if (count[3] > 0) {
      if ((o == 3 && (axis == 'z' || axis == '*')) || (o == 2 && (axis == 'z' || axis == 'x' || face)))
        add(g);
    } else if (count[2] > 0) {
      if (o == 2 && (axis == 'z' || axis == 'x')) add(g);
    }
  }
  // Leaves before anything is written, so group and hall keep their former contents.
  if (failed) {
    Set_Symmetry_Error(" Error in generators");
    return;
  }

  // One of a primed and a double-primed pair goes.
  if (gens.size() >= 2) {
    int ip = -1, id = -1;
    for (int i = 0; i < static_cast<int>(gens.size()); ++i) {
      if (gens[static_cast<std::size_t>(i)].axis == symmetry_identify::PRIME) ip = i;
      if (gens[static_cast<std::size_t>(i)].axis == symmetry_identify::DOUBLE_PRIME) id = i;
    }
    if (ip >= 0 && id >= 0) {
      // The primed generator stays if its principal axis is z, otherwise the double-primed one
      // does.
      const int drop = gens[static_cast<std::size_t>(ip)].principal == 'z' ? id : ip;
      gens.erase(gens.begin() + drop);
    }
  }

  // Order of the generators.
  auto a = [&](std::size_t i) { return gens[i].order < 0 ? -gens[i].order : gens[i].order; };
  // The higher order goes first, and between equal orders a z axis in second place moves to the
  // front, where it needs no letter: 2x, 2z becomes 2z, 2x.
  auto two_rule = [&]() {
    if (a(0) < a(1) || (a(0) == a(1) && gens[1].axis == 'z')) std::swap(gens[0], gens[1]);
  };
  auto to_end = [&](std::size_t i) {
    const symmetry_identify::Generator g = gens[i];
    gens.erase(gens.begin() + static_cast<long>(i));
    gens.push_back(g);
  };
  if (gens.size() == 2) {
    two_rule();
  } else if (gens.size() == 3) {
    // Orders 1 and 3 go last, since the third place writes no axis for them: 3*, 2z, 2x becomes
    // 2z, 2x, 3* and is written "2 2 3".
    if (a(0) == 1 || a(0) == 3) to_end(0);
    if (a(1) == 1 || a(1) == 3) std::swap(gens[1], gens[2]);
    two_rule();
  } else if (gens.size() == 4) {
    // The inversion goes last and a threefold third. For example -1n, 4z, 3*, 2x first becomes 4z,
    // 3*, 2x, -1n, then 4z, 2x, 3*, -1n, written "4 2 3 -1n".
    if (a(0) == 1) to_end(0);
    if (a(1) == 1) to_end(1);
    if (a(2) == 1) std::swap(gens[2], gens[3]);
    if (a(0) == 3) {
      const symmetry_identify::Generator g = gens[0];
      gens.erase(gens.begin());
      gens.insert(gens.begin() + 2, g);
    }
    if (a(1) == 3) std::swap(gens[1], gens[2]);
    two_rule();
  }

  // The text.
  for (std::size_t i = 0; i < gens.size(); ++i) {
    const symmetry_identify::Generator& g = gens[i];
    text += ' ';
    text += std::to_string(g.order);
    const int o = a(i);
    // An axis is left out where the position implies it: z in first place, and for a twofold in
    // second place x after order 2 or 4, or the primed diagonal after 3 or 6.
    bool write_axis = true;
    if (i == 0) {
      write_axis = g.axis != 'z';
    } else if (i == 1) {
      const int a1 = a(0);
      if (o == 1) write_axis = false;
      else if (o == 2) {
        if (a1 == 2 || a1 == 4) write_axis = g.axis != 'x';
        else if (a1 == 3 || a1 == 6) write_axis = g.axis != symmetry_identify::PRIME;
        else write_axis = false;
      }
    } else if (i == 2) {
      write_axis = o != 1 && o != 3;
    } else {
      write_axis = false;
    }
    if (write_axis && g.axis != ' ') text += g.axis;
    text += g.trans;
  }
  // A group centric at the origin is written with proper rotations only.
  if (!text.empty() && text[0] == '-') {
    // Combining an operator with the inversion at the origin changes the sign of its rotation but
    // not its translation, so the minus signs can go without touching the letters: "-P -2y"
    // becomes "-P 2y".
    std::string t = "-";
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i] != '-') t += text[i];
    text = t;
  }

  const std::string key = plat::fixed(text, 16);
  int row = 0;
  for (int r = 1; r <= sgtables::NUM_SETTINGS; ++r)
    if (sgtables::Space_Group_Settings(r).Hall_Symbol == key) {
      row = r;
      break;
    }
  // A matching text is not enough: row 200, for example, is refused unless the group has 4 reduced
  // operators, and the group then counts as not tabulated.
  if (row > 0 && !symmetry_identify::row_fits(row, group.Num_Reduced_Ops)) row = 0;
  // The blank is only for the caller's copy; the search above used the text without it.
  if (text[0] != '-') text = " " + text;
  if (row > 0) {
    Copy_Setting_Row(row, group);
    plat::assign(group.Setting_Type, "Tabulated Setting");
  } else {
    plat::assign(group.HM_Symbol, "Unknown");
    plat::assign(group.Setting_Choice, "Gen.");
    plat::assign(group.Setting_Type, "Non-standard Setting");
  }
  if (hall) *hall = plat::fixed(text, 40);
}

}  // namespace quarzel::symmetry
