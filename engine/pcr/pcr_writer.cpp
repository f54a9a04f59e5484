#include "engine/pcr/pcr_writer.h"

#include "engine/state/messages.h"

namespace engine::pcr {

bool Writer_Error_Flag = false;

void Write_PCR_File() { engine::state::Stop_Warning("Write_PCR_File is not available yet", 1); }

}  // namespace engine::pcr
