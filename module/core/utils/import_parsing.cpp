/*
 * Turns uploaded spreadsheet bytes into workbooks, and cells and loose texts into dates, yes/no
 * answers and CSV fields. An archive is first checked against its size limits, then its workbook
 * relations and worksheets are repaired in memory before the reader gets them. Cells become texts
 * through importCellText, and the date and yes/no readers work on texts alone, answering none for
 * what they cannot read. Column-wide questions, such as whether days come before months, are
 * settled by detectDayFirst, whose answer can then be passed to parseImportDate. UTF-8 is checked
 * or cleaned before GLib walks it, because GLib's character macros rely on well-formed input.
 */
#include "core/utils/import_parsing.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fmt/compile.h>
#include <glib.h>
#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/zip_archive.hpp"

namespace {

// Unlike std::isspace this ignores the locale and accepts negative char values, such as the bytes
// of non-ASCII UTF-8 text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// ---- Repairing an archive -------------------------------------------------------------------------

// Target="/xl/…" becomes Target="…" (at least one character after the prefix).
std::string relativeTargets(std::string_view xml) {
  // Targets in the workbook's relations resolve against the xl folder, so
  // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" name the same part.
  static constexpr std::string_view kPrefix = "Target=\"/xl/";
  std::string out;
  out.reserve(xml.size());
  size_t at = 0;
  while (true) {
    const size_t found = xml.find(kPrefix, at);
    if (found == std::string_view::npos) break;
    const size_t valueStart = found + kPrefix.size();
    const size_t close = xml.find('"', valueStart);
    // With an empty value or no closing quote the prefix is copied as it stands, and the search
    // goes on behind it.
    if (close == std::string_view::npos || close == valueStart) {
      out.append(xml.substr(at, valueStart - at));
      at = valueStart;
      continue;
    }
    out.append(xml.substr(at, found - at));
    out.append("Target=\"");
    // The value itself is not copied yet; it goes out with the next chunk or with the tail after
    // the loop.
    at = valueStart;
  }
  out.append(xml.substr(at));
  return out;
}

// After `from`: white space, an optional empty <is/> or <is></is>, white space and </c>. The position just
// past </c>, or npos.
size_t emptyCellContentEnd(std::string_view xml, size_t from) {
  auto skipSpace = [&](size_t i) {
    while (i < xml.size() && isSpace(xml[i])) ++i;
    return i;
  };
  size_t i = skipSpace(from);
  // compare throws for a start beyond the end of the view, but each start here is at most size():
  // skipSpace stops there, and the other offsets follow characters already matched.
  if (xml.compare(i, 3, "<is") == 0) {
    size_t j = i + 3;
    size_t afterIs = std::string_view::npos;
    if (j < xml.size() && xml[j] == '>') {
      const size_t k = skipSpace(j + 1);
      if (xml.compare(k, 5, "</is>") == 0) afterIs = k + 5;
    } else {
      const size_t k = skipSpace(j);
      if (xml.compare(k, 2, "/>") == 0) afterIs = k + 2;
    }
    // When the <is> element holds something, i stays in front of it, so the test for </c> fails
    // and the cell counts as filled.
    if (afterIs != std::string_view::npos) i = skipSpace(afterIs);
  }
  return xml.compare(i, 4, "</c>") == 0 ? i + 4 : std::string_view::npos;
}

// Inline-string cells that hold no text become self-closing cells with their other attributes and no
// type; none when the part has no such cell. One pass over the part; a tag never reaches past its own ">".
std::optional<std::string> withoutEmptyInlineCellsIfAny(std::string_view xml) {
  // For example, <c r="B2" s="3" t="inlineStr"></c> becomes <c r="B2" s="3"/>: the text before the
  // type attribute and the text after it are kept, and the closing tag is dropped.
  static constexpr std::string_view kType = "t=\"inlineStr\"";
  std::string out;
  size_t copied = 0;
  size_t at = 0;
  while (true) {
    const size_t open = xml.find("<c", at);
    if (open == std::string_view::npos) break;
    at = open + 2;
    if (at < xml.size() && isWordChar(xml[at])) continue;  // <col, <cfRule, …
    const size_t close = xml.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = xml.substr(at, close - at);
    size_t type = std::string_view::npos;
    // White space must precede the match, so an attribute whose name merely ends in t, such as
    // xt="inlineStr", is passed over and the search goes on within the tag.
    for (size_t from = 0; (type = tag.find(kType, from)) != std::string_view::npos; from = type + 1) {
      if (type > 0 && isSpace(tag[type - 1])) break;
    }
    if (type == std::string_view::npos) continue;
    // The blanks before the attribute go with it, so the remaining attributes keep their single
    // separators.
    size_t spaceStart = type;
    while (spaceStart > 0 && isSpace(tag[spaceStart - 1])) --spaceStart;
    const std::string_view before = tag.substr(0, spaceStart);
    size_t afterEnd = tag.size();
    size_t end;
    // A cell that already closes itself has no content to check; its slash is left out of the kept
    // attributes because "/>" is appended below.
    if (tag.back() == '/' && tag.size() - 1 >= type + kType.size()) {
      afterEnd = tag.size() - 1;
      end = close + 1;
    } else {
      end = emptyCellContentEnd(xml, close + 1);
      // A cell with text is left alone: nothing is copied now, and it goes out with the next
      // chunk, since copied still lies before it.
      if (end == std::string_view::npos) continue;
    }
    const std::string_view after = tag.substr(type + kType.size(), afterEnd - (type + kType.size()));
    if (out.empty()) out.reserve(xml.size());
    out.append(xml.substr(copied, open - copied));
    out.append("<c").append(before).append(after).append("/>");
    copied = end;
    at = end;
  }
  // The end of a rewritten cell is always above 0, so 0 means that no cell was rewritten.
  if (copied == 0) return std::nullopt;
  out.append(xml.substr(copied));
  return out;
}

// The parts the two repairs apply to: the workbook's relations and the worksheets. Other parts are
// not unpacked for repair.
bool isCandidate(std::string_view name) {
  return name == "xl/_rels/workbook.xml.rels" || (name.starts_with("xl/worksheets/") && name.ends_with(".xml"));
}

[[noreturn]] void tooLarge(const SpreadsheetLimits& limits) {
  // Shifting by 20 divides by 1,048,576 and rounds down, so a limit of 104,857,600 bytes reads
  // "100 MB".
  throw docs::DocumentError(fmt::format("The file unpacks to more than {} MB", limits.maxUnpackedBytes >> 20));
}

// Reads an entry within what is left of the unpacking budget; an entry that inflates past it fails.
std::string readWithin(const docs::ZipReader& zip, const std::string& name, uint64_t& budget) {
  // The budget is the caller's and shrinks by the real size of each entry, so it bounds the sum
  // over a whole pass and not just one part.
  std::string content = zip.read(name, budget);
  budget -= content.size();
  return content;
}

// ---- Dates ----------------------------------------------------------------------------------------

// Two-digit years, wherever a date is read: 00–69 are 2000–2069 and 70–99 are 1970–1999, so that a
// spreadsheet's "99" is last century's and "24" this one's, whichever way the date was written.
int windowYear(int year) {
  // The value decides, not the number of digits written: "0024" arrives as 24 and becomes 2024
  // too. Years from 100 up pass unchanged.
  if (year >= 100) return year;
  return year < 70 ? 2000 + year : 1900 + year;
}

bool validDate(int year, int month, int day) {
  // The ranges are tested before the casts because chrono's month and day hold only small unsigned
  // values. ok() then settles month lengths and leap years: 29 February passes for 2024 and fails
  // for 2023.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

// Arguments run year, month, day, whatever order the text had. A part still at -1, or any
// impossible date, gives none.
std::optional<docs::Date> dateOf(int year, int month, int day) {
  if (!validDate(year, month, day)) return std::nullopt;
  return docs::Date{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

bool isDateSeparator(char c) { return c == '/' || c == '-' || c == '.'; }

// Trimmed, with the white space around each "/", "-" and "." removed.
std::string tidyDate(std::string_view text) {
  text = trimView(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Blanks are removed on both sides: those already copied are popped, those ahead are skipped.
    // "15 / 01 / 2024" becomes "15/01/2024", while the blanks of "15 Jan 2024" stay.
    if (isDateSeparator(c)) {
      while (!out.empty() && isSpace(out.back())) out.pop_back();
      out += c;
      while (i + 1 < text.size() && isSpace(text[i + 1])) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// "15th" → "15": one or two digits with st, nd, rd or th (any case) as a whole word.
std::string withoutOrdinals(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (isDigit(text[i]) && (i == 0 || !isWordChar(text[i - 1]))) {
      size_t j = i;
      while (j < text.size() && isDigit(text[j])) ++j;
      const size_t digits = j - i;
      // The suffix must end the word, and the number may have at most two digits: "2nd" loses its
      // suffix, while "100th" and "5thly" stay as written.
      if (digits <= 2 && j + 2 <= text.size() && (j + 2 == text.size() || !isWordChar(text[j + 2]))) {
        const std::string suffix = lowerText(text.substr(j, 2));
        if (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") {
          out.append(text.substr(i, digits));
          i = j + 2;
          continue;
        }
      }
      out.append(text.substr(i, digits));
      i = j;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// False for an empty text, so callers need no separate length test.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

int digitsValue(std::string_view text) {
  // from_chars leaves the 0 in place when no digit leads or the number overflows an int. Callers
  // in this code pass at most four digits, so overflow does not arise.
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A plain decimal number ("45306", "45306.75", "-1e3"); none for anything else.
std::optional<double> plainNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // This filter shuts out what strtod would otherwise accept: leading blanks, hexadecimal numbers,
  // "inf" and "nan".
  for (char c : text) {
    if (!isDigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return std::nullopt;
  }
  // strtod needs a terminating zero, which a view does not promise, hence the copy.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The whole text must be used up: "12-5" passes the filter, but strtod stops after 12. An
  // overflow such as "1e999" fails the finite test.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Numbers split by date separators: "15/01/2024" → {15, 1, 2024} with their digit counts. `anchoredEnd`
// false accepts anything after the third number (a time).
struct NumericDate {
  // Views into the text that was split, so that text must outlive them.
  std::array<std::string_view, 3> parts;
};

std::optional<NumericDate> splitNumericDate(std::string_view text, size_t firstMax, size_t secondMax,
                                            bool anchoredEnd) {
  NumericDate date;
  size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    const size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    date.parts[part] = text.substr(start, at - start);
    const size_t length = at - start;
    if (length == 0) return std::nullopt;
    if (part == 0 && length > firstMax) return std::nullopt;
    if (part == 1 && length > secondMax) return std::nullopt;
    if (part < 2) {
      if (at >= text.size() || !isDateSeparator(text[at])) return std::nullopt;
      ++at;
    }
  }
  const size_t yearDigits = date.parts[2].size();
  if (anchoredEnd) {
    if (at != text.size()) return std::nullopt;
    // A firstMax of 4 marks the year-first form, where the third number is the day. Otherwise it
    // is the year, and three digits are refused.
    if (firstMax == 4) {
      if (yearDigits > 2) return std::nullopt;  // year first: the day has one or two digits
    } else if (yearDigits != 2 && yearDigits != 4) {
      return std::nullopt;
    }
  } else if (yearDigits < 2) {
    return std::nullopt;
  } else {
    // Whatever follows is not checked, so a longer digit run is cut: four or more digits keep the
    // first four, three keep two.
    date.parts[2] = date.parts[2].substr(0, yearDigits >= 4 ? 4 : 2);
  }
  return date;
}

constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// A strict reading of `text` by a pattern of d, MMM, MMMM, yy, yyyy and literal characters, with US
// English month names as written ("Jan", "January").
std::optional<docs::Date> readByPattern(std::string_view text, std::string_view pattern) {
  // -1 stands for a part the pattern has not filled; dateOf refuses such a month or day.
  int day = -1, month = -1, year = -1;
  size_t at = 0;
  size_t p = 0;
  auto readDigits = [&](size_t min, size_t max) -> std::optional<int> {
    size_t end = at;
    while (end < text.size() && isDigit(text[end]) && end - at < max) ++end;
    // A digit run longer than max fails instead of being split, so "2024" does not match "yy" as
    // 20.
    if (end - at < min || (end < text.size() && isDigit(text[end]))) return std::nullopt;
    const int value = digitsValue(text.substr(at, end - at));
    at = end;
    return value;
  };
  while (p < pattern.size()) {
    const char c = pattern[p];
    size_t run = 1;
    while (p + run < pattern.size() && pattern[p + run] == c) ++run;
    if (c == 'd') {
      auto value = readDigits(1, 2);
      if (!value) return std::nullopt;
      day = *value;
    } else if (c == 'y') {
      // The long form takes one to four digits, and both forms pass through windowYear, so "24"
      // under "yyyy" also gives 2024.
      auto value = run == 2 ? readDigits(2, 2) : readDigits(1, 4);
      if (!value) return std::nullopt;
      year = windowYear(*value);
    } else if (c == 'M') {
      int found = -1;
      size_t foundLength = 0;
      for (size_t m = 0; m < kMonthNames.size(); ++m) {
        // "MMM" compares three letters only: against "January" it takes "Jan", then the literal
        // after it meets "u" and the pattern fails, leaving the text to an "MMMM" pattern.
        const std::string_view name = run == 3 ? kMonthNames[m].substr(0, 3) : kMonthNames[m];
        if (text.substr(at, name.size()) == name && name.size() > foundLength) {
          found = static_cast<int>(m) + 1;
          foundLength = name.size();
        }
      }
      if (found < 0) return std::nullopt;
      month = found;
      at += foundLength;
    } else {
      for (size_t i = 0; i < run; ++i) {
        if (at >= text.size() || text[at] != c) return std::nullopt;
        ++at;
      }
    }
    p += run;
  }
  // Text left over after the pattern is a failure, so a trailing word makes the date unreadable.
  if (at != text.size()) return std::nullopt;
  return dateOf(year, month, day);
}

std::optional<docs::Date> readMonthNames(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kShortYear = {"d-MMM-yy", "d MMM yy", "MMM d, yy"};
  static constexpr std::array<std::string_view, 7> kLongYear = {"d MMM yyyy", "d MMMM yyyy", "MMM d, yyyy",
                                                                "MMMM d, yyyy", "d-MMM-yyyy", "d-MMMM-yyyy",
                                                                "d MMMM, yyyy"};
  const size_t n = text.size();
  // Short-year patterns are tried only when exactly two digits follow a blank, hyphen or comma at
  // the end: "15-Jan-24" gives 15 January 2024, and "15-Jan-2024" goes straight to the long ones.
  if (n >= 3 && isDigit(text[n - 1]) && isDigit(text[n - 2]) &&
      (isSpace(text[n - 3]) || text[n - 3] == '-' || text[n - 3] == ',')) {
    for (auto pattern : kShortYear) {
      if (auto date = readByPattern(text, pattern)) return date;
    }
  }
  for (auto pattern : kLongYear) {
    if (auto date = readByPattern(text, pattern)) return date;
  }
  return std::nullopt;
}

// "2024-01-15", with an optional time after a blank or "T"; none falls through to the other readings.
std::optional<docs::Date> readIsoForm(std::string_view text) {
  // The positions are fixed, so the size test must come first; the later substr and index calls
  // rely on at least ten characters.
  if (text.size() < 10 || !allDigits(text.substr(0, 4)) || text[4] != '-' || !allDigits(text.substr(5, 2)) ||
      text[7] != '-' || !allDigits(text.substr(8, 2))) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(10);
  if (!rest.empty() && rest[0] != ' ' && rest[0] != 'T') return std::nullopt;
  const auto written = dateOf(digitsValue(text.substr(0, 4)), digitsValue(text.substr(5, 2)),
                              digitsValue(text.substr(8, 2)));
  if (!written) return std::nullopt;
  if (rest.empty()) return written;
  // Without a zone the instant serves only to prove that the time is valid. A time this parser
  // refuses, as in "2024-01-15 10:30 AM", gives none here, and readDate then cuts the time off and
  // reads the date by itself.
  const auto instant = parseIsoTimestamp(text);
  if (!instant) return std::nullopt;
  // With no zone the written date stands, untouched by the device's time zone. With one the UTC
  // date counts: "2024-01-15T23:30:00-05:00" is 04:30 UTC the next day and gives 16 January. The
  // search starts behind the date, so its hyphens are not taken for an offset.
  if (rest.find_first_of("Zz+-") == std::string_view::npos) return written;
  const std::chrono::year_month_day utc{std::chrono::floor<std::chrono::days>(*instant)};
  return docs::Date{static_cast<int>(utc.year()), static_cast<unsigned>(utc.month()),
                    static_cast<unsigned>(utc.day())};
}

// Whether the text at `at` is " HH:MM" or "TH:MM".
bool timeStartsAt(std::string_view text, size_t at) {
  // The caller must pass a position inside the text; it is indexed without a check. One hour digit
  // is enough, so " 9:30" counts as a time.
  if (text[at] != ' ' && text[at] != 'T') return false;
  size_t i = at + 1;
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i]) && digits < 2) ++i, ++digits;
  return digits >= 1 && i + 3 <= text.size() && text[i] == ':' && isDigit(text[i + 1]) && isDigit(text[i + 2]);
}

// Forms are tried from the least ambiguous to the most: serial number, eight digits, ISO, year
// first, month names, and last two short numbers, where dayFirst may decide. Eight digits consult
// dayFirst as well, unless they start with 19 or 20.
std::optional<docs::Date> readDate(std::string_view raw, bool dayFirst) {
  const std::string text = withoutOrdinals(tidyDate(raw));
  if (text.empty()) return std::nullopt;

  // Bare numbers strictly between 20000 and 80000 are spreadsheet day serials. Eight-digit dates
  // such as 20240115 lie far above that range and fall through to the next step.
  if (auto serial = plainNumber(text); serial && *serial > 20000 && *serial < 80000) {
    // Day 0 is 30 December 1899 because spreadsheet serials count a 29 February 1900 that did not
    // exist; from March 1900 on this epoch fits. 45306 gives 15 January 2024, and floor drops the
    // time in 45306.75.
    static const int64_t kEpoch = docs::daysFromCivil({1899, 12, 30});
    return docs::civilFromDays(kEpoch + static_cast<int64_t>(std::floor(*serial)));
  }

  if (text.size() == 8 && allDigits(text)) {
    const std::string_view t = text;
    // A leading 19 or 20 is taken as the start of a year, whatever dayFirst says: "20240115" is 15
    // January 2024.
    if (t.starts_with("19") || t.starts_with("20")) {
      return dateOf(digitsValue(t.substr(0, 4)), digitsValue(t.substr(4, 2)), digitsValue(t.substr(6, 2)));
    }
    const int first = digitsValue(t.substr(0, 2));
    const int second = digitsValue(t.substr(2, 2));
    const int year = digitsValue(t.substr(4, 4));
    // "15012024" has 15 in front, which cannot be a month, so it is 15 January even when dayFirst
    // is false.
    if (dayFirst || first > 12) return dateOf(year, second, first);
    return dateOf(year, first, second);
  }

  if (auto iso = readIsoForm(text)) return iso;

  std::string_view rest = text;
  for (size_t i = 0; i < rest.size(); ++i) {
    // The first blank or "T" followed by a time ends the date; all behind it, such as seconds or
    // "pm", is ignored: "15/01/2024 10:30" leaves "15/01/2024".
    if (timeStartsAt(rest, i)) {
      rest = trimView(rest.substr(0, i));
      break;
    }
  }

  // The split also accepts a first number of one to three digits, so the size test is needed to
  // leave "15/01/24" to the later steps.
  if (auto parts = splitNumericDate(rest, 4, 2, true); parts && parts->parts[0].size() == 4) {
    return dateOf(digitsValue(parts->parts[0]), digitsValue(parts->parts[1]), digitsValue(parts->parts[2]));
  }

  // Every month-name form has a letter; a date of digits alone skips them.
  const bool hasLetter = std::any_of(rest.begin(), rest.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  if (hasLetter) {
    if (auto named = readMonthNames(rest)) return named;
  }

  if (auto parts = splitNumericDate(rest, 2, 2, true)) {
    const int a = digitsValue(parts->parts[0]);
    const int b = digitsValue(parts->parts[1]);
    const int year = windowYear(digitsValue(parts->parts[2]));
    // A number above 12 can only be the day and overrules dayFirst; two of them make no date. When
    // neither is above 12, the flag decides: "03/04/2024" is 3 April with dayFirst and 4 March
    // without it.
    if (a > 12 && b > 12) return std::nullopt;
    if (a > 12) return dateOf(year, b, a);
    if (b > 12) return dateOf(year, a, b);
    return dayFirst ? dateOf(year, b, a) : dateOf(year, a, b);
  }
  return std::nullopt;
}

// The first two numbers of a text that starts like a numeric date.
std::optional<std::pair<int, int>> leadingDayAndMonth(std::string_view text) {
  const std::string tidy = tidyDate(text);
  // A first number of more than two digits is refused, so year-first dates such as "2024-01-15"
  // give no hint about day order. The end is left open, so a time may follow.
  auto parts = splitNumericDate(tidy, 2, 2, false);
  if (!parts) return std::nullopt;
  return std::pair{digitsValue(parts->parts[0]), digitsValue(parts->parts[1])};
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at `i` (1 for ASCII), or 0 when none starts there.
size_t utf8SequenceAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  size_t length = 0;
  uint32_t min = 0;
  // min is the smallest code point that needs this many bytes. Anything below it is an overlong
  // form, such as C0 80 for zero, and is refused further down.
  if ((c & 0xE0) == 0xC0) length = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) length = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) length = 4, min = 0x10000;
  if (length == 0 || i + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  uint32_t code = c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Surrogates and values above 0x10FFFF are no characters in UTF-8, even when their bytes are
  // formed correctly.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Where the first byte that is no well-formed UTF-8 is, or npos. Runs of ASCII are skipped eight bytes at
// a time.
size_t firstInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      // memcpy reads the word without needing alignment. The mask tests the top bit of each of the
      // eight bytes, so byte order does not matter.
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const size_t length = utf8SequenceAt(text, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

std::string validUtf8(std::string_view text) {
  const size_t firstInvalid = firstInvalidUtf8(text);
  // The common case ends here with a plain copy; the rebuilding below starts at the first bad
  // byte.
  if (firstInvalid == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, firstInvalid));
  size_t i = firstInvalid;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) length = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) length = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) length = 4, min = 0x10000;
    bool ok = length > 0 && i + length <= text.size();
    uint32_t code = length > 0 ? (c & (0x7F >> length)) : 0;
    for (size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      code = (code << 6) | (next & 0x3F);
    }
    if (ok && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // One replacement character (U+FFFD) stands for a broken sequence: the lead byte is dropped
      // along with at most length - 1 continuation bytes behind it. E2 82 41 becomes the
      // replacement and "A". A stray continuation byte has length 0, so it skips nothing further
      // and is replaced singly.
      out += "\xEF\xBF\xBD";
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && length-- > 1) ++i;
    }
  }
  return out;
}

namespace {

// What repairing an archive found: the parts that needed it (name → repaired text) and, for the reader,
// the other parts it unpacked to look at, as they are.
struct ArchiveRepair {
  docs::XlsxParts changed;
  // Filled only for the reader, with the raw bytes as unpacked, even where they are not
  // well-formed UTF-8.
  docs::XlsxParts unchanged;
};

// For the bytes, every repair is made. For the reader, an empty inline-string cell in a sheet of
// well-formed UTF-8 is left as it is: the reader leaves such a cell out just as it leaves out the plain
// empty cell it would become, so only a sheet whose text must be cleaned up is looked through for them.
enum class RepairFor { bytes, reader };

ArchiveRepair repairArchive(const docs::ZipReader& zip, const SpreadsheetLimits& limits, RepairFor use) {
  ArchiveRepair repair;
  if (zip.entries().size() > limits.maxEntries) {
    throw docs::DocumentError(fmt::format("The file holds more than {} parts", limits.maxEntries));
  }
  // The declared sizes are summed before anything is inflated, so an archive that announces too
  // much is refused without unpacking it.
  uint64_t declared = 0;
  for (const auto& entry : zip.entries()) {
    declared += entry.size;
    if (declared > limits.maxUnpackedBytes) tooLarge(limits);
  }
  // Declared sizes can differ from the real ones, so the same limit is applied again to what
  // actually comes out.
  uint64_t budget = limits.maxUnpackedBytes;
  for (const auto& entry : zip.entries()) {
    if (entry.directory || !isCandidate(entry.name)) continue;
    std::string raw = readWithin(zip, entry.name, budget);
    // Most parts are well-formed UTF-8 already: then the part is its own text, not a copy of it.
    std::string cleaned;
    const bool wellFormed = firstInvalidUtf8(raw) == std::string_view::npos;
    if (!wellFormed) cleaned = validUtf8(raw);
    const std::string_view text = wellFormed ? std::string_view(raw) : std::string_view(cleaned);
    if (entry.name == "xl/_rels/workbook.xml.rels") {
      std::string repaired = relativeTargets(text);
      // A part whose targets needed no change is not listed as changed; for the reader it ends up
      // among the unchanged parts below.
      if (repaired != text) {
        repair.changed.emplace(entry.name, std::move(repaired));
        continue;
      }
    } else if (use == RepairFor::bytes || !wellFormed) {
      if (auto repaired = withoutEmptyInlineCellsIfAny(text)) {
        repair.changed.emplace(entry.name, std::move(*repaired));
        continue;
      }
    }
    // text may be a view into raw, so this move has to stay the last use of both. Repaired parts
    // have left through continue and do not appear twice.
    if (use == RepairFor::reader) repair.unchanged.emplace(entry.name, std::move(raw));
  }
  return repair;
}

}  // namespace

std::string normalizeSpreadsheetBytes(std::string bytes, const SpreadsheetLimits& limits) {
  {
    // A repaired archive is packed anew from all its entries; when nothing needed repair, or the
    // bytes are no archive, they come back as they were.
    std::optional<docs::ZipReader> zip;
    try {
      zip.emplace(bytes);
    } catch (const docs::DocumentError&) {
      return bytes;  // no ZIP archive: the reader says what it is not
    }
    auto changed = repairArchive(*zip, limits, RepairFor::bytes).changed;
    if (changed.empty()) return bytes;

    // A fresh budget, because this second pass unpacks the untouched entries from the start.
    uint64_t budget = limits.maxUnpackedBytes;
    docs::ZipWriter writer;
    for (const auto& entry : zip->entries()) {
      if (entry.directory) continue;
      auto found = changed.find(entry.name);
      if (found != changed.end()) {
        writer.add(entry.name, std::move(found->second));
      } else {
        writer.add(entry.name, readWithin(*zip, entry.name, budget));
      }
    }
    std::string rebuilt = writer.finish();
    // An empty result from the writer falls back to the bytes as given.
    if (!rebuilt.empty()) return rebuilt;
  }
  return bytes;
}

docs::Workbook decodeSpreadsheet(std::string bytes, const SpreadsheetLimits& limits) {
  const docs::XlsxReadLimits readLimits{.maxPartBytes = limits.maxUnpackedBytes};
  std::optional<docs::ZipReader> zip;
  try {
    zip.emplace(bytes);
  } catch (const docs::DocumentError&) {
    // A workbook of the older binary format opens with the compound file's signature.
    if (bytes.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
      throw docs::DocumentError(kOlderSpreadsheetFormat);
    }
    return docs::readXlsx(bytes, readLimits);  // no ZIP archive: the reader says what it is not
  }
  // The repaired parts go to the reader as they are, with the parts unpacked to look at them, instead of
  // an archive packed anew only to be unpacked again.
  ArchiveRepair repair = repairArchive(*zip, limits, RepairFor::reader);
  docs::XlsxParts parts = std::move(repair.unchanged);
  // insert_or_assign lets the repaired text win when a name occurs in both sets.
  for (auto& [name, text] : repair.changed) parts.insert_or_assign(name, std::move(text));
  zip.reset();
  return docs::readXlsx(bytes, parts, readLimits);
}

std::string isoDate(int year, int month, int day) {
  // The sign is written apart so that the four-digit padding counts digits alone: year -5 gives
  // "-0005" and not "-005".
  const char* sign = year < 0 ? "-" : "";
  return fmt::format(FMT_COMPILE("{}{:04}-{:02}-{:02}"), sign, std::abs(year), month, day);
}

std::string isoDate(const docs::Date& date) {
  return isoDate(date.year, static_cast<int>(date.month), static_cast<int>(date.day));
}

std::string importCellText(const docs::Cell* cell, const CellTextOptions& options) {
  // A null pointer, as for a cell that is not there, reads like an empty cell.
  if (!cell) return {};
  switch (cell->type()) {
    case docs::CellType::empty: return {};
    case docs::CellType::date: return isoDate(cell->date());
    case docs::CellType::dateTime: return isoDate(cell->dateTime().date);
    case docs::CellType::boolean: return cell->boolean() ? "true" : "false";
    case docs::CellType::text: return std::string(cell->text());
    case docs::CellType::decimal: {
      const double value = cell->decimal();
      // Codes and phone numbers stored as decimals keep all their digits this way: 5901234123457.0
      // reads "5901234123457". Fractions, and values from 1e21 up, take the general form below.
      if (options.wholeDecimalsAsDigits && std::isfinite(value) && value == std::floor(value) &&
          std::fabs(value) < 1e21) {
        // Within the whole numbers a 64-bit integer holds exactly, its digits are the same and far quicker.
        if (value != 0 && std::fabs(value) < 9e18) return std::to_string(static_cast<int64_t>(value));
        // Takes zero, because a cast would lose the sign of minus zero, and the whole numbers from
        // 9e18 up, which come close to or exceed the 64-bit range.
        return fmt::format("{:.0f}", value);
      }
      return options.numbersTypedIn ? inTypedForm(numberText(value), *options.numbersTypedIn) : numberText(value);
    }
    case docs::CellType::integer: return std::to_string(cell->integer());
    case docs::CellType::time: {
      const auto time = cell->time();
      return fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
    }
    case docs::CellType::formula: {
      // The value the workbook saved for the formula, else the formula itself.
      const docs::Cell cached = cell->cachedValue();
      // The options are passed on, so a formula's saved number in a code column is written out in
      // digits as well.
      if (!cached.empty()) return importCellText(&cached, options);
      return std::string(cell->text());
    }
  }
  return {};
}

bool isCodeLikeHeader(std::string_view header) {
  std::string normal;
  // Case, blanks and punctuation are dropped before the comparison, so "Bar-Code" and "BAR CODE"
  // both become "barcode".
  for (char c : lowerText(header)) {
    if ((c >= 'a' && c <= 'z') || isDigit(c)) normal += c;
  }
  return containsAny(normal, {"barcode", "sku", "phone", "mobile", "code", "ean", "upc"});
}

std::vector<std::vector<std::string>> importSheetTexts(const docs::Sheet& sheet) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(sheet.rows().size());
  std::vector<bool> codeLike;
  // The first row with a filled cell is taken as the header, even when blank rows precede it. Up
  // to and including that row codeLike is empty, so its numbers take the general form.
  bool headerSeen = false;
  for (const docs::SheetRow& row : sheet.rows()) {
    // Cells missing from filled() stay empty strings, which keeps each text at its column's
    // position.
    std::vector<std::string> texts(row.size());
    bool blank = true;
    for (const docs::Cell& cell : row.filled()) {
      const size_t column = cell.column();
      // The bounds test covers rows wider than the header; their extra columns are not treated as
      // codes.
      const CellTextOptions options{.wholeDecimalsAsDigits = column < codeLike.size() && codeLike[column], .numbersTypedIn = std::nullopt};
      texts[column] = importCellText(&cell, options);
      if (!trimView(texts[column]).empty()) blank = false;
    }
    if (!headerSeen && !blank) {
      headerSeen = true;
      codeLike.resize(texts.size());
      for (size_t i = 0; i < texts.size(); ++i) codeLike[i] = isCodeLikeHeader(texts[i]);
    }
    // Blank rows are kept, so a position in the result equals the position in sheet.rows().
    rows.push_back(std::move(texts));
  }
  return rows;
}

std::optional<docs::Date> parseImportDate(std::string_view text, bool dayFirst) {
  auto date = readDate(text, dayFirst);
  // Both ends, 1990 and 2100, are accepted. This also narrows two-digit years: "99" passes as
  // 1999, while "85" becomes 1985 and gives none.
  if (!date || date->year < 1990 || date->year > 2100) return std::nullopt;
  return date;
}

std::optional<bool> detectDayFirst(const std::vector<std::string>& texts) {
  bool dayFirst = false, monthFirst = false;
  for (const auto& text : texts) {
    auto numbers = leadingDayAndMonth(text);
    if (!numbers) continue;
    const auto [a, b] = *numbers;
    // Only a pair with exactly one number above 12 is evidence: 15/01 speaks for day first, 01/15
    // for month first, and 03/04 for neither.
    if (a > 12 && b <= 12) dayFirst = true;
    if (b > 12 && a <= 12) monthFirst = true;
  }
  // Equal flags mean either no evidence or dates that contradict each other; both leave the
  // question to the caller.
  if (dayFirst == monthFirst) return std::nullopt;
  return dayFirst;
}

std::size_t countAmbiguousDates(const std::vector<std::string>& texts) {
  std::size_t count = 0;
  for (const auto& text : texts) {
    auto numbers = leadingDayAndMonth(text);
    // A pair such as 05/05 reads the same in either order and is not counted.
    if (numbers && numbers->first <= 12 && numbers->second <= 12 && numbers->first != numbers->second) ++count;
  }
  return count;
}

std::optional<bool> parseImportYesNo(std::string_view text) {
  std::string word;
  // Inner white space shrinks to one blank and letters are lower-cased, so entries in the lists
  // below must be written that way to match: "Zero   Rated" becomes "zero rated".
  for (char c : lowerText(trimView(text))) {
    if (isSpace(c)) {
      if (!word.empty() && word.back() != ' ') word += ' ';
    } else {
      word += c;
    }
  }
  if (word.empty()) return std::nullopt;
  static constexpr std::array<std::string_view, 13> kYes = {
      "true", "yes", "y", "1", "t", "on", "active", "enabled", "taxable", "vat", "standard", "standard rated",
      "standard-rated"};
  static constexpr std::array<std::string_view, 24> kNo = {
      "false",      "no",         "n",        "0",          "f",          "off",        "inactive", "disabled",
      "not taxable", "non taxable", "non-taxable", "nontaxable", "untaxed", "exempt", "tax exempt", "tax-exempt",
      "vat exempt", "none",       "nil",      "zero",       "zero rated", "zero-rated", "no vat",   "no tax"};
  if (std::find(kYes.begin(), kYes.end(), word) != kYes.end()) return true;
  if (std::find(kNo.begin(), kNo.end(), word) != kNo.end()) return false;
  // What is not a listed word may be a rate: "5 %" is 5 and gives true, while "0.0%" and negative
  // numbers give false. Any other text gives none.
  word.erase(std::remove(word.begin(), word.end(), '%'), word.end());
  auto number = plainNumber(trimView(word));
  if (!number) return std::nullopt;
  return *number > 0;
}

std::vector<std::string> parseCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote; a single one opens or closes, wherever
      // it stands. The line "a ""b"", c",d gives the fields a "b", c and d.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.push_back(trimText(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma behind it, so it is added here: an empty line gives one empty
  // field and "a," gives two. An unclosed quote leaves the rest of the line, commas included, in
  // this field.
  fields.push_back(trimText(field));
  return fields;
}

namespace {

// U+FEFF, the byte order mark that may open a text file, is a format character that
// g_unichar_isspace does not count as space.
bool isImportBlank(gunichar c) { return c == 0xFEFF || g_unichar_isspace(c); }

}  // namespace

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimImportView(std::string_view text) {
  // Characters are walked only in well-formed text; other text loses its ASCII blanks alone.
  if (firstInvalidUtf8(text) != std::string_view::npos) return trimView(text);
  while (!text.empty()) {
    if (!isImportBlank(g_utf8_get_char(text.data()))) break;
    text.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data()));
  }
  while (!text.empty()) {
    const char* last = g_utf8_find_prev_char(text.data(), text.data() + text.size());
    // The null test covers the case where GLib finds no character start before the end.
    if (last == nullptr || !isImportBlank(g_utf8_get_char(last))) break;
    text.remove_suffix(static_cast<std::size_t>(text.data() + text.size() - last));
  }
  return text;
}

std::string trimImportText(std::string_view text) {
  if (firstInvalidUtf8(text) == std::string_view::npos) return std::string(trimImportView(text));
  // Malformed text is cleaned first, so that Unicode blanks around it are trimmed as well; the
  // result is copied out because valid is local.
  const std::string valid = validUtf8(text);
  return std::string(trimImportView(valid));
}

std::string lowerImportText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::string valid = validUtf8(text);
  // The end is compared by address, so a zero byte inside the text does not stop the walk.
  for (const char* at = valid.data(); at < valid.data() + valid.size(); at = g_utf8_next_char(at)) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      continue;
    }
    // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so the returned
    // length says how much to append.
    char encoded[6];
    const gint length = g_unichar_to_utf8(g_unichar_tolower(g_utf8_get_char(at)), encoded);
    out.append(encoded, static_cast<std::size_t>(length));
  }
  return out;
}

// The pointer leads into book and must not outlive it. The first matching sheet wins, a name
// without a match gives the first sheet, and null is returned only for a workbook without sheets.
const docs::Sheet* sheetNamedOrFirst(const docs::Workbook& book, std::string_view name) {
  if (book.sheets.empty()) return nullptr;
  for (const auto& sheet : book.sheets) {
    if (lowerImportText(trimImportView(sheet.name())) == lowerImportText(name)) return &sheet;
  }
  return &book.sheets.front();
}
