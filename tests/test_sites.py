"""Ground sites and sensors: the site's inertial state, its sensors, and the value semantics."""

import re

import erfa
import numpy as np
import pytest

from vastorin.bodies import Earth, Observatory, Sensor
from vastorin.enums import ReferenceFrame, TimeSystem
from vastorin.time import Epoch

JD_OF_DS50_ZERO = 2433281.5
# WGS-72, the Earth model of the engine: equatorial radius (km), flattening, rotation (rad/s).
WGS72_RADIUS_KM = 6378.135
WGS72_FLATTENING = 1 / 298.26
EARTH_ROTATION = 7.292115146706979e-5
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def vector(v):
    return np.array([v.x, v.y, v.z])


@pytest.mark.parametrize("lat, lon, alt", [(0.0, 0.0, 0.0), (51.48, -0.01, 0.05), (-33.87, 151.21, 1.2),
                                           (89.9, 45.0, 0.0), (40.0, -105.0, 1.6)])
def test_site_state_is_the_wgs72_point_turned_by_gmst_1982_and_moves_with_the_earth(lat, lon, alt):
    # ERFA's geodetic-to-geocentric on the WGS-72 ellipsoid, then Earth-fixed to TEME by GMST
    # 1982 of the same day count (no time-constants file: UT1 is UTC).
    days = 26911.25
    epoch = Epoch.from_days_since_1950(days, TimeSystem.UTC)
    state = Observatory(lat, lon, alt).get_state_at_epoch(epoch)
    fixed = erfa.gd2gce(WGS72_RADIUS_KM, WGS72_FLATTENING, np.radians(lon), np.radians(lat), alt)
    teme = erfa.rz(-erfa.gmst82(JD_OF_DS50_ZERO, days), np.eye(3)) @ fixed
    assert vector(state.position) == pytest.approx(teme, abs=1e-6)  # 1 mm
    assert vector(state.velocity) == pytest.approx(np.cross([0.0, 0.0, EARTH_ROTATION], teme), abs=1e-12)
    assert state.get_frame() == ReferenceFrame.TEME
    assert state.epoch == epoch


def test_site_on_the_equator_lies_at_the_equatorial_radius_and_keeps_the_epoch_system():
    epoch = Epoch.from_days_since_1950(27000.5, TimeSystem.TAI)
    state = Observatory(0.0, 0.0, 0.0).get_state_at_epoch(epoch)
    assert np.linalg.norm(vector(state.position)) == pytest.approx(Earth.get_equatorial_radius(), abs=1e-9)
    assert np.linalg.norm(vector(state.velocity)) == pytest.approx(EARTH_ROTATION * WGS72_RADIUS_KM, rel=1e-12)
    assert state.epoch.time_system == TimeSystem.TAI and state.epoch.days_since_1950 == 27000.5


def test_new_site_has_a_uuid_no_name_no_sensors_and_settable_fields():
    site = Observatory(10.0, 20.0, 0.3)
    assert UUID4.match(site.id) and site.id != Observatory(10.0, 20.0, 0.3).id
    assert site.name is None and site.sensors == []
    assert (site.latitude, site.longitude, site.altitude) == (10.0, 20.0, 0.3)
    site.id, site.name, site.latitude, site.longitude, site.altitude = "ground-1", "Site", 1.0, 2.0, 3.0
    assert (site.id, site.name, site.latitude, site.longitude, site.altitude) == ("ground-1", "Site", 1.0, 2.0, 3.0)
    site.name = None
    assert site.name is None


def test_sensors_are_copied_in_and_out():
    site = Observatory(0.0, 0.0, 0.0)
    sensor = Sensor("radar", 0.01)
    site.add_sensor(sensor)
    site.add_sensor(sensor)
    sensor.range_noise = 0.5
    sensors = site.sensors
    assert [s.name for s in sensors] == ["radar", "radar"]
    assert all(s.range_noise is None for s in sensors)
    sensors[0].range_noise = 1.0
    assert site.sensors[0].range_noise is None


def test_sensor_noises_start_absent_and_take_only_floats():
    sensor = Sensor("optical", 1.0)
    assert (sensor.name, sensor.angular_noise) == ("optical", 1.0)
    assert (sensor.range_noise, sensor.range_rate_noise, sensor.angular_rate_noise, sensor.sensor_id) == (None,) * 4
    sensor.range_noise, sensor.range_rate_noise, sensor.angular_rate_noise = 0.5, 0.01, 0.002
    assert (sensor.range_noise, sensor.range_rate_noise, sensor.angular_rate_noise) == (0.5, 0.01, 0.002)
    for name in ("range_noise", "range_rate_noise", "angular_rate_noise"):
        with pytest.raises(TypeError, match=name):
            setattr(sensor, name, None)
    for name in ("name", "angular_noise", "sensor_id"):
        with pytest.raises(AttributeError):
            setattr(sensor, name, 1.0)


@pytest.mark.parametrize("attribute, value, named", [("id", 5, "site_id"), ("latitude", "north", "latitude"),
                                                     ("name", 3, "name")])
def test_site_setters_refuse_other_types_naming_the_parameter(attribute, value, named):
    with pytest.raises(TypeError, match=f"'{named}'"):
        setattr(Observatory(0.0, 0.0, 0.0), attribute, value)


@pytest.mark.parametrize("obj, attribute", [(Observatory(0.0, 0.0, 0.0), "id"), (Observatory(0.0, 0.0, 0.0), "name"),
                                            (Observatory(0.0, 0.0, 0.0), "altitude"),
                                            (Sensor("s", 1.0), "range_noise")])
def test_deleting_an_attribute_is_refused(obj, attribute):
    with pytest.raises(AttributeError, match="can't delete attribute"):
        delattr(obj, attribute)
