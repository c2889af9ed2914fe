# What both Windows toolchains share; each sets TAVRELIN_MINGW_TARGET and CMAKE_SYSTEM_PROCESSOR
# first. The exe must start on Windows XP, whose kernel32 has no SRW lock and no GetTickCount64:
# the win32 thread model, since the posix one links winpthreads, which imports both.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TAVRELIN_MINGW_TARGET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TAVRELIN_MINGW_TARGET}-g++-win32)
set(CMAKE_RC_COMPILER ${TAVRELIN_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVRELIN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One tavrelin.exe that needs no DLL beside it: libstdc++ and libgcc linked in, the C runtime
# Windows' own msvcrt.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Only the libraries the compiler links by itself, where msvcrt comes before kernel32: on x64
# both export __C_specific_handler, and msvcrt's is the one documented for XP x64.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ program and library")

find_program(TAVRELIN_WINE NAMES wine wine64)
if(TAVRELIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRELIN_WINE})
endif()
