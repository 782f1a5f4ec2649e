# The tree with every kind of entry the saved-scan tests share, made at
# $tree: files of several sizes (one sparse), hard links, symlinks (one
# dangling), a FIFO, a name that is not UTF-8, a directory that cannot be
# read and, where this user may mount one, another file system at
# $tree/mnt (then named in $mounted, for the test's cleanup to unmount).
# Sourced by the tests, which add their own entries.

# Ends the test as skipped (77) when a tool it needs is missing, or as
# failed under CI, which installs them all.
#   need_tools "the four-way report test" tmux ncdu gdu
need_tools() {
    what=$1
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            if [ "${CI:-}" = true ]; then
                echo "$tool is not installed, and CI=true: $what cannot run" >&2
                exit 1
            fi
            echo "$tool is not installed: $what is skipped"
            exit 77
        fi
    done
}

make_every_kind() {
    mkdir -p "$tree/src/deep/er" "$tree/empty" "$tree/Documents" "$tree/locked"
    printf 'hello\n' >"$tree/src/main.c"
    head -c 100000 /dev/zero >"$tree/src/deep/er/big.bin"
    : >"$tree/empty.txt"
    truncate -s 10M "$tree/sparse.img"
    printf 'linked' >"$tree/src/one"
    ln "$tree/src/one" "$tree/Documents/two"
    ln "$tree/src/one" "$tree/three"
    ln -s src/main.c "$tree/link"
    ln -s /nowhere "$tree/dangling"
    mkfifo "$tree/fifo"
    printf 'x' >"$tree/$(printf 'bad\377name')"
    printf 'w' >"$tree/locked/inside"
    mkdir "$tree/mnt"
    if mount -t tmpfs dorva-test "$tree/mnt" 2>/dev/null; then
        mounted=$tree/mnt
        printf 'elsewhere' >"$tree/mnt/file"
    else
        echo "note: no other file system mounted inside (needs root)"
    fi
}
