#pragma once
// Numbers a person types (amounts, prices, quantities, rates), read one way in every form: under the
// business's decimal and grouping separators, refusing what does not read rather than guessing.
//
// The text, without blanks at either end (no-break spaces included), is an optional "-" or "+", the
// digits, and optionally the decimal separator and one or more digits (".5" reads, "5." does not). A grouping
// separator may stand only between groups of exactly three digits counted leftwards from the decimal
// separator, the first group holding one to three digits: "1,234,567.5" with "," grouping, never
// "1,23,456", "12,5" or a grouping after the decimal separator. A blank grouping separator (a space, a
// no-break or a narrow no-break space) takes any of the three. Anything else — letters, a second decimal
// separator, the other convention's separators, a number too large for a double — does not read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct NumberConvention {
  std::string decimal = ".";
  std::string grouping = ",";

  // The current business's separators: those of its default currency, as the money format holds them.
  static NumberConvention current();
  // A "." point and no grouping: the text of a field whose input filter lets through only digits and a
  // "." (`ui::filters::decimal`), or of a keypad.
  static NumberConvention plain() { return {.decimal = ".", .grouping = ""}; }
};

struct TypedNumber {
  double value = 0;
  int decimals = 0;  // digits typed after the decimal separator
};

// The typed text as a number, with the count of its decimals; none for a blank text and for a text that
// does not read.
std::optional<TypedNumber> parseTypedNumber(std::string_view text, const NumberConvention& convention);

// The typed text's value; none for a blank text and for a text that does not read.
std::optional<double> readTypedNumber(std::string_view text,
                                      const NumberConvention& convention = NumberConvention::current());

// The length of the run of digits and separators a text begins with, for a number typed with a word after
// it ("1 250,5 kg"): an optional sign, digits, "." and ",", the convention's decimal separator, and its
// grouping separator where a digit stands on both sides ("1 250 g" begins with "1 250", "500 g" with "500").
// The run is what `readTypedNumber` is given; 0 when the text begins with none of these.
std::size_t typedNumberLength(std::string_view text, const NumberConvention& convention = NumberConvention::current());

// A whole number typed (a count, a number of days): the same reading, refusing a text with decimals ("2.0"
// included) or from 2^53 on, beyond what a double holds exactly; "1,000" reads where "," groups thousands.
std::optional<std::int64_t> readTypedWholeNumber(std::string_view text,
                                                 const NumberConvention& convention = NumberConvention::current());

// A number written into a field for editing, so that it reads back as the same number: with `decimals`
// places (rounded half away from zero), or without them in its shortest form ("10", "2.5"); the
// convention's decimal separator ("2,5" where the business writes decimals with a comma), no grouping.
std::string typedNumberText(double value, std::optional<int> decimals = std::nullopt,
                            const NumberConvention& convention = NumberConvention::current());

// A number written with "." as its point and no grouping ("1250.5", as fmt and the server write it) in
// the convention's form ("1250,5"), for a field to edit.
std::string inTypedForm(std::string plain, const NumberConvention& convention = NumberConvention::current());

// The same for a typed amount of money that may carry a currency symbol or code before or after the
// number ("MK 1,250.00", "1 250,00 €"): a run of other characters than digits, signs, blanks and the
// separators at either end is set aside before reading.
std::optional<TypedNumber> parseTypedAmount(std::string_view text, const NumberConvention& convention);
std::optional<double> readTypedAmount(std::string_view text,
                                      const NumberConvention& convention = NumberConvention::current());
