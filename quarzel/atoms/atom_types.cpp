/*
 * Creates, copies, resets and releases the counted lists of atom records, and keeps the error flag
 * and text of the module. A list is a count with a 1-based array, and the functions that change
 * one set the other too, so that a loop from 1 to N_Atoms stays inside the array. A failed
 * allocation of a plain atom list ends as an empty list.
 */
#include "quarzel/atoms/atom_types.h"

#include <new>
#include <stdexcept>

#include "platform/ftext.h"
#include "quarzel/symmetry/cell_adp.h"

namespace quarzel::atoms {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Atom_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Atom_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

void Init_Atom_Record(Atom_Type& atom) { atom = Atom_Type{}; }

void Init_Magnetic_Atom_Record(Magnetic_Atom_Type& atom) {
  // A default record would also zero these two arrays, so they are set aside first and put back
  // afterwards.
  const auto code = atom.Further_Code;
  const auto param = atom.Further_Param;
  atom = Magnetic_Atom_Type{};
  atom.Further_Code = code;
  atom.Further_Param = param;
}

namespace {

// Reshapes a 1-based array to n records with their defaults; false when the
// storage cannot be had (the array is then unallocated).
template <typename T>
bool allocate_records(plat::FArray<T, 1>& a, long n) {
  try {
    a.reshape({plat::Bounds{1, n < 0 ? 0 : n}});
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  a.clear();
  return false;
}

}  // namespace

void Allocate_Atom_List(int n, Atom_List_Type& list, int* status) {
  // A negative n is kept as the count while the array gets no records; loops from 1 to N_Atoms
  // then do nothing.
  list.N_Atoms = n;
  if (status) *status = 0;
  list.Atoms.clear();
  if (!allocate_records(list.Atoms, n)) {
    list.N_Atoms = 0;
    if (status) *status = -1;
  }
}

void Free_Atom_List(Atom_List_Type& list) {
  list.Atoms.clear();
  list.N_Atoms = 0;
}

void Copy_Atom_List(const Atom_List_Type& source, Atom_List_Type& destination) {
  // The destination is emptied before the source is read, so the two must be different lists.
  destination.Atoms.clear();
  destination.N_Atoms = source.N_Atoms;
  if (!allocate_records(destination.Atoms, source.N_Atoms)) {
    destination.N_Atoms = 0;
    return;
  }
  for (int i = 1; i <= source.N_Atoms; ++i) destination.Atoms(i) = source.Atoms(i);
}

void Set_Atom_List_Ueq(const cell::Cell_Type& cell, Atom_List_Type& list) {
  for (int i = 1; i <= list.N_Atoms; ++i) {
    Atom_Type& a = list.Atoms(i);
    a.Ueq = cell::U_Equiv_From_Uij(cell, a.U);
  }
}

void Make_Magnetic_Atom_List(int n, Magnetic_Atom_List_Type& list,
                             std::optional<float> field_strength,
                             std::optional<FVec<float, 3>> field_direction) {
  list.N_Atoms = n;
  list.Field_Applied = false;
  list.Field_Strength = 0.0f;
  list.Field_Direction = FVec<float, 3>{{0.0f, 0.0f, 1.0f}};
  list.Atoms.clear();
  // A failed allocation is not caught here: it ends the run.
  list.Atoms.reshape({plat::Bounds{1, n < 0 ? 0 : n}});
  // The presence of the argument decides, not its value: a strength of 0.0 also sets
  // Field_Applied, and a direction given alone is stored without setting it.
  if (field_strength) {
    list.Field_Applied = true;
    list.Field_Strength = *field_strength;
  }
  if (field_direction) list.Field_Direction = *field_direction;
}

void Free_Magnetic_Atom_List(Magnetic_Atom_List_Type& list) {
  list.Atoms.clear();
  list.N_Atoms = 0;
}

}  // namespace quarzel::atoms
