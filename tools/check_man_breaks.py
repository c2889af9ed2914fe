#!/usr/bin/env python3
"""Fails if the manual page, rendered narrow, hyphenates a file name or another literal word.

    tools/check_man_breaks.py PAGE [WIDTH]

A literal word is one with a dot, a slash or a tilde inside it (scenario.res,
MISSIONS/almap01.alm, ~/games) or one in capitals (MISSIONS, SIGTERM).
"""
import os
import re
import subprocess
import sys

page = sys.argv[1]
width = sys.argv[2] if len(sys.argv) > 2 else "40"
shown = subprocess.run(["man", "-l", page], env={**os.environ, "MANWIDTH": width},
                       capture_output=True, text=True, check=True).stdout
lines = shown.splitlines()
broken = []
for line, following in zip(lines, lines[1:]):
    # groff marks the breaks it makes with U+2010; a hyphen of the text stays "-".
    if not line.endswith("\u2010") or not following.split():
        continue
    word = (line.split()[-1][:-1] + following.split()[0]).strip(".,;:\"“”()")
    if re.search(r"[./~]", word[1:]) or (len(word) > 2 and word.isupper()):
        broken.append(word)
if broken:
    print(f"{page} at {width} columns breaks:", *broken)
    sys.exit(1)
