/*
 * Loads the online shop's settings into text controllers and switches, and sends them all back in
 * one request. The opening read stores its answer in settings_ and passes it to _fill; build then
 * picks an error view, a skeleton or the form from loadError_ and settings_. Edits change only the
 * controllers and the bool members, which _body gathers for _save. A save answered with settings
 * refills the form, while one of unknown outcome starts _readAgain, which renews settings_ and
 * leaves the fields alone. The coroutines take lifetime() before their first await and test it
 * before touching a member afterwards.
 */
#include "screens/sales_operations/online_store_settings_screen.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/online_store_providers.hpp"
#include "screens/sales_operations/online_orders_screen.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/clipboard.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/ui.hpp"

using Map = OnlineStoreSettingsScreen::Map;
using online_orders::_text;

namespace {

using namespace ui;

const ScreenRegistration<OnlineStoreSettingsScreen> kOnlineStoreSettingsScreen{ScreenModule::salesOperations};

// A missing key, a null or a value of another type, such as the string "true" or the number 1,
// reads as false. The member's default plays no part: pickup_ starts as true, yet an answer
// without allow_pickup turns it off.
bool _b(const Map& settings, const char* key) {
  const auto found = settings.find(key);
  return found != settings.end() && found->is_boolean() && found->get<bool>();
}

// A stored amount as the business writes amounts, so that saving reads it back with the same separators.
std::string amountText(const Map& settings, const char* key) {
  const std::string text = _text(settings, key);
  // The text is wrapped in a JSON value because that is what json_value::number is given here.
  // When it yields no number, the stored text is shown unchanged, so nothing is lost from the
  // field.
  const auto value = json_value::number(nlohmann::json(text));
  return value ? PriceFormatter::formatWithoutSymbol(*value, 2) : text;
}

// Stretching gives the children the card's full width, while the minimum main axis size keeps the
// card only as tall as its content.
Node card(BuildContext& context, Nodes children) {
  const Theme& theme = context.theme();
  return Box{.padding = EdgeInsets::all(16),
             .color = theme.colors.surface,
             .border = {theme.colors.outline.withOpacity(0.35), 1},
             .radius = BorderRadius::all(14),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

Node heading(std::string text) { return Text{.text = std::move(text), .style = {.size = 15, .weight = 700}}; }

// A switch with its title and subtitle; `switchKey` names the switch itself.
struct SwitchTile {
  Key key = {};
  Key switchKey = {};
  std::string title = {};
  // An empty subtitle or icon leaves its widget out of the row altogether, so no blank line or gap
  // appears.
  std::string subtitle = {};
  std::string icon = {};
  bool value = false;
  // The tile holds no state of its own: the callback has to store the new value and rebuild,
  // because the switch is drawn from value.
  std::function<void(bool)> onChanged = {};

  Node build(BuildContext& context) const {
    Nodes text{Text{.text = title, .style = {.size = 14, .weight = 600}}};
    if (!subtitle.empty()) text.push_back(Text{.text = subtitle, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}});
    Nodes row;
    if (!icon.empty()) row.push_back(Icon{.name = icon, .color = context.theme().colors.primary});
    // Takes the width left over by the icon and the switch, which pushes the switch to the right
    // edge whatever the length of the title.
    row.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(text)}});
    row.push_back(Switch{.key = switchKey, .value = value, .onChanged = onChanged});
    return Row{.gap = 12, .children = std::move(row)};
  }
};

}  // namespace

std::optional<std::string> OnlineStoreSettingsScreen::_amount(const std::string& text) {
  // A blank field counts as zero, so clearing the fee or the minimum does not stop the save.
  if (trimText(text).empty()) return "0.00";
  const auto cents = parseCashCountCents(text);
  if (!cents) return std::nullopt;
  // Works on whole cents, so no floating-point rounding comes in. 1505 cents give 15 and 5, and
  // the two-digit padding turns that into 15.05 instead of 15.5. The point is fixed here, whatever
  // separators the field was typed with.
  return fmt::format("{}.{:02}", *cents / 100, *cents % 100);
}

// The read runs on its own, since initState cannot await it. Until it ends, build finds neither
// settings_ nor loadError_ and shows the skeleton.
void OnlineStoreSettingsScreen::initState() { ui::spawnFor(*this, _load(), "loading the online shop"); }

// Overwrites every field and switch, including text typed but not saved. _load and _save call it
// inside setState, so that the switches are redrawn with the new values. A setting added to the
// form has to be added here and in _body as well, or it would be sent with its default.
void OnlineStoreSettingsScreen::_fill(const Map& settings) {
  title_.setText(_text(settings, "title"));
  welcome_.setText(_text(settings, "welcome_message"));
  pickupInstructions_.setText(_text(settings, "pickup_instructions"));
  // The two amounts go through amountText and not through _text alone, because _amount later has
  // to parse what stands in these fields.
  deliveryFee_.setText(amountText(settings, "delivery_fee"));
  deliveryAreas_.setText(_text(settings, "delivery_areas"));
  minimumOrder_.setText(amountText(settings, "minimum_order"));
  about_.setText(_text(settings, "website_about"));
  enabled_ = _b(settings, "is_enabled");
  pickup_ = _b(settings, "allow_pickup");
  delivery_ = _b(settings, "allow_delivery");
  payLater_ = _b(settings, "allow_pay_later");
  showOutOfStock_ = _b(settings, "show_out_of_stock");
  tableOrdering_ = _b(settings, "table_ordering_enabled");
  bookings_ = _b(settings, "website_bookings");
  services_ = _b(settings, "website_services");
  enquiries_ = _b(settings, "website_enquiries");
  tracking_ = _b(settings, "website_tracking");
}

// Used for the opening read and for Retry. The outcome is collected in locals, because no member
// may be written until the lifetime check after the await has passed.
async::Task<void> OnlineStoreSettingsScreen::_load() {
  const auto alive = lifetime();
  // On a retry this takes the error view down; with settings_ still empty, build falls back to the
  // skeleton while the read runs.
  setState([&] { loadError_.reset(); });
  auto repository = read(onlineStoreRepositoryProvider);
  std::optional<Map> loaded;
  std::string failure;
  try {
    loaded = co_await repository->settings();
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
  }
  // The screen may have been closed during the await. Everything below uses members, so it has to
  // stay behind this check.
  if (!alive) co_return;
  setState([&] {
    if (loaded) {
      // The answer is kept whole besides filling the form, because _form also reads display_title
      // and url from it, which have no field of their own.
      settings_ = *loaded;
      _fill(*loaded);
    } else {
      // settings_ stays empty here, so build offers Retry and no Save button.
      loadError_ = failure;
    }
  });
}

async::Task<void> OnlineStoreSettingsScreen::_readAgain() {
  const auto alive = lifetime();
  auto repository = read(onlineStoreRepositoryProvider);
  std::optional<Map> held;
  try {
    held = co_await repository->settings();
  } catch (const std::exception&) {
    // Not read: the save stays held back until a read answers.
  }
  // A failed read changes nothing and does not set loadError_, so the form stays on screen with
  // what was typed.
  if (!alive || !held) co_return;
  setState([&] { settings_ = std::move(*held); });
}

// Returns either a body with an empty problem or no body with the message to show. The fee is
// checked before the minimum, so when neither can be read only the fee is reported. Visibility
// plays no part: a hidden field's controller keeps its text, and that text is still sent.
OnlineStoreSettingsScreen::Body OnlineStoreSettingsScreen::_body() const {
  const auto fee = _amount(deliveryFee_.text());
  // The sample amount is formatted at run time, so that the message shows it in the form the
  // business writes amounts.
  if (!fee) return {.body = std::nullopt, .problem = "Enter the delivery fee as an amount, such as " + PriceFormatter::formatWithoutSymbol(1500, 2) + "."};
  const auto minimum = _amount(minimumOrder_.text());
  if (!minimum) return {.body = std::nullopt, .problem = "Enter the minimum order as an amount, such as " + PriceFormatter::formatWithoutSymbol(1500, 2) + "."};
  // nlohmann::json builds an object from this list because each element is a pair that starts with
  // a string; one element of another shape would turn the whole into an array. The amounts go as
  // strings with two decimals, the switches as booleans, and the free texts without surrounding
  // blanks.
  nlohmann::json body{{"is_enabled", enabled_},
                      {"title", trimText(title_.text())},
                      {"welcome_message", trimText(welcome_.text())},
                      {"allow_pickup", pickup_},
                      {"pickup_instructions", trimText(pickupInstructions_.text())},
                      {"allow_delivery", delivery_},
                      {"delivery_fee", *fee},
                      {"delivery_areas", trimText(deliveryAreas_.text())},
                      {"minimum_order", *minimum},
                      {"allow_pay_later", payLater_},
                      {"show_out_of_stock", showOutOfStock_},
                      {"table_ordering_enabled", tableOrdering_},
                      {"website_bookings", bookings_},
                      {"website_services", services_},
                      {"website_enquiries", enquiries_},
                      {"website_tracking", tracking_},
                      {"website_about", trimText(about_.text())}};
  return {.body = std::move(body), .problem = {}};
}

// Works in a fixed order: checks that send nothing, then the key, the request, the settling of the
// key, and last the form and the message. Settling has to follow the request, as it needs to know
// how the request ended.
async::Task<void> OnlineStoreSettingsScreen::_save() {
  const auto alive = lifetime();
  // The disabled button only takes effect at the next rebuild; this test also stops a second call
  // that arrives before then.
  if (saving_) co_return;
  // Applies even while enabled_ is off, so a shop cannot be stored with neither way of getting an
  // order.
  if (!pickup_ && !delivery_) {
    AppSnackBar::showError(context(), "Offer pickup, delivery or both.");
    co_return;
  }
  Body body = _body();
  if (!body.body) {
    AppSnackBar::showError(context(), body.problem);
    co_return;
  }
  // Has to run before the body is moved into the request below, because the key is worked out from
  // that body.
  const KeyedCreate keyed = keyedCreate(saveKey_, *body.body);
  // Without a key nothing is sent, and saving_ has not been set yet, so the Save button stays
  // usable.
  if (!keyed.key) {
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  // Set only after the last early return of the checks, so none of them can leave the button
  // disabled.
  setState([&] { saving_ = true; });
  auto repository = read(onlineStoreRepositoryProvider);
  std::optional<Map> stored;
  std::string failure;
  // Kept for later instead of being dealt with in the catch block: settling the key writes to
  // saveKey_, a member, and that must wait for the lifetime check.
  std::exception_ptr thrown;
  try {
    stored = co_await repository->saveSettings(std::move(*body.body), *keyed.key);
  } catch (const std::exception& error) {
    thrown = std::current_exception();
    // The form keeps what was entered and its key: saved again, the same settings go under it.
    failure = writeFailureText(error);
  }
  if (!alive) co_return;
  // Also runs after a success, then with a null exception, so that the key is settled for either
  // outcome.
  settleCreate(saveKey_, thrown, "/api/tenant-config/online-store/");
  // A save that clearly failed or succeeded needs no second read. This one runs on its own, so the
  // error message and the button do not wait for it.
  if (thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown) ui::spawnFor(*this, _readAgain(), "reading the online shop again");
  if (stored) {
    // An answer that holds no settings leaves the form as it was sent.
    if (!stored->empty()) {
      // The form now shows what the server says it stored, which may differ from what was typed.
      setState([&] {
        settings_ = *stored;
        _fill(*stored);
      });
    }
    AppSnackBar::showSuccess(context(), "Online shop saved");
  } else {
    AppSnackBar::showError(context(), failure);
  }
  // Reached after a success and after a caught failure alike, which makes the button usable again
  // in both cases.
  setState([&] { saving_ = false; });
}

// The business's modules decide which switches appear. A switch that is left out keeps the value
// _fill gave it, and _body sends that value back unchanged.
Node OnlineStoreSettingsScreen::_offers(BuildContext& context) {
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  // While the modules are not available every test is false, so the card holds just the requests
  // switch and the text about the business.
  const auto on = [&modules](const char* key) { return modules && modules->contains(key); };
  Nodes rows{heading("What your website offers")};
  std::vector<std::string> kinds;
  if (on("hospitality")) kinds.push_back("rooms and event spaces");
  if (on("restaurant")) kinds.push_back("tables");
  // Two modules lead to the same word, so they share one test; with two separate ones a business
  // that has both would read "appointments, appointments".
  if (on("salon") || on("health")) kinds.push_back("appointments");
  if (!kinds.empty()) {
    std::string joined;
    // The separator goes in front of every entry but the first: with hospitality and salon active
    // this gives "rooms and event spaces, appointments".
    for (const auto& kind : kinds) joined += (joined.empty() ? "" : ", ") + kind;
    rows.push_back(SwitchTile{.switchKey = "online-bookings", .title = "Take bookings online",
                              .subtitle = "Customers can book " + joined + ". Each booking reaches you to confirm, and holds its place until you do.",
                              .value = bookings_, .onChanged = [this](bool v) { setState([&] { bookings_ = v; }); }});
  }
  // The modules differ from those for bookings: salon brings both switches, health only bookings
  // and pharmacy only this one.
  if (on("salon") || on("pharmacy")) {
    rows.push_back(SwitchTile{.switchKey = "online-services", .title = "List your services and prices",
                              .subtitle = "Shown on your website from what you have set up here.", .value = services_,
                              .onChanged = [this](bool v) { setState([&] { services_ = v; }); }});
  }
  if (on("logistics")) {
    rows.push_back(SwitchTile{.switchKey = "online-tracking", .title = "Let customers track a parcel",
                              .subtitle = "With the order number and the phone it is going to.", .value = tracking_,
                              .onChanged = [this](bool v) { setState([&] { tracking_ = v; }); }});
  }
  // Added without a module test, so the card is never just a heading.
  rows.push_back(SwitchTile{.switchKey = "online-enquiries", .title = "Accept requests from customers",
                            .subtitle = "Quotes, custom orders and questions. They arrive under Website requests.", .value = enquiries_,
                            .onChanged = [this](bool v) { setState([&] { enquiries_ = v; }); }});
  rows.push_back(TextField{.key = "online-about", .controller = &about_, .label = "About your business",
                           .hint = "A few lines for your home page.", .multiline = true, .minLines = 1, .maxLines = 3});
  return card(context, std::move(rows));
}

// The button callbacks take their own copy of url, because they run long after the caller's
// string, a local of _form, is gone.
Node OnlineStoreSettingsScreen::linkCard(BuildContext& context, const std::string& url) {
  const Theme& theme = context.theme();
  return card(context, {Row{.gap = 12, .children = {Icon{.name = "link", .color = theme.colors.primary},
                                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                             .children = {Text{.text = url, .style = {.weight = 600}, .selectable = true},
                                                                                          Text{.text = "Share this link with your customers",
                                                                                               .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}},
                        Wrap{.spacing = 8, .runSpacing = 8,
                             .children = {Button{.key = "online-copy-link", .label = "Copy link", .icon = "content_copy", .variant = ButtonVariant::outlined,
                                                 .onPressed = [this, url] {
                                                   Clipboard::setText(url);
                                                   // Asks the screen for its context at the moment of
                                                   // the press and does not hold on to the reference
                                                   // passed for this build.
                                                   AppSnackBar::showSuccess(this->context(), "Link copied");
                                                 }},
                                          Button{.key = "online-open-link", .label = "Open", .icon = "open_in_new", .variant = ButtonVariant::text,
                                                 .onPressed = [url] { async::spawn(UrlLauncher::launch(url), "opening the shop's website"); }}}}});
}

// Needs settings_ to be set, since it is dereferenced without a test; build calls this only in
// that case.
Node OnlineStoreSettingsScreen::_form(BuildContext& context) {
  const Theme& theme = context.theme();
  const Map& settings = *settings_;
  // Comes from the last answer, not from the title field, so the hint and the helper text stay the
  // same while the user types a new name.
  const std::string displayTitle = _text(settings, "display_title");
  Nodes sections{
      card(context, {SwitchTile{.switchKey = "online-enabled", .title = "Take orders on your website",
                                .subtitle = enabled_ ? "Customers can browse and order. New orders appear in Online orders."
                                                     : "Turn on to let customers order from your website.",
                                .value = enabled_, .onChanged = [this](bool v) { setState([&] { enabled_ = v; }); }}}),
      _offers(context),
      card(context, {SwitchTile{.switchKey = "online-table-ordering", .title = "Table ordering by QR code",
                                .subtitle = "Diners scan the code on their table to order from the menu. Print the codes from Restaurant > "
                                            "Floor plan. Works even with the online shop off.",
                                .icon = "qr_code_2", .value = tableOrdering_,
                                .onChanged = [this](bool v) { setState([&] { tableOrdering_ = v; }); }}}),
  };
  // With an empty url there is nothing to copy or open, so the whole card is left out.
  if (const std::string url = _text(settings, "url"); !url.empty()) sections.push_back(linkCard(context, url));

  Nodes shop{heading("Your shop"),
             TextField{.key = "online-title", .controller = &title_, .label = "Name on the website", .hint = displayTitle,
                       .helper = "For example \"Shop\" or \"Menu\". Leave empty to use \"" + displayTitle + "\".", .maxLength = 60},
             TextField{.key = "online-welcome", .controller = &welcome_, .label = "Welcome message (optional)",
                       .hint = "Opening hours, specials, anything customers should know", .multiline = true, .minLines = 2, .maxLines = 4}};
  sections.push_back(card(context, std::move(shop)));

  Nodes getting{heading("How customers get their order"),
                SwitchTile{.switchKey = "online-pickup", .title = "Pickup", .value = pickup_,
                           .onChanged = [this](bool v) { setState([&] { pickup_ = v; }); }}};
  // The pickup switch rebuilds the screen, so this field appears and disappears with it. Its text
  // lives in the controller, a member, and is still there when pickup is turned on again.
  if (pickup_) {
    getting.push_back(TextField{.key = "online-pickup-instructions", .controller = &pickupInstructions_,
                                .label = "Pickup instructions (optional)", .hint = "Where and when to collect", .maxLength = 255});
  }
  getting.push_back(SwitchTile{.switchKey = "online-delivery", .title = "Delivery", .value = delivery_,
                               .onChanged = [this](bool v) { setState([&] { delivery_ = v; }); }});
  if (delivery_) {
    // The currency prefix is a separate widget beside the input. It is not part of the
    // controller's text, so _amount does not have to strip it.
    getting.push_back(TextField{.key = "online-delivery-fee", .controller = &deliveryFee_, .label = "Delivery fee",
                                .helper = "0 for free delivery", .prefix = Text{.text = PriceFormatter::inputPrefix()}});
    getting.push_back(TextField{.key = "online-delivery-areas", .controller = &deliveryAreas_, .label = "Where you deliver (optional)",
                                .multiline = true, .minLines = 1, .maxLines = 3});
  }
  sections.push_back(card(context, std::move(getting)));

  Nodes payment{heading("Orders and payment"),
                TextField{.key = "online-minimum-order", .controller = &minimumOrder_, .label = "Minimum order", .helper = "0 for no minimum",
                          .prefix = Text{.text = PriceFormatter::inputPrefix()}},
                SwitchTile{.switchKey = "online-pay-later", .title = "Customers may pay on collection or delivery",
                           .subtitle = "Online payment uses the payment gateways set up in Payment methods.", .value = payLater_,
                           .onChanged = [this](bool v) { setState([&] { payLater_ = v; }); }},
                SwitchTile{.switchKey = "online-out-of-stock", .title = "Show products that are out of stock",
                           .subtitle = "They are shown but cannot be ordered.", .value = showOutOfStock_,
                           .onChanged = [this](bool v) { setState([&] { showOutOfStock_ = v; }); }},
                Text{.text = "Hide a product from the shop with \"Show in online shop\" on the product.",
                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
  sections.push_back(card(context, std::move(payment)));

  // The column fills a narrow window and stops growing at 720 on a wide one, where Center keeps it
  // in the middle.
  return Scroll{.padding = EdgeInsets::only(16, 16, 16, 32),
                .child = Center{.child = Box{.width = infinity, .maxWidth = 720,
                                             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(sections)}}}};
}

Node OnlineStoreSettingsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Node body;
  // Tested before settings_, because after a failed first read both conditions hold and the
  // skeleton would otherwise hide the error.
  if (loadError_) {
    body = EmptyView{.icon = "error_outline", .title = "Could not load the online shop", .message = *loadError_,
                     .action = Button{.key = "online-store-retry", .label = "Retry", .icon = "refresh",
                                      .onPressed = [this] { ui::spawnFor(*this, _load(), "loading the online shop"); }}};
  } else if (!settings_) {
    body = SkeletonList{.count = 6, .padding = EdgeInsets::all(16)};
  } else {
    body = _form(context);
  }
  Nodes column{AppBar{.title = "Online shop"}, Expanded{.child = std::move(body)}};
  // Save appears only once a read has filled the form. Without this condition the members'
  // defaults could be sent over the stored settings. The bar comes after the Expanded body, so it
  // stays in place while the form scrolls.
  if (settings_) {
    column.push_back(Box{.padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface,
                         .child = Align{.alignment = alignment::centerRight,
                                        .child = Button{.key = "online-store-save", .label = saving_ ? "Saving..." : "Save", .icon = "save",
                                                        .onPressed = [this] { ui::spawnFor(*this, _save(), "saving the online shop"); },
                                                        .enabled = !saving_}}});
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}
