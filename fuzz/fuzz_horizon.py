"""The horizon-access search: a satellite's access report over ground sites.

An input picks an element set (from the real catalog when it is there, else a few inline),
a site, a span, a minimum elevation and a minimum duration. The report either refuses the
minimum duration (or a span too short to sample) with ValueError, or is None (SGP4 cannot propagate the span), or holds accesses that
keep the search's promises: per site in time order and not overlapping, each starting no earlier
than the span, ending no later, and lasting the minimum duration unless it is the one access of
a satellite visible from the span start and never seen to set; a refined crossing lies on the minimum elevation.
"""
import atheris

with atheris.instrument_imports():
    from vastorin.bodies import Observatory, Satellite
    from vastorin.elements import TLE
    from vastorin.enums import TimeSystem
    from vastorin.time import Epoch, TimeSpan

from common import run, shared_lines

INLINE_SETS = [
    ("1 25544U 98067A   23247.52256481  .00015233  00000-0  27419-3 0  9990",
     "2 25544  51.6414 296.7414 0005534  26.4467  85.5349 15.50156458413712"),
    ("1 41866U 16071A   23247.30613426 -.00000265  00000-0  00000+0 0  9995",
     "2 41866   0.0337 266.5291 0000679 212.9011 151.1932  1.00271405 24989"),
]
SECOND = 1 / 86400


def element_sets():
    lines = [line.decode("ascii", "replace") for line in shared_lines("catalog_3le_2023-09.txt", 600)]
    sets = [(lines[i], lines[i + 1]) for i in range(len(lines) - 1)
            if lines[i].startswith("1 ") and lines[i + 1].startswith("2 ")]
    return sets or INLINE_SETS


SETS = element_sets()


def seeds():
    return [bytes(range(64)), bytes(64), b"\xff" * 64, b"horizon" * 9]


def one_input(data: bytes) -> None:
    provider = atheris.FuzzedDataProvider(data)
    index = provider.ConsumeIntInRange(0, len(SETS) - 1)
    lat = provider.ConsumeFloatInRange(-90.0, 90.0)
    lon = provider.ConsumeFloatInRange(-360.0, 360.0)
    alt = provider.ConsumeFloatInRange(-1.0, 10.0)
    # Up to three days; sometimes none at all, sometimes a hair.
    span = [0.0, 1e-10, 3.0][provider.ConsumeIntInRange(0, 2)] * provider.ConsumeProbability()
    min_el = provider.ConsumeFloatInRange(-30.0, 95.0)
    # Minimum durations from a minute to four days, or none or less (refused).
    min_duration = provider.ConsumeFloatInRange(-1 / 1440, 4.0)
    if 0.0 < min_duration < 1 / 1440:  # samples finer than 30 s cost more than a fuzz input may
        min_duration = 1 / 1440
    values = (lat, lon, alt, span, min_el, min_duration)
    line_1, line_2 = SETS[index % len(SETS)]
    try:
        satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    except Exception:
        return
    start = Epoch.from_days_since_1950(26910.0, TimeSystem.UTC)
    end = Epoch.from_days_since_1950(26910.0 + span, TimeSystem.UTC)
    try:
        report = satellite.get_observatory_access_report([Observatory(lat, lon, alt)], start, end, min_el,
                                                         TimeSpan.from_days(min_duration))
    except ValueError:
        # A refused minimum duration, or a span too short for the sampling rule's steps.
        assert min_duration <= 0.0 or 0.0 < span < 1e-9, values
        return
    if report is None:
        return
    previous_end = start.days_since_1950
    for access in report.accesses:
        a, b = access.start.epoch.days_since_1950, access.end.epoch.days_since_1950
        assert previous_end - 1e-10 <= a <= b <= end.days_since_1950 + 1e-10, (values, a, b)
        # Visible at the start and no crossing seen: one access to the end of the satellite's
        # ephemeris, which may stop a fraction of a node step before `end`.
        whole_span = a == start.days_since_1950 and len(report.accesses) == 1
        assert whole_span or b - a >= min_duration - 1e-10, (values, a, b)
        if a > start.days_since_1950:
            assert abs(access.start.elevation - min_el) < 1e-4, (values, access.start.elevation)
        if not whole_span:
            assert abs(access.end.elevation - min_el) < 1e-4, (values, access.end.elevation)
        previous_end = b


if __name__ == "__main__":
    run("horizon", seeds, one_input)
