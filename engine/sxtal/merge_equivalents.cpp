// Merging of equivalent integrated intensities: the Fourier file of Fou 5
// and the observations of a phase in the reflection arrays.
#include "engine/sxtal/merge_equivalents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/state/integrated_tables.h"
#include "engine/state/job_state.h"
#include "engine/state/job_tables.h"
#include "engine/state/pcr_tables.h"
#include "engine/state/phase_profile_tables.h"
#include "engine/state/work_arrays.h"
#include "engine/sxtal/intensities.h"
#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/symmetry/cell_report.h"
#include "quarzel/symmetry/symmetry_report.h"

namespace engine::sxtal {

namespace st = engine::state;
namespace io = plat::io;
namespace fio = plat::fio;

// The helpers of this file, apart from those of the sources compiled with it.
namespace merge_equivalents {
namespace {

// Unit 199 is in use only inside Sort_List, and unit 201 is opened and closed within each merge.
// Unit 15 stays connected when Merge_Equivalents_K returns.
constexpr int SCRATCH_UNIT = 199;
constexpr int LISTING_UNIT = 201;
constexpr int MERGED_UNIT = 15;

void Line(int unit, std::string_view text) { io::write_record(unit, text); }

// Sorts the list by s through the unformatted scratch file: the entries are
// written in sorted order, read back and the file deleted.  keep_k: the
// fields of the observations of a phase (ivk, cod) instead of phi.
void Sort_List(std::vector<Merge_Entry>& e, bool keep_k) {
  const int n = static_cast<int>(e.size());
  // An empty list needs neither the sort nor a scratch file.
  if (n == 0) return;
  std::vector<float> key(e.size());
  for (std::size_t i = 0; i < e.size(); ++i) key[i] = e[i].s;
  std::vector<int> index(e.size());
  // The list itself is not moved here: index receives the order as positions counted from 1, hence
  // the - 1 wherever it is used.
  quarzel::math::SORT(plat::Vector_View<const float>(key.data(), n), n,
                      plat::Vector_View<int>(index.data(), n));
  if (io::open(SCRATCH_UNIT, {"", io::Status::Scratch, io::Action::ReadWrite, io::Position::AsIs,
                              io::Access::Sequential, io::Form::Unformatted}) != 0) {
    // Without the scratch file the permutation is made in memory.
    std::vector<Merge_Entry> sorted(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) sorted[i] = e[static_cast<std::size_t>(index[i] - 1)];
    e.swap(sorted);
    return;
  }
  // The whole list is written before any of it is read back, because the second loop overwrites e
  // while index still refers to the old order.
  for (int i = 0; i < n; ++i) {
    const Merge_Entry& x = e[static_cast<std::size_t>(index[static_cast<std::size_t>(i)] - 1)];
    // The fields carry no tags, so the reading loop must take them in exactly this order and under
    // the same keep_k conditions.
    io::RecordBuilder r;
    r.put(x.h).put(x.k).put(x.l);
    if (keep_k) r.put(x.ivk);
    r.put(x.fc);
    if (!keep_k) r.put(x.phi);
    r.put(x.fo).put(x.sigma).put(x.s);
    if (keep_k) r.put(x.cod);
    io::write_unformatted(SCRATCH_UNIT, r.bytes.data(), r.bytes.size());
  }
  io::rewind(SCRATCH_UNIT);
  std::vector<unsigned char> bytes;
  for (int i = 0; i < n; ++i) {
    // Starts as a new entry, so fields left out of the record (ivk and cod, or phi with keep_k)
    // come back with their initial values. A record that cannot be read leaves such an entry in
    // its place, and the list keeps its length n.
    Merge_Entry x;
    if (io::read_unformatted(SCRATCH_UNIT, bytes) == 0) {
      io::RecordReader r{bytes};
      r.get(x.h), r.get(x.k), r.get(x.l);
      if (keep_k) r.get(x.ivk);
      r.get(x.fc);
      if (!keep_k) r.get(x.phi);
      r.get(x.fo), r.get(x.sigma), r.get(x.s);
      if (keep_k) r.get(x.cod);
    }
    e[static_cast<std::size_t>(i)] = x;
  }
  io::close(SCRATCH_UNIT);
}

void Listing_Head(std::string_view columns) {
  Line(LISTING_UNIT, "");
  Line(LISTING_UNIT, "    DETAILED TREATMENT OF REFLECTIONS");
  Line(LISTING_UNIT, "    =================================");
  Line(LISTING_UNIT, "");
  Line(LISTING_UNIT, columns);
}

void Final_Head(std::string_view columns) {
  Line(LISTING_UNIT, "");
  Line(LISTING_UNIT, "  FINAL LIST OF UNIQUE REFLECTIONS");
  Line(LISTING_UNIT, "  ================================");
  Line(LISTING_UNIT, "");
  Line(LISTING_UNIT, columns);
}

// The counts n and u come from the caller as list size and number of groups; the rest was gathered
// by Group_Sorted.
void Statistics_Lines(int n, int u, const Merge_Statistics& s) {
  Line(LISTING_UNIT, "");
  fio::write(LISTING_UNIT, "(a,i6)", {" => Number of reflections read               : ", n});
  fio::write(LISTING_UNIT, "(a,i6)", {" => Number of valid independent   reflections: ", u});
  fio::write(LISTING_UNIT, "(a,i6)", {" => Number of equivalent          reflections: ", s.m});
  fio::write(LISTING_UNIT, "(a,f6.2)", {" => R-internal for equivalent reflections (%): ", s.r_internal});
  fio::write(LISTING_UNIT, "(a,f6.2)", {" => R-weighted for equivalent reflections (%): ", s.r_weighted});
  fio::write(LISTING_UNIT, "(a,f6.2)", {" => Average sigfob  equivalent reflections   : ", s.average_sigma});
}

// A false result only drops the listing: both merges go on and still write their data files.
bool Open_Listing(const std::string& name) {
  return io::open(LISTING_UNIT, {name, io::Status::Replace, io::Action::Write}) == 0;
}

// The trimming removes the padding of the job code, so that a suffix can follow it directly in a
// file name.
std::string Job() { return std::string(plat::trimmed(st::Job_Code)); }

}  // namespace
}  // namespace merge_equivalents

// ---- Symmetry equivalence ----------------------------------------------------------------

Hkl_Equivalence::Hkl_Equivalence(const quarzel::symmetry::Space_Group_Type& group, bool friedel)
    : friedel_(friedel) {
  // Translations do not alter the indices of an equivalent reflection, so only distinct rotations
  // are kept. A body-centred group, whose operators repeat each rotation with the centring
  // translation, ends with half as many entries as operators. The matrix is stored row by row:
  // R(2,3) goes to 3 + 2 = 5.
  for (int n = 1; n <= group.Multiplicity; ++n) {
    const auto& R = group.Ops(n).Rot;
    std::array<int, 9> r{};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) r[static_cast<std::size_t>(3 * (i - 1) + j - 1)] = R(i, j);
    if (std::find(rotations_.begin(), rotations_.end(), r) == rotations_.end()) rotations_.push_back(r);
  }
}

// Builds all images of one reflection as packed, sorted values without repeats. With the identity
// and a twofold axis along b, (1 2 3) gives itself and (-1 2 -3), and with Friedel also (-1 -2 -3)
// and (1 -2 3). For (0 2 0) the four products reduce to (0 2 0) and (0 -2 0).
void Hkl_Equivalence::Images(int h, int k, int l) {
  images_.clear();
  for (const auto& R : rotations_) {
    // (h k l) R: column j of R.
    int v[3];
    for (std::size_t j = 0; j < 3; ++j) v[j] = h * R[j] + k * R[3 + j] + l * R[6 + j];
    images_.push_back(Pack(v[0], v[1], v[2]));
    if (friedel_) images_.push_back(Pack(-v[0], -v[1], -v[2]));
  }
  // The inversion repeats the Friedel images: keep each once.
  std::sort(images_.begin(), images_.end());
  images_.erase(std::unique(images_.begin(), images_.end()), images_.end());
  // Records which reflection the list belongs to, so these must change together with images_.
  last_[0] = h, last_[1] = k, last_[2] = l;
  have_ = true;
}

// ---- The Fourier file -------------------------------------------------------------------

void Merge_Equivalents(int unit, int phase) {
  // A phase out of range returns before the file is touched, since the phase selects the space
  // group and the cell.
  if (phase < 1 || phase > st::MAX_PHASES) return;
  // When set, h k l and -h -k -l count as equivalent even in a group without an inversion centre.
  const bool friedel = st::Job(1) != 0;
  io::rewind(unit);
  std::vector<Merge_Entry> e;
  std::string record;
  int line_number = 0, bad_line = 0;
  // The whole file has to be in memory before the merge, because the same unit is overwritten
  // further down.
  while (io::read_record(unit, record) == 0) {
    ++line_number;
    Merge_Entry x;
    if (fio::read_text(record, "(3i4,5f14.6)", {&x.h, &x.k, &x.l, &x.fc, &x.phi, &x.fo, &x.sigma, &x.s}) != 0) {
      // Counted from 1, so 0 means that no bad record was met. The entries before it are kept and
      // merged, and the listing reports the line.
      bad_line = line_number;
      break;
    }
    e.push_back(x);
  }
  const int n = static_cast<int>(e.size());
  // Equivalent reflections have the same sin(theta)/lambda, so sorting by s brings them close
  // together for the grouping.
  merge_equivalents::Sort_List(e, false);

  // A group refers to its members through found: neqv entries starting at first_found. The values
  // in found, like ini and fin, are positions in e counted from 1.
  std::vector<int> mark, found;
  std::vector<Merge_Group> groups;
  Merge_Statistics stats;
  const auto& group = st::Phase_Space_Group(phase);
  // One object serves the whole grouping, since it keeps the image list of the last reflection it
  // expanded.
  Hkl_Equivalence equivalent(group, friedel);
  // The test receives positions counted from 0, unlike the positions stored in the groups.
  Group_Sorted(
      e,
      [&](int i, int j) {
        const Merge_Entry& a = e[static_cast<std::size_t>(i)];
        const Merge_Entry& b = e[static_cast<std::size_t>(j)];
        return equivalent(a.h, a.k, a.l, b.h, b.k, b.l);
      },
      mark, groups, found, stats, true);

  const bool listing = merge_equivalents::Open_Listing(merge_equivalents::Job() + ".mrg");
  if (listing) {
    merge_equivalents::Line(merge_equivalents::LISTING_UNIT, " DATA REDUCTION FILE ");
    merge_equivalents::Line(merge_equivalents::LISTING_UNIT, "");
    quarzel::symmetry::Write_SpaceGroup_Info(group, merge_equivalents::LISTING_UNIT, true);
    quarzel::cell::Write_Cell_Info(st::Phase_Cell_Record(phase), merge_equivalents::LISTING_UNIT);
    if (bad_line > 0)
      fio::write(merge_equivalents::LISTING_UNIT, "(a,i6,a)",
                 {" => Line", bad_line, " of the input file is not a reflection record: the list ends there"});
    merge_equivalents::Listing_Head("  No    h   k   l  NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
    for (const Merge_Group& g : groups) {
      for (int f = 0; f < g.neqv; ++f) {
        // Needs both conversions: first_found + f is used directly as an index, while the position
        // it yields is counted from 1.
        const int pos = found[static_cast<std::size_t>(g.first_found + f)];
        const Merge_Entry& x = e[static_cast<std::size_t>(pos - 1)];
        fio::write(merge_equivalents::LISTING_UNIT, "(i5,3i4,a,2f12.3,12x,f10.4)",
                   {pos, x.h, x.k, x.l, std::string(18, ' '), x.fo, x.sigma, x.s});
      }
      // The entry at ini represents the group: its indices go with the averaged intensity.
      const Merge_Entry& x = e[static_cast<std::size_t>(g.ini - 1)];
      fio::write(merge_equivalents::LISTING_UNIT, "(a,3i4,3i6,2f12.3,/)",
                 {"   =>", x.h, x.k, x.l, g.neqv, g.ini, g.fin, g.mean, g.sigma});
    }
    merge_equivalents::Final_Head("   h   k   l       Fobs        SigmaFobs       Fcalc       Phase   Sin(Theta)/Lambda");
  }
  // Writing starts again at the first record, and the first write cuts off the old contents behind
  // it.
  io::rewind(unit);
  for (const Merge_Group& g : groups) {
    const Merge_Entry& x = e[static_cast<std::size_t>(g.ini - 1)];
    // The layout differs from the one read: the mean observed value comes first, then fc and phi,
    // while sigma and s appear only in the listing. The file is therefore not valid input for a
    // second merge.
    fio::write(unit, "(3i4,2f14.8,f12.4)", {x.h, x.k, x.l, g.mean, x.fc, x.phi});
    if (listing)
      fio::write(merge_equivalents::LISTING_UNIT, "(3i4,5f14.8)", {x.h, x.k, x.l, g.mean, g.sigma, x.fc, x.phi, x.s});
  }
  if (groups.empty()) {
    // Nothing merged: the file is emptied all the same (nothing was written
    // that would cut it), and stays open.
    const std::string name = io::connected_name(unit);
    // Reopening with Replace needs the file's name; a unit that has none is left as it is.
    if (!name.empty()) io::open(unit, {name, io::Status::Replace, io::Action::ReadWrite});
  }
  // The unit stays connected for the caller, so the records are pushed out here rather than by a
  // close.
  io::flush(unit);
  if (listing) {
    merge_equivalents::Statistics_Lines(n, static_cast<int>(groups.size()), stats);
    io::close(merge_equivalents::LISTING_UNIT);
  }
}

// ---- The observations of a phase ----------------------------------------------------

namespace merge_equivalents {
namespace {

// The header of the simulated-intensity layout on unit 15 (no column line).
void Merged_Header(int phase, int pattern) {
  // The number of propagation vectors decides both the format line, which gains a fourth integer
  // for the vector number, and whether the list of vectors follows.
  const int nvk = st::Nvk(phase);
  Line(MERGED_UNIT, plat::trimmed(st::Job_Title));
  Line(MERGED_UNIT, nvk == 0 ? "(3i4,2f13.4,i3,4f8.4)" : "(4i4,2f13.4,i3,4f8.4)");
  // With the matrix flag the wavelength line also carries the two polarisation values and a 1
  // under UB_mat, and the three matrix rows come directly after it.
  if (st::UB_Flag(phase)) {
    Line(MERGED_UNIT, "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
    fio::write(MERGED_UNIT, "(f8.4,2i8,2f10.5,i5)",
               {st::Lambda(phase, pattern), st::Itypdata(phase, pattern), st::iPow(phase, pattern),
                st::Polarp, st::Polarm, 1});
    for (int i = 1; i <= 3; ++i)
      fio::write(MERGED_UNIT, "(3f9.4)", {st::UB_mat(i, 1, phase), st::UB_mat(i, 2, phase), st::UB_mat(i, 3, phase)});
  } else {
    Line(MERGED_UNIT, "!  Lambda  Itypdata  iPow ");
    fio::write(MERGED_UNIT, "(f8.4,2i8)", {st::Lambda(phase, pattern), st::Itypdata(phase, pattern), st::iPow(phase, pattern)});
  }
  if (nvk != 0) {
    fio::write(MERGED_UNIT, "(i5)", {nvk});
    // The bound keeps the index inside the table of vectors.
    for (int i = 1; i <= std::min(nvk, st::MAX_KVECTORS); ++i)
      fio::write(MERGED_UNIT, "(i5,3f10.5)", {i, st::Kvec(1, i, phase), st::Kvec(2, i, phase), st::Kvec(3, i, phase)});
  }
}

// Gives one character for the file name: 3 becomes "3", while 12 or a negative number becomes "*".
std::string Digit(int v) { return v >= 0 && v <= 9 ? std::to_string(v) : std::string("*"); }

}  // namespace
}  // namespace merge_equivalents

void Merge_Equivalents_K(int pattern, int phase, float& rf) {
  // Set before the checks, so a call with a phase or pattern out of range returns 0.
  rf = 0.0f;
  if (phase < 1 || phase > st::MAX_PHASES || pattern < 1 || pattern > st::MAX_PATTERNS) return;
  const std::string base = merge_equivalents::Job() + "_" + merge_equivalents::Digit(phase) + "_" + merge_equivalents::Digit(pattern);
  // The unit may still be connected from an earlier call, as this function leaves it open. It is
  // released before the new file is attached to it.
  if (io::is_connected(merge_equivalents::MERGED_UNIT)) {
    io::flush(merge_equivalents::MERGED_UNIT);
    io::close(merge_equivalents::MERGED_UNIT);
  }
  // If the file cannot be opened, the listing and rf are still produced.
  const bool merged = io::open(merge_equivalents::MERGED_UNIT, {base + "_merged.int", io::Status::Replace, io::Action::Write,
                                             io::Position::Rewind}) == 0;
  if (merged) merge_equivalents::Merged_Header(phase, pattern);

  const int nvk = st::Nvk(phase);
  const int first = First_Intensity_Slot(phase, pattern), last = Last_Intensity_Slot(phase, pattern);
  std::vector<Merge_Entry> e;
  // An empty range, with last below first, gives an empty list; the groups are then empty and rf
  // is 0.
  for (int slot = last; slot >= first; --slot) {
    Merge_Entry x;
    // The three indices are packed one to a byte, each raised by 128, which allows -128 to 127.
    // For (1 -2 3) the bytes are 129, 126 and 131, so the word is 8486531. The sign is dropped
    // first because it would disturb the shifted bytes.
    const long a = std::labs(static_cast<long>(st::IREFS(slot, pattern)));
    x.h = static_cast<int>((a >> 16) & 255) - 128;
    x.k = static_cast<int>((a >> 8) & 255) - 128;
    x.l = static_cast<int>(a & 255) - 128;
    x.ivk = st::IHKL(slot, pattern);
    x.cod = st::ICOD(slot, pattern);
    // Scale and correction bring the calculated value to the level of the observed one, as both
    // are compared in rf. The code must already be set: its absolute value selects the twin scale,
    // while its sign is kept for the output.
    x.fc = st::FF(slot, pattern) * Twin_Scale(phase, std::abs(x.cod), pattern) * st::CORR(slot, pattern);
    x.fo = st::FOBS(slot, pattern);
    x.sigma = st::SIGM(slot, pattern);
    x.s = st::REFS(slot, 4, pattern);
    e.push_back(x);
  }
  const int n = static_cast<int>(e.size());
  merge_equivalents::Sort_List(e, true);
  std::vector<int> mark, found;
  std::vector<Merge_Group> groups;
  Merge_Statistics stats;
  // Reflections are joined when their calculated intensities agree, not by symmetry. Values of
  // 12.34561 and 12.34565 fall together, 12.3456 and 12.3458 do not. From 1024 upward neighbouring
  // float values lie more than 0.0001 apart, so there only identical values match.
  Group_Sorted(
      e,
      [&](int i, int j) {
        return std::fabs(e[static_cast<std::size_t>(j)].fc - e[static_cast<std::size_t>(i)].fc) < 1.0e-4f;
      },
      mark, groups, found, stats, false);

  const bool listing = merge_equivalents::Open_Listing(base + ".mrg");
  if (listing) {
    merge_equivalents::Line(merge_equivalents::LISTING_UNIT, " DATA REDUCTION FILE ");
    merge_equivalents::Line(merge_equivalents::LISTING_UNIT, "");
    merge_equivalents::Listing_Head(nvk == 0
                     ? "  No    h   k   l   NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda"
                     : "  No    h   k   l  ivk NEqv   Ini   Fin     <Fobs2>       Sigma       Sin(theta)/lambda");
    for (const Merge_Group& g : groups) {
      for (int f = 0; f < g.neqv; ++f) {
        // The lines of all members show the group's first position, ini, not their own place in
        // the list.
        const Merge_Entry& x = e[static_cast<std::size_t>(found[static_cast<std::size_t>(g.first_found + f)] - 1)];
        if (nvk == 0)
          fio::write(merge_equivalents::LISTING_UNIT, "(i5,3i4,a,2f12.3,12x,f10.4)",
                     {g.ini, x.h, x.k, x.l, std::string(18, ' '), x.fo, x.sigma, x.s});
        else
          fio::write(merge_equivalents::LISTING_UNIT, "(i5,3i4,i3,a,2f12.3,12x,f10.4)",
                     {g.ini, x.h, x.k, x.l, x.ivk, std::string(18, ' '), x.fo, x.sigma, x.s});
      }
      const Merge_Entry& x = e[static_cast<std::size_t>(g.ini - 1)];
      if (nvk == 0)
        fio::write(merge_equivalents::LISTING_UNIT, "(a,3i4,3i6,2f12.3,/)", {"   =>", x.h, x.k, x.l, g.neqv, g.ini, g.fin, g.mean, g.sigma});
      else
        fio::write(merge_equivalents::LISTING_UNIT, "(a,3i4,i3,3i6,2f12.3,/)",
                   {"   =>", x.h, x.k, x.l, x.ivk, g.neqv, g.ini, g.fin, g.mean, g.sigma});
    }
    merge_equivalents::Final_Head(nvk == 0 ? "   h   k   l     Fobs        SigmaFobs cod      Fcalc     Sin(Theta)/Lambda"
                        : "   h   k   l ivk        Fobs     SigmaFobs cod    Fcalc    SinT/L     h1      h2      h3");
  }
  // The sums run over every group, including those too weak for the merged file. With means 10 and
  // 20 against calculated 9 and 22, rf is 100 * 3 / 30 = 10.
  double sum_fo = 0.0, sum_d = 0.0;
  for (const Merge_Group& g : groups) {
    const Merge_Entry& x = e[static_cast<std::size_t>(g.ini - 1)];
    sum_fo += g.mean;
    sum_d += std::fabs(static_cast<double>(g.mean) - x.fc);
    if (nvk == 0) {
      if (listing)
        fio::write(merge_equivalents::LISTING_UNIT, "(3i4,2f13.4,i3,4f8.4)", {x.h, x.k, x.l, g.mean, g.sigma, x.cod, x.fc, x.s});
      // Groups with a calculated value of 0.01 or less appear in the listing but not in the merged
      // file.
      if (merged && x.fc > 0.01f)
        fio::write(merge_equivalents::MERGED_UNIT, "(3i4,2f13.4,i3,4f8.4)", {x.h, x.k, x.l, g.mean, g.sigma, x.cod, x.fc, x.s});
    } else {
      float H[3] = {static_cast<float>(x.h), static_cast<float>(x.k), static_cast<float>(x.l)};
      // Adds the propagation vector to the integer indices: (1 0 0) with vector (0.5 0 0) gives
      // (1.5 0 0). A vector number outside the table leaves the integers unchanged.
      if (x.ivk >= 1 && x.ivk <= std::min(nvk, st::MAX_KVECTORS))
        for (int c = 0; c < 3; ++c) H[c] += st::Kvec(c + 1, x.ivk, phase);
      if (listing)
        fio::write(merge_equivalents::LISTING_UNIT, "(4i4,2f13.4,i3,2f10.4,3f8.2)",
                   {x.h, x.k, x.l, x.ivk, g.mean, g.sigma, x.cod, x.fc, x.s, H[0], H[1], H[2]});
      if (merged && x.fc > 0.01f)
        fio::write(merge_equivalents::MERGED_UNIT, "(4i4,2f13.4,i3,f8.2,f8.4,3f8.2)",
                   {x.h, x.k, x.l, x.ivk, g.mean, g.sigma, x.cod, x.fc, x.s, H[0], H[1], H[2]});
    }
  }
  // The lower bound on the divisor prevents a division by zero when there are no groups or the
  // observed sum is not positive.
  rf = static_cast<float>(100.0 * sum_d / std::max(sum_fo, 1.0e-4));
  if (listing) {
    merge_equivalents::Statistics_Lines(n, static_cast<int>(groups.size()), stats);
    fio::write(merge_equivalents::LISTING_UNIT, "(a,f6.2)", {" => RF-factor (obs-calc) after averaging     : ", rf});
    // Only the listing is closed; unit 15 remains connected until the next call, or another user
    // of the unit, releases it.
    io::close(merge_equivalents::LISTING_UNIT);
  }
}

}  // namespace engine::sxtal
