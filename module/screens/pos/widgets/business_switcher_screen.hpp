#pragma once
// The "Switch Business" list of the user's businesses: picking one switches the session to it and opens
// its home route; "Create New Business" opens the business creation wizard. The same screen is the page
// of "/business/switch" and the content of the bottom sheet the top bar and the navigation drawer open.

#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/router_view.hpp"

struct Tenant;

class BusinessSwitcherScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node header(ui::BuildContext& context, std::size_t count);
  ui::Node errorBanner(ui::BuildContext& context);
  ui::Node tile(ui::BuildContext& context, const Tenant& tenant, bool current);

  async::Task<void> switchTenant(Tenant tenant);
  void close();
  void createBusiness();
  // Closes the sheet when shown as one, handing it `message`, or shows `message` on the page; then goes to
  // `location`.
  void leaveTo(const std::string& location, std::optional<std::string> message = std::nullopt);

  bool switching_ = false;
  std::optional<std::string> error_;
};

// Opens the switcher as a bottom sheet over the current page; completes when it closes, with the message
// of a successful switch ("Switched to …"), which the opener shows with `showSwitchedSnackBar`. `router`
// is the one the sheet navigates on (none: the router of the page around `context`).
async::Task<std::optional<std::string>> openBusinessSwitcherSheet(ui::BuildContext& context,
                                                                  ui::AppRouter* router = nullptr);
// The floating green snack bar of a successful switch.
void showSwitchedSnackBar(ui::BuildContext& context, std::string message);
// The message of a successful switch to `businessName`.
std::string switchedMessage(const std::string& businessName);
