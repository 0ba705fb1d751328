// What a number field lets through, under the business's separators: text that is or can still become a
// number, and nothing else, typed or pasted.
#include <gtest/gtest.h>

#include <string>

#include "screens/shared/number_entry.hpp"

namespace {

TEST(NumberEntry, KeepsOnlyTextThatCanBecomeANumber) {
  const NumberConvention dot{.decimal = ".", .grouping = ","};
  const NumberConvention comma{.decimal = ",", .grouping = "."};
  const NumberConvention blank{.decimal = ",", .grouping = "\u00A0"};
  struct Case {
    const char* text;
    const NumberConvention* convention;
    NumberEntryRule rule;
    bool kept;
  };
  const Case cases[] = {
      {"", &dot, {}, true},
      {"12", &dot, {}, true},
      {"1,250.75", &dot, {}, true},
      {"1,2", &dot, {}, true},  // on the way to 1,250
      {"12.", &dot, {}, true},  // on the way to 12.5
      {".5", &dot, {}, true},
      {" 7 ", &dot, {}, true},
      {"+3", &dot, {}, true},
      {"1CHB-2612", &dot, {}, false},
      {"12e3", &dot, {}, false},
      {"3.2.1", &dot, {}, false},
      {"1.5,0", &dot, {}, false},  // grouping after the point
      {"-4", &dot, {}, false},
      {"-4", &dot, {.negative = true}, true},
      {"4-", &dot, {.negative = true}, false},
      {"2.345", &dot, {.decimals = 2}, false},
      {"2.34", &dot, {.decimals = 2}, true},
      {"1.250,5", &comma, {}, true},
      {"1,250.5", &comma, {}, false},
      {"1\u00A0250,5", &blank, {}, true},
      {"1 250,5", &blank, {}, true},  // any blank groups where the grouping is a blank
      {"1 250.5", &blank, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mayBecomeTypedNumber(c.text, *c.convention, c.rule), c.kept) << '"' << c.text << '"';
    const ui::InputFilter filter = numberEntryFilter(c.rule, *c.convention);
    EXPECT_EQ(filter("9", c.text), c.kept ? std::string(c.text) : std::string("9")) << '"' << c.text << '"';
  }
}

}  // namespace
