#!/usr/bin/env bash
# What a desktop and Windows see of the program.
#
#   package_check.sh install BUILD_DIR   `cmake --install` into a temporary prefix holds the
#                                        program, the desktop entry, the five icons (square
#                                        PNGs of their size) and the AppStream file under one
#                                        id, desktop-file-validate and appstreamcli accept
#                                        them, and no web address is a placeholder
#   package_check.sh win32 EXE           the exe carries its icon, icon group and version
#                                        resources, the version block naming the product
#
# Exit code 77 (skipped) when a validator, objdump or the exe is missing; with CI set a
# missing validator fails instead, since scripts/deps.sh installs both.
set -u
mode=${1:-}
arg=${2:-}
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# width and height of a PNG from its header
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

case $mode in
  install)
    for v in desktop-file-validate appstreamcli; do
      if ! command -v $v >/dev/null; then
        [ -n "${CI:-}" ] && fail "$v not installed (scripts/deps.sh installs it)"
        skip "$v not installed"
      fi
    done
    prefix=$(mktemp -d /tmp/kdx_install.XXXXXX)
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$arg" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
    id=org.kdx.kdx_intro
    entry=$prefix/share/applications/$id.desktop meta=$prefix/share/metainfo/$id.metainfo.xml
    expected="bin/kdx_intro
share/applications/$id.desktop
share/icons/hicolor/128x128/apps/kdx_intro.png
share/icons/hicolor/256x256/apps/kdx_intro.png
share/icons/hicolor/32x32/apps/kdx_intro.png
share/icons/hicolor/48x48/apps/kdx_intro.png
share/icons/hicolor/64x64/apps/kdx_intro.png
share/metainfo/$id.metainfo.xml"
    got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ "$got" = "$expected" ] || fail "installed files differ: $(echo $got)"
    [ -x "$prefix/bin/kdx_intro" ] || fail "bin/kdx_intro is not executable"
    for s in 32 48 64 128 256; do
      icon=$prefix/share/icons/hicolor/${s}x${s}/apps/kdx_intro.png
      [ "$(png_size "$icon")" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $(png_size "$icon")"
    done
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    grep -qx 'Icon=kdx_intro' "$entry" || fail "the entry names another icon"
    appstreamcli validate --no-net "$meta" || fail "appstreamcli validate"
    # one id: the component's, the launchable's and the entry's file name
    grep -q "<id>$id</id>" "$meta" || fail "the AppStream component's id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" \
      || fail "the AppStream file launches another entry"
    grep -q '<project_license>MIT</project_license>' "$meta" || fail "the AppStream file's project licence is not MIT"
    # no placeholder address: a web address only when the build was given a real one
    ! grep -qiE 'example|placeholder|@[A-Z_]+@' "$meta" || fail "the AppStream file holds a placeholder"
    homepage=$(sed -n 's/^KDX_HOMEPAGE:[A-Z]*=//p' "$arg/CMakeCache.txt")
    if [ -z "$homepage" ]; then
      ! grep -q '<url ' "$meta" || fail "the AppStream file names a homepage the build was not given"
    fi
    echo "install: ok" ;;
  win32)
    [ -f "$arg" ] || skip "no $arg (scripts/build_win32.sh builds it)"
    objdump=${KDX_MINGW_PREFIX:-x86_64-w64-mingw32}-objdump
    command -v "$objdump" >/dev/null || skip "$objdump not installed"
    # the resource types, the entries of the top table of .rsrc (three spaces in):
    # 3 icon, 0xe icon group, 0x10 version
    types=$("$objdump" -p "$arg" | sed -n '/The .rsrc Resource Directory/,$p' \
      | awk '/^[0-9a-f]+   Entry: ID:/ { sub(",", "", $4); print $4 }' \
      | tr '\n' ' ')
    for t in 0x000003 0x00000e 0x000010; do
      case " $types" in *" $t "*) ;; *) fail "resource type $t missing (have: $types)" ;; esac
    done
    # the version block's strings are UTF-16
    strings -el "$arg" | grep -qx 'KDX - Paula' || fail "no ProductName in the version resource"
    strings -el "$arg" | grep -qx 'kdx_intro.exe' || fail "no OriginalFilename in the version resource"
    # no link or strip time in the packed exe or the plain one beside it: a build of the same
    # sources gives the same bytes (COFF TimeDateStamp, 8 bytes past the PE signature)
    for exe in "$arg" "$(dirname "$arg")/plain/kdx_intro.exe"; do
      [ -f "$exe" ] || continue
      pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
      stamp=$(od -An -tu4 -j$((pe + 8)) -N4 "$exe" | tr -d ' ')
      [ "$stamp" = 0 ] || fail "$exe carries the time it was made ($stamp), so no two builds are alike"
    done
    echo "win32 resources: $types" ;;
  *) echo "usage: package_check.sh install BUILD_DIR | win32 EXE"; exit 2 ;;
esac
