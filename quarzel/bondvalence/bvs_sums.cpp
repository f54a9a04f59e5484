/*
 * Computes the bond-valence sum of each atom from its neighbour distances and condenses the
 * departures from the formal charges into global instability indices. A neighbour of opposite sign
 * counts when it lies within the sum of the radii widened by the tolerance and its pair has
 * parameters; its valence is exp((d0-d)/b0) times its occupancy. Calc_BVS writes a report and a
 * summary file, while the two Global_Instability functions use atom_sums to return single figures
 * and store the effective coordination in the atoms. The species, the pair tables and
 * Coordination_Arrays must be filled before, for the same atoms.
 */
#include <cmath>
#include <string>
#include <vector>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "platform/io.h"
#include "quarzel/bondvalence/bv_tables.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/formats/geometry_coordination.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::bond_valence {

namespace {

using geometry::Coordination_Arrays;

// Nearest integer of a value that is not negative, halves going up.
int nint_up(float x) { return static_cast<int>(std::floor(x + 0.5f)); }

// Takes a percentage: 20 gives 0.2. Values below 0.1, zero and negative ones included, also give
// 0.2, so the limit is still widened when no tolerance was set.
float bond_tolerance(float tol) {
  float t = tol * 0.01f;
  if (t <= 0.001f) t = 0.2f;
  return t;
}

// Species index of an atom, 0 when it lies outside the species and the
// pair tables.
int species_of(const BVS_Configuration_Type& a, int i) {
  const int c = a.Atom(i).Index(SPECIES_SLOT);
  // Radii and pair tables are sized by separate calls, so the index is checked against each of
  // them before use.
  if (c < 1 || c > a.N_Species || c > a.Radius.ubound() || c > Table_d0.ubound(1) ||
      c > Table_d0.ubound(2))
    return 0;
  return c;
}

int sign_of(float q) { return q < 0.0f ? -1 : 1; }

// An empty entry of the pair tables (d0 0.0) is a pair without parameters:
// it makes no bond and adds no valence.
bool has_bv_parameters(int ci, int ck) { return Table_d0(ci, ck) != 0.0f; }

// Number of neighbours of atom i in the coordination arrays.
int neighbours_of(int i) {
  if (i > Coordination_Arrays.Natoms || !Coordination_Arrays.Coord_Num.allocated()) return 0;
  return Coordination_Arrays.Coord_Num(i);
}

// Neighbour j of atom i, 0 when it is not an atom of the configuration.
int neighbour_atom(const BVS_Configuration_Type& a, int j, int i) {
  // The neighbour comes first in the index and the central atom second, as in Dist and S_Dist.
  const int k = Coordination_Arrays.N_Cooatm(j, i);
  return (k >= 1 && k <= a.Num_Atoms) ? k : 0;
}

const std::string& reference_text(int r) {
  // Static, because the function hands out a reference that must outlive the call.
  static const std::string unknown = plat::fixed("Unknown", bv_tables::BV_REFERENCE_LENGTH);
  if (r < 0 || r > bv_tables::BV_REFERENCE_LAST) return unknown;
  return bv_tables::BV_References(r);
}

// "W+5 O-2": the species of a pair, trimmed.
std::string pair_text(const BVS_Configuration_Type& a, int ci, int ck) {
  return std::string(plat::trimmed(a.Species(ci))) + " " + std::string(plat::trimmed(a.Species(ck)));
}

}  // namespace

// Names the cation-anion pairs whose d0 is still 0.0, so a caller can tell which bonds the sums
// leave out; pairs beyond the table bounds are not listed.
std::vector<std::string> Pairs_Without_Parameters(const BVS_Configuration_Type& a) {
  std::vector<std::string> pairs;
  for (int i = 1; i <= a.N_Cations; ++i)
    for (int j = a.N_Cations + 1; j <= a.N_Cations + a.N_Anions; ++j)
      if (i <= Table_d0.ubound(1) && j <= Table_d0.ubound(2) && !has_bv_parameters(i, j))
        pairs.push_back(pair_text(a, i, j));
  return pairs;
}

// The deviation is the size of the derivative of s with respect to d, s / b0, times sd. With d0
// 1.80, b0 0.37, d 2.17 and sd 0.01, s is exp(-1) = 0.368 and sig 0.0099. b0 must not be 0.
void Bond_Valence_With_Sigma(float d0, float b0, float d, float sd, float& s, float& sig) {
  s = std::exp((d0 - d) / b0);
  sig = s * sd / b0;
}

// Works in a fixed order: user pairs into the tables, list of parameters, summary file, one pass
// over the atoms, indices. The configuration itself is only read; the results go to unit lun, when
// given, and to the summary file.
void Calc_BVS(const BVS_Configuration_Type& a, std::optional<int> lun, std::optional<int> n_bvsm,
              const plat::FArray<std::string, 1>* bvs_m, std::optional<std::string_view> job_name) {
  namespace fio = plat::fio;
  Clear_BVS_Error();
  const float t = bond_tolerance(a.Tol);
  const std::string dashes = "  ------------------------------------------------";

  if (lun) {
    fio::write(*lun, "(/,a)", {dashes});
    fio::write(*lun, "(a)", {"  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}"});
    fio::write(*lun, "(a,/)", {dashes});
    fio::write(*lun, "(a,/,a,/)",
               {" Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}",
                n_bvsm ? "   (read from external conditions)" : "   (data read from internal table)"});
  }
  // The user's values replace those already in the tables. A bad line sets the error flag but the
  // run goes on, with the lines before it stored.
  if (n_bvsm && bvs_m) Set_User_BV_Pairs(a, *n_bvsm, *bvs_m);

  if (lun) {
    for (int i = 1; i <= a.N_Cations; ++i) {
      for (int j = a.N_Cations + 1; j <= a.N_Cations + a.N_Anions; ++j) {
        if (i > Table_d0.ubound(1) || j > Table_d0.ubound(2)) continue;
        if (has_bv_parameters(i, j))
          fio::write(*lun, "(2(a,i3,a,a4),2(a,f6.3),a)",
                     {"   Type", i, ": ", a.Species(i), " with type", j, ": ", a.Species(j), " d0=",
                      Table_d0(i, j), "    B0=", Table_B0(i, j),
                      "   => Reference: " + std::string(plat::trimmed(reference_text(Table_Ref(i, j))))});
        else
          fio::write(*lun, "(2(a,i3,a,a4),a)",
                     {"   Type", i, ": ", a.Species(i), " with type", j, ": ", a.Species(j),
                      " => No bond-valence parameters for the pair " + pair_text(a, i, j) +
                          ": its bonds are left out of the sums"});
        fio::write(*lun, "(2(a,a,a,f6.3,a),/)",
                   {"   Cation (Eff. radius): ", a.Species(i), "(", a.Radius(i), ")   ",
                    "   Anion  (Eff. radius): ", a.Species(j), "(", a.Radius(j), ")"});
      }
    }
  }

  // Summary file.
  const std::string name =
      job_name ? std::string(plat::trimmed(*job_name)) + "_sum.bvs" : std::string("summary.bvs");
  int ls = -1;
  strings::Free_Logical_Unit(ls);
  if (ls > 0) {
    plat::io::OpenSpec spec;
    spec.file = name;
    spec.status = plat::io::Status::Replace;
    spec.action = plat::io::Action::Write;
    spec.position = plat::io::Position::Append;
    if (plat::io::open(ls, spec) != 0) ls = -1;
  }
  // The run goes on without a summary file; the flag and message are what tells the caller.
  if (ls <= 0) Set_BVS_Error("Error opening the file: " + name);
  const bool sum = ls > 0;
  if (sum) {
    fio::write(ls, "(a)", {"  Subroutine Calc_BVS (TKW-QSV, version: March-2005)"});
    fio::write(ls, "(a)",
               {job_name ? "  Title: Summary of Bond-Valence calculations for file: " +
                               std::string(plat::trimmed(*job_name)) + ".qrl"
                         : std::string("  Title: Summary of Bond-Valence calculations ")});
    fio::write(ls, "(a)",
               {"   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)"});
  }

  // s_old takes an atom once whatever its site; the other three weight it by multiplicity and
  // occupancy, to match a division by the atoms in the cell.
  double s_old = 0.0, s_a = 0.0, s_b = 0.0, s_c = 0.0;
  const std::string rule = "    " + std::string(67, '-');
  for (int i = 1; i <= a.Num_Atoms; ++i) {
    const atoms::Atom_Type& at = a.Atom(i);
    const std::string lab4 = plat::fixed(at.Label, 4);
    const float qi = at.Charge;
    const int gi = sign_of(qi);
    const int ci = species_of(a, i);
    if (lun)
      fio::write(*lun, "(/,/,a,/,a,a4,a,f6.3,a,i3,a,/,a,/)",
                 {rule, " => Bond-valence and coordination of atom: ", lab4, " occupancy: ",
                  at.Further(NORM_OCC), "(", nint_up(std::fabs(at.Further(NORM_OCC_SIGMA)) * 1000.0f), ")",
                  rule});
    // An atom without a valid species gets no neighbours and ends in the non-coordinated warning.
    const int nc = ci > 0 ? neighbours_of(i) : 0;
    int n = 0, last = 0, left_out = 0;
    float neff = 0.0f, sd = 0.0f, sd2 = 0.0f, ss2 = 0.0f, sv = 0.0f, sv2 = 0.0f, ssig2 = 0.0f;
    for (int j = 1; j <= nc; ++j) {
      const int k = neighbour_atom(a, j, i);
      if (k == 0) continue;
      const int ck = species_of(a, k);
      if (ck == 0 || sign_of(a.Atom(k).Charge) == gi) continue;
      const float d = Coordination_Arrays.Dist(j, i);
      const float sdd = Coordination_Arrays.S_Dist(j, i);
      // With radii 0.65 and 1.40 and t 0.2 the limit is 2.05 * 1.2 = 2.46.
      if (d > (a.Radius(ci) + a.Radius(ck)) * (1.0f + t)) continue;
      if (!has_bv_parameters(ci, ck)) {
        // Counted apart from n, so that an atom with neighbours but no parameters gets its own
        // warning.
        ++left_out;
        if (lun)
          fio::write(*lun, "(a,a4,a,a4,a,f8.4,a,i4,a)",
                     {" (", lab4, ")-(", plat::fixed(a.Atom(k).Label, 4), ") :", d, "(",
                      nint_up(std::fabs(sdd) * 10000.0f),
                      ")  left out: no parameters for " +
                          (ci <= a.N_Cations ? pair_text(a, ci, ck) : pair_text(a, ck, ci))});
        continue;
      }
      const float ok = a.Atom(k).Further(NORM_OCC);
      // n counts neighbours whole and serves the averages; neff adds up occupancies. A
      // half-occupied neighbour adds 1 to n, 0.5 to neff and half its s to the sum.
      ++n;
      neff += ok;
      sd += d;
      sd2 += d * d;
      ss2 += sdd * sdd;
      const float b0 = Table_B0(ci, ck);
      const float s = std::exp((Table_d0(ci, ck) - d) / b0);
      const float v = ok * s;
      const float sig = ok * s * sdd / b0;
      sv += v;
      sv2 += v * v;
      ssig2 += sig * sig;
      // The latest counted neighbour lends its species to the predicted distance, which is why the
      // closing note of the report limits that value to atoms with neighbours of one species.
      last = ck;
      if (lun)
        fio::write(*lun, "(a,a4,a,a4,a,f8.4,a,i4,a,f6.3,a,i3,a)",
                   {" (", lab4, ")-(", plat::fixed(a.Atom(k).Label, 4), ") :", d, "(",
                    nint_up(std::fabs(sdd) * 10000.0f), ")  ", v, "(", nint_up(std::fabs(sig) * 1000.0f), ")"});
    }
    if (n == 0 && left_out > 0) {
      if (lun)
        fio::write_list(*lun, {" => Warning!! atom: " + std::string(plat::trimmed(at.Label)) +
                               " has no bond-valence sum: its pairs have no bond-valence parameters"});
      // The atom adds nothing to the index sums, though the divisors still count it.
      continue;
    }
    if (nc == 0 || n == 0) {
      if (lun) {
        fio::write_list(*lun, {" => Warning!! atom: ", at.Label, " is non-coordinated"});
        fio::write_list(*lun, {"    Increase the tolerance factor for ionic radii"});
      }
      continue;
    }
    const float fn = static_cast<float>(n);
    const float dav = sd / fn;
    // Error of the mean in units of the fourth decimal: deviations 0.003 and 0.004 give 0.005 / 2
    // = 0.0025, printed as 25.
    const int sdav = nint_up(10000.0f * std::sqrt(ss2) / fn);
    // Relative variance of the distances: 1.9 and 2.1 have mean 2.0 and mean square 4.01, so 4.01
    // / 4 - 1 gives 25 in units of 1E-4.
    const float distort = ((sd2 / fn) / (dav * dav) - 1.0f) * 10000.0f;
    const float bvs = sv;
    const int sbvs = nint_up(1000.0f * std::sqrt(ssig2));
    const float aq = std::fabs(qi);
    const float r1 = bvs - aq;
    const float dev = aq > 0.0f ? std::fabs(r1 / qi) * 100.0f : 0.0f;
    const float S = neff != 0.0f ? aq / neff : 0.0f;
    // Inverts the valence formula for equal bonds of valence S. Charge 3 over neff 6 gives S 0.5,
    // and with d0 1.76 and b0 0.37 the distance is 1.76 + 0.37 * 0.693 = 2.016. The test keeps log
    // away from 0.
    const float dpred = S > 0.0f ? Table_d0(ci, last) - Table_B0(ci, last) * std::log(S) : 0.0f;
    // Root mean square spread of the valences: 0.4 and 0.6 give sqrt(0.26 - 0.25) = 0.1. With
    // equal valences rounding can make the difference slightly negative, hence fabs.
    const float r2 = std::sqrt(std::fabs(sv2 / fn - (bvs / fn) * (bvs / fn)));
    const float w = static_cast<float>(at.Multiplicity) * at.Further(NORM_OCC);
    s_old += r1 * r1;
    s_a += w * std::fabs(r1);
    s_b += w * dev;
    s_c += w * r1 * r1;
    if (lun) {
      fio::write(*lun, "(/,a,i5,a,f5.2,a,a4)",
                 {" Coordination number: ", n, "      Eff.Coor. number: ", neff, "  for atom: ", lab4});
      fio::write(*lun, "(a,f8.4,a,i4,a,f8.3,a)",
                 {" Average distance  :", dav, "(", sdav, ")  Distortion:  ", distort, " xE-04"});
      fio::write(*lun, "(a,f8.4,a,f6.3)",
                 {" Predicted distance:", dpred, "        Single bond-valence S=", S});
      fio::write(*lun, "(a,f8.3,/,a,f8.3,a,i3,a)",
                 {"                                      Valence: ", qi,
                  "                                         Sums: ", bvs, "(", sbvs, ")"});
      fio::write(*lun, "(a,2f8.3,/,a)",
                 {" Deviation from the Valence Sum Rule (r1,%dev):", r1, dev,
                  " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} "});
      fio::write(*lun, "(a,f8.3,/,a)",
                 {" Deviation from the Equal Valence Rule    (r2):", r2, " {r2=<sij-<sij>>rms}"});
      if (sum)
        fio::write(ls, "(4x,a4,4x,f6.2,f8.4,a,i4,a,f14.3,2f12.3,a,i3,a)",
                   {lab4, neff, dav, "(", sdav, ")", distort, qi, bvs, "(", sbvs, ")"});
    }
  }

  const float nat = static_cast<float>(a.Num_Atoms);
  const float ncell = a.N_Atoms_UCell;
  // Residuals of 0.1 and -0.1 on two atoms give 100 * sqrt(0.02 / 2) = 10.
  const float gii_old = nat > 0.0f ? 100.0f * std::sqrt(static_cast<float>(s_old) / nat) : 0.0f;
  const float gii_a = ncell != 0.0f ? 100.0f * static_cast<float>(s_a) / ncell : 0.0f;
  // dev is already a percentage, so this index takes no factor 100.
  const float gii_b = ncell != 0.0f ? static_cast<float>(s_b) / ncell : 0.0f;
  const float gii_c =
      ncell != 0.0f ? 100.0f * std::sqrt(std::fabs(static_cast<float>(s_c) / ncell)) : 0.0f;

  auto index_lines = [&](int u) {
    fio::write(u, "(a,f7.2,a)",
               {" =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =",
                gii_old, " /100"});
    fio::write(u, "(a,f7.2,a)",
               {" =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =",
                gii_a, " /100"});
    fio::write(u, "(a,f7.2,a)",
               {" =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =",
                gii_b, " %"});
    fio::write(u, "(a,f7.2,a)",
               {" =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=",
                gii_c, " /100"});
  };
  if (lun) {
    fio::write(*lun, "(/,6(a,/))",
               {" => Lines concerning predicted average distances and single",
                "    bond-valence values, as well as the deviations from the",
                "    Equal Valence Rule,  apply only to those central atoms",
                "    having N coordination-atoms of the same chemical species. ",
                "    (The term 'single bond-valence' refers to the valence value",
                "    of a single bond for a regular polyhedron, so S=Valence/N)"});
    fio::write(*lun, "(/,4(a,/))",
               {" => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit (Num_Atoms).",
                "    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ",
                "    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ",
                "    conventional unit cell. In all cases the result of the different expressions is multiplied by 100.0"});
    index_lines(*lun);
  }
  if (sum) {
    index_lines(ls);
    plat::io::flush(ls);
    plat::io::close(ls);
  }
}

namespace {

// Bond-valence sum and effective coordination of atom i; same-sign
// neighbours hand (k, d, R) to same_sign.
template <class F>
void atom_sums(const BVS_Configuration_Type& a, int i, float t, float& bvs, float& neff, F same_sign) {
  // Both stay 0 for an atom without a valid species, so the callers then see its full charge as
  // the residual.
  bvs = neff = 0.0f;
  const int ci = species_of(a, i);
  if (ci == 0) return;
  const int gi = sign_of(a.Atom(i).Charge);
  const int nc = neighbours_of(i);
  for (int j = 1; j <= nc; ++j) {
    const int k = neighbour_atom(a, j, i);
    if (k == 0) continue;
    const int ck = species_of(a, k);
    if (ck == 0) continue;
    const float d = Coordination_Arrays.Dist(j, i);
    const float R = a.Radius(ci) + a.Radius(ck);
    // Handed over at any distance: how far the repulsion reaches depends on the neighbours held in
    // the coordination arrays.
    if (sign_of(a.Atom(k).Charge) == gi) {
      same_sign(k, d, R);
    } else if (d <= R * (1.0f + t) && has_bv_parameters(ci, ck)) {
      const float ok = a.Atom(k).Further(NORM_OCC);
      neff += ok;
      bvs += ok * std::exp((Table_d0(ci, ck) - d) / Table_B0(ci, ck));
    }
  }
}

}  // namespace

// Gives the index as a root mean square when root is set, else as a mean absolute residual. Unlike
// in Calc_BVS, an atom without neighbours stays in the sum with its whole charge as residual.
// EFF_COORDINATION is rewritten for the atoms that are not skipped.
void Global_Instability_Repulsion(BVS_Configuration_Type& a, float& gii, float* repulsion, bool root) {
  const float t = bond_tolerance(a.Tol);
  float rep = 0.0f, sa = 0.0f, sc = 0.0f;
  for (int i = 1; i <= a.Num_Atoms; ++i) {
    atoms::Atom_Type& at = a.Atom(i);
    // A marked atom is skipped as a centre but still counts as a neighbour of others.
    if (at.Further(EXCLUSION_MARK) > 0.01f) continue;
    float bvs = 0.0f, neff = 0.0f;
    // The term is 1 at d = 0.8 R and falls to 0.8^18 = 0.018 at d = R, so close contacts dominate
    // the sum.
    atom_sums(a, i, t, bvs, neff, [&](int, float d, float R) {
      if (d > 0.0f) rep += std::pow(0.8f * R / d, 18.0f);
    });
    at.Further(EFF_COORDINATION) = neff;
    const float r1 = bvs - std::fabs(at.Charge);
    const float w = static_cast<float>(at.Multiplicity) * at.Further(NORM_OCC);
    sa += w * std::fabs(r1);
    sc += w * r1 * r1;
  }
  if (repulsion) *repulsion = rep;
  const float ncell = a.N_Atoms_UCell;
  if (ncell == 0.0f)
    gii = 0.0f;
  else
    gii = root ? 100.0f * std::sqrt(std::fabs(sc / ncell)) : 100.0f * sa / ncell;
}

// Same valence sums as above with the absolute form of the index, but marked atoms are not
// skipped, and same-sign neighbours add a Coulomb and an overlap term to the energy.
void Global_Instability_Coulomb(BVS_Configuration_Type& a, float& gii, float& energy) {
  const float t = bond_tolerance(a.Tol);
  float en = 0.0f, sa = 0.0f;
  for (int i = 1; i <= a.Num_Atoms; ++i) {
    atoms::Atom_Type& at = a.Atom(i);
    float bvs = 0.0f, neff = 0.0f;
    // Charges 2 and 2 at d 4 with R 2 add 4 / 4 = 1 from the charges and 0.5^18, about 0.000004,
    // from the overlap.
    atom_sums(a, i, t, bvs, neff, [&](int k, float d, float R) {
      if (d > 0.0f) en += at.Charge * a.Atom(k).Charge / d + std::pow(R / d, 18.0f);
    });
    at.Further(EFF_COORDINATION) = neff;
    const float r1 = bvs - std::fabs(at.Charge);
    sa += static_cast<float>(at.Multiplicity) * at.Further(NORM_OCC) * std::fabs(r1);
  }
  energy = en;
  gii = a.N_Atoms_UCell != 0.0f ? 100.0f * sa / a.N_Atoms_UCell : 0.0f;
}

}  // namespace quarzel::bond_valence
