/*
 * Checks the small texts that screens share: ids to and from picker values, failure messages,
 * counts with their nouns, and labels made from server words. A failure's text goes through
 * withoutExceptionPrefix, then failureReason closes it with a full stop, and loadFailureText puts
 * what could not be loaded in front. Counts use the separators held by PriceFormatter, which is
 * shared state, so the test that changes them sets the defaults again at its end.
 */
#include "core/utils/screen_text.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "async/log.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

TEST(ScreenText, APickersValueReadsBackOnlyAsAWholeNumber) {
  // The whole text must be a number, so a leading blank or trailing letters give no id. INT64_MAX
  // still fits; a longer number gives none and is not cut to the limit.
  const struct {
    std::optional<std::string> text;
    std::optional<std::int64_t> id;
  } cases[] = {{"12", 12},           {"-3", -3},          {"9223372036854775807", INT64_MAX},
               {"", std::nullopt},   {"12abc", std::nullopt}, {" 12", std::nullopt},
               {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(idFromText(c.text), c.id) << c.text.value_or("(none)");
  EXPECT_EQ(idFromText(idText(std::int64_t{42})), 42);
  EXPECT_EQ(idText(std::nullopt), std::nullopt);
}

TEST(ScreenText, AFailureShowsWithoutItsExceptionPrefix) {
  EXPECT_EQ(exceptionMessage(std::runtime_error("Exception: Could not save")), "Could not save");
  EXPECT_EQ(exceptionMessage(std::runtime_error("Network down")), "Network down");
}

// Only a type name in front goes, as a whole; words inside the message stay as the server wrote them.
TEST(ScreenText, OnlyALeadingTypeNameIsTakenOffAFailure) {
  // What goes is a single word followed by a colon and a blank, and only once: "Exception:
  // Exception: twice" keeps its second prefix. "Error: Bad" stays whole, although "StateError: "
  // is taken off.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Exception: Could not save", "Could not save"},
      {"SocketException: refused", "refused"},
      {"FormatException: Unexpected character", "Unexpected character"},
      {"StateError: closed", "closed"},
      {"Error: Bad", "Error: Bad"},
      {"Exception: Exception: twice", "Exception: twice"},
      {"Failed: Exception: inside", "Failed: Exception: inside"},
      {"The server said Exception: in the middle", "The server said Exception: in the middle"},
      {"Exceptional: kept", "Exceptional: kept"},
      {"Exception:no blank", "Exception:no blank"},
      {"Bad Exception: two words", "Bad Exception: two words"},
      {"Exception: ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutExceptionPrefix(c.text), c.shown) << c.text;
}

// A failed read says why in the failure's words, cleaned once: a socket's failure keeps what it said.
TEST(ScreenText, AFailedReadSaysWhyInTheFailuresOwnWords) {
  const auto socket = std::make_exception_ptr(std::runtime_error("SocketException: Connection refused"));
  EXPECT_EQ(loadFailureText("the report", socket), "Could not load the report. Connection refused.");
  // With no exception at hand the message alone supplies the reason.
  EXPECT_EQ(failureReason(nullptr, "SocketException: Connection refused"), "Connection refused.");
  // Cleaning this text twice would not show here, as "Failed:" stops a second pass; what it proves
  // is that an inner "Exception:" survives.
  const auto refusal = std::make_exception_ptr(std::runtime_error("Exception: Failed: Exception: kept"));
  EXPECT_EQ(loadFailureText("the report", refusal), "Could not load the report. Failed: Exception: kept.");
}

// A screen that hands on the message `AsyncValue::when` gives it shows the one failure text, never a
// parser's words; a sentence of the caller's own stands.
TEST(ScreenText, AFailedReadsReasonIsTheFailureTextUnlessTheCallerSaysItsOwn) {
  std::exception_ptr parse;
  try {
    const nlohmann::json read = nlohmann::json::parse("{\"results\": [1,");
    // Reached only if the cut-off JSON were accepted, in which case no exception would be there to
    // test with.
    ADD_FAILURE() << read.dump();
  } catch (...) {
    parse = std::current_exception();
  }
  const auto parserWords = async::describe(parse);
  // Makes sure the text really is the parser's own; otherwise the checks below would prove nothing
  // about replacing it.
  ASSERT_NE(parserWords.find("parse error"), std::string::npos);
  EXPECT_EQ(failureReason(parse, parserWords), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(loadFailureText("the report", parse, parserWords),
            "Could not load the report. The server returned an invalid response. Please try again.");
  // This message differs from the failure's own description, so it is taken as the caller's and
  // stands, though its prefix still goes and a full stop is added.
  EXPECT_EQ(failureReason(parse, "Exception: The report is being rebuilt"), "The report is being rebuilt.");
}

TEST(ScreenText, ACountTakesItsNounInTheSingularForOneOnly) {
  // An empty plural means the noun with an "s"; an irregular one such as "categories" has to be
  // given. Only exactly 1 is singular, so 0 and 1.5 take the plural.
  const struct {
    double count;
    const char* plural;
    const char* text;
  } cases[] = {{1, "", "1 product"},        {0, "", "0 products"},          {2, "", "2 products"},
               {1200, "", "1,200 products"}, {1.5, "", "1.5 products"},     {3, "categories", "3 categories"}};
  for (const auto& c : cases) EXPECT_EQ(countText(c.count, "product", c.plural), c.text) << c.count;
  EXPECT_EQ(countText(std::size_t{1}, "transfer"), "1 transfer");
}

// "1,000 items" would read as one item where "," is the decimal separator.
TEST(ScreenText, ACountIsWrittenWithTheBusinesssSeparators) {
  const struct {
    const char* grouping;
    const char* decimal;
    const char* thousand;
    const char* fraction;
  } cases[] = {{",", ".", "1,000 items", "1.5 items"}, {".", ",", "1.000 items", "1,5 items"}, {" ", ",", "1 000 items", "1,5 items"}};
  for (const auto& c : cases) {
    // Each pass replaces the shared format, so the expectations below must follow this call.
    PriceFormatter::configure({.thousandsSeparator = c.grouping, .decimalSeparator = c.decimal});
    EXPECT_EQ(countText(1000, "item"), c.thousand) << c.grouping;
    EXPECT_EQ(countText(1.5, "item"), c.fraction) << c.grouping;
    EXPECT_EQ(countText(999, "item"), "999 items");
    // Seven digits need two separators, which shows that grouping repeats and is not applied just
    // once.
    EXPECT_EQ(countNumber(1234567), std::string("1") + c.grouping + "234" + c.grouping + "567");
  }
  // Without this reset the last case's separators would stay in force for tests that run later in
  // the same process.
  PriceFormatter::configure();
}

TEST(ScreenText, AServerWordBecomesALabel) {
  // Underscores and hyphens become blanks, the ends are trimmed and only the first word gets a
  // capital. "Écrit" starts with a letter of more than one byte in UTF-8, which must come through
  // unbroken.
  EXPECT_EQ(wordLabel("partially_paid"), "Partially paid");
  EXPECT_EQ(wordLabel(" on-hold "), "On hold");
  EXPECT_EQ(wordLabel("Écrit"), "Écrit");
  EXPECT_EQ(wordLabel(""), "");
}

}  // namespace
