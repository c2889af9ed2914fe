# Builds for 32-bit x86 Linux with Debian's g++-i686-linux-gnu, which installs beside the
# other cross compilers (g++-multilib conflicts with them): the tool as the i386 and armhf
# packages build it, whose off_t is 32 bits unless asked otherwise. Runs natively.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAVRELIN_TARGET i686-linux-gnu)
set(TAVRELIN_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
