// Satellite-state library: compares two states of satellites, as the residuals of orbit
// determination need them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Coordinate-system code of the states: TEME (true equator, mean equinox of date).
#define SATSTATE_FRAME_TEME 1

// Entries of the comparison array (100 doubles). "Difference" is always secondary minus
// primary. The radial, in-track and cross-track axes are those of the primary state:
//   R = r1 / |r1|,  C = (r1 x v1) / |r1 x v1|,  I = C x R
// (I is along v1 for a circular orbit). Velocity differences are projected on the same axes,
// without the rotation of the frame. Entries not listed are 0.
#define XA_DELTA_POS 0          // |r2 - r1|, km
#define XA_DELTA_TIME 1         // in-track difference / (v1 . I): how long the primary needs
                                // to cover it, s (positive when the secondary is ahead)
#define XA_DELTA_PRADIAL 2      // (r2 - r1) . R, km
#define XA_DELTA_PINTRCK 3      // (r2 - r1) . I, km
#define XA_DELTA_PCRSSTRCK 4    // (r2 - r1) . C, km
#define XA_DELTA_VEL 5          // |v2 - v1|, km/s
#define XA_DELTA_VRADIAL 6      // (v2 - v1) . R, km/s
#define XA_DELTA_VINTRCK 7      // (v2 - v1) . I, km/s
#define XA_DELTA_VCRSSTRCK 8    // (v2 - v1) . C, km/s
#define XA_DELTA_BETA 9         // beta2 - beta1, deg; beta is the Sun's elevation above the
                                // orbit plane: asin(h_unit . sun_unit), h = r x v
#define XA_DELTA_HEIGHT 10      // height2 - height1, km (geodetic heights, WGS-72 ellipsoid)
#define XA_DELTA_ANGMOM 11      // |r2 x v2| - |r1 x v1|, km^2/s
#define XA_DELTA_POS_X 12       // r2 - r1 in the frame of the states, km (12, 13, 14)
#define XA_DELTA_VEL_X 15       // v2 - v1 in the frame of the states, km/s (15, 16, 17)
#define XA_DELTA_HEIGHT1 18     // height of the primary, km
#define XA_DELTA_HEIGHT2 19     // height of the secondary, km
#define XA_DELTA_BETA1 20       // beta angle of the primary, deg
#define XA_DELTA_BETA2 21       // beta angle of the secondary, deg (NaN, and so the
                                // difference, when the secondary has r2 x v2 = 0)
#define XA_DELTA_ANGMOM1 22     // |r1 x v1|, km^2/s
#define XA_DELTA_ANGMOM2 23     // |r2 x v2|, km^2/s
#define XA_DELTA_SUN_X 24       // unit vector towards the Sun in the frame of the states (24, 25, 26)
#define XA_DELTA_SIZE 100

// Compares a secondary state (position km, velocity km/s: 6 doubles) with a primary one at
// the time ds50UTC (days since 1950 UTC; it places the Sun for the beta angles). frame is the
// coordinate-system code of both states; only SATSTATE_FRAME_TEME is known. The Sun is the
// low-precision solar position of the Astronomical Almanac (about 0.01 deg, 1950-2050).
// There is no status: when the states cannot be compared (an unknown frame, a non-finite
// value, a primary position or angular momentum of zero) every entry is NaN and the
// last-error text says why.
void SatStateEphCom_OS(const double* primState, const double* secState, double ds50UTC, int frame,
                       double* xa_delta);

#ifdef __cplusplus
}
#endif
