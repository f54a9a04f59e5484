// The listings of the magnetic structure factors: the crystallographic
// components of the Fourier coefficients of the moments (run listing, and
// the phase's moment table), the magnetic structure-factor file ".mstf" and
// the phase reflection file with the merged reflections and RF2.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/integrated_data.h"
#include "engine/profile/point_lists.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/magnetic_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/magnetic_common.h"
#include "engine/strfac/magnetic_strfac.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/strings_text.h"

namespace engine::strfac {

namespace st = engine::state;
namespace fio = plat::fio;

namespace {

constexpr int LISTING_UNIT = 7;
constexpr int PHASE_HKL_UNIT = 16;
constexpr float DEGREE = 0.017453292f;

void Put(int unit, const std::string& line) { plat::io::write_record(unit, line); }

using V3 = plat::FVec<float, 3>;

// L_i (O v)_i in the pattern's cell.
V3 Along_Axes(const magnetic_detail::Cell_Frame& f, const V3& v) {
  V3 r{};
  for (int i = 1; i <= 3; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= 3; ++j) s += f.O(i, j) * v(j);
    r(i) = f.L(i) * s;
  }
  return r;
}

// Cartesian vector of modulus m with phi and theta in degrees, theta counted from the z axis: m =
// 2, phi = 90, theta = 90 gives (0, 2, 0) within rounding.
V3 Spherical(float m, float phi, float theta) {
  const float p = phi * DEGREE, t = theta * DEGREE;
  return V3{{m * std::cos(p) * std::sin(t), m * std::sin(p) * std::sin(t), m * std::cos(t)}};
}

// The standard deviation of the parameter with this code. The code's sign is dropped and its
// absolute value is the index into SVALX; a fixed parameter (code 0), an unallocated array or an
// index outside its bounds all give 0, which adds nothing to the propagated sigma.
float Sigma_Of(int code) {
  if (code == 0 || !st::SVALX.allocated()) return 0.0f;
  const int n = std::abs(code);
  if (n < st::SVALX.lbound(1) || n > st::SVALX.ubound(1)) return 0.0f;
  return st::SVALX(n);
}

}  // namespace

// ---- Moment components ---------------------------------------------------------------------

void Write_Moment_Fourier_Components(int ip, int iph, int iat0) {
  const int nat = st::Nat(iph);
  Put(LISTING_UNIT, "");
  Put(LISTING_UNIT, " => Crystallographic components of Fourier Coefficients of Magnetic Moments");
  Put(LISTING_UNIT, "");
  Put(LISTING_UNIT,
      "    Atom        Rx        Ry        Rz        Ix        Iy        Iz    Phase(mod 2pi)");
  Put(LISTING_UNIT, "");
  const magnetic_detail::Cell_Frame L = magnetic_detail::Pattern_Frame(iph, ip);
  const auto& cell = st::Phase_Cell_Record(iph);
  // The sigmas in the phase's own cell.
  magnetic_detail::Cell_Frame Lp;
  Lp.L = cell.Edges;
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) Lp.O(i, k) = st::Phase_Orth_Cr(i, k, iph);
  const int jbt = st::Jbt(iph);
  int n = 0;
  for (int j = 1; j <= nat; ++j) {
    const int a = iat0 + j;
    const float rm = st::xl(6, a), rphi = st::xl(7, a), rth = st::xl(8, a);
    // Slots 6 to 8 hold modulus, phi and theta of the real part and slots 9 to 11 those of the
    // imaginary part; both are turned into components in the pattern's cell. Slot 12 is printed as
    // it stands.
    const V3 R = Along_Axes(L, Spherical(rm, rphi, rth));
    const V3 I = Along_Axes(L, Spherical(st::xl(9, a), st::xl(10, a), st::xl(11, a)));
    const std::string label = plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH);
    Put(LISTING_UNIT, fio::format("(5X,A6,7F10.4)", {label, R(1), R(2), R(3), I(1), I(2), I(3),
                                                      st::xl(12, a)}));
    const int nt = st::N_t(a);
    // Every atom is listed above, but only these go on to the moment table: N_t 1 for any Jbt, N_t
    // 3 only when Jbt is -1 or -10.
    if (!(nt == 1 || (nt == 3 && (jbt == -1 || jbt == -10)))) continue;
    ++n;
    // n goes on counting after the table is full, so that the warning below can give the total;
    // the check must stay ahead of the writes that use n as an index.
    if (n > st::MOMENT_TABLE_ENTRIES) continue;
    // Standard deviations from those of Rm, phi and theta.
    const float s_m = Sigma_Of(st::Xl_Code(6, a)), s_p = Sigma_Of(st::Xl_Code(7, a)),
                s_t = Sigma_Of(st::Xl_Code(8, a));
    const float p = rphi * DEGREE, t = rth * DEGREE;
    // The vector is proportional to its modulus, so the change per unit modulus is the same
    // direction with modulus 1.
    const V3 d_m = Along_Axes(Lp, Spherical(1.0f, rphi, rth));
    // The change per degree of phi. The factor DEGREE is needed because the angles and their
    // sigmas are in degrees while the sine and cosine are differentiated in radians; the z
    // component does not depend on phi.
    const V3 d_p = Along_Axes(
        Lp, V3{{-DEGREE * rm * std::sin(p) * std::sin(t), DEGREE * rm * std::cos(p) * std::sin(t), 0.0f}});
    const V3 d_t = Along_Axes(Lp,
                              V3{{DEGREE * rm * std::cos(p) * std::cos(t),
                                  DEGREE * rm * std::sin(p) * std::cos(t), -DEGREE * rm * std::sin(t)}});
    for (int i = 1; i <= 3; ++i) {
      st::Phase_Moment_Table(i, n, iph) = R(i);
      // The three contributions are added in quadrature, without correlations between modulus and
      // angles: 0.03, 0.04 and 0 give a sigma of 0.05.
      const float a1 = d_m(i) * s_m, a2 = d_p(i) * s_p, a3 = d_t(i) * s_t;
      st::Phase_Moment_Sigma(i, n, iph) = std::sqrt(a1 * a1 + a2 * a2 + a3 * a3);
    }
  }
  if (n > st::MOMENT_TABLE_ENTRIES)
    Put(LISTING_UNIT, " => WARNING: " + std::to_string(n) + " magnetic atoms in phase " +
                          std::to_string(iph) + "; the moment table keeps the first " +
                          std::to_string(st::MOMENT_TABLE_ENTRIES));
}

// ---- Magnetic structure-factor file and phase reflection file ---------------------------------

namespace {

struct Reflection_Id {
  plat::FVec<int, 3> h{};
  int phase = 0;
};

Reflection_Id Decode(int ip, int r) {
  Reflection_Id id;
  const int packed = st::IREFS(r, ip);
  id.h = engine::data::Unpack_Intensity_Indices(packed);
  id.phase = engine::profile::Phase_Of_Reflection(packed);
  return id;
}

// h + k_n of phase iph (n 0: h itself).
V3 Scattering_Vector(int iph, const Reflection_Id& id, int n) {
  V3 H{{static_cast<float>(id.h(1)), static_cast<float>(id.h(2)), static_cast<float>(id.h(3))}};
  // Any n outside 1 to MAX_KVECTORS leaves h unchanged, which also keeps Kvec from being indexed
  // out of range.
  if (n >= 1 && n <= st::MAX_KVECTORS)
    for (int i = 1; i <= 3; ++i) H(i) += st::Kvec(i, n, iph);
  return H;
}

void Write_Mstf(int nrefl, int iph) {
  // The job code as it stands (blanks inside it kept), then "_ph" and the
  // phase number without blanks.
  const std::string name =
      std::string(plat::trimmed(st::Job_Code)) + "_ph" + std::to_string(iph) + ".mstf";
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  // Starting from an error status sends the case of no free unit down the same path as a failed
  // open, where unit 0 is reported instead of the invalid number.
  int status = plat::io::IOSTAT_BAD_UNIT;
  if (unit >= 1)
    status = plat::io::open(unit, {.file = name,
                                   .status = plat::io::Status::Replace,
                                   .action = plat::io::Action::Write});
  if (status != 0) {
    plat::assign(st::Open_File_Name, name);
    st::Open_Error_Message(unit < 1 ? 0 : unit);
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  Put(unit, "   Magnetic structure factor and Magnetic Interaction vector from Dalverin  ");
  Put(unit, "   They are calculated per a volume corresponding to the conventional crystallographic cell");
  Put(unit, "");
  Put(unit, std::string(50, ' ') +
                "Real-Magnetic Structure Factor      Imag-Magnetic Structure Factor       "
                "Real-Magnetic Interaction Vector    Imag-Magnetic Interaction Vector");
  Put(unit,
      "   h   k   l   n      Qx       Qy       Qz        MRx         MRy         MRz         MIx  "
      "       MIy         MIz           MpRx        MpRy        MpRz        MpIx        MpIy"
      "        MpIz        d-spacing");
  const auto& cell = st::Phase_Cell_Record(iph);
  const int nvk = st::Nvk(iph);
  for (int r = 1; r <= nrefl; ++r) {
    const Reflection_Id id = Decode(1, r);
    if (id.phase != iph) continue;
    // IHKL is read only for a phase with propagation vectors; otherwise n is 0 and H equals h.
    const int n = nvk != 0 ? st::IHKL(r, 1) : 0;
    const V3 H = Scattering_Vector(iph, id, n);
    const float d = st::REFS(r, 4, 1);
    float e[3], g[3];
    // Scaling by the d-spacing makes e the unit vector along H, provided d belongs to this same H;
    // g is that vector after GR has been applied.
    for (int i = 1; i <= 3; ++i) e[i - 1] = d * H(i);
    for (int i = 1; i <= 3; ++i)
      g[i - 1] = cell.GR(i, 1) * e[0] + cell.GR(i, 2) * e[1] + cell.GR(i, 3) * e[2];
    std::complex<float> F[3], m[3], P = 0.0f;
    for (int i = 1; i <= 3; ++i) {
      F[i - 1] = Mhv_Pattern_One(i, r);
      // Dividing by the cell edge changes components along unit vectors into components along the
      // axes themselves, which can be contracted directly with e to give P, the projection on the
      // scattering vector.
      m[i - 1] = F[i - 1] / cell.Edges(i);
      P += e[i - 1] * m[i - 1];
    }
    std::complex<float> Mp[3];
    // Subtracting g P removes the part of the structure factor along the scattering vector, and
    // multiplying by the edge returns to components along unit vectors, the same convention as F
    // in the columns before.
    for (int i = 1; i <= 3; ++i) Mp[i - 1] = cell.Edges(i) * (m[i - 1] - g[i - 1] * P);
    Put(unit, fio::format("(4I4,2X,3F9.4,6F12.5,2X,6F12.5,2X,F12.5)",
                          {id.h(1), id.h(2), id.h(3), n, H(1), H(2), H(3), F[0].real(),
                           F[1].real(), F[2].real(), F[0].imag(), F[1].imag(), F[2].imag(),
                           Mp[0].real(), Mp[1].real(), Mp[2].real(), Mp[0].imag(), Mp[1].imag(),
                           Mp[2].imag(), d}));
  }
  plat::io::close(unit);
}

// What the columns of a merged line hold, at the end of the column heads.
constexpr std::string_view MERGED_NOTE =
    "   (Mult: all the reflections merged on the line; F2: of one of them)";

// The position x (peak position plus Zero) lies outside the range of RF2.
bool Excluded(int ip, float x) {
  // The limits themselves count as outside, and both ends of an excluded region belong to it. With
  // Thmin 10 and Thmax 100, x = 10 is excluded and x = 10.01 is not, unless a region covers it.
  if (x >= st::Thmax(ip) || x <= st::Thmin(ip)) return true;
  for (int e = 1; e <= std::min(st::Nex(ip), st::MAX_EXCLUDED); ++e)
    if (st::Excl_Low(e, ip) <= x && x <= st::Excl_High(e, ip)) return true;
  return false;
}

}  // namespace

void Write_Mag_Strfac_File(int ip, int nrefl, int iph) {
  // Limits the loops below to the reflections REFS can hold; an unallocated array gives 0, and
  // then the listing has heads but no reflection lines.
  nrefl = std::clamp(nrefl, 0, st::REFS.allocated() ? static_cast<int>(st::REFS.extent(1)) : 0);
  if (st::Save_Mag_Strf(iph) && ip == 1) Write_Mstf(nrefl, iph);

  st::Open_Job_File(10, ip, iph);
  if (st::Open_Error_Flag) {
    st::Stop_Warning(st::Open_Error_Text, 1);
    return;
  }
  const int u = PHASE_HKL_UNIT;
  Put(u, fio::format("(A,I3,1X,A)", {"! Phase No.: ", iph,
                                     plat::fixed(st::Phase_Name(iph), 30)}));
  // The kept reflections and their position groups.
  std::vector<int> L;
  // Each pair holds the first and last place in L of one group, both inclusive. Groups are
  // contiguous because a new one starts at the place just appended.
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  float p0 = 0.0f;
  for (int r = 1; r <= nrefl; ++r) {
    // The negated comparison drops weak reflections and also a NaN, which would fail a plain test
    // for being below the limit and slip through. It also keeps F + Fn in the merging below above
    // zero.
    if (Decode(ip, r).phase != iph || !(st::FF(r, ip) >= 0.001f)) continue;
    L.push_back(r);
    const std::size_t place = L.size() - 1;
    // Positions are compared with the first of the group, not with the previous reflection, so a
    // group cannot drift: 10.0000, 10.0008 and 10.0016 put the third in a new group, as it lies
    // 0.0016 from the first.
    if (groups.empty() || std::abs(st::REFS(r, 2, ip) - p0) > 0.001f) {
      groups.emplace_back(place, place);
      p0 = st::REFS(r, 2, ip);
    } else {
      groups.back().second = place;
    }
  }
  // Sorts each group by falling FF, which brings nearly equal values next to each other; the
  // merging below compares neighbours only and would miss equal values that stood apart.
  for (const auto& [first, last] : groups)
    for (std::size_t i = first; i < last; ++i)
      for (std::size_t j = i + 1; j <= last; ++j)
        if (st::FF(L[i], ip) < st::FF(L[j], ip)) std::swap(L[i], L[j]);

  // R is the last reflection merged on the line, which supplies the printed indices, position and
  // d-spacing; A is the mean calculated F2, C the mean observed F2 and M the multiplicity.
  struct Line {
    int R;
    float A, C;
    int M;
  };
  std::vector<Line> lines;
  const float zero = st::Pattern_Param(1, ip);
  int c = 1;
  float Sc = 0.0f, So = 0.0f, U = 0.0f, V = 0.0f;
  const std::size_t N = L.size();
  for (std::size_t i = 0; i < N; ++i) {
    const int cur = L[i];
    const float F = st::FF(cur, ip);
    if (i + 1 < N) {
      const int next = L[i + 1];
      const float Fn = st::FF(next, ip);
      // Neighbours merge when their positions agree and their F2 differ by less than 0.1 percent
      // of their mean: 1000 and 1000.5 differ by 0.05 percent and merge, 1000 and 1002 differ by
      // 0.2 percent and stay on separate lines.
      if (st::REFS(next, 2, ip) - st::REFS(cur, 2, ip) < 0.001f &&
          200.0f * std::abs(F - Fn) / (F + Fn) < 0.1f) {
        ++c;
        Sc += F;
        So += st::BSFA(cur, ip);
        continue;
      }
    }
    // The last reflection of a run, or a single one, did not take the continue above, so it is
    // added here; Sc and So then hold sums over exactly c reflections.
    Sc += F;
    So += st::BSFA(cur, ip);
    // A line stands for c reflections of one position and one F2: its Mult
    // counts them all and its F2 are those of one of them (the mean), so
    // that Mult x F2 is the intensity of the line.
    lines.push_back({cur, Sc / static_cast<float>(c), So / static_cast<float>(c), c * st::MLT(cur, ip)});
    // RF2 takes the sums and not the means, so a line of three merged reflections weighs three
    // times. Zero is added because the limits refer to the shifted position.
    if (!Excluded(ip, st::REFS(cur, 2, ip) + zero)) {
      U += std::abs(Sc - So);
      V += So;
    }
    // The counters must start afresh for each line, including after one that is excluded from RF2.
    c = 1;
    Sc = 0.0f;
    So = 0.0f;
  }
  // Avoids a division by zero when no line counts towards RF2; U is then 0 as well and RF2 is
  // printed as 0.
  if (V < 1.0e-20f) V = 1.0f;
  const float rf2 = 100.0f * U / V;
  // The count is that of the merged lines and not of the reflections, so this record can only be
  // written once the merging is done.
  Put(u, fio::format("(2I8,F8.2,A,F6.2)",
                     {static_cast<int>(lines.size()), st::Numor(ip), st::Tsample(ip),
                      " RF2 = Sum{|F2obs-F2cal|}/Sum{F2obs} = ", rf2}));
  const int nvk = st::Nvk(iph);
  if (nvk != 0) {
    Put(u, fio::format("(A,I3)", {" Number of propagation vectors:", nvk}));
    Put(u, "          Kx        Ky        Kz ");
    for (int n = 1; n <= std::min(nvk, st::MAX_KVECTORS); ++n)
      Put(u, fio::format("(I3,2X,3F10.5)",
                         {n, st::Kvec(1, n, iph), st::Kvec(2, n, iph), st::Kvec(3, n, iph)}));
    Put(u, "   h   k   l   n  Mult      F2(obs)       F2(calc)      Qx     Qy      Qz     d-spacing" +
               std::string(MERGED_NOTE));
  } else {
    Put(u, "   h   k   l  Mult       F2(obs)      F2(calc)     d-spacing" + std::string(MERGED_NOTE));
  }
  for (const Line& g : lines) {
    const Reflection_Id id = Decode(ip, g.R);
    // An excluded line is still listed and only marked. The 17 blanks match the length of the
    // mark, so the records keep one width.
    const std::string T = Excluded(ip, st::REFS(g.R, 2, ip) + zero) ? "Excluded from RF2"
                                                                     : std::string(17, ' ');
    if (nvk == 0) {
      Put(u, fio::format("(3I4,I5,2F14.3,F12.5,3X,A)",
                         {id.h(1), id.h(2), id.h(3), g.M, g.C, g.A, st::REFS(g.R, 4, ip), T}));
    } else {
      // With propagation vectors the line also names the vector n and gives the components of h +
      // k_n, since h alone does not identify a satellite.
      const int n = st::IHKL(g.R, ip);
      const V3 H = Scattering_Vector(iph, id, n);
      Put(u, fio::format("(4I4,I5,2F14.3,2X,3F8.4,F12.5,3X,A)",
                         {id.h(1), id.h(2), id.h(3), n, g.M, g.C, g.A, H(1), H(2), H(3),
                          st::REFS(g.R, 4, ip), T}));
    }
  }
  plat::io::close(u);
}

}  // namespace engine::strfac
