#!/usr/bin/env python3
"""Writes seed inputs for the network fuzz targets (the layouts are in
fuzz/fuzz_net.h and fuzz/fuzz_netframes.cpp)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = 0x0114

MODES = {'auto': 0, 'masterslave': 1, 'broadcast': 2}
MOVES = {1: 0, 2: 1, 3: 2, 4: 3}
GONE = {None: 0, 'first': 1, 'middle': 2, 'last': 3}

# Packet types.
MASTER_FRAME, SLAVE_INPUT, BROADCAST_INPUT, MESSAGE, REMOTE_SOUND, FRAG_TEXT = 0, 1, 2, 3, 4, 5
PASSED_ON, LEAVES, BARRIER, PROFILE, SETTINGS, KEEP_ALIVE, ABORT = 6, 7, 250, 251, 252, 254, 255

# Steps of fuzz_net.h: the kind and a count of 1..16 (1..8 in the frames
# target, where bit 7 marks the transport's own steps).
(TICKS, INPUT, APPLY, LOST, SYNC, SYNC_RECORD, EPISODES, FORWARD, LEVEL, MENU, TIME, WATCH,
 QUIT) = range(13)


# Barrier purposes: the start-up, a level's start (first, last), the
# statistics screen, a loaded game, the stop, a departure's two.
START_UP, LEVEL_START, LEVEL_PLAY, END_SCREEN, LOADED, STOP, DEPARTURE, DEPARTURE_DONE = range(8)


def le32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def word(purpose, leaver=0):
    """A barrier word: its purpose, and for a departure's two the leaver."""
    return [BARRIER, purpose, leaver]


def game(players, me, mode='broadcast', moves=1, started=True, gone=None, episodes=False, ten=False,
         tail=0, leads=None):
    """The game's bytes; me is this machine's place among those in the game."""
    b0 = (players - 2) | (8 if started else 0) | MOVES[moves] << 4 | MODES[mode] << 6
    b1 = me | GONE[gone] << 3 | (0x20 if episodes else 0) | (0x40 if ten else 0)
    leads = leads or [0] * players
    return bytes([b0, b1]) + le32(tail) + bytes(leads)


def packet(sender, data):
    data = bytes(data)
    n = len(data)
    assert 0 < n < 0x1000
    head = bytes([n]) if n < 0xF0 else bytes([0xF0 + (n >> 8), n & 0xFF])
    return head + bytes([sender]) + data


def step(kind, count=1):
    return bytes([0, kind | (count - 1) << 4])


def silence(seconds):
    """The layer hears everyone, then time passes and it listens in vain:
    all fall silent."""
    out = step(INPUT) + step(APPLY)
    for _ in range(seconds):
        out += step(TIME, 2)
    return out + step(INPUT) + step(APPLY)


def transport_step(kind, arg=0):
    return bytes([0, 0x80 | kind | arg << 3])


def encoded(forward=0, turn=0, strafe=0, buttons=0, actions=0, items=0, weapon=0, look=0, flags=0):
    marks = (1 if buttons else 0) | (2 if actions else 0) | (4 if items else 0) | (8 if weapon else 0) | \
        (16 if look else 0)
    out = bytes([(flags & ~0x1F) | marks, forward & 0xFF]) + struct.pack('<h', turn) + bytes([strafe & 0xFF])
    if buttons:
        out += bytes([buttons])
    if actions:
        out += struct.pack('<H', actions)
    if items:
        out += bytes([items])
    if weapon:
        out += bytes([weapon])
    if look:
        out += bytes([look & 0xFF])
    return out


def record(a, b, c, d):
    return le32(a) + le32(b) + le32(c) + le32(d)


def passed_on(sender, leaver, end, first, inputs=()):
    return bytes([PASSED_ON]) + le32(sender) + le32(leaver) + le32(end) + le32(first) + b''.join(inputs)


def message(sender, text):
    return bytes([MESSAGE]) + le32(sender) + text.encode() + b'\0'


def settings(sender, version=VERSION, game_type=2, episode=0, level=0, user_map=b''):
    body = struct.pack('<HBBBBBBBBiB', version, game_type, 1, 1, 0, 0, 0, episode, level, 0,
                       1 if user_map else 0) + user_map.ljust(13, b'\0')
    return bytes([SETTINGS]) + le32(sender) + body


def profile(skill, name):
    return bytes([PROFILE, 1]) + struct.pack('<i', skill) + name.ljust(12, b'\0')


def crc16(data):
    crc = 0
    for byte in reversed(data):
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


def frame(sequence, ack, *packets, flags=0):
    """A transport frame (src/commit.h); flags' bits 0..2 are its resend
    request counter, 3..5 the request of ours it acted on."""
    two = len(packets) == 2
    body = struct.pack('<IIIIB', sequence, ack, flags & 7, (flags >> 3) & 7, 0x80 if two else 0)
    if two:
        body += struct.pack('<h', len(packets[0])) + packets[0] + packets[1]
    else:
        body += packets[0]
    return body + struct.pack('<H', crc16(body))


def honest(op, choice=0, pick=0, data=b''):
    """What a sound peer's link does next (fuzz_netframes.cpp): 0 a new
    packet, 1 two in a frame, 2 one held back, 3 a copy of frame `pick`,
    4 that copy damaged, 5 a resend from packet `pick`."""
    return bytes([op, choice]) + struct.pack('<H', pick) + data


NETPACKETS = {}
NETFRAMES = {}

# A departure passed on whose first slot lies half the counters' range from
# the leaver's FIFO head (the leaver silent long enough for it to count).
for moves in (1, 2, 4):
    NETPACKETS['passed_on_half_range_f%d' % moves] = (
        game(4, 0, moves=moves) + silence(6) +
        packet(2, passed_on(2, 1, 0x80000000 + moves, 0x80000000, [encoded(forward=8)])) + step(TICKS))

# A departure passed on for a silent player, which then speaks again.
NETPACKETS['passed_on_for_a_silent_player'] = (
    game(3, 0, leads=[2, 2, 2]) + silence(6) + packet(2, passed_on(2, 1, 4, 2, [encoded(forward=1)] * 2)) +
    packet(2, word(DEPARTURE, 1)) + packet(2, word(DEPARTURE_DONE, 1)) +
    packet(1, [BROADCAST_INPUT] + list(encoded(forward=5))) +
    step(INPUT, 3) + step(TICKS, 4) + step(APPLY))

# A departure passed on in part while a player's machine stands: its first
# slot 20 before the player's head, its end 20 after, no inputs.  The
# player is then heard again: its next input fills its next slot.
NETPACKETS['passed_on_in_part_then_the_player_speaks'] = (
    game(3, 0, tail=100, leads=[2, 2, 2]) + silence(6) + packet(2, passed_on(2, 1, 122, 82)) +
    packet(1, [BROADCAST_INPUT] + list(encoded(forward=4))) + step(INPUT) + step(TICKS))

# A whole departure passed on for a player heard lately: kept until the
# player has been silent a while, then taken; what it sends after that no
# longer counts.
NETPACKETS['passed_on_whole_kept_until_the_player_is_silent'] = (
    game(3, 0, tail=100, leads=[2, 2, 2]) + step(INPUT) + packet(2, passed_on(2, 1, 102, 102)) + silence(6) +
    packet(1, [BROADCAST_INPUT] + list(encoded(forward=4))) + step(INPUT) + step(TICKS))

# A departure passed on for a player that still plays.
NETPACKETS['passed_on_of_a_player_who_plays'] = (
    game(4, 0, leads=[0, 0, 0, 0]) + packet(2, passed_on(2, 1, 0, 0)) +
    b''.join(packet(p, [BROADCAST_INPUT] + list(encoded(forward=p))) for p in (1, 2, 3)) + step(INPUT) +
    step(TICKS, 2) + packet(1, [BROADCAST_INPUT] + list(encoded(forward=1))) + step(TICKS))

# A departure passed on whose end lies far off.
NETPACKETS['passed_on_far_end'] = (
    game(4, 0) + silence(6) + packet(2, passed_on(2, 1, 0x40000000, 0, [encoded(forward=3)])) +
    b''.join(packet(p, [BROADCAST_INPUT] + list(encoded(forward=p))) for p in (1, 2, 3)) + step(INPUT) +
    step(TICKS, 4))

# A chat line that reads as a lost game, then its sender's abort.
NETPACKETS['lost_game_chat_then_abort'] = (
    game(3, 0) + packet(1, message(1, 'Player 1 says: the game cannot go on')) + packet(1, [ABORT, 1]))

# The line with which a game that lost a leaver's last moves ends, naming
# a player that is heard, then its sender's abort.
NETPACKETS['lost_moves_of_a_player_heard'] = (
    game(3, 0) + step(INPUT) + packet(1, message(1, 'Player 3 (P2) left, and its last moves were lost: the game '
                                                    'cannot go on')) + packet(1, [ABORT, 1]) + step(TICKS))

# The same once that player has been silent a while: the game ends here too.
NETPACKETS['lost_moves_of_a_silent_player'] = (
    game(3, 0) + silence(6) + packet(1, message(1, 'Player 3 (P2) left, and its last moves were lost: the game '
                                                   'cannot go on')) + packet(1, [ABORT, 1]))

# A departure whose barrier waits a while for one player: it is passed on.
NETPACKETS['departure_passed_on_to_a_late_player'] = (
    game(4, 0, leads=[2, 2, 2, 2]) + packet(2, [LEAVES] + list(le32(2))) + packet(1, word(DEPARTURE, 2)) +
    step(TIME, 3) + step(TIME, 3) + packet(1, word(DEPARTURE_DONE, 2)) + step(TICKS) + step(APPLY))

# A master waits for one slave's input and keeps the other hearing.
NETPACKETS['master_waits_for_a_slave'] = (
    game(3, 0, mode='masterslave', leads=[2, 2, 0]) +
    step(WATCH) + step(TIME) + step(WATCH) + step(TIME) + step(WATCH) + step(TIME) + step(WATCH) +
    packet(2, [SLAVE_INPUT] + list(encoded())) + step(FORWARD) + step(TICKS))

# A player quits during a level.
NETPACKETS['quit_while_others_play'] = (
    game(3, 1, leads=[3, 3, 3]) + step(QUIT) + step(TIME, 6) + step(QUIT) + step(WATCH) + step(TICKS))

NETPACKETS['broadcast_exchange'] = (
    game(2, 1, leads=[0, 2]) +
    packet(0, [BROADCAST_INPUT, 0xFD] + list(encoded(forward=5, turn=-40, buttons=1, weapon=3)) +
           list(record(1, 2, 3, 4))) +
    step(INPUT, 3) + step(TICKS, 4) + packet(0, [BROADCAST_INPUT] + list(encoded(actions=0x801, look=-9))) +
    step(SYNC_RECORD) + step(SYNC) + step(TICKS, 2) + step(LOST))

NETPACKETS['broadcast_f2_eight_players'] = (
    game(8, 5, moves=2, leads=[0, 2, 0, 6, 2, 2, 8, 2]) +
    b''.join(packet(p, [BROADCAST_INPUT] + ([0] * 7 if p == 0 else []) + list(encoded(forward=p)))
             for p in (0, 1, 2, 3, 4, 6, 7)) + step(INPUT, 4) + step(TICKS, 6) + step(SYNC))

NETPACKETS['master_frames_to_a_slave'] = (
    game(3, 1, mode='masterslave', leads=[0, 2, 0]) +
    b''.join(packet(0, [MASTER_FRAME] + list(encoded(forward=1) + encoded(forward=2) + encoded(forward=3)) +
                    ([0, 0] if i == 0 else [])) for i in range(3)) +
    packet(0, word(DEPARTURE, 0)) + step(TICKS, 3) + packet(0, [LEAVES] + list(le32(0))) + step(TICKS, 3))

NETPACKETS['slaves_to_the_master'] = (
    game(4, 0, mode='masterslave') +
    b''.join(packet(p, [SLAVE_INPUT] + list(encoded(forward=p)) + list(record(p, 0, 0, 0)))
             for p in (1, 2, 3)) + step(INPUT, 2) + step(FORWARD) + step(TICKS, 2) + step(SYNC) +
    packet(2, [LEAVES] + list(le32(2))) + step(TICKS, 2) + step(APPLY))

NETPACKETS['auto_mode_five_players_f3'] = (
    game(5, 2, mode='auto', moves=3, gone='middle') +
    b''.join(packet(p, [BROADCAST_INPUT] + list(encoded(forward=p))) for p in (0, 1, 3, 4)) + step(INPUT, 3) +
    step(TICKS, 3))

NETPACKETS['departure_between_barriers'] = (
    game(4, 1, gone='first', leads=[0, 4, 4, 4]) +
    packet(3, [LEAVES] + list(le32(3))) + packet(2, word(DEPARTURE, 3)) + packet(2, word(DEPARTURE_DONE, 3)) +
    packet(3, [BROADCAST_INPUT] + list(encoded())) + step(TICKS, 8) + step(APPLY))

NETPACKETS['settings_profile_sound_texts'] = (
    game(3, 0, episodes=True) + packet(1, settings(1)) + packet(2, profile(9, b'Somebody\x01\x02\x03\x04')) +
    packet(1, [REMOTE_SOUND, 7]) + packet(2, [FRAG_TEXT] + list(b'frag 1 killed 2\0')) + packet(1, [KEEP_ALIVE]) +
    packet(1, message(1, '/1 for the first alone')) + packet(2, settings(2, user_map=b'../E1M1.MAP')) +
    packet(1, settings(1, version=0x0113)))

NETPACKETS['settings_held_for_the_episodes'] = (
    game(2, 0, started=False) + packet(1, settings(1, episode=0, level=1)) + step(EPISODES) + step(LEVEL) +
    packet(1, word(LEVEL_START)) + packet(1, [BROADCAST_INPUT] + list(encoded())) + step(INPUT) + step(TICKS))

NETPACKETS['abort_before_the_start'] = (
    game(3, 2, started=False) + packet(0, message(0, 'Player 2 could not start the game: no map')) +
    packet(0, [ABORT, 0]))

NETPACKETS['ten_sync_bytes'] = (
    game(2, 0, ten=True) + packet(1, [BROADCAST_INPUT] + list(encoded()) + [1, 2, 3]) + step(INPUT) +
    step(TICKS) + step(SYNC_RECORD) + step(SYNC))

NETPACKETS['tail_at_the_wrap'] = (
    game(3, 1, tail=0xFFFFFFF0, leads=[20, 10, 30]) +
    packet(0, [BROADCAST_INPUT] + list(encoded())) + packet(0, passed_on(0, 2, 0x10, 0xFFFFFFFE, [encoded()] * 4)) +
    step(INPUT, 8) + step(TICKS, 16))

# ---- Frames ----
# The frames target's byte after the game's: the network layer on top.
LAYER = b'\x01'
ALONE = b'\x00'
# The layer on top, every datagram's CRC made to fit.
LAYER_FIT = b'\x03'
HONEST = b'\x04'

# Two frames from a peer, far ahead of its sequence, each with a departure.
NETFRAMES['departures_ahead_of_the_sequence'] = (
    game(4, 0) + LAYER + packet(1, frame(100, 0, bytes([LEAVES]) + le32(1))) +
    packet(1, frame(228, 0, bytes([LEAVES]) + le32(1))) + step(LOST) + step(TICKS) +
    step(TIME, 8) + step(TIME, 8) + step(LOST) + step(TIME, 8) + step(LOST))

NETFRAMES['packets_of_every_kind_crc_fitted'] = (
    game(4, 0, mode='masterslave', episodes=True) + LAYER_FIT +
    packet(1, frame(0, 0, bytes([SLAVE_INPUT]) + encoded(forward=1))) +
    packet(2, frame(0, 0, settings(2), profile(2, b'Two'))) +
    packet(3, frame(0, 0, bytes([REMOTE_SOUND, 3]))) + packet(3, frame(1, 0, message(3, 'hello') + b'junk')) +
    step(INPUT) + step(FORWARD) + packet(2, frame(2, 0, passed_on(2, 1, 0, 0))) + step(TICKS, 2) +
    step(APPLY))

NETFRAMES['passed_on_half_range'] = (
    game(4, 0) + LAYER + packet(2, frame(0, 0, passed_on(2, 1, 0x80000001, 0x80000000, [encoded(forward=8)]))) +
    step(TICKS))

NETFRAMES['inputs_in_sequence'] = (
    game(3, 2) + LAYER +
    b''.join(packet(p, frame(i, 0, bytes([BROADCAST_INPUT]) + (bytes(2) if p == 0 and i == 0 else b'') +
                             encoded(forward=i))) for i in range(3) for p in (0, 1)) +
    step(INPUT, 3) + step(TICKS, 3) + transport_step(1, 15) + packet(0, frame(3, 1, bytes([KEEP_ALIVE]))))

NETFRAMES['two_packets_and_a_resend'] = (
    game(2, 0) + LAYER +
    packet(1, frame(0, 0, bytes([BROADCAST_INPUT]) + encoded(), bytes([MESSAGE]) + le32(1) + b'hi\0')) +
    packet(1, frame(5, 0, bytes([KEEP_ALIVE]), flags=1)) + packet(1, frame(2, 0, bytes(word(END_SCREEN)))) +
    step(INPUT, 2) + step(TICKS) + packet(1, frame(3, 1, bytes([LEAVES]) + le32(1))) + step(TICKS, 2) +
    step(APPLY))

NETFRAMES['corrupt_and_misplaced'] = (
    game(4, 1) + LAYER + packet(0, frame(0, 0, bytes([KEEP_ALIVE]))[:-1] + b'\0') +
    packet(9, frame(0, 0, bytes([KEEP_ALIVE]))) + packet(1, frame(0, 0, bytes([KEEP_ALIVE]))) +
    packet(2, bytes([0, 0x80, 0, 0x40, 0x00, 1, 2])) + packet(2, frame(0, 0, bytes([ABORT, 2]))))

NETFRAMES['transport_alone_ring_wrap'] = (
    game(2, 0) + ALONE + b''.join(transport_step(0, 15) for _ in range(10)) +
    packet(1, frame(0, 0, bytes([KEEP_ALIVE]), flags=1)) + transport_step(1, 15) +
    packet(1, frame(1, 0, bytes([KEEP_ALIVE]), flags=2)) + transport_step(2, 8) + transport_step(3, 8) +
    transport_step(4, 8) + transport_step(7, 1))

NETFRAMES['transport_alone_resends'] = (
    game(3, 1) + ALONE + transport_step(0, 0) + transport_step(0, 2) + transport_step(0, 12) +
    packet(0, frame(0, 1, bytes([BROADCAST_INPUT]) + encoded())) + transport_step(1, 15) + transport_step(1, 15) +
    packet(2, frame(0, 0, bytes([KEEP_ALIVE]), bytes([KEEP_ALIVE]))) + transport_step(5, 10) +
    transport_step(6, 2) + transport_step(2, 0))


# A frame's second packet, longer than the buffer of the receive after it.
NETFRAMES['second_packet_into_a_smaller_buffer'] = (
    game(2, 0) + ALONE + packet(1, frame(0, 0, bytes([KEEP_ALIVE]), bytes([KEEP_ALIVE]) + bytes(range(1, 100)))) +
    transport_step(6, 8 | 3) + packet(1, frame(2, 0, bytes([KEEP_ALIVE]))) + transport_step(6, 8 | 1) +
    packet(1, frame(3, 0, bytes([KEEP_ALIVE]) * 2)))

# Packets to two peers, sent again after time-outs and requests (two of
# one length, the second's bytes other than the first's: a send step
# without bit 7); one peer acknowledges a part, the other leaves.
NETFRAMES['transport_alone_sends_acks_and_a_leaver'] = (
    game(3, 0) + ALONE + transport_step(0, 1) + bytes([0, 1 << 3]) + transport_step(0, 2) + transport_step(0, 1 + 8) +
    transport_step(0, 2) + transport_step(0, 10) + transport_step(0, 2) + transport_step(7, 1) +
    packet(1, frame(0, 2, bytes([KEEP_ALIVE]))) + transport_step(1, 15) + transport_step(7, 2) +
    packet(2, frame(0, 1, bytes([KEEP_ALIVE]), flags=1)) + transport_step(2, 1) + transport_step(4, 2) +
    transport_step(7, 1) + transport_step(1, 15) + transport_step(3, 1))


# A sound peer whose link holds one frame in ten back and passes it on
# hundreds of frames later, and sends old copies again (193..256 behind
# too): every packet must come once, in order.
def late_copies(sender):
    out = b''
    for n in range(300):
        out += packet(sender, honest(2 if n % 10 == 3 else 0, n & 0x3F, 0, bytes([KEEP_ALIVE, n & 0xFF])))
        if n % 10 == 9:
            out += packet(sender, honest(3, 0, n - 6)) + transport_step(1, 2)
    for behind in (1, 32, 33, 193, 200, 223, 255, 256, 257, 299):
        out += packet(sender, honest(3, 0, 299 - behind)) + packet(sender, honest(4, 7, 299 - behind))
    return out + packet(sender, honest(5, 1, 290)) + transport_step(1, 15) + \
        packet(sender, honest(1, 0xC0, 0, bytes([KEEP_ALIVE])))


NETFRAMES['late_copies_from_a_sound_peer'] = game(2, 0) + HONEST + late_copies(1)
NETFRAMES['late_copies_from_sound_peers_of_three'] = (
    game(3, 1) + HONEST + transport_step(0, 2) + late_copies(0) +
    packet(2, honest(0, 0x40, 0, bytes([KEEP_ALIVE]))) + packet(2, honest(2, 0, 0, bytes([KEEP_ALIVE]))) +
    packet(2, honest(0, 0, 0, bytes([KEEP_ALIVE]))) + packet(2, honest(3, 0, 1)))


def write(folder, seeds):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, folder, name + '.bin'), 'wb') as f:
            f.write(data)


write('netpackets', NETPACKETS)
write('netframes', NETFRAMES)
