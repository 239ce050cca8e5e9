# Sourced by the build and release scripts: reads the content options, as for cmake,
# -DKDX_SONG=FILE (a module, or a song source .song), -DKDX_PICTURES=DIR and
# -DKDX_TEXTS=FILE (paths from where the script is run; an empty value means the show's
# own), into $song, $pictures and $texts, and $content_args to hand to cmake. All three are
# handed on every time, so that a build without them goes back to the show's own content.
# Anything else is a usage error (exit code 2).
# Usage: content_options SCRIPT_NAME "$@"
content_options() {
  local name=$1 a
  shift
  song= pictures= texts=
  for a in "$@"; do
    case $a in
      -DKDX_SONG=*) song=${a#*=}; [ -z "$song" ] || song=$(realpath -m -- "$song") ;;
      -DKDX_PICTURES=*) pictures=${a#*=}; [ -z "$pictures" ] || pictures=$(realpath -m -- "$pictures") ;;
      -DKDX_TEXTS=*) texts=${a#*=}; [ -z "$texts" ] || texts=$(realpath -m -- "$texts") ;;
      *) echo "$name: unknown option $a (takes -DKDX_SONG=FILE, -DKDX_PICTURES=DIR and -DKDX_TEXTS=FILE)" >&2
         exit 2 ;;
    esac
  done
  content_args=(-DKDX_SONG="$song" -DKDX_PICTURES="$pictures" -DKDX_TEXTS="$texts")
}

# Whether any content option names the group's own content.
content_own() { [ -n "$song$pictures$texts" ]; }

# 12,345 for 12345
content_bytes() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# One warning line when a program (or a site) is above the 65,536 bytes of the 64k class,
# naming the largest part of its content block and the input it came from.
# Usage: content_size_warning SCRIPT_NAME WHAT SIZE BUNDLE BUNDLEC
content_size_warning() {
  local name=$1 what=$2 size=$3 bundle=$4 bundlec=$5 limit=65536 part input
  [ "$size" -gt $limit ] || return 0
  part=$("$bundlec" --list "$bundle" 2>/dev/null | sort -k3,3n | tail -1) || part=
  set -- $part
  case ${1:-} in
    song.mod) input="the song${song:+ $song}" ;;
    font.png | splash.png | kdx.png) input="the picture $1${pictures:+ from $pictures}" ;;
    texts) input="the texts${texts:+ $texts}" ;;
    *) input=${1:-the content} ;;
  esac
  echo "$name: warning: $what is $(content_bytes "$size") bytes, $(content_bytes $((size - limit))) above the 65,536 of a 64k intro; most of it is $input (${3:+$(content_bytes "$3") bytes packed})" >&2
}
