// The built program under test, for the tests that run it.
#pragma once

#include <filesystem>

namespace tavrelin::test {

// Resolved once, from the directory CTest starts in: under Wine that also turns the build
// tree's POSIX paths into drive paths.
inline const std::filesystem::path kTool = std::filesystem::absolute(TAVRELIN_EXE).make_preferred();

}  // namespace tavrelin::test
