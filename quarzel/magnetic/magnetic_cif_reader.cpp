// The pass over the lines of a magnetic CIF file: single items into the
// group and the cell values, loops into collected line lists with their
// column numbers.  The records are built afterwards (magnetic_cif_build.cpp).
#include "quarzel/magnetic/magnetic_cif_reader.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/formats/formats_lines.h"
#include "quarzel/magnetic/magnetic_cif_work.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_state.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::magnetic {

namespace mcif {

// Reads a magnetic CIF file in one pass and collects what the building of the records needs.
// Read_MCIF loads all lines into Work, then hands loops to handle_loop, which files their data
// lines and column numbers, and other lines to single_item, which writes to the group or the cell
// values. Either can end the pass, with the magnetic error set. Since items and loops may come in
// any order, the interpretation waits until the pass is over and Build_Records is called. Words
// cuts a line into words numbered from 1 and is also used by the building step.
void Words::split(std::string_view line) {
  for (int i = 1; i <= MAX_WORDS; ++i) w(i).assign(LINE_LENGTH, ' ');
  strings::Split_Quoted_Words(plat::fixed(line, LINE_LENGTH), w, count);
}

// An index outside the words found gives an empty view, so column 0 for an absent item reads as
// blank. The view points into the stored words, and the next split changes what it shows.
std::string_view Words::operator()(int i) const {
  if (i < 1 || i > count || i > MAX_WORDS) return {};
  return plat::trimmed(w(i));
}

}  // namespace mcif

namespace {

using mcif::LINE_LENGTH;
using mcif::Work;

// Leading blanks are ignored, and "!" is accepted as a comment mark beside the "#" of CIF.
bool is_comment(std::string_view line) {
  const std::string_view s = plat::stripped(line);
  return !s.empty() && (s[0] == '#' || s[0] == '!');
}

// The line left-adjusted in 132 characters.
std::string left_adjusted(std::string_view line) { return plat::fixed(plat::adjustl(line), LINE_LENGTH); }

// The first word of the line in lower case ("" for a blank line).
std::string first_word_lower(std::string_view line) {
  // Without a blank the search gives npos, and substr then takes the whole line. The names
  // compared later are in lower case, so file items match whatever their case.
  const std::string_view s = plat::stripped(line);
  return strings::Lowercase_Copy(s.substr(0, s.find(' ')));
}

// CIF data names begin with an underscore, which is what tells an item line from a data line.
bool is_item_line(std::string_view line) {
  const std::string_view s = plat::stripped(line);
  return !s.empty() && s[0] == '_';
}

// A line that ends a data block: "loop_", "data_" or an item line.
bool ends_block(std::string_view line) {
  if (is_item_line(line)) return true;
  const std::string w = first_word_lower(line);
  // "loop_" stands alone as a word, but a block name follows "data_" directly, as in data_sample,
  // so that one is tested as a prefix.
  return w == "loop_" || w.rfind("data_", 0) == 0;
}

// Exact comparison, for items known under several complete spellings. The names listed must be in
// lower case.
bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// Substring comparison, for families of items that share a stem and differ in their endings.
bool contains_any(std::string_view name, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts)
    if (name.find(p) != std::string_view::npos) return true;
  return false;
}

// Characters 2 to (trimmed length - 1) when the value begins with a quote.
std::string unquoted(std::string_view value) {
  // The closing character is dropped without being looked at: 'P n m a' gives P n m a, and a lone
  // quote gives an empty text.
  const std::string_view v = plat::trimmed(value);
  if (!v.empty() && (v[0] == '"' || v[0] == '\'')) return std::string(v.size() >= 2 ? v.substr(1, v.size() - 2) : "");
  return std::string(v);
}

// For symbols and transformations, which are kept without inner blanks: 'P n m a' is stored as
// Pnma. Numbers go through unquoted alone.
std::string packed(std::string_view value) { return strings::Remove_Blanks(unquoted(value)); }

// The lines of one loop: its item names (lower case, the first included)
// and the data lines that follow them.
struct Loop {
  // Entry 0 is the loop's first item, so the item at index i describes word i + 1 of a data line.
  std::vector<std::string> items;
  std::vector<std::string> data;  // 132 characters each, left-adjusted
  int next = 0;                   // the line the pass goes on with
};

// Line first holds the loop's first item.  Item lines follow (blank and
// comment lines between them and before the data are passed over), then the
// data block.
Loop read_loop(const Work& w, int first) {
  Loop loop;
  const int n = static_cast<int>(w.lines.size());
  loop.items.push_back(first_word_lower(w.lines[static_cast<std::size_t>(first - 1)]));
  // Lines count from 1 here and in the pass, hence the - 1 at each access to the vector.
  int k = first + 1;
  for (; k <= n; ++k) {
    const std::string& line = w.lines[static_cast<std::size_t>(k - 1)];
    // Passing over blank and comment lines keeps a header that is broken up by them in one piece.
    if (plat::is_blank(line) || is_comment(line)) continue;
    if (!is_item_line(line)) break;
    loop.items.push_back(first_word_lower(line));
  }
  for (; k <= n; ++k) {
    const std::string& line = w.lines[static_cast<std::size_t>(k - 1)];
    if (is_comment(line)) continue;
    // A blank line ends the data once a data line has been read; before that it merely separates
    // the header from the data. Comment lines do not end the data.
    if (plat::is_blank(line)) {
      if (loop.data.empty()) continue;
      break;
    }
    if (ends_block(line)) break;
    loop.data.push_back(left_adjusted(line));
  }
  // The line that ended the block has not been used up. It may be the next "loop_" or an item, so
  // the pass must look at it again. At the end of the file this is one past the last line.
  loop.next = k;
  return loop;
}

// True when items 2 to count + 1 of the loop all contain one of the parts.
bool items_contain(const Loop& loop, int count, std::initializer_list<std::string_view> parts) {
  // The first item chose the branch and is not tested again, so a count of 2 asks for at least
  // three items. Further items in the loop are allowed and not looked at.
  if (static_cast<int>(loop.items.size()) < count + 1) return false;
  for (int i = 1; i <= count; ++i)
    if (!contains_any(loop.items[static_cast<std::size_t>(i)], parts)) return false;
  return true;
}

// Stores the data of a loop in a list of the given room; false (with the
// error set) when the loop has more lines than the list holds.
bool store(const Loop& loop, std::vector<std::string>& list, int room, bool shared = false) {
  // The size is tested before the list is touched, so a loop that is too long leaves the earlier
  // contents in place.
  if (static_cast<int>(loop.data.size()) > room) {
    Set_Magnetic_Error(" Too many data lines in the loop " + loop.items.front() + ": more than " +
                       std::to_string(room));
    return false;
  }
  // A shared list does not shrink. If 16 lines are followed by a loop of 8, the first 8 are
  // replaced and the length stays 16, so counts kept from either loop remain valid indices.
  // Callers therefore take their count from the loop and not from the list.
  if (shared && list.size() > loop.data.size()) {
    // A later loop overwrites the first lines of the shared list.
    for (std::size_t i = 0; i < loop.data.size(); ++i) list[i] = loop.data[i];
  } else {
    list = loop.data;
  }
  return true;
}

// Cell value v of the rest of the line; false with the error set when it
// cannot be read.
bool cell_value(std::string_view rest, const char* name, float& v, float& sigma) {
  // A value such as 5.4301(2) carries its standard deviation in brackets and gives 5.4301 and
  // 0.0002. If the reading fails, v and sigma are left unchanged.
  plat::FArray<float, 1> values(5), sigmas(5);
  int count = 0;
  strings::Read_Values_With_Esd(rest, values, sigmas, count);
  // The number reader reports through the error state of the strings module. It is passed on as a
  // magnetic error here, with the name of the cell parameter added.
  if (strings::Error_Flag) {
    Set_Magnetic_Error(std::string(" Error reading the magnetic unit cell parameter '") + name + "' -> " +
                       std::string(plat::trimmed(strings::Error_Message)));
    return false;
  }
  v = values(1);
  sigma = sigmas(1);
  return true;
}

// A single item line.  Returns false when the reading must end.
bool single_item(Work& w, Magnetic_Space_Group_Type& g, std::string_view name, std::string_view rest) {
  // Texts are taken from these 50 characters, so anything beyond them is cut off. The parent
  // number and the cell parameters are read from the full rest of the line.
  const std::string value = plat::fixed(plat::adjustl(rest), 50);
  if (one_of(name, {"_magnetic_space_group_standard_setting", "_magnetic_space_group.standard_setting"})) {
    g.Standard_Setting = value.size() >= 2 && (value[1] == 'y' || value[1] == 'Y');
  } else if (one_of(name, {"_parent_space_group.name_h-m", "_parent_space_group_name_h-m",
                           "_parent_space_group.name_h-m_alt"})) {
    const std::string_view v = plat::trimmed(value);
    plat::assign(g.Parent_Symbol, v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string_view{});
  } else if (one_of(name, {"_parent_space_group.it_number", "_parent_space_group_it_number"})) {
    int n = 0;
    // A blank or unreadable number ends the whole reading, in contrast to an item that is simply
    // absent.
    if (plat::is_blank(rest) || plat::fio::read_list_text(rest, {&n}) != 0) {
      Set_Magnetic_Error(" Error reading the number of the parent space group");
      return false;
    }
    g.Parent_Number = n;
  } else if (one_of(name, {"_magnetic_space_group_bns_number", "_space_group.magn_number_bns",
                           "_space_group_magn.number_bns"})) {
    // Several spellings of an item lead to the same field. When a file has more than one of them,
    // the later line replaces the earlier value.
    plat::assign(g.BNS_Number, unquoted(value));
  } else if (one_of(name, {"_magnetic_space_group_bns_name", "_space_group_magn.name_bns",
                           "_space_group.magn_name_bns"})) {
    plat::assign(g.BNS_Symbol, packed(value));
  } else if (one_of(name, {"_magnetic_space_group_og_number", "_space_group_magn.number_og",
                           "_space_group.magn_number_og"})) {
    plat::assign(g.OG_Number, unquoted(value));
  } else if (one_of(name, {"_magnetic_space_group_point_group", "_space_group_magn.point_group",
                           "_space_group.magn_point_group"})) {
    plat::assign(g.Magnetic_PG_Symbol, packed(value));
  } else if (one_of(name, {"_magnetic_space_group_og_name", "_space_group_magn.name_og",
                           "_space_group.magn_name_og"})) {
    plat::assign(g.OG_Symbol, packed(value));
  } else if (one_of(name, {"_magnetic_space_group.transform_from_parent_pp_abc",
                           "_magnetic_space_group_transform_from_parent_pp_abc",
                           "_parent_space_group.child_transform_pp_abc"})) {
    plat::assign(g.Trn_From_Parent, packed(value));
  } else if (name == "_parent_space_group.transform_pp_abc") {
    plat::assign(g.Trn_To_Parent, packed(value));
  } else if (one_of(name, {"_magnetic_space_group.transform_to_standard_pp_abc",
                           "_magnetic_space_group_transform_to_standard_pp_abc",
                           "_space_group_magn.transform_bns_pp_abc"})) {
    plat::assign(g.Trn_To_Standard, packed(value));
  } else if (one_of(name, {"_magnetic_cell_length_a", "_cell_length_a"})) {
    // Length a alone sets the flag that makes Build_Records compute the cell, and it does so after
    // a successful read. The other five values are stored without touching the flag.
    if (!cell_value(rest, "a", w.edges(1), w.edge_sigmas(1))) return false;
    g.Magnetic_Cell_Given = true;
  } else if (one_of(name, {"_magnetic_cell_length_b", "_cell_length_b"})) {
    return cell_value(rest, "b", w.edges(2), w.edge_sigmas(2));
  } else if (one_of(name, {"_magnetic_cell_length_c", "_cell_length_c"})) {
    return cell_value(rest, "c", w.edges(3), w.edge_sigmas(3));
  } else if (one_of(name, {"_magnetic_cell_angle_alpha", "_cell_angle_alpha"})) {
    return cell_value(rest, "alpha", w.angles(1), w.angle_sigmas(1));
  } else if (one_of(name, {"_magnetic_cell_angle_beta", "_cell_angle_beta"})) {
    return cell_value(rest, "beta", w.angles(2), w.angle_sigmas(2));
  } else if (one_of(name, {"_magnetic_cell_angle_gamma", "_cell_angle_gamma"})) {
    return cell_value(rest, "gamma", w.angles(3), w.angle_sigmas(3));
  }
  // A line that matches no name counts as read. This also lets the pass go over stray data lines
  // and the contents of loops that are not wanted.
  return true;
}

// Column numbers of the representation loop.
void irrep_columns(Work& w, const Loop& loop) {
  // The loop starts at index 1 because the identifier is by definition the first word. The item at
  // index 3, for example, is found in word 4 of each data line.
  for (std::size_t i = 1; i < loop.items.size(); ++i) {
    const std::string& it = loop.items[i];
    const int column = static_cast<int>(i) + 1;
    if (it == "_irrep_dimension") w.irrep_dimension = column;
    else if (it == "_small_irrep_dimension" || it == "_irrep_small_dimension") w.irrep_small_dimension = column;
    else if (it == "_irrep_direction_type") w.irrep_direction = column;
    else if (it == "_irrep_action") w.irrep_action = column;
    else if (it == "_irrep_modes_number") w.irrep_modes = column;
    else if (it == "_irrep_presence") w.irrep_presence = column;
  }
}

// Column numbers of the atom-site loop; false when x, y or z is missing or
// more than nine items follow the label.
bool atom_columns(Work& w, const Loop& loop) {
  // The columns are cleared first, since a file may have a second atom loop in another layout, and
  // a column left from the first would then point to the wrong word.
  w.atom_type = w.atom_x = w.atom_y = w.atom_z = w.atom_u = w.atom_b = 0;
  w.atom_occupancy = w.atom_multiplicity = w.atom_wyckoff = 0;
  if (loop.items.size() > 10) return false;
  for (std::size_t i = 1; i < loop.items.size(); ++i) {
    const std::string& it = loop.items[i];
    // The number comes from the position in the header, so items that are not recognised still
    // count and do not shift the columns after them.
    const int column = static_cast<int>(i) + 1;
    if (it == "_atom_site_type_symbol") w.atom_type = column;
    else if (it == "_atom_site_fract_x") w.atom_x = column;
    else if (it == "_atom_site_fract_y") w.atom_y = column;
    else if (it == "_atom_site_fract_z") w.atom_z = column;
    else if (it == "_atom_site_u_iso_or_equiv") w.atom_u = column;
    else if (it == "_atom_site_b_iso_or_equiv") w.atom_b = column;
    else if (it == "_atom_site_occupancy") w.atom_occupancy = column;
    else if (it == "_atom_site_symmetry_multiplicity") w.atom_multiplicity = column;
    else if (it == "_atom_site_wyckoff_label") w.atom_wyckoff = column;
  }
  return w.atom_x != 0 && w.atom_y != 0 && w.atom_z != 0;
}

// One loop beginning at line first.  Returns the line the pass goes on
// with, or 0 when the reading must end.
int handle_loop(Work& w, Magnetic_Space_Group_Type& g, int first) {
  // The first item of the loop decides how it is treated. A loop is therefore recognised only when
  // its identifier or label item leads the header.
  const Loop loop = read_loop(w, first);
  const std::string& head = loop.items.front();
  // Line numbers start at 1, so 0 is free to tell the pass to stop.
  const auto fail = [](const char* message) {
    Set_Magnetic_Error(message);
    return 0;
  };

  if (head == "_space_group_magn_transforms.id") {
    if (!items_contain(loop, 2, {"_space_group_magn_transforms"}))
      return fail(" Error reading _space_group_magn_transforms in loop");
    // Just the first row is examined, and its transformation is taken when the third word begins
    // with BNS. An empty loop is not an error.
    if (!loop.data.empty()) {
      mcif::Words words;
      words.split(loop.data.front());
      if (words(3).substr(0, 3) == "BNS") plat::assign(g.Trn_To_Standard, words(2));
    }
  } else if (head == "_irrep_id") {
    irrep_columns(w, loop);
    if (!store(loop, w.irrep_lines, MCIF_MAX_SHORT_LIST)) return 0;
  } else if (head == "_magnetic_propagation_vector_seq_id") {
    if (loop.items.size() < 2 ||
        !items_contain(loop, static_cast<int>(loop.items.size()) - 1, {"_magnetic_propagation_vector"}))
      return fail(" Error reading the propagation vector loop");
    // The flag is decided anew for each such loop. It tells the building step whether the vector
    // is one bracketed word or separate words.
    w.kvec_kxkykz = false;
    for (const std::string& it : loop.items)
      if (it == "_magnetic_propagation_vector_kxkykz") w.kvec_kxkykz = true;
    if (!store(loop, w.kvec_lines, MCIF_MAX_SHORT_LIST)) return 0;
    // The count and the arrays are set together from the stored lines, and the building step fills
    // them up to N_Kvec without resizing.
    g.N_Kvec = static_cast<int>(w.kvec_lines.size());
    g.Kvec_Label.reshape({plat::Bounds{1, g.N_Kvec}}, std::string(15, ' '));
    g.Kvec.resize(3, g.N_Kvec);
  } else if (head == "_atom_type_symbol") {
    if (!items_contain(loop, 3, {"_atom_type_symbol"})) return fail(" Error reading the _atom_type_symbol in loop");
    if (!store(loop, w.atom_type_lines, MCIF_MAX_SHORT_LIST)) return 0;
  } else if (head == "_magnetic_atom_site_moment_symmetry_constraints_label") {
    if (!items_contain(loop, 1, {"_atom_site_magnetic_moment_symmetry_constraints_mxmymz"}))
      return fail(" Error reading the magnetic_atom_site_moment_symmetry_constraints loop");
    if (!store(loop, w.constraint_lines, MCIF_MAX_SHORT_LIST)) return 0;
    g.Moment_Constraints_Given = true;
  } else if (head == "_magnetic_space_group_symop_id") {
    if (!items_contain(loop, 3, {"_magnetic_space_group_symop_operation"}))
      return fail(" Error reading the _magnetic_space_group_symop_operation loop");
    if (!store(loop, w.op_lines, MCIF_MAX_LONG_LIST, true)) return 0;
    // Operator loops of all forms share op_lines, which may be longer than this loop, so the count
    // is taken from the loop's own data.
    w.n_old_ops = static_cast<int>(loop.data.size());
    g.Multiplicity = w.n_old_ops;
  } else if (head == "_space_group_symop_magn_operation.id" || head == "_space_group_symop_magn.id") {
    if (!items_contain(loop, 1, {"_space_group_symop_magn_operation.xyz"}))
      return fail(" Error reading the _space_group_symop_magn_operation loop");
    if (!store(loop, w.op_lines, MCIF_MAX_LONG_LIST, true)) return 0;
    // Although the operator word of this loop is the combined xyz form, the lines are counted as
    // old ones. The new-form reader falls back on this count when no new lines exist.
    w.n_old_ops = static_cast<int>(loop.data.size());
    g.Multiplicity = w.n_old_ops;
  } else if (head == "_space_group_symop.magn_id") {
    if (!items_contain(loop, 2, {"_space_group_symop.magn_operation", "_space_group_symop_magn_operation"}))
      return fail(" Error reading the _space_group_symop_magn_operation loop");
    if (!store(loop, w.op_lines, MCIF_MAX_LONG_LIST, true)) return 0;
    // A separate counter from n_old_ops; a value above 0 makes the new-form reader use these
    // lines.
    w.n_new_ops = static_cast<int>(loop.data.size());
  } else if (head == "_space_group_symop_magn_id") {
    if (!items_contain(loop, 1, {"_space_group_symop.magn_operation", "_space_group_symop_magn_operation"}))
      return fail(" Error reading the _space_group_symop.magn_operation loop");
    if (!store(loop, w.op_lines, MCIF_MAX_LONG_LIST, true)) return 0;
    w.n_new_ops = static_cast<int>(loop.data.size());
  } else if (head == "_space_group_symop.magn_centering_id") {
    if (!items_contain(loop, 2, {"_space_group_symop.magn_centering", "_space_group_symop_magn_centering"}))
      return fail(" Error reading the _space_group_symop_magn_centering loop");
    // Assume that there is no moment column until one is found in the header. The result selects
    // the operator reader in Build_Records.
    w.centring_without_moments = true;
    for (const std::string& it : loop.items)
      if (contains_any(it, {"_space_group_symop.magn_centering_mxmymz", "_space_group_symop_magn_centering_mxmymz"}))
        w.centring_without_moments = false;
    if (!store(loop, w.centring_lines, MCIF_MAX_LONG_LIST, true)) return 0;
  } else if (head == "_space_group_symop_magn_centering.id") {
    if (!items_contain(loop, 1, {"_space_group_symop_magn_centering.xyz"}))
      return fail(" Error reading the _space_group_symop_magn_centering.xyz loop");
    if (!store(loop, w.centring_lines, MCIF_MAX_LONG_LIST, true)) return 0;
  } else if (head == "_magnetic_atom_site_label" || head == "_atom_site_label") {
    // The column check comes before the storing, so atom lines from this loop are kept only with
    // known places for x, y and z.
    if (!atom_columns(w, loop)) return fail(" Error reading the asymmetric unit of magnetic atoms");
    if (!store(loop, w.atom_lines, MCIF_MAX_LONG_LIST)) return 0;
  } else if (head == "_magnetic_atom_site_moment_label" || head == "_atom_site_moment_label" ||
             head == "_atom_site_moment.label") {
    if (!items_contain(loop, 3, {"_atom_site_moment_crystalaxis", "_atom_site_moment.crystalaxis"}))
      return fail(" Error reading the magnetic_atom_site_moment loop");
    // The number of header items is kept so that each moment line can be checked against it when
    // the moments are read.
    w.moment_words = static_cast<int>(loop.items.size());
    if (!store(loop, w.moment_lines, MCIF_MAX_LONG_LIST)) return 0;
  } else {
    // A loop of no interest: its item and data lines are passed over one by
    // one like any other line.
    return first + 1;
  }
  return loop.next;
}

}  // namespace

void Read_MCIF(std::string_view file_name, cell::Cell_Type& cell, Magnetic_Space_Group_Type& group,
               atoms::Magnetic_Atom_List_Type& atoms) {
  // The outputs are reset before the file is opened, so nothing of an earlier group or atom list
  // survives, whatever the outcome. The cell is not touched until Build_Records runs.
  group = Magnetic_Space_Group_Type{};
  Init_Magnetic_Space_Group(group);
  atoms::Free_Magnetic_Atom_List(atoms);
  Clear_Magnetic_Error();

  Work w;
  w.file_name = std::string(plat::trimmed(file_name));
  {
    formats::File_Lines_Type text;
    formats::Read_Text_File(file_name, text);
    w.lines.reserve(static_cast<std::size_t>(text.Nlines));
    for (int i = 1; i <= text.Nlines; ++i) {
      std::string line = text.Line(i);
      // Words are separated by searching for a blank, so tabs must be turned into blanks before
      // any line is examined.
      for (char& c : line)
        if (c == '\t') c = ' ';
      w.lines.push_back(std::move(line));
    }
  }

  const int n = static_cast<int>(w.lines.size());
  int k = 1;
  while (k <= n) {
    const std::string& raw = w.lines[static_cast<std::size_t>(k - 1)];
    // This test looks at the first column. An indented comment goes on to single_item, where its
    // first word matches no name and the line is passed over.
    if (plat::is_blank(raw) || raw[0] == '!' || raw[0] == '#') {
      ++k;
      continue;
    }
    const std::string line = left_adjusted(raw);
    const std::string name = first_word_lower(line);
    if (name == "loop_") {
      int j = k + 1;
      // The first item need not stand directly below "loop_"; blank and comment lines between them
      // are skipped. An item on the same line as "loop_" is not looked at.
      while (j <= n && (plat::is_blank(w.lines[static_cast<std::size_t>(j - 1)]) ||
                        is_comment(w.lines[static_cast<std::size_t>(j - 1)])))
        ++j;
      // A "loop_" with nothing behind it ends the pass without an error, and the records are still
      // built from what was collected.
      if (j > n) break;
      // The returned line lies beyond j, so the pass moves forward with every loop and must end.
      k = handle_loop(w, group, j);
      if (k == 0) return;
      continue;
    }
    const std::string_view rest = std::string_view(line).substr(std::min(name.size(), line.size()));
    if (!single_item(w, group, name, rest)) return;
    ++k;
  }

  // Reached only when no step of the pass stopped the reading. By now the loops are complete, so
  // operators can be combined with centring lines and atoms with moments in whatever order the
  // file gave them.
  mcif::Build_Records(w, cell, group, atoms);
}

}  // namespace quarzel::magnetic
