#include "quarzel/symmetry/symmetry_setting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ftext.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_fractions.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/sg_tables.h"
#include "quarzel/symmetry/symmetry_optext.h"
#include "quarzel/symmetry/symmetry_seitz.h"
#include "quarzel/symmetry/symmetry_state.h"

namespace quarzel::symmetry {

namespace {

// ---- working storage of the setting routines -------------------------------

// Transformation text: the matrix read by rows and the origin text.
FMat<float, 3> Transformation_Work{};
std::string Origin_Text(40, ' ');

// Change between conventions: the two codes, T and its inverse for the
// source and the target, and the two factors of every conjugation.
struct Setting_Pair {
  FMat<int, 3> R = seitz::identity();
  FVec<float, 3> t{};
};
std::string Source_Code(2, ' ');
std::string Target_Code(2, ' ');
Setting_Pair Source_T, Source_Inv, Target_T, Target_Inv;

using Seitz24 = FMat<int, 4>;
Seitz24 Left_Factor{};
Seitz24 Right_Factor{};

constexpr std::size_t TRANSFORM_TEXT_LENGTH = 35;

// The integer Seitz matrix of (R, t), translations in 24ths.
Seitz24 seitz24(const FMat<int, 3>& r, const FVec<float, 3>& t) {
  Seitz24 s{};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) s(i, j) = r(i, j);
    s(i, 4) = (static_cast<int>(std::lround(24.0f * t(i))) + 48) % 24;
  }
  s(4, 4) = 1;
  return s;
}

Seitz24 product24(const Seitz24& a, const Seitz24& b) {
  Seitz24 p{};
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 4; ++k) p(i, j) += a(i, k) * b(k, j);
  return p;
}

// The column text of convention code for group number n.
std::string_view column_text(int n, std::string_view code) {
  const sgtables::Setting_Equivalent_Type& row = sgtables::Setting_Equivalents(n);
  if (code == "ML") return row.ML;
  if (code == "KO") return row.KO;
  if (code == "BC") return row.BC;
  return row.ZA;
}

bool known_code(std::string_view code) {
  return code == "IT" || code == "ML" || code == "KO" || code == "BC" || code == "ZA";
}

}  // namespace

// ---- transformation text ----------------------------------------------------

void Setting_Transformation_Text(const FMat<float, 3>& mat, const FVec<float, 3>& orig, std::string& text,
                                 std::optional<std::string_view> code) {
  const bool by_columns = code && code->size() >= 2 && (code->substr(0, 2) == "IT" || code->substr(0, 2) == "it");
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) Transformation_Work(i, j) = by_columns ? mat(j, i) : mat(i, j);

  // The whole line is built first and then cut to the caller's text, so a
  // short text loses its end and nothing else.
  std::string rows(256, ' ');
  Real_Op_To_Text(Transformation_Work, FVec<float, 3>{}, rows);
  std::string line(plat::trimmed(rows));
  const std::size_t p = line.find(',');
  if (p != std::string::npos) line = "a'=" + line.substr(0, p + 1) + " b'=" + line.substr(p + 1);
  const std::size_t q = line.rfind(',');
  if (q != std::string::npos) line = line.substr(0, q + 1) + " c'=" + line.substr(q + 1);
  for (char& c : line) {
    if (c == 'x') c = 'a';
    else if (c == 'y') c = 'b';
    else if (c == 'z') c = 'c';
  }
  strings::Triplet_Fraction_Text_Wide(orig, Origin_Text);
  line += "  -> Origin: ";
  line += plat::trimmed(Origin_Text);
  plat::assign(text, line);
}

// ---- inverse of a transformation --------------------------------------------

void Inverse_Setting(const FMat<int, 3>& m, const FVec<float, 3>& t, FMat<int, 3>& mi, FVec<float, 3>& ti) {
  Clear_Symmetry_Error();
  FMat<float, 3> a;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a(i, j) = static_cast<float>(m(i, j));
  mi = FMat<int, 3>{};
  ti = FVec<float, 3>{};
  FMat<float, 3> inv;
  int singular = 0;
  math3d::Invert_Matrix3(a, inv, singular);
  if (singular != 0) {
    Set_Symmetry_Error("Inversion Matrix Failed");
    return;
  }
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) mi(i, j) = static_cast<int>(std::lround(inv(i, j)));
    ti(i) = -(inv(i, 1) * t(1) + inv(i, 2) * t(2) + inv(i, 3) * t(3));
  }
}

// ---- change between tabulated conventions -----------------------------------

namespace {

// Reads T(code) of group n into pair and its inverse into inv, the column
// text into transform.  False, with the error state set, when it has no
// inverse or needs a change of cell.
bool read_transformation(int n, std::string_view code, std::string& transform, Setting_Pair& pair,
                         Setting_Pair& inv) {
  plat::assign(transform, column_text(n, code));
  // A change of cell basis need not be of finite order (a' = a + c).
  Op_From_Text(transform, 1, pair.R, &pair.t, false);
  if (Error_Flag) return false;
  Inverse_Setting(pair.R, pair.t, inv.R, inv.t);
  if (Error_Flag) return false;
  const int det = math3d::Determinant_Int3(pair.R);
  if (det != 1 && det != -1) {
    Set_Symmetry_Error(" The setting change from " + Source_Code + " to " + Target_Code +
                       " needs a change of cell (transformation determinant " + std::to_string(det) + ")");
    return false;
  }
  return true;
}

}  // namespace

void Change_Setting_Convention(std::string_view source, std::string_view target, Space_Group_Type& group,
                               std::string& transform, std::string& composite) {
  Clear_Symmetry_Error();
  sgtables::Fill_Setting_Equivalents();
  Source_Code = plat::fixed(source, 2);
  Target_Code = plat::fixed(target, 2);
  transform = plat::blank(TRANSFORM_TEXT_LENGTH);
  composite = plat::blank(TRANSFORM_TEXT_LENGTH);
  strings::Upper_Case(Source_Code);
  strings::Upper_Case(Target_Code);

  if (plat::is_blank(Source_Code) || plat::is_blank(Target_Code)) {
    Set_Symmetry_Error(" Blank Option");
    return;
  }
  for (const std::string* code : {&Source_Code, &Target_Code}) {
    if (!known_code(*code)) {
      Set_Symmetry_Error(" Unknown setting convention: \"" + *code + "\" (IT, ML, KO, BC or ZA)");
      return;
    }
  }
  if (group.Number < 1 || group.Number > 230) {
    Set_Symmetry_Error(" Space Group Not Defined...");
    return;
  }
  const std::string old_setting = group.Setting_Type;
  plat::assign(group.Setting_Type, "Changed from " + Source_Code + " to " + Target_Code);

  Source_T = Source_Inv = Target_T = Target_Inv = Setting_Pair{};
  if (Source_Code == Target_Code) return;
  // A transformation that cannot be used leaves the record as it was.
  if ((Source_Code != "IT" && !read_transformation(group.Number, Source_Code, transform, Source_T, Source_Inv)) ||
      (Target_Code != "IT" && !read_transformation(group.Number, Target_Code, transform, Target_T, Target_Inv))) {
    group.Setting_Type = old_setting;
    return;
  }

  // The whole change x -> T(target) T(source)^-1 x, for the caller's record.
  {
    const FMat<int, 3> r = seitz::mat_mul(Target_T.R, Source_Inv.R);
    FVec<float, 3> t;
    for (int i = 1; i <= 3; ++i)
      t(i) = Target_T.R(i, 1) * Source_Inv.t(1) + Target_T.R(i, 2) * Source_Inv.t(2) +
             Target_T.R(i, 3) * Source_Inv.t(3) + Target_T.t(i);
    Op_To_Text(r, t, composite);
  }

  Left_Factor = product24(seitz24(Target_T.R, Target_T.t), seitz24(Source_Inv.R, Source_Inv.t));
  Right_Factor = product24(seitz24(Source_T.R, Source_T.t), seitz24(Target_Inv.R, Target_Inv.t));

  const int nops = std::min(group.Multiplicity, static_cast<int>(group.Ops.extent()));
  for (int i = 1; i <= nops; ++i) {
    Symmetry_Operator_Type& op = group.Ops(i);
    const Seitz24 n = product24(product24(Left_Factor, seitz24(op.Rot, op.Tr)), Right_Factor);
    for (int k = 1; k <= 3; ++k) {
      for (int j = 1; j <= 3; ++j) op.Rot(k, j) = n(k, j);
      op.Tr(k) = math::Reduce_To_Cell(static_cast<float>(n(k, 4)) / 24.0f);
    }
  }
  const int nsym = std::min({group.Num_Reduced_Ops, nops, static_cast<int>(group.Op_Symbols.extent())});
  for (int i = 1; i <= nsym; ++i) {
    group.Op_Symbols(i) = plat::blank(OP_SYMBOL_LENGTH);
    Op_To_Text(group.Ops(i).Rot, group.Ops(i).Tr, group.Op_Symbols(i));
  }
}

}  // namespace quarzel::symmetry
