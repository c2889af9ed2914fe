# Toolchain file for the page: Emscripten's own, wherever it is installed.
#
# EMSCRIPTEN_TOOLCHAIN names the file itself; otherwise an emsdk (EMSDK), then the emcc on
# PATH, then Debian's package is looked in, in that order.
if(DEFINED ENV{EMSCRIPTEN_TOOLCHAIN})
    set(TAVRELIN_EMSCRIPTEN_TOOLCHAIN "$ENV{EMSCRIPTEN_TOOLCHAIN}")
elseif(DEFINED ENV{EMSDK})
    set(TAVRELIN_EMSCRIPTEN_TOOLCHAIN "$ENV{EMSDK}/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake")
else()
    find_program(TAVRELIN_EMCC emcc)
    if(TAVRELIN_EMCC)
        # Debian's /usr/bin/emcc is a link into /usr/share/emscripten, beside the toolchain.
        file(REAL_PATH "${TAVRELIN_EMCC}" TAVRELIN_EMCC_REAL)
        get_filename_component(TAVRELIN_EMSCRIPTEN_ROOT "${TAVRELIN_EMCC_REAL}" DIRECTORY)
        set(TAVRELIN_EMSCRIPTEN_TOOLCHAIN "${TAVRELIN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
    endif()
    if(NOT EXISTS "${TAVRELIN_EMSCRIPTEN_TOOLCHAIN}")
        set(TAVRELIN_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
    endif()
endif()
if(NOT EXISTS "${TAVRELIN_EMSCRIPTEN_TOOLCHAIN}")
    message(FATAL_ERROR "Emscripten not found: apt-get install emscripten, or set EMSCRIPTEN_TOOLCHAIN "
                        "to its cmake/Modules/Platform/Emscripten.cmake")
endif()
include("${TAVRELIN_EMSCRIPTEN_TOOLCHAIN}")
