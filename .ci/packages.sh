# Sourced by .ci/run: installs the packages a run lacks, and purges them again at its end.
#
# What the run installed is what dpkg lists as installed after the install and did not
# before: the packages named and every dependency they brought. Only those are purged, and
# only when apt-get, asked first with -s, would remove nothing else. The i386 architecture,
# added when i386_added is set, goes again once no i386 package is left.

# Installed packages, one a line, as apt-get names them: with the architecture where it is
# another than the machine's own (or all).
ci_packages_listed() {
    dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' |
        awk -v native="$(dpkg --print-architecture)" '$3 == "installed" {
            print ($2 == native || $2 == "all") ? $1 : $1 ":" $2 }' | sort
}

# ci_packages_install PACKAGE...: apt-get update, then all of them in one apt-get install.
ci_packages_install() {
    (($#)) || return 0
    echo "== installing what this machine lacks: $*"
    # Recorded before anything changes, so that a failed install is put back too.
    ci_before=$(ci_packages_listed)
    if [ -n "${i386_added:-}" ]; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "$@"
}

# The packages installed since ci_packages_install began, and the i386 architecture if added.
ci_packages_put_back() {
    [ -n "${ci_before+set}" ] || return 0
    local installed would extra
    installed=$(comm -13 <(printf '%s\n' "$ci_before") <(ci_packages_listed))
    if [ -n "$installed" ]; then
        echo "== purging the $(wc -l <<<"$installed") packages this run installed"
        # shellcheck disable=SC2086
        would=$(apt-get -s purge $installed 2>/dev/null | awk '$1 == "Purg" { print $2 }' | sort)
        extra=$(comm -23 <(printf '%s\n' "$would") <(printf '%s\n' "$installed"))
        if [ -n "$extra" ]; then
            echo "left installed: purging them would also remove what this run did not install:" $extra >&2
        else
            # shellcheck disable=SC2086
            DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $installed >/dev/null ||
                echo "apt-get purge failed; these may be left:" $installed >&2
        fi
    fi
    if [ -n "${i386_added:-}" ]; then
        if ci_packages_listed | grep -q ':i386$'; then
            echo "the i386 architecture stays: i386 packages are still installed" >&2
        else
            dpkg --remove-architecture i386
        fi
    fi
}
