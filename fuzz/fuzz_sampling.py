"""The sampling rule: Satellite.get_ephemeris and get_plot_data over arbitrary start, end, step
and time systems.

Every call ends, with a result, None (SGP4 cannot reach a sample), ValueError for a step or
epoch the rule refuses, or the internal error of a pair of time systems that cannot be
converted (UT1 and TT). A result holds at least the start sample, and the ephemeris and the plot
data of the same request hold the same number of samples when the cap cannot change the step
(one time system, a step of at most a quarter of the span). Requests of more than 20,000
samples are left out: they are legitimate, only slow.
"""
import math
import struct

import atheris

with atheris.instrument_imports():
    from vastorin import _vastorin
    from vastorin.bodies import Satellite
    from vastorin.elements import TLE
    from vastorin.enums import TimeSystem
    from vastorin.exceptions import InternalError
    from vastorin.time import Epoch, TimeSpan

from common import run

ISS = ("1 25544U 98067A   23248.54842295  .00012769  00000+0  22936-3 0  9997",
       "2 25544  51.6416 290.4299 0005730  30.5282 329.6013 15.50207987414010")
SATELLITE = Satellite.from_tle(TLE.from_lines(*ISS))
EPOCH_DAYS = SATELLITE.keplerian_state.epoch.days_since_1950
SYSTEMS = [TimeSystem.UTC, TimeSystem.TAI, TimeSystem.TT, TimeSystem.UT1]


def seeds():
    def pack(offset, span, step, systems):
        return struct.pack("<dddB", offset, span, step, systems)
    return [pack(0.0, 1.0, 10 / 1440, 0), pack(0.3, 1.0, 1.0, 0), pack(0.0, 0.0, 0.01, 0),
            pack(0.0, 1e-5, 0.01, 1), pack(0.0, -1.0, 0.01, 5), pack(0.0, 1.0, 0.0, 0),
            pack(0.0, 1.0, 1e-14, 0), pack(0.0, math.inf, 0.1, 0)]


def one_input(data: bytes) -> None:
    if len(data) >= 25:
        offset, span, step, systems = struct.unpack("<dddB", data[:25])
    else:
        provider = atheris.FuzzedDataProvider(data)
        offset, span, step = (provider.ConsumeRegularFloat() for _ in range(3))
        systems = provider.ConsumeIntInRange(0, 15)
    if not math.isfinite(offset) or abs(offset) > 1e5:
        return
    if math.isfinite(span) and step > 0 and abs(span) / step > 2e4:
        return
    start = Epoch.from_days_since_1950(EPOCH_DAYS + offset, SYSTEMS[systems % 4])
    end = Epoch.from_days_since_1950(EPOCH_DAYS + offset + span, SYSTEMS[(systems >> 2) % 4])
    before = _vastorin._ephemeris_key_count()
    try:
        start.to_system(end.time_system)
    except RuntimeError:
        try:
            SATELLITE.get_plot_data(start, end, TimeSpan.from_days(step))
        except (InternalError, ValueError):
            return
        raise AssertionError("an unconvertible pair of systems was sampled")
    try:
        data_ = SATELLITE.get_plot_data(start, end, TimeSpan.from_days(step))
    except ValueError:
        data_ = None
    try:
        ephemeris = SATELLITE.get_ephemeris(start, end, TimeSpan.from_days(step))
    except ValueError:
        ephemeris = None
    if ephemeris is not None:
        assert ephemeris.number_of_states >= 1
    if data_ is not None:
        assert len(data_.epochs) == len(data_.radii) >= 1
    if ephemeris is not None and data_ is not None and start.time_system == end.time_system and 0 < 4 * step < span:
        assert ephemeris.number_of_states == len(data_.epochs), (offset, span, step)
    del ephemeris
    assert _vastorin._ephemeris_key_count() == before, "ephemeris left behind"


if __name__ == "__main__":
    run("sampling", seeds, one_input)
