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

}  // namespace
