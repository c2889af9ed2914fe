#!/usr/bin/env bash
# Fails unless every build's make_scenario and tavrelin give, on the same generator inputs, the
# same resource file, console text, exit status and missions as the first build's:
#
#   tools/same_missions.sh REFERENCE_BUILD BUILD[:QEMU_CPU]...
#
# A cross build's programs run through binfmt_misc (qemu-user, as .ci/run sets it up); QEMU_CPU,
# where given, is the processor qemu plays for that build (arm1176 for ARMv6).
set -euo pipefail

if (($# < 2)); then
    echo "usage: tools/same_missions.sh REFERENCE_BUILD BUILD[:QEMU_CPU]..." >&2
    exit 2
fi

# BYTES MISSIONS SEED: the sample's defaults, no mission at all, a one-byte file, one large
# mission, and many missions of a few kilobytes each.
inputs=("6000 6 1" "0 0 1" "1 1 2" "1000000 1 3" "3000000 700 4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per input: the input, then one hash over everything the build made of it.
digests() {
    local build=$1 input dir
    for input in "${inputs[@]}"; do
        dir=$work/run
        rm -rf "$dir"
        mkdir "$dir"
        # shellcheck disable=SC2086 # the input is three words, the generator's arguments
        "$build/make_scenario" "$dir/scenario.res" $input
        local status=0
        (cd "$dir" && LC_ALL=C "$build/tavrelin" >console.txt 2>&1) || status=$?
        echo "$input: $(cd "$dir" && { echo "status $status"; find . -type f -print0 | sort -z |
            xargs -0 sha256sum; } | sha256sum | cut -c1-16)"
    done
}

reference=$(realpath "$1")
digests "$reference" >"$work/reference.txt"
shift
for build in "$@"; do
    cpu=
    if [[ $build == *:* ]]; then
        cpu=${build##*:}
        build=${build%:*}
    fi
    (
        if [ -n "$cpu" ]; then export QEMU_CPU=$cpu; else unset QEMU_CPU; fi
        digests "$(realpath "$build")"
    ) >"$work/build.txt"
    if ! diff "$work/reference.txt" "$work/build.txt"; then
        echo "$build makes other missions than $reference from the same inputs" >&2
        exit 1
    fi
    echo "$build${cpu:+ ($cpu)}: the same as $reference on ${#inputs[@]} inputs"
done
cat "$work/reference.txt"
