/*
 * Checks how MediaUrl turns stored image values into addresses to display, paths on this device
 * and storage paths. The base address and the set of remembered local files are shared by the
 * whole process, so the fixture sets the first and empties the second around each test. That set
 * decides whether an absolute path means a picked file or a path on the server.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "data/services/media_url.hpp"

namespace {

using nlohmann::json;
constexpr const char* kBase = "https://shop.example.com";

class MediaUrlTest : public ::testing::Test {
 protected:
  MediaUrlTest() {
    // Given with a slash at the end, while the expected addresses have a single slash after the
    // host, so the extra one must be dropped.
    ApiEndpoints::setBaseUrl(std::string(kBase) + "/");
    MediaUrl::resetLocalFiles();
  }
  ~MediaUrlTest() override { MediaUrl::resetLocalFiles(); }
};

TEST_F(MediaUrlTest, DisplayAddresses) {
  struct Case {
    json value;
    std::optional<std::string> display;
  };
  const std::string base = kBase;
  // A plain name goes below /media/, while a path that starts with a slash is joined to the base
  // as it stands. A full address behind a media prefix loses the prefix. Numbers become text;
  // blank, null and object values give no address.
  const std::vector<Case> cases = {
      {"products/a.jpg", base + "/media/products/a.jpg"},
      {" media/products/a.jpg ", base + "/media/products/a.jpg"},
      {"/media/products/a.jpg", base + "/media/products/a.jpg"},
      {"/media/https://cdn.example.net/p/a.jpg", "https://cdn.example.net/p/a.jpg"},
      {"media/http://cdn.example.net/a.jpg", "http://cdn.example.net/a.jpg"},
      {"https://cdn.example.net/a.jpg", "https://cdn.example.net/a.jpg"},
      {42, base + "/media/42"},
      {"   ", std::nullopt},
      {nullptr, std::nullopt},
      {json::object(), std::nullopt},
      // A path from the server never names a file on this device.
      {"/home/user/a.jpg", base + "/home/user/a.jpg"},
      {"C:\\Users\\a.jpg", base + "/media/C:\\Users\\a.jpg"},
      {" file:///tmp/a.png ", "file:///tmp/a.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaUrl::toDisplayUrl(c.value), c.display) << c.value.dump();
  // Entries without an address are left out, so four values give two addresses and positions no
  // longer match the input.
  EXPECT_EQ(MediaUrl::toDisplayUrls(json::array({"a.png", nullptr, " ", "/media/b.png"})),
            (std::vector<std::string>{base + "/media/a.png", base + "/media/b.png"}));
  // A value that is not an array gives an empty list, not a list of one.
  EXPECT_TRUE(MediaUrl::toDisplayUrls("a.png").empty());
}

TEST_F(MediaUrlTest, FilesTheProgramPickedStayLocal) {
  // The same path is asked before and after it is remembered, which shows that its form alone does
  // not make it local.
  EXPECT_FALSE(MediaUrl::isLocalFilePath("/tmp/picked a.png"));
  MediaUrl::rememberLocalFile("/tmp/picked a.png");
  EXPECT_TRUE(MediaUrl::isLocalFilePath(" /tmp/picked a.png "));
  // The file address is decoded before the lookup, so %20 finds the path remembered with a blank.
  EXPECT_TRUE(MediaUrl::isLocalFilePath("file:///tmp/picked%20a.png"));
  EXPECT_EQ(MediaUrl::toDisplayUrl("/tmp/picked a.png"), "/tmp/picked a.png");
  EXPECT_FALSE(MediaUrl::isLocalFilePath("media/x.png"));
  // Forgetting accepts the other spelling too: the entry was added as a plain path and is removed
  // by its file address.
  MediaUrl::forgetLocalFile("file:///tmp/picked%20a.png");
  EXPECT_FALSE(MediaUrl::isLocalFilePath("/tmp/picked a.png"));
  // A file address counts as local without having been remembered.
  EXPECT_TRUE(MediaUrl::isLocalFilePath("file:///tmp/other.png"));

  EXPECT_EQ(MediaUrl::toLocalFilePath("file:///tmp/a.png"), "/tmp/a.png");
  EXPECT_EQ(MediaUrl::toLocalFilePath(" /tmp/a.png "), "/tmp/a.png");
  // What follows the two slashes is kept whole; "relative" is not split off as a host name.
  EXPECT_EQ(MediaUrl::toLocalFilePath("file://relative/a.png"), "relative/a.png");
  EXPECT_EQ(MediaUrl::toLocalFilePath(" "), std::nullopt);
  EXPECT_EQ(MediaUrl::toLocalFilePath(std::nullopt), std::nullopt);
}

TEST_F(MediaUrlTest, StoragePaths) {
  struct Case {
    json value;
    std::optional<std::string> path;
  };
  // The query is dropped, escapes are decoded and the media prefix is cut. An address inside a
  // media path is taken out first and then cut in the same way, which leaves x.png. An escape that
  // is not valid, as in %zz, leaves the text unchanged.
  const std::vector<Case> cases = {
      {"https://shop.example.com/media/products/a%20b.jpg?v=2", "products/a b.jpg"},
      {"/media/products/a.jpg", "products/a.jpg"},
      {"media/products/a.jpg", "products/a.jpg"},
      {"products/a.jpg", "products/a.jpg"},
      {"/other/a.jpg", "other/a.jpg"},
      {"/media/https://cdn.example.net/media/x.png", "x.png"},
      {"bad%zzescape.png", "bad%zzescape.png"},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaUrl::toStoragePath(c.value), c.path) << c.value.dump();
  // "/media/" has nothing left after its prefix and is dropped like null and the empty text, while
  // the number 7 becomes "7". Five values give two paths.
  EXPECT_EQ(MediaUrl::toStoragePaths(json::array({nullptr, "", "/media/x.png", 7, "/media/"})),
            (std::vector<std::string>{"x.png", "7"}));
  EXPECT_TRUE(MediaUrl::toStoragePaths(json::object()).empty());
}

}  // namespace
