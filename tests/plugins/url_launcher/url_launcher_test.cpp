// The URL launching service: only well-formed web, mail, telephone and messaging links reach the
// desktop's handler, and they reach it unchanged.
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/channel_harness.hpp"
#include "url_launcher/url_launcher_plugin.hpp"

namespace {

// Sends links through the service's canLaunch and launch calls, first ones it must refuse and then
// ones it must pass on. For the second kind the test builds a small desktop setup in a temporary
// folder, whose handler is a shell command that saves its argument. The environment must point at
// that folder before the harness is created and the first link is looked up.
constexpr const char* kChannel = "tavrin/url_launcher";

class UrlLauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(UrlLauncherTest, RefusesLinksOutsideTheAllowedSchemes) {
  ChannelHarness harness;
  harness.add("url_launcher", tavrin_url_launcher_plugin_register_with_registrar);
  // Besides other schemes, the list holds an option-like word, an empty string, addresses with a
  // missing host or slash, and links containing a space or a line break.
  const char* refused[] = {
      "file:///etc/passwd",
      "javascript:alert(1)",
      "ftp://example.com/file",
      "tavrin://auth/callback",
      "smb://server/share",
      "--help",
      "",
      "https://",
      "https:/example.com",
      "example.com",
      "http://exa mple.com/",
      "https://example.com/\nrm -rf /",
      "x-scheme-handler/https",
  };
  for (const char* url : refused) {
    EXPECT_EQ(harness.call(kChannel, "canLaunch", {{"url", url}}), false) << url;
    EXPECT_EQ(harness.call(kChannel, "launch", {{"url", url}}), false) << url;
  }
  // A refused link is an ordinary false, but a call without any link is an error.
  EXPECT_EQ(harness.failureCode(kChannel, "launch", json::object()), "bad-arguments");
}

// A desktop whose handler for web links writes the link it was given to a file.
TEST_F(UrlLauncherTest, HandsAllowedLinksToTheDesktopsHandler) {
  gchar* home = g_dir_make_tmp("tavrin-launcher-XXXXXX", nullptr);
  ASSERT_NE(home, nullptr);
  const std::string root(home);
  g_free(home);
  const std::string received = root + "/received.txt";
  g_mkdir_with_parents((root + "/data/applications").c_str(), 0700);
  g_mkdir_with_parents((root + "/config").c_str(), 0700);
  // In a desktop entry %% stands for a single percent sign and %u for the link, which the shell
  // receives as $1.
  std::ofstream(root + "/data/applications/tavrin-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Browser\n"
      << "Exec=sh -c 'printf %%s \"$1\" > " << received << "' sh %u\n"
      << "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n";
  std::ofstream(root + "/config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=tavrin-test-browser.desktop\n"
      << "x-scheme-handler/mailto=tavrin-test-browser.desktop\n";
  g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
  // Points at a folder that doesn't exist, so handlers installed on the machine can't answer for
  // the test's own.
  g_setenv("XDG_DATA_DIRS", (root + "/none").c_str(), TRUE);

  ChannelHarness harness;
  harness.add("url_launcher", tavrin_url_launcher_plugin_register_with_registrar);
  const std::string link = "https://wa.me/265991234567?text=Invoice%20INV-7%20%26%20more";
  EXPECT_EQ(harness.call(kChannel, "canLaunch", {{"url", link}}), true);
  EXPECT_EQ(harness.call(kChannel, "canLaunch", {{"url", "tel:+265991234567"}}), false);  // no handler here
  ASSERT_EQ(harness.call(kChannel, "launch", {{"url", link}}), true);

  auto content = [&] {
    std::ifstream file(received);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  // The handler runs as a separate process, so its output is polled for.
  EXPECT_TRUE(harness.runUntil([&] { return !content().empty(); }));
  EXPECT_EQ(content(), link);

  // Without this the next wait would end at once on the first link's text.
  g_remove(received.c_str());
  ASSERT_EQ(harness.call(kChannel, "launch", {{"url", "mailto:sales@example.com?subject=Quote%20Q-12"}}), true);
  EXPECT_TRUE(harness.runUntil([&] { return !content().empty(); }));
  EXPECT_EQ(content(), "mailto:sales@example.com?subject=Quote%20Q-12");

  std::filesystem::remove_all(root);
}

}  // namespace
