// Runs the cases of oracle_fio.py through the formatted-I/O layer.
//
// Reads the case table from standard input (the layout is described in
// tests/platform/fortran/fio_oracle.f90, which runs the same table through
// the Fortran run time) and prints the same lines as that program.

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fio.h"

namespace {

using plat::fio::InItem;
using plat::fio::OutItem;

// Replays a table of formatted reads and writes through plat::fio and prints statuses, values and
// record texts as plain lines. For each case main reads a header, a format line and the data
// lines, then calls do_write or do_read, which build an item list and pick the call by the kind
// letter. Real values enter and leave as hexadecimal bit patterns, so a comparison is exact to the
// last bit. The cases that use a file share one unit number, so a unit that was opened is closed
// before the case ends.
std::string status_text(int st) {
  if (st == 0) return "=OK";
  if (st == plat::io::IOSTAT_END) return "=END";
  if (st == plat::io::IOSTAT_EOR) return "=EOR";
  return "=ERR";
}

float bits_to_float(const std::string& hex) {
  // The cast narrows to 32 bits where unsigned long is wider, and memcpy then moves the bits
  // without converting the value: "3F800000" becomes 1.0f.
  const auto b = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

double bits_to_double(const std::string& hex) {
  const std::uint64_t b = std::strtoull(hex.c_str(), nullptr, 16);
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

std::string float_bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  char buf[16];
  // Zero padding keeps the width at eight digits, so 0.0f prints as 00000000 and 1.0f as 3F800000.
  std::snprintf(buf, sizeof buf, "%08X", b);
  return buf;
}

std::string double_bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(b));
  return buf;
}

// The kind letters of a case's items.
std::string kinds_of(const std::string& pat, int n) {
  // A single letter stands for n items alike: "R" with n = 3 gives "RRR".
  if (pat.size() == 1) return std::string(static_cast<std::size_t>(n), pat[0]);
  // n counts the leading item too, so n = 4 gives "AIII". It must be at least 1, because n - 1
  // becomes a string length.
  if (pat == "AII") return "A" + std::string(static_cast<std::size_t>(n - 1), 'I');
  if (pat == "IDDD") return "I" + std::string(static_cast<std::size_t>(n - 1), 'D');
  // Other patterns already spell out one letter per item, and n plays no part.
  return pat;
}

// The output items of a write case (texts kept in texts).
std::vector<OutItem> out_items(const std::vector<std::string>& lines, int tlen,
                               std::deque<std::string>& texts) {
  std::vector<OutItem> items;
  for (const std::string& l : lines) {
    const char k = l[0];
    const std::string v = l.size() > 2 ? l.substr(2) : std::string();
    std::istringstream is(v);
    switch (k) {
      case 'I':
        items.emplace_back(std::atoi(v.c_str()));
        break;
      case 'J':
        items.emplace_back(static_cast<long long>(std::strtoll(v.c_str(), nullptr, 10)));
        break;
      case 'R':
        items.emplace_back(bits_to_float(v));
        break;
      case 'D':
        items.emplace_back(bits_to_double(v));
        break;
      case 'C': {
        std::string a, b;
        is >> a >> b;
        // The two words are the real part, then the imaginary part.
        items.emplace_back(std::complex<float>(bits_to_float(a), bits_to_float(b)));
        break;
      }
      case 'Z': {
        std::string a, b;
        is >> a >> b;
        items.emplace_back(std::complex<double>(bits_to_double(a), bits_to_double(b)));
        break;
      }
      case 'L':
        items.emplace_back(v == "T");
        break;
      case 'A': {
        std::string t = v.substr(0, static_cast<std::size_t>(tlen));
        // Texts take a fixed length as in Fortran, cut or filled with blanks: "ab" with tlen 5
        // becomes "ab" and three blanks.
        t.resize(static_cast<std::size_t>(tlen), ' ');
        // The item views the stored string, so its address must not change. A deque leaves
        // existing elements in place when it grows at the end, where a vector could move them.
        texts.push_back(t);
        items.emplace_back(std::string_view(texts.back()));
        break;
      }
      default:
        break;
    }
  }
  return items;
}

// Shows the bytes of a file line by line, then removes it.
void show_file(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  std::string buf;
  if (f != nullptr) {
    char tmp[4096];
    std::size_t n;
    while ((n = std::fread(tmp, 1, sizeof tmp, f)) > 0) buf.append(tmp, n);
    std::fclose(f);
  }
  std::remove(name.c_str());
  std::size_t a = 0;
  while (a < buf.size()) {
    const std::size_t b = buf.find('\n', a);
    if (b == std::string::npos) {
      // A last line without a newline is marked, so that the difference shows in the output. When
      // the file ends in a newline, a reaches the size and the loop ends without the mark.
      std::cout << '>' << buf.substr(a) << "|\n=nonl\n";
      break;
    }
    std::cout << '>' << buf.substr(a, b - a) << "|\n";
    a = b + 1;
  }
}

constexpr int kUnit = 20;

// V and M write to a file through the unit, W and L to a vector of records, and the remaining
// kinds to one text of reclen characters. The first of each pair uses fmt, the second is
// list-directed. Only the file kinds use nrep.
void do_write(const std::string& kind, int reclen, int tlen, int nrep, int icase,
              const std::string& fmt, const std::vector<std::string>& lines) {
  // Must outlive the writes below, since the A items point into these strings.
  std::deque<std::string> texts;
  const std::vector<OutItem> items = out_items(lines, tlen, texts);
  const plat::fio::OutList list(items.data(), items.size());
  if (kind == "V" || kind == "M") {
    const std::string name = "p_" + std::to_string(icase) + ".txt";
    plat::io::OpenSpec spec;
    spec.file = name;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    if (plat::io::open(kUnit, spec) != 0) {
      std::cout << "=OPEN FAILED\n";
      return;
    }
    // Every repetition runs and prints its status, even after a failed one.
    for (int k = 0; k < nrep; ++k) {
      const int st = kind == "V" ? plat::fio::write(kUnit, fmt, list)
                                 : plat::fio::write_list(kUnit, list);
      std::cout << status_text(st) << '\n';
    }
    // Close first: show_file reads the bytes through its own stream and then deletes the file.
    plat::io::close(kUnit);
    show_file(name);
    return;
  }
  if (kind == "W" || kind == "L") {
    std::vector<std::string> recs;
    const int st = kind == "W" ? plat::fio::write_records(fmt, list, recs)
                               : plat::fio::write_list_records(list, recs);
    std::cout << status_text(st) << '\n';
    for (const std::string& r : recs) std::cout << '>' << r << "|\n";
  } else {
    // The # filling makes positions that the write leaves alone visible.
    std::string text(static_cast<std::size_t>(reclen), '#');
    const int st = kind == "T" ? plat::fio::write_text(text, fmt, list)
                               : plat::fio::write_list_text(text, list);
    std::cout << status_text(st) << '\n';
    std::cout << '>' << text << "|\n";
  }
}

// F and G read from a file, R and Q from records, S and the remaining kind from a single text. The
// first of each pair uses fmt, the second is list-directed. The file kinds take the name from the
// first line and do not use recs.
void do_read(const std::string& kind, const std::string& pat, int n, int reclen, int tlen,
             int nrep, const std::string& fmt, const std::vector<std::string>& lines) {
  std::vector<std::string> recs;
  for (const std::string& l : lines) {
    std::string r = l.substr(0, static_cast<std::size_t>(reclen));
    r.resize(static_cast<std::size_t>(reclen), ' ');
    recs.push_back(r);
  }
  const std::string kinds = kinds_of(pat, n);
  const std::size_t m = kinds.size();
  // Each kind has its own array of m slots, and item k uses slot k of the array for its kind. The
  // starting values reveal items that a read never stored.
  std::vector<int> iv(m, -99);
  std::vector<long long> jv(m, -99);
  std::vector<float> rv(m, -99.0f);
  std::vector<double> dv(m, -99.0);
  std::vector<std::complex<float>> cv(m, {-99.0f, -99.0f});
  std::vector<std::complex<double>> zv(m, {-99.0, -99.0});
  // A vector<bool> packs its elements and has no bool to point at, so a deque supplies the
  // addresses.
  std::deque<bool> lv(m, true);
  std::vector<std::string> av(m, std::string(static_cast<std::size_t>(std::max(tlen, 1)), 'z'));
  std::vector<InItem> items;
  for (std::size_t k = 0; k < m; ++k) {
    switch (kinds[k]) {
      case 'I': items.emplace_back(&iv[k]); break;
      case 'J': items.emplace_back(&jv[k]); break;
      case 'R': items.emplace_back(&rv[k]); break;
      case 'D': items.emplace_back(&dv[k]); break;
      case 'C': items.emplace_back(&cv[k]); break;
      case 'Z': items.emplace_back(&zv[k]); break;
      case 'L': items.emplace_back(&lv[k]); break;
      case 'A': items.emplace_back(&av[k]); break;
      default: break;
    }
  }
  const plat::fio::InList list(items.data(), items.size());
  // The slots are filled only once, so after a repeated read an item left alone shows the value of
  // the read before.
  auto show = [&](int st) {
    std::cout << status_text(st) << '\n';
    for (std::size_t k = 0; k < m; ++k) {
    switch (kinds[k]) {
      case 'I': std::cout << "I " << iv[k] << '\n'; break;
      case 'J': std::cout << "J " << jv[k] << '\n'; break;
      case 'R': std::cout << "R " << float_bits(rv[k]) << '\n'; break;
      case 'D': std::cout << "D " << double_bits(dv[k]) << '\n'; break;
      case 'C':
        std::cout << "C " << float_bits(cv[k].real()) << ' ' << float_bits(cv[k].imag()) << '\n';
        break;
      case 'Z':
        std::cout << "Z " << double_bits(zv[k].real()) << ' ' << double_bits(zv[k].imag())
                  << '\n';
        break;
      case 'L': std::cout << "L " << (lv[k] ? 'T' : 'F') << '\n'; break;
      case 'A': std::cout << "A [" << av[k] << "]\n"; break;
      default: break;
    }
    }
  };
  if (kind == "F" || kind == "G") {
    plat::io::OpenSpec spec;
    spec.file = lines.at(0);
    spec.status = plat::io::Status::Old;
    spec.action = plat::io::Action::Read;
    if (plat::io::open(kUnit, spec) != 0) {
      std::cout << "=OPEN FAILED\n";
      return;
    }
    for (int k = 0; k < nrep; ++k) {
      const int st = kind == "F" ? plat::fio::read(kUnit, fmt, list)
                                 : plat::fio::read_list(kUnit, list);
      show(st);
      // The failing status and its items are printed before the repetitions stop.
      if (st != 0) break;
    }
    plat::io::close(kUnit);
    return;
  }
  const std::span<const std::string> rs(recs.data(), recs.size());
  int st = 0;
  if (kind == "R") {
    st = plat::fio::read_records(rs, fmt, list);
  } else if (kind == "Q") {
    st = plat::fio::read_list_records(rs, list);
  } else if (kind == "S") {
    // The text kinds need one record at least, as at(0) throws when there is none.
    st = plat::fio::read_text(recs.at(0), fmt, list);
  } else {
    st = plat::fio::read_list_text(recs.at(0), list);
  }
  show(st);
}

}  // namespace

int main() {
  std::string header;
  int icase = 0;
  while (std::getline(std::cin, header)) {
    if (header.find_first_not_of(' ') == std::string::npos) continue;
    std::istringstream hs(header);
    std::string kind, pat;
    int n = 0, reclen = 0, nrec = 0, tlen = 0;
    hs >> kind >> pat >> n >> reclen >> nrec >> tlen;
    std::string fmt;
    // The format line is read for list-directed cases as well, which keeps the table in step.
    std::getline(std::cin, fmt);
    while (!fmt.empty() && fmt.back() == ' ') fmt.pop_back();
    ++icase;
    std::cout << '@' << icase << '\n';
    std::vector<std::string> lines;
    const bool reading = kind == "R" || kind == "Q" || kind == "S" || kind == "P";
    const bool file_reading = kind == "F" || kind == "G";
    // The lines that follow are nrec records, one file name, or n output items, depending on the
    // kind.
    const int count = reading ? nrec : file_reading ? 1 : n;
    for (int k = 0; k < count; ++k) {
      std::string l;
      std::getline(std::cin, l);
      lines.push_back(l);
    }
    if (file_reading) {
      // The file name stands on its own line; the record length is unused.
      do_read(kind, pat, n, 1, tlen, nrec, fmt, lines);
    } else if (reading) {
      do_read(kind, pat, n, reclen, tlen, nrec, fmt, lines);
    } else {
      // A write has no records to read, so nrec serves as the repetition count: a V case with nrec
      // = 2 writes its list twice.
      do_write(kind, reclen, tlen, nrec, icase, fmt, lines);
    }
  }
  return 0;
}
