#pragma once
// How the screens write for the current business: the form of a date and the words that English
// locales spell differently. The root view configures it from the business's settings on every build
// (with no arguments when there are none, which is Malawi's English: "en-MW", day first). Used from the
// UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"

class BusinessLocale {
 public:
  struct Settings {
    // A language tag such as "en-MW" or "en_US"; its region decides what `dateFormat` leaves open.
    std::optional<std::string> locale = {};
    // The business's numeric date pattern ("%d/%m/%Y", "%m/%d/%Y", "%Y-%m-%d"); blank: by the region.
    std::optional<std::string> dateFormat = {};
  };

  static void configure(const Settings& settings);
  static void configure();

  // Whether the month comes before the day: the numeric pattern's order when it has both and does not
  // start with the year, else true only for the regions that write so (the United States, the Philippines).
  static bool monthFirst();

  // The one form of a date people read in lists, documents and details: "29 Dec 2026", or
  // "Dec 29, 2026" where the month comes first.
  static std::string date(Date date);

  // "Cheque", or "Check" where the region writes it so (the United States).
  static std::string chequeWord();
};
