// State comparison in the primary's radial, in-track and cross-track frame.
//
// The Sun: Astronomical Almanac, "Low-precision formulas for the Sun's coordinates" (section C,
// valid 1950-2050 to 0.01 deg): mean longitude and anomaly, ecliptic longitude with the two
// equation-of-centre terms, and the mean obliquity, in the mean equator and equinox of date.
// TEME differs from that frame by the nutation in obliquity (under 0.003 deg), and UTC from TT
// by about a minute of time (0.001 deg of solar longitude): both far below the formula's own
// error.
#include "satstate/satstate.h"

#include <cmath>
#include <limits>
#include <string>

#include "astro/astrofunc.h"
#include "astro/vec3.h"
#include "main/last_error.h"
#include "time/time_constants.h"

namespace {

using engine::astro::cross;
using engine::astro::dot;
using engine::astro::norm;
using engine::timeconst::kDeg2Rad;

constexpr double kRad2Deg = 1.0 / kDeg2Rad;
constexpr double kJdOfDs50Zero = 2433281.5;  // JD of 1950 January 0.0
constexpr double kJdOfJ2000 = 2451545.0;

// Unit vector towards the Sun at a UTC instant, in mean equator and equinox of date.
void sun_direction(double ds50_utc, double* sun) {
  const double n = ds50_utc + kJdOfDs50Zero - kJdOfJ2000;
  const double mean_longitude_deg = 280.460 + 0.9856474 * n;
  const double mean_anomaly_rad = (357.528 + 0.9856003 * n) * kDeg2Rad;
  const double longitude_rad =
      (mean_longitude_deg + 1.915 * std::sin(mean_anomaly_rad) + 0.020 * std::sin(2.0 * mean_anomaly_rad)) * kDeg2Rad;
  const double obliquity_rad = (23.439 - 0.0000004 * n) * kDeg2Rad;
  sun[0] = std::cos(longitude_rad);
  sun[1] = std::cos(obliquity_rad) * std::sin(longitude_rad);
  sun[2] = std::sin(obliquity_rad) * std::sin(longitude_rad);
}

double height_km(const double* position) {
  double llh[3];
  XYZToLLH(0.0, position, llh);  // the height does not depend on the Earth's rotation
  return llh[2];
}

double beta_deg(const double* angular_momentum, const double* sun) {
  const double sine = dot(angular_momentum, sun) / norm(angular_momentum);
  return std::asin(std::fmax(-1.0, std::fmin(1.0, sine))) * kRad2Deg;
}

void fail(double* out, const std::string& why) {
  engine::set_last_error("SatStateEphCom_OS: " + why);
  for (int i = 0; i < XA_DELTA_SIZE; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
}

bool all_finite(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" void SatStateEphCom_OS(const double* primState, const double* secState, double ds50UTC, int frame,
                                  double* xa_delta) {
  if (xa_delta == nullptr) return;
  if (primState == nullptr || secState == nullptr) return fail(xa_delta, "no state given");
  if (frame != SATSTATE_FRAME_TEME) {
    return fail(xa_delta, "unknown coordinate-system code " + std::to_string(frame) + " (1 is TEME)");
  }
  if (!all_finite(primState, 6) || !all_finite(secState, 6) || !std::isfinite(ds50UTC)) {
    return fail(xa_delta, "a state or the time is not finite");
  }
  const double* r1 = primState;
  const double* v1 = primState + 3;
  const double* r2 = secState;
  const double* v2 = secState + 3;
  double h1[3], h2[3];
  cross(r1, v1, h1);
  cross(r2, v2, h2);
  if (!(norm(r1) > 0.0) || !(norm(h1) > 0.0)) {
    return fail(xa_delta, "the primary state has no orbit plane (zero position or angular momentum)");
  }

  double radial[3], in_track[3], cross_track[3];
  for (int i = 0; i < 3; ++i) {
    radial[i] = r1[i] / norm(r1);
    cross_track[i] = h1[i] / norm(h1);
  }
  cross(cross_track, radial, in_track);

  double dr[3], dv[3];
  for (int i = 0; i < 3; ++i) {
    dr[i] = r2[i] - r1[i];
    dv[i] = v2[i] - v1[i];
  }
  double sun[3];
  sun_direction(ds50UTC, sun);

  double* out = xa_delta;
  for (int i = 0; i < XA_DELTA_SIZE; ++i) out[i] = 0.0;
  out[XA_DELTA_POS] = norm(dr);
  out[XA_DELTA_PRADIAL] = dot(dr, radial);
  out[XA_DELTA_PINTRCK] = dot(dr, in_track);
  out[XA_DELTA_PCRSSTRCK] = dot(dr, cross_track);
  out[XA_DELTA_TIME] = out[XA_DELTA_PINTRCK] / dot(v1, in_track);
  out[XA_DELTA_VEL] = norm(dv);
  out[XA_DELTA_VRADIAL] = dot(dv, radial);
  out[XA_DELTA_VINTRCK] = dot(dv, in_track);
  out[XA_DELTA_VCRSSTRCK] = dot(dv, cross_track);
  out[XA_DELTA_HEIGHT1] = height_km(r1);
  out[XA_DELTA_HEIGHT2] = height_km(r2);
  out[XA_DELTA_HEIGHT] = out[XA_DELTA_HEIGHT2] - out[XA_DELTA_HEIGHT1];
  out[XA_DELTA_BETA1] = beta_deg(h1, sun);
  out[XA_DELTA_BETA2] = norm(h2) > 0.0 ? beta_deg(h2, sun) : std::numeric_limits<double>::quiet_NaN();
  out[XA_DELTA_BETA] = out[XA_DELTA_BETA2] - out[XA_DELTA_BETA1];
  out[XA_DELTA_ANGMOM1] = norm(h1);
  out[XA_DELTA_ANGMOM2] = norm(h2);
  out[XA_DELTA_ANGMOM] = out[XA_DELTA_ANGMOM2] - out[XA_DELTA_ANGMOM1];
  for (int i = 0; i < 3; ++i) {
    out[XA_DELTA_POS_X + i] = dr[i];
    out[XA_DELTA_VEL_X + i] = dv[i];
    out[XA_DELTA_SUN_X + i] = sun[i];
  }
}
