#!/usr/bin/env python3
"""PE image checks for the driver build.

pe_tool.py checksum FILE          writes the PE checksum into FILE
pe_tool.py check FILE [DLL ...]   verifies a kernel driver image: native subsystem, a
                                  valid checksum, relocations, SEH not disabled, and
                                  imports from the named DLLs only (case ignored)
pe_tool.py check-if-built FILE [DLL ...]
                                  the same, but a missing FILE ends with 77 (skipped)
"""
import os
import struct
import sys


def headers(data):
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    machine, sections, _, _, _, opt_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    if magic not in (0x10B, 0x20B):
        raise ValueError("unknown optional header")
    return pe, opt, magic, machine, sections, opt_size, characteristics


def compute_checksum(data, checksum_offset):
    total = 0
    padded = data + (b"\0" if len(data) % 2 else b"")
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    # The checksum field itself counts as zero.
    for pos in (checksum_offset, checksum_offset + 2):
        word = struct.unpack_from("<H", data, pos)[0]
        total -= word
        if total < 0:
            total += 0xFFFF
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(data)


def rva_to_offset(data, pe, opt_size, sections, rva):
    table = pe + 24 + opt_size
    for i in range(sections):
        s = table + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        if vaddr <= rva < vaddr + max(vsize, rawsize):
            return rva - vaddr + rawptr
    raise ValueError("RVA %#x outside the sections" % rva)


def imported_dlls(data):
    pe, opt, magic, _, sections, opt_size, _ = headers(data)
    dirs = opt + (96 if magic == 0x10B else 112)
    rva, size = struct.unpack_from("<II", data, dirs + 8)
    names = []
    if not rva:
        return names
    at = rva_to_offset(data, pe, opt_size, sections, rva)
    while True:
        lookup, _, _, name_rva, thunk = struct.unpack_from("<IIIII", data, at)
        if not (lookup or name_rva or thunk):
            break
        off = rva_to_offset(data, pe, opt_size, sections, name_rva)
        names.append(data[off:data.index(b"\0", off)].decode("ascii"))
        at += 20
    return names


def cmd_checksum(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    _, opt, _, _, _, _, _ = headers(data)
    struct.pack_into("<I", data, opt + 64, 0)
    struct.pack_into("<I", data, opt + 64, compute_checksum(bytes(data), opt + 64))
    with open(path, "wb") as f:
        f.write(data)
    return 0


def cmd_check(path, allowed):
    with open(path, "rb") as f:
        data = f.read()
    pe, opt, magic, machine, _, _, characteristics = headers(data)
    problems = []
    stored = struct.unpack_from("<I", data, opt + 64)[0]
    if stored == 0 or stored != compute_checksum(data, opt + 64):
        problems.append("checksum %#x is not valid" % stored)
    subsystem, dll_chars = struct.unpack_from("<HH", data, opt + 68)
    if subsystem != 1:
        problems.append("subsystem %d is not native (1)" % subsystem)
    if dll_chars & 0x0400:
        problems.append("image is marked as using no SEH")
    if characteristics & 0x0001:
        problems.append("relocations were stripped")
    expected_machine = 0x8664 if magic == 0x20B else 0x14C
    if machine != expected_machine:
        problems.append("machine %#x does not fit the header" % machine)
    allowed_lower = {a.lower() for a in allowed}
    dlls = imported_dlls(data)
    for dll in dlls:
        if dll.lower() not in allowed_lower:
            problems.append("imports from %s" % dll)
    print("%s: machine %#x, subsystem %d, checksum %#x, imports %s" %
          (path, machine, subsystem, stored, ", ".join(dlls)))
    for p in problems:
        print("  problem: " + p)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "checksum":
        return cmd_checksum(argv[2])
    if len(argv) >= 3 and argv[1] == "check":
        return cmd_check(argv[2], argv[3:])
    if len(argv) >= 3 and argv[1] == "check-if-built":
        if not os.path.exists(argv[2]):
            print("%s: not built" % argv[2])
            return 77
        return cmd_check(argv[2], argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
