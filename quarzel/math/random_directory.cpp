#include "quarzel/math/random_directory.h"

#include <string>

#include "platform/ftext.h"
#include "platform/io.h"
#include "platform/os.h"

namespace quarzel::random {

namespace {
using plat::os::PATH_SEPARATOR;
}  // namespace

bool Directory_Present(std::string_view path) {
  std::string work(plat::trimmed(path));
  if (plat::is_blank(work)) return false;
  // Asked with a final separator, the file system answers for directories
  // only.  A final "\" or "/" already there becomes this system's own.
  char& last = work.back();
  if (last == '\\' || last == '/')
    last = PATH_SEPARATOR;
  else
    work += PATH_SEPARATOR;
  return plat::io::dir_exists(work);
}

}  // namespace quarzel::random
