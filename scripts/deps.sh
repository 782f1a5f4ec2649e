# Sourced by run.sh, test.sh and .ci/run: makes sure the Debian packages
# the build needs are installed. As root it installs what is missing with
# apt-get; any other user is told the exact command.
#
#   dorva_need_packages build     what ./run.sh needs
#   dorva_need_packages test      what ./test.sh needs as well
#   dorva_need_packages hardened  what scripts/hardened_build.sh needs

dorva_packages_for() {
    local base="g++ cmake ninja-build pkg-config libncurses-dev libvterm-dev"
    case "$1" in
        build) echo "$base" ;;
        test) echo "$base libgtest-dev libgmock-dev tmux locales less man-db ncdu gdu" ;;
        bench) echo "$base libbenchmark-dev ncdu gdu time" ;;
        hardened) echo "$base libgtest-dev libgmock-dev dpkg-dev" ;;
    esac
}

dorva_need_packages() {
    local missing=() pkg
    for pkg in $(dorva_packages_for "$1"); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        # A private log: a fixed name in /tmp could be anyone's file.
        local log
        log=$(mktemp "${TMPDIR:-/tmp}/dorva-apt.XXXXXX") || return 1
        if ! apt-get install -y --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
            apt-get update >>"$log" 2>&1 || true
            apt-get install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 || {
                echo "apt-get could not install ${missing[*]} (see $log)" >&2
                return 1
            }
        fi
        rm -f "$log"
    else
        echo "DORVA needs these Debian packages, which are not installed:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}

# Parallel jobs: DORVA_JOBS when set (a shared machine), else every core.
dorva_jobs() {
    local n
    n=${DORVA_JOBS:-$(nproc 2>/dev/null || echo 2)}
    echo "$n"
}

# The Release build with the benchmarks, for the scripts in bench/: builds
# the targets named and leaves the build folder in $dorva_bench (set
# DORVA_BENCH_BUILD to build elsewhere).
dorva_bench_build() {
    dorva_bench="${DORVA_BENCH_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-bench}"
    cmake -S "$(dirname "${BASH_SOURCE[0]}")/.." -B "$dorva_bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDORVA_TESTS=OFF -DDORVA_BENCH=ON >/dev/null
    cmake --build "$dorva_bench" --target "$@" -j "$(dorva_jobs)" >/dev/null
}

# The arguments the tree benchmarks share: `[--runs N] DIR | --generated`.
#   dorva_bench_tree_args SCRIPT DEFAULT_RUNS "$@"
# sets runs, tree and generated, or prints the usage and exits with 2.
dorva_bench_tree_args() {
    local script="$1"
    runs="$2"
    shift 2
    tree=""
    generated=""
    while [ $# -gt 0 ]; do
        case "$1" in
            --runs) runs="$2"; shift 2 ;;
            --generated) generated=1; shift ;;
            -*) echo "usage: $script [--runs N] DIR | --generated" >&2; exit 2 ;;
            *) tree="$1"; shift ;;
        esac
    done
    if [ -z "$tree" ] && [ -z "$generated" ]; then
        echo "usage: $script [--runs N] DIR | --generated" >&2
        exit 2
    fi
}

# With --generated, makes the generated tree under WORK with the benchmark
# tool SCAN and sets tree to it; then checks that tree is a directory.
#   dorva_bench_tree WORK SCAN
dorva_bench_tree() {
    if [ -n "$generated" ]; then
        tree="$1/tree"
        echo "Making the generated tree in $tree..." >&2
        "$2" --make-tree "$tree"
    fi
    [ -d "$tree" ] || { echo "no such directory: $tree" >&2; exit 2; }
}

# The interleaved runs of a tree benchmark: every tool of the array `tools`
# once to warm the cache (not counted), then `runs` rounds, each tool in
# turn; `measure TOOL` prints one line of figures, kept in $work/TOOL.
dorva_bench_rounds() {
    local t i
    for t in "${tools[@]}"; do measure "$t" >/dev/null; done
    for ((i = 0; i < runs; i++)); do
        for t in "${tools[@]}"; do measure "$t" >>"$work/$t"; done
    done
}

# The median of one column of a tool's runs.
median() {
    sort -n -k "$2" "$work/$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'
}

# The table of medians: wall seconds (column 1), CPU seconds (2) and peak
# kilobytes (3) of every tool, named by `label TOOL`.
dorva_bench_table() {
    local t
    echo
    echo "Medians of $runs runs, interleaved, warm cache:"
    echo
    printf '| %-32s | %8s | %8s | %12s |\n' "Tool" "wall" "CPU" "peak memory"
    printf '|%s|%s|%s|%s|\n' "----------------------------------" "----------" "----------" "--------------"
    for t in "${tools[@]}"; do
        printf '| %-32s | %6.3f s | %6.2f s | %8.1f MiB |\n' "$(label "$t")" "$(median "$t" 1)" "$(median "$t" 2)" \
            "$(awk -v kb="$(median "$t" 3)" 'BEGIN { print kb / 1024 }')"
    done
}

# The arguments of a before-and-after check, `OLD_PROGRAM [DIR]` (DIR is
# /usr when not given): sets old and dir, or prints the usage and exits 2.
#   dorva_old_and_dir "bench/x.sh OLD_PROGRAM [DIR]" "$@"
dorva_old_and_dir() {
    local usage="$1"
    shift
    if [ $# -lt 1 ] || [ $# -gt 2 ]; then
        echo "usage: $usage" >&2
        exit 2
    fi
    old="$1"
    dir="${2:-/usr}"
    [ -x "$old" ] || { echo "not a program: $old" >&2; exit 2; }
    [ -d "$dir" ] || { echo "no such directory: $dir" >&2; exit 2; }
}

# A temporary folder in $work with a tmux server's socket in it, $sock; the
# server and the folder go when the script ends.
dorva_tmux_work() {
    work="$(mktemp -d)"
    sock="$work/tmux.sock"
    trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
}

# The screen of tmux session m on the socket $sock, and a wait of up to
# SECONDS for TEXT on it (the screen is shown when it does not come).
screen() { tmux -S "$sock" capture-pane -p -t m; }
wait_for() {
    local i
    for ((i = 0; i < $2 * 20; i++)); do
        screen | grep -qF "$1" && return 0
        sleep 0.05
    done
    echo "timed out waiting for: $1" >&2
    screen >&2
    exit 1
}
