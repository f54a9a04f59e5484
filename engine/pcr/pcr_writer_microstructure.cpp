// Per-pattern lines of a phase's microstructure models: the anisotropic
// peak shift, the size broadening and the microstrain with the quadratic
// size form and the Lorentzian strain coefficient.  The comment texts of the
// coefficient groups are kept as data, spacing included.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_writer_lines.h"
#include "engine/pcr/pcr_writer_tail.h"
#include "engine/state/job_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"

namespace engine::pcr {

namespace st = engine::state;
using plat::fio::OutItem;

namespace {

// A coefficient group: its comment and its slots first to last.
struct Group {
  // A pointer, not a copy: the text must live until the group has been written.
  const char* comment;
  // Both ends are included, so 64 to 69 means six slots. The heading should name as many
  // coefficients as the range holds.
  int first, last;
};

// Values of slots first to last of (iph, ip) on one line and their code
// words on the next, in one write of the format built from the two edit
// descriptors (repeated over the group's slots).
void Slot_Record(int iph, int ip, int first, int last, const char* value_edit, const char* code_edit) {
  // The format is built from the slot count: slots 64 to 66 with "F12.5" and "F12.2" give
  // "(3F12.5,/,3F12.2)", which takes three values and then three codes.
  const int k = last - first + 1;
  const std::string fmt = "(" + std::to_string(k) + value_edit + ",/," + std::to_string(k) + code_edit + ")";
  std::vector<OutItem> items;
  for (int s = first; s <= last; ++s) items.emplace_back(st::Phase_Param(iph, s, ip));
  for (int s = first; s <= last; ++s) items.emplace_back(st::Phase_Param_Mult(iph, s, ip));
  wr::Put(fmt, items);
}

// Each group makes three lines: its comment, its values and its codes. The groups go out in the
// order of the list, which is the order in which the file holds them.
void Groups(int iph, int ip, std::initializer_list<Group> groups, const char* value_edit,
            const char* code_edit) {
  for (const Group& g : groups) {
    wr::Line(g.comment);
    Slot_Record(iph, ip, g.first, g.last, value_edit, code_edit);
  }
}

// ---- Peak shift ----------------------------------------------------------------------------

void Shift_Coefficients(int iph, int ip, int mods) {
  static constexpr const char* D4_1 = "!   D4_400      D4_040      D4_004      D4_220      D4_202";
  auto g = [&](std::initializer_list<Group> groups) { Groups(iph, ip, groups, "F12.5", "F12.2"); };
  // The caller passes 101 to 114 or -102 only. The D2 coefficients start at slot 64 and the D4
  // ones at slot 70 in each case, however few there are: 102 uses 64 to 67 and 70 to 78 and leaves
  // 68 and 69 unwritten.
  switch (mods) {
    case 101:
      g({{"!   D2_200      D2_020      D2_002      D2_011      D2_101      D2_110   (Laue: -1)", 64, 69},
         {D4_1, 70, 74},
         {"!   D4_022      D4_211      D4_121      D4_112      D4_310", 75, 79},
         {"!   D4_301      D4_130      D4_103      D4_013      D4_031", 80, 84}});
      break;
    case 102:
      g({{"!   D2_200      D2_020      D2_002      D2_101   (Laue:2/m||b) ", 64, 67},
         {D4_1, 70, 74},
         {"!   D4_022      D4_121      D4_301      D4_103", 75, 78}});
      break;
    case -102:
      g({{"!   D2_200      D2_020      D2_002      D2_110   (Laue:2/m||c)", 64, 67},
         {D4_1, 70, 74},
         {"!   D4_022      D4_112      D4_310      D4_130", 75, 78}});
      break;
    case 103:
      g({{"!   D2_200      D2_020      D2_002    (Laue:mmm)", 64, 66},
         {"!   D4_400      D4_040      D4_004      D4_220      D4_202       D4_022", 70, 75}});
      break;
    case 104:
      g({{"!   D2_200      D2_002     (Laue:4/m)", 64, 65},
         {"!   D4_400      D4_004      D4_220      D4_202 ", 70, 73}});
      break;
    case 105:
      g({{"!   D2_200      D2_002     (Laue:4/mmm) ", 64, 65},
         {"!   D4_400      D4_004      D4_220      D4_202 ", 70, 73}});
      break;
    case 106:
      g({{"!   D2_200      D2_002     (Laue:-3 R)  ", 64, 65},
         {"!   D4_400      D4_004      D4_112      D4_211", 70, 73}});
      break;
    case 107:
      g({{"!   D2_200      D2_002     (Laue:-3m R)", 64, 65},
         {"!   D4_400      D4_004      D4_112      D4_211", 70, 73}});
      break;
    case 113:
      g({{"!   D2_200     (Laue: m3)", 64, 64}, {"!   D4_400      D4_220    ", 70, 71}});
      break;
    case 114:
      g({{"!   D2_200     (Laue: m3m)", 64, 64}, {"!   D4_400      D4_220    ", 70, 71}});
      break;
    default: {  // 108 to 112
      // Indexed by mods - 108, so 110 takes the third text, "(Laue:-31m)". These five models share
      // one set of slots and differ in the heading alone; a further model number that reached this
      // branch would index past the table.
      static constexpr const char* LAUE[] = {"(Laue:-3 H)", "(Laue:-3m1)", "(Laue:-31m)", "(Laue:6/m)",
                                             "(Laue:6/mmm)"};
      // Kept in a named string because the group below stores only the pointer from c_str().
      const std::string d2 = std::string("!   D2_200      D2_002     ") + LAUE[mods - 108];
      g({{d2.c_str(), 64, 65}, {"!   D4_400      D4_004      D4_112", 70, 72}});
    }
  }
}

// ---- Strain coefficient sets ------------------------------------------------------------------

// The S_hkl groups of strain model t (written for Str other than 4).
void Strain_S_Groups(int iph, int ip, int t) {
  static constexpr const char* S4 = "!       S_400         S_004         S_220         S_202";
  static constexpr const char* R4 = "!       S_400         S_004         S_112         S_211";
  static constexpr const char* H3 = "!       S_400         S_004         S_112";
  auto g = [&](std::initializer_list<Group> groups) { Groups(iph, ip, groups, "F14.6", "F14.2"); };
  // The coefficients start at slot 18 in each set, and the model decides how many follow: 15 for
  // model 1, nine for 2 and -2, six for 3, four for 4 to 7, two for 13 and 14, three for the rest.
  switch (t) {
    case 1:
      g({{"!   S_400         S_040         S_004         S_220         S_202", 18, 22},
         {"!   S_022         S_211         S_121         S_112         S_310", 23, 27},
         {"!   S_301         S_130         S_103         S_013         S_031", 28, 32}});
      break;
    case 2:
      // Written apart from the group list because its codes use F14.6, while the lambda gives
      // F14.2 to its groups.
      wr::Line("!   S_400         S_040         S_004         S_220         S_202");
      Slot_Record(iph, ip, 18, 22, "F14.6", "F14.6");
      g({{"!       S_022         S_121         S_301         S_103", 23, 26}});
      break;
    case -2:
      g({{"!       S_400         S_040         S_004         S_220         S_202", 18, 22},
         {"!       S_022         S_112         S_310         S_130", 23, 26}});
      break;
    case 3:
      // Six numbers share one line here, so the fields are 13 wide instead of 14 and the lambda's
      // formats cannot be used.
      wr::Line("!      S_400        S_040        S_004        S_220        S_202        S_022");
      Slot_Record(iph, ip, 18, 23, "F13.6", "F13.2");
      break;
    case 4:
    case 5: g({{S4, 18, 21}}); break;
    case 6:
    case 7: g({{R4, 18, 21}}); break;
    case 13:
    case 14: g({{"!       S_400         S_220", 18, 19}}); break;
    default: g({{H3, 18, 20}}); break;  // 8 to 12
  }
}

// The spherical-harmonic (cubic-harmonic) groups of strain model t (Str 4).
void Strain_Y_Groups(int iph, int ip, int t) {
  auto g = [&](std::initializer_list<Group> groups) { Groups(iph, ip, groups, "F14.6", "F14.2"); };
  static constexpr const char* Y43P = "!       Y00           Y20           Y40           Y43+   (Strain)";
  static constexpr const char* Y43M = "!       Y43-                                             (Strain)";
  static constexpr const char* Y43 = "!       Y00           Y20           Y40           Y43-  (Strain)";
  static constexpr const char* Y6 = "!       Y60           Y63-          Y66+                (Strain)";
  // The same slots from 18 on as in Strain_S_Groups, but with other meanings and often other
  // counts: model 4 has eight coefficients here and four there. The headings and ranges of the two
  // routines are therefore not interchangeable.
  switch (t) {
    case 1:
      g({{"!     Y00           Y20          Y21+          Y21-          Y22+  (Strain)", 18, 22},
         {"!     Y22-                                                         (Strain)", 23, 23}});
      break;
    case 2:
      g({{"!       Y00           Y20           Y22+          Y22-          Y40  (Strain)", 18, 22},
         {"!       Y42+          Y42-          Y44+          Y44-               (Strain)", 23, 26}});
      break;
    case -2:
      g({{"!     Y00           Y20          Y22+          Y22-           Y40  (Strain)", 18, 22},
         {"!     Y42+          Y42-         Y44+          Y44-                (Strain)", 23, 26}});
      break;
    case 3:
      wr::Line("!      Y00          Y20          Y22+         Y40          Y42+         Y44+  (Strain)");
      Slot_Record(iph, ip, 18, 23, "F13.6", "F13.2");
      break;
    case 4:
      g({{"!       Y00           Y20           Y40           Y44+  (Strain)", 18, 21},
         {"!       Y44-          Y60           Y64+          Y64-  (Strain)", 22, 25}});
      break;
    case 5:
      g({{"!       Y00           Y20           Y40           Y44+   (Strain)", 18, 21},
         {"!       Y60           Y64+                               (Strain)", 22, 23}});
      break;
    case 6:
    // Five coefficients split over two groups: slots 18 to 21, then slot 22 alone with its own
    // comment and code lines.
    case 8: g({{Y43P, 18, 21}, {Y43M, 22, 22}}); break;
    case 7:
    case 9:
    case 10: g({{Y43, 18, 21}, {Y6, 22, 24}}); break;
    case 11:
      g({{"!       Y00           Y20           Y40           Y60     (Strain)", 18, 21},
         {"!       Y66+          Y66-                                (Strain)", 22, 23}});
      break;
    case 12:
      g({{"!       Y00           Y20           Y40           Y60      (Strain)", 18, 21},
         {"!       Y66+                                               (Strain)", 22, 22}});
      break;
    case 13:
      g({{"!         K00            K41           K61           K62           K81   (Strain)", 18, 22}});
      break;
    default:  // 14
      g({{"!          K00           K41           K61           K81   (Strain)", 18, 21}});
      break;
  }
}

// Guards the two group routines, whose default branches would otherwise take any number. A model
// such as 15 or -3 has no set.
bool Has_Strain_Set(int t) { return t == -2 || (t >= 1 && t <= 14); }

void Quadratic_Size(int iph, int ip, const char* comment) {
  wr::Line(comment);
  // The value edit is G13.5 rather than a fixed number of decimals, so very small and very large
  // coefficients keep their digits.
  Slot_Record(iph, ip, 51, 56, "G13.5", "F13.2");
}

constexpr const char* QUADRATIC_47 = "! Generalised size parameters (quadratic form):";

// One comment covers four lines: values and codes of slots 21 to 26, then values and codes of
// slots 27 to 32.
void Twelve_Strain_Parameters(int iph, int ip, const char* comment) {
  wr::Line(comment);
  Slot_Record(iph, ip, 21, 26, "G13.5", "F13.2");
  Slot_Record(iph, ip, 27, 32, "G13.5", "F13.2");
}

}  // namespace

// ---- Peak shift -------------------------------------------------------------------------------

void Write_PCR_Shift_Lines(int iph, int ip) {
  // The reader takes the shift lines of Sol 1 only.
  if (st::Sol(iph) != 1) return;
  const int mods = st::ModS(iph);
  // A negative ModS from -2 down is a count of condition lines, except -102, which names a
  // coefficient model and is exempt from the limit. A count beyond the table is refused here,
  // before any shift line of the phase is written.
  if (mods < -st::MAX_SHIFT_CONDITIONS && mods != -102) {
    wr::Refuse("The PCR file is not written: phase " + std::to_string(iph) + " asks for " +
               std::to_string(-mods) + " shift lines (ModS), more than " +
               std::to_string(st::MAX_SHIFT_CONDITIONS));
    return;
  }
  wr::Line("!   Shift1    Shift2    Shift3    ModS");
  // ModS closes the value line and has no code below it. It tells which lines follow: an axis for
  // 1 and -1, conditions for -2 and below, coefficients for 101 to 114 and -102, and nothing more
  // for other values.
  wr::Put("(3F10.5,i8/3F10.2)", {st::Phase_Param(iph, 38, ip), st::Phase_Param(iph, 39, ip),
                                  st::Phase_Param(iph, 40, ip), mods, st::Phase_Param_Mult(iph, 38, ip),
                                  st::Phase_Param_Mult(iph, 39, ip), st::Phase_Param_Mult(iph, 40, ip)});
  if (mods == 1 || mods == -1) {
    // The axis belongs to the phase, not the pattern, so the same three numbers are repeated for
    // each pattern, without codes.
    wr::Put("(3F8.4,12X,A)", {st::Shift_Axis(1, iph), st::Shift_Axis(2, iph), st::Shift_Axis(3, iph),
                              " Shift-cos(1) or Shift-sin(-1) axis"});
  } else if (mods <= -2 && mods != -102) {
    // Condition n keeps its refined shift in slot 63 + n: ModS -3 writes three lines with slots
    // 64, 65 and 66, each with value and code on the same line.
    wr::Line("! Shift integers (n1.h + n2.k + n3.l = n4.n + n5)   Shift-par    Code ");
    for (int n = 1; n <= -mods; ++n)
      wr::Put("(13X,5I7,F12.5,F10.3)",
              {st::Shift_Conditions(1, n, iph), st::Shift_Conditions(2, n, iph), st::Shift_Conditions(3, n, iph),
               st::Shift_Conditions(4, n, iph), st::Shift_Conditions(5, n, iph),
               st::Phase_Param(iph, 63 + n, ip), st::Phase_Param_Mult(iph, 63 + n, ip)});
  } else if ((mods >= 101 && mods <= 114) || mods == -102) {
    Shift_Coefficients(iph, ip, mods);
  }
}

// ---- Size -------------------------------------------------------------------------------------

void Write_PCR_Size_Lines(int iph, int ip) {
  // The reader takes the size lines only with Str below 2 or 4.
  const int str = st::Str(iph);
  // For Str 2 and 3, slots 51 to 56 hold the quadratic size form instead, and
  // Write_PCR_Strain_Lines writes them.
  if (!(str < 2 || str == 4)) return;
  const int m = st::Size_Model(iph);
  if (m == 1 || m == -1) {
    wr::Put("(3F8.4,12X,A)", {st::Size_Axis(1, iph), st::Size_Axis(2, iph), st::Size_Axis(3, iph),
                              " Platelet-Needle vector (Size)"});
    return;
  }
  // Model -3 writes three condition lines, whose sizes are in slots 51, 52 and 53. Negative models
  // within this range end here; only those beyond it reach the switch on the absolute value.
  if (m <= -2 && m >= -st::MAX_SIZE_CONDITIONS) {
    wr::Line("! Selective Size-Broadening:");
    wr::Line("! hkl cond.      (n1.h + n2.k + n3.l=n n4 +/- n5)   Size-par      Code");
    for (int n = 1; n <= -m; ++n)
      wr::Put("(3I3,4X,5F7.2,F12.5,F10.3)",
              {st::Size_Cond_Int(1, n, iph), st::Size_Cond_Int(2, n, iph), st::Size_Cond_Int(3, n, iph),
               st::Size_Cond_Real(1, n, iph), st::Size_Cond_Real(2, n, iph), st::Size_Cond_Real(3, n, iph),
               st::Size_Cond_Real(4, n, iph), st::Size_Cond_Real(5, n, iph), st::Phase_Param(iph, 50 + n, ip),
               st::Phase_Param_Mult(iph, 50 + n, ip)});
    return;
  }
  auto g = [&](std::initializer_list<Group> groups) { Groups(iph, ip, groups, "F11.6", "F11.2"); };
  // From here the sign no longer matters for models 15 to 22: each pair shares one set of headings
  // and slots, starting at slot 51. Model 15 fills nine slots, 51 to 59, in two groups.
  switch (std::abs(m)) {
    case 15:
      g({{"!   Y00        Y20         Y22+       Y22-        Y40       Y42+", 51, 56},
         {"!   Y42-       Y44+        Y44-", 57, 59}});
      break;
    case 16:
      g({{"!   Y00        Y20         Y40        Y43-        Y60       Y63 ", 51, 56}, {"!   Y66+ ", 57, 57}});
      break;
    case 17: g({{"!   K00        K41         K61        K62         K81 ", 51, 55}}); break;
    case 18: g({{"!   Y00        Y20         Y22+       Y40         Y42+      Y44+ ", 51, 56}}); break;
    case 19: g({{"!   Y00        Y20         Y40        Y60         Y66+      Y66- ", 51, 56}}); break;
    case 20: g({{"!   Y00        Y20         Y40        Y43+        Y43- ", 51, 55}}); break;
    case 21:
      g({{"!   Y00        Y20         Y40        Y44+        Y44-      Y60 ", 51, 56},
         {"!   Y64+       Y64-+ ", 57, 58}});
      break;
    case 22: g({{"!   Y00        Y20         Y21+       Y21-        Y22+      Y22- ", 51, 56}}); break;
    default:
      // The reader takes six coefficients with their codes for any other
      // model from 23 up (except the quadratic form, 30) and from -23 down.
      if (std::abs(m) >= 23 && m != 30)
        g({{"!   Size1      Size2       Size3      Size4       Size5     Size6", 51, 56}});
      break;
  }
}

// ---- Strain -----------------------------------------------------------------------------------

void Write_PCR_Strain_Lines(int iph, int ip) {
  const int s = st::Str(iph), t = st::Strain_Model(iph), m = st::Size_Model(iph);
  // With Str 0 the strain model alone decides: 7 adds an axis line and anything above 8 adds five
  // coefficients, so at most one of these two blocks is written.
  if (s == 0 && t == 7)
    wr::Put("(3F8.4,12X,A)", {st::Strain_Axis(1, iph), st::Strain_Axis(2, iph), st::Strain_Axis(3, iph),
                              " Axial vector for microstrains"});
  if (s == 0 && t > 8) {
    wr::Line("! 5 additional strain parameters (IstrainModel>8)");
    Slot_Record(iph, ip, 21, 25, "F14.5", "F14.2");
  }
  // Size model 30 is written here because Write_PCR_Size_Lines leaves it out. Str 2 comes here
  // whatever the size model is.
  if (s == 2 || m == 30) {
    wr::Line("! Generalised size parameters (quadratic form): ");
    wr::Line("!      h2           k2           l2          2hk          2hl          2kl");
    Slot_Record(iph, ip, 51, 56, "G13.5", "F13.2");
  }
  if (s == 1 || s == -1 || s == 4) {
    // Strain model 0 means the general form with 12 parameters; any other model goes to a
    // coefficient set, if it has one.
    if (t == 0) {
      Twelve_Strain_Parameters(iph, ip, "! 12 General strain parameters:");
    } else {
      // Str -1 carries the quadratic size form as well, and it stands before the strain set.
      // Swapping the two would exchange slots 51 to 56 with the strain coefficients when the file
      // is read back.
      if (s == -1) Quadratic_Size(iph, ip, QUADRATIC_47);
      if (Has_Strain_Set(t)) {
        if (s == 4)
          Strain_Y_Groups(iph, ip, t);
        else
          Strain_S_Groups(iph, ip, t);
      }
    }
  } else if (s == 3) {
    // Str 3 writes both forms, size first, whatever the strain model is.
    Quadratic_Size(iph, ip, QUADRATIC_47);
    Twelve_Strain_Parameters(iph, ip, "! 12 Additional strain parameters:");
  }
  // The reader takes the Lorentzian coefficient only with a strain model.
  if (st::Phase_Npr(iph, ip) >= 7 && t != 0) {
    wr::Line("!  Lorentzian strain coeff.+ code ");
    // Value and code share one line here, unlike the coefficient groups above, where the codes
    // have a line of their own.
    wr::Put("(2F14.5)", {st::Phase_Param(iph, 33, ip), st::Phase_Param_Mult(iph, 33, ip)});
  }
}

}  // namespace engine::pcr
