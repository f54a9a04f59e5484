// The configuration of one phase during a search: insert it into the list
// of best solutions (and list its searched parameters), put the best
// solution back, or draw a random configuration inside the boxes.  A slot
// takes part when its parameter number k is not 0 and NUMPAR(k) is set;
// the first slot carrying k (atoms, phase slots, domain populations in that
// order) defines the value of k, the others follow through their
// multipliers.
#pragma once

namespace engine::search {

// Inserts the phase's current configuration as solution position (1 ..
// Nsolu): the later solutions move down one place (the last is dropped),
// Best_Cost(position) := cost.  With list_flag the searched parameters are
// listed (8 a line), headed by the configuration number unless it is 1.
void Print_Configuration(int ip, int position, int configuration, int iph, int iat0, int nat,
                         float cost, int list_flag);
// Puts solution 1 back into the phase.
void Restore_Best_Configuration(int ip, int iph, int iat0, int nat);
// Draws every taking-part atom and phase parameter uniformly in its box.
void Random_Configuration(int ip, int iph, int iat0, int nat);

}  // namespace engine::search
