/*
 * Runs the form validators through one table of inputs and expected messages. A validator returns
 * an empty optional when it accepts the input and the message to show when it refuses, so each row
 * compares that result as a whole. Absent and blank inputs have rows of their own because the
 * validators treat them differently.
 */
#include "core/utils/validators.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row of the table; an empty `expected` means that the input is accepted, and an empty `input`
// stands for a field without a value.
struct Case {
  const char* name;
  std::function<Validators::Result(std::optional<std::string_view>)> validator;
  std::optional<std::string> input;
  std::optional<std::string> expected;
};

const auto email = [](auto v) { return Validators::validateEmail(v); };
// validateRequired also accepts a field name; the wrapper leaves it out, which gives the general
// message and fits the one-argument signature of Case.
const auto required = [](auto v) { return Validators::validateRequired(v); };
const auto password = [](auto v) { return Validators::validatePassword(v); };
const auto phone = [](auto v) { return Validators::validatePhone(v); };
const auto positive = [](auto v) { return Validators::validatePositiveNumber(v); };

const std::string kBadEmail = "Enter a valid email address";
const std::string kBadPhone = "Enter a valid phone number";
const std::string kNotPositive = "Enter a positive number";

TEST(Validators, Table) {
  const std::string longLocal(243, 'a');  // 243 + "@example.com" = 255 characters
  // Some neighbouring rows mark limits. Eight spaces pass as a password because it is not trimmed.
  // Sixteen digits pass as a phone number when the first is 1, as in 1234567890123456, but fail
  // when it is 2. A blank number is refused as not positive, while an empty one counts as missing.
  const Case cases[] = {
      {"email absent", email, std::nullopt, "Email is required"},
      {"email blank", email, "   ", "Email is required"},
      {"email plain", email, "ana@example.com", std::nullopt},
      {"email trimmed", email, "  ana.b+tag@mail.example.co  ", std::nullopt},
      {"email without dot in domain", email, "ana@localhost", kBadEmail},
      {"email label starting with hyphen", email, "ana@-example.com", kBadEmail},
      {"email label ending with hyphen", email, "ana@example-.com", kBadEmail},
      {"email without at", email, "ana.example.com", kBadEmail},
      {"email of 254 characters", email, std::string(242, 'a') + "@example.com", std::nullopt},
      {"email of 255 characters", email, longLocal + "@example.com", kBadEmail},

      {"required absent", required, std::nullopt, "This field is required"},
      {"required blank", required, " \t", "This field is required"},
      {"required filled", required, "x", std::nullopt},

      {"password absent", password, std::nullopt, "Password is required"},
      {"password empty", password, "", "Password is required"},
      {"password of 7", password, "abcdefg", "Password must be at least 8 characters"},
      {"password of 8 with spaces", password, "        ", std::nullopt},
      {"password of 8", password, "abcdefgh", std::nullopt},

      {"phone absent", phone, std::nullopt, std::nullopt},
      {"phone blank", phone, "  ", std::nullopt},
      {"phone plus and 12 digits", phone, "+265991234567", std::nullopt},
      {"phone 10 digits", phone, "0991234567", std::nullopt},
      {"phone 8 digits", phone, "09912345", kBadPhone},
      {"phone with spaces", phone, "+265 99 123 4567", kBadPhone},
      {"phone with trailing space", phone, "0991234567 ", kBadPhone},
      {"phone 16 digits", phone, "2345678901234567", kBadPhone},
      {"phone 1 and 15 digits", phone, "1234567890123456", std::nullopt},

      {"number absent", positive, std::nullopt, "Value is required"},
      {"number empty", positive, "", "Value is required"},
      {"number zero", positive, "0", kNotPositive},
      {"number negative", positive, "-1", kNotPositive},
      {"number text", positive, "abc", kNotPositive},
      {"number with trailing text", positive, "5kg", kNotPositive},
      {"number infinite", positive, "inf", kNotPositive},
      {"number blank", positive, "  ", kNotPositive},
      {"number small", positive, "0.01", std::nullopt},
      {"number with spaces", positive, "  5  ", std::nullopt},
  };
  for (const Case& c : cases) {
    // The view points into the string held by the row, which outlives the call.
    const auto input = c.input ? std::optional<std::string_view>(*c.input) : std::nullopt;
    // The row's name is printed on failure, since all rows share this one line.
    EXPECT_EQ(c.validator(input), c.expected) << c.name;
  }
}

TEST(Validators, RequiredNamesTheField) {
  // A given field name replaces "This field" in the message.
  EXPECT_EQ(Validators::validateRequired("", "Business name"), "Business name is required");
}

}  // namespace
