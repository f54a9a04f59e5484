// Put in front of every source of the sanitized clang Debug build (see the
// top-level CMakeLists.txt).  The standard library compiles the members of
// std::string once, optimised, into its shared library, but C++20 code
// instantiates them again in every source, which that build leaves
// unoptimised: the test suite spent a sixth of its time in those copies.
// Declared here as instantiated elsewhere, they are taken from the library
// (as C++17 code takes them); the programs' own code keeps every check of
// the sanitizers, and the library's copying goes through the checked
// memcpy.  The members that C++20 added, which the library lacks, are
// instantiated once in platform/string_instances.cpp.
#pragma once

#include <string>

#if defined(DALVERIN_STRING_INSTANCES)
extern template class std::basic_string<char>;
#endif
