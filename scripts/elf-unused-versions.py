#!/usr/bin/env python3
"""Drops the C library versions above CEILING that a 64-bit little-endian
ELF library still asks for but no symbol of it uses, so that a loader with
an older C library loads it (and says nothing about them). Fails on a
version above CEILING that a symbol does use.

    elf-unused-versions.py LIBRARY CEILING     e.g. GLIBC_2.31
"""
import struct
import sys

VERNEED, VERSYM = 0x6FFFFFFE, 0x6FFFFFFF


def version_key(name):
    return tuple(int(part) for part in name.split("_", 1)[1].split("."))


def main(path, ceiling):
    data = bytearray(open(path, "rb").read())
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        sys.exit(f"{path}: not a 64-bit little-endian ELF file")
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = []
    for index in range(shnum):
        base = shoff + index * shentsize
        kind = struct.unpack_from("<I", data, base + 4)[0]
        offset, size = struct.unpack_from("<QQ", data, base + 0x18)
        link = struct.unpack_from("<I", data, base + 0x28)[0]
        sections.append((kind, offset, size, link))
    verneed = next(s for s in sections if s[0] == VERNEED)
    versym = next(s for s in sections if s[0] == VERSYM)
    strings = sections[verneed[3]][1]
    used = {v[0] & 0x7FFF for v in struct.iter_unpack("<H", data[versym[1]:versym[1] + versym[2]])}

    def name_at(offset):
        end = data.index(0, strings + offset)
        return data[strings + offset:end].decode()

    ceiling_key = version_key(ceiling)
    entry = verneed[1]
    while True:
        _, count, _, aux, following = struct.unpack_from("<HHIII", data, entry)
        # Walks the entry's chain, unlinking each version to drop: from the
        # entry itself when it is the first, else from the one before it.
        previous, here, kept = None, entry + aux, count
        for _ in range(count):
            _, _, other, name, after = struct.unpack_from("<IHHII", data, here)
            version = name_at(name)
            if version.startswith("GLIBC_") and version_key(version) > ceiling_key:
                if other in used:
                    sys.exit(f"{path}: a symbol needs {version}")
                if previous is None:
                    struct.pack_into("<I", data, entry + 8, aux + after if after else 0)
                    aux += after
                else:
                    link = struct.unpack_from("<I", data, previous + 12)[0]
                    struct.pack_into("<I", data, previous + 12, link + after if after else 0)
                kept -= 1
                print(f"{path}: {version} dropped")
            else:
                previous = here
            here += after
        struct.pack_into("<H", data, entry + 2, kept)
        if not following:
            break
        entry += following
    open(path, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
