# Builds for 64-bit ARM Linux (arm64) with Debian's g++-aarch64-linux-gnu; tests under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TAVRELIN_TARGET aarch64-linux-gnu)
set(TAVRELIN_LOADER ld-linux-aarch64.so.1)
set(TAVRELIN_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
