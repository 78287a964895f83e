// Engine-internal: SGP4 evaluated for many (model, time) lanes at once.
//
// Models without radiation pressure, near-Earth and deep-space, go through a
// structure-of-arrays kernel whose loops the compiler vectorises (`#pragma omp simd`, with
// sine, cosine and arctangent of our own that vectorise, see sgp4_batch.cpp); models with
// radiation pressure take Model::propagate lane by lane. Each lane gives what
// Model::propagate gives for its position, velocity and error code, to rounding: the kernel
// wraps angles by rounding instead of fmod and takes the argument of latitude from its sine
// and cosine instead of atan2, which moves a position by well under a micrometre.
#pragma once

#include <cstddef>

#include "sgp4/sgp4_model.h"

namespace engine::sgp4 {

// Where lane i's state goes: position (km) to pos[stride i .. stride i + 2], velocity (km/s)
// to vel[stride i .. stride i + 2].
struct StateOutput {
  double* pos;
  double* vel;
  std::size_t stride;
};

// Lane i: models[i] at minutes_since_epoch[i]. Positions go to pos_km[3 i .. 3 i + 2] and
// velocities to vel_km_s[3 i .. 3 i + 2], the error code to codes[i], with the same zeroing
// on failure as Model::propagate.
void propagate_lanes(const Model* const* models, const double* minutes_since_epoch, std::size_t count,
                     double* pos_km, double* vel_km_s, int* codes);

// One model at many times; lane i is the time minutes_since_epoch[i].
void propagate_times(const Model& model, const double* minutes_since_epoch, std::size_t count,
                     const StateOutput& out, int* codes);

}  // namespace engine::sgp4
