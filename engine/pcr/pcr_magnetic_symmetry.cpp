// Symmetry blocks of a phase: the operator block after the space-group line
// (explicit operators with their magnetic and displacement matrices,
// Shubnikov operators, basis functions of irreducible representations, or
// the time-reversal line of a magnetic phase given by its space group), and
// the magnetic-group block of a magnetic-group phase with the crystal space
// group taken from its magnetic group.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/pcr/pcr_lines.h"
#include "engine/pcr/pcr_reader.h"
#include "engine/state/job_tables.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_symmetry.h"
#include "platform/ftext.h"
#include "quarzel/magnetic/magnetic_pcr.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/strings_findfmt.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_build.h"
#include "quarzel/symmetry/symmetry_classes.h"
#include "quarzel/symmetry/symmetry_lattice.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"
#include "quarzel/symmetry/symmetry_operators.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace engine::pcr {

namespace st = engine::state;
namespace qs = quarzel::strings;
namespace sy = quarzel::symmetry;
namespace mg = quarzel::magnetic;
using namespace detail;
using plat::FMat;
using plat::FVec;

namespace {

constexpr int OP_TEXT_LENGTH = 80;
constexpr int WORD_LENGTH = 132;
constexpr int TIME_REVERSAL_VALUES = 25;  // fields of the time-reversal line

bool Is_Magnetic(int jbt) {
  const int a = std::abs(jbt);
  return a == 1 || a == 5 || a == 10 || a == 15;
}

std::string Phase2(int iph) { return Int_Field(iph, 2); }

FMat<int, 3> Scaled(const FMat<int, 3>& r, int s) {
  FMat<int, 3> m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = s * r(i, j);
  return m;
}

// t det(R) R: the action on a moment of an operator with time inversion t.
FMat<int, 3> Moment_Matrix(const FMat<int, 3>& r, int t) {
  return Scaled(r, t * quarzel::math3d::Determinant_Int3(r));
}

// The signed index of a matrix acting on moments or displacements, looked up
// in the whole rotation table; a matrix that is not there is reported on the
// message channel and gives 0.
int Matrix_Index(const FMat<int, 3>& m) {
  int index = 0;
  sy::Rotation_Table_Index(m, 1, 36, index);
  if (sy::Error_Flag) {
    st::Write_Line(plat::trimmed(sy::Error_Message));
    sy::Clear_Symmetry_Error();
  }
  return index;
}

// The operators of one block as they are read.
class Operator_Block {
 public:
  Operator_Block(int iph, int first, int last) : iph_(iph), first_(first), last_(last) {
    for (int k = 1; k <= st::MAX_SYM_OPS; ++k) symbols_(k) = plat::blank(OP_TEXT_LENGTH);
    st::Magnetic_Group_Lines(iph).clear();
  }

  // Reads the next line whole, passing over comments; the line is kept as
  // a line of the block.  False, with an error, at the end of the file.
  bool Text_Line(std::string& line) {
    if (!Skip_Comments(line)) {
      Set_Read_Error("end of file in the symmetry operators of phase " + Phase2(iph_));
      return false;
    }
    st::Magnetic_Group_Lines(iph_).push_back(plat::fixed(line, st::MAGNETIC_GROUP_LINE_LENGTH));
    return true;
  }

  // Operator line j with its rotation and translation; false, with an
  // error, for an operator whose rotation is not a crystallographic one.
  bool Add(int j, const FMat<int, 3>& rot, const FVec<float, 3>& tr, std::string_view symbol,
           std::string_view text, int isy) {
    int index = 0;
    const bool unread = sy::Error_Flag;
    if (!unread) sy::Rotation_Table_Index(rot, first_, last_, index);
    // A list whose axes the operators settle themselves may hold the
    // rotations of the other table; they are looked up again once the
    // group is known.
    if (!unread && index == 0 && either_range_) {
      sy::Clear_Symmetry_Error();
      sy::Rotation_Table_Index(rot, first_ == 1 ? 25 : 1, first_ == 1 ? 36 : 24, index);
    }
    if (sy::Error_Flag || index == 0) {
      sy::Clear_Symmetry_Error();
      Set_Error({" Error in symmetry operator: " + std::string(plat::trimmed(text)) +
                 ", for phase: " + Phase2(iph_)});
      return false;
    }
    const auto& lat = sy::Lattice_Centring_State;
    if (j >= 2 && lat.Centring_Count > 1 && isy != 2) {
      for (int m = 1; m <= stored_; ++m) {
        if (index_(m) != index) continue;
        for (int c = 2; c <= lat.Centring_Count; ++c) {
          float diff = 0.0f;
          for (int i = 1; i <= 3; ++i) {
            float s = tr_(i, m) + lat.Centring_Vectors(i, c);
            if (s >= 1.0f) s -= 1.0f;
            diff += std::fabs(s - tr(i));
          }
          if (diff < 1.0e-4f) return true;  // a centring copy of operator m
        }
      }
    }
    if (stored_ >= st::MAX_SYM_OPS) {
      st::Write_Line(" Warning!!, symmetry op. are possibly wrong!");
      st::Write_Line(" Please, supply your own symmetry operators");
      return true;
    }
    ++stored_;
    index_(stored_) = index;
    rot_[static_cast<std::size_t>(stored_ - 1)] = rot;
    for (int i = 1; i <= 3; ++i) tr_(i, stored_) = tr(i);
    symbols_(stored_) = plat::fixed(symbol, OP_TEXT_LENGTH);
    return true;
  }

  void Either_Range() { either_range_ = true; }

  // The translations that the stored operators carry as lattice
  // translations: those of the operators with the identity rotation and the
  // differences between operators with one rotation.
  void Lattice_Translations(std::vector<FVec<float, 3>>& out) const {
    const auto known = [&](const FVec<float, 3>& v) {
      return Zero_Modulo(v) || std::any_of(out.begin(), out.end(), [&](const FVec<float, 3>& w) {
               return Zero_Modulo(FVec<float, 3>{{v(1) - w(1), v(2) - w(2), v(3) - w(3)}});
             });
    };
    for (int m = 1; m <= stored_; ++m)
      for (int k = m; k <= stored_; ++k) {
        if (rot_[static_cast<std::size_t>(m - 1)] != rot_[static_cast<std::size_t>(k - 1)]) continue;
        FVec<float, 3> v;
        for (int i = 1; i <= 3; ++i) v(i) = tr_(i, k) - (k == m ? 0.0f : tr_(i, m));
        for (int i = 1; i <= 3; ++i) v(i) -= std::floor(v(i) + 1.0e-4f);
        if (k == m && rot_[static_cast<std::size_t>(m - 1)] != Identity()) continue;
        if (!known(v)) out.push_back(v);
      }
  }

  // Puts first one operator of each coset of the lattice translations
  // (columns 1..n of vectors, besides the null one) and, with inversion, of
  // the inversion at the origin, the copies after them in the order read;
  // returns the number of the former.
  int Representatives_First(plat::Matrix_View<const float> vectors, int n, bool inversion) {
    const auto copy = [&](int k, int m, int sign) {
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
          if (rot_[static_cast<std::size_t>(k - 1)](i, j) != sign * rot_[static_cast<std::size_t>(m - 1)](i, j))
            return false;
      for (int c = 0; c <= n; ++c) {
        FVec<float, 3> d;
        for (int i = 1; i <= 3; ++i) d(i) = tr_(i, k) - sign * tr_(i, m) - (c == 0 ? 0.0f : vectors(i, c));
        if (Zero_Modulo(d)) return true;
      }
      return false;
    };
    std::vector<int> first, later;
    for (int k = 1; k <= stored_; ++k) {
      bool repeated = false;
      for (std::size_t m = 0; m < first.size() && !repeated; ++m)
        repeated = copy(k, first[m], 1) || (inversion && copy(k, first[m], -1));
      (repeated ? later : first).push_back(k);
    }
    std::vector<int> order = first;
    order.insert(order.end(), later.begin(), later.end());
    const plat::FArray<int, 1> index = index_;
    const plat::FArray<float, 2> tr = tr_;
    const std::vector<FMat<int, 3>> rot = rot_;
    const plat::FArray<std::string, 1> symbols = symbols_;
    for (int m = 1; m <= stored_; ++m) {
      const int k = order[static_cast<std::size_t>(m - 1)];
      index_(m) = index(k);
      rot_[static_cast<std::size_t>(m - 1)] = rot[static_cast<std::size_t>(k - 1)];
      for (int i = 1; i <= 3; ++i) tr_(i, m) = tr(i, k);
      symbols_(m) = symbols(k);
    }
    return static_cast<int>(first.size());
  }

  // The rotation indices looked up again in the table range [first, last].
  bool Index_Again(int first, int last) {
    for (int m = 1; m <= stored_; ++m) {
      int index = 0;
      sy::Rotation_Table_Index(rot_[static_cast<std::size_t>(m - 1)], first, last, index);
      if (sy::Error_Flag || index == 0) {
        sy::Clear_Symmetry_Error();
        Set_Error({" Error in symmetry operator: " + std::string(plat::trimmed(symbols_(m))) +
                   ", for phase: " + Phase2(iph_)});
        return false;
      }
      index_(m) = index;
    }
    return true;
  }

  const FMat<int, 3>& Rotation(int m) const { return rot_[static_cast<std::size_t>(m - 1)]; }
  FVec<float, 3> Translation(int m) const { return {{tr_(1, m), tr_(2, m), tr_(3, m)}}; }

  // Keeps the stored operators (those with a proper rotation only, when
  // proper_only) as the phase's operators.
  void Keep(bool proper_only) {
    kept_ = 0;
    for (int m = 1; m <= stored_; ++m) {
      if (proper_only && index_(m) < 0) continue;
      ++kept_;
      st::Sym_Rot_Index(iph_, kept_) = index_(m);
      for (int i = 1; i <= 3; ++i) st::Sym_Translation(iph_, kept_, i) = tr_(i, m);
      kept_rot_.push_back(rot_[static_cast<std::size_t>(m - 1)]);
    }
    st::Phase_Nops(iph_) = kept_;
    st::N_Magnetic_Group_Lines(iph_) = static_cast<int>(st::Magnetic_Group_Lines(iph_).size());
  }

  int Stored() const { return stored_; }
  int Kept() const { return kept_; }
  const FMat<int, 3>& Kept_Rotation(int m) const {
    return kept_rot_[static_cast<std::size_t>(m - 1)];
  }
  plat::FArray<std::string, 1>& Symbols() { return symbols_; }

 private:
  static bool Zero_Modulo(const FVec<float, 3>& v) {
    float d = 0.0f;
    for (int i = 1; i <= 3; ++i) d += std::fabs(v(i) - std::nearbyint(v(i)));
    return d < 1.0e-4f;
  }
  static FMat<int, 3> Identity() {
    FMat<int, 3> e{};
    for (int i = 1; i <= 3; ++i) e(i, i) = 1;
    return e;
  }

  int iph_, first_, last_;
  bool either_range_ = false;
  int stored_ = 0, kept_ = 0;
  plat::FArray<int, 1> index_{st::MAX_SYM_OPS};
  plat::FArray<float, 2> tr_{3, st::MAX_SYM_OPS};
  std::vector<FMat<int, 3>> rot_ = std::vector<FMat<int, 3>>(st::MAX_SYM_OPS);
  std::vector<FMat<int, 3>> kept_rot_;
  plat::FArray<std::string, 1> symbols_{st::MAX_SYM_OPS};
};

// ---- Block header ---------------------------------------------------------------------

// The header line of the block and its limits; false when the reading must
// stop.
bool Read_Header(int iph, int max_matrices) {
  const int isy = st::Isy(iph);
  const int aj = std::abs(st::Jbt(iph));
  int& nsym = st::Nsym(iph);
  int& laue = st::Phase_Laue_Class(iph);
  if (aj == 15) {
    if (!Data_Line("iiiii", {&nsym, &st::Cen(iph), &laue, &st::DepMat(iph), &st::MagMat(iph)}))
      return false;
  } else if (isy == -2) {
    if (!Data_Line("iiiii", {&nsym, &st::Cen(iph), &laue, &st::MagMat(iph), &st::N_Bas(iph)}))
      return false;
    if (st::N_Bas(iph) > st::MAX_BASIS_FUNCTIONS) {
      Set_Error({" Too many basis functions in phase " + Phase2(iph)});
      return false;
    }
    std::vector<int> ci(st::MAX_BASIS_FUNCTIONS, 0);
    std::vector<plat::fio::InItem> items;
    for (int& c : ci) items.emplace_back(&c);
    if (!Data_Line("iiiiiiiiiiii", plat::fio::InList(items.data(), items.size()))) return false;
    for (int b = 1; b <= st::MAX_BASIS_FUNCTIONS; ++b)
      st::Ci_Indicator(b, iph) = b <= st::N_Bas(iph) ? ci[static_cast<std::size_t>(b - 1)] : 0;
  } else {
    if (!Data_Line("iiii", {&nsym, &st::Cen(iph), &laue, &st::MagMat(iph)})) return false;
  }
  if (nsym > st::MAX_SYM_OPS) {
    Set_Error({" Too many symmetry operators in phase " + Phase2(iph)});
    return false;
  }
  if (st::Cen(iph) < 1) st::Cen(iph) = 1;
  if (isy == 2) st::MagMat(iph) = 1;
  const bool magnetic = Is_Magnetic(st::Jbt(iph));
  const bool representations = magnetic && isy == -2;
  if (representations) {
    int total = 0;
    for (int p = 1; p < iph; ++p) total += std::abs(st::MagMat(p));
    if (total + std::abs(st::MagMat(iph)) > st::MAX_IRREPS) {
      Set_Error({" Too many irreducible representations. Phase: " + Int_Field(iph, 3)});
      return false;
    }
  }
  if (!magnetic) st::MagMat(iph) = 0;
  if (aj != 15) st::DepMat(iph) = 0;
  if (!representations && st::MagMat(iph) > max_matrices) {
    Set_Error({" Too many magnetic rotation matrices in phase " + Phase2(iph)});
    return false;
  }
  if (st::DepMat(iph) > max_matrices) {
    Set_Error({" Too many atomic shifts rotation matrices in phase " + Phase2(iph)});
    return false;
  }
  return true;
}

// ---- Operator lines -----------------------------------------------------------------------

// A matrix line "IIIIIIIIIF": the nine elements row by row and the phase.
bool Matrix_Data_Line(FMat<int, 3>& m, float& phase) {
  return Data_Line("IIIIIIIIIF", {&m(1, 1), &m(1, 2), &m(1, 3), &m(2, 1), &m(2, 2), &m(2, 3),
                                  &m(3, 1), &m(3, 2), &m(3, 3), &phase});
}

// The operator of line j given as numbers, with its matrix lines.
bool Read_Numeric_Operator(int iph, int j, Operator_Block& block) {
  FMat<int, 3> rot{};
  FVec<float, 3> tr{};
  if (!Data_Line("iiifiiifiiif",
                 {&rot(1, 1), &rot(1, 2), &rot(1, 3), &tr(1), &rot(2, 1), &rot(2, 2), &rot(2, 3),
                  &tr(2), &rot(3, 1), &rot(3, 2), &rot(3, 3), &tr(3)}))
    return false;
  std::string symbol = plat::blank(OP_TEXT_LENGTH);
  sy::Clear_Symmetry_Error();
  sy::Op_To_Text(rot, tr, symbol);
  if (!block.Add(j, rot, tr, symbol, symbol, 1)) return false;
  for (int k = 1; k <= st::DepMat(iph); ++k) {
    FMat<int, 3> m{};
    float phase = 0.0f;
    if (!Matrix_Data_Line(m, phase)) return false;
    st::Disp_Rot_Index(iph, k, j) = Matrix_Index(m);
    st::Disp_Rot_Phase(iph, k, j) = phase;
  }
  for (int k = 1; k <= st::MagMat(iph); ++k) {
    FMat<int, 3> m{};
    float phase = 0.0f;
    if (!Matrix_Data_Line(m, phase)) return false;
    st::Mag_Rot_Index(iph, k, j) = Matrix_Index(m);
    st::Mag_Rot_Phase(iph, k, j) = phase;
  }
  return true;
}

bool Has_Letter(std::string_view w) {
  return std::any_of(w.begin(), w.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The magnetic part of a Shubnikov operator in "u,v,w" or "mx,my,mz"
// notation, as a moment matrix.
FMat<int, 3> Magnetic_Part(std::string_view word) {
  std::string t = qs::Remove_Blanks(word);
  if (t.find_first_of("mM") != std::string::npos) {
    std::string u;
    for (char c : t) {
      if (c == 'm' || c == 'M') continue;
      const std::size_t p = std::string_view("xXyYzZ").find(c);
      u += p == std::string_view::npos ? c : "uuvvww"[p];
    }
    t = u;
  }
  t = std::string(plat::trimmed(t)) + ",0.0";
  FMat<int, 3> m{};
  float value = 0.0f;
  sy::Magnetic_Op_From_Text(t, m, value);
  return m;
}

// Form of the third word of the Shubnikov lines: fixed by the first line.
enum class Third_Word { Unknown, Number, Magnetic };

// Shubnikov operator line j: a label, the operator and its time inversion
// or its magnetic part.
bool Read_Shubnikov_Operator(int iph, int j, Operator_Block& block, Third_Word& form) {
  std::string line;
  if (!block.Text_Line(line)) return false;
  const std::size_t bang = line.find('!', 1);
  const std::string text = plat::fixed(line.substr(0, bang), line.size());
  plat::FArray<std::string, 1> words(10);
  for (int i = 1; i <= 10; ++i) words(i) = plat::blank(WORD_LENGTH);
  int n = 0;
  qs::Split_Quoted_Words(text, words, n);
  const auto operator_error = [&] {
    Set_Error({" Error in Shubnikov operator: " + std::string(plat::trimmed(text)) +
               ", for phase: " + Phase2(iph)});
    return false;
  };
  if (n < 2 || n > 4) return operator_error();
  const std::string second(plat::trimmed(words(2)));
  const auto inversion_error = [&] {
    Set_Error({" Error Reading the time inversion part of the operator: " + second +
               "  for phase: " + Phase2(iph)});
    return false;
  };
  std::string op_text;
  int t = 0;
  FMat<int, 3> moment{};
  bool by_inversion = true;
  if (n == 2) {
    const std::size_t comma = second.rfind(',');
    if (comma == std::string::npos) return inversion_error();
    op_text = second.substr(0, comma);
    const std::string tail = second.substr(comma + 1);
    if (plat::is_blank(tail) || plat::fio::read_list_text(tail, {&t}) != 0)
      return inversion_error();
  } else {
    op_text = second;
    const std::string third(plat::trimmed(words(3)));
    const Third_Word kind = Has_Letter(third) ? Third_Word::Magnetic : Third_Word::Number;
    // One block uses one form for all its operators.
    if (form == Third_Word::Unknown) form = kind;
    if (kind != form) return operator_error();
    if (kind == Third_Word::Number) {
      if (plat::fio::read_list_text(third, {&t}) != 0) return inversion_error();
    } else {
      by_inversion = false;
      moment = Magnetic_Part(third);
    }
  }
  FMat<int, 3> rot{};
  FVec<float, 3> tr{};
  sy::Op_From_Text(plat::fixed(op_text, OP_TEXT_LENGTH), 1, rot, &tr);
  if (!block.Add(j, rot, tr, op_text, text, 2)) return false;
  if (by_inversion) moment = Moment_Matrix(rot, t);
  st::Mag_Rot_Index(iph, 1, j) = Matrix_Index(moment);
  st::Mag_Rot_Phase(iph, 1, j) = 0.0f;
  return true;
}

// The BASR (or BASI) line of representation r and operator line j.
bool Read_Basis_Line(int iph, int r, int j, bool imaginary, Operator_Block& block) {
  std::string line;
  if (!block.Text_Line(line)) return false;
  const int nb = std::max(st::N_Bas(iph), 0);
  std::vector<float> v(static_cast<std::size_t>(3 * nb), 0.0f);
  std::vector<plat::fio::InItem> items;
  for (float& x : v) items.emplace_back(&x);
  const std::string rest(plat::cols(line, 5, static_cast<int>(line.size())));
  if (nb > 0 &&
      plat::fio::read_list_text(rest, plat::fio::InList(items.data(), items.size())) != 0) {
    Set_Error({std::string(" Error Reading ") + (imaginary ? "BASI" : "BASR") +
               "! ...less Basis Functions than asked. Phase: " + Phase2(iph)});
    return false;
  }
  auto& basis = imaginary ? st::Basis_Imag : st::Basis_Real;
  for (int b = 1; b <= nb; ++b)
    for (int c = 1; c <= 3; ++c)
      basis(c, b, r, j) = v[static_cast<std::size_t>(3 * (b - 1) + c - 1)];
  return true;
}

// A magnetic or displacement matrix line ("MSYM u,v,w,0.0"): its matrix and
// its phase, the number after the last comma.  False, with the error naming
// the line, when a component or the phase does not read.
bool Matrix_Line(int iph, const std::string& line, FMat<int, 3>& m, float& phase) {
  sy::Magnetic_Op_From_Text(line, m, phase);
  // A letter other than u, v, w among the components (NaN, Inf, a misspelt
  // component) is refused; a component written as 0 leaves its row empty,
  // which the matrix table tells about later.
  std::string message;
  const std::string_view body = std::string_view(line).substr(0, std::min(line.rfind(','), line.size()));
  const std::size_t from = body.find_first_of(" \t") == std::string_view::npos ? 0 : body.find_first_of(" \t");
  for (std::size_t i = from; i < body.size(); ++i) {
    const char c = plat::upper(body[i]);
    if (c >= 'A' && c <= 'Z' && c != 'U' && c != 'V' && c != 'W') {
      message = std::string(plat::trimmed(sy::Error_Message));
      if (message.empty()) message = "a component does not read";
      break;
    }
  }
  sy::Clear_Symmetry_Error();
  const std::size_t comma = line.rfind(',');
  if (message.empty() && comma != std::string::npos) {
    float v = 0.0f;
    const std::string_view tail = std::string_view(line).substr(comma + 1);
    if (!plat::is_blank(tail) && plat::fio::read_list_text(tail, {&v}) != 0)
      message = "the phase '" + std::string(plat::stripped(tail)) + "' after the last comma is no finite number";
  }
  if (message.empty()) return true;
  Set_Error({" Error in the magnetic matrix: " + std::string(plat::stripped(line)) + ", for phase: " + Phase2(iph),
             " => " + message, Pcr_Line_Text(0)});
  return false;
}

// An operator line in text form ("SYMM x,y,z") with its matrix or
// basis-function lines.  generators: set by a first line that begins "neg".
bool Read_Text_Operator(int iph, int j, Operator_Block& block, bool& generators) {
  std::string line;
  if (!block.Text_Line(line)) return false;
  if (j == 1) generators = line.compare(0, 3, "neg") == 0 || line.compare(0, 3, "NEG") == 0;
  FMat<int, 3> rot{};
  FVec<float, 3> tr{};
  sy::Op_From_Text(line, 6, rot, &tr);
  const std::string symbol(plat::cols(line, 6, 5 + OP_TEXT_LENGTH));
  if (!block.Add(j, rot, tr, symbol, line, st::Isy(iph))) return false;
  const int magmat = st::MagMat(iph);
  if (Is_Magnetic(st::Jbt(iph)) && st::Isy(iph) == -2) {
    int first = 1;
    for (int p = 1; p < iph; ++p) first += std::abs(st::MagMat(p));
    for (int r = 0; r < std::abs(magmat); ++r) {
      if (!Read_Basis_Line(iph, first + r, j, false, block)) return false;
      if (magmat < 0 && !Read_Basis_Line(iph, first + r, j, true, block)) return false;
    }
    return true;
  }
  for (int k = 1; k <= st::DepMat(iph); ++k) {
    if (!block.Text_Line(line)) return false;
    FMat<int, 3> m{};
    float phase = 0.0f;
    if (!Matrix_Line(iph, line, m, phase)) return false;
    st::Disp_Rot_Index(iph, k, j) = Matrix_Index(m);
    st::Disp_Rot_Phase(iph, k, j) = phase;
  }
  for (int k = 1; k <= magmat; ++k) {
    if (!block.Text_Line(line)) return false;
    FMat<int, 3> m{};
    float phase = 0.0f;
    if (!Matrix_Line(iph, line, m, phase)) return false;
    st::Mag_Rot_Index(iph, k, j) = Matrix_Index(m);
    st::Mag_Rot_Phase(iph, k, j) = phase;
  }
  return true;
}

// ---- Time-reversal line ------------------------------------------------------------------------

// paired: the number of reduced operators of a group whose inversion lies
// off the origin, whose block holds each reduced operator followed, paired
// places further on, by its inversion partner; 0 otherwise.  Such a line
// gives the reduced operators and then the inversion; a line that stops
// before the inversion (as files of that group were written before) leaves
// it without time reversal and its place 0.
bool Read_Time_Reversal(int iph, const Operator_Block& block, int paired) {
  const int n = paired > 0 ? paired + 1 : block.Stored() + (st::Cen(iph) != 1 ? 1 : 0);
  std::vector<int> t(TIME_REVERSAL_VALUES, 0);
  std::vector<plat::fio::InItem> items;
  for (int& v : t) items.emplace_back(&v);
  if (!Data_Line(std::string(TIME_REVERSAL_VALUES, 'i'),
                 plat::fio::InList(items.data(), items.size())))
    return false;
  st::MagMat(iph) = 1;
  bool valid = n <= TIME_REVERSAL_VALUES;
  for (int i = 1; valid && i <= n; ++i) {
    const int v = t[static_cast<std::size_t>(i - 1)];
    valid = std::abs(v) == 1 || (paired > 0 && i == n && v == 0);
  }
  if (!valid) {
    Set_Error({" Error Reading time reversal symbols! ...please provide +1 or -1 for the first " +
               Int_Field(paired > 0 ? paired : n, 2) + " symmetry operators"});
    return false;
  }
  for (int i = 1; i <= n; ++i) st::Time_Reversal(iph, i) = t[static_cast<std::size_t>(i - 1)];
  const int N = block.Kept();
  if (paired > 0) {
    const int inversion = t[static_cast<std::size_t>(paired)] == -1 ? -1 : 1;
    for (int m = 1; m <= N; ++m) {
      const int r = m > paired ? m - paired : m;
      const int tm = t[static_cast<std::size_t>(r - 1)] * (m > paired ? inversion : 1);
      st::Mag_Rot_Index(iph, 1, m) = Matrix_Index(Moment_Matrix(block.Kept_Rotation(m), tm));
      st::Mag_Rot_Phase(iph, 1, m) = 0.0f;
    }
    return true;
  }
  for (int m = 1; m <= N; ++m) {
    st::Mag_Rot_Index(iph, 1, m) =
        Matrix_Index(Moment_Matrix(block.Kept_Rotation(m), t[static_cast<std::size_t>(m - 1)]));
    st::Mag_Rot_Phase(iph, 1, m) = 0.0f;
  }
  if (n >= 1 && t[static_cast<std::size_t>(n - 1)] == -1)
    for (int m = 1; m <= N && N + m <= st::MAX_SYM_OPS; ++m) {
      st::Mag_Rot_Index(iph, 1, N + m) = -st::Mag_Rot_Index(iph, 1, m);
      st::Mag_Rot_Phase(iph, 1, N + m) = 0.0f;
    }
  return true;
}

// The phase's space group from n operator texts in the mode given; false,
// with the error, when no group could be built.
bool Build_Phase_Group(int iph, std::string_view symbol, const plat::FArray<std::string, 1>& texts, int n,
                       std::string_view mode) {
  auto& group = st::Phase_Space_Group(iph);
  sy::Clear_Symmetry_Error();
  sy::Set_SpaceGroup(symbol, group, &texts, n, mode);
  if (sy::Error_Flag && group.Multiplicity < 1) {
    const std::string message(plat::trimmed(sy::Error_Message));
    sy::Clear_Symmetry_Error();
    Set_Error({" Error in the symmetry operators of phase " + Phase2(iph), " => " + message});
    return false;
  }
  sy::Clear_Symmetry_Error();
  return true;
}

// A list of operators that is not magnetic: the lattice is that of the
// symbol with the translations the operators carry; one operator of each
// coset of the lattice (and, with Cen 2, of the inversion at the origin) is
// kept, so that an operator given with its centring copies, as a full list
// is, is summed once; the phase's group is the whole group the kept
// operators stand for, and its Laue class replaces the header's.
void Complete_Operator_List(int iph, std::string_view symbol, std::vector<FVec<float, 3>> vectors,
                            Operator_Block& block) {
  auto& lattice = sy::Lattice_Centring_State;
  block.Lattice_Translations(vectors);
  plat::FArray<float, 2> columns(3, sy::MAX_CENTRING_VECTORS - 1);
  int n = std::min(static_cast<int>(vectors.size()), sy::MAX_CENTRING_VECTORS - 1);
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= 3; ++i) columns(i, k) = vectors[static_cast<std::size_t>(k - 1)](i);
  std::string letter(1, ' ');
  sy::Lattice_Symbol_From_Centrings(n, plat::Matrix_View<float>(columns), letter);
  const bool inversion = st::Cen(iph) == 2;
  const int reduced = block.Representatives_First(plat::Matrix_View<const float>(columns), n, inversion);

  const int c = n + 1;
  const int cen = st::Cen(iph);
  st::Lattice_Factor(iph) = static_cast<float>(c * cen);
  st::Intensity_Factor(iph) = (c * cen) * (c * cen);

  // The whole group: the kept operators, their inversion images, and all
  // of them shifted by each lattice translation.
  const int total = reduced * (inversion ? 2 : 1) * c;
  if (total > sy::GENERATOR_WORKSPACE_SIZE) {
    Set_Error({" Too many symmetry operators in phase " + Phase2(iph)});
    return;
  }
  plat::FArray<std::string, 1> texts(std::max(total, 1));
  int m = 0;
  for (int k = 0; k < c; ++k)
    for (int sign : {1, -1}) {
      if (sign < 0 && !inversion) continue;
      for (int j = 1; j <= reduced; ++j) {
        FMat<int, 3> r = Scaled(block.Rotation(j), sign);
        FVec<float, 3> t = block.Translation(j);
        for (int i = 1; i <= 3; ++i) {
          t(i) = sign * t(i) + (k == 0 ? 0.0f : columns(i, k));
          t(i) -= std::floor(t(i) + 1.0e-4f);
        }
        std::string text = plat::blank(OP_TEXT_LENGTH);
        sy::Op_To_Text(r, t, text);
        texts(++m) = plat::fixed(text, OP_TEXT_LENGTH);
      }
    }
  if (!Build_Phase_Group(iph, symbol, texts, total, "FIX")) return;
  const auto& group = st::Phase_Space_Group(iph);
  // Hexagonal axes when a rotation has a column of the hexagonal kind.
  bool hexagonal = group.Hexagonal;
  for (int j = 1; j <= reduced; ++j)
    for (int col = 1; col <= 2; ++col) {
      const FMat<int, 3>& r = block.Rotation(j);
      hexagonal = hexagonal || std::abs(r(1, col)) + std::abs(r(2, col)) + std::abs(r(3, col)) > 1;
    }
  sy::Hexagonal_Flag = hexagonal;
  if (!block.Index_Again(hexagonal ? 25 : 1, hexagonal ? 36 : 24)) return;
  const int laue = sy::Laue_Class_Number(group.Laue_Class);
  sy::Clear_Symmetry_Error();
  if (laue >= 1) st::Phase_Laue_Class(iph) = laue;
  st::Explicit_Operator_List(iph) = true;
  block.Keep(false);
  // One operator of each coset is summed, the lattice by its factor; the
  // copies stay after them for the PCR file.
  st::Operators_Given(iph) = block.Stored();
  st::Nsym(iph) = reduced;
  st::Phase_Nops(iph) = reduced;
  lattice.Centring_Count = 1;
}

}  // namespace

// The text whose first letter names the lattice of a phase's symbol: a
// symbol on rhombohedral axes (":R") names a primitive lattice.
std::string Lattice_Text(std::string_view symbol) {
  const std::size_t colon = symbol.find(':');
  if (colon != std::string_view::npos && colon + 1 < symbol.size() &&
      plat::upper(plat::adjustl(std::string(symbol.substr(colon + 1)))[0]) == 'R')
    return "P";
  return std::string(symbol);
}

// ---- Operator block of a phase ------------------------------------------------------------------

void Read_PCR_Magnetic_Symmetry(int iph, std::string_view symbol, int max_matrices) {
  auto& lattice = sy::Lattice_Centring_State;
  lattice.Centring_Count = 1;
  const int isy = st::Isy(iph);
  const int aj = std::abs(st::Jbt(iph));
  st::Explicit_Operator_List(iph) = false;
  st::Operators_Given(iph) = 0;

  if (isy == 0) {
    const auto& group = st::Phase_Space_Group(iph);
    const int reduced = group.Num_Reduced_Ops;
    // With the inversion off the origin the partners differ from the
    // reduced operators by more than a sign of the sine sums: they are summed
    // as operators of their own, and the phase counts as acentric.
    const bool off_origin = group.Centre_Code == 0 && 2 * reduced <= group.Multiplicity &&
                            2 * reduced <= st::MAX_SYM_OPS;
    st::Nsym(iph) = off_origin ? 2 * reduced : reduced;
    st::Phase_Laue_Class(iph) = sy::Laue_Class_Number(group.Laue_Class);
    st::Cen(iph) = off_origin ? 1 : std::max(1, group.Centre_Code);
    // The lattice letter of the group built from the symbol (a Hall symbol
    // names it after its first word).
    sy::Set_Lattice_From_Symbol(std::string(1, group.Lattice_Type));
    sy::Clear_Symmetry_Error();
    const int c = lattice.Centring_Count;
    st::Lattice_Factor(iph) = static_cast<float>(c * st::Cen(iph));
    st::Intensity_Factor(iph) = (c * st::Cen(iph)) * (c * st::Cen(iph));
    sy::Hexagonal_Flag = group.Hexagonal;
    const bool hexagonal = group.Hexagonal;
    const int first = hexagonal ? 25 : 1, last = hexagonal ? 36 : 24;
    Operator_Block block(iph, first, last);
    const bool centric = group.Centre_Code != 1;
    const int n = reduced;
    std::vector<int> partner(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (int j = 1; j <= n; ++j) {
      // A centric group keeps proper rotations only: a reduced operator
      // with an improper rotation stands for its inversion partner, which
      // the group lists n places further on.
      int k = j;
      if (centric && n + j <= group.Multiplicity) {
        int index = 0;
        sy::Rotation_Table_Index(group.Ops(j).Rot, first, last, index);
        sy::Clear_Symmetry_Error();
        if (index < 0) k = n + j;
      }
      partner[static_cast<std::size_t>(j - 1)] = k == j ? n + j : j;
      const auto& op = group.Ops(k);
      if (!block.Add(j, op.Rot, op.Tr, group.Op_Symbols(k), group.Op_Symbols(k), 0)) return;
    }
    // The inversion partners follow, in the same order.
    if (off_origin)
      for (int j = 1; j <= n; ++j) {
        const int k = partner[static_cast<std::size_t>(j - 1)];
        const auto& op = group.Ops(k);
        if (!block.Add(n + j, op.Rot, op.Tr, group.Op_Symbols(k), group.Op_Symbols(k), 0)) return;
      }
    block.Keep(centric && !off_origin);
    if ((aj == 10 || aj == 15) && st::Magnetic_Below_Flag(iph) == 1)
      Read_Time_Reversal(iph, block, off_origin ? n : 0);
    return;
  }

  // The tables hold at most MAX_OP_MATRICES matrices per operator.
  if (!Read_Header(iph, std::clamp(max_matrices, 0, st::MAX_OP_MATRICES))) return;
  sy::Set_Lattice_From_Symbol(Lattice_Text(symbol));
  sy::Clear_Symmetry_Error();
  const int c = lattice.Centring_Count;
  std::vector<FVec<float, 3>> symbol_vectors;
  for (int k = 2; k <= c; ++k)
    symbol_vectors.push_back({{lattice.Centring_Vectors(1, k), lattice.Centring_Vectors(2, k),
                               lattice.Centring_Vectors(3, k)}});
  if (st::MagMat(iph) != 0) {
    st::Lattice_Factor(iph) = static_cast<float>(c);
    st::Intensity_Factor(iph) = c * c;
  } else {
    lattice.Centring_Count = 1;
    st::Lattice_Factor(iph) = static_cast<float>(c * st::Cen(iph));
    st::Intensity_Factor(iph) = (c * st::Cen(iph)) * (c * st::Cen(iph));
  }
  const int laue = st::Phase_Laue_Class(iph);
  const bool hexagonal = laue >= 8 && laue <= 12;
  sy::Hexagonal_Flag = hexagonal;
  Operator_Block block(iph, hexagonal ? 25 : 1, hexagonal ? 36 : 24);
  if (st::MagMat(iph) == 0 && isy != 2) block.Either_Range();

  bool generators = false;
  Third_Word form = Third_Word::Unknown;
  for (int j = 1; j <= st::Nsym(iph); ++j) {
    bool ok = false;
    if (isy == 1)
      ok = Read_Numeric_Operator(iph, j, block);
    else if (isy == 2)
      ok = Read_Shubnikov_Operator(iph, j, block, form);
    else
      ok = Read_Text_Operator(iph, j, block, generators);
    if (!ok) return;
  }
  if (st::MagMat(iph) == 0 && isy != 2 && !generators) {
    Complete_Operator_List(iph, symbol, symbol_vectors, block);
    return;
  }

  // The phase's space group from the operators read.
  if (!Build_Phase_Group(iph, symbol, block.Symbols(), block.Stored(), generators ? "GEN" : "FIX")) return;
  st::Explicit_Operator_List(iph) = !generators;
  block.Keep(false);
}

// ---- Magnetic-group phases ----------------------------------------------------------------------

void Copy_Magnetic_To_Space_Group(const mg::Magnetic_Space_Group_Type& g, sy::Space_Group_Type& s) {
  s = sy::Space_Group_Type{};
  s.Number = g.Parent_Number;
  plat::assign(s.HM_Symbol, plat::fixed(g.Parent_Symbol, 20));
  plat::assign(s.Hall_Symbol, "");
  plat::assign(s.Generalized_Hall, "");
  plat::assign(s.Crystal_System, plat::fixed(g.Crystal_System, 12));
  plat::assign(s.Lattice_Symbol, plat::fixed(g.BNS_Symbol, 2));
  plat::assign(s.Setting_Type, g.Trn_From_Parent);
  const int nc = g.N_Centring, na = g.N_Anti_Centring;
  s.Centring_Count = nc + na;
  s.Centring_Vectors.resize(3, std::max(s.Centring_Count, 0));
  for (int k = 1; k <= nc; ++k)
    for (int i = 1; i <= 3; ++i) s.Centring_Vectors(i, k) = g.Centring_Vectors(i, k);
  for (int k = 1; k <= na; ++k)
    for (int i = 1; i <= 3; ++i) s.Centring_Vectors(i, nc + k) = g.Anti_Centring_Vectors(i, k);
  plat::assign(s.Centrosymmetry, plat::fixed(g.Centrosymmetry, 80));
  s.Centre_Code = g.Centred;
  s.Centre = g.Centre;
  s.Num_Reduced_Ops = g.N_Reduced_Ops;
  s.Multiplicity = g.Multiplicity;
  const int n = std::max(g.Multiplicity, 0);
  s.Ops.resize(n);
  s.Op_Symbols.reshape({plat::Bounds{1, n}}, plat::blank(sy::OP_SYMBOL_LENGTH));
  for (int k = 1; k <= n; ++k) {
    s.Ops(k) = g.Ops(k);
    plat::assign(s.Op_Symbols(k), plat::fixed(g.Op_Symbols(k), mg::MAG_OP_TEXT_LENGTH));
  }
}

namespace {

bool Unprimed_Origin_Inversion(const mg::Magnetic_Space_Group_Type& group) {
  const int n = std::min({group.Multiplicity, static_cast<int>(group.Ops.size()),
                          static_cast<int>(group.Mag_Ops.size())});
  for (int k = 1; k <= n; ++k) {
    const auto& op = group.Ops(k);
    bool inversion = true;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) inversion = inversion && op.Rot(i, j) == (i == j ? -1 : 0);
    if (!inversion || group.Mag_Ops(k).Phase < 0.0f) continue;
    float shift = 0.0f;
    for (int i = 1; i <= 3; ++i) shift += std::abs(op.Tr(i) - std::round(op.Tr(i)));
    if (shift < 1.0e-4f) return true;
  }
  return false;
}

}  // namespace

void Read_PCR_Magnetic_Group_Block(int iph) {
  auto& lines = st::Magnetic_Group_Lines(iph);
  lines.resize(1);  // the space-group line
  std::string line;
  for (;;) {
    if (!Read_Whole_Line(line)) {
      qs::Input_Error_Code = 100;
      qs::Append_Input_Error_Line("Error trying to read Shubnikov Group information ");
      return;
    }
    Echo(line);
    if (plat::index_of(line, "Atom") > 0) break;
    lines.push_back(plat::fixed(line, st::MAGNETIC_GROUP_LINE_LENGTH));
  }
  const int n = static_cast<int>(lines.size());
  st::N_Magnetic_Group_Lines(iph) = n;
  auto& group = st::Phase_Magnetic_Group(iph);
  mg::Clear_Magnetic_Error();
  mg::Read_PCR_Magnetic_Group(lines, 1, n, group, "PCR", "uvw");
  if (mg::Error_Flag) {
    const std::string message = plat::fixed(mg::Error_Message, 132);
    mg::Clear_Magnetic_Error();
    qs::Input_Error_Code = 100;
    // The block runs from the space-group line to the line before "Atom".
    const long atom_line = plat::io::record_number(PCR_UNIT);
    qs::Append_Input_Error_Line(" => In the magnetic-group block of phase " + Phase2(iph) + ": lines " +
                                std::to_string(atom_line - n) + " to " + std::to_string(atom_line - 1) +
                                " of the PCR file " + std::string(plat::trimmed(plat::io::connected_name(PCR_UNIT))));
    qs::Append_Input_Error_Line(message);
    return;
  }
  const int c = std::max(1, group.Centred);
  const int t = group.N_Centring + group.N_Anti_Centring;
  if (t > sy::MAX_CENTRING_VECTORS) {
    Set_Error({" Too many lattice translations in the magnetic group of phase " + Phase2(iph)});
    return;
  }
  st::Centre_Factor(iph) = c;
  // The sums run over every operator of the group: the sine sums cancel
  // only with an inversion at the origin without time reversal (with time
  // reversal, or off the origin, they stay).
  st::Cen(iph) = Unprimed_Origin_Inversion(group) ? 2 : 1;
  st::Lattice_Factor(iph) = static_cast<float>(c * t);
  st::Intensity_Factor(iph) = c * c * t * t;
  sy::Lattice_Centring_State.Centring_Count = t;
  Copy_Magnetic_To_Space_Group(group, st::Phase_Space_Group(iph));
}

}  // namespace engine::pcr
