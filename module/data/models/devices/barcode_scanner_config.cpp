/*
 * Reads, bounds and writes the scanner settings. Reading takes each key by itself through readFlag
 * or readWhole with the default as fall-back, so one bad value does not spoil the others, and then
 * clamps the three numbers. The same Bounds constants serve fromJson and clamped, so stored and
 * edited settings obey the same limits.
 */
#include "data/models/devices/barcode_scanner_config.hpp"

#include <algorithm>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"

namespace {

struct Bounds {
  int low;
  int high;
  // Clamps in 64 bits before narrowing to int. A stored timeout of 10000000000 thus becomes 500,
  // where narrowing first could turn it into an unrelated number.
  int clamp(std::int64_t value) const { return int(std::clamp<std::int64_t>(value, low, high)); }
};
constexpr Bounds kMinLength{1, 64};
constexpr Bounds kInterKeyTimeout{20, 500};
constexpr Bounds kBufferClear{80, 3000};

bool readFlag(const nlohmann::json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    return lowerText(text) == "true" || text == "1";
  }
  // Reached for null, arrays and objects. An unknown text does not get here: "yes" has already
  // returned false, whatever the fall-back.
  return fallback;
}

std::int64_t readWhole(const nlohmann::json& object, const char* key, int fallback) {
  const auto it = object.find(key);
  std::optional<std::int64_t> parsed;
  if (it != object.end()) {
    // Its text form must be a whole number: 4.0 (a real) and "4.0" fall back like words do.
    if (it->is_number_unsigned()) {
      // The unsigned test comes first because is_number_integer is also true for unsigned values.
      // Capping keeps a huge value large: 2^64-1 as minLength ends at 64, while a bare cast would
      // make it -1 and end at 1.
      parsed = std::int64_t(std::min<std::uint64_t>(it->get<std::uint64_t>(), std::uint64_t(INT64_MAX)));
    } else if (it->is_number_integer()) {
      parsed = it->get<std::int64_t>();
    } else if (it->is_string()) {
      parsed = parseWholeNumber(it->get_ref<const std::string&>());
    }
  }
  return parsed.value_or(fallback);
}

}  // namespace

BarcodeScannerConfig BarcodeScannerConfig::fromJson(const nlohmann::json& json) {
  static const nlohmann::json empty = nlohmann::json::object();
  // Both branches are lvalues, so the reference binds without copying. Null or an array leads to
  // all defaults.
  const nlohmann::json& object = json.is_object() ? json : empty;
  const BarcodeScannerConfig defaults;
  BarcodeScannerConfig config;
  config.hidEnabled = readFlag(object, "hidEnabled", defaults.hidEnabled);
  config.cameraEnabled = readFlag(object, "cameraEnabled", defaults.cameraEnabled);
  config.manualEntryEnabled = readFlag(object, "manualEntryEnabled", defaults.manualEntryEnabled);
  config.submitOnEnter = readFlag(object, "submitOnEnter", defaults.submitOnEnter);
  config.submitOnTab = readFlag(object, "submitOnTab", defaults.submitOnTab);
  config.requireFastInput = readFlag(object, "requireFastInput", defaults.requireFastInput);
  config.consumeSubmitKey = readFlag(object, "consumeSubmitKey", defaults.consumeSubmitKey);
  config.minLength = kMinLength.clamp(readWhole(object, "minLength", defaults.minLength));
  config.interKeyTimeoutMs = kInterKeyTimeout.clamp(readWhole(object, "interKeyTimeoutMs", defaults.interKeyTimeoutMs));
  config.bufferClearMs = kBufferClear.clamp(readWhole(object, "bufferClearMs", defaults.bufferClearMs));
  return config;
}

// Leaves the result of fromJson unchanged, as its numbers are already within bounds.
BarcodeScannerConfig BarcodeScannerConfig::clamped() const {
  BarcodeScannerConfig config = *this;
  config.minLength = kMinLength.clamp(minLength);
  config.interKeyTimeoutMs = kInterKeyTimeout.clamp(interKeyTimeoutMs);
  config.bufferClearMs = kBufferClear.clamp(bufferClearMs);
  return config;
}

nlohmann::ordered_json BarcodeScannerConfig::toJson() const {
  return {{"hidEnabled", hidEnabled},
          {"cameraEnabled", cameraEnabled},
          {"manualEntryEnabled", manualEntryEnabled},
          {"submitOnEnter", submitOnEnter},
          {"submitOnTab", submitOnTab},
          {"requireFastInput", requireFastInput},
          {"consumeSubmitKey", consumeSubmitKey},
          {"minLength", minLength},
          {"interKeyTimeoutMs", interKeyTimeoutMs},
          {"bufferClearMs", bufferClearMs}};
}
