#!/usr/bin/env python3
"""Writes small seed archives for fuzz_rff (see docs/archives.md)."""
import os
import struct

HEAD_KEY = 0x7A3C51E9
M = 0xFFFFFFFF


def cipher(data, key):
    out = bytearray(data)
    s = (key ^ 0xA5C3E18B) & M
    for i in range(len(out)):
        s = (s * 0x2C9277B5 + 0xAC564B05) & M
        out[i] ^= s >> 24
    return bytes(out)


def dict_key(offset, version_low):
    return ((offset * 0x9E3779B1) & M) ^ (version_low << 24) ^ version_low


def archive(entries, version=0x0301):
    body = b""
    records = b""
    for name, typ, data, flags, ident in entries:
        offset = 32 + len(body)
        stored = data
        if flags & 0x10:
            n = min(len(data), 256)
            stored = cipher(data[:n], HEAD_KEY) + data[n:]
        body += stored
        records += b"\0" * 16 + struct.pack("<IIIIB3s8si", offset, len(data), 0, 0, flags,
                                            typ.encode(), name.encode(), ident)
    dict_offset = 32 + len(body)
    if version >> 8 == 3:
        records = cipher(records, dict_key(dict_offset, version & 0xFF))
    header = b"RFF\x1a" + struct.pack("<HHII", version, 0, dict_offset, len(entries)) + b"\0" * 16
    return header + body + records


SAMPLE = [
    ("E1M1", "MAP", bytes(range(40)), 0x01, 7),
    ("HEAD", "RAW", bytes(300), 0x10, 0),
    ("PRE", "DAT", b"preloaded", 0x04 | 0x08, 0),
    ("DUP", "DAT", b"first", 0, 0),
    ("DUP", "DAT", b"second", 0, 0),
    ("ZERO", "RAW", b"", 0x04, 0),
]

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "rff")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "v3.rff": archive(SAMPLE, 0x0301),
        "v2.rff": archive(SAMPLE, 0x0201),
        "empty.rff": archive([], 0x0301),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
