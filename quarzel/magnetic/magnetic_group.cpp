/*
 * Keeps the module's error flag and message as globals, resets a group record and applies an
 * operator with its phase to a complex moment.
 */
#include "quarzel/magnetic/magnetic_group.h"

#include <cmath>

namespace quarzel::magnetic {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Magnetic_Error() {
  Error_Flag = false;
  Error_Message.assign(150, ' ');
}

void Set_Magnetic_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message.assign(msg.substr(0, 150));
  Error_Message.resize(150, ' ');
}

void Init_Magnetic_Space_Group(Magnetic_Space_Group_Type& g) {
  g.Shubnikov_Number = 0;
  g.Magnetic_Type = 0;
  g.Parent_Number = 0;
  g.Multiplicity = 0;
  g.Spare_Count = 0;
  g.N_Kvec = 0;
  // Each text is blanked at its present size, which keeps the fixed lengths set in the record.
  for (std::string* s : {&g.BNS_Number, &g.OG_Number, &g.BNS_Symbol, &g.OG_Symbol, &g.Parent_Symbol,
                         &g.Trn_To_Parent, &g.Trn_From_Parent, &g.Trn_To_Standard, &g.Trn_From_Standard})
    s->assign(s->size(), ' ');
  g.Standard_Setting = false;
  g.Magnetic_Cell_Given = false;
  g.Moment_Constraints_Given = false;
  g.Mxyz_Notation = true;
}

FVec<std::complex<float>, 3> Magnetic_Op_Apply_Phase(const Magnetic_Operator_Type& op,
                                                     const FVec<std::complex<float>, 3>& v) {
  // Phase counts turns: 0.5 multiplies by -1 and 0.25 by i. A time inversion of -1 is a full turn
  // and changes nothing here, so its sign has to be in Rot already.
  const double angle = 6.283185307179586 * static_cast<double>(op.Phase);
  const std::complex<float> e(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
  FVec<std::complex<float>, 3> r;
  for (int i = 1; i <= 3; ++i) {
    std::complex<float> s(0.0f, 0.0f);
    for (int j = 1; j <= 3; ++j) s += static_cast<float>(op.Rot(i, j)) * v(j);
    r(i) = s * e;
  }
  return r;
}

}  // namespace quarzel::magnetic
