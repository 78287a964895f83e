"""The batched SGP4 kernel (through the state arrays and the constellation's states at an epoch)
against python sgp4 as the reference and against our scalar kernel, and the arrays themselves."""

import math

import numpy as np
import pytest
from sgp4.api import SatrecArray

from vastorin import _vastorin

from vastorin.bodies import Constellation, Satellite, StateArray
from vastorin.catalogs import TLECatalog
from vastorin.elements import TLE
from vastorin.enums import TimeSystem
from vastorin.time import Epoch

from conftest import data_file, run_python
from test_propagation import ISS, reference_satellite
from tle_data import three_line_sets, verification_cases

# The kernel is the scalar model over blocks of lanes, with angles wrapped by rounding, the
# argument of latitude taken from its sine and cosine, its own sine, cosine and arctangent, and
# fused multiply-adds in the Kepler and short-period phases: it must land within 1 mm (and 1 mm/s)
# of the scalar kernel, and so within the scalar kernel's own 1e-6 km of python sgp4.
KERNEL_KM = 1e-6
KERNEL_KM_S = 1e-6


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def row(state):
    return [state.position.x, state.position.y, state.position.z,
            state.velocity.x, state.velocity.y, state.velocity.z]


def assert_rows_match_scalar(rows, valid, scalar_states, label):
    for k, state in enumerate(scalar_states):
        assert valid[k] == (state is not None), (label, k)
        if state is None:
            assert all(math.isnan(x) for x in rows[k]), (label, k)
            continue
        expected = row(state)
        # A set whose drag polynomial has blown up (millions of km out) amplifies rounding:
        # there the kernels agree to 1e-11 of the radius.
        scale = max(1.0, 1e-5 * math.dist(expected[:3], (0, 0, 0)))
        assert max(abs(a - b) for a, b in zip(rows[k][:3], expected[:3])) <= KERNEL_KM * scale, (label, k)
        assert max(abs(a - b) for a, b in zip(rows[k][3:], expected[3:])) <= KERNEL_KM_S * scale, (label, k)


@pytest.mark.parametrize("case", verification_cases())
def test_verification_set_in_one_batch(case):
    # Every case's times in one batch, failures (decay, eccentricity, semi-latus rectum) at the
    # same samples as python sgp4 and our scalar kernel, near-Earth and deep-space alike.
    line_1, line_2, start, stop, step = case
    reference = reference_satellite(line_1, line_2)
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    epoch_days = satellite.keplerian_state.epoch.days_since_1950
    minutes = np.arange(start, stop + 1e-9, step)
    days = [epoch_days + m / 1440.0 for m in minutes]
    epochs = [utc(t) for t in days]
    array = satellite.get_state_array(epochs)
    rows = np.asarray(array)
    assert rows.shape == (len(epochs), 6) and array.shape == [len(epochs), 6]
    assert_rows_match_scalar(rows, array.valid, [satellite.get_state_at_epoch(e) for e in epochs], line_1[2:7])
    for k, t in enumerate(days):
        # The reference gets the minutes our day count stands for (see test_propagation).
        error, r, v = reference.sgp4_tsince((t - epoch_days) * 1440.0)
        assert array.valid[k] == (error == 0), (line_1[2:7], minutes[k])
        if error == 0:
            assert list(rows[k]) == pytest.approx(list(r) + list(v), abs=2e-6)


RESONANT_CASES = {"08195": "half-day resonance", "25954": "one-day, Lyddane, both sides of the epoch",
                  "26900": "one-day, far from the epoch"}


@pytest.mark.parametrize("case", [c for c in verification_cases()
                                  if c.values[0] is None or c.values[0][0][2:7] in RESONANT_CASES])
def test_resonant_sets_at_times_in_any_order(case):
    # For one satellite at many times the resonance integration goes on from the node it last
    # reached; times that go back, cross the epoch or repeat must give what integrating from
    # the epoch gives, as the scalar kernel and python sgp4 do for each time alone.
    line_1, line_2, start, _, _ = case
    reference = reference_satellite(line_1, line_2)
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    epoch_days = satellite.keplerian_state.epoch.days_since_1950
    minutes = [start + m for m in (2880.0, 719.9, 720.0, 720.0, 0.0, -1440.0, 5000.0, -0.0, -720.0, -5000.5,
                                   1439.99, 10000.0, 3.0)]
    epochs = [utc(epoch_days + m / 1440.0) for m in minutes]
    array = satellite.get_state_array(epochs)
    rows = np.asarray(array)
    assert all(array.valid)
    assert_rows_match_scalar(rows, array.valid, [satellite.get_state_at_epoch(e) for e in epochs], line_1[2:7])
    for k, epoch in enumerate(epochs):
        error, r, v = reference.sgp4_tsince((epoch.days_since_1950 - epoch_days) * 1440.0)
        assert error == 0 and list(rows[k]) == pytest.approx(list(r) + list(v), abs=2e-6), minutes[k]


@pytest.mark.parametrize("case", [c for c in verification_cases()
                                  if c.values[0] is None or c.values[0][0][2:7] in ("25954", "06251")])
def test_refused_times_in_a_batch(case):
    # Times SGP4 is not evaluated at (not finite, more than 100000 days out) are invalid rows
    # beside valid ones, for a resonant deep-space set (whose integration they must not start)
    # and a near-Earth one.
    line_1, line_2, _, _, _ = case
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    epoch = satellite.keplerian_state.epoch.days_since_1950
    days = [math.nan, epoch + 100000.01, epoch + 0.5, -math.inf, epoch - 100000.01, epoch - 0.5]
    array = satellite.get_state_array([utc(d) for d in days])
    assert array.valid == [False, False, True, False, False, True]
    rows = np.asarray(array)
    assert np.isnan(rows[[0, 1, 3, 4]]).all() and np.isfinite(rows[[2, 5]]).all()
    assert_rows_match_scalar(rows[[2, 5]], [True, True],
                             [satellite.get_state_at_epoch(utc(days[k])) for k in (2, 5)], line_1[2:7])


def catalog_sample():
    """A quarter of the real catalog and its sets by TLE identifier."""
    catalog = TLECatalog()
    lines_by_id = {}
    for name_line, line_1, line_2 in three_line_sets("catalog_3le_2023-09.txt")[::4]:
        tle = TLE.from_lines(name_line, line_1, line_2)
        lines_by_id[tle.id] = (line_1, line_2)
        catalog.add(tle)
    return catalog, lines_by_id


def test_catalog_states_in_batches_against_python_sgp4_and_the_scalar_kernel():
    # A quarter of the real catalog (low, deep-space, decaying sets) at four times, batched over
    # members: the members-by-times array and the dict of states at an epoch. python sgp4's
    # SatrecArray propagates the same sets at the same instants as the reference.
    catalog, lines_by_id = catalog_sample()
    constellation = Constellation.from_tle_catalog(catalog)
    epochs = [utc(26914.0 + d) for d in (-1.0, 0.0, 0.37, 2.5)]  # about the catalog's epochs
    array = constellation.get_state_array(epochs)
    rows = np.asarray(array)
    keys = array.keys
    assert keys == constellation.keys() and rows.shape == (len(keys), len(epochs), 6)
    valid = np.array(array.valid).reshape(len(keys), len(epochs))

    members = [constellation[key] for key in keys]
    for j, epoch in enumerate(epochs):
        scalar = [member.get_state_at_epoch(epoch) for member in members]
        assert_rows_match_scalar(rows[:, j], valid[:, j], scalar, epoch.days_since_1950)
        by_key = constellation.get_states_at_epoch(epoch)  # batched over members
        by_key_rows = [row(by_key[key]) if by_key[key] else [math.nan] * 6 for key in keys]
        assert_rows_match_scalar(by_key_rows, [by_key[key] is not None for key in keys], scalar, "by key")

    references = SatrecArray([reference_satellite(*lines_by_id[key]) for key in keys])
    days = np.array([e.days_since_1950 for e in epochs])
    errors, r, v = references.sgp4(2433281.5 + np.floor(days), days - np.floor(days))
    assert ((errors == 0) == valid).all()
    # Sets whose drag polynomial has blown up are compared for success only (test_propagation).
    compared = valid & (np.linalg.norm(r, axis=2) < 1e6)
    assert compared.sum() > 0.9 * valid.size
    assert np.abs(rows[..., :3][compared] - r[compared]).max() <= 2e-6
    assert np.abs(rows[..., 3:][compared] - v[compared]).max() <= 2e-6


def test_array_is_a_read_only_view_that_outlives_its_name():
    satellite = Satellite.from_tle(TLE.from_lines(*ISS))
    epoch = satellite.keplerian_state.epoch.days_since_1950
    array = satellite.get_state_array([utc(epoch), utc(epoch + 3000.0), utc(epoch + 0.5)])
    first, second = np.asarray(array), np.asarray(array)
    assert np.shares_memory(first, second) and first.dtype == np.float64
    assert array.valid == [True, False, True]  # decayed 3000 days on
    assert np.isnan(first[1]).all() and not np.isnan(first[[0, 2]]).any()
    with pytest.raises(ValueError):
        first[0, 0] = 1.0
    view = memoryview(array)
    assert view.readonly and view.format == "d" and view.shape == (3, 6)
    del array
    assert view.tolist()[0] == list(first[0])


@pytest.mark.parametrize("make, epochs, shape, valid", [
    (Satellite, [utc(26914.0)], [1, 6], [False]),               # no propagator: rows stay invalid
    (lambda: Satellite.from_tle(TLE.from_lines(*ISS)), [], [0, 6], []),
])
def test_satellite_arrays_without_states(make, epochs, shape, valid):
    array = make().get_state_array(epochs)
    assert array.shape == shape and array.valid == valid and array.keys == []
    assert np.asarray(array).shape == tuple(shape)


def test_constellation_array_of_members_without_propagator():
    constellation = Constellation()
    constellation.add("bare", Satellite())
    constellation.add("iss", Satellite.from_tle(TLE.from_lines(*ISS)))
    array = constellation.get_state_array([utc(26914.0), utc(26914.5)])
    valid = dict(zip(array.keys, np.array(array.valid).reshape(2, 2).tolist()))
    assert valid == {"bare": [False, False], "iss": [True, True]}
    assert isinstance(array, StateArray) and array.shape == [2, 2, 6]
    with pytest.raises(TypeError):
        constellation.get_state_array("not epochs")


def test_large_arrays_reuse_storage_without_stale_rows():
    # Arrays of 8 MiB and more take their storage from the one freed before when it fits: the
    # rows of the new array are its own, NaN where it has no state, never the old values.
    satellite = Satellite.from_tle(TLE.from_lines(*ISS))
    epoch = satellite.keplerian_state.epoch.days_since_1950
    count = 180_000
    first = satellite.get_state_array([utc(epoch + k * 1e-5) for k in range(count)])
    assert all(first.valid)
    del first
    days = [math.nan if k % 3 == 0 else epoch + (3000.0 if k % 7 == 0 else k * 1e-5) for k in range(count)]
    second = satellite.get_state_array([utc(d) for d in days])
    rows = np.asarray(second)
    expected_valid = [k % 3 != 0 and k % 7 != 0 for k in range(count)]
    assert second.valid == expected_valid
    assert np.isnan(rows[~np.array(expected_valid)]).all()
    sample = [1, 2, 4, 5, 8, count - 1]
    alone = np.asarray(satellite.get_state_array([utc(days[k]) for k in sample]))
    assert (rows[sample] == alone).all()

    constellation = Constellation()
    for k in range(40):
        constellation.add(f"iss{k:02}", Satellite.from_tle(TLE.from_lines(*ISS)))
    constellation.add("bare", Satellite())  # a run of members broken by one without states
    epochs = [utc(epoch + k * 1e-4) for k in range(count // 40)]
    del second, rows
    array = constellation.get_state_array(epochs)
    valid = np.array(array.valid).reshape(len(array.keys), -1)
    grid = np.asarray(array)
    for i, key in enumerate(array.keys):
        assert valid[i].all() == (key != "bare") and valid[i].any() == (key != "bare")
        if key == "bare":
            assert np.isnan(grid[i]).all()
    assert (grid[array.keys.index("iss07")] == np.asarray(satellite.get_state_array(epochs))).all()


def test_state_grid_of_the_engine():
    # Every key is found before any entry is written; the first failed entry is named by its
    # place in the grid.
    low = Satellite.from_tle(TLE.from_lines(*ISS))
    satellites = [low, Satellite.from_tle(TLE.from_lines(*ISS))]
    epoch = low.keplerian_state.epoch.days_since_1950
    days = [epoch, epoch + 0.25, epoch + 3000.0]
    ok, text, states, codes = _vastorin._state_grid(satellites, days, None)
    assert ok and text.startswith("Sgp4PropDs50UtcStateGrid: entry (0, 2): satellite 25544") and codes == [0, 0, 6] * 2
    for k, day in enumerate(days[:2]):
        assert states[6 * k:6 * k + 6] == pytest.approx(row(low.get_state_at_epoch(utc(day))), abs=KERNEL_KM)
    ok, text, states, codes = _vastorin._state_grid(satellites, days, 123456789)
    assert not ok and "key 123456789 is not initialised" in text
    assert states == [7.0] * 54 and codes == [-1] * 9
    assert _vastorin._state_grid([], days, None)[::2] == (True, [])


def test_results_do_not_depend_on_the_thread_count():
    # Each member's batch and each chunk of members is the same whatever thread runs it: the
    # arrays and the dicts of states of 1 and 2 threads are equal to the bit.
    catalog_file = data_file("catalog_3le_2023-09.txt")
    code = f"""
        import hashlib, sys, numpy as np, vastorin
        vastorin.set_thread_count(int(sys.argv[1]) if len(sys.argv) > 1 else {{threads}})
        from vastorin.bodies import Constellation
        from vastorin.catalogs import TLECatalog
        from vastorin.enums import TimeSystem
        from vastorin.time import Epoch
        constellation = Constellation.from_tle_catalog(TLECatalog.from_tle_file({str(catalog_file)!r}))
        epochs = [Epoch.from_days_since_1950(26914.0 + k / 7.0, TimeSystem.UTC) for k in range(8)]
        array = constellation.get_state_array(epochs)
        rows, valid = np.asarray(array), np.array(array.valid).reshape(len(array.keys), -1)
        states = constellation.get_states_at_epoch(epochs[3])
        # Keys are fresh identifiers and the member order is the map's: compare the sorted records.
        records = []
        for i, key in enumerate(array.keys):
            s = states[key]
            state = s and (s.position.x, s.position.y, s.position.z, s.velocity.x, s.velocity.y, s.velocity.z)
            records.append(rows[i].tobytes() + valid[i].tobytes() + repr(state).encode())
        print(hashlib.sha256(b"".join(sorted(records))).hexdigest())
    """
    outputs = []
    for threads in (1, 2):
        result = run_python(code.replace("{threads}", str(threads)))
        assert result.returncode == 0, result.stderr
        outputs.append(result.stdout)
    assert outputs[0] == outputs[1]
