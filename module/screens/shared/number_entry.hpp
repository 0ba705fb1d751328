#pragma once
// What a number field lets the user type: every field of a form that takes an amount, a price, a
// quantity or a rate keeps only text that is, or can still become, a number as `readTypedNumber` reads
// it under the business's separators. A keystroke or a paste that would make anything else ("1CHB-2612"
// in a quantity) is refused and the field keeps its text.
//
//   TextField{.controller = &quantity_, .label = "Received", .filters = {numberEntryFilter()}}

#include <optional>
#include <string_view>

#include "core/utils/typed_number.hpp"
#include "ui/controls.hpp"

struct NumberEntryRule {
  bool negative = false;               // a leading "-" is allowed
  std::optional<int> decimals = {};    // the most digits after the decimal separator; none: any
};

// Whether `text` is blank, a number, or the start of one: blanks at either end, an optional sign ("+",
// or "-" where the rule allows it), then digits with the convention's grouping separators, and at most
// one decimal separator followed by digits only (no more of them than the rule allows).
bool mayBecomeTypedNumber(std::string_view text, const NumberConvention& convention, NumberEntryRule rule = {});

// The input filter of a number field: the proposed text when `mayBecomeTypedNumber`, else the text before.
ui::InputFilter numberEntryFilter(NumberEntryRule rule = {}, NumberConvention convention = NumberConvention::current());
