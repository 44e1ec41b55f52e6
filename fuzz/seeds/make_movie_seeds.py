#!/usr/bin/env python3
"""Writes small seed movies for fuzz_movie (see docs/movies.md)."""
import os
import struct
import zlib


def movie(width, height, frames, frame_time=50000):
    records = b""
    for palette, codes in frames:
        flags = 1 if palette is not None else 0
        records += bytes([flags]) + (palette or b"") + struct.pack("<I", len(codes)) + codes
    head = b"DMOV" + struct.pack("<HHHHII", 1, width, height, len(frames), frame_time, len(records)) + bytes(12)
    body = head + records
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "movie")
    os.makedirs(out, exist_ok=True)
    grey = bytes(i // 3 for i in range(768))
    # 4 x 2: a literal run, then a repeat; then a frame that keeps half and repeats the rest.
    first = bytes([0x03, 1, 2, 3, 4, 0x82, 9])
    second = bytes([0xC3, 0x82, 7])
    with open(os.path.join(out, "small.dmv"), "wb") as f:
        f.write(movie(4, 2, [(grey, first), (None, second)]))


if __name__ == "__main__":
    main()
