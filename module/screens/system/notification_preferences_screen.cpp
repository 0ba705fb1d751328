/*
 * Shows the notification preferences as switches and sends them back as one object. A single
 * table, `kPreferences`, drives the reading, the sending and the drawing, so a preference is added
 * or changed there. A load turns the server's object into `values_`, the switches flip entries of
 * that map in memory, and nothing reaches the server until "Save" is pressed. `_load` runs only
 * when the page opens and from "Retry", which is drawn only after a failed load, so a reload
 * cannot overwrite switches the user has already flipped.
 */
#include "screens/system/notification_preferences_screen.hpp"

#include <utility>

#include "core/components/page_states.hpp"
#include "core/utils/screen_text.hpp"
#include "providers/notification_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/system/notification_pages.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace notification_preferences {

// Rows appear in this order within their section. The section text must equal one of the two names
// listed in `build`, otherwise the row is not drawn though its value is still sent. Page key and
// server key may differ: "session_notifications" on the page is "shift_reminders" in the server's
// object. The array's size is fixed, so a removed entry without a smaller size would leave one
// with null texts.
const std::array<Preference, 8> kPreferences{{
    {"Channels", "Email Notifications", "Receive notifications via email", "mail", "email_notifications", "email_enabled", true},
    {"Channels", "Push Notifications", "Receive in-app push notifications", "notifications", "push_notifications", "push_enabled", true},
    {"Channels", "SMS Notifications", "Receive notifications via SMS", "sms", "sms_notifications", "sms_enabled", false},
    {"Categories", "Low Stock Alerts", "Alert when products fall below reorder point", "inventory_2", "low_stock_alerts",
     "stock_alerts", true},
    {"Categories", "Order Notifications", "New orders, status changes, refunds", "receipt_long", "order_notifications",
     "order_notifications", true},
    {"Categories", "Payment Notifications", "Payment confirmations and failures", "payments", "payment_notifications",
     "payment_notifications", true},
    {"Categories", "Session Notifications", "Session open, close, and approvals", "point_of_sale", "session_notifications",
     "shift_reminders", true},
    {"Categories", "System Notifications", "Updates, maintenance, and system alerts", "settings", "system_notifications",
     "system_notifications", true},
}};

PageValues uiPrefsFromApi(const nlohmann::json& answer) {
  PageValues values;
  for (const Preference& preference : kPreferences) {
    // The default stands unless a real boolean replaces it: {"sms_enabled": 1} leaves SMS at
    // false, and {"email_enabled": false} turns email off. The result holds an entry for each
    // preference whatever the answer was.
    bool value = preference.byDefault;
    if (answer.is_object()) {
      const auto found = answer.find(preference.serverKey);
      if (found != answer.end() && found->is_boolean()) value = found->get<bool>();
    }
    values[preference.pageKey] = value;
  }
  return values;
}

nlohmann::json apiPrefsFromUi(const PageValues& values) {
  nlohmann::json body = nlohmann::json::object();
  for (const Preference& preference : kPreferences) {
    const auto found = values.find(preference.pageKey);
    // Each key is written even when the user changed nothing, so the server receives the full set
    // and not a difference.
    body[preference.serverKey] = found != values.end() ? found->second : preference.byDefault;
  }
  return body;
}

}  // namespace notification_preferences

namespace {

using notification_preferences::kPreferences;
using notification_preferences::Preference;

const ScreenRegistration<NotificationPreferencesScreen> kNotificationPreferencesScreen{ScreenModule::accessControl};

const ui::Color kPreferenceBlue = ui::Color::rgb(0x2564EB);

}  // namespace

void NotificationPreferencesScreen::initState() {
  notification_pages::loadWhenShown(*this, [this] { return _load(); }, "loading notification preferences");
}

async::Task<void> NotificationPreferencesScreen::_load() {
  auto repository = read(notificationRepositoryProvider);
  nlohmann::json answer;
  // `fetch` is a named local because a coroutine lambda reads its captures from the lambda object,
  // which must live until the coroutine ends. This frame stays suspended in `loadThrough` and
  // keeps it, and `answer`, alive.
  auto fetch = [&]() -> async::Task<void> { answer = co_await repository->getPreferences(); };
  auto keep = [&] {
    if (!answer.is_object()) {
      // `loadThrough` has cleared the error before the fetch and runs this within its closing
      // change, so the message set here stays and the page goes straight to the failed view.
      loadError_ = "The server sent the preferences in an unexpected form.";
    } else {
      values_ = notification_preferences::uiPrefsFromApi(answer);
    }
  };
  co_await loadThrough(fetch, keep);
}

void NotificationPreferencesScreen::_toggle(const std::string& pageKey) {
  // Before a successful load there is no map to flip.
  if (!values_) return;
  setState([&] {
    auto& value = (*values_)[pageKey];
    value = !value;
  });
}

async::Task<void> NotificationPreferencesScreen::_save() {
  // The spinner already replaces the button during a save; this check also stops a second call
  // that arrives before the redraw.
  if (saving_ || !values_) co_return;
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  auto repository = read(notificationRepositoryProvider);
  std::exception_ptr failure;
  try {
    // The body is built from the switches as they stand at this moment, before the wait.
    co_await repository->updatePreferences(notification_preferences::apiPrefsFromUi(*values_));
  } catch (...) {
    // The failure is held until the page is known to be there, since the snack bar needs its
    // context. `values_` is left alone, so the user's choices are still on screen for another try.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    notification_pages::showFailedWrite(context(), failure);
  } else {
    ui::showSnackBar(context(), ui::SnackBar{.message = "Preferences saved", .kind = ui::SnackBarKind::success,
                                             .duration = std::chrono::seconds(4), .background = ui::Color::rgb(0x10B981)});
  }
  setState([&] { saving_ = false; });
}

ui::Node NotificationPreferencesScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Node action;
  if (saving_) {
    action = Box{.key = "preferences-saving", .width = 20, .height = 20, .child = CircularProgress{.size = 20, .strokeWidth = 2}};
  } else {
    action = Button{.key = "preferences-save", .label = "Save", .variant = ButtonVariant::text,
                    .onPressed = [this] { ui::spawnFor(*this, _save(), "saving notification preferences"); },
                    .enabled = values_.has_value()};
  }
  // The order matters: `values_` is dereferenced in the last branch, which is reached only when a
  // load has ended without an error and so has filled it.
  Node body;
  if (loading_) {
    body = SkeletonScreen{.showHeader = false, .statCount = 0, .rowCount = 8};
  } else if (loadError_) {
    body = notification_pages::failedLoad(context, *loadError_, [this] { ui::spawnFor(*this, _load(), "loading notification preferences"); });
  } else {
    Nodes sections;
    for (const char* section : {"Channels", "Categories"}) {
      Nodes rows;
      for (const Preference& preference : kPreferences) {
        // The view compares the characters; two `const char*` would be compared by address.
        if (std::string_view(preference.section) != section) continue;
        // A divider goes before each row but the first, so none hangs at either end of the box.
        if (!rows.empty()) rows.push_back(Divider{});
        const std::string key = preference.pageKey;
        const auto found = values_->find(key);
        const bool on = found != values_->end() && found->second;
        rows.push_back(Box{.padding = EdgeInsets::symmetric(16, 12),
                           .child = Row{.gap = 14,
                                        .children = {Icon{.name = preference.icon, .size = 22, .color = kPreferenceBlue},
                                                     Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                              .children = {Text{.text = preference.label, .style = {.size = 14, .weight = 600}},
                                                                                           Text{.text = preference.description,
                                                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                     Switch{.key = Key("preference-" + key), .value = on,
                                                            .onChanged = [this, key](bool) { _toggle(key); }}}}});
      }
      sections.push_back(Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = {Text{.text = section, .style = {.size = 12, .weight = 700, .color = theme.colors.onSurfaceVariant}},
                                             Box{.color = theme.colors.surface, .border = {theme.colors.outline.withOpacity(0.35), 1},
                                                 .radius = BorderRadius::all(12),
                                                 .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                                 .children = std::move(rows)}}}});
    }
    body = Scroll{.padding = EdgeInsets::only(16, 8, 16, 32),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(sections)}};
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {notification_pages::titleRow(context, "Notification Preferences", {}, {std::move(action)}),
                                          Expanded{.child = std::move(body)}}}};
}
