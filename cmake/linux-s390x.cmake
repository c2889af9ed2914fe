# Builds for s390x Linux with Debian's g++-s390x-linux-gnu: the big-endian build, tested under
# qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TAVRELIN_TARGET s390x-linux-gnu)
set(TAVRELIN_LOADER ld64.so.1)
set(TAVRELIN_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
