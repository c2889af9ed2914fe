#!/usr/bin/env python3
"""Times tavrelin against cp, split and the byte-at-a-time splitter; prints ratios and peak memory.

    bench/compare.py [--build DIR] [--baseline DIR] [--work DIR] [--runs N] [--quick]

Inputs are made by make_scenario in --work (default: a fresh directory in /dev/shm, so
that every file is in page cache). Runs alternate between the two commands of a pair and
each ratio is the median of the per-pair ratios, so that drift in machine speed cancels.
With --baseline, the tavrelin of another build (the commit before a change, say) is timed
against this one's at many small missions, into a new MISSIONS and over a full one, whose
every mission is then replaced.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

SIZES = [  # (label, bytes, missions)
    ("16 MiB, 60 missions", 16 << 20, 60),
    ("256 MiB, 500 missions", 256 << 20, 500),
]
# Many small missions: the cost of one new file and one rename per mission, against
# `split -n` making as many files from the same input.
MANY = ("64 MiB, 20000 missions", 64 << 20, 20000)


def run(argv, cwd):
    """Runs argv in cwd with output discarded; returns its wall time in seconds."""
    os.chdir(cwd)
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed in {cwd}")
    return elapsed


def peak_memory(argv, cwd, gnu_time):
    """Peak resident memory of argv in KiB, as GNU time reports it. (The child of a
    posix_spawn from Python would report Python's own peak: its memory before exec counts.)"""
    report = os.path.join(cwd, "..", "time.txt")
    run([gnu_time, "-f", "%M", "-o", report] + argv, cwd)
    clean(cwd)
    with open(report) as f:
        return int(f.read().split()[-1])


def clean(directory):
    for name in ("MISSIONS", "copy.res", "SPLIT"):
        path = os.path.join(directory, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)


def pair_ratio(first, second, directory, runs, keep=False):
    """Median of second's time over first's, over alternating runs; with keep, what a run
    made stays for the next."""
    ratios = []
    for i in range(runs):
        order = (first, second) if i % 2 == 0 else (second, first)
        times = {}
        for argv in order:
            times[id(argv)] = run(argv, directory)
            if not keep:
                clean(directory)
        ratios.append(times[id(second)] / times[id(first)])
    return statistics.median(ratios)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--baseline", help="another build directory, whose tavrelin is timed against this one's")
    parser.add_argument("--work", help="scratch directory for inputs and outputs")
    parser.add_argument("--runs", type=int, default=11, help="pairs per ratio (default 11)")
    parser.add_argument("--quick", action="store_true", help="small inputs and 3 pairs, to check the script")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tool = os.path.join(build, "tavrelin")
    bytewise = os.path.join(build, "bench", "bytewise")
    make_scenario = os.path.join(build, "make_scenario")
    cp = shutil.which("cp")
    split = shutil.which("split")
    gnu_time = "/usr/bin/time"
    if not os.access(gnu_time, os.X_OK):
        sys.exit("GNU time not found: apt-get install time")
    baseline = os.path.join(os.path.abspath(args.baseline), "tavrelin") if args.baseline else None
    for path in (tool, bytewise, make_scenario) + ((baseline,) if baseline else ()):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: build with `cmake --build --preset default` first")

    sizes = [(label, size // 64, missions) for label, size, missions in SIZES] if args.quick else SIZES
    runs = 3 if args.quick else args.runs
    base = args.work or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    work = tempfile.mkdtemp(prefix="tavrelin-bench-", dir=base)
    print(f"inputs in {work}, {runs} alternating pairs per ratio")
    peaks = []
    try:
        for label, size, missions in sizes:
            directory = os.path.join(work, str(size))
            os.makedirs(directory)
            run([make_scenario, "scenario.res", str(size), str(missions)], directory)
            vs_cp = pair_ratio([cp, "scenario.res", "copy.res"], [tool], directory, runs)
            vs_bytewise = pair_ratio([tool], [bytewise, "scenario.res", "MISSIONS"], directory,
                                     max(3, runs // 3))
            tool_rss = peak_memory([tool], directory, gnu_time)
            peaks.append(tool_rss)
            print(f"{label}:")
            print(f"  tavrelin / cp wall time            {vs_cp:6.2f}x")
            print(f"  byte-at-a-time / tavrelin          {vs_bytewise:6.1f}x")
            print(f"  tavrelin peak resident memory      {tool_rss / 1024:6.1f} MiB")
            shutil.rmtree(directory)
        if len(peaks) > 1:
            print(f"peak memory, largest input / smallest: {peaks[-1] / peaks[0]:.2f}x")

        label, size, missions = (MANY[0], MANY[1] // 64, MANY[2] // 64) if args.quick else MANY
        directory = os.path.join(work, "many")
        os.makedirs(directory)
        run([make_scenario, "scenario.res", str(size), str(missions)], directory)
        # split writes into the current directory: a shell makes SPLIT first and enters it.
        split_argv = ["/bin/sh", "-c",
                      f"mkdir SPLIT && cd SPLIT && exec {split} -a 5 -d -n {missions} ../scenario.res x"]
        vs_split = pair_ratio(split_argv, [tool], directory, runs)
        print(f"{label}:")
        print(f"  tavrelin / split -n {missions} wall time {vs_split:5.2f}x")
        if baseline:
            new_missions = pair_ratio([baseline], [tool], directory, runs)
            run([tool], directory)
            over_full = pair_ratio([baseline], [tool], directory, runs, keep=True)
            clean(directory)
            print(f"  tavrelin / baseline, new MISSIONS  {new_missions:6.3f}x")
            print(f"  tavrelin / baseline, full MISSIONS {over_full:6.3f}x")
    finally:
        os.chdir("/")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
