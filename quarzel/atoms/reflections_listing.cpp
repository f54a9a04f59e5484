/*
 * Prints two reports, on the given channel or on channel 6, and resets reflection lists. The
 * asymmetric-unit report finds its inequalities by group number, or by Laue symbol for untabulated
 * groups, and places them in the shared Asymmetric_Unit_Line, which outlives the call. The list
 * report writes a title, one row per reflection, then the count and the extreme indices.
 */
#include "quarzel/atoms/reflections_listing.h"

#include <algorithm>
#include <climits>
#include <string>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/atoms/reflections_laue.h"
#include "quarzel/atoms/reflections_texts_data.h"

namespace quarzel::reflections {

namespace {

constexpr int STDOUT_CHANNEL = 6;

void line(int unit, std::string_view text) { plat::fio::write(unit, "(a)", {text}); }

// Rows of Asymmetric_Unit_Texts.
enum Unit_Row : int {
  // The values index Asymmetric_Unit_Texts, so their order must match its rows; the monoclinic
  // axes run b, c, a.
  TRICLINIC = 0, MONO_B, MONO_C, MONO_A, ORTHORHOMBIC, TETRA_4M, TETRA_4MMM, TRIGONAL_3,
  TRIGONAL_3M, TRIGONAL_31M, HEXA_6M, HEXA_6MMM, CUBIC_M3, CUBIC_M3M
};

std::string_view unit_text(Unit_Row r) { return Asymmetric_Unit_Texts[static_cast<std::size_t>(r)].Text; }

// The text of a group number, or empty when the number chooses none.
std::string_view text_by_number(const quarzel::symmetry::Space_Group_Type& g) {
  // Valid only for 1 to 230, which the caller checks: the open-ended first and last tests would
  // take 0 for triclinic and 231 for cubic.
  const int n = g.Number;
  if (n <= 2) return unit_text(TRICLINIC);
  if (n <= 15) {
    switch (Monoclinic_Axis_Letter(g)) {
      case 'b': return unit_text(MONO_B);
      case 'c': return unit_text(MONO_C);
      case 'a': return unit_text(MONO_A);
      default: return {};
    }
  }
  if (n <= 74) return unit_text(ORTHORHOMBIC);
  if (n <= 88) return unit_text(TETRA_4M);
  if (n <= 142) return unit_text(TETRA_4MMM);
  if (n <= 148) return unit_text(TRIGONAL_3);
  // Has to come before the test against 167, which would claim these numbers for the -3m text.
  if (Trigonal_31m_Number(n)) return unit_text(TRIGONAL_31M);
  if (n <= 167) return unit_text(TRIGONAL_3M);
  if (n <= 176) return unit_text(HEXA_6M);
  if (n <= 194) return unit_text(HEXA_6MMM);
  if (n <= 206) return unit_text(CUBIC_M3);
  return unit_text(CUBIC_M3M);
}

// The text of a Laue symbol (five characters), from the first row that
// carries it; ok false for none.
std::string_view text_by_laue(const std::string& laue, bool& ok) {
  for (const auto& row : Asymmetric_Unit_Texts)
    if (laue == plat::fixed(row.Laue, 5)) {
      ok = true;
      return row.Text;
    }
  ok = false;
  return {};
}

}  // namespace

void Write_Reciprocal_Asymmetric_Unit(const quarzel::symmetry::Space_Group_Type& group,
                                      std::optional<int> channel) {
  const int unit = channel.value_or(STDOUT_CHANNEL);
  const std::string laue = plat::fixed(group.Laue_Class, 5);
  // Two characters, five of symbol and three more fill exactly the ten replaced, so the text field
  // stays at position 10.
  Asymmetric_Unit_Line.replace(0, 10, " [" + laue + "]  ");
  std::string_view text;
  bool chosen = false;
  if (group.Number >= 1 && group.Number <= 230) {
    text = text_by_number(group);
    chosen = !text.empty();
  } else if (group.Number != 231) {
    bool ok = false;
    text = text_by_laue(laue, ok);
    if (!ok) {
      Set_Reflection_Error(" SpaceGroup Laue Wrong");
      return;
    }
    chosen = true;
  }
  // Padding to the full 110 characters wipes the tail of a longer text from an earlier call.
  if (chosen) Asymmetric_Unit_Line.replace(10, 110, plat::fixed(text, 110));
  line(unit, " => Reciprocal Asymmetric Unit ");
  line(unit, "   " + Asymmetric_Unit_Line);
}

void Write_Reflection_List(const Reflection_List_Type& list, std::optional<int> channel,
                           std::optional<std::string_view> mode) {
  const int unit = channel.value_or(STDOUT_CHANNEL);
  if (mode) {
    // Only three characters count, so "nuclear" selects neutrons; "Nuc" matches neither spelling
    // and selects X-rays.
    const std::string m = plat::fixed(*mode, 3);
    line(unit, "");
    line(unit, "");
    if (m == "NUC" || m == "nuc") {
      line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)");
      // The rule is as long as the title above it: 51 characters for neutrons, 49 for X-rays.
      line(unit, "    " + std::string(51, '='));
    } else {
      line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
      line(unit, "    " + std::string(49, '='));
    }
  } else {
    line(unit, "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(X-RAYS)");
    line(unit, "    " + std::string(49, '='));
  }
  line(unit, "");
  line(unit, "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta");
  line(unit, "");
  // Starting from the opposite ends of the int range lets the first record set both limits.
  FVec<int, 3> hi{{INT_MIN, INT_MIN, INT_MIN}}, lo{{INT_MAX, INT_MAX, INT_MAX}};
  // Rows stop at the smaller of Count and the records held, so a Count above the size of Ref never
  // reads past its end.
  const int n = std::min(list.Count, static_cast<int>(list.Ref.size()));
  for (int i = 1; i <= n; ++i) {
    const Reflection_SF_Type& r = list.Ref(i);
    plat::fio::write(unit, "(3i4,i5,5f12.5)",
                     {r.H(1), r.H(2), r.H(3), r.Mult, r.S, r.Fobs, r.SFobs, r.Fc, r.Fobs - r.Fc});
  }
  // The limits are taken over the whole of Ref, including records beyond Count.
  for (int i = 1; i <= static_cast<int>(list.Ref.size()); ++i)
    for (int j = 1; j <= 3; ++j) {
      hi(j) = std::max(hi(j), list.Ref(i).H(j));
      lo(j) = std::min(lo(j), list.Ref(i).H(j));
    }
  line(unit, " ");
  line(unit, " ");
  plat::fio::write(unit, "(a,i6)", {" => Number of Reflections: ", list.Count});
  plat::fio::write(unit, "(a,i4,a,i4,a,i4)",
                   {" => H_max: ", hi(1), "    K_max: ", hi(2), "    L_max: ", hi(3)});
  plat::fio::write(unit, "(a,i4,a,i4,a,i4)",
                   {" => H_min: ", lo(1), "    K_min: ", lo(2), "    L_min: ", lo(3)});
  line(unit, " ");
}

void Allocate_Reflection_List(Reflection_List_Type& list, std::optional<int> n) {
  // Assigning a fresh value drops the old records and resets the other fields, even when no n is
  // given.
  list = Reflection_List_Type{};
  if (!n) return;
  list.Count = *n;
  if (*n > 0) list.Ref.resize(*n);
}

}  // namespace quarzel::reflections
