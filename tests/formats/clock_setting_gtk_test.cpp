// The desktop's clock format as the engine view follows it, under a display with GSettings in memory.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "gtk/desktop_integration.hpp"
#include "support/engine_window.hpp"

namespace {


TEST(ClockSetting, TheDesktopsSettingWinsAndTheLocaleDecidesWithoutIt) {
  struct Case {
    const char* setting;
    const char* localeFormat;
    bool use24Hour;
  };
  for (const Case& c : {Case{"12h", "%H:%M:%S", false}, Case{"24h", "%r", true}, Case{nullptr, "%r", false},
                        Case{nullptr, "%l:%M:%S %p", false}, Case{nullptr, "%I:%M:%S %p", false},
                        Case{nullptr, "%H:%M:%S", true}, Case{nullptr, "%T", true}, Case{nullptr, nullptr, true}}) {
    EXPECT_EQ(engine::gtk::clockUses24Hours(c.setting, c.localeFormat), c.use24Hour)
        << (c.setting ? c.setting : "(none)") << " / " << (c.localeFormat ? c.localeFormat : "(none)");
  }
}

TEST(ClockSetting, TheViewFollowsChangesOfTheDesktopsClockFormat) {
  // The backend has to be chosen before GSettings is first used. In memory, the changes below
  // leave the user's real settings alone.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  gtk_init(nullptr, nullptr);
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(g_settings_schema_source_get_default(), "org.gnome.desktop.interface", TRUE);
  // Creating settings for a schema that is not installed aborts the process, so it is looked up
  // first.
  if (!schema) GTEST_SKIP() << "the desktop's interface schema is not installed";
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  // The settings object holds its own reference to the schema.
  g_settings_schema_unref(schema);
  g_settings_set_string(settings, "clock-format", "12h");
  {
    // The inner block destroys the window before the settings are released.
    support::EngineWindow window;
    EXPECT_FALSE(window.engine().use24HourClock());
    g_settings_set_string(settings, "clock-format", "24h");
    // The change is noticed through the main loop, so it is waited for.
    EXPECT_TRUE(testsupport::waitOnLoop([&] { return window.engine().use24HourClock(); }));
    g_settings_set_string(settings, "clock-format", "12h");
    EXPECT_TRUE(testsupport::waitOnLoop([&] { return !window.engine().use24HourClock(); }));
  }
  g_object_unref(settings);
}

}  // namespace
