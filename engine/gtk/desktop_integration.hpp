#pragma once
// What the engine view takes from the desktop: the dark-mode preference (the settings portal's
// colour scheme, else GTK's gtk-application-prefer-dark-theme) and the clock format (the desktop
// interface settings' "clock-format", "12h" or "24h"; without that schema or key, the time format of the
// environment's locale), both followed while the view lives, the clipboard, and the system's waking from
// sleep (logind's PrepareForSleep(false) on the system bus, when there is one), reported to the engine as
// a resume.

#include <gtk/gtk.h>

#include "ui/clipboard.hpp"
#include "ui/engine.hpp"

namespace engine::gtk {

// Whether times read on the 24-hour clock: "24h" and "12h" as the desktop's setting says; any other value,
// or none, follows the locale's time format (`localeTimeFormat`, as LC_TIME writes it: "%r" or one with
// "%I" or "%l" is the 12-hour clock); no format at all gives the 24-hour clock.
bool clockUses24Hours(const char* clockFormat, const char* localeTimeFormat);

// Set on the GTK settings object while the program itself writes gtk-application-prefer-dark-theme (so
// that GTK's own pieces follow the program's theme): that write is not the desktop's preference.
inline constexpr const char* ownDarkPreferenceWrite = "tavrin-own-dark-preference-write";

class DesktopIntegration final : public ui::ClipboardBackend {
 public:
  explicit DesktopIntegration(ui::Engine& engine);
  ~DesktopIntegration() override;
  DesktopIntegration(const DesktopIntegration&) = delete;
  DesktopIntegration& operator=(const DesktopIntegration&) = delete;

  void setText(const std::string& text) override;
  async::Task<std::string> text() override;

 private:
  static void onPortalRead(GObject* source, GAsyncResult* result, gpointer self);
  static void onPortalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                              gpointer self);
  static void onGtkSetting(GObject*, GParamSpec*, gpointer self);
  static void onSystemBus(GObject* source, GAsyncResult* result, gpointer self);
  static void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self);
  static void onClockFormat(GSettings* settings, const gchar* key, gpointer self);
  void applyScheme(GVariant* value);
  void readGtkSetting();
  void watchClockFormat();

  ui::Engine& engine_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint portalSubscription_ = 0;
  GDBusConnection* systemBus_ = nullptr;
  guint sleepSubscription_ = 0;
  gulong settingsHandler_ = 0;
  GSettings* interfaceSettings_ = nullptr;  // none where the desktop's schema is not installed
  gulong clockHandler_ = 0;
  bool portalAnswered_ = false;
  // GTK's setting as the desktop left it, the program's own writes passed over.
  bool gtkDark_ = false;
};

}  // namespace engine::gtk
