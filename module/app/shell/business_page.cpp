#include "app/shell/business_page.hpp"

#include <string>

#include "providers/auth_provider.hpp"
#include "providers/page_fence.hpp"
#include "ui/layout.hpp"
#include "ui/router_view.hpp"

namespace {

// The business and user in use ("" without a business).
std::string businessPageOwner(const AuthState& session) {
  if (!session.currentTenant || !session.user) return {};
  return session.currentTenant->schemaName + "/" + std::to_string(session.user->id);
}

const auto businessPageOwnerProvider = authProvider.select(&businessPageOwner);

}  // namespace

void BusinessPage::initState() {
  fence_ = read(pageFenceProvider);
  host_ = fence_->attach([alive = lifetime(), this] {
    if (alive) setState();
  });
}

void BusinessPage::dispose() { fence_->detach(host_); }

ui::Node BusinessPage::build(ui::BuildContext& context) {
  const std::string& owner = watch(businessPageOwnerProvider);
  const auto* entry = context.find<ui::RoutePageInfo>();
  if (!fence_->admits(entry ? entry->pageId : 0, owner)) {
    fence_->cleared(host_);
    return ui::Box{};
  }
  fence_->shown(host_);
  return props().page;
}

ui::Node businessPage(ui::Node page) { return ui::view<BusinessPage>({.page = std::move(page)}); }
