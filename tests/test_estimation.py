"""Observations, residuals, covariance and batch least-squares TLE fitting.

The truth is python sgp4 (AFSPC mode, WGS-72, as in test_propagation); observation sites are
placed in TEME with ERFA (WGS-72 ellipsoid, rotated by GMST 1982 taking UT1 = UTC, no polar
motion); right ascension and declination are the direction from the site to the satellite.
"""
import math
from datetime import datetime, timedelta

import erfa
import numpy as np
import pytest

import vastorin
from vastorin.bodies import Satellite, Sensor
from vastorin.elements import TLE, CartesianVector, TopocentricElements
from vastorin.enums import CovarianceType, KeplerianType, TimeSystem
from vastorin.estimation import BatchLeastSquares, Observation, ObservationResidual
from vastorin.exceptions import InternalError
from vastorin.propagation import ForceProperties
from vastorin.time import Epoch

from test_propagation import reference_satellite
from tle_data import three_line_sets

JD_OF_DS50_ZERO = 2433281.5
WGS72 = (6378.135, 1 / 298.26)
# Maui, Socorro and Diego Garcia: latitude, east longitude (deg), height (km).
SITES = [(20.7083, -156.2575, 3.058), (33.8172, -106.6599, 1.51), (-7.4117, 72.4522, 0.0)]
NOISE_DEG = 0.002


def catalog_set(norad_id: int) -> tuple[str, str]:
    for _, line_1, line_2 in three_line_sets("catalog_3le_2023-09.txt"):
        if int(line_1[2:7]) == norad_id:
            return line_1, line_2
    raise LookupError(norad_id)


def with_field(line: str, first_column: int, text: str) -> str:
    return line[:first_column - 1] + text + line[first_column - 1 + len(text):]


def site_teme(site, days):
    """TEME position of a site and its local vertical."""
    lat, lon, height = site
    efg = erfa.gd2gce(*WGS72, math.radians(lon), math.radians(lat), height)
    up_efg = np.array([math.cos(math.radians(lat)) * math.cos(math.radians(lon)),
                       math.cos(math.radians(lat)) * math.sin(math.radians(lon)), math.sin(math.radians(lat))])
    theta = erfa.gmst82(JD_OF_DS50_ZERO, days)
    rotation = np.array([[math.cos(theta), -math.sin(theta), 0], [math.sin(theta), math.cos(theta), 0], [0, 0, 1]])
    return rotation @ efg, rotation @ up_efg


def truth_position(truth, days):
    error, r, _ = truth.sgp4(JD_OF_DS50_ZERO, days)
    assert error == 0
    return np.array(r)


def look(truth, site, days):
    """Site position, elevation, right ascension and declination (deg) of the truth."""
    position, up = site_teme(site, days)
    rho = truth_position(truth, days) - position
    unit = rho / np.linalg.norm(rho)
    return (position, math.degrees(math.asin(unit @ up)), math.degrees(math.atan2(unit[1], unit[0])) % 360,
            math.degrees(math.asin(unit[2])))


def sightings(truth, times, min_elevation=15.0, keep=lambda ra: True):
    """(days, site position, right ascension, declination) of every site that sees the truth."""
    seen = []
    for days in times:
        for site in SITES:
            position, elevation, ra, dec = look(truth, site, days)
            if elevation >= min_elevation and keep(ra):
                seen.append((float(days), position, ra, dec))
    return seen


def noisy_observations(seen, rng, noise_deg=NOISE_DEG):
    """Observations with Gaussian noise of the sensor's angular noise on both angles."""
    sensor = Sensor("test sensor", noise_deg)
    return [Observation(sensor, Epoch.from_days_since_1950(days, TimeSystem.UTC),
                        TopocentricElements((ra + rng.normal(0, noise_deg)) % 360, dec + rng.normal(0, noise_deg)),
                        CartesianVector(*position))
            for days, position, ra, dec in seen]


def make_observations(truth, start, hours, rng, noise_deg=NOISE_DEG, step_minutes=2.0, keep=lambda ra: True,
                      times=None):
    if times is None:
        times = start + np.arange(0.0, hours / 24, step_minutes / 1440)
    return noisy_observations(sightings(truth, times, keep=keep), rng, noise_deg)


def right_ascension_zero_crossings(truth, start, hours):
    """Times every 6 s for three minutes either side of each pass's crossing of right ascension 0."""
    times = []
    for site in SITES:
        previous = None
        for days in start + np.arange(0.0, hours / 24, 1 / 1440):
            _, elevation, ra, _ = look(truth, site, days)
            if elevation > 15.0 and previous is not None and abs(ra - previous) > 180.0:
                times.extend(days + np.arange(-3.0, 3.0, 0.1) / 1440)
            previous = ra if elevation > 15.0 else None
    return sorted(times)


def max_position_error(satellite, truth, observations):
    errors = []
    for observation in observations:
        state = satellite.get_state_at_epoch(observation.epoch)
        got = np.array([state.position.x, state.position.y, state.position.z])
        errors.append(np.linalg.norm(got - truth_position(truth, observation.epoch.days_since_1950)))
    return max(errors)


@pytest.fixture(scope="module")
def iss():
    line_1, line_2 = catalog_set(25544)
    return line_1, line_2, reference_satellite(line_1, line_2)


@pytest.fixture(scope="module")
def low_perigee():
    line_1, line_2 = catalog_set(45018)  # NUSAT-8: perigee 304 km, B* 1.0e-3
    return line_1, line_2, reference_satellite(line_1, line_2)


def epoch_days(truth):
    return truth.jdsatepoch - JD_OF_DS50_ZERO + truth.jdsatepochF


def a_priori_from(line_1, line_2, mean_anomaly_shift=0.05, raan_shift=0.01, b_star=None):
    """The set with its mean anomaly and node moved (kilometres at LEO) and optionally another B*."""
    mean_anomaly = (float(line_2[43:51]) + mean_anomaly_shift) % 360
    raan = (float(line_2[17:25]) + raan_shift) % 360
    line_2 = with_field(with_field(line_2, 44, f"{mean_anomaly:8.4f}"), 18, f"{raan:8.4f}")
    if b_star is not None:
        mantissa, exponent = f"{b_star:.4e}".split("e")
        line_1 = with_field(line_1, 54, f" {round(float(mantissa) * 10000):05d}{int(exponent) + 1:+d}"[:8])
    return Satellite.from_tle(TLE.from_lines(line_1, line_2))


# --- Observation ---------------------------------------------------------------------------------

def observation(ra=10.0, dec=20.0, sensor=None, **optional):
    observed = TopocentricElements(ra, dec)
    for name, value in optional.items():
        setattr(observed, name, value)
    return Observation(sensor or Sensor("s", 0.01), Epoch.from_days_since_1950(27000.0, TimeSystem.UTC), observed,
                       CartesianVector(6378.0, 0.0, 0.0))


def test_observation_attributes():
    ob = observation()
    ob.right_ascension, ob.declination = 90.0, 0.0
    assert (ob.right_ascension, ob.declination, ob.range, ob.observed_satellite_id) == (90.0, 0.0, None, None)
    ob.observed_satellite_id = 25544
    ob.range = 1000.0
    assert (ob.observed_satellite_id, ob.range) == (25544, 1000.0)
    ob.range = None
    assert ob.range is None
    copy = ob.sensor
    copy.range_noise = 1.0
    assert ob.sensor.range_noise is None
    for name in ("range", "range_rate", "right_ascension", "declination", "observed_satellite_id"):
        with pytest.raises(AttributeError, match="can't delete attribute"):
            delattr(ob, name)
        with pytest.raises(TypeError, match=name):
            setattr(ob, name, "x")
    with pytest.raises(TypeError):
        ObservationResidual()


def test_residual_of_a_satellite_without_propagator_is_none():
    assert observation().get_residual(Satellite()) is None


def test_residual_is_the_direction_error_in_the_satellite_frame(iss):
    # Observe the truth from a site with the direction turned by a known angle about the site's
    # vertical: the residual is the chord to the observed point at the predicted range,
    # resolved on the truth's radial, in-track and cross-track axes (plain vector algebra).
    line_1, line_2, truth = iss
    days = epoch_days(truth) + 0.01
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    state = satellite.get_state_at_epoch(Epoch.from_days_since_1950(days, TimeSystem.UTC))
    r = np.array([state.position.x, state.position.y, state.position.z])
    v = np.array([state.velocity.x, state.velocity.y, state.velocity.z])
    site = r * (6378.0 / np.linalg.norm(r)) + np.array([100.0, -50.0, 30.0])
    rho = r - site
    ra = math.degrees(math.atan2(rho[1], rho[0])) + 0.05
    dec = math.degrees(math.asin(rho[2] / np.linalg.norm(rho))) - 0.03
    ob = Observation(Sensor("s", 0.01), Epoch.from_days_since_1950(days, TimeSystem.UTC),
                     TopocentricElements(ra, dec), CartesianVector(*site))
    residual = ob.get_residual(satellite)
    direction = np.array([math.cos(math.radians(dec)) * math.cos(math.radians(ra)),
                          math.cos(math.radians(dec)) * math.sin(math.radians(ra)), math.sin(math.radians(dec))])
    offset = site + np.linalg.norm(rho) * direction - r
    radial = r / np.linalg.norm(r)
    cross = np.cross(r, v) / np.linalg.norm(np.cross(r, v))
    in_track = np.cross(cross, radial)
    assert residual.range == pytest.approx(np.linalg.norm(offset), abs=1e-9)
    assert (residual.radial, residual.in_track, residual.cross_track) == pytest.approx(
        (offset @ radial, offset @ in_track, offset @ cross), abs=1e-9)
    assert (residual.velocity, residual.radial_velocity) == (0.0, 0.0)


# --- Covariance --------------------------------------------------------------------------------

def fitted(iss, count=12):
    line_1, line_2, truth = iss
    rng = np.random.default_rng(7)
    observations = make_observations(truth, epoch_days(truth), 12.0, rng)[:count]
    return BatchLeastSquares(observations, Satellite.from_tle(TLE.from_lines(line_1, line_2)))


def test_covariance_elements_and_sigmas(iss):
    bls = fitted(iss)
    covariance = bls.covariance
    assert covariance.covariance_type == CovarianceType.Relative
    residuals = bls.residuals
    vectors = np.array([[r.radial, r.in_track, r.cross_track, r.radial_velocity, r.in_track_velocity,
                         r.cross_track_velocity] for _, r in residuals])
    moment = vectors.T @ vectors / len(vectors)
    got = np.array([[covariance.get_element(i, j) for j in range(6)] for i in range(6)])
    np.testing.assert_allclose(got, moment, rtol=1e-12, atol=1e-18)
    covariance.set_element(0, 1, 2.5)
    assert (covariance.get_element(0, 1), covariance.get_element(1, 0)) == (2.5, pytest.approx(moment[1, 0]))
    covariance.set_element(5, 5, -1.0)
    assert math.isnan(covariance.sigmas[5]) and covariance.sigmas[0] == pytest.approx(math.sqrt(moment[0, 0]))
    with pytest.raises(InternalError, match=r"^Matrix index out of bounds\.$"):
        covariance.get_element(6, 0)
    with pytest.raises(TypeError, match="'i'"):
        covariance.get_element(0.5, 0)
    with pytest.raises(OverflowError):
        covariance.get_element(0, -1)
    with pytest.raises(TypeError, match="'value'"):
        covariance.set_element(0, 0, "x")


# --- TLE Jacobian and correction -----------------------------------------------------------------

def test_jacobian_columns_and_correction_vector(iss):
    line_1, line_2, truth = iss
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    seen = make_observations(truth, epoch_days(truth), 3.0, np.random.default_rng(1))[0]
    sensor = Sensor("range only", 0.01)
    sensor.range_noise = 0.01
    observed = TopocentricElements(seen.right_ascension, seen.declination)
    observed.range, observed.range_rate = 1000.0, 1.0  # no range-rate noise: two angles and a range
    ob = Observation(sensor, seen.epoch, observed, CartesianVector(0.0, 0.0, 0.0))
    for drag, srp, count in ((False, False, 6), (True, False, 7), (False, True, 7), (True, True, 8)):
        columns = vastorin._vastorin._jacobian(satellite, ob, drag, srp)
        assert len(columns) == count and all(len(c) == 3 for c in columns)
        if srp:
            assert columns[-1] == [0.0, 0.0, 0.0]  # the radiation-pressure term does not reach SGP4 type 0
    with pytest.raises(InternalError, match=r"^Matrix index out of bounds\.$"):
        vastorin._vastorin._new_with_delta_x(satellite, [0.0] * 5, False, False)
    with pytest.raises(InternalError, match=r"^Matrix index out of bounds\.$"):
        vastorin._vastorin._new_with_delta_x(satellite, [0.0] * 6, True, False)
    same = vastorin._vastorin._new_with_delta_x(satellite, [0.0] * 6, False, False)
    assert same.id == satellite.id and same.keplerian_state.epoch.days_since_1950 == pytest.approx(
        satellite.keplerian_state.epoch.days_since_1950, abs=1e-12)
    with pytest.raises(RuntimeError, match="^Inertial propagator is not set$"):
        vastorin._vastorin._jacobian(Satellite(), ob, False, False)


@pytest.mark.parametrize("theory, srp_reaches_sgp4", [
    (KeplerianType.MeanBrouwerGP, False), (KeplerianType.MeanBrouwerXP, True),
])
def test_radiation_pressure_column_and_correction(iss, theory, srp_reaches_sgp4):
    # The estimator's reset builds the record in the wanted theory with a seeded coefficient.
    line_1, line_2, truth = iss
    seen = make_observations(truth, epoch_days(truth), 3.0, np.random.default_rng(1))[0]
    bls = BatchLeastSquares([seen], Satellite.from_tle(TLE.from_lines(line_1, line_2)))
    bls.output_type = KeplerianType.MeanBrouwerXP
    bls.estimate_srp = True
    bls.output_type = theory
    satellite = bls.current_estimate
    assert satellite.force_properties.srp_coefficient == 0.03
    columns = vastorin._vastorin._jacobian(satellite, seen, False, True)
    assert len(columns) == 7 and (columns[6] != [0.0, 0.0]) == srp_reaches_sgp4
    # Without drag the radiation-pressure correction is the last of seven entries.
    corrected = vastorin._vastorin._new_with_delta_x(satellite, [0.0] * 6 + [0.5], False, True)
    force = corrected.force_properties
    assert (force.srp_coefficient, force.drag_coefficient) == (pytest.approx(0.53, abs=1e-12),
                                                               satellite.force_properties.drag_coefficient)


def test_a_prediction_that_fails_is_reported_with_its_satellite_and_time(low_perigee):
    # Python sgp4 also gives up on this set 200 days after its epoch (error 6, decayed).
    line_1, line_2, truth = low_perigee
    days = math.floor(epoch_days(truth)) + 200.25
    assert truth.sgp4(JD_OF_DS50_ZERO, days)[0] != 0
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    ob = observation()
    ob = Observation(ob.sensor, Epoch.from_days_since_1950(days, TimeSystem.UTC), TopocentricElements(1.0, 2.0),
                     CartesianVector(6378.0, 0.0, 0.0))
    keys = vastorin._vastorin._engine_key_counts()
    when = (datetime(1949, 12, 31) + timedelta(days=days)).isoformat(timespec="milliseconds")
    message = f"^Error propagating satellite {satellite.id} to {when}$"
    with pytest.raises(RuntimeError, match=message):
        vastorin._vastorin._jacobian(satellite, ob, True, True)
    bls = BatchLeastSquares([ob], satellite)
    with pytest.raises(RuntimeError, match=message):
        bls.iterate()
    assert bls.iteration_count == 1 and ob.get_residual(satellite) is None
    assert (bls.rms, bls.residuals, bls.covariance) == (None, [], None)
    del bls
    assert vastorin._vastorin._engine_key_counts() == keys


def test_mean_longitude_column_matches_python_sgp4(iss):
    # Moving the mean longitude with the other equinoctial elements fixed moves the mean anomaly
    # alone; the reference slope is a central difference of python sgp4 with the mean anomaly
    # moved by +-1e-4 deg. 1e-4 relative: the Jacobian's forward step of 1e-8 deg leaves about
    # 1e-6 of rounding in a right ascension near 100 deg.
    line_1, line_2, truth = iss
    satellite = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    days = epoch_days(truth) + 0.05
    site = np.array([3000.0, -4000.0, 3500.0])

    def ra_dec(sat):
        rho = truth_position(sat, days) - site
        return np.array([math.degrees(math.atan2(rho[1], rho[0])), math.degrees(math.asin(rho[2] / np.linalg.norm(rho)))])

    ra, dec = ra_dec(truth)
    ob = Observation(Sensor("s", 0.01), Epoch.from_days_since_1950(days, TimeSystem.UTC),
                     TopocentricElements(ra % 360, dec), CartesianVector(*site))
    column = vastorin._vastorin._jacobian(satellite, ob, False, False)[4]
    step = 1e-4
    shifted = [reference_satellite(line_1, with_field(line_2, 44, f"{float(line_2[43:51]) + d:8.4f}")) for d in (-step, step)]
    expected = (ra_dec(shifted[1]) - ra_dec(shifted[0])) / (2 * step)
    assert column == pytest.approx(expected.tolist(), rel=1e-4)


# --- Batch least squares -------------------------------------------------------------------------

def test_fit_converges_to_the_truth(iss):
    line_1, line_2, truth = iss
    rng = np.random.default_rng(11)
    observations = make_observations(truth, epoch_days(truth), 24.0, rng)
    a_priori = a_priori_from(line_1, line_2)
    assert max_position_error(a_priori, truth, observations) > 5.0
    bls = BatchLeastSquares(observations, a_priori)
    bls.solve()
    assert bls.converged and 2 <= bls.iteration_count < 20
    # A weighted RMS near 1 means the residuals are the noise.
    assert 0.7 < bls.weighted_rms < 1.5
    # 0.002 deg at ranges near 1000 km over some dozen observations limits the positions to
    # about 10 m; the fit lands at 12 m from a priori 6.7 km off.
    error = max_position_error(bls.current_estimate, truth, observations)
    assert error < 0.05, error
    formal = bls.formal_covariance
    assert formal.covariance_type == CovarianceType.Equinoctial and all(s > 0 for s in formal.sigmas)
    assert bls.rms is not None and len(bls.residuals) == len(observations)


def test_fit_across_right_ascension_zero(iss):
    # Only observations within 3 deg of right ascension 0/360, where the a priori (0.3 deg off)
    # predicts many of them on the other side of 0: an unwrapped residual of about 360 deg there
    # would wreck the fit.
    line_1, line_2, truth = iss
    rng = np.random.default_rng(5)
    times = right_ascension_zero_crossings(truth, epoch_days(truth), 72.0)
    observations = make_observations(truth, None, None, rng, times=times, keep=lambda ra: ra < 3.0 or ra > 357.0)
    ras = [ob.right_ascension for ob in observations]
    assert len(observations) >= 10 and min(ras) < 1.0 and max(ras) > 359.5
    bls = BatchLeastSquares(observations, a_priori_from(line_1, line_2))
    bls.iterate()
    # About 0.3 deg / 0.002 deg at the a priori; one residual of 360 deg would give ~3e4.
    assert bls.weighted_rms < 1000.0
    bls.solve()
    assert bls.converged and bls.weighted_rms < 1.5
    assert max_position_error(bls.current_estimate, truth, observations) < 1.0


def test_drag_recovered_within_its_formal_uncertainty(low_perigee):
    line_1, line_2, truth = low_perigee
    rng = np.random.default_rng(13)
    observations = make_observations(truth, epoch_days(truth), 36.0, rng, noise_deg=0.001, step_minutes=1.0)
    a_priori = a_priori_from(line_1, line_2, b_star=truth.bstar * 1.5)
    bls = BatchLeastSquares(observations, a_priori)
    bls.estimate_drag = True
    bls.solve()
    assert bls.converged
    estimate = bls.current_estimate
    # Formal uncertainty of the drag coefficient: the normal matrix at the estimate, from the
    # Jacobians the fit uses and the weights 1 / noise^2.
    normal = np.zeros((7, 7))
    for ob in observations:
        h = np.array(vastorin._vastorin._jacobian(estimate, ob, True, False)).T
        normal += h.T @ h / 0.001 ** 2
    sigma = math.sqrt(np.linalg.inv(normal)[6, 6])
    truth_coefficient = truth.bstar * 12.741621  # unit area and mass: the ballistic term
    assert abs(estimate.force_properties.drag_coefficient - truth_coefficient) < 3 * sigma
    assert abs(a_priori.force_properties.drag_coefficient - truth_coefficient) > 10 * sigma


# --- Estimator behaviour ---------------------------------------------------------------------------

@pytest.fixture
def small_fit(iss):
    line_1, line_2, truth = iss
    observations = make_observations(truth, epoch_days(truth), 6.0, np.random.default_rng(3))[:8]
    return BatchLeastSquares(observations, a_priori_from(line_1, line_2)), observations


def test_solve_with_no_iterations_only_moves_the_epoch(small_fit):
    bls, observations = small_fit
    bls.max_iterations = 0
    bls.solve()
    latest = max(ob.epoch.days_since_1950 for ob in observations)
    assert bls.current_estimate.keplerian_state.epoch.days_since_1950 == pytest.approx(latest, abs=1e-9)
    assert (bls.iteration_count, bls.converged, bls.weighted_rms, bls.delta_x) == (0, False, None, None)


def test_iterations_and_convergence_flags(small_fit):
    bls, _ = small_fit
    bls.iterate()
    assert (bls.iteration_count, bls.converged, len(bls.delta_x)) == (1, False, 6)
    bls.solve()
    assert bls.converged and bls.iteration_count >= 2
    bls.reset()
    assert (bls.iteration_count, bls.converged, bls.weighted_rms, bls.delta_x, bls.formal_covariance) == (
        0, False, None, None, None)


@pytest.mark.parametrize("noise", [0.0, -0.002, math.inf, math.nan])
def test_unusable_sensor_noise_is_refused_before_anything_changes(small_fit, noise):
    bls, observations = small_fit
    bad = Observation(Sensor("bad", noise), observations[0].epoch,
                      TopocentricElements(observations[0].right_ascension, observations[0].declination),
                      CartesianVector(6378.0, 0.0, 0.0))
    bls.observations = observations + [bad]
    before = bls.current_estimate.keplerian_state.mean_anomaly
    with pytest.raises(RuntimeError, match="^sensor noise must be positive and finite$"):
        bls.iterate()
    assert (bls.iteration_count, bls.weighted_rms, bls.delta_x) == (0, None, None)
    assert bls.current_estimate.keplerian_state.mean_anomaly == before


def test_too_few_measurements_leave_the_estimate_unchanged(small_fit):
    bls, observations = small_fit
    bls.observations = observations[:1]  # two angles for six elements
    before = bls.current_estimate.keplerian_state.mean_anomaly
    with pytest.raises(RuntimeError, match="^Unable to compute delta_x$"):
        bls.iterate()
    assert bls.iteration_count == 1 and bls.delta_x is None
    assert bls.current_estimate.keplerian_state.mean_anomaly == before
    bls.observations = []
    with pytest.raises(RuntimeError, match="^Unable to compute delta_x$"):
        bls.iterate()
    assert math.isnan(bls.weighted_rms) and math.isnan(bls.rms)
    with pytest.raises(InternalError):
        bls.solve()


def test_reset_seeds_force_properties(iss, capfd):
    line_1, line_2, _ = iss
    a_priori = Satellite.from_tle(TLE.from_lines(line_1, line_2))
    force = a_priori.force_properties
    force.srp_coefficient, force.drag_coefficient, force.drag_area, force.mass = 0.0, 2.2, 10.0, 500.0
    a_priori.force_properties = force
    bls = BatchLeastSquares([], a_priori)
    bls.estimate_srp = True  # MeanKozaiGP cannot carry radiation pressure
    assert bls.estimate_srp is False
    bls.output_type = KeplerianType.MeanBrouwerXP
    bls.estimate_srp = True
    seeded = bls.current_estimate.force_properties
    # Seeding radiation pressure keeps the drag term 10 / 500 * 2.2 = 0.044.
    assert (seeded.srp_coefficient, seeded.mass) == (0.03, 1.0)
    assert seeded.drag_term == pytest.approx(0.044, rel=1e-12)
    # Seeding drag keeps the radiation-pressure term 4 / 500 * 0.5 = 0.004.
    a_priori.force_properties = ForceProperties(0.5, 4.0, 0.0, 10.0, 500.0, 0.0, 0.0)
    bls.estimate_srp = False
    bls.a_priori = a_priori
    capfd.readouterr()
    bls.estimate_drag = True
    assert capfd.readouterr().out == "Seeding drag force properties\n"
    seeded = bls.current_estimate.force_properties
    assert (seeded.drag_coefficient, seeded.drag_area, seeded.mass) == (0.01, 1.0, 1.0)
    assert seeded.srp_term == pytest.approx(0.004, rel=1e-12)
    bls.reset()
    assert capfd.readouterr().out == "Seeding drag force properties\n"


@pytest.mark.parametrize("name, value, parameter", [
    ("observations", 5, "obs"), ("a_priori", 5, "a_priori"), ("output_type", 5, "output_keplerian_type"),
    ("estimate_drag", 5, "use_drag"), ("estimate_srp", "x", "use_srp"), ("max_iterations", 1.5, "max_iterations"),
])
def test_setter_errors(small_fit, name, value, parameter):
    bls, _ = small_fit
    with pytest.raises(TypeError, match=f"'{parameter}'"):
        setattr(bls, name, value)
    with pytest.raises(AttributeError, match="can't delete attribute"):
        delattr(bls, name)
    with pytest.raises(OverflowError):
        bls.max_iterations = -1


def test_construction_needs_a_keplerian_state(small_fit):
    with pytest.raises(InternalError):
        BatchLeastSquares([], Satellite())
    bls, _ = small_fit
    with pytest.raises(AttributeError):
        bls.a_priori


def equinoctial_of(state):
    """a_f, a_g, chi, psi, mean longitude (Broucke and Cefola's direct set) of a Keplerian state."""
    node, periapsis = math.radians(state.raan), math.radians(state.raan + state.argument_of_perigee)
    tan_half_i = math.tan(math.radians(state.inclination) / 2)
    return np.array([state.eccentricity * math.cos(periapsis), state.eccentricity * math.sin(periapsis),
                     tan_half_i * math.sin(node), tan_half_i * math.cos(node),
                     (state.mean_anomaly + state.argument_of_perigee + state.raan) % 360])


def test_formal_covariance_matches_the_scatter_of_fits(iss):
    # 100 fits to the same observation times with fresh noise: the spread of the fitted
    # elements is what the formal covariance claims. With 100 draws a standard deviation is
    # known to about 7 %, so the ratios must lie within 0.75-1.33. The mean motion is left out:
    # the record keeps it in its own theory's form.
    line_1, line_2, truth = iss
    seen = sightings(truth, epoch_days(truth) + np.arange(0.0, 0.5, 2 / 1440))
    fits, sigmas = [], None
    for draw in range(100):
        observations = noisy_observations(seen, np.random.default_rng(100 + draw))
        bls = BatchLeastSquares(observations, Satellite.from_tle(TLE.from_lines(line_1, line_2)))
        bls.solve()
        assert bls.converged
        fits.append(equinoctial_of(bls.current_estimate.keplerian_state))
        sigmas = bls.formal_covariance.sigmas
    fits = np.array(fits)
    fits[:, 4] = (fits[:, 4] - fits[0, 4] + 180) % 360 - 180
    ratios = fits.std(axis=0, ddof=1) / np.array(sigmas[:5])
    assert np.all((ratios > 0.75) & (ratios < 1.33)), ratios
