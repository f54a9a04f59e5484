// The magnetic CIF file of a phase in P1: the atoms of the phase expanded
// with every operator of its space group, the inversion partner of a
// centrosymmetric group, the centring translations and the lattice
// translations of a magnetic supercell, each with its moment, written as a
// structure in the supercell with the identity as its only operator.
#include "engine/export/magnetic_cif_p1.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/export/cif_common.h"
#include "engine/export/structure_exports.h"
#include "engine/export/viewer_detail.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/strfac/magnetic_common.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/random_deviates.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"

namespace engine::exports {

namespace p1_mcif {

namespace {

namespace st = engine::state;
namespace vd = viewer_detail;
constexpr double TWO_PI = 6.283185307179586;

std::string Trimmed(std::string_view s) { return std::string(plat::trimmed(s)); }

// Smallest n from 1 to 8 that makes n k integral; 1 when none does.
int Vector_Multiplier(float k) {
  for (int n = 1; n <= 8; ++n)
    if (quarzel::math::Is_Integral_Value(static_cast<float>(n) * k)) return n;
  return 1;
}

// Wrapped difference of two reduced coordinates.
inline float Wrapped(float d) { return std::fabs(d - std::round(d)); }

inline bool Same_Site(const Point& a, const Point& b) {
  return Wrapped(a[0] - b[0]) + Wrapped(a[1] - b[1]) + Wrapped(a[2] - b[2]) <= SAME_SITE;
}

// Moment parts of one atom under one operator: the position, the two
// vectors whose combination with the phase angle gives the moment, the
// angle of the first cell and the sign of the inversion partner's moment.
struct Operator_Image {
  Point p;
  vd::Vec3 A, B;
  double phi0 = 0.0;
  float inverse = 1.0f;
};

vd::Vec3 Times(const engine::strfac::magnetic_detail::Mat3& q, const vd::Vec3& v) {
  vd::Vec3 r;
  for (int i = 1; i <= 3; ++i) r(i) = q(i, 1) * v(1) + q(i, 2) * v(2) + q(i, 3) * v(3);
  return r;
}

bool Expanded(int phase, int a) {
  return st::Isy(phase) != -2 || (st::N_t(a) != 0 && st::N_t(a) != 2);
}

}  // namespace

Supercell Supercell_Of(int phase, std::optional<std::array<int, 3>> multipliers) {
  Supercell c;
  if (multipliers) {
    bool low = false;
    for (int& m : *multipliers)
      if (m < 1) m = 1, low = true;
    if (low) vd::Warn(" => WARNING! MULTCELL values below 1 are taken as 1");
  }
  int nk = st::Nvk(phase);
  if (nk <= 0) {
    c.labels = {"GM"};
    c.nk = 1;
  } else {
    if (st::Nvk_Was_Negative(phase) == 'Y') nk /= 2;
    nk = std::min(nk, st::MAX_KVECTORS);
    c.nk = nk;
    for (int v = 1; v <= nk; ++v) {
      c.labels.push_back(Trimmed(quarzel::strings::Remove_Blanks("Kv_" + plat::fio::format("(i2)", {v}))));
      if (!multipliers)
        for (int i = 0; i < 3; ++i)
          c.multipliers[i] = std::max(c.multipliers[i], Vector_Multiplier(st::Kvec(i + 1, v, phase)));
    }
    if (!multipliers) c.counts = c.multipliers;
  }
  if (multipliers) {
    for (int i = 0; i < 3; ++i) c.counts[i] = (*multipliers)[i] + 1;
    c.divisors = *multipliers;
  } else {
    c.divisors = c.multipliers;
  }
  return c;
}

std::vector<Point> Translation_List(char lattice, const std::array<int, 3>& counts) {
  std::vector<Point> centring;
  switch (lattice) {
    case 'A': centring = {{0.0f, 0.5f, 0.5f}}; break;
    case 'B': centring = {{0.5f, 0.0f, 0.5f}}; break;
    case 'C': centring = {{0.5f, 0.5f, 0.0f}}; break;
    case 'I': centring = {{0.5f, 0.5f, 0.5f}}; break;
    case 'R': centring = {{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}}; break;
    case 'F': centring = {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}}; break;
    default: break;
  }
  std::vector<Point> list;
  list.reserve(static_cast<std::size_t>(counts[0]) * static_cast<std::size_t>(counts[1]) *
               static_cast<std::size_t>(counts[2]) * (centring.size() + 1));
  for (int i = 0; i < counts[0]; ++i)
    for (int j = 0; j < counts[1]; ++j)
      for (int l = 0; l < counts[2]; ++l) {
        const Point t{static_cast<float>(i), static_cast<float>(j), static_cast<float>(l)};
        list.push_back(t);
        for (const auto& c : centring) list.push_back({t[0] + c[0], t[1] + c[1], t[2] + c[2]});
      }
  return list;
}

std::size_t Generated_Count(int phase, int atom_offset, std::size_t translations) {
  std::size_t n = 0;
  for (int j = 1; j <= st::Nat(phase); ++j)
    if (Expanded(phase, atom_offset + j)) ++n;
  const std::size_t ops = static_cast<std::size_t>(std::max(st::Nsym(phase), 0));
  return n * ops * (st::Cen(phase) == 2 ? 2 : 1) * translations;
}

void Expand_Atoms(int phase, int atom_offset, const std::vector<Point>& translations,
                  std::vector<Generated_Atom>& out) {
  const bool basis = st::Isy(phase) == -2;
  const bool centric = st::Cen(phase) == 2;
  const int nsym = st::Nsym(phase);
  const double k[3] = {st::Kvec(1, 1, phase), st::Kvec(2, 1, phase), st::Kvec(3, 1, phase)};
  // Phase angle of each translation.
  std::vector<double> shift(translations.size());
  for (std::size_t t = 0; t < translations.size(); ++t)
    shift[t] = TWO_PI * (k[0] * translations[t][0] + k[1] * translations[t][1] + k[2] * translations[t][2]);
  float inverse = 1.0f;
  if (!basis && centric && nsym >= 0 && nsym < st::MAX_SYM_OPS + 1 && st::Time_Reversal(phase, 1) == 1 &&
      st::Time_Reversal(phase, nsym + 1) == -1)
    inverse = -1.0f;
  bool warned = false;
  std::vector<Operator_Image> images;
  for (int j = 1; j <= st::Nat(phase); ++j) {
    const int a = atom_offset + j;
    if (!Expanded(phase, a)) continue;
    const vd::Vec3 x{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    vd::Moment_Parts parts;
    if (!basis) {
      if (st::Hel(phase) == 2)
        parts = vd::Helix_Moment(phase, a);
      else if (st::Jbt(phase) == -1 || st::Jbt(phase) == -10)
        parts = vd::Spherical_Moment(phase, a);
      else
        parts = vd::Stored_Moment(a);
    }
    const int mag = st::Mag(a);
    images.clear();
    for (int s = 1; s <= nsym; ++s) {
      vd::Vec3 p;
      if (!vd::Operator_Position(phase, s, x, p)) {
        if (!warned) vd::Warn(" => WARNING! Operator " + std::to_string(s) + " beyond the space group: atoms skipped");
        warned = true;
        break;
      }
      Operator_Image im;
      im.p = {p(1), p(2), p(3)};
      if (basis) {
        const vd::Moment_Parts m = vd::Basis_Moment(phase, a, s, warned);
        im.A = m.R;
        im.B = m.I;
        im.phi0 = TWO_PI * st::xl(12, a);
      } else {
        engine::strfac::magnetic_detail::Mat3 q{};
        float mphase = 0.0f;
        if (mag == 0) {
          for (int i = 1; i <= 3; ++i) q(i, i) = 1.0f;
          mphase = s <= st::MAX_SYM_OPS ? st::Mag_Rot_Phase(phase, 1, s) : 0.0f;
        } else if (mag >= 1 && mag <= st::MAX_OP_MATRICES && s <= st::MAX_SYM_OPS) {
          q = engine::strfac::magnetic_detail::Rotation_Entry(st::Mag_Rot_Index(phase, mag, s));
          mphase = st::Mag_Rot_Phase(phase, mag, s);
        } else if (!warned) {
          vd::Warn(" => WARNING! Magnetic matrices of atom " + Trimmed(st::Atom_Label(a)) +
                   " outside their table: zero moment written");
          warned = true;
        }
        im.A = Times(q, parts.R);
        im.B = Times(q, parts.I);
        im.phi0 = TWO_PI * (static_cast<double>(st::xl(12, a)) + mphase);
      }
      im.inverse = inverse;
      images.push_back(im);
    }
    for (const auto& im : images) {
      for (std::size_t t = 0; t < translations.size(); ++t) {
        const double angle = im.phi0 + shift[t];
        const float c = static_cast<float>(std::cos(angle)), sn = static_cast<float>(std::sin(angle));
        const Point m{im.A(1) * c + im.B(1) * sn, im.A(2) * c + im.B(2) * sn, im.A(3) * c + im.B(3) * sn};
        const Point& T = translations[t];
        out.push_back({{im.p[0] + T[0], im.p[1] + T[1], im.p[2] + T[2]}, m, a});
        if (centric)
          out.push_back({{T[0] - im.p[0], T[1] - im.p[1], T[2] - im.p[2]},
                         {im.inverse * m[0], im.inverse * m[1], im.inverse * m[2]},
                         a});
      }
    }
  }
}

void Reduce_Positions(std::vector<Generated_Atom>& atoms, const std::array<int, 3>& divisors) {
  for (auto& g : atoms)
    for (int i = 0; i < 3; ++i) {
      const double v = static_cast<double>(g.x[i]) / divisors[i];
      float r = static_cast<float>(v - std::floor(v));
      // A value that the file would show as 1.00000 is the site at 0.
      if (r >= 0.999995f) r = 0.0f;
      g.x[i] = r;
    }
}

namespace {

// Grid of bins over the reduced cell: a bin is wider than twice the site
// tolerance, so the sites within the tolerance of a point lie in its own bin
// or in the neighbour on the side of the bin's half where the point lies.
constexpr int BINS = 400;

inline int Bin(float x) { return std::clamp(static_cast<int>(x * BINS), 0, BINS - 1); }

// Open-addressing table from a bin number to the last kept atom in it; the
// kept atoms of one bin are chained through next.
class Bin_Table {
 public:
  explicit Bin_Table(std::size_t expected) {
    std::size_t n = 1024;
    while (n < 2 * expected) n <<= 1;
    keys_.assign(n, EMPTY);
    heads_.assign(n, -1);
  }
  int Head(std::uint32_t key) const {
    for (std::size_t i = Slot(key);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == key) return heads_[i];
      if (keys_[i] == EMPTY) return -1;
    }
  }
  // Makes atom the head of its bin and returns the previous head.
  int Push(std::uint32_t key, int atom) {
    if (2 * (used_ + 1) > keys_.size()) Grow();
    std::size_t i = Slot(key);
    while (keys_[i] != key && keys_[i] != EMPTY) i = (i + 1) & (keys_.size() - 1);
    if (keys_[i] == EMPTY) keys_[i] = key, ++used_;
    const int previous = heads_[i];
    heads_[i] = atom;
    return previous;
  }

 private:
  static constexpr std::uint32_t EMPTY = 0xFFFFFFFFu;
  std::size_t Slot(std::uint32_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) &
           (keys_.size() - 1);
  }
  void Grow() {
    std::vector<std::uint32_t> keys(std::move(keys_));
    std::vector<int> heads(std::move(heads_));
    keys_.assign(2 * keys.size(), EMPTY);
    heads_.assign(2 * keys.size(), -1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == EMPTY) continue;
      std::size_t j = Slot(keys[i]);
      while (keys_[j] != EMPTY) j = (j + 1) & (keys_.size() - 1);
      keys_[j] = keys[i];
      heads_[j] = heads[i];
    }
  }
  std::vector<std::uint32_t> keys_;
  std::vector<int> heads_;
  std::size_t used_ = 0;
};

inline std::uint32_t Key(int i, int j, int l) {
  return static_cast<std::uint32_t>((i * BINS + j) * BINS + l);
}

}  // namespace

std::vector<char> Kept_Atoms(const std::vector<Generated_Atom>& atoms) {
  std::vector<char> kept(atoms.size(), 0);
  std::vector<int> next(atoms.size(), -1);
  Bin_Table table(atoms.size() / 8 + 1);
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    const Point& x = atoms[n].x;
    int home[3], side[3];
    for (int c = 0; c < 3; ++c) {
      home[c] = Bin(x[c]);
      const bool low = x[c] * BINS - static_cast<float>(home[c]) < 0.5f;
      side[c] = (home[c] + (low ? BINS - 1 : 1)) % BINS;
    }
    bool found = false;
    for (int b = 0; b < 8 && !found; ++b) {
      const int i = b & 1 ? side[0] : home[0], j = b & 2 ? side[1] : home[1], l = b & 4 ? side[2] : home[2];
      for (int m = table.Head(Key(i, j, l)); m >= 0; m = next[static_cast<std::size_t>(m)])
        if (Same_Site(atoms[static_cast<std::size_t>(m)].x, x)) {
          found = true;
          break;
        }
    }
    if (found) continue;
    kept[n] = 1;
    next[n] = table.Push(Key(home[0], home[1], home[2]), static_cast<int>(n));
  }
  return kept;
}

std::vector<char> Kept_Atoms_Pairwise(const std::vector<Generated_Atom>& atoms) {
  std::vector<char> kept(atoms.size(), 1);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (!kept[i]) continue;
    for (std::size_t j = i + 1; j < atoms.size(); ++j)
      if (kept[j] && Same_Site(atoms[i].x, atoms[j].x)) kept[j] = 0;
  }
  return kept;
}

std::vector<std::string> Site_Labels(const std::vector<Generated_Atom>& atoms, const std::vector<char>& kept) {
  std::vector<std::string> labels(atoms.size());
  std::map<std::string, int> counters;
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    const std::string label = Trimmed(st::Atom_Label(atoms[n].source));
    const int c = ++counters[label];
    labels[n] = Trimmed(quarzel::strings::Remove_Blanks(label + "_" + plat::fio::format("(i5)", {c})));
  }
  return labels;
}

std::string Type_Symbol(std::string_view type) {
  std::string t = plat::fixed(type, st::ATOM_TYPE_LENGTH);
  const std::size_t last = plat::len_trim(t);
  if (last > 0 && t[last - 1] >= '0' && t[last - 1] <= '9' && (t[0] == 'M' || t[0] == 'J'))
    t = last >= 2 ? t.substr(1, last - 2) : std::string();
  t = plat::fixed(t, 4);
  t[0] = plat::upper(t[0]);
  t[1] = plat::lower(t[1]);
  return t;
}

}  // namespace p1_mcif

namespace {

namespace st = engine::state;
using cif::Put;
using p1_mcif::Generated_Atom;
using p1_mcif::Point;
using p1_mcif::Supercell;

std::string Trim(std::string_view s) { return std::string(plat::trimmed(s)); }

void Header(int u, int phase) {
  const std::string rule = "#  ---------------------------------------------";
  Put(u, {rule, "#  Magnetic CIF file generated by Dalverin in P1", rule,
          "# This is a simple mCIF in P1 in the magnetic unit cell",
          "# This is valid only for simple commensurate structures",
          "# (waiting for a more appropriate tool in the future...)"});
  Put(u, "# MagCIF file for: " + Trim(st::Phase_Name(phase)));
  std::string date = plat::blank(256);
  quarzel::random::Write_Date_Time(std::nullopt, &date);
  Put(u, Trim(date));
  Put(u, " ");
  Put(u, "data_" + Trim(quarzel::strings::Remove_Blanks(Trim(st::Job_Code) + std::to_string(phase))));
  Put(u, {"_citation_journal_abbrev ?", "_citation_journal_volume ?", "_citation_page_first     ?",
          "_citation_page_last      ?", "_citation_article_id     ?", "_citation_year           ?", "loop_",
          "_citation_author_name", "?", "", "_atomic_positions_source_database_code_ICSD  ?",
          "_atomic_positions_source_other    .  ", "", "_Neel_temperature  ?", "_magn_diffrn_temperature  ?",
          "_exptl_crystal_magnetic_properties_details", ";", ";", " ",
          "_magnetic_space_group_standard_setting  'no'"});
  Put(u, "_parent_space_group.name_H-M  \"" + Trim(st::Space_Group_Symbol(phase)) + "\"");
  Put(u, {"", "_space_group.magn_number_BNS  ?", "_space_group.magn_name_BNS    ?",
          "_space_group.magn_number_OG   ?", "_space_group.magn_name_OG     ?", "", ""});
}

void Cell_Lines(int u, int phase, const std::array<int, 3>& scale) {
  const auto& cell = st::Phase_Cell_Record(phase);
  static const char* const items[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                                       "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
  for (int i = 1; i <= 3; ++i) {
    const float f = static_cast<float>(scale[static_cast<std::size_t>(i - 1)]);
    Put(u, items[i - 1] + cif::Esd_Text(f * cell.Edges(i), f * cell.Edge_Sigmas(i), 60));
  }
  for (int i = 1; i <= 3; ++i) Put(u, items[i + 2] + cif::Esd_Text(cell.Angles(i), cell.Angle_Sigmas(i), 60));
  Put(u, "");
}

void Vector_Lines(int u, int phase, const Supercell& c) {
  if (c.nk < 1) return;
  Put(u, {"loop_", "_magnetic_propagation_vector_seq_id", "_magnetic_propagation_vector_kxkykz"});
  for (int v = 1; v <= c.nk; ++v) {
    std::string text = plat::blank(80);
    quarzel::strings::Triplet_Fraction_Text_Wide(
        plat::FVec<float, 3>{{st::Kvec(1, v, phase), st::Kvec(2, v, phase), st::Kvec(3, v, phase)}}, text);
    std::string inner = Trim(text);
    if (!inner.empty() && inner.front() == '(') inner.erase(0, 1);
    if (!inner.empty()) inner.pop_back();
    Put(u, Trim(c.labels[static_cast<std::size_t>(v - 1)]) + "  '" + inner + "'");
  }
}

// A label padded to 8 characters; a longer one is written whole.
std::string Label_Field(const std::string& label) { return label.size() >= 8 ? label : plat::fixed(label, 8); }

}  // namespace

void Write_P1_Mcif(int phase, int atom_offset, std::optional<std::array<int, 3>> cell_multiplication) {
  using namespace p1_mcif;
  const Supercell cell = Supercell_Of(phase, cell_multiplication);
  const std::vector<Point> translations =
      Translation_List(plat::fixed(st::Space_Group_Symbol(phase), 1)[0], cell.counts);
  const std::size_t count = Generated_Count(phase, atom_offset, translations.size());
  if (count > MAX_GENERATED) {
    viewer_detail::Warn(" => WARNING! No P1 magnetic CIF for phase " + std::to_string(phase) + ": " +
                        std::to_string(count) + " atoms in the supercell (at most " +
                        std::to_string(MAX_GENERATED) + ")");
    return;
  }
  std::vector<Generated_Atom> atoms;
  atoms.reserve(count);
  Expand_Atoms(phase, atom_offset, translations, atoms);
  Reduce_Positions(atoms, cell.divisors);
  const std::vector<char> kept = Kept_Atoms(atoms);
  const std::vector<std::string> labels = Site_Labels(atoms, kept);

  const std::string name =
      Trim(quarzel::strings::Remove_Blanks(Trim(st::Job_Code) + plat::fio::format("(i2)", {phase}) + ".mcif"));
  int u = 0;
  quarzel::strings::Free_Logical_Unit(u);
  if (u < 1 || plat::io::open(u, {.file = name, .status = plat::io::Status::Replace,
                                  .action = plat::io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name, 1);
    return;
  }
  Header(u, phase);
  Cell_Lines(u, phase, cell.divisors);
  Vector_Lines(u, phase, cell);
  Put(u, {"", "loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz",
          "1   x,y,z,+1", ""});
  Put(u, {"loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
          "_atom_site_fract_z", "_atom_site_occupancy"});
  std::map<int, std::string> types;
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    const auto& g = atoms[n];
    auto t = types.find(g.source);
    if (t == types.end()) t = types.emplace(g.source, Type_Symbol(st::Typ(g.source))).first;
    Put(u, Label_Field(labels[n]) + plat::fio::format("(a6,3f14.5,f8.4)", {"  " + t->second, g.x[0], g.x[1],
                                                                            g.x[2], 1.0f}));
  }
  Put(u, {"", "loop_", "_atom_site_moment.label", "_atom_site_moment.crystalaxis_x",
          "_atom_site_moment.crystalaxis_y", "_atom_site_moment.crystalaxis_z"});
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    const auto& g = atoms[n];
    Put(u, Label_Field(labels[n]) + plat::fio::format("(3f14.5)", {g.m[0], g.m[1], g.m[2]}));
  }
  Put(u, "");
  plat::io::close(u);
}

}  // namespace engine::exports
