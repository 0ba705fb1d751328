/*
 * Builds the page for one promotion rule and registers it with the app's screens. Values live in
 * two places: the text boxes own what is typed, state_ holds the rest, and form() merges both into
 * the snapshot that save() checks and hands to saver_. initState() sets defaults and, given a rule
 * id, starts loadExisting(), which writes its result back through fill(). The pickers and the
 * cards' controls change state_ inside setState. The member coroutines take a lifetime token
 * before their first await and test it before touching the screen again, because the page can be
 * closed meanwhile.
 */
#include "screens/promotions/create_promotion_screen.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/components/multi_select_dialog.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/promotions/discounts_utils.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace {

// Nothing refers to this constant by name; constructing it is what registers the screen, so it
// must stay although it looks unused.
const ScreenRegistration<CreatePromotionScreen> kCreatePromotionScreen{
    ScreenModule::promotions, [](const ScreenRequest& request) {
      // The request's ruleId goes straight into the props, where an empty optional means a new
      // rule.
      return ui::view<CreatePromotionScreen>(CreatePromotionProps{.ruleId = request.id("ruleId")});
    }};

// The first string of each pair is the value kept in state_, the second is only its label. Labels
// can change freely, but "coupon" is also compared by name in ruleCard(), so value and comparison
// must change together.
constexpr ValueChoice kRuleTypes[] = {{"coupon", "Coupon code"},         {"auto", "Automatic discount"},
                                      {"customer", "Customer discount"}, {"volume", "Quantity discount"},
                                      {"seasonal", "Seasonal discount"}, {"flash_sale", "Flash sale"}};
// targetsCard() compares these values by name to choose the summary and the controls. A value
// added here without a branch there would get the whole-basket summary and no target button.
constexpr ValueChoice kAppliesTo[] = {{"all", "All products"},
                                      {"category", "Categories"},
                                      {"products", "Products"},
                                      {"customers", "Customers"},
                                      {"order_total", "Order total"}};
// Shown as chips in targetsCard(). Unlike an unknown dropdown value, a stored customer type
// outside this list gets no entry of its own on the page.
constexpr ValueChoice kCustomerTypes[] = {{"regular", "Regular"}, {"vip", "VIP"}, {"wholesale", "Wholesale"}, {"corporate", "Corporate"}};
// Page size of one search request in the customer dialog, so a search offers the rows of a single
// page and the user narrows the text to reach others.
constexpr int kCustomerSearchRows = 50;

// The list's entries; a stored value outside them is listed under its own words, so it is kept.
std::vector<ui::DropdownOption> optionsOf(const std::vector<std::pair<std::string, std::string>>& entries,
                                          const std::string& current) {
  std::vector<ui::DropdownOption> options;
  // Becomes true once some entry equals the current value. With current "vip_only", which no list
  // holds, it stays false and a last option with the value "vip_only" is added; with "coupon"
  // among the rule types nothing is added.
  bool known = false;
  for (const auto& [value, label] : entries) {
    options.push_back({.value = value, .label = label});
    known = known || value == current;
  }
  if (!known) options.push_back({.value = current, .label = discountRuleTypeLabel(current)});
  return options;
}

// Takes the array by reference so that its length N is deduced; a plain pointer to the choices
// would not compile here. The result has the pair form optionsOf() expects.
template <std::size_t N>
std::vector<std::pair<std::string, std::string>> entriesOf(const ValueChoice (&choices)[N]) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const ValueChoice& choice : choices) entries.emplace_back(choice.value, choice.label);
  return entries;
}

// Strips spaces, tabs and line ends from both ends and leaves inner ones alone. For "  ab " the
// first kept index is 2 and the last is 3, so substr(2, 2) gives "ab".
std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks has to leave here, since the length below is computed from a valid
  // first position.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Side by side from `breakpoint` wide, stacked below it.
ui::Node responsiveFields(ui::Nodes fields, double breakpoint = 620) {
  using namespace ui;
  // The builder runs after this function has returned, so it owns the fields and the breakpoint by
  // value. It copies the nodes instead of moving them out, because a later layout with another
  // width needs them again.
  return LayoutBuilder{.builder = [fields = std::move(fields), breakpoint](BuildContext&, const Constraints& c) -> Node {
    // The width tested is the room this group is given, not the window's. At the default 620, a
    // width of 620 gives a row and 619 a column.
    if (c.maxWidth >= breakpoint) {
      Nodes shares;
      for (const Node& field : fields) shares.push_back(Expanded{.child = field});
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(shares)};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = fields};
  }};
}

// Common frame of the five cards. The key is derived from the title, as in "section-Targets", so
// rewording a title also changes the key by which the card is found.
ui::Node createPromotionScreenSection(ui::BuildContext& context, const std::string& title, ui::Nodes contents) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes children{Text{.text = title, .style = {.size = 16, .weight = 700}}, Divider{}};
  for (auto& node : contents) children.push_back(std::move(node));
  return Box{.key = "section-" + title,
             .padding = EdgeInsets::all(16),
             .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}

// Looks like a text box but takes no typing: a tap runs onTap, which opens the date picker, and
// the date shown is the one passed in at this build.
ui::Node dateField(ui::BuildContext& context, const std::string& key, const std::string& label, Timestamp date,
                   std::function<void()> onTap) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Tappable{
      .key = key,
      .onTap = std::move(onTap),
      .label = label,
      .child = Box{.padding = EdgeInsets::symmetric(10, 12),
                   .border = Border{.color = theme.colors.outline, .width = 1},
                   .radius = BorderRadius::all(8),
                   .child = Row{.gap = 10,
                                .children = {Icon{.name = "calendar_today", .size = 18, .color = theme.colors.onSurfaceVariant},
                                             Expanded{.child = Column{.gap = 2,
                                                                      .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = label,
                                                                                        .style = {.size = 12,
                                                                                                  .color = theme.colors.onSurfaceVariant}},
                                                                                   Text{.text = formatLocalMediumDate(date)}}}}}}}};
}

}  // namespace

// Sets up state_ and saver_ before any load begins, since isEditing() and save() rely on the
// saver.
void CreatePromotionScreen::initState() {
  state_ = PromotionRuleForm::startingAt(wallClockNow());
  saver_ = std::make_unique<PromotionRuleSaver>(props().ruleId);
  if (props().ruleId) {
    // Set before the first build, so that an existing rule starts with the skeleton and the form's
    // defaults never appear as if they were the stored rule. It also makes save() return at once
    // until the load is over.
    loading_ = true;
    // The load is put off until after the frame and not started from within initState().
    afterFrame([this] { ui::spawnFor(*this, loadExisting(), "discount rule load"); });
  }
}

// The text members inside state_ can be out of date, because typing changes only the controllers.
// Code that needs the typed values must go through this merged copy and not read state_ directly.
PromotionRuleForm CreatePromotionScreen::form() const {
  PromotionRuleForm form = state_;
  textFields_.readInto(form);
  return form;
}

// Writes both halves together. Setting state_ alone would leave the old texts in the boxes, and
// the next form() would put them back over the new values.
void CreatePromotionScreen::fill(const PromotionRuleForm& form) {
  state_ = form;
  textFields_.fill(form);
}

void CreatePromotionScreen::showMessage(const std::string& text, bool isError) {
  ui::showSnackBar(context(), AppSnackBar::build(isError ? AppSnackBarType::error : AppSnackBarType::success, text));
}

// Reads into a local copy and publishes it in one setState, so the page never shows a half-applied
// answer while the request runs. It runs only when props() holds a rule id.
async::Task<void> CreatePromotionScreen::loadExisting() {
  const auto alive = lifetime();
  // Dereferenced without a test because initState() starts this coroutine only when the id is
  // present.
  const std::int64_t id = *props().ruleId;
  PromotionRuleForm read = form();
  std::string failure;
  bool failed = false;
  try {
    const ApiResponse answer =
        co_await ApiService::instance().get(std::string(PromotionRuleSaver::kPromotionsPath) + std::to_string(id) + "/");
    // An answer that is not a JSON object is turned into an exception, so it takes the same path
    // as a failed request and ends up in loadFailure_.
    if (!answer.data.is_object()) throw std::runtime_error("The server's answer is no discount rule");
    readPromotionRule(answer.data, read, wallClockNow());
  } catch (const std::exception& error) {
    failed = true;
    failure = backendErrorMessage(error);
  }
  // The page may have been closed during the request; from here on members and context() are used,
  // so this test has to come first.
  if (!alive) co_return;
  // Keeps a loaded rule in line with what calculationCard() does when free shipping is chosen: the
  // amount has no box for this type, so a stored amount would otherwise travel along unseen.
  if (read.discountType == "free_shipping") read.discountValue = "0";
  setState([&] {
    fill(read);
    loading_ = false;
    // Stays set for the life of the screen, as nothing clears it. The form becomes visible after a
    // failed load, but each press of save ends at the loadFailure_ test.
    if (failed) loadFailure_ = failure;
  });
  if (failed) showMessage("Could not load discount rule: " + failure, true);
}

// Checks run from cheap to costly: busy flags, a failed load, field errors, then problems of the
// rule as a whole. Only when these pass is saving_ raised and a request sent.
async::Task<void> CreatePromotionScreen::save() {
  // The button is disabled in the same two states, but a second call that still gets through must
  // not start a parallel save.
  if (saving_ || loading_) co_return;
  // A rule that could not be read is never overwritten with what the form holds instead of it.
  if (loadFailure_) {
    showMessage("Could not load discount rule: " + *loadFailure_, true);
    co_return;
  }
  // One snapshot serves the checks, the payload and the target calls, so what was checked is
  // exactly what is sent.
  const PromotionRuleForm current = form();
  auto errors = promotionFieldErrors(current);
  if (!errors.empty()) {
    // The map is keyed by the names passed to entry() as bodyKey, which is how each message finds
    // its box. It replaces the previous map whole, so corrected fields lose their message.
    setState([&] { errors_ = std::move(errors); });
    co_return;
  }
  // Messages stay beside their boxes while the user types and go only here, on a press that finds
  // no field errors.
  setState([&] { errors_.clear(); });
  // A problem found here belongs to no single box, so it is shown as a snack bar and the form
  // stays open.
  if (const auto problem = promotionSaveProblem(current)) {
    showMessage(*problem, true);
    co_return;
  }
  const auto alive = lifetime();
  // Taken before the save because isEditing() asks the saver for its rule id. The closing message
  // thus tells what the press set out to do, whatever id the saver holds afterwards.
  const bool create = !isEditing();
  setState([&] { saving_ = true; });
  std::string failure;
  bool failed = false;
  try {
    // The saver belongs to the screen and not to this call, so another press after a failure goes
    // through the same object and whatever it remembers of the earlier attempt.
    co_await saver_->save(promotionPayload(current), promotionTargetCalls(current));
  } catch (const PromotionSaveHeldBack&) {
    failed = true;
    // Being held back has its own handler, so the user reads that the create may already have been
    // recorded instead of a general save failure.
    failure = kCreateMayHaveBeenRecorded;
  } catch (const std::exception& error) {
    failed = true;
    // A request whose answer never came, or one taken whose answer holds no rule, may have saved the rule:
    // said so, never as a failure.
    const std::exception_ptr caught = std::current_exception();
    // Both halves must hold: the error came from a request or from the server's answer, and its
    // outcome is unknown. An exception raised elsewhere, such as while building the payload, is
    // therefore reported as a plain failure.
    const bool unknown = (requestFailureOf(caught) || serverAnsweredFailure(caught)) && writeOutcomeOf(caught) == WriteOutcome::unknown;
    failure = writeFailureText(unknown, "Failed to save discount rule: " + backendErrorMessage(error));
  }
  if (!alive) co_return;
  // Lowered on success and failure alike, before either message, so after a failure the form can
  // be used again at once.
  setState([&] { saving_ = false; });
  if (failed) {
    showMessage(failure, true);
    co_return;
  }
  showMessage(create ? "Discount rule created" : "Discount rule updated");
  // Reached only after a successful save; after a failure the page stays open with the typed
  // values intact.
  closePage(context());
}

// Loads the active products, then lets the user choose among them. productsLoading_ covers loading
// and dialog together, so each way out that leaves the page open has to lower it.
async::Task<void> CreatePromotionScreen::selectProducts() {
  if (productsLoading_) co_return;
  const auto alive = lifetime();
  setState([&] { productsLoading_ = true; });
  auto repository = read(productRepositoryProvider);
  ProductsNotifier& notifier = read(productsProvider.notifier());
  std::string failure;
  std::vector<SelectOption> options;
  try {
    // The device's catalogue when it holds one (one read), else every page of the server's.
    ProductPageQuery query{.isActive = true};
    // Stays empty when the device copy cannot be read. An empty optional and an empty list are
    // treated alike below: both lead to the server's pages.
    std::optional<std::vector<Product>> products;
    try {
      products = co_await repository->getCachedCatalogue(std::move(query));
    } catch (const std::exception&) {
      products.reset();  // an unreadable device copy: the server's pages
    }
    if (!alive) co_return;
    // Errors from this call are not swallowed like those of the device copy; they reach the outer
    // handler and become the message shown.
    if (!products || products->empty()) products = co_await notifier.loadAllProductsForSelection();
    if (!alive) co_return;
    options = promotionProductOptions(*products);
  } catch (const std::exception& error) {
    failure = backendErrorMessage(error);
  }
  if (!alive) co_return;
  if (!failure.empty()) {
    setState([&] { productsLoading_ = false; });
    showMessage("Could not load products: " + failure, true);
    co_return;
  }
  // No dialog is opened without options; the earlier choice in state_.products is left as it was.
  if (options.empty()) {
    setState([&] { productsLoading_ = false; });
    showMessage("No active products were found.", true);
    co_return;
  }
  // The present choice is passed as the initial one, so the dialog opens with it marked.
  MultiSelectRequest request{.title = "Select Products", .options = std::move(options), .initial = state_.products};
  auto chosen = co_await showMultiSelect(context(), std::move(request));
  if (!alive) co_return;
  setState([&] {
    // An empty result means the dialog was left without confirming, so the old choice stays. A
    // confirmed empty list is a result too and clears the choice.
    if (chosen) state_.products = std::move(*chosen);
    productsLoading_ = false;
  });
}

async::Task<void> CreatePromotionScreen::selectCategories() {
  const auto alive = lifetime();
  const auto& categories = read(categoriesProvider);
  std::vector<SelectOption> options;
  // When the categories have not loaded, or failed to, there is no list here and the dialog opens
  // with no options; unlike the product choice, this one does not wait for a load.
  if (const auto* list = categories.valueOrNull()) options = promotionCategoryOptions(*list);
  MultiSelectRequest request{.title = "Select Categories", .options = std::move(options), .initial = state_.categories};
  auto chosen = co_await showMultiSelect(context(), std::move(request));
  if (!alive || !chosen) co_return;
  setState([&] { state_.categories = std::move(*chosen); });
}

// Offers the customers already loaded at once and gives the dialog a search for the rest. Both
// sources pass through promotionCustomerOption(), so a customer looks the same whichever way it is
// found.
async::Task<void> CreatePromotionScreen::selectCustomers() {
  const auto alive = lifetime();
  const auto& list = read(customer_provider::customersProvider);
  std::vector<SelectOption> options;
  for (const CustomerListItem& customer : list.customers) {
    if (customer.isActive) options.push_back(promotionCustomerOption(customer));
  }
  // Beyond the rows loaded here, the search asks the customer list (the server, or the device's copy).
  auto repository = read(customer_provider::customerRepositoryProvider);
  // Captures the repository and nothing of the screen, so a search does not depend on the page's
  // members.
  SelectOptionSearch search = [repository](std::string query) -> async::Task<std::vector<SelectOption>> {
    // A query of blanks only is sent as no search at all, which asks for a first page of active
    // customers; "  ann " is sent as "ann".
    CustomerRepository::ListQuery listQuery{.search = trimmedText(query).empty() ? std::nullopt
                                                                                  : std::optional<std::string>(trimmedText(query)),
                                            .pageSize = kCustomerSearchRows,
                                            .isActive = true};
    const auto customers = co_await repository->getCustomers(std::move(listQuery));
    std::vector<SelectOption> found;
    for (const CustomerListItem& customer : customers) {
      // The query already asks for active customers; testing the rows again keeps an inactive one
      // out even if the answer contains it.
      if (customer.isActive) found.push_back(promotionCustomerOption(customer));
    }
    co_return found;
  };
  MultiSelectRequest request{.title = "Select Customers", .options = std::move(options),
                             .initial = state_.customers, .search = std::move(search)};
  auto chosen = co_await showMultiSelect(context(), std::move(request));
  if (!alive || !chosen) co_return;
  setState([&] { state_.customers = std::move(*chosen); });
}

// Serves both date fields; start tells which date is shown first and which one is replaced.
async::Task<void> CreatePromotionScreen::pickDate(bool start) {
  const auto alive = lifetime();
  const Timestamp current = start ? state_.startDate : state_.endDate;
  // The local calendar date and not the UTC one, so near midnight the range still follows the
  // user's own day.
  const Date today = localDateOf(wallClockNow());
  // Dates can be picked from 1 January 2020 up to 3650 days after today. That is slightly under
  // ten calendar years: from 1 January 2025 the last day is 30 December 2034, as two leap days
  // fall between.
  ui::DatePickerOptions options{.initial = localDateOf(current),
                                .first = Date{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)},
                                .last = Date{std::chrono::sys_days(today) + std::chrono::days(3650)}};
  const auto picked = co_await ui::showDatePicker(context(), options);
  if (!alive || !picked) co_return;
  setState([&] {
    if (start) {
      // The start goes through the form's own setter while the end is assigned directly. Both are
      // stored as local midnight of the picked day, so no time of day from the old value survives.
      state_.setStartDate(localMidnight(*picked));
    } else {
      state_.endDate = localMidnight(*picked);
    }
  });
}

// ---- the page ----

ui::Node CreatePromotionScreen::entry(const std::string& key, ui::TextController& controller, const std::string& label,
                                      const std::string& bodyKey, const std::string& icon, bool money,
                                      const std::string& suffix, bool enabled, int lines,
                                      std::vector<ui::InputFilter> filters) {
  using namespace ui;
  // bodyKey links a box to its message in errors_. It must equal the key promotionFieldErrors()
  // uses, or the refusal blocks the save without showing beside the box.
  const auto error = errors_.find(bodyKey);
  Node prefixNode, suffixNode;
  // The currency mark stands before or after the amount depending on the formatter; an empty one
  // leaves its node unset, so no blank text takes up room.
  if (money && !PriceFormatter::inputPrefix().empty()) prefixNode = Text{.text = PriceFormatter::inputPrefix()};
  // For a money field the formatter's suffix wins and the suffix argument is ignored.
  const std::string suffixText = money ? PriceFormatter::inputSuffix() : suffix;
  if (!suffixText.empty()) suffixNode = Text{.text = suffixText};
  return TextField{.key = key,
                   .controller = &controller,
                   .label = label,
                   .error = error == errors_.end() ? std::string() : error->second,
                   .prefix = prefixNode,
                   .suffix = suffixNode,
                   .prefixIcon = icon,
                   .enabled = enabled,
                   .multiline = lines > 1,
                   .minLines = lines,
                   .maxLines = lines,
                   .filters = std::move(filters)};
}

// The same button creates or updates; only its label follows isEditing(). Back is disabled during
// a save but stays usable during a load, so a slow load can be left.
ui::Node CreatePromotionScreen::appBar() {
  using namespace ui;
  const bool editing = isEditing();
  Node action = Button{.key = "promotion-save",
                       .label = editing ? "Update" : "Create",
                       .icon = "check",
                       .variant = ButtonVariant::text,
                       .onPressed = [this] { ui::spawnFor(*this, save(), "discount rule save"); },
                       .enabled = !saving_ && !loading_,
                       .loading = saving_};
  return AppBar{.title = editing ? "Edit discount rule" : "New discount rule",
                .leading = IconButton{.key = "promotion-back", .icon = "arrow_back",
                                      .onPressed = [this] { closePage(context()); }, .enabled = !saving_, .tooltip = "Back"},
                .actions = {std::move(action)}};
}

ui::Node CreatePromotionScreen::ruleCard() {
  using namespace ui;
  auto& ctx = context();
  // Decides only whether the code box accepts input. The box remains visible for other rule types,
  // so the card keeps its layout when the type changes.
  const bool coupon = state_.promotionType == "coupon";
  Node ruleType = Dropdown{.key = "promotion-type",
                           .value = state_.promotionType,
                           .options = optionsOf(entriesOf(kRuleTypes), state_.promotionType),
                           .onChanged = [this](const std::optional<std::string>& value) {
                             if (!value) return;
                             setState([&] {
                               state_.setPromotionType(*value);
                               // The box is disabled for other types, so a code left in it could
                               // no longer be removed by hand and would still be read by form().
                               if (*value != "coupon") code_.clear();
                             });
                           },
                           .label = "Rule type"};
  Node appliesTo = Dropdown{.key = "promotion-apply-to",
                            .value = state_.applyTo,
                            .options = optionsOf(entriesOf(kAppliesTo), state_.applyTo),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              if (value) setState([&] { state_.applyTo = *value; });
                            },
                            .label = "Applies to"};
  Node codeField = entry("promotion-code", code_, "Coupon code", "code", "sell", false, {}, coupon, 1,
                         {[](const std::string&, const std::string& proposed) {
                           // Works on the whole proposed text, so pasted codes are converted as
                           // well as typed ones: "save10" becomes "SAVE10".
                           std::string upper = proposed;
                           std::transform(upper.begin(), upper.end(), upper.begin(),
                                          [](unsigned char c) { return std::toupper(c); });
                           return upper;
                         }});
  return createPromotionScreenSection(ctx, "Discount rule",
                 {entry("promotion-name", name_, "Rule name", "name", "local_offer"),
                  responsiveFields({std::move(ruleType), std::move(appliesTo)}), codeField,
                  entry("promotion-description", description_, "Description", "description", {}, false, {}, true, 3)});
}

// The type chosen in the dropdown decides, through promotionValueFields(), which boxes follow it.
// The minimum order amount is added after the switch and so appears for each type.
ui::Node CreatePromotionScreen::calculationCard() {
  using namespace ui;
  Node discountType = Dropdown{
      .key = "promotion-discount-type",
      .value = state_.discountType,
      .options = optionsOf({{"percentage", "Percentage"},
                            {"fixed", PriceFormatter::withCurrency("Fixed amount")},
                            {"bogo", "Buy X Get Y"},
                            {"free_shipping", "Free shipping"}},
                           state_.discountType),
      .onChanged = [this](const std::optional<std::string>& value) {
        if (!value) return;
        setState([&] {
          state_.discountType = *value;
          // A free-delivery rule has no amount.
          if (*value == "free_shipping") discountValue_.setText("0");
        });
      },
      .label = "Discount type"};
  Nodes contents{std::move(discountType)};
  switch (promotionValueFields(state_.discountType)) {
    case PromotionValueFields::none:
      contents.push_back(Text{.key = "promotion-free-shipping-note",
                              .text = "This rule removes delivery charges when eligible."});
      break;
    case PromotionValueFields::percent:
      // Percentage and fixed amount share discountValue_, and switching between them does not
      // reset it: 10 typed as a percent shows as an amount of 10 after the change.
      contents.push_back(responsiveFields({entry("promotion-value", discountValue_, "Discount percent", "discount_value", {},
                                                 false, "%"),
                                           entry("promotion-maximum", maximumDiscount_, "Maximum discount",
                                                 "maximum_discount", {}, true)},
                                          560));
      break;
    case PromotionValueFields::amount:
      contents.push_back(entry("promotion-value", discountValue_, "Discount amount", "discount_value", {}, true));
      break;
    case PromotionValueFields::quantities:
      // Three boxes need more room than two, hence the wider limit: at 700 these are stacked,
      // while the percent pair, with its limit of 560, would stand side by side.
      contents.push_back(responsiveFields({entry("promotion-buy", buyQuantity_, "Buy quantity", "buy_quantity"),
                                           entry("promotion-get", getQuantity_, "Get quantity", "get_quantity"),
                                           entry("promotion-get-percent", getDiscountPercent_, "Get discount",
                                                 "get_discount_percent", {}, false, "%")},
                                          720));
      break;
  }
  contents.push_back(entry("promotion-minimum-order", minimumOrder_, "Minimum order amount", "minimum_order_amount", {}, true));
  return createPromotionScreenSection(context(), "Discount calculation", std::move(contents));
}

ui::Node CreatePromotionScreen::targetsCard() {
  using namespace ui;
  const std::string& kind = state_.applyTo;
  // Default for "all" and for a stored value that none of the tests below knows.
  std::string summary = "Applies to the whole eligible basket";
  // Only the chosen kind's list is counted. Changing the kind leaves the other lists in state_, so
  // returning to an earlier kind brings its selection back.
  if (kind == "products") summary = countText(state_.products.size(), "product") + " selected";
  if (kind == "category") summary = countText(static_cast<double>(state_.categories.size()), "category", "categories") + " selected";
  if (kind == "customers") summary = countText(state_.customers.size(), "customer") + " selected";
  if (kind == "order_total") summary = "Applies when the order total qualifies";
  Nodes contents{Row{.gap = 8,
                     .children = {Icon{.name = "tune", .size = 18},
                                  Expanded{.child = Text{.key = "promotion-target-summary", .text = summary}}}}};
  // Shared by the three choosers, and so is productsLoading_: if the kind is changed while
  // products load, the button then shown is disabled and marked as loading too.
  auto targetButton = [this](const std::string& key, const std::string& label, std::size_t count,
                             std::function<void()> open) -> Node {
    return Align{.alignment = alignment::centerLeft,
                 .child = Button{.key = key,
                                 .label = label + " (" + std::to_string(count) + ")",
                                 .icon = "checklist",
                                 .variant = ButtonVariant::outlined,
                                 .onPressed = std::move(open),
                                 .enabled = !productsLoading_,
                                 .loading = productsLoading_}};
  };
  if (kind == "products") {
    contents.push_back(targetButton("promotion-products", "Products", state_.products.size(),
                                    [this] { ui::spawnFor(*this, selectProducts(), "product choice"); }));
  }
  if (kind == "category") {
    contents.push_back(targetButton("promotion-categories", "Categories", state_.categories.size(),
                                    [this] { ui::spawnFor(*this, selectCategories(), "category choice"); }));
  }
  if (kind == "customers") {
    contents.push_back(targetButton("promotion-customers", "Specific customers", state_.customers.size(),
                                    [this] { ui::spawnFor(*this, selectCustomers(), "customer choice"); }));
    Nodes chips;
    for (const ValueChoice& type : kCustomerTypes) {
      // A copy of its own for the handler, which runs on a later press when the loop's variables
      // are gone.
      const std::string value = type.value;
      const bool on = std::find(state_.customerTypes.begin(), state_.customerTypes.end(), value) != state_.customerTypes.end();
      chips.push_back(Chip{.key = "promotion-customer-type-" + value, .label = type.label, .selected = on,
                           .onPressed = [this, value] { setState([&] { state_.toggleCustomerType(value); }); }});
    }
    contents.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    contents.push_back(entry("promotion-loyalty", minLoyaltyPoints_, "Minimum loyalty points",
                             "min_customer_loyalty_points", "star"));
  }
  return createPromotionScreenSection(context(), "Targets", std::move(contents));
}

// The dates sit in state_ and are changed by pickDate(), while the limits and the priority are
// text boxes checked at save. Both switches write to state_ at once, and none of this is sent
// before save().
ui::Node CreatePromotionScreen::validityCard() {
  using namespace ui;
  auto& ctx = context();
  return createPromotionScreenSection(
      ctx, "Validity & Limits",
      {responsiveFields({dateField(ctx, "promotion-start", "Start date", state_.startDate,
                                   [this] { ui::spawnFor(*this, pickDate(true), "start date"); }),
                         dateField(ctx, "promotion-end", "End date", state_.endDate,
                                   [this] { ui::spawnFor(*this, pickDate(false), "end date"); })}),
       responsiveFields({entry("promotion-usage-total", usageLimitTotal_, "Total usage limit", "usage_limit_total"),
                         entry("promotion-usage-customer", usageLimitPerCustomer_, "Limit per customer",
                               "usage_limit_per_customer")}),
       Column{.gap = 4,
              .crossAxisAlignment = CrossAxisAlignment::stretch,
              .children = {entry("promotion-priority", priority_, "Priority", "priority"),
                           Text{.text = "Lower numbers are applied first",
                                .style = {.size = 12, .color = ctx.theme().colors.onSurfaceVariant}}}},
       Switch{.key = "promotion-stackable", .value = state_.isStackable,
              .onChanged = [this](bool on) { setState([&] { state_.isStackable = on; }); }, .label = "Stackable"},
       Switch{.key = "promotion-active", .value = state_.isActive,
              .onChanged = [this](bool on) { setState([&] { state_.isActive = on; }); }, .label = "Active"}});
}

// Uses the entry() arguments for a three-line box of fixed height, where longer text scrolls
// inside and does not stretch the card.
ui::Node CreatePromotionScreen::termsCard() {
  return createPromotionScreenSection(context(), "Terms",
                 {entry("promotion-terms", terms_, "Terms and conditions", "terms_conditions", {}, false, {}, true, 3)});
}

ui::Node CreatePromotionScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The returned values are not used here. Watching ties the page to the two lists that
  // selectCategories() and selectCustomers() read when their buttons are pressed.
  watch(categoriesProvider);
  watch(customer_provider::customersProvider);
  Node body;
  if (loading_) {
    // No form box exists while a rule loads, so nothing can be typed that fill() would then
    // overwrite.
    body = SkeletonScreen{};
  } else {
    body = Scroll{.key = "promotion-form",
                  .padding = EdgeInsets::all(16),
                  .child = Center{.child = Box{.maxWidth = 960,
                                               .child = Column{.gap = 16,
                                                               .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .children = {ruleCard(), calculationCard(), targetsCard(),
                                                                            validityCard(), termsCard(),
                                                                            SizedBox{.height = 96}}}}}};
  }
  // The whole page, app bar included, is wrapped according to saving_, so the hold covers the
  // form's controls and not just the save button.
  return heldWhileSaving(saving_, SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                                            .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                            .children = {appBar(), Expanded{.child = std::move(body)}}}}});
}
