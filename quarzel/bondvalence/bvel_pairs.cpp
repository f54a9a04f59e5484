/*
 * Builds the Morse parameter tables that the bond-valence energy uses for each cation-anion pair.
 * Set_BVEL_Pair_Table zeroes the tables, then fills them from the ion parameter table or, with
 * soft, derives the values through soft_morse. Cations that the chosen source lacks are passed to
 * Set_User_BVEL_Pairs when user lines were given. All paths store through set_pair, which writes
 * the shared global tables, so these must be sized before any pair is set.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_ion_tables.h"
#include "quarzel/bondvalence/bv_maps.h"
#include "quarzel/bondvalence/bv_tables.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::bond_valence {

plat::FArray<float, 2> BVEL_Nc;
plat::FArray<float, 2> BVEL_R0;
plat::FArray<float, 2> BVEL_R_Cutoff;
plat::FArray<float, 2> BVEL_D0;
plat::FArray<float, 2> BVEL_R_Min;
plat::FArray<float, 2> BVEL_Alpha;

namespace {

namespace bt = bv_tables;

// The field order matters: set_pair is called with brace lists that fill these members by
// position.
struct Pair_Values {
  float nc = 0.0f, r0 = 0.0f, r_cutoff = 0.0f, d0 = 0.0f, r_min = 0.0f, alpha = 0.0f;
  std::int32_t ref = 0;
};

// Writes both index orders, so a reader may put either ion first.
void set_pair(int i, int j, const Pair_Values& v) {
  BVEL_Nc(i, j) = BVEL_Nc(j, i) = v.nc;
  BVEL_R0(i, j) = BVEL_R0(j, i) = v.r0;
  BVEL_R_Cutoff(i, j) = BVEL_R_Cutoff(j, i) = v.r_cutoff;
  BVEL_D0(i, j) = BVEL_D0(j, i) = v.d0;
  BVEL_R_Min(i, j) = BVEL_R_Min(j, i) = v.r_min;
  BVEL_Alpha(i, j) = BVEL_Alpha(j, i) = v.alpha;
  Table_Ref(i, j) = Table_Ref(j, i) = v.ref;
}

template <typename T>
void zero_table(plat::FArray<T, 2>& t, long n) {
  t.clear();
  t.reshape({plat::Bounds{1, n}, plat::Bounds{1, n}}, T{});
}

// Largest species index that every pair table can hold (0 when one of
// them is not allocated).
long table_room() {
  long room = std::min(Table_Ref.ubound(1), Table_Ref.ubound(2));
  for (const plat::FArray<float, 2>* t : {&BVEL_Nc, &BVEL_R0, &BVEL_R_Cutoff, &BVEL_D0,
                                          &BVEL_R_Min, &BVEL_Alpha})
    room = std::min({room, t->ubound(1), t->ubound(2)});
  return room;
}

// Returns the first row whose symbol equals the label padded to 4 characters, or null when there
// is none.
const bt::Ion_Data_Type* ion_data_row(const std::string& label) {
  const std::string key = plat::fixed(label, 4);
  for (int r = 1; r <= bt::ION_DATA_ROWS; ++r)
    if (bt::Ion_Data_Table(r).Symb == key) return &bt::Ion_Data_Table(r);
  return nullptr;
}

// Columns count from 1, which leaves 0 free to mean that the anion is not in the list.
int anion_column(const std::string& label) {
  const std::string key = plat::fixed(label, 4);
  for (int c = 1; c <= bt::BV_ANIONS; ++c)
    if (key == bt::BV_Anion_List(c)) return c;
  return 0;
}

// Morse parameters of a cation-anion pair from its soft bond-valence
// parameters (r0, b, nc) and the ion data of both ions.  The valences enter
// as magnitudes: the anion's own row carries its negative oxidation state.
void soft_morse(float r0, float b, float nc, const bt::Ion_Data_Type& cat,
                const bt::Ion_Data_Type& an, Pair_Values& v) {
  const int vc = std::abs(cat.Oxid);
  const int va = std::abs(an.Oxid);
  const float vv = static_cast<float>(vc * va);
  const float nn = static_cast<float>(cat.N_Quantum * an.N_Quantum);
  v.alpha = 1.0f / b;
  // With r0 = 1.5, b = 0.4, nc = 4, vc = 1 and a softness difference of 0.1, this is 0.94135 * 1.5
  // + 0.4 * ln 4, about 1.967, and alpha is 2.5. The depth below divides by r_min, so r_min must
  // be set first.
  v.r_min = (0.9185f + 0.2285f * std::fabs(cat.Softness - an.Softness)) * r0 -
            b * std::log(static_cast<float>(vc) / nc);
  // The block of the cation picks the formula. Continuing the example with vv = 2 and nn = 4, the
  // first branch gives a depth of about 0.586 and the second about 0.828.
  if (cat.Block <= 1)
    v.d0 = 14.4f * b * b * vv / (2.0f * v.r_min * std::sqrt(nn));
  else
    v.d0 = 14.4f * b * b * std::sqrt(vv) / (v.r_min * std::sqrt(nn));
}

}  // namespace

void Set_BVEL_Pair_Table(const BVS_Configuration_Type& a, std::optional<int> n_bvsm,
                         const plat::FArray<std::string, 1>* bvs_m, bool soft) {
  // This return comes before the tables are zeroed, so their former contents stay.
  if (a.N_Species == 0) {
    Set_BVS_Error(" The number of different species is zero, tables cannot be set");
    return;
  }
  const long ns = a.N_Species < 0 ? 0 : a.N_Species;
  zero_table(BVEL_Nc, ns);
  zero_table(BVEL_R0, ns);
  zero_table(BVEL_R_Cutoff, ns);
  zero_table(BVEL_D0, ns);
  zero_table(BVEL_R_Min, ns);
  zero_table(BVEL_Alpha, ns);
  // Table_Ref is shared with the d0/B0 tables. Zeroing it here discards the references of an
  // earlier Set_BVS_Pair_Table, while Table_d0 and Table_B0 stay as they were.
  zero_table(Table_Ref, ns);
  const bool user = n_bvsm.has_value() && bvs_m != nullptr;

  // A cation that the built-in source lacks: the user lines, else an error.
  // False when the set-up must stop.
  auto missing_cation = [&](const std::string& label) {
    if (!user) {
      Set_BVS_Error(" Cation not found on the internal list: " + plat::fixed(label, 4));
      return false;
    }
    // Applies all the user lines, not just those of the missing cation. Error_Flag is not cleared
    // here, so a flag still set from an earlier failure also stops the set-up.
    Set_User_BVEL_Pairs(a, *n_bvsm, *bvs_m);
    return !Error_Flag;
  };

  if (!soft) {
    bt::Set_Ion_Parameter_Table();
    for (int i = 1; i <= a.N_Cations; ++i) {
      const std::string key = plat::fixed(a.Species(i), 5);
      const bt::Ion_Parameter_Type* row = nullptr;
      for (int r = 1; r <= bt::ION_PARAMETER_ROWS && !row; ++r)
        if (bt::Ion_Parameter_Table(r).Symb == key) row = &bt::Ion_Parameter_Table(r);
      if (!row) {
        if (!missing_cation(a.Species(i))) return;
        continue;
      }
      for (int an = 1; an <= a.N_Anions; ++an) {
        const int j = a.N_Cations + an;
        // The built-in ion parameters serve oxide only, so any other anion ends the set-up with an
        // error, even when user lines were given.
        if (a.Species(j) != "O-2 ") {
          Set_BVS_Error(" Anion not found on the internal list: " + plat::fixed(a.Species(j), 4));
          return;
        }
        set_pair(i, j, {row->Nc, row->R0, row->R_Cutoff, row->D0, row->R_Min, row->Alpha, row->Ref});
      }
    }
    bt::Free_BV_Table_2();
    return;
  }

  bt::Fill_BV_Table_1();
  bt::Set_Soft_Bond_Valence_Table();
  if (a.N_Cations < 1) {
    bt::Free_BV_Table_4();
    bt::Free_BV_Table_1();
    return;
  }
  for (int i = 1; i <= a.N_Cations; ++i) {
    const std::string& L = a.Species(i);
    const bt::Soft_BV_Param_Type* srow = nullptr;
    for (int r = 1; r <= bt::SOFT_BV_TABLE_ROWS && !srow; ++r)
      if (bt::Soft_BV_Table(r).Label == L) srow = &bt::Soft_BV_Table(r);
    const bt::Ion_Data_Type* cat = ion_data_row(L);
    // The derivation needs both the soft bond-valence row and the ion data of the cation; lacking
    // either counts as a missing cation.
    if (!srow || !cat) {
      if (!missing_cation(L)) return;
      continue;
    }
    for (int an = 1; an <= a.N_Anions; ++an) {
      const int j = a.N_Cations + an;
      const std::string& M = a.Species(j);
      const int k = anion_column(M);
      const bt::Ion_Data_Type* ani = k > 0 ? ion_data_row(M) : nullptr;
      if (!ani) {
        Set_BVS_Error(" Anion not found on the internal list: " + plat::fixed(M, 4));
        return;
      }
      const float r0 = srow->R0(k), b = srow->B(k);
      // Empty cells of the soft table hold 0 for both values. Stopping here also keeps soft_morse
      // from dividing by a zero b.
      if (r0 + b < 1.0e-5f) {
        Set_BVS_Error(" Bond-Valence parameters not found for pair: " +
                      std::string(plat::trimmed(L)) + "-" + plat::fixed(M, 4));
        return;
      }
      Pair_Values v;
      // A filled cell may have no tabulated coordination and then holds 0. The substitute 6 keeps
      // the logarithm of vc / nc in soft_morse finite.
      v.nc = srow->Av_Coord(k) < 0.1f ? 6.0f : srow->Av_Coord(k);
      v.r0 = r0;
      v.r_cutoff = srow->R_Cutoff(k);
      v.ref = srow->Ref_Index(k);
      soft_morse(r0, b, v.nc, *cat, *ani, v);
      set_pair(i, j, v);
    }
  }
  bt::Free_BV_Table_4();
  bt::Free_BV_Table_1();
}

void Set_User_BVEL_Pairs(const BVS_Configuration_Type& a, int n_bvsm,
                         const plat::FArray<std::string, 1>& bvs_m) {
  const std::string too_few = "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided";
  const std::string not_found = "The given Cation or Anion cannot be found in the atom list";
  plat::FArray<std::string, 1> words(9);
  // An unallocated array gives last = 0 with a start of 1, so the loop does not run. Otherwise
  // n_bvsm is capped at the array's upper bound.
  const long last = std::min<long>(n_bvsm, bvs_m.allocated() ? bvs_m.ubound() : 0);
  for (long l = bvs_m.allocated() ? bvs_m.lbound() : 1; l <= last; ++l) {
    words.fill(plat::blank(12));
    int n = 0;
    strings::Split_Quoted_Words(bvs_m(l), words, n);
    // Blank lines are skipped. Any other line needs two labels and six numbers; an error in one
    // line ends the call, but pairs from earlier lines remain set.
    if (n == 0) continue;
    if (n < 8) {
      Set_BVS_Error(too_few);
      return;
    }
    if (a.N_Species < 1) {
      Set_BVS_Error(not_found);
      return;
    }
    // Species labels are compared exactly at 4 characters, so "o-2" must become "O-2 " to match.
    const std::string w1 = strings::Uppercase_Copy(plat::fixed(words(1), 4));
    const std::string w2 = strings::Uppercase_Copy(plat::fixed(words(2), 4));
    int p = 0, q = 0;
    for (int k = 1; k <= a.N_Species; ++k) {
      if (a.Species(k) == w1) p = k;
      if (a.Species(k) == w2) q = k;
    }
    if (p == 0 || q == 0) {
      Set_BVS_Error(not_found);
      return;
    }
    // Cations have the lower species numbers, so ordering the indices puts the cation first. With
    // LI+1 as species 1 and O-2 as species 2, the line "O-2 LI+1 ..." gives p = 2, q = 1 and is
    // swapped. A p still above N_Cations means that both labels are anions.
    if (p > q) std::swap(p, q);
    if (p > a.N_Cations) {
      Set_BVS_Error("One of the given cations is not found in the atom list");
      return;
    }
    float x[6] = {};
    for (int w = 0; w < 6; ++w) {
      if (plat::fio::read_list_text(plat::trimmed(words(w + 3)), {&x[w]}) != 0) {
        Set_BVS_Error(too_few);
        return;
      }
    }
    // q is the larger index, so testing it covers both. The tables may be unallocated or sized for
    // another configuration when this routine is called on its own.
    if (q > table_room()) {
      Set_BVS_Error(not_found);
      return;
    }
    // Reference 0 selects the "Unknown" text, as user lines carry no reference.
    set_pair(p, q, {x[0], x[1], x[2], x[3], x[4], x[5], 0});
  }
}

}  // namespace quarzel::bond_valence
