/*
 * Holds global tables of atom and phase input, with their start values, resets and slot copies.
 * Reset_Atom_Tables restores the tables indexed by atom or phase, while Reset_Atom_Records empties
 * the two counted lists, so clearing everything here takes both calls.
 */
#include "engine/state/pcr_atom_tables.h"

#include "engine/state/pcr_tables.h"
#include "platform/ftext.h"

namespace engine::state {

namespace {

template <int N>
plat::FVec<std::string, N> blank_texts(std::size_t length) {
  plat::FVec<std::string, N> v;
  v.v.fill(plat::blank(length));
  return v;
}

// Only the diagonal is set; the zeros elsewhere must come from the array's construction.
plat::FArray<float, 3> identity_cells() {
  plat::FArray<float, 3> m(3, 3, MAX_PHASES);
  for (int p = 1; p <= MAX_PHASES; ++p)
    for (int i = 1; i <= 3; ++i) m(i, i, p) = 1.0f;
  return m;
}

}  // namespace

plat::FVec<std::string, MAX_ATOMS> Typ = blank_texts<MAX_ATOMS>(ATOM_TYPE_LENGTH);
plat::FVec<std::string, MAX_ATOMS> Atom_Info = blank_texts<MAX_ATOMS>(ATOM_INFO_LENGTH);
plat::FVec<int, MAX_ATOMS> Mag{}, Vek{}, In{}, Fin{}, N_t{}, Spc{}, Nki{};
plat::FArray<int, 2> Dep(MAX_FOURIER_BLOCKS, MAX_ATOMS), Dvek(MAX_FOURIER_BLOCKS, MAX_ATOMS);
plat::FArray<float, 2> Disp_FF(DISP_FF_VALUES, MAX_ATOMS), Disp_FF_Mult(DISP_FF_VALUES, MAX_ATOMS);

plat::FVec<Sash_Object, MAX_SASH_OBJECTS> Sash_Table{};
int Sash_Count = 0;
plat::FVec<Mag_FF_Model_Record, MAX_MAG_FF_MODELS> Mag_FF_Model{};
int Mag_FF_Count = 0;

// The first index starts at 0, so each phase has MAX_KVECTORS + 1 entries.
plat::FArray<int, 2> Kvec_Moment_Flag({plat::Bounds{0, MAX_KVECTORS}, plat::Bounds{1, MAX_PHASES}});
plat::FArray<int, 2> Kvec_Displacement_Flag({plat::Bounds{0, MAX_KVECTORS},
                                             plat::Bounds{1, MAX_PHASES}});
plat::FArray<float, 3> Multi_Cell_Matrix = identity_cells();
plat::FArray<float, 2> Multi_Cell_Origin(3, MAX_PHASES);

void Reset_Atom_Records() {
  Sash_Count = 0;
  for (auto& s : Sash_Table.v) s = Sash_Object{};
  Mag_FF_Count = 0;
  for (auto& m : Mag_FF_Model.v) {
    m.Text_Flag = 0;
    // Refilled with blanks rather than emptied, so the text keeps its fixed length.
    m.Frame_Text = plat::blank(MAG_FF_FRAME_LENGTH);
    m.Exponents = {};
  }
}

void Reset_Atom_Tables() {
  Typ.v.fill(plat::blank(ATOM_TYPE_LENGTH));
  Atom_Info.v.fill(plat::blank(ATOM_INFO_LENGTH));
  for (auto* t : {&Mag, &Vek, &In, &Fin, &N_t, &Spc, &Nki}) t->v.fill(0);
  Dep.fill(0);
  Dvek.fill(0);
  Disp_FF.fill(0.0f);
  Disp_FF_Mult.fill(0.0f);
  Kvec_Moment_Flag.fill(0);
  Kvec_Displacement_Flag.fill(0);
  Multi_Cell_Matrix = identity_cells();
  Multi_Cell_Origin.fill(0.0f);
}

// Overwrites one atom's slot and leaves the source intact. Closing a gap therefore needs ascending
// order: 4 to 3 before 5 to 4.
void Copy_Atom_Entries(int from, int to) {
  Atom_Label(to) = Atom_Label(from);
  Typ(to) = Typ(from);
  Atom_Info(to) = Atom_Info(from);
  for (auto* t : {&Mag, &Vek, &In, &Fin, &N_t, &Spc, &Nki}) (*t)(to) = (*t)(from);
  // The atom is the second index, so each call copies one atom's whole column.
  plat::copy_section(Dep, 2, from, Dep, to);
  plat::copy_section(Dvek, 2, from, Dvek, to);
  plat::copy_section(Disp_FF, 2, from, Disp_FF, to);
  plat::copy_section(Disp_FF_Mult, 2, from, Disp_FF_Mult, to);
}

void Copy_Phase_Atom_Tables(int from, int to) {
  plat::copy_section(Kvec_Moment_Flag, 2, from, Kvec_Moment_Flag, to);
  plat::copy_section(Kvec_Displacement_Flag, 2, from, Kvec_Displacement_Flag, to);
  // The phase is the third index here, so the full 3 x 3 matrix is copied.
  plat::copy_section(Multi_Cell_Matrix, 3, from, Multi_Cell_Matrix, to);
  plat::copy_section(Multi_Cell_Origin, 2, from, Multi_Cell_Origin, to);
}

}  // namespace engine::state
