# What every Linux cross build here shares, with Debian's cross compiler for TAVRELIN_TARGET
# (a GNU triplet) set by the file that includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TAVRELIN_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TAVRELIN_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVRELIN_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only the target's libraries: the host's libfuse3 and GoogleTest are x86-64, so the tests
# build GoogleTest from its sources and go without the FUSE case.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TAVRELIN_TARGET}/pkgconfig)
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)

# A dynamic program loads the cross compiler's own C and C++ libraries, so that it runs with
# no libraries of the target's architecture installed: natively for i686, under qemu-user
# for the others. An RPATH, unlike a RUNPATH, also serves the libraries' own dependencies
# (libstdc++'s libm). A static program (TAVRELIN_STATIC, as the release links) has no loader
# to name, and a static-pie that names one asks for it and crashes at start.
set(TAVRELIN_CROSS_LIBS "-Wl,--disable-new-dtags -Wl,-rpath,/usr/${TAVRELIN_TARGET}/lib")
if(TAVRELIN_STATIC)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "")
else()
    set(CMAKE_EXE_LINKER_FLAGS_INIT
        "-Wl,--dynamic-linker=/usr/${TAVRELIN_TARGET}/lib/${TAVRELIN_LOADER} ${TAVRELIN_CROSS_LIBS}")
endif()
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${TAVRELIN_CROSS_LIBS})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${TAVRELIN_CROSS_LIBS})

# The test programs run under qemu-user; the tool they start runs through binfmt_misc (see
# .ci/run), and QEMU_CPU, where set, picks the processor for both.
if(TAVRELIN_QEMU)
    find_program(TAVRELIN_QEMU_PROGRAM ${TAVRELIN_QEMU})
    if(TAVRELIN_QEMU_PROGRAM)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRELIN_QEMU_PROGRAM})
    endif()
endif()
