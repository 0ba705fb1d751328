/*
 * Pins how typed text becomes a number and how a number becomes typed text under three separator
 * conventions, mostly with tables that pair one input with its expected results. The readers
 * answer with an empty optional when they refuse a text, so the tables can hold refusals next to
 * values. Text written by typedNumberText is fed back to the reader under the same convention. The
 * last test passes no convention and relies on what PriceFormatter::configure has set, which is
 * shared state, so it configures the default again before it ends.
 */
#include "core/utils/typed_number.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"

namespace {

const NumberConvention kPoint{.decimal = ".", .grouping = ","};
const NumberConvention kComma{.decimal = ",", .grouping = "."};
// Shares its decimal separator with kComma and differs in the grouping: "1.234,5" is 1234.5 there
// and refused here.
const NumberConvention kBlank{.decimal = ",", .grouping = "\u00a0"};

// Keeps the table columns narrow; it converts to an empty optional of whichever type the column
// has.
constexpr std::nullopt_t no = std::nullopt;

// The text alone does not settle the value: "1,000" is 1000 where the comma groups and 1 where it
// is the decimal separator.
TEST(TypedNumber, ReadsUnderEachConvention) {
  const struct {
    std::string text;
    std::optional<double> point, comma, blank;
  } cases[] = {
      {"2,50", no, 2.5, 2.5},
      {"2.50", 2.5, no, no},
      {"1.234,5", no, 1234.5, no},
      {"1,234.5", 1234.5, no, no},
      {"1,000", 1000, 1, 1},
      {"12,5", no, 12.5, 12.5},
      {"1 000", no, no, 1000},            // a plain space where the business groups with a no-break space
      {"1\u00a0000,25", no, no, 1000.25},
      {"1\u202f000", no, no, 1000},
      {"1\t000", no, no, no},
      {"1,234,567.89", 1234567.89, no, no},
      {"1.234.567", no, 1234567, no},
      {"1,25.5", no, no, no},
      {"1.250", 1.25, 1250, no},
      {"-3", -3, -3, -3},
      {"+4", 4, 4, 4},
      {"", no, no, no},
      {"   ", no, no, no},
      {"abc", no, no, no},
      {"12abc", no, no, no},
      {"1,23,456", no, no, no},           // groups of three only, counted from the decimal separator
      {"1,2345", no, 1.2345, 1.2345},
      {"1234,567", no, 1234.567, 1234.567},
      {"12,345,6", no, no, no},
      {",500", no, 0.5, 0.5},
      {"1.5.5", no, no, no},
      {"1.000,5.5", no, no, no},
      {" 7 ", 7, 7, 7},
      {"\u00a07\u00a0", 7, 7, 7},
      {".5", 0.5, no, no},
      {"5.", no, no, no},
      {"5,", no, no, no},
      {"-", no, no, no},
      {"--3", no, no, no},
      {"- 3", no, no, no},
      {"1e5", no, no, no},
      {"0x10", no, no, no},
      {"inf", no, no, no},
      {"nan", no, no, no},
      {std::string(400, '9'), no, no, no},  // beyond a double
  };
  for (const auto& c : cases) {
    // Whole optionals are compared, so a refusal never passes for 0, and the doubles must match
    // exactly.
    EXPECT_EQ(readTypedNumber(c.text, kPoint), c.point) << "\"" << c.text << "\" with . decimals";
    EXPECT_EQ(readTypedNumber(c.text, kComma), c.comma) << "\"" << c.text << "\" with , decimals";
    EXPECT_EQ(readTypedNumber(c.text, kBlank), c.blank) << "\"" << c.text << "\" with blank grouping";
  }
}

TEST(TypedNumber, CountsDecimalsAndDropsTheSignOfZero) {
  const auto number = parseTypedNumber("1.234,500", kComma);
  // The next lines dereference the optional, so a refusal has to end the test here.
  ASSERT_TRUE(number);
  EXPECT_EQ(number->value, 1234.5);
  // Decimals are counted as typed, trailing zeros included: "1.234,500" has three although its
  // value needs one.
  EXPECT_EQ(number->decimals, 3);
  EXPECT_EQ(parseTypedNumber("12", kComma)->decimals, 0);
  // -0.0 == 0.0 holds for doubles, so only the sign bit can show that the minus was dropped.
  EXPECT_FALSE(std::signbit(*readTypedNumber("-0", kPoint)));
}

// A decimal part is refused even when it is zero, as in "2.0". The largest number taken is
// 9007199254740991, which is 2^53 - 1; from 2^53 on, a double no longer tells neighbouring
// integers apart.
TEST(TypedNumber, WholeNumbersRefuseDecimals) {
  const struct {
    std::string text;
    std::optional<std::int64_t> point, comma;
  } cases[] = {
      {"12", 12, 12},         {"1,000", 1000, no},    {"1.000", no, 1000},   {"2.0", no, no},
      {"2,0", no, no},        {"-7", -7, -7},         {"abc", no, no},       {"", no, no},
      {"9007199254740991", 9007199254740991, 9007199254740991},  {"9007199254740992", no, no},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readTypedWholeNumber(c.text, kPoint), c.point) << c.text;
    EXPECT_EQ(readTypedWholeNumber(c.text, kComma), c.comma) << c.text;
  }
}

TEST(TypedNumber, EqualSeparatorsLeaveNoGrouping) {
  const NumberConvention same{.decimal = ",", .grouping = ","};
  EXPECT_EQ(readTypedNumber("2,5", same), 2.5);
  // The comma counts as the decimal separator here, so the second one makes the text unreadable
  // instead of giving 1000.5.
  EXPECT_EQ(readTypedNumber("1,000,5", same), no);
  const NumberConvention none{.decimal = ".", .grouping = ""};
  EXPECT_EQ(readTypedNumber("1,000", none), no);
}

// The mark may stand on either side, and the minus before or after a leading mark, but not in both
// places: "-MK -5" is refused. A mark without digits is no amount.
TEST(TypedNumber, AmountsMayCarryACurrencyMark) {
  const struct {
    std::string text;
    const NumberConvention& convention;
    std::optional<double> value;
  } cases[] = {
      {"MK 1,250.00", kPoint, 1250},    {"1,250.00 MK", kPoint, 1250}, {"-MK 25.50", kPoint, -25.5},
      {"MK -25.50", kPoint, -25.5},     {"$12", kPoint, 12},           {"1\u00a0250,00 \u20ac", kBlank, 1250},
      {"\u20ac 2,50", kComma, 2.5},     {"MK 2,50", kPoint, no},       {"MK", kPoint, no},
      {"abc", kPoint, no},              {"MK 1.5.5", kPoint, no},      {"-MK -5", kPoint, no},
      {"", kPoint, no},
  };
  for (const auto& c : cases) EXPECT_EQ(readTypedAmount(c.text, c.convention), c.value) << c.text;
}

TEST(TypedNumber, WritesWhatItReadsBack) {
  const struct {
    double value;
    // Empty means as many decimals as the value needs: 1234.5 is written "1234,5", without
    // grouping.
    std::optional<int> decimals;
    const NumberConvention& convention;
    std::string text;
  } cases[] = {
      {2.5, 2, kComma, "2,50"},      {2.5, 2, kPoint, "2.50"},           {1234.5, no, kComma, "1234,5"},
      {1234.5, no, kBlank, "1234,5"}, {12, no, kComma, "12"},            {0.125, 2, kPoint, "0.13"},
      {-3.25, 1, kComma, "-3,3"},    {-0.001, 2, kPoint, "0.00"},        {1e6, 0, kPoint, "1000000"},
  };
  for (const auto& c : cases) {
    // Halves round away from zero: 0.125 gives "0.13" and -3.25 gives "-3,3". A value that rounds
    // to zero loses its minus.
    EXPECT_EQ(typedNumberText(c.value, c.decimals, c.convention), c.text) << c.value;
    // Checks only that the text is readable; the value may differ after rounding.
    EXPECT_TRUE(readTypedNumber(c.text, c.convention)) << c.text;
  }
}

TEST(TypedNumber, TheCurrentBusinessConventionIsTheMoneyFormats) {
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(readTypedNumber("2,50"), 2.5);
  EXPECT_EQ(readTypedNumber("1.234,5"), 1234.5);
  EXPECT_EQ(readTypedNumber("2.50"), no);
  EXPECT_EQ(typedNumberText(0, 2), "0,00");
  // Takes text with a point as decimal separator and rewrites it for the configured convention.
  EXPECT_EQ(inTypedForm("1250.5"), "1250,5");
  // Without arguments this brings back point decimals and comma grouping, also for tests that run
  // later in the same process.
  PriceFormatter::configure();
  EXPECT_EQ(readTypedNumber("2,50"), no);
  EXPECT_EQ(readTypedNumber("1,250.5"), 1250.5);
}

}  // namespace
