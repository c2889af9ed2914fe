# The hardening of every build of the tool, the tests' and the release's alike, in one place:
# what a distribution gives its own binaries, and static-pie for the release's tarballs.
# docs/releasing.md lists what each shipped binary carries and tools/check_hardening.py checks it.
option(TAVRELIN_HARDEN "Build with the stack protector, _FORTIFY_SOURCE=3, full RELRO, NX and ASLR" ON)
option(TAVRELIN_STATIC "Link the tool statically: static-pie where the C library has rcrt1.o" OFF)

# Not with the sanitizers, which check more than this does and whose interceptors the
# fortified calls would go around; not in the page, which has no such runtime.
if(NOT TAVRELIN_HARDEN OR TAVRELIN_SANITIZE OR EMSCRIPTEN)
    if(TAVRELIN_STATIC)
        add_link_options(-static)
    endif()
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Flags that not every target's compiler knows: each only where it is accepted without a word.
function(tavrelin_harden_where_known flag variable)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_compiler_flag("${flag} -Werror" ${variable})
    if(${variable})
        add_compile_options(${flag})
    endif()
endfunction()

# A canary in every function with an array or an address taken: in the exes too, where it
# brings libssp's guard, which reads its random value through advapi32's CryptGenRandom.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)

if(WIN32)
    # NX, and ASLR with the relocations kept so that the loader can move the exe; a 64-bit
    # exe may go anywhere in its address space.
    add_link_options(LINKER:--nxcompat LINKER:--dynamicbase)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_link_options(LINKER:--high-entropy-va)
    else()
        # SafeSEH, the 32-bit exe's table of its exception handlers, is one that GNU ld cannot
        # write. The exe registers no handler (its C++ exceptions unwind through DWARF tables,
        # and nothing in it writes fs:[0], which tools/check_hardening.py checks), so it says
        # so instead: with NO_SEH, Windows (XP SP2 on) refuses any handler that points into it,
        # as it would one missing from a SafeSEH table.
        add_link_options(LINKER:--no-seh)
    endif()
    return()
endif()

# _FORTIFY_SOURCE needs the optimiser, which a Debug build lacks; =3 replaces any =2 that
# the environment's flags (dpkg-buildflags) set before.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
tavrelin_harden_where_known(-fstack-clash-protection TAVRELIN_HAS_STACK_CLASH)
# Control-flow protection, for processors that check it: CET on x86, BTI and PAC on arm64.
# The program keeps it only where the C library's start files and static libraries carry
# it too; Debian 12's do not, and the linker then drops the note.
tavrelin_harden_where_known(-fcf-protection TAVRELIN_HAS_CF_PROTECTION)
tavrelin_harden_where_known(-mbranch-protection=standard TAVRELIN_HAS_BRANCH_PROTECTION)
# Full RELRO, and a stack that never executes.
add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)

if(TAVRELIN_STATIC)
    # static-pie needs the C library's rcrt1.o, which Debian 12's armel glibc lacks: there
    # the program is a static ELF EXEC at a fixed address, with the rest of its hardening.
    # (-fPIE by hand: POSITION_INDEPENDENT_CODE would link with -pie after -static-pie.)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("int main() { return 0; }" TAVRELIN_HAS_STATIC_PIE)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_FLAGS)
    if(TAVRELIN_HAS_STATIC_PIE)
        add_compile_options(-fPIE)
        add_link_options(-static-pie)
    else()
        add_link_options(-static)
    endif()
else()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
endif()
