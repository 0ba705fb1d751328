/*
 * Checks that dates and the word for a cheque follow the settings given to BusinessLocale. Those
 * settings are static and shared by the whole process, so each test configures them, reads through
 * the formatting helpers, and the fixture restores the defaults.
 */
#include "core/utils/business_locale.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/local_time.hpp"

namespace {

using namespace std::chrono;

const Date kDay{year{2026}, December, day{9}};

class BusinessLocaleTest : public ::testing::Test {
 protected:
  // Without this reset, a region set by one test would leak into the next, such as the cheque
  // test, which begins by relying on the defaults.
  void TearDown() override { BusinessLocale::configure(); }
};

TEST_F(BusinessLocaleTest, EveryReadableDateTakesTheBusinesssOneForm) {
  // A null leaves that setting untouched. A pattern decides only whether day or month comes first:
  // "%d.%m.%y" under en-US still gives "9 Dec 2026", with the month in letters and the full year.
  const struct {
    const char* locale;
    const char* dateFormat;
    const char* readable;
  } cases[] = {
      {nullptr, nullptr, "9 Dec 2026"},
      {"en-MW", "%d/%m/%Y", "9 Dec 2026"},
      {"en_US", "", "Dec 9, 2026"},
      {"en-US", "%m/%d/%Y", "Dec 9, 2026"},
      // The business's own pattern decides over its region.
      {"en-US", "%d.%m.%y", "9 Dec 2026"},
      {"en-GB", "%Y-%m-%d", "9 Dec 2026"},
      {"fr", "  ", "9 Dec 2026"},
  };
  for (const auto& c : cases) {
    BusinessLocale::Settings settings;
    if (c.locale) settings.locale = c.locale;
    if (c.dateFormat) settings.dateFormat = c.dateFormat;
    BusinessLocale::configure(settings);
    EXPECT_EQ(BusinessLocale::date(kDay), c.readable) << (c.locale ? c.locale : "(none)");
    // Noon lies well inside the local day, so the time-stamped form must name the same date.
    EXPECT_EQ(formatLocalMediumDate(localMidnight(kDay) + hours{12}), c.readable);
  }
}

TEST_F(BusinessLocaleTest, ACheckIsACheque) {
  EXPECT_EQ(PaymentMethodUtils::label("check"), "Cheque");
  EXPECT_EQ(PaymentMethodUtils::label("cheque"), "Cheque");
  BusinessLocale::configure({.locale = "en-US"});
  EXPECT_EQ(PaymentMethodUtils::label("cheque"), "Check");
  EXPECT_EQ(BusinessLocale::chequeWord(), "Check");
}

}  // namespace
