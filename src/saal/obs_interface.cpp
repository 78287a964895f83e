/*
 * Wraps the engine's observation store for B3 cards. It converts a card to CSV, loads a card under
 * a key, reads one field or the whole 64-value array, removes an observation and counts those
 * stored. The obs_interface submodule exposes these to Python and raises RuntimeError with the
 * engine's text on failure. Field text goes through field_value, which turns any text it cannot
 * read in full into 0.0.
 */
#include "saal/obs_interface.h"

#include <charconv>
#include <vector>

#include "binding/bind.h"
#include "lib/registration.h"
#include "obs/obs_store.h"
#include "saal/engine.h"
#include "saal/get_set_string.h"

namespace vastorin::saal {

Result<std::string> b3_to_csv(std::string_view b3_card) {
  const GetSetString card(b3_card);
  GetSetString csv;
  if (ObsB3ToCsv(card.c_str(), csv.data()) != 0) return last_error();
  return csv.value();
}

Result<int64_t> load_observation(std::string_view b3_card) {
  const GetSetString card(b3_card);
  const int64_t key = ObsAddFrB3Card(card.c_str());
  // A key of zero or below means the engine refused the card.
  if (key <= 0) return last_error();
  return key;
}

Result<std::string> observation_field_text(int64_t obs_key, int32_t field_index) {
  GetSetString text;
  if (ObsGetField(obs_key, field_index, text.data()) != 0) return last_error();
  return text.value();
}

Result<std::array<double, 64>> observation_array(int64_t obs_key) {
  std::array<double, 64> values{};
  if (ObsDataToArray(obs_key, values.data()) != 0) return last_error();
  return values;
}

// The engine's status is ignored, so this wrapper reports nothing for a key that is not stored.
void remove_observation(int64_t obs_key) { ObsRemove(obs_key); }

std::size_t obs_store_size() { return engine::obs::size(); }

double field_value(std::string_view text) {
  // from_chars reads the decimal forms and the inf/nan words without a leading "+", never
  // hexadecimal, and independent of the C locale.
  std::string_view digits = text;
  // One leading '+' is dropped because from_chars rejects it, so "+12.5" reads as 12.5; "+-5"
  // gives 0.0 rather than a negative value.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return 0.0;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Partial or failed parses give 0.0: "12.5x" stops before the x and an empty text is invalid, so
  // both return 0.0.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0.0;
  return value;
}

namespace {

std::string b3_to_csv_or_raise(const std::string& b3_string) {
  return b3_to_csv(b3_string).value_or_raise(ErrorKind::Runtime);
}

int64_t load_from_b3(const std::string& b3_string) {
  return load_observation(b3_string).value_or_raise(ErrorKind::Runtime);
}

double get_ob_field(int64_t ob_key, int32_t field_index) {
  // A failed engine lookup raises, while text that does not parse becomes 0.0 with no error.
  return field_value(observation_field_text(ob_key, field_index).value_or_raise(ErrorKind::Runtime));
}

std::vector<double> get_ob_array(int64_t ob_key) {
  // The fixed 64 values are copied into a vector for the binding.
  const std::array<double, 64> values = observation_array(ob_key).value_or_raise(ErrorKind::Runtime);
  return std::vector<double>(values.begin(), values.end());
}

}  // namespace

}  // namespace vastorin::saal

namespace vastorin {

void register_obs_interface(PyObject* parent) {
  using namespace saal;
  bind::Object module = bind::new_submodule("obs_interface");
  PyObject* m = module.get();
  bind::add_function<"b3_to_csv(b3_string)", &b3_to_csv_or_raise>(m);
  bind::add_function<"load_from_b3(b3_string)", &load_from_b3>(m);
  bind::add_function<"remove_ob_key(obs_key)", &remove_observation>(m);
  bind::add_function<"get_ob_field(ob_key, field_index)", &get_ob_field>(m);
  bind::add_function<"get_ob_array(ob_key)", &get_ob_array>(m);
  bind::insert_submodule(parent, std::move(module), "obs_interface", "vastorin._vastorin.saal.obs_interface");
}

}  // namespace vastorin
