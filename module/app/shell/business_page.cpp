/*
 * Shows a page only while its fence admits the route entry for the current owner, and otherwise
 * draws an empty box; the fence is told of either outcome.
 */
#include "app/shell/business_page.hpp"

#include <string>

#include "providers/auth_provider.hpp"
#include "ui/layout.hpp"
#include "ui/router_view.hpp"

namespace {

// The business and user in use ("" without a business).
std::string businessPageOwner(const AuthState& session) {
  // Schema "acme" and user 7 give "acme/7", so a change of either one changes the owner.
  if (!session.currentTenant || !session.user) return {};
  return session.currentTenant->schemaName + "/" + std::to_string(session.user->id);
}

const auto businessPageOwnerProvider = authProvider.select(&businessPageOwner);

}  // namespace

void BusinessPage::initState() {
  // The callback can arrive after the view is gone, hence the lifetime test.
  host_ = PageFenceHost(read(pageFenceProvider), [alive = lifetime(), this] {
    if (alive) setState();
  });
}

ui::Node BusinessPage::build(ui::BuildContext& context) {
  const std::string& owner = watch(businessPageOwnerProvider);
  const auto* entry = context.find<ui::RoutePageInfo>();
  PageFence& fence = host_.fence();
  if (!fence.admits(entry ? entry->pageId : 0, owner)) {
    fence.cleared(host_.id());
    return ui::Box{};
  }
  fence.shown(host_.id());
  return props().page;
}

ui::Node businessPage(ui::Node page) { return ui::view<BusinessPage>({.page = std::move(page)}); }
