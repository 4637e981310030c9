#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target: one sample of each input a target takes, laid out
the way that target reads its bytes. Run from anywhere; rewrites fuzz/corpus/<target>/."""
import json
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def write(target, name, data):
    folder = HERE / target
    folder.mkdir(exist_ok=True)
    (folder / name).write_bytes(data)


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode()


# fuzz_incubator_message: the first byte picks the topic (its low two bits: status, live, alarm,
# schedule) and the name; the rest is the payload.
TIME = "2026-12-22T19:21:39.120Z"
values = {q: {"value": v, "unit": "°C"} for q, v in
          [("t1", 37.52), ("t2", 37.48), ("t3", 37.6), ("t4", 37.41), ("avg_t3_t4", 37.5),
           ("avg_t1_t2", 37.5)]}
values["humidity"] = {"value": 55, "unit": "%"}
alarm = {"kind": "above_high", "quantity": "t1", "text": "T1 вище межі 37,5 на 0,6",
         "value": 38.1, "bound": 37.5, "set_point": None, "day": 3,
         "since": "2026-12-22T19:20:39.120Z", "acknowledged": False}
day = {"day": 1, "temperature": 37.8, "humidity": 55, "turn": 1, "turn_period_h": 2,
       "ventilation_min": 5, "ventilation_temperature": 36.5}
messages = {
    "status-online": (0, {"state": "online", "port": "/dev/ttyUSB0", "streaming": True}),
    "status-no-port": (4, {"state": "online", "port": None, "streaming": False}),
    "status-offline": (8, {"state": "offline"}),
    "live-main": (1, {"time": TIME, "readings": 11,
                      "values": dict(values, running_time={"value": [3, 12, 30, 7]})}),
    "live-compact": (5, {"time": TIME, "readings": 7, "values": values}),
    "alarm-raised": (2, {"time": TIME, "change": "raised", "alarm": alarm, "active": [alarm]}),
    "alarm-cleared": (6, {"time": TIME, "change": "cleared", "alarm": alarm, "active": []}),
    "schedule": (3, {"time": TIME, "source": "verified",
                     "days": [day, dict(day, day=2, humidity=None)]}),
}
for name, (steer, body) in messages.items():
    write("fuzz_incubator_message", name, bytes([steer]) + compact(body))


# fuzz_receive_engine reads through FuzzedDataProvider: strings from the front (a backslash and
# another character end one), numbers and flags from the back, one byte each here.
class Script:
    def __init__(self, compact_program):
        self.front = bytearray()
        self.back = [int(compact_program), 0]  # the program, the decimal separator

    def step(self, *numbers):
        self.back.extend(numbers)

    def arrive(self, wire):
        for at in range(0, len(wire), 48):
            chunk = wire[at:at + 48]
            self.front += chunk.replace(b"\\", b"\\\\") + b"\\x"
            self.step(0, len(chunk) - 1)  # bytes arrive; the notification counts them all

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def live_message(fields):
    return b"G\r\n" + b"".join(f.encode() + b"\r\n" for f in fields)


def read_reply(groups):
    reply = b"R\r\r"
    for group in range(1, groups + 1):
        for code in [str(10 + group % 90), "50", "55", "02", "12", "30", "37", "05"]:
            reply += code.encode() + b"\r"
    return reply


main_live = ["2537", "2541", "2500", "2490", "2495", "2539", "55", "7", "30", "12", "3", "0"]
compact_live = ["1234", "1250", "2450", "2400", "2500", "1242", "55"]
for name, program, command, wire in [
    ("main-live", False, 1, live_message(main_live) * 3),
    ("main-read", False, 0, read_reply(32)),
    ("compact-live", True, 1, live_message(compact_live) * 3),
    ("compact-read", True, 0, read_reply(31)),
]:
    script = Script(program)
    script.step(8)           # Connect
    script.step(4, command)  # START or the schedule read
    script.arrive(wire)
    write("fuzz_receive_engine", name, script.bytes())

# fuzz_schedule_file: the first byte steers the chunks; the rest is a schedule file, one cell a
# line, 32 rows of 7 cells (and the compact program's 25 rows).
for name, rows in [("main", 32), ("compact", 25)]:
    lines = []
    for row in range(rows):
        lines += [f"{37 + row % 3},5", "55", "1", "2", "5", "36,5", ""]
    write("fuzz_schedule_file", name, bytes([7]) + "\r\n".join(lines).encode("cp1251") + b"\r\n")
