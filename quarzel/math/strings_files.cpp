/*
 * Cuts texts at their last separator, slash or dot and writes the piece into the caller's string.
 */
#include "quarzel/math/strings_files.h"

#include "platform/ftext.h"

namespace quarzel::strings {

void Text_After_Last(std::string_view text, std::string_view separator, std::string& result) {
  const std::string_view sep = plat::trimmed(separator);
  if (sep.empty()) {
    // An empty separator "occurs" after the last column: nothing follows it.
    plat::assign(result, "");
    return;
  }
  // Only one character is stepped over: separator -> in a->b gives >b.
  const std::size_t k = text.rfind(sep);
  if (k == std::string_view::npos)
    plat::assign(result, text);
  else
    plat::assign(result, text.substr(k + 1));
}

void Directory_Of_Path(std::string_view path, std::string& result) {
  // A slash in the first column gives k = 0 and an empty directory part.
  const std::size_t k = path.find_last_of("\\/");
  if (k == std::string_view::npos)
    plat::assign(result, path);
  else
    plat::assign(result, path.substr(0, k));
}

void Extension_Of_Name(std::string_view name, std::string& result, bool with_dot) {
  // The last dot decides: a.tar.gz gives .gz.
  const std::size_t k = name.rfind('.');
  if (k == std::string_view::npos)
    plat::assign(result, "");
  else
    plat::assign(result, name.substr(with_dot ? k : k + 1));
}

}  // namespace quarzel::strings
