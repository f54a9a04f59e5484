/*
 * Fills the tables that give each pair of species its bond-valence parameters d0 and b0 and a
 * reference number. Set_BVS_Pair_Table sizes them for the species of a configuration, then takes
 * each cation's row from the internal tables, the soft one first when asked, and turns to the
 * user's lines through Set_User_BV_Pairs when neither has the cation. The species must be numbered
 * before, cations first and anions after them, since both functions use that order as table
 * indices. An error ends the filling and can leave the tables half done.
 */
#include "platform/fio.h"
#include "platform/ftext.h"
#include "quarzel/bondvalence/bv_tables.h"
#include "quarzel/bondvalence/bvs.h"
#include "quarzel/math/strings_numbers.h"
#include "quarzel/math/strings_text.h"

namespace quarzel::bond_valence {

plat::FArray<float, 2> Table_d0;
plat::FArray<float, 2> Table_B0;
plat::FArray<std::int32_t, 2> Table_Ref;

namespace {

// Writes both (i, j) and (j, i), so a pair can be looked up with the cation or the anion first.
void set_pair(int i, int j, float d0, float b0, std::int32_t ref) {
  Table_d0(i, j) = Table_d0(j, i) = d0;
  Table_B0(i, j) = Table_B0(j, i) = b0;
  Table_Ref(i, j) = Table_Ref(j, i) = ref;
}

}  // namespace

void Set_BVS_Pair_Table(const BVS_Configuration_Type& a, std::optional<int> n_bvsm,
                        const plat::FArray<std::string, 1>* bvs_m, bool soft) {
  if (a.N_Species == 0) {
    Set_BVS_Error(" The number of different species is zero, tables cannot be set");
    return;
  }
  const long ns = a.N_Species < 0 ? 0 : a.N_Species;
  Table_d0.clear();
  Table_B0.clear();
  Table_Ref.clear();
  // A d0 of 0.0 marks a pair without parameters, which makes no bond in the sums; b0 starts
  // non-zero because the sums divide by it.
  Table_d0.reshape({plat::Bounds{1, ns}, plat::Bounds{1, ns}}, 0.0f);
  Table_B0.reshape({plat::Bounds{1, ns}, plat::Bounds{1, ns}}, 0.37f);
  Table_Ref.reshape({plat::Bounds{1, ns}, plat::Bounds{1, ns}}, 0);

  bv_tables::Set_Bond_Valence_Table();
  if (soft) bv_tables::Set_Soft_Bond_Valence_Table();
  const bool user = n_bvsm.has_value() && bvs_m != nullptr;

  for (int i = 1; i <= a.N_Cations; ++i) {
    const std::string& L = a.Species(i);
    const bv_tables::Soft_BV_Param_Type* srow = nullptr;
    const bv_tables::BV_Param_Type* row = nullptr;
    if (soft) {
      for (int r = 1; r <= bv_tables::SOFT_BV_TABLE_ROWS && !srow; ++r)
        if (bv_tables::Soft_BV_Table(r).Label == L) srow = &bv_tables::Soft_BV_Table(r);
    }
    // Searched in a soft run too when the soft table has no row for this cation, so one
    // configuration can mix both sources.
    if (!srow) {
      for (int r = 1; r <= bv_tables::BV_TABLE_ROWS && !row; ++r)
        if (bv_tables::BV_Table(r).Label == L) row = &bv_tables::BV_Table(r);
    }
    if (!srow && !row) {
      if (!user) {
        Set_BVS_Error(" Cation not found on the internal list: " + plat::fixed(L, 4));
        return;
      }
      // Applies the whole user list, not just the lines of this cation; a pair the list does not
      // name keeps its entry.
      Set_User_BV_Pairs(a, *n_bvsm, *bvs_m);
      if (Error_Flag) return;
      continue;
    }
    for (int an = 1; an <= a.N_Anions; ++an) {
      const int j = a.N_Cations + an;
      const std::string& M = a.Species(j);
      int k = 0;
      for (int c = 1; c <= bv_tables::BV_ANIONS && k == 0; ++c)
        if (M == bv_tables::BV_Anion_List(c)) k = c;
      if (k == 0) {
        Set_BVS_Error(" Anion not found on the internal list: " + plat::fixed(M, 4));
        return;
      }
      if (srow)
        set_pair(i, j, srow->R0(k), srow->B(k), srow->Ref_Index(k));
      else
        set_pair(i, j, row->R0(k), row->B(k), row->Ref_Index(k));
    }
  }
  bv_tables::Free_BV_Table_3();
  if (soft) bv_tables::Free_BV_Table_4();
}

void Set_User_BV_Pairs(const BVS_Configuration_Type& a, int n_bvsm,
                       const plat::FArray<std::string, 1>& bvs_m) {
  plat::FArray<std::string, 1> words(5);
  const long last = std::min<long>(n_bvsm, bvs_m.allocated() ? bvs_m.ubound() : 0);
  for (long l = bvs_m.allocated() ? bvs_m.lbound() : 1; l <= last; ++l) {
    words.fill(plat::blank(10));
    int n = 0;
    strings::Split_Quoted_Words(bvs_m(l), words, n);
    if (n == 0) continue;
    if (n < 3) {
      Set_BVS_Error("Cation-Anion D0,b parameters must be provided");
      return;
    }
    int p = 0, q = 0;
    if (a.N_Species >= 1) {
      const std::string w1 = strings::Uppercase_Copy(plat::fixed(words(1), 4));
      const std::string w2 = strings::Uppercase_Copy(plat::fixed(words(2), 4));
      for (int k = 1; k <= a.N_Species; ++k) {
        if (a.Species(k) == w1) p = k;
        if (a.Species(k) == w2) q = k;
      }
    }
    if (p == 0 || q == 0) {
      Set_BVS_Error("The given Cation or Anion cannot be found in the atom list");
      return;
    }
    // Cations hold the lower indices, so after the swap p > N_Cations means that both words named
    // anions: with 2 cations, p 3 and q 4 is refused.
    if (p > q) std::swap(p, q);
    if (p > a.N_Cations) {
      Set_BVS_Error("One of the given cations is not found in the atom list");
      return;
    }
    float d0 = 0.0f, b0 = 0.37f;
    bool ok = plat::fio::read_list_text(plat::trimmed(words(3)), {&d0}) == 0;
    // The fourth word is optional: "FE+3 O-2 1.76" stores d0 1.76 with b0 0.37.
    if (ok && n >= 4) ok = plat::fio::read_list_text(plat::trimmed(words(4)), {&b0}) == 0;
    if (!ok) {
      Set_BVS_Error("Cation-Anion D0,b parameters must be provided");
      return;
    }
    // The tables keep the size of their last set-up, which may be smaller than the species list
    // now in use.
    if (p > Table_d0.ubound(1) || q > Table_d0.ubound(2)) {
      Set_BVS_Error("The given Cation or Anion cannot be found in the atom list");
      return;
    }
    set_pair(p, q, d0, b0, 0);
  }
}

}  // namespace quarzel::bond_valence
