/*
 * Shows one business on the platform console and runs the operations on it: activation, deletion,
 * domains and default configuration. load() fetches the business, its configuration and the
 * platform's users together and stores them in the screen's fields, from which build() draws the
 * figures, the action buttons and the tables. The actions dereference business_, so their buttons
 * exist only once it is set and test it again on a tap. Each action takes the view's lifetime
 * before its first wait, because the screen can be closed while a dialog or a request is pending.
 * After a change the page is read again through load(), except after a deletion, which leaves for
 * the list.
 */
#include "screens/platform/platform_tenant_detail_screen.hpp"

#include <algorithm>
#include <exception>
#include <functional>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/platform/platform_record_screen.hpp"
#include "screens/platform/platform_tenants_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Constructing this object enters the screen in the registry during static initialization. A
// request without a tenantId yields an empty text, which readBusiness has to turn into a number
// before it asks for anything.
const ScreenRegistration<PlatformTenantDetailScreen> kPlatformTenantDetailScreen{
    ScreenModule::platform, [](const ScreenRequest& request) {
      return view<PlatformTenantDetailScreen>(PlatformTenantDetailProps{.tenantId = request.text("tenantId").value_or("")});
    }};

// Trimming serves the test alone: text with content is returned as it came, spaces included, while
// "   " becomes "-".
std::string dashIfBlank(std::string text) { return trimText(text).empty() ? "-" : text; }

// A key that is absent and one that is blank are treated alike; the test for presence comes first
// because the optional is dereferenced after it.
std::string verticalOf(const Tenant& business) {
  return business.primaryVerticalKey && !trimText(*business.primaryVerticalKey).empty() ? *business.primaryVerticalKey
                                                                                          : "General business";
}

// A table that lists every row: its page size is the row count within 1 … `cap`, paging does nothing.
PlatformDataTableCard wholeTable(std::vector<std::string> columns, std::vector<PlatformRow> rows, int cap,
                                 std::string emptyTitle, std::string emptyMessage) {
  // Counted before the rows are moved into the card. Seven rows under a cap of 25 give a page size
  // of 7, and an empty table gives 1, so the page size is never 0.
  const int count = static_cast<int>(rows.size());
  PlatformPaging paging{.total = count, .pageSize = std::clamp(count, 1, cap), .onPageSize = [](int) {}, .onPrevious = [] {},
                        .onNext = [] {}};
  return PlatformDataTableCard{.columns = std::move(columns), .rows = std::move(rows), .paging = std::move(paging),
                               .emptyTitle = std::move(emptyTitle), .emptyMessage = std::move(emptyMessage)};
}

Node heavy(std::string text) { return Text{.text = std::move(text), .style = {.weight = 700}, .maxLines = 1}; }

struct DomainDialogProps {
  bool compact = false;
};

// Asks for a domain and whether it is to be primary. It closes itself with an object of "domain"
// and "is_primary", the names under which addDomain reads the answer, so both places must change
// together. Cancel closes it without a value.
class DomainDialog final : public StatefulViewOf<DomainDialogProps> {
 public:
  Node build(BuildContext&) override {
    // On a compact screen the body takes whatever width the dialog gives; otherwise it is fixed at
    // 460, which fits within the 520 that showDomainDialog allows.
    Node body = Box{.width = props().compact ? infinity : 460.0,
                    .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
                        TextField{.key = "platform-domain-field", .controller = &domain_, .label = "Domain",
                                  .hint = "shop.example.com", .error = error_, .autofocus = true},
                        Switch{.key = "platform-domain-primary", .value = primary_,
                               .onChanged = [this](bool on) { setState([&] { primary_ = on; }); }, .label = "Make primary"}}}};
    return AlertDialog{
        .title = "Add business domain",
        .content = Scroll{.child = std::move(body)},
        .actions = {Button{.key = "platform-domain-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = "platform-domain-add", .label = "Add domain", .icon = "add", .onPressed = [this] { submit(); }}}};
  }

 private:
  // Emptiness is the one thing tested here. Blank input keeps the dialog open with an error at the
  // field; anything else is handed back trimmed, so " shop.example.com " is sent without its
  // spaces.
  void submit() {
    const std::string text = trimText(domain_.text());
    if (text.empty()) {
      setState([&] { error_ = "Required"; });
      return;
    }
    closePopup(context(), json{{"domain", text}, {"is_primary", primary_}});
  }

  // Kept as a member because the field holds a pointer to it, and so that the typed text outlasts
  // the rebuild caused by flipping the switch.
  TextController domain_;
  bool primary_ = false;
  std::string error_;
};

}  // namespace

// Gives the profile table its rows, in display order, with "-" for what is missing. There are
// eleven, the cap that build() passes to wholeTable for this table; adding a row means raising
// that cap too. The two timestamps are put into JSON because platformDateTimeText takes a JSON
// value, as it does for the users' last login.
std::vector<std::pair<std::string, std::string>> platformTenantProfile(const Tenant& business) {
  return {{"Business name", dashIfBlank(business.displayName())},
          {"Legal name", dashIfBlank(business.legalName.value_or(""))},
          {"Schema", dashIfBlank(business.schemaName)},
          {"Email", dashIfBlank(business.email)},
          {"Phone", dashIfBlank(business.phone.value_or(""))},
          {"Address", dashIfBlank(business.fullAddress())},
          {"Tax ID", dashIfBlank(business.taxId.value_or(""))},
          {"VAT registered", business.vatRegistered ? "Yes" : "No"},
          {"Primary vertical", verticalOf(business)},
          {"Created", dashIfBlank(platformDateTimeText(json(formatIsoTimestamp(business.createdAt))))},
          {"Last updated", dashIfBlank(platformDateTimeText(json(formatIsoTimestamp(business.updatedAt))))}};
}

std::vector<json> platformTenantTeam(const Tenant& business, const std::vector<json>& users) {
  // Holds each login time next to a pointer into `users`, so the login is worked out once per user
  // and sorting moves small pairs instead of whole records. The pointers hold because `users` is
  // not changed here.
  std::vector<std::pair<std::optional<Timestamp>, const json*>> linked;
  for (const json& user : users) {
    if (platformUserBelongsToTenant(user, business)) linked.emplace_back(platformUserLastLogin(user), &user);
  }
  // Latest login first, users who never logged in last, equal cases in the order they came. With A
  // never, B on 3 May, C on 5 May and D never, the result is C, B, A, D.
  std::stable_sort(linked.begin(), linked.end(), [](const auto& a, const auto& b) {
    if (a.first && b.first) return *a.first > *b.first;
    // Two users without a login must compare as equal, hence false for both orders; the sort
    // requires a consistent ordering.
    return a.first.has_value() && !b.first.has_value();
  });
  std::vector<json> team;
  team.reserve(linked.size());
  // The records are copied here, so the result does not depend on `users` any longer.
  for (const auto& entry : linked) team.push_back(*entry.second);
  return team;
}

// Tells the size of a nested value rather than its content: an array of three is counted as
// records, an object with five keys as fields. Plain values are shown as text.
std::string platformConfigSummary(const json& value) {
  if (value.is_array()) return countText(static_cast<double>(value.size()), "record");
  if (value.is_object()) return countText(static_cast<double>(value.size()), "field");
  return platformText(value);
}

async::Task<std::optional<json>> showDomainDialog(BuildContext& context) {
  // The width class is taken from the opener when the dialog is opened, and the builder keeps a
  // copy of it, so it does not refer back to this call.
  DomainDialogProps props{.compact = isPlatformCompact(context)};
  DialogOptions options{.maxWidth = 520};
  // The JSON type named in showDialog below is that of the object DomainDialog closes with;
  // without one, the caller gets an empty optional.
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<DomainDialog>(props); };
  co_return co_await showDialog<json>(context, std::move(options), std::move(layer));
}

namespace {

// The business, its full configuration (empty when that read fails) and the platform's users.
async::Task<std::tuple<Tenant, json, std::vector<json>>> readBusiness(std::shared_ptr<TenantRepository> repository,
                                                                      std::string tenantId) {
  // The id arrives as text from the route. The business is fetched by number and the configuration
  // by text, so both forms are needed. Repository and id are parameters by value, which keeps them
  // in the coroutine across its waits.
  const auto id = platformInt(json(tenantId));
  // An id that is not a number ends the read here, before a request is made.
  if (!id) throw std::runtime_error("Failed to get business");
  // An error here or in the read of the users goes to the caller and fails the whole load; the
  // page has little to show without them.
  Tenant business = co_await repository->getTenantById(*id);
  json config = json::object();
  // The configuration is an extra, so its failure is swallowed and the rest of the page still
  // appears. The table then shows its "No configuration snapshot" text, the same as for an empty
  // configuration.
  try {
    config = co_await repository->getTenantFullConfigById(tenantId);
  } catch (...) {
    config = json::object();
  }
  std::vector<json> users = co_await repository->getPlatformUsers();
  co_return std::tuple<Tenant, json, std::vector<json>>(std::move(business), std::move(config), std::move(users));
}

}  // namespace

// Hands loadShell two steps: one that fetches and one that stores what was fetched. The fields are
// assigned together in the second, so build() does not see a new business beside the users of the
// previous read.
async::Task<void> PlatformTenantDetailScreen::load() {
  auto fetch = [this] { return readBusiness(read(tenantRepositoryProvider), props().tenantId); };
  auto keep = [this](std::tuple<Tenant, json, std::vector<json>>& got) {
    // The names refer to the parts of the result, which is emptied by the moves below.
    auto& [business, config, users] = got;
    business_ = std::move(business);
    // An answer of another kind, such as a list or null, is replaced by an empty object, since
    // build() lists the configuration by its keys.
    config_ = config.is_object() ? std::move(config) : json::object();
    users_ = std::move(users);
  };
  co_await loadShell(fetch, keep);
}

// `active` is the wanted state, not the present one: the button passes the opposite of what it
// shows. business_ must be set.
async::Task<void> PlatformTenantDetailScreen::setTenantActive(bool active) {
  const auto alive = lifetime();
  std::function<async::Task<void>()> reread = [this] { return load(); };
  auto changed = co_await platformSwitchTenant(context(), alive, *business_, active, std::move(reread));
  // An empty result means there is no changed business to show, so the page is left as it is.
  if (!alive || !changed) co_return;
  // The returned record is shown at once, so the status and the button's label change without
  // waiting for the full read that follows.
  setState([&] { business_ = std::move(*changed); });
  co_await load();
}

// The business is passed on as it is now, so business_ must be set. On success the page is not
// read again, since its subject no longer exists; the user is taken to the list instead.
async::Task<void> PlatformTenantDetailScreen::forceDeleteTenant() {
  const auto alive = lifetime();
  std::function<async::Task<void>()> reread = [this] { return load(); };
  const bool deleted = co_await platformDeleteTenant(context(), alive, *business_, std::move(reread));
  // Without a deletion the user stays on the page.
  if (!alive || !deleted) co_return;
  goFromPage(this->context(), "/system/platform/tenants");
}

async::Task<void> PlatformTenantDetailScreen::addDomain() {
  const auto alive = lifetime();
  // Copied before the dialog opens, because a reload during the wait may replace business_.
  const std::string id = std::to_string(business_->id);
  const auto answer = co_await showDomainDialog(context());
  if (!alive || !answer) co_return;
  const std::string domain = platformRawText(platformField(*answer, "domain"));
  const bool primary = platformBool(platformField(*answer, "is_primary"));
  // The key is made from the content of the request together with domainKey_, a member that
  // outlasts this call. It is sent with the domain and settled afterwards, which lets a later
  // attempt be told apart from a repeated one.
  const KeyedCreate create = keyedCreate(domainKey_, json{{"domain", domain}, {"is_primary", primary}});
  // Without a key nothing is sent. The user is told that the domain may already have been
  // recorded, and the page is read again so that the domain table can show whether it was.
  if (!create.key) {
    showPlatformSnack(context(), kCreateMayHaveBeenRecorded, true);
    co_await load();
    co_return;
  }
  // The request owns copies of what it needs, including a share of the repository, and so does not
  // reach into the screen when it runs.
  auto write = [repository = read(tenantRepositoryProvider), id, domain, primary, key = *create.key] {
    return repository->addDomainToTenant(id, domain, primary, key);
  };
  std::function<async::Task<void>()> reload = [this] { return load(); };
  // Settled before the page is read again, so that its read tells what became of the domain.
  std::function<void(const std::exception_ptr&)> settle = [this, id](const std::exception_ptr& failure) {
    settleCreate(domainKey_, failure, ApiEndpoints::tenantDetail(id));
  };
  co_await platformSend(context(), alive, write, "Domain added.", std::move(reload), std::move(settle));
}

// The domain is taken by value: the table row it came from can be rebuilt while the dialog is
// open.
async::Task<void> PlatformTenantDetailScreen::removeDomain(Domain domain) {
  const auto alive = lifetime();
  // A copy, so that the name in the question and the id in the request belong to the same business
  // even if business_ is replaced meanwhile.
  const Tenant business = *business_;
  // The domain's own name is passed as the text to confirm, a stronger step than the plain
  // question in initializeConfigs().
  const bool confirmed = co_await showPlatformForceDeleteDialog(
      context(), "Remove business domain",
      fmt::format("This removes \"{}\" from {}. It does not delete the tenant.", domain.domain, business.displayName()),
      domain.domain, "Confirm domain", "Remove domain");
  if (!alive || !confirmed) co_return;
  // Unlike an added domain, a removal is sent without a key and has nothing to settle, so
  // platformSend gets just the reload.
  auto write = [repository = read(tenantRepositoryProvider), id = std::to_string(business.id), name = domain.domain] {
    return repository->removeDomainFromTenant(id, name);
  };
  std::function<async::Task<void>()> reload = [this] { return load(); };
  co_await platformSend(context(), alive, write, "Domain removed.", std::move(reload));
}

// Takes the same course as removeDomain: copy the business, ask, check lifetime and answer, send,
// read again. Nothing is sent if the question is declined.
async::Task<void> PlatformTenantDetailScreen::initializeConfigs() {
  const auto alive = lifetime();
  const Tenant business = *business_;
  const bool confirmed = co_await askToConfirm(
      context(), "platform-tenant-initialize", "Initialize configuration?",
      fmt::format("This creates the default configuration of \"{}\" where it is missing.", business.displayName()),
      "Cancel", "Initialize", false);
  if (!alive || !confirmed) co_return;
  auto write = [repository = read(tenantRepositoryProvider), id = std::to_string(business.id)] {
    return repository->initializeTenantConfigsById(id);
  };
  std::function<async::Task<void>()> reload = [this] { return load(); };
  co_await platformSend(context(), alive, write, "Business configuration initialized.", std::move(reload));
}

ui::Node PlatformTenantDetailScreen::build(BuildContext& context) {
  // Watched for its effect alone: a change of session rebuilds the page, and the access test below
  // is made again.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};

  Nodes children;
  // These two exist before the business is loaded, so the user can go back or try again after a
  // failed read. Refresh is disabled while a read is running.
  Nodes actions{Button{.key = "platform-tenant-back", .label = "Businesses", .icon = "arrow_back",
                       .variant = ButtonVariant::outlined, .onPressed = [this] { goFromPage(this->context(), "/system/platform/tenants"); }},
                Button{.key = "platform-tenant-refresh", .label = "Refresh", .icon = "refresh",
                       .variant = ButtonVariant::outlined, .onPressed = [this] { reload(); }, .enabled = !loading_}};
  std::string title = "Business details";
  std::string subtitle = "Inspect the business's health, domains and activity.";
  if (business_) {
    // A reference for the length of this build. The handlers below must not capture it, as a
    // reload replaces business_; they take copies of single values or go through `this`.
    const Tenant& business = *business_;
    title = business.displayName();
    subtitle = business.schemaName + " - " + verticalOf(business);
    // Worked out from the whole user list; picking the users of this business is left to the
    // function.
    const TenantUsageSignal signal = platformTenantUsageSignal(business, users_);
    children.push_back(PlatformMetricGrid{
        .key = "platform-tenant-figures",
        .metrics = {{.label = "Business status", .value = business.isActive ? "Active" : "Inactive",
                     .icon = business.isActive ? "verified" : "pause_circle",
                     .color = business.isActive ? Color::rgb(0x10B981) : Color::rgb(0xEF4444)},
                    {.label = "Usage signal", .value = signal.label, .caption = signal.detail, .icon = "monitor_heart",
                     .color = signal.color},
                    {.label = "Active users", .value = std::to_string(signal.activeUsers30d),
                     .caption = fmt::format("{} active in 7 days", signal.activeUsers7d), .icon = "people",
                     .color = Color::rgb(0x2564EB)}}});

    const bool active = business.isActive;
    // Turns an action into a tap handler. business_ is tested at the moment of the tap, because
    // the actions dereference it. The name is kept as a bare pointer, so pass string literals.
    auto run = [this](const char* name, std::function<async::Task<void>()> action) {
      return [this, name, action] {
        if (business_) act(name, action);
      };
    };
    // One button serves both directions of the state: for an active business it reads "Deactivate"
    // and calls setTenantActive(false), otherwise "Reactivate" with true. Deletion is the one
    // filled button, in red, to set it apart from the outlined ones.
    children.push_back(TavrinSectionCard{.key = "platform-tenant-actions",
                                         .child = Wrap{.spacing = 8, .runSpacing = 8, .children = {
            Button{.key = "platform-tenant-initialize", .label = "Initialize configuration", .icon = "settings_suggest",
                   .variant = ButtonVariant::outlined,
                   .onPressed = run("platform business configuration", [this] { return initializeConfigs(); })},
            Button{.key = "platform-tenant-add-domain", .label = "Add domain", .icon = "add_link",
                   .variant = ButtonVariant::outlined, .onPressed = run("platform business domain", [this] { return addDomain(); })},
            Button{.key = "platform-tenant-state", .label = active ? "Deactivate" : "Reactivate",
                   .icon = active ? "pause" : "play_arrow", .variant = ButtonVariant::outlined,
                   .onPressed = run("platform business state", [this, active] { return setTenantActive(!active); })},
            Button{.key = "platform-tenant-delete", .label = "Permanent delete", .icon = "delete_forever",
                   .onPressed = run("platform business delete", [this] { return forceDeleteTenant(); }),
                   .background = platform_colors::red, .foreground = Color::rgb(0xFFFFFF)}}},
                                         .title = "Platform actions",
                                         .subtitle = "Operational actions for account support and the business's lifecycle.",
                                         .icon = "tune", .look = CardLook::console});

    std::vector<PlatformRow> profile;
    // The loop keeps the returned list alive until it ends, and the cells copy their texts from
    // it.
    for (auto& [name, value] : platformTenantProfile(business)) {
      profile.push_back({.cells = {{.content = heavy(name)}, {.content = Text{.text = value}}}});
    }
    children.push_back(TavrinSectionCard{.key = "platform-tenant-profile",
                                         .child = wholeTable({"Field", "Value"}, std::move(profile), 11, "No records found",
                                                             "Try changing the filters or refreshing the page."),
                                         .title = "Business profile",
                                         .subtitle = "Public-schema identity, legal and platform registration details.",
                                         .icon = "badge", .look = CardLook::console});

    std::vector<PlatformRow> team;
    for (const json& user : platformTenantTeam(business, users_)) {
      std::string groups;
      // Joins the names with commas, for example "Owners, Cashiers". A user without groups gets
      // "-" in the cell below.
      for (const json& group : platformUserGroups(user)) {
        if (!groups.empty()) groups += ", ";
        groups += platformText(platformField(group, "name"));
      }
      // The handler holds its own copy of the user, because the team list is a temporary that ends
      // with this loop. Its flag is ignored: selecting and unselecting both open the record.
      team.push_back({.cells = {{.content = heavy(platformUserDisplay(user))},
                                platformTextCell(platformUserEmail(user)),
                                {.content = Text{.text = groups.empty() ? "-" : groups, .maxLines = 2}},
                                {.content = PlatformStatusChip{.status = platformBool(platformField(user, "is_active")) ? "active" : "inactive"}},
                                {.content = Text{.text = platformDateTimeText(platformField(user, "last_login")), .maxLines = 1}}},
                      .onSelect = [this, user](bool) {
                        async::spawn(openPlatformRecord(this->context(), PlatformRecordKind::user, user), "platform user record");
                      }});
    }
    children.push_back(TavrinSectionCard{.key = "platform-tenant-team",
                                         .child = wholeTable({"User", "Email", "Groups", "Status", "Last login"}, std::move(team), 25, "No linked users found",
                            "No public user relationship was returned for this tenant."),
                                         .title = "Team members",
                                         .subtitle = "Public user accounts linked to this business and their latest login signal.",
                                         .icon = "people", .look = CardLook::console});

    std::vector<PlatformRow> domains;
    // A business without a domain list is treated as one with an empty list, and the table shows
    // its "No domains configured" text.
    for (const Domain& domain : business.domains.value_or(std::vector<Domain>{})) {
      // The removal handler carries a copy of this row's domain, and the button's key contains the
      // name, which keeps the buttons of different rows apart.
      domains.push_back({.cells = {{.content = heavy(domain.domain)},
                                   platformTextCell(domain.isPrimary ? "Yes" : "No"),
                                   {.content = PlatformStatusChip{.status = domain.isActive ? "active" : "inactive"}},
                                   {.content = Button{.key = "platform-domain-remove-" + domain.domain, .label = "Remove",
                                                      .icon = "delete", .variant = ButtonVariant::text,
                                                      .onPressed = run("platform business domain removal",
                                                                       [this, domain] { return removeDomain(domain); }),
                                                      .foreground = platform_colors::red}}}});
    }
    // Offers adding a domain a second time, next to the table; both buttons run the same
    // addDomain().
    children.push_back(TavrinSectionCard{.key = "platform-tenant-domains",
                                         .child = wholeTable({"Domain", "Primary", "Status", "Actions"}, std::move(domains), 25, "No domains configured",
                            "Add a domain when this business needs a custom address."),
                                         .title = "Domains", .subtitle = "Web addresses attached to this business.",
                                         .icon = "language",
                                         .actions = {Button{.key = "platform-domains-add", .label = "Add domain", .icon = "add", .variant = ButtonVariant::outlined,
                           .onPressed = run("platform business domain", [this] { return addDomain(); })}},
                                         .look = CardLook::console});

    std::vector<PlatformRow> config;
    // entry.key() is defined for objects alone and throws for other JSON values. Keys come in
    // alphabetical order, the order in which nlohmann::json stores them, whatever order the server
    // sent.
    if (config_.is_object()) {
      for (auto entry = config_.begin(); entry != config_.end(); ++entry) {
        config.push_back({.cells = {{.content = heavy(entry.key())}, platformTextCell(platformConfigSummary(entry.value()))}});
      }
    }
    children.push_back(TavrinSectionCard{.key = "platform-tenant-config",
                                         .child = wholeTable({"Area", "Summary"}, std::move(config), 50, "No configuration snapshot",
                            "No configuration details were returned for this business."),
                                         .title = "Configuration snapshot",
                                         .subtitle = "A quick read of the business configuration returned by the platform API.",
                                         .icon = "settings", .look = CardLook::console});
  }

  // Without a business the shell still gets the two general actions and the default texts, with an
  // empty list of cards, so loading and failure are shown in the same frame.
  return PlatformPageShell{.key = "platform-tenant-detail",
                           .title = std::move(title),
                           .subtitle = std::move(subtitle),
                           .icon = "apartment",
                           .loading = loading_,
                           .error = error_,
                           .onRefresh = [this] { reload(); },
                           .actions = std::move(actions),
                           .children = std::move(children)};
}
