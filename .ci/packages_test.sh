#!/usr/bin/env bash
# Runs .ci/packages.sh on a fake dpkg database: dpkg-query, dpkg and apt-get are stubs first on
# PATH that read and write a status file of their own, so no package of this machine is
# touched. Fails unless each put-back takes away exactly what its install brought, whatever
# else changed during the run.
#
#     .ci/packages_test.sh [PACKAGES_SH]     (.ci/packages.sh unless given)
set -euo pipefail
packages=$(realpath "${1:-$(dirname "$0")/packages.sh}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stubs. The database is $FAKE_DB: "status" has a line "NAME ARCH STATE" for each package
# dpkg knows (NAME as apt-get names it, with :ARCH when foreign); "depends" a line "NAME
# DEPENDENCY..." for each package that has any; "foreign" the added architectures; "log" gets
# every command that would change a real machine.
mkdir "$work/bin"
cat >"$work/bin/fake" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
db=$FAKE_DB
present() { awk '$3 != "config-files" { print $1 }' "$db/status"; }
# NAME STATE: a package's new state; not-installed drops its line.
set_state() {
    local arch=amd64
    if [[ $1 == *:* ]]; then arch=${1#*:}; fi
    arch=$(awk -v name="$1" -v arch="$arch" '$1 == name { arch = $2 } END { print arch }' "$db/status")
    awk -v name="$1" '$1 != name' "$db/status" >"$db/status.new"
    [ "$2" = not-installed ] || echo "$1 $arch $2" >>"$db/status.new"
    mv "$db/status.new" "$db/status"
}
# The packages named and what they depend on, not yet present.
to_install() {
    awk 'FILENAME == ARGV[1] { for (i = 2; i <= NF; i++) deps[$1] = deps[$1] " " $i; next }
        FILENAME == ARGV[2] { present[$1]; next }
        { todo[++n] = $1 }
        END {
            while (n) {
                name = todo[n--]
                if (name in present || name in seen) continue
                seen[name]; print name
                split(deps[name], more, " ")
                for (i in more) todo[++n] = more[i]
            }
        }' "$db/depends" <(present) <(printf '%s\n' "$@") | sort
}
# The packages named and, while present, every package that depends on them.
to_remove() {
    awk 'FILENAME == ARGV[1] { for (i = 2; i <= NF; i++) users[$i] = users[$i] " " $1; next }
        FILENAME == ARGV[2] { present[$1]; next }
        { todo[++n] = $1 }
        END {
            while (n) {
                name = todo[n--]
                if (!(name in present) || name in seen) continue
                seen[name]; print name
                split(users[name], more, " ")
                for (i in more) todo[++n] = more[i]
            }
        }' "$db/depends" <(present) <(printf '%s\n' "$@") | sort
}
case "${0##*/} $1" in
"dpkg-query -W")
    format=${2#-f=}
    awk -v format="$format" '{
        name = $1; sub(/:.*/, "", name); line = format
        gsub(/\$\{Package\}/, name, line); gsub(/\$\{Architecture\}/, $2, line)
        gsub(/\$\{db:Status-Status\}/, $3, line); gsub(/\\n/, "\n", line); printf "%s", line }' "$db/status"
    ;;
"dpkg --print-architecture") echo amd64 ;;
"dpkg --print-foreign-architectures") cat "$db/foreign" ;;
"dpkg --add-architecture")
    echo "dpkg $*" >>"$db/log"
    echo "$2" >>"$db/foreign"
    ;;
"dpkg --remove-architecture")
    echo "dpkg $*" >>"$db/log"
    grep -vx "$2" "$db/foreign" >"$db/foreign.new" || true
    mv "$db/foreign.new" "$db/foreign"
    ;;
"apt-get update") ;;
"apt-get -s")
    shift
    command=$1
    shift
    case "$command" in
    install) for name in $(to_install "$@"); do echo "Inst $name (1.0 fake [amd64])"; done ;;
    purge) for name in $(to_remove "$@"); do echo "Purg $name [1.0]"; done ;;
    *) echo "fake apt-get: -s $command $*" >&2; exit 100 ;;
    esac
    ;;
"apt-get install")
    echo "apt-get $*" >>"$db/log"
    shift 3
    mapfile -t names < <(to_install "$@")
    for name in "${names[@]}"; do
        # An install that fails or is stopped part way leaves its last package unpacked;
        # "stop" names what others install at that moment, and FAKE_SHELL is sent SIGTERM.
        if [ -e "$db/stop" ] && [ "$name" = "${names[-1]}" ]; then
            set_state "$name" unpacked
            for name in $(cat "$db/stop"); do set_state "$name" installed; done
            if [ -n "${FAKE_SHELL:-}" ]; then kill -TERM "$FAKE_SHELL"; fi
            exit 100
        fi
        set_state "$name" installed
    done
    ;;
"apt-get purge" | "apt-get remove")
    echo "apt-get $*" >>"$db/log"
    state=not-installed
    [ "$1" = purge ] || state=config-files
    shift 3
    for name in $(to_remove "$@"); do set_state "$name" "$state"; done
    ;;
*)
    echo "fake ${0##*/}: $*" >&2
    exit 100
    ;;
esac
EOF
chmod +x "$work/bin/fake"
for tool in dpkg-query dpkg apt-get; do
    ln -s fake "$work/bin/$tool"
done
export PATH=$work/bin:$PATH
for tool in dpkg-query dpkg apt-get; do
    [ "$(command -v "$tool")" = "$work/bin/$tool" ] || { echo "the fake $tool is not first on PATH" >&2; exit 1; }
done

# scenario NAME: a fresh database, as the machine has it before the run.
scenario() {
    export FAKE_DB=$work/$1
    mkdir "$FAKE_DB"
    cat >"$FAKE_DB/status" <<'LIST'
libc6 amd64 installed
man-db amd64 triggers-pending
tzdata all half-configured
linux-image-6.1.0-98-amd64 amd64 installed
newtool amd64 config-files
LIST
    touch "$FAKE_DB/depends" "$FAKE_DB/foreign" "$FAKE_DB/log" "$FAKE_DB/said.txt"
}
# meanwhile NAME STATE...: what changes during the run, outside it.
meanwhile() {
    while (($#)); do
        awk -v name="$1" '$1 != name' "$FAKE_DB/status" >"$FAKE_DB/status.new"
        echo "$1 $([[ $1 == *:i386 ]] && echo i386 || echo amd64) $2" >>"$FAKE_DB/status.new"
        mv "$FAKE_DB/status.new" "$FAKE_DB/status"
        shift 2
    done
}
# run PACKAGE...: in a shell of its own that has sourced the file, as .ci/run does, installs
# them, makes the changes (NAME STATE...) of others during the run, and puts it back; what
# the functions say goes to said.txt.
run() {
    (
        # shellcheck source=.ci/packages.sh
        . "$packages"
        ci_packages_install "$@" || true
        meanwhile ${changes[@]+"${changes[@]}"}
        ci_packages_put_back
    ) >>"$FAKE_DB/said.txt" 2>&1 || echo "ended with status $?" >>"$FAKE_DB/said.txt"
}
failed=0
# expect COMMANDS NAME=STATE...: the commands that changed the machine, one a line, and the
# states the packages named are left in.
expect() {
    local problems=() want name state
    if ! diff <(printf '%s\n' "$1") "$FAKE_DB/log" >"$FAKE_DB/diff.txt"; then
        mapfile -t problems < <(echo "commands (< expected, > made):"; tail -n +2 "$FAKE_DB/diff.txt")
    fi
    shift
    for want in "$@"; do
        name=${want%=*}
        state=$(awk -v name="$name" '$1 == name { print $3 }' "$FAKE_DB/status")
        [ "${state:-not-installed}" = "${want#*=}" ] ||
            problems+=("$name is ${state:-not-installed}, not ${want#*=}")
    done
    if ((${#problems[@]})); then
        echo "FAIL $case_name"
        printf '    %s\n' "${problems[@]}"
        sed 's/^/    said: /' "$FAKE_DB/said.txt"
        failed=1
    else
        echo "ok   $case_name"
    fi
}
# expect_said TEXT: what the put-back says on the way.
expect_said() {
    grep -qF "$1" "$FAKE_DB/said.txt" && return
    echo "FAIL $case_name: does not say \"$1\""
    sed 's/^/    said: /' "$FAKE_DB/said.txt"
    failed=1
}

case_name="what others install and dpkg finishes during the run stays, and kept configuration"
scenario changed
# Someone's apt-get, unattended-upgrades, and dpkg finishing what was pending before the run.
changes=(libfoo installed linux-image-6.1.0-99-amd64 installed man-db installed tzdata installed)
run newtool
expect "apt-get install -y -q newtool
apt-get remove -y -q newtool" newtool=config-files libfoo=installed linux-image-6.1.0-99-amd64=installed \
    man-db=installed tzdata=installed libc6=installed

case_name="a kept configuration survives the purge of what its package depends on"
scenario depending
echo "newtool libnew" >"$FAKE_DB/depends"
changes=()
run newtool
expect "apt-get install -y -q newtool
apt-get remove -y -q newtool
apt-get purge -y -q libnew" newtool=config-files libnew=not-installed

case_name="an install that fails part way is taken back, what it unpacked included"
scenario failed
echo "newtool libnew" >"$FAKE_DB/depends"
: >"$FAKE_DB/stop"
changes=()
run newtool
expect "apt-get install -y -q newtool
apt-get remove -y -q newtool
apt-get purge -y -q libnew" newtool=config-files libnew=not-installed

case_name="the i386 architecture goes with the i386 packages"
scenario i386
echo "wine32:i386 libwine:i386 fonts-wine" >"$FAKE_DB/depends"
changes=()
i386_added=yes run wine32:i386
expect "dpkg --add-architecture i386
apt-get install -y -q wine32:i386
apt-get purge -y -q fonts-wine libwine:i386 wine32:i386
dpkg --remove-architecture i386" wine32:i386=not-installed libwine:i386=not-installed fonts-wine=not-installed

case_name="the i386 architecture stays for an i386 package installed during the run"
scenario i386-kept
echo "wine32:i386 libwine:i386" >"$FAKE_DB/depends"
changes=(libbar:i386 installed)
i386_added=yes run wine32:i386
expect "dpkg --add-architecture i386
apt-get install -y -q wine32:i386
apt-get purge -y -q libwine:i386 wine32:i386" libbar:i386=installed wine32:i386=not-installed
expect_said "the i386 architecture stays"

case_name="nothing goes when taking it away would take a package installed during the run"
scenario used
printf '%s\n' "newtool libnew" "userapp libnew" >"$FAKE_DB/depends"
changes=(userapp installed)
run newtool
expect "apt-get install -y -q newtool" newtool=installed libnew=installed userapp=installed
expect_said "userapp"

case_name="a run stopped during its install takes back what it brought, not what came beside"
scenario stopped
echo "newtool libnew" >"$FAKE_DB/depends"
echo libfoo >"$FAKE_DB/stop"
(
    # shellcheck source=.ci/packages.sh
    . "$packages"
    # As .ci/run's trap: the put-back, then the end, skipping the rest of the install.
    trap 'ci_packages_put_back; exit 143' TERM
    export FAKE_SHELL=$BASHPID
    ci_packages_install newtool
    echo "went on after SIGTERM"
) >>"$FAKE_DB/said.txt" 2>&1 || true
expect "apt-get install -y -q newtool
apt-get remove -y -q newtool
apt-get purge -y -q libnew" newtool=config-files libnew=not-installed libfoo=installed

exit "$failed"
