#pragma once
// The keyboard-wedge scanner settings of this device (not of a business), kept as a JSON object in the
// preferences under "tavrin_barcode_scanner_config_v1".

#include <nlohmann/json_fwd.hpp>

struct BarcodeScannerConfig {
  bool hidEnabled = true;          // listen for keyboard-wedge scanners
  bool cameraEnabled = true;       // stored and edited only: the desktop has no camera scanning
  bool manualEntryEnabled = true;  // the manual entry sheet may be opened
  bool submitOnEnter = true;       // Enter (or the keypad's Enter) ends a scan
  bool submitOnTab = false;        // Tab ends a scan
  bool requireFastInput = true;    // publish only keys that came at scanner speed
  bool consumeSubmitKey = true;    // the key that ended a published scan does not reach the focused control
  int minLength = 4;               // 1 to 64 characters, counted after normalisation
  int interKeyTimeoutMs = 80;      // 20 to 500: the longest average time between keys
  int bufferClearMs = 220;         // 80 to 3000: quiet time after which an unfinished scan is thrown away

  // The same settings with the three numbers clamped to their bounds.
  BarcodeScannerConfig clamped() const;

  // Lenient: a flag is a boolean, a number (true unless 0) or a text ("true" in any case, or "1", is
  // true; any other text false); a number must read as a whole decimal number in its text form. Anything
  // else, a missing key included, gives the default; numbers are then clamped to their bounds.
  static BarcodeScannerConfig fromJson(const nlohmann::json& json);
  // The ten keys in declaration order.
  nlohmann::ordered_json toJson() const;

  bool operator==(const BarcodeScannerConfig&) const = default;
};
