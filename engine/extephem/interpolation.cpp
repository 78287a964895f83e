// Interpolation of a stored series: Lagrange polynomials through the nearest states, on
// positions and on velocities separately.
#include "extephem/interpolation.h"

#include <algorithm>

namespace engine::extephem {
namespace {

constexpr std::size_t kStencilSize = 8;

}  // namespace

void interpolate(const Table& table, double ds50_utc, std::size_t segment, double* pos,
                 double* vel) {
  const Series& s = table.series;
  const std::size_t n = s.times.size();
  const std::size_t m = std::min(n, kStencilSize);
  std::size_t first = segment + 1 >= m / 2 ? segment + 1 - m / 2 : 0;
  first = std::min(first, n - m);
  for (int c = 0; c < 3; ++c) pos[c] = vel[c] = 0.0;
  for (std::size_t j = first; j < first + m; ++j) {
    double w = 1.0;
    for (std::size_t k = first; k < first + m; ++k) {
      if (k != j) w *= (ds50_utc - s.times[k]) / (s.times[j] - s.times[k]);
    }
    for (int c = 0; c < 3; ++c) {
      pos[c] += w * s.states[j].pos[c];
      vel[c] += w * s.states[j].vel[c];
    }
  }
}

}  // namespace engine::extephem
