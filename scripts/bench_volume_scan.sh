#!/usr/bin/env bash
# Runs bench_volume_scan on an NTFS image of COUNT files (default 100000):
#   scripts/bench_volume_scan.sh [COUNT] [BUILD_DIR]
# Needs root (FUSE mount through ntfs-3g), the x86_64 build and its test prefix. The image
# is made once per count in BUILD_DIR/bench; while the benchmark runs it stays mounted
# read-only, so that one drive letter is both the raw volume and its files.
set -eu
count="${1:-100000}"
build="$(cd "${2:-$(dirname "$0")/../build/x86_64}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
work="$build/bench"
img="$work/ntfs-$count.img"
mnt="$work/mnt"
mkdir -p "$work" "$mnt"
if [ ! -f "$img.done" ]; then
  rm -f "$img"
  # About 1.5 KB of table and index per file, plus room.
  truncate -s $(( count * 4 / 1024 + 256 ))M "$img"
  mkntfs -F -f -q -c 4096 "$img" >/dev/null 2>&1
  ntfs-3g "$img" "$mnt"
  # A thousand files per folder, each with a few bytes (resident data).
  python3 - "$mnt" "$count" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file%06d.txt" % i), "w") as f:
        f.write("x")
EOF
  umount "$mnt"
  touch "$img.done"
fi
prefix="$build/wineprefix-bench"
[ -d "$prefix" ] || ZQ_PREFIX_TEMPLATE="$build/wineprefix-template" bash "$here/wine-prefix.sh" up "$prefix"
ntfs-3g -o ro "$img" "$mnt"
trap 'rm -f "$prefix/dosdevices/v:" "$prefix/dosdevices/v::"; umount "$mnt" 2>/dev/null || true' EXIT
ln -sfn "$img" "$prefix/dosdevices/v::"
ln -sfn "$mnt" "$prefix/dosdevices/v:"
echo "NTFS image with $count files:"
bash "$here/wine-run.sh" "$prefix" "$build/tests/bench_volume_scan.exe" V: "Z:$(printf %s "$build/out" | tr / '\\')"
