from typing import final

from vastorin.elements import CartesianVector, HorizonState, TopocentricElements
from vastorin.time import Epoch, TimeSpan

__all__ = ["CloseApproach", "CloseApproachReport", "HorizonAccess", "HorizonAccessReport", "FieldOfViewReport"]

@final
class CloseApproach:
    """The instant two objects came nearest within a span, and that least distance (km)."""

    @property
    def epoch(self) -> Epoch: ...
    @property
    def distance(self) -> float: ...
    @property
    def primary_id(self) -> int: ...
    @property
    def secondary_id(self) -> int: ...
    @property
    def primary_satellite_id(self) -> str: ...
    @property
    def secondary_satellite_id(self) -> str: ...

@final
class CloseApproachReport:
    """The close approaches found over a span below a distance threshold (km)."""

    def __init__(self, start: Epoch, end: Epoch, distance_threshold: float) -> None: ...
    @property
    def start(self) -> Epoch: ...
    @property
    def end(self) -> Epoch: ...
    @property
    def distance_threshold(self) -> float: ...
    @property
    def close_approaches(self) -> list[CloseApproach]: ...
    @close_approaches.setter
    def close_approaches(self, value: list[CloseApproach]) -> None: ...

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
