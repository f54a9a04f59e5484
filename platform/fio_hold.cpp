// Held output: the records a thread writes to some units wait in memory,
// formatted writes not yet formatted, and go out in their order when the
// hold ends, formatted on the pool's threads.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fio_internal.h"
#include "platform/os.h"
#include "platform/threads.h"

namespace plat::fio::detail {

namespace {

// A batch of the writes held (one task of the threads) ends once it has
// this many items (a record written as it is counts as one); the writes go
// to the threads when at least so many items wait to be formatted.
constexpr std::size_t kBatchItems = 256;
constexpr std::size_t kThreadedItems = 1000;
// Text blocks of the texts held, and what a hold keeps of them after it
// has written out.
constexpr std::size_t kTextBlock = std::size_t{64} << 10;
constexpr std::size_t kKeptText = std::size_t{4} << 20;

// DALVERIN_THREADS_ALWAYS=1 (for the tests): a hold of few writes formats
// them on the threads too.
bool Threads_Always() {
  static const bool always = [] {
    const auto v = plat::os::getenv("DALVERIN_THREADS_ALWAYS");
    return v && *v == "1";
  }();
  return always;
}

// The texts of the writes held, in blocks that never move, so that the
// views into them stay valid until the hold writes out.
class Text_Store {
 public:
  std::string_view keep(std::string_view s) {
    if (s.empty()) return {};
    while (current_ < blocks_.size() && used_ + s.size() > blocks_[current_].size) {
      ++current_;
      used_ = 0;
    }
    if (current_ == blocks_.size()) {
      const std::size_t size = std::max(kTextBlock, s.size());
      blocks_.push_back({std::make_unique<char[]>(size), size});
      used_ = 0;
    }
    char* at = blocks_[current_].data.get() + used_;
    std::memcpy(at, s.data(), s.size());
    used_ += s.size();
    return {at, s.size()};
  }
  // Every text forgotten; the first blocks stay for the next hold.
  void clear() {
    std::size_t kept = 0, k = 0;
    while (k < blocks_.size() && kept + blocks_[k].size <= kKeptText) kept += blocks_[k++].size;
    blocks_.resize(k);
    current_ = 0;
    used_ = 0;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  std::size_t current_ = 0, used_ = 0;
};

// One write held: a formatted write (its format and items), or a record
// written as it is.
struct Held_Write {
  int unit;
  bool advance;           // of a record written as it is
  const Format* format;   // nullptr: a record written as it is
  std::string_view record;
  std::size_t first, count;  // its items
};

// What a batch of the writes became: the records of each write, each with
// its line end, of which the first `written` go to the unit (the others:
// the record an item that failed left unfinished).
struct Batch {
  Batch() { records.line_ends = true; }
  std::size_t first = 0, last = 0;  // its writes
  Record_Buffer records;
  struct Made {
    std::size_t records, written;
    bool advance;
  };
  std::vector<Made> made;
};

struct Hold {
  std::array<bool, plat::io::MAX_UNIT + 1> units{};
  std::vector<Held_Write> writes;
  std::vector<OutItem> items;
  Text_Store texts;
  std::vector<Batch> batches;
  std::size_t formatted_items = 0;
  bool settling = false;  // writing out: the records go to the units
};

// The one hold (its buffers kept from one to the next; never destroyed, as
// the end of the program may write out what it holds), the thread that
// holds, and whether the calling thread is that one.
Hold& The_Hold() {
  static Hold* hold = new Hold;
  return *hold;
}
std::atomic<bool> Hold_Taken{false};
thread_local bool Holding = false;

bool Held(const Hold& h, int unit) {
  return unit >= 0 && unit <= plat::io::MAX_UNIT && h.units[static_cast<std::size_t>(unit)];
}

void Format_Batch(Hold& h, Batch& p) {
  p.records.clear();
  p.made.clear();
  for (std::size_t k = p.first; k < p.last; ++k) {
    const Held_Write& w = h.writes[k];
    if (!w.format) {
      p.records.bytes.append(w.record);
      p.records.ends.push_back(p.records.bytes.size());
      p.records.bytes.push_back('\n');
      p.made.push_back({1, 1, w.advance});
      continue;
    }
    const std::size_t before = p.records.count();
    bool advance = true;
    const int st = write_records_into(p.records, *w.format, OutList(h.items.data() + w.first, w.count), advance);
    const std::size_t made = p.records.count() - before;
    p.made.push_back({made, records_to_write(st, made), advance});
  }
}

// Everything held goes out, in order; on the threads when worth it.
void Write_Out(Hold& h, bool threaded) {
  if (h.writes.empty()) return;
  h.settling = true;
  std::size_t batches = 0;
  for (std::size_t k = 0; k < h.writes.size(); ++batches) {
    if (h.batches.size() <= batches) h.batches.emplace_back();
    Batch& p = h.batches[batches];
    p.first = k;
    for (std::size_t items = 0; k < h.writes.size() && items < kBatchItems; ++k)
      items += std::max<std::size_t>(h.writes[k].count, 1);
    p.last = k;
  }
  if (threaded && batches > 1 && plat::threads::count() > 1 && !plat::threads::in_loop() &&
      (h.formatted_items >= kThreadedItems || Threads_Always())) {
    const plat::threads::Uncounted_Loops beside;
    plat::threads::run(static_cast<int>(batches), 0, [&](int k, int) {
      Format_Batch(h, h.batches[static_cast<std::size_t>(k)]);
    });
  } else {
    for (std::size_t k = 0; k < batches; ++k) Format_Batch(h, h.batches[k]);
  }
  // The whole records of writes one after another to one unit go out in
  // one transfer.
  for (std::size_t k = 0; k < batches; ++k) {
    const Batch& p = h.batches[k];
    const Record_Buffer& b = p.records;
    int run_unit = -1;
    std::size_t run_first = 0, run_records = 0;  // its first record and count
    const auto finish_run = [&] {
      if (run_records == 0) return;
      const std::size_t from = b.start(run_first), last = run_first + run_records - 1;
      plat::io::detail::write_lines(run_unit, std::string_view(b.bytes).substr(from, b.ends[last] + 1 - from),
                                    run_records, b.start(last) - from);
      run_records = 0;
    };
    std::size_t r = 0;
    for (std::size_t j = 0; j < p.made.size(); ++j) {
      const Batch::Made& m = p.made[j];
      const int unit = h.writes[p.first + j].unit;
      if (m.written == m.records && m.advance) {
        if (unit != run_unit || run_first + run_records != r) {
          finish_run();
          run_unit = unit;
          run_first = r;
        }
        run_records += m.records;
      } else {
        finish_run();
        for (std::size_t i = 0; i < m.written; ++i)
          if (plat::io::write_record(unit, b.record(r + i), m.advance || i + 1 < m.written) != 0) break;
      }
      r += m.records;
    }
    finish_run();
  }
  h.writes.clear();
  h.items.clear();
  h.texts.clear();
  h.formatted_items = 0;
  h.settling = false;
}

bool Take(int unit, std::string_view record, bool advance) {
  if (!holds_unit(unit)) return false;
  Hold& h = The_Hold();
  h.writes.push_back({unit, advance, nullptr, h.texts.keep(record), 0, 0});
  return true;
}

void Settle(int unit, plat::io::detail::Settle how) {
  if (!Holding) return;
  Hold& h = The_Hold();
  if (h.settling || (unit >= 0 && !Held(h, unit))) return;
  Write_Out(h, how != plat::io::detail::Settle::Exit);
  if (how != plat::io::detail::Settle::Keep) h.units.fill(false);
}

const plat::io::detail::Record_Hold The_Record_Hold{Take, Settle};

}  // namespace

bool holds_unit(int unit) {
  if (!Holding) return false;
  const Hold& h = The_Hold();
  return !h.settling && Held(h, unit);
}

int hold_formatted(int unit, std::string_view fmt, OutList items) {
  Hold& h = The_Hold();
  const Format& f = cached_format(fmt);
  if (f.status != 0) return f.status;
  h.writes.push_back({unit, true, &f, {}, h.items.size(), items.size()});
  for (const OutItem& it : items) {
    h.items.push_back(it);
    if (it.kind == OutItem::TXT) h.items.back().txt = h.texts.keep(it.txt);
  }
  h.formatted_items += items.size();
  return 0;
}

}  // namespace plat::fio::detail

namespace plat::fio {

Held_Output::Held_Output(std::initializer_list<int> units) {
  using namespace detail;
  if (plat::threads::count() <= 1 || plat::threads::in_loop()) return;
  bool taken = false;
  if (!Hold_Taken.compare_exchange_strong(taken, true, std::memory_order_acq_rel)) return;
  Hold& h = The_Hold();
  h.units.fill(false);
  for (const int u : units)
    if (plat::io::is_connected(u)) h.units[static_cast<std::size_t>(u)] = true;
  // The formats handed to the threads stay in this thread's cache.
  pin_cached_formats(true);
  Holding = true;
  plat::io::detail::set_record_hold(&The_Record_Hold);
  active_ = true;
}

Held_Output::~Held_Output() {
  using namespace detail;
  if (!active_) return;
  Hold& h = The_Hold();
  Write_Out(h, true);
  plat::io::detail::set_record_hold(nullptr);
  Holding = false;
  h.units.fill(false);
  pin_cached_formats(false);
  Hold_Taken.store(false, std::memory_order_release);
}

}  // namespace plat::fio
