#!/usr/bin/env bash
# PE image steps for the driver build, with tools every build machine has.
#   pe_image.sh checksum FILE           writes the PE checksum into FILE
#   pe_image.sh check FILE [DLL ...]    verifies a driver image: native subsystem, valid
#                                       checksum, relocations kept, SEH not switched off,
#                                       imports from the named DLLs only (case ignored)
#   pe_image.sh check-if-built FILE ... the same; a missing FILE ends with 77 (skipped)
set -eu

u32_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

checksum_offset() {
  local pe; pe=$(u32_at "$1" 60)
  echo $((pe + 24 + 64))
}

# The PE checksum: 16-bit one's-complement-style sum of the file, the checksum field itself
# left out, plus the file length.
compute_checksum() {
  local file="$1" skip size
  skip=$(( $(checksum_offset "$file") / 2 ))
  size=$(stat -c %s "$file")
  od -An -v -tu2 -w2 "$file" | awk -v skip="$skip" -v size="$size" '
    { i = NR - 1; if (i != skip && i != skip + 1) { s += $1; s = (s % 65536) + int(s / 65536) } }
    END { s = (s % 65536) + int(s / 65536); printf "%u\n", s + size }'
}

write_u32() {
  local file="$1" offset="$2" value="$3" bytes="" i
  for i in 0 1 2 3; do bytes+=$(printf '\\%03o' $(( (value >> (8 * i)) & 255 ))); done
  printf "$bytes" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

check() {
  local file="$1"; shift
  local dump problems=() stored computed subsystem dllchars characteristics dll ok a
  dump=$(x86_64-w64-mingw32-objdump -p "$file")
  stored=$(u32_at "$file" "$(checksum_offset "$file")")
  computed=$(compute_checksum "$file")
  [ "$stored" != 0 ] && [ "$stored" = "$computed" ] || problems+=("checksum $stored, computed $computed")
  subsystem=$(awk '/^Subsystem/ { print $2 + 0 }' <<<"$dump")
  [ "$subsystem" = 1 ] || problems+=("subsystem $subsystem is not native (1)")
  dllchars=$(awk '/^DllCharacteristics/ { print $2 }' <<<"$dump")
  (( (16#$dllchars & 0x0400) == 0 )) || problems+=("image is marked as using no SEH")
  characteristics=$(awk '/^Characteristics/ { print $2; exit }' <<<"$dump")
  (( (16#${characteristics#0x} & 0x0001) == 0 )) || problems+=("relocations were stripped")
  local dlls; dlls=$(awk '/DLL Name:/ { print $3 }' <<<"$dump")
  for dll in $dlls; do
    ok=0
    for a in "$@"; do [ "${dll,,}" = "${a,,}" ] && ok=1; done
    [ $ok = 1 ] || problems+=("imports from $dll")
  done
  echo "$file: subsystem $subsystem, checksum $stored, imports" $dlls
  for p in "${problems[@]+"${problems[@]}"}"; do echo "  problem: $p"; done
  [ ${#problems[@]} = 0 ]
}

case "${1:-}" in
  checksum)
    off=$(checksum_offset "$2")
    write_u32 "$2" "$off" 0
    write_u32 "$2" "$off" "$(compute_checksum "$2")"
    ;;
  check)
    shift; check "$@" ;;
  check-if-built)
    shift
    if [ ! -f "$1" ]; then echo "$1: not built"; exit 77; fi
    check "$@" ;;
  *)
    sed -n '2,7p' "$0"; exit 2 ;;
esac
