// The size or strain diagram of a phase: the solid whose radius along each
// direction is the normalised value of the direction grid, on a 61^3 voxel
// grid spanning the cube [-1, 1]^3, written as a ".bin" stream with a dummy
// crystal around it and through the library's ".vts" and ".ggrid" writers.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output/direction_files.h"
#include "engine/state/messages.h"
#include "engine/state/pcr_tables.h"
#include "platform/fnum.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/atoms/atom_listing.h"
#include "quarzel/atoms/atom_types.h"
#include "quarzel/math/math3d_geometry.h"
#include "quarzel/scattering/grid_writers.h"
#include "quarzel/symmetry/cell_metrics.h"
#include "quarzel/symmetry/cell_report.h"
#include "quarzel/symmetry/symmetry_report.h"

namespace engine::output {

namespace st = engine::state;
namespace io = plat::io;
namespace gw = quarzel::grid_writers;

namespace {

constexpr int BIN_UNIT = 29;
constexpr int N = DIAGRAM_POINTS;
constexpr float INSIDE = 20.0f;

// Bytes of the ".bin" stream: integers and reals little-endian.
struct Le_Bytes {
  std::vector<unsigned char> bytes;
  void u32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v & 0xFFu), static_cast<unsigned char>((v >> 8) & 0xFFu),
                                static_cast<unsigned char>((v >> 16) & 0xFFu), static_cast<unsigned char>(v >> 24)};
    bytes.insert(bytes.end(), b, b + 4);
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void text(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  void flush() {
    if (!bytes.empty()) io::write_unformatted(BIN_UNIT, bytes.data(), bytes.size());
    bytes.clear();
  }
};

// Grid writers leave their error state set; report it once and clear it.
void Report_Grid_Error() {
  if (!gw::Grid_Error_Flag) return;
  st::Write_Line(plat::trimmed(gw::Grid_Error_Text));
  gw::Grid_Error_Flag = false;
}

}  // namespace

void Write_Diagram_File(int phase, const Direction_Grid& grid, std::string_view base, std::string_view kind) {
  const std::string name(plat::trimmed(base));
  const std::string title =
      plat::fixed(kind == "size" ? "Average-Size Diagram" : " Micro-Strain Diagram", 80);

  // The solid: 20 inside the surface r = S(theta, phi), 0 outside; the lower
  // half mirrors the upper one through z = 0.
  plat::FArray<float, 3> rho(N, N, N);
  const float span = static_cast<float>(N - 1);
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= N; ++j) {
      for (int k = 1; k <= N; ++k) {
        const plat::FVec<float, 3> p{{-1.0f + static_cast<float>(2 * (i - 1)) / span,
                                      -1.0f + static_cast<float>(2 * (j - 1)) / span,
                                      -1.0f + static_cast<float>(2 * (k - 1)) / span}};
        float r = 0.0f, theta = 0.0f, phi = 0.0f;
        quarzel::math3d::Point_Cartesian_To_Spherical(p, r, theta, phi, "D");
        if (theta > 90.0f) theta = 180.0f - theta;
        if (phi < 0.0f) phi += 360.0f;
        rho(i, j, k) = r <= grid(plat::nint(theta), plat::nint(phi)) ? INSIDE : 0.0f;
      }
    }
  }

  // The dummy crystal: a 5 angstrom cube, the phase's group, one atom.
  quarzel::cell::Cell_Type cell;
  quarzel::cell::Set_Cell_Metrics({{5.0f, 5.0f, 5.0f}}, {{90.0f, 90.0f, 90.0f}}, cell, "A");
  quarzel::atoms::Atom_List_Type atoms;
  quarzel::atoms::Allocate_Atom_List(1, atoms);
  if (atoms.N_Atoms == 1) {
    atoms.Atoms(1).Label = plat::fixed("Fedum", 20);
    atoms.Atoms(1).Chemical_Symbol = "Fe";
    atoms.Atoms(1).Scattering_Symbol = plat::fixed("Fe", 4);
  }

  const std::string bin = name + ".bin";
  if (io::open(BIN_UNIT, {.file = bin,
                          .status = io::Status::Replace,
                          .action = io::Action::Write,
                          .access = io::Access::Stream,
                          .form = io::Form::Unformatted}) != 0) {
    st::Write_Line(" => Error opening the file: " + bin);
  } else {
    Le_Bytes out;
    out.text(title);
    out.text("04.06");
    out.flush();
    quarzel::cell::Write_Cell_Binary(cell, BIN_UNIT);
    quarzel::symmetry::Write_SpaceGroup_Record(st::Phase_Space_Group(phase), BIN_UNIT);
    quarzel::atoms::Save_Atom_List_Binary(atoms, BIN_UNIT);
    out.text(std::string(4 * 150, ' '));
    for (int i = 0; i < 10; ++i) out.i32(0);  // nine integers, then one more
    for (float v : {2.0f, 2.0f, 0.0f, 0.0f, 0.0f}) out.f32(v);
    out.i32(1);
    for (float v : {0.0f, 1.0f, 2.0f}) out.f32(v);
    out.i32(0);
    for (int i = 0; i < 3; ++i) out.i32(N);
    for (float v : {0.0f, INSIDE, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}) out.f32(v);
    for (int i = 0; i < 3; ++i) out.f32(1.0f / span);
    out.f32(5.0f);
    out.f32(0.0f);
    out.bytes.reserve(out.bytes.size() + 4u * N * N * N);
    for (int i = 1; i <= N; ++i)
      for (int j = 1; j <= N; ++j)
        for (int k = 1; k <= N; ++k) out.f32(rho(i, j, k));
    out.flush();
    io::close(BIN_UNIT);
  }

  const plat::Array3_View<const float> view(rho);
  gw::Grid_Error_Flag = false;
  gw::Write_VTK_Grid(view, cell, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, name);
  Report_Grid_Error();
  gw::Write_Binary_Grid(view, cell, st::Job_Title, name, "G");
  Report_Grid_Error();
}

}  // namespace engine::output
