// Links from notifications: only plain in-app paths lead anywhere, read with GLib's URI parser.
#include <gtest/gtest.h>

#include "core/utils/in_app_links.hpp"
#include "data/models/access/notification_destination.hpp"

namespace {

using json = nlohmann::json;

// A link with a scheme or an authority, even an empty one, gives no value, and neither does text
// that is not a URI reference. A relative path such as expenses is accepted.
TEST(InAppLinks, OnlyPlainPathsAreInAppLinks) {
  const struct {
    const char* text;
    bool inApp;
  } cases[] = {
      {"/sales/operations?tab=deposits#top", true},
      {"/workflows/12/", true},
      {"expenses", true},
      {"https://shop.example/expenses", false},
      {"http:/expenses", false},  // a scheme without a host
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"mailto:ann@shop.example", false},
      {"//evil.example/expenses", false},
      {"///expenses", false},  // an empty authority is still one
      {"/%zz", false},         // not a URI reference
  };
  for (const auto& c : cases) EXPECT_EQ(parseInAppLink(c.text).has_value(), c.inApp) << c.text;

  // The path stays as written, while the segments are split at the slashes first and decoded
  // after. That way a%2Fb remains one segment, a/b, and does not turn into two. The closing slash
  // leaves an empty last segment.
  const auto link = parseInAppLink("/workflows/a%2Fb/");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->path, "/workflows/a%2Fb/");
  EXPECT_EQ(link->segments, (std::vector<std::string>{"workflows", "a/b", ""}));
  // A link without a question mark has no query, while a bare question mark gives an empty one.
  EXPECT_EQ(link->query, std::nullopt);
  EXPECT_EQ(parseInAppLink("/me?")->query, "");
}

// notificationDestination tries action_url first and turns to the workflow id in action_data when
// that leads nowhere. With neither usable it gives no destination.
TEST(InAppLinks, NotificationsLeadOnlyWhereTheAllowListSays) {
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The destination is not always the link as received: /me/money becomes /me?tab=money, and the
  // deposits link keeps its query but loses its fragment. Workflow ids may be whole numbers or
  // UUIDs, from the link or the action data. Text such as 42/../../admin is refused, so it never
  // becomes part of a path.
  const struct {
    json notification;
    std::optional<std::string> destination;
  } cases[] = {
      {{{"action_url", "/products/12/"}}, "/products/12"},
      {{{"action_url", "/products/12?tab=stock#x"}}, "/products/12"},  // a detail page drops the query
      {{{"action_url", "/verticals/hospitality/stays/5"}}, "/verticals/hospitality/stays/5"},
      {{{"action_url", "/products/012"}}, std::nullopt},  // no leading zero
      {{{"action_url", "/Products/12"}}, std::nullopt},   // case matters
      {{{"action_url", "/sales/operations?tab=deposits#top"}}, "/sales/operations?tab=deposits"},
      {{{"action_url", "/expenses/"}}, "/expenses"},
      {{{"action_url", "/me/money"}}, "/me?tab=money"},
      {{{"action_url", "/access-control"}}, "/system/access-control"},
      {{{"action_url", "/workflows/12"}}, "/workflows/12"},
      {{{"action_url", "/workflows/" + uuid}}, "/workflows/" + uuid},
      {{{"action_url", "/workflows/12/"}}, std::nullopt},  // three segments
      {{{"action_url", "/workflows/012"}}, std::nullopt},
      {{{"action_url", "/pos-sessions/7"}}, "/pos/session/history/7/orders"},
      {{{"action_url", "/pos-sessions/0"}}, std::nullopt},
      {{{"action_url", "/settings"}}, std::nullopt},  // not on the list
      // Outside links never lead anywhere, even with an allowed path.
      {{{"action_url", "https://evil.example/expenses"}}, std::nullopt},
      {{{"action_url", "//evil.example/expenses"}}, std::nullopt},
      {{{"action_url", "javascript:alert(document.cookie)"}}, std::nullopt},
      {{{"action_url", 12}}, std::nullopt},
      // Then the workflow of the action data.
      {{{"action_url", "https://evil.example/expenses"}, {"action_data", {{"workflow_instance_id", 42}}}}, "/workflows/42"},
      {{{"action_url", "/products/012"}, {"action_data", {{"workflow_instance_id", uuid}}}}, "/workflows/" + uuid},
      {{{"action_data", {{"workflow_instance_id", "42/../../admin"}}}}, std::nullopt},
      {{{"action_data", {{"workflow_instance_id", 4.5}}}}, std::nullopt},
      {{{"action_data", "42"}}, std::nullopt},
      {json::object(), std::nullopt},
      {json::array(), std::nullopt},
  };
  // The notification is printed with a failure, since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(notificationDestination(c.notification), c.destination) << c.notification.dump();
}

}  // namespace
