/*
 * Fills the in-memory tables of magnetic groups from the text data base or from its binary copy,
 * and writes that copy. Both readers allocate the tables and then run the same DB_Walker, which
 * fixes the order of the records, while a source class turns each request into values from text or
 * bytes. The writer repeats that order by hand, so a change to the walker's sequence must be made
 * in the put functions too. Failures go into a shared error flag and message, and the walk stops
 * at the first one. The tables and the error state are plain globals without locking.
 */
#include "quarzel/magnetic/magnetic_data_base.h"

#include <string_view>
#include <utility>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::magnetic {

std::vector<DB_Point_Operator> Nonhex_Point_Ops;
std::vector<DB_Point_Operator> Hex_Point_Ops;
std::vector<DB_Group> Magnetic_Data_Base;

// Set by the allocation, before a walk has filled the tables. A failed walk clears it again by
// deallocating, so after a reader returns it stands for filled tables.
bool Magnetic_DB_Allocated = false;
bool Magnetic_DB_Error = false;
std::string Magnetic_DB_Message(256, ' ');

namespace {

using plat::os::PATH_SEPARATOR;

constexpr const char* DB_FILE = "magnetic_data.txt";
constexpr const char* BIN_FILE = "magnetic_data.bin";

void db_fail(std::string_view msg) {
  Magnetic_DB_Error = true;
  // The message keeps its fixed length of 256: a longer text is cut and a shorter one padded, so
  // 40 characters are followed by 216 blanks.
  Magnetic_DB_Message.assign(msg.substr(0, 256));
  Magnetic_DB_Message.resize(256, ' ');
}

void db_clear() {
  Magnetic_DB_Error = false;
  Magnetic_DB_Message.assign(256, ' ');
}

// Whether count lies in 0..capacity; otherwise the failure names what and g.
bool within(int count, int capacity, std::string_view what, int g) {
  // Negative counts are refused as well, because callers cast the count to size_t to size a
  // vector. With capacity 96, a count of 97 fails and 0 passes.
  if (count >= 0 && count <= capacity) return true;
  db_fail("Error in the data base: " + std::to_string(count) + " " + std::string(what) +
          " in group " + std::to_string(g) + " (at most " + std::to_string(capacity) + ")");
  return false;
}

void push_matrix(std::vector<plat::fio::InItem>& items, plat::FMat<int, 3>& m) {
  // The row index runs fastest, so the nine values are taken column by column: m(1,1), m(2,1),
  // m(3,1), m(1,2) and so on. put_matrix writes in the same order. The items hold addresses, so
  // the matrix must stay in place until the record has been read.
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) items.emplace_back(&m(i, j));
}

// The records of the data base, in file order, from a source of records:
// Source::next(items) reads one record into the items and reports success.
template <typename Source>
class DB_Walker {
 public:
  DB_Walker(Source& src, bool check_numbers) : src_(src), check_(check_numbers) {}

  // The order of the calls is the layout of the data: 48 point operators, 24 more, then the
  // groups. The group table is indexed without resizing here, so it must already have its 1651
  // entries, which is why both readers allocate first.
  bool all() {
    if (!point_ops(Nonhex_Point_Ops, 48, "Error in numbering of nonhexagonal point operators")) return false;
    if (!point_ops(Hex_Point_Ops, 24, "Error in numbering of hexagonal point operators")) return false;
    for (int g = 1; g <= MAGNETIC_DB_GROUPS; ++g)
      if (!group(Magnetic_Data_Base[static_cast<std::size_t>(g - 1)], g)) return false;
    return true;
  }

 private:
  bool next(const std::vector<plat::fio::InItem>& items) { return src_.next(items); }
  bool count(int& n, int capacity, std::string_view what, int g) {
    // The count is checked against its capacity before a caller sizes anything with it; when the
    // read fails, the check is skipped and the source's own message stands.
    return next({&n}) && within(n, capacity, what, g);
  }
  // A fraction over 0 has no value: its record is refused.
  bool denominator(int d, int g) {
    // Called after the record has been read, so where() names the record that holds the zero. Only
    // zero is refused; a negative denominator passes.
    if (d != 0) return true;
    db_fail("Error in the data base: a zero denominator in group " + std::to_string(g) + src_.where());
    return false;
  }

  bool point_ops(std::vector<DB_Point_Operator>& ops, int n, std::string_view message) {
    ops.assign(static_cast<std::size_t>(n), DB_Point_Operator{});
    for (int i = 1; i <= n; ++i) {
      DB_Point_Operator& op = ops[static_cast<std::size_t>(i - 1)];
      int number = 0;
      std::vector<plat::fio::InItem> items{&number, &op.Symbol, &op.Text};
      push_matrix(items, op.Matrix);
      if (!next(items)) return false;
      // The number is read in either case, since both formats store it, but it is compared only
      // when check_ is set, as for the text file. There the entry at position i must carry number
      // i, so that index i - 1 finds operator i.
      if (check_ && number != i) {
        db_fail(message);
        return false;
      }
    }
    return true;
  }

  // Operators, lattice and sites of one description into the group.
  bool description(DB_Group& grp, int g, bool og) {
    // Reads one description in four steps: operators, lattice translations, sites, and the
    // positions of each site. The og flag only picks the target vectors; the record layout is the
    // same for both.
    int n = 0;
    if (!count(n, MAGNETIC_DB_MAX_OPS, "operators", g)) return false;
    grp.Operator_Count = n;
    std::vector<DB_Operator>& ops = og ? grp.OG_Ops : grp.BNS_Ops;
    // The vector gets its final size before the addresses of its elements are collected below;
    // resizing it afterwards would leave the items pointing at freed memory.
    ops.assign(static_cast<std::size_t>(n), DB_Operator{});
    std::vector<plat::fio::InItem> items;
    for (DB_Operator& op : ops)
      items.insert(items.end(), {&op.Point, &op.Translation(1), &op.Translation(2), &op.Translation(3),
                                 &op.Denominator, &op.Time_Inversion});
    // All operators of the description form a single record of 6 values each, so 8 operators mean
    // 48 values in one call.
    if (!next(items)) return false;
    for (const DB_Operator& op : ops)
      if (!denominator(op.Denominator, g)) return false;

    if (!count(n, MAGNETIC_DB_MAX_LATTICE, "lattice translations", g)) return false;
    std::vector<DB_Translation>& lat = og ? grp.OG_Lattice : grp.BNS_Lattice;
    lat.assign(static_cast<std::size_t>(n), DB_Translation{});
    // The items still point into the operators; without clearing them the lattice record would be
    // read over the operator values first.
    items.clear();
    for (DB_Translation& t : lat)
      items.insert(items.end(), {&t.Vector(1), &t.Vector(2), &t.Vector(3), &t.Denominator});
    // This call is made even when the count is 0, so the text source still counts a record, while
    // the binary source takes no bytes.
    if (!next(items)) return false;
    for (const DB_Translation& t : lat)
      if (!denominator(t.Denominator, g)) return false;

    if (!count(n, MAGNETIC_DB_MAX_SITES, "Wyckoff sites", g)) return false;
    grp.Wyckoff_Site_Count = n;
    // Both descriptions of a type 4 group fill the same site entries, so the vector only grows.
    // Assigning it afresh in the second pass would drop the BNS positions read in the first.
    if (static_cast<int>(grp.Sites.size()) < n) grp.Sites.resize(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) {
      DB_Site& site = grp.Sites[static_cast<std::size_t>(s)];
      // The one-character label is read through a string because the sources accept only text and
      // int items; its first character is then stored.
      std::string label(1, ' ');
      int npos = 0;
      if (!next({&npos, &site.Multiplicity, &label})) return false;
      if (!within(npos, MAGNETIC_DB_MAX_POSITIONS, "positions of a site", g)) return false;
      site.Position_Count = npos;
      site.Label = label[0];
      std::vector<DB_Position>& pos = og ? site.OG_Positions : site.BNS_Positions;
      pos.assign(static_cast<std::size_t>(npos), DB_Position{});
      for (DB_Position& p : pos) {
        // The assignment starts a fresh list for every position: 4 values for the translation and
        // its denominator, then 9 and 9 for the two matrices, 22 in all.
        items = {&p.Translation(1), &p.Translation(2), &p.Translation(3), &p.Denominator};
        push_matrix(items, p.Matrix);
        push_matrix(items, p.Moment_Matrix);
        if (!next(items) || !denominator(p.Denominator, g)) return false;
      }
    }
    return true;
  }

  bool group(DB_Group& grp, int g) {
    if (!next({&grp.BNS_Number_Parts(1), &grp.BNS_Number_Parts(2), &grp.BNS_Number, &grp.BNS_Symbol,
               &grp.OG_Number_Parts(1), &grp.OG_Number_Parts(2), &grp.OG_Number_Parts(3), &grp.OG_Number,
               &grp.OG_Symbol}))
      return false;
    if (!next({&grp.Magnetic_Type})) return false;
    // The type has its own record because it decides what follows. Type 4 adds a record of 13
    // values (9 for the matrix, 3 for the origin, 1 denominator) here and a second description at
    // the end.
    if (grp.Magnetic_Type == 4) {
      std::vector<plat::fio::InItem> items;
      push_matrix(items, grp.BNS_OG_Matrix);
      items.insert(items.end(), {&grp.BNS_OG_Origin(1), &grp.BNS_OG_Origin(2), &grp.BNS_OG_Origin(3),
                                 &grp.BNS_OG_Denominator});
      if (!next(items) || !denominator(grp.BNS_OG_Denominator, g)) return false;
    }
    if (!description(grp, g, false)) return false;
    // For other types the left side is already true and no second description is read. For type 4
    // the OG pass comes last, so the shared counts of the group end up as those of the OG
    // description.
    return grp.Magnetic_Type != 4 || description(grp, g, true);
  }

  Source& src_;
  bool check_;
};

// Records of the text file: one free-format record per call.
class Text_Source {
 public:
  Text_Source(int unit, std::string path) : unit_(unit), path_(std::move(path)) {}
  bool next(const std::vector<plat::fio::InItem>& items) {
    // Counted before the read, so a failure message names the record that could not be read,
    // starting from 1.
    ++count_;
    if (plat::fio::read_list(unit_, items) == 0) return true;
    db_fail("Error reading record " + std::to_string(count_) + " of the data base" + where());
    return false;
  }
  // Where the record read last ends.
  std::string where() const {
    return " (record " + std::to_string(count_) + ", line " + std::to_string(plat::io::record_number(unit_)) +
           " of " + path_ + ")";
  }

 private:
  int unit_;
  std::string path_;
  long count_ = 0;
};

// Records of the binary copy: the items' values laid end to end.
class Binary_Source {
 public:
  explicit Binary_Source(const std::vector<unsigned char>& bytes) : rd_{bytes} {}
  bool next(const std::vector<plat::fio::InItem>& items) {
    for (const plat::fio::InItem& it : items) {
      // Every item that is not text is taken to be an int. A new field of another type in the
      // walker would need its own case here.
      const bool ok = it.kind == plat::fio::InItem::TXT ? rd_.get_text(*static_cast<std::string*>(it.p))
                                                         : rd_.get(*static_cast<int*>(it.p));
      if (!ok) {
        db_fail(std::string("Error reading the binary data base: ") + BIN_FILE +
                " is shorter than its counts require");
        return false;
      }
    }
    return true;
  }
  std::string where() const { return std::string(" (") + BIN_FILE + ")"; }

 private:
  plat::io::RecordReader rd_;
};

// ---- Binary copy --------------------------------------------------------

void put_matrix(plat::io::RecordBuilder& b, const plat::FMat<int, 3>& m) {
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) b.put(m(i, j));
}

// Must mirror DB_Walker::description value for value: the binary copy has no separators, so one
// extra or missing value would shift everything read after it.
void put_description(plat::io::RecordBuilder& b, const DB_Group& grp, bool og) {
  const std::vector<DB_Operator>& ops = og ? grp.OG_Ops : grp.BNS_Ops;
  // The count comes from the vector itself, not from Operator_Count, which for type 4 holds the
  // number of the description read last.
  b.put(static_cast<int>(ops.size()));
  for (const DB_Operator& op : ops) {
    b.put(op.Point);
    for (int i = 1; i <= 3; ++i) b.put(op.Translation(i));
    b.put(op.Denominator).put(op.Time_Inversion);
  }
  const std::vector<DB_Translation>& lat = og ? grp.OG_Lattice : grp.BNS_Lattice;
  b.put(static_cast<int>(lat.size()));
  for (const DB_Translation& t : lat) {
    for (int i = 1; i <= 3; ++i) b.put(t.Vector(i));
    b.put(t.Denominator);
  }
  b.put(grp.Wyckoff_Site_Count);
  for (int s = 0; s < grp.Wyckoff_Site_Count; ++s) {
    const DB_Site& site = grp.Sites[s];
    const std::vector<DB_Position>& pos = og ? site.OG_Positions : site.BNS_Positions;
    b.put(static_cast<int>(pos.size())).put(site.Multiplicity).put(site.Label);
    for (const DB_Position& p : pos) {
      for (int i = 1; i <= 3; ++i) b.put(p.Translation(i));
      b.put(p.Denominator);
      put_matrix(b, p.Matrix);
      put_matrix(b, p.Moment_Matrix);
    }
  }
}

// Opens the binary copy for stream writing or reading; the unit, or -1.
int open_binary(bool writing) {
  int unit = -1;
  // A negative unit afterwards means that no free one was found; the test below then returns -1
  // without trying to open the file.
  strings::Free_Logical_Unit(unit);
  plat::io::OpenSpec spec;
  spec.file = BIN_FILE;
  spec.status = writing ? plat::io::Status::Replace : plat::io::Status::Old;
  spec.action = writing ? plat::io::Action::Write : plat::io::Action::Read;
  spec.access = plat::io::Access::Stream;
  spec.form = plat::io::Form::Unformatted;
  if (unit < 0 || plat::io::open(unit, spec) != 0) return -1;
  return unit;
}

}  // namespace

// Groups count from 1, so g = 1 gives element 0. The checked access throws std::out_of_range for g
// = 0, for g above 1651 and while the tables are empty.
const DB_Group& DB_Group_Of(int g) { return Magnetic_Data_Base.at(static_cast<std::size_t>(g - 1)); }

void Allocate_Magnetic_Data_Base() {
  if (Magnetic_DB_Allocated) return;
  Nonhex_Point_Ops.assign(48, DB_Point_Operator{});
  Hex_Point_Ops.assign(24, DB_Point_Operator{});
  Magnetic_Data_Base.assign(MAGNETIC_DB_GROUPS, DB_Group{});
  Magnetic_DB_Allocated = true;
}

void Deallocate_Magnetic_Data_Base() {
  if (!Magnetic_DB_Allocated) return;
  // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
  // capacity reserved.
  std::vector<DB_Point_Operator>().swap(Nonhex_Point_Ops);
  std::vector<DB_Point_Operator>().swap(Hex_Point_Ops);
  std::vector<DB_Group>().swap(Magnetic_Data_Base);
  Magnetic_DB_Allocated = false;
}

std::string Magnetic_Data_Base_Path(std::string_view installation) {
  std::string path(plat::trimmed(installation));
  // A separator is added only when the value does not end in one, and either slash counts. With
  // '/' as separator, "/opt/q" and "/opt/q/" both give "/opt/q/Docs/magnetic_data.txt".
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += PATH_SEPARATOR;
  path += "Docs";
  path += PATH_SEPARATOR;
  path += DB_FILE;
  if (path.size() > 512) path.resize(512);
  return path;
}

void Read_Magnetic_Data_Base() {
  db_clear();
  const std::optional<std::string> value = plat::os::getenv("DALVERIN");
  // A blank value counts as undefined; otherwise it would be trimmed to nothing and the path would
  // begin at the root, as in "/Docs/magnetic_data.txt".
  if (!value || plat::is_blank(*value)) {
    db_fail(
        " => The DALVERIN environment variable is not defined! \r\n"
        "    This is needed for localizing the data base: magnetic_data.txt\r\n"
        "    that should be within the %DALVERIN%/Docs directory");
    return;
  }
  const std::string path = Magnetic_Data_Base_Path(*value);
  int unit = -1;
  strings::Free_Logical_Unit(unit);
  plat::io::OpenSpec spec;
  spec.file = path;
  spec.status = plat::io::Status::Old;
  spec.action = plat::io::Action::Read;
  spec.position = plat::io::Position::Rewind;
  if (unit < 0 || plat::io::open(unit, spec) != 0) {
    db_fail("     Error opening the data base: " + path);
    return;
  }
  // Allocation waits until the file is open, so a missing variable or file leaves the tables as
  // they were.
  Allocate_Magnetic_Data_Base();
  Text_Source src(unit, path);
  const bool ok = DB_Walker<Text_Source>(src, true).all();
  // Closed only after the walk, because error messages ask the open unit for its line number.
  plat::io::close(unit);
  // A failed read leaves no half-filled tables behind for the look-ups.
  if (!ok) Deallocate_Magnetic_Data_Base();
}

bool Load_Magnetic_Data_Base() {
  // Filled tables are enough here, whichever reader filled them; the error flag and message are
  // left untouched on this path.
  if (Magnetic_DB_Allocated) return true;
  Read_Magnetic_Data_Base();
  return Magnetic_DB_Allocated && !Magnetic_DB_Error;
}

void Write_Magnetic_Data_Binary() {
  if (!Magnetic_DB_Allocated) {
    db_fail("Error writing the binary data base: the data base has not been read");
    return;
  }
  db_clear();
  // The whole copy is assembled in memory and written in one go, so the file is not created until
  // every value has been laid down.
  plat::io::RecordBuilder b;
  const auto put_ops = [&b](const std::vector<DB_Point_Operator>& ops) {
    // Numbering restarts at 1 for each table, matching the number that point_ops reads ahead of
    // the symbol.
    int i = 0;
    for (const DB_Point_Operator& op : ops) {
      b.put(++i).put_text(op.Symbol).put_text(op.Text);
      put_matrix(b, op.Matrix);
    }
  };
  put_ops(Nonhex_Point_Ops);
  put_ops(Hex_Point_Ops);
  for (const DB_Group& grp : Magnetic_Data_Base) {
    for (int i = 1; i <= 2; ++i) b.put(grp.BNS_Number_Parts(i));
    b.put_text(grp.BNS_Number).put_text(grp.BNS_Symbol);
    for (int i = 1; i <= 3; ++i) b.put(grp.OG_Number_Parts(i));
    b.put_text(grp.OG_Number).put_text(grp.OG_Symbol).put(grp.Magnetic_Type);
    if (grp.Magnetic_Type == 4) {
      put_matrix(b, grp.BNS_OG_Matrix);
      for (int i = 1; i <= 3; ++i) b.put(grp.BNS_OG_Origin(i));
      b.put(grp.BNS_OG_Denominator);
    }
    put_description(b, grp, false);
    if (grp.Magnetic_Type == 4) put_description(b, grp, true);
  }
  const int unit = open_binary(true);
  if (unit < 0) {
    db_fail(std::string("Error creating the binary data base: ") + BIN_FILE);
    return;
  }
  const int st = plat::io::write_unformatted(unit, b.bytes.data(), b.bytes.size());
  // close stands first so that it runs even after a failed write; a failure of either one is
  // reported as a write error.
  if (plat::io::close(unit) != 0 || st != 0)
    db_fail(std::string("Error writing the binary data base: ") + BIN_FILE);
}

void Read_Magnetic_Data_Binary() {
  db_clear();
  const int unit = open_binary(false);
  if (unit < 0) {
    db_fail(std::string("Error opening the binary data base: ") + BIN_FILE);
    return;
  }
  std::int64_t n = 0;
  std::vector<unsigned char> bytes;
  int st = plat::io::bytes_left(unit, n);
  if (st == 0) {
    // The remaining length of the freshly opened file is its full size, so the file is read in one
    // piece and closed before the walk begins.
    bytes.resize(static_cast<std::size_t>(n));
    st = plat::io::read_stream(unit, bytes.data(), bytes.size());
  }
  plat::io::close(unit);
  if (st != 0) {
    db_fail(std::string("Error reading the binary data base: ") + BIN_FILE);
    return;
  }
  Allocate_Magnetic_Data_Base();
  Binary_Source src(bytes);
  // Numbering is not checked here, since the writer generates the numbers itself. A file that ends
  // too early makes the walk fail, and the partly filled tables are released.
  if (!DB_Walker<Binary_Source>(src, false).all()) Deallocate_Magnetic_Data_Base();
}

}  // namespace quarzel::magnetic
