from typing import final

from vastorin.elements import CartesianState
from vastorin.time import Epoch

__all__ = ["Earth", "Observatory", "Sensor"]

@final
class Earth:
    """The Earth model's constants, read from the engine on every call."""

    @staticmethod
    def get_equatorial_radius() -> float: ...
    @staticmethod
    def get_ke() -> float: ...

@final
class Sensor:
    """An observing instrument: a name and the standard deviations of its measurements."""

    def __init__(self, name: str, angular_noise: float) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def angular_noise(self) -> float: ...
    @property
    def sensor_id(self) -> int | None: ...
    @property
    def range_noise(self) -> float | None: ...
    @range_noise.setter
    def range_noise(self, value: float) -> None: ...
    @property
    def range_rate_noise(self) -> float | None: ...
    @range_rate_noise.setter
    def range_rate_noise(self, value: float) -> None: ...
    @property
    def angular_rate_noise(self) -> float | None: ...
    @angular_rate_noise.setter
    def angular_rate_noise(self, value: float) -> None: ...

@final
class Observatory:
    """A ground site: geodetic latitude and longitude (degrees), height (km) and its sensors."""

    id: str
    name: str | None
    latitude: float
    longitude: float
    altitude: float
    def __init__(self, latitude: float, longitude: float, altitude: float) -> None: ...
    @property
    def sensors(self) -> list[Sensor]: ...
    def add_sensor(self, sensor: Sensor) -> None: ...
    def get_state_at_epoch(self, epoch: Epoch) -> CartesianState: ...
