#include "bodies/sensor.h"

#include "binding/bind.h"

namespace vastorin {

namespace {

Sensor make_sensor(std::string name, double angular_noise) { return Sensor(std::move(name), angular_noise); }

// A noise is read as float or None but only a float can be assigned: once known, a noise is
// never forgotten.
template <auto Field>
std::optional<double> get_noise(const Sensor& sensor) {
  return sensor.*Field;
}

template <auto Field>
void set_noise(Sensor& sensor, double value) {
  sensor.*Field = value;
}

}  // namespace

}  // namespace vastorin

using vastorin::Sensor;

VASTORIN_CLASS(Sensor, "Sensor", "vastorin.bodies") {
  using namespace vastorin;
  cls.constructor<"Sensor(name, angular_noise)", &make_sensor>();
  cls.readonly<"name", &Sensor::name>();
  cls.readonly<"angular_noise", &Sensor::angular_noise>();
  cls.readonly<"sensor_id", &Sensor::sensor_id>();
  cls.readwrite<"range_noise", &get_noise<&Sensor::range_noise>, &set_noise<&Sensor::range_noise>>();
  cls.readwrite<"range_rate_noise", &get_noise<&Sensor::range_rate_noise>, &set_noise<&Sensor::range_rate_noise>>();
  cls.readwrite<"angular_rate_noise", &get_noise<&Sensor::angular_rate_noise>,
                &set_noise<&Sensor::angular_rate_noise>>();
}
