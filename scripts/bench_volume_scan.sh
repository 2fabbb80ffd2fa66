#!/usr/bin/env bash
# Runs bench_volume_scan on an NTFS image of COUNT files (default 100000), RUNS times
# (default 1), each in a process of its own; past one run the directory walk is left out
# and the medians follow:
#   scripts/bench_volume_scan.sh [COUNT] [BUILD_DIR] [RUNS]
# Needs root (FUSE mount through ntfs-3g), the x86_64 build and its test prefix. The image
# is made once per count in BUILD_DIR/bench; while the benchmark runs it stays mounted
# read-only, so that one drive letter is both the raw volume and its files.
set -eu
count="${1:-100000}"
runs="${3:-1}"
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
  python3 "$here/../tests/standins/many_files.py" "$mnt" "$count" 3 6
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
engine="Z:$(printf %s "$build/out" | tr / '\\')"
if [ "$runs" -le 1 ]; then
  bash "$here/wine-run.sh" "$prefix" "$build/tests/bench_volume_scan.exe" V: "$engine"
  exit 0
fi
log="$work/runs.log"
: >"$log"
for _ in $(seq 1 "$runs"); do
  bash "$here/wine-run.sh" "$prefix" "$build/tests/bench_volume_scan.exe" V: "$engine" --no-walk | tee -a "$log"
done
echo "medians of $runs runs:"
python3 - "$log" <<'EOF'
import re, statistics, sys
text = open(sys.argv[1]).read()
for label, pattern in [("table read, s", r"whole file table: ([\d.]+) s"),
                       ("first scan, s", r"the first in the process: ([\d.]+) s"),
                       ("memory the first scan touched anew, MB", r"touched anew: ([\d.]+) MB"),
                       ("touching as much fresh memory alone, s", r"fresh memory alone: ([\d.]+) s"),
                       ("second scan, s", r"the second: ([\d.]+) s"),
                       ("ratio first scan / table read", r"ratio first scan / table read: ([\d.]+)"),
                       ("ratio second scan / table read", r"ratio second scan / table read: ([\d.]+)"),
                       ("ratio (table read + touching alone) / table read", r"touching that memory alone\) / table read: ([\d.]+)")]:
    values = [float(v) for v in re.findall(pattern, text)]
    if values:
        print("  %s: %.3f" % (label, statistics.median(values)))
EOF
