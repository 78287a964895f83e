"""ISO date-time text: TimeComponents.from_iso and Epoch.from_iso.

A text either reads (and its reading, with finite seconds, writes back as text that reads
again) or is refused with the internal error that unreadable ISO text raises; nothing else may
happen. An epoch read from text (its count may be NaN or far off) propagates a near-Earth set to a finite state or to None,
and a resonant deep-space set too when the time is one SGP4 refuses, at once.
"""
import math

import atheris

with atheris.instrument_imports():
    from vastorin.enums import TimeSystem
    from vastorin.exceptions import InternalError
    from vastorin.elements import TLE
    from vastorin.propagation import InertialPropagator
    from vastorin.time import Epoch, TimeComponents

from common import edited, run

NEAR_EARTH = InertialPropagator.from_tle(TLE.from_lines(
    "1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
    "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010"))
RESONANT = InertialPropagator.from_tle(TLE.from_lines(
    "1 19548U 88091B   26150.42208977 -.00000296  00000+0  00000+0 0  9992",
    "2 19548  12.6156 341.1225 0039238 356.7275  12.9243  1.00281048125214"))
RESONANT_EPOCH = RESONANT.keplerian_state.epoch.days_since_1950


def check_propagation(epoch) -> None:
    state = NEAR_EARTH.get_cartesian_state_at_epoch(epoch)
    assert state is None or math.isfinite(state.position.x + state.velocity.z), epoch.days_since_1950
    # Inside the limit a resonant set takes up to some 0.1 s per call: only refused times here.
    if not abs(epoch.days_since_1950 - RESONANT_EPOCH) <= 100000.0:
        assert RESONANT.get_cartesian_state_at_epoch(epoch) is None, epoch.days_since_1950


SEEDS = [b"2023-09-01T12:34:56.789", b"1950-01-01T00:00:00.000", b"2016-12-31T23:59:60.5",
         b"9999-12-31T23:59:59.999", b"1957-10-04T19:28:34", b"2026-05-30T00:00:nan", b"-4712-01-01T12:00:00"]
EDIT_BYTES = b"0123456789-T:.+eEnaif Z\x00"


def seeds():
    # Raw texts, and "\x01" + (seed, position, character) edits of the seeds.
    return SEEDS + [b"\x01" + bytes([i, 3, 9, 14, 1]) for i in range(len(SEEDS))]


def one_input(data: bytes) -> None:
    if data[:1] == b"\x01":
        text = edited(atheris.FuzzedDataProvider(data[1:]), SEEDS, EDIT_BYTES, 3)
    else:
        text = data.decode("utf-8", "replace")
    try:
        components = TimeComponents.from_iso(text)
    except InternalError:
        return
    # Non-finite seconds are written zero-padded ("000NaN", "-00inf"), which the reader does not
    # take back: only finite seconds make the round trip.
    if math.isfinite(components.second):
        again = TimeComponents.from_iso(components.to_iso())
        assert again.year == components.year, (text, components.to_iso())
    epoch = Epoch.from_iso(text, TimeSystem.UTC)
    assert math.isfinite(epoch.days_since_1950) or not math.isfinite(components.second), text
    check_propagation(epoch)


if __name__ == "__main__":
    run("iso_text", seeds, one_input)
