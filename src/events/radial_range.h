// How near to and how far from the Earth's centre an object sampled at evenly spaced nodes can
// be between its first and last node: the orbit-shell test of the close-approach screenings.
#pragma once

#include <vector>

#include "saal/astro_func_interface.h"

namespace vastorin::events {

struct RadialRange {
  double least_km;
  double greatest_km;
};

// The range of radii of a trajectory known by TEME states at nodes `node_step_seconds` apart,
// as a search reading it between those nodes can see them. See radial_range.cpp for the bound
// and what the real catalog shows.
RadialRange radial_range_of_nodes(const std::vector<saal::PosVel>& nodes, double node_step_seconds);

// True when no point of one range comes within `distance_km` of the other, so the two objects
// can never be nearer than that to each other.
bool radially_apart(const RadialRange& a, const RadialRange& b, double distance_km);

}  // namespace vastorin::events
