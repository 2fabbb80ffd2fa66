#!/usr/bin/env bash
# The driver image check must refuse a copy with a broken checksum and an image importing
# from a DLL it was not allowed: pe_check_faults.sh PE_IMAGE_SH IMAGE WORK_DIR
set -u
tool="$1"; image="$2"; work="$3"
mkdir -p "$work"
copy="$work/faulty.sys"
cp "$image" "$copy"
bash "$tool" check "$copy" ntoskrnl.exe hal.dll FLTMGR.SYS >/dev/null || { echo "intact copy refused"; exit 1; }
# One byte of code changed: the stored checksum no longer fits.
size=$(stat -c %s "$copy")
printf '\x5a' | dd of="$copy" bs=1 seek=$((size / 2)) conv=notrunc status=none
if bash "$tool" check "$copy" ntoskrnl.exe hal.dll FLTMGR.SYS >/dev/null; then echo "broken checksum accepted"; exit 1; fi
if bash "$tool" check "$image" ntoskrnl.exe hal.dll >/dev/null; then echo "foreign import accepted"; exit 1; fi
echo "faults detected"
