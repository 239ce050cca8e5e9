#!/usr/bin/env bash
# content_paths.sh SOURCE_DIR: configures with a content path holding a ';' or a line
# break, each of which must stop the configure with the option's name and the reason.
set -uo pipefail
src=$1
fail() { echo "content_paths: $1"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/art;s"
touch "$work/tune;1.mod" "$work/texts
int injected = 1;
.txt"
check() {  # OPTION VALUE
  rm -rf "$work/build"
  if cmake -S "$src" -B "$work/build" -DKDX_BUILD_TESTS=OFF "-D$1=$2" > "$work/log" 2>&1; then
    fail "$1 with a ';' or a line break configured"
  fi
  # CMake wraps its message: look at it as one line
  tr -s '\n ' '  ' < "$work/log" | grep -q "$1: the path .* holds a ';' or a line break" ||
    { cat "$work/log"; fail "$1: no clear refusal"; }
}
check KDX_SONG "$work/tune;1.mod"
check KDX_PICTURES "$work/art;s"
check KDX_TEXTS "$work/texts
int injected = 1;
.txt"
echo "content_paths: ';' and line breaks in KDX_SONG, KDX_PICTURES and KDX_TEXTS are refused"
