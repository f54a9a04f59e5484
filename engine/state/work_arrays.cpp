#include "engine/state/work_arrays.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "engine/state/messages.h"
#include "engine/state/normal_matrix_storage.h"
#include "platform/fio.h"
#include "platform/ftext.h"

namespace engine::state {

std::int64_t Allocated_Bytes = 0;

plat::FArray<std::string, 1> NAMPAR;
plat::FArray<int, 1> ILI, NUMPAR, JPOUT, IANA;
plat::FArray<float, 1> SHF, VLIM1, VLIM2;
plat::FArray<bool, 1> VL_Ch;
thread_local plat::FArray<float, 1> DERIV;
plat::FArray<float, 1> VX, DVX;
plat::FArray<float, 1> VALX, SVALX;
plat::FArray<float, 2> RJAC;
plat::FArray<float, 1> TANN, TANN2, HSS;
plat::FArray<float, 2> DERSTO;
plat::FArray<float, 2> SOLUC;

plat::FArray<bool, 2> SPEC_REF;
plat::FArray<int, 2> IREFS;
plat::FArray<Extra_SX_Text, 2> extraSXinfo;
plat::FArray<Weighting_Type, 1> WGHT;
plat::FArray<int, 2> MLT, ICOD, IHKL;
plat::FArray<Code_Ph_Cell, 2> Code_ph;
plat::FArray<float, 2> FF, PHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI;
plat::FArray<float, 2> Aux_Arr;
plat::FArray<float, 2> BETI, SL_I, DL_I, ASFA, BSFA, FOBS, SIGM, CORR;
plat::FArray<float, 3> REFS;
plat::FArray<std::complex<float>, 2> Mhv;

plat::FArray<float, 2> TXV, Y;
plat::FArray<float, 2> VAR;
plat::FArray<float, 2> YC, BK;
plat::FArray<int, 2> KR, IWW;

namespace detail {
std::string Failing_Array;
}  // namespace detail

namespace {

using plat::Bounds;

void count_bytes(std::int64_t bytes) { Allocated_Bytes += bytes; }

// The storage of the work arrays released last, by the array, for the next
// job: an array created again with the same bounds takes it back instead of
// new storage (the PCR reading releases and creates every work array for
// each job).  Numbers are zeroed when released, so that the pages of a
// large array go back to the system in between; texts keep what they hold
// and are filled again when taken back, which costs the entries the last
// job was handed for writing.
template <typename T, int Rank>
struct Released_Array {
  const plat::FArray<T, Rank>* owner;
  plat::FArray<T, Rank> storage;
};
template <typename T, int Rank>
std::vector<Released_Array<T, Rank>>& released_arrays() {
  static std::vector<Released_Array<T, Rank>> kept;
  return kept;
}

template <typename T, int Rank>
plat::FArray<T, Rank>& released_of(const plat::FArray<T, Rank>& a) {
  auto& kept = released_arrays<T, Rank>();
  for (Released_Array<T, Rank>& r : kept)
    if (r.owner == &a) return r.storage;
  kept.push_back({&a, plat::FArray<T, Rank>()});
  return kept.back().storage;
}

// Releases a work array, its storage kept for the next job.
template <typename T, int Rank>
void release(plat::FArray<T, Rank>& a) {
  if (!a.allocated()) return;
  if constexpr (plat::zero_bytes_default<T>::value) a.zero_fill();
  released_of(a) = std::move(a);
  a.clear();
}

template <typename T, int Rank>
bool same_bounds(const plat::FArray<T, Rank>& a, const std::array<Bounds, Rank>& b) {
  for (int d = 0; d < Rank; ++d)
    if (a.lbound(d + 1) != b[static_cast<std::size_t>(d)].lo || a.ubound(d + 1) != b[static_cast<std::size_t>(d)].hi)
      return false;
  return true;
}

template <typename T, int Rank>
void create_counted(plat::FArray<T, Rank>& a, std::string_view name, std::array<Bounds, Rank> b,
                    std::int64_t counted_bytes, const T& init = T{}) {
  plat::FArray<T, Rank>& kept = released_of(a);
  const bool failing = !detail::Failing_Array.empty() && plat::text_eq(detail::Failing_Array, name);
  if (kept.allocated() && same_bounds<T, Rank>(kept, b) && !failing) {
    if (a.allocated()) a.clear();
    a = std::move(kept);
    kept.clear();
    // Numbers came back zero; anything else gets its start value.
    if (!plat::FStorage<T>::is_zero(init) || !plat::zero_bytes_default<T>::value) a.fill(init);
    count_bytes(counted_bytes);
    return;
  }
  kept.clear();
  if (!detail::Create_Array<T, Rank>(a, name, b, init)) Allocation_Failure(name, Allocated_Bytes);
  count_bytes(counted_bytes);
}

// Several arrays of one kind, shape and count, in the order given.
template <typename T, int Rank>
struct Named_Array {
  plat::FArray<T, Rank>* array;
  const char* name;
};

template <typename T, int Rank>
void create_all(std::initializer_list<Named_Array<T, Rank>> arrays, std::array<Bounds, Rank> b,
                std::int64_t counted_bytes) {
  for (const Named_Array<T, Rank>& a : arrays)
    create_counted<T, Rank>(*a.array, a.name, b, counted_bytes);
}

}  // namespace

void Allocate_Work_Arrays() {
  // A negative limit counts as 0: the arrays are then created empty.
  const std::int64_t P = std::max(MaxPARAM, 0);
  const std::int64_t O = std::max(MaxOVERL, 0);
  const std::int64_t R = std::max(MaxREFLX, 0);
  const std::int64_t M = std::max(MaxPOINT, 0);
  const std::int64_t NP = std::max(N_Patterns, 0);
  const std::int64_t NV = std::max<std::int64_t>(2, NP);
  auto b = [](std::int64_t hi) { return Bounds{1, static_cast<long>(hi)}; };

  // The ring of per-reflection rows has one slot more than the reflections
  // that may reach one point, so that those never share a slot.
  const std::array<Bounds, 1> by_param{b(P)}, by_ring{b(O + 1)};
  const std::array<Bounds, 2> by_refl{b(R), b(NP)}, by_point{b(M), b(NP)};

  create_counted<std::string, 1>(NAMPAR, "NAMPAR", by_param, 20 * P, plat::blank(NAMPAR_LENGTH));
  create_all<int, 1>({{&ILI, "ILI"}, {&NUMPAR, "NUMPAR"}, {&JPOUT, "JPOUT"}, {&IANA, "IANA"}},
                     by_param, 4 * P);
  create_all<float, 1>({{&SHF, "SHF"}, {&VLIM1, "VLIM1"}, {&VLIM2, "VLIM2"}}, by_param, 4 * P);
  create_counted<bool, 1>(VL_Ch, "VL_Ch", by_param, P);
  create_all<float, 1>({{&DERIV, "DERIV"}, {&VX, "VX"}, {&DVX, "DVX"}}, by_param, 4 * P);
  create_all<float, 1>({{&VALX, "VALX"}, {&SVALX, "SVALX"}}, {Bounds{0, static_cast<long>(P)}},
                       4 * P);
  create_counted<float, 2>(RJAC, "RJAC", {b(P), b(P)}, 4 * P * P);
  create_all<float, 1>({{&TANN, "TANN"}, {&TANN2, "TANN2"}, {&HSS, "HSS"}}, by_ring, 4 * (O + 1));
  create_counted<float, 2>(DERSTO, "DERSTO", {b(O + 1), b(P)}, 4 * (O + 1) * P);
  create_counted<float, 2>(SOLUC, "SOLUC", {b(P), b(SOLUTIONS_KEPT)}, 4 * SOLUTIONS_KEPT * P);

  create_counted<bool, 2>(SPEC_REF, "SPEC_REF", by_refl, R * NP);
  create_counted<int, 2>(IREFS, "IREFS", by_refl, 4 * R * NP);
  create_counted<Extra_SX_Text, 2>(extraSXinfo, "extraSXinfo", by_refl, EXTRA_SX_INFO_LENGTH * R * NP,
                                   Extra_SX_Text::blank());
  create_counted<Weighting_Type, 1>(WGHT, "WGHT", {b(NP)}, 25 * NP, Weighting_Type{});
  create_all<int, 2>({{&MLT, "MLT"}, {&ICOD, "ICOD"}, {&IHKL, "IHKL"}}, by_refl, 4 * R * NP);
  create_counted<Code_Ph_Cell, 2>(Code_ph, "Code_ph", {b(R), b(CODE_PH_COLUMNS)},
                                 CODE_PH_COLUMNS * R);
  create_all<float, 2>({{&FF, "FF"}, {&PHASEN, "FHASEN"}, {&HALFL, "HALFL"}, {&HALFG, "HALFG"},
                        {&GAM, "GAM"}, {&GGI, "GGI"}, {&CCI, "CCI"}, {&ALFI, "ALFI"}},
                       by_refl, 4 * R * NP);
  create_counted<float, 2>(Aux_Arr, "Aux_Arr", {b(4), b(R)}, 16 * R, 0.0f);
  create_all<float, 2>({{&BETI, "BETI"}, {&SL_I, "SL_I"}, {&DL_I, "DL_I"}, {&ASFA, "ASFA"},
                        {&BSFA, "BSFA"}, {&FOBS, "FOBS"}, {&SIGM, "SIGM"}, {&CORR, "CORR"}},
                       by_refl, 4 * R * NP);
  create_counted<float, 3>(REFS, "REFS", {b(R), b(6), b(NP)}, 24 * R * NP);
  create_counted<std::complex<float>, 2>(Mhv, "Mhv", {b(3), b(R)}, 12 * R);

  // TXV has one spare row for the abscissa one step beyond the last point;
  // the count keeps the figure of M rows.
  create_counted<float, 2>(TXV, "TXV", {b(M + 1), b(NP)}, 4 * M * NP);
  create_counted<float, 2>(Y, "Y", by_point, 4 * M * NP);
  create_counted<float, 2>(VAR, "VAR", {b(M), b(NV)}, 4 * M * NV);
  create_all<float, 2>({{&YC, "YC"}, {&BK, "BK"}}, by_point, 4 * M * NP);
  create_all<int, 2>({{&KR, "KR"}, {&IWW, "IWW"}}, by_point, 4 * M * NP);
}

void Allocate_Annealing_Arrays() {
  const std::int64_t M = std::max(MaxPOINT, 0);
  const std::int64_t NP = std::max(N_Patterns, 0);
  if (Y.allocated()) {
    Y.clear();
    count_bytes(-4 * M * NP);
  }
  // Two columns at least, and one for every pattern of the job.
  const std::int64_t columns = std::max<std::int64_t>(2, NP);
  if (!detail::Create_Array<float, 2>(
          Y, "Y_SimAnneal",
          {Bounds{1, static_cast<long>(M)}, Bounds{1, static_cast<long>(columns)}}))
    Allocation_Failure("Y_SimAnneal", Allocated_Bytes);
}

void Deallocate_Work_Arrays() {
  // Releasing storage cannot fail here, so no release is ever reported.
  release(NAMPAR); release(ILI); release(NUMPAR); release(JPOUT); release(IANA); release(SHF);
  release(VLIM1); release(VLIM2); release(VL_Ch); release(DERIV); release(VX); release(DVX);
  release(VALX); release(SVALX); release(RJAC); release(TANN); release(TANN2); release(HSS);
  release(DERSTO); release(SOLUC); release(SPEC_REF); release(IREFS); release(extraSXinfo);
  release(MLT); release(ICOD); release(IHKL); release(Code_ph); release(FF); release(PHASEN);
  release(HALFL); release(HALFG); release(GAM); release(GGI); release(CCI); release(ALFI);
  release(Aux_Arr); release(BETI); release(SL_I); release(DL_I); release(ASFA); release(BSFA);
  release(FOBS); release(SIGM); release(CORR); release(REFS); release(Mhv); release(TXV); release(Y);
  release(VAR); release(YC); release(BK); release(KR); release(IWW); release(WGHT);
}

void Allocation_Failure(std::string_view name, std::int64_t allocated_bytes) {
  Write_Line(" => Error allocating " + std::string(plat::trimmed(name)));
  Write_Line(plat::fio::format("(A,I10,A)",
                               {"    Already allocated memory: ", allocated_bytes, " bytes"}));
  Write_Line("    Deallocation of memory and stop proceeds");
  Deallocate_Work_Arrays();
  adapter::End_Program(STOP_EXIT_STATUS);
}

}  // namespace engine::state
