/*
 * Writes the current structure of a phase as viewer text, in two forms. Write_Annealing_Viewer
 * puts a whole description on one fixed unit: cell, space group, atoms, then the connection lines
 * taken from the atoms' own text. Write_Annealing_Magnetic writes one frame of atom images with
 * their moment vectors to a given unit, and puts the symmetry header only before the first frame
 * of a phase. It remembers this in frame_counts, so Reset_Annealing_Frames must be called before
 * frames go to a new file.
 */
#include "engine/search/annealing_viewer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>
#include <string>

#include "engine/export/viewer_detail.h"
#include "engine/output/frame_tools.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace engine::search {

namespace {

namespace st = engine::state;
namespace fio = plat::fio;

// The unit must already be connected to its file, as Write_Annealing_Viewer neither opens nor
// closes it.
constexpr int DVS_UNIT = 30;
constexpr std::size_t TEXT_LENGTH = 80;

// The length does not change, so a position found in the upper-case copy is also valid in the
// original text. The cast to unsigned char is needed because toupper is undefined for negative
// char values.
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
  int entry = 0;
  const int at = engine::exports::viewer_detail::Find_Colour(upart, entry);
  // The position counts from 1, with 0 for no colour found. A position of 7 keeps the first six
  // characters, and whatever followed the colour name is dropped.
  if (at == 0) return part;
  return part.substr(0, static_cast<std::size_t>(at - 1)) +
         engine::exports::viewer_detail::Colour_Values(entry);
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
  // Leaves before the first put, so a phase without atoms writes nothing at all.
  if (nat == 0) return;
  int iat0 = 0;
  for (int p = 1; p < iph; ++p) iat0 += std::max(st::Nat(p), 0);
  auto put = [](std::string_view s) { fio::write(DVS_UNIT, "(a)", {s}); };
  put("!Title: Current Structure output by Simulated Annealing");
  put(spaceg);
  put(cell);
  put("box -0.29 1.29  -0.31 1.31 -0.25 1.25");
  // Limited to the rows the table really has; a table that is not allocated gives no modes.
  const int nmodes = std::min(st::N_vector_modes(iph),
                              st::Vector_Modes.allocated() ? static_cast<int>(st::Vector_Modes.extent(1)) : 0);
  const bool modes_here = st::Vector_Modes.allocated() && iph <= st::Vector_Modes.extent(2);
  for (int a = iat0 + 1; a <= iat0 + nat; ++a) {
    std::string rec = "Atom " + plat::fixed(st::Atom_Label(a), 6) + " " + plat::fixed(st::Typ(a), 4);
    for (int k = 1; k <= 3; ++k) {
      // The written coordinate is the stored one plus the modes that name this atom; xl itself
      // stays as it is. A mode with Nm = 2 takes its amplitude from slot 99, and Coeff 0.5, V(k)
      // 0.2 and amplitude 0.1 add 0.01.
      float v = st::xl(k, a);
      for (int m = 1; modes_here && m <= nmodes; ++m) {
        const auto& row = st::Vector_Modes(m, iph);
        if (!plat::text_eq(row.Atm, st::Atom_Label(a))) continue;
        const int slot = 97 + row.Nm;
        if (slot >= 1 && slot <= st::PHASE_PARAM_SLOTS) v += row.Coeff * row.V(k) * st::Phase_Param(iph, slot, 1);
      }
      std::string num(40, ' ');
      quarzel::strings::Value_Esd_To_String(v, 0.0f, num);
      // The record is brought to 16, 28 and 40 characters in turn, so x, y and z start in columns
      // 17, 29 and 41.
      rec = plat::fixed(rec, 4 + 12 * static_cast<std::size_t>(k)) + std::string(plat::trimmed(num));
    }
    const std::string comment = comment_part(atom_text(a));
    put(std::string(plat::trimmed(rec)) + "  " + std::string(plat::trimmed(comment)));
  }
  // A second pass, so that the connection lines come after all the atom lines.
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

namespace {

using Vec3 = engine::output::Vec3;
using Mat3 = engine::output::Mat3;

constexpr float SAME_IMAGE = 3.0e-4f;
constexpr float CELL_TOP = 0.99999f;

// Header state of the frames file: per phase whether MULT and SYMM are
// written and the operator count written there.
std::array<int, st::MAX_PHASES + 1> frame_counts{};

// x brought into [0, CELL_TOP) by subtracting its floor; the whole number
// subtracted is returned (0 for a value that is not finite, kept as it is).
float into_cell(float& x) {
  if (!std::isfinite(x)) return 0.0f;
  float f = std::floor(x);
  x -= f;
  // A value just under 1 is taken as 0 of the next cell, so rounding does not split one position
  // into two. Thus -0.25 becomes 0.75 and returns -1, while 0.999995 becomes 0 and returns 1.
  if (x >= CELL_TOP) {
    x = 0.0f;
    f += 1.0f;
  }
  return f;
}

Vec3 into_cell(Vec3& v) {
  Vec3 t;
  for (int i = 1; i <= 3; ++i) t(i) = into_cell(v(i));
  return t;
}

float dot(const Vec3& a, const Vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }

// A vector number outside the table gives the zero vector, so its phase terms vanish.
Vec3 k_vector(int iph, int v) {
  const int nk = st::Kvec.allocated() ? static_cast<int>(st::Kvec.extent(2)) : 0;
  if (v < 1 || v > nk) return Vec3{};
  return Vec3{{st::Kvec(1, v, iph), st::Kvec(2, v, iph), st::Kvec(3, v, iph)}};
}

// The moment matrix of code c (signed number of a tabulated matrix, 0 none).
Mat3 moment_matrix(int c) {
  Mat3 m{};
  const int k = std::abs(c);
  // A code outside the table leaves the matrix at zero, and the moment is then written as zeros.
  if (k < 1 || k > 36) return m;
  const float sign = c < 0 ? -1.0f : 1.0f;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = sign * static_cast<float>(quarzel::symmetry::Rotation_Table(k, i, j));
  return m;
}

Vec3 times(const Mat3& m, const Vec3& v) {
  Vec3 r;
  for (int i = 1; i <= 3; ++i) r(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
  return r;
}

void sk_line(int unit, const Vec3& r, const Vec3& i, float phase) {
  fio::write(unit, "(a,5x,6f12.5,f9.5)", {"Sk_j ", r(1), r(2), r(3), i(1), i(2), i(3), phase});
}

}  // namespace

void Reset_Annealing_Frames() { frame_counts.fill(0); }

void Write_Annealing_Magnetic(int iph, int iat0, int unit) {
  if (iph < 1 || iph > st::MAX_PHASES) return;
  const auto& group = st::Phase_Space_Group(iph);
  const int n = std::clamp(group.Num_Reduced_Ops, 0, static_cast<int>(group.Ops.size()));
  const int jbt = st::Jbt(iph);
  const bool cone = jbt == 5 || jbt == -5;
  const bool centric = st::Cen(iph) == 2;
  // Entries n + 1 to 2n stand for the first n operators combined with the inversion.
  const int list = centric ? 2 * n : n;
  if (frame_counts[static_cast<std::size_t>(iph)] == 0) {
    // The count is at least 1, so a stored 0 can only mean that the header is still due.
    const int count = (cone || list == 0) ? 1 : list;
    fio::write(unit, "(a,2i3)", {"MULT ", count, n});
    for (int i = 1; i <= n; ++i)
      fio::write(unit, "(a,a)", {"SYMM ", std::string_view(plat::fixed(group.Op_Symbols(i), 50))});
    frame_counts[static_cast<std::size_t>(iph)] = count;
  }
  const int count = frame_counts[static_cast<std::size_t>(iph)];
  fio::write(unit, "(a,i3)", {"   ", count});
  const int nat = std::max(st::Nat(iph), 0);
  const auto& cell = st::Phase_Cell_Record(iph);
  const int nvk = st::Nvk(iph);
  const int irf = st::Irf(iph, 1);
  for (int a = iat0 + 1; a <= iat0 + nat; ++a) {
    if (st::N_t(a) != 1) continue;
    int v = st::Vek(a);
    if (v == 0) v = 1;
    // With nvk = 4, Vek = -1 selects vector 1 + 2 = 3 when Nvk_Was_Negative is 'Y', and vector 2
    // otherwise.
    if (v < 0) v = std::abs(v) + (st::Nvk_Was_Negative(iph) == 'Y' ? nvk / 2 : 1);
    const Vec3 k = k_vector(iph, v);
    const std::string label = plat::fixed(st::Atom_Label(a), 6), typ = plat::fixed(st::Typ(a), 4);
    Vec3 r{{st::xl(1, a), st::xl(2, a), st::xl(3, a)}}, R, I, F;
    float phi0 = st::xl(12, a);
    if (cone) {
      const int first = iat0 + 1;
      const float m = st::xl(6, a), phi = st::xl(9, first), theta = st::xl(10, first);
      const float gamma = cell.Angles(3);
      engine::output::Sph_Moment_Components(m, phi + 180.0f, 90.0f - theta, gamma, R);
      engine::output::Sph_Moment_Components(m, phi - 90.0f, 90.0f, gamma, I);
      if (irf == 0) {
        engine::output::Sph_Moment_Components(1.0f, phi, theta, gamma, F);
        for (int i = 1; i <= 3; ++i) F(i) *= m * std::cos(st::xl(7, a) * 3.14159265f / 180.0f);
      }
    } else {
      R = Vec3{{st::xl(6, a), st::xl(7, a), st::xl(8, a)}};
      I = Vec3{{st::xl(9, a), st::xl(10, a), st::xl(11, a)}};
      // Converted once before the image loop, so the moment matrices act on the converted
      // components.
      if (jbt == -1 || jbt == -10 || jbt == -15) {
        engine::output::Sph_Moment_Cart_Components(R(1), R(2), R(3), cell.Orth_Cr_cel, cell.Edges, R);
        engine::output::Sph_Moment_Cart_Components(I(1), I(2), I(3), cell.Orth_Cr_cel, cell.Edges, I);
      }
      const Vec3 t0 = into_cell(r);
      // Moving the atom by whole cells must be paid for in the phase: x = 1.25 with k = (0.5, 0,
      // 0) becomes 0.25 and adds 0.5.
      phi0 += dot(k, t0);
    }
    const int mag = st::Mag(a);
    std::vector<Vec3> written;
    // At least one pass, so a group without operators still writes the atom where it stands.
    const int images = std::max(list, 1);
    for (int i = 1; i <= images; ++i) {
      Vec3 ri = r;
      // With n = 4, image 6 uses operator 2 with its rotation and translation negated.
      int op = i > n ? i - n : i;
      if (!cone && list > 0) {
        const auto& o = group.Ops(op);
        Mat3 rot;
        Vec3 tr = o.Tr;
        for (int p = 1; p <= 3; ++p)
          for (int q = 1; q <= 3; ++q) rot(p, q) = static_cast<float>(o.Rot(p, q));
        if (i > n) {
          for (int p = 1; p <= 3; ++p) {
            tr(p) = -tr(p);
            for (int q = 1; q <= 3; ++q) rot(p, q) = -rot(p, q);
          }
        }
        engine::output::Apply_Real_Symop(rot, r, ri, tr, 1);
      }
      const Vec3 ti = into_cell(ri);
      bool seen = false;
      for (const Vec3& w : written)
        seen = seen || std::abs(w(1) - ri(1)) + std::abs(w(2) - ri(2)) + std::abs(w(3) - ri(3)) < SAME_IMAGE;
      // Images that coincide, as on a special position, are written once, with the moment of the
      // first. In the cone case every image is r itself, so one remains, in agreement with the
      // count of 1 in the header.
      if (seen) continue;
      written.push_back(ri);
      float phase = (nvk != 0 ? dot(k, ti) : 0.0f) + phi0;
      Vec3 Ri = R, Ii = I;
      if (cone) {
        phase = st::xl(8, a) + phase - dot(k, ri);
      } else {
        int code = 1;
        float mphase = 0.0f;
        if (mag != 0) {
          // The tables are indexed by op and not by i, so an inverted image takes the matrix and
          // phase of its parent operator. An index outside them gives code 0 and so a zero moment.
          const bool ok = st::Mag_Rot_Index.allocated() && mag >= 1 && mag <= st::Mag_Rot_Index.extent(2) &&
                          op >= 1 && op <= st::Mag_Rot_Index.extent(3);
          code = ok ? st::Mag_Rot_Index(iph, mag, op) : 0;
          mphase = ok ? st::Mag_Rot_Phase(iph, mag, op) : 0.0f;
        }
        const Mat3 mm = moment_matrix(code);
        Ri = times(mm, R);
        Ii = times(mm, I);
        phase += mphase;
      }
      if (cone) {
        fio::write(unit, "(a,a,1x,3f12.5,5x,a)",
                   {"ATOM ", std::string_view(label), ri(1), ri(2), ri(3), std::string_view(typ)});
        if (irf == 0) sk_line(unit, F, Vec3{}, 0.0f);
        sk_line(unit, Ri, Ii, phase);
      } else if (std::abs(st::Vek(a)) < 2) {
        fio::write(unit, "(a,a,1x,3f12.5,5x,a,/,a,5x,6f12.5,f9.5)",
                   {"ATOM ", std::string_view(label), ri(1), ri(2), ri(3), std::string_view(typ), "Sk_j ",
                    Ri(1), Ri(2), Ri(3), Ii(1), Ii(2), Ii(3), phase});
      } else {
        sk_line(unit, Ri, Ii, phase);
      }
    }
  }
}

}  // namespace engine::search
