/*
 * Shows the platform's payment methods as a grid of cards and edits one of them on a page of its
 * own. Methods stay raw JSON: platformMethodForm turns a saved one into form values, the editor
 * keeps those in its controllers and flags, and platformMethodBody turns them back into a request.
 * A provider listed in kMethodProviders is a gateway and can be edited; a saved method of another
 * provider is locked except for its state and default buttons. Opening the editor from the list
 * waits for it to close and then reads the list again. Secrets are never filled in from a saved
 * method, so a blank one is left out of the request.
 */
#include "screens/platform/platform_payment_methods_screen.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/config/integration_addresses.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/clipboard.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<PlatformPaymentMethodsScreen> kPlatformPaymentMethodsScreen{ScreenModule::platform};
// One screen serves both new and saved methods: the id from the route decides which, and it is
// handed on as an optional property.
const ScreenRegistration<PlatformPaymentMethodScreen> kPlatformPaymentMethodScreen{
    ScreenModule::platform, [](const ScreenRequest& request) {
      return view<PlatformPaymentMethodScreen>(PlatformPaymentMethodProps{.methodId = request.id("methodId")});
    }};

// The editor's addresses are made from this one by adding "/new" or "/" and the id, and leave()
// falls back to it.
constexpr const char* kMethodListRoute = "/system/platform/payment-methods";
constexpr ui::Color kMethodViolet = Color::rgb(0x7C3AED);
constexpr ui::Color kMethodAmber = Color::rgb(0xF59E0B);
constexpr ui::Color kMethodGreen = Color::rgb(0x10B981);
constexpr ui::Color kMethodBlue = Color::rgb(0x2564EB);
constexpr ui::Color kMethodSlate = Color::rgb(0x64748B);

// The providers the console knows: their key, label, icon, description, callback path and public
// configuration.
struct MethodProvider {
  // Compared exactly, capitals included, with the "provider" value of a saved method.
  const char* key;
  const char* label;
  const char* icon;
  const char* description;
  // Joined to the public base URL as it stands, so it carries its own leading slash.
  const char* callbackPath;
};

// A row here makes a provider a gateway, with a label, an icon and a callback address. The
// credentials in the request body, the public configuration and the switch for offering it to
// businesses test for "airtel_money" by name, so a further row needs those places extended as
// well.
constexpr MethodProvider kMethodProviders[] = {
    {"airtel_money", "Airtel Money", "phone_android", "Payment prompt sent straight to the customer's Airtel Money phone.",
     "/api/payments/payments/airtel-money-webhook/"},
};

// The pointer leads into the constant table and so stays valid for the whole run; null means the
// provider is not in it.
const MethodProvider* knownMethodProvider(std::string_view key) {
  for (const MethodProvider& provider : kMethodProviders) {
    if (key == provider.key) return &provider;
  }
  return nullptr;
}

// A provider without public settings gets an empty object, so the request field is an object in
// either case.
json methodPublicConfig(std::string_view provider) {
  if (provider == "airtel_money") return {{"checkout", "ussd_push"}, {"needs_phone", true}};
  return json::object();
}

// The unsigned char parameter matters: std::toupper is undefined for negative values, which plain
// char can give for bytes beyond ASCII. The length of the text is unchanged.
std::string methodCapitals(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Trims as well, so " mw " becomes "MW". Used for what is sent; the input filter uses
// methodCapitals, because trimming during typing would swallow spaces.
std::string methodUpper(std::string_view text) { return methodCapitals(trimText(text)); }

// The reference points into `method` or to the static empty object, so `method` must outlive it.
// Callers can look up keys without testing whether a configuration is there.
const json& methodSafeConfig(const json& method) {
  static const json empty = json::object();
  const json& config = platformField(method, "safe_config");
  return config.is_object() ? config : empty;
}

std::string methodIdText(const json& method) {
  const auto id = platformInt(platformField(method, "id"));
  return id ? std::to_string(*id) : std::string();
}

Node methodChip(std::string label, Color color) { return PlatformStatusChip{.status = std::move(label), .color = color}; }

// The chips of a saved method: its state, "default", and for a gateway its environment (`production`
// shown only when asked).
Nodes methodChips(const json& method, bool showProduction) {
  Nodes chips{PlatformStatusChip{.status = platformMethodActive(method) ? "active" : "inactive"}};
  if (platformBool(platformField(method, "is_default"))) chips.push_back(methodChip("default", kMethodViolet));
  const std::string provider = platformRawText(platformField(method, "provider"));
  // Other providers get no environment chip: platformMethodEnvironment answers "production" when
  // nothing is configured, which would say something about them that was never set.
  if (platformProviderIsGateway(provider)) {
    const std::string environment = platformMethodEnvironment(method);
    if (environment == "sandbox") chips.push_back(methodChip("sandbox", kMethodAmber));
    if (environment == "production" && showProduction) chips.push_back(methodChip("production", kMethodGreen));
  }
  return chips;
}

}  // namespace

// ---- providers and the form ----

std::string platformProviderLabel(std::string_view provider) {
  // A provider outside the table still gets a readable name, made from its key by
  // platformHumanize.
  const MethodProvider* known = knownMethodProvider(provider);
  return known ? known->label : platformHumanize(provider);
}

// Being in the table is the whole test. It decides whether a saved method is locked, whether
// credentials are shown and required, and whether an environment chip appears.
bool platformProviderIsGateway(std::string_view provider) { return knownMethodProvider(provider) != nullptr; }

std::string platformProviderIcon(std::string_view provider) {
  const MethodProvider* known = knownMethodProvider(provider);
  return known ? known->icon : "handshake";
}

std::string platformProviderDescription(std::string_view provider) {
  const MethodProvider* known = knownMethodProvider(provider);
  return known ? known->description : "Set up on the server. Only its state can be changed here.";
}

std::string platformProviderCallbackAddress(std::string_view provider) {
  const MethodProvider* known = knownMethodProvider(provider);
  return known ? IntegrationAddresses::publicBaseUrl() + known->callbackPath : std::string();
}

// Reduces free text to the two values the editor's buttons know. "UAT" is lowered to "uat" and
// gives "sandbox"; a missing value or an unlisted word such as "live" gives "production".
std::string platformMethodEnvironment(const json& method) {
  const std::string environment = lowerText(platformRawText(platformField(methodSafeConfig(method), "environment")));
  for (const char* sandbox : {"sandbox", "uat", "test", "staging"}) {
    if (environment == sandbox) return "sandbox";
  }
  return "production";
}

bool platformMethodActive(const json& method) { return platformBool(platformField(method, "is_active"), false); }

// Starts from the typed values and overwrites all but the four secrets, which are not read from
// the saved method. A client secret typed before a reload is therefore still there afterwards,
// while a typed name is replaced by the saved one.
PlatformMethodForm platformMethodForm(const json& method, const PlatformMethodForm& typed) {
  const json& config = methodSafeConfig(method);
  PlatformMethodForm form = typed;
  form.provider = platformRawText(platformField(method, "provider"));
  form.environment = platformMethodEnvironment(method);
  form.active = platformMethodActive(method);
  form.isDefault = platformBool(platformField(method, "is_default"));
  form.offered = platformBool(platformField(method, "offered_to_businesses"));
  form.fee = platformText(platformField(method, "business_fee_percent"), "2.50");
  form.displayName = platformRawText(platformField(method, "display_name"));
  // The method's own currency wins, then the one in its configuration; if both are blank the text
  // falls back to MWK.
  const json& currency = platformRawText(platformField(method, "currency")).empty() ? platformField(config, "currency")
                                                                                    : platformField(method, "currency");
  form.currency = platformText(currency, "MWK");
  form.clientId = form.provider == "airtel_money" ? platformRawText(platformField(config, "client_id")) : std::string();
  form.country = platformText(platformField(config, "country"), "MW");
  form.instructions = platformRawText(platformField(method, "instructions"));
  return form;
}

// Builds the same body for creating and updating. Trimming and capitals are applied here and not
// in the controllers, so the user's text stays as typed when saving fails.
json platformMethodBody(const PlatformMethodForm& form) {
  const std::string provider = trimText(form.provider);
  const std::string currency = methodUpper(form.currency);
  // The same cleaned currency goes into the configuration, the "currency" field and the list of
  // supported ones, so the three cannot differ.
  json config{{"currency", currency}};
  if (provider == "airtel_money") {
    config["client_id"] = trimText(form.clientId);
    config["environment"] = form.environment;
    config["country"] = methodUpper(form.country);
    // Pointers to the form's strings, so the secrets are not copied just to be looped over.
    const std::pair<const char*, const std::string*> secrets[] = {{"client_secret", &form.clientSecret},
                                                                  {"disbursement_pin", &form.disbursementPin},
                                                                  {"encryption_public_key", &form.encryptionPublicKey},
                                                                  {"callback_private_key", &form.callbackPrivateKey}};
    for (const auto& [key, value] : secrets) {
      // A blank secret adds no key at all, instead of an empty value. That goes with the form's
      // promise that leaving the field blank keeps the saved one. Spaces alone count as blank.
      if (std::string text = trimText(*value); !text.empty()) config[key] = std::move(text);
    }
  }
  const std::string fee = trimText(form.fee);
  // Offering is forced to false for any provider but airtel_money, whatever the form's flag says.
  // The fee travels as text, and a blank one becomes "2.50". json::array is spelled out so that a
  // single currency is still sent as a list.
  return {{"provider", provider},
          {"display_name", trimText(form.displayName)},
          {"currency", currency},
          {"supported_currencies", json::array({currency})},
          {"config", std::move(config)},
          {"public_config", methodPublicConfig(provider)},
          {"instructions", trimText(form.instructions)},
          {"offered_to_businesses", provider == "airtel_money" && form.offered},
          {"business_fee_percent", fee.empty() ? std::string("2.50") : fee},
          {"is_active", form.active},
          {"is_default", form.isDefault}};
}

// ---- the list ----

async::Task<void> PlatformPaymentMethodsScreen::load() {
  auto fetch = [repository = read(tenantRepositoryProvider)] { return repository->getPlatformPaymentMethods(); };
  auto keep = [this](std::vector<json>& methods) { methods_ = std::move(methods); };
  co_await loadShell(fetch, keep);
}

// The location is taken by value because the coroutine keeps running after the caller's temporary
// string is gone.
async::Task<void> PlatformPaymentMethodsScreen::open(std::string location) {
  const auto alive = lifetime();
  auto* page = context().find<RoutePageInfo>();
  // Prefers the router that holds this page and falls back to the one found from the context; with
  // neither, nothing is opened.
  AppRouter* router = page && page->router ? page->router : routerOf(context());
  if (!router) co_return;
  co_await router->push(location);
  // The list may have been closed while the editor was open, and load() works on its members, so
  // the token taken before the wait is tested first.
  if (!alive) co_return;
  co_await load();
}

Node PlatformPaymentMethodsScreen::card(BuildContext& context, const json& method) {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  const std::string provider = platformRawText(platformField(method, "provider"));
  // "name" stands in only when "display_name" is null or missing; an empty display name does not
  // count as missing.
  const json& name = platformField(method, "display_name").is_null() ? platformField(method, "name")
                                                                     : platformField(method, "display_name");
  const bool active = platformMethodActive(method);
  const bool isDefault = platformBool(platformField(method, "is_default"));
  const std::string id = methodIdText(method);
  const Color tint = active ? kMethodBlue : kMethodSlate;
  // The tap handler captures the id as text and not the method, since the handler outlives this
  // call and methods_ is replaced by every load.
  return Tappable{
      .key = "platform-method-" + id,
      .onTap = [this, id] { async::spawn(open(std::string(kMethodListRoute) + "/" + id), "opening a payment method"); },
      .label = platformText(name),
      .radius = BorderRadius::all(16),
      .child = Box{.padding = EdgeInsets::all(16), .color = s.card,
                   .border = Border{.color = isDefault ? kMethodBlue : s.border, .width = isDefault ? 2.0 : 1.0},
                   .radius = BorderRadius::all(16),
                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
                       Row{.gap = 12, .children = {
                           Box{.width = 40.0, .height = 40.0, .alignment = alignment::center, .color = tint.withOpacity(0.12),
                               .radius = BorderRadius::all(10), .child = Icon{.name = platformProviderIcon(provider), .color = tint}},
                           Expanded{.child = PlatformTwoLineCell{
                               .title = platformText(name),
                               .subtitle = platformProviderLabel(provider) + " • " + platformText(platformField(method, "currency"), "MWK")}},
                           Icon{.name = "chevron_right", .color = s.muted}}},
                       Wrap{.spacing = 6, .runSpacing = 6, .children = methodChips(method, false)}}}}};
}

Node PlatformPaymentMethodsScreen::build(BuildContext& context) {
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};
  const auto active = std::count_if(methods_.begin(), methods_.end(), [](const json& m) { return platformMethodActive(m); });
  Nodes children;
  children.push_back(PlatformMetricGrid{.key = "platform-methods-figures", .metrics = {{
      .label = "Active methods", .value = std::to_string(active), .caption = fmt::format("{} set up", methods_.size()),
      .icon = "toggle_on", .color = kMethodGreen}}});
  if (methods_.empty()) {
    children.push_back(PlatformEmptyState{.icon = "account_balance_wallet", .title = "No payment methods yet",
                                          .message = "Add a method so that businesses can be paid through the platform."});
  } else {
    Nodes cards;
    for (const json& method : methods_) cards.push_back(card(context, method));
    const bool compact = isPlatformCompact(context);
    // The builder runs after build() has returned, so it owns the cards. It copies them into the
    // rows instead of moving them, because it can run again when the width changes.
    children.push_back(LayoutBuilder{.builder = [cards = std::move(cards), compact](BuildContext&, const Constraints& c) -> Node {
      // One column on compact screens, otherwise three from a width of 1100 and two below it. The
      // width is what the parent gives the grid, not that of the window.
      const int columns = compact ? 1 : (c.maxWidth >= 1100 ? 3 : 2);
      Nodes rows;
      for (std::size_t i = 0; i < cards.size(); i += static_cast<std::size_t>(columns)) {
        Nodes cells;
        for (int k = 0; k < columns; ++k) {
          const std::size_t at = i + static_cast<std::size_t>(k);
          // Empty boxes fill up the last row so that its cards keep the common width. Five cards
          // in three columns give rows starting at 0 and 3; in the second, positions 3 and 4 are
          // cards and position 5 is a box.
          cells.push_back(Expanded{.child = at < cards.size() ? cards[at] : Node(Box{})});
        }
        rows.push_back(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)});
      }
      return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(rows)};
    }});
  }
  return PlatformPageShell{
      .key = "platform-payment-methods",
      .title = "Payment methods",
      .subtitle = "Collection channels the platform offers to businesses.",
      .icon = "account_balance_wallet",
      .loading = loading_,
      .error = error_,
      .onRefresh = [this] { reload(); },
      .actions = {Button{.key = "platform-methods-add", .label = "Add method", .icon = "add", .onPressed = [this] {
        async::spawn(open(std::string(kMethodListRoute) + "/new"), "adding a payment method");
      }}},
      .children = std::move(children)};
}

// ---- the editor ----

void PlatformPaymentMethodScreen::initState() {
  // A new method has nothing to read, so loading_ is cleared by hand; build() shows nothing but
  // the loading state while it is set. No setState is needed before the first build.
  if (isNew()) {
    applyProviderDefaults(provider_);
    loading_ = false;
    return;
  }
  loadAfterFirstFrame();
}

// Typed secrets are emptied when the page closes, whichever way it is left.
void PlatformPaymentMethodScreen::dispose() { clearSecrets(); }

// Judged by the saved method and not by provider_, so a new method is never locked, and neither is
// a saved one before its read has come back.
bool PlatformPaymentMethodScreen::readOnly() const {
  return loaded_.has_value() && !platformProviderIsGateway(platformRawText(platformField(*loaded_, "provider")));
}

// Takes the texts exactly as they stand, untrimmed and with the secrets. save() builds the request
// from this, and load() uses it to carry typed secrets across a read.
PlatformMethodForm PlatformPaymentMethodScreen::typed() const {
  return PlatformMethodForm{.provider = provider_, .environment = environment_, .active = active_, .isDefault = default_,
                            .offered = offered_, .displayName = name_.text(), .currency = currency_.text(),
                            .clientId = clientId_.text(), .clientSecret = clientSecret_.text(), .country = country_.text(),
                            .instructions = instructions_.text(), .disbursementPin = disbursementPin_.text(),
                            .encryptionPublicKey = encryptionKey_.text(), .callbackPrivateKey = callbackKey_.text(),
                            .fee = fee_.text()};
}

// Leaves the four secret controllers alone: they belong to the user's typing and are emptied by
// clearSecrets. Calls no setState; load() runs it from its `keep` step.
void PlatformPaymentMethodScreen::fill(const PlatformMethodForm& form) {
  provider_ = form.provider;
  environment_ = form.environment;
  active_ = form.active;
  default_ = form.isDefault;
  offered_ = form.offered;
  name_.setText(form.displayName);
  currency_.setText(form.currency);
  clientId_.setText(form.clientId);
  country_.setText(form.country);
  instructions_.setText(form.instructions);
  fee_.setText(form.fee);
}

// Replaces the name already in the field, typed or not, with the provider's label.
void PlatformPaymentMethodScreen::applyProviderDefaults(const std::string& provider) {
  name_.setText(platformProviderLabel(provider));
}

// Also called after a successful save. After a failed one the secrets stay, so the user can try
// again without typing them anew.
void PlatformPaymentMethodScreen::clearSecrets() {
  for (TextController* secret : {&clientSecret_, &disbursementPin_, &encryptionKey_, &callbackKey_}) secret->clear();
}

// The client secret is required only while creating: on a saved method a blank one means no
// change. The fields starred in field() must match this list, or a save would be refused without a
// "Required" beside the cause.
bool PlatformPaymentMethodScreen::validate() {
  std::vector<const TextController*> required{&name_, &currency_};
  if (platformProviderIsGateway(provider_)) {
    required.push_back(&clientId_);
    required.push_back(&country_);
    if (isNew()) required.push_back(&clientSecret_);
  }
  // Set whether or not the check passes, so that the fields begin to show what is missing.
  setState([&] { validated_ = true; });
  return std::none_of(required.begin(), required.end(), [](const TextController* c) { return trimText(c->text()).empty(); });
}

namespace {

// The saved method with this id, from the platform's list.
async::Task<json> readMethod(std::shared_ptr<TenantRepository> repository, std::int64_t id) {
  std::vector<json> methods = co_await repository->getPlatformPaymentMethods();
  // An entry without a readable id gives an empty optional, which never equals the wanted id, so
  // it is passed over.
  const auto found = std::find_if(methods.begin(), methods.end(),
                                  [id](const json& m) { return platformInt(platformField(m, "id")) == id; });
  // Thrown from within the fetch, so a method that has been removed takes the same path as a
  // failed read.
  if (found == methods.end()) throw std::runtime_error("This payment method was not found.");
  co_return std::move(*found);
}

}  // namespace

async::Task<void> PlatformPaymentMethodScreen::load() {
  // The lambda is not a coroutine itself: it passes copies to readMethod, whose frame holds them,
  // so the running read does not depend on the lambda's captures.
  auto fetch = [repository = read(tenantRepositoryProvider), id = props().methodId.value_or(0)] {
    return readMethod(repository, id);
  };
  auto keep = [this](json& method) {
    // Must come before the next line, which moves the method away. typed() goes in so that secrets
    // already entered come out unchanged.
    fill(platformMethodForm(method, typed()));
    loaded_ = std::move(method);
  };
  co_await loadShell(fetch, keep);
}

async::Task<void> PlatformPaymentMethodScreen::save() {
  const auto alive = lifetime();
  // validate() comes last because it switches on the error marks, which a tap during a running
  // save or on a locked method should not do. The busy_ test stops a second tap from sending the
  // method twice.
  if (busy_ || readOnly() || !validate()) co_return;
  auto repository = read(tenantRepositoryProvider);
  const bool creating = isNew();
  const std::int64_t id = props().methodId.value_or(0);
  // Built before the first wait, so edits made while the request runs do not reach it.
  json body = platformMethodBody(typed());
  std::optional<std::string> key;
  if (creating) {
    // The body holds the method's secrets: the key is held for their digest.
    key = keyedCreate(createKey_, json{{"body", contentDigest(body.dump())}}).key;
    // Without a key nothing is sent: an earlier attempt with other content may have been recorded,
    // and a second one could add the method twice.
    if (!key) {
      showPlatformSnack(context(), kCreateMayHaveBeenRecorded, true);
      co_return;
    }
  }
  setState([&] { busy_ = true; });
  // co_await is not allowed inside a catch block, so the exception is kept here and handled after
  // it, where the methods can be read again.
  std::exception_ptr thrown;
  try {
    if (creating) {
      co_await repository->createPlatformPaymentMethod(std::move(body), key);
    } else {
      co_await repository->updatePlatformPaymentMethod(id, std::move(body));
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!alive) co_return;
  // Runs after success and failure alike; `thrown` is null on success. It comes before the buttons
  // are released, so the next attempt starts from a settled key.
  if (creating) settleCreate(createKey_, thrown, ApiEndpoints::tenantPlatformPaymentMethods());
  setState([&] { busy_ = false; });
  if (thrown) {
    showPlatformSnack(context(), writeFailureText(thrown), true);
    // Perhaps added: the methods are read again, so that other content may go once they were.
    if (creating && writeOutcomeOf(thrown) == WriteOutcome::unknown) {
      try {
        // The list itself is dropped; what counts is that the read came back. The coroutine ends
        // right after it without touching the page, so this wait needs no further lifetime test.
        co_await repository->getPlatformPaymentMethods();
      } catch (const std::exception&) {
        // Not read: other content stays held back until a read of the methods comes back.
      }
    }
    co_return;
  }
  // leave() comes last because it takes the page away, while the two calls before it still use its
  // controllers and context.
  clearSecrets();
  showPlatformSnack(context(), creating ? "Payment method added." : "Payment method saved.");
  leave();
}

// Changes the saved method at once, without the form's other edits. It works on locked methods
// too, since no provider details are sent.
async::Task<void> PlatformPaymentMethodScreen::quickAction(bool makeDefault) {
  const auto alive = lifetime();
  if (busy_ || !loaded_) co_return;
  const std::int64_t id = props().methodId.value_or(0);
  // Taken from the saved method and not from the form's Active switch, which may hold an unsaved
  // choice. The button's label reads the same value, so "Disable" does deactivate.
  const bool active = platformMethodActive(*loaded_);
  setState([&] { busy_ = true; });
  auto repository = read(tenantRepositoryProvider);
  bool done = true;
  std::string failure;
  bool stale = false;
  try {
    if (makeDefault) {
      co_await repository->setDefaultPlatformPaymentMethod(id);
    } else if (active) {
      co_await repository->deactivatePlatformPaymentMethod(id);
    } else {
      co_await repository->activatePlatformPaymentMethod(id);
    }
  } catch (...) {
    done = false;
    // Both facts are worked out inside the handler, where std::current_exception() still refers to
    // this failure.
    failure = writeFailureText(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive) co_return;
  if (!done) {
    showPlatformSnack(context(), failure, true);
    // A change whose answer was lost may have been made, and one refused as a conflict found the method
    // changed meanwhile: the method is read again, so that the page offers what is right for it now.
    if (stale) co_await load();
    // Reading again was another wait, so the page may have closed since the test above.
    if (!alive) co_return;
    setState([&] { busy_ = false; });
    co_return;
  }
  showPlatformSnack(context(), makeDefault ? "Now the default method." : "Updated.");
  // Brings the chips and buttons in line with the server. It fills the form as well, so unsaved
  // edits other than the secrets give way to the saved values.
  co_await load();
  if (!alive) co_return;
  // Cleared only after the read, so the buttons stay disabled until loaded_ is fresh; an earlier
  // tap would choose between enabling and disabling from the old state.
  setState([&] { busy_ = false; });
}

void PlatformPaymentMethodScreen::leave() {
  auto* page = context().find<RoutePageInfo>();
  // Removes this very page by its id, which ends the list's wait in open(). If there is no such
  // page, or the router does not remove it, the list's route is opened instead.
  if (page && page->router && page->router->remove(page->pageId)) return;
  if (auto* router = routerOf(context())) router->go(kMethodListRoute);
}

void PlatformPaymentMethodScreen::copyCallback(std::string address) {
  Clipboard::setText(address);
  showPlatformSnack(context(), "Callback URL copied.");
}

// A label ending in " *" makes the field required, and the marker is cut off before display:
// "Currency *" has 10 characters and becomes the 8 of "Currency". The lock on saved methods is
// applied here for every text field.
Node PlatformPaymentMethodScreen::field(const char* key, TextController& controller, std::string label, std::string helper,
                                        bool obscured, int lines, bool capitals) {
  const bool required = label.ends_with(" *");
  if (required) label.resize(label.size() - 2);
  std::vector<InputFilter> filters;
  if (capitals) {
    // Changes capitals and nothing else, so "mw" shows as "MW" during typing and the text keeps
    // its length.
    filters.push_back([](const std::string&, const std::string& proposed) { return methodCapitals(proposed); });
  }
  // Stays quiet until the first attempt to save, so a fresh form does not open full of errors.
  const bool missing = required && validated_ && trimText(controller.text()).empty();
  // The empty setState makes the page build again, so "Required" comes and goes with the typing.
  // Before the first attempt there is no mark to update, so the rebuild is skipped. With lines = 5
  // the field starts at two lines and grows to five.
  return TextField{.key = key, .controller = &controller, .label = std::move(label), .helper = std::move(helper),
                   .error = missing ? std::string("Required") : std::string(), .obscured = obscured, .readOnly = readOnly(),
                   .multiline = lines > 1, .minLines = lines > 1 ? 2 : 1, .maxLines = lines,
                   .filters = std::move(filters), .onChanged = [this](const std::string&) { if (validated_) setState([] {}); }};
}

Node PlatformPaymentMethodScreen::heading(BuildContext& context) {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // The test for loaded_ comes first so that the optional is never read while empty; the next text
  // relies on the same order.
  const std::string title = isNew() || !loaded_ ? std::string("Add a payment method")
                                                : platformText(platformField(*loaded_, "display_name"), "Payment method");
  const std::string line = isNew() || !loaded_ ? std::string("Choose how businesses will pay, then enter its details.")
                                               : platformProviderDescription(platformRawText(platformField(*loaded_, "provider")));
  Nodes parts{Text{.text = title, .style = {.size = 24, .weight = 800}, .maxLines = 2},
              Text{.text = line, .style = {.size = 13, .color = s.muted}}};
  if (loaded_) {
    const bool active = platformMethodActive(*loaded_);
    Nodes row = methodChips(*loaded_, true);
    row.push_back(Button{.key = "platform-method-toggle", .label = active ? "Disable" : "Enable",
                         .variant = ButtonVariant::outlined,
                         .onPressed = [this] { async::spawn(quickAction(false), "switching a payment method"); },
                         .enabled = !busy_});
    // The current default has no button to give the role up; another method has to be made the
    // default.
    if (!platformBool(platformField(*loaded_, "is_default"))) {
      row.push_back(Button{.key = "platform-method-default", .label = "Make default", .variant = ButtonVariant::outlined,
                           .onPressed = [this] { async::spawn(quickAction(true), "making a payment method the default"); },
                           .enabled = !busy_});
    }
    parts.push_back(Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)});
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(parts)};
}

Node PlatformPaymentMethodScreen::providerPicker(BuildContext& context) {
  const Color primary = context.theme().colors.primary;
  const ConsoleTones s = consoleTones(context.theme().isDark());
  Nodes cards;
  // Built for new methods alone: the provider of a saved one cannot be changed here.
  for (const MethodProvider& provider : kMethodProviders) {
    const bool selected = provider_ == provider.key;
    // A std::string copy, so that the key can be joined to the card's name, held by the tap
    // handler and assigned to provider_.
    const std::string key = provider.key;
    cards.push_back(Tappable{
        .key = "platform-method-provider-" + key,
        .onTap = [this, key] { setState([&] { provider_ = key; applyProviderDefaults(key); }); },
        .label = provider.label,
        .radius = BorderRadius::all(12),
        .child = Box{.padding = EdgeInsets::all(14), .color = selected ? primary.withOpacity(0.08) : s.card,
                     .border = Border{.color = selected ? primary : s.border, .width = selected ? 2.0 : 1.0},
                     .radius = BorderRadius::all(12),
                     .child = Row{.gap = 12, .children = {
                         Icon{.name = provider.icon, .color = primary},
                         Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = {
                             Text{.text = provider.label, .style = {.weight = 700}},
                             Text{.text = provider.description, .style = {.size = 12, .color = s.muted}}}}},
                         selected ? Node(Icon{.name = "check_circle", .color = primary}) : Node(Box{})}}}});
  }
  return TavrinSectionCard{.key = "platform-method-provider",
                           .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(cards)},
                           .title = "Provider", .look = CardLook::console};
}

// Secrets are never filled from the saved method, so their fields start blank when editing, and
// the helper says what blank means. The star on "Client secret" appears only when creating, as
// validate() expects. The two environment values are the ones platformMethodEnvironment returns.
Node PlatformPaymentMethodScreen::credentials(BuildContext&) {
  const std::string label = platformProviderLabel(provider_);
  const bool creating = isNew();
  const std::string keep = "Leave blank to keep the saved one";
  return TavrinSectionCard{.key = "platform-method-credentials",
                           .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
          SegmentedButtons{.key = "platform-method-environment",
                           .segments = {{.value = "production", .label = "Production"}, {.value = "sandbox", .label = "Sandbox / UAT"}},
                           .selected = environment_,
                           .onChanged = [this](const std::string& value) { setState([&] { environment_ = value; }); }},
          field("platform-method-client-id", clientId_, "Client ID *"),
          field("platform-method-client-secret", clientSecret_, creating ? "Client secret *" : "Client secret",
                creating ? std::string() : keep, true),
          field("platform-method-country", country_, "Country code *", "MW for Malawi", false, 1, true),
          field("platform-method-pin", disbursementPin_, "Disbursement PIN (for paying businesses out)",
                creating ? "Needs the Disbursement product approved by Airtel" : keep, true),
          field("platform-method-encryption-key", encryptionKey_, "Airtel encryption public key",
                creating ? "From the Airtel developer portal (Key management)" : keep, false, 5),
          field("platform-method-callback-key", callbackKey_, "Callback private key (if callback authentication is on)",
                creating ? "From the application settings in the Airtel portal. Set it only when Airtel signs its callbacks."
                         : keep,
                true)}},
                           .title = "Credentials", .subtitle = "From the " + label + " merchant portal.",
                           .look = CardLook::console};
}

// The address is worked out from the chosen provider and is not part of the request. build() shows
// this card for gateways only, so the address is never the empty text that other providers give.
Node PlatformPaymentMethodScreen::callback(BuildContext&) {
  const std::string address = platformProviderCallbackAddress(provider_);
  const std::string label = platformProviderLabel(provider_);
  return TavrinSectionCard{.key = "platform-method-callback", .child = Row{.gap = 8, .children = {
          Expanded{.child = Text{.text = address, .style = {.family = "monospace"}, .selectable = true}},
          IconButton{.key = "platform-method-callback-copy", .icon = "content_copy",
                     .onPressed = [this, address] { copyCallback(address); }, .tooltip = "Copy"}}},
                           .title = "Callback URL", .subtitle = "Register this with " + label +
                  " so it can tell Tavrin when a payment finishes. Every payment is still checked with the provider before it counts.",
                           .look = CardLook::console};
}

Node PlatformPaymentMethodScreen::build(BuildContext& context) {
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // Loading and errors replace the whole form, so no field can be edited before the saved values
  // are in, and the code below has either a new method or a loaded one.
  if (loading_) return Box{.color = s.page, .child = PlatformLoadingState{}};
  if (error_) return Box{.color = s.page, .child = PlatformErrorState{.message = *error_, .onRetry = [this] { reload(); }}};

  // `locked` follows the saved method and `gateway` the chosen provider. For a saved method they
  // are opposites; for a new one `locked` is false whatever is chosen.
  const bool locked = readOnly();
  const bool gateway = platformProviderIsGateway(provider_);
  Nodes column{heading(context)};
  if (isNew()) column.push_back(providerPicker(context));
  column.push_back(TavrinSectionCard{.key = "platform-method-details",
                                     .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
          field("platform-method-name", name_, "Name shown to businesses *"),
          field("platform-method-currency", currency_, "Currency *", {}, false, 1, true)}},
                                     .title = "Details", .look = CardLook::console});
  if (gateway) {
    column.push_back(credentials(context));
    column.push_back(callback(context));
  }
  Nodes checkout{
      field("platform-method-instructions", instructions_, "Instructions for the business", "Optional. Shown before they pay.", false, 5),
      Switch{.key = "platform-method-active", .value = active_, .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
             .enabled = !locked, .label = "Active"},
      Text{.text = "Offered to businesses when they pay", .style = {.size = 12, .color = s.muted}},
      Switch{.key = "platform-method-is-default", .value = default_, .onChanged = [this](bool on) { setState([&] { default_ = on; }); },
             .enabled = !locked, .label = "Default method"},
      Text{.text = "Offered first", .style = {.size = 12, .color = s.muted}}};
  // This switch needs no `enabled` flag: it appears only for airtel_money, which is a gateway and
  // so never locked.
  if (provider_ == "airtel_money") {
    checkout.push_back(Switch{.key = "platform-method-offered", .value = offered_,
                              .onChanged = [this](bool on) { setState([&] { offered_ = on; }); },
                              .label = "Offer to businesses"});
    checkout.push_back(Text{.text = "Businesses can activate it in Settings > Payments to be paid by their customers through the platform",
                            .style = {.size = 12, .color = s.muted}});
    // Hiding the fee does not clear it: fee_ keeps its text, which is sent with the body even
    // while the method is not offered.
    if (offered_) {
      checkout.push_back(field("platform-method-fee", fee_, "Fee businesses pay per payment (%)",
                               "Can be changed for one business in Business Payments"));
    }
  }
  column.push_back(TavrinSectionCard{.key = "platform-method-checkout",
                                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(checkout)},
                                     .title = "Checkout", .look = CardLook::console});

  Nodes bar{Button{.key = "platform-method-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                   .onPressed = [this] { leave(); }, .enabled = !busy_},
            Spacer{}};
  // A locked method gets no save button, and save() refuses it as well through readOnly().
  if (!locked) {
    bar.push_back(Button{.key = "platform-method-save", .label = isNew() ? "Add method" : "Save changes", .icon = "check",
                         .onPressed = [this] { async::spawn(save(), "saving a payment method"); }, .enabled = !busy_,
                         .loading = busy_});
  }
  // The form scrolls inside Expanded, so the button bar below it stays in view. The form takes the
  // full width up to 760 and is centred beyond that: of 1000, the padding leaves 952 and the form
  // uses 760.
  return Box{.key = "platform-payment-method", .color = s.page, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {
      Expanded{.child = Scroll{.padding = EdgeInsets::all(24), .child = Align{
          .alignment = alignment::topCenter,
          .child = Box{.width = infinity, .maxWidth = 760, .child = Column{
              .gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
              .children = std::move(column)}}}}},
      Box{.padding = EdgeInsets::symmetric(24, 12), .color = s.card, .border = Border{.color = s.border, .width = 1},
          .child = Row{.gap = 12, .children = std::move(bar)}}}}};
}
