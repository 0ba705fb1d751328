/*
 * Passes the desktop's dark preference, clock format and wake-ups to the engine, and serves as its
 * clipboard backend. The dark preference has two sources: the settings portal wins while it states
 * one, and otherwise the GTK setting, remembered in gtkDark_, decides. The constructor reads the
 * GTK setting and clock format at once, then starts asynchronous bus calls whose callbacks receive
 * a raw pointer to the object. The destructor cancels those calls and removes the handlers, so a
 * callback has to check its result before using that pointer.
 */
#include "gtk/desktop_integration.hpp"

#include <locale.h>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <string>

#include "async/loop.hpp"

namespace engine::gtk {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

// The portal wraps the value in one or two variants, depending on its version.
GVariant* unwrap(GVariant* value) {
  // Consumes the caller's reference and returns an owned one, or null. Each round takes the inner
  // value before releasing its wrapper, so a uint32 inside two variants comes out after two
  // rounds.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* clockFormatKey = "clock-format";

// The time format of the locale the environment names for LC_TIME (the program's own locale aside).
std::string environmentTimeFormat() {
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  // The returned text belongs to the locale object, so it is copied into the string before
  // freelocale.
  std::string format = nl_langinfo_l(T_FMT, locale);
  freelocale(locale);
  return format;
}

}  // namespace

// An explicit setting wins; other values, null included, fall through to the locale's format.
// There "%I:%M:%S %p" gives false and "%H:%M:%S" gives true, as does having no format.
bool clockUses24Hours(const char* clockFormat, const char* localeTimeFormat) {
  if (g_strcmp0(clockFormat, "24h") == 0) return true;
  if (g_strcmp0(clockFormat, "12h") == 0) return false;
  if (localeTimeFormat == nullptr) return true;
  for (const char* twelveHour : {"%r", "%I", "%l"}) {
    if (std::strstr(localeTimeFormat, twelveHour) != nullptr) return false;
  }
  return true;
}

DesktopIntegration::DesktopIntegration(ui::Engine& engine) : engine_(engine), cancellable_(g_cancellable_new()) {
  ui::Clipboard::setBackend(this);
  // Done before the portal is asked, so the engine need not wait for a reply to get a scheme.
  readGtkSetting();
  watchClockFormat();
  if (GtkSettings* settings = gtk_settings_get_default()) {
    settingsHandler_ =
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK((async::guardedEntry<&onGtkSetting>)), this);
  }
  // Without a system bus (or without logind on it) waking from sleep simply goes unreported.
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, async::guardedEntry<&onSystemBus>, this);
  // Blocks until the session bus is connected or fails. Without it the GTK setting alone decides
  // the scheme.
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable_, nullptr);
  if (!bus_) return;
  // Subscribed before the first read is sent, so a change in between is not missed. The match on
  // the first argument lets through only the appearance namespace; the handler still checks the
  // key.
  portalSubscription_ = g_dbus_connection_signal_subscribe(bus_, portalName, settingsInterface, "SettingChanged", portalPath,
                                                           "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
                                                           async::guardedEntry<&onPortalChanged>, this, nullptr);
  g_dbus_connection_call(bus_, portalName, portalPath, settingsInterface, "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 2000, cancellable_, async::guardedEntry<&onPortalRead>, this);
}

DesktopIntegration::~DesktopIntegration() {
  ui::Clipboard::setBackend(nullptr);
  g_cancellable_cancel(cancellable_);
  // Bus connections are shared within the process and may outlive this object, so giving up the
  // reference would not stop the signals. Each subscription is removed by its id while the
  // connection is still held.
  if (bus_ && portalSubscription_) g_dbus_connection_signal_unsubscribe(bus_, portalSubscription_);
  if (bus_) g_object_unref(bus_);
  if (systemBus_ && sleepSubscription_) g_dbus_connection_signal_unsubscribe(systemBus_, sleepSubscription_);
  if (systemBus_) g_object_unref(systemBus_);
  if (settingsHandler_) g_signal_handler_disconnect(gtk_settings_get_default(), settingsHandler_);
  if (interfaceSettings_) {
    g_signal_handler_disconnect(interfaceSettings_, clockHandler_);
    g_object_unref(interfaceSettings_);
  }
  g_object_unref(cancellable_);
}

void DesktopIntegration::onPortalRead(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    // Cancelled (the view went away: `self` is gone) or no portal: the GTK setting stays in charge.
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  // The "v" format returned a new reference, which applyScheme releases.
  static_cast<DesktopIntegration*>(self)->applyScheme(value);
}

void DesktopIntegration::onPortalChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                         GVariant* parameters, gpointer self) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters, but value is an owned reference: applyScheme
  // consumes it for the right key, and the other branch releases it.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(key, "color-scheme") == 0) {
    static_cast<DesktopIntegration*>(self)->applyScheme(value);
  } else if (value) {
    g_variant_unref(value);
  }
}

void DesktopIntegration::onSystemBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Cancelled (the view went away: `data` is gone) or no system bus.
    g_error_free(error);
    return;
  }
  auto* self = static_cast<DesktopIntegration*>(data);
  // Keeps the reference from g_bus_get_finish, since the destructor needs the connection to
  // unsubscribe.
  self->systemBus_ = bus;
  self->sleepSubscription_ = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "/org/freedesktop/login1",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, async::guardedEntry<&onPrepareForSleep>, self, nullptr);
}

void DesktopIntegration::onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                           GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean goingToSleep = TRUE;
  g_variant_get(parameters, "(b)", &goingToSleep);
  // The signal carries true before sleep and false after waking; only waking is reported.
  if (!goingToSleep) static_cast<DesktopIntegration*>(self)->engine_.notifyResumed();
}

// Takes ownership of value. A value that is not a uint32 after unwrapping leaves the current
// scheme as it is.
void DesktopIntegration::applyScheme(GVariant* value) {
  value = unwrap(value);
  if (!value) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    // 1: prefers dark, 2: prefers light, 0: no preference (GTK's setting decides).
    const guint32 scheme = g_variant_get_uint32(value);
    // A later 0 hands the choice back: after 1 (dark), a 0 clears portalAnswered_ and the engine
    // gets gtkDark_ again.
    portalAnswered_ = scheme != 0;
    // Without a preference of the portal, GTK's setting as the desktop left it decides.
    engine_.setPlatformDark(portalAnswered_ ? scheme == 1 : gtkDark_);
  }
  g_variant_unref(value);
}

void DesktopIntegration::onGtkSetting(GObject* settings, GParamSpec*, gpointer self) {
  // Changes notified while this mark is set on the settings object are skipped, so they do not
  // overwrite gtkDark_.
  if (g_object_get_data(settings, ownDarkPreferenceWrite)) return;
  static_cast<DesktopIntegration*>(self)->readGtkSetting();
}

void DesktopIntegration::readGtkSetting() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  // Stored even while the portal decides, so that a portal change to 0 finds the current value.
  gtkDark_ = dark;
  if (!portalAnswered_) engine_.setPlatformDark(gtkDark_);
}

void DesktopIntegration::watchClockFormat() {
  // Looked up first: GSettings aborts the program for a schema or key that is not installed.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, interfaceSchema, TRUE) : nullptr;
  if (schema && g_settings_schema_has_key(schema, clockFormatKey)) {
    interfaceSettings_ = g_settings_new_full(schema, nullptr, nullptr);
    // Connected before the first read below: GSettings promises change signals only for a key that
    // was read while a handler was connected.
    clockHandler_ = g_signal_connect(interfaceSettings_, "changed::clock-format",
                                     G_CALLBACK((async::guardedEntry<&onClockFormat>)), this);
  }
  // Releases only the reference from the lookup; the settings object keeps its own.
  if (schema) g_settings_schema_unref(schema);
  // Called directly for the initial value. Without settings the format stays null and the locale
  // decides.
  onClockFormat(interfaceSettings_, clockFormatKey, this);
}

void DesktopIntegration::onClockFormat(GSettings* settings, const gchar*, gpointer self) {
  gchar* format = settings ? g_settings_get_string(settings, clockFormatKey) : nullptr;
  const std::string localeFormat = environmentTimeFormat();
  static_cast<DesktopIntegration*>(self)->engine_.setUse24HourClock(
      clockUses24Hours(format, localeFormat.empty() ? nullptr : localeFormat.c_str()));
  g_free(format);
}

void DesktopIntegration::setText(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), int(text.size()));
}

async::Task<std::string> DesktopIntegration::text() {
  // GObject glue: the completer travels through the callback's user data.
  auto* completer = new async::Completer<std::string>();
  // Taken before the request, because the callback destroys the completer and it must not be
  // touched afterwards.
  auto task = completer->task();
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        // Takes ownership first, so the completer is freed even if completing throws. Null text,
        // when the clipboard offers none, becomes an empty string, which callers cannot tell from
        // empty text.
        std::unique_ptr<async::Completer<std::string>> owned(static_cast<async::Completer<std::string>*>(data));
        async::guarded("reading the clipboard", [&] { owned->complete(text ? std::string(text) : std::string()); });
      },
      completer);
  return task;
}

}  // namespace engine::gtk
