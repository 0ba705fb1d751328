// The time picker on either clock and the range picker's bounds, on the headless tester.

#include <gtest/gtest.h>

#include <chrono>

#include "testing/tester.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(TimePicker, TheTwelveHourClockPicksAmOrPmAndAnswersTheDaysHour) {
  Tester t;
  t.engine().setUse24HourClock(false);
  t.pumpView(Center{.child = Text{.text = "Home"}});
  // The result stays pending while the picker is open, and the tap on Select at the end completes
  // it.
  auto picked = showTimePicker(t.one(find::text("Home")), {.initial = {21, 30}});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("9:30 PM")));
  EXPECT_TRUE(t.exists(find::text("9")) && t.exists(find::text("PM")));
  // Changing the half of the day keeps the shown hour and minute: 21:30 becomes 9:30.
  t.tap(find::text("AM"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("9:30 AM")));
  // Stepping from 11 to 12 stays in the morning, so the third tap gives hour 0 and not noon.
  for (int i = 0; i < 3; ++i) t.tap(find::tooltip("Increase").first());  // 10, 11, 12 in the morning
  t.pump();
  EXPECT_TRUE(t.exists(find::text("12:30 AM")));
  t.tap(find::text("PM"));
  t.pump();
  EXPECT_TRUE(t.exists(find::text("12:30 PM")));
  t.tap(find::text("AM"));
  t.pump();
  // The desktop switching clocks while the picker is open.
  t.engine().setUse24HourClock(true);
  t.pump();
  // The time is kept as an hour of the day, so 12:30 AM reads 00:30 once the clock changes.
  EXPECT_TRUE(t.exists(find::text("00:30")));
  EXPECT_FALSE(t.exists(find::text("AM")));
  t.engine().setUse24HourClock(false);
  t.pump();
  t.tap(find::text("Select"));
  t.pumpAndSettle();
  ASSERT_TRUE(picked.ready());
  // The answer is on the twenty-four-hour clock whichever one was shown.
  EXPECT_EQ(picked.get(), (TimeOfDay{0, 30}));
}

TEST(RangePicker, DaysOutsideTheBoundsTakeNoTapAndTheKeyboardStopsAtThem) {
  using namespace std::chrono;
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  const DatePickerOptions bounded{.initial = 2026y / June / 12, .first = 2026y / June / 10, .last = 2026y / June / 20};
  auto tapped = showDateRangePicker(t.one(find::text("Home")), bounded);
  t.pumpAndSettle();
  // The 9th and the 21st are out of bounds and ignored, so the 15th is the first end. The 11th
  // completes the range, which comes back in date order and closes the picker without a button.
  t.tap(find::text("9"));
  t.tap(find::text("21"));
  t.tap(find::text("15"));
  t.tap(find::text("11"));
  t.pumpAndSettle();
  ASSERT_TRUE(tapped.ready());
  EXPECT_EQ(tapped.get(), (DateRange{2026y / June / 11, 2026y / June / 15}));

  auto keyed = showDateRangePicker(t.one(find::text("Home")), bounded);
  t.pumpAndSettle();
  // Five steps back from the 12th would reach the 7th; the focus stops at the 10th.
  for (int i = 0; i < 5; ++i) t.sendKey(keys::arrowLeft);
  t.sendKey(keys::pageUp);  // May is out of bounds
  t.sendKey(keys::enter);
  // From the 10th this reaches the 17th, the other end of the range.
  t.sendKey(keys::arrowDown);  // a week on
  t.sendKey(keys::enter);
  t.pumpAndSettle();
  ASSERT_TRUE(keyed.ready());
  EXPECT_EQ(keyed.get(), (DateRange{2026y / June / 10, 2026y / June / 17}));

  auto ended = showDateRangePicker(t.one(find::text("Home")), bounded);
  t.pumpAndSettle();
  // A month on from the 12th lies past the last day, so the focus lands on the 20th. The right
  // arrow cannot leave it, and choosing it twice gives a range of one day.
  t.sendKey(keys::pageDown);
  t.sendKey(keys::space);
  t.sendKey(keys::arrowRight);
  t.sendKey(keys::space);
  t.pumpAndSettle();
  ASSERT_TRUE(ended.ready());
  EXPECT_EQ(ended.get(), (DateRange{2026y / June / 20, 2026y / June / 20}));
}

TEST(RangePicker, WithAConfirmButtonItStartsFromTheGivenRangeAndWaitsForIt) {
  using namespace std::chrono;
  Tester t;
  t.pumpView(Center{.child = Text{.text = "Home"}});
  DatePickerOptions options{.first = 2026y / June / 1, .title = "Arrival and departure",
                            .initialRange = DateRange{2026y / June / 12, 2026y / June / 15}, .confirmText = "Done"};
  auto kept = showDateRangePicker(t.one(find::text("Home")), options);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("June 2026")));
  // Confirming without a tap returns the given range unchanged.
  t.tap(find::text("Done"));
  t.pumpAndSettle();
  ASSERT_TRUE(kept.ready());
  EXPECT_EQ(kept.get(), (DateRange{2026y / June / 12, 2026y / June / 15}));

  auto changed = showDateRangePicker(t.one(find::text("Home")), options);
  t.pumpAndSettle();
  // The first tap starts a new range in place of the given one, and the earlier second day becomes
  // its start.
  t.tap(find::text("18"));
  t.tap(find::text("14"));
  t.pumpAndSettle();
  EXPECT_FALSE(changed.ready()) << "it waits for the button";
  t.tap(find::text("Done"));
  t.pumpAndSettle();
  ASSERT_TRUE(changed.ready());
  EXPECT_EQ(changed.get(), (DateRange{2026y / June / 14, 2026y / June / 18}));
}

}  // namespace
