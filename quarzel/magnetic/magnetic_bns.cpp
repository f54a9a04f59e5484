/*
 * Builds a magnetic space group from the data base, by number or symbol, and carries such a group
 * over to another cell and origin. Magnetic_Group_From_BNS fills a local group in the standard
 * setting: operators first, then their centred copies, then the anti-translations and
 * centrosymmetry read off them. For any other setting text it hands that group to
 * Set_Magnetic_Space_Group, which transforms lattice and operators, drops duplicates and insists
 * on the expected multiplicity. Both reset the output group and the magnetic error state first, so
 * a caller must look at that state before using the group.
 */
#include "quarzel/magnetic/magnetic_bns.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_data_base.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/math_state.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/math/vector_grid.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"

namespace quarzel::magnetic {

namespace {

using plat::FMat;
using plat::FVec;

constexpr int MAX_LATTICE_TRANSLATIONS = 192;
// The largest ratio of cell volumes a setting change may have: one cell and
// the translations of the list.
constexpr float MAX_VOLUME_RATIO = MAX_LATTICE_TRANSLATIONS + 1;
constexpr const char* TEXT_ACENTRIC = "Non-Centrosymmetric";
constexpr const char* TEXT_CENTRE_OFF = "Centrosymmetric, -1 not @the origin ";
constexpr const char* TEXT_CENTRE_AT = "Centrosymmetric, -1@the origin ";

bool is_identity(const FMat<int, 3>& r) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (r(i, j) != (i == j ? 1 : 0)) return false;
  return true;
}

bool is_inversion(const FMat<int, 3>& r) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      if (r(i, j) != (i == j ? -1 : 0)) return false;
  return true;
}

// Centrosymmetry code, text and centre over operators 1..n of group.
void set_centrosymmetry(Magnetic_Space_Group_Type& group, int n) {
  for (int k = 1; k <= n; ++k) {
    const symmetry::Symmetry_Operator_Type& op = group.Ops(k);
    // An inversion combined with time reversal (Phase -1) does not make the group centrosymmetric.
    if (!is_inversion(op.Rot) || group.Mag_Ops(k).Phase < 0.0f) continue;
    if (group.Centred < 2) group.Centred = 1;
    if (std::fabs(op.Tr(1)) + std::fabs(op.Tr(2)) + std::fabs(op.Tr(3)) < 0.001f) {
      group.Centred = 2;
      break;
    }
    // x -> -x + t leaves x = t/2 fixed, so t = (1/2,0,0) puts the centre at (1/4,0,0). The scan
    // goes on, since a later inversion with t = 0 still raises the code to 2.
    for (int i = 1; i <= 3; ++i) group.Centre(i) = 0.5f * op.Tr(i);
  }
  if (group.Centred == 0) plat::assign(group.Centrosymmetry, TEXT_ACENTRIC);
  else if (group.Centred == 1) plat::assign(group.Centrosymmetry, TEXT_CENTRE_OFF);
  else plat::assign(group.Centrosymmetry, TEXT_CENTRE_AT);
}

// Operator and moment texts of entry k.
void set_op_texts(Magnetic_Space_Group_Type& group, int k, bool mxyz) {
  std::string text(256, ' ');
  const symmetry::Symmetry_Operator_Type& op = group.Ops(k);
  symmetry::Magnetic_Op_Symbols(op.Rot, group.Mag_Ops(k).Rot, op.Tr, text,
                                mxyz ? std::optional<bool>(true) : std::nullopt);
  Split_Magnetic_Op_Text(text, group.Op_Symbols(k), group.Mag_Op_Symbols(k));
}

void allocate_ops(Magnetic_Space_Group_Type& group, int n) {
  group.Ops.resize(n);
  group.Mag_Ops.resize(n);
  group.Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(MAG_OP_TEXT_LENGTH, ' '));
  group.Mag_Op_Symbols.reshape({plat::Bounds{1, n}}, std::string(MAG_OP_TEXT_LENGTH, ' '));
}

// The integer before the first "." of a number text (0 when none).
int leading_integer(std::string_view text) {
  // "62.448" gives 62; a text without a point is read whole, and one that does not read as an
  // integer gives 0.
  int n = 0;
  const std::string_view t = plat::stripped(text);
  const std::size_t dot = t.find('.');
  if (plat::fio::read_list_text(t.substr(0, dot), {&n}) != 0) return 0;
  return n;
}

std::string without_primes(std::string s) {
  for (char& c : s)
    if (c == '\'') c = ' ';
  return strings::Remove_Blanks(s);
}

// Magnetic point group from the BNS symbol.
std::string point_group_symbol(std::string_view bns, int type) {
  const std::string_view b = plat::trimmed(bns);
  // Drops the lattice part (three characters such as "P_a" in type 4, else one letter), turns
  // glide letters into m and blanks each "_" with the digit after it, so that screw axes become
  // rotations: "P2_1/c" gives "2/m", "Pn'ma'" gives "m'mm'". Type 4 also gets the time reversal 1'
  // appended.
  const int skip = type == 4 ? 3 : 1;
  if (static_cast<int>(b.size()) <= skip) return type == 4 ? "1'" : "";
  std::string res(b.substr(static_cast<std::size_t>(skip)));
  for (std::size_t i = 0; i < res.size(); ++i) {
    const char c = res[i];
    if (std::string_view("abcdegn").find(c) != std::string_view::npos) {
      res[i] = 'm';
    } else if (c == '_') {
      res[i] = ' ';
      if (i + 1 < res.size()) res[i + 1] = ' ';
    }
  }
  if (type == 4) res += "1'";
  return strings::Remove_Blanks(res);
}

const char* crystal_system(int g) {
  // The ranges are inclusive and join without gaps from 1 to 1651, so a changed bound must be
  // changed in its neighbour too.
  if (g >= 1 && g <= 7) return "Triclinic";
  if (g >= 8 && g <= 98) return "Monoclinic";
  if (g >= 99 && g <= 660) return "Orthorhombic";
  if (g >= 661 && g <= 1230) return "Tetragonal";
  if (g >= 1231 && g <= 1338) return "Trigonal";
  if (g >= 1339 && g <= 1502) return "Hexagonal";
  if (g >= 1503 && g <= 1651) return "Cubic";
  return "Unknown";
}

void set_parent(Magnetic_Space_Group_Type& w, const DB_Group& db, std::optional<std::string_view> parent) {
  if (parent) {
    std::vector<std::string> words;
    std::string word;
    // The blank added at the end flushes the last word. Expected are symbol, number and
    // transformation, e.g. "Pnma 62 a,b,c;0,0,0"; the transformation must hold no blanks, since
    // only one word is taken for it.
    for (char c : std::string(*parent) + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (!words.empty()) plat::assign(w.Parent_Symbol, words[0]);
    int n = 0;
    if (words.size() > 1 && plat::fio::read_list_text(words[1], {&n}) == 0) {
      w.Parent_Number = n;
      if (words.size() > 2) plat::assign(w.Trn_From_Parent, words[2]);
    } else {
      // The second word is no number, so it is taken as the transformation and the parent number
      // stays unknown (0).
      w.Parent_Number = 0;
      if (words.size() > 1) plat::assign(w.Trn_From_Parent, words[1]);
    }
    return;
  }
  if (db.Magnetic_Type != 4) {
    w.Parent_Number = leading_integer(db.BNS_Number);
    std::string s(plat::trimmed(db.BNS_Symbol));
    // A type 2 symbol ends in 1', which is cut off before the primes go: "Pnma1'" leaves "Pnma".
    if (db.Magnetic_Type == 2) s = s.substr(0, s.size() >= 2 ? s.size() - 2 : 0);
    plat::assign(w.Parent_Symbol, without_primes(s));
  } else {
    w.Parent_Number = leading_integer(db.OG_Number);
    std::string s(db.OG_Symbol);
    s[1] = ' ';
    // The test must come before s[2] is blanked. After a "2" the lattice mark is one character
    // longer: "P_2bmma" loses "_2b" and gives "Pmma".
    if (s[2] == '2') s[3] = ' ';
    s[2] = ' ';
    plat::assign(w.Parent_Symbol, without_primes(s));
  }
}

// Compares text, not matrices: the identity spelt in another way counts as non-standard and takes
// the route through Set_Magnetic_Space_Group.
bool standard_setting(std::string_view setting) {
  return plat::is_blank(setting) || plat::trimmed(setting) == "a,b,c;0,0,0";
}

}  // namespace

void Split_Magnetic_Op_Text(std::string_view text, std::string& op, std::string& moment) {
  const std::string_view t = plat::trimmed(text);
  const std::size_t semi = t.find(';');
  if (semi != std::string_view::npos) {
    // The bracketed form: the first and last characters are dropped with the semicolon, so
    // "(x,y,z;mx,my,mz)" gives "x,y,z" and "mx,my,mz". The length test in the next statement keeps
    // the unsigned subtraction from wrapping when nothing follows the semicolon.
    plat::assign(op, t.substr(1, semi - 1));
    plat::assign(moment, t.substr(semi + 1, t.size() >= semi + 2 ? t.size() - semi - 2 : 0));
    return;
  }
  // The blank-separated form "x,y,z mx,my,mz +1".
  const std::string_view s = plat::stripped(t);
  const std::size_t b1 = s.find(' ');
  plat::assign(op, s.substr(0, b1));
  if (b1 == std::string_view::npos) {
    plat::assign(moment, "");
    return;
  }
  // Only the second word is kept as the moment; the time reversal sign after it is left out.
  const std::string_view rest = plat::stripped(s.substr(b1));
  plat::assign(moment, rest.substr(0, rest.find(' ')));
}

void Magnetic_Group_From_BNS(std::string_view symbol, std::string_view setting,
                             Magnetic_Space_Group_Type& group, std::optional<std::string_view> parent,
                             std::optional<bool> mxyz, std::optional<bool> inverse) {
  group = Magnetic_Space_Group_Type{};
  // All work goes into w; group is written only at the end, so an error found here leaves it in
  // its reset state.
  Magnetic_Space_Group_Type w;
  Clear_Magnetic_Error();
  if (!Load_Magnetic_Data_Base()) {
    Set_Magnetic_Error(plat::trimmed(Magnetic_DB_Message));
    return;
  }

  int g = 0;
  if (plat::fio::read_list_text(symbol, {&g}) == 0) {
    if (g < 1 || g > MAGNETIC_DB_GROUPS) {
      Set_Magnetic_Error(" => The number of the Shubnikov group: " + plat::fio::format("(I4)", {g}) +
                         " is illegal!");
      return;
    }
  } else {
    const std::string_view s = plat::trimmed(symbol);
    // The attempt to read a number may have changed g, and the search below runs only while g is
    // 0. The first entry whose BNS or OG symbol matches exactly wins; an empty symbol must not
    // match a blank entry.
    g = 0;
    for (int k = 1; k <= MAGNETIC_DB_GROUPS && g == 0; ++k) {
      const DB_Group& e = DB_Group_Of(k);
      if (!s.empty() && (s == plat::trimmed(e.BNS_Symbol) || s == plat::trimmed(e.OG_Symbol))) g = k;
    }
    if (g == 0) {
      Set_Magnetic_Error(" => The BNS symbol: " + std::string(s) + " is illegal! ");
      return;
    }
  }
  const DB_Group& db = DB_Group_Of(g);
  const int type = db.Magnetic_Type;

  w.Standard_Setting = standard_setting(setting);
  w.Mxyz_Notation = mxyz.value_or(false);
  w.Magnetic_Cell_Given = true;
  w.Moment_Constraints_Given = false;
  w.Shubnikov_Number = g;
  plat::assign(w.BNS_Number, db.BNS_Number);
  plat::assign(w.OG_Number, db.OG_Number);
  plat::assign(w.BNS_Symbol, db.BNS_Symbol);
  plat::assign(w.OG_Symbol, db.OG_Symbol);
  w.Magnetic_Type = type;
  plat::assign(w.Magnetic_PG_Symbol, point_group_symbol(db.BNS_Symbol, type));
  plat::assign(w.Trn_To_Standard, "a,b,c;0,0,0");
  plat::assign(w.Trn_From_Standard, "a,b,c;0,0,0");
  set_parent(w, db, parent);
  plat::assign(w.Crystal_System, crystal_system(g));
  const std::string_view bns = plat::trimmed(db.BNS_Symbol);
  plat::assign(w.Lattice_Type, bns.substr(0, type == 4 ? 3 : 1));
  plat::assign(w.Lattice_Symbol, w.Lattice_Type);

  const int nlat = static_cast<int>(db.BNS_Lattice.size());
  // The count includes the zero translation: the first three lattice entries are passed over and
  // entry 4 goes to column 2, so nlat = 4 gives N_Centring = 2. Loops over real centrings
  // therefore start at 2 throughout.
  w.N_Centring = nlat >= 3 ? nlat - 2 : 1;
  w.Centring_Vectors.resize(3, w.N_Centring);
  for (int j = 4; j <= nlat; ++j) {
    const DB_Translation& t = db.BNS_Lattice[static_cast<std::size_t>(j - 1)];
    for (int i = 1; i <= 3; ++i)
      w.Centring_Vectors(i, j - 2) = static_cast<float>(t.Vector(i)) / static_cast<float>(t.Denominator);
  }

  if (db.Sites.empty()) {
    Set_Magnetic_Error(" => The data base holds no general position for group " + std::to_string(g));
    return;
  }
  const DB_Site& general = db.Sites[0];
  const int np = static_cast<int>(general.BNS_Positions.size());
  w.Multiplicity = general.Multiplicity;
  // Ops is sized by the multiplicity but filled up to np * N_Centring; a larger product would
  // write past its end.
  if (np * w.N_Centring > w.Multiplicity) {
    Set_Magnetic_Error(" => The data base holds more operators than the multiplicity of group " +
                       std::to_string(g));
    return;
  }
  allocate_ops(w, w.Multiplicity);
  int nanti = 0;
  for (int p = 1; p <= np; ++p) {
    const DB_Position& pos = general.BNS_Positions[static_cast<std::size_t>(p - 1)];
    symmetry::Symmetry_Operator_Type& op = w.Ops(p);
    op.Rot = pos.Matrix;
    for (int i = 1; i <= 3; ++i)
      op.Tr(i) = static_cast<float>(pos.Translation(i)) / static_cast<float>(pos.Denominator);
    Magnetic_Operator_Type& m = w.Mag_Ops(p);
    m.Rot = pos.Moment_Matrix;
    FMat<int, 3> minus_r;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) minus_r(i, j) = -op.Rot(i, j);
    const int d = math3d::Determinant_Int3(op.Rot);
    // Moments are axial vectors, so the moment matrix is det(R) * Phase * R. It is compared with R
    // for a proper and with -R for an improper operator; equality means no time reversal. For the
    // inversion, R = -1 and a moment matrix +1 equals -R, hence Phase = +1.
    const bool same = d >= 1 ? math::Int_Matrices_Identical(m.Rot, op.Rot, 3)
                             : math::Int_Matrices_Identical(m.Rot, minus_r, 3);
    m.Phase = same ? 1.0f : -1.0f;
    set_op_texts(w, p, w.Mxyz_Notation);
    // Counts pure translations combined with time reversal. Type 2 is left out because there time
    // reversal is itself an operator and yields no separate anti-centring.
    if (type != 2 && is_identity(op.Rot) && m.Phase < 0.0f) ++nanti;
  }
  for (int k = 2; k <= w.N_Centring; ++k) {
    for (int p = 1; p <= np; ++p) {
      // Block k holds the np operators shifted by centring k: with np = 4, operator 1 of centring
      // 2 is entry 5. The texts are made after the translation is reduced, since they are written
      // from it.
      const int e = (k - 1) * np + p;
      w.Ops(e).Rot = w.Ops(p).Rot;
      for (int i = 1; i <= 3; ++i) w.Ops(e).Tr(i) = w.Ops(p).Tr(i) + w.Centring_Vectors(i, k);
      w.Ops(e).Tr = math::Reduce_To_Cell(w.Ops(e).Tr);
      w.Mag_Ops(e) = w.Mag_Ops(p);
      set_op_texts(w, e, false);
    }
  }
  // Each anti-translation occurs once per centring, so one of them with two centrings gives two
  // columns. They are collected from the complete operator list, hence after the centred copies.
  w.N_Anti_Centring = nanti * w.N_Centring;
  w.Anti_Centring_Vectors.resize(3, w.N_Anti_Centring);
  if (type != 2) {
    int a = 0;
    for (int k = 1; k <= w.Multiplicity && a < w.N_Anti_Centring; ++k) {
      if (!is_identity(w.Ops(k).Rot) || w.Mag_Ops(k).Phase >= 0.0f) continue;
      ++a;
      for (int i = 1; i <= 3; ++i) w.Anti_Centring_Vectors(i, a) = w.Ops(k).Tr(i);
    }
  }
  set_centrosymmetry(w, np);
  w.N_Reduced_Ops = np;
  // An inversion at the origin pairs each operator with its product with -1, so half of them
  // suffice: np = 8 gives 4.
  if (w.Centred == 2) w.N_Reduced_Ops = np / 2;

  if (!w.Standard_Setting) {
    Set_Magnetic_Space_Group(setting, w, group, inverse);
  } else {
    group = w;
  }
}

void Set_Magnetic_Space_Group(std::string_view setting, const Magnetic_Space_Group_Type& in,
                              Magnetic_Space_Group_Type& out, std::optional<bool> inverse) {
  // out is cleared before in is read, so the two must be different objects.
  out = Magnetic_Space_Group_Type{};
  Clear_Magnetic_Error();
  if (plat::is_blank(setting)) {
    Set_Magnetic_Error(" => The string containing the setting change is empty!");
    return;
  }
  FMat<float, 3> a{};
  FVec<float, 3> p{};
  strings::Parse_Setting_Text(setting, a, p);
  if (strings::Error_Flag) {
    Set_Magnetic_Error(" => Wrong setting text: " + std::string(plat::trimmed(strings::Error_Message)));
    return;
  }
  FMat<float, 3> pm{};
  // The setting text gives the new axes as rows over the old ones; the transposed matrix has them
  // as columns, the form that acts on coordinates. Its determinant is the ratio of new to old cell
  // volume.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) pm(i, j) = a(j, i);
  const float d = math3d::Determinant_Real3(pm);
  // A negative determinant would change the handedness of the axes. Zero and NaN pass this test
  // and are caught after the inversion.
  if (d < 0.0f) {
    Set_Magnetic_Error(" => The transformation matrix should have a positive determinant!");
    return;
  }
  FMat<float, 3> pinv{}, ainv{};
  int singular = 0;
  math3d::Invert_Matrix3(pm, pinv, singular);
  if (singular != 0 || d == 0.0f || !std::isfinite(d)) {
    Set_Magnetic_Error(" => Wrong setting! Inversion Matrix Failed in Set_Magnetic_Space_Group!");
    return;
  }
  // A cell (or, with the inverse option, its inverse) more than 193 times
  // the old one needs more lattice translations than the list holds.
  if (d > MAX_VOLUME_RATIO || 1.0f / d > MAX_VOLUME_RATIO) {
    Set_Magnetic_Error(" => Wrong setting! The change of cell needs more lattice translations than " +
                       std::to_string(MAX_LATTICE_TRANSLATIONS));
    return;
  }
  // The inverse change of setting, needed as text and for the inverse option: the rows of ainv
  // give the old axes in terms of the new, and its origin is -P^-1 p. With "2a,b,c" and p =
  // (1/2,0,0) that origin is (-1/4,0,0).
  math3d::Invert_Matrix3(a, ainv, singular);
  FVec<float, 3> pinv_p{};
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += pinv(i, j) * p(j);
    pinv_p(i) = -s;
  }
  std::string rows(120, ' '), orig(120, ' ');
  strings::Matrix_Rows_As_Expressions(ainv, rows, {'a', 'b', 'c'});
  strings::Triplet_Fraction_Text_Wide(pinv_p, orig);
  std::string o_text(plat::trimmed(orig));
  if (!o_text.empty() && o_text.front() == '(') o_text.erase(0, 1);
  if (!o_text.empty() && o_text.back() == ')') o_text.pop_back();
  std::string inverse_text = std::string(plat::trimmed(rows)) + ";" + o_text;
  if (inverse_text.size() > 120) inverse_text.resize(120);

  const bool inv = inverse.value_or(false);
  // M takes old fractional coordinates to new ones, N is its inverse, o the
  // origin and dd the volume ratio of the transformation applied.
  const FMat<float, 3> m = inv ? pm : pinv;
  const FMat<float, 3> n = inv ? pinv : pm;
  const FVec<float, 3> o = inv ? pinv_p : p;
  const float dd = inv ? 1.0f / d : d;

  // The lattice of the group (its centrings, and apart its anti-centrings)
  // has dd times as many points in the new cell as in the old one: a group
  // whose points the lists cannot hold is refused before it is built.
  const auto points = [dd](int n) { return std::lround(static_cast<double>(dd) * std::max(n, 0)); };
  // The centrings include the zero translation, which is not listed, hence the -1: N_Centring = 2
  // in a doubled cell makes 4 points but 3 listed translations. Anti-centrings have no such entry.
  if (points(in.N_Centring) - 1 > MAX_LATTICE_TRANSLATIONS || points(in.N_Anti_Centring) > MAX_LATTICE_TRANSLATIONS) {
    Set_Magnetic_Error(" => Wrong setting! The change of cell needs more lattice translations than " +
                       std::to_string(MAX_LATTICE_TRANSLATIONS));
    return;
  }

  const auto with_det = [](std::string_view t, float det) {
    return std::string(plat::trimmed(t)) + " -> det: " + plat::fio::format("(F8.4)", {det});
  };
  // Tests whether the option was given, not its value: without it only Trn_To_Standard is written,
  // while an explicit false writes both texts and true exchanges their roles.
  if (!inverse) {
    plat::assign(out.Trn_To_Standard, with_det(inverse_text, 1.0f / d));
  } else if (!inv) {
    plat::assign(out.Trn_To_Standard, with_det(inverse_text, 1.0f / d));
    plat::assign(out.Trn_From_Standard, with_det(setting, d));
  } else {
    plat::assign(out.Trn_From_Standard, with_det(inverse_text, 1.0f / d));
    plat::assign(out.Trn_To_Standard, with_det(setting, d));
  }

  // Lattice translations of the new cell; a translation already listed is
  // not listed again.
  // A new translation that finds the list full makes the group one that
  // cannot be held: it is refused before any operator is built.
  std::vector<FVec<float, 3>> list;
  bool lost = false;
  const auto add = [&list, &lost](const FVec<float, 3>& v) {
    const FVec<float, 3> r = math::Reduce_To_Cell(v);
    // The reduced components are not negative, so a small sum means a translation of the new
    // lattice itself, which is not listed. Full is checked after the duplicates, so a repeated
    // translation does not set lost.
    if (r(1) + r(2) + r(3) < 0.0002f) return;
    for (const FVec<float, 3>& u : list)
      if (std::fabs(u(1) - r(1)) + std::fabs(u(2) - r(2)) + std::fabs(u(3) - r(3)) < 0.0002f) return;
    if (static_cast<int>(list.size()) < MAX_LATTICE_TRANSLATIONS) list.push_back(r);
    else lost = true;
  };
  const auto times = [](const FMat<float, 3>& x, const FVec<float, 3>& v) {
    FVec<float, 3> r{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r(i) += x(i, j) * v(j);
    return r;
  };
  for (int k = 2; k <= in.N_Centring; ++k) {
    FVec<float, 3> c{};
    for (int i = 1; i <= 3; ++i) c(i) = in.Centring_Vectors(i, k);
    add(times(m, c));
  }
  // The columns of M are the old axes in the new cell. Doubling a makes the old a (1/2,0,0), a new
  // centring; an axis that stays a lattice vector reduces to zero and is dropped.
  for (int j = 1; j <= 3; ++j) {
    FVec<float, 3> c{};
    for (int i = 1; i <= 3; ++i) c(i) = m(i, j);
    add(c);
  }
  if (dd > 1.0f) {
    const int nn = static_cast<int>(std::lround(dd));
    // An upper bound that ends the search early, not a size that has to be reached, because some
    // of the nn - 1 translations may already be listed from the axes above.
    const std::size_t target = list.size() + static_cast<std::size_t>(nn - 1);
    // Along each old axis the translations repeat after the order of that
    // axis' image (q M e_j a lattice vector, q <= nn): the search goes no
    // further, which lists the same translations in the same order.
    int order[3] = {nn, nn, nn};
    // For 2a,2b,c, nn = 4 and M = diag(1/2,1/2,1) give the orders 2, 2, 1, so the triple loop
    // tries 3 combinations instead of up to 63. Two of them are listed already; (1/2,1/2,0) is
    // new.
    for (int j = 1; j <= 3; ++j)
      for (int q = 1; q < nn; ++q) {
        FVec<float, 3> c{};
        for (int i = 1; i <= 3; ++i) c(i) = static_cast<float>(q) * m(i, j);
        const FVec<float, 3> r = math::Reduce_To_Cell(c);
        if (r(1) + r(2) + r(3) < 0.0002f) {
          order[j - 1] = q;
          break;
        }
      }
    // A full list cannot reach a larger target: the search ends there.
    const std::size_t reachable = std::min(target, static_cast<std::size_t>(MAX_LATTICE_TRANSLATIONS));
    const auto open = [&] { return list.size() < reachable && !lost; };
    for (int i = 0; i < order[0] && open(); ++i)
      for (int j = 0; j < order[1] && open(); ++j)
        for (int k = 0; k < order[2] && open(); ++k) {
          if (i == 0 && j == 0 && k == 0) continue;
          add(times(m, FVec<float, 3>{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)}));
        }
  }
  if (lost) {
    Set_Magnetic_Error(" => Wrong setting! The change of cell needs more lattice translations than " +
                       std::to_string(MAX_LATTICE_TRANSLATIONS));
    return;
  }
  const int nl = static_cast<int>(list.size());
  plat::FArray<float, 2> vectors(3, std::max(nl, 1));
  for (int j = 1; j <= nl; ++j)
    for (int i = 1; i <= 3; ++i) vectors(i, j) = list[static_cast<std::size_t>(j - 1)](i);
  {
    // The symbol search gets its own copies of the vectors and their count, so that nl and vectors
    // stay as listed for the output below.
    plat::FArray<float, 2> copy = vectors;
    int nc = nl;
    std::string letter(1, ' ');
    symmetry::Lattice_Symbol_From_Centrings(nc, copy, letter);
    if (nl > 0)
      symmetry::Set_Lattice_From_Symbol(letter, nl, plat::Matrix_View<const float>(vectors.data(), 3, nl));
    else
      symmetry::Set_Lattice_From_Symbol(letter);
    plat::assign(out.Lattice_Type, letter);
    plat::assign(out.Lattice_Symbol, letter);
  }
  // As in the input group, column 1 stands for the zero translation and the listed ones follow
  // from column 2.
  out.N_Centring = nl + 1;
  out.Centring_Vectors.resize(3, out.N_Centring);
  for (int j = 1; j <= nl; ++j)
    for (int i = 1; i <= 3; ++i) out.Centring_Vectors(i, j + 1) = vectors(i, j);

  // The expected operator count, used below both as a ceiling and as the final check: 8 operators
  // in a doubled cell must become 16, and 16 in a halved cell 8.
  const int mult = static_cast<int>(std::lround(dd * static_cast<float>(in.Multiplicity)));
  struct Entry {
    FMat<float, 3> r{};
    FVec<float, 3> t{};
    int s = 1;
  };
  std::vector<Entry> ops;
  bool overflow = false;
  const auto same = [](const Entry& a, const Entry& b) {
    return a.s == b.s && math::Real_Matrices_Close(a.r, b.r, 3) && math::Real_Vectors_Close(a.t, b.t, 3);
  };
  // The operators kept are found again through a grid of their translations
  // (cells as wide as the tolerance), so that a large group is checked in
  // linear time.  Once an operator could not be filed (a translation that
  // is no number), every later one is compared with all.
  math::Vector_Grid grid(math::Tolerance < 0.25f ? math::Tolerance : 0.0f);
  bool all_filed = true;
  const auto file = [&](const Entry& e, int k) {
    if (grid.fits(e.t.data())) grid.insert(e.t.data(), k);
    else all_filed = false;
  };
  const auto append = [&](const Entry& e) {
    const bool seen =
        all_filed && grid.fits(e.t.data())
            ? grid.any(e.t.data(), [&](int k) { return same(ops[static_cast<std::size_t>(k)], e); })
            : std::any_of(ops.rbegin(), ops.rend(), [&](const Entry& o) { return same(o, e); });
    if (seen) return;
    // Only an operator not seen before can overflow the list; repeats, which are normal when the
    // cell shrinks, have already returned.
    if (static_cast<int>(ops.size()) >= mult) {
      overflow = true;
      return;
    }
    ops.push_back(e);
    file(e, static_cast<int>(ops.size()) - 1);
  };
  // Operator 1 is taken over untransformed. This holds for the identity without translation, since
  // M 1 N = 1 and M (0 - o + o) = 0, so the input must have it first.
  if (in.Multiplicity >= 1 && mult >= 1) {
    Entry e;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) e.r(i, j) = static_cast<float>(in.Ops(1).Rot(i, j));
    e.t = in.Ops(1).Tr;
    e.s = static_cast<int>(std::lround(in.Mag_Ops(1).Phase));
    ops.push_back(e);
    file(e, 0);
  }
  for (int j = 2; j <= in.Multiplicity; ++j) {
    FMat<float, 3> r{};
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) r(i, k) = static_cast<float>(in.Ops(j).Rot(i, k));
    Entry e;
    // Conjugation into the new axes, R' = M R N, done in two products: R N first, then M times the
    // result.
    FMat<float, 3> rn{};
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) rn(i, k) += r(i, l) * n(l, k);
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) e.r(i, k) += m(i, l) * rn(l, k);
    FVec<float, 3> v{};
    // The translation becomes M (t - o + R o). For the inversion with t = 0, M = 1 and o =
    // (1/4,0,0), v is (-1/2,0,0), which reduces to (1/2,0,0): the centre now lies at 1/4.
    for (int i = 1; i <= 3; ++i) {
      v(i) = in.Ops(j).Tr(i) - o(i);
      for (int k = 1; k <= 3; ++k) v(i) += r(i, k) * o(k);
    }
    e.t = math::Reduce_To_Cell(times(m, v));
    e.s = static_cast<int>(std::lround(in.Mag_Ops(j).Phase));
    append(e);
  }
  // Fixed before the list grows, so that the shifts below are applied to the transformed operators
  // only and not to their own results.
  const int first_pass = static_cast<int>(ops.size());
  if (nl >= in.N_Centring) {
    // The images of the old centrings were listed first, and the operators carrying them came
    // through the first pass, so the loop starts after them. With N_Centring = 1 there are none
    // and it starts at 1.
    for (int l = std::max(in.N_Centring, 1); l <= nl; ++l) {
      for (int k = 0; k < first_pass; ++k) {
        // A copy, not a reference: append may make the vector move its elements.
        Entry e = ops[static_cast<std::size_t>(k)];
        for (int i = 1; i <= 3; ++i) e.t(i) += list[static_cast<std::size_t>(l - 1)](i);
        e.t = math::Reduce_To_Cell(e.t);
        append(e);
      }
    }
  }
  // Too few operators are refused as well as too many, so what follows can rely on exactly mult
  // entries.
  if (overflow || static_cast<int>(ops.size()) != mult) {
    Set_Magnetic_Error(" => Error! The total multiplicity has not been recovered");
    return;
  }
  out.Multiplicity = mult;
  allocate_ops(out, mult);
  std::vector<FVec<float, 3>> anti;
  for (int k = 1; k <= mult; ++k) {
    const Entry& e = ops[static_cast<std::size_t>(k - 1)];
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) out.Ops(k).Rot(i, j) = static_cast<int>(std::lround(e.r(i, j)));
    out.Ops(k).Tr = e.t;
    const int det = static_cast<int>(std::lround(math3d::Determinant_Real3(e.r)));
    // The moment matrix is rebuilt from det, sign and R, the relation from which
    // Magnetic_Group_From_BNS derives the phase. For the inversion without time reversal, (-1) * 1
    // * (-1) gives the unit matrix.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) out.Mag_Ops(k).Rot(i, j) = det * e.s * out.Ops(k).Rot(i, j);
    out.Mag_Ops(k).Phase = static_cast<float>(e.s);
    if (is_identity(out.Ops(k).Rot) && e.s == -1 && static_cast<int>(anti.size()) < MAX_LATTICE_TRANSLATIONS)
      anti.push_back(e.t);
  }
  out.N_Anti_Centring = static_cast<int>(anti.size());
  out.Anti_Centring_Vectors.resize(3, out.N_Anti_Centring);
  for (int j = 1; j <= out.N_Anti_Centring; ++j)
    for (int i = 1; i <= 3; ++i) out.Anti_Centring_Vectors(i, j) = anti[static_cast<std::size_t>(j - 1)](i);

  // What identifies the group does not depend on the setting and is copied; lattice, operators and
  // transformation texts were made anew above.
  out.Shubnikov_Number = in.Shubnikov_Number;
  out.BNS_Number = in.BNS_Number;
  out.OG_Number = in.OG_Number;
  out.BNS_Symbol = in.BNS_Symbol;
  out.OG_Symbol = in.OG_Symbol;
  out.Magnetic_PG_Symbol = in.Magnetic_PG_Symbol;
  out.Magnetic_Type = in.Magnetic_Type;
  out.Parent_Number = in.Parent_Number;
  out.Parent_Symbol = in.Parent_Symbol;
  out.Mxyz_Notation = in.Mxyz_Notation;
  out.Crystal_System = in.Crystal_System;
  out.Standard_Setting = false;

  // Has to run before the reduced count, which reads Centred, and after the operators and phases
  // are filled. With mult = 16 and N_Centring = 2 the count is 8, or 4 with an inversion at the
  // origin.
  set_centrosymmetry(out, mult);
  out.N_Reduced_Ops = mult / out.N_Centring;
  if (out.Centred == 2) out.N_Reduced_Ops /= 2;
  for (int k = 1; k <= mult; ++k) set_op_texts(out, k, in.Mxyz_Notation);
}

}  // namespace quarzel::magnetic
