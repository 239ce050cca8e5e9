#!/usr/bin/env bash
# compo_size.sh DIR: the competition's size rule on the release of scripts/build_compo.sh:
# the packed DIR/kdx_intro and DIR/kdx_intro.exe, and the unpacked DIR/plain/kdx_intro.exe,
# are at most 65,536 bytes each. Skips (77) when nothing is built, unless CI is set.
set -u
dir=$1
limit=65536
found=0 status=0
for f in kdx_intro kdx_intro.exe plain/kdx_intro.exe; do
  [ -f "$dir/$f" ] || continue
  found=$((found + 1))
  size=$(stat -c %s "$dir/$f")
  if [ "$size" -le "$limit" ]; then
    echo "$f: $size bytes"
  else
    echo "FAIL: $f is $size bytes, above $limit"
    status=1
  fi
done
if [ "$found" -eq 0 ]; then
  [ -n "${CI:-}" ] && { echo "FAIL: nothing in $dir (scripts/build_compo.sh builds it)"; exit 1; }
  echo "SKIP: nothing in $dir (scripts/build_compo.sh builds it)"
  exit 77
fi
exit $status
