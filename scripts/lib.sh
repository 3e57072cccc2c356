# Shared by the scripts: installing packages, configuring builds, starting Xvfb.
# shellcheck shell=bash

TQ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TQ_JOBS="${TQ_JOBS:-$(nproc)}"

# Commands run, in order, when the script ends however it ends.
TQ_EXIT_COMMANDS=()
tq_at_exit() {
    TQ_EXIT_COMMANDS+=("$1")
    trap 'for tq_command in "${TQ_EXIT_COMMANDS[@]}"; do eval "$tq_command"; done' EXIT
}

# tq_phase <name> <command...>: runs the command and records its seconds under the name.
TQ_PHASE_NAMES=()
TQ_PHASE_SECONDS=()
tq_phase() {
    local name="$1"; shift
    local start=$SECONDS rc=0
    "$@" || rc=$?
    TQ_PHASE_NAMES+=("$name")
    TQ_PHASE_SECONDS+=($((SECONDS - start)))
    return $rc
}

# The recorded phases and their seconds, with the total.
tq_phase_table() {
    local i total=0
    printf '\n%-12s %8s\n' "phase" "seconds"
    for i in "${!TQ_PHASE_NAMES[@]}"; do
        printf '%-12s %8d\n' "${TQ_PHASE_NAMES[$i]}" "${TQ_PHASE_SECONDS[$i]}"
        total=$((total + TQ_PHASE_SECONDS[i]))
    done
    printf '%-12s %8d\n' "total" "$total"
}

tq_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the packages of scripts/packages.txt that are not installed yet.
tq_install_deps() {
    local missing=()
    local pkg
    while read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="$(echo "$pkg" | tr -d '[:space:]')"
        [ -z "$pkg" ] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done < "$TQ_ROOT/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        tq_as_root apt-get update -qq
        tq_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# tq_configure <build folder> <cmake options...>: configures a build folder for Ninja.
tq_configure() {
    local dir="$1"; shift
    cmake -S "$TQ_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# The two builds of scripts/test, both clang: AddressSanitizer and UndefinedBehaviorSanitizer
# (build/asan), ThreadSanitizer (build/tsan).
# The ThreadSanitizer build takes clang's precompiled headers too: gcc, whose own precompiled
# headers do not pay, took nearly twice the CPU time for the same files. -g1 keeps the functions
# and line tables the reports' stack traces print and no more.
tq_configure_test_builds() {
    tq_configure build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTQ_SANITIZE=address || return
    tq_configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTQ_SANITIZE=thread
}

# Starts Xvfb on a free display unless a display is set; exports DISPLAY.
tq_start_xvfb() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    local fdfile
    fdfile="$(mktemp)"
    Xvfb -displayfd 5 -screen 0 1280x720x24 -nolisten tcp -noreset 5>"$fdfile" 2>/dev/null &
    TQ_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
        if [ -s "$fdfile" ]; then break; fi
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    tq_at_exit 'kill "$TQ_XVFB_PID" 2>/dev/null'
}
