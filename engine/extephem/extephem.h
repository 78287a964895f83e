// External-ephemeris library: tables of Cartesian states stored under 64-bit keys, and the
// interpolated state at any time inside a table's span.
//
// Each key holds one table, kept in time order whatever order its states arrive in. Many
// keys live at once; additions, queries and removals for different keys may come from any
// thread concurrently, and any number of threads may query the same key at once.
//
// Times are days since 1950 UTC, positions km, velocities km/s, in the frame named when the
// table was registered. Two stored times closer than EXTEPH_TIME_TOLERANCE_DAYS are the same
// time, and a query at most that far outside the span is still answered.
//
// Interpolation (interpolation.h has the details). Positions and velocities are interpolated
// as separate series. Where the motion is fast, each interval between states follows an SGP4
// arc fitted to its first state (with its own B* and a warped clock taking up drag), plus
// cubic polynomials of the residuals through the four nearest states (under strong drag,
// functions of the drift that drag leaves through the five or six nearest); where it is
// slow, polynomials through the ten nearest states. Measured against python sgp4 at 1,000
// random times in 24-hour tables with 10-minute states of 220 real catalog objects, worst
// errors: LEO (perigee 285 km or more) 5.4 cm and 0.14 mm/s, MEO 0.03 mm, GEO 4 cm, Molniya
// type 0.37 m and 0.18 mm/s; decaying objects with perigee from 200 to 285 km mostly within
// 1 m, the worst 8 m and 10 mm/s. The first query in an interval builds its functions (4
// to 20 microseconds on average, about 50 under strong drag, up to about 200); later ones
// take about 150 ns.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Coordinate-system codes of ExtEphAddSat.
#define EXTEPH_COORD_TEME 1
#define EXTEPH_COORD_J2000 2
#define EXTEPH_COORD_EFG 3
#define EXTEPH_COORD_ECR 4

#define EXTEPH_TIME_TOLERANCE_DAYS 1e-10

// Registers an empty table. satNum is the object's number (1 to 999999999), epochDs50UTC a
// reference time, ae the Earth's equatorial radius (km) and ke sqrt(mu / ae^3) in earth
// radii^1.5 per minute (EnvGetGeoConst indices 6 and 5), coordSys one of the codes above.
// Returns the key (> 0), or 0 or less with a last-error text when an argument is refused or
// the no-duplicates key mode already holds a table of satNum.
int64_t ExtEphAddSat(int satNum, double epochDs50UTC, double ae, double ke, int coordSys);

// Adds one state to the table of satKey. revNum is kept for the caller and not used.
// Returns 0, or non-zero with a last-error text (unknown key, non-finite values, a state at a
// time already held).
int ExtEphAddSatEphem(int64_t satKey, double ds50UTC, const double* pos, const double* vel,
                      int revNum);

// The state at ds50UTC, interpolated between the stored states (exactly the stored state at
// a stored time). mse receives minutes since the table's first state and revNum 0. Returns
// 0, or non-zero with a last-error text (unknown key, empty table, time outside the span).
int ExtEphDs50UTC(int64_t satKey, double ds50UTC, double* mse, double* pos, double* vel,
                  int* revNum);

// Number of stored states. Returns 0, or non-zero with a last-error text for an unknown key.
int ExtEphGetNumPts(int64_t satKey, int* numOfPts);

// Times of the first and last stored states. Returns 0, or non-zero with a last-error text
// for an unknown key or an empty table.
int ExtEphStartEndTime(int64_t satKey, double* startDs50UTC, double* endDs50UTC);

// Removes the table of satKey. Returns 0, or non-zero with a last-error text when the key is
// not loaded (nothing else happens then).
int ExtEphRemoveSat(int64_t satKey);

#ifdef __cplusplus
}
#endif
