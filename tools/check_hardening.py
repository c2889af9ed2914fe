#!/usr/bin/env python3
"""Checks that each program is hardened as cmake/hardening.cmake builds it, prints what each
carries, and fails when one has lost a property.

    tools/check_hardening.py [--static] FILE...

For a Linux ELF program: position independence (ELF type DYN with the PIE flag), the
interpreter (none and no shared library with --static), BIND_NOW, a GNU_RELRO segment, a
GNU_STACK that does not execute, and the CET or BTI note, shown but not required (Debian 12's
C library carries none, and the linker drops the note). For a Windows exe: DYNAMIC_BASE with
its relocations, NX_COMPAT, HIGH_ENTROPY_VA on x64 and NO_SEH on x86. Both: the stack
protector's canary and, on Linux, fortified calls (__*_chk), wherever symbols show them: in an
unstripped program, this tool's own functions (namespace tavrelin) that check a canary; in a
dynamic one, the imports. A stripped static program shows neither, which is said, not failed.
Stripped means that the file has no symbol table (an ELF without .symtab, a PE whose header
points to no COFF symbols), never that no canary's name was found: an unstripped program
without canaries fails. A file that cannot be read or is not a program gives one line and
status 1.
"""
import re
import shutil
import struct
import subprocess
import sys

# Disassemblers by ELF machine and PE machine: the host's binutils read only their own.
ELF_OBJDUMP = {"X86-64": "objdump", "AArch64": "aarch64-linux-gnu-objdump", "ARM": "arm-linux-gnueabi-objdump"}
PE_OBJDUMP = {0x8664: "x86_64-w64-mingw32-objdump", 0x14C: "i686-w64-mingw32-objdump"}


class Unreadable(Exception):
    """A file that the tool or the program it asks cannot read as a program."""


def run(*argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        said = done.stderr.strip().splitlines()
        raise Unreadable(f"{argv[0]} failed: {said[-1] if said else f'status {done.returncode}'}")
    return done.stdout


def guarded_functions(objdump, path):
    """This tool's own functions, and those among them that call the canary's failure."""
    if not shutil.which(objdump):
        raise Unreadable(f"check_hardening.py needs {objdump} to read it")
    functions, guarded, current = set(), set(), None
    seh_writes = 0
    for line in run(objdump, "-d", "-C", "--no-show-raw-insn", path).splitlines():
        if m := re.match(r"^[0-9a-f]+ <(.*)>:$", line):
            current = m.group(1) if "tavrelin::" in m.group(1) else None
            if current:
                functions.add(current)
        elif current and "__stack_chk_fail" in line:
            guarded.add(current)
        if re.search(r",%fs:0x0$", line):
            seh_writes += 1
    return functions, guarded, seh_writes


def check_elf(path, static):
    header = run("readelf", "-W", "-h", "-l", "-d", "-n", path)
    machine = re.search(r"Machine:\s+(?:Advanced Micro Devices )?(\S+)", header).group(1)
    elf_type = re.search(r"Type:\s+(\S+)", header).group(1)
    flags = " ".join(re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(.*)", header))
    problems, row = [], {}
    pie = elf_type == "DYN" and "PIE" in flags
    # Debian 12's armel C library has no rcrt1.o, so no static-pie: a fixed address there.
    fixed_allowed = static and machine == "ARM"
    row["PIE"] = "yes" if pie else f"no ({elf_type})"
    if not pie and not fixed_allowed:
        problems.append(f"not position-independent (ELF type {elf_type}, flags '{flags}')")
    interpreter = "program interpreter" in header
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", header)
    row["linking"] = "dynamic" if interpreter else "static"
    if static and (interpreter or needed):
        problems.append(f"not static: interpreter {interpreter}, needs {', '.join(needed) or 'nothing'}")
    has_dynamic = "Dynamic section" in header
    now = "BIND_NOW" in flags or re.search(r"\bNOW\b", flags)
    relro = re.search(r"^\s+GNU_RELRO\s", header, re.M) is not None
    row["RELRO"] = ("full" if now else "partial") if relro else "none"
    if not relro:
        problems.append("no GNU_RELRO segment")
    if has_dynamic and not now:
        problems.append("no BIND_NOW: the relocations after RELRO stay writable")
    if relro and not has_dynamic:
        row["RELRO"] = "yes (static: no relocations left to bind)"
    stack = re.search(r"^\s+GNU_STACK\s.*\s(R?W?E?)\s+0x[0-9a-f]+$", header, re.M)
    row["NX"] = "yes" if stack and "E" not in stack.group(1) else "no"
    if row["NX"] == "no":
        problems.append("the stack executes, or no GNU_STACK says it does not")
    features = re.findall(r"(?:x86|AArch64) feature: (.*)", header)
    row["CET/BTI"] = ", ".join(features) or "none (dropped: the C library has none)"

    symbols = run("readelf", "-W", "--syms", path)
    if ".symtab" in symbols:
        functions, guarded, seh = guarded_functions(ELF_OBJDUMP.get(machine, "objdump"), path)
        row["canary"] = f"{len(guarded)} of {len(functions)} functions"
        if not guarded:
            problems.append("no function of this tool checks a canary")
        chk = sorted(set(re.findall(r"\s(__\w+_chk)\b", symbols)))
    elif has_dynamic and interpreter:
        imported = re.findall(r"\sUND\s+(\S+)", symbols)
        row["canary"] = "imports __stack_chk_fail" if any(n.startswith("__stack_chk_fail") for n in imported) \
            else "none"
        if row["canary"] == "none":
            problems.append("does not import __stack_chk_fail: no canary")
        chk = sorted({n.split("@")[0] for n in imported if re.match(r"__\w+_chk(@|$)", n)})
    else:
        row["canary"] = "not visible (stripped)"
        chk = None
    if chk is None:
        row["fortify"] = "not visible (stripped)"
    else:
        row["fortify"] = ", ".join(chk) or "none"
        if not chk:
            problems.append("no fortified call (__*_chk)")
    return f"ELF {machine}", row, problems


def check_pe(path):
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    machine, _, _, symbol_table, symbols, _, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    reloc_size = struct.unpack_from("<II", data, directories + 5 * 8)[1]
    x64 = magic == 0x20B
    problems, row = [], {}
    aslr = dll_characteristics & 0x40 and reloc_size and not characteristics & 0x1
    row["ASLR"] = ("yes, high entropy" if dll_characteristics & 0x20 else "yes") if aslr else "no"
    if not aslr:
        problems.append("no DYNAMIC_BASE with relocations: the exe cannot move")
    if x64 and not dll_characteristics & 0x20:
        problems.append("no HIGH_ENTROPY_VA")
    row["NX"] = "yes" if dll_characteristics & 0x100 else "no"
    if not dll_characteristics & 0x100:
        problems.append("no NX_COMPAT")
    if not x64:
        row["SEH"] = "NO_SEH (no SafeSEH table from GNU ld)" if dll_characteristics & 0x400 else "handlers unchecked"
        if not dll_characteristics & 0x400:
            problems.append("no NO_SEH: without a SafeSEH table, any handler would be taken")
    # The COFF symbol table, which strip removes, names the functions; without it no canary
    # can be seen, with it a missing one is a loss.
    if symbol_table and symbols:
        if machine not in PE_OBJDUMP:
            raise Unreadable(f"PE machine {machine:#x} is neither x64 nor x86")
        functions, guarded, seh = guarded_functions(PE_OBJDUMP[machine], path)
        row["canary"] = f"{len(guarded)} of {len(functions)} functions"
        if not guarded:
            problems.append("no function of this tool checks a canary")
        if seh and not x64:
            problems.append(f"{seh} writes to fs:[0] register exception handlers, which NO_SEH refuses")
    else:
        row["canary"] = "not visible (stripped)"
    return "PE x64" if x64 else "PE x86", row, problems


def main():
    args = sys.argv[1:]
    static = "--static" in args
    files = [a for a in args if a != "--static"]
    if not files:
        sys.exit(__doc__)
    failed = False
    for path in files:
        try:
            with open(path, "rb") as f:
                magic = f.read(4)
            if magic == b"\x7fELF":
                kind, row, problems = check_elf(path, static)
            elif magic[:2] == b"MZ":
                kind, row, problems = check_pe(path)
            else:
                raise Unreadable("neither ELF nor PE")
        except OSError as e:
            sys.exit(f"{path}: {e.strerror}")
        except struct.error:
            sys.exit(f"{path}: cut short: no whole PE header")
        except Unreadable as e:
            sys.exit(f"{path}: {e}")
        print(f"{path} ({kind}): " + "; ".join(f"{k} {v}" for k, v in row.items()))
        for problem in problems:
            print(f"  lost: {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
