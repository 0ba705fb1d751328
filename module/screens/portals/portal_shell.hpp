#pragma once
// The frame of the customer and supplier portals: from 480 wide a sidebar of the portal's destinations
// beside a top bar and the page; narrower a mobile frame with an app bar and a bottom bar of the primary
// destinations. The destinations follow what the user may enter in the current business.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screens/shared/page_frame.hpp"
#include "ui/consumer_view.hpp"

struct Tenant;
struct User;

struct PortalDestination {
  std::string icon;
  std::string selectedIcon;
  std::string label;
  std::string shortLabel;
  std::string description;
  std::string path;
  bool primary = false;
  bool exact = false;

  // The entry is the current one at `location`.
  bool isActive(std::string_view location) const;
  bool operator==(const PortalDestination&) const = default;
};

// The customer group, the supplier group, "Business workspace" (staff access) and then "My profile" and
// "Switch business".
std::vector<PortalDestination> portalDestinations(const std::optional<std::set<std::string>>& activeModuleKeys,
                                                  const Tenant* tenant, const User* user);
// The frame's title for a location path.
std::string portalPageTitle(std::string_view path);
// The upper-cased first character of the trimmed text; "P" for blank text.
std::string portalAvatarLetter(std::string_view text);

// After a refreshed business context: the portal's own reads for the path (the customer portal's six, the
// supplier portal's seven); nothing on other paths.
void invalidatePortalReads(state::Container& providers, std::string_view path);

struct PortalShellProps {
  std::string path = {};  // the location's path
  ui::Node child = {};
};

class PortalShell final : public ui::ConsumerStatefulViewOf<PortalShellProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node sidebar(ui::BuildContext& context, const std::vector<PortalDestination>& destinations, bool dark);
  ui::Node businessCard(ui::BuildContext& context, bool dark);
  ui::Node topBar(ui::BuildContext& context, bool dark, bool mobile);
  ui::Node accountMenu(ui::BuildContext& context, bool dark);
  ui::Node bottomBar(ui::BuildContext& context, const std::vector<PortalDestination>& destinations, bool dark);
  ui::Node contentFrame();

  void replaceLocation(const std::string& location);
  async::Task<void> refreshPortal();
  async::Task<void> confirmAndLogout();
};

// The frame of a page opened over a portal page: the portal frame at the location it was opened from, so
// its sidebar, title and account menu stay around the page.
PageFrame portalPageFrame(ui::BuildContext& opener);
