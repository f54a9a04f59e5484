/*
 * Keeps an error pair separate from the symmetry module's; each call of Fill_Settings_Table sets
 * both flag and text.
 */
#include "quarzel/tables/settings_table.h"

#include "platform/ftext.h"

namespace quarzel::tables {

bool Error_Flag = false;
std::string Error_Message = plat::blank(150);

void Fill_Settings_Table() {
  Error_Flag = true;
  plat::assign(Error_Message, "Fill_Settings_Table is not available yet");
}

}  // namespace quarzel::tables
