#!/usr/bin/env python3
"""Checks that a Windows exe starts on Windows XP: every function it imports is one that
tools/windows_imports.txt lists for its architecture, its subsystem version is XP's (5.01 for
x86, 5.02 for x64), and its manifest names its own architecture, without which no Windows
starts it.

    tools/check_imports.py OBJDUMP EXE [LIST]

OBJDUMP is mingw-w64's objdump for the exe's architecture; its -p output gives the imports.
"""
import pathlib
import re
import subprocess
import sys

FLOOR = {"x86": (5, 1), "x64": (5, 2)}
MANIFEST = {"x86": b"x86", "x64": b"amd64"}
MAGIC = {"010b": "x86", "020b": "x64"}


def read_exe(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    fields = dict(re.findall(r"^(Magic|M\w+SubsystemVersion|M\w+OSystemVersion)\s+(\S+)", text, re.M))
    arch = MAGIC.get(fields.get("Magic", ""))
    imports, dll, problems = set(), None, []
    for line in text.splitlines():
        if line.startswith(("The Import Tables", "\tDLL Name:")):
            dll = line.split(":", 1)[1].strip() if "DLL Name" in line else None
        elif not line.startswith("\t") and line.strip():
            dll = None
        elif dll and (m := re.match(r"\t[0-9a-f]+\t\s+(\d+)(?:\s+(\S+))?$", line)):
            if m.group(2):
                imports.add((dll.lower(), m.group(2)))
            else:
                problems.append(f"{dll}: imported by ordinal {m.group(1)}, not by name")
    return arch, fields, imports, problems


def read_list(path):
    allowed = {}
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        dll, function, archs = line.split()[:3]
        for arch in archs.split(","):
            if arch not in FLOOR:
                sys.exit(f"{path}:{number}: unknown build {arch!r}")
            allowed.setdefault(arch, {})[(dll.lower(), function)] = number
    return allowed


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    objdump, exe = sys.argv[1], sys.argv[2]
    listed = sys.argv[3] if len(sys.argv) == 4 else pathlib.Path(__file__).with_name("windows_imports.txt")
    arch, fields, imports, problems = read_exe(objdump, exe)
    if arch is None:
        sys.exit(f"{exe}: not a PE32 or PE32+ exe")
    allowed = read_list(listed).get(arch, {})
    want = FLOOR[arch]
    for name in ("Subsystem", "OSystem"):
        got = (int(fields.get(f"Major{name}Version", "0")), int(fields.get(f"Minor{name}Version", "0")))
        if got != want:
            problems.append(f"{name} version {got[0]}.{got[1]:02}, not {want[0]}.{want[1]:02}")
    named = re.findall(rb'<assemblyIdentity [^>]*processorArchitecture="([^"]*)"', pathlib.Path(exe).read_bytes())
    if named != [MANIFEST[arch]]:
        problems.append(f"manifest names architecture {b', '.join(named).decode() or 'none'}, "
                        f"not {MANIFEST[arch].decode()}")
    for dll, function in sorted(imports - allowed.keys()):
        problems.append(f"imports {dll}!{function}, which {listed} does not list for {arch}")
    for dll, function in sorted(allowed.keys() - imports):
        problems.append(f"{listed}:{allowed[(dll, function)]}: {dll}!{function} is no longer imported")
    if problems:
        print(f"{exe} ({arch}):", *problems, sep="\n  ", file=sys.stderr)
        return 1
    dlls = sorted({dll for dll, _ in imports})
    print(f"{exe} ({arch}): {len(imports)} functions from {', '.join(dlls)}, all listed; "
          f"subsystem {want[0]}.{want[1]:02}; manifest for {MANIFEST[arch].decode()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
