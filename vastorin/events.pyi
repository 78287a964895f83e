from typing import final

from vastorin.elements import CartesianVector, HorizonState, TopocentricElements
from vastorin.time import Epoch, TimeSpan

__all__ = ["HorizonAccess", "HorizonAccessReport", "FieldOfViewReport"]

@final
class HorizonAccess:
    """An interval during which a satellite stands at or above a minimum elevation from a site."""

    start: HorizonState
    end: HorizonState
    @property
    def satellite_id(self) -> str: ...
    @property
    def observatory_id(self) -> str: ...

@final
class HorizonAccessReport:
    """The horizon accesses found over a span, with the thresholds used."""

    @property
    def accesses(self) -> list[HorizonAccess]: ...
    @property
    def start(self) -> Epoch: ...
    @property
    def end(self) -> Epoch: ...
    @property
    def elevation_threshold(self) -> float: ...
    @property
    def duration_threshold(self) -> TimeSpan: ...

@final
class FieldOfViewCandidate:
    """A satellite found in a field of view (reached only through a report's candidates)."""

    @property
    def satellite_id(self) -> str: ...
    @property
    def direction(self) -> TopocentricElements: ...

@final
class FieldOfViewReport:
    """The satellites within an angle of a sensor's pointing direction at one instant."""

    def __init__(self, epoch: Epoch, sensor_position: CartesianVector, sensor_direction: TopocentricElements,
                 fov_angle: float) -> None: ...
    @property
    def epoch(self) -> Epoch: ...
    @property
    def sensor_position(self) -> CartesianVector: ...
    @property
    def sensor_direction(self) -> TopocentricElements: ...
    @property
    def fov_angle(self) -> float: ...
    @property
    def candidates(self) -> list[FieldOfViewCandidate]: ...
