// Inner parts of the formatted-I/O layer: the parsed form of a format text,
// the cursor that walks it (with repeat counts, groups and reversion), and
// the editing of single values.  Only the fio*.cpp files include this
// header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fio.h"
#include "platform/io.h"

namespace plat::fio::detail {

// ---- Parsed format ----------------------------------------------------------

enum class Ed : unsigned char {
  // Data edit descriptors.
  I, F, E, EN, ES, D, G, A, L,
  // Control and character-string edit descriptors.
  X, T, TL, TR, Slash, Colon, Dollar, Lit, Scale, BN, BZ, SP, SS, S,
  Open, Close
};

inline bool is_data(Ed e) { return e <= Ed::L; }

struct Token {
  Ed ed;
  int rep = 1;                 // repeat count (data descriptors, Slash, Open)
  int w = -1, d = -1, e = -1;  // width, digits, exponent digits (-1: absent)
  int m = -1;                  // minimum digits of Iw.m
  int n = 0;                   // X/T/TL/TR count, scale factor of kP
  int lit_pos = 0, lit_len = 0;  // literal text inside Format::lits
  int match = -1;              // Open: index of its Close, Close: of its Open
};

// Applies a positioning descriptor (X, TR, T, TL) to a 0-based column of
// the current record; TL stops at the record's first column.
inline void move_position(const Token& t, std::size_t& pos) {
  const auto n = static_cast<std::size_t>(t.n);
  switch (t.ed) {
    case Ed::X:
    case Ed::TR: pos += n; break;
    case Ed::T: pos = n - 1; break;
    case Ed::TL: pos = pos >= n ? pos - n : 0; break;
    default: break;
  }
}

struct Format {
  std::vector<Token> tokens;  // tokens[0] opens the format, the last closes it
  std::string lits;
  int revert = 1;             // where reversion resumes
  bool has_literal = false;   // literals have no place in an input format
  int status = 0;             // 0, or IOSTAT_FORMAT for a bad text
};

// Parses a format text (no caching).
Format parse_format(std::string_view text);
// The parsed format of a text, from a small cache keyed by the text that
// each thread keeps for itself.  The reference stays valid until the next
// call on the same thread, or, while that thread's cache is pinned, until
// the pin is taken off: a pinned cache keeps every entry (it grows past its
// usual size rather than be emptied), so that other threads may read the
// formats it handed out.
const Format& cached_format(std::string_view text);
void pin_cached_formats(bool pin);

// Walks a format: returns the data descriptors in turn and hands every
// control descriptor met on the way to the host, which must provide
//   int new_record();   int control(const Token&);   (0 or an error status)
// next() gives 0 with the descriptor, kDone when the walk ends (the items
// are used up and a data descriptor, a colon or the end of the format is
// reached), or a positive error status.
constexpr int kDone = -100;

class Cursor {
 public:
  explicit Cursor(const Format& f) : f_(f) { stack_.reserve(8); }

  template <typename Host>
  int next(Host& host, bool have_item, const Token** out) {
    const std::vector<Token>& t = f_.tokens;
    for (;;) {
      if (rep_left_ > 0) {
        if (!have_item) return kDone;
        --rep_left_;
        *out = &t[static_cast<std::size_t>(cur_)];
        return 0;
      }
      const Token& k = t[static_cast<std::size_t>(pc_)];
      if (is_data(k.ed)) {
        if (!have_item) return kDone;
        cur_ = pc_;
        rep_left_ = k.rep - 1;
        ++pc_;
        seen_data_ = true;
        *out = &k;
        return 0;
      }
      switch (k.ed) {
        case Ed::Open:
          stack_.push_back({pc_, k.rep});
          ++pc_;
          break;
        case Ed::Close:
          if (pc_ == static_cast<int>(t.size()) - 1) {
            if (!have_item) return kDone;
            // Reversion: a new record, then on from the last top-level group
            // (with its repeat count) or from the start.
            if (!seen_data_) return plat::io::IOSTAT_FORMAT;
            seen_data_ = false;
            if (const int st = host.new_record(); st != 0) return st;
            stack_.clear();
            pc_ = f_.revert;
            break;
          }
          if (--stack_.back().left > 0) {
            pc_ = stack_.back().open + 1;
          } else {
            stack_.pop_back();
            ++pc_;
          }
          break;
        case Ed::Colon:
          if (!have_item) return kDone;
          ++pc_;
          break;
        case Ed::Slash:
          // A record that cannot be had ends the walk: the rest of the
          // repeat (and any group around it) would only ask again.
          for (int r = 0; r < k.rep; ++r)
            if (const int st = host.new_record(); st != 0) return st;
          ++pc_;
          break;
        default: {
          const int st = host.control(k);
          if (st != 0) return st;
          ++pc_;
          break;
        }
      }
    }
  }

 private:
  struct Level {
    int open, left;
  };
  const Format& f_;
  int pc_ = 1;
  int cur_ = 0;
  int rep_left_ = 0;
  bool seen_data_ = false;
  std::vector<Level> stack_;
};

// ---- Editing of single values (output) -----------------------------------

// Edit state that control descriptors change during one statement.
struct Modes {
  int scale = 0;       // kP
  bool plus = false;   // SP
  bool zero_blanks = false;  // BZ (input)
  int keep_digits = 0;  // F fields keep this many significant digits (0: off)
};

// Applies the control descriptors that reading and writing share: the
// positioning ones (to the 0-based column pos) and the mode changes.
// False for any other descriptor.
inline bool apply_shared_control(const Token& t, std::size_t& pos, Modes& md) {
  switch (t.ed) {
    case Ed::X:
    case Ed::TR:
    case Ed::T:
    case Ed::TL: move_position(t, pos); return true;
    case Ed::Scale: md.scale = t.n; return true;
    case Ed::BN:
    case Ed::BZ: md.zero_blanks = t.ed == Ed::BZ; return true;
    case Ed::SP: md.plus = true; return true;
    case Ed::SS:
    case Ed::S: md.plus = false; return true;
    default: return false;
  }
}

// Appends the field of an integer under Iw.m (w = 0: minimal width).
void edit_int(std::string& out, std::int64_t v, int w, int m, bool plus);
// Appends the field of a real under F, E, EN, ES, D or G (tok.ed), in the
// precision of the value (is32: the value is a float widened to double).
// Returns IOSTAT_FORMAT when the descriptor cannot edit the value: E or D
// with no digits or a scale factor outside -d < k < d+2, G with no digits.
int edit_real(std::string& out, double v, bool is32, const Token& tok, const Modes& md);
// Replaces the Fw.d field of a real v that shows fewer than digits
// significant digits of it (see write_records_keeping).
void keep_significant_digits(std::string& field, double v, bool is32, int w, int d, int digits);
// Appends the field of a logical under Lw.
void edit_log(std::string& out, bool v, int w);
// Appends the field of a text under A[w].
void edit_text(std::string& out, std::string_view s, int w);

// List-directed form of one value, as the run time lays it out (without
// the separator blank in front).
void list_value(std::string& out, const OutItem& it);

// Formatted output into records; advance is false when the format ended the
// last record with $.
int write_records_adv(std::string_view fmt, OutList items, std::vector<std::string>& records,
                      bool& advance, int keep_digits = 0);

// Records laid end to end in one text, for writes that keep their buffer
// from one call to the next: record k (0-based) ends at ends[k] and starts
// where the one before ends, after its line end when line_ends (each
// record is then followed by one, which ends[k] does not count).
struct Record_Buffer {
  std::string bytes;
  std::vector<std::size_t> ends;
  bool line_ends = false;

  void clear() {
    bytes.clear();
    ends.clear();
  }
  std::size_t count() const { return ends.size(); }
  std::size_t start(std::size_t k) const { return k == 0 ? 0 : ends[k - 1] + (line_ends ? 1 : 0); }
  std::string_view record(std::size_t k) const {
    const std::size_t from = start(k);
    return std::string_view(bytes).substr(from, ends[k] - from);
  }
};

// The same as write_records_adv with a parsed format, the records appended
// to out (after an error, the record being built is the last one appended).
int write_records_into(Record_Buffer& out, const Format& f, OutList items, bool& advance, int keep_digits = 0);

// How many of the records of a write that gave status go to the unit: all
// after success, none after a bad format, all but the one being built when
// an item failed.
inline std::size_t records_to_write(int status, std::size_t records) {
  return status == 0 ? records : (records == 0 ? 0 : records - 1);
}

// The hold of plat::fio::Held_Output: true when the calling thread holds
// the writes to unit, which then go to hold_formatted instead (it returns
// the status of the format text).
bool holds_unit(int unit);
int hold_formatted(int unit, std::string_view fmt, OutList items);

// ---- Input --------------------------------------------------------------------

// A source of input records: internal (a list of texts) or a unit.
struct RecordSource {
  std::span<const std::string> recs;  // internal records
  std::string_view one;               // or a single internal record
  bool has_one = false;
  std::size_t next_rec = 0;
  int unit = -1;                      // >= 0: read from this unit
  std::string buf;                    // the current record read from a unit
  std::vector<std::size_t> tabs;      // where the unit gave a tab of it as a blank
  // Per item, the unit's record number of the record that gave the item its
  // value (empty: not kept).
  std::span<long> item_lines;
  // Makes the next record current; IOSTAT_END when there is none.
  int next(std::string_view& rec);
  // Line of the current record: the unit's record number, or the 1-based
  // index of an internal record.
  long line() const;
  // Item idx has just been given its value from the current record.
  void mark(std::size_t idx) {
    if (unit >= 0 && idx < item_lines.size()) item_lines[idx] = plat::io::record_number(unit);
  }
};

int read_formatted(RecordSource& src, std::string_view fmt, InList items);
int read_listed(RecordSource& src, InList items);

// Conversion of one formatted input field (blank handling, implied decimals,
// exponents).  Statuses as above.
int read_int_field(std::string_view field, bool bz, std::int64_t& v);
int read_real_field(std::string_view field, int d, int scale, bool bz, bool is32, double& v);
int read_log_field(std::string_view field, bool& v);

}  // namespace plat::fio::detail
