#pragma once
// The page both portals are: a hero with the directory button for staff who may view the directory, then
// the portal's body. In own mode the signed-in login's own record comes from its current-record read (the
// "not linked" state when there is none); in preview mode one record of the staff list, chosen by the
// location's identifier, else by the user's e-mail. Pulled down it reloads what it shows.
//
// A portal names its records, providers and texts in a `Portal` type:
//   struct CustomerPortal { using Props = ...; using Record = Customer; using Item = CustomerListItem; ... };
//   class CustomerPortalScreen final : public PortalScreen<CustomerPortal> { ... body ... };

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/components/standard_page.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/auth_provider.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The texts and places of one portal's page.
struct PortalScreenTexts {
  std::string_view prefix;  // "customer-portal": the keys of the page, hero, directory button and states
  std::string_view home;    // the overview's path
  std::string_view heroIcon;
  std::string_view heroTitle;
  std::string_view heroText;
  std::string_view directoryLabel;
  std::string_view directoryIcon;
  std::string_view directoryRoute;
  std::string_view ownRecordName;  // "your customer profile": what could not be loaded
  std::string_view notLinkedTitle;
  std::string_view ownNotLinked;      // in own mode
  std::string_view previewNotLinked;  // in preview mode
  std::string_view openDirectory;     // the preview's "not linked" action, for staff who may view the directory
  double maxWidth = 1180;
};

template <typename Portal>
class PortalScreen : public ui::ConsumerStatefulViewOf<typename Portal::Props> {
 public:
  using Record = typename Portal::Record;
  using Item = typename Portal::Item;
  using Mode = typename Portal::Mode;
  using Section = typename Portal::Section;

  ui::Node build(ui::BuildContext& context) final {
    const PortalScreenTexts& texts = Portal::texts;
    const Mode mode = currentMode(this->watch(authProvider));
    ui::AppRouter* router = routerOf(context);
    const Section section = Portal::sectionFromPath(router ? router->currentState().path : std::string(texts.home));
    ui::Nodes heroActions;
    if (Portal::canView(mode)) {
      heroActions.push_back(ui::Button{.key = ui::Key(std::string(texts.prefix) + "-directory"),
                                       .label = std::string(texts.directoryLabel),
                                       .icon = std::string(texts.directoryIcon),
                                       .variant = ui::ButtonVariant::outlined,
                                       .onPressed = [this] { openDirectory(); }});
    }
    ui::Node content = Portal::ownMode(mode) ? ownContent(context, section) : previewContent(context, mode, section);
    return TavrinPageScaffold{
        .key = ui::Key(std::string(texts.prefix) + "-page"),
        .child = ui::Column{.gap = 16,
                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .mainAxisSize = ui::MainAxisSize::min,
                            .children = {portal_kit::portalHero(ui::Key(std::string(texts.prefix) + "-hero"),
                                                                std::string(texts.heroIcon), std::string(texts.heroTitle),
                                                                std::string(texts.heroText), std::move(heroActions)),
                                         std::move(content)}},
        .onRefresh = [this] { return refresh(); },
        .maxWidth = texts.maxWidth};
  }

 protected:
  // The portal's sections for `item`: `record` is the full record in own mode, else none.
  virtual ui::Node body(ui::BuildContext& context, const Item& item, const Record* record, bool ownMode, Section section) = 0;

  async::Task<void> refresh() {
    const auto alive = this->lifetime();
    state::Container& providers = this->container();
    const AuthState& session = this->read(authProvider);
    const Mode mode = currentMode(session);
    if (Portal::ownMode(mode)) {
      invalidatePortalReads(providers, Portal::texts.home);
      // The page shows what the load gave.
      co_await nextValueOf(providers, Portal::ownRecord());
      co_return;
    }
    const auto before = Portal::resolve(providers.read(Portal::list()), emailOf(session), mode.previewId);
    // Kept alive while it loads, even when a business switch drops it meanwhile.
    auto notifier = std::static_pointer_cast<typename Portal::Notifier>(providers.read(Portal::list().notifier()).shared_from_this());
    co_await Portal::reloadList(*notifier);
    if (!alive || !before) co_return;
    Portal::invalidatePreview(providers, before->id);
  }

 private:
  static std::string emailOf(const AuthState& session) { return session.user ? session.user->email : std::string(); }

  Mode currentMode(const AuthState& session) {
    const Tenant* tenant = session.currentTenant ? &*session.currentTenant : nullptr;
    const User* user = session.user ? &*session.user : nullptr;
    return Portal::modeFor(tenant, user, this->props());
  }

  void openDirectory() { goFromPage(this->context(), std::string(Portal::texts.directoryRoute)); }

  ui::Node ownContent(ui::BuildContext& context, Section section) {
    const PortalScreenTexts& texts = Portal::texts;
    const auto& own = this->watch(Portal::ownRecord());
    if (own.isLoading() && !own.hasValue() && !own.hasError()) return portal_kit::portalLoading(texts.prefix);
    if (own.hasError()) {
      // The server was not heard and the device has no copy: nothing says the login has no record.
      return ErrorRetry{.key = ui::Key(std::string(texts.prefix) + "-unread"),
                        .what = std::string(texts.ownRecordName),
                        .failure = own.error(),
                        .onRetry = [this] { ui::spawnFor(*this, refresh(), "reloading the portal"); }};
    }
    const std::optional<Record>* found = own.valueOrNull();
    if (!found || !*found) {
      return portal_kit::notLinkedState(context, texts.prefix, std::string(texts.notLinkedTitle), std::string(texts.ownNotLinked));
    }
    const Record record = **found;
    return body(context, Portal::itemOf(record), &record, true, section);
  }

  ui::Node previewContent(ui::BuildContext& context, const Mode& mode, Section section) {
    const PortalScreenTexts& texts = Portal::texts;
    const auto& list = this->watch(Portal::list());
    const auto found = Portal::resolve(list, emailOf(this->read(authProvider)), mode.previewId);
    if (!found && list.isLoading) return portal_kit::portalLoading(texts.prefix);
    if (!found) {
      std::function<void()> open;
      if (Portal::canView(mode)) open = [this] { openDirectory(); };
      return portal_kit::notLinkedState(context, texts.prefix, std::string(texts.notLinkedTitle), std::string(texts.previewNotLinked),
                                        Portal::canView(mode) ? std::string(texts.openDirectory) : std::string(), std::move(open));
    }
    return body(context, *found, nullptr, false, section);
  }
};
