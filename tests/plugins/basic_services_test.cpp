// The services that answer without a dialog or a device: SQLite libraries, character sets, screens, the
// window, and the argument checks every service shares.
#include <sqlite3.h>

#include "channel_harness.hpp"
#include "charset_converter/charset_converter_plugin.hpp"
#include "screen_info/screen_info_plugin.hpp"
#include "sqlite_libs/sqlite_libs_plugin.hpp"
#include "window_manager/window_manager_plugin.hpp"

namespace {

class BasicServices : public ::testing::Test {
 protected:
  // gtk_init_check returns false when there is no display, where gtk_init would end the whole
  // process. The assertion then reports the suite as failed.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(BasicServices, SqliteLibsReportTheLinkedEngine) {
  ChannelHarness harness;
  harness.add("sqlite_libs", tavrin_sqlite_libs_plugin_register_with_registrar);
  auto answer = harness.call("tavrin/sqlite_libs", "version");
  // Compared with the SQLite this test is linked to, so a service reporting a different copy of
  // the library would fail.
  EXPECT_EQ(answer["version"], sqlite3_libversion());
  EXPECT_EQ(answer["versionNumber"], sqlite3_libversion_number());
  // A method the service does not have is answered with a code of its own, not with silence.
  EXPECT_EQ(harness.failureCode("tavrin/sqlite_libs", "open"), "unknown-method");
}

TEST_F(BasicServices, CharsetConverterRoundTripsAndRefusesWhatItCannotConvert) {
  ChannelHarness harness;
  harness.add("charset_converter", tavrin_charset_converter_plugin_register_with_registrar);
  // The text is UTF-8 here, where the accented letter takes two bytes, C3 A8. In ISO-8859-1 it is
  // the single byte E8.
  auto encoded = harness.call("tavrin/charset_converter", "encode", {{"charset", "ISO-8859-1"}, {"text", "Crème"}});
  EXPECT_EQ(unbase64(encoded["bytes"]), "Cr\xe8me");
  // Byte 80 is the euro sign in windows-1252 but a control code in ISO-8859-1, so this shows the
  // two sets are kept apart. The space also ends the hex escape, which would otherwise take in the
  // 5.
  auto decoded =
      harness.call("tavrin/charset_converter", "decode", {{"charset", "windows-1252"}, {"bytes", base64("\x80 5")}});
  EXPECT_EQ(decoded["text"], "\xe2\x82\xac 5");  // the euro sign

  struct Case {
    const char* method;
    json arguments;
    const char* code;
  };
  // The first three pass the argument checks but cannot be converted: an unknown set, a letter
  // ASCII lacks, and bytes that are not UTF-8. The rest are malformed calls, among them an array
  // and null where an object is expected; these must give a failure code, not a crash.
  const Case cases[] = {
      {"encode", {{"charset", "NO-SUCH-SET"}, {"text", "a"}}, "conversion-failed"},
      {"encode", {{"charset", "ASCII"}, {"text", "Crème"}}, "conversion-failed"},
      {"decode", {{"charset", "UTF-8"}, {"bytes", base64("\xff\xfe")}}, "conversion-failed"},
      {"decode", {{"charset", "UTF-8"}, {"bytes", "not base64!"}}, "bad-arguments"},
      {"encode", {{"text", "a"}}, "bad-arguments"},
      {"encode", json::array({1, 2}), "bad-arguments"},
      {"encode", nullptr, "bad-arguments"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harness.failureCode("tavrin/charset_converter", c.method, c.arguments), c.code) << c.arguments.dump();
  }
}

TEST_F(BasicServices, ScreenInfoDescribesTheDisplay) {
  ChannelHarness harness;
  harness.add("screen_info", tavrin_screen_info_plugin_register_with_registrar);
  auto screens = harness.call("tavrin/screen_info", "screens");
  // These two checks come first because screens[0] below needs a non-empty array.
  ASSERT_TRUE(screens.is_array());
  ASSERT_FALSE(screens.empty());
  EXPECT_GT(screens[0]["frame"]["width"].get<int>(), 0);
  // GTK's scale factor is a whole number, 1 on an ordinary display and 2 on a doubled one.
  EXPECT_GE(screens[0]["scaleFactor"].get<int>(), 1);
  auto current = harness.call("tavrin/screen_info", "currentScreen");
  // The harness has no view to place on a screen, and the first screen is expected as the current
  // one.
  EXPECT_EQ(current["frame"], screens[0]["frame"]);
}

TEST_F(BasicServices, WindowManagerActsOnTheViewsWindow) {
  {
    ChannelHarness harness;  // no view: a clear failure, no crash
    harness.add("window_manager", tavrin_window_manager_plugin_register_with_registrar);
    EXPECT_EQ(harness.failureCode("tavrin/window_manager", "setTitle", {{"title", "x"}}), "no-window");
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* bar = gtk_header_bar_new();
  // A header bar shows its own title, so the window's title alone would not change what the user
  // sees. Both are checked below.
  gtk_window_set_titlebar(GTK_WINDOW(window), bar);
  GtkWidget* view = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  {
    // The service is given the drawing area, not the window, and has to find the window from it.
    ChannelHarness harness(view);
    harness.add("window_manager", tavrin_window_manager_plugin_register_with_registrar);
    harness.call("tavrin/window_manager", "setTitle", {{"title", "Till 2"}});
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Till 2");
    EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), "Till 2");
    EXPECT_EQ(harness.call("tavrin/window_manager", "getTitle"), "Till 2");

    // The window is never shown in this test, yet the size that was set must be the one read back.
    harness.call("tavrin/window_manager", "setSize", {{"width", 900}, {"height", 600}});
    auto size = harness.call("tavrin/window_manager", "getSize");
    EXPECT_EQ(size, (json{{"width", 900}, {"height", 600}}));
    // A width of zero is refused even though the height is valid.
    EXPECT_EQ(harness.failureCode("tavrin/window_manager", "setSize", {{"width", 0}, {"height", 600}}),
              "bad-arguments");
    // The title is required: an empty object is refused rather than clearing the title.
    EXPECT_EQ(harness.failureCode("tavrin/window_manager", "setTitle", json::object()), "bad-arguments");
  }
  // Destroys the header bar and the view along with the window, after the harness that used them
  // has left its scope.
  gtk_widget_destroy(window);
  {
    // The service holds the view weakly: once the window is gone it answers a failure.
    ChannelHarness harness;
    harness.add("window_manager", tavrin_window_manager_plugin_register_with_registrar);
    EXPECT_EQ(harness.failureCode("tavrin/window_manager", "minimize"), "no-window");
  }
}

TEST_F(BasicServices, TheRegistryKeepsTheOrderOfItsRegistrars) {
  // Made without a view, which the registrar has to pass on as null further down.
  TavrinPluginRegistry* registry = tavrin_plugin_registry_new(nullptr);
  for (const char* name : {"first", "second", "third"})
    g_object_unref(tavrin_plugin_registry_get_registrar_for_plugin(registry, name));
  // The list ends with a null pointer, as g_strv_length needs, and is not freed here.
  const char* const* names = tavrin_plugin_registry_get_plugin_names(registry);
  // An assertion, because the checks below index into the list.
  ASSERT_EQ(g_strv_length(const_cast<char**>(names)), 3u);
  EXPECT_STREQ(names[0], "first");
  EXPECT_STREQ(names[2], "third");
  TavrinPluginRegistrar* registrar = tavrin_plugin_registry_get_registrar_for_plugin(registry, "fourth");
  // A service reaches the channels through its registrar, and that must be the one registry the
  // whole process shares, or its handlers would never be called.
  EXPECT_EQ(tavrin_plugin_registrar_get_channels(registrar), &engine::ChannelRegistry::instance());
  EXPECT_EQ(tavrin_plugin_registrar_get_view(registrar), nullptr);
  EXPECT_STREQ(tavrin_plugin_registrar_get_name(registrar), "fourth");
  // Each registrar fetched comes with a reference the caller gives back, as in the loop above.
  g_object_unref(registrar);
  g_object_unref(registry);
}

}  // namespace
