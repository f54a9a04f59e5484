/*
 * Writes one group of the shared Magnetic_Data_Base in three forms: a readable listing, a run of
 * unformatted records, and a summary of short lines. Small helpers turn the stored integer
 * matrices and fractions into texts, which the output functions join into lines.
 * write_magnetic_data walks the group itself, since its layout depends on the output unit and it
 * can move the Wyckoff positions to another setting. The record and the summary share one walk,
 * group_items, and differ only in the sinks they pass to it. The table has to be allocated first;
 * the entry points check this and the range of g.
 */
#include "quarzel/magnetic/magnetic_db_listing.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/magnetic/magnetic_data_base.h"
#include "quarzel/math/math3d_vectors.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/symmetry/symmetry_geometric.h"
#include "quarzel/symmetry/symmetry_magnetic_text.h"

namespace quarzel::magnetic {

// The helpers of this file, apart from those of the sources compiled with it.
namespace magnetic_db_listing {
namespace {

using plat::FMat;
using plat::FVec;

// The width becomes part of the format, so num(7, 3) formats with (I3) and gives "  7".
std::string num(int v, int w) { return plat::fio::format("(I" + std::to_string(w) + ")", {v}); }
std::string real(float v) { return plat::fio::format("(F8.4)", {v}); }

// Right-justifies s in exactly w characters. A longer text keeps its first w characters, so its
// tail is lost; "1/2,1/2,0" with w = 20 gets 11 blanks in front.
std::string right(std::string_view s, std::size_t w) {
  const std::string t(plat::trimmed(s));
  if (t.size() >= w) return t.substr(0, w);
  return std::string(w - t.size(), ' ') + t;
}

void emit(int unit, const std::string& line) { plat::io::write_record(unit, line); }

// Both operands are converted before the division, since an integer quotient would lose the
// fraction: (6, 0, 3) over 12 gives (0.5, 0, 0.25). The denominator is not checked and must not be
// zero.
FVec<float, 3> fraction(const FVec<int, 3>& v, int d) {
  FVec<float, 3> r;
  for (int i = 1; i <= 3; ++i) r(i) = static_cast<float>(v(i)) / static_cast<float>(d);
  return r;
}

// The fixed width of 34 lets the BNS and OG labels stand side by side in the listing. Only the
// symbol is trimmed; blanks that pad the number stay in the label.
std::string labelled(std::string_view head, std::string_view number, std::string_view symbol) {
  return plat::fixed(std::string(head) + std::string(number) + " " + std::string(plat::trimmed(symbol)), 34);
}

// The buffer gets its length before the call that fills it. The result is not trimmed here:
// right() and the summary sink do that, while the record stores the text as returned.
std::string seitz(const DB_Operator& op) {
  std::string t(30, ' ');
  symmetry::Op_Seitz_Symbol(op.Point, op.Time_Inversion, fraction(op.Translation, op.Denominator), t);
  return t;
}

std::string translation(const DB_Translation& l) {
  std::string t(30, ' ');
  symmetry::Translation_Text(fraction(l.Vector, l.Denominator), t);
  return t;
}

std::string position(const FMat<int, 3>& m, const FMat<int, 3>& n, const FVec<float, 3>& t) {
  std::string s(35, ' ');
  symmetry::Magnetic_Op_Symbols(m, n, t, s);
  return s;
}

std::string bns_og_text(const DB_Group& grp) {
  std::string t(80, ' ');
  symmetry::Op_Text_ABC(grp.BNS_OG_Matrix, fraction(grp.BNS_OG_Origin, grp.BNS_OG_Denominator), t);
  return t;
}

FMat<float, 3> product(const FMat<float, 3>& a, const FMat<float, 3>& b) {
  return quarzel::math3d::Matrix_Product_Real3(a, b);
}

// Rounds instead of truncating because matrix products in single precision can miss a whole number
// slightly: 0.9999 has to become 1, where a plain cast would give 0.
FMat<int, 3> nearest(const FMat<float, 3>& a) {
  FMat<int, 3> r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<int>(std::lround(a(i, j)));
  return r;
}

FMat<float, 3> as_real(const FMat<int, 3>& a) {
  FMat<float, 3> r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(a(i, j));
  return r;
}

// r must start at zero, because the loop adds the three products of each row into it.
FVec<float, 3> times(const FMat<float, 3>& a, const FVec<float, 3>& v) {
  FVec<float, 3> r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i) += a(i, j) * v(j);
  return r;
}

// Entries four (or three) to a line, each line closed by two blanks.
void entries(int unit, const std::vector<std::string>& items, int per_line) {
  // The line is written when full and once more after the loop. That last write carries the
  // incomplete rest; for an empty list, or a count that is a multiple of per_line, it is a line of
  // two blanks. Ten items at four to a line give lines of 4, 4 and 2.
  std::string line;
  for (std::size_t k = 0; k < items.size(); ++k) {
    line += items[k];
    if ((k + 1) % static_cast<std::size_t>(per_line) == 0) {
      emit(unit, line + "  ");
      line.clear();
    }
  }
  emit(unit, line + "  ");
}

// Operators are set four to a line for either kind of output. Translations differ: on a given
// channel each has its own line with the decimal components added, otherwise they are gathered in
// items and set four to a line after the loop.
void operators_and_lattice(int unit, bool channel, const std::vector<DB_Operator>& ops,
                           const std::vector<DB_Translation>& lat, std::string_view lattice_head) {
  std::vector<std::string> items;
  int k = 0;
  for (const DB_Operator& op : ops) items.push_back("   #" + num(++k, 3) + ": " + right(seitz(op), 25));
  entries(unit, items, 4);
  emit(unit, std::string(lattice_head) + num(static_cast<int>(lat.size()), 3));
  // items still holds the operators already written, so it is emptied before the translations
  // reuse it.
  items.clear();
  int j = 0;
  for (const DB_Translation& l : lat) {
    ++j;
    if (channel) {
      const FVec<float, 3> v = fraction(l.Vector, l.Denominator);
      emit(unit, "   #" + num(j, 3) + ": " + right(translation(l), 20) + "    " + real(v(1)) + real(v(2)) +
                     real(v(3)));
    } else {
      items.push_back("   #" + num(j, 3) + ": " + right(translation(l), 20));
    }
  }
  if (!channel) entries(unit, items, 4);
}

void section(int unit, int dashes, std::string_view title, bool first_line_empty = true) {
  const std::string dash = "   " + std::string(static_cast<std::size_t>(dashes), '-') + " ";
  if (first_line_empty) emit(unit, "");
  emit(unit, dash);
  emit(unit, std::string(title));
  emit(unit, dash);
  emit(unit, "");
}

}  // namespace
}  // namespace magnetic_db_listing

void write_magnetic_data(int g, std::optional<int> unit_arg, const magnetic_db_listing::FMat<float, 3>* p,
                         const magnetic_db_listing::FVec<float, 3>* origin, std::optional<bool> direction,
                         std::optional<std::string_view> description) {
  // An absent unit does two things: output goes to unit 6 and the compact layout is chosen.
  // Passing 6 explicitly therefore writes to the same unit but in the long layout.
  const int unit = unit_arg.value_or(6);
  const bool channel = unit_arg.has_value();
  // Groups are numbered from 1, so g equal to the table size is still valid. The test has to come
  // before DB_Group_Of(g) is used.
  if (!Magnetic_DB_Allocated || g < 1 || g > static_cast<int>(Magnetic_Data_Base.size())) {
    magnetic_db_listing::emit(unit, " => The magnetic data base holds no group number " + std::to_string(g));
    return;
  }
  const DB_Group& grp = DB_Group_Of(g);
  const int type = grp.Magnetic_Type;
  // One of p and origin alone has no effect; the standard setting is then listed.
  const bool transformed = p != nullptr && origin != nullptr;
  const bool forward = direction.value_or(true);
  std::string desc = "BNS";
  // The description is honoured for type 4 only, the one type with separate BNS and OG data here.
  // For the other types desc stays "BNS", which the branches below rely on to reach their
  // positions.
  if (description && type == 4) desc = std::string(description->substr(0, 3));

  magnetic_db_listing::FMat<float, 3> t{}, tinv{};
  if (transformed) {
    // t is the transpose of *p: the rows of the caller's matrix become the columns used in the
    // products below.
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) t(i, j) = (*p)(j, i);
    int singular = 0;
    // The inversion comes before the first line of the listing, so a singular matrix ends the call
    // without leaving half a listing on the unit.
    math3d::Invert_Matrix3(t, tinv, singular);
    if (singular != 0) {
      magnetic_db_listing::emit(6, " => Inversion Matrix Failed in: write_magnetic_data!");
      return;
    }
  }
  const std::string label1 = magnetic_db_listing::labelled("BNS:", grp.BNS_Number, grp.BNS_Symbol);
  const std::string label2 = magnetic_db_listing::labelled(" OG:", grp.OG_Number, grp.OG_Symbol);
  magnetic_db_listing::emit(unit, " ");
  magnetic_db_listing::emit(unit, "");
  magnetic_db_listing::emit(unit, " Group Ordering Number (BNS): " + magnetic_db_listing::num(g, 4));
  magnetic_db_listing::emit(unit, "         Magnetic Group type: " + magnetic_db_listing::num(type, 4));
  magnetic_db_listing::emit(unit, "      Magnetic Group Symbols: " + label1 + label2);

  std::string setting_text(30, ' ');
  if (transformed) {
    if (forward) {
      symmetry::Op_Text_ABC(magnetic_db_listing::nearest(*p), *origin, setting_text, true);
    } else {
      magnetic_db_listing::FVec<float, 3> mo;
      for (int i = 1; i <= 3; ++i) mo(i) = -(*origin)(i);
      symmetry::Op_Text_ABC(magnetic_db_listing::nearest(tinv), mo, setting_text, true);
    }
  }
  // Lists the Wyckoff sites from the OG or the BNS positions. It captures by reference, so t, tinv
  // and the flags above must keep their values until the last call.
  const auto positions = [&](bool og) {
    for (int s = 0; s < grp.Wyckoff_Site_Count; ++s) {
      // Wyckoff_Site_Count governs the loop, so Sites must hold at least that many entries; this
      // is not checked here.
      const DB_Site& site = grp.Sites[static_cast<std::size_t>(s)];
      magnetic_db_listing::emit(unit, "  ");
      // The first number after the colon is the stored Position_Count, whereas the lines below
      // follow the actual length of the list.
      magnetic_db_listing::emit(unit, "   Wyckoff site #" + magnetic_db_listing::num(s + 1, 3) + ": " + magnetic_db_listing::num(site.Position_Count, 4) +
                     magnetic_db_listing::num(site.Multiplicity, 4) + std::string(1, site.Label));
      std::vector<std::string> items;
      const std::vector<DB_Position>& list = og ? site.OG_Positions : site.BNS_Positions;
      int k = 0;
      for (const DB_Position& pos : list) {
        magnetic_db_listing::FMat<int, 3> m = pos.Matrix, n = pos.Moment_Matrix;
        magnetic_db_listing::FVec<float, 3> tr = magnetic_db_listing::fraction(pos.Translation, pos.Denominator);
        if (transformed) {
          const magnetic_db_listing::FMat<float, 3> mr = magnetic_db_listing::as_real(pos.Matrix), nr = magnetic_db_listing::as_real(pos.Moment_Matrix);
          magnetic_db_listing::FVec<float, 3> w;
          if (forward) {
            // The rotation is carried to the new basis as inverse(t) * R * t, and the moment
            // matrix likewise, so both stay in the same basis. Rounding to integers is exact only
            // if the entries are whole in the new setting; an entry of 0.5 would be shown as 1.
            m = magnetic_db_listing::nearest(magnetic_db_listing::product(tinv, magnetic_db_listing::product(mr, t)));
            n = magnetic_db_listing::nearest(magnetic_db_listing::product(tinv, magnetic_db_listing::product(nr, t)));
            const magnetic_db_listing::FMat<float, 3> mm = magnetic_db_listing::as_real(m);
            for (int i = 1; i <= 3; ++i) {
              w(i) = tr(i);
              for (int j = 1; j <= 3; ++j) w(i) -= ((i == j ? 1.0f : 0.0f) - mm(i, j)) * (*origin)(j);
            }
            tr = magnetic_db_listing::times(tinv, w);
          } else {
            // With direction false, t and its inverse change places, which undoes the forward
            // change of basis for both matrices.
            m = magnetic_db_listing::nearest(magnetic_db_listing::product(t, magnetic_db_listing::product(mr, tinv)));
            n = magnetic_db_listing::nearest(magnetic_db_listing::product(t, magnetic_db_listing::product(nr, tinv)));
            const magnetic_db_listing::FMat<float, 3> mm = magnetic_db_listing::as_real(m);
            for (int i = 1; i <= 3; ++i) {
              w(i) = tr(i);
              for (int j = 1; j <= 3; ++j) w(i) += ((i == j ? 1.0f : 0.0f) - mm(i, j)) * (*origin)(j);
            }
            tr = magnetic_db_listing::times(t, w);
          }
          // Only transformed BNS translations are brought back into the cell. OG translations keep
          // their whole-cell part, so a shift by a full cell remains visible in the text.
          if (!og) tr = math::Reduce_To_Cell(tr);
        }
        const std::string text(plat::trimmed(magnetic_db_listing::position(m, n, tr)));
        ++k;
        // BNS texts on a channel are written at full length. The other two layouts use a column of
        // 35 characters, and without a channel the entries wait in items to be set three to a
        // line.
        if (channel && !og) magnetic_db_listing::emit(unit, "   #" + magnetic_db_listing::num(k, 3) + ": " + text);
        else if (channel) magnetic_db_listing::emit(unit, "   #" + magnetic_db_listing::num(k, 3) + ": " + magnetic_db_listing::right(text, 35));
        else items.push_back("   #" + magnetic_db_listing::num(k, 3) + ": " + magnetic_db_listing::right(text, 35));
      }
      if (!channel) magnetic_db_listing::entries(unit, items, 3);
    }
  };

  // Operators and lattice translations are listed in the standard setting only. When a
  // transformation is given, the section instead names the new setting, and just the Wyckoff
  // positions follow.
  if (!transformed) {
    if (type == 4) {
      magnetic_db_listing::emit(unit, "       OG-BNS transformation: " + std::string(plat::trimmed(magnetic_db_listing::bns_og_text(grp))));
      magnetic_db_listing::section(unit, 35, "   Belov-Neronova-Smirnova Description ");
      magnetic_db_listing::emit(unit, "   Number of BNS operators: " + magnetic_db_listing::num(grp.Operator_Count, 3));
    } else {
      magnetic_db_listing::section(unit, 25, "   Common BNS-OG Description ");
      magnetic_db_listing::emit(unit, "   Number of operators: " + magnetic_db_listing::num(grp.Operator_Count, 3));
    }
    magnetic_db_listing::operators_and_lattice(unit, channel, grp.BNS_Ops, grp.BNS_Lattice,
                          type == 4 ? "  Number of BNS lattice translations: "
                                    : "  Number of lattice translations: ");
  } else if (desc == "BNS") {
    if (type == 4) {
      magnetic_db_listing::section(unit, 59, "   Belov-Neronova-Smirnova Description in non-standard setting ");
    } else {
      magnetic_db_listing::section(unit, 59, "   Common BNS/OG Description in non-standard setting ");
    }
    magnetic_db_listing::emit(unit, "   The operators are transformed from the standard setting to: " +
                   std::string(plat::trimmed(setting_text)));
  }
  if (desc == "BNS") {
    magnetic_db_listing::emit(unit, "  ");
    magnetic_db_listing::emit(unit, std::string(type == 4 ? "  Number of BNS Wyckoff positions: " : "  Number of Wyckoff positions: ") +
                   magnetic_db_listing::num(grp.Wyckoff_Site_Count, 3));
    positions(false);
    // For types 1 to 3 the listing ends here, as there is no separate OG part to add.
    if (type != 4) return;
  }
  if (type != 4) return;
  // An untransformed type-4 group gets its OG operators and lattice even when desc is "BNS"; desc
  // then decides only which Wyckoff positions are written. With a transformation it selects the
  // whole section.
  if (!transformed) {
    magnetic_db_listing::section(unit, 31, "   Opechowski-Guccione Description ");
    magnetic_db_listing::emit(unit, "   Number of OG operators: " + magnetic_db_listing::num(grp.Operator_Count, 3));
    magnetic_db_listing::operators_and_lattice(unit, channel, grp.OG_Ops, grp.OG_Lattice, "  Number of OG lattice translations: ");
  } else if (desc == "OG") {
    magnetic_db_listing::section(unit, 57, "   Opechowski-Guccione Description in a non-standard setting ");
    magnetic_db_listing::emit(unit, "   The operators are transformed from the standard setting to: " +
                   std::string(plat::trimmed(setting_text)));
  }
  if (desc == "OG") {
    magnetic_db_listing::emit(unit, "  ");
    magnetic_db_listing::emit(unit, "  Number of OG Wyckoff positions: " + magnetic_db_listing::num(grp.Wyckoff_Site_Count, 3));
    positions(true);
  }
  magnetic_db_listing::emit(unit, "  ");
}

namespace magnetic_db_listing {
namespace {

// The items of the record and of the summary, in order, through two sinks.
template <typename Int, typename Text, typename Site>
void group_items(const DB_Group& grp, int g, Int integer, Text text, Site site) {
  // The second argument is a tag naming the item. The record sink ignores it; the summary sink
  // uses it to pick a heading or to skip the item, so a changed tag here needs the same change
  // there.
  integer(g, 0);
  // The type precedes all optional items, so a reader of the record can tell from it whether the
  // transformation text and the OG block will follow.
  integer(grp.Magnetic_Type, 1);
  text(labelled("BNS:", grp.BNS_Number, grp.BNS_Symbol), 3);
  text(labelled(" OG:", grp.OG_Number, grp.OG_Symbol), 4);
  if (grp.Magnetic_Type == 4) text(std::string(plat::trimmed(bns_og_text(grp))), 5);
  const auto description = [&](bool og) {
    const std::vector<DB_Operator>& ops = og ? grp.OG_Ops : grp.BNS_Ops;
    // Each count is written before its texts and taken from the vector itself, so it always
    // matches the number of texts that follow. The OG counts have tags of their own, which lets
    // the summary label the two blocks differently.
    integer(static_cast<int>(ops.size()), og ? 13 : 6);
    for (const DB_Operator& op : ops) text(seitz(op), 7);
    const std::vector<DB_Translation>& lat = og ? grp.OG_Lattice : grp.BNS_Lattice;
    integer(static_cast<int>(lat.size()), og ? 15 : 8);
    for (const DB_Translation& l : lat) text(translation(l), 9);
    integer(grp.Wyckoff_Site_Count, og ? 17 : 10);
    for (int s = 0; s < grp.Wyckoff_Site_Count; ++s) {
      const DB_Site& st = grp.Sites[static_cast<std::size_t>(s)];
      const std::vector<DB_Position>& list = og ? st.OG_Positions : st.BNS_Positions;
      // The site item carries the length of the list just chosen, telling a reader how many
      // position texts come next.
      site(s + 1, static_cast<int>(list.size()), st.Multiplicity, st.Label);
      for (const DB_Position& pos : list)
        text(position(pos.Matrix, pos.Moment_Matrix, fraction(pos.Translation, pos.Denominator)), 12);
    }
  };
  description(false);
  if (grp.Magnetic_Type == 4) description(true);
}

bool known_group(int g) { return Magnetic_DB_Allocated && g >= 1 && g <= static_cast<int>(Magnetic_Data_Base.size()); }

}  // namespace
}  // namespace magnetic_db_listing

void Write_Magnetic_Group_Record(int g, int unit) {
  // An unknown group writes nothing at all, unlike the listing, which puts a message on the unit.
  if (!magnetic_db_listing::known_group(g)) return;
  const auto put = [unit](const plat::io::RecordBuilder& b) {
    plat::io::write_unformatted(unit, b.bytes.data(), b.bytes.size());
  };
  magnetic_db_listing::group_items(
      DB_Group_Of(g), g,
      [&](int v, int) {
        // A new builder for every item makes each number or text a record of its own. A sequential
        // reader therefore has to take the items one by one in the order of group_items.
        plat::io::RecordBuilder b;
        put(b.put(v));
      },
      [&](const std::string& s, int) {
        plat::io::RecordBuilder b;
        put(b.put_text(s));
      },
      [&](int, int count, int mult, char label) {
        plat::io::RecordBuilder b;
        // Count, multiplicity and letter share one record. The site number is left out, since it
        // follows from the order of the sites.
        put(b.put(count).put(mult).put(label));
      });
}

void Write_Magnetic_Group_Summary(int g, int unit) {
  if (!magnetic_db_listing::known_group(g)) return;
  const DB_Group& grp = DB_Group_Of(g);
  // This line already shows the group number and both labels; the sinks below drop items 0, 3 and
  // 4 so that they do not appear twice.
  magnetic_db_listing::emit(unit, "Group Number:" + magnetic_db_listing::num(g, 5) + " " +
                 std::string(plat::trimmed(magnetic_db_listing::labelled("BNS:", grp.BNS_Number, grp.BNS_Symbol))) + " " +
                 std::string(plat::trimmed(magnetic_db_listing::labelled(" OG:", grp.OG_Number, grp.OG_Symbol))));
  magnetic_db_listing::group_items(
      grp, g,
      [&](int v, int item) {
        switch (item) {
          case 1: magnetic_db_listing::emit(unit, "Group Type:" + magnetic_db_listing::num(v, 5)); break;
          case 6: magnetic_db_listing::emit(unit, "# Operators:" + magnetic_db_listing::num(v, 4)); break;
          case 8: magnetic_db_listing::emit(unit, "# Lattice vectors:" + magnetic_db_listing::num(v, 4)); break;
          case 10: magnetic_db_listing::emit(unit, "# Wyckoff sites:" + magnetic_db_listing::num(v, 4)); break;
          case 13: magnetic_db_listing::emit(unit, "# Operators (OG) :" + magnetic_db_listing::num(v, 4)); break;
          case 15: magnetic_db_listing::emit(unit, "# Lattice vectors (OG):" + magnetic_db_listing::num(v, 4)); break;
          case 17: magnetic_db_listing::emit(unit, "# Wyckoff sites (OG):" + magnetic_db_listing::num(v, 4)); break;
          default: break;  // the number: on line 1
        }
      },
      [&](const std::string& s, int item) {
        if (item != 3 && item != 4) magnetic_db_listing::emit(unit, std::string(plat::trimmed(s)));
      },
      [&](int s, int count, int mult, char label) {
        magnetic_db_listing::emit(unit, "Wyckoff site #" + magnetic_db_listing::num(s, 3) + ": " + magnetic_db_listing::num(count, 4) + magnetic_db_listing::num(mult, 4) + std::string(1, label));
      });
}

}  // namespace quarzel::magnetic
