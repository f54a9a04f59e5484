// The set-up of a phase in each pattern in which it takes part, and the
// echoes of the pattern's user scattering data.
#include "engine/prepare/prepare_phase_setup.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prepare/prepare_scattering.h"
#include "engine/profile/peak_parameters_cw.h"
#include "engine/state/integrated_tables.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/phase_symmetry.h"
#include "engine/state/scattering_store.h"
#include "engine/state/work_arrays.h"
#include "engine/strfac/crystal_strfac.h"
#include "engine/strfac/magnetic_form_factors.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/reflections_hkl.h"
#include "quarzel/scattering/anomalous_table.h"

namespace engine::prepare {

namespace st = engine::state;
namespace fio = plat::fio;

plat::FVec<Working_Widths_Type, st::MAX_PATTERNS> Working_Widths{};
plat::FMat<float, 3> Working_Metric{};
plat::FVec<int, st::MAX_PATTERNS> Anode_Index{};

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_phase_setup {
namespace {

constexpr int LISTING = 7;
constexpr int PROFILE_WITH_XY = 7;  // the profile function whose X and Y go to the pattern
constexpr int MAX_WAVELENGTH_INDEX = 5;
constexpr float AG_WAVELENGTH = 0.556363f;
constexpr int FORM_FACTOR_VALUES = 100;

void Out(std::string_view text) { plat::io::write_record(LISTING, text); }

int Atom_Offset(int iph) {
  int offset = 0;
  for (int j = 1; j < iph; ++j) offset += st::Nat(j);
  return offset;
}

// Step 1: the phase's profile values into the pattern's working values.
void Working_Profile_Values(int iph, int p) {
  Working_Widths_Type& w = Working_Widths(p);
  const bool own_second = st::Lambda2_Widths_Flag(p) != 0;
  for (int i = 1; i <= 3; ++i) {
    w.UVW(i, 1) = st::Phase_Param(iph, 2 + i, p);
    w.UVW(i, 2) = st::Phase_Param(iph, own_second ? 42 + i : 2 + i, p);
  }
  if (st::Phase_Npr(iph, p) == PROFILE_WITH_XY) {
    w.X = st::Phase_Param(iph, 15, p);
    w.Y = st::Phase_Param(iph, 16, p);
  }
  // Slots 6 to 8: the diagonal; 9, 10, 11: elements (2,3), (1,3), (1,2).
  for (int i = 1; i <= 3; ++i) Working_Metric(i, i) = st::Phase_Param(iph, 5 + i, p);
  Working_Metric(2, 3) = st::Phase_Param(iph, 9, p);
  Working_Metric(1, 3) = st::Phase_Param(iph, 10, p);
  Working_Metric(1, 2) = st::Phase_Param(iph, 11, p);
}

bool Is_Form_Factor_Model(std::string_view typ) {
  static constexpr std::array<std::string_view, 6> MODELS = {"MULT", "DIPO", "QUAD",
                                                             "HXAP", "DISP", "MPOL"};
  return std::find(MODELS.begin(), MODELS.end(), typ) != MODELS.end();
}

// Step 6: the form factor of each model atom of the phase at 100 values of
// sin(theta)/lambda.  An "MPOL" atom without a magnetic species in the
// pattern (X-ray or electron data) has no form factor there and is passed
// over.
void Initial_Magnetic_Form_Factors(int iph, int p) {
  const int offset = Atom_Offset(iph);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
    const std::string typ = plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH);
    if (!Is_Form_Factor_Model(typ)) continue;
    const bool mpol = typ == "MPOL";
    const int e = std::abs(st::ATOM_SPECIES(2, a, p));
    if (mpol && e == 0) continue;
    Out("");
    Out(" => Initial magnetic form-factor for atom: " +
        plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH) + "  " + typ);
    Out("    100 values starting at sinTheta/Lambda=0.01 and ending at sinTheta/Lambda=1.00 "
        "(step=0.01): ");
    Out("");
    std::vector<fio::OutItem> values;
    for (int k = 1; k <= FORM_FACTOR_VALUES; ++k) {
      const float s = static_cast<float>(k) * 0.01f;
      float f_re = 0.0f, f_im = 0.0f;
      if (mpol)
        engine::strfac::Magnetic_Form_Factor_Jl(p, e, a, s * s, f_re, f_im);
      else
        engine::strfac::Magnetic_Form_Factor_Derivs(p, a, s * s, {{1.0f, 0.0f, 0.0f}}, f_re, f_im);
      values.emplace_back(f_re);
    }
    std::vector<std::string> records;
    fio::write_records("(10f12.5)", fio::OutList(values), records);
    for (const auto& r : records) Out(r);
  }
}

// Step 8: the multiplicity into the third value of each reflection.
void Multiplicity_Into_Lorentz(int iph, int p) {
  const int first = First_Phase_Reflection(p, iph);
  const int last = first + st::Nrefl_Phase(iph, p) - 1;
  for (int i = first; i <= last; ++i)
    st::REFS(i, 3, p) = static_cast<float>(st::MLT(i, p)) * st::REFS(i, 3, p);
}

// The starting intensities of a profile-matching phase of constant scale
// that has atoms and generated reflections: the squared structure factors
// of its atoms with the scattering factors just set up for the pattern, so
// that the first calculated pattern is the one the structure gives with the
// phase's scale.  A phase without atoms starts from the observed profile
// (given when its reflections were generated).
void Structure_Start_Intensities(int iph, int p) {
  const int irf = st::Irf(iph, p);
  if (std::abs(st::Jbt(iph)) != 2 || st::Nat(iph) <= 0 || !(irf == 0 || irf == -1) || st::Cry == 4) return;
  int offset = 0;
  for (int q = 1; q < iph; ++q) offset += st::Nat(q);
  const quarzel::cell::Cell_Type& cell = st::Phase_Cell_Record(iph);
  const int first = First_Phase_Reflection(p, iph);
  const int last = first + st::Nrefl_Phase(iph, p) - 1;
  for (int i = first; i <= last; ++i) {
    // The indices of the entry with its propagation vector: those of the
    // generating reflection (negated in the "-" pass) plus k.
    const engine::profile::Reflection_Identity id = engine::profile::Decode_Reflection(st::IREFS(i, p));
    plat::FVec<float, 3> h{{static_cast<float>(id.h), static_cast<float>(id.k), static_cast<float>(id.l)}};
    const int ivk = std::abs(st::IHKL(i, p));
    if (ivk >= 1 && ivk <= std::min(st::Nvk(iph), st::MAX_KVECTORS))
      for (int c = 1; c <= 3; ++c) h(c) += st::Kvec(c, ivk, iph);
    const float s = quarzel::reflections::Hkl_Sin_Theta_Lambda(h, cell);
    float f2 = 0.0f;
    engine::strfac::StrFac_Crystal_Models(p, i, iph, st::Nsym(iph), st::Nat(iph), offset, st::Cen(iph), h, s * s,
                                          f2);
    st::FF(i, p) = f2;
  }
}

}  // namespace
}  // namespace prepare_phase_setup

namespace prepare_phase_setup {
namespace {

// X-ray or electron intensities read with their own wavelength.
bool Own_Wavelength(int iph, int p) {
  const int radiation = std::abs(st::Jtyp(iph, p));
  const bool xrays = radiation == 0 || radiation == 2 || radiation == 4;
  return xrays && std::abs(st::Irf(iph, p)) == 4;
}

// The built-in f' and f'' belong to the K-alpha1 lines of their columns; a
// wavelength farther than this from the line of its column gets a warning.
constexpr float ANOMALOUS_LINE_TOLERANCE = 0.01f;

void Anomalous_Wavelength_Warning(int iph, int p, int index) {
  static constexpr std::array<const char*, MAX_WAVELENGTH_INDEX> ANODES = {"Cr", "Fe", "Cu", "Mo", "Ag"};
  const std::array<float, MAX_WAVELENGTH_INDEX> lines = {
      quarzel::scattering::ANOMALOUS_WAVELENGTHS[0], quarzel::scattering::ANOMALOUS_WAVELENGTHS[1],
      quarzel::scattering::ANOMALOUS_WAVELENGTHS[2], quarzel::scattering::ANOMALOUS_WAVELENGTHS[3], AG_WAVELENGTH};
  if (index < 1 || index > MAX_WAVELENGTH_INDEX) return;
  const float lambda = Own_Wavelength(iph, p) ? st::Lambda(iph, p) : st::Wavelength(1, p);
  const float line = lines[static_cast<std::size_t>(index - 1)];
  if (std::abs(lambda - line) <= ANOMALOUS_LINE_TOLERANCE) return;
  const std::string text = fio::format(
      "(a,f8.5,a,a,a,f7.5,a)",
      {" => WARNING! No built-in f' and f'' at the wavelength", lambda, " A: those of ",
       ANODES[static_cast<std::size_t>(index - 1)], " K-alpha1 (", line,
       " A) are used; give f' and f'' yourself"});
  Out(text);
  st::Write_Line(text);
}

}  // namespace
}  // namespace prepare_phase_setup

int Phase_Wavelength_Index(int iph, int p) {
  if (!prepare_phase_setup::Own_Wavelength(iph, p)) return Anode_Index(p);
  const float t = st::Lambda(iph, p) + 0.1f;
  for (int i = 1; i <= 4; ++i)
    if (quarzel::scattering::ANOMALOUS_WAVELENGTHS[i - 1] < t) return i;
  return prepare_phase_setup::AG_WAVELENGTH < t ? 5 : 6;
}

void Set_Plot_Range(int p) {
  float lo = st::Thmin(p), hi = st::Thmax(p);
  const int nex = std::min(st::Nex(p), st::MAX_EXCLUDED);
  if (nex >= 1) {
    if (st::Excl_Low(1, p) <= st::Thmin(p) && st::Thmin(p) < st::Excl_High(1, p))
      lo = st::Excl_High(1, p);
    if (st::Excl_Low(nex, p) < st::Thmax(p) && st::Thmax(p) <= st::Excl_High(nex, p))
      hi = st::Excl_Low(nex, p);
  }
  float& start = st::Plot_Low(p);
  float& end = st::Plot_High(p);
  if (end - start < 0.01f * st::Thmax(p)) {
    start = lo;
    end = hi;
  }
  if (start <= 0.0f || start < lo) start = lo;
  if (end <= 0.0f || end > hi) end = hi;
}

void Setup_Phase_In_Pattern(int iph, int p) {
  prepare_phase_setup::Working_Profile_Values(iph, p);
  Obtain_Phase_Reflections(p, iph);
  Set_Plot_Range(p);
  const int radiation = std::abs(st::Jtyp(iph, p));
  const int index = std::min(Phase_Wavelength_Index(iph, p), prepare_phase_setup::MAX_WAVELENGTH_INDEX);
  const int jbt = std::abs(st::Jbt(iph));
  if (!(jbt == 3 || (jbt == 2 && st::Nat(iph) == 0))) {
    Setup_Scattering_Factors(p, iph, st::Nat(iph), std::abs(st::Nsc(p)), index, radiation);
    if (Builtin_Anomalous_Used()) prepare_phase_setup::Anomalous_Wavelength_Warning(iph, p, index);
    prepare_phase_setup::Structure_Start_Intensities(iph, p);
  }
  prepare_phase_setup::Initial_Magnetic_Form_Factors(iph, p);
  if (st::Ls1(p) == 1) List_Phase_Reflections(p, iph);
  prepare_phase_setup::Multiplicity_Into_Lorentz(iph, p);
}

namespace prepare_phase_setup {
namespace {

// Atoms of N_t -4 or -5 read form-factor parameters, which only a species
// that is a form-factor model uses: an atom of a tabulated species in every
// pattern of its phase scatters without them.
void Unused_Form_Factor_Notes(int iph) {
  const int jbt = st::Jbt(iph);
  if (jbt != 0 && jbt != 6) return;
  int offset = 0;
  for (int j = 1; j < iph; ++j) offset += st::Nat(j);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
    if (st::N_t(a) != -4 && st::N_t(a) != -5) continue;
    bool model = false, used = false;
    for (int p = 1; p <= st::N_Patterns; ++p) {
      if (st::Contrib(iph, p) == 0) continue;
      used = true;
      model = model || st::ATOM_SPECIES(1, a, p) < 0;
    }
    if (!used || model) continue;
    st::Write_Line_Listed(fio::format(
        "(a,a,a,i2,a,i3,a,a,a)",
        {" => Atom ", plat::trimmed(st::Atom_Label(a)), " of phase", iph, " (N_t", st::N_t(a),
         "): its form-factor parameters are left out (species ", plat::trimmed(st::Typ(a)),
         " has no form-factor model)"}));
  }
}

}  // namespace
}  // namespace prepare_phase_setup

void Setup_Phase_In_Patterns(int iph) {
  for (int p = 1; p <= st::N_Patterns; ++p)
    if (st::Contrib(iph, p) != 0) Setup_Phase_In_Pattern(iph, p);
  prepare_phase_setup::Unused_Form_Factor_Notes(iph);
}

// ---- Echoes --------------------------------------------------------------------------------

void Electron_Scattering_Echo(int p) {
  prepare_phase_setup::Out(" => Electron diffraction, scattering factors calculated using the Mott formula "
      "fe=(Z-fx(s))/s^2");
  prepare_phase_setup::Out("    The coefficients below correspond to the calculation of fx(s)= "
      "Sum{a(i)exp(-b(i)*s^2)}+c  ");
  const int n = std::min(st::Nsc(p), st::MAX_SPECIES);
  for (int e = 1; e <= n; ++e) st::SCAT_FP(e, p) = st::SCAT_FPP(e, p) = 0.0f;
}

void Interpolation_Tables_Echo(int p) {
  prepare_phase_setup::Out("");
  prepare_phase_setup::Out("     *(Tables for Linear Interpolation)*");
  prepare_phase_setup::Out("");
  const int n = std::min(std::abs(st::Nsc(p)), st::MAX_SPECIES);
  for (int e = 1; e <= n; ++e) {
    const std::string symbol = plat::fixed(st::SCAT_SYMBOL(e, p), st::SPECIES_SYMBOL_LENGTH);
    prepare_phase_setup::Out(fio::format("(a,a,a,f10.6,a,f10.6)", {" => For ", symbol, " Dfp=", st::SCAT_FP(e, p),
                                              " Dfpp=", st::SCAT_FPP(e, p)}));
    prepare_phase_setup::Out(" =>  R*=1000/d       F(R*)   ");
    prepare_phase_setup::Out("");
    const int points = std::clamp(st::SCAT_NPTS(e, p), 0, st::SPECIES_VALUES);
    for (int i = 1; i <= points; ++i)
      prepare_phase_setup::Out(fio::format("(4x,f10.5,4x,f10.5)", {st::SCAT_S(i, e, p), st::SCAT_VALUES(i, e, p)}));
    prepare_phase_setup::Out(" ");
  }
}

void Low_Angle_Scale_Echo(int p) {
  const int ilo = st::Ilo(p);
  if (st::Integrated_Pattern(p) || st::Xray_Pattern_Mark(p) != 1 || st::Sent0(p) <= 0.0f ||
      !(ilo == 0 || ilo == 3 || ilo == -1))
    return;
  prepare_phase_setup::Out(fio::format(
      "(a,f8.2)",
      {" => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=", st::Sent0(p)}));
}

}  // namespace engine::prepare
