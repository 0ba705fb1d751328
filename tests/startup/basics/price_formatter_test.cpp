/*
 * Pins the text PriceFormatter makes of amounts: full amounts with symbol and separators, the
 * parts shown around an input, and the short forms for large numbers. The formatter is used only
 * through static calls, so its settings are shared state that outlives a test. A call to configure
 * replaces all of them: a field left out of the argument goes back to its default rather than
 * keeping its last value. The tests lean on this by calling configure again and again and checking
 * the next output.
 */
#include "core/utils/price_formatter.hpp"

#include <gtest/gtest.h>

namespace {

// Resets the shared settings on both sides of a test: before, so that it starts from the MWK
// defaults, and after, so that a test which ends early on a failure leaves nothing behind.
class PriceFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override { PriceFormatter::configure(); }
  void TearDown() override { PriceFormatter::configure(); }
};

TEST_F(PriceFormatterTest, DefaultsAndSymbolPositions) {
  EXPECT_EQ(PriceFormatter::currencyCode(), "MWK");
  EXPECT_EQ(PriceFormatter::currencySymbol(), "MK");
  EXPECT_EQ(PriceFormatter::format(1234.5), "MK 1,234.50");
  EXPECT_EQ(PriceFormatter::format(0), "MK 0.00");
  EXPECT_EQ(PriceFormatter::format(-1234.5), "-MK 1,234.50");
  EXPECT_EQ(PriceFormatter::format(-0.001), "-MK 0.00");  // the sign is judged before rounding
  // A symbol passed to format counts for that call alone; the configured one is still MK
  // afterwards.
  EXPECT_EQ(PriceFormatter::format(1234.5, "$"), "$ 1,234.50");
  EXPECT_EQ(PriceFormatter::currencySymbol(), "MK");
  EXPECT_EQ(PriceFormatter::inputPrefix(), "MK ");
  EXPECT_EQ(PriceFormatter::inputSuffix(), "");

  // The code is trimmed and upper-cased, so " usd " reads back as "USD". With the symbol after the
  // amount, the space between them moves from the input prefix to the suffix.
  PriceFormatter::configure({.code = " usd ", .symbol = "$", .symbolPosition = "after"});
  EXPECT_EQ(PriceFormatter::currencyCode(), "USD");
  EXPECT_EQ(PriceFormatter::format(1234.5), "1,234.50 $");
  EXPECT_EQ(PriceFormatter::format(-1234.5), "-1,234.50 $");
  EXPECT_EQ(PriceFormatter::inputPrefix(), "");
  EXPECT_EQ(PriceFormatter::inputSuffix(), " $");

  // The position is matched by exact case: "After" is not "after", so the symbol stays in front.
  PriceFormatter::configure({.symbolPosition = "After"});
  EXPECT_EQ(PriceFormatter::format(1), "MK 1.00");
}

TEST_F(PriceFormatterTest, SettingsAreCleanedAndClamped) {
  PriceFormatter::configure({.decimalPlaces = 0});
  EXPECT_EQ(PriceFormatter::format(1234.5), "MK 1,235");
  // Decimal places are held to 0 through 8: 12 becomes 8 and -1 becomes 0.
  PriceFormatter::configure({.decimalPlaces = 12});
  EXPECT_EQ(PriceFormatter::decimalPlaces(), 8);
  PriceFormatter::configure({.decimalPlaces = -1});
  EXPECT_EQ(PriceFormatter::decimalPlaces(), 0);

  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(PriceFormatter::format(1234567.891), "MK 1.234.567,89");
  PriceFormatter::configure({.symbol = ""});
  // The dot and comma set two calls earlier are gone, because this configure call named no
  // separators.
  EXPECT_EQ(PriceFormatter::format(1234567), "MK 1,234,567.00");
  // A space groups as the business writes it; a grouping mark that is also the decimal mark groups nothing.
  struct Case {
    const char* thousands;
    const char* decimal;
    const char* formatted;
  };
  for (const Case& c : {Case{" ", ",", "MK 1 234 567,50"}, Case{"   ", ".", "MK 1 234 567.50"}, Case{"", ",", "MK 1234567,50"},
                        Case{",", ",", "MK 1234567,50"}, Case{".", ".", "MK 1234567.50"}, Case{"", "", "MK 1,234,567.50"}}) {
    SCOPED_TRACE(std::string("'") + c.thousands + "' '" + c.decimal + "'");
    PriceFormatter::configure({.thousandsSeparator = c.thousands, .decimalSeparator = c.decimal});
    EXPECT_EQ(PriceFormatter::format(1234567.5), c.formatted);
  }

  // With three decimals kept this would read 1.000, so the check covers the decimal places as well
  // as the symbol.
  PriceFormatter::configure({.code = "EUR", .symbol = "€", .decimalPlaces = 3});
  PriceFormatter::configure();
  EXPECT_EQ(PriceFormatter::format(1), "MK 1.00");
}

TEST_F(PriceFormatterTest, RoundsHalvesAwayFromZeroOnTheStoredValue) {
  // 0.125 is exact in binary and so a true half, which goes up to 0.13.
  EXPECT_EQ(PriceFormatter::formatWithoutSymbol(0.125, 2), "0.13");
  EXPECT_EQ(PriceFormatter::formatWithoutSymbol(2.675, 2), "2.67");  // stored just below 2.675
  // Rounding can add a digit, so grouping has to work on the rounded number: 999999.999 gains a
  // second comma.
  EXPECT_EQ(PriceFormatter::formatWithoutSymbol(999999.999, 2), "1,000,000.00");
  EXPECT_EQ(PriceFormatter::formatWithoutSymbol(2.5, 0), "3");
  EXPECT_EQ(PriceFormatter::formatWithoutSymbol(-1234.5, 0), "-1,235");
}

TEST_F(PriceFormatterTest, CompactForms) {
  struct Case {
    double amount;
    const char* compact;
    const char* axis;
  };
  // The unit is picked before rounding, so 999,999 is divided by a thousand and shows as 1000.0K,
  // not 1.0M. The two forms part on negatives: formatCompact leaves -5,000 whole and ungrouped,
  // while formatAxisCompact scales it by its size to -5.0K.
  for (const Case& c : {Case{1'500'000, "MK 1.5M", "1.5M"}, Case{2'500, "MK 2.5K", "2.5K"}, Case{999, "MK 999", "999"},
                        Case{999'999, "MK 1000.0K", "1000.0K"}, Case{-5'000, "MK -5000", "-5.0K"},
                        Case{-2'500, "MK -2500", "-2.5K"}, Case{0, "MK 0", "0"},
                        Case{1'000'000, "MK 1.0M", "1.0M"}, Case{999.4, "MK 999", "999"},
                        Case{2'500'000'000, "MK 2.5B", "2.5B"}, Case{98'765'432'109'876.5, "MK 98.8T", "98.8T"}}) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(PriceFormatter::formatCompact(c.amount), c.compact);
    EXPECT_EQ(PriceFormatter::formatAxisCompact(c.amount), c.axis);
  }
  // Negative zero must not put a minus sign on an axis label.
  EXPECT_EQ(PriceFormatter::formatAxisCompact(-0.0), "0");
  PriceFormatter::configure({.symbol = "K", .symbolPosition = "after"});
  EXPECT_EQ(PriceFormatter::formatCompact(2500), "2.5K K");
  // The business's decimal separator, as its full amounts are written.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  // 1250.5 over a thousand is 1.2505, just past the half, so one decimal gives 1,3.
  EXPECT_EQ(PriceFormatter::formatCompact(1250.5), "MK 1,3K");
  EXPECT_EQ(PriceFormatter::formatAxisCompact(-1'500'000), "-1,5M");
  EXPECT_EQ(PriceFormatter::formatCompact(999), "MK 999");
  PriceFormatter::configure();
}

}  // namespace
