#pragma once
// The shared validators of text fields. Each answers none for a valid value and the message to show
// under the field for an invalid one; an absent value is a field that was never filled.

#include <optional>
#include <string>
#include <string_view>

class Validators {
 public:
  using Result = std::optional<std::string>;

  // "Email is required" when blank; "Enter a valid email address" unless the trimmed value is at most 254
  // characters and a local part, "@" and a domain of two or more dot-separated labels.
  static Result validateEmail(std::optional<std::string_view> value);
  // fieldName + " is required" when absent or blank.
  static Result validateRequired(std::optional<std::string_view> value, std::string_view fieldName = "This field");
  // "Password is required" when empty; "Password must be at least 8 characters" below 8 characters.
  static Result validatePassword(std::optional<std::string_view> value);
  // Optional: blank is valid. Otherwise "Enter a valid email" unless the trimmed text is one or more
  // characters other than "@" and white space, an "@", one or more such characters, a "." and one or
  // more such characters, with nothing else around them.
  static Result optionalEmailValidator(std::optional<std::string_view> value);
  // Optional: blank is valid. Otherwise the text as typed is an optional "+", an optional "1" and 9 to 15
  // digits, nothing else.
  static Result validatePhone(std::optional<std::string_view> value);
  // "Value is required" when empty; "Enter a positive number" unless it reads as a typed number above 0
  // (`readTypedNumber`: the business's separators).
  static Result validatePositiveNumber(std::optional<std::string_view> value);
};
