# Cross-builds the 64-bit Windows program with Debian's mingw-w64 and runs its tests under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVRELIN_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
