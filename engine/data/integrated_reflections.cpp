// One reflection of an integrated-intensity file: selection by d-spacing,
// storage from the top of the reflection arrays downward, the code rules,
// the symmetry tests, the statistics and the correction columns of REFS by
// data kind; and the end of the phase's file with the conversion of F into
// F squared, the sums, the mean variance and the summary.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/data/integrated_data.h"
#include "engine/data/profile_data.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/read_refusals.h"
#include "engine/state/work_arrays.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/atoms/reflections_magnetic.h"
#include "quarzel/math/math_trig.h"

namespace engine::data {

namespace st = engine::state;
namespace qr = quarzel::reflections;
namespace io = plat::io;
using plat::FVec;

namespace {

using Hkl = FVec<int, 3>;

// A four-character field just holds -128, the widest index that gets past the byte test in
// Store_Int_Reflection.
std::string Hkl_Text(const Hkl& h) {
  return plat::fio::format("(3I4)", {h(1), h(2), h(3)});
}

// " -> Reflection: (h k l)" followed by the tail, on the listing and the
// screen, then the stop " Error in the list of reflections ".
[[noreturn]] void Reflection_List_Stop(const Int_Data_Line& d, std::string_view tail) {
  // The indices are written at their natural width because this stop is also reached with values
  // outside the byte range, which a fixed field of four characters may not hold.
  const std::string line = " -> Reflection: (" + std::to_string(d.H(1)) + " " +
                           std::to_string(d.H(2)) + " " + std::to_string(d.H(3)) + ")" +
                           std::string(tail);
  Listing(line);
  st::Write_Line(line);
  io::close(INT_UNIT);
  Data_Stop(" Error in the list of reflections ");
}

// Only writes the line; the caller sets ICOD to 0 itself.
void Forbidden_Line(const Hkl& h, int cod) {
  Listing(" -> Reflection: (" + Hkl_Text(h) + ")  of domain " +
          plat::fio::format("(I2)", {cod}) + " is forbidden (excluded)");
}

[[noreturn]] void Too_Many_Stop() {
  Listing(plat::fio::format("(A,I8)", {" -> Too many reflections!!! More than :", st::MaxREFLX}));
  st::Write_Line_Value(" Too many reflections, more than :", st::MaxREFLX, 0.0f, 1);
  io::close(INT_UNIT);
  Data_Stop(" Too many reflections ");
}

// Range of a signed byte. Store_Int_Reflection stops on indices outside it before they reach
// Pack_Intensity_Indices.
bool In_Byte(int v) { return v >= -128 && v <= 127; }

// Becker-Coppens extinction coefficients for P = cos 2theta.
void Becker_Coppens_Gaussian(int i, int p, float P) {
  // Fills columns 2 and 3 only; column 1 belongs to the caller. For P = 1 the two values are 1.30
  // and -0.005.
  st::REFS(i, 2, p) = 0.58f + 0.48f * P + 0.24f * P * P;
  st::REFS(i, 3, p) = 0.02f - 0.025f * P;
}
// Lorentzian counterpart, with a third column that depends on the sign of P: P = 0.5 gives 0.15 -
// 0.2 * 0.0625 = 0.1375 and P = -0.5 gives 0.225. P = 0 takes the second branch and gives 0, while
// a value just above it gives about 0.0375.
void Becker_Coppens_Lorentzian(int i, int p, float P) {
  st::REFS(i, 2, p) = 0.025f + 0.285f * P;
  const float q = 0.75f - P;
  st::REFS(i, 3, p) = P > 0.0f ? 0.15f - 0.2f * q * q : -0.45f * P;
}

// Steps of the symmetry tests of a phase without propagation vectors.
void Symmetry_Tests(int i, int p, int iph, const Hkl& h, int cod) {
  // Without propagation vectors IHKL is a class, not a vector number. Add_Statistics and
  // Finish_Int_Phase put each nonzero class into the _Sat sums and class 0 into the _Main sums.
  st::IHKL(i, p) = 0;
  if (st::Magnetic_Group_Phase(iph)) {
    const auto& mg = st::Phase_Magnetic_Group(iph);
    // Class 2 remains when the two absence tests below agree. They change it to 1 if only the
    // magnetic part is allowed, and to 0 if only the nuclear part is.
    st::IHKL(i, p) = 2;
    st::ICOD(i, p) = cod;
    if (mg.Centring_Vectors.allocated() &&
        qr::Hkl_Lattice_Absent(h, plat::Matrix_View<const float>(mg.Centring_Vectors),
                               mg.N_Centring)) {
      Forbidden_Line(h, cod);
      st::ICOD(i, p) = 0;
    }
    const bool absent = qr::Hkl_Absent_Mgroup(h, mg);
    const bool magnetic_absent = qr::Magnetic_Hkl_Absent(h, mg);
    if (absent && !magnetic_absent) {
      st::IHKL(i, p) = 1;
      // The minus sign marks a reflection without a nuclear part. It still counts as included,
      // because the statistics leave out only a code of 0.
      st::ICOD(i, p) = -cod;
    } else if (!absent && magnetic_absent) {
      st::IHKL(i, p) = 0;
    }
  } else {
    const int jbt = st::Jbt(iph);
    // Absence excludes a reflection only for the Jbt values listed below, and there only if the
    // phase has neither a domain set nor a MagMat. For other Jbt values an absent reflection keeps
    // its code.
    if (!qr::Hkl_Absent(h, st::Phase_Space_Group(iph))) {
      st::ICOD(i, p) = cod;
    } else if (jbt == 0 || std::abs(jbt) == 4 || jbt == 10) {
      if (st::Domain_Set_Index(iph) > 0 || st::MagMat(iph) != 0) {
        st::ICOD(i, p) = -cod;
      } else {
        Forbidden_Line(h, cod);
        st::ICOD(i, p) = 0;
      }
    } else {
      st::ICOD(i, p) = cod;
    }
  }
  // For integrated data IWW carries this companion code; the counter layouts of profile data use
  // the same array for counter numbers.
  st::IWW(i, p) = Lambda2_Companion_Code(p, iph, h, cod);
}

// Adds one reflection to the sums of its phase. ICOD and IHKL must already be set, and sigma must
// be positive since it is a divisor. With Itypdata 1 the value is F, so the SumF2 fields hold sums
// of F until Finish_Int_Phase moves them.
void Add_Statistics(int i, int p, int iph, const Int_File_Header& hd, float value, float sigma) {
  st::Int_Stats_Type& s = st::Int_Stats(iph, p);
  const float n = st::Int_Nsigma(iph, p);
  if (st::ICOD(i, p) == 0) return;
  if (hd.Itypdata == 2) {
    // Flipping ratios are judged by their distance from 1, the value without magnetic signal. For
    // 1.05 with sigma 0.02, a limit of 3 sigma (0.06) drops the reflection, while 2 sigma (0.04)
    // keeps it and adds (0.05/0.02)^2 = 6.25 to SumF2w.
    const float d = std::fabs(value - 1.0f);
    if (n * sigma > d) return;
    ++s.Nobserv;
    s.SumFlip += value;
    s.SumFlipW += (value / sigma) * (value / sigma);
    s.SumF2 += d;
    s.SumF2w += (d / sigma) * (d / sigma);
    s.MeanVariance += sigma * sigma;
    return;
  }
  if (value < n * sigma) return;
  // Squared ratio of value to sigma: 90 with sigma 10 adds 81.
  const float w = (value / sigma) * (value / sigma);
  s.SumF2 += value;
  s.SumF2w += w;
  if (st::IHKL(i, p) != 0) {
    ++s.Nobserv_Sat;
    s.SumF2_Sat += value;
    s.SumF2w_Sat += w;
  } else {
    ++s.Nobserv_Main;
    s.SumF2_Main += value;
    s.SumF2w_Main += w;
  }
  ++s.Nobserv;
  // A plain sum at this stage; Mean_Variance divides it by Nobserv.
  s.MeanVariance += sigma * sigma;
}

// The correction columns of REFS, GAM, MLT and the powder code.
void Corrections(int i, int p, int iph, const Int_File_Header& hd, const Int_Data_Line& d,
                 const Hkl& h, float s, int cod) {
  const bool vectors = st::Nvk(iph) != 0;
  const int jtyp = st::Jtyp(iph, p);
  const auto& cell = st::Phase_Cell_Record(iph);
  const float V = cell.Direct_Volume;
  auto R = [&](int c) -> float& { return st::REFS(i, c, p); };
  const auto& r = d.R;

  // Below 2 the columns come from the numbers read with the reflection, at 2 they are worked out
  // for a powder. A larger |iPow| changes nothing here.
  if (std::abs(hd.iPow) < 2) {
    if (jtyp == -1) {
      // In this layout r(2) is 2theta in degrees and r(1) the wavelength of this reflection, so
      // the header's wavelength is not used.
      const float sin_theta = quarzel::math::Sin_Deg(0.5f * r(2));
      const float P = quarzel::math::Cos_Deg(r(2));
      R(5) = r(1);
      R(6) = r(3);
      const float l2 = r(1) * r(1);
      // Wavelength to the fourth power over (V sin theta)^2. With r(1) = 1, r(4) = 1, V = 100 and
      // 2theta = 60 it is 1000 / (10000 * 0.25) = 0.4. A zero angle does not give a finite value,
      // and the check at the end of Store_Int_Reflection then stops the run.
      R(1) = 1000.0f * r(4) * l2 * l2 / (V * V * sin_theta * sin_theta);
      if (st::Ext_Model(iph) == 2) Becker_Coppens_Gaussian(i, p, P);
      if (st::Ext_Model(iph) == 3) Becker_Coppens_Lorentzian(i, p, P);
    } else if (hd.Itypdata == 2 && !vectors) {
      // Position of the next unread value in r; it moves to 2 only when r(1) has been used for
      // GAM.
      int next = 1;
      if (st::UB_Flag(iph)) {
        float x[3] = {};
        for (int a = 1; a <= 3; ++a)
          for (int b = 1; b <= 3; ++b)
            x[a - 1] += st::UB_mat(a, b, iph) * static_cast<float>(h(b));
        // One minus the squared cosine between the vector UB*h and the third axis: 1 when the
        // vector is perpendicular to that axis, 0 when it is parallel.
        st::GAM(i, p) = 1.0f - x[2] * x[2] / (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
      } else {
        st::GAM(i, p) = r(1);
        next = 2;
      }
      if (hd.Nuclear)
        for (int c : {5, 6, 1, 2, 3}) R(c) = r(next++);
      else
        for (int c : {1, 2, 3}) R(c) = r(next++);
    } else {
      for (int c = 1; c <= 3; ++c) R(c) = r(c);
    }
    // Replaces column 1 just filled from the data line, and also columns 2 and 3 when |Ext_Switch|
    // is 1 or 2. It has to follow the copying above.
    if (!vectors && hd.Ext_Switch != 0 && jtyp != -1) {
      const float sin_theta = hd.Lambda * s;
      // With Lambda = 1 and s = 0.5, sin2 is 0.25, P is 0.5 and sin 2theta is 0.866, so V = 100
      // gives a first column of 0.231. If Lambda * s exceeds 1 the square root is not a number,
      // which the caller's finite check catches.
      const float sin2 = sin_theta * sin_theta;
      const float P = 1.0f - 2.0f * sin2;
      const float sin_2theta = 2.0f * sin_theta * std::sqrt(1.0f - sin2);
      R(1) = 2000.0f * hd.Lambda * hd.Lambda * hd.Lambda / (sin_2theta * V * V);
      if (std::abs(hd.Ext_Switch) == 1) Becker_Coppens_Gaussian(i, p, P);
      if (std::abs(hd.Ext_Switch) == 2) Becker_Coppens_Lorentzian(i, p, P);
    }
  } else if (std::abs(hd.iPow) == 2) {
    // Overwrites the code from the symmetry tests. With propagation vectors the code read is used
    // as the multiplicity, otherwise the space group gives it.
    st::ICOD(i, p) = 1;
    st::MLT(i, p) = vectors ? cod : qr::Hkl_Multiplicity(h, st::Phase_Space_Group(iph), true);
    if (hd.iPow == 2) {
      const float sin2 = hd.Lambda * hd.Lambda * s * s;
      // Must come before the square root of 1 - sin2. A wavelength of 1.54 with s = 0.7 gives 1.16
      // and stops here.
      if (sin2 > 1.0f) {
        FVec<float, 3> v{{static_cast<float>(h(1)), static_cast<float>(h(2)),
                          static_cast<float>(h(3))}};
        // The message shows the position of the satellite, h plus its vector, as used for s.
        if (vectors && d.Ivk != 0)
          for (int c = 1; c <= 3; ++c) v(c) += st::Kvec(c, d.Ivk, iph);
        const std::string text = plat::fio::format(
            "(A,3F6.2)", {" Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  "
                          "Reflection:",
                          v(1), v(2), v(3)});
        Listing(" -> " + text);
        st::Write_Line(text);
        io::close(INT_UNIT);
        Data_Stop(" Error in the list of reflections ");
      }
      const float cos_theta = std::sqrt(1.0f - sin2);
      const float cos_2theta = 1.0f - 2.0f * sin2;
      const float muR = hd.muR;
      // Absorption factor, equal to 1 for muR = 0. With muR = 1 and sin2 = 0.25 the exponent is
      // -1.518 and A is 0.219.
      const float A =
          std::exp(((0.375f * sin2 + 0.0927f) * muR - (1.7133f - 0.0368f * sin2)) * muR);
      float L = A / (2.0f * sin2 * cos_theta);
      if (jtyp == 0 || jtyp == 2) {
        const float c2 = cos_2theta * cos_2theta;
        // A positive Polar_K mixes 1 and cos^2 2theta, so 0.5 with cos 2theta = 0.5 gives 0.625.
        // Otherwise Cos2_Monok scales the cos^2 term, and a value of 0 leaves L unchanged.
        L *= hd.Polar_K > 0.0f ? 1.0f - hd.Polar_K + hd.Polar_K * c2 : 1.0f + c2 * hd.Cos2_Monok;
      }
      R(1) = static_cast<float>(st::MLT(i, p)) * L;
    } else {
      // For iPow = -2 no geometric factor is applied, and the multiplicity is left in MLT alone.
      R(1) = 1.0f;
    }
  }
}

}  // namespace

// Takes one data line through selection, storage, tests, statistics and corrections. A reflection
// beyond the d limit returns without being counted; bad input or a full array ends the run. The
// order matters: the statistics read the code, class and sigma stored before them, and Corrections
// may replace the code afterwards.
void Store_Int_Reflection(int p, int iph, const Int_File_Header& hd, const Int_Data_Line& d,
                          Int_Counts& counts) {
  const int nvk = st::Nvk(iph);
  const bool vectors = nvk != 0;
  // The vector number of the line is ignored in a phase without propagation vectors.
  const int ivk = vectors ? d.Ivk : 0;
  if (ivk < 0 || ivk > std::min(nvk, st::MAX_KVECTORS))
    Reflection_List_Stop(d, " has a k-vector number outside 0 to " + std::to_string(nvk));

  // Step 1: selection by d-spacing.
  const Hkl& h = d.H;
  FVec<float, 3> v{{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))}};
  if (ivk != 0)
    for (int c = 1; c <= 3; ++c) v(c) += st::Kvec(c, ivk, iph);
  const float s = qr::Hkl_Sin_Theta_Lambda(v, st::Phase_Cell_Record(iph));
  const float dmin = st::Phase_Dlim(iph, p);
  // Since s is sin(theta)/lambda, d is 0.5/s: a limit of 1.0 drops reflections with s above 0.5.
  // The test s > 0 avoids a division by zero and keeps the reflection 0 0 0.
  if (s > 0.0f && dmin > 0.5f / s) return;
  // Tested after the selection, so a large index on a reflection that is dropped anyway does not
  // stop the run.
  if (!In_Byte(h(1)) || !In_Byte(h(2)) || !In_Byte(h(3)))
    Reflection_List_Stop(d, " has indices outside -128 to 127");

  // Step 2: its index, after the limits.
  ++counts.Phase;
  const int total = counts.Before + counts.Phase;
  const long long used = static_cast<long long>(total) + counts.Generated;
  if (used > st::MaxREFLX) Too_Many_Stop();
  // The first reflection takes index MaxREFLX and later ones go down. With MaxREFLX = 1000 and 200
  // stored before, the fifth of this phase goes to 796. Generated reflections count against the
  // limit but do not shift the index.
  const int i = st::MaxREFLX - total + 1;
  if (i > st::IWW.extent(1)) Too_Many_Stop();
  if (static_cast<long long>(st::MaxPOINT) - st::MaxREFLX + used < st::N_Points(p)) Too_Many_Stop();

  // Step 3: the code.
  int cod = d.Cod;
  if (std::abs(hd.iPow) == 2) {
    // A code of 0 becomes 1 and a negative one 0, because Corrections can use the code as a
    // multiplicity. For other data kinds only 0 to 24 are kept.
    if (cod == 0) cod = 1;
    if (cod < 0) cod = 0;
  } else if (cod < 0 || cod > 24) {
    cod = 0;
  }

  // Steps 4 to 6.
  st::IREFS(i, p) = Pack_Intensity_Indices(h, iph);
  st::FOBS(i, p) = d.Value;
  st::extraSXinfo(i, p) = plat::fixed(d.Extra, st::EXTRA_SX_INFO_LENGTH);
  if (vectors) {
    // Here IHKL is the vector number, so 0 is a main reflection and other numbers are satellites.
    st::IHKL(i, p) = ivk;
    st::ICOD(i, p) = cod;
    st::IWW(i, p) = 0;
  } else {
    Symmetry_Tests(i, p, iph, h, cod);
  }

  // Steps 7 to 10.
  float sigma = d.Sigma;
  // Zero and negative sigmas are replaced too, which keeps the divisions in Add_Statistics
  // defined.
  if (sigma < 1.0e-8f) sigma = vectors ? 0.001f : 2.0f;
  st::SIGM(i, p) = sigma;
  Add_Statistics(i, p, iph, hd, d.Value, sigma);
  st::REFS(i, 4, p) = s;
  if (st::Irf(iph, p) == -4) {
    st::ASFA(i, p) = d.R(1);
    st::BSFA(i, p) = d.R(2);
  }
  if (!vectors && st::Integrated_Pattern(p)) {
    // For an integrated pattern the limits are in sin(theta)/lambda, and they widen with each
    // reflection stored.
    st::Thmin(p) = std::min(st::Thmin(p), s);
    st::Thmax(p) = std::max(st::Thmax(p), s);
  }

  // Step 11.
  Corrections(i, p, iph, hd, d, h, s, cod);
  // A correction from the header (its wavelength) that is not a number
  // would be fitted as one.
  for (int c = 1; c <= 3; ++c)
    if (!std::isfinite(st::REFS(i, c, p)))
      Reflection_List_Stop(d, plat::fio::format("(A,F10.5,A)", {" gets a correction factor that is not a finite "
                                                                "number (wavelength of the header:",
                                                                hd.Lambda, ")"}));
}

// Closes a phase after its last reflection: converts the values, completes the sums, then
// normalises and lists them. The stop for zero reflections looks at the total with earlier phases,
// so an empty phase after a filled one passes and its loops do not run.
void Finish_Int_Phase(int p, int iph, const Int_File_Header& hd, const Int_Counts& counts) {
  const int total = counts.Before + counts.Phase;
  if (total == 0) {
    st::Write_Line(" No reflection read: Probably the format given in the INT file is wrong");
    st::Write_Line(" The used format is: " + Int_File_Format);
    st::Write_Line(
        " Remember that, even if not given, the program expect to read four real numbers after  "
        "F^2  & Sigma(F^2)");
    st::Write_Line(
        " In the case of flipping ratio data, the program expect to read five/six real numbers "
        "after  F^2  & Sigma(F^2)");
    // Named with the line where the reflections end.
    st::Refusal_Stop(INT_UNIT, 0, "the intensity file", " Zero reflections!! The intensity file");
  }
  st::Nobs_Phase(iph, p) = counts.Phase;
  st::Int_Stats_Type& s = st::Int_Stats(iph, p);
  s.Nobs = counts.Phase;
  const float n = st::Int_Nsigma(iph, p);
  const int top = st::MaxREFLX - counts.Before;
  // With MaxREFLX = 1000, 200 before and 50 in this phase, the range is 800 down to 751, the same
  // indices Store_Int_Reflection used.
  const int bottom = top - counts.Phase + 1;

  if (hd.Itypdata == 1) {
    // These fields hold sums of F so far. They are saved as SumF before being cleared and built
    // again from F squared.
    s.SumF = s.SumF2;
    s.SumF_Main = s.SumF2_Main;
    s.SumF_Sat = s.SumF2_Sat;
    s.SumF2 = s.SumF2w = s.MeanVariance = 0.0f;
    s.SumF2_Main = s.SumF2_Sat = s.SumF2w_Main = s.SumF2w_Sat = 0.0f;
    s.Nobserv_Main = s.Nobserv_Sat = 0;
    const bool rescale = st::RMuc(iph, p) > 0.9f && st::Phase_Chi2(iph, p) > 0.1f;
    for (int i = top; i >= bottom; --i) {
      const float f = st::FOBS(i, p);
      // A negative F stays as read, with its sigma and code, and enters none of the new sums.
      if (f < 0.0f) continue;
      const float f2 = f * f;
      // Error of a square: F = 10 with sigma 0.5 becomes 100 with sigma 10.
      const float sigma = 2.0f * f * st::SIGM(i, p);
      st::FOBS(i, p) = f2;
      st::SIGM(i, p) = sigma;
      // On F squared the limit amounts to F >= 2n * sigma(F), tighter than the one applied on
      // reading. F = 10 with sigma 2 and n = 3 passed as 10 >= 6 but fails here as 100 < 120.
      if (f2 >= n * sigma && st::ICOD(i, p) != 0) {
        // Here w is a divisor, a variance rather than a weight, so the factor Phase_Chi2 lowers
        // the term when it is above 1. With Iwg = 1 it starts at 1 and Mean_Variance divides the
        // sum later.
        float w = st::Iwg(p) == 1 ? 1.0f : sigma * sigma;
        if (rescale) w *= st::Phase_Chi2(iph, p);
        // A zero weight comes only with F = 0, whose term is 0.
        const float term = w > 0.0f ? f2 * f2 / w : 0.0f;
        s.SumF2 += f2;
        s.SumF2w += term;
        s.MeanVariance += sigma * sigma;
        if (st::IHKL(i, p) != 0) {
          ++s.Nobserv_Sat;
          s.SumF2_Sat += f2;
          s.SumF2w_Sat += term;
        } else {
          ++s.Nobserv_Main;
          s.SumF2_Main += f2;
          s.SumF2w_Main += term;
        }
      } else {
        Listing(" -> Reflection: (" + Hkl_Text(Unpack_Intensity_Indices(st::IREFS(i, p))) +
                ")  of domain " + plat::fio::format("(I2)", {st::ICOD(i, p)}) +
                " is excluded because fobs < " + plat::fio::format("(F5.1)", {n}) + "*sigma");
        // Cleared only after the listing line, which prints the old code.
        st::ICOD(i, p) = 0;
      }
    }
  } else if (hd.Itypdata == 2) {
    s.SumF = s.SumF2;
  } else {
    s.SumF = s.SumF_Main = s.SumF_Sat = 0.0f;
    for (int i = top; i >= bottom; --i) {
      const float f2 = st::FOBS(i, p);
      // Same limit as in Add_Statistics. As sigma is positive, an n of 0 or more also keeps
      // negative values away from the square root.
      if (f2 < n * st::SIGM(i, p) || st::ICOD(i, p) == 0) continue;
      const float f = std::sqrt(f2);
      s.SumF += f;
      (st::IHKL(i, p) != 0 ? s.SumF_Sat : s.SumF_Main) += f;
    }
  }

  io::close(INT_UNIT);
  // Has to run before the listing, which prints the mean variance and the normalised sums.
  Mean_Variance(p, iph);
  List_Int_Statistics(p, iph);
}

// Turns the accumulated variance into a mean, in place, so it must run once per set of sums. A sum
// of 300 over 3 observations gives 100, and with Iwg = 1 a SumF2w of 5000 then becomes 50.
void Mean_Variance(int p, int iph) {
  st::Int_Stats_Type& s = st::Int_Stats(iph, p);
  // Without observations there is no mean variance: it stays 0 and the
  // weighted sums are left as they are.
  s.MeanVariance = s.Nobserv > 0 ? s.MeanVariance / static_cast<float>(s.Nobserv) : 0.0f;
  if (st::Iwg(p) == 1 && s.MeanVariance > 0.0f) {
    s.SumF2w /= s.MeanVariance;
    if (st::Nvk(iph) != 0) {
      s.SumF2w_Main /= s.MeanVariance;
      s.SumF2w_Sat /= s.MeanVariance;
    }
  }
}

// Changes no statistics; it returns at once when no listing is connected.
void List_Int_Statistics(int p, int iph) {
  if (!io::is_connected(LISTING_UNIT)) return;
  const st::Int_Stats_Type& s = st::Int_Stats(iph, p);
  Listing(plat::fio::format("(A,F4.1,A)", {" -> Reflections included only when F2>", st::Int_Nsigma(iph, p), "* sF2"}));
  Listing(plat::fio::format("(A,I6,A,I10)", {" -> Nobserv (I>n*sigma): ", s.Nobserv,
                                             " -> Total Number of reflections: ", s.Nobs}));
  Listing(plat::fio::format("(A,F12.1,A,F12.1,A,F12.1)",
                            {" -> SumF:", s.SumF, " SumF2:", s.SumF2, " SumF2w:", s.SumF2w}));
  Listing("");
  Listing(" => Weighting Scheme:");
  if (st::Iwg(p) == 1) {
    Listing(" => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
    Listing(plat::fio::format("(A,F12.1)", {"    Mean Variance for unit Weighting:", s.MeanVariance}));
  } else if (st::Iwg(p) == 2) {
    Listing(" => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
    Listing("");
  } else {
    Listing(" => Conventional weight: w(H)=1.0/Variance(GobsH)");
    Listing("");
  }
}

// Gives the code for the half-wavelength companion of h, which falls on the doubled indices: 1 0 0
// is tested as 2 0 0. The result is 0 if parameter 35 is neither refined nor above 1.0E-4, or if
// the doubled reflection is absent in a phase with Jbt 0 or 10; otherwise it is cod.
int Lambda2_Companion_Code(int p, int iph, const plat::FVec<int, 3>& h, int cod) {
  const bool half_lambda =
      st::Phase_Param_Code(iph, 35, p) != 0 || st::Phase_Param(iph, 35, p) > 1.0e-4f;
  if (!half_lambda) return 0;
  const int jbt = st::Jbt(iph);
  const Hkl h2{{2 * h(1), 2 * h(2), 2 * h(3)}};
  return (jbt == 0 || jbt == 10) && qr::Hkl_Absent(h2, st::Phase_Space_Group(iph)) ? 0 : cod;
}

}  // namespace engine::data
