// Steps of the per-cycle phase parameters that are not built yet: each stops
// the program with a line naming itself.
#include <string>
#include <string_view>

#include "engine/lsq/profile_parameters.h"
#include "engine/state/messages.h"

namespace engine::lsq {

namespace {
// Stands in for steps of the per-cycle phase listing. Each function below ignores its arguments
// and hands its own name to this helper, which builds one message and passes it to Stop_Warning
// with 1 as the second argument. No parameter table is read or changed, and nothing is written to
// the listing units from here.
void Unavailable(std::string_view name) {
  engine::state::Stop_Warning(std::string(name) + " is not available yet", 1);
}
}  // namespace

// The parameters are unnamed because only the signature matters: it has to match the declaration
// in the header for the calls to link.
void Mode_Amplitudes_Cycle(int, int, bool, bool) { Unavailable("Mode_Amplitudes_Cycle"); }
void List_Integrated_Scales(int, int) { Unavailable("List_Integrated_Scales"); }
void Summarize_Integrated_Scales(int, int) { Unavailable("Summarize_Integrated_Scales"); }
void List_Phase_Shifts(int, int, bool, bool) { Unavailable("List_Phase_Shifts"); }
void March_Dollase_Cycle(int, int, bool, bool) { Unavailable("March_Dollase_Cycle"); }
void List_Additional_Shifts(int, int, bool, bool) { Unavailable("List_Additional_Shifts"); }
void List_Additional_Strain(int, int, bool, bool) { Unavailable("List_Additional_Strain"); }
void List_Size_Model(int, int, bool, bool) { Unavailable("List_Size_Model"); }
void List_Strain_Model(int, int, bool, bool) { Unavailable("List_Strain_Model"); }
void List_Strain_Mixing(int, int, bool, bool) { Unavailable("List_Strain_Mixing"); }
void List_Generalized_Size(int, int, bool, bool) { Unavailable("List_Generalized_Size"); }
void List_Special_Reflections(int, int) { Unavailable("List_Special_Reflections"); }

}  // namespace engine::lsq
