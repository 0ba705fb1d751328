/*
 * Finds or creates a customer and hands it back as a PickedCustomer. A screen can await the lookup
 * or the new-customer dialog, or place the name field or the button, which open those same
 * dialogs. Searches go through CustomerRepository after a short pause in typing, and replies that
 * no longer fit the latest request or text are dropped. Picking a row can load the full customer
 * first, with the row's own data as the fallback. The views' coroutines take lifetime() before
 * they await and check it before they touch the view again.
 */
#include "screens/shared/customer_lookup.hpp"

#include <memory>
#include <vector>

#include "async/coordination.hpp"
#include "core/utils/json.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/widgets/profile_avatar.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using namespace std::chrono_literals;

namespace {

// Shared by the lookup dialog's debouncer and the name field's suggest(), so both wait equally
// long after a keystroke.
constexpr auto kCustomerLookupSearchDelay = 280ms;
using tones::kPrimaryBlue;
using tones::kGreen;
using tones::kRed;
constexpr const char* kSeparator = " \u00b7 ";

// The separator is added once `text` holds something, so a leading empty part leaves no stray
// separator. An empty part further on would leave two in a row; the callers here leave empty parts
// out beforehand.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

std::string quotedSearch(const std::string& prefix, const std::string& search) {
  return prefix + " \u201c" + search + "\u201d";
}

ui::Node roundBadge(ui::Node child, ui::Color tone, double size) {
  return ui::Box{.width = size, .height = size, .color = tone.withOpacity(0.1), .circle = true,
                 .child = ui::Center{.child = std::move(child)}};
}

// ---- the new-customer dialog ----

class NewCustomerDialog final : public ui::StatefulViewOf<std::string> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes fields{TextField{.controller = &name(), .label = "Full name", .autofocus = true},
                 TextField{.controller = &phone_, .label = "Phone"},
                 TextField{.controller = &email_, .label = "Email (optional)"}};
    if (error_) fields.push_back(Text{.text = *error_, .style = {.color = kRed}});
    return SizedBox{.width = 420,
                    .child = formDialogBody(
                        context, {}, "New customer",
                        Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                        {Button{.label = "Cancel", .variant = ButtonVariant::text,
                                .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                         Button{.label = saving_ ? "Saving..." : "Save", .onPressed = [this] { save(); },
                                .enabled = !saving_}},
                        std::nullopt, [this] { save(); })};
  }

 private:
  // The starting name comes from props() and is read just once. Later builds reuse the controller,
  // so they do not overwrite what the user has typed.
  ui::TextController& name() {
    if (!name_) name_ = std::make_unique<ui::TextController>(props());
    return *name_;
  }

  void save() {
    // The button is disabled while saving, but save() is also passed to formDialogBody() as a
    // callback, so the guard against a second request has to be here as well.
    if (saving_) return;
    auto body = newCustomerBody(name().text(), phone_.text(), email_.text());
    // No body means that the name holds no word. Nothing has been sent at this point, so the
    // dialog just shows the message and stays usable.
    if (!body) {
      setState([&] { error_ = "Enter the customer's name."; });
      return;
    }
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    ui::spawnFor(*this, send(std::move(*body)));
  }

  async::Task<void> send(nlohmann::json body) {
    // Lives in the coroutine's frame, so the hold lasts until send() returns, through the whole
    // request.
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    // The key is drawn from `key_` together with the body, before the body is moved into the
    // request. Without a key nothing is sent: the dialog shows the notice and lets the user edit
    // or press again.
    const KeyedCreate create = keyedCreate(key_, body);
    if (!create.key) {
      setState([&] {
        saving_ = false;
        error_ = kCreateMayHaveBeenRecorded;
      });
      co_return;
    }
    std::optional<Customer> created;
    std::string failure;
    std::exception_ptr failed;
    // A failure is stored, not handled in the catch block, so that success and failure both pass
    // the lifetime check and settleCreate() below.
    try {
      CustomerRepository repository;
      created = co_await repository.createCustomer(std::move(body), *create.key);
    } catch (const std::exception& error) {
      failed = std::current_exception();
      failure = failureText(error, FailedWork::write);
    }
    // The dialog may have been destroyed during the request. `key_`, context() and setState() all
    // belong to it, so none of them may be used before this check.
    if (!alive) co_return;
    // Runs for both outcomes; `failed` is null when the customer was created. It comes before the
    // popup closes because it works on this view's `key_`.
    settleCreate(key_, failed, CustomerRepository::kCustomersPath);
    if (created) {
      ui::closePopup(context(), PickedCustomer::fromCustomer(*created));
      co_return;
    }
    setState([&] {
      saving_ = false;
      error_ = failure;
    });
  }

  WriteKey key_{"customer"};  // the new customer's, kept for the retries of the same one
  std::unique_ptr<ui::TextController> name_;  // made at first use, holding the starting name
  ui::TextController phone_;
  ui::TextController email_;
  bool saving_ = false;
  std::optional<std::string> error_;
};

// ---- the lookup ----

struct LookupProps {
  std::string title;
  bool withDetails = false;
};

class CustomerLookup final : public ui::StatefulViewOf<LookupProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const std::string search = trimText(search_.text());
    // Stands above the results whatever state they are in, so a new customer can be registered
    // while a search is loading or has failed. The typed text is shown in the label and becomes
    // the starting name in registerCustomer().
    Node registerRow = Tappable{
        .onTap = [this] { ui::spawnFor(*this, registerCustomer()); },
        .label = "Register",
        .hoverColor = theme.colors.primary.withOpacity(0.06),
        .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                     .child = Row{.gap = 12,
                                  .children = {roundBadge(Icon{.name = "person_add", .size = 20, .color = kPrimaryBlue}, kPrimaryBlue, 36),
                                               Expanded{.child = Text{.text = search.empty() ? "Register a new customer"
                                                                                             : quotedSearch("Register", search),
                                                                      .style = {.weight = 600},
                                                                      .maxLines = 1}}}}}};
    return SizedBox{
        .width = 460,
        .child = Column{
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .children = {
                Box{.padding = EdgeInsets::only(20, 20, 20, 0),
                    .child = Text{.text = props().title, .style = theme.text.titleMedium.merge({.weight = 700}), .maxLines = 1}},
                SizedBox{.height = 460,
                         .child = Box{.padding = EdgeInsets::only(16, 12, 16, 0),
                                      .child = Column{.gap = 8,
                                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .children = {
                                                          TextField{.controller = &search_,
                                                                    .hint = "Name, phone or email",
                                                                    .prefixIcon = "search",
                                                                    .autofocus = true,
                                                                    .onChanged = [this](const std::string&) { searchChanged(); }},
                                                          std::move(registerRow),
                                                          Divider{},
                                                          Expanded{.child = body(context, search)},
                                                      }}}},
                Box{.padding = EdgeInsets::only(16, 8, 16, 16),
                    .child = Row{.mainAxisAlignment = MainAxisAlignment::end,
                                 .children = {Button{.label = "Cancel", .variant = ButtonVariant::text,
                                                     .onPressed = [this] { closePopup(this->context()); }}}}},
            }}};
  }

 protected:
  // An empty query sends no search term, so the dialog opens with a first page of customers before
  // anything is typed.
  void initState() override { load({}); }
  // The pending callback captures `this` and must not fire once the view is gone.
  void dispose() override { delay_.cancel(); }

 private:
  ui::Node body(ui::BuildContext& context, const std::string& search) {
    using namespace ui;
    const Theme& theme = context.theme();
    // The order of these cases matters. `opening_` hides the rows while a picked customer loads,
    // so a second row can't be tapped. A new search with earlier results keeps them on screen, and
    // the spinner shows just when there is nothing to keep.
    if (opening_ || (loading_ && results_.empty())) return Center{.child = CircularProgress{.size = 28, .strokeWidth = 3}};
    // Must come before the empty case: a failed first load also leaves `results_` empty and would
    // otherwise read "No customers yet."
    if (error_) return Center{.child = Text{.text = *error_, .align = TextAlign::center}};
    if (results_.empty()) {
      return Center{.child = Text{.text = search.empty() ? "No customers yet." : quotedSearch("Nobody matches", search) + ".",
                                  .style = {.color = theme.colors.onSurfaceVariant}}};
    }
    Nodes rows;
    for (const auto& row : results_) {
      if (!rows.empty()) rows.push_back(Divider{});
      Nodes texts{Text{.text = row.fullName, .style = {.weight = 600}, .maxLines = 1}};
      if (auto details = customerRowDetails(row); !details.empty()) {
        texts.push_back(Text{.text = details, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
      }
      // The handler keeps its own copy of the row, since a later search may replace `results_`
      // while the tappable still exists.
      rows.push_back(Tappable{
          .onTap = [this, row] { ui::spawnFor(*this, pick(row)); },
          .label = row.fullName,
          .hoverColor = theme.colors.primary.withOpacity(0.06),
          .child = Box{.padding = EdgeInsets::symmetric(8, 8),
                       .child = Row{.gap = 12,
                                    .children = {roundBadge(Text{.text = customerInitials(row.fullName),
                                                                 .style = {.size = 13, .weight = 700, .color = theme.colors.primary}},
                                                            theme.colors.primary, 36),
                                                 Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(texts)}}}}}});
    }
    return Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)}};
  }

  void searchChanged() {
    // Rebuilds at once so the register row follows the typing, while the search itself waits for
    // the debouncer. The text is read when the delay ends, so the query is the latest one.
    setState();
    delay_.call([this] { load(trimText(search_.text())); });
  }

  void load(std::string query) {
    // Numbers the requests so that fetch() can tell whether a newer one has started since.
    const int request = ++requests_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    ui::spawnFor(*this, fetch(std::move(query), request));
  }

  async::Task<void> fetch(std::string query, int request) {
    const auto alive = lifetime();
    std::vector<CustomerListItem> rows;
    std::optional<std::string> failure;
    try {
      CustomerRepository repository;
      CustomerRepository::ListQuery list{.pageSize = 30};
      if (!query.empty()) list.search = query;
      rows = co_await repository.getCustomers(std::move(list));
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    // Replies can arrive out of order. If request 1 for "an" returns after request 2 for "ann" has
    // started, 1 != 2 and its rows are dropped, as is its failure. `alive` is tested first because
    // `requests_` is a member of the view.
    if (!alive || request != requests_) co_return;
    // Inactive customers are removed after the page of 30 has arrived, so fewer rows may be shown
    // and a page of inactive ones counts as no match.
    std::erase_if(rows, [](const CustomerListItem& row) { return !row.isActive; });
    setState([&] {
      loading_ = false;
      if (failure) {
        // The earlier `results_` stay in place behind the error. load() clears the error, so they
        // show again while the next search runs.
        error_ = failure;
      } else {
        results_ = std::move(rows);
      }
    });
  }

  async::Task<void> pick(CustomerListItem row) {
    const auto alive = lifetime();
    // Filled from the row first, so there is an answer to close with even when loading the details
    // fails.
    PickedCustomer picked = PickedCustomer::fromListItem(row);
    if (props().withDetails) {
      // Not set back afterwards, because the dialog closes with the customer whether or not the
      // details could be loaded.
      setState([&] { opening_ = true; });
      try {
        CustomerRepository repository;
        const Customer customer = co_await repository.getCustomer(row.id);
        picked = PickedCustomer::fromCustomer(customer);
      } catch (const std::exception&) {
        // The row's own data serves.
      }
    }
    if (alive) ui::closePopup(context(), picked);
  }

  async::Task<void> registerCustomer() {
    const auto alive = lifetime();
    auto created = co_await showNewCustomerDialog(context(), trimText(search_.text()));
    // Closes the lookup with the new customer, so its caller sees no difference between a picked
    // and a registered one. If the inner dialog is cancelled, the lookup stays open with its
    // search.
    if (alive && created) ui::closePopup(context(), *created);
  }

  ui::TextController search_;
  async::Debouncer delay_{kCustomerLookupSearchDelay};
  std::vector<CustomerListItem> results_;
  bool loading_ = true;
  bool opening_ = false;
  std::optional<std::string> error_;
  // The number of the latest request; a reply with any other number is stale.
  int requests_ = 0;
};

// ---- the name field ----

class CustomerNameFieldView final : public ui::StatefulViewOf<CustomerNameField>, public ui::FormFieldState {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    Nodes trailing;
    Node prefix;
    std::string helper;
    // A linked field offers just the unlink button. Finding and creating customers come back once
    // the owner passes `linked` as false, since this view does not change the flag itself.
    if (p.linked) {
      prefix = Icon{.name = "verified_user", .size = 20, .color = kGreen};
      trailing.push_back(IconButton{.icon = "link_off", .onPressed = p.onUnlink, .tooltip = "Unlink the customer", .size = 36});
    } else {
      helper = "Type to find a registered customer, or a new name";
      trailing.push_back(IconButton{.icon = "search", .onPressed = [this] { ui::spawnFor(*this, lookup()); },
                                    .tooltip = "Find a registered customer", .size = 36});
      trailing.push_back(NewCustomerButton{.onCreated = [this](const PickedCustomer& customer) { take(customer); },
                                           .nameOf = [this]() -> std::optional<std::string> { return text().text(); }});
    }
    Nodes column{TextField{.controller = &text(),
                           .focusNode = &focus_,
                           .label = p.label,
                           .helper = p.linked ? std::string() : helper,
                           .error = error_,
                           .prefix = std::move(prefix),
                           .suffix = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(trailing)},
                           .onChanged = [this](const std::string&) { changed(); }}};
    if (p.linked && error_.empty()) {
      column.push_back(Text{.text = "Registered customer", .style = {.size = 12, .weight = 600, .color = kGreen}});
    }
    // Needs focus as well as suggestions, so a late reply does not open the panel under a field
    // the user has left.
    if (!suggestions_.empty() && focus_.hasFocus()) column.push_back(suggestionPanel(context));
    return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }

  bool validate() override {
    // Without a validator the field is valid. An empty message counts as valid too, because
    // `error_` uses the empty string for "no error".
    auto error = props().validator ? props().validator(text().text()) : std::nullopt;
    setState([&] { error_ = error.value_or(std::string()); });
    return error_.empty();
  }
  void reset() override {
    setState([&] { error_.clear(); });
  }

 protected:
  void initState() override {
    // The suggestion panel depends on hasFocus(), so a change of focus has to cause a rebuild.
    focusListener_ = focus_.addListener([this] { setState(); });
    if (const ui::FormScope* form = context().find<ui::FormScope>(); form && form->controller) {
      // A copy is kept so that dispose() removes this field from the same controller it was added
      // to, without searching the context again.
      form_ = *form;
      form_.controller->add(this);
    }
  }
  void dispose() override {
    focus_.removeListener(focusListener_);
    if (form_.controller) form_.controller->remove(this);
  }

 private:
  // Uses the owner's controller when one is given, else the view's own. Go through this method, as
  // reading `own_` directly would miss text held by the owner.
  ui::TextController& text() { return props().controller ? *props().controller : own_; }

  ui::Node suggestionPanel(ui::BuildContext& context) {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes rows;
    for (const auto& row : suggestions_) {
      std::vector<std::string> contact;
      if (!row.phone.empty()) contact.push_back(row.phone);
      if (!row.email.empty()) contact.push_back(row.email);
      Nodes texts{Text{.text = row.fullName, .maxLines = 1}};
      if (!contact.empty()) {
        texts.push_back(Text{.text = joined(contact, kSeparator), .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                             .maxLines = 1});
      }
      const std::string initials = customerInitials(row.fullName);
      rows.push_back(Tappable{
          .onTap = [this, row] { ui::spawnFor(*this, choose(row)); },
          .label = row.fullName,
          .hoverColor = theme.colors.primary.withOpacity(0.06),
          .radius = BorderRadius::all(12),
          .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                       .child = Row{.gap = 10,
                                    .children = {roundBadge(Text{.text = firstCharacters(initials, 1),
                                                                 .style = {.size = 12, .weight = 700, .color = theme.colors.primary}},
                                                            theme.colors.primary, 32),
                                                 Expanded{.child = Column{.gap = 1, .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(texts)}}}}}});
    }
    return Align{.alignment = alignment::topLeft,
                 .child = Box{.maxWidth = 440,
                              .maxHeight = 300,
                              .color = theme.colors.surface,
                              .border = {theme.colors.outline.withOpacity(0.4), 1},
                              .radius = BorderRadius::all(12),
                              .shadows = {Shadow{.color = Color::argb(0x29000000), .offset = {0, 3}, .blur = 12}},
                              .clip = true,
                              .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children = std::move(rows)}}}};
  }

  void changed() {
    const std::string typed = trimText(text().text());
    // Editing a linked name breaks the link, as the text no longer names that customer. After
    // taking "Ann Lee", typing "Ann Le" calls onUnlink, while a trailing space is trimmed away and
    // keeps the link.
    if (props().linked && typed != lastTaken_ && props().onUnlink) props().onUnlink();
    ui::spawnFor(*this, suggest(typed));
  }

  async::Task<void> suggest(std::string query) {
    const auto alive = lifetime();
    // Fewer than two characters, or the untouched name of the linked customer, call for no search.
    // Old suggestions are cleared at once, without the delay.
    if (characterCount(query) < 2 || (props().linked && query == lastTaken_)) {
      setState([&] { suggestions_.clear(); });
      co_return;
    }
    co_await async::sleep(kCustomerLookupSearchDelay);
    // Each keystroke starts its own suggest(), and this check lets through the one whose text
    // still stands. With "an" typed at 0 ms and "ann" at 100 ms, the first wakes at about 280 ms,
    // finds "ann" and ends without a request.
    if (!alive || trimText(text().text()) != query) co_return;
    std::vector<CustomerListItem> rows;
    try {
      CustomerRepository repository;
      CustomerRepository::ListQuery list{.search = query, .pageSize = 8};
      rows = co_await repository.getCustomers(std::move(list));
    } catch (const std::exception&) {
      // Suggestions are an aid to typing, so a failed search shows no message: the empty list just
      // removes the panel.
      rows.clear();
    }
    // Checked again because the text may have changed during the request. Taking a customer also
    // changes it, so a reply for "ann" does not reopen the panel over "Ann Lee".
    if (!alive || trimText(text().text()) != query) co_return;
    std::erase_if(rows, [](const CustomerListItem& row) { return !row.isActive; });
    setState([&] { suggestions_ = std::move(rows); });
  }

  async::Task<void> choose(CustomerListItem row) {
    const auto alive = lifetime();
    PickedCustomer picked = PickedCustomer::fromListItem(row);
    if (props().withDetails) {
      try {
        CustomerRepository repository;
        const Customer customer = co_await repository.getCustomer(row.id);
        picked = PickedCustomer::fromCustomer(customer);
      } catch (const std::exception&) {
        // The row's own data serves.
      }
    }
    // take() runs after the details have loaded or failed to, so the field keeps the typed text
    // and its suggestions until then.
    if (alive) take(picked);
  }

  async::Task<void> lookup() {
    const auto alive = lifetime();
    auto picked = co_await showCustomerLookup(context(), props().lookupTitle, props().withDetails);
    if (alive && picked) take(*picked);
  }

  // The common end of choosing a suggestion, using the lookup dialog and creating a customer: it
  // updates the field, then tells the owner.
  void take(const PickedCustomer& customer) {
    // Recorded so that changed() and suggest() can tell this name from one the user has edited.
    lastTaken_ = customer.label;
    text().setText(customer.label);
    setState([&] { suggestions_.clear(); });
    // Copied out of the props, so the function stays alive for the call even if the owner responds
    // by giving this view new ones.
    const auto onPicked = props().onPicked;
    if (onPicked) onPicked(customer);
    focus_.unfocus();
  }

  ui::TextController own_;
  ui::FocusNode focus_{"customer name"};
  int focusListener_ = -1;
  // Label of the customer taken last, empty until the first one. It is not cleared on unlinking,
  // which is why suggest() also tests `linked`.
  std::string lastTaken_;
  std::vector<CustomerListItem> suggestions_;
  std::string error_;
  ui::FormScope form_;
};

}  // namespace

// A list row carries no nationality, identification or company here, so those fields stay at their
// defaults. Callers that need them use fromCustomer().
PickedCustomer PickedCustomer::fromListItem(const CustomerListItem& row) {
  return {.customerId = row.id, .label = row.fullName, .phone = row.phone, .email = row.email};
}

PickedCustomer PickedCustomer::fromCustomer(const Customer& customer) {
  std::vector<std::string> names;
  for (const std::string* part : {&customer.firstName, &customer.lastName}) {
    const std::string trimmed = trimText(*part);
    // "-" is what newCustomerBody() sends as the last name when just one word was typed. Dropping
    // it here turns "Ann" and "-" back into the label "Ann".
    if (!trimmed.empty() && trimmed != "-") names.push_back(trimmed);
  }
  // A customer without an id gets 0, and absent optional texts become empty strings, so users of
  // the result have no optionals to check.
  return {.customerId = customer.id.value_or(0),
          .label = joined(names, " "),
          .phone = customer.phone,
          .email = customer.email,
          .nationality = customer.nationality.value_or(std::string()),
          .idType = customer.identificationType ? identificationTypeValue(*customer.identificationType) : std::string(),
          .idNumber = customer.identificationNumber.value_or(std::string()),
          .companyName = customer.companyName.value_or(std::string())};
}

// Goes through fromJson(), so the keys must match what that function reads. The row is marked
// active and its creation time is the moment of this call, not the customer's real one;
// nationality, identification and company are left out.
CustomerListItem PickedCustomerListItem::toListItem(const PickedCustomer& customer) {
  return CustomerListItem::fromJson(nlohmann::json{{"id", customer.customerId},
                                                   {"full_name", customer.label},
                                                   {"email", customer.email},
                                                   {"phone", customer.phone},
                                                   {"is_active", true},
                                                   {"created_at", formatLocalDateTime(wallClockNow())}});
}

std::string customerInitials(const std::string& name) {
  // A blank name gets "?", so the badge is not empty and initialsOf() is not called without a
  // letter to work on.
  if (trimView(name).empty()) return "?";
  return ProfileAvatar::initialsOf(name);
}

// Parts that are empty or not above zero are left out. A phone of "555", nothing spent and 40
// points give "555 · 40 pts"; with none of them the result is empty and the lookup omits the line.
std::string customerRowDetails(const CustomerListItem& row) {
  std::vector<std::string> parts;
  if (!row.phone.empty()) parts.push_back(row.phone);
  if (row.totalSpent > 0) parts.push_back("spent " + PriceFormatter::formatCompact(row.totalSpent));
  if (row.loyaltyPoints > 0) parts.push_back(std::to_string(row.loyaltyPoints) + " pts");
  return joined(parts, kSeparator);
}

std::optional<nlohmann::json> newCustomerBody(const std::string& fullName, const std::string& phone,
                                              const std::string& email) {
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word, which would otherwise never be pushed.
  for (char c : trimText(fullName) + " ") {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      // Needed after the move above, which leaves the string valid but with unspecified contents.
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.empty()) return std::nullopt;
  // The first word is the first name and the rest form the last name with single spaces: "Ann
  // Mary Lee" gives "Ann" and "Mary Lee". A single word gets "-" as its last name.
  nlohmann::json body{{"first_name", words.front()},
                      {"last_name", words.size() == 1 ? std::string("-")
                                                      : joined(std::vector<std::string>(words.begin() + 1, words.end()), " ")}};
  // Phone and email are left out of the body when blank, not sent as empty strings.
  if (auto trimmed = trimText(phone); !trimmed.empty()) body["phone"] = trimmed;
  if (auto trimmed = trimText(email); !trimmed.empty()) body["email"] = trimmed;
  return body;
}

async::Task<std::optional<PickedCustomer>> showCustomerLookup(ui::BuildContext& context, std::string title,
                                                              bool withDetails) {
  LookupProps props{std::move(title), withDetails};
  ui::ResponsiveDialogOptions options{};
  // The builder holds its own copy of the props. `context` is a reference and is not kept alive by
  // this coroutine, so it must remain valid while the caller awaits.
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<CustomerLookup>(props); };
  co_return co_await ui::showResponsiveDialog<PickedCustomer>(context, options, builder);
}

async::Task<std::optional<PickedCustomer>> showNewCustomerDialog(ui::BuildContext& context, std::string name) {
  const std::string start = trimText(name);
  ui::ResponsiveDialogOptions options{};
  auto builder = [start](ui::BuildContext&) -> ui::Node { return ui::view<NewCustomerDialog>(start); };
  co_return co_await ui::showResponsiveDialog<PickedCustomer>(context, options, builder);
}

namespace {

class NewCustomerButtonView final : public ui::StatefulViewOf<NewCustomerButton> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::IconButton{.icon = "person_add", .onPressed = [this] { ui::spawnFor(*this, press()); },
                          .tooltip = "New customer", .size = 36};
  }

 private:
  async::Task<void> press() {
    const auto alive = lifetime();
    // Copied before the dialog opens, because the button may be given new props while the user
    // fills it in.
    const auto onCreated = props().onCreated;
    // Asked at the moment of the press, so the dialog starts with what the name field holds now.
    // Without `nameOf`, or when it has no answer, it starts blank.
    const std::string name = props().nameOf ? props().nameOf().value_or(std::string()) : std::string();
    auto created = co_await showNewCustomerDialog(context(), name);
    if (alive && created && onCreated) onCreated(*created);
  }
};

}  // namespace

ui::Node NewCustomerButton::build(ui::BuildContext&) const { return ui::view<NewCustomerButtonView>(*this, key); }

ui::Node CustomerNameField::build(ui::BuildContext&) const { return ui::view<CustomerNameFieldView>(*this, key); }
