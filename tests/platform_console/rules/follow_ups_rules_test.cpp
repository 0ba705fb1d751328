// The follow-up page's rules without a screen: chat numbers made international, the quick choices of the
// next follow-up, the minutes of a call, what a composed message needs, and the texts of its date-times.

#include <gtest/gtest.h>

#include <chrono>

#include "screens/platform/follow_up_dialogs.hpp"
#include "screens/platform/platform_follow_ups_screen.hpp"
#include "support/local_zone.hpp"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The expected digits hold country code and number together, without a plus or any separators. No
// value means the input cannot be made international.
TEST(FollowUpRules, ChatNumbersBecomeInternationalDigits) {
  struct Case {
    const char* number;
    const char* dialCode;
    std::optional<std::string> digits;
  };
  // For "0123 456 789" with code 265, the leading 0 is dropped and the code put in front:
  // 265123456789. A number that already begins with + or 00 or the code itself must not get the
  // code twice. A plus followed by 0, too few or too many digits, and a local number without a
  // dial code are refused, while "+44 ..." needs no dial code at all.
  const Case cases[] = {
      {"0123 456 789", "265", "265123456789"},
      {"+265 123 456 789", "265", "265123456789"},
      {"00265 123 456 789", "265", "265123456789"},
      {"123 456 789", "265", "265123456789"},
      {"265 123 456 789", "265", "265123456789"},
      {"  (0)123-456-789 ", "265", "265123456789"},  // marks dropped, a local number
      {"+0123 456 789", "265", std::nullopt},
      {"+12345", "265", std::nullopt},
      {"0123 456 789", "", std::nullopt},
      {"+44 20 7946 0958", "", "442079460958"},
      {"0044 1234 5678 9012 3456", "265", std::nullopt},  // 18 digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(followUpWhatsAppNumber(c.number, c.dialCode), c.digits) << c.number << " / " << c.dialCode;
  }
}

TEST(FollowUpRules, QuickChoicesAreSelectedWithinAMinuteOfTheirMorning) {
  // In a POSIX zone text the sign is reversed, so "CAT-2" is two hours ahead of UTC. The
  // timestamps below are UTC, so 09:00 local appears as 07:00.
  support::LocalZone zone{"CAT-2"};
  const Timestamp now = sys_days{2025y / March / 14d} + 10h;  // Friday noon, two hours east of UTC
  EXPECT_EQ(followUpMorning(1, now), sys_days{2025y / March / 15d} + 7h);
  EXPECT_EQ(followUpMorning(7, now), sys_days{2025y / March / 21d} + 7h);
  // Late in the local evening (23:30) and just after local midnight: the next calendar day of each.
  EXPECT_EQ(followUpMorning(1, sys_days{2025y / March / 14d} + 21h + 30min), sys_days{2025y / March / 15d} + 7h);
  // 22:30 UTC on the 14th is already 00:30 on the 15th here, so one day ahead is the 16th.
  // Counting days in UTC would give the 15th.
  EXPECT_EQ(followUpMorning(1, sys_days{2025y / March / 14d} + 22h + 30min), sys_days{2025y / March / 16d} + 7h);

  const Timestamp inThree = followUpMorning(3, now);
  struct Case {
    std::optional<Timestamp> time;
    bool tomorrow, inThreeDays, nextWeek;
  };
  // The tolerance excludes its end: 59 seconds to either side still selects the choice, 60 seconds
  // does not. No time selects nothing.
  const Case cases[] = {
      {std::nullopt, false, false, false},
      {inThree, false, true, false},
      {inThree + 59s, false, true, false},
      {inThree - 59s, false, true, false},
      {inThree + 60s, false, false, false},
      {inThree + 2h, false, false, false},  // picked by hand at 11:00
      {followUpMorning(1, now), true, false, false},
  };
  // Each time is tried against all three choices, so a time that selected a second choice as well
  // would fail.
  for (const Case& c : cases) {
    EXPECT_EQ(followUpQuickChoiceSelected(c.time, 1, now), c.tomorrow);
    EXPECT_EQ(followUpQuickChoiceSelected(c.time, 3, now), c.inThreeDays);
    EXPECT_EQ(followUpQuickChoiceSelected(c.time, 7, now), c.nextWeek);
  }
  // Three days after Friday the 14th is Monday the 17th, and 07:00 UTC is written as 09:00 local.
  EXPECT_EQ(followUpPickerText(inThree), "Mon 17 Mar, 09:00");
  EXPECT_EQ(followUpWhen(nlohmann::json("2025-03-05T07:00:00Z")), "5 Mar 2025, 09:00");
  // Text that is not a date-time gives a dash, as does the JSON null below, rather than an
  // exception.
  EXPECT_EQ(followUpWhen(nlohmann::json("soon")), "-");
  EXPECT_EQ(followUpWhen(nlohmann::json()), "-");
}

TEST(FollowUpRules, CallMinutesAreWholeNumbersOnly) {
  // Spaces around the number are ignored, and zero counts as a value, unlike empty text. The last
  // entry would fit in 64 bits, so its refusal shows a limit below that of the type.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"15", 15}, {" 15 ", 15}, {"0", 0}, {"", std::nullopt}, {"   ", std::nullopt},
      {"abc", std::nullopt}, {"2.5", std::nullopt}, {"-3", std::nullopt}, {"99999999999999", std::nullopt}};
  for (const auto& [text, minutes] : cases) EXPECT_EQ(followUpMinutes(text), minutes) << '"' << text << '"';
}

TEST(FollowUpRules, AComposedMessageNeedsItsText_AnEmailAlsoASubjectAndAnAddress) {
  // One text serves each email fault, whichever of the three parts is wrong.
  const std::string emailProblem = "Enter a valid email address, subject, and message.";
  struct Case {
    const char* channel;
    FollowUpComposed composed;
    std::optional<std::string> problem;
  };
  // An email address needs a dot in its domain and no space, so "owner@acme" and "owner
  // @acme.test" both fail. For "whatsapp" only the body counts: an empty address passes, and an
  // empty body fails even with a number given.
  const Case cases[] = {
      {"email", {.to = "owner@acme.test", .subject = "Hello", .body = "Hi"}, std::nullopt},
      {"email", {.to = "owner@acme", .subject = "Hello", .body = "Hi"}, emailProblem},
      {"email", {.to = "owner @acme.test", .subject = "Hello", .body = "Hi"}, emailProblem},
      {"email", {.to = "owner@acme.test", .subject = "", .body = "Hi"}, emailProblem},
      {"email", {.to = "owner@acme.test", .subject = "Hello", .body = ""}, emailProblem},
      {"whatsapp", {.to = "", .subject = "", .body = "Hi"}, std::nullopt},
      {"whatsapp", {.to = "+265123456789", .subject = "", .body = ""}, std::string("Write a message first.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(followUpComposeProblem(c.channel, c.composed), c.problem) << c.channel << " to " << c.composed.to;
  }
}

}  // namespace
