// Moves of the simulated annealing: where each searched parameter of a
// phase lives (the slot lists), moving one parameter in every slot that
// carries it, undoing a rejected move, collecting and setting parameter
// values by number, and one frame of equivalent atom positions.
#pragma once

#include "platform/farray.h"

namespace engine::search {

inline constexpr int ATOM_SLOT_LIST_SIZE = 2490;
inline constexpr int PHASE_SLOT_LIST_SIZE = 830;

// The slot lists of a phase for its N searched parameters.  Entry i of a
// list is the first slot of parameter i; every further slot of any
// parameter follows entry N at one running position shared by the three
// lists.  Atom entries: 65 x (global atom) + slot; phase entries: the
// Phase_Param slot; domain entries: k (first population of domain k) or
// n + k (its chiral population).  Slot_Count(i): the number of atom slots
// (positive), minus the number of phase or domain slots, 0 for none.
struct Slot_Lists {
  plat::FVec<int, ATOM_SLOT_LIST_SIZE> Atom_Slot_List{};
  plat::FVec<int, PHASE_SLOT_LIST_SIZE> Phase_Slot_List{}, Domain_Slot_List{}, Slot_Count{};
};
extern Slot_Lists Search_Slots;

// Set while no frame has been written in this run: the first frame carries
// the atom labels (shared with the annealing driver's frame writer).
extern bool First_Frame;

// Fills the lists for the parameters ILI(1 .. n) of phase iph (atoms
// iat0 + 1 .. iat0 + nat) in pattern ip.  More parameters or slots than the
// lists hold set Error_Flag with a line (the lists then stop short).
void Build_Slot_Lists(int ip, int iph, int iat0, int nat, int n, Slot_Lists& lists);

// Moves searched parameter i by shift; pos is the running position (N at
// the start of a sweep), advanced past the parameter's further entries.  A
// domain population is moved against the dependent population of the last
// domain, the shift halved (halved true) until that stays in [0, 1]; after
// 60 halvings the move is null (shift 0).  A parameter without a slot
// (Slot_Count 0) is not moved: shift becomes 0.  The values of the slots
// touched are saved for Undo_Annealing_Move.
void Annealing_Move(int ip, int iph, int i, int& pos, int count, Slot_Lists& lists, float& shift,
                    bool& halved);
// Restores, bit for bit, the slots that the last Annealing_Move changed
// (the caller sets its running position back itself).
void Undo_Annealing_Move();

// DVX(number) := current value of every refined parameter of the phase
// (first slot in the visiting order wins).
void Collect_Parameter_Values(int ip, int iph, int iat0, int nat);
// Sets parameter number to value in all the slots of the phase.
void Set_Parameter_Value(int ip, int iph, int iat0, int nat, int number, float value);
// One frame of the equivalent positions of the phase's atoms on unit.
void Write_Frame_Atoms(int iph, int iat0, int unit);

}  // namespace engine::search
