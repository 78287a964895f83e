// An observing instrument: its name and the standard deviations of what it measures.
// A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vastorin {

struct Sensor {
  Sensor(std::string name, double angular_noise) : name(std::move(name)), angular_noise(angular_noise) {}

  std::string name;
  double angular_noise;                     // angle measurements
  std::optional<double> range_noise;        // km
  std::optional<double> range_rate_noise;   // km/s
  std::optional<double> angular_rate_noise;
  std::optional<int32_t> sensor_id;         // absent unless the sensor came with a number
};

}  // namespace vastorin
