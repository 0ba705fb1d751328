// The expenses screens' pieces: the key labels and the lenient number reader, the status colours, the
// pill's label and the error panel on the headless tester.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/expenses/expense_widgets.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

TEST(ExpenseWidgets, HumanLabels) {
  // Outer spaces are trimmed and blank input becomes "Other" before separators are turned into
  // spaces. That is why "__x" keeps a leading space and "_" gives " " instead of "Other". A run of
  // separators makes one space, and only the first letter of a word changes.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"bank_transfer", "Bank Transfer"}, {"mobile-money", "Mobile Money"}, {"cash", "Cash"},
      {"  ", "Other"},                   {"", "Other"},                     {"__x", " X"},
      {"x--", "X "},                     {"on__hold", "On Hold"},           {" a  b ", "A B"},
      {"already Upper", "Already Upper"}, {"_", " "},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(_humanLabel(key), label) << "'" << key << "'";
}

TEST(ExpenseWidgets, LenientNumbers) {
  // Text is trimmed and parsed; whatever is neither a number nor numeric text counts as 0, the
  // boolean true included.
  const std::vector<std::pair<json, double>> cases{
      {"12.50", 12.5}, {" 7 ", 7}, {"abc", 0}, {nullptr, 0}, {3, 3.0}, {2.25, 2.25}, {true, 0}};
  for (const auto& [value, number] : cases) EXPECT_DOUBLE_EQ(_asDouble(value), number) << value.dump();
}

TEST(ExpenseWidgets, StatusColoursOfPillAndDot) {
  struct Case {
    const char* status;
    std::uint32_t pill;
    std::uint32_t dot;
  };
  // Pill and dot have separate colour rules: approved and draft differ between the two. An unknown
  // status gets the fallback pair, and so does "Paid", because the match is case-sensitive.
  const std::vector<Case> cases{
      {"paid", 0x10B981, 0x10B981},  {"approved", 0x10B981, 0x2564EB}, {"submitted", 0xF59E0B, 0xF59E0B},
      {"draft", 0xF59E0B, 0x94A3B8}, {"rejected", 0xEF4444, 0xEF4444}, {"cancelled", 0xEF4444, 0xEF4444},
      {"on_hold", 0x2564EB, 0x94A3B8}, {"Paid", 0x2564EB, 0x94A3B8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_statusPillColor(c.status), ui::Color::rgb(c.pill)) << c.status;
    EXPECT_EQ(_statusDotColor(c.status), ui::Color::rgb(c.dot)) << c.status;
  }
}

TEST(ExpenseWidgets, PillLabelsAndTheErrorPanelsRetry) {
  ui::testing::Tester tester{{360, 640}};
  int retries = 0;
  // Parentheses matter: braces would build a string of two characters. With no spaces the text
  // offers no place to wrap, the hardest case for keeping Retry inside the 360 width.
  const std::string longMessage(400, 'x');
  // A given statusDisplay wins over the label made from the status, and either is shown in
  // capitals.
  tester.pumpView(ui::Column{.children = {
                                 _ExpenseStatusPill{.status = "approved"},
                                 _ExpenseStatusPill{.status = "on_hold"},
                                 _ExpenseStatusPill{.status = "paid", .statusDisplay = "Paid out"},
                                 _ErrorPanel{.message = longMessage, .onRetry = [&retries] { ++retries; }},
                             }});
  EXPECT_TRUE(tester.exists(find::text("APPROVED")));
  EXPECT_TRUE(tester.exists(find::text("ON HOLD")));
  EXPECT_TRUE(tester.exists(find::text("PAID OUT")));
  const ui::Rect retry = tester.rectOf(find::text("Retry"));
  EXPECT_LE(retry.right(), 360);
  const ui::Rect message = tester.rectOf(find::text(longMessage));
  EXPECT_LT(message.height, 3 * 20);  // two lines at most
  tester.tap(find::text("Retry"));
  EXPECT_EQ(retries, 1);
}

}  // namespace
