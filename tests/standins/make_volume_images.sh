#!/usr/bin/env bash
# Makes the disk images the volume-engine tests read: make_volume_images.sh OUT_DIR
# FAT12/16/32 through mtools (no mount), NTFS through mkntfs and an ntfs-3g FUSE mount
# (as root), exFAT through a loop device and exfat-fuse (as root). Each image gets two lists beside it: <img>.existing ("path<TAB>size", folders
# end in "/" with size -1) and <img>.deleted ("path<TAB>size<TAB>original<TAB>condition",
# condition good or reused); fat16.files holds the files of fat16.img. When an image cannot be made, <name>.skip holds the reason.
# The NTFS image also gets ntfs.ntfsundelete, the reference listing of its deleted files, and
# ntfs.compressed, "path<TAB>original" of its compressed files (kept and deleted);
# ntfs-many.img holds twenty thousand small files and no lists.
set -eu
out="$1"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stamp="$out/.made"
here=$(cd "$(dirname "$0")" && pwd)
script_sum=$(cat "$0" "$here/many_files.py" | sha1sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$script_sum" ]; then exit 0; fi
rm -rf "$out"/*
export LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0
orig="$out/originals"
mkdir -p "$orig"
# Known contents: text, and random bytes from a fixed seed so runs are alike.
seeded() { openssl enc -aes-128-ctr -pass "pass:$1" -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c "$2"; }
printf 'hello' >"$orig/hello.txt"
printf '0123456789' >"$orig/b.bin"
printf 'a file with a long name\n' >"$orig/long.txt"
printf 'gr\xc3\xbc\xc3\x9fe\n' >"$orig/umlaut.txt"
head -c 100 /dev/zero | tr '\0' 'd' >"$orig/del_small.txt"
seeded big 3000 >"$orig/del_big.bin"
printf 'inside a removed folder\n' >"$orig/inner.txt"
seeded lfn 700 >"$orig/lfn.bin"
seeded reused 2048 >"$orig/reused.bin"
seeded filler 8192 >"$orig/filler.bin"
long255=$(printf 'n%.0s' $(seq 1 251)).txt

make_fat() { # name bits size_kb
  local img="$out/$1.img" bits=$2
  rm -f "$img"
  mkfs.fat -C -F "$bits" -s 1 -S 512 -n TEST "$img" "$3" >/dev/null
  local m="-i $img"
  mmd $m ::/sub ::/sub/deeper ::/olddir
  mcopy $m "$orig/hello.txt" ::/hello.txt
  mcopy $m "$orig/long.txt" "::/Long Name With Spaces.txt"
  mcopy $m "$orig/umlaut.txt" "::/Grüße.txt"
  mcopy $m "$orig/b.bin" ::/sub/b.bin
  mcopy $m "$orig/hello.txt" ::/sub/deeper/c.txt
  mcopy $m "$orig/hello.txt" "::/sub/$long255"
  mcopy $m "$orig/del_small.txt" ::/del_small.txt
  mcopy $m "$orig/del_big.bin" ::/sub/del_big.bin
  mcopy $m "$orig/inner.txt" ::/olddir/inner.txt
  mcopy $m "$orig/lfn.bin" "::/a removed file with a long name.bin"
  mcopy $m "$orig/reused.bin" ::/reused.bin
  # reused.bin is the last file written: a file written after its deletion takes its
  # clusters (in another folder, so that its entry stays). Deleted short names lose their
  # first character, which comes back as "_".
  mdel $m ::/reused.bin
  # FAT32 keeps a hint where the next free cluster is: cleared, the search starts at the front.
  if [ "$bits" = 32 ]; then printf '\xff\xff\xff\xff' | dd of="$img" bs=1 seek=$((512 + 0x1EC)) conv=notrunc status=none; fi
  mcopy $m "$orig/filler.bin" ::/sub/filler.bin
  mdel $m ::/del_small.txt ::/sub/del_big.bin "::/a removed file with a long name.bin"
  mdeltree $m ::/olddir
  cat >"$img.existing" <<EOF
hello.txt	5
Long Name With Spaces.txt	24
Grüße.txt	8
sub/	-1
sub/filler.bin	8192
sub/b.bin	10
sub/$long255	5
sub/deeper/	-1
sub/deeper/c.txt	5
EOF
  cat >"$img.deleted" <<EOF
del_small.txt	100	$orig/del_small.txt	good
sub/_el_big.bin	3000	$orig/del_big.bin	good
_lddir/_nner.txt	24	$orig/inner.txt	good
a removed file with a long name.bin	700	$orig/lfn.bin	good
_eused.bin	2048	$orig/reused.bin	reused
EOF
}
# Volumes no reader knows: nothing at all, and random bytes.
: >"$out/empty.img"
seeded garbage 1048576 >"$out/garbage.img"
# Without the tools no image is made; the tests that need one skip with that reason.
if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null; then
  make_fat fat12 12 1024
  make_fat fat16 16 20480
  make_fat fat32 32 40960
  # The files of one image as a folder too: a drive that is both the raw volume and its files.
  mkdir -p "$out/fat16.files"
  mcopy -s -n -i "$out/fat16.img" '::/*' "$out/fat16.files/"
fi

# exFAT through a loop device and an exfat-fuse mount (as root).
img="$out/exfat.img"
mnt="$out/mnt"
mkdir -p "$mnt"
truncate -s 32M "$img"
loop=""
if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || ! command -v mkfs.exfat >/dev/null || ! command -v mount.exfat-fuse >/dev/null ||
   ! mkfs.exfat -c 4096 "$img" >/dev/null 2>&1 || ! loop=$(losetup -f --show "$img" 2>/dev/null) ||
   ! mount.exfat-fuse "$loop" "$mnt" >"$out/exfat.mount.log" 2>&1; then
  [ -n "$loop" ] && losetup -d "$loop"
  echo "no exFAT image can be made here (needs root, a loop device, exfatprogs and exfat-fuse)" >"$out/exfat.skip"
  rm -f "$img"
else
  mkdir -p "$mnt/sub/deeper" "$mnt/olddir"
  cp "$orig/hello.txt" "$mnt/hello.txt"
  cp "$orig/long.txt" "$mnt/Long Name With Spaces.txt"
  cp "$orig/umlaut.txt" "$mnt/Grüße.txt"
  cp "$orig/b.bin" "$mnt/sub/b.bin"
  cp "$orig/hello.txt" "$mnt/sub/deeper/c.txt"
  cp "$orig/hello.txt" "$mnt/sub/$long255"
  cp "$orig/del_small.txt" "$mnt/del_small.txt"
  cp "$orig/del_big.bin" "$mnt/sub/del_big.bin"
  cp "$orig/inner.txt" "$mnt/olddir/inner.txt"
  sync
  rm "$mnt/del_small.txt" "$mnt/sub/del_big.bin"
  rm -r "$mnt/olddir"
  sync
  umount "$mnt"
  losetup -d "$loop"
  cat >"$img.existing" <<EOF
hello.txt	5
Long Name With Spaces.txt	24
Grüße.txt	8
sub/	-1
sub/b.bin	10
sub/$long255	5
sub/deeper/	-1
sub/deeper/c.txt	5
EOF
  cat >"$img.deleted" <<EOF
del_small.txt	100	$orig/del_small.txt	good
sub/del_big.bin	3000	$orig/del_big.bin	good
olddir/inner.txt	24	$orig/inner.txt	good
EOF
fi

# NTFS through a FUSE mount.
img="$out/ntfs.img"
mnt="$out/mnt"
mkdir -p "$mnt"
truncate -s 64M "$img"
if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || ! command -v ntfs-3g >/dev/null || ! command -v mkntfs >/dev/null ||
   ! mkntfs -F -f -q -c 4096 "$img" >/dev/null 2>&1 ||
   ! command -v setfattr >/dev/null ||
   ! ntfs-3g -o streams_interface=windows,compression "$img" "$mnt" 2>"$out/ntfs.mount.log"; then
  echo "no FUSE mount of an NTFS image is possible here (needs root, /dev/fuse, ntfs-3g and setfattr)" >"$out/ntfs.skip"
  rm -f "$img"
else
  trap 'umount "$mnt" 2>/dev/null || true' EXIT
  seeded frag 300000 >"$orig/frag.bin"
  seeded gone 50000 >"$orig/gone.bin"
  printf 'alternate stream\n' >"$orig/stream.txt"
  mkdir -p "$mnt/sub/deeper" "$mnt/olddir" "$mnt/Ordner ä"
  cp "$orig/hello.txt" "$mnt/hello.txt"
  cp "$orig/b.bin" "$mnt/sub/b.bin"
  cp "$orig/umlaut.txt" "$mnt/Ordner ä/Grüße.txt"
  cp "$orig/hello.txt" "$mnt/sub/$long255"
  printf 'main' >"$mnt/with_stream.txt"
  cp "$orig/stream.txt" "$mnt/with_stream.txt:extra"
  # A fragmented file: the volume is filled up, then holes are cut into small files and the
  # file written into them; the filler is emptied afterwards.
  mkdir "$mnt/holes"
  for i in $(seq 1 40); do seeded "h$i" 8192 >"$mnt/holes/h$i"; done
  head -c 200M /dev/zero >"$mnt/fill.bin" 2>/dev/null || true
  sync
  for i in $(seq 1 2 40); do truncate -s 0 "$mnt/holes/h$i"; done
  sync
  head -c 120000 "$orig/frag.bin" >"$orig/frag_small.bin"
  cp "$orig/frag_small.bin" "$mnt/sub/frag.bin"
  sync
  truncate -s 0 "$mnt/fill.bin"
  sync
  cp "$orig/del_small.txt" "$mnt/del_small.txt"
  cp "$orig/gone.bin" "$mnt/sub/deeper/gone.bin"
  cp "$orig/inner.txt" "$mnt/olddir/inner.txt"
  cp "$orig/frag.bin" "$mnt/olddir/frag_copy.bin"
  # Files in a folder marked compressed are written compressed. One compression unit (16
  # clusters) of each kind: text that shrinks, random bytes stored as they are, a hole of two
  # units, and a short text tail.
  { yes 'a line of text that compresses well' | head -c 65536; seeded packed 65536
    head -c 131072 /dev/zero; yes 'the tail' | head -c 30000; } >"$orig/packed.bin"
  head -c 20000 "$orig/packed.bin" >"$orig/packed_small.bin"
  mkdir "$mnt/packed"
  setfattr -n system.ntfs_attrib_be -v 0x00000800 "$mnt/packed"
  cp "$orig/packed_small.bin" "$mnt/packed/kept.bin"
  # Written with a real hole rather than zeros, as a sparse copy makes it.
  dd if="$orig/packed.bin" of="$mnt/packed/gone.bin" bs=65536 count=2 status=none
  dd if="$orig/packed.bin" of="$mnt/packed/gone.bin" bs=65536 skip=4 seek=4 status=none
  sync
  rm "$mnt/del_small.txt" "$mnt/sub/deeper/gone.bin"
  rm -r "$mnt/olddir"
  rm "$mnt/packed/gone.bin"
  sync
  umount "$mnt"
  trap - EXIT
  cat >"$img.existing" <<EOF
hello.txt	5
with_stream.txt	4
sub/	-1
sub/b.bin	10
sub/$long255	5
sub/frag.bin	120000
sub/deeper/	-1
Ordner ä/	-1
Ordner ä/Grüße.txt	8
fill.bin	0
holes/	-1
packed/	-1
packed/kept.bin	20000
EOF
  for i in $(seq 1 40); do printf 'holes/h%s\t%s\n' "$i" $(( i % 2 ? 0 : 8192 )) >>"$img.existing"; done
  cat >"$img.deleted" <<EOF
del_small.txt	100	$orig/del_small.txt	good
sub/deeper/gone.bin	50000	$orig/gone.bin	good
olddir/inner.txt	24	$orig/inner.txt	good
olddir/frag_copy.bin	300000	$orig/frag.bin	good
packed/gone.bin	292144	$orig/packed.bin	good
EOF
  printf 'packed/kept.bin\t%s\npacked/gone.bin\t%s\n' "$orig/packed_small.bin" "$orig/packed.bin" >"$out/ntfs.compressed"
  ntfsundelete --scan "$img" >"$out/ntfs.ntfsundelete" 2>/dev/null || true
fi

# NTFS with twenty thousand small files in twenty folders, for what a first scan of a larger
# volume costs per file.
img="$out/ntfs-many.img"
rm -f "$img" "$out/ntfs-many.skip"
truncate -s 160M "$img"
if [ -f "$out/ntfs.skip" ] || ! mkntfs -F -f -q -c 4096 "$img" >/dev/null 2>&1 || ! ntfs-3g "$img" "$mnt"; then
  echo "no FUSE mount of an NTFS image is possible here (needs root, /dev/fuse and ntfs-3g)" >"$out/ntfs-many.skip"
  rm -f "$img"
else
  trap 'umount "$mnt" 2>/dev/null || true' EXIT
  python3 "$here/many_files.py" "$mnt" 20000 2 5
  umount "$mnt"
  trap - EXIT
fi
rmdir "$mnt" 2>/dev/null || true
echo "$script_sum" >"$stamp"
