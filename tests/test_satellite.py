"""Satellites: identity, elements, force properties and the propagator built from them, and the
sampling of ephemerides and plot data, against python sgp4 as the reference."""

import math
import re

import erfa
import pytest

from vastorin import _vastorin
from vastorin.bodies import Satellite
from vastorin.elements import TLE, KeplerianElements, KeplerianState
from vastorin.enums import KeplerianType, ReferenceFrame, TimeSystem
from vastorin.propagation import ForceProperties
from vastorin.time import Epoch, TimeSpan

from test_propagation import ISS, reference_satellite
from tle_data import three_line_sets

UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
TEN_MINUTES = TimeSpan.from_minutes(10.0)


def utc(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def xyz(vector):
    return [vector.x, vector.y, vector.z]


def iss():
    return Satellite.from_tle(TLE.from_lines(*ISS))


def reference_state(days_after_epoch):
    """python sgp4 (AFSPC mode, WGS-72, exact epoch) at a time after the ISS set's epoch."""
    error, r, v = reference_satellite(*ISS).sgp4_tsince(days_after_epoch * 1440.0)
    assert error == 0
    return r, v


# ---------------------------------------------------------------------------------------------
# Identity, elements and the propagator

def test_new_satellite():
    satellite = Satellite()
    assert UUID4.match(satellite.id)
    assert (satellite.norad_id, satellite.name, satellite.keplerian_state) == (99999, None, None)
    assert (satellite.periapsis, satellite.apoapsis, satellite.geodetic_position) == (None, None, None)
    fp = satellite.force_properties
    assert (fp.srp_coefficient, fp.drag_coefficient, fp.drag_area, fp.mass) == (0.03, 0.01, 1.0, 1.0)
    assert (fp.srp_term, fp.mean_motion_dot, fp.mean_motion_dot_dot) == (0.03, 0.0, 0.0)
    epoch = utc(27000.0)
    assert satellite.get_state_at_epoch(epoch) is None
    assert satellite.get_ephemeris(epoch, utc(27001.0), TEN_MINUTES) is None
    assert satellite.get_plot_data(epoch, utc(27001.0), TEN_MINUTES) is None
    assert satellite.to_tle() is None
    with pytest.raises(ValueError, match="^Inertial propagator is not set$"):
        satellite.step_to_epoch(epoch)
    assert Satellite().id != satellite.id


def test_from_tle_takes_identity_elements_and_a_copy_of_the_record():
    tle = TLE.from_lines("0 ISS (ZARYA)", *ISS)
    satellite = Satellite.from_tle(tle)
    assert (satellite.id, satellite.name, satellite.norad_id) == (tle.id, "ISS (ZARYA)", 25544)
    ks = satellite.keplerian_state
    assert (ks.epoch, ks.type, ks.frame) == (tle.epoch, KeplerianType.MeanKozaiGP, ReferenceFrame.TEME)
    assert (ks.eccentricity, ks.inclination, ks.raan) == (tle.eccentricity, tle.inclination, tle.raan)
    assert satellite.force_properties.b_star == tle.b_star
    assert (satellite.periapsis, satellite.apoapsis) == (ks.semi_major_axis * (1 - ks.eccentricity),
                                                          ks.semi_major_axis * (1 + ks.eccentricity))
    state = satellite.get_state_at_epoch(utc(tle.epoch.days_since_1950 + 0.3))
    r, v = reference_state(0.3)
    assert xyz(state.position) == pytest.approx(r, abs=1e-6)
    assert xyz(state.velocity) == pytest.approx(v, abs=1e-9)
    del satellite
    assert tle.lines[0].startswith("1 25544U")


def test_geodetic_position_of_the_stored_elements_against_erfa():
    """Two-body position of the stored elements (not the propagator), Earth-fixed at their epoch."""
    satellite = iss()
    ks = satellite.keplerian_state
    a, e = ks.semi_major_axis, ks.eccentricity
    i, node, w, m = (math.radians(x) for x in (ks.inclination, ks.raan, ks.argument_of_perigee, ks.mean_anomaly))
    ecc_anomaly = m
    for _ in range(30):
        ecc_anomaly -= (ecc_anomaly - e * math.sin(ecc_anomaly) - m) / (1.0 - e * math.cos(ecc_anomaly))
    nu = 2.0 * math.atan2(math.sqrt(1 + e) * math.sin(ecc_anomaly / 2), math.sqrt(1 - e) * math.cos(ecc_anomaly / 2))
    r, u = a * (1.0 - e * math.cos(ecc_anomaly)), w + nu
    teme = [r * (math.cos(node) * math.cos(u) - math.sin(node) * math.sin(u) * math.cos(i)),
            r * (math.sin(node) * math.cos(u) + math.cos(node) * math.sin(u) * math.cos(i)), r * math.sin(u) * math.sin(i)]
    theta = erfa.gmst82(2433281.5, ks.epoch.days_since_1950)
    efg = [teme[0] * math.cos(theta) + teme[1] * math.sin(theta), -teme[0] * math.sin(theta) + teme[1] * math.cos(theta),
           teme[2]]
    lon, lat, height = erfa.gc2gde(6378.135, 1 / 298.26, efg)
    position = satellite.geodetic_position
    assert position.latitude == pytest.approx(math.degrees(lat), abs=1e-6)
    assert math.remainder(position.longitude - math.degrees(lon), 360.0) == pytest.approx(0.0, abs=1e-6)
    assert position.altitude == pytest.approx(height, abs=1e-6)


def test_identity_fields_change_the_next_tle_but_not_the_propagator():
    satellite = iss()
    epoch = utc(satellite.keplerian_state.epoch.days_since_1950 + 0.1)
    before = xyz(satellite.get_state_at_epoch(epoch).position)
    satellite.id, satellite.name, satellite.norad_id = "mine", "renamed", 12345
    assert xyz(satellite.get_state_at_epoch(epoch).position) == before
    tle = satellite.to_tle()
    assert (tle.id, tle.name, tle.norad_id, tle.designator) == ("mine", "renamed", 12345, "")
    satellite.name = None
    assert satellite.to_tle().name is None


def test_osculating_state_is_stored_but_refused_for_the_propagator():
    satellite = iss()
    epoch = utc(satellite.keplerian_state.epoch.days_since_1950 + 0.1)
    before = xyz(satellite.get_state_at_epoch(epoch).position)
    osculating = KeplerianState(epoch, KeplerianElements(7000.0, 0.01, 50.0, 10.0, 20.0, 30.0),
                                ReferenceFrame.TEME, KeplerianType.Osculating)
    with pytest.raises(ValueError, match="^Osculating elements not implemented$"):
        satellite.keplerian_state = osculating
    assert satellite.keplerian_state.type == KeplerianType.Osculating
    assert satellite.keplerian_state.semi_major_axis == 7000.0
    assert xyz(satellite.get_state_at_epoch(epoch).position) == before
    # Force properties beside an osculating state are only stored.
    satellite.force_properties = ForceProperties(0.0, 1.0, 0.5, 1.0, 1.0, 0.0, 0.0)
    assert xyz(satellite.get_state_at_epoch(epoch).position) == before


def test_mean_state_and_force_properties_rebuild_the_propagator():
    satellite = Satellite()
    satellite.force_properties = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)  # only stored
    assert satellite.get_state_at_epoch(utc(27000.0)) is None

    tle = TLE.from_lines(*ISS)
    satellite.keplerian_state = KeplerianState(tle.epoch, KeplerianElements(
        tle.cartesian_state.to_keplerian().semi_major_axis, tle.eccentricity, tle.inclination, tle.raan,
        tle.argument_of_perigee, tle.mean_anomaly), ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    later = utc(tle.epoch.days_since_1950 + 1.0)
    undragged = xyz(satellite.get_state_at_epoch(later).position)
    satellite.force_properties = ForceProperties(0.0, 1.0, 0.05, 1.0, 1.0, 0.0, 0.0)
    assert satellite.to_tle().b_star == pytest.approx(0.05 / 12.741621)
    dragged = xyz(satellite.get_state_at_epoch(later).position)
    assert math.dist(undragged, dragged) > 1.0


def test_step_to_epoch_moves_the_elements_and_keeps_the_trajectory():
    satellite = iss()
    start = satellite.keplerian_state.epoch.days_since_1950
    satellite.step_to_epoch(utc(start + 0.5))
    assert satellite.keplerian_state.epoch.days_since_1950 == pytest.approx(start + 0.5, abs=1e-8)
    r, _ = reference_state(0.6)
    # Re-epoched text keeps 8 decimals of the elements: metres, not millimetres.
    assert xyz(satellite.get_state_at_epoch(utc(start + 0.6)).position) == pytest.approx(r, abs=0.05)


def test_satellite_attribute_errors():
    satellite = Satellite()
    with pytest.raises(TypeError, match="^argument 'satellite_id': "):
        satellite.id = 5
    with pytest.raises(TypeError, match="^argument 'keplerian_state': "):
        satellite.keplerian_state = None
    with pytest.raises(TypeError, match="^argument 'norad_id': "):
        satellite.norad_id = "1"
    for name in ("id", "name", "norad_id", "keplerian_state", "force_properties"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(satellite, name)
    with pytest.raises(AttributeError):
        satellite.periapsis = 1.0
    assert Satellite.get_ephemeris.__text_signature__ == "($self, start_epoch, end_epoch, step)"
    assert Satellite.get_plot_data.__text_signature__ == "($self, start, end, step)"


def test_satellites_and_their_copies_leave_no_registration_behind():
    tle = TLE.from_lines(*ISS)
    before = (_vastorin._engine_key_counts(), _vastorin._ephemeris_key_count())
    start = tle.epoch
    for _ in range(10_000):
        satellite = Satellite.from_tle(tle)
        satellite.keplerian_state = satellite.keplerian_state
        satellite.to_tle()
        satellite.get_ephemeris(start, start + TimeSpan.from_minutes(1), TimeSpan.from_minutes(1))
    del satellite
    assert (_vastorin._engine_key_counts(), _vastorin._ephemeris_key_count()) == before


# ---------------------------------------------------------------------------------------------
# The sampling rule

def sample_days(ephemeris, first, candidates):
    """The candidate day counts at which the ephemeris holds exactly the SGP4 state."""
    return [d for d in candidates if ephemeris.get_state_at_epoch(utc(d)) is not None]


@pytest.mark.parametrize("offset", [0.0, 0.1234567, 0.3, 0.7777777])
def test_a_span_of_whole_steps_ends_with_the_end_sample(offset):
    satellite = iss()
    start = utc(satellite.keplerian_state.epoch.days_since_1950 + offset)
    end = utc(start.days_since_1950 + 1.0)
    ephemeris = satellite.get_ephemeris(start, end, TEN_MINUTES)
    assert ephemeris.number_of_states == 145
    r, v = reference_state(offset + 1.0)
    last = ephemeris.get_state_at_epoch(end)
    # python sgp4 counts minutes since its epoch; 1e-5 km covers the rounding of that count.
    assert xyz(last.position) == pytest.approx(r, abs=1e-5)
    assert xyz(last.velocity) == pytest.approx(v, abs=1e-8)


def test_the_step_is_capped_at_a_quarter_of_the_span():
    satellite = iss()
    start = satellite.keplerian_state.epoch
    ephemeris = satellite.get_ephemeris(start, start + TimeSpan.from_days(1), TimeSpan.from_days(1))
    assert ephemeris.number_of_states == 5
    assert ephemeris.satellite_id == satellite.id
    for k in range(5):
        r, _ = reference_state(0.25 * k)
        state = ephemeris.get_state_at_epoch(utc(start.days_since_1950 + 0.25 * k))
        assert xyz(state.position) == pytest.approx(r, abs=1e-5)


@pytest.mark.parametrize("step_days, expected", [(1.5, 1), (1.0, 2), (0.4, 3), (0.25, 5)])
def test_plot_data_uses_the_step_unchanged(step_days, expected):
    satellite = iss()
    start = satellite.keplerian_state.epoch
    data = satellite.get_plot_data(start, start + TimeSpan.from_days(1), TimeSpan.from_days(step_days))
    columns = [data.epochs, data.latitudes, data.longitudes, data.altitudes, data.semi_major_axes,
               data.eccentricities, data.inclinations, data.raans, data.radii, data.apogee_radii, data.perigee_radii]
    assert [len(c) for c in columns] == [expected] * 11
    assert data.satellite_id == satellite.id


def test_plot_values_against_python_sgp4_and_erfa():
    satellite = iss()
    start = satellite.keplerian_state.epoch
    data = satellite.get_plot_data(start, start + TimeSpan.from_days(0.1), TimeSpan.from_days(0.05))
    mu = 398600.8  # WGS-72, km^3/s^2
    for k in range(3):
        r, v = reference_state(0.05 * k)
        radius = math.hypot(*r)
        a = 1.0 / (2.0 / radius - sum(x * x for x in v) / mu)
        h = [r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]]
        e = math.sqrt(max(0.0, 1.0 - sum(x * x for x in h) / (mu * a)))
        assert data.radii[k] == pytest.approx(radius, abs=1e-6)
        assert data.semi_major_axes[k] == pytest.approx(a, abs=1e-6)
        assert data.eccentricities[k] == pytest.approx(e, abs=1e-9)
        assert data.inclinations[k] == pytest.approx(math.degrees(math.acos(h[2] / math.hypot(*h))), abs=1e-9)
        assert (data.apogee_radii[k], data.perigee_radii[k]) == (data.semi_major_axes[k] * (1 + data.eccentricities[k]),
                                                               data.semi_major_axes[k] * (1 - data.eccentricities[k]))
        # Earth-fixed by the 1982 sidereal angle (UT1 taken as UTC), WGS-72 ellipsoid.
        days = start.days_since_1950 + 0.05 * k
        theta = erfa.gmst82(2433281.5, days)
        x = r[0] * math.cos(theta) + r[1] * math.sin(theta)
        y = -r[0] * math.sin(theta) + r[1] * math.cos(theta)
        lon, lat, height = erfa.gc2gde(6378.135, 1 / 298.26, [x, y, r[2]])
        assert data.latitudes[k] == pytest.approx(math.degrees(lat), abs=1e-4)
        assert math.remainder(data.longitudes[k] - math.degrees(lon), 360.0) == pytest.approx(0.0, abs=1e-3)
        assert data.altitudes[k] == pytest.approx(height, abs=0.01)


def test_plot_epochs_are_timestamps_of_the_day_count():
    satellite = iss()
    midnight = utc(27093.0)  # 2024-03-05 00:00:00 UTC (MJD 60374)
    data = satellite.get_plot_data(midnight, midnight + TimeSpan.from_minutes(90), TimeSpan.from_minutes(45))
    assert data.epochs == ["2024-03-05T00:00:00.000", "2024-03-05T00:45:00.000", "2024-03-05T01:30:00.000"]


def test_a_span_of_zero_or_less_gives_the_start_sample_only():
    satellite = iss()
    start = satellite.keplerian_state.epoch
    days = start.days_since_1950
    tai_soon_after = Epoch.from_days_since_1950(days + 10.0 / 86400.0, TimeSystem.TAI)  # 27 s before, as TAI
    for end in (start, utc(days - 1.0), tai_soon_after):
        assert satellite.get_ephemeris(start, end, TEN_MINUTES).number_of_states == 1
        assert len(satellite.get_plot_data(start, end, TEN_MINUTES).epochs) == 1


@pytest.mark.parametrize("step", [TimeSpan.from_days(0.0), TimeSpan.from_days(-0.01), TimeSpan.from_days(math.nan)])
def test_a_step_that_is_not_positive_is_refused(step):
    satellite = iss()
    start = satellite.keplerian_state.epoch
    for end in (start + TimeSpan.from_days(1), start - TimeSpan.from_days(1)):
        with pytest.raises(ValueError, match="^step must be positive$"):
            satellite.get_ephemeris(start, end, step)
        with pytest.raises(ValueError, match="^step must be positive$"):
            satellite.get_plot_data(start, end, step)


def test_a_step_that_cannot_advance_the_day_count_is_refused():
    satellite = iss()
    start = satellite.keplerian_state.epoch
    one_ulp_later = utc(math.nextafter(start.days_since_1950, math.inf))
    with pytest.raises(ValueError, match="^step too small for the span$"):
        satellite.get_ephemeris(start, one_ulp_later, TEN_MINUTES)
    with pytest.raises(ValueError, match="^step too small for the span$"):
        satellite.get_plot_data(start, start + TimeSpan.from_days(1), TimeSpan.from_days(1e-13))
    # A quarter of this span advances the day count but lies within the 1e-10-day tolerance,
    # where two samples are one time to the ephemeris store.
    with pytest.raises(ValueError, match="^step too small for the span$"):
        satellite.get_ephemeris(start, start + TimeSpan.from_days(3e-10), TEN_MINUTES)
    with pytest.raises(ValueError, match="^epochs must be finite$"):
        satellite.get_plot_data(start, utc(math.inf), TEN_MINUTES)


def test_a_state_that_is_not_finite_is_no_sample():
    satellite = iss()
    far = utc(1e300)
    assert satellite.get_ephemeris(far, far, TEN_MINUTES) is None
    assert satellite.get_plot_data(far, far, TEN_MINUTES) is None


def test_a_failed_sample_makes_the_whole_result_none_and_keeps_nothing():
    satellite = iss()
    epoch = satellite.keplerian_state.epoch
    satellite.keplerian_state = KeplerianState(epoch, KeplerianElements(6500.0, 0.001, 51.6, 0.0, 0.0, 0.0),
                                               ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    satellite.force_properties = ForceProperties(0.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0)
    assert satellite.get_state_at_epoch(epoch) is not None
    assert satellite.get_state_at_epoch(epoch + TimeSpan.from_days(5)) is None
    before = _vastorin._ephemeris_key_count()
    assert satellite.get_ephemeris(epoch, epoch + TimeSpan.from_days(5), TEN_MINUTES) is None
    assert satellite.get_plot_data(epoch, epoch + TimeSpan.from_days(5), TEN_MINUTES) is None
    assert _vastorin._ephemeris_key_count() == before


def test_ephemerides_built_and_queried_on_two_threads_match_one_thread():
    sets = three_line_sets("catalog_3le_2023-09.txt")[::400]
    satellites = [Satellite.from_tle(TLE.from_lines(*lines)) for lines in sets]
    start = utc(max(s.keplerian_state.epoch.days_since_1950 for s in satellites))
    end = start + TimeSpan.from_days(1)
    epochs = [start + TimeSpan.from_minutes(7.3 * k) for k in range(197)]
    sequential = []
    for satellite in satellites:
        ephemeris = satellite.get_ephemeris(start, end, TEN_MINUTES)
        row = []
        if ephemeris is not None:
            for epoch in epochs:
                state = ephemeris.get_state_at_epoch(epoch)
                row += xyz(state.position) + xyz(state.velocity) if state else [math.nan] * 6
        sequential.append(row)
    before = _vastorin._ephemeris_key_count()
    parallel = _vastorin._sample_in_parallel(satellites, start, end, TEN_MINUTES, epochs)
    assert _vastorin._ephemeris_key_count() == before
    assert sum(len(row) > 0 for row in sequential) > 50
    # Equal to the last bit, NaN included: nothing shared changes between threads.
    assert [[repr(x) for x in row] for row in parallel] == [[repr(x) for x in row] for row in sequential]
