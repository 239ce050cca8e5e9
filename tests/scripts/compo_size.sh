#!/usr/bin/env bash
# compo_size.sh DIR [SITE]: the size rules on the release of scripts/build_compo.sh in DIR
# and the web site of scripts/build_web.sh in SITE (default: build-web/site beside DIR):
#   the packed DIR/kdx_intro and DIR/kdx_intro.exe    at most 40,960 bytes each (aim 36,864)
#   the unpacked DIR/plain/kdx_intro.exe               at most 65,536 bytes
#   the whole site (every file in SITE)                at most 45,056 bytes
# The packed programs make the 40 KiB class; the plain exe must run as it is in a 64k
# competition. Prints one line per file (the unpacked Linux program for reference) and
# fails above a limit; above the aim is only marked. Skips (77) when nothing is built,
# unless CI is set.
set -u
dir=$1
site=${2:-$(dirname "$dir")/build-web/site}
found=0 status=0
printf '%-22s %8s %8s %8s\n' file bytes limit aim
row() {  # name bytes limit aim
  local mark=""
  [ "$3" != - ] && [ "$2" -gt "$3" ] && { mark="  FAIL: above the limit"; status=1; }
  [ -z "$mark" ] && [ "$4" != - ] && [ "$2" -gt "$4" ] && mark="  (above the aim)"
  printf '%-22s %8d %8s %8s%s\n' "$1" "$2" "$3" "$4" "$mark"
}
for entry in "kdx_intro 40960 36864" "kdx_intro.exe 40960 36864" "plain/kdx_intro.exe 65536 -" \
  "plain/kdx_intro - -"; do
  set -- $entry
  [ -f "$dir/$1" ] || continue
  found=$((found + 1))
  row "$1" "$(stat -c %s "$dir/$1")" "$2" "$3"
done
if [ -d "$site" ] && [ -n "$(ls -A "$site")" ]; then
  found=$((found + 1))
  row "web site ($(ls "$site" | wc -l) files)" "$(find "$site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')" \
    45056 -
elif [ -n "${CI:-}" ] && [ "$found" -gt 0 ]; then
  echo "FAIL: no web site in $site (CI builds it: scripts/build_web.sh)"
  status=1
fi
if [ "$found" -eq 0 ]; then
  [ -n "${CI:-}" ] && { echo "FAIL: nothing in $dir (scripts/build_compo.sh builds it)"; exit 1; }
  echo "SKIP: nothing in $dir (scripts/build_compo.sh builds it)"
  exit 77
fi
exit $status
