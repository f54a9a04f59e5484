// Spin-density map of a phase with form-factor-model atoms.
//
// The structure factor F(h) = sum over atoms and operators of the model's
// form factor times exp(2 pi i (h R . x + h . t)) gives the density
// rho(x) = sum over h of F(h) exp(-2 pi i h . x) / V.  Each listed reflection
// is spread over its equivalents h R with F(h R) = F(h) exp(-2 pi i h . t),
// kept in the upper half of reciprocal space only, folded into the grid and
// transformed by HFFT (direction -1, which divides by N1 N2 N3; the density
// is N1 N2 N3 times the real part of the result).
#include "engine/strfac/spin_density.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/prepare/magnetic_site_count.h"
#include "engine/state/job_files.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "platform/fio.h"
#include "platform/io.h"
#include "platform/ftext.h"
#include "quarzel/atoms/reflections_generate.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/fourier_grid.h"
#include "quarzel/scattering/grid_writers.h"

namespace engine::strfac {

namespace st = engine::state;

// Sized and filled by Spin_Density_FFT and released at the end of Spin_Density, so the map does
// not outlive the call that writes it.
plat::FArray<float, 3> RHO;

namespace rf = quarzel::reflections;
// The helpers of this file, apart from those of the sources compiled with it.
namespace spin_density {
namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float PI = 3.1415927f;
constexpr float RAD_TO_DEG = 57.2957802f;
// Upper limit of the points along one edge, applied last in Spin_Density_Grid_Count.
constexpr int MAX_GRID = 128;
const char* const FFT_LOG = "do_fft_Dalverin.inf";

using V3 = plat::FVec<float, 3>;
using Complex = quarzel::fourier::Complex;

bool is_model_code(const std::string& typ) {
  return typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "OCTU" || typ == "DISP" ||
         typ == "MULT";
}

// The origin reflection has no direction, so it gets a zero vector instead of a normalisation by
// zero length. The exact comparison is sufficient for Spin_Density, which passes converted
// integers.
V3 cartesian_unit(const V3& h, const quarzel::cell::Cell_Type& cell) {
  if (h(1) == 0.0f && h(2) == 0.0f && h(3) == 0.0f) return V3{};
  return rf::Hkl_Cartesian_Unit(h, cell);
}

// The matrices act from the inside out: the frame l, Orth_Cr_cel, the operator, then Cr_Orth_cel.
// The integer rotation refers to the cell axes, hence the conversion on either side of it;
// changing the order gives a different direction in any cell that is not cubic.
V3 local_direction(const plat::FMat<int, 3>& rot, const plat::FMat<float, 3>& l, const V3& e,
                   const quarzel::cell::Cell_Type& cell) {
  auto apply = [](const auto& m, const V3& v) {
    V3 o;
    for (int i = 1; i <= 3; ++i)
      o(i) = static_cast<float>(m(i, 1)) * v(1) + static_cast<float>(m(i, 2)) * v(2) +
             static_cast<float>(m(i, 3)) * v(3);
    return o;
  };
  return apply(cell.Cr_Orth_cel, apply(rot, apply(cell.Orth_Cr_cel, apply(l, e))));
}

// Opens file for writing (status replace) on a free unit; -1 with the open
// failure written when it cannot be opened.
int open_output(const std::string& file) {
  int unit = -1;
  quarzel::strings::Free_Logical_Unit(unit);
  // Preset to a failure so that, when no free unit is found and the open is skipped, the code
  // still takes the error path.
  int status = plat::io::IOSTAT_BAD_UNIT;
  if (unit >= 1)
    status = plat::io::open(unit, {.file = file,
                                   .status = plat::io::Status::Replace,
                                   .action = plat::io::Action::Write});
  if (status == 0) return unit;
  plat::assign(st::Open_File_Name, file);
  st::Open_Error_Message(unit < 1 ? 0 : unit);
  st::Write_Line(plat::trimmed(st::Open_Error_Text));
  return -1;
}

// i mod n into 0 .. n - 1.
int fold(int i, int n) {
  // The remainder in C++ has the sign of i, so negative values are shifted by one before and
  // after. For n = 8, -1 gives 8 + 0 - 1 = 7 and -8 gives 8 - 7 - 1 = 0; a plain n + i % n would
  // give 8 for the latter, outside the range.
  if (i >= 0) return i % n;
  return n + ((i + 1) % n) - 1;
}

// The synthesis of the map from the listed reflections (records 1 to n).
void Spin_Density_FFT(int iph, int n1, int n2, int n3, int n,
                      const plat::FArray<rf::Reflection_SF_Type, 1>& list) {
  const auto& cell = st::Phase_Cell_Record(iph);
  const auto& group = st::Phase_Space_Group(iph);
  // The 1/V of the synthesis is put into the coefficients here, so only the grid factor is left to
  // apply after the transform.
  const float w = 1.0f / cell.Direct_Volume;
  try {
    RHO.reshape({plat::Bounds{1, n1}, plat::Bounds{1, n2}, plat::Bounds{1, n3}}, 0.0f);
  } catch (const std::bad_alloc&) {
    // An unallocated RHO tells Spin_Density that there is no map to write.
    RHO.clear();
    st::Write_Line(" => Error Allocating memory for RHO array");
    return;
  }
  plat::FArray<Complex, 3> c;
  try {
    c.reshape({plat::Bounds{1, n1}, plat::Bounds{1, n2}, plat::Bounds{1, n3}}, Complex{});
  } catch (const std::bad_alloc&) {
    st::Write_Line(" => Error Allocating memory for Re[RHO]");
    return;
  }
  // The log is optional: with -1 the writes to it are skipped and the map is still computed.
  const int log = open_output(FFT_LOG);

  const int dims[3] = {n1, n2, n3};
  for (int r = 1; r <= n; ++r) {
    const auto& ref = list(r);
    for (int k = 1; k <= group.Multiplicity; ++k) {
      const auto& op = group.Ops(k);
      int hr[3];
      // Row vector times matrix: component j runs over the rows of the rotation. The transposed
      // product would give the equivalents of the inverse operator and no longer match the phase
      // shift below.
      for (int j = 1; j <= 3; ++j)
        hr[j - 1] = ref.H(1) * op.Rot(1, j) + ref.H(2) * op.Rot(2, j) + ref.H(3) * op.Rot(3, j);
      // Uses the listed h, not h R. For h = (0, 0, 1) and a translation of 1/2 along c, phi is -pi
      // and the coefficient changes sign.
      const float phi = -TWO_PI * (static_cast<float>(ref.H(1)) * op.Tr(1) +
                                   static_cast<float>(ref.H(2)) * op.Tr(2) +
                                   static_cast<float>(ref.H(3)) * op.Tr(3));
      Complex f = w * Complex(ref.A, ref.B) * Complex(std::cos(phi), std::sin(phi));
      if (log > 0)
        plat::fio::write(log, "(3I4,1X,4F12.4)",
                         {hr[0], hr[1], hr[2], ref.A, ref.B, f.real(), f.imag()});
      // Indices in the lower half are replaced by their Friedel mate, whose coefficient is the
      // complex conjugate because the density is real. The tests go by l, then h, then k: (1, 0,
      // -2) becomes (-1, 0, 2), and (-1, 2, 0) becomes (1, -2, 0).
      if (hr[2] < 0 || (hr[2] == 0 && hr[0] < 0) || (hr[2] == 0 && hr[0] == 0 && hr[1] < 0)) {
        for (int& v : hr) v = -v;
        f = std::conj(f);
      }
      // Assigned, not added: operators that map a reflection onto the same indices must count it
      // once. Index -1 lands in the last slot of its edge, since fold gives n - 1 and the array
      // starts at 1.
      c(fold(hr[0], dims[0]) + 1, fold(hr[1], dims[1]) + 1, fold(hr[2], dims[2]) + 1) = f;
    }
  }

  if (log > 0) {
    std::vector<plat::fio::OutItem> line;
    const std::size_t total = c.size();
    const Complex* v = c.data();
    for (std::size_t i = 0; i < total; ++i) {
      line.emplace_back(v[i].real());
      // Ten real parts go on a line; the second condition writes out the shorter last line.
      if (line.size() == 10 || i + 1 == total) {
        plat::fio::write(log, "(10G11.4)", plat::fio::OutList(line));
        line.clear();
      }
    }
  }

  st::Write_Line(" => Entering HFFT !");
  int status = 0;
  // The transform works in place, so c holds coefficients before this call and grid values after
  // it.
  quarzel::fourier::HFFT(plat::Array3_View<Complex>(c), -1, status);
  st::Write_Line(" => Out of HFFT !");
  const float scale = static_cast<float>(n1) * static_cast<float>(n2) * static_cast<float>(n3);
  for (int k = 1; k <= n3; ++k)
    for (int j = 1; j <= n2; ++j)
      for (int i = 1; i <= n1; ++i) RHO(i, j, k) = scale * c(i, j, k).real();
  if (log > 0) plat::io::close(log);
}

}  // namespace
}  // namespace spin_density

// Sums atoms first + 1 to first + nat over the first nsym operators, x being the squared
// sin(theta)/lambda. result receives the amplitude and the phase in radians; ab, when given,
// receives the signed real and imaginary parts, which the synthesis needs.
void Spin_Density_Structure_Factor(int p, int iph, int nsym, int nat, int first, int cen,
                                   const plat::FVec<float, 3>& h, float x,
                                   plat::FVec<float, 2>& result, plat::FVec<float, 2>* ab) {
  const auto& group = st::Phase_Space_Group(iph);
  const auto& cell = st::Phase_Cell_Record(iph);
  nsym = std::clamp(nsym, 0, group.Multiplicity);
  // Sine sums are formed only for cen = 1. Otherwise they stay 0, as the sines of positions
  // related by inversion cancel, and the factor cen in the final scale stands for the partners.
  const bool sine = cen == 1;
  const spin_density::V3 e = spin_density::cartesian_unit(h, cell);
  double a_sum = 0.0, b_sum = 0.0;

  for (int i = 1; i <= std::max(nat, 0); ++i) {
    const int a = first + i;
    // xa[k] is xl(k + 1, a), which relies on the parameters of one atom being contiguous. Used
    // here are the position (0-2), the isotropic exponent (3), the weight (4) and the anisotropic
    // terms (12-17).
    const float* xa = &st::xl(1, a);
    const float tiso = std::exp(-xa[3] * x);
    const int sp = st::ATOM_SPECIES(1, a, p);
    if (sp > 0) continue;
    const std::string typ = plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH);
    float g_re = 1.0f, g_im = 0.0f;
    bool one = false, model = false;
    // This form factor does not depend on direction, so it is evaluated once per atom and
    // multiplied in after the operator loop. The branch also accepts species 0, whereas the model
    // codes need a negative species.
    if (typ == "MPOL") {
      Magnetic_Form_Factor_Jl_Value(p, -st::ATOM_SPECIES(2, a, p), a, x, g_re, g_im);
      one = true;
    } else if (sp < 0 && spin_density::is_model_code(typ)) {
      model = typ != "OCTU";
    } else {
      continue;
    }
    plat::FMat<float, 3> frame{};
    for (int k = 1; k <= 3; ++k) frame(k, k) = 1.0f;
    if (model) {
      // The index is checked against the model table before use; outside it the frame stays the
      // identity.
      const int idx = st::Spc(a);
      if (idx >= 1 && idx <= st::MAX_MAG_FF_MODELS) frame = st::Mag_FF_Model(idx).Rotation;
    }
    double ca = 0, cb = 0, sa = 0, sb = 0;
    for (int k = 1; k <= nsym; ++k) {
      const auto& op = group.Ops(k);
      spin_density::V3 hr;
      for (int j = 1; j <= 3; ++j)
        hr(j) = h(1) * static_cast<float>(op.Rot(1, j)) + h(2) * static_cast<float>(op.Rot(2, j)) +
                h(3) * static_cast<float>(op.Rot(3, j));
      // The rotated indices go with the position and the original h with the translation, because
      // h . (R x + t) = (h R) . x + h . t.
      const float phi = spin_density::TWO_PI * (hr(1) * xa[0] + hr(2) * xa[1] + hr(3) * xa[2] +
                                  h(1) * op.Tr(1) + h(2) * op.Tr(2) + h(3) * op.Tr(3));
      // Rotated indices make the displacement tensor turn with each operator's copy of the atom.
      // The off-diagonal terms 12, 13 and 23 occur twice in the symmetric form, hence the factor
      // 2.
      const float t = std::exp(-(xa[12] * hr(1) * hr(1) + xa[13] * hr(2) * hr(2) +
                                 xa[14] * hr(3) * hr(3) + 2.0f * xa[15] * hr(1) * hr(2) +
                                 2.0f * xa[16] * hr(1) * hr(3) + 2.0f * xa[17] * hr(2) * hr(3)));
      float fa = one ? 1.0f : 0.0f, fb = 0.0f;
      if (model) {
        fa = 0.0f;
        // The direction seen by the atom changes with the operator, so the model must be evaluated
        // inside this loop.
        Magnetic_Form_Factor(p, a, x, spin_density::local_direction(op.Rot, frame, e, cell), fa, fb);
      }
      const double tc = t * std::cos(phi);
      ca += fa * tc;
      cb += fb * tc;
      if (sine) {
        const double ts = t * std::sin(phi);
        sa += fa * ts;
        sb += fb * ts;
      }
    }
    // Complex product of g + i f with the operator sum, whose real part is ca - sb and imaginary
    // part sa + cb. With f = 0 it reduces to g times those two parts.
    const double g = g_re * tiso * xa[4], f = g_im * tiso * xa[4];
    a_sum += g * (ca - sb) - f * (sa + cb);
    b_sum += f * (ca - sb) + g * (sa + cb);
  }

  const float sites = engine::prepare::Magnetic_Site_Count(iph);
  float am = 0.0f, bm = 0.0f;
  // With no sites the scale would divide by zero; both parts then stay 0, and so do amplitude and
  // phase.
  if (sites != 0.0f) {
    const double s = static_cast<double>(std::max(1, group.Centring_Count) * cen) / sites /
                     MAGNETIC_SCATTERING;
    am = static_cast<float>(a_sum * s);
    bm = static_cast<float>(b_sum * s);
  }
  result(1) = std::sqrt(am * am + bm * bm);
  if (cen == 1) {
    const float q = am * am + bm * bm;
    // A vanishing amplitude has no defined phase, so the sine is set to 0. The clamp stops
    // rounding from pushing the ratio past 1, where asin returns NaN.
    const float s = q < 1.0e-5f ? 0.0f : std::clamp(bm / std::sqrt(q), -1.0f, 1.0f);
    float ph = std::asin(s);
    // asin covers only -pi/2 to pi/2; the sign of am selects the other half and negative angles
    // are moved up by a full turn. For am = bm = -1, asin gives -0.785 and the phase is 3.927; for
    // am = 1, bm = -1 it is 5.498.
    if (am < 0.0f) ph = spin_density::PI - ph;
    if (ph < 0.0f) ph += spin_density::TWO_PI;
    result(2) = ph;
  } else {
    // Here the phase is just the sign of the real part: pi when negative, otherwise 0.
    result(2) = am < 0.0f ? spin_density::PI : 0.0f;
  }
  if (ab) *ab = plat::FVec<float, 2>{{am, bm}};
}

// Rounds edge/step, raises it to hold the indices, then goes up to a power of two from 64 and caps
// at 128, so the result is 64 or 128. With a step of 0.2, an edge of 10 gives 50 and then 64; an
// edge of 15 gives 75 and then 128.
int Spin_Density_Grid_Count(float e, float step, int m) {
  int n = static_cast<int>(std::floor(e / step + 0.5f));
  // Indices -m to m need 2m + 1 separate slots once folded: m = 3 needs 7.
  if (n <= 2 * m) n = 2 * m + 1;
  if (n < 64) {
    n = 64;
  } else {
    for (int k = 64; k <= 4096; k *= 2)
      if (k >= n) {
        n = k;
        break;
      }
  }
  return std::min(n, spin_density::MAX_GRID);
}

void Spin_Density(int p, int iph, int first, int nat) {
  // Tested before the output is opened, so a phase without sites leaves an existing file of that
  // name untouched.
  if (engine::prepare::Magnetic_Site_Count(iph) == 0.0f) {
    st::Write_Line(engine::prepare::Zero_Site_Count_Text(iph));
    st::Write_Line(" => Spin Density not calculated!");
    return;
  }
  const std::string code(plat::trimmed(st::Job_Code));
  const int unit = spin_density::open_output(code + "_dens.fou");
  if (unit < 0) {
    st::Write_Line(" => Spin Density not calculated!");
    return;
  }
  const auto& cell = st::Phase_Cell_Record(iph);
  const auto& group = st::Phase_Space_Group(iph);

  // The capacity is fixed in advance, with at least one record; the generator reports through ok
  // when the reflections do not fit.
  plat::FArray<rf::Reflection_SF_Type, 1> list(std::max(st::MaxREFLX, 1));
  int n = 0;
  bool ok = true;
  rf::Generate_Reflections_SF(cell, group, true, 0.0f, 1.0f, "s", n,
                              plat::Vector_View<rf::Reflection_SF_Type>(list), std::nullopt, &ok);
  if (!ok) {
    st::Write_Line(plat::fio::format(
        "(A,I7)", {" => Maximum number or reflections attained! Increase MaxREFLX above ", n}));
    st::Write_Line(" => Spin Density not calculated!");
    plat::io::close(unit);
    return;
  }

  plat::FVec<float, 2> res{}, ab{};
  for (int r = 1; r <= n; ++r) {
    auto& ref = list(r);
    const spin_density::V3 h{{static_cast<float>(ref.H(1)), static_cast<float>(ref.H(2)),
                static_cast<float>(ref.H(3))}};
    // The generator's S is squared because the structure factor expects the squared value in its
    // exponentials.
    Spin_Density_Structure_Factor(p, iph, st::Nsym(iph), nat, first, st::Cen(iph), h,
                                  ref.S * ref.S, res, &ab);
    // A and B must be set for every record before Spin_Density_FFT runs, since it builds its
    // coefficients from them. The phase is kept in degrees for the listing only.
    ref.A = ab(1);
    ref.B = ab(2);
    ref.Fobs = ref.Fc = res(1);
    ref.Phase = res(2) * spin_density::RAD_TO_DEG;
    // The amplitude is written twice, once as observed and once as calculated, as both are the
    // same calculated value here.
    plat::fio::write(unit, "(3I4,3F12.4)", {ref.H(1), ref.H(2), ref.H(3), res(1), res(1), ref.Phase});
  }

  // Grid step from the NN_GRID counts, else 0.2 Angstrom.
  const int g[3] = {st::Density_Grid(1, iph), st::Density_Grid(2, iph), st::Density_Grid(3, iph)};
  float step = 0.2f;
  if (g[0] + g[1] + g[2] != 0) {
    bool any = false;
    for (int j = 0; j < 3; ++j) {
      if (g[j] == 0) continue;  // no limit along this edge
      const float s = cell.Edges(j + 1) / static_cast<float>(g[j]);
      // The finest spacing wins: edges 10 and 20 with counts 50 and 100 both give 0.2, while 10
      // and 20 with counts 40 and 100 give 0.25 and 0.2, so 0.2. The flag lets the first edge
      // replace the default, so a step coarser than 0.2 is possible.
      step = any ? std::min(step, s) : s;
      any = true;
    }
  }
  st::Write_Line(plat::fio::format("(A,3I5)", {" => Input Grid: ", g[0], g[1], g[2]}));
  int dims[3];
  for (int j = 0; j < 3; ++j) {
    int m = 0;
    for (int r = 1; r <= n; ++r) m = std::max(m, std::abs(list(r).H(j + 1)));
    // One step serves all three edges, but each edge has its own length and largest index and so
    // its own count.
    dims[j] = Spin_Density_Grid_Count(cell.Edges(j + 1), step, m);
  }
  st::Write_Line(plat::fio::format("(A,3I5)", {" => Modified Grid: ", dims[0], dims[1], dims[2]}));

  spin_density::Spin_Density_FFT(iph, dims[0], dims[1], dims[2], n, list);
  // Skips the grid file when RHO could not be allocated.
  if (RHO.allocated())
    quarzel::grid_writers::Write_Binary_Grid(plat::Array3_View<const float>(RHO), cell,
                                             "Spin Density Generated by Dalverin", code + "_dens",
                                             "P");
  plat::io::close(unit);
  RHO.clear();
}

}  // namespace engine::strfac
