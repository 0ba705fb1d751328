#include "core/utils/screen_text.hpp"

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ScreenText, APickersValueReadsBackOnlyAsAWholeNumber) {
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

TEST(ScreenText, ACountTakesItsNounInTheSingularForOneOnly) {
  const struct {
    double count;
    const char* plural;
    const char* text;
  } cases[] = {{1, "", "1 product"},        {0, "", "0 products"},          {2, "", "2 products"},
               {1200, "", "1,200 products"}, {1.5, "", "1.5 products"},     {3, "categories", "3 categories"}};
  for (const auto& c : cases) EXPECT_EQ(countText(c.count, "product", c.plural), c.text) << c.count;
  EXPECT_EQ(countText(std::size_t{1}, "transfer"), "1 transfer");
}

TEST(ScreenText, AServerWordBecomesALabel) {
  EXPECT_EQ(wordLabel("partially_paid"), "Partially paid");
  EXPECT_EQ(wordLabel(" on-hold "), "On hold");
  EXPECT_EQ(wordLabel("Écrit"), "Écrit");
  EXPECT_EQ(wordLabel(""), "");
}

}  // namespace
