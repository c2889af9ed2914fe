# shellcheck shell=bash
# Sourced by .ci/run: installs the packages a run lacks, and takes them away again at its end.
#
# What the run takes away is what its own install brought: the packages that dpkg lists right
# after that install and did not list before it, the packages named and every dependency they
# brought. A package in any state before the run but not-installed (unpacked, half-configured,
# triggers-pending...) is the machine's and stays, and so does whatever appears later in the
# run (someone else's apt-get, unattended-upgrades). A package of which dpkg kept only the
# configuration before the run is removed, not purged, so that its configuration stays. All of
# it happens only when apt-get, asked first with -s, would remove nothing else. The i386
# architecture, added when i386_added is set, goes again once no i386 package is left.

# Every package dpkg knows in a state but not-installed, one a line, with that state: named
# as apt-get names it, with the architecture where it is another than the machine's (or all).
ci_packages_states() {
    dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status}\n' |
        awk -v native="$(dpkg --print-architecture)" '$3 != "not-installed" {
            print (($2 == native || $2 == "all") ? $1 : $1 ":" $2), $3 }' | sort
}

# What is on the machine now and was not before the install (ci_before), one a line: each
# package with "purge", or with "remove" where only its configuration was there before.
ci_packages_brought() {
    awk 'NR == FNR { if (NF) before[$1] = $2; next }
        $2 != "config-files" && (!($1 in before) || before[$1] == "config-files") {
            print $1, (($1 in before) ? "remove" : "purge") }' \
        <(printf '%s\n' "$ci_before") <(ci_packages_states)
}

# ci_packages_install PACKAGE...: apt-get update, then all of them in one apt-get install.
ci_packages_install() {
    (($#)) || return 0
    echo "== installing what this machine lacks: $*"
    # Recorded before anything changes, so that a failed install is put back too.
    ci_before=$(ci_packages_states)
    if [ -n "${i386_added:-}" ]; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # What the install means to bring, for a run stopped while it is under way.
    ci_planned=$(apt-get -s install "$@" | awk '$1 == "Inst" { print $2 }')
    local status=0
    apt-get install -y -q "$@" || status=$?
    # Taken now, while nothing but this install has changed the machine since ci_before;
    # a failed install is recorded too, with what it unpacked.
    ci_brought=$(ci_packages_brought)
    return "$status"
}

# Takes away what ci_packages_install brought, and the i386 architecture if it added it.
ci_packages_put_back() {
    [ -n "${ci_before+set}" ] || return 0
    local brought purge remove would extra refusal=
    if [ -n "${ci_brought+set}" ]; then
        brought=$ci_brought
    else
        # Stopped during the install: what it has brought so far of what it meant to.
        brought=$(awk 'NR == FNR { planned[$1]; next } $1 in planned' \
            <(printf '%s\n' "${ci_planned:-}") <(ci_packages_brought))
    fi
    mapfile -t purge < <(awk '$2 == "purge" { print $1 }' <<<"$brought")
    mapfile -t remove < <(awk '$2 == "remove" { print $1 }' <<<"$brought")
    if ((${#purge[@]} + ${#remove[@]})); then
        echo "== purging the ${#purge[@]} packages this run installed, removing the ${#remove[@]} whose configuration was kept"
        if ! would=$(apt-get -s purge "${purge[@]}" "${remove[@]}" 2>&1); then
            refusal="apt-get -s purge fails: ${would##*$'\n'}"
        else
            extra=$(comm -23 <(awk '$1 == "Purg" || $1 == "Remv" { print $2 }' <<<"$would" | sort) \
                <(awk '{ print $1 }' <<<"$brought" | sort))
            if [ -n "$extra" ]; then
                refusal="taking them away would also remove what this run did not install: ${extra//$'\n'/ }"
            fi
        fi
        if [ -n "$refusal" ]; then
            echo "left installed ($refusal):" "${remove[@]}" "${purge[@]}" >&2
        else
            # The removes first: purging what they depend on would purge them with it.
            if ((${#remove[@]})); then
                DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${remove[@]}" >/dev/null ||
                    echo "apt-get remove failed; these may be left:" "${remove[@]}" >&2
            fi
            if ((${#purge[@]})); then
                DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${purge[@]}" >/dev/null ||
                    echo "apt-get purge failed; these may be left:" "${purge[@]}" >&2
            fi
        fi
    fi
    if [ -n "${i386_added:-}" ]; then
        if ci_packages_states | grep -q '^[^ ]*:i386 '; then
            echo "the i386 architecture stays: i386 packages are still installed" >&2
        else
            dpkg --remove-architecture i386
        fi
    fi
}
