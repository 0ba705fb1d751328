#pragma once
// The one money format of the process. The root view configures it from the current business's default
// currency on every build (with no arguments when there is none); every amount a screen shows goes
// through it. Used from the UI thread only.

#include <optional>
#include <string>
#include <string_view>

class PriceFormatter {
 public:
  struct Settings {
    std::optional<std::string> code = {};
    std::optional<std::string> symbol = {};
    std::optional<std::string> symbolPosition = {};
    std::optional<int> decimalPlaces = {};
    std::optional<std::string> thousandsSeparator = {};
    std::optional<std::string> decimalSeparator = {};
  };

  // Replaces all six settings: a text missing or blank after trimming takes its default ("MWK", "MK",
  // "before", ",", "."); decimal places default to 2 and are kept within 0..8. No arguments: defaults.
  static void configure(const Settings& settings);
  static void configure();

  static const std::string& currencyCode();
  static const std::string& currencySymbol();
  static int decimalPlaces();
  static const std::string& thousandsSeparator();
  static const std::string& decimalSeparator();

  // "MK 1,234.50", "-MK 1,234.50", or "1,234.50 MK" with the symbol after; `symbol` replaces the
  // configured one for this call.
  static std::string format(double amount, std::optional<std::string_view> symbol = std::nullopt);
  // The grouped number with the configured separators, rounded half away from zero on the stored value.
  static std::string formatWithoutSymbol(double amount, int decimals);
  // "MK 1.5M", "MK 2.5K", "MK 999"; negative amounts stay unscaled ("MK -2500").
  static std::string formatCompact(double amount);
  // Chart axis labels without symbol: "-2.5K", "1.0M", "999".
  static std::string formatAxisCompact(double value);

  static std::string inputPrefix();
  static std::string inputSuffix();
};
