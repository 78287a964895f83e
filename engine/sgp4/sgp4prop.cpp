// SGP4 library entry points (sgp4prop.h): keyed initialisation, propagation, mean elements
// and re-epoch over the models of sgp4_model.h kept in the store of sgp4_store.h.
//
// Status values besides the published SGP4 error codes (1 to 6):
//   101  the key is not loaded in the TLE store (Sgp4InitSat) or not initialised for SGP4
//   102  the element set is of a type SGP4 does not take (6, or unknown)
//   103  an argument is out of its domain (time type)
//   199  an unexpected internal failure
// Every failure leaves a text for GetLastErrMsg that names the call, the key or satellite,
// and for SGP4 errors the condition and the time.
#include "sgp4/sgp4prop.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "astro/astrofunc.h"
#include "env/wgs72.h"
#include "main/dllmain.h"
#include "main/last_error.h"
#include "sgp4/sgp4_batch.h"
#include "sgp4/sgp4_elset.h"
#include "sgp4/sgp4_model.h"
#include "sgp4/sgp4_reepoch.h"
#include "sgp4/sgp4_store.h"
#include "tle/tle.h"
#include "tle/tle_store.h"
#include "time/time_constants.h"

namespace {

using engine::set_last_error;
namespace sgp4 = engine::sgp4;

// The status values here sit above every SGP4 error code the model defines (1 to 8), so a caller
// can tell a library failure from a propagation failure by its size alone.
constexpr int kStatusUnknownKey = 101;
constexpr int kStatusUnsupportedSet = 102;
constexpr int kStatusBadArgument = 103;
constexpr int kStatusInternal = 199;

using engine::timeconst::kTwoPi;
using engine::timeconst::kRad2Deg;
using engine::timeconst::kMinutesPerDay;
constexpr double kRadPerMinToRevPerDay = kMinutesPerDay / kTwoPi;
// Step of the central differences that give the rates of XpGetNativeElts, minutes.
constexpr double kRateStepMin = 1.0;

std::string key_text(int64_t key) { return "key " + std::to_string(key); }

// The satellite number lives in the stored value array as a double, so %.0f prints it as a whole
// number.
std::string satellite_text(const sgp4::Propagator& p, int64_t key) {
  char text[80];
  std::snprintf(text, sizeof text, "satellite %.0f (key %lld)", p.tle_values[XA_TLE_SATNUM],
                static_cast<long long>(key));
  return text;
}

// Runs `body`, turning any exception into a failure status with a text.
template <class Body>
int guarded(const char* call, Body&& body) {
  // Any exception escaping `body` becomes status 199 (kStatusInternal), with the call's name in
  // the error text.
  return engine::guarded(call, kStatusInternal, std::forward<Body>(body));
}

// Returns a shared owner of the entry, or null with the error text already set. Holding the
// pointer keeps the entry alive even if Sgp4RemoveSat drops the key meanwhile.
std::shared_ptr<const sgp4::Propagator> initialised(const char* call, int64_t key) {
  auto entry = sgp4::find(key);
  if (!entry) {
    set_last_error(std::string(call) + ": " + key_text(key) +
                   " is not initialised for SGP4 (Sgp4InitSat)");
  }
  return entry;
}

// Evaluates the model of `entry` at minutes since its epoch; on failure leaves the text.
int evaluate(const char* call, int64_t key, const sgp4::Propagator& entry, double t,
             sgp4::Prediction& out) {
  // `out` is left as propagate wrote it: with kErrDecayed it keeps the computed state, with other
  // errors it is zeroed.
  const int code = entry.model.propagate(t, out);
  if (code != sgp4::kOk) {
    // The absolute time is rebuilt only for the message, so the text shows both minutes since
    // epoch and ds50 UTC.
    const double ds50 = entry.model.elements().epoch_ds50_utc + t / kMinutesPerDay;
    set_last_error(std::string(call) + ": " + satellite_text(entry, key) + ": " +
                   sgp4::describe_error(code, t, ds50));
  }
  return code;
}

double minutes_since_epoch(const sgp4::Propagator& entry, double ds50_utc) {
  // For example, an epoch of 25000.0 and a request at 25000.5 give 720 minutes; times before the
  // epoch are negative.
  return (ds50_utc - entry.model.elements().epoch_ds50_utc) * kMinutesPerDay;
}

// Mean equinoctial elements of a prediction (astrofunc.h order and units).
void mean_equinoctial(const sgp4::Prediction& p, double* eqnx) {
  // Longitude of perigee, omega plus node, anchors af/ag; the mean longitude below adds the mean
  // anomaly to it.
  const double lon_perigee = p.arg_perigee_rad + p.raan_rad;
  const double tan_half_incl = std::tan(0.5 * p.inclination_rad);
  eqnx[XA_EQNX_AF] = p.eccentricity * std::cos(lon_perigee);
  eqnx[XA_EQNX_AG] = p.eccentricity * std::sin(lon_perigee);
  eqnx[XA_EQNX_CHI] = tan_half_incl * std::sin(p.raan_rad);
  eqnx[XA_EQNX_PSI] = tan_half_incl * std::cos(p.raan_rad);
  // Wrapped into [0, 360): a mean anomaly of 350 deg with omega plus node of 20 deg gives 370,
  // stored as 10.
  double lon = std::fmod((p.mean_anomaly_rad + lon_perigee) * kRad2Deg, 360.0);
  if (lon < 0.0) lon += 360.0;
  eqnx[XA_EQNX_L] = lon;
  eqnx[XA_EQNX_N] = p.mean_motion_rad_per_min * kRadPerMinToRevPerDay;
}

// Fills the whole Sgp4PropAll output from one prediction: time, TEME state, geodetic position,
// revolution number, period, apsis heights, and the mean and osculating elements.
void fill_all(const sgp4::Propagator& entry, double t, const sgp4::Prediction& p, double* out) {
  const sgp4::MeanElements& el = entry.model.elements();
  const double ds50 = el.epoch_ds50_utc + t / kMinutesPerDay;
  const double radius = engine::wgs72::kRadiusKm;
  out[XA_SGP4OUT_DS50UTC] = ds50;
  out[XA_SGP4OUT_MSE] = t;
  for (int i = 0; i < 3; ++i) {
    out[XA_SGP4OUT_POSX + i] = p.pos_km[i];
    out[XA_SGP4OUT_VELX + i] = p.vel_km_s[i];
  }
  double llh[3];
  // The geodetic conversion needs the absolute time (ds50), not minutes since epoch, to place the
  // Earth under the TEME position.
  XYZToLLHTime(ds50, p.pos_km, llh);
  out[XA_SGP4OUT_LAT] = llh[0];
  out[XA_SGP4OUT_LON] = llh[1];
  out[XA_SGP4OUT_HEIGHT] = llh[2];

  // Revolutions count ascending-node passages of the mean argument of latitude.
  double u0 = std::fmod(el.mean_anomaly_rad + el.arg_perigee_rad, kTwoPi);
  // u0 is the epoch's mean argument of latitude in [0, 2 pi); adding the unwrapped advance and
  // flooring by 2 pi counts node crossings. For example, u0 = 5.5 and an advance of 1.0 give
  // floor(6.5 / 6.283) = 1 crossing.
  if (u0 < 0.0) u0 += kTwoPi;
  out[XA_SGP4OUT_REVNUM] =
      entry.tle_values[XA_TLE_REVNUM] + std::floor((u0 + p.arg_latitude_advance_rad) / kTwoPi);
  // Nodal period in minutes, from the rate of the mean argument of latitude rather than from the
  // mean motion.
  out[XA_SGP4OUT_NODALPRD] = kTwoPi / p.arg_latitude_rate_rad_per_min;
  // Heights above the WGS-72 equatorial radius, from the mean semi-major axis and eccentricity at
  // the time, not from the osculating ones.
  out[XA_SGP4OUT_APHT] = p.semi_major_axis_km * (1.0 + p.eccentricity) - radius;
  out[XA_SGP4OUT_PGHT] = p.semi_major_axis_km * (1.0 - p.eccentricity) - radius;

  out[XA_SGP4OUT_MN_A] = p.semi_major_axis_km;
  out[XA_SGP4OUT_MN_E] = p.eccentricity;
  out[XA_SGP4OUT_MN_INCLI] = p.inclination_rad * kRad2Deg;
  out[XA_SGP4OUT_MN_MA] = p.mean_anomaly_rad * kRad2Deg;
  out[XA_SGP4OUT_MN_NODE] = p.raan_rad * kRad2Deg;
  out[XA_SGP4OUT_MN_OMEGA] = p.arg_perigee_rad * kRad2Deg;

  double kep[6];
  // Osculating elements come from the TEME state itself, so they include every periodic term the
  // mean fields above leave out.
  PosVelToKep(p.pos_km, p.vel_km_s, kep);
  out[XA_SGP4OUT_OSC_A] = kep[XA_KEP_A];
  out[XA_SGP4OUT_OSC_E] = kep[XA_KEP_E];
  out[XA_SGP4OUT_OSC_INCLI] = kep[XA_KEP_INCLI];
  out[XA_SGP4OUT_OSC_MA] = kep[XA_KEP_MA];
  out[XA_SGP4OUT_OSC_NODE] = kep[XA_KEP_NODE];
  out[XA_SGP4OUT_OSC_OMEGA] = kep[XA_KEP_OMEGA];
}

}  // namespace

// The key is looked up in the TLE store, its values are converted to mean elements, and the model
// is built; only then is the entry inserted. Any failure returns before sgp4::insert, so nothing
// is stored.
extern "C" int Sgp4InitSat(int64_t satKey) {
  return guarded("Sgp4InitSat", [&] {
    engine::tle::StoredTle stored;
    if (!engine::tle::find(satKey, stored)) {
      set_last_error("Sgp4InitSat: " + key_text(satKey) + " is not loaded in the TLE store");
      return kStatusUnknownKey;
    }
    char who[80];
    std::snprintf(who, sizeof who, "Sgp4InitSat: satellite %.0f (key %lld): ",
                  stored.values[XA_TLE_SATNUM], static_cast<long long>(satKey));
    sgp4::MeanElements elements;
    std::string why;
    if (!sgp4::mean_elements_from_tle(stored.values.data(), elements, why)) {
      set_last_error(who + why);
      // mean_elements_from_tle fills `why` when it refuses; that refusal is reported as an
      // unsupported set type (102).
      return kStatusUnsupportedSet;
    }
    auto entry = std::make_shared<sgp4::Propagator>();
    const int code = sgp4::Model::create(elements, entry->model);
    if (code != sgp4::kOk) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "SGP4 error %d (%s) at epoch: eccentricity %.7f, mean motion %.8f rev/day",
                    code, sgp4::error_condition(code), stored.values[XA_TLE_ECCEN],
                    stored.values[XA_TLE_MNMOTN]);
      set_last_error(who + std::string(text));
      // Model::create's own code (kErrMeanEccentricity or kErrMeanMotion) is returned as the
      // status, unchanged.
      return code;
    }
    // The raw TLE values are kept alongside the model; later calls read the satellite number,
    // revolution number and ephemeris type from them.
    entry->tle_values = stored.values;
    entry->text_fields = stored.text_fields;
    sgp4::insert(satKey, std::move(entry));
    return 0;
  });
}

extern "C" int Sgp4RemoveSat(int64_t satKey) {
  return guarded("Sgp4RemoveSat", [&] {
    if (!sgp4::remove(satKey)) {
      set_last_error("Sgp4RemoveSat: " + key_text(satKey) + " is not initialised for SGP4");
      return kStatusUnknownKey;
    }
    return 0;
  });
}

extern "C" int Sgp4PropDs50UtcPosVel(int64_t satKey, double ds50UTC, double* pos, double* vel) {
  constexpr const char* kCall = "Sgp4PropDs50UtcPosVel";
  return guarded(kCall, [&] {
    const auto entry = initialised(kCall, satKey);
    // If the key is unknown, pos and vel are not written at all.
    if (!entry) return kStatusUnknownKey;
    sgp4::Prediction p;
    const int code = evaluate(kCall, satKey, *entry, minutes_since_epoch(*entry, ds50UTC), p);
    // A decayed satellite still has the state SGP4 computed; other errors have none.
    for (int i = 0; i < 3; ++i) {
      // Copied even on error: after a decay these are the computed state, after other errors the
      // zeros propagate left.
      pos[i] = p.pos_km[i];
      vel[i] = p.vel_km_s[i];
    }
    return code;
  });
}

namespace {

// The text of the first failed entry of a batch, as the single-key call words it.
template <class KeyOf, class EntryOf>
void describe_first_failure(const char* call, KeyOf key_of, EntryOf entry_of, const double* minutes,
                            const int* codes, int count) {
  // Only the first failing entry gets a text; later failures show only in their codes, and a batch
  // with none leaves the last error as it was.
  for (int i = 0; i < count; ++i) {
    if (codes[i] == 0) continue;
    const sgp4::Propagator& entry = entry_of(i);
    const double ds50 = entry.model.elements().epoch_ds50_utc + minutes[i] / kMinutesPerDay;
    set_last_error(std::string(call) + ": entry " + std::to_string(i) + ": " +
                   satellite_text(entry, key_of(i)) + ": " +
                   sgp4::describe_error(codes[i], minutes[i], ds50));
    return;
  }
}

int refuse_count(const char* call, int count) {
  set_last_error(std::string(call) + ": count " + std::to_string(count) + " is negative");
  return kStatusBadArgument;
}

}  // namespace

// An unknown key anywhere aborts with 101 before any propagation, leaving pos, vel and errCodes
// unwritten. Otherwise the call returns 0, and per-entry SGP4 results go to errCodes.
extern "C" int Sgp4PropDs50UtcPosVelMany(const int64_t* satKeys, int count, double ds50UTC,
                                         double* pos, double* vel, int* errCodes) {
  constexpr const char* kCall = "Sgp4PropDs50UtcPosVelMany";
  return guarded(kCall, [&] {
    if (count < 0) return refuse_count(kCall, count);
    const auto n = static_cast<std::size_t>(count);
    // The entries are held while the kernel runs, so a key removed meanwhile stays valid.
    std::vector<std::shared_ptr<const sgp4::Propagator>> held(n);
    std::vector<const sgp4::Model*> models(n);
    std::vector<double> minutes(n);
    for (std::size_t i = 0; i < n; ++i) {
      held[i] = initialised(kCall, satKeys[i]);
      if (!held[i]) return kStatusUnknownKey;
      models[i] = &held[i]->model;
      // One shared ds50 time becomes a different minutes-since-epoch for each key, since each key
      // has its own epoch.
      minutes[i] = minutes_since_epoch(*held[i], ds50UTC);
    }
    sgp4::propagate_lanes(models.data(), minutes.data(), n, pos, vel, errCodes);
    describe_first_failure(
        kCall, [&](int i) { return satKeys[i]; }, [&](int i) -> const sgp4::Propagator& { return *held[i]; },
        minutes.data(), errCodes, count);
    return 0;
  });
}

extern "C" int Sgp4PropDs50UtcPosVelTimes(int64_t satKey, const double* ds50UTC, int count,
                                          double* pos, double* vel, int* errCodes) {
  constexpr const char* kCall = "Sgp4PropDs50UtcPosVelTimes";
  return guarded(kCall, [&] {
    if (count < 0) return refuse_count(kCall, count);
    const auto entry = initialised(kCall, satKey);
    if (!entry) return kStatusUnknownKey;
    const auto n = static_cast<std::size_t>(count);
    std::vector<double> minutes(n);
    for (std::size_t i = 0; i < n; ++i) minutes[i] = minutes_since_epoch(*entry, ds50UTC[i]);
    // Positions and velocities go to separate arrays, three doubles per time. The grid call below
    // passes the same kind of layout interleaved six apart.
    sgp4::propagate_times(entry->model, minutes.data(), n, {pos, vel, 3}, errCodes);
    describe_first_failure(
        kCall, [&](int) { return satKey; }, [&](int) -> const sgp4::Propagator& { return *entry; },
        minutes.data(), errCodes, count);
    return 0;
  });
}

// Results are key-major. Key k, time j writes its position at states + 6 * (k * timeCount + j),
// its velocity three doubles later, and its code at errCodes[k * timeCount + j]. With 3 times, key
// 1 starts at states + 18 and errCodes + 3.
extern "C" int Sgp4PropDs50UtcStateGrid(const int64_t* satKeys, int keyCount, const double* ds50UTC,
                                        int timeCount, double* states, int* errCodes) {
  constexpr const char* kCall = "Sgp4PropDs50UtcStateGrid";
  return guarded(kCall, [&] {
    if (keyCount < 0) return refuse_count(kCall, keyCount);
    if (timeCount < 0) return refuse_count(kCall, timeCount);
    const auto keys = static_cast<std::size_t>(keyCount);
    const auto times = static_cast<std::size_t>(timeCount);
    // Every key is found before any is evaluated: a grid is all or nothing, and the lookups
    // overlap. The entries are held while the kernel runs, so a key removed meanwhile stays
    // valid.
    std::vector<std::shared_ptr<const sgp4::Propagator>> held(keys);
    for (std::size_t k = 0; k < keys; ++k) {
      held[k] = initialised(kCall, satKeys[k]);
      if (!held[k]) return kStatusUnknownKey;
    }
    std::vector<double> minutes(times);
    bool described = false;
    for (std::size_t k = 0; k < keys; ++k) {
      // Recomputed for each key, because the same ds50 times differ in minutes since epoch from
      // one epoch to the next.
      for (std::size_t j = 0; j < times; ++j) minutes[j] = minutes_since_epoch(*held[k], ds50UTC[j]);
      double* rows = states + 6 * k * times;
      int* codes = errCodes + k * times;
      sgp4::propagate_times(held[k]->model, minutes.data(), times, {rows, rows + 3, 6}, codes);
      // Once a text is set, later keys are still propagated but not searched, so the text names
      // the first failure in key-major order.
      if (described) continue;
      for (std::size_t j = 0; j < times; ++j) {
        if (codes[j] == 0) continue;
        const double ds50 = held[k]->model.elements().epoch_ds50_utc + minutes[j] / kMinutesPerDay;
        set_last_error(std::string(kCall) + ": entry (" + std::to_string(k) + ", " + std::to_string(j) + "): " +
                       satellite_text(*held[k], satKeys[k]) + ": " + sgp4::describe_error(codes[j], minutes[j], ds50));
        described = true;
        break;
      }
    }
    return 0;
  });
}

extern "C" int Sgp4PropAll(int64_t satKey, int timeType, double timeIn, double* xa_Sgp4Out) {
  constexpr const char* kCall = "Sgp4PropAll";
  return guarded(kCall, [&] {
    // The time type is checked before the key, so a bad type is reported as 103 even for an
    // unknown key.
    if (timeType != SGP4_TIMETYPE_MSE && timeType != SGP4_TIMETYPE_DS50UTC) {
      set_last_error("Sgp4PropAll: unknown time type " + std::to_string(timeType) +
                     " (0 minutes since epoch, 1 ds50 UTC)");
      return kStatusBadArgument;
    }
    const auto entry = initialised(kCall, satKey);
    if (!entry) return kStatusUnknownKey;
    const double t =
        timeType == SGP4_TIMETYPE_MSE ? timeIn : minutes_since_epoch(*entry, timeIn);
    sgp4::Prediction p;
    const int code = evaluate(kCall, satKey, *entry, t, p);
    // Cleared after evaluation, so any nonzero code leaves the whole output zeroed, including
    // kErrDecayed, whose state other calls still return.
    std::memset(xa_Sgp4Out, 0, sizeof(double) * XA_SGP4OUT_SIZE);
    if (code != sgp4::kOk) return code;
    fill_all(*entry, t, p, xa_Sgp4Out);
    return 0;
  });
}

// The rates are central differences of the mean equinoctial elements over +-1 minute (per
// day); they are zeros when either neighbouring time cannot be propagated.
extern "C" int XpGetNativeElts(int64_t satKey, double ds50UTC, double* xa_eqnx,
                               double* xa_eqnx_dot) {
  constexpr const char* kCall = "XpGetNativeElts";
  return guarded(kCall, [&] {
    // On an unknown key or a failed evaluation at t, neither xa_eqnx nor xa_eqnx_dot is written.
    const auto entry = initialised(kCall, satKey);
    if (!entry) return kStatusUnknownKey;
    const double t = minutes_since_epoch(*entry, ds50UTC);
    sgp4::Prediction p;
    const int code = evaluate(kCall, satKey, *entry, t, p);
    if (code != sgp4::kOk) return code;
    mean_equinoctial(p, xa_eqnx);

    // Zeroed first, so if either neighbouring time fails the call still returns 0 with the
    // elements set and all rates zero.
    for (int i = 0; i < 6; ++i) xa_eqnx_dot[i] = 0.0;
    sgp4::Prediction before, after;
    if (entry->model.propagate(t - kRateStepMin, before) != sgp4::kOk ||
        entry->model.propagate(t + kRateStepMin, after) != sgp4::kOk) {
      return 0;
    }
    double e0[6], e1[6];
    mean_equinoctial(before, e0);
    mean_equinoctial(after, e1);
    // The two samples are 2 minutes apart, so each difference is scaled by 1440 / 2 = 720 to give
    // a rate per day.
    const double per_day = kMinutesPerDay / (2.0 * kRateStepMin);
    for (int i = 0; i < 6; ++i) xa_eqnx_dot[i] = (e1[i] - e0[i]) * per_day;
    // L wraps at 360, so its difference is brought into [-180, 180]. For example, 359.9 to 0.1
    // gives -359.8, then 0.2, then 144 deg per day.
    double dl = std::fmod(e1[XA_EQNX_L] - e0[XA_EQNX_L], 360.0);
    if (dl < -180.0) dl += 360.0;
    if (dl > 180.0) dl -= 360.0;
    xa_eqnx_dot[XA_EQNX_L] = dl * per_day;
    return 0;
  });
}

extern "C" int Sgp4ReepochTLE(int64_t satKey, double reEpochDs50UTC, char* line1Out,
                              char* line2Out) {
  constexpr const char* kCall = "Sgp4ReepochTLE";
  // Emptied before anything else, so every failure path, including an exception caught by guarded,
  // leaves empty lines.
  line1Out[0] = '\0';
  line2Out[0] = '\0';
  return guarded(kCall, [&] {
    const auto entry = initialised(kCall, satKey);
    if (!entry) return kStatusUnknownKey;
    std::array<double, 64> values{};
    std::string why;
    const int code = sgp4::reepoch(*entry, reEpochDs50UTC, values, why);
    // reepoch returns the SGP4 code of the propagation to the new epoch, or 1 when no fitted or
    // rounded elements reproduce the state there; `why` carries the reason.
    if (code != 0) {
      set_last_error(std::string(kCall) + ": " + satellite_text(*entry, satKey) + ": " + why);
      return code;
    }
    char text_fields[GETSETSTRLEN] = {};
    // The buffer is zero-filled and at most GETSETSTRLEN - 1 bytes are copied, so the text stays
    // terminated even when the stored fields are longer.
    std::strncpy(text_fields, entry->text_fields.c_str(), GETSETSTRLEN - 1);
    // TleGPArrayToLines leaves its own text on failure.
    return TleGPArrayToLines(values.data(), text_fields, line1Out, line2Out);
  });
}
