/*
 * Computes the bond-valence sum of a test ion over a grid and writes it as a text map and a binary
 * grid. Bond_Valence_Sum_Map takes the test species out of the configuration, expands the
 * remaining atoms, checks the pair tables and then sums over the images around each grid point.
 * The optional delta selects the mode: without it every sum is stored and favourable positions are
 * collected, with it only points that pass two tests store their sum. write_map_file prints what
 * the loop gathered, so it runs after the positions are sorted and the volume is set.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/bondvalence/bv_map_frame.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/math/math_sort.h"
#include "quarzel/scattering/grid_writers.h"

namespace quarzel::bond_valence {

namespace {

namespace mf = map_frame;
using plat::FVec;

// The sum map's text file goes to this unit.
constexpr int SUM_MAP_UNIT = 63;

// Favourable position: a grid point whose sum lies within 0.15 of the
// valence of the test ion.
struct Position {
  FVec<float, 3> x{};
  float sum = 0.0f;
  // Absolute difference between sum and the valence of the test ion; the listing is sorted on it.
  float deviation = 0.0f;
};

// Valence of the test ion: the number after the sign of its label.
float ion_valence(const std::string& label) {
  // "LI+1" has its sign at index 2, so "1" is read and gives 1; "O-2" has no plus, so the minus is
  // used and gives 2. A label without a sign, or with unreadable text after it, gives 0.
  std::size_t p = label.find('+');
  if (p == std::string::npos) p = label.find('-');
  float v = 0.0f;
  if (p != std::string::npos && plat::fio::read_list_text(label.substr(p + 1), {&v}) != 0) v = 0.0f;
  return std::fabs(v);
}

void write_map_file(int u, const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                    const cell::Cell_Type& cell, const mf::Test_Ion& ion, float r_cut,
                    const plat::FArray<float, 3>& grid, const std::vector<Position>& listed,
                    const std::vector<int>& order, std::optional<float> delta, const float* vol) {
  namespace fio = plat::fio;
  mf::Write_Map_Heading(u, "BVS", ion.label, cell, group, r_cut);
  fio::write(u, "(/,a,/,a,/)",
             {" Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
              "   (data read from internal table or provided by the user)"});
  // Species are stored cations first, so these two ranges visit each cation-anion pair once.
  for (int i = 1; i <= a.N_Cations; ++i) {
    for (int j = a.N_Cations + 1; j <= a.N_Species; ++j) {
      fio::write(u, "(2(a,i3,a,a4),2(a,f6.3),a)",
                 {"   Type", i, ": ", a.Species(i), " with type", j, ": ", a.Species(j), " d0=",
                  Table_d0(i, j), "    B0=", Table_B0(i, j),
                  "   => Reference: " + mf::Pair_Reference(Table_Ref(i, j))});
      mf::Write_Pair_Radii(u, a, i, j);
    }
  }
  fio::write(u, "(a)", {"! List ot atoms  "});
  for (int n = 1; n <= a.Num_Atoms; ++n) {
    const atoms::Atom_Type& at = a.Atom(n);
    fio::write(u, "(a,t20,5f12.5)",
               {"Atom " + plat::fixed(at.Label, 20) + "  " + plat::fixed(at.Scattering_Symbol, 4),
                at.X(1), at.X(2), at.X(3), at.Biso, at.Occupancy});
  }
  // The position list belongs to the mode without delta. With delta the volume block is written if
  // vol was given; with delta but no vol neither section appears.
  if (!delta) {
    fio::write(u, "(a)", {"! List ot favourable positions for inserting the species " + ion.label});
    for (std::size_t m = 0; m < order.size(); ++m) {
      // order holds 1-based numbers, while listed is a 0-based vector.
      const Position& q = listed[static_cast<std::size_t>(order[m] - 1)];
      fio::write(u, "(a,i4,a,3f10.5,a,f8.3)",
                 {"#", static_cast<int>(m + 1), "  Position: (", q.x(1), q.x(2), q.x(3),
                  ")  Valence: ", q.sum});
    }
  } else if (vol) {
    mf::Write_Volume_Block(u, cell, *delta, *vol);
  }
  mf::Write_Grid_Heading(u, static_cast<int>(grid.extent(1)), static_cast<int>(grid.extent(2)),
                         static_cast<int>(grid.extent(3)));
  mf::Write_Density_Block(u, grid);
}

}  // namespace

void Bond_Valence_Sum_Map(const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                          const cell::Cell_Type& cell, std::string_view root, int nx, int ny,
                          int nz, std::string_view test_species, float r_cut,
                          std::optional<float> delta, float* vol) {
  // An empty configuration or grid returns without setting an error, writing a file or touching
  // vol.
  if (a.Num_Atoms < 1 || nx < 1 || ny < 1 || nz < 1) return;
  mf::Map_Frame frame;
  if (!mf::Take_Out_Test_Ion(a, test_species, frame)) return;
  if (!mf::Expand_Environment(a, group, frame)) return;
  atoms::Free_Atom_List(frame.work);
  // The loop below indexes these tables by species without further checks, so they must cover
  // N_Species before it starts.
  if (!mf::Tables_Cover(Table_d0, a.N_Species) || !mf::Tables_Cover(Table_B0, a.N_Species) ||
      !mf::Tables_Cover(Table_Ref, a.N_Species)) {
    Set_BVS_Error("The bond-valence pair tables are not set for the species of the configuration");
    return;
  }
  plat::FArray<float, 3> grid;
  if (!mf::Allocate_Map_Grid(grid, nx, ny, nz)) return;

  const mf::Test_Ion& ion = frame.ion;
  const atoms::Atom_List_Type& env = frame.expanded;
  const float v = ion_valence(ion.label);
  const FVec<float, 3> widths = mf::Map_Search_Widths(cell, r_cut);

  // Per expanded atom: sign, species and the repulsion distance.
  const int natoms = env.N_Atoms;
  // One extra element lets the atom number 1 to natoms serve directly as index; element 0 stays
  // unused.
  std::vector<int> sign(static_cast<std::size_t>(natoms) + 1), spec(sign.size());
  std::vector<float> rho(sign.size()), w(sign.size());
  for (int n = 1; n <= natoms; ++n) {
    const atoms::Atom_Type& at = env.Atoms(n);
    sign[n] = at.Charge < 0.0f ? -1 : 1;
    spec[n] = at.Index(SPECIES_SLOT);
    rho[n] = 0.99f * (ion.radius + a.Radius(spec[n]));
    // The occupancy weights the valence sum only; the repulsion term counts each image in full.
    w[n] = at.Further(NORM_OCC);
  }

  std::vector<Position> listed;
  std::int64_t counted = 0;
  const int t = ion.t;
  for (int k = 1; k <= nz; ++k) {
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        const FVec<float, 3> p = mf::Grid_Point(i, j, k, nx, ny, nz);
        float s = 0.0f, rep = 0.0f;
        // Ions of the test ion's sign add only to rep, the others only to s. At full weight a
        // counter-ion at d = d0 adds 1, and one at d = d0 + B0 adds exp(-1), about 0.37.
        mf::For_Each_Image(env, cell, p, widths, r_cut, [&](int n, float d) {
          if (sign[n] == ion.sign) {
            rep += std::pow(rho[n] / d, 18.0f);
          } else {
            const int c = spec[n];
            s += w[n] * std::exp((Table_d0(t, c) - d) / Table_B0(t, c));
          }
        });
        const float dev = std::fabs(s - v);
        if (!delta) {
          // At most nx positions are listed. Once the list is full, later points neither join it
          // nor replace an entry.
          if (dev < 0.15f && listed.size() < static_cast<std::size_t>(nx)) {
            Position* near = nullptr;
            for (Position& q : listed) {
              if (geometry::Cell_Distance(p, q.x, cell) < 0.8f) {
                near = &q;
                break;
              }
            }
            // Candidates within 0.8 of a listed position count as the same site, and the one
            // closer to the valence stays. A replacement also moves the entry, so later points are
            // measured from its new place; on a tie the earlier point stays.
            if (!near)
              listed.push_back({p, s, dev});
            else if (dev < std::fabs(v - near->sum))
              *near = {p, s, dev};
          }
          grid(i, j, k) = s;
          ++counted;
        } else if (dev <= *delta && rep <= 0.01f) {
          // Other points keep the value the grid was allocated with. The 18th power makes the
          // repulsion test steep: a single like-signed ion passes only from about 1.29 rho
          // outwards, since (1/1.29)^18 is about 0.01.
          grid(i, j, k) = s;
          ++counted;
        }
      }
    }
  }

  std::vector<int> order(listed.size());
  if (!delta && !listed.empty()) {
    std::vector<float> devs(listed.size());
    for (std::size_t m = 0; m < listed.size(); ++m) devs[m] = listed[m].deviation;
    math::SORT(devs, static_cast<int>(devs.size()), order);
  }
  // Set before the file is opened, so the caller has the volume even when opening fails.
  if (delta && vol) *vol = mf::Available_Volume(cell, counted, nx, ny, nz);

  const std::string name = std::string(plat::trimmed(root)) + ".map";
  const int u = mf::Open_Map_File(name, SUM_MAP_UNIT);
  // A failed open also skips the binary grid.
  if (u < 0) return;
  write_map_file(u, a, group, cell, ion, r_cut, grid, listed, order, delta, delta ? vol : nullptr);
  plat::io::close(u);
  grid_writers::Write_Binary_Grid(grid, cell, "Bond Valence Map",
                                  std::string(plat::trimmed(root)) + "_bvs", "P");
}

}  // namespace quarzel::bond_valence
