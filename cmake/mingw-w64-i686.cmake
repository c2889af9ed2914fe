# Cross-builds the 32-bit Windows program with Debian's mingw-w64 and runs its tests under Wine;
# the tests want a 32-bit prefix (WINEARCH=win32), where no 64-bit program can start.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TAVRELIN_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
