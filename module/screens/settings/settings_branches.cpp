// Branches and outlets (tab 5): the cards of the business's branches, the add and edit dialog with the
// stock warehouse and tax choices, the head office and deleting.

#include <charconv>
#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/settings/settings_tax.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/field_pair.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kAmber;
using tones::kBlue;
using tones::kGreen;
using tones::kRed;
using tones::kSlate;

// Counted in chars of the std::string. branchCode cuts whatever is longer, so a long code is sent
// shorter than it was typed.
constexpr std::size_t kBranchCodeLength = 20;

// Turns a missing value and one of blanks alone into the same empty string, so callers need one
// empty() test to drop either.
std::string branchText(const std::optional<std::string>& value) { return trimText(value.value_or("")); }

// Empty parts are skipped and a separator goes in only once something has been written, so gaps
// leave no doubled or trailing separators: "12 High St", "", "Leeds" with ", " gives "12 High St,
// Leeds". When every part is empty the result is empty, which callers take as no line to show.
std::string joinedParts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

// Expanded gives the text the width left beside the icon, so a long address wraps within the card;
// aligning to the start keeps the icon at the first line.
Node _buildBranchMeta(BuildContext& context, const std::string& icon, const std::string& text) {
  const Color grey = context.theme().colors.onSurfaceVariant;
  return Row{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Icon{.name = icon, .size = 14, .color = grey},
                          Expanded{.child = Text{.text = text, .style = {.size = 12, .color = grey}}}}};
}

// The label is part of the widget key, so two pills side by side need different labels. The value
// is held to one line of at most 180 wide, since the head office pill shows a branch name of any
// length.
Node _buildBranchSummaryPill(BuildContext& context, Color color, const std::string& icon, const std::string& label,
                             const std::string& value) {
  const bool dark = context.theme().isDark();
  // The fill is stronger on a dark theme, 0.22 against 0.10, because a faint tint hardly shows on
  // a dark surface.
  return Box{.key = "branch-pill-" + label, .padding = EdgeInsets::symmetric(12, 8), .color = color.withOpacity(dark ? 0.22 : 0.10),
             .border = Border{.color = color.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 16, .color = color},
                                       Text{.text = label + ": ", .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}},
                                       Box{.maxWidth = 180, .child = Text{.text = value, .style = {.size = 13, .weight = 700}, .maxLines = 1}}}}};
}

}  // namespace

// A code of blanks counts as not given, and the name is used in its place. Both go through
// _codeFromLabel before the cut, so the length limit applies to the finished code: a result of 26
// chars keeps its first 20.
std::string branchCode(std::string_view code, std::string_view name) {
  std::string result = _codeFromLabel(trimView(code).empty() ? name : code, "BRANCH");
  if (result.size() > kBranchCodeLength) result.resize(kBranchCodeLength);
  return result;
}

// The stored full address wins as a whole. Only when it is blank is the line built from the single
// parts, in the order street, city, state, postal code, country, without the missing ones. A
// branch with no address at all gives an empty string and the card leaves the line out.
std::string _branchAddress(const StoreLocation& store) {
  const std::string full = branchText(store.fullAddress);
  if (!full.empty()) return full;
  return joinedParts({branchText(store.addressLine1), branchText(store.addressLine2), branchText(store.city), branchText(store.state),
                      branchText(store.postalCode), branchText(store.country)},
                     ", ");
}

// ---- the add and edit dialog ----

struct BranchDialogProps {
  // A plain pointer that does not keep the screen alive. Check screenAlive before each use, and
  // again after each co_await, because the screen can go away while the dialog or its save is
  // still running.
  SettingsScreen* screen = nullptr;
  async::LifetimeToken screenAlive;
  // The branch being edited, as a copy taken when the dialog was opened; empty when a branch is
  // being added.
  std::optional<StoreLocation> store;
  // True when the business had no branches as the dialog opened. It turns the head office switch
  // on and locks it for the new branch.
  bool firstBranch = false;
  // The country from the business profile field, filled in when the branch has none of its own.
  std::string profileCountry;
};

// Adds or edits one branch. The fields live in controllers and members filled once by initState;
// payload reads them into the request body, and submit sends it, then makes the branch the head
// office in a second request if asked. The dialog works on the screen that opened it through
// props, and either of the two can be gone before a save ends.
class BranchDialogView final : public StatefulViewOf<BranchDialogProps> {
 public:
  void initState() override {
    const auto& store = props().store;
    const auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
    if (store) {
      name_.setText(store->name);
      code_.setText(store->code);
      description_.setText(text(store->description));
      phone_.setText(text(store->phone));
      email_.setText(text(store->email));
      website_.setText(text(store->website));
      address1_.setText(text(store->addressLine1));
      address2_.setText(text(store->addressLine2));
      city_.setText(text(store->city));
      state_.setText(text(store->state));
      postalCode_.setText(text(store->postalCode));
      receiptName_.setText(text(store->receiptName));
      receiptFooter_.setText(text(store->receiptFooter));
      notes_.setText(text(store->notes));
      active_ = store->isActive;
      onlineOrders_ = store->acceptsOnlineOrders;
      headOffice_ = store->isHeadquarters;
      // Kept as text because the dropdown's values are texts; a tax id of 3 becomes "3", and ""
      // selects the business default. payload turns it back into a number.
      taxOverride_ = store->taxOverride ? std::to_string(*store->taxOverride) : "";
      warehouse_ = store->defaultWarehouse;
    } else {
      // The other members keep their defaults for a new branch, so it starts active, without
      // online orders and with automatic stock warehouse and tax.
      headOffice_ = props().firstBranch;
    }
    // The profile country is filled in for an edit too: opening a saved branch without a country
    // and pressing Save stores the profile's country on it.
    const std::string country = store ? text(store->country) : "";
    country_.setText(!trimView(country).empty() ? country : props().profileCountry);
  }

  Node build(BuildContext& context) override;

 private:
  // Follows the props and not created_, so after a new branch was created but not made head office
  // the dialog still reads as adding: same title, same button label.
  bool editing() const { return props().store.has_value(); }
  // Asks about the saved branch, not the switch: headOffice_ holds what the user wants, this tells
  // what is already so.
  bool editingHeadOffice() const { return props().store && props().store->isHeadquarters; }
  json payload() const;
  std::vector<DropdownOption> stockWarehouseItems() const;
  std::vector<DropdownOption> taxOverrideItems() const;
  async::Task<void> submit();

  FormController form_;
  TextController name_, code_, description_, phone_, email_, website_, address1_, address2_, city_, state_, country_, postalCode_,
      receiptName_, receiptFooter_, notes_;
  bool active_ = true;
  bool onlineOrders_ = false;
  bool headOffice_ = false;
  // An id in digits, or empty for the business default tax.
  std::string taxOverride_;
  // Empty means no warehouse was picked, which is sent as null and shown as the automatic choice.
  std::optional<std::int64_t> warehouse_;
  // Set from the start of a save until it fails or the dialog closes. It disables the switches,
  // dropdowns and buttons, and submit tests it to refuse a second run.
  bool saving_ = false;
  std::string error_;  // why the last save failed, shown in the dialog above its fields
  // A branch this dialog created whose head-office step failed: a second press saves it again instead of
  // adding another.
  std::optional<StoreLocation> created_;
  // The save's key, kept for the dialog's life: the same branch saved again after a lost answer goes under it.
  WriteKey key_{"branch"};
};

// Builds the whole branch on each call, not only the changed fields. A cleared text goes out as an
// empty string, so emptying a field is sent like any other change.
json BranchDialogView::payload() const {
  json body = json::object();
  body["name"] = trimText(name_.text());
  // Worked out at save time and not shown in the field: with the code left blank, the branch gets
  // one made from its name.
  body["code"] = branchCode(code_.text(), name_.text());
  body["description"] = trimText(description_.text());
  body["address_line1"] = trimText(address1_.text());
  body["address_line2"] = trimText(address2_.text());
  body["city"] = trimText(city_.text());
  body["state"] = trimText(state_.text());
  body["country"] = trimText(country_.text());
  body["postal_code"] = trimText(postalCode_.text());
  body["phone"] = trimText(phone_.text());
  body["email"] = trimText(email_.text());
  body["website"] = trimText(website_.text());
  body["is_active"] = active_;
  const std::optional<StoreLocation>& saved = created_ ? created_ : props().store;
  // Sends the head office state the branch already has, never the switch. Moving the head office
  // is left to setDefaultStore in submit: a new first branch goes out with false here and is made
  // the head office once it has an id.
  body["is_headquarters"] = saved ? saved->isHeadquarters : false;
  body["accepts_online_orders"] = onlineOrders_;
  body["default_warehouse"] = warehouse_ ? json(*warehouse_) : json(nullptr);
  json tax = nullptr;
  // The id counts only if the digits are read to the very end: "12" gives 12, while "12a" stops
  // early and leaves null. Empty text is null as well, the business default. from_chars reports a
  // number too large for 64 bits as an error instead of throwing.
  if (const std::string digits = trimText(taxOverride_); !digits.empty()) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error == std::errc{} && end == digits.data() + digits.size()) tax = id;
  }
  body["tax_override"] = tax;
  body["receipt_name"] = trimText(receiptName_.text());
  body["receipt_footer"] = trimText(receiptFooter_.text());
  body["notes"] = trimText(notes_.text());
  return body;
}

// Lists the active warehouses this branch may draw on, after the automatic choice. The first
// option has no value, which matches an empty warehouse_.
std::vector<DropdownOption> BranchDialogView::stockWarehouseItems() const {
  std::vector<DropdownOption> items{{.value = std::nullopt, .label = "Auto-create / use branch warehouse"}};
  const std::optional<std::int64_t> branchId = props().store ? props().store->id : std::nullopt;
  bool listed = false;
  // The list is read through the screen, so without it only the automatic choice and the saved
  // warehouse are offered.
  if (props().screenAlive.alive()) {
    const WarehousesState& warehouses = props().screen->read(warehousesProvider);
    for (const WarehouseListItem& item : warehouses.warehouses) {
      if (!item.isActive) continue;
      // Leaves out warehouses that belong to another branch; those with no branch are shared and
      // stay. Editing branch 7 lists its own and the shared ones but not those of branch 9. A new
      // branch has no id yet, so it is offered the shared ones alone.
      if (item.branchId && (!branchId || item.branchId != branchId)) continue;
      // The name and code go in untested for the code, as joinedParts drops an empty one: "Main",
      // "", "Shared" reads "Main • Shared".
      std::vector<std::string> parts{trimView(item.name).empty() ? "Warehouse" : trimText(item.name), trimText(item.code)};
      const std::string branchName = branchText(item.branchName);
      parts.push_back(branchName.empty() ? "Shared" : branchName);
      if (item.isDefault) parts.push_back("Business default");
      items.push_back({.value = std::to_string(item.id), .label = joinedParts(parts, " • ")});
      listed = listed || warehouse_ == item.id;
    }
  }
  // The chosen warehouse can be missing from the list, for instance because it is inactive now or
  // the list could not be read. It gets an option of its own, so the dropdown can show the current
  // choice and saving other fields does not depend on the list.
  if (warehouse_ && !listed) {
    const std::string saved = props().store ? branchText(props().store->defaultWarehouseName) : "";
    items.push_back({.value = std::to_string(*warehouse_), .label = saved.empty() ? "Saved stock warehouse" : saved + " (saved)"});
  }
  return items;
}

std::vector<DropdownOption> BranchDialogView::taxOverrideItems() const {
  // Here the default has the value "" rather than none, because taxOverride_ is a plain string and
  // the dropdown is given it as it stands.
  std::vector<DropdownOption> items{{.value = "", .label = "Use business default tax"}};
  if (!props().screenAlive.alive()) return items;
  for (const TaxConfiguration& rate : props().screen->taxRates_) {
    // A rate without an id cannot be chosen, since the id is the option's value and what payload
    // sends.
    if (!rate.isActive || !rate.id) continue;
    // The rate's own display text is preferred; when it is blank the number is formatted and gets
    // its percent sign here.
    const std::string shown = trimView(rate.rateDisplay.value_or("")).empty() ? taxRateFieldText(rate.rate) + "%" : *rate.rateDisplay;
    items.push_back({.value = std::to_string(*rate.id), .label = rate.name + " (" + shown + ")"});
  }
  return items;
}

// Saves the branch under the dialog's key, then sets the head office if asked. Two lifetimes
// matter after every co_await: given.screenAlive before touching the screen, and alive before
// touching any member of this dialog.
async::Task<void> BranchDialogView::submit() {
  // Lives in the coroutine's frame, so it lasts across all the awaits below and ends when submit
  // returns.
  const ui::PopupHold heldOpen(context());
  // The disabled button is not enough to stop a second save, because Enter in a field calls submit
  // too.
  if (saving_ || !form_.validate()) co_return;
  // A copy in the coroutine's frame: the props belong to the dialog, and this is still read after
  // awaits during which the dialog may have gone.
  const BranchDialogProps given = props();
  // Also stops the present head office from being made inactive: its head office switch is locked
  // on, so turning Active off ends here. Nothing has been sent and saving_ is still false, so the
  // user can correct it and press again.
  if (headOffice_ && !active_) {
    setState([&] { error_ = "The head office branch must be active"; });
    co_return;
  }
  const auto alive = lifetime();
  // Read now because the member may no longer exist when the second step needs it.
  const bool headOffice = headOffice_;
  setState([&] {
    saving_ = true;
    error_.clear();
  });
  if (!given.screenAlive.alive()) co_return;
  SettingsScreen& screen = *given.screen;
  TenantConfigNotifier& config = screen.read(tenantConfigProvider.notifier());
  // Holds the notifier until the save ends, as config is only a reference and is used after the
  // awaits.
  const auto keep = config.shared_from_this();
  // An edit, or a second press after a branch was created here, saves that branch.
  const std::optional<StoreLocation> saved = created_ ? created_ : given.store;
  // Taken from the props, so a second press that saves an already created branch still ends with
  // "Branch added".
  const bool adding = !given.store;
  const std::optional<std::int64_t> savedId = saved ? saved->id : std::nullopt;
  const json body = payload();
  // The branch id goes in beside the body, so creating a branch and later saving that same branch
  // with equal fields are two different requests: the first has null there, the second its id.
  const KeyedCreate attempt = keyedCreate(key_, json{{"branch", savedId ? json(*savedId) : json(nullptr)}, {"body", body}});
  // Without a key nothing is sent. The dialog stays open with the message, and saving_ is cleared
  // so that it can be used again.
  if (!attempt.key) {
    setState([&] {
      saving_ = false;
      error_ = kCreateMayHaveBeenRecorded;
    });
    co_return;
  }
  // Settles the key by what became of the save, while the dialog holding it is there.
  const auto settled = [&](bool done) {
    // key_ is a member of the dialog, so it is touched only while the dialog lives. Call this
    // straight after the write, before setDefaultStore: it reads the notifier's last failure,
    // which should be the one of this save.
    if (alive.alive()) settleCreate(key_, config.outcomeOf(done), TenantRepository::kStoresPath, config.state().lastWriteFailedAt);
  };
  try {
    std::optional<StoreLocation> considered;
    if (savedId) {
      // Reached by an edit and by a second press after a create whose head office step failed;
      // updating by id is what keeps that press from adding the branch twice.
      const bool done = co_await config.updateStore(*savedId, body, attempt.key);
      if (!given.screenAlive.alive()) co_return;
      settled(done);
      screen._ensureSuccess(done, "Branch could not be saved");
      // The update answers only whether it was done, so the head office step below goes by the
      // branch as it was before the save.
      considered = saved;
    } else {
      considered = co_await config.createStore(body, attempt.key);
      if (!given.screenAlive.alive()) co_return;
      settled(considered.has_value());
      if (!considered) {
        // Thrown to reach the catch below, which is the one place where a failed save is reported.
        throw std::runtime_error(config.failureOr("Branch could not be added"));
      }
      // Remembered before the head office step is tried, since that step may fail and the next
      // press must then update this branch.
      if (alive.alive()) created_ = considered;
    }
    // Skipped for a branch that already is the head office, and for one that came back without an
    // id to send. Turning the switch off asks for nothing here; the head office moves only by
    // choosing another branch.
    if (headOffice && considered->id && !considered->isHeadquarters) {
      const bool done = co_await config.setDefaultStore(*considered->id);
      if (!given.screenAlive.alive()) co_return;
      screen._ensureSuccess(done, "Branch was saved but could not be made the head office");
    }
    // The screen is brought up to date before the dialog closes, so the cards under it already
    // show the saved branch.
    screen._syncLocalStateFromProvider();
    screen.invalidate(defaultStoreProvider);
    screen.invalidate(headquartersProvider);
    if (alive.alive()) closePopup(context(), true);
    screen._showSuccess(adding ? "Branch added" : "Branch saved");
  } catch (const std::exception& error) {
    if (!given.screenAlive.alive()) co_return;
    // Done on failure too, because part of the work may have gone through: the branch may have
    // been created although making it the head office failed.
    screen._syncLocalStateFromProvider();
    // The dialog covers the page's messages: a dialog still open says it itself.
    if (!alive.alive()) {
      screen._showError(failureText(error, FailedWork::write));
      co_return;
    }
    setState([&] {
      saving_ = false;
      error_ = failureText(error, FailedWork::write);
    });
  }
}

Node BranchDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Worked out once per build, as both the note and the lock on the head office switch depend on
  // it.
  const bool editingHq = editingHeadOffice();
  const auto sectionTitle = [&](const std::string& text) {
    return Text{.text = text, .style = {.size = 13, .weight = 700, .color = theme.colors.primary}};
  };
  const auto field = [](const std::string& key, TextController& controller, const std::string& label, int lines = 1,
                        FieldValidator validator = {}) -> Node {
    return DialogTextField{.key = "branch-" + key, .controller = &controller, .label = label, .lines = lines,
                            .validator = std::move(validator)};
  };
  const auto note = [&](const std::string& text) {
    return Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  };
  // The note explains why the switch is locked in the two cases where it is, and otherwise what
  // the head office is for. An edit of the head office is tested first.
  std::string headOfficeNote;
  if (editingHq) {
    headOfficeNote = "This branch is already the head office. Set another branch as head office to change it.";
  } else if (props().firstBranch && !editing()) {
    headOfficeNote = "Your first branch is automatically used as the head office.";
  } else {
    headOfficeNote = "The head office is used as the default branch for business settings and reports.";
  }
  // Locked while saving, for the branch that already is the head office, and for a first branch,
  // which has to become it. In the last two the switch is locked in the on position set by
  // initState.
  const bool headOfficeLocked = saving_ || editingHq || (!editing() && props().firstBranch);
  Nodes fields{
      sectionTitle("Branch details"),
      fieldPair(field("name", name_, "Name", 1, [](const std::string& value) { return requiredValidator(value, "Name"); }),
                field("code", code_, "Code")),
      field("description", description_, "Description", 2),
      fieldPair(field("phone", phone_, "Phone"),
                field("email", email_, "Email", 1, [](const std::string& value) { return Validators::optionalEmailValidator(value); })),
      field("website", website_, "Website"),
      sectionTitle("Location"),
      field("address1", address1_, "Street Address", 2),
      field("address2", address2_, "Address Line 2"),
      fieldPair(field("city", city_, "City"), field("state", state_, "State/Province")),
      fieldPair(field("country", country_, "Country"), field("postal", postalCode_, "Postal Code")),
      sectionTitle("Operations"),
      Dropdown{.key = "branch-warehouse", .value = warehouse_ ? std::optional<std::string>(std::to_string(*warehouse_)) : std::nullopt,
               .options = stockWarehouseItems(),
               .onChanged = [this](const std::optional<std::string>& value) {
                 // The options carry ids written by std::to_string, so std::stoll can read each of
                 // them back; the automatic option has no value and clears the choice.
                 setState([&] { warehouse_ = value && !value->empty() ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
               },
               .label = "Stock warehouse", .enabled = !saving_},
      note("Registers in this branch use this warehouse unless the register has its own override."),
      Dropdown{.key = "branch-tax", .value = taxOverride_, .options = taxOverrideItems(),
               .onChanged = [this](const std::optional<std::string>& value) { setState([&] { taxOverride_ = value.value_or(""); }); },
               .label = "Tax override", .enabled = !saving_},
      note("Only set this if this branch uses a different tax rule."),
      Switch{.key = "branch-active", .value = active_, .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
             .enabled = !saving_, .label = "Active"},
      note("Inactive branches stay on record but cannot be selected for new registers."),
      Switch{.key = "branch-online", .value = onlineOrders_, .onChanged = [this](bool on) { setState([&] { onlineOrders_ = on; }); },
             .enabled = !saving_, .label = "Accepts online orders"},
      Switch{.key = "branch-head-office", .value = headOffice_, .onChanged = [this](bool on) { setState([&] { headOffice_ = on; }); },
             .enabled = !headOfficeLocked, .label = "Head office"},
      note(headOfficeNote),
      sectionTitle("Receipt overrides"),
      fieldPair(field("receipt-name", receiptName_, "Receipt branch name"), field("receipt-footer", receiptFooter_, "Receipt footer", 2)),
      field("notes", notes_, "Internal notes", 3),
  };
  // A failed save says why above the fields, which scroll under it.
  Nodes body;
  if (!error_.empty()) body.push_back(dialogFailure(theme, "branch-error", error_));
  // Enter in any one-line field saves, as the save button does.
  body.push_back(Flexible{.child = Scroll{.child = Form{.controller = &form_,
                                                        .onSubmit = [this] { ui::spawnFor(*this, submit(), "saving a branch"); },
                                                        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}});
  // On a phone the limit is set so high that it has no effect and the dialog takes the width it is
  // given.
  const double width = ResponsiveBreakpoints::isMobile(context) ? 10000 : 760;
  Node dialog = AlertDialog{
      .key = "branch-dialog",
      .title = editing() ? "Edit Branch / Outlet" : "Add Branch / Outlet",
      .content = Box{.maxWidth = width,
                     .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(body)}},
      .actions = {Button{.key = "branch-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "branch-submit", .label = editing() ? "Save" : "Add",
                         .onPressed = [this] { ui::spawnFor(*this, submit(), "saving a branch"); }, .enabled = !saving_,
                         .loading = saving_}}};
  // Closes as the Cancel button does. The callback goes through this->context() because it runs
  // after build has returned, when the `context` parameter must not be used.
  return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context()); });
}

// ---- the section ----

async::Task<void> SettingsScreen::_showStoreDialog(std::optional<StoreLocation> store) {
  // Without an id submit would take the branch for a new one and create a second, so the edit is
  // refused before the dialog opens.
  if (store && !store->id) {
    _showError("Branch cannot be edited because it has no id");
    co_return;
  }
  const auto alive = lifetime();
  WarehousesNotifier& warehouses = read(warehousesProvider.notifier());
  const auto keep = warehouses.shared_from_this();
  // Loads the warehouses for the dialog's dropdown only if there are none and no load is running.
  // When one is already running the dialog opens without waiting for it.
  if (warehouses.state().warehouses.empty() && !warehouses.state().isLoading) {
    co_await warehouses.loadAllWarehouses();
    if (!alive.alive()) co_return;
  }
  // An empty stores_ means a first branch only once the list was read, which is why the add button
  // waits for storesLoaded_.
  const BranchDialogProps dialog{.screen = this, .screenAlive = alive, .store = store, .firstBranch = stores_.empty(),
                                 .profileCountry = _countryController.text()};
  const ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 860, .desktopMinWidth = 640};
  // Captures the props by value, because the builder may be called again while the dialog is open.
  // The closing result is not used: submit itself updates the screen.
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<BranchDialogView>(dialog); };
  co_await showResponsiveDialog(context(), options, content);
}

// The common path of deleting a branch and of changing the head office from a card. The dialog
// does not use it, as it has to show failures itself and settle its key.
async::Task<void> SettingsScreen::_runStoreWrite(std::function<async::Task<bool>()> write, std::string fallback, std::string success) {
  // The head office and the default store are read again by whoever shows them.
  std::function<void()> afterSync = [this] {
    invalidate(defaultStoreProvider);
    invalidate(headquartersProvider);
  };
  co_await _runSettingsWrite(std::move(write), std::move(fallback), std::move(success), std::move(afterSync));
}

async::Task<void> SettingsScreen::_deleteStore(StoreLocation store) {
  if (!store.id) {
    _showError("Branch cannot be deleted because it has no id");
    co_return;
  }
  // Repeats the card's disabled delete button, so the rule holds for any other caller as well.
  if (store.isHeadquarters) {
    _showError("The head office cannot be deleted. Make another branch the head office first.");
    co_return;
  }
  const auto alive = lifetime();
  const bool confirmed = co_await askToConfirm(
      context(), "branch-delete", "Delete " + store.name + "?",
      "This removes the branch/outlet from business settings. Registers and historical records may still keep their saved branch label.",
      "Cancel", "Delete", true);
  // The screen may have closed while the question was open, so its lifetime is tested before
  // anything of it is read.
  if (!confirmed || !alive.alive()) co_return;
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const std::int64_t id = *store.id;
  std::function<async::Task<bool>()> write = [&config, id] { return config.deleteStore(id); };
  co_await _runStoreWrite(std::move(write), "Branch could not be deleted", "Branch deleted");
}

// Makes the branch the head office at once, without asking, through the same setDefaultStore call
// as the dialog's second step.
async::Task<void> SettingsScreen::_setDefaultStore(std::int64_t storeId) {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  std::function<async::Task<bool>()> write = [&config, storeId] { return config.setDefaultStore(storeId); };
  co_await _runStoreWrite(std::move(write), "Head office could not be updated", "Head office updated");
}

Node SettingsScreen::_buildBranchCard(BuildContext& context, const StoreLocation& store) {
  const Theme& theme = context.theme();
  const bool hq = store.isHeadquarters;
  const bool phone = ResponsiveBreakpoints::isMobile(context);
  // Goes into the keys of the card and its buttons, so they stay tied to the branch and not to its
  // place in the list.
  const std::string id = store.id ? std::to_string(*store.id) : "new";
  Nodes chips{_buildSmallStatusChip(context, trimView(store.code).empty() ? "No code" : trimText(store.code), "sell", theme.colors.primary)};
  if (hq) chips.push_back(_buildSmallStatusChip(context, "Head office", "star", kAmber));
  chips.push_back(store.isActive ? _buildSmallStatusChip(context, "Active", "check_circle", kGreen)
                                 : _buildSmallStatusChip(context, "Inactive", "pause_circle", kSlate));
  if (store.acceptsOnlineOrders) chips.push_back(_buildSmallStatusChip(context, "Online orders", "shopping_bag", kBlue));
  Nodes lines{Text{.text = trimView(store.name).empty() ? "Unnamed branch" : store.name, .style = {.size = 15, .weight = 700}},
              Wrap{.spacing = 6, .runSpacing = 4, .children = std::move(chips)}};
  if (const std::string description = branchText(store.description); !description.empty()) {
    lines.push_back(Text{.text = description, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  if (const std::string address = _branchAddress(store); !address.empty()) lines.push_back(_buildBranchMeta(context, "location_on", address));
  if (const std::string contact = joinedParts({branchText(store.phone), branchText(store.email)}, " • "); !contact.empty()) {
    lines.push_back(_buildBranchMeta(context, "contact_phone", contact));
  }
  if (const std::string stock = joinedParts({branchText(store.defaultWarehouseName), branchText(store.defaultWarehouseCode)}, " • ");
      !stock.empty()) {
    lines.push_back(_buildBranchMeta(context, "warehouse", "Stock warehouse: " + stock));
  }
  // Writes wait for a list that was read: an unknown list would make the wrong branch the head office.
  const bool writable = !saving_ && storesLoaded_;
  Nodes actions;
  if (!hq) {
    // Copies the id, not the branch: `store` refers to an element of the screen's list, which can
    // be replaced before the button is pressed.
    const auto makeHeadOffice = [this, storeId = store.id] {
      if (storeId) ui::spawnFor(*this, _setDefaultStore(*storeId), "making a branch the head office");
    };
    // A phone has no room for the label, so the same action under the same key becomes an icon
    // with a tooltip.
    if (phone) {
      actions.push_back(IconButton{.key = "branch-make-hq-" + id, .icon = "star_outline", .onPressed = makeHeadOffice,
                                   .enabled = store.id.has_value() && writable, .tooltip = "Make head office"});
    } else {
      actions.push_back(Button{.key = "branch-make-hq-" + id, .label = "Make head office", .icon = "star_outline",
                               .variant = ButtonVariant::outlined, .onPressed = makeHeadOffice,
                               .enabled = store.id.has_value() && writable});
    }
  }
  // Captures the whole branch by value, so the dialog opens with the values the card was showing.
  actions.push_back(IconButton{.key = "branch-edit-" + id, .icon = "edit",
                               .onPressed = [this, store] { ui::spawnFor(*this, _showStoreDialog(store), "editing a branch"); },
                               .enabled = writable, .tooltip = "Edit branch"});
  // Needs an id to delete by, and stays off for the head office, where the tooltip says what to do
  // first.
  actions.push_back(IconButton{.key = "branch-delete-" + id, .icon = "delete_outline",
                               .onPressed = [this, store] { ui::spawnFor(*this, _deleteStore(store), "deleting a branch"); },
                               .enabled = store.id.has_value() && !hq && writable,
                               .tooltip = hq ? "Make another branch head office before deleting" : "Delete branch", .color = kRed});
  const Color badgeTone = hq ? kAmber : theme.colors.primary;
  Node badge = Box{.width = 44, .height = 44, .alignment = alignment::center, .color = badgeTone.withOpacity(0.12),
                   .radius = BorderRadius::all(10), .child = Icon{.name = hq ? "star" : "storefront", .size = 22, .color = badgeTone}};
  Node content = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                     .children = {std::move(badge), Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                             .children = std::move(lines)}}}};
  Node inner;
  // On a phone the buttons go in a row below the text, at the end; on wider screens they stand
  // beside it and the text takes the remaining width.
  if (phone) {
    inner = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                   .children = {std::move(content), Row{.gap = 4, .mainAxisAlignment = MainAxisAlignment::end, .children = std::move(actions)}}};
  } else {
    inner = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                .children = {Expanded{.child = std::move(content)}, Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}};
  }
  return Box{.key = "branch-card-" + id, .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = hq ? kAmber : theme.colors.outline.withOpacity(0.5), .width = 1}, .radius = BorderRadius::all(12),
             .child = std::move(inner)};
}

// Puts together the header, a notice when the list could not be read, the summary pills with one
// card per branch, and the add button.
Node SettingsScreen::_buildStoresSection(BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes children{_buildSectionHeader(context, "Branches & Outlets", "Manage physical business locations. Warehouses remain under Inventory.")};
  if (!storesLoaded_) children.push_back(_buildLoadFailure(context, "settings-branches-failure", storesFailure_));
  Node body;
  if (stores_.empty()) {
    body = Box{.key = "branches-empty", .padding = EdgeInsets::symmetric(16, 32),
               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                               .children = {Icon{.name = "storefront", .size = 48, .color = theme.colors.onSurfaceVariant},
                                            Text{.text = "No branches configured", .style = {.size = 15, .weight = 600}},
                                            Text{.text = "Add your first branch or outlet", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}};
  } else {
    std::size_t active = 0;
    for (const auto& store : stores_) active += store.isActive ? 1 : 0;
    // Counts come from the list on screen: three branches with one inactive show Branches 3 and
    // Active 2. The head office pill stays empty when businessStore_ is not set.
    Nodes rows{Wrap{.spacing = 8, .runSpacing = 8,
                    .children = {_buildBranchSummaryPill(context, kBlue, "storefront", "Branches", std::to_string(stores_.size())),
                                 _buildBranchSummaryPill(context, kGreen, "check_circle", "Active", std::to_string(active)),
                                 _buildBranchSummaryPill(context, kAmber, "star", "Head office", businessStore_ ? businessStore_->name : "")}}};
    for (const auto& store : stores_) rows.push_back(_buildBranchCard(context, store));
    body = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }
  children.push_back(_buildCardDecoration(context, std::move(body)));
  // Kept off until the list has been read, since the dialog takes an empty list to mean that the
  // new branch is the first and makes it the head office.
  children.push_back(Center{.child = Button{.key = "branch-add", .label = "Add Branch / Outlet", .icon = "add", .variant = ButtonVariant::text,
                                            .onPressed = [this] { ui::spawnFor(*this, _showStoreDialog(), "adding a branch"); },
                                            .enabled = storesLoaded_}});
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}
