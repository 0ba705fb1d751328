/*
 * Holds the region and date pattern of the current business in one process-wide value. configure
 * works out both and replaces the stored pair as a whole; monthFirst reads that pair, and date and
 * chequeWord turn it into what people see. Until the first configure, region MW and a day-first
 * pattern apply.
 */
#include "core/utils/business_locale.hpp"

#include <algorithm>

#include "core/utils/text.hpp"

namespace {

struct LocaleSettings {
  std::string region = "MW";
  std::string dateFormat = "%d/%m/%Y";
};

LocaleSettings& current() {
  static LocaleSettings settings;
  return settings;
}

// The region of a tag ("en-MW", "en_us" → "MW", "US"); empty when there is none.
std::string regionOf(std::string_view tag) {
  const std::string trimmed = trimText(tag);
  const auto cut = trimmed.find_first_of("-_");
  if (cut == std::string::npos) return "";
  std::string region = trimmed.substr(cut + 1);
  // A later part is cut off, so "en_US.UTF-8" gives "US".
  const auto more = region.find_first_of("-_.@");
  if (more != std::string::npos) region.resize(more);
  return upperAscii(region);
}

bool regionWritesMonthFirst(std::string_view region) { return region == "US" || region == "PH"; }

}  // namespace

void BusinessLocale::configure(const Settings& settings) {
  LocaleSettings next;
  // A tag without a region, such as "en", sets the region to empty rather than keeping MW, which
  // still means day first by default and "Cheque".
  if (settings.locale && !trimView(*settings.locale).empty()) next.region = regionOf(*settings.locale);
  const std::string pattern = settings.dateFormat ? trimText(*settings.dateFormat) : std::string();
  if (!pattern.empty()) {
    next.dateFormat = pattern;
  } else {
    next.dateFormat = regionWritesMonthFirst(next.region) ? "%m/%d/%Y" : "%d/%m/%Y";
  }
  current() = std::move(next);
}

void BusinessLocale::configure() { configure(Settings{}); }

bool BusinessLocale::monthFirst() {
  const std::string& pattern = current().dateFormat;
  // find gives npos, the largest size value, for a missing part, so the minimum taken below
  // ignores it.
  const auto day = pattern.find("%d");
  const auto month = pattern.find("%m");
  const auto year = pattern.find("%Y") != std::string::npos ? pattern.find("%Y") : pattern.find("%y");
  // A pattern that starts with the year ("%Y-%m-%d") says nothing of how people read a date.
  const bool yearFirst = year != std::string::npos && year < std::min(day, month);
  if (day != std::string::npos && month != std::string::npos && !yearFirst) return month < day;
  // Reached by "%Y-%m-%d", for which region MW gives day first and US month first.
  return regionWritesMonthFirst(current().region);
}

std::string BusinessLocale::date(Date date) { return monthFirst() ? formatMonthDayYear(date) : formatDayMonthYear(date); }

std::string BusinessLocale::chequeWord() { return current().region == "US" ? "Check" : "Cheque"; }
