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
  // "before", ",", "."; the grouping is the no-break space where the decimals are written with ","); decimal
  // places default to 2 and are kept within 0..8. No arguments: defaults.
  static void configure(const Settings& settings);
  static void configure();

  static const std::string& currencyCode();
  static const std::string& currencySymbol();
  static int decimalPlaces();
  static const std::string& thousandsSeparator();
  static const std::string& decimalSeparator();

  // "MK 1,234.50", "-MK 1,234.50", or "1,234.50 MK" with the symbol after; `symbol` replaces the
  // configured one for this call. The form of every amount on a document (bill, invoice, receipt,
  // statement), a ledger, a stock value and a button that moves money.
  static std::string format(double amount, std::optional<std::string_view> symbol = std::nullopt);
  // An amount of a record that names its currency: in the business's own currency (or none named) as
  // `format` writes it, so the label is the business's symbol; in another currency with that currency's
  // code in the symbol's place ("USD 1,234.50").
  static std::string formatIn(double amount, std::string_view currencyCode);
  // A heading of money figures with the one currency label the screens show, the business's symbol:
  // "Outstanding" → "Outstanding (MK)".
  static std::string withCurrency(std::string_view heading);
  // The grouped number with the configured separators, rounded half away from zero on the stored value.
  static std::string formatWithoutSymbol(double amount, int decimals);
  // "MK 2.5B", "MK 1.5M", "MK 2.5K", "MK 999"; negative amounts stay unscaled ("MK -2500"). Only for the short
  // figures of dashboard tiles and charts, where the exact amount is a tap away.
  static std::string formatCompact(double amount);
  // Chart axis labels without symbol: "-2.5K", "1.0M", "999".
  static std::string formatAxisCompact(double value);

  static std::string inputPrefix();
  static std::string inputSuffix();
};
