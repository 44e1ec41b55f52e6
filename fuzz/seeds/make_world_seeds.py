#!/usr/bin/env python3
"""Writes seed inputs for the map, engine-map and ART fuzz targets."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CONST = 0x7E3A5C19


def scramble(b, key):
    return bytes(c ^ ((key + i) & 0xFF) for i, c in enumerate(b))


def sector(first, count, extra=0):
    return struct.pack('<hhiiHHhhbBBBhhbBBBBBhhh', first, count, -8192, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, extra)


def wall(x, y, nextpoint, nextwall=-1, other=-1, extra=0):
    return struct.pack('<iihhhHhhbBBBBBhhh', x, y, nextpoint, nextwall, other, 0, 0, 0, 0, 0, 8, 8, 0, 0,
                       0, 0, extra)


def sprite(x, y, z, sect, stat, extra=0):
    return struct.pack('<iiiHhbBBBBBbbhhhhhhhhhh', x, y, z, 128, 0, 0, 0, 32, 0, 64, 64, 0, 0, sect, stat,
                       0, -1, 0, 0, 0, 1, 0, extra)


def two_rooms():
    sectors = [sector(0, 4, 1), sector(4, 4)]
    walls = [wall(0, 0, 1), wall(1024, 0, 2, 7, 1), wall(1024, 1024, 3), wall(0, 1024, 0),
             wall(1024, 0, 5), wall(2048, 0, 6), wall(2048, 1024, 7), wall(1024, 1024, 4, 1, 0, 1)]
    sprites = [sprite(100, 100, 0, 0, 0, 1), sprite(1500, 500, 0, 1, 10)]
    return sectors, walls, sprites


def game_map(v7):
    sectors, walls, sprites = two_rooms()
    rev = 3
    out = b'DKM\x1a' + struct.pack('<H', 0x0700 if v7 else 0x0603)
    info = struct.pack('<iiihhhiIBihhh', 100, 200, 0, 0, 0, 0, 0, CONST if v7 else 0, 0, rev, 2, 8, 2)
    out += scramble(info, CONST) if v7 else info
    if v7:
        block = b'seed'.ljust(64, b'\0') + struct.pack('<iii', 56, 24, 60) + bytes(52)
        out += scramble(block, (8 * 5 + 0x2B))
    sky = struct.pack('<h', 0)
    out += scramble(sky, 2 * 3 + 0x61) if v7 else sky
    xs = {'s': bytes(60), 'w': bytes(24), 'p': bytes(56)}
    for rec in sectors:
        out += scramble(rec, rev * 7 + 0x3D) if v7 else rec
        if struct.unpack_from('<h', rec, 38)[0] > 0:
            out += xs['s']
    for rec in walls:
        out += scramble(rec, (rev * 11) ^ (CONST >> 8)) if v7 else rec
        if struct.unpack_from('<h', rec, 30)[0] > 0:
            out += xs['w']
    for rec in sprites:
        out += scramble(rec, (rev * 13) ^ (CONST >> 16)) if v7 else rec
        if struct.unpack_from('<h', rec, 42)[0] > 0:
            out += xs['p']
    return out + struct.pack('<I', zlib.crc32(out) & 0xFFFFFFFF)


def engine_map():
    sectors, walls, sprites = two_rooms()
    out = struct.pack('<iiiihhh', 7, 100, 200, 0, 0, 0, len(sectors)) + b''.join(sectors)
    out += struct.pack('<h', len(walls)) + b''.join(walls)
    return out + struct.pack('<h', len(sprites)) + b''.join(sprites)


def art():
    sizes = [(4, 4, 0), (2, 3, 0x44), (0, 0, 0), (1, 1, (1 << 28))]
    n = len(sizes)
    out = struct.pack('<iiii', 69, n, 0, n - 1)
    out += b''.join(struct.pack('<h', w) for w, _, _ in sizes)
    out += b''.join(struct.pack('<h', h) for _, h, _ in sizes)
    out += b''.join(struct.pack('<i', a) for _, _, a in sizes)
    return out + b''.join(bytes([i]) * (w * h) for i, (w, h, _) in enumerate(sizes))


def write(folder, name, data):
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


write('map', 'two_rooms_v6.map', game_map(False))
write('map', 'two_rooms_v7.map', game_map(True))
write('engine_map', 'two_rooms.map', engine_map())
write('art', 'tiles000.art', art())
