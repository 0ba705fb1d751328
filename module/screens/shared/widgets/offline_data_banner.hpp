#pragma once
// Puts a strip above a page while the saved-reads cache shows a saved copy of an answer instead of a live
// one: "Offline. Showing what was saved 5 minutes ago." Without such a copy the page alone, at full height.
// A page whose rows come from the device's own store gives the time that copy was saved as `savedAt`.

#include <optional>
#include <string>

#include "async/stream.hpp"
#include "core/utils/date_time.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

struct OfflineDataBannerProps {
  ui::Node child = {};
  std::optional<Timestamp> savedAt = {};
};

class OfflineDataBanner final : public ui::StatefulViewOf<OfflineDataBannerProps> {
 public:
  // How old the saved copy is: "just now" under 2 minutes (or when saved in the future), "n minutes ago"
  // under an hour, "1 hour ago" or "n hours ago" under a day, else the saving time in local time as
  // "d MMM, HH:mm" ("5 Mar, 14:07").
  static std::string ageOf(Timestamp saved, Timestamp now);

  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void dispose() override;

 private:
  async::Subscription servedAtChanges_;
};
