"""TLE text: TLE.from_lines on mutated real lines.

An input that starts with "1" is two lines separated by the first line feed. Any other input is
a program of edits to a real pair of lines (the engine is not instrumented, so libFuzzer would
otherwise keep few real lines to mutate): its second and third bytes choose the pair, then
every three bytes replace, insert or delete one byte. The lines either make a record, whose
regenerated lines read back to the same record, or are refused: InternalError for text that
cannot be read, ValueError for a set the store refuses. Nothing else may happen.
"""
import atheris

with atheris.instrument_imports():
    from vastorin.elements import TLE
    from vastorin.exceptions import InternalError

from common import shared_lines, run

FILES = ["catalog_3le_2023-09.txt", "celestrak_geo_20260530.tle", "celestrak_starlink_20260530.tle",
         "SGP4-VER.TLE"]


def real_pairs():
    pairs = []
    for name in FILES:
        lines = [line for line in shared_lines(name, 600) if line[:2] in (b"1 ", b"2 ")]
        pairs += [first + b"\n" + second for first, second in zip(lines, lines[1:])
                  if first.startswith(b"1 ") and second.startswith(b"2 ")]
    return pairs + [
        b"1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997\n"
        b"2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010",
        b"1 A0001U 20001A   24366.99999999 -.99999999 -99999-9  25000-1 4  9990\n"
        b"2 A0001 180.0000 360.0000 9999999 360.0000   0.0000 99.99999999999999",
    ]


PAIRS = real_pairs()
INTERESTING = b" .+-059AIOZ\t\x00\xc3\xa9\r"


def seeds():
    return PAIRS + [bytes([0, i, 0, 0, 20, 0]) for i in range(8)]


def edited(data: bytes) -> bytes:
    """The real pair that data chooses, with data's edits applied."""
    text = bytearray(PAIRS[(data[1] << 8 | data[2]) % len(PAIRS)])
    for i in range(3, len(data) - 2, 3):
        kind, where, value = data[i] % 5, data[i + 1] % (len(text) + 1), data[i + 2]
        if kind == 0 and where < len(text):
            text[where] = value
        elif kind == 1 and where < len(text):
            text[where] = INTERESTING[value % len(INTERESTING)]
        elif kind == 2:
            text.insert(where, INTERESTING[value % len(INTERESTING)])
        elif kind == 3 and where < len(text):
            del text[where]
        elif kind == 4:
            text.insert(where, value)
    return bytes(text)


def fields(tle):
    return (tle.norad_id, tle.designator, tle.classification, tle.type, tle.epoch.days_since_1950,
            tle.inclination, tle.raan, tle.eccentricity, tle.argument_of_perigee, tle.mean_anomaly,
            tle.mean_motion, tle.mean_motion_dot, tle.mean_motion_dot_dot, tle.b_star, tle.b_term, tle.agom,
            tle.element_set_number, tle.revolution_number)


def one_input(data: bytes) -> None:
    if data[:1] != b"1" and len(data) >= 3 and PAIRS:
        data = edited(data)
    line_1, _, line_2 = data.decode("utf-8", "replace").partition("\n")
    try:
        tle = TLE.from_lines(line_1, line_2)
    except (InternalError, ValueError):
        return
    written = tle.lines
    again = TLE.from_lines(*written)
    assert fields(again) == fields(tle), (line_1, line_2, written)


if __name__ == "__main__":
    run("tle_lines", seeds, one_input)
