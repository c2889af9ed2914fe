# Builds for 32-bit x86 Linux on an x86-64 Debian with g++-multilib: the tool as the i386
# and armhf packages build it, whose off_t is 32 bits unless asked otherwise.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Only 32-bit libraries: the host's libfuse3 and GoogleTest are 64-bit, so the tests build
# GoogleTest from its sources and go without the FUSE case.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig)
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)
