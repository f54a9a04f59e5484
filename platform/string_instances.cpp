// The members of std::string that C++20 added, which the standard library's
// shared library does not carry: compiled here once for the sanitized test
// build, whose sources take the others from that library (see
// platform/string_instances.h).
#include "platform/string_instances.h"

#if defined(DALVERIN_STRING_INSTANCES)
template bool std::string::starts_with(std::string_view) const noexcept;
template bool std::string::starts_with(char) const noexcept;
template bool std::string::starts_with(const char*) const noexcept;
template bool std::string::ends_with(std::string_view) const noexcept;
template bool std::string::ends_with(char) const noexcept;
template bool std::string::ends_with(const char*) const noexcept;
#endif
