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
#include "engine/state/job_files.h"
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

// Wrapped difference of two reduced coordinates: |d - nint(d)|.
inline float Wrapped(float d) {
  const float a = std::fabs(d);
  if (a < 0.5f) return a;
  if (a < 1.0f) return 1.0f - a;
  return std::fabs(d - std::round(d));
}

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

bool Expanded(int phase, int a) { return st::Isy(phase) != -2 || (st::N_t(a) != 0 && st::N_t(a) != 2); }

}  // namespace

Supercell Supercell_Of(int phase, std::optional<std::array<int, 3>> multipliers) {
  Supercell c;
  if (multipliers) {
    bool low = false;
    for (int& m : *multipliers) {
      if (m < 1) m = 1, low = true;
      // Beyond this the supercell is refused by the size test anyway.
      m = std::min(m, 1000000);
    }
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

namespace {

std::vector<Point> Centring_Vectors(char lattice) {
  switch (lattice) {
    case 'A':
      return {{0.0f, 0.5f, 0.5f}};
    case 'B':
      return {{0.5f, 0.0f, 0.5f}};
    case 'C':
      return {{0.5f, 0.5f, 0.0f}};
    case 'I':
      return {{0.5f, 0.5f, 0.5f}};
    case 'R':
      return {{2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}};
    case 'F':
      return {{0.5f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    default:
      return {};
  }
}

}  // namespace

double Translation_Count(char lattice, const std::array<int, 3>& counts) {
  return static_cast<double>(counts[0]) * counts[1] * counts[2] *
         static_cast<double>(Centring_Vectors(lattice).size() + 1);
}

std::vector<Point> Translation_List(char lattice, const std::array<int, 3>& counts) {
  const std::vector<Point> centring = Centring_Vectors(lattice);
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

double Generated_Count(int phase, int atom_offset, double translations) {
  double n = 0;
  for (int j = 1; j <= st::Nat(phase); ++j)
    if (Expanded(phase, atom_offset + j)) ++n;
  return n * std::max(st::Nsym(phase), 0) * (st::Cen(phase) == 2 ? 2 : 1) * translations;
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

// The reduced cell is cut into B x B x B bins (B about the cube root of
// half the number of atoms, at most 250, so a bin is at least 0.004 wide).
// The atoms are sorted by bin, stably; every pair of atoms on one site is
// then found by comparing each atom with the atoms before it in its own bin
// and in the neighbouring bins of the sides it lies near (within 0.0012, more
// than the tolerance), all close by in memory.  The pairs join the atoms
// into groups (union-find); atoms alone are kept, and in a group the rule of
// the table order is applied among its members only, since an atom's fate
// depends on the atoms within the tolerance and, through them, on the rest
// of its group alone.
struct Bin_Grid {
  int b = 1;
  float near = 0.0f;  // the 0.0012 margin in bin widths
  explicit Bin_Grid(std::size_t n) {
    b = std::clamp(static_cast<int>(std::cbrt(static_cast<double>(n) / 2.0)), 1, 250);
    near = 0.0012f * static_cast<float>(b);
  }
  int Bin(float x) const { return std::clamp(static_cast<int>(x * static_cast<float>(b)), 0, b - 1); }
  std::uint32_t Key(int i, int j, int l) const { return static_cast<std::uint32_t>((i * b + j) * b + l); }
};

int Find(std::vector<int>& parent, int i) {
  while (parent[static_cast<std::size_t>(i)] != i) {
    const int up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    parent[static_cast<std::size_t>(i)] = up;
    i = up;
  }
  return i;
}

// An atom in bin order: its table index and its position.
struct Binned {
  std::uint32_t index;
  Point x;
  int Index() const { return static_cast<int>(index); }
};

// The atoms sorted by bin, equal bins in table order (a counting sort), and
// the first sorted place of every bin (start, bins + 1 entries).
std::vector<Binned> Sorted_By_Bin(const std::vector<Generated_Atom>& atoms, const Bin_Grid& grid, std::uint32_t bins,
                                  std::vector<int>& start) {
  const std::size_t n = atoms.size();
  std::vector<std::uint32_t> key(n);
  start.assign(static_cast<std::size_t>(bins) + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& x = atoms[i].x;
    key[i] = grid.Key(grid.Bin(x[0]), grid.Bin(x[1]), grid.Bin(x[2]));
    ++start[key[i] + 1];
  }
  for (std::uint32_t k = 0; k < bins; ++k) start[k + 1] += start[k];
  std::vector<int> fill(start.begin(), start.end() - 1);
  std::vector<Binned> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[static_cast<std::size_t>(fill[key[i]]++)] = {static_cast<std::uint32_t>(i), atoms[i].x};
  return v;
}

}  // namespace

std::vector<char> Kept_Atoms(const std::vector<Generated_Atom>& atoms) {
  const std::size_t n = atoms.size();
  std::vector<char> kept(n, 0);
  if (n == 0) return kept;
  const Bin_Grid grid(n);
  const int b = grid.b;
  const std::uint32_t bins =
      static_cast<std::uint32_t>(b) * static_cast<std::uint32_t>(b) * static_cast<std::uint32_t>(b);
  std::vector<int> start;
  const std::vector<Binned> sorted = Sorted_By_Bin(atoms, grid, bins, start);

  std::vector<int> parent(n);
  for (std::size_t q = 0; q < n; ++q) parent[q] = static_cast<int>(q);
  for (std::size_t q = 0; q < n; ++q) {
    const Point& x = sorted[q].x;
    int cand[3][2], count[3];
    for (int c = 0; c < 3; ++c) {
      if (b < 3) {  // every bin of the axis
        cand[c][0] = 0, cand[c][1] = 1, count[c] = b;
        continue;
      }
      const int home = grid.Bin(x[c]);
      const float f = x[c] * static_cast<float>(b) - static_cast<float>(home);
      cand[c][0] = home;
      count[c] = 1;
      if (f < grid.near)
        cand[c][count[c]++] = (home + b - 1) % b;
      else if (f > 1.0f - grid.near)
        cand[c][count[c]++] = (home + 1) % b;
    }
    for (int i = 0; i < count[0]; ++i)
      for (int j = 0; j < count[1]; ++j)
        for (int l = 0; l < count[2]; ++l) {
          const std::uint32_t k = grid.Key(cand[0][i], cand[1][j], cand[2][l]);
          const int end = std::min(start[k + 1], static_cast<int>(q));
          for (int p = start[k]; p < end; ++p)
            if (Same_Site(sorted[static_cast<std::size_t>(p)].x, x)) {
              const int r1 = Find(parent, p), r2 = Find(parent, static_cast<int>(q));
              if (r1 != r2) parent[static_cast<std::size_t>(std::max(r1, r2))] = std::min(r1, r2);
            }
        }
  }
  // Atoms alone are kept; the members of each group, in table order, follow
  // the pairwise rule among themselves.  A group is chained from its root
  // (its first sorted place) through next.
  std::vector<int> next(n, -1), last(n, -1);
  for (std::size_t q = 0; q < n; ++q) {
    const auto r = static_cast<std::size_t>(Find(parent, static_cast<int>(q)));
    if (r != q) next[static_cast<std::size_t>(last[r] < 0 ? static_cast<int>(r) : last[r])] = static_cast<int>(q);
    last[r] = static_cast<int>(q);
  }
  std::vector<int> group, group_kept;
  for (std::size_t r = 0; r < n; ++r) {
    if (parent[r] != static_cast<int>(r)) continue;
    if (next[r] < 0) {
      kept[static_cast<std::size_t>(sorted[r].Index())] = 1;
      continue;
    }
    group.clear();
    for (int q = static_cast<int>(r); q >= 0; q = next[static_cast<std::size_t>(q)]) group.push_back(q);
    std::sort(group.begin(), group.end(), [&](int u, int v) {
      return sorted[static_cast<std::size_t>(u)].Index() < sorted[static_cast<std::size_t>(v)].Index();
    });
    group_kept.clear();
    for (int q : group) {
      const Point& x = sorted[static_cast<std::size_t>(q)].x;
      bool near = false;
      for (int k : group_kept)
        if (Same_Site(sorted[static_cast<std::size_t>(k)].x, x)) {
          near = true;
          break;
        }
      if (!near) {
        kept[static_cast<std::size_t>(sorted[static_cast<std::size_t>(q)].Index())] = 1;
        group_kept.push_back(q);
      }
    }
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
  // Per label its counter; per source atom its label without blanks.
  std::map<std::string, int> counters;
  std::map<int, std::pair<std::string, int*>> sources;
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    auto s = sources.find(atoms[n].source);
    if (s == sources.end()) {
      const std::string label = Trimmed(st::Atom_Label(atoms[n].source));
      s = sources.emplace(atoms[n].source, std::pair{Trimmed(quarzel::strings::Remove_Blanks(label)), &counters[label]})
              .first;
    }
    // The counter is written whole: past 99999 a five-column field would
    // give every further image the same label.
    labels[n] = s->second.first + "_" + std::to_string(++*s->second.second);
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

namespace st = engine::state;
// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_cif_p1 {
namespace {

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
  Put(u, {"_citation_journal_abbrev ?",
          "_citation_journal_volume ?",
          "_citation_page_first     ?",
          "_citation_page_last      ?",
          "_citation_article_id     ?",
          "_citation_year           ?",
          "loop_",
          "_citation_author_name",
          "?",
          "",
          "_atomic_positions_source_database_code_ICSD  ?",
          "_atomic_positions_source_other    .  ",
          "",
          "_Neel_temperature  ?",
          "_magn_diffrn_temperature  ?",
          "_exptl_crystal_magnetic_properties_details",
          ";",
          ";",
          " ",
          "_magnetic_space_group_standard_setting  'no'"});
  // The table's symbol of the parent's setting, as the other CIF files
  // write it: an old-style "F d 3 m" names no group for a reader.
  std::string parent = cif::Space_Group_Name(st::Phase_Space_Group(phase));
  if (parent.empty()) parent = Trim(st::Space_Group_Symbol(phase));
  Put(u, "_parent_space_group.name_H-M  \"" + parent + "\"");
  Put(u, {"", "_space_group.magn_number_BNS  ?", "_space_group.magn_name_BNS    ?", "_space_group.magn_number_OG   ?",
          "_space_group.magn_name_OG     ?", "", ""});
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
}  // namespace magnetic_cif_p1

void Write_P1_Mcif(int phase, int atom_offset, std::optional<std::array<int, 3>> cell_multiplication) {
  using namespace p1_mcif;
  const magnetic_cif_p1::Supercell cell = Supercell_Of(phase, cell_multiplication);
  const char lattice = viewer_detail::Lattice_Letter(phase);
  const double count = Generated_Count(phase, atom_offset, Translation_Count(lattice, cell.counts));
  if (count > static_cast<double>(MAX_GENERATED)) {
    viewer_detail::Warn(" => WARNING! No P1 magnetic CIF for phase " + std::to_string(phase) + ": " +
                        std::string(plat::stripped(plat::fio::format("(e10.3)", {count}))) +
                        " atoms to generate (at most " + std::to_string(MAX_GENERATED) + ")");
    return;
  }
  const std::vector<magnetic_cif_p1::Point> translations = Translation_List(lattice, cell.counts);
  std::vector<magnetic_cif_p1::Generated_Atom> atoms;
  atoms.reserve(static_cast<std::size_t>(count));
  Expand_Atoms(phase, atom_offset, translations, atoms);
  Reduce_Positions(atoms, cell.divisors);
  const std::vector<char> kept = Kept_Atoms(atoms);
  const std::vector<std::string> labels = Site_Labels(atoms, kept);

  const std::string name =
      magnetic_cif_p1::Trim(quarzel::strings::Remove_Blanks(st::Phase_File_Code(phase) + ".mcif"));
  int u = 0;
  quarzel::strings::Free_Logical_Unit(u);
  if (u < 1 ||
      plat::io::open(u, {.file = name, .status = plat::io::Status::Replace, .action = plat::io::Action::Write}) != 0) {
    st::Stop_Warning(" => Error opening file: " + name, 1);
    return;
  }
  magnetic_cif_p1::Header(u, phase);
  magnetic_cif_p1::Cell_Lines(u, phase, cell.divisors);
  magnetic_cif_p1::Vector_Lines(u, phase, cell);
  magnetic_cif_p1::Put(u, {"", "loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1   x,y,z,+1",
          ""});
  magnetic_cif_p1::Put(u, {"loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
          "_atom_site_fract_z", "_atom_site_occupancy"});
  std::map<int, std::string> types;
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    const auto& g = atoms[n];
    auto t = types.find(g.source);
    if (t == types.end()) t = types.emplace(g.source, Type_Symbol(st::Typ(g.source))).first;
    magnetic_cif_p1::Put(u, magnetic_cif_p1::Label_Field(labels[n]) +
               plat::fio::format("(a6,3f14.5,f8.4)", {"  " + t->second, g.x[0], g.x[1], g.x[2], 1.0f}));
  }
  magnetic_cif_p1::Put(u, {"", "loop_", "_atom_site_moment.label", "_atom_site_moment.crystalaxis_x", "_atom_site_moment.crystalaxis_y",
          "_atom_site_moment.crystalaxis_z"});
  for (std::size_t n = 0; n < atoms.size(); ++n) {
    if (!kept[n]) continue;
    const auto& g = atoms[n];
    magnetic_cif_p1::Put(u, magnetic_cif_p1::Label_Field(labels[n]) + plat::fio::format("(3f14.5)", {g.m[0], g.m[1], g.m[2]}));
  }
  magnetic_cif_p1::Put(u, "");
  plat::io::close(u);
}

}  // namespace engine::exports
