// Local Cartesian axes of the atoms whose scattering density is described
// by an orbital or multipolar form-factor model.
#include <cmath>
#include <string>

#include "engine/prepare/prepare_symmetry.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_atom_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/symmetry/cell_metrics.h"

namespace engine::prepare {

namespace st = engine::state;
namespace io = plat::io;
using plat::FMat;
using plat::FVec;

// The helpers of this file, apart from those of the sources compiled with it.
namespace prepare_local_axes {
namespace {

constexpr int WORDS = 6;             // two axis numbers and four labels
constexpr int WORD_ROOM = 64;        // words a line may hold
constexpr float SMALLEST_LENGTH = 1.0e-7f;

void Out(std::string_view text) { io::write_record(LISTING_CHANNEL, text); }

FMat<float, 3> Unit_Matrix() {
  FMat<float, 3> m{};
  for (int i = 1; i <= 3; ++i) m(i, i) = 1.0f;
  return m;
}

float Length(const FVec<float, 3>& v) { return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3)); }

FVec<float, 3> Scaled(const FVec<float, 3>& v, float s) { return {{v(1) * s, v(2) * s, v(3) * s}}; }

// An axis number 1 to 3 from a word; 0 for anything else.
int Axis_Number(const std::string& word) {
  int n = 0;
  if (plat::is_blank(word) || plat::fio::read_list_text(word, {&n}) != 0) return 0;
  return n >= 1 && n <= 3 ? n : 0;
}

// The coordinates of the first atom of the phase labelled label; false when
// no atom has that label.
bool Atom_Point(int offset, int iph, const std::string& label, FVec<float, 3>& p) {
  if (plat::is_blank(label)) return false;
  const std::string wanted = plat::fixed(plat::adjustl(label), st::ATOM_LABEL_LENGTH);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
    if (plat::trimmed(st::Atom_Label(a)) != plat::trimmed(wanted)) continue;
    p = {{st::xl(1, a), st::xl(2, a), st::xl(3, a)}};
    return true;
  }
  return false;
}

// Cartesian components (through the orthonormal-to-crystal matrix of the
// cell) of a fractional difference.
FVec<float, 3> Frame_Vector(const FMat<float, 3>& m, const FVec<float, 3>& d) {
  FVec<float, 3> u{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) u(i) += m(i, j) * d(j);
  return u;
}

void Fallback_Warning(std::string_view line) {
  Out("");
  Out("  => WARNING! The given atom information cannot be used for calculating the rotation matrix");
  Out("     The input line is:" + std::string(plat::trimmed(line)) +
      " -> The rotation matrix is fixed to be the unit matrix");
  Out("");
}

bool Is_Model_Type(const std::string& typ) {
  return typ == "MULT" || typ == "DIPO" || typ == "QUAD" || typ == "HXAP" || typ == "DISP";
}

}  // namespace
}  // namespace prepare_local_axes

void Local_Axes_Rotation(int offset, int iph, std::string_view line, FMat<float, 3>& r) {
  r = prepare_local_axes::Unit_Matrix();
  // The words and points come from this line alone.
  plat::FArray<std::string, 1> words(prepare_local_axes::WORD_ROOM);
  for (int k = 1; k <= prepare_local_axes::WORD_ROOM; ++k) words(k) = plat::blank(st::ATOM_LABEL_LENGTH);
  int n = 0;
  quarzel::strings::Split_Quoted_Words(line, words, n);
  quarzel::strings::Clear_String_Error();

  const int v1 = prepare_local_axes::Axis_Number(words(1)), v2 = prepare_local_axes::Axis_Number(words(2));
  if (v1 == 0 || v2 == 0 || v1 == v2) {
    prepare_local_axes::Fallback_Warning(line);
    return;
  }
  const int v3 = 6 - v1 - v2;
  FVec<float, 3> p[4];
  for (int k = 0; k < 4; ++k)
    if (!prepare_local_axes::Atom_Point(offset, iph, words(prepare_local_axes::WORDS - 3 + k), p[k])) {
      prepare_local_axes::Fallback_Warning(line);
      return;
    }

  const FMat<float, 3>& m = st::Phase_Cell_Record(iph).Orth_Cr_cel;
  FVec<float, 3> d1, d2;
  for (int i = 1; i <= 3; ++i) {
    d1(i) = p[1](i) - p[0](i);
    d2(i) = p[3](i) - p[2](i);
  }
  const FVec<float, 3> u1 = prepare_local_axes::Frame_Vector(m, d1), u2 = prepare_local_axes::Frame_Vector(m, d2);
  const float l1 = prepare_local_axes::Length(u1);
  if (l1 < prepare_local_axes::SMALLEST_LENGTH) {
    prepare_local_axes::Fallback_Warning(line);
    return;
  }
  const FVec<float, 3> e1 = prepare_local_axes::Scaled(u1, 1.0f / l1);
  const FVec<float, 3> w = quarzel::math3d::Cross_Product_Real(e1, u2);
  const float lw = prepare_local_axes::Length(w);
  if (lw < prepare_local_axes::SMALLEST_LENGTH) {
    prepare_local_axes::Fallback_Warning(line);
    return;
  }
  const FVec<float, 3> e3 = prepare_local_axes::Scaled(w, 1.0f / lw);
  const FVec<float, 3> e2 = quarzel::math3d::Cross_Product_Real(e3, e1);
  for (int i = 1; i <= 3; ++i) {
    r(i, v1) = e1(i);
    r(i, v2) = e2(i);
    r(i, v3) = e3(i);
  }
}

void Model_Atoms_Local_Axes(int iph) {
  int offset = 0;
  for (int p = 1; p < iph; ++p) offset += st::Nat(p);
  const auto& cell = st::Phase_Cell_Record(iph);
  for (int a = offset + 1; a <= offset + st::Nat(iph); ++a) {
    if (!prepare_local_axes::Is_Model_Type(st::Typ(a))) continue;
    // The model record of the atom is the one its species field names.
    const int spc = st::Spc(a);
    if (spc < 1 || spc > st::MAX_MAG_FF_MODELS) continue;
    auto& model = st::Mag_FF_Model(spc);
    FMat<float, 3> r;
    if ((model.Text_Flag & 1) != 0)
      Local_Axes_Rotation(offset, iph, model.Frame_Text, r);
    else
      r = quarzel::cell::Rotation_About_Axis(model.Axis, -model.Angle, &cell);
    model.Rotation = r;
    prepare_local_axes::Out("");
    prepare_local_axes::Out(" => Rotation matrix to local cartesian axis for atom: " +
        plat::fixed(st::Atom_Label(a), st::ATOM_LABEL_LENGTH) + "  " +
        plat::fixed(st::Typ(a), st::ATOM_TYPE_LENGTH));
    for (int k = 1; k <= 3; ++k) prepare_local_axes::Out(plat::fio::format("(3f12.4)", {r(1, k), r(2, k), r(3, k)}));
  }
}

}  // namespace engine::prepare
