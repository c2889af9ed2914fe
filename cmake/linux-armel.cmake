# Builds for 32-bit ARM Linux with Debian's g++-arm-linux-gnueabi (armel), whose ARMv5TE code
# and soft-float calls run on every ARM from ARMv6 (the first Raspberry Pi, Zero, Zero W) on;
# armhf's compiler targets ARMv7. Tests under qemu-user with QEMU_CPU=arm1176, an ARMv6.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TAVRELIN_TARGET arm-linux-gnueabi)
set(TAVRELIN_LOADER ld-linux.so.3)
set(TAVRELIN_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
