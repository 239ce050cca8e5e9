#!/usr/bin/env bash
# release_full_disk.sh ROOT
# scripts/release.sh --quick with dist/ on a small tmpfs (a private mount namespace, so
# the real dist/ is untouched), once per size below. Each run must end with exit code 1
# and its one-line verdict, say "No space left on device" (the failing tool's reason), and
# leave dist/ empty: no .staging, the disk as free as before.
#   tiny    the programs fit, the video does not: its capture fails while the screenshot's
#           in the background still runs
#   small   the screenshot's run fits beside the video's start, the video does not: the
#           screenshot's capture has ended when the video's fails
# Exit code 77 (skipped) where no mount namespace can be made; with CI set that fails.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }
skip() { [ -n "${CI:-}" ] && fail "$* (CI is set: nothing may be skipped)"; echo "SKIP: $*"; exit 77; }

if [ "${1:-}" = --inside ]; then
  # in the namespace: the tree and the tmpfs size in bytes
  root=$2 size=$3
  mkdir -p "$root/dist"
  mount -t tmpfs -o size="$size" tmpfs "$root/dist" || exit 3
  cd "$root"
  KDX_JOBS=4 scripts/release.sh --quick >"$tmp/out.log" 2>"$tmp/err.log"
  echo "$?" >"$tmp/rc"
  find dist -mindepth 1 | head -5 >"$tmp/left"
  df -B1 --output=used dist | tail -1 >"$tmp/used"
  exit 0
fi

root=$1
command -v unshare >/dev/null || skip "unshare is not installed"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ "$(id -u)" -eq 0 ]; then ns=(unshare -m); else ns=(unshare -r -m); fi
"${ns[@]}" true 2>/dev/null || skip "no mount namespace here (${ns[*]} true failed)"

# The programs, the site and the song take about 250 KB. The screenshot's run writes a
# frame and 17.3 s of sound (3.1 MB) at its end; the video's run, twice as many frames
# long, 2.5 MB of video as it goes, then 10.8 s of sound (1.9 MB) and the 2.5 MB video.
# On 1 MiB the video fails within its first seconds; on 4.75 MiB only after all its
# frames, whether the screenshot's sound fitted or not.
for size in "tiny $((1024 * 1024))" "small $((4864 * 1024))"; do
  set -- $size
  what=$1 bytes=$2
  rm -f "$tmp/rc" "$tmp/left" "$tmp/used"
  tmp=$tmp "${ns[@]}" bash "$0" --inside "$root" "$bytes"
  rc=$?
  [ $rc -eq 3 ] && skip "cannot mount a tmpfs in a mount namespace"
  [ -f "$tmp/rc" ] || fail "$what disk: the run in the namespace failed ($rc)"
  echo "$what disk ($bytes bytes): exit code $(cat "$tmp/rc"):"
  sed 's/^/  /' "$tmp/err.log"
  [ "$(cat "$tmp/rc")" -eq 1 ] || { cat "$tmp/err.log"; fail "$what disk: exit code $(cat "$tmp/rc"), expected 1"; }
  tail -1 "$tmp/err.log" | grep -q '^release: .* failed' || { cat "$tmp/err.log"; fail "$what disk: no verdict last"; }
  grep -q 'No space left on device' "$tmp/err.log" \
    || { cat "$tmp/err.log"; fail "$what disk: the output does not say No space left on device"; }
  [ ! -s "$tmp/left" ] || fail "$what disk: dist/ still holds $(tr '\n' ' ' <"$tmp/left")"
  [ "$(cat "$tmp/used")" -eq 0 ] || fail "$what disk: $(cat "$tmp/used") bytes still used on dist/"
done
echo "PASS: release on a full disk"
