/*
 * Holds the one program-wide copy of the deviates' error state and saved set-ups, so alternating
 * parameter sets of one distribution replace each other's constants.
 */
#include "quarzel/math/random_state.h"

#include "platform/ftext.h"

namespace quarzel::random {

bool Error_Flag = false;
std::string Error_Message(150, ' ');

void Clear_Random_Error() {
  Error_Flag = false;
  // Blanks the text rather than emptying it, keeping its 150 characters.
  Error_Message.assign(150, ' ');
}

void Set_Random_Error(std::string_view msg) {
  Error_Flag = true;
  Error_Message = plat::fixed(msg, 150);
}

namespace saved {

Gamma_Above_One_Setup gamma_above_one;
Gamma_Below_One_Setup gamma_below_one;
Beta_Setup beta;
Student_T_Setup student_t;
Inverse_Gaussian_Setup inverse_gaussian;
Binomial_Inversion_Setup binomial_inversion;
Binomial_BTPE_Setup binomial_btpe;
Von_Mises_Setup von_mises;

}  // namespace saved

}  // namespace quarzel::random
