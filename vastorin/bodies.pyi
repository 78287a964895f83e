from typing import final

from vastorin.elements import (
    TLE,
    CartesianState,
    Ephemeris,
    GeodeticPosition,
    KeplerianState,
    OrbitPlotData,
)
from vastorin.propagation import ForceProperties
from vastorin.time import Epoch, TimeSpan

__all__ = ["Earth", "Satellite"]

@final
class Earth:
    """The Earth model's constants, read from the engine on every call."""

    @staticmethod
    def get_equatorial_radius() -> float: ...
    @staticmethod
    def get_ke() -> float: ...

@final
class Satellite:
    """An Earth-orbiting object with its SGP4 propagator."""

    def __init__(self) -> None: ...
    @staticmethod
    def from_tle(tle: TLE) -> Satellite: ...
    id: str
    name: str | None
    norad_id: int
    @property
    def keplerian_state(self) -> KeplerianState | None: ...
    @keplerian_state.setter
    def keplerian_state(self, value: KeplerianState) -> None: ...
    force_properties: ForceProperties
    @property
    def geodetic_position(self) -> GeodeticPosition | None: ...
    @property
    def periapsis(self) -> float | None: ...
    @property
    def apoapsis(self) -> float | None: ...
    def get_state_at_epoch(self, epoch: Epoch) -> CartesianState | None: ...
    def step_to_epoch(self, epoch: Epoch) -> None: ...
    def get_ephemeris(self, start_epoch: Epoch, end_epoch: Epoch, step: TimeSpan) -> Ephemeris | None: ...
    def get_plot_data(self, start: Epoch, end: Epoch, step: TimeSpan) -> OrbitPlotData | None: ...
    def to_tle(self) -> TLE | None: ...
