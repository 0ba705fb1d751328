#pragma once
// "Notification Preferences" at "/notifications/preferences": through which channels and for which
// categories notifications reach the signed-in user, loaded from the server and saved all at once.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "screens/system/notification_pages.hpp"
#include "ui/consumer_view.hpp"

namespace notification_preferences {

struct Preference {
  const char* section;
  const char* label;
  const char* description;
  const char* icon;
  const char* pageKey;
  const char* serverKey;
  bool byDefault;
};

// The eight preferences in the page's order.
extern const std::array<Preference, 8> kPreferences;

using PageValues = std::map<std::string, bool>;

// Page values from a server object: each preference's server key, or its default when absent, null or
// not a boolean. Other keys are ignored.
PageValues uiPrefsFromApi(const nlohmann::json& answer);
// The server object of page values: all eight server keys, a missing value taking its default.
nlohmann::json apiPrefsFromUi(const PageValues& values);

}  // namespace notification_preferences

class NotificationPreferencesScreen final : public notification_pages::PageView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _load();
  async::Task<void> _save();
  void _toggle(const std::string& pageKey);

  // None until a load has succeeded: a page that could not load has nothing of the user's to save.
  std::optional<notification_preferences::PageValues> values_;
  bool saving_ = false;
};
