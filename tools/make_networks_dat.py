#!/usr/bin/env python3
"""Writes a NETWORKS.DAT as a WWIV board keeps it: one 100-byte record per
mail network, the name at offset 1 (15 bytes shown by the door), the board's
node number in that network at offset 86 (16-bit little-endian).

    tools/make_networks_dat.py OUT NAME:NODE [NAME:NODE ...]

A name shorter than 15 bytes is padded with NULs, as WWIV's own tools leave it
when the record is written from a C string; write 'name~' to pad with blanks.
"""
import struct
import sys

RECORD_SIZE = 100


def record(name: str, node: int) -> bytes:
    pad = b" " if name.endswith("~") else b"\0"
    raw = name.rstrip("~").encode("cp437")[:15]
    body = bytearray(RECORD_SIZE)
    body[1:16] = raw + pad * (15 - len(raw))
    body[16] = 0
    body[17:86] = b"\0" * 69
    body[86:88] = struct.pack("<H", node)
    return bytes(body)


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out, *values = argv
    with open(out, "wb") as f:
        for value in values:
            name, node = value.rsplit(":", 1)
            f.write(record(name, int(node)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
