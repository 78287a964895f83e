"""Constellations: the collection, its parallel operations on the global pool, and the two
close-approach screenings."""

import pytest

from vastorin import _vastorin
from vastorin.bodies import Constellation, Satellite
from vastorin.catalogs import TLECatalog
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.time import Epoch, TimeSpan

from conftest import data_file, run_python
from test_propagation import ISS
from tle_data import in_shell, three_line_sets

GEO = ("1 28884U 05041A   23247.17831229 -.00000288  00000+0  00000+0 0  9993",
       "2 28884   0.0319  78.8330 0002342 320.6433 123.2208  1.00271123 65152")
TEN_MINUTES = TimeSpan.from_minutes(10.0)


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def satellite(lines):
    return Satellite.from_tle(TLE.from_lines(*lines))


def xyz(vector):
    return (vector.x, vector.y, vector.z)


# ---------------------------------------------------------------------------------------------
# The collection

def test_empty_constellation():
    constellation = Constellation()
    assert (constellation.name, constellation.count, constellation.keys()) == (None, 0, [])
    start, end = utc(26911.0), utc(26912.0)
    assert constellation.get_states_at_epoch(start) == {}
    assert constellation.get_ephemeris(start, end, TEN_MINUTES) == {}
    assert constellation.get_plot_data(start, end, TEN_MINUTES) == {}
    assert constellation.get_ca_report_vs_many(start, end, 10.0).close_approaches == []
    assert constellation.get_ca_report_vs_one(satellite(ISS), start, end, 10.0).close_approaches == []
    constellation.name = "empty"
    stepped = constellation.step_to_epoch(start)
    assert (stepped.name, stepped.count) == ("empty", 0)


def test_members_go_in_and_come_out_as_copies():
    constellation = Constellation()
    iss = satellite(ISS)
    constellation.add("a", iss)
    constellation["a"] = satellite(GEO)  # replaces
    assert (constellation.count, constellation.keys()) == (1, ["a"])
    assert constellation["a"].norad_id == 28884
    member = constellation.get("a")
    member.norad_id = 1
    assert constellation["a"].norad_id == 28884
    assert constellation.get("b") is None
    constellation.remove("b")
    with pytest.raises(KeyError, match="Invalid key: b"):
        constellation["b"]  # noqa: B018
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del constellation["a"]
    with pytest.raises(TypeError, match="'int' object cannot be converted to 'Satellite'"):
        constellation["c"] = 3
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del constellation.name
    constellation.remove("a")
    constellation["x"] = iss
    constellation.clear()
    assert constellation.count == 0


def test_from_tle_catalog():
    catalog = TLECatalog()
    for lines in (ISS, GEO):
        catalog.add(TLE.from_lines(*lines))
    catalog.name = "two"
    constellation = Constellation.from_tle_catalog(catalog)
    assert constellation.name == "two"
    assert sorted(constellation.keys()) == sorted(catalog.keys())
    for key in catalog.keys():
        assert constellation[key].id == key
        assert constellation[key].norad_id == catalog[key].norad_id


# ---------------------------------------------------------------------------------------------
# Parallel operations

def test_operations_per_member():
    constellation = Constellation()
    constellation["iss"] = satellite(ISS)
    constellation["geo"] = satellite(GEO)
    constellation["bare"] = Satellite()
    start, end = utc(26911.0), utc(26911.5)

    states = constellation.get_states_at_epoch(start)
    assert list(states) == constellation.keys()
    assert states["bare"] is None
    # The batched kernel behind the constellation agrees with the one-satellite path within 1 mm.
    assert xyz(states["iss"].position) == pytest.approx(xyz(satellite(ISS).get_state_at_epoch(start).position),
                                                        abs=1e-6)

    ephemerides = constellation.get_ephemeris(start, end, TEN_MINUTES)
    assert ephemerides["bare"] is None
    assert ephemerides["iss"].number_of_states == 73
    assert ephemerides["geo"].satellite_id == constellation["geo"].id

    plots = constellation.get_plot_data(start, end, TimeSpan.from_hours(6.0))
    assert sorted(plots) == ["geo", "iss"]

    # An error in one member's task reaches the caller, once, after all tasks have stopped.
    with pytest.raises(ValueError, match="^step must be positive$"):
        constellation.get_ephemeris(start, end, TimeSpan.from_days(0.0))

    stepped = constellation.step_to_epoch(end)
    assert sorted(stepped.keys()) == ["geo", "iss"]
    for key in ("geo", "iss"):
        for members in (stepped, constellation):
            assert members[key].keplerian_state.epoch.days_since_1950 == pytest.approx(26911.5, abs=1e-8)
    assert constellation["bare"].keplerian_state is None


def test_screening_against_one_satellite():
    constellation = Constellation()
    iss = satellite(ISS)
    constellation["not its id"] = iss
    constellation["geo"] = satellite(GEO)
    constellation["bare"] = Satellite()
    start, end = utc(26911.0), utc(26912.0)
    report = constellation.get_ca_report_vs_one(iss, start, end, 1.0)
    assert [(r.epoch.days_since_1950, r.distance, r.primary_satellite_id, r.secondary_satellite_id)
            for r in report.close_approaches] == [(26911.0, 0.0, iss.id, iss.id)]
    assert (report.start.days_since_1950, report.end.days_since_1950, report.distance_threshold) == (
        26911.0, 26912.0, 1.0)
    assert constellation.get_ca_report_vs_one(Satellite(), start, end, 1.0).close_approaches == []


def test_screening_of_all_pairs_reaches_members_under_any_key():
    constellation = Constellation()
    iss = satellite(ISS)
    constellation["one"] = iss
    constellation["two"] = iss
    constellation["geo"] = satellite(GEO)
    constellation["bare"] = Satellite()
    report = constellation.get_ca_report_vs_many(utc(26911.0), utc(26912.0), 1.0)
    assert [(r.distance, r.primary_satellite_id, r.secondary_satellite_id) for r in report.close_approaches] == [
        (0.0, iss.id, iss.id)]


def crowded_shell_sets():
    """The first 100 sets, in the file's (catalog-number) order, with perigee and apogee between
    540 and 560 km: Starlink's crowded 53-degree shell, where a day at 10 km gives a few dozen
    records. (Each pair search through the Python API builds both ephemerides again, a few ms
    for a pair in one shell, so a test affords about 5,000 pairs.)"""
    return [s for s in three_line_sets("catalog_3le_2023-09.txt") if in_shell(s[2], 540.0, 560.0)][:100]


SAMPLES = {
    # Every 85th set of the real catalog: about 300 objects of every orbit class.
    "catalog spread": lambda: three_line_sets("catalog_3le_2023-09.txt")[::85],
    "crowded shell": crowded_shell_sets,
    "shell head": lambda: crowded_shell_sets()[:20],
}


@pytest.fixture(scope="module")
def screened():
    """A constellation per sample, members under their position in the sample; built once."""
    built = {}

    def get(sample):
        if sample not in built:
            constellation = Constellation()
            for k, lines in enumerate(SAMPLES[sample]()):
                constellation[str(k)] = satellite(lines)
            built[sample] = constellation
        return built[sample]
    return get


def rows(records):
    return [(r.primary_satellite_id, r.secondary_satellite_id, r.epoch.days_since_1950, r.distance)
            for r in records]


def pair_searches(primary, members, start, end, threshold):
    """Satellite.get_close_approach of primary against each member in turn: the per-pair search
    the screenings must agree with, record for record."""
    return rows(r for r in (primary.get_close_approach(m, start, end, threshold) for m in members) if r is not None)


@pytest.mark.parametrize("sample, hours, threshold, least_records", [
    ("catalog spread", 2.0, 100.0, 10),
    ("crowded shell", 24.0, 10.0, 20),   # a day at the operators' threshold
    ("crowded shell", 3.0, 200.0, 40),   # many pairs near, all the time
    ("shell head", 1.0, float("inf"), 190),  # no filter can prove a pair apart: every pair reports
    ("shell head", 1.0, 0.0, 0),
])
def test_screenings_equal_the_pair_searches(screened, sample, hours, threshold, least_records):
    constellation = screened(sample)
    members = [constellation[key] for key in constellation.keys()]  # in the screenings' order
    start, end = utc(26911.0), utc(26911.0 + hours / 24.0)

    report = rows(constellation.get_ca_report_vs_many(start, end, threshold).close_approaches)
    expected = []
    for i, primary in enumerate(members):
        expected += pair_searches(primary, members[i + 1:], start, end, threshold)
    assert len(expected) >= least_records
    assert report == expected

    # Against one satellite: a few primaries that have approaches, each screened against every
    # member (itself included, met at the start at distance 0).
    by_id = {member.id: member for member in members}
    for primary_id in list(dict.fromkeys(row[0] for row in expected))[:3]:
        primary = by_id[primary_id]
        assert rows(constellation.get_ca_report_vs_one(primary, start, end, threshold).close_approaches) == \
            pair_searches(primary, members, start, end, threshold)


def test_results_do_not_depend_on_the_thread_count():
    path = data_file("catalog_3le_2023-09.txt")
    outputs = []
    for threads in (1, 2):
        result = run_python(DETERMINISM_SCRIPT.format(path=str(path), threads=threads, shell=crowded_shell_sets()))
        assert result.returncode == 0, result.stderr
        outputs.append(result.stdout)
    assert outputs[0] == outputs[1]
    assert "records 0" not in outputs[0]  # both screenings, the crowded shell's too, found records


DETERMINISM_SCRIPT = """
import vastorin
from vastorin.bodies import Constellation, Satellite
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.time import Epoch, TimeSpan

vastorin.set_thread_count({threads})
lines = open({path!r}).read().splitlines()
sets = [(lines[i], lines[i + 1], lines[i + 2]) for i in range(0, len(lines) - 2, 3)]
constellation = Constellation()
for k, s in enumerate([s for s in sets if "FENGYUN 1C" in s[0]][:150]):
    constellation[str(k)] = Satellite.from_tle(TLE.from_lines(*s))
key_of = {{constellation[key].id: key for key in constellation.keys()}}  # ids are random per run
start = Epoch.from_days_since_1950(26911.0, TimeSystem.UTC)
end = Epoch.from_days_since_1950(26911.5, TimeSystem.UTC)
for key, state in constellation.get_states_at_epoch(end).items():
    print(key, state and (state.position.x, state.position.y, state.position.z))
for key, ephemeris in constellation.get_ephemeris(start, end, TimeSpan.from_minutes(7.0)).items():
    print(key, ephemeris and ephemeris.get_state_at_epoch(Epoch.from_days_since_1950(26911.2345, TimeSystem.UTC)).position.x)
for key, data in constellation.get_plot_data(start, end, TimeSpan.from_hours(1.0)).items():
    print(key, data.latitudes, data.longitudes)
report = constellation.get_ca_report_vs_many(start, end, 30.0)
print("records", len(report.close_approaches))
for r in report.close_approaches:
    print(r.epoch.days_since_1950, r.distance, key_of[r.primary_satellite_id], key_of[r.secondary_satellite_id])
one = constellation[constellation.keys()[0]]
for r in constellation.get_ca_report_vs_one(one, start, end, 100.0).close_approaches:
    print(r.epoch.days_since_1950, r.distance, key_of[r.secondary_satellite_id])
stepped = constellation.step_to_epoch(end)
for key in stepped.keys():
    print(key, stepped[key].keplerian_state.mean_anomaly)

# The crowded shell over a day at 10 km, against all and against the first three primaries.
shell = Constellation()
for k, s in enumerate({shell!r}):
    shell[str(k)] = Satellite.from_tle(TLE.from_lines(*s))
key_of = {{shell[key].id: key for key in shell.keys()}}
day_end = Epoch.from_days_since_1950(26912.0, TimeSystem.UTC)
report = shell.get_ca_report_vs_many(start, day_end, 10.0)
print("shell records", len(report.close_approaches))
for r in report.close_approaches:
    print(r.epoch.days_since_1950, r.distance, key_of[r.primary_satellite_id], key_of[r.secondary_satellite_id])
for key in list(dict.fromkeys(key_of[r.primary_satellite_id] for r in report.close_approaches))[:3]:
    for r in shell.get_ca_report_vs_one(shell[key], start, day_end, 10.0).close_approaches:
        print(key, r.epoch.days_since_1950, r.distance, key_of[r.secondary_satellite_id])
"""


def test_no_engine_keys_leak():
    members = three_line_sets("catalog_3le_2023-09.txt")[:100]
    before = (_vastorin._engine_key_counts(), _vastorin._ephemeris_key_count())
    constellation = Constellation()
    for k, lines in enumerate(members):
        constellation[str(k)] = satellite(lines)
    start, end = utc(26911.0), utc(26911.02)
    for round_ in range(100):
        constellation.get_states_at_epoch(end)
        constellation.get_ephemeris(start, end, TEN_MINUTES)
        constellation.get_plot_data(start, end, TEN_MINUTES)
        constellation.step_to_epoch(utc(26911.0 + round_ * 1e-3))
        constellation.get_ca_report_vs_one(constellation["0"], start, end, 50.0)
        constellation.get_ca_report_vs_many(start, end, 50.0)
        constellation["0"] = constellation["1"]
        constellation.get("2")
        Constellation.from_tle_catalog(TLECatalog())
        constellation.remove("3")
    del constellation
    assert (_vastorin._engine_key_counts(), _vastorin._ephemeris_key_count()) == before

