"""Progress reports of the constellation screenings: the optional callable hears (done, total)
on the calling thread, ends with (total, total), changes no result, and its exceptions reach
the caller."""

import threading

import pytest

from vastorin.bodies import Constellation, Satellite
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.time import Epoch

from test_propagation import ISS

# Three ISS-like sets and a higher one: every pair passes the orbit-shell prefilter at 10000 km
# and some come within it.
SETS = [
    ISS,
    ("1 49044U 21066A   23248.51379839  .00012564  00000+0  22593-3 0  9995",
     "2 49044  51.6416 290.5866 0005729  30.5138 113.1596 15.50207926 11100"),
    ("1 53239U 22093A   23248.39375000  .00002495  00000+0  96210-4 0  9996",
     "2 53239  53.2173  13.6060 0001431  84.3271 275.7893 15.22226011 61590"),
    ("1 20580U 90037B   23248.17386089  .00001024  00000+0  50624-4 0  9995",
     "2 20580  28.4694 254.4419 0002600 161.0474 330.8868 15.14640698636553"),
]
START = Epoch.from_days_since_1950(26912.6, TimeSystem.UTC)
END = Epoch.from_days_since_1950(26912.85, TimeSystem.UTC)


def constellation():
    c = Constellation()
    for k, lines in enumerate(SETS):
        satellite = Satellite.from_tle(TLE.from_lines(*lines))
        c.add(satellite.id, satellite)
    return c


def records(report):
    return [(r.epoch.days_since_1950, r.distance) for r in report.close_approaches]


# vs_many counts the members, the time slots of its pair filter and the pairs; vs_one the members.
@pytest.mark.parametrize("screen, least_total", [
    (lambda c, progress: c.get_ca_report_vs_many(START, END, 10000.0, progress), 4 + 6),
    (lambda c, progress: c.get_ca_report_vs_one(Satellite.from_tle(TLE.from_lines(*ISS)), START, END, 10000.0,
                                                progress=progress), 4),
])
def test_progress_ends_with_the_total_and_changes_nothing(screen, least_total):
    c = constellation()
    calls = []
    report = screen(c, lambda done, of: calls.append((done, of, threading.get_ident())))
    assert records(report) == records(screen(c, None)) and records(report)
    total = calls[-1][1]
    assert total >= least_total and calls[-1][0] == total
    assert all(of == total and 0 <= done <= total for done, of, _ in calls)
    assert [done for done, _, _ in calls] == sorted(done for done, _, _ in calls)
    assert {thread for _, _, thread in calls} == {threading.get_ident()}


def test_progress_errors_reach_the_caller():
    c = constellation()

    def refuse(done, total):
        raise KeyboardInterrupt("stop")

    with pytest.raises(KeyboardInterrupt, match="stop"):
        c.get_ca_report_vs_many(START, END, 10000.0, progress=refuse)
    with pytest.raises(TypeError, match="^argument 'progress': 'int' object is not callable$"):
        c.get_ca_report_vs_many(START, END, 10000.0, 5)
    assert c.get_ca_report_vs_many.__text_signature__ == "($self, start, end, distance_threshold, progress=None)"
