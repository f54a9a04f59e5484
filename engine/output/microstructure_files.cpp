#include "engine/output/microstructure_files.h"

#include "engine/state/messages.h"

namespace engine::output {

void Microstructure_File_Head(int, int) {
  engine::state::Stop_Warning("Microstructure_File_Head is not available yet", 1);
}
float Write_Microstructure_Line(int, int, float, float, float&, float&, float&, float&, int&, int&) {
  engine::state::Stop_Warning("Write_Microstructure_Line is not available yet", 1);
  return 99999.0f;
}
void Microstructure_File_End(int, int, const Microstructure_Sums&) {
  engine::state::Stop_Warning("Microstructure_File_End is not available yet", 1);
}

}  // namespace engine::output
