/*
 * Pins down the text layer beneath navigation: splitting a location into scheme, host, path and
 * query, coding query text in both directions, and matching or filling path patterns. Two of the
 * tests are tables whose rows all pass through the same checks, with the input printed on failure,
 * so a new case there needs only a new row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "router/location.hpp"
#include "router/path_pattern.hpp"

namespace {

TEST(Location, ParsesPathsAndLinks) {
  struct Case {
    std::string text, scheme, host, path, query;
  };
  // After a scheme, the first word is the host, so "reset-password" is no path and the path stays
  // empty. The colon in "/a:b/c" starts no scheme, a scheme is lower-cased, and a question mark
  // after # belongs to the fragment. The query is kept encoded.
  const std::vector<Case> cases = {
      {"/pos/terminal", "", "", "/pos/terminal", ""},
      {"/auth/login?redirect=%2Fpos%2Fterminal", "", "", "/auth/login", "redirect=%2Fpos%2Fterminal"},
      {"tavrin://reset-password?uid=7&token=a%2Bb", "tavrin", "reset-password", "", "uid=7&token=a%2Bb"},
      {"Tavrin://login/extra/path", "tavrin", "login", "/extra/path", ""},
      {"", "", "", "", ""},
      {"/a:b/c", "", "", "/a:b/c", ""},
      {"/x#frag?not-query", "", "", "/x", ""},
  };
  for (const auto& c : cases) {
    auto uri = router::parseUri(c.text);
    EXPECT_EQ(uri.scheme, c.scheme) << c.text;
    EXPECT_EQ(uri.host, c.host) << c.text;
    EXPECT_EQ(uri.path, c.path) << c.text;
    EXPECT_EQ(uri.query, c.query) << c.text;
  }
}

TEST(Location, DecodesQueryParameters) {
  // Order and repeated keys survive, so k appears twice. A bare "code" gives an empty value, a
  // plus sign becomes a space, and the broken escapes in "%zz%4" pass through unchanged.
  auto query = router::parseUri("/x?email=a%40b.com&code&name=Ana+Lu&bad=%zz%4&empty=&k=1&k=2").queryParameters();
  router::QueryParameters expected = {{"email", "a@b.com"}, {"code", ""},   {"name", "Ana Lu"}, {"bad", "%zz%4"},
                                      {"empty", ""},        {"k", "1"},     {"k", "2"}};
  EXPECT_EQ(query, expected);
}

TEST(Location, EncodesComponentsAndBuildsQueries) {
  EXPECT_EQ(router::encodeComponent("/pos/terminal"), "%2Fpos%2Fterminal");
  EXPECT_EQ(router::encodeComponent("a b&c=d+é"), "a%20b%26c%3Dd%2B%C3%A9");
  EXPECT_EQ(router::encodeComponent("safe-_.!~*'()"), "safe-_.!~*'()");
  EXPECT_EQ(router::withQuery("/auth/login", {}), "/auth/login");
  EXPECT_EQ(router::withQuery("/r", {{"uid", "7"}, {"token", "a/b"}}), "/r?uid=7&token=a%2Fb");
  EXPECT_EQ(router::percentDecode(router::encodeComponent("ünï cödé/?&")), "ünï cödé/?&");
}

TEST(PathPattern, MatchesWholeSegmentsAndParameters) {
  struct Case {
    std::string pattern, path;
    bool matches;
    router::PathParameters params;
  };
  // One trailing slash is ignored, but an empty segment cannot fill a parameter and letter case
  // counts. Values arrive decoded, and a failed match must leave the parameters empty even if :id
  // had already fitted.
  const std::vector<Case> cases = {
      {"/products/:id/edit", "/products/12/edit", true, {{"id", "12"}}},
      {"/products/:id/edit", "/products/12/edit/", true, {{"id", "12"}}},
      {"/products/:id/edit", "/products/12/edit/extra", false, {}},
      {"/products/:id/edit", "/products//edit", false, {}},
      {"/products/:id", "/Products/12", false, {}},
      {"/customers/:id", "/customers/a%20b", true, {{"id", "a b"}}},
      {"/pos/session/history/:sessionId/orders", "/pos/session/history/9/orders", true, {{"sessionId", "9"}}},
      {"/", "/", true, {}},
      {"/", "", true, {}},
      {"/a/:x/:y", "/a/1/2", true, {{"x", "1"}, {"y", "2"}}},
  };
  for (const auto& c : cases) {
    router::PathPattern pattern(c.pattern);
    router::PathParameters params;
    EXPECT_EQ(pattern.matches(router::pathSegments(c.path), params), c.matches) << c.pattern << " vs " << c.path;
    EXPECT_EQ(params, c.params) << c.pattern << " vs " << c.path;
  }
  EXPECT_THROW(router::PathPattern("/a/:"), std::invalid_argument);
  EXPECT_THROW(router::PathPattern("/a/:b-c"), std::invalid_argument);
}

TEST(PathPattern, FillsParameters) {
  router::PathPattern pattern("/products/variants/:id/edit");
  EXPECT_EQ(pattern.fill({{"id", "5"}}), "/products/variants/5/edit");
  EXPECT_EQ(pattern.fill({{"id", "a/b"}}), "/products/variants/a%2Fb/edit");
  // A missing value yields no path at all rather than one with a hole in it.
  EXPECT_EQ(pattern.fill({}), std::nullopt);
  EXPECT_EQ(router::joinPatterns("/notifications/all", ":id"), "/notifications/all/:id");
  // A child pattern that starts with a slash replaces its parent's pattern instead of extending
  // it.
  EXPECT_EQ(router::joinPatterns("/a", "/b"), "/b");
}

}  // namespace
