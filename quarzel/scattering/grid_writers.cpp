/*
 * Turns density grids and atom lists into files that viewers can read. The grid writers check the
 * size first, open a stream unit and send their bytes through a Byte_Writer, which holds back any
 * transfer failure until it is closed. The PDB writer uses formatted records on an ordinary unit
 * and keeps the first failing status itself. Failures of either kind end in one module-wide flag
 * and text, so a caller who wants to tell one call from another must reset them between calls.
 */
#include "quarzel/scattering/grid_writers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/math/math_compare.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/symmetry/symmetry_operators.h"

namespace quarzel::grid_writers {

bool Grid_Error_Flag = false;
std::string Grid_Error_Text(132, ' ');

namespace {

using plat::FVec;

// Held in 64 bits so that it compares directly with the 64-bit point and byte counts.
constexpr std::int64_t INT32_LIMIT = std::numeric_limits<std::int32_t>::max();
// Largest sum of the coordinate differences of two images of one site.
constexpr float SAME_SITE_TOLERANCE = 1.0E-5f;

// The text is overwritten by each failure, so it names the latest one; a long file name is cut at
// 132 characters.
void set_error(std::string_view what, const std::string& file) {
  Grid_Error_Flag = true;
  Grid_Error_Text = plat::fixed(std::string(what) + file, 132);
}

// The file name: name without its trailing blanks, then the extension.
std::string file_name(std::string_view name, std::string_view extension) {
  return std::string(plat::trimmed(name)) + std::string(extension);
}

// Opens file for writing on a free unit, replacing a file of that name;
// -1 (with the error state set) when it cannot be opened.
int open_output(const std::string& file, bool stream) {
  // Starts at -1 so that a search that leaves it alone fails the test below, just as a refused
  // open does; both end in the same error text.
  int unit = -1;
  strings::Free_Logical_Unit(unit);
  if (unit > 0) {
    plat::io::OpenSpec spec;
    spec.file = file;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    // Stream access puts the bytes in the file with no record marks, which the binary layouts and
    // the VTK offsets depend on. The PDB file keeps the defaults.
    if (stream) {
      spec.access = plat::io::Access::Stream;
      spec.form = plat::io::Form::Unformatted;
    }
    if (plat::io::open(unit, spec) == 0) return unit;
  }
  set_error("Error opening the file: ", file);
  return -1;
}

// Bytes of a stream file, gathered in blocks and written to the unit.  Numbers
// go little-endian whatever the machine's order.  The first failed transfer
// is kept and reported when the file is closed.
class Byte_Writer {
 public:
  explicit Byte_Writer(int unit) : unit_(unit) { buf_.reserve(BLOCK); }

  void text(std::string_view s) {
    buf_.insert(buf_.end(), s.begin(), s.end());
    spill();
  }
  void line(std::string_view s) {
    text(s);
    byte('\n');
  }
  void byte(char c) {
    buf_.push_back(static_cast<unsigned char>(c));
    spill();
  }
  // The conversion to unsigned keeps the two's-complement bits, so negative numbers are stored
  // unchanged.
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void r32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  // The low half goes first; as u32 also puts its low byte first, the eight bytes come out
  // little-endian.
  void r64(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    u32(static_cast<std::uint32_t>(b & 0xFFFFFFFFu));
    u32(static_cast<std::uint32_t>(b >> 32));
  }

  // Writes what is left and closes the unit; false when any transfer failed.
  bool close() {
    // The remaining bytes must go out before the unit is closed. The close is made even after a
    // failed transfer, so the unit is released in either case.
    flush();
    const int st = plat::io::close(unit_);
    return status_ == 0 && st == 0;
  }

 private:
  static constexpr std::size_t BLOCK = 1 << 16;

  // Shifting picks bytes by value and not by memory order: 300, which is 0x12C, gives 2C 01 00 00
  // on every machine.
  void u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) buf_.push_back(static_cast<unsigned char>((v >> (8 * k)) & 0xFFu));
    spill();
  }
  void spill() {
    if (buf_.size() >= BLOCK) flush();
  }
  // The buffer is emptied even when the transfer fails, so it cannot grow without bound; later
  // blocks are still tried, but the first non-zero status stays.
  void flush() {
    if (buf_.empty()) return;
    const int st = plat::io::write_unformatted(unit_, buf_.data(), buf_.size());
    if (status_ == 0) status_ = st;
    buf_.clear();
  }

  int unit_;
  int status_ = 0;
  std::vector<unsigned char> buf_;
};

// Number of grid values, extents below 0 counting as 0 (the views keep them
// at 0 already).
template <typename T>
std::int64_t point_count(const plat::Array3_View<T>& grid) {
  // The cast makes the whole product 64-bit. Extents of 2048 each give 8589934592 points, which a
  // 32-bit product could not hold for the size checks.
  return static_cast<std::int64_t>(grid.extent(1)) * grid.extent(2) * grid.extent(3);
}

template <typename T, typename Put>
void each_value(const plat::Array3_View<T>& grid, Put put) {
  for (int k = 1; k <= grid.extent(3); ++k)
    for (int j = 1; j <= grid.extent(2); ++j)
      for (int i = 1; i <= grid.extent(1); ++i) put(grid(i, j, k));
}

// Shared body of the single and double precision writers. Nothing in the header depends on T, so
// the two kinds of file differ only in the width of the values. The header takes 16 + 80 + 28 + 4
// + 24 = 152 bytes, and the values follow at once.
template <typename T>
void write_binary_grid(plat::Array3_View<const T> grid, const cell::Cell_Type& cell,
                       std::string_view title, std::string_view name, std::string_view kind) {
  // The test for an empty kind must come first, since kind[0] may not be read then; an empty kind
  // gives the general file.
  const bool periodic = !kind.empty() && (kind[0] == 'P' || kind[0] == 'p');
  const std::string file = file_name(name, periodic ? ".pgrid" : ".ggrid");
  const std::int64_t n = point_count(grid);
  // The header counts the values in a 32-bit integer.
  if (n > INT32_LIMIT) {
    // Refusing before the open leaves an existing file of that name untouched.
    set_error("Grid too large for the file: ", file);
    return;
  }
  const int unit = open_output(file, true);
  if (unit < 0) return;
  Byte_Writer out(unit);
  for (std::int32_t v : {3, 0, 0, 0}) out.i32(v);
  // With its line end the title always fills 80 bytes, so the numbers after it stay at fixed
  // positions.
  out.line(plat::fixed(title, 79));
  for (std::int32_t v : {periodic ? 1 : 0, 0, 1, 3, grid.extent(1), grid.extent(2), grid.extent(3)})
    out.i32(v);
  out.i32(static_cast<std::int32_t>(n));
  for (int i = 1; i <= 3; ++i) out.r32(cell.Edges(i));
  for (int i = 1; i <= 3; ++i) out.r32(cell.Angles(i));
  each_value(grid, [&](T v) {
    // Decided at compile time: doubles keep all eight bytes and are not narrowed to float.
    if constexpr (std::is_same_v<T, double>) out.r64(v);
    else out.r32(v);
  });
  if (!out.close()) set_error("Error writing the file: ", file);
}

// "0 n-1": the first and last index of an extent, counted from 0.
std::string extent_text(int n) { return "0 " + std::to_string(n - 1); }

}  // namespace

// Writes an XML head that describes two appended blocks, then the blocks themselves: the point
// coordinates and the grid values, each after its own 32-bit byte count. The sizes and the offset
// in the head must agree exactly with the bytes written later.
void Write_VTK_Grid(plat::Array3_View<const float> grid, const cell::Cell_Type& cell, float xmin,
                    float xmax, float ymin, float ymax, float zmin, float zmax,
                    std::string_view name) {
  const std::string file = file_name(name, ".vts");
  const int nx = grid.extent(1), ny = grid.extent(2), nz = grid.extent(3);
  const std::int64_t n = point_count(grid);
  // The byte count of the points is a 32-bit integer.
  if (12 * n > INT32_LIMIT) {
    // Each point takes three 4-byte reals, so the largest grid accepted has 178956970 points. The
    // values need a third of that and are covered by the same test.
    set_error("Grid too large for the file: ", file);
    return;
  }
  const int unit = open_output(file, true);
  if (unit < 0) return;
  const std::string extent = extent_text(nx) + " " + extent_text(ny) + " " + extent_text(nz);
  const std::int32_t points_bytes = static_cast<std::int32_t>(12 * n);
  const std::int32_t values_bytes = static_cast<std::int32_t>(4 * n);
  // The values block starts after the points and their 4-byte count. A 2 x 2 x 2 grid has 8
  // points: 96 bytes of coordinates, so the offset is 100, and 32 bytes of values.
  const std::string offset = std::to_string(12 * n + 4);

  Byte_Writer out(unit);
  out.line("<?xml version=\"1.0\"?>");
  out.line("<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">");
  out.line("<StructuredGrid WholeExtent=\"" + extent + "\">");
  out.line("<Piece Extent=\"" + extent + "\">");
  out.line("<Points>");
  out.line(
      "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" "
      "format=\"appended\"/>");
  out.line("</Points>");
  out.line("<PointData scalars=\"density\">");
  out.line("<DataArray NumberOfComponents=\"1\" offset=\"" + offset +
           "\" type=\"Float32\" Name=\"density\" format=\"appended\"/>");
  out.line("</PointData>");
  out.line("</Piece>");
  out.line("</StructuredGrid>");
  out.line("<AppendedData encoding=\"raw\">");
  // The underscore marks the start of the raw data; offsets count from the byte after it.
  out.byte('_');
  out.i32(points_bytes);
  const float sx = xmax - xmin, sy = ymax - ymin, sz = zmax - zmin;
  for (int k = 1; k <= nz; ++k) {
    // Dividing by nz and not nz - 1 leaves out the upper end: four steps from 0 to 1 give 0, 0.25,
    // 0.5 and 0.75. With nz = 0 the loop body, and so the division, is never reached.
    const float z = static_cast<float>(k - 1) * sz / static_cast<float>(nz) + zmin;
    for (int j = 1; j <= ny; ++j) {
      const float y = static_cast<float>(j - 1) * sy / static_cast<float>(ny) + ymin;
      // The first index runs innermost, as in each_value, so that the nth point belongs to the nth
      // value.
      for (int i = 1; i <= nx; ++i) {
        const float x = static_cast<float>(i - 1) * sx / static_cast<float>(nx) + xmin;
        const FVec<float, 3> c = cell::Cartesian_Vector_Of("d", FVec<float, 3>{{x, y, z}}, cell);
        for (int m = 1; m <= 3; ++m) out.r32(c(m));
      }
    }
  }
  // This count sits exactly at the offset announced in the head; nothing may be written between
  // the points and it.
  out.i32(values_bytes);
  each_value(grid, [&](float v) { out.r32(v); });
  out.byte('\n');
  out.line("</AppendedData>");
  out.line("</VTKFile>");
  if (!out.close()) set_error("Error writing the file: ", file);
}

void Write_Binary_Grid(plat::Array3_View<const float> grid, const cell::Cell_Type& cell,
                       std::string_view title, std::string_view name, std::string_view kind) {
  write_binary_grid(grid, cell, title, name, kind);
}

void Write_Binary_Grid_Double(plat::Array3_View<const double> grid, const cell::Cell_Type& cell,
                              std::string_view title, std::string_view name,
                              std::string_view kind) {
  write_binary_grid(grid, cell, title, name, kind);
}

// Writes the head records, then builds the distinct images of each atom in turn and writes them in
// Cartesian coordinates.
void Write_PDB_File(const cell::Cell_Type& cell, const symmetry::Space_Group_Type& group,
                    const atoms::Atom_List_Type& atoms, std::string_view name) {
  const std::string file = file_name(name, ".pdb");
  const int unit = open_output(file, false);
  if (unit < 0) return;
  int st = 0;
  // Writing goes on after a failure; only the first non-zero status is kept, and it is reported
  // once after the close.
  const auto put = [&](std::string_view fmt, std::initializer_list<plat::fio::OutItem> items) {
    const int s = plat::fio::write(unit, fmt, items);
    if (st == 0) st = s;
  };
  const auto record = [&](std::string_view text) {
    const int s = plat::io::write_record(unit, text);
    if (st == 0) st = s;
  };

  record("TITLE     pdb (protein data bank) file generated by QUARZEL");
  put("(A6,3F9.3,3F7.2,1X,A11,I4)",
      {"CRYST1", cell.Edges(1), cell.Edges(2), cell.Edges(3), cell.Angles(1), cell.Angles(2),
       cell.Angles(3), plat::trimmed(group.HM_Symbol), group.Multiplicity});
  record("ORIGX1      1.000000  0.000000  0.000000        0.00000");
  record("ORIGX2      0.000000  1.000000  0.000000        0.00000");
  record("ORIGX3      0.000000  0.000000  1.000000        0.00000");
  for (int r = 1; r <= 3; ++r) {
    const std::string label = "SCALE" + std::to_string(r);
    put("(A6,4X,3F10.6,5X,F10.5)",
        {label, cell.Orth_Cr_cel(r, 1), cell.Orth_Cr_cel(r, 2), cell.Orth_Cr_cel(r, 3), 0.0f});
  }

  // Two positions are the same site when they differ by a lattice
  // translation (a coordinate reduced to just below 1 and one reduced to 0
  // are neighbours), up to the rounding of single-precision images: the
  // reduction alone leaves steps of 2^-20 in each coordinate, so images of a
  // special position (thirds and sixths above all) differ by a few 1E-6.
  const auto same_site = [](const FVec<float, 3>& q, const FVec<float, 3>& p) {
    float s = 0.0f;
    for (int i = 1; i <= 3; ++i) {
      const float d = q(i) - p(i);
      // Taking off the nearest whole number removes a lattice translation: a difference of
      // 0.999999 leaves 0.000001, which counts as the same site, while 0.5 stays 0.5.
      s += std::abs(d - std::nearbyint(d));
    }
    return s < SAME_SITE_TOLERANCE;
  };

  int serial = 0;
  std::vector<FVec<float, 3>> kept;
  for (int a = 1; a <= atoms.N_Atoms; ++a) {
    const atoms::Atom_Type& atom = atoms.Atoms(a);
    // Images are compared within one atom only, so two atoms listed on the same site both get
    // their lines.
    kept.clear();
    kept.push_back(math::Reduce_To_Cell(atom.X));
    for (int k = 2; k <= group.Multiplicity; ++k) {
      // Every operation acts on the first, reduced position and not on an earlier image. That
      // position itself stands for operation 1, which is why k starts at 2.
      const FVec<float, 3> q = math::Reduce_To_Cell(symmetry::Apply_Symmetry_Op(group.Ops(k), kept.front()));
      bool known = false;
      for (const FVec<float, 3>& p : kept) {
        if (same_site(q, p)) {
          known = true;
          break;
        }
      }
      if (!known) kept.push_back(q);
    }
    const std::string symbol = plat::fixed(atom.Chemical_Symbol, 2);
    for (const FVec<float, 3>& p : kept) {
      ++serial;
      const FVec<float, 3> c = cell::Cartesian_Vector_Of("d", p, cell);
      // The constants 1.0 and 0.0 fill the occupancy and temperature factor columns, the same for
      // every atom.
      put("(A6,I5,A5,14X,3F8.3,2F6.2,10X,A2)",
          {"ATOM  ", serial, plat::trimmed(symbol), c(1), c(2), c(3), 1.0f, 0.0f, symbol});
    }
  }
  // The close stands first in the condition so that it runs whatever st holds; its failure counts
  // only when no write failed before.
  if (plat::io::close(unit) != 0 && st == 0) st = plat::io::IOSTAT_WRITE_FAILED;
  if (st != 0) set_error("Error writing the file: ", file);
}

}  // namespace quarzel::grid_writers
