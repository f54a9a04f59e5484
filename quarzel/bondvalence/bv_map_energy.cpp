/*
 * Computes the energy of a mobile test ion at each point of a grid over the cell: a Morse term
 * from ions of opposite sign plus a screened Coulomb term from ions of the same sign.
 * Bond_Valence_Energy_Map first takes the test ion out, expands the other atoms and checks the
 * tables, because the later loops index by species without testing. It then prepares constants per
 * atom, fills the grid through For_Each_Image, and derives the volume, the text file, the caller's
 * copy and the binary grid in that order. A failed step returns early, so the outputs after it are
 * not produced.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/bondvalence/bv_ion_tables.h"
#include "quarzel/bondvalence/bv_map_frame.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/math/strings_text.h"
#include "quarzel/scattering/grid_writers.h"

namespace quarzel::bond_valence {

namespace {

namespace mf = map_frame;
using plat::FVec;

// e^2 / (4 pi eps0) in eV angstrom.
constexpr double COULOMB_EV_ANGSTROM = 14.399645;

// Principal quantum number of every species (0 when the ion data table has
// no row for it), index 1 to N_Species.
std::vector<int> quantum_numbers(const BVS_Configuration_Type& a) {
  namespace bt = bv_tables;
  // The table is filled only when absent and stays allocated afterwards, so later maps reuse it.
  if (!bt::Ion_Data_Table.allocated()) bt::Fill_BV_Table_1();
  // Slot 0 is unused so that species indices apply directly. The clamp keeps a negative N_Species
  // from turning into a huge unsigned size.
  std::vector<int> nq(static_cast<std::size_t>(std::max(a.N_Species, 0)) + 1, 0);
  for (int k = 1; k <= a.N_Species && k <= a.Species.ubound(); ++k) {
    const std::string key = strings::Uppercase_Copy(plat::fixed(a.Species(k), 4));
    for (long r = 1; r <= bt::Ion_Data_Table.ubound(); ++r) {
      if (bt::Ion_Data_Table(r).Symb == key) {
        nq[static_cast<std::size_t>(k)] = bt::Ion_Data_Table(r).N_Quantum;
        break;
      }
    }
  }
  return nq;
}

// The energy loop and the file writer index these tables without bounds tests, so each must reach
// n_species in both dimensions. The integer reference table has its own element type and is
// checked apart from the loop.
bool energy_tables_cover(int n_species) {
  for (const plat::FArray<float, 2>* t : {&BVEL_Nc, &BVEL_R0, &BVEL_R_Cutoff, &BVEL_D0,
                                          &BVEL_R_Min, &BVEL_Alpha})
    if (!mf::Tables_Cover(*t, n_species)) return false;
  return mf::Tables_Cover(Table_Ref, n_species);
}

// A same-sign ion whose species, or the test species, has no principal
// quantum number would make the Coulomb factor infinite: false with the
// module error naming that species.
bool quantum_numbers_known(const BVS_Configuration_Type& a, const mf::Map_Frame& frame,
                           const std::vector<int>& nq) {
  const mf::Test_Ion& ion = frame.ion;
  for (int n = 1; n <= frame.expanded.N_Atoms; ++n) {
    const atoms::Atom_Type& at = frame.expanded.Atoms(n);
    // Ions of opposite sign enter only the Morse term, which needs no quantum number. A charge of
    // zero counts as positive, as it does for the test ion and in the energy terms.
    if ((at.Charge < 0.0f ? -1 : 1) != ion.sign) continue;
    const int k = at.Index(SPECIES_SLOT);
    std::string missing;
    // The test species is examined inside the loop, so its missing quantum number is an error only
    // when at least one expanded atom has the same sign.
    if (nq[static_cast<std::size_t>(ion.t)] == 0)
      missing = ion.label;
    else if (nq[static_cast<std::size_t>(k)] == 0)
      missing = a.Species(k);
    if (missing.empty()) continue;
    Set_BVS_Error("The species " + std::string(plat::trimmed(missing)) +
                  " has no principal quantum number");
    return false;
  }
  return true;
}

// The values mean something only when given is true, which requires the caller to supply delta and
// all three result pointers.
struct Volume_Results {
  bool given = false;
  float delta = 0.0f, vol = 0.0f, emin = 0.0f;
  std::int32_t npix = 0;
};

// Writes the whole text file in a fixed order: heading, pair parameters, quantum numbers, both
// atom lists, the optional volume block and the grid. The unit must already be open, and the
// caller closes it.
void write_map_file(int u, const BVS_Configuration_Type& a, const symmetry::Space_Group_Type& group,
                    const cell::Cell_Type& cell, const mf::Map_Frame& frame,
                    std::string_view test_species, float r_cut, const std::vector<int>& nq,
                    const plat::FArray<float, 3>& grid, const plat::FArray<std::int32_t, 3>& terms,
                    const Volume_Results& res, bool block) {
  namespace fio = plat::fio;
  const mf::Test_Ion& ion = frame.ion;
  mf::Write_Map_Heading(u, "BVEL", ion.label, cell, group, r_cut);
  fio::write(u, "(a,/,a,/)",
             {" Bond-Valence Energy parameters (D0,Rmin,alpha) for Morse Potential:  "
              "D0*[{exp(alpha(dmin-d))-1}^2-1]",
              "   (data read from internal table or provided by the user)"});
  // Species 1 to N_Cations are cations and the rest up to N_Species are anions, so the two loops
  // visit each cation-anion pair once. With 2 cations and 3 species in all, the pairs are (1,3)
  // and (2,3).
  for (int i = 1; i <= a.N_Cations; ++i) {
    for (int j = a.N_Cations + 1; j <= a.N_Species; ++j) {
      fio::write(u, "(2(a,i3,a,a4),/,3(a,f9.5),/,3(a,f9.5),a)",
                 {"   Type", i, ": ", a.Species(i), " with type", j, ": ", a.Species(j),
                  "    D0  =", BVEL_D0(i, j), "       Rmin =", BVEL_R_Min(i, j),
                  "  Alpha =", BVEL_Alpha(i, j), "  Av. Coord.=", BVEL_Nc(i, j),
                  "    R0  =", BVEL_R0(i, j), "   R-cutoff =", BVEL_R_Cutoff(i, j),
                  "   => Reference: " + mf::Pair_Reference(Table_Ref(i, j))});
      mf::Write_Pair_Radii(u, a, i, j);
    }
  }
  fio::write(u, "(a,i3,a)",
             {"   Principal Quantum Number (test ion): ", nq[static_cast<std::size_t>(ion.t)],
              " for species: " + std::string(plat::trimmed(test_species))});
  for (int k = 1; k <= a.N_Species; ++k)
    fio::write(u, "(a,i3,a)",
               {"   Principal Quantum Number: ", nq[static_cast<std::size_t>(k)],
                " for species: " + a.Species(k)});

  fio::write(u, "(a)", {" List of atoms  "});
  fio::write(u, "(a)",
             {"      Label  Species       X           Y           Z         Biso     OccFactor    "
              "Occupancy "});
  for (int n = 1; n <= frame.work.N_Atoms; ++n) {
    const atoms::Atom_Type& at = frame.work.Atoms(n);
    // Atoms of the test species were made inactive when it was taken out, so they do not appear in
    // this list.
    if (!at.Active) continue;
    fio::write(u, "(a5,2a6,t20,6f12.5)",
               {"Atom ", plat::trimmed(at.Label), " " + plat::fixed(at.Scattering_Symbol, 4),
                at.X(1), at.X(2), at.X(3), at.Biso, at.Occupancy, at.Further(NORM_OCC)});
  }
  fio::write(u, "(/,a)", {" Expanded List of atoms  "});
  fio::write(u, "(a)",
             {"    #      Label  Species     X           Y           Z         Biso     OccFactor    "
              "Occupancy "});
  for (int n = 1; n <= frame.expanded.N_Atoms; ++n) {
    const atoms::Atom_Type& at = frame.expanded.Atoms(n);
    fio::write(u, "(i5,3a6,t23,6f12.5)",
               {n, " Atom ", plat::trimmed(at.Label), " " + plat::fixed(at.Scattering_Symbol, 4),
                at.X(1), at.X(2), at.X(3), at.Biso, at.Occupancy, at.Further(NORM_OCC)});
  }

  if (res.given) {
    mf::Write_Volume_Block(u, cell, res.delta, res.vol);
    fio::write(u, "(a,f10.4,a,i8)",
               {"Minum Energy (in eV):", res.emin,
                "  Number of pixels with Emin < Energy < Emin+Delta: ", res.npix});
  }
  const int nx = static_cast<int>(grid.extent(1));
  const int ny = static_cast<int>(grid.extent(2));
  const int nz = static_cast<int>(grid.extent(3));
  mf::Write_Grid_Heading(u, nx, ny, nz);
  // The block layout holds bare energies; the other layout adds coordinates and the number of
  // contributing images to each line.
  if (block) {
    mf::Write_Density_Block(u, grid);
    return;
  }
  fio::write(u, "(a)", {"    X         Y         Z        Energy(eV)   #Contr.Terms"});
  for (int k = 1; k <= nz; ++k) {
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        const FVec<float, 3> p = mf::Grid_Point(i, j, k, nx, ny, nz);
        fio::write(u, "(3f10.5,f14.6,i12)", {p(1), p(2), p(3), grid(i, j, k), terms(i, j, k)});
      }
    }
  }
}

}  // namespace

void Bond_Valence_Energy_Map(const BVS_Configuration_Type& a,
                             const symmetry::Space_Group_Type& group, const cell::Cell_Type& cell,
                             std::string_view root, int nx, int ny, int nz,
                             std::string_view test_species, float r_cut,
                             std::optional<float> delta, float* vol, float* emin,
                             std::int32_t* npix, std::optional<bool> map_form,
                             plat::FArray<float, 3>* energy) {
  // Clearing before the first return means that a caller never mistakes the energies of an earlier
  // run for a result of this one.
  if (energy && energy->allocated()) energy->clear();
  if (a.Num_Atoms < 1 || nx < 1 || ny < 1 || nz < 1) return;
  const std::vector<int> nq = quantum_numbers(a);
  mf::Map_Frame frame;
  // Order matters here: taking out the test ion sets ion.t and marks its atoms inactive, the
  // expansion then uses the remaining atoms and verifies their species indices, and only after
  // that may nq and the pair tables be indexed with them.
  if (!mf::Take_Out_Test_Ion(a, test_species, frame)) return;
  if (!mf::Expand_Environment(a, group, frame)) return;
  if (!energy_tables_cover(a.N_Species)) {
    Set_BVS_Error("The bond-valence energy pair tables are not set for the species of the "
                  "configuration");
    return;
  }
  if (!quantum_numbers_known(a, frame, nq)) return;
  plat::FArray<float, 3> grid;
  plat::FArray<std::int32_t, 3> terms;
  if (!mf::Allocate_Map_Grid(grid, nx, ny, nz) || !mf::Allocate_Map_Grid(terms, nx, ny, nz))
    return;
  // The pixel count is reset even when the volume is not requested, whereas vol and emin are
  // written only in the volume step.
  if (npix) *npix = 0;

  const mf::Test_Ion& ion = frame.ion;
  const atoms::Atom_List_Type& env = frame.expanded;
  const FVec<float, 3> widths = mf::Map_Search_Widths(cell, r_cut);
  const int t = ion.t;
  const double nt = nq[static_cast<std::size_t>(t)];

  // Per expanded atom: sign, Coulomb factor and shift, screening length and
  // the Morse parameters towards the test ion.
  struct Term {
    int sign = 1;
    double coulomb = 0.0, shift = 0.0, rho = 0.0, depth = 0.0, r_min = 0.0, alpha = 0.0;
  };
  // Everything that does not depend on the distance is computed once per atom here, which keeps
  // square roots and table reads out of the grid loops. Slot 0 is unused, matching the 1-based
  // atom numbers.
  std::vector<Term> term(static_cast<std::size_t>(env.N_Atoms) + 1);
  for (int n = 1; n <= env.N_Atoms; ++n) {
    const atoms::Atom_Type& at = env.Atoms(n);
    const int k = at.Index(SPECIES_SLOT);
    const double w = at.Further(NORM_OCC);
    Term& tm = term[static_cast<std::size_t>(n)];
    tm.sign = at.Charge < 0.0f ? -1 : 1;
    // The screening length grows with both radii: 1.0 and 1.5 angstrom give 0.74 * 2.5 = 1.85
    // angstrom.
    tm.rho = 0.74 * (static_cast<double>(ion.radius) + static_cast<double>(a.Radius(k)));
    if (tm.sign == ion.sign) {
      // The charge product is weighted by the normalized occupancy and divided by the geometric
      // mean of the quantum numbers. Charges 2 and 1 with full weight and quantum numbers 4 and 4
      // give 2 / 4 = 0.5. quantum_numbers_known has already excluded a zero under the root.
      tm.coulomb = static_cast<double>(at.Charge) * static_cast<double>(ion.charge) * w /
                   std::sqrt(nt * static_cast<double>(nq[static_cast<std::size_t>(k)]));
      // This is the value of erfc(d/rho)/d at d = r_cut. Subtracting it makes the repulsion go to
      // zero at the cut-off, so the energy has no Coulomb step where an image enters or leaves the
      // sphere.
      tm.shift = std::erfc(static_cast<double>(r_cut) / tm.rho) / static_cast<double>(r_cut);
    }
    tm.depth = static_cast<double>(BVEL_D0(t, k)) * w;
    tm.r_min = BVEL_R_Min(t, k);
    tm.alpha = BVEL_Alpha(t, k);
  }

  for (int k = 1; k <= nz; ++k) {
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        const FVec<float, 3> p = mf::Grid_Point(i, j, k, nx, ny, nz);
        double morse = 0.0, coulomb = 0.0;
        std::int32_t count = 0;
        // Each image within the cut-off is added separately, so one atom can contribute several
        // times. For_Each_Image raises tiny distances to 0.0001, which keeps the division by d
        // finite at a grid point lying on an ion.
        mf::For_Each_Image(env, cell, p, widths, r_cut, [&](int n, float df) {
          const Term& tm = term[static_cast<std::size_t>(n)];
          const double d = df;
          ++count;
          if (tm.sign == ion.sign) {
            coulomb += tm.coulomb * (std::erfc(d / tm.rho) / d - tm.shift);
          } else {
            // The term is -depth at d = r_min and tends to 0 at large d. With alpha 2, r_min 2.0
            // and d 2.5, e is exp(-1) - 1 = -0.632, giving about -0.600 times the depth. Unlike
            // the Coulomb term it is not shifted at the cut-off.
            const double e = std::exp(tm.alpha * (tm.r_min - d)) - 1.0;
            morse += tm.depth * (e * e - 1.0);
          }
        });
        // The Coulomb sum is in charge squared per angstrom and becomes eV here. Sums are kept in
        // double and narrowed once, which limits rounding over many images.
        grid(i, j, k) = static_cast<float>(morse + COULOMB_EV_ANGSTROM * coulomb);
        terms(i, j, k) = count;
      }
    }
  }

  Volume_Results res;
  if (delta && vol && emin && npix) {
    res.given = true;
    res.delta = *delta;
    res.emin = *std::min_element(grid.begin(), grid.end());
    // The limit is inclusive and relative to the lowest energy on this grid: a minimum of -3.0
    // with delta 0.5 selects points up to -2.5. The minimum point itself is counted for a delta of
    // zero or more.
    const float top = res.emin + res.delta;
    res.npix = static_cast<std::int32_t>(
        std::count_if(grid.begin(), grid.end(), [&](float e) { return e <= top; }));
    res.vol = mf::Available_Volume(cell, res.npix, nx, ny, nz);
    *emin = res.emin;
    *npix = res.npix;
    *vol = res.vol;
  }

  // Whether map_form has a value decides if the file is written; the value itself picks the
  // layout, true for the density block and false for the table of points.
  if (map_form) {
    const std::string name = std::string(plat::trimmed(root)) + ".map";
    const int u = mf::Open_Map_File(name, 0);
    // Failing to open the file also skips the copy to energy and the binary grid.
    if (u < 0) return;
    write_map_file(u, a, group, cell, frame, test_species, r_cut, nq, grid, terms, res, *map_form);
    plat::io::close(u);
  }
  if (energy) {
    // The copy needs the same extents as grid, since the values are transferred in storage order
    // without indices.
    if (!mf::Allocate_Map_Grid(*energy, nx, ny, nz)) return;
    std::copy(grid.begin(), grid.end(), energy->begin());
  }
  // The binary grid does not depend on map_form or energy; it is written whenever the steps before
  // it succeed.
  grid_writers::Write_Binary_Grid(grid, cell, "Bond Valence Energy Landscape",
                                  std::string(plat::trimmed(root)) + "_bvel", "P");
}

}  // namespace quarzel::bond_valence
