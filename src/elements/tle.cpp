/*
 * Creates, copies and writes TLE records, each tied to one entry in the engine's TLE store. Lines
 * go through the engine's reader into a value array and text fields, while OMM values are placed
 * into such an array directly. Both paths meet in from_arrays, which builds the Keplerian state
 * and force terms, refuses Kozai mean motions that do not round-trip, and loads the set under a
 * fresh key. values() rebuilds the array from the record's own fields, so later loads, copies and
 * regenerated lines all follow the record rather than the input. A copy loads again under a new
 * key, a move takes the key and zeroes the source's, and destruction removes any nonzero key.
 */
#include "elements/tle.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "binding/bind.h"
#include "elements/omm_codec.h"

namespace vastorin {

namespace {

// Ephemeris types of the value array, by element theory.
double ephemeris_type_of(KeplerianType type) { return static_cast<double>(static_cast<int>(type)); }

// A float entry read as a 32-bit integer: truncated toward zero, saturated at the ends of the
// range, NaN as 0.
int32_t to_int32(double value) {
  // NaN is tested first: every comparison with NaN is false, and casting NaN to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  // The range is checked on the double before casting: 3e9 gives the maximum, and -2.7 truncates
  // to -2.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Only the first character of the text fields is the classification. Anything other than U, C or S
// after trimming is an internal error that quotes the untrimmed letter.
Classification classification_of(const std::string& text_fields) {
  const std::string letter = text_fields.substr(0, 1);
  const std::string trimmed = saal::trimmed(letter);
  if (trimmed == "U") return Classification::Unclassified;
  if (trimmed == "C") return Classification::Confidential;
  if (trimmed == "S") return Classification::Secret;
  throw InternalError("Invalid TLE classification: " + letter);
}

// Relative distance within which a Kozai mean motion must come back from the Brouwer one
// (the sets of the real files in ../shared/data come back within 7e-16).
constexpr double kKozaiRoundTripTolerance = 1e-13;

// Shortest text that reads back as the same double, for messages.
std::string shortest_text(double value) {
  char buffer[32];
  // A call to to_chars with no precision writes the shortest form that reads back exactly, and 32
  // bytes hold that form for any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

KeplerianType keplerian_type_of(double ephemeris_type) {
  // The value is truncated first, so 2.9 counts as 2. Types 1 and 3 and every other value are
  // refused.
  switch (to_int32(ephemeris_type)) {
    case 0: return KeplerianType::MeanKozaiGP;
    case 2: return KeplerianType::MeanBrouwerGP;
    case 4: return KeplerianType::MeanBrouwerXP;
    default: throw InternalError("Invalid KeplerianType value");
  }
}

}  // namespace

std::string new_uuid4() {
  // One generator per thread, seeded once from random_device, so threads never share its state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  uint64_t high = generator();
  uint64_t low = generator();
  // Bits 12 to 15 of the high word become 4. After formatting they are the first digit of the
  // third group.
  high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
  // The two top bits of the low word become binary 10, so the fourth group always starts with 8,
  // 9, a or b.
  low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;    // RFC 4122 variant
  // Written digit by digit: catalogs make one per element set, and a formatted print costs
  // more than the rest of the identifier.
  static constexpr char kHex[] = "0123456789abcdef";
  // The text starts as all hyphens. Each ++at below skips one of positions 8, 13, 18 and 23,
  // leaving the separators of the 8-4-4-4-12 layout: 32 digits plus 4 hyphens make 36.
  std::string text(36, '-');
  std::size_t at = 0;
  const auto put = [&](uint64_t bits, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text[at++] = kHex[(bits >> shift) & 0xF];
  };
  // Writes the top 32 bits of the high word. The next two calls write bits 31 to 16 and 15 to 0,
  // the last group holding the version digit.
  put(high >> 32, 8);
  ++at;
  put(high >> 16, 4);
  ++at;
  put(high, 4);
  ++at;
  put(low >> 48, 4);
  ++at;
  put(low, 12);
  return text;
}

Result<TLE> TLE::from_two_lines(const std::string& line_1, const std::string& line_2) {
  // A line the engine cannot read throws here. Only a refusal inside from_arrays comes back as an
  // error result.
  auto arrays = saal::lines_to_arrays(line_1, line_2);
  if (!arrays) throw InternalError(arrays.error());
  return from_arrays(arrays.value().values, arrays.value().text_fields);
}

TLE TLE::from_omm_values(int32_t norad_id, const std::string& classification, const std::string& designator,
                         const std::optional<std::string>& name, double epoch_days_since_1950,
                         int32_t ephemeris_type, double mean_motion_dot, double mean_motion_dot_dot, double b_star,
                         double b_term, double agom, double inclination, double raan, double eccentricity,
                         double argument_of_perigee, double mean_anomaly, double mean_motion,
                         int32_t element_set_number, int32_t revolution_number) {
  // The array starts zeroed, so the force slots of the theory not chosen below stay 0.
  saal::TleValues v{};
  v[saal::kTleSatelliteNumber] = norad_id;
  v[saal::kTleEpoch] = epoch_days_since_1950;
  v[saal::kTleEphemerisType] = ephemeris_type;
  v[saal::kTleElementSetNumber] = element_set_number;
  v[saal::kTleInclination] = inclination;
  v[saal::kTleRaan] = raan;
  v[saal::kTleEccentricity] = eccentricity;
  v[saal::kTleArgumentOfPerigee] = argument_of_perigee;
  v[saal::kTleMeanAnomaly] = mean_anomaly;
  v[saal::kTleMeanMotion] = mean_motion;
  v[saal::kTleRevolutionNumber] = revolution_number;
  // Type 4 keeps the ballistic and radiation-pressure terms. Other types keep the derivatives and
  // B*, and the arguments for the unused slots are ignored.
  if (ephemeris_type == static_cast<int32_t>(KeplerianType::MeanBrouwerXP)) {
    v[saal::kTleBallisticTerm] = b_term;
    v[saal::kTleRadiationPressure] = agom;
  } else {
    v[saal::kTleMeanMotionDot] = mean_motion_dot;
    v[saal::kTleMeanMotionDotDot] = mean_motion_dot_dot;
    v[saal::kTleBStar] = b_star;
  }
  // The codec has checked the letter, the theory and the ranges; what is left to refuse is
  // the store's judgement, a ValueError like any other refused set.
  if (classification.size() != 1) throw Error(ErrorKind::Value, "Invalid TLE classification: " + classification);
  // The text fields as the reader gives them: the designator blank-padded to 12 characters.
  std::string text_fields = classification + designator;
  // One letter plus a padded designator reaches at least 13 characters, as from_arrays requires:
  // "U" + "98067A" is 7 characters, padded to 13. A longer designator is kept whole, and
  // from_arrays reads only its first 12 characters.
  if (text_fields.size() < 13) text_fields.resize(13, ' ');
  // The name is set after loading because the store receives only the values and text fields,
  // never the name.
  TLE tle = from_arrays(v, text_fields).value_or_raise(ErrorKind::Value);
  tle.name_ = name;
  return tle;
}

Result<TLE> TLE::from_arrays(const saal::TleValues& v, const std::string& text_fields) {
  // 13 is one classification letter plus the 12 designator characters sliced below.
  if (text_fields.size() < 13) throw InternalError("out-of-range text slice of the TLE text fields");

  // An unknown theory throws before any field of the record is set.
  const KeplerianType type = keplerian_type_of(v[saal::kTleEphemerisType]);
  const double e = v[saal::kTleEccentricity];
  const double i = v[saal::kTleInclination];
  const double n = v[saal::kTleMeanMotion];

  TLE tle;
  // Every record built from arrays gets a fresh random id, so reading the same lines twice gives
  // two distinct ids.
  tle.id_ = new_uuid4();
  tle.classification_ = classification_of(text_fields);
  tle.designator_ = saal::trimmed(text_fields.substr(1, 12));
  tle.norad_id_ = to_int32(v[saal::kTleSatelliteNumber]);
  tle.element_set_number_ = to_int32(v[saal::kTleElementSetNumber]);
  tle.revolution_number_ = to_int32(v[saal::kTleRevolutionNumber]);
  // A Kozai mean motion is converted to Brouwer before the semi-major axis is derived from it.
  // Brouwer types use n as given.
  const double brouwer_n = type == KeplerianType::MeanKozaiGP ? saal::kozai_to_brouwer(e, i, n) : n;
  tle.state_ = KeplerianState(Epoch(v[saal::kTleEpoch], TimeSystem::UTC),
                              KeplerianElements{saal::semi_major_axis_of(brouwer_n), e, i, v[saal::kTleRaan],
                                                v[saal::kTleArgumentOfPerigee], v[saal::kTleMeanAnomaly]},
                              ReferenceFrame::TEME, type);
  // The record keeps the semi-major axis. A Kozai mean motion whose Brouwer value does not
  // convert back to it (an orbit through the Earth at high eccentricity, where the conversion
  // has no inverse) would come back as another mean motion: such a set is refused. The mean
  // motion that comes back is the one the store is loaded with: it is worked out once here.
  const double stored_n = tle.state_.mean_motion();
  // The check applies only to a Kozai n that is positive and finite. Zero, negative or NaN values
  // go on to the store. Written as a negated <=, a NaN stored_n also fails. For n = 15.5 rev/day
  // the allowed gap is 1.55e-12 rev/day.
  if (type == KeplerianType::MeanKozaiGP && n > 0.0 && std::isfinite(n) &&
      !(std::fabs(stored_n - n) <= kKozaiRoundTripTolerance * n)) {
    return ErrorText{"mean motion " + shortest_text(n) + " rev/day (Kozai) with eccentricity " + shortest_text(e) +
                     " and inclination " + shortest_text(i) +
                     " deg has no Brouwer mean motion that converts back to it"};
  }
  // The derivatives are kept for every theory, but values() writes them back only for the
  // general-perturbation theories.
  tle.force_.mean_motion_dot = v[saal::kTleMeanMotionDot];
  tle.force_.mean_motion_dot_dot = v[saal::kTleMeanMotionDotDot];
  if (type == KeplerianType::MeanBrouwerXP) {
    tle.force_.drag_coefficient = v[saal::kTleBallisticTerm];
    tle.force_.srp_coefficient = v[saal::kTleRadiationPressure];
  } else {
    // B* is kept as a drag coefficient; values() turns it back through force_.b_star().
    tle.force_.drag_coefficient = v[saal::kTleBStar] * kBStarToBallistic;
  }

  // The store is loaded with stored_n, the round-tripped value, so the loaded set agrees with
  // mean_motion() without a second conversion. On failure key_ stays 0, so the discarded record
  // removes nothing.
  if (Status loaded = tle.load_to_memory(tle.values(stored_n)); !loaded) return ErrorText{loaded.error()};
  return tle;
}

TLE TLE::from_lines(const std::string& line_1, const std::string& line_2, const std::optional<std::string>& line_3) {
  if (!line_3) return from_two_lines(line_1, line_2).value_or_raise(ErrorKind::Value);
  TLE tle = from_two_lines(line_2, *line_3).value_or_raise(ErrorKind::Value);
  // Three-line sets mark the name line with "0 ".
  const std::string_view name = line_1.rfind("0 ", 0) == 0 ? std::string_view(line_1).substr(2) : line_1;
  tle.name_ = saal::trimmed(name);
  return tle;
}

Result<TLE> TLE::create(std::string id, int32_t norad_id, std::optional<std::string> name,
                        Classification classification, std::string designator,
                        const KeplerianState& keplerian_state, const ForceProperties& force_properties) {
  // The caller's id is kept as given; element set and revolution numbers stay 0.
  TLE tle;
  tle.id_ = std::move(id);
  tle.norad_id_ = norad_id;
  tle.name_ = std::move(name);
  tle.classification_ = classification;
  tle.designator_ = std::move(designator);
  tle.state_ = keplerian_state;
  tle.force_ = force_properties;
  // Loads with values(), which works the mean motion out again from the state.
  if (Status loaded = tle.load_to_memory(); !loaded) return ErrorText{loaded.error()};
  return tle;
}

TLE::TLE(const TLE& other)
    : id_(other.id_),
      designator_(other.designator_),
      name_(other.name_),
      state_(other.state_),
      force_(other.force_),
      norad_id_(other.norad_id_),
      element_set_number_(other.element_set_number_),
      revolution_number_(other.revolution_number_),
      classification_(other.classification_) {
  // A copy loads the set again under its own key; a refusal here is an internal error, not a
  // result.
  load_to_memory().internal_if_failed();
}

// The key moves to the new record and the source's is zeroed, so destroying the source does not
// remove the entry this record now owns. No store call is made.
TLE::TLE(TLE&& other) noexcept
    : id_(std::move(other.id_)),
      designator_(std::move(other.designator_)),
      name_(std::move(other.name_)),
      state_(std::move(other.state_)),
      force_(other.force_),
      norad_id_(other.norad_id_),
      element_set_number_(other.element_set_number_),
      revolution_number_(other.revolution_number_),
      classification_(other.classification_),
      key_(std::exchange(other.key_, 0)) {}

TLE::~TLE() { release(); }

// Key 0 means nothing is loaded. Resetting to 0 makes a second call do nothing.
void TLE::release() noexcept {
  if (key_ != 0) saal::remove_from_store(key_);
  key_ = 0;
}

saal::TleValues TLE::values() const { return values(state_.mean_motion()); }

saal::TleValues TLE::values(double mean_motion) const {
  saal::TleValues v{};
  const KeplerianElements& k = state_.elements;
  // These ratios are computed for every theory, but only the type 4 branch uses them.
  const double area_over_mass_drag = force_.drag_area / force_.mass;
  const double area_over_mass_srp = force_.srp_area / force_.mass;
  v[saal::kTleSatelliteNumber] = norad_id_;
  v[saal::kTleEpoch] = state_.epoch.days_since_1950();
  v[saal::kTleEphemerisType] = ephemeris_type_of(state_.type);
  v[saal::kTleElementSetNumber] = element_set_number_;
  v[saal::kTleRevolutionNumber] = revolution_number_;
  v[saal::kTleInclination] = k.inclination;
  v[saal::kTleRaan] = k.raan;
  v[saal::kTleEccentricity] = k.eccentricity;
  v[saal::kTleArgumentOfPerigee] = k.argument_of_perigee;
  v[saal::kTleMeanAnomaly] = k.mean_anomaly;
  v[saal::kTleMeanMotion] = mean_motion;
  switch (state_.type) {
    case KeplerianType::MeanKozaiGP:
    case KeplerianType::MeanBrouwerGP:
      v[saal::kTleMeanMotionDot] = force_.mean_motion_dot;
      v[saal::kTleMeanMotionDotDot] = force_.mean_motion_dot_dot;
      v[saal::kTleBStar] = force_.b_star();
      break;
    case KeplerianType::MeanBrouwerXP:
      v[saal::kTleBallisticTerm] = force_.drag_coefficient * area_over_mass_drag;
      v[saal::kTleRadiationPressure] = force_.srp_coefficient * area_over_mass_srp;
      break;
    // The osculating theory puts the drag term in the mean-motion-derivative slot and the
    // radiation term in the B* slot.
    case KeplerianType::Osculating:
      // The osculating theory keeps its ballistic and radiation-pressure terms where the
      // general-perturbation theories keep the first derivative and B*.
      v[saal::kTleMeanMotionDot] = force_.drag_term();
      v[saal::kTleBStar] = force_.srp_term();
      break;
  }
  return v;
}

std::string TLE::text_fields() const {
  // The designator here is the trimmed one, so these fields can be shorter than the 13 characters
  // from_arrays requires.
  return std::string(value_of(classification_)) + designator_;
}

Status TLE::load_to_memory() { return load_to_memory(values()); }

Status TLE::load_to_memory(const saal::TleValues& values) {
  // On failure key_ is left as it was; the error text comes from the store.
  auto key = saal::add_to_store(values, text_fields());
  if (!key) return ErrorText{key.error()};
  key_ = key.value();
  return {};
}

CartesianState TLE::cartesian_state() const {
  // Converts the mean elements directly and keeps the state's frame.
  return CartesianState(state_.epoch, saal::keplerian_to_pos_vel(state_.elements.to_engine()), state_.frame);
}

std::pair<std::string, std::string> TLE::lines() const {
  // The catalog number is checked before the engine is asked, so a number past the text limit is a
  // ValueError with a clear message.
  if (norad_id_ > saal::kMaxTextCatalogNumber) {
    throw Error(ErrorKind::Value, "catalog number " + std::to_string(norad_id_) + " cannot be written as TLE text");
  }
  return saal::arrays_to_lines(values(), text_fields()).value_or_raise(ErrorKind::Value);
}

namespace {

std::tuple<std::string, std::string> lines_of(const TLE& tle) {
  // Repacks the pair as a tuple for the binding.
  auto [first, second] = tle.lines();
  return {first, second};
}

// OMM: one record read here, written by the codec of the Python package from its attributes.
TLE from_omm(bind::Object fields) {
  // RecordPlace holds a reference to its name, so the name must outlive the call; a static string
  // does. Position 0 makes messages use the name alone.
  static const std::string kName = "OMM record";
  return read_omm_record(fields.get(), RecordPlace{kName});
}
// The record is copied before being handed to Python, so the codec works on a separately loaded
// set.
bind::Object to_omm(const TLE& tle) { return call_omm_codec("tle_to_omm", {bind::cast(TLE(tle))}); }

// These read through keplerian_state() and force_properties() because TLE has no direct getters
// for these values.
double inclination(const TLE& tle) { return tle.keplerian_state().elements.inclination; }
double raan(const TLE& tle) { return tle.keplerian_state().elements.raan; }
double eccentricity(const TLE& tle) { return tle.keplerian_state().elements.eccentricity; }
double argument_of_perigee(const TLE& tle) { return tle.keplerian_state().elements.argument_of_perigee; }
double mean_anomaly(const TLE& tle) { return tle.keplerian_state().elements.mean_anomaly; }
double mean_motion_dot(const TLE& tle) { return tle.force_properties().mean_motion_dot; }
double mean_motion_dot_dot(const TLE& tle) { return tle.force_properties().mean_motion_dot_dot; }

}  // namespace

}  // namespace vastorin

using vastorin::TLE;

// Every attribute is read-only. Reading "lines" can raise ValueError for a catalog number that
// text cannot hold.
VASTORIN_CLASS(TLE, "TLE", "vastorin.elements") {
  using namespace vastorin;
  cls.static_method<"from_lines(line_1, line_2, line_3=None)", &TLE::from_lines>();
  cls.static_method<"from_omm(fields)", &from_omm>();
  cls.method<"to_omm()", &to_omm>();
  cls.readonly<"id", &TLE::id>();
  cls.readonly<"name", &TLE::name>();
  cls.readonly<"norad_id", &TLE::norad_id>();
  cls.readonly<"element_set_number", &TLE::element_set_number>();
  cls.readonly<"revolution_number", &TLE::revolution_number>();
  cls.readonly<"designator", &TLE::designator>();
  cls.readonly<"classification", &TLE::classification>();
  cls.readonly<"type", &TLE::type>();
  cls.readonly<"epoch", &TLE::epoch>();
  cls.readonly<"inclination", &inclination>();
  cls.readonly<"raan", &raan>();
  cls.readonly<"eccentricity", &eccentricity>();
  cls.readonly<"argument_of_perigee", &argument_of_perigee>();
  cls.readonly<"mean_anomaly", &mean_anomaly>();
  cls.readonly<"mean_motion", &TLE::mean_motion>();
  cls.readonly<"mean_motion_dot", &mean_motion_dot>();
  cls.readonly<"mean_motion_dot_dot", &mean_motion_dot_dot>();
  cls.readonly<"b_star", &TLE::b_star>();
  cls.readonly<"b_term", &TLE::b_term>();
  cls.readonly<"agom", &TLE::agom>();
  cls.readonly<"cartesian_state", &TLE::cartesian_state>();
  cls.readonly<"lines", &lines_of>();
  cls.static_method<"_from_omm_values(norad_id, classification, designator, name, epoch_days_since_1950, "
                    "ephemeris_type, mean_motion_dot, mean_motion_dot_dot, b_star, b_term, agom, inclination, raan, "
                    "eccentricity, argument_of_perigee, mean_anomaly, mean_motion, element_set_number, "
                    "revolution_number)",
                    &TLE::from_omm_values>();
}
