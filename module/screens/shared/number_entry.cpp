/*
 * Decides whether a field's text can still turn into a number. The filter hands the whole proposed
 * text, not the single keystroke, to a scanner that trims outer blanks, drops one sign and then
 * consumes the rest from the left until nothing remains or a piece does not fit. It judges form
 * only and computes no value.
 */
#include "screens/shared/number_entry.hpp"

#include <array>
#include <string>

namespace {

// In UTF-8 these take 1, 2 and 3 bytes, so they are matched and removed as strings, not as single
// chars.
constexpr std::array<std::string_view, 3> kBlankSeparators{" ", "\u00A0", "\u202F"};

bool isBlank(std::string_view separator) {
  for (const std::string_view blank : kBlankSeparators) {
    if (separator == blank) return true;
  }
  return false;
}

// The length of the blank at the start of `text`, 0 for none.
std::size_t blankAt(std::string_view text) {
  for (const std::string_view blank : kBlankSeparators) {
    if (text.substr(0, blank.size()) == blank) return blank.size();
  }
  if (!text.empty() && (text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) return 1;
  return 0;
}

std::string_view trimmedBlanks(std::string_view text) {
  while (const std::size_t length = blankAt(text)) text.remove_prefix(length);
  // Removing one kind of blank can uncover another, so passes repeat until one removes nothing: "5
  // \t" loses the tab, then the space.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (const std::string_view blank : kBlankSeparators) {
      if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
    if (!text.empty() && (text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
      trimmed = true;
    }
  }
  return text;
}

}  // namespace

bool mayBecomeTypedNumber(std::string_view text, const NumberConvention& convention, NumberEntryRule rule) {
  text = trimmedBlanks(text);
  if (!text.empty() && (text.front() == '+' || (rule.negative && text.front() == '-'))) text.remove_prefix(1);
  const std::string_view decimal = convention.decimal;
  const std::string_view grouping = convention.grouping;
  const bool blankGrouping = isBlank(grouping);
  bool afterDecimal = false;
  int decimals = 0;
  while (!text.empty()) {
    if (text.front() >= '0' && text.front() <= '9') {
      // With a limit of 2, "1.23" passes, and a further digit makes the count 3 and is refused.
      if (afterDecimal && rule.decimals && ++decimals > *rule.decimals) return false;
      text.remove_prefix(1);
    } else if (!decimal.empty() && text.substr(0, decimal.size()) == decimal) {
      if (afterDecimal) return false;
      afterDecimal = true;
      text.remove_prefix(decimal.size());
    } else if (!afterDecimal && !grouping.empty() && text.substr(0, grouping.size()) == grouping) {
      // Group sizes are not checked, because "1,2" may be on its way to "1,234".
      text.remove_prefix(grouping.size());
    } else if (const std::size_t blank = blankAt(text); !afterDecimal && blankGrouping && blank > 0 && text.front() != '\t' &&
                                                        text.front() != '\n' && text.front() != '\r') {
      // Under a blank grouping, the three blanks are interchangeable: an ordinary space passes
      // where the convention uses U+202F.
      text.remove_prefix(blank);
    } else {
      return false;
    }
  }
  return true;
}

ui::InputFilter numberEntryFilter(NumberEntryRule rule, NumberConvention convention) {
  return [rule, convention = std::move(convention)](const std::string& before, const std::string& proposed) {
    return mayBecomeTypedNumber(proposed, convention, rule) ? proposed : before;
  };
}
