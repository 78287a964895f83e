// Plot-ready values of one satellite over time: one sample per `OrbitPlotState`, kept by
// `OrbitPlotData` as one column per quantity, which Python reads whole.
#pragma once

#include <string>
#include <vector>

#include "time/epoch.h"

namespace vastorin {

struct OrbitPlotState {
  double latitude = 0.0;         // geodetic, degrees
  double longitude = 0.0;        // degrees
  double altitude = 0.0;         // above the ellipsoid, km
  double semi_major_axis = 0.0;  // km
  double eccentricity = 0.0;
  double inclination = 0.0;      // degrees
  double raan = 0.0;             // degrees
  double radius = 0.0;           // from the Earth's centre, km
  double apogee_radius = 0.0;    // km
  double perigee_radius = 0.0;   // km
  Epoch epoch{0.0, TimeSystem::UTC};
};

class OrbitPlotData {
 public:
  explicit OrbitPlotData(std::string satellite_id) : satellite_id_(std::move(satellite_id)) {}

  // Appends one row to every column; the epoch is written as a timestamp of its day count
  // read as UTC, whatever its system.
  void add_state(const OrbitPlotState& state);

  const std::string& satellite_id() const { return satellite_id_; }
  const std::vector<std::string>& epochs() const { return epochs_; }
  const std::vector<double>& latitudes() const { return latitudes_; }
  const std::vector<double>& longitudes() const { return longitudes_; }
  const std::vector<double>& altitudes() const { return altitudes_; }
  const std::vector<double>& semi_major_axes() const { return semi_major_axes_; }
  const std::vector<double>& eccentricities() const { return eccentricities_; }
  const std::vector<double>& inclinations() const { return inclinations_; }
  const std::vector<double>& raans() const { return raans_; }
  const std::vector<double>& radii() const { return radii_; }
  const std::vector<double>& apogee_radii() const { return apogee_radii_; }
  const std::vector<double>& perigee_radii() const { return perigee_radii_; }

 private:
  std::string satellite_id_;
  std::vector<std::string> epochs_;
  std::vector<double> latitudes_;
  std::vector<double> longitudes_;
  std::vector<double> altitudes_;
  std::vector<double> semi_major_axes_;
  std::vector<double> eccentricities_;
  std::vector<double> inclinations_;
  std::vector<double> raans_;
  std::vector<double> radii_;
  std::vector<double> apogee_radii_;
  std::vector<double> perigee_radii_;
};

// The plot sample of a satellite from its elements (a, e, i, raan, argument of perigee, mean
// anomaly in the system's order) at an epoch: the two-body position of the elements gives
// the radius and, at the epoch's day count, the geodetic coordinates.
OrbitPlotState plot_state_of(const Epoch& epoch, double semi_major_axis, double eccentricity, double inclination,
                             double raan, double argument_of_perigee, double mean_anomaly);

}  // namespace vastorin
