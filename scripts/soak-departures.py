#!/usr/bin/env python3
"""Soak test of players leaving network games.

Plays real network games of dreko, several at a time, on this machine: every
player a game process in a copy of the content kit, joined by the UDP driver
on the loopback through DREKO_NETFAULT's faults, on the real clock (the game
and the kit are copied at the start: a build meanwhile changes nothing of the
run).  In each game one player leaves, one other is kept slow to the end of
the game, and the rest stay; the leave may fall a few ticks from the tick
limit.  Each player's outcome is printed (exit code, last line that matters,
ticks in its hash log, whether the logs agree, how long the leave took and
whether the leaver said "Leaving:"), then a summary.  The exit code is 1 when
any game failed: a hang (a game over its time limit, a player still there
150 seconds after one who stays ended at the stop, which that one does once
every player who stays has stopped, or one that says it has waited 120
seconds), a player who stays and does not play to
the stop in step with the others (thrown out by "the game cannot go on",
too), a leaver that failed or played otherwise than they did, a leave that
took a while and said nothing, or an OUT OF SYNC.  Not run by CI.

Some departures and level ends are also played with one datagram in 20
held 4 or 8 seconds while the later ones pass (DREKO_NETFAULT's late): a
late one must never stand in for a newer packet.  Five more kinds of game
are played.  Level ends: player 1 of a cooperative
game walks E1M1 to its exit (content/walkthrough.txt) and every player
presses Space at the statistics screen by its script, every 20 samples from
the level's end; nobody leaves, a slave is slow for 30 seconds from the
level's end, a slave's tick limit falls on the tick the level ends or up to
3 after it, or a slave quits in its window at the statistics screen's wait
(the others press Space late).  Every player who stays must reach the next
level (unless the limit came first) and play on to the stop in step, with
exit code 0, and a leaver there must leave from the wait ("Left while
waiting").  Signals: 3 players, one stopped (SIGSTOP) at its sample 200,
another ended by SIGINT or SIGTERM once it says it waits for the stopped
one, which is continued 2 seconds after that one ended; the leaver must end
by its signal, and the others play on as after any leave.  Leaves at the
statistics screen: 3 or 4 players, every one in a window of the game's own
virtual X server, play E1M1 cooperatively as at a level end; once every
player's picture of the level's last tick is written (DREKO_SHOTS: it sees
the screen), any player, the master too, leaves, before its own key or once
it says it waits after its Space, or presses its Space last, once the
others say they wait, and leaves 0.3 to 1 second later, between the levels
(`@afterkey`): by SIGINT, SIGTERM, F10 and Y, the menu's
quit (Escape, Up, Return, Y), its window closed, or a failure (the next
level's map damaged in a folder of its own, which it fails to load once
every player has pressed its key).  Any key there is the screen's own, F10
and Escape too: "before" presses it and then the quit at once, from the
wait.  The others press Space once each, a few seconds after the leave and
apart, as a person does (`+late`: F10 and Y, the menu's quit or the window
closed, and the others' first Space 15 to 18 seconds after the leaver
ended, which it must do within 40 seconds of its leave; `+nokeys`: the
master of a master/slave game leaves any way but the failure, and the
others press no key at all); the failure comes only once every key is in,
so its player, before its own key, presses last, after the others say they
wait; a Space not seen to land (the player goes on, ends or says it waits)
within 20 seconds fails the game.  Every player who stays must go on to the
next level and play to the stop in step with exit code 0, or, when the
master of a master/slave game left, end within 30 seconds of it, with exit
code 0 saying the master quit, or after its failure with exit code 1
saying it failed; the leaver ends by its signal, with exit code 1 on the
damaged map, or with exit code 0 from the wait ("Left while waiting", and
no "Waiting for player", "Leaving: waiting for", "caught up" or "Left
without an answer" after it).
The time from the leave to the leaver's end is printed, and summed up by
way of leaving.  A peer's end in a level's last seconds (`lastsecs`): 3 or
4 players play E1M1 cooperatively as at a level end, one player but the
first (the held one) in a window; it is stopped (SIGSTOP) once its picture
of a tick between 950 and 1040 is written, and continued once player 1,
whose clock runs on, says it waits for it (so it has sampled its walk past
the level's end).  Another but the first, the leaver, is ended meanwhile
by SIGINT or SIGTERM (and has ended before the held one goes on), or
fails by itself 20 to 60 ticks after that tick as its disk fills (its
hash log meets a file size limit set by prlimit, SIGXFSZ ignored; its
output goes through a pipe).  The end reaches the held one in play: the
menu the game opens for it must close with the level, so that its one
Space, pressed in its window once its picture of the level's last tick is
written, is the statistics screen's.  Every player who stays must reach
the next level and play to the stop in step with exit code 0; the leaver
ends by its signal, or with exit code 1 saying "DREKO_HASHLOG".  Those
not shown the leaver's last line (the links may lose it for good: what is
passed on for a leaver is its moves) are counted.  Games that
dreko-net starts (`launcher`): 3 or 4 players headless, one ended by
SIGTERM once every player wrote its picture of a tick between 30 and 200,
or failing by itself at a tick between 60 and 250 as its disk fills (the
game that dreko-net starts, DREKO_GAME, a wrapper that limits the
leaver's files); dreko-net must stop nobody ("stopping the players"), the
others play to the stop, well past its 10 seconds, in step, with exit
code 0, and dreko-net ends with the leaver's code (143 or 1).

A scenario is a row of the table below, named
PLAYERSp-MODE-dropD[-lateLs]-SLOWNESS-LEAVE, e.g. 3p-masterslave-drop20-starved-f10+close,
3p-broadcast-drop20-late8s-starved-f10 (one datagram in 20 held 8 seconds),
4p-broadcast-drop30-steady-levelend+menu, 3p-broadcast-drop30-stopped@200-sigint,
4p-masterslave-drop40-steady-stats+fail@waiting,
3p-broadcast-drop10-steady-stats+menu@before+late,
4p-masterslave-drop0-steady-stats+close@waiting+nokeys,
3p-masterslave-drop20-held-lastsecs+fail or 4p-broadcast-drop0-steady-launcher+sigterm:
--only takes a regular expression searched in the names (--list shows
them), e.g. 'levelend', 'stopped@200', 'stats', 'late$', 'nokeys',
'lastsecs' or 'launcher'.
Each game draws its scenario, the leaver, the slow player, its tick limit
and its timings from --seed and its number, so a run repeats its draws
(--game N plays game N of them alone, as a failed game's replay; the real
clock and the machine's load are not repeated).

Windowed players need Xvfb and xdotool (scripts/install-deps.sh), closing
the window needs the tests' close_window (built with the tests), a full
disk prlimit (util-linux) and a launched game the build's dreko-net;
without them only the scenarios that can run are drawn.  Ctrl+C ends every game and
removes every temporary folder.
"""

import argparse
import concurrent.futures
import dataclasses
import fcntl
import itertools
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent


# How the slow player is slowed once every player has started (at a level
# end's game, from the level's end): it runs for `run` ms, then stands
# (SIGSTOP) for `stand` ms, again and again until it ends or `lasting`
# seconds are over, or once when not `repeat`.  Ranges are drawn anew each
# time.  None: nobody is slowed so (the signals' leave stops its player).
@dataclasses.dataclass(frozen=True)
class Slowness:
    run: tuple
    stand: tuple
    repeat: bool = True
    lasting: float = None


SLOWNESS = {
    "starved": Slowness(run=(30, 30), stand=(1470, 1470)),
    "jittery": Slowness(run=(20, 100), stand=(200, 1500)),
    "stalling": Slowness(run=(10, 50), stand=(500, 2500)),
    "stopped7s": Slowness(run=(0, 0), stand=(7000, 7000), repeat=False),
    "slow30s": Slowness(run=(30, 30), stand=(370, 370), lasting=30.0),
    "steady": None,
    "stopped@200": None,
    "held": None,
}


# How the leaver leaves: by F10 and Y in its window, asked once or asked
# again (F10 and Y, or its window closed) a while after, or soon after (half
# a second to a second, while its quit has yet to take effect); or by its
# input script, headless, a while before the tick limit or a few ticks
# before or after it (every player given the same limit).  At a level end
# nobody leaves, or a slave's tick limit falls on the level's end, or a
# slave quits at the statistics screen's wait (F10 and Y, the menu's quit,
# or its window closed).  Or the leaver is ended by a signal while it waits
# for a stopped player.  Or, once every player sees the statistics screen,
# any player leaves there (`stats`): before its own key or once it waits
# after its own Space, by a signal, its window's quit or close, or a failure
# (`fails`: its own folder holds the next level's map damaged, which it
# loads once every player has pressed its key); every player has a window.
# There the others' keys may come only well after the leaver ended
# (`late`), or, where the master of a master/slave game leaves, never
# (`no_keys`).  Or, in a level's last seconds, one player in a window is
# held while the leaver ends by a signal or fails as its disk fills
# (`held`, `fills`: its hash log hits a file size limit).  Or the game is
# started by dreko-net and the leaver ends mid-level (`launcher`).
@dataclasses.dataclass(frozen=True)
class Leave:
    window: bool
    again: str = ""  # "", "keys" or "close"
    soon: bool = False
    at_limit: bool = False
    keys: tuple = ("F10", "y")  # the quit in its window; () closes the window
    level_end: bool = False
    leaves: bool = True
    short_limit: bool = False
    signal: int = 0
    # "", "before" (its own key), "waiting" (after it) or "afterkey" (its
    # key the last, the leave a moment after: between the levels)
    stats: str = ""
    fails: bool = False
    late: bool = False
    no_keys: bool = False
    held: bool = False
    fills: bool = False
    launcher: bool = False

    @property
    def closes(self):
        return self.again == "close" or (self.window and not self.keys)

    @property
    def display(self):
        """Whether some player of the game has a window."""
        return self.window or self.held


MENU_QUIT = ("Escape", "Up", "Return", "y")
LEAVES = {
    "f10": Leave(window=True),
    "f10+f10": Leave(window=True, again="keys"),
    "f10+close": Leave(window=True, again="close"),
    "f10+f10soon": Leave(window=True, again="keys", soon=True),
    "f10+closesoon": Leave(window=True, again="close", soon=True),
    "scripted": Leave(window=False),
    "scripted@limit": Leave(window=False, at_limit=True),
    "levelend": Leave(window=False, level_end=True, leaves=False),
    "levelend+limit": Leave(window=False, level_end=True, leaves=False, short_limit=True),
    "levelend+f10": Leave(window=True, level_end=True),
    "levelend+menu": Leave(window=True, level_end=True, keys=MENU_QUIT),
    "levelend+close": Leave(window=True, level_end=True, keys=()),
    "sigint": Leave(window=False, signal=signal.SIGINT),
    "sigterm": Leave(window=False, signal=signal.SIGTERM),
}
# The ways to leave at the statistics screen.  Any key there is the
# screen's own, F10 and Escape too: before its key, the player's F10 or
# Escape goes on to the wait, where it presses them again, at once, and
# the question or the wait's menu opens.
STATS_WAYS = {"sigint": dict(signal=signal.SIGINT), "sigterm": dict(signal=signal.SIGTERM), "fail": dict(fails=True),
              "f10": dict(keys=("F10", "y")), "menu": dict(keys=MENU_QUIT), "close": dict(keys=())}
for way, when in itertools.product(STATS_WAYS, ("before", "waiting")):
    given = dict(STATS_WAYS[way])
    if when == "before" and given.get("keys"):
        given["keys"] = given["keys"][:1] + given["keys"]
    LEAVES[f"stats+{way}@{when}"] = Leave(window=True, level_end=True, stats=when, **given)
# Its key the last, once the others say they wait, and its leave AFTER_KEY
# later: the others go on to the next level's start, where they may stand
# at any of its waits, some still at the screen's.
for way in ("sigint", "sigterm", "f10", "menu", "close"):
    LEAVES[f"stats+{way}@afterkey"] = Leave(window=True, level_end=True, stats="afterkey", **STATS_WAYS[way])
STATS = tuple(("steady", l) for l in LEAVES if LEAVES[l].stats)
# A leave from the wait ends once the others hold its departure: their keys
# come only well after its end.  A master's leave there ends its slaves,
# which press no key at all.
for way, when in itertools.product(("close", "f10", "menu"), ("before", "waiting")):
    LEAVES[f"stats+{way}@{when}+late"] = dataclasses.replace(LEAVES[f"stats+{way}@{when}"], late=True)
for way, when in itertools.product(("sigint", "sigterm", "f10", "menu", "close"), ("before", "waiting")):
    LEAVES[f"stats+{way}@{when}+nokeys"] = dataclasses.replace(LEAVES[f"stats+{way}@{when}"], no_keys=True)
for way, given in (("sigint", dict(signal=signal.SIGINT)), ("sigterm", dict(signal=signal.SIGTERM)),
                   ("fail", dict(fills=True))):
    LEAVES[f"lastsecs+{way}"] = Leave(window=False, level_end=True, held=True, **given)
    if way != "sigint":  # a dreko-net player ignores Ctrl+C
        LEAVES[f"launcher+{way}"] = Leave(window=False, launcher=True, **given)

PLAYERS = (2, 3, 4)
MODES = {"broadcast": [], "masterslave": ["-masterslave"]}
DROPS = (0, 10, 20, 30, 40)
DEPARTURES = tuple(itertools.product(("starved", "jittery", "stalling", "stopped7s"),
                                     ("f10", "f10+f10", "f10+close", "f10+f10soon", "f10+closesoon", "scripted",
                                      "scripted@limit")))
LEVEL_ENDS = (("steady", "levelend"), ("slow30s", "levelend"), ("steady", "levelend+limit"),
              ("steady", "levelend+f10"), ("steady", "levelend+menu"), ("steady", "levelend+close"))
SIGNALS = (("stopped@200", "sigint"), ("stopped@200", "sigterm"))
LATE_KEYS = tuple(("steady", l) for l in LEAVES if LEAVES[l].late)
NO_KEYS = tuple(("steady", l) for l in LEAVES if LEAVES[l].no_keys)
LAST_SECONDS = tuple(("held", l) for l in LEAVES if LEAVES[l].held)
LAUNCHED = tuple(("steady", l) for l in LEAVES if LEAVES[l].launcher)
STATS_PLAYERS = (3, 4)
# Datagrams a route holds for seconds while later ones pass, then sends:
# by then hundreds of newer frames have come.
LATE_PERCENT = 5
LATES = (4, 8)
LATE_DROPS = (0, 20)
LATE_DEPARTURES = (("starved", "f10"), ("jittery", "f10+close"), ("stalling", "scripted"))


@dataclasses.dataclass(frozen=True)
class Scenario:
    players: int
    mode: str
    drop: int
    slowness: str
    leave: str
    late: int = 0  # seconds one datagram in LATE_PERCENT is held while later ones pass

    @property
    def name(self):
        late = f"-late{self.late}s" if self.late else ""
        return f"{self.players}p-{self.mode}-drop{self.drop}{late}-{self.slowness}-{self.leave}"

    @property
    def faults(self):
        late = f",late={LATE_PERCENT},latems={self.late * 1000}" if self.late else ""
        return f"drop={self.drop},dup=5,delay=10{late}"


SCENARIOS = [Scenario(p, m, d, s, l) for p, m, d in itertools.product(PLAYERS, MODES, DROPS)
             for s, l in DEPARTURES + LEVEL_ENDS] + [Scenario(3, m, 30, s, l) for m in MODES for s, l in SIGNALS] + \
    [Scenario(p, m, d, s, l) for p, m, d in itertools.product(STATS_PLAYERS, MODES, DROPS)
     for s, l in STATS + LATE_KEYS + LAST_SECONDS + LAUNCHED] + \
    [Scenario(p, "masterslave", d, s, l) for p, d in itertools.product(STATS_PLAYERS, DROPS) for s, l in NO_KEYS] + \
    [Scenario(p, m, d, s, l, late) for p, m, d, late in itertools.product(PLAYERS, MODES, LATE_DROPS, LATES)
     for s, l in LATE_DEPARTURES + LEVEL_ENDS[:1]]

TICKS = (360, 450)           # the tick limit's range
FIRST_ASK = (2.0, 5.0)       # seconds from the start of the slowness to the quit
ASK_AGAIN = (0.5, 6.5)       # seconds from the quit to the second ask
ASK_AGAIN_SOON = (0.5, 1.0)
# A scripted quit at the limit: the script's Y is sample 195, and the quit
# takes effect a tick or two later; the limit falls this far from it.
AT_LIMIT = (185, 205)
NOT_AT_ONCE = 1.0            # a leave this long should have said "Leaving:"
# A player who stays ends with exit code 0 at its stop only once every other
# player who stays has stopped too: a player still there this long after is
# one that stands at its stop (the shut-down's wait lasts 100 s at most).
STOP_GRACE = 150.0
# A player that says it has waited this long stands for ever: no wait of a
# game that goes on lasts so long (a leave is over within 32 seconds).  The
# waits are told at 5, 10, 20, 40, 80, 140 seconds and so on.
STOOD_WAITING = 120
WAITED = re.compile(r"Waiting for player \d.* for (\d+) seconds")
READY_MARK = "Auto run OFF"  # every script's Caps Lock at sample 90
STAY_SCRIPT = "90 CapLck\n"
# The Caps Lock after the Y tells when the Y was taken: the leave's start.
# A leaver held by a slow peer may take no sample after it: then its first
# "Leaving:" (a quarter of a second after) tells.
LEAVE_SCRIPT = "90 CapLck\n150 F10\n195 Y\n196 CapLck\n"
LEFT_MARKS = ("Auto run ON", "Leaving:")
# A leave that ended so, not asked again, waited 30 seconds: when its start
# is not known, this tells that it should have said "Leaving:".
LONG_LEAVE = "Left before player"
# Its GameType: 2 (DrekoBath), or 1 (cooperative) at a level end.
NET_INI = "[options]\nOnline=commit\nGameType={}\nEpisodeID=0\nLevelID=0\n"
THROWN_OUT = "the game cannot go on"
# A stayer left alone with the leaver plays on without last moves it lacks.
PLAYED_WITHOUT = "what it sent last was lost"
MEANINGFUL = re.compile(r"Cooperative: |[Ll]eft|Leaving|[Ww]aiting|Stopped with|cannot go on|OUT OF SYNC|"
                        r"Lost the connection|[Ee]rror|[Ff]atal|[Ii]nterrupted|Terminated|DREKO_HASHLOG|"
                        r"master computer")
POLL = 0.05

# A level end's game: player 1 walks E1M1 by the walk-through but its last
# line, the statistics screen's key; its last sample uses the exit switch,
# and tick n takes sample n: a tick limit of that sample + 1 stops the game
# on the tick the level ends.
WALK = [l for l in (REPO / "content" / "walkthrough.txt").read_text().splitlines() if l and not l.startswith("#")]
WALK_SCRIPT = "".join(l + "\n" for l in WALK[:-1])
LEVEL_END = int(WALK[-2].split()[0]) + 1
LEVEL_END_TICKS = (LEVEL_END + 150, LEVEL_END + 400)
FIRST_LEVEL, NEXT_LEVEL = "Cooperative: First Room", "Cooperative: Feature Map"
NEXT_MAP = "E1M2.MAP"
# The others mark the level's end by a Caps Lock a little before it (they
# stand still: auto run changes nothing); the walker's keys may not change.
END_MARK = "Auto run OFF"
END_SCRIPT = f"{LEVEL_END - 18} CapLck\n"
# Space every 20 samples from the level's end (samples go on at the
# statistics screen); a player who stays beside one who quits there
# presses from 20 seconds later, past the 201 samples it may have taken
# ahead of the ticks, so that the leaver waits for it.
SPACES = (20, 3000)
LATE = 201 + 600
WAITING = "Waiting for player"
# Leaves at the statistics screen: every player's picture of the level's
# last tick tells that it sees the screen; the others press Space once
# each, as a person does, a few seconds after the leave and apart.
SHOT_TICK = LEVEL_END - 1
SHOT = f"tick{SHOT_TICK:06d}.{{}}.png"
LATE_KEY = (2.0, 6.0)
KEYS_APART = (0.5, 3.0)
AFTER_KEY = (0.3, 1.0)
# A key that landed at the statistics screen is seen within this long: the
# player goes on, ends or says that it waits (5 seconds into its wait).
KEY_SEEN = 20.0
MASTER_QUIT = "because the master computer quit"
FAILED_LOAD = "Map File does not match CRC"
LEFT_WAITING = "Left while waiting for player"
# The player stopped beside a signalled one: at its sample 200, continued
# this long after the leaver ended.
STOP_MARK, STOP_SCRIPT = "Auto run ON", "200 CapLck\n"
CONTINUE_AFTER = 2.0
MASTER_FAILED = "because the master computer failed"
# What a leave from the statistics screen's wait says no more after its
# "Left while waiting": it ends once the others hold its departure.
AFTER_LEFT_WAITING = (WAITING, "Leaving: waiting for", "caught up", "Left without an answer")
# A leaver whose others' keys come late ends well before them: it is given
# this long from its leave, and they press Space this long after its end.
LEAVER_ENDS = 40.0
LATE_AFTER_END = (15.0, 18.0)
# Slaves whose master left at the statistics screen end this soon after it.
SLAVES_END = 30.0
# A peer's end in the level's last seconds: the held player is stopped at
# its picture of a tick drawn here, until player 1 says it waits for it;
# one that fails does so this many ticks later, at its hash log's line.
HELD_AT = (950, 1040)
FILLS_AFTER = (20, 60)
HELD_WAIT = 60.0     # for player 1's wait line, and for the leaver's end
FILLED = "DREKO_HASHLOG: "
END_LINES = {signal.SIGINT: "Interrupted (Ctrl+C)", signal.SIGTERM: "Terminated (SIGTERM)", None: FILLED}
# A game started by dreko-net: the leaver ends at a tick drawn here (its
# SIGTERM once every player wrote its picture of it, or its hash log's
# line); the others play on well past the launcher's 10 seconds.
LAUNCHER_LEAVE = (30, 200)
LAUNCHER_FILLS = (60, 250)
LAUNCHER_TICKS = (600, 750)
STOPPING = "stopping the players"
STARTED = "Starting Game: "


class Stopped(Exception):
    """The run was interrupted: the game ends where it is."""


class Children:
    """Every process the run started, so that all of them end with it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._procs = set()
        self.stopping = threading.Event()

    def start(self, args, **kwargs):
        with self._lock:
            if self.stopping.is_set():
                raise Stopped()
            # A session of its own: no terminal's Ctrl+C or hang-up reaches
            # it but through this run, which ends it.
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
            self._procs.add(proc)
            return proc

    def end(self, proc):
        with self._lock:
            self._procs.discard(proc)
        if proc.poll() is None:
            # Its whole group, its own session's: dreko-net's players are in
            # it.  Not yet reaped, its id is still the group's.
            for sig in (signal.SIGCONT, signal.SIGKILL):
                try:
                    os.killpg(proc.pid, sig)
                except ProcessLookupError:
                    pass
        proc.wait()

    def end_all(self):
        self.stopping.set()
        with self._lock:
            procs = list(self._procs)
        for proc in procs:
            self.end(proc)

    def check(self):
        if self.stopping.is_set():
            raise Stopped()


class PortRun:
    """COUNT consecutive free UDP ports, held (by the tests' lock files, so
    that the tests running meanwhile stay clear of them) until closed."""

    FIRST, LAST = 20000, 32000

    def __init__(self, count, rng):
        lockdir = Path(tempfile.gettempdir()) / "dreko-test-ports"
        lockdir.mkdir(exist_ok=True)
        try:
            lockdir.chmod(0o1777)
        except OSError:
            pass
        span = self.LAST - self.FIRST - count + 1
        start = rng.randrange(span)
        for tried in range(span):
            base = self.FIRST + (start + tried) % span
            self.locks = [fd for fd in (self._lock(lockdir, base + i) for i in range(count)) if fd is not None]
            if len(self.locks) == count:
                self.base = base
                return
            self.close()
        raise RuntimeError("no free run of UDP ports")

    @staticmethod
    def _lock(lockdir, port):
        fd = os.open(lockdir / str(port), os.O_RDWR | os.O_CREAT, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
                s.bind(("127.0.0.1", port))
            return fd
        except OSError:
            os.close(fd)
            return None

    def close(self):
        for fd in self.locks:
            os.close(fd)
        self.locks = []


class VirtualDisplay:
    """An Xvfb of the game's own: keys pressed in one game's window never
    go to another's, whose xdotool took the focus meanwhile."""

    def __init__(self, children, rng):
        self.children = children
        self.proc = None
        first = 4300 + rng.randrange(200) * 8
        for number in range(first, first + 64):
            if self._start(number):
                self.name = f":{number}"
                return
        raise RuntimeError("no virtual X server could be started")

    def _start(self, number):
        read, write = os.pipe()
        try:
            self.proc = self.children.start(
                ["Xvfb", f":{number}", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            os.close(read)
            raise
        finally:
            os.close(write)
        text = b""
        with os.fdopen(read, "rb") as pipe:
            # The server writes its number once it is ready, and ends at once
            # when another holds the number (the pipe closes).
            while b"\n" not in text:
                part = pipe.read1(16)
                if not part:
                    break
                text += part
        if text.strip() == str(number).encode():
            return True
        self.close()
        return False

    def close(self):
        if self.proc:
            self.proc.send_signal(signal.SIGTERM)  # removes its lock file
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
            self.children.end(self.proc)
            self.proc = None


@dataclasses.dataclass
class Draw:
    """What one game drew: its scenario and the chances within it."""
    number: int
    scenario: Scenario
    leaver: int  # player numbers, from 1; None when nobody leaves
    slow: int    # the slow or stopped one; None when nobody is
    ticks: int
    fault_seed: int
    first_ask: float
    ask_again: float
    short: int = None  # the one given a tick limit at the level's end
    short_ticks: int = None
    # At the statistics screen, seconds from the leave (or, late, the
    # leaver's end) to the others' first Space.
    late: float = None
    apart: tuple = ()   # and between the others' Spaces
    after_key: float = None  # from the leaver's key, the last, to its leave
    held_at: int = None  # the held player's stop, or dreko-net's leaver's SIGTERM, at this tick
    fills_at: int = None  # the leaver's disk is full at its hash log's line of this tick

    @staticmethod
    def make(number, seed, scenarios):
        rng = random.Random(f"{seed}:{number}")
        s = rng.choice(scenarios)
        how = LEAVES[s.leave]
        # A master who leaves ends a master/slave game: the leaver is a slave.
        # At a level end player 1 walks; the others are the slaves.  At the
        # statistics screen any player leaves, the master too.
        # With no keys after its leave, the master leaves.
        first = 1 if how.stats else 2 if s.mode == "masterslave" or how.level_end else 1
        leaver = 1 if how.no_keys else rng.randint(first, s.players) if how.leaves else None
        others = [p for p in range(2 if how.level_end else 1, s.players + 1) if p != leaver]
        slow = rng.choice(others) if s.slowness != "steady" else None
        ticks = AT_LIMIT if how.at_limit else LEVEL_END_TICKS if how.level_end else \
            LAUNCHER_TICKS if how.launcher else TICKS
        draw = Draw(number, s, leaver, slow, rng.randint(*ticks), rng.randrange(1, 10000), rng.uniform(*FIRST_ASK),
                    rng.uniform(*(ASK_AGAIN_SOON if how.soon else ASK_AGAIN)))
        if how.short_limit:
            draw.short, draw.short_ticks = rng.choice(others), LEVEL_END + rng.randint(0, 3)
        if how.stats:
            draw.late = rng.uniform(*LATE_KEY)
            draw.apart = tuple(rng.uniform(*KEYS_APART) for _ in range(s.players - 2))
            if how.stats == "afterkey":
                draw.after_key = rng.uniform(*AFTER_KEY)
        if how.late:
            draw.late = rng.uniform(*LATE_AFTER_END)
        if how.held or (how.launcher and how.signal):
            draw.held_at = rng.randint(*(HELD_AT if how.held else LAUNCHER_LEAVE))
        if how.fills:
            draw.fills_at = draw.held_at + rng.randint(*FILLS_AFTER) if how.held else rng.randint(*LAUNCHER_FILLS)
        return draw

    @property
    def stop(self):
        """The tick every player stops at."""
        return self.short_ticks or self.ticks

    def role(self, player):
        held = LEAVES[self.scenario.leave].held
        return "leaver" if player == self.leaver else "held" if player == self.slow and held else \
            "slow stayer" if player == self.slow else "early stop" if player == self.short else "stayer"

    @property
    def master_leaves(self):
        """The master leaves a master/slave game: the slaves end with it."""
        return self.leaver == 1 and self.scenario.mode == "masterslave"

    @property
    def master_fails(self):
        """Its slaves end as after a failure: exit code 1, no hash log."""
        return self.master_leaves and LEAVES[self.scenario.leave].fails


@dataclasses.dataclass
class Outcome:
    """What became of one player."""
    player: int
    role: str
    code: object = None  # exit code, "killed" when hung
    last_line: str = ""
    hashes: list = None
    log: str = ""        # how its log agrees with the others'
    log_ok: bool = True
    leave_seconds: object = None
    again_seconds: object = None
    told: object = None  # whether it said "Leaving:", for a leave not over at once
    lacked: bool = False  # a stayer that never had the leaver's last moves
    ended: object = None  # seconds into the game, None when it did not end


@dataclasses.dataclass
class Result:
    draw: Draw
    hung: bool = False
    failures: list = dataclasses.field(default_factory=list)
    outcomes: list = dataclasses.field(default_factory=list)
    error: str = ""
    seconds: float = 0.0
    # No player who stays had the leaver's last moves (the link lost them
    # for good): the game rightly cannot go on, or one left alone plays on
    # without them.
    nobody_had: bool = False
    missed_level: int = 0  # players who stay and did not reach the next level
    launcher: str = ""  # dreko-net's exit code and last line of its own
    unshown: list = dataclasses.field(default_factory=list)  # players who stay not shown the leaver's last line

    @property
    def in_step(self):
        # Slaves whose master left end with it, where they are, alike; after
        # its failure as failures, which abandon their hash logs.
        d = self.draw
        if d.master_fails:
            ended = lambda o: o.code == 1 and o.log_ok
        elif d.master_leaves:
            ended = lambda o: o.code == 0 and o.hashes is not None and o.log_ok
        else:
            ended = lambda o: o.code == 0 and o.hashes is not None and len(o.hashes) == d.stop and o.log_ok
        return not self.hung and not self.error and all(ended(o) for o in self.outcomes if o.role != "leaver")

    @property
    def thrown_out(self):
        return sum(THROWN_OUT in o.last_line for o in self.outcomes if o.role != "leaver")

    @property
    def untold(self):
        return any(o.told is False for o in self.outcomes)


class Game:
    """One game's processes in its own folder, watched until they end."""

    def __init__(self, draw, build, children, folder, limit):
        self.draw = draw
        self.build = build
        self.children = children
        self.folder = Path(folder)
        self.deadline = time.monotonic() + limit
        self.procs = {}
        self.ended_at = {}
        self.display = None
        self.stood = None  # who was found standing for ever, and how
        self.pumps = []    # the threads that copy a piped output into its file

    def out(self, player):
        return self.folder / f"out{player}.txt"

    def hashlog(self, player):
        return self.folder / f"h{player}.log"

    def picture(self, tick, player):
        return self.folder / f"tick{tick:06d}.{player}.png"

    def read(self, name):
        try:
            return (self.folder / name).read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def output(self, player):
        return self.read(self.out(player).name)

    def env(self, player, port_base):
        s, d = self.draw.scenario, self.draw
        how = LEAVES[s.leave]
        env = dict(os.environ,
                   DREKO_VIDEO="none", DREKO_CLOCK="real",
                   DREKO_TICKS=str(d.short_ticks if player == d.short else d.ticks),
                   DREKO_HASHLOG=str(self.hashlog(player)),
                   DREKO_INPUT=str(self.folder / f"keys{player}.txt"),
                   DREKO_NETFAULT=f"seed={d.fault_seed + player},{s.faults}")
        held = how.held and player == d.slow
        if (player == d.leaver and how.window) or how.stats or held:
            env.update(DREKO_VIDEO="window", DISPLAY=self.display.name, DREKO_AUDIO="none",
                       ASAN_OPTIONS="detect_leaks=0")
        if how.stats:
            env.update(DREKO_SHOTS=str(SHOT_TICK), DREKO_SHOTDIR=str(self.folder),
                       DREKO_WINDOW_TILE=f"{player}/{s.players}")
        if held:
            env.update(DREKO_SHOTS=f"{d.held_at},{SHOT_TICK}", DREKO_SHOTDIR=str(self.folder))
        return env

    def cwd(self, player):
        """Where the player runs: the game's folder, or a folder of its own
        where the next level's map is damaged for the player who fails."""
        how = LEAVES[self.draw.scenario.leave]
        return self.folder / f"p{player}" if how.fails and player == self.draw.leaver else self.folder

    def start(self, ports, rng):
        s, d = self.draw.scenario, self.draw
        for e in self.build.content.iterdir():
            if e.is_file():
                shutil.copy(e, self.folder)
        how = LEAVES[s.leave]
        (self.folder / "NET.INI").write_text(NET_INI.format(1 if how.level_end else 2))
        if how.fails:
            own = self.cwd(d.leaver)
            own.mkdir()
            for e in self.folder.iterdir():
                if e.is_file():
                    shutil.copy(e, own)
            damage_map(self.build.next_map, own / NEXT_MAP)
        if how.display:
            self.display = VirtualDisplay(self.children, rng)
        for p in range(1, s.players + 1):
            (self.folder / f"keys{p}.txt").write_text(self.script(p))
            args = [str(self.build.dreko), "-net", f"udp:{p}:{s.players}:{ports.base}",
                    "-getopt", "NET.INI", "-nocd", "-nodemo"] + MODES[s.mode]
            if how.fills and p == d.leaver:
                # Its disk fills: the limit holds for every file it writes,
                # so its output goes through a pipe into the file.
                args = full_disk(hash_log_bytes_before(d.fills_at)) + args
                self.procs[p] = self.children.start(args, cwd=self.cwd(p), env=self.env(p, ports.base),
                                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.pumps.append(threading.Thread(target=pump, args=(self.procs[p].stdout, self.out(p)),
                                                   daemon=True))
                self.pumps[-1].start()
                continue
            with open(self.out(p), "wb") as out:
                self.procs[p] = self.children.start(args, cwd=self.cwd(p), env=self.env(p, ports.base),
                                                    stdout=out, stderr=subprocess.STDOUT)

    def script(self, player):
        d, how = self.draw, LEAVES[self.draw.scenario.leave]
        if how.stats:
            # Every key at the statistics screen is pressed in the windows.
            return WALK_SCRIPT if player == 1 else END_SCRIPT
        if how.held and player == d.slow:
            return ""  # its Space is pressed in its window
        if how.level_end:
            # Beside a leaver at the statistics screen's wait, late.
            first = LEVEL_END + (LATE if how.leaves and player != d.leaver and not how.held else 0)
            spaces = "".join(f"{n} Space\n" for n in range(first, first + SPACES[1], SPACES[0]))
            return (WALK_SCRIPT if player == 1 else END_SCRIPT) + spaces
        if player == d.leaver and not how.window and not how.signal:
            return LEAVE_SCRIPT
        return STAY_SCRIPT + (STOP_SCRIPT if how.signal and player == d.slow else "")

    def ready(self):
        """Whether every player plays: the first level started, or each
        one's first Caps Lock taken."""
        mark = FIRST_LEVEL if LEAVES[self.draw.scenario.leave].level_end else READY_MARK
        return all(mark in self.output(p) for p in self.procs)

    def watch(self, seconds=None, until=lambda: False):
        """Notes who ended, for `seconds` or until `until()` holds or every
        player ended; False once the game's time limit is over or a player
        stands at its stop."""
        end = self.deadline if seconds is None else min(self.deadline, time.monotonic() + seconds)
        while True:
            self.children.check()
            for p, proc in self.procs.items():
                if p not in self.ended_at and proc.poll() is not None:
                    self.ended_at[p] = time.monotonic()
            if until() or len(self.ended_at) == len(self.procs):
                return True
            if self.standing():
                return False
            if time.monotonic() >= end:
                return time.monotonic() < self.deadline
            time.sleep(POLL)

    def standing(self):
        """Whether a player stands for ever (told in `stood`): still there
        STOP_GRACE after a player who stays ended at its stop, or saying it
        has waited STOOD_WAITING."""
        left = [p for p in sorted(self.procs) if p not in self.ended_at]
        stopped = [t for p, t in self.ended_at.items() if p != self.draw.leaver and self.procs[p].returncode == 0]
        if left and stopped and time.monotonic() - min(stopped) >= STOP_GRACE:
            self.stood = f"player {left[0]} stood at its stop {STOP_GRACE:.0f} s after another ended"
            return True
        for p in left:
            waited = max(map(int, WAITED.findall(self.output(p))), default=0)
            if waited >= STOOD_WAITING:
                self.stood = f"player {p} said it waited {waited} seconds"
                return True
        d = self.draw
        if LEAVES[d.scenario.leave].stats and d.master_leaves and d.leaver in self.ended_at:
            late = [p for p in left if time.monotonic() - self.ended_at[d.leaver] >= SLAVES_END]
            if late:
                self.stood = f"player {late[0]} was still there {SLAVES_END:.0f} s after its master ended"
                return True
        return False

    def running(self, player):
        if player not in self.ended_at and self.procs[player].poll() is not None:
            self.ended_at[player] = time.monotonic()
        return player not in self.ended_at

    def x(self, args):
        """A command on the game's display; its output, None when it failed."""
        try:
            done = subprocess.run(args, env=dict(os.environ, DISPLAY=self.display.name), capture_output=True,
                                  text=True, timeout=10, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return None
        return done.stdout if done.returncode == 0 else None

    def window(self, player):
        found = (self.x(["xdotool", "search", "--all", "--pid", str(self.procs[player].pid),
                         "--onlyvisible", "--name", "^dreko$"]) or "").split()
        return found[0] if found else None

    def press(self, player, keys, pause=0.5):
        """Keys in the player's window half a second apart, as the tests
        press them; False when they could not be pressed.  The focus is the
        window's before each key (xdotool waits for it)."""
        w = self.window(player)
        for i, key in enumerate(keys):
            time.sleep(pause if i == 0 else 0.5)
            if not w or self.x(["xdotool", "windowfocus", "--sync", w]) is None or \
                    self.x(["xdotool", "key", key]) is None:
                return False
        return True

    def close_window(self, player):
        """Asks the window to close, as a desktop's close button does."""
        w = self.window(player)
        return bool(w) and self.x([str(self.build.close_window), w]) is not None

    def end(self):
        for proc in self.procs.values():
            self.children.end(proc)
        for thread in self.pumps:
            thread.join()
        if self.display:
            self.display.close()


class LauncherGame(Game):
    """A game that dreko-net starts: one process whose children are the
    players, each one's lines in its output marked "[n] ".  They are
    watched by their process ids, and their codes are the launcher's lines
    of their ends; the launcher itself is player 0 in `procs`."""

    FOUND_WITHIN = 30.0  # for the launcher to start every player
    launcher = None

    def out(self, player):
        return self.folder / "launcher.txt"

    def hashlog(self, player):
        return self.folder / f"h.log.{player}"

    def output(self, player):
        """The player's lines without their mark; 0: the launcher's own."""
        text = self.read("launcher.txt")
        if player == 0:
            return "".join(l for l in text.splitlines(True) if not re.match(r"\[\d+\] ", l))
        mark = f"[{player}] "
        return "".join(l[len(mark):] for l in text.splitlines(True) if l.startswith(mark))

    def start(self, ports, rng):
        s, d = self.draw.scenario, self.draw
        how = LEAVES[s.leave]
        for e in self.build.content.iterdir():
            if e.is_file():
                shutil.copy(e, self.folder)
        game = self.build.dreko
        if how.fills:
            # The launcher starts every player alike: the leaver's is told by
            # its network word.
            game = self.folder / "full-disk-game"
            words = " ".join(f"'{w}'" for w in full_disk(hash_log_bytes_before(d.fills_at)))
            game.write_text(f"#!/bin/sh\ncase \"$2\" in udp:{d.leaver}:*) exec {words} '{self.build.dreko}' \"$@\" ;;"
                            f"\nesac\nexec '{self.build.dreko}' \"$@\"\n")
            game.chmod(0o755)
        env = dict(os.environ, DREKO_GAME=str(game), DREKO_VIDEO="none", DREKO_CLOCK="real",
                   DREKO_TICKS=str(d.ticks), DREKO_HASHLOG=str(self.folder / "h.log"), DREKO_INPUT="",
                   DREKO_NETFAULT=f"seed={d.fault_seed},{s.faults}")
        if how.signal:
            env.update(DREKO_SHOTS=str(d.held_at), DREKO_SHOTDIR=str(self.folder))
        args = [str(self.build.launcher), "--players", str(s.players), "--port", str(ports.base),
                "-nocd", "-nodemo"] + MODES[s.mode]
        with open(self.out(0), "wb") as out:
            self.launcher = self.children.start(args, cwd=self.folder, env=env, stdout=out,
                                                stderr=subprocess.STDOUT)
        self.procs[0] = self.launcher
        found, until = {}, time.monotonic() + self.FOUND_WITHIN
        while len(found) < s.players and self.launcher.poll() is None and time.monotonic() < until:
            self.children.check()
            time.sleep(POLL)
            found = self.launched()
        if len(found) < s.players:
            raise RuntimeError(f"dreko-net started players {sorted(found)} of {s.players}")
        for n, pid in sorted(found.items()):
            self.procs[n] = LaunchedPlayer(self, n, pid)

    def launched(self):
        """The launcher's players by number, its children found by their
        network word."""
        found = {}
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1]) != self.launcher.pid:
                    continue
                words = (entry / "cmdline").read_bytes().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            for w in words:
                if m := re.fullmatch(rb"udp:(\d+):\d+:\d+", w):
                    found[int(m.group(1))] = int(entry.name)
        return found

    def ready(self):
        """Whether every player passed the start-up barrier: a leaver that
        fails early may do so before any key of a script would be taken
        (and the others' menus, opened by its end, take the keys then)."""
        return all(STARTED in self.output(p) for p in self.procs if p)

    def end(self):
        if self.launcher:
            self.children.end(self.launcher)


class LaunchedPlayer:
    """A player that dreko-net started, as far as a process of this run's
    goes: it has ended once its process is gone (or a zombie), and its code
    is the launcher's line of its end (none: 0), a signal's as negative."""

    def __init__(self, game, number, pid):
        self.game, self.number, self.pid = game, number, pid
        self.born = self._stat()[1]
        self.gone = False

    def _stat(self):
        """Its state and start time; None for a process that is not it."""
        try:
            fields = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()
            return fields[0], fields[19]
        except (OSError, IndexError):
            return None, None

    def poll(self):
        if not self.gone:
            state, born = self._stat()
            self.gone = state in (None, "Z", "X") or born != self.born
        return self.returncode

    @property
    def returncode(self):
        if not self.gone:
            return None
        found = re.search(rf"^dreko-net: player {self.number} ended with code (\d+)$", self.game.output(0), re.M)
        code = int(found.group(1)) if found else 0
        return 128 - code if code > 128 else code

    def send_signal(self, sig):
        if self.poll() is None:
            os.kill(self.pid, sig)


def hash_log_bytes_before(tick):
    """The bytes of a hash log before its line of the tick ("%lld %08x\n" a
    tick from tick 0): a file size limit there fails that line's write."""
    return sum(len(str(t)) + 10 for t in range(tick))


def full_disk(limit):
    """The words before a command that runs it with files of at most limit
    bytes, failing a write past it (SIGXFSZ ignored: Python sets it to its
    default for its children) instead of being killed."""
    return ["sh", "-c", 'trap "" XFSZ; limit=$1; shift; exec prlimit --fsize="$limit" -- "$@"', "sh", str(limit)]


def pump(source, path):
    """Copies a pipe into the file until its end, as it comes."""
    with source, open(path, "ab") as out:
        while part := source.read1(65536):
            out.write(part)
            out.flush()


def damage_map(source, target):
    """The map with bytes amiss in its middle: its check fails on load, the
    game's error for a damaged file (a loose file takes the place of the
    archive's entry)."""
    data = bytearray(source.read_bytes())
    for i in range(len(data) // 2, min(len(data), len(data) // 2 + 64)):
        data[i] ^= 0x5A
    target.write_bytes(data)


def keep_slow(proc, slowness, rng, done, begin):
    """Slows the process from when `begin()` holds until it ends, `done` is
    set or the slowness lasted its time; continued at the end."""
    try:
        while not begin():
            if done.wait(POLL) or proc.poll() is not None:
                return
        over = time.monotonic() + (slowness.lasting or float("inf"))
        while not done.is_set() and proc.poll() is None and time.monotonic() < over:
            proc.send_signal(signal.SIGSTOP)
            done.wait(rng.uniform(*slowness.stand) / 1000)
            proc.send_signal(signal.SIGCONT)
            if not slowness.repeat:
                break
            done.wait(rng.uniform(*slowness.run) / 1000)
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGCONT)


def leave(game, draw, result):
    """Makes the leaver leave; the moments its leave began (None when
    unknown) and it was asked again (None when it was not)."""
    how = LEAVES[draw.scenario.leave]
    if not how.leaves:
        return None, None
    if how.stats:
        return leave_at_stats(game, draw, result), None
    if how.held:
        return last_seconds(game, draw, result), None
    if how.launcher:
        return launched_leave(game, draw, result), None
    if how.signal:
        return interrupt(game, draw, result, how.signal)
    if not how.window:
        marked = lambda: any(mark in game.output(draw.leaver) for mark in LEFT_MARKS)
        game.watch(until=lambda: marked() or not game.running(draw.leaver))
        return (time.monotonic() if marked() else None), None
    if how.level_end:
        game.watch(until=lambda: waits_at_the_end(game, draw.leaver) or not game.running(draw.leaver))
        if not waits_at_the_end(game, draw.leaver):
            result.failures.append("the leaver never said it waited at the statistics screen")
            return None, None
    else:
        game.watch(draw.first_ask)
    if not game.running(draw.leaver):
        result.failures.append("the leaver ended before it quit")
        return None, None
    if not (game.press(draw.leaver, how.keys) if how.keys else game.close_window(draw.leaver)):
        what = f"given {' '.join(how.keys)}" if how.keys else "closed"
        result.failures.append(f"the leaver's window could not be {what}")
        return None, None
    asked = time.monotonic()
    if not how.again:
        return asked, None
    game.watch(max(0.0, asked + draw.ask_again - time.monotonic()))
    if not game.running(draw.leaver):
        return asked, None
    again = game.press(draw.leaver, ["F10", "y"]) if how.again == "keys" else game.close_window(draw.leaver)
    asked_again = time.monotonic()
    # Its window may have gone meanwhile, as it ended.
    if not again and game.watch(1.0, until=lambda: not game.running(draw.leaver)) and game.running(draw.leaver):
        result.failures.append("the leaver could not be asked again")
    return asked, asked_again


def waits_at_the_end(game, player):
    """Whether the player said it waits, after its mark of the level's end."""
    out = game.output(player)
    return END_MARK in out and WAITING in out[out.index(END_MARK):]


def leave_at_stats(game, draw, result):
    """Once every player sees the statistics screen, the leaver leaves
    there, before its own key or once it says it waits after its Space,
    and the others press Space once each, late; the moment of the leave:
    its signal, its last key, its window closed, or for one that fails the
    last key, whoever pressed it, after which the next level is loaded.
    Late, the others press only once the leaver ended, or LEAVER_ENDS after
    its leave; after a master's leave with no keys, they press none."""
    how = LEAVES[draw.scenario.leave]
    leaver, others = draw.leaver, [p for p in sorted(game.procs) if p != draw.leaver]
    seen = lambda: all((game.folder / SHOT.format(p)).exists() for p in game.procs)
    game.watch(until=lambda: seen() or len(game.ended_at) > 0)
    if not seen():
        missing = [p for p in game.procs if not (game.folder / SHOT.format(p)).exists()]
        result.failures.append(f"players {missing} never showed the statistics screen")
        return None
    keys = KeyWatch(game, result)
    if how.stats == "afterkey":
        for p, pause in zip(others, (draw.late,) + draw.apart):
            game.watch(pause)
            keys.press(p)
        if not keys.wait_seen():
            return None
        if not keys.press(leaver):
            result.failures.append("the leaver ended before its key")
            return None
        game.watch(draw.after_key)
    if how.stats == "waiting":
        if not keys.press(leaver, wait=True):
            return None
    if how.fails and how.stats == "before":
        # Its own key, the last, starts the next level, which it fails to load.
        for p, pause in zip(others, (draw.late,) + draw.apart):
            game.watch(pause)
            keys.press(p)
        if not keys.wait_seen():
            return None
        game.watch(until=lambda: all(keys.says_waiting(p) for p in others) or not game.running(leaver))
        return keys.pressed_at[leaver] if keys.press(leaver) else None
    if not how.fails:
        if not game.running(leaver):
            result.failures.append("the leaver ended before it left")
            return None
        if how.signal:
            game.procs[leaver].send_signal(how.signal)
        elif not (game.press(leaver, how.keys) if how.keys else game.close_window(leaver)):
            what = f"given {' '.join(how.keys)}" if how.keys else "closed"
            result.failures.append(f"the leaver's window could not be {what}")
            return None
    left_at = time.monotonic()
    if how.no_keys or how.stats == "afterkey":
        return left_at
    if how.late:
        game.watch(LEAVER_ENDS, until=lambda: not game.running(leaver))
        if game.running(leaver):
            result.failures.append(f"the leaver was still there {LEAVER_ENDS:.0f} s after it left, "
                                   "the others' keys not yet pressed")
    for p, pause in zip(others, (draw.late,) + draw.apart):
        game.watch(pause)
        keys.press(p)
        if how.fails:
            left_at = keys.pressed_at.get(p, left_at)
    keys.wait_seen()
    return left_at


class KeyWatch:
    """Space pressed once in a player's window at the statistics screen,
    and seen to land: the player goes on, ends, or says it waits."""

    def __init__(self, game, result):
        self.game, self.result = game, result
        self.since, self.pressed_at = {}, {}

    def press(self, player, wait=False):
        """Presses it; with wait, until it lands (False when it did not)."""
        if not self.game.running(player):
            return False
        self.since[player] = len(self.game.output(player))
        if not self.game.press(player, ["space"], pause=0):
            # Its window went as it ended meanwhile (a slave whose master
            # left, say): no key was to land.
            self.game.watch(1.0, until=lambda: not self.game.running(player))
            del self.since[player]
            if not self.game.running(player):
                return False
            self.result.failures.append(f"player {player}'s window could not be given Space")
            return False
        self.pressed_at[player] = time.monotonic()
        return self.wait_seen([player]) if wait else True

    def landed(self, player):
        out = self.game.output(player)[self.since[player]:]
        return any(mark in out for mark in (WAITING, NEXT_LEVEL, MASTER_QUIT)) or not self.game.running(player)

    def says_waiting(self, player):
        return player in self.since and WAITING in self.game.output(player)[self.since[player]:]

    def wait_seen(self, players=None):
        """Waits until each pressed player's key landed; one that did not
        within KEY_SEEN is a key lost on its way (a fault of this script's,
        or of the game's input)."""
        players = list(self.since) if players is None else players
        for p in players:
            self.game.watch(max(0.0, self.pressed_at[p] + KEY_SEEN - time.monotonic()),
                            until=lambda: self.landed(p))
            if not self.landed(p):
                self.result.failures.append(f"player {p}'s Space was not seen in {KEY_SEEN:.0f} s")
                return False
        return True


def last_seconds(game, draw, result):
    """A peer's end in the level's last seconds: the held player is stopped
    at its picture of its drawn tick until player 1, whose clock runs on,
    says it waits for it (so it has sampled its walk past the level's end);
    meanwhile the leaver is sent its signal and ends, or, to fail, reaches
    its full disk's tick once the held one runs again.  The held one presses
    Space in its window once its picture of the level's last tick is
    written.  The moment of the signal (None for a failure)."""
    how = LEAVES[draw.scenario.leave]
    held, leaver = draw.slow, draw.leaver
    game.watch(until=lambda: game.picture(draw.held_at, held).exists() or not game.running(held))
    if not game.picture(draw.held_at, held).exists():
        result.failures.append(f"player {held} never wrote its picture of tick {draw.held_at}")
        return None
    game.procs[held].send_signal(signal.SIGSTOP)
    waits, since = f"{WAITING} {held}", len(game.output(1))
    said = lambda: waits in game.output(1)[since:]
    game.watch(HELD_WAIT, until=lambda: said() or not game.running(1))
    sent = None
    if not said():
        result.failures.append(f"player 1 did not say \"{waits}\" while it was held")
    elif how.signal and game.running(leaver):
        game.procs[leaver].send_signal(how.signal)
        sent = time.monotonic()
        game.watch(HELD_WAIT, until=lambda: not game.running(leaver))
        if game.running(leaver):
            result.failures.append(f"the leaver was still there {HELD_WAIT:.0f} s after its signal")
    game.procs[held].send_signal(signal.SIGCONT)
    game.watch(until=lambda: game.picture(SHOT_TICK, held).exists() or not game.running(held))
    if not game.picture(SHOT_TICK, held).exists():
        result.failures.append(f"player {held} never showed the statistics screen")
        return sent
    keys = KeyWatch(game, result)
    if keys.press(held):
        keys.wait_seen()
    return sent


def launched_leave(game, draw, result):
    """The leaver of a game that dreko-net started is sent SIGTERM once every
    player wrote its picture of the drawn tick, mid-level; one that fails
    does so by itself.  The moment of the signal (None for a failure)."""
    how = LEAVES[draw.scenario.leave]
    if not how.signal:
        return None
    players = range(1, draw.scenario.players + 1)
    played = lambda: all(game.picture(draw.held_at, p).exists() for p in players)
    game.watch(until=lambda: played() or len(game.ended_at) > 0)
    if not played() or not game.running(draw.leaver):
        result.failures.append(f"not every player played to tick {draw.held_at}, or one ended before it")
        return None
    game.procs[draw.leaver].send_signal(how.signal)
    return time.monotonic()


def interrupt(game, draw, result, sig):
    """Stops the slow player at its mark, sends the leaver the signal once it
    says it waits for that one, and continues the stopped one a while after
    the leaver ended; the moment of the signal."""
    stopped = game.procs[draw.slow]
    game.watch(until=lambda: STOP_MARK in game.output(draw.slow) or not game.running(draw.slow))
    stopped.send_signal(signal.SIGSTOP)
    waits, since = f"{WAITING} {draw.slow}", len(game.output(draw.leaver))
    said = lambda: waits in game.output(draw.leaver)[since:]
    game.watch(until=lambda: said() or not game.running(draw.leaver))
    sent = None
    if not said() or not game.running(draw.leaver):
        result.failures.append(f"the leaver ended or stood without saying \"{waits}\"")
    else:
        game.procs[draw.leaver].send_signal(sig)
        sent = time.monotonic()
        game.watch(until=lambda: not game.running(draw.leaver))
        game.watch(CONTINUE_AFTER)
    stopped.send_signal(signal.SIGCONT)
    return sent, None


def play(draw, build, children, limit, keep):
    """Plays one game to its end or its time limit; a failed one's outputs
    and logs are copied into keep/game-N when keep is given."""
    result = Result(draw)
    how = LEAVES[draw.scenario.leave]
    started = time.monotonic()
    rng = random.Random(f"{draw.number}:{draw.fault_seed}")
    with tempfile.TemporaryDirectory(prefix="dreko-soak-") as folder:
        game = (LauncherGame if how.launcher else Game)(draw, build, children, folder, limit)
        done = threading.Event()
        slower = ports = None
        try:
            ports = PortRun(draw.scenario.players, rng)
            game.start(ports, rng)
            if game.watch(until=game.ready) and game.ready():
                slowness = SLOWNESS[draw.scenario.slowness]
                if slowness:
                    # At a level end, from the slow one's mark of it.
                    begin = (lambda: END_MARK in game.output(draw.slow)) if how.level_end else (lambda: True)
                    slower = threading.Thread(target=keep_slow, daemon=True,
                                              args=(game.procs[draw.slow], slowness, random.Random(rng.random()),
                                                    done, begin))
                    slower.start()
                left_at, again_at = leave(game, draw, result)
                result.hung = not game.watch()
                if result.hung and keep:
                    record_stacks(game, started)
            else:
                left_at = again_at = None
                result.hung = len(game.ended_at) < len(game.procs)
                if not result.hung:
                    result.failures.append("a player ended before every player started")
        except (RuntimeError, OSError) as e:
            result.error = str(e)
            left_at = again_at = None
        finally:
            done.set()
            if slower:
                slower.join()
            game.end()
            if ports:
                ports.close()
        result.seconds = time.monotonic() - started
        judge(game, draw, result, left_at, again_at, started)
        if keep and result.failures:
            kept = Path(keep) / f"game-{draw.number}"
            kept.mkdir(parents=True, exist_ok=True)
            for f in itertools.chain(game.folder.glob("out*.txt"), game.folder.glob("h*.log"),
                                     game.folder.glob("h.log.*"), game.folder.glob("launcher.txt"),
                                     game.folder.glob("stacks.txt")):
                shutil.copy(f, kept)
    return result


def record_stacks(game, started):
    """Where each player that has not ended stands, by the debugger when
    there is one, and when the others ended, into stacks.txt: a hang is
    read from there."""
    lines = []
    for p, proc in sorted(game.procs.items()):
        if p in game.ended_at:
            lines.append(f"player {p}: ended {game.ended_at[p] - started:.0f} s into the game")
            continue
        lines.append(f"player {p}: running (pid {proc.pid})")
        if shutil.which("gdb"):
            try:
                lines.append(subprocess.run(
                    ["gdb", "-p", str(proc.pid), "-batch", "-ex", "thread apply all bt 12"],
                    capture_output=True, text=True, timeout=60).stdout)
            except (OSError, subprocess.TimeoutExpired) as e:
                lines.append(f"no stack: {e}")
    (game.folder / "stacks.txt").write_text("\n".join(lines) + "\n")


def exit_code(code):
    return signal.Signals(-code).name if code < 0 else code


def hashes_of(path):
    """The hashes of a hash log, None when there is none (a game that ended
    by an error abandons its log)."""
    try:
        return path.read_text().split()[1::2]
    except FileNotFoundError:
        return None


def first_difference(a, b):
    for t, (x, y) in enumerate(zip(a, b)):
        if x != y:
            # As where one ran a tick more on the level's last state.
            again = " (a tick repeated)" if t and (x == a[t - 1] or y == b[t - 1]) else ""
            return f"differs at tick {t}{again}"
    return "" if len(a) == len(b) else f"{len(a)} and {len(b)} ticks"


def last_line(out):
    lines = [l.strip() for l in out.splitlines() if l.strip() and not l.startswith("Network: ")]
    meaningful = [l for l in lines if MEANINGFUL.search(l)]
    return (meaningful or lines or ["(no output)"])[-1]


def judge(game, draw, result, left_at, again_at, started):
    """Each player's outcome from its output and hash log; the failures."""
    how = LEAVES[draw.scenario.leave]
    for p in range(1, draw.scenario.players + 1):
        o = Outcome(p, draw.role(p))
        if p in game.procs:
            o.code = exit_code(game.procs[p].returncode) if p in game.ended_at else "killed"
        if p in game.ended_at:
            o.ended = game.ended_at[p] - started
        out = game.output(p)
        o.last_line = last_line(out)
        o.hashes = hashes_of(game.hashlog(p))
        if p == draw.leaver and p in game.ended_at:
            if left_at is not None:
                o.leave_seconds = game.ended_at[p] - left_at
            if again_at is not None:
                o.again_seconds = game.ended_at[p] - again_at
            # A signal ends it without a leave (Ctrl+C gives the peers a
            # few seconds to take its last word); one that quits at a wait
            # says so at once ("Left while waiting"), then gives the others
            # a while to answer.
            if not how.signal and not how.level_end and not how.fills and \
                    ((o.leave_seconds or 0) > NOT_AT_ONCE or (o.leave_seconds is None and LONG_LEAVE in out)):
                o.told = "Leaving:" in out
        if "OUT OF SYNC" in out:
            result.failures.append(f"player {p} is out of sync")
        # Its own lines, not a peer's message shown as "NAME : text".
        o.lacked = THROWN_OUT in o.last_line or any(
            line.startswith("Player ") and PLAYED_WITHOUT in line for line in out.splitlines())
        if how.level_end and p != draw.leaver and draw.stop > LEVEL_END and NEXT_LEVEL not in out and \
                not draw.master_leaves:
            result.missed_level += 1
        if draw.master_leaves and p != draw.leaver:
            said = MASTER_FAILED if draw.master_fails else MASTER_QUIT
            if said not in out:
                result.failures.append(f"player {p} did not say \"{said}\"")
        # The leaver's last line, which the links may lose for good: what
        # is passed on for a leaver is its moves.  Counted, no failure.
        if how.held and p != draw.leaver and f" : {END_LINES[how.signal or None]}" not in out:
            result.unshown.append(p)
        result.outcomes.append(o)
    stayers = [o for o in result.outcomes if o.role != "leaver"]
    result.nobody_had = draw.leaver is not None and bool(stayers) and all(o.lacked for o in stayers)
    for o in stayers:
        compare_stayer(o, [x for x in stayers if x is not o and x.hashes is not None], draw.master_fails)
    if draw.master_leaves and how.stats and draw.leaver in game.ended_at:
        late = [p for p in range(2, draw.scenario.players + 1)
                if game.ended_at.get(p, float("inf")) - game.ended_at[draw.leaver] > SLAVES_END]
        if late and not result.hung:
            result.failures.append(f"players {late} ended over {SLAVES_END:.0f} s after their master")
    if how.launcher:
        judge_launcher(game, draw, result)
    if result.missed_level:
        result.failures.append(f"{result.missed_level} players who stay did not reach the next level")
    if draw.leaver is not None:
        judge_leaver(game, draw, result, stayers)
    if result.untold:
        result.failures.append("a leave that took a while did not say \"Leaving:\"")
    if result.thrown_out and not result.nobody_had:
        result.failures.append(f"{result.thrown_out} stayers thrown out while another had the leaver's last moves")
    if result.hung and game.stood is not None:
        result.failures.append(f"hung: {game.stood}")
    elif result.hung:
        result.failures.append("hung: killed at the time limit")
    elif not result.in_step and not result.nobody_had:
        result.failures.append("not every stayer played to the stop in step")
    if result.error:
        result.failures.append(result.error)


def judge_leaver(game, draw, result, stayers):
    how = LEAVES[draw.scenario.leave]
    leaver = result.outcomes[draw.leaver - 1]
    # Ended by its signal, it leaves no hash log.
    compare_leaver(leaver, max((o.hashes for o in stayers if o.hashes), key=len, default=None), draw.scenario,
                   needs_log=not how.signal and not how.fails and not how.fills)
    ends = ("killed", signal.Signals(how.signal).name if how.signal else 1 if how.fails or how.fills else 0)
    if leaver.code not in ends:
        result.failures.append(f"the leaver ended with {leaver.code}")
    if not leaver.log_ok and not result.nobody_had:
        result.failures.append("the leaver played otherwise than the stayers")
    out = game.output(draw.leaver)
    if how.fails and FAILED_LOAD not in out:
        result.failures.append(f"the leaver did not fail on the damaged map (\"{FAILED_LOAD}\")")
    if how.fills and FILLED not in out:
        result.failures.append(f"the leaver did not fail on its full disk (\"{FILLED}\")")
    if how.stats and LEFT_WAITING in out:
        after = out[out.index(LEFT_WAITING):]
        for said in AFTER_LEFT_WAITING:
            if said in after:
                result.failures.append(f"the leaver said \"{said}\" after \"{LEFT_WAITING}\"")
    if how.stats and how.stats != "afterkey" and not how.fails and NEXT_LEVEL in out:
        result.failures.append("the leaver went on to the next level")
    if how.level_end and how.window and leaver.code == 0 and LEFT_WAITING not in out and how.stats != "afterkey":
        early = leaver.hashes is not None and len(leaver.hashes) < LEVEL_END
        result.failures.append(f"the leaver did not say \"{LEFT_WAITING}\"" + (
            f" (it quit after {len(leaver.hashes)} ticks, before the level's end)" if early else ""))


def judge_launcher(game, draw, result):
    """dreko-net's own part: it stops nobody, who were all told of the
    leaver's end, and ends with the leaver's code."""
    how = LEAVES[draw.scenario.leave]
    if not game.launcher:
        return  # the game could not start: its error tells
    own = game.output(0)
    code = exit_code(game.launcher.returncode) if game.launcher.returncode is not None else "killed"
    result.launcher = f"exit {code} | " + ((own.strip().splitlines() or ["(no line of its own)"])[-1])
    wanted = 128 + how.signal if how.signal else 1
    if code != wanted:
        result.failures.append(f"dreko-net ended with {code}, not the leaver's {wanted}")
    stop = next((l for l in own.splitlines() if STOPPING in l), None)
    if stop:
        result.failures.append(f"dreko-net stopped the players: \"{stop}\"")


def compare_stayer(o, others, failed=False):
    """Its log against the other stayers' that have one; after a failure
    of its master, a slave abandons its log."""
    if o.hashes is None:
        o.log, o.log_ok = ("no hash log (its master failed)", True) if failed else ("no hash log (an error)", False)
        return
    o.log = next((f"P{x.player}'s: {d}" for x in others if (d := first_difference(o.hashes, x.hashes))), "")
    o.log_ok = not o.log
    o.log = o.log or ("same as the other stayers'" if others else "no other stayer's log")


def compare_leaver(o, reference, scenario, needs_log=True):
    """Its log against the longest stayer's, but its last tick (the one
    that took its quit)."""
    if o.hashes is None or reference is None:
        o.log = "no hash log" if o.hashes is None else "no stayer's log"
        o.log_ok = o.hashes is not None or not needs_log
        return
    upto = min(len(o.hashes) - 1, len(reference))
    differs = next((t for t in range(upto) if o.hashes[t] != reference[t]), None)
    o.log = "agrees to its end" if upto == len(o.hashes) - 1 else f"agrees to tick {upto}"
    # Alone, or in a master/slave game, a stayer plays on without last
    # moves that the links lost for good.
    o.log_ok = differs is None or scenario.players == 2 or scenario.mode == "masterslave"
    if differs is not None:
        o.log = f"differs at tick {differs}" + (" (last moves lost)" if o.log_ok else "")


def seconds(value):
    return "    -  " if value is None else f"{value:5.1f} s"


def report(result, total):
    d = result.draw
    how = LEAVES[d.scenario.leave]
    verdict = "ok" if not result.failures else "FAILED: " + "; ".join(result.failures)
    if not result.failures and result.nobody_had:
        verdict += " (no player who stays had the leaver's last moves)"
    if result.unshown:
        verdict += f" (players {result.unshown} not shown the leaver's last line)"
    asked = (f", asked after {d.first_ask:.1f} s" if how.window and not how.level_end else "") + \
        (f", again {d.ask_again:.1f} s later" if how.again else "") + \
        (f", player {d.short} stops at {d.short_ticks} (the level's end + {d.short_ticks - LEVEL_END})"
         if d.short else "") + \
        (", the others press no key" if how.no_keys else
         f", the others' Space {d.late:.1f} s after the leave" + (" (after the leaver's end)" if how.late else "") +
         "".join(f", then {a:.1f} s" for a in d.apart) +
         (f", its key last, its leave {d.after_key:.1f} s after" if d.after_key is not None else "")
         if how.stats else "") + \
        (f", player {d.slow} held at tick {d.held_at}" if how.held else "") + \
        (f", SIGTERM at tick {d.held_at}" if how.launcher and how.signal else "") + \
        (f", its disk full at tick {d.fills_at}" if how.fills else "")
    lines = [f"game {d.number}/{total} {d.scenario.name}: ticks {d.ticks}, fault seed {d.fault_seed}, "
             f"leaver {d.leaver or '-'}, slow {d.slow or '-'}{asked}; {result.seconds:.0f} s: {verdict}"]
    for o in result.outcomes:
        told = {None: "-", True: "yes", False: "NO"}[o.told]
        ticks = "-" if o.hashes is None else len(o.hashes)
        ended = "  -  " if o.ended is None else f"{o.ended:3.0f} s"
        lines.append(f"  {d.scenario.name}  P{o.player} {o.role:<11} exit {str(o.code):<6} ended {ended}  ticks {ticks:>4}  "
                     f"{o.log:<30} leave->end {seconds(o.leave_seconds)}  again->end {seconds(o.again_seconds)}  "
                     f"said Leaving: {told:<3}  | {o.last_line}")
    if result.launcher:
        lines.append(f"  {d.scenario.name}  dreko-net {result.launcher}")
    return "\n".join(lines)


def summary(results, interrupted):
    games = len(results)
    failed = sum(bool(r.failures) for r in results)
    lines = [
        "summary" + (" (interrupted)" if interrupted else "") + ":",
        f"  games played:                          {games}",
        f"  every stayer played to the stop in step: {sum(r.in_step for r in results)}",
        f"  stayers thrown out (\"{THROWN_OUT}\"): {sum(r.thrown_out for r in results)}"
        f" in {sum(r.thrown_out > 0 for r in results)} games",
        f"  of those, games where no player who stays had the leaver's last moves: "
        f"{sum(r.nobody_had and r.thrown_out > 0 for r in results)}",
        f"  level ends, players who stay and did not reach the next level: "
        f"{sum(r.missed_level for r in results)} in {sum(r.missed_level > 0 for r in results)} games",
        f"  last seconds, players who stay not shown the leaver's last line: "
        f"{sum(len(r.unshown) for r in results)} in {sum(bool(r.unshown) for r in results)} games",
        f"  hangs:                                 {sum(r.hung for r in results)}",
        f"  leaves not told (\"Leaving:\"):          {sum(r.untold for r in results)}",
        f"  games failed:                          {failed}",
    ]
    stats = [r for r in results if (lambda h: h.stats or h.held or h.launcher)(LEAVES[r.draw.scenario.leave])]
    if stats:
        lines.append("  leaves at the statistics screen, in the level's last seconds and under dreko-net "
                     "(games, failed, hangs; leave->end min/median/max):")
        for leave in sorted({r.draw.scenario.leave for r in stats}):
            rs = [r for r in stats if r.draw.scenario.leave == leave]
            times = sorted(o.leave_seconds for r in rs for o in r.outcomes if o.leave_seconds is not None)
            spread = f"{times[0]:5.1f} {statistics.median(times):5.1f} {times[-1]:5.1f} s" if times else "-"
            lines.append(f"    {leave:<28} {len(rs):3} {sum(bool(r.failures) for r in rs):3} "
                         f"{sum(r.hung for r in rs):3}   {spread}")
    return "\n".join(lines)


@dataclasses.dataclass
class Build:
    dreko: Path
    content: Path
    close_window: Path
    next_map: Path  # the map a player who fails at the statistics screen finds damaged
    launcher: Path

    @staticmethod
    def find(folder):
        folder = Path(folder).resolve()
        content = folder / "content" / "out"
        cache = folder / "CMakeCache.txt"
        if cache.exists():
            found = re.search(r"^DREKO_CONTENT_DIR:\w+=(.*)$", cache.read_text(errors="replace"), re.M)
            if found:
                content = Path(found.group(1))
        build = Build(folder / "bin" / "dreko", content, folder / "tests" / "close_window",
                      content / "rff" / NEXT_MAP, folder / "bin" / "dreko-net")
        if not os.access(build.dreko, os.X_OK):
            sys.exit(f"soak-departures: no game at {build.dreko}: build it first "
                     "(cmake --preset default && cmake --build --preset default)")
        if not (content / "DREKO.RFF").exists() or not build.next_map.exists():
            sys.exit(f"soak-departures: no content kit at {content} (build the target 'content')")
        return build

    def private_copy(self, folder):
        """The game and kit copied into folder: a build that runs meanwhile
        in the build folder (the tests, a fault-planting tool) relinks the
        game and writes the kit again, under games that start then."""
        folder = Path(folder)
        (folder / "kit").mkdir()
        for e in self.content.iterdir():
            if e.is_file():
                shutil.copy(e, folder / "kit")
        shutil.copy(self.dreko, folder / "dreko")
        shutil.copy(self.next_map, folder / NEXT_MAP)
        # The launcher starts the game beside it: the copy.
        if os.access(self.launcher, os.X_OK):
            shutil.copy(self.launcher, folder / "dreko-net")
        return Build(folder / "dreko", folder / "kit", self.close_window, folder / NEXT_MAP, folder / "dreko-net")


def playable(build, only):
    """The scenarios the filter picks that this machine can play; notes on
    those it cannot."""
    pattern = re.compile(only)
    picked = [s for s in SCENARIOS if pattern.search(s.name)]
    notes = []
    def drop(unplayable, note):
        nonlocal picked
        if any(unplayable(LEAVES[s.leave]) for s in picked):
            picked = [s for s in picked if not unplayable(LEAVES[s.leave])]
            notes.append(note)

    if not (shutil.which("Xvfb") and shutil.which("xdotool")):
        drop(lambda how: how.display, "Xvfb or xdotool is missing (scripts/install-deps.sh): no player in a window")
    if not os.access(build.close_window, os.X_OK):
        drop(lambda how: how.closes, f"no {build.close_window} (build the target close_window): no window is closed")
    if not shutil.which("prlimit"):
        drop(lambda how: how.fills, "prlimit (util-linux) is missing: no disk fills")
    if not os.access(build.launcher, os.X_OK):
        drop(lambda how: how.launcher, f"no {build.launcher}: no game is started by dreko-net")
    return picked, notes


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build", nargs="?", default=str(REPO / "build" / "default"),
                   help="the build folder, with bin/dreko and the content kit (default: %(default)s)")
    p.add_argument("-n", "--games", type=positive, default=8, help="games to play (default: %(default)s)")
    p.add_argument("--game", type=positive, metavar="N",
                   help="play only game N of the draws of --seed and --only, again (a failed game's replay)")
    p.add_argument("-j", "--jobs", type=positive, default=4, help="games at once (default: %(default)s)")
    p.add_argument("--seed", type=int, default=None, help="seed of the draws (default: from the clock, printed)")
    p.add_argument("--limit", type=positive, default=600,
                   help="seconds a game may take before it is killed and reported hung (default: %(default)s)")
    p.add_argument("--only", default="", metavar="REGEX",
                   help="play only the scenarios whose names this searches, e.g. '^3p-.*-starved-'")
    p.add_argument("--keep", metavar="DIR", help="copy the outputs and hash logs of failed games into DIR/game-N")
    p.add_argument("--list", action="store_true", help="list the scenarios --only picks, and play nothing")
    return p.parse_args()


def main():
    args = parse_args()
    # Run from a desktop, a player would open its window on the user's display
    # (and SDL_VIDEODRIVER=wayland would take it there from the game's own);
    # the windows of the game's own Xvfb need none of the user's X cookies.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        os.environ.pop(name, None)
    os.environ["XAUTHORITY"] = os.devnull
    try:
        re.compile(args.only)
    except re.error as e:
        sys.exit(f"soak-departures: --only {args.only!r} is no regular expression: {e}")
    build = Build.find(args.build)
    scenarios, notes = playable(build, args.only)
    if args.list:
        print("\n".join(s.name for s in scenarios))
        return 0
    for note in notes:
        print(f"note: {note}")
    if not scenarios:
        sys.exit(f"soak-departures: no scenario to play matches --only {args.only!r}")
    seed = args.seed if args.seed is not None else int(time.time()) % 100000
    played = f"game {args.game} of the draws" if args.game else f"{args.games} games, {args.jobs} at once"
    print(f"soak-departures: {played}, seed {seed}, "
          f"{len(scenarios)} scenarios, limit {args.limit} s", flush=True)

    private = tempfile.TemporaryDirectory(prefix="dreko-soak-build-")
    build = build.private_copy(private.name)
    children = Children()
    # SIGTERM and a hang-up end the run as Ctrl+C does.  Ctrl+C's too, also
    # where this run was started with it ignored (a background job): the
    # games would inherit that, and some are sent it.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.default_int_handler)
    results, interrupted = [], False
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs)
    try:
        futures = [pool.submit(play, Draw.make(n, seed, scenarios), build, children, args.limit, args.keep)
                   for n in ([args.game] if args.game else range(1, args.games + 1))]
        pending = set(futures)
        while pending:
            finished, pending = concurrent.futures.wait(pending, timeout=0.5,
                                                        return_when=concurrent.futures.FIRST_COMPLETED)
            for f in finished:
                if f.exception() and not isinstance(f.exception(), Stopped):
                    raise f.exception()
                if not f.exception():
                    results.append(f.result())
                    print(report(results[-1], args.game or args.games), flush=True)
    except KeyboardInterrupt:
        interrupted = True
        print("\nsoak-departures: interrupted: ending every game", flush=True)
    finally:
        children.end_all()
        pool.shutdown(wait=True, cancel_futures=True)
        private.cleanup()
    print(summary(results, interrupted))
    if interrupted:
        return 130
    return 1 if any(r.failures for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
