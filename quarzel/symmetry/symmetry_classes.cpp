#include "quarzel/symmetry/symmetry_classes.h"

#include "platform/ftext.h"

namespace quarzel::symmetry {

namespace {

// The first five characters of the left-adjusted symbol, blank-padded.
std::string key5(std::string_view symbol) { return plat::fixed(plat::adjustl(symbol), 5); }

template <std::size_t N>
int number_in(const Text_Table<N>& table, int last, std::string_view symbol) {
  const std::string k = key5(symbol);
  for (int i = 1; i <= last; ++i)
    if (table(i) == k) return i;
  return 0;
}

// Position of a rotation in the cubic (1-24) or hexagonal (25-36) part of
// the rotation table; the lookup leaves its own error set when absent.
int position_in(const FMat<int, 3>& r, bool hexagonal) {
  int k = 0;
  if (hexagonal) Rotation_Table_Index(r, 25, 36, k);
  else Rotation_Table_Index(r, 1, 24, k);
  return k;
}

}  // namespace

int Laue_Class_Number(std::string_view symbol) {
  const std::string k = key5(symbol);
  if (k == "m3   ") return 13;
  if (k == "m3m  ") return 14;
  return number_in(Laue_Class_Names, 16, symbol);
}

int Point_Group_Number(std::string_view symbol) {
  const std::string k = key5(symbol);
  if (k == "m3   ") return 36;
  if (k == "m3m  ") return 39;
  return number_in(Point_Group_Names, 41, symbol);
}

void Laue_Class_Symbol(int number, std::string& symbol) {
  Clear_Symmetry_Error();
  if (number < 1 || number > 16) {
    Set_Symmetry_Error(" Laue Number Incorrect");
    return;
  }
  plat::assign(symbol, Laue_Class_Names(number));
}

void Point_Group_Symbol(int number, std::string& symbol) {
  Clear_Symmetry_Error();
  if (number < 1 || number > 41) {
    Set_Symmetry_Error(" Point Group Number Incorrect");
    return;
  }
  plat::assign(symbol, Point_Group_Names(number));
}

void Point_Group_Of_Ops(const Space_Group_Type& group, std::string& laue, std::string& point_group) {
  plat::assign(laue, "");
  plat::assign(point_group, "");
  Clear_Symmetry_Error();
  const int nops = group.Num_Reduced_Ops;
  if (nops <= 0) {
    Set_Symmetry_Error(" No symmetry operators are given");
    return;
  }
  // Counts by order: index 0..6 for proper orders, the same for improper.
  int p[7] = {}, q[7] = {};
  int first_order2 = 0, first_order_m2 = 0;  // first operators of order 2 and -2
  const int available = static_cast<int>(group.Ops.size());
  for (int k = 1; k <= nops; ++k) {
    if (k > available) {
      Set_Symmetry_Error(" Rotation Not Determined");
      return;
    }
    const int o = Rotation_Order(group.Ops(k).Rot);
    switch (o) {
      case 1: case 2: case 3: case 4: case 6: ++p[o]; break;
      case -1: case -2: case -3: case -4: case -6: ++q[-o]; break;
      default:
        Set_Symmetry_Error(" Rotation Not Determined");
        return;
    }
    if (o == 2 && first_order2 == 0) first_order2 = k;
    if (o == -2 && first_order_m2 == 0) first_order_m2 = k;
  }
  const int total = nops;
  const bool acentric = group.Centre_Code == 1;
  auto set = [&](std::string_view pg, std::string_view lc) {
    plat::assign(point_group, pg);
    plat::assign(laue, lc);
  };
  // Index of the first operator of order 2 (or, with mirror, of the twofold
  // rotation of opposite sign of the first mirror) in a part of the table.
  auto first_index = [&](bool mirror, bool hexagonal) {
    const int k = mirror ? first_order_m2 : first_order2;
    if (k == 0) return 0;
    FMat<int, 3> r = group.Ops(k).Rot;
    if (mirror)
      for (int& x : r.v) x = -x;
    return position_in(r, hexagonal);
  };

  // Whether some operator of order 2 (with mirror, some mirror taken with
  // the opposite sign) is entry `entry` of a part of the table: the class
  // does not hang on the order in which the operators come.
  auto any_index = [&](bool mirror, bool hexagonal, int entry) {
    for (int k = 1; k <= nops; ++k) {
      if (Rotation_Order(group.Ops(k).Rot) != (mirror ? -2 : 2)) continue;
      FMat<int, 3> r = group.Ops(k).Rot;
      if (mirror)
        for (int& x : r.v) x = -x;
      if (position_in(r, hexagonal) == entry) return true;
    }
    return false;
  };

  if (p[3] + q[3] == 8) {
    if (total == 12) {
      set(acentric ? "23" : "m-3", "m-3");
    } else if (total == 24) {
      if (!acentric) set("m-3m", "m-3m");
      else if (p[4] == 6) set("432", "m-3m");
      else if (q[4] == 6) set("-43m", "m-3m");
    }
    return;
  }
  if (p[6] + q[6] == 2) {
    if (total == 6) {
      if (!acentric) set("6/m", "6/m");
      else if (p[6] == 2) set("6", "6/m");
      else if (q[6] == 2) set("-6", "6/m");
    } else if (total == 12) {
      if (!acentric) {
        set("6/mmm", "6/mmm");
      } else if (q[6] == 2) {
        // a twofold y,x,-z: entry 31 of the table
        set(any_index(false, true, 31) ? "-62m" : "-6m2", "6/mmm");
      } else if (p[6] == 2 && p[2] == 7) {
        set("622", "6/mmm");
      } else if (p[6] == 2 && q[2] == 6) {
        set("6mm", "6/mmm");
      }
    }
    return;
  }
  if (p[3] + q[3] == 2) {
    if (total == 3) {
      set(acentric ? "3" : "-3", "-3");
    } else if (total == 6) {
      if (!group.Hexagonal) {
        if (!acentric) set("-3m", "-3m");
        else if (p[2] == 3) set("32", "-3m");
        else if (q[2] == 3) set("3m", "-3m");
      } else if (acentric) {
        if (p[2] == 3) {
          // -y,-x,-z is entry 34
          if (any_index(false, true, 34)) set("312", "-31m");
          else set("32", "-3m");
        } else if (q[2] == 3) {
          // a mirror y,x,z is minus the twofold -y,-x,-z (entry 34)
          if (any_index(true, true, 34)) set("31m", "-31m");
          else set("3m", "-3m");
        }
      } else if (first_order_m2 != 0 || first_order2 != 0) {
        // the reduced operators of a centric group hold either the
        // twofolds or the mirrors
        if (any_index(true, true, 34) || any_index(false, true, 34)) set("-31m", "-31m");
        else set("-3m", "-3m");
      }
    }
    return;
  }
  if (p[4] + q[4] == 2) {
    if (total == 4) {
      if (!acentric) set("4/m", "4/m");
      else if (p[4] == 2) set("4", "4/m");
      else if (q[4] == 2) set("-4", "4/m");
    } else if (total == 8) {
      if (!acentric) {
        set("4/mmm", "4/mmm");
      } else if (q[4] == 2) {
        // a mirror -x,y,z or x,-y,z is minus the twofold x,-y,-z (entry 4)
        // or -x,y,-z (entry 3)
        set(any_index(true, false, 4) || any_index(true, false, 3) ? "-4m2" : "-42m", "4/mmm");
      } else if (p[4] == 2 && p[2] == 5) {
        set("422", "4/mmm");
      } else if (p[4] == 2 && q[2] == 4) {
        set("4mm", "4/mmm");
      }
    }
    return;
  }
  if (p[2] + q[2] == 3) {
    if (!acentric) {
      set("mmm", "mmm");
    } else if (p[2] == 3) {
      set("222", "mmm");
    } else if (q[2] == 2) {
      // x,-y,-z is entry 4, -x,y,-z entry 3
      const int k = first_index(false, false);
      set(k == 4 ? "2mm" : (k == 3 ? "m2m" : "mm2"), "mmm");
    }
    return;
  }
  if (p[2] + q[2] == 1) {
    if (!acentric) set("2/m", "2/m");
    else if (p[2] == 1) set("2", "2/m");
    else if (q[2] == 1) set("m", "2/m");
    return;
  }
  if (total == 1) set(acentric ? "1" : "-1", "-1");
}

}  // namespace quarzel::symmetry
