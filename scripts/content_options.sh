# Sourced by the cross and web build scripts: reads the content options, as for cmake,
# -DKDX_SONG=FILE.mod and -DKDX_PICTURES=DIR (paths from where the script is run), into
# $song and $pictures. Both are handed on every time, so that a build without them goes
# back to the show's own content.
# Usage: content_options SCRIPT_NAME "$@"
content_options() {
  local name=$1 a
  shift
  song= pictures=
  for a in "$@"; do
    case $a in
      -DKDX_SONG=*) song=${a#*=}; [ -n "$song" ] && song=$(realpath -m -- "$song") ;;
      -DKDX_PICTURES=*) pictures=${a#*=}; [ -n "$pictures" ] && pictures=$(realpath -m -- "$pictures") ;;
      *) echo "$name: unknown option $a (takes -DKDX_SONG=FILE.mod and -DKDX_PICTURES=DIR)" >&2; exit 2 ;;
    esac
  done
}
