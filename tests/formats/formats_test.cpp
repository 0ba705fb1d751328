// The shared ways numbers, dates and times are written, and the local moments sent to the server in UTC.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/number_format.hpp"
#include "data/services/local_time.hpp"
#include "support/local_zone.hpp"
#include "support/typed_amounts.hpp"
#include "ui/time_of_day.hpp"

namespace {

using namespace std::chrono;

using support::LocalZone;

// Two hours east of UTC all year, and the eastern United States with their summer time (second Sunday of
// March to first Sunday of November), in POSIX form so that no zone database is needed.
constexpr const char* kBlantyre = "CAT-2";
// POSIX counts offsets west of UTC as positive: CAT-2 is two hours ahead, while EST5EDT is five
// behind and four in summer. The rules give no hour, so the clocks change at 02:00 local time.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// An unreadable time throws here, so a mistyped case fails instead of being compared as an empty
// value.
Timestamp at(const char* iso) { return parseIsoTimestamp(iso).value(); }

TEST(Formats, TimesOfDayOnBothClocks) {
  struct Case {
    ui::TimeOfDay time;
    const char* twentyFour;
    const char* twelve;
  };
  // Hour 0 and hour 12 both read 12 on the twelve-hour clock and differ only in AM and PM. The
  // hour is padded to two digits only on the twenty-four-hour clock.
  for (const Case& c : {Case{{0, 0}, "00:00", "12:00 AM"}, Case{{0, 30}, "00:30", "12:30 AM"},
                        Case{{9, 5}, "09:05", "9:05 AM"}, Case{{12, 0}, "12:00", "12:00 PM"},
                        Case{{12, 5}, "12:05", "12:05 PM"}, Case{{13, 45}, "13:45", "1:45 PM"},
                        Case{{23, 59}, "23:59", "11:59 PM"}}) {
    EXPECT_EQ(ui::formatTimeOfDay(c.time, true), c.twentyFour);
    EXPECT_EQ(ui::formatTimeOfDay(c.time, false), c.twelve);
  }
}

TEST(Formats, AServersTimeIsReadOnlyWhenItIsOne) {
  struct Case {
    const char* text;
    std::optional<ui::TimeOfDay> time;
  };
  // Outer spaces, a one-digit hour and seconds are accepted, and the seconds are dropped. Minutes
  // need two digits, so "7:5" is refused, as are a fourth part and values past 23:59.
  for (const Case& c : {Case{"07:30:00", ui::TimeOfDay{7, 30}}, Case{" 7:05 ", ui::TimeOfDay{7, 5}}, Case{"23:59", ui::TimeOfDay{23, 59}},
                        Case{"24:00", std::nullopt}, Case{"12:60", std::nullopt}, Case{"7:5", std::nullopt}, Case{"07", std::nullopt},
                        Case{"07:30:00:00", std::nullopt}, Case{"", std::nullopt}, Case{"7h30", std::nullopt}, Case{":30", std::nullopt}}) {
    EXPECT_EQ(ui::parseTimeOfDay(c.text), c.time) << c.text;
  }
  EXPECT_EQ(ui::serverTimeText("13:45:10", false), "1:45 PM");
  // Text that cannot be read as a time is shown as it came.
  EXPECT_EQ(ui::serverTimeText("soon", true), "soon");
}

TEST(Formats, GroupedNumbersKeepAtMostThreeDecimalsWithoutTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding comes before grouping and sign: 999.9996 becomes 1000 and gains its separator, and
  // -0.0004 rounds to 0 and loses its minus.
  for (const Case& c : {Case{0, "0"}, Case{1234.5, "1,234.5"}, Case{1234.5678, "1,234.568"}, Case{-0.0004, "0"},
                        Case{1e9, "1,000,000,000"}, Case{0.1 + 0.2, "0.3"}, Case{-1234567.891, "-1,234,567.891"},
                        Case{999.9996, "1,000"}, Case{12, "12"}, Case{-0.0, "0"}, Case{0.0005, "0.001"},
                        Case{std::nan(""), "NaN"}, Case{-std::numeric_limits<double>::infinity(), "-Infinity"}}) {
    EXPECT_EQ(formatGroupedNumber(c.value), c.text) << c.value;
  }
  // 0.125 is exact in binary, so this is a true tie; rounding to even would give 0.12.
  EXPECT_EQ(formatGroupedNumber(0.125, 2), "0.13") << "a tie goes away from zero";
  EXPECT_EQ(formatGroupedNumber(-2.5, 0), "-3");
  // The minus is not counted as a digit, so the first group is the single 1.
  EXPECT_EQ(groupThousands("-1234567", "."), "-1.234.567");
}

// A figure a user reads, under the business's separators, its fraction's trailing zeros dropped.
TEST(Formats, ShownNumbersUnderTheBusinessesSeparators) {
  struct Case {
    double value;
    int decimals;
    const char* dot;
    const char* comma;
  };
  // Under the comma convention the thousands are parted by a no-break space, so a figure cannot
  // wrap in the middle.
  for (const Case& c : {Case{1234.5, 3, "1,234.5", "1\u00a0234,5"}, Case{12.5, 2, "12.5", "12,5"}, Case{12, 3, "12", "12"},
                        Case{2.0004, 3, "2", "2"}, Case{-0.0001, 3, "0", "0"}, Case{1000, 0, "1,000", "1\u00a0000"},
                        Case{0.125, 2, "0.13", "0,13"}}) {
    for (const auto convention : typed_amounts::kConventions) {
      // Declared inside the loop, so each convention holds for one check only.
      const typed_amounts::ScopedConvention scoped(convention);
      EXPECT_EQ(formatShownNumber(c.value, c.decimals), convention == typed_amounts::Convention::dotDecimal ? c.dot : c.comma)
          << c.value << " under " << typed_amounts::nameOf(convention);
    }
  }
}

TEST(Formats, DatesWithMonthAbbreviations) {
  struct Case {
    Date date;
    const char* dayMonthYear;
    const char* monthDayYear;
  };
  for (const Case& c : {Case{2026y / December / 29, "29 Dec 2026", "Dec 29, 2026"},
                        Case{2026y / March / 5, "5 Mar 2026", "Mar 5, 2026"},
                        Case{2000y / January / 1, "1 Jan 2000", "Jan 1, 2000"}}) {
    EXPECT_EQ(formatDayMonthYear(c.date), c.dayMonthYear);
    EXPECT_EQ(formatMonthDayYear(c.date), c.monthDayYear);
  }
  const LocalZone zone(kBlantyre);
  // 23:30 UTC on the 29th is 01:30 on the 30th two hours to the east.
  EXPECT_EQ(formatLocalMediumDate(at("2026-12-29T23:30:00Z")), "30 Dec 2026") << "the local day";
}

TEST(Formats, AChosenDateTakesTheLocalHourAndMinuteOfNowInUtc) {
  struct Case {
    const char* zone;
    Date chosen;
    const char* now;
    const char* sent;
  };
  // Seconds are dropped, and the offset is that of the chosen day, not of now. 16:45 UTC in July
  // is 12:45 in New York; on 15 January 12:45 is 17:45 UTC. On 1 November 12:45 falls after the
  // change, so winter time applies there too.
  for (const Case& c : {
           Case{kBlantyre, 2026y / December / 29, "2026-12-29T14:45:03.123Z", "2026-12-29T14:45:00.000Z"},
           Case{kBlantyre, 2027y / January / 5, "2026-12-29T14:45:03.123Z", "2027-01-05T14:45:00.000Z"},
           // Half past midnight locally while UTC is still on the day before.
           Case{kBlantyre, 2026y / December / 29, "2026-12-29T22:30:00Z", "2026-12-28T22:30:00.000Z"},
           // Now in summer time (12:45 local), the chosen days on either side of the changes.
           Case{kNewYork, 2026y / January / 15, "2026-07-01T16:45:03.123Z", "2026-01-15T17:45:00.000Z"},
           Case{kNewYork, 2026y / July / 15, "2026-07-01T16:45:03.123Z", "2026-07-15T16:45:00.000Z"},
           Case{kNewYork, 2026y / November / 1, "2026-07-01T16:45:03.123Z", "2026-11-01T17:45:00.000Z"},
       }) {
    // The zone must be in place before the call, which reads the local time from it.
    const LocalZone zone(c.zone);
    EXPECT_EQ(dateAtCurrentTimeUtcIso(c.chosen, at(c.now)), c.sent) << c.zone << " " << c.now;
  }
  const LocalZone zone(kNewYork);
  // At 02:00 the clocks jump to 03:00, so 02:30 does not exist. It is read with the winter offset
  // of five hours, giving 07:30 UTC, which the clocks show as 03:30.
  EXPECT_EQ(formatIsoTimestamp(localDateTime(2026y / March / 8, {2, 30})), "2026-03-08T07:30:00.000Z")
      << "a time the clocks skip";
}

TEST(Formats, ALocalDayEndsAtTheNextLocalMidnightInUtc) {
  struct Case {
    const char* zone;
    Date day;
    const char* end;
  };
  // Adding 24 hours to a day's start would be wrong around the changes. In New York 8 March runs
  // from 05:00 UTC to 04:00 UTC the next day, 23 hours, and 1 November from 04:00 to 05:00, 25
  // hours.
  for (const Case& c : {Case{kBlantyre, 2025y / March / 14, "2025-03-14T22:00:00.000Z"},
                        Case{kBlantyre, 2026y / December / 31, "2026-12-31T22:00:00.000Z"},
                        Case{kNewYork, 2026y / March / 7, "2026-03-08T05:00:00.000Z"},
                        Case{kNewYork, 2026y / March / 8, "2026-03-09T04:00:00.000Z"},
                        Case{kNewYork, 2026y / October / 31, "2026-11-01T04:00:00.000Z"},
                        Case{kNewYork, 2026y / November / 1, "2026-11-02T05:00:00.000Z"},
                        Case{kNewYork, 2026y / December / 31, "2027-01-01T05:00:00.000Z"}}) {
    const LocalZone zone(c.zone);
    EXPECT_EQ(localDayEndUtcIso(c.day), c.end) << c.zone << " " << formatIsoDate(c.day);
  }
}

}  // namespace
