#!/usr/bin/env python3
"""The program's icon is in its .exe, where Explorer, the Start menu and a pinned taskbar entry
take it from: the resources hold an icon group whose first icon is 32 x 32, the window's icon.

Usage: exe_icon.py PROGRAM.exe
"""

import struct
import sys

RT_ICON = 3
RT_GROUP_ICON = 14


def resources(data):
    """Resource type id -> [the data of each entry] of a PE file's resource section."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]  # the resource directory
    if rva == 0:
        return {}
    table = optional + optional_size
    for i in range(sections):
        entry = table + 40 * i
        size, address, _, pointer = struct.unpack_from("<IIII", data, entry + 8)
        if address <= rva < address + size:
            base = pointer + rva - address
            break
    else:
        sys.exit("no section holds the resources")

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, base + offset + 16 + 8 * i)

    def leaves(offset):
        for _, target in entries(offset):
            if target & 0x80000000:
                yield from leaves(target & 0x7FFFFFFF)
            else:
                data_rva, data_size = struct.unpack_from("<II", data, base + target)
                start = base + data_rva - rva
                yield data[start:start + data_size]

    found = {}
    for kind, target in entries(0):
        if target & 0x80000000 and not kind & 0x80000000:
            found[kind] = list(leaves(target & 0x7FFFFFFF))
    return found


def main():
    with open(sys.argv[1], "rb") as program:
        found = resources(program.read())
    groups = found.get(RT_GROUP_ICON, [])
    if not groups or not found.get(RT_ICON):
        sys.exit(f"{sys.argv[1]} holds no icon")
    count = struct.unpack_from("<H", groups[0], 4)[0]
    width, height = groups[0][6], groups[0][7]
    if count < 1 or (width, height) != (32, 32):
        sys.exit(f"the icon group holds {count} icons, the first {width} x {height}")
    print(f"icon in the program: {count} image(s), the first {width} x {height}")


if __name__ == "__main__":
    main()
