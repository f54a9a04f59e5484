// Prints the magnetic data base and groups built from it for the oracle.
//   probe_magnetic_groups DIR
// prints "TYPES" and the type of every group, writes magnetic_data.bin in DIR
// and prints "BINARY" with its size in bytes, then reads lines "G SETTING"
// and prints for each "GROUP G n" and the n operators of group G in that
// setting as "rot(9 by rows) t(3) phase".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "quarzel/magnetic/magnetic_bns.h"
#include "quarzel/magnetic/magnetic_data_base.h"

using namespace quarzel::magnetic;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (!Load_Magnetic_Data_Base()) {
    std::printf("ERROR %s\n", Magnetic_DB_Message.c_str());
    return 1;
  }
  std::printf("TYPES");
  for (const DB_Group& g : Magnetic_Data_Base) std::printf(" %d", g.Magnetic_Type);
  std::printf("\n");

  const std::filesystem::path start = std::filesystem::current_path();
  std::filesystem::current_path(argv[1]);
  Write_Magnetic_Data_Binary();
  if (Magnetic_DB_Error) return 1;
  std::printf("BINARY %ju\n", static_cast<std::uintmax_t>(std::filesystem::file_size("magnetic_data.bin")));
  std::filesystem::current_path(start);

  char sym[64], setting[128];
  while (std::scanf("%63s %127s", sym, setting) == 2) {
    Magnetic_Space_Group_Type grp;
    Magnetic_Group_From_BNS(sym, setting, grp);
    if (Error_Flag) {
      std::printf("ERROR %s\n", Error_Message.c_str());
      return 1;
    }
    std::printf("GROUP %s %d\n", sym, grp.Multiplicity);
    for (int k = 1; k <= grp.Multiplicity; ++k) {
      const auto& op = grp.Ops(k);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) std::printf("%d ", op.Rot(i, j));
      std::printf("%.6f %.6f %.6f %d\n", op.Tr(1), op.Tr(2), op.Tr(3),
                  static_cast<int>(grp.Mag_Ops(k).Phase));
    }
  }
  return 0;
}
