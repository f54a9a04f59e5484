#include "engine/state/phase_symmetry.h"

namespace engine::state {

using plat::Bounds;
using plat::FArray;

Phase_Table<int> Nsym{}, Cen{}, MagMat{}, DepMat{}, N_Bas{};
Phase_Table<int> Phase_Laue_Class{};
Phase_Table<bool> Explicit_Operator_List{};
Phase_Table<int> Operators_Given{};
FArray<int, 2> Ci_Indicator(MAX_BASIS_FUNCTIONS, MAX_PHASES);
FArray<int, 2> Sym_Rot_Index(MAX_PHASES, MAX_SYM_OPS);
FArray<float, 3> Sym_Translation(MAX_PHASES, MAX_SYM_OPS, 3);
FArray<int, 3> Mag_Rot_Index(MAX_PHASES, MAX_OP_MATRICES, MAX_SYM_OPS);
FArray<int, 3> Disp_Rot_Index(MAX_PHASES, MAX_OP_MATRICES, MAX_SYM_OPS);
FArray<float, 3> Mag_Rot_Phase(MAX_PHASES, MAX_OP_MATRICES, MAX_SYM_OPS);
FArray<float, 3> Disp_Rot_Phase(MAX_PHASES, MAX_OP_MATRICES, MAX_SYM_OPS);
FArray<int, 2> Time_Reversal(MAX_PHASES, MAX_SYM_OPS + 1);
FArray<float, 4> Basis_Real(3, MAX_BASIS_FUNCTIONS, MAX_IRREPS, MAX_SYM_OPS);
FArray<float, 4> Basis_Imag(3, MAX_BASIS_FUNCTIONS, MAX_IRREPS, MAX_SYM_OPS);
Phase_Table<std::vector<std::string>> Magnetic_Group_Lines{};
Phase_Table<int> N_Magnetic_Group_Lines{};
Phase_Table<quarzel::magnetic::Magnetic_Space_Group_Type> Phase_Magnetic_Group{};

Phase_Table<int> N_vector_modes{}, N_magnetic_modes{}, N_scalar_modes{}, N_amplitudes{},
    N_magnetic_amplitudes{}, N_occupational_amplitudes{};
FArray<Vector_Mode_Type, 2> Vector_Modes, Magnetic_Modes;
FArray<Scalar_Mode_Type, 2> Scalar_Modes;
FArray<int, 2> Amplitude_Flags(MAX_DISPLACEMENT_AMPLITUDES, MAX_PHASES);
Phase_Table<bool> Max_Amplitude_Given{}, Max_Magnetic_Amplitude_Given{};
Phase_Table<float> Max_Magnetic_Amplitude{};
Phase_Table<bool> Magnetic_Amplitudes_Refined{}, Occupational_Amplitudes_Refined{};
bool Modes_Present = false;

namespace {

template <typename T, int N>
void fill_all(plat::FVec<T, N>& t, const T& x) {
  t.v.fill(x);
}

}  // namespace

int Block_Operator_Count(int iph) { return Operators_Given(iph) > 0 ? Operators_Given(iph) : Nsym(iph); }

void Reset_Phase_Symmetry() {
  for (auto* t :
       {&Nsym, &Cen, &MagMat, &DepMat, &N_Bas, &Phase_Laue_Class, &N_Magnetic_Group_Lines,
        &Operators_Given})
    fill_all(*t, 0);
  fill_all(Explicit_Operator_List, false);
  for (auto* t : {&Ci_Indicator, &Sym_Rot_Index, &Time_Reversal}) t->fill(0);
  Sym_Translation.fill(0.0f);
  for (auto* t : {&Mag_Rot_Index, &Disp_Rot_Index}) t->fill(0);
  for (auto* t : {&Mag_Rot_Phase, &Disp_Rot_Phase}) t->fill(0.0f);
  for (auto* t : {&Basis_Real, &Basis_Imag}) t->fill(0.0f);
  for (auto& lines : Magnetic_Group_Lines.v) lines.clear();
  // Copied from one empty group: the texts of each keep their storage.
  static const quarzel::magnetic::Magnetic_Space_Group_Type empty_group{};
  for (auto& g : Phase_Magnetic_Group.v) g = empty_group;

  // The mode counts and flags start from zero in every job, and the mode
  // tables are sized anew by the first phase of the next job.
  for (auto* t : {&N_vector_modes, &N_magnetic_modes, &N_scalar_modes, &N_amplitudes,
                  &N_magnetic_amplitudes, &N_occupational_amplitudes})
    fill_all(*t, 0);
  Vector_Modes.clear();
  Magnetic_Modes.clear();
  Scalar_Modes.clear();
  Amplitude_Flags.fill(0);
  for (auto* t : {&Max_Amplitude_Given, &Max_Magnetic_Amplitude_Given, &Magnetic_Amplitudes_Refined,
                  &Occupational_Amplitudes_Refined})
    fill_all(*t, false);
  fill_all(Max_Magnetic_Amplitude, 0.0f);
  Modes_Present = false;
}

void Copy_Phase_Symmetry(int s, int t) {
  for (auto* v :
       {&Nsym, &Cen, &MagMat, &DepMat, &N_Bas, &Phase_Laue_Class, &N_Magnetic_Group_Lines,
        &Operators_Given})
    (*v)(t) = (*v)(s);
  Explicit_Operator_List(t) = Explicit_Operator_List(s);
  plat::copy_section(Ci_Indicator, 2, s, Ci_Indicator, t);
  for (auto* a : {&Sym_Rot_Index, &Time_Reversal}) plat::copy_section(*a, 1, s, *a, t);
  plat::copy_section(Sym_Translation, 1, s, Sym_Translation, t);
  for (auto* a : {&Mag_Rot_Index, &Disp_Rot_Index}) plat::copy_section(*a, 1, s, *a, t);
  for (auto* a : {&Mag_Rot_Phase, &Disp_Rot_Phase}) plat::copy_section(*a, 1, s, *a, t);
  Magnetic_Group_Lines(t) = Magnetic_Group_Lines(s);
  Phase_Magnetic_Group(t) = Phase_Magnetic_Group(s);
}

}  // namespace engine::state
