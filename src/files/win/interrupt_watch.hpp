// Windows: what the console control handler is given to remove, beside files/interrupt.hpp.
#pragma once

#include <filesystem>

namespace tavrelin::interrupt {

// The file to remove if the run is interrupted now, until unwatch(): `path`, copied here,
// watched once the file is made, with its handle `held`. The handler removes it only while
// the path is still that file.
void watch(const std::filesystem::path& path, void* held);

}  // namespace tavrelin::interrupt
