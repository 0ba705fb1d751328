#pragma once
// "System Home" at "/system/overview": a summary card of the current business and the management areas
// the signed-in user may open (business setup, people and access, the platform), each a card of entries
// that lead to their pages. It holds no state and calls no server.

#include <optional>
#include <string>
#include <vector>

#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct _SystemAction {
  std::string title;
  std::string description;
  std::string icon;
  std::string route;
  ui::Color accent;
};

struct _SystemActionSection {
  std::string title;
  std::string description;
  std::vector<_SystemAction> actions;
};

// The sections in their order with the entries `user` may see; sections left empty are dropped.
std::vector<_SystemActionSection> _visibleSections(const std::optional<User>& user);
// The summary's name: the business name, else its name; "Current business" without a business.
std::string systemOverviewBusinessName(const std::optional<Tenant>& business);

class SystemOverviewScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
