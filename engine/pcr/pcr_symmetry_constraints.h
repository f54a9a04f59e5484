// Refinement code words of an atom made to obey its site symmetry: the
// position code words, the anisotropic displacement parameters with their
// code words, and the conversion of an isotropic B into betas.
//
// Code words are in the PCR form: sign x (10 x parameter number +
// multiplier).  counter is the highest parameter number handed out so far
// (Maximum_Lcode); a code word that asks for refinement without a number
// gets counter + 1.  A stabilizer (count, operator numbers, lattice
// translations as Site_Stabilizer gives them) is used when all three are
// given; otherwise it is computed from the position reduced into the cell.
// With unit the steps are traced on that channel.
#pragma once

#include <optional>

#include "platform/farray.h"
#include "quarzel/symmetry/symmetry_group.h"

namespace engine::pcr {

// The three position code words of an atom at x: coordinates fixed by the
// site become 0, coordinates tied to x or y take its number with the
// multiplier of the tie (1, -1, 2 or 1/2 times).
void Get_atompos_ctr(const plat::FVec<float, 3>& x, const quarzel::symmetry::Space_Group_Type& group,
                     int& counter, plat::FVec<float, 3>& codes, std::optional<int> count = std::nullopt,
                     const plat::FArray<int, 1>* ops = nullptr,
                     const plat::FArray<float, 2>* trans = nullptr, std::optional<int> unit = std::nullopt);

// The same for a job whose parameters are numbered by hand: no number is
// handed out, and a code word without a number counts as not refined.  A
// coordinate the site fixes loses its code word; a coordinate the site ties
// to x (or y) takes its number with the multiplier of the tie, and when x
// (or y) is not refined but a coordinate tied to it is, x takes that number
// with the multiplier divided by the tie, so that the atom moves along its
// site.  Code words the site leaves as they are stay as written.
void Numbered_Position_Codes(const plat::FVec<float, 3>& x, const quarzel::symmetry::Space_Group_Type& group,
                             plat::FVec<float, 3>& codes, std::optional<int> count = std::nullopt,
                             const plat::FArray<int, 1>* ops = nullptr,
                             const plat::FArray<float, 2>* trans = nullptr);

// The betas (11, 22, 33, 12, 13, 23) of an atom at x and their code words:
// tied betas take the value and the number of their master with the
// multiplier of the tie, betas the site makes zero are 0 and fixed.  A tied
// beta refines exactly when its master does.
void get_atombet_ctr(const plat::FVec<float, 3>& x, plat::FVec<float, 6>& beta,
                     const quarzel::symmetry::Space_Group_Type& group, int& counter,
                     plat::FVec<float, 6>& codes, std::optional<int> count = std::nullopt,
                     const plat::FArray<int, 1>* ops = nullptr,
                     const plat::FArray<float, 2>* trans = nullptr, std::optional<int> unit = std::nullopt);

// The betas of an isotropic B in the cell of phase iph, (b/4) O O^T with O
// the Cartesian-to-crystal matrix, and their code words: (cb, 1, 1, 1, 1, 1)
// when cb is not 0 (the site constraints then decide which betas refine),
// all 0 otherwise.
void Biso_To_Betas(int iph, float b, float cb, plat::FVec<float, 6>& beta, plat::FVec<float, 6>& codes);

}  // namespace engine::pcr
