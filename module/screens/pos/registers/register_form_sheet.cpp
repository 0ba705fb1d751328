/*
 * Builds the sheet that creates or edits a point-of-sale register and sends its settings to the
 * registers provider. Opening it copies the register into text controllers and plain fields, then
 * loads the lists it still needs and uses them to fill in a branch and warehouse. The branch id
 * and an older free-text store name are kept in step: the name can select a branch, and choosing a
 * branch rewrites the name. Saving validates, learns whether the fiscal integration is on, builds
 * a JSON body from the fields and submits it under a key tied to that content. Work that resumes
 * after an await checks that the sheet is still alive before touching its members.
 */
#include "screens/pos/registers/register_form_sheet.hpp"

#include "async/combinators.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/pos_session/register_fiscal_view.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/pos/registers/register_ui.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/form_errors.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace register_ui;

namespace register_form {

namespace {

// Makes store lookups ignore letter case and surrounding spaces.
std::string lowerTrim(const std::string& text) { return lowerText(trimView(text)); }

std::string idText(std::optional<std::int64_t> id) { return id ? std::to_string(*id) : std::string(); }

}  // namespace

// Turns a branch id into the text sent as the store name. The name wins over the code and the code
// over the id, with blank text counting as missing: a store 4 with name "  " and code " B2 " gives
// "B2", and with both blank it gives "4". The result is empty when no branch is set or the id is
// not in the list, which lets callers fall back to the text they already hold.
std::string branchLegacyValue(const std::vector<StoreLocation>& stores, std::optional<std::int64_t> storeId) {
  if (!storeId) return "";
  for (const auto& store : stores) {
    if (store.id != storeId) continue;
    if (!trimView(store.name).empty()) return trimText(store.name);
    if (!trimView(store.code).empty()) return trimText(store.code);
    return std::to_string(*storeId);
  }
  return "";
}

// Finds the first store whose name, code or id matches the text. The returned pointer points into
// the given vector, so it must not outlive it.
const StoreLocation* findStoreByLegacyValue(const std::vector<StoreLocation>& stores, const std::string& storeName) {
  const std::string wanted = lowerTrim(storeName);
  // Without this check, blank text would match the first store that has a blank name or code.
  if (wanted.empty()) return nullptr;
  for (const auto& store : stores) {
    if (lowerTrim(store.name) == wanted || lowerTrim(store.code) == wanted || (store.id && std::to_string(*store.id) == wanted)) {
      return &store;
    }
  }
  return nullptr;
}

// Lists the active stores for the branch dropdown, after an entry that stands for no branch. The
// option value is the id as text, which idOf turns back into a number when the user chooses.
std::vector<ui::DropdownOption> branchOptions(const std::vector<StoreLocation>& stores, std::optional<std::int64_t> branch,
                                              const std::optional<Register>& value, const std::string& storeName) {
  std::vector<ui::DropdownOption> options{{.value = std::nullopt, .label = "No branch / outlet assigned"}};
  bool listed = false;
  for (const auto& store : stores) {
    if (!store.isActive || !store.id) continue;
    // The label joins only the parts that are present, so a head office named Main with code B1
    // and no city reads "Main • B1 • Head office".
    std::vector<std::string> parts{trimView(store.name).empty() ? "Branch" : trimText(store.name)};
    if (!trimView(store.code).empty()) parts.push_back(trimText(store.code));
    if (store.city && !trimView(*store.city).empty()) parts.push_back(trimText(*store.city));
    if (store.isHeadquarters) parts.push_back("Head office");
    std::string label;
    for (const auto& part : parts) label += (label.empty() ? "" : " • ") + part;
    options.push_back({.value = std::to_string(*store.id), .label = label});
    // Remembers whether the selected branch got an entry of its own, which decides if the extra
    // one below is needed.
    listed = listed || store.id == branch;
  }
  // The selected branch can be missing here because it is inactive or the stores are not loaded
  // yet. It still gets an entry, so the dropdown has an option for its current value. The label
  // uses the register's own branch name, then the store name text, then a generic one.
  if (branch && !listed) {
    std::string name = value ? trimText(value->branchName) : std::string();
    if (name.empty()) name = trimText(storeName);
    options.push_back({.value = std::to_string(*branch), .label = name.empty() ? "Saved branch" : name + " (saved)"});
  }
  return options;
}

// A warehouse without a branch is shared and fits whatever branch is selected. One that belongs to
// a branch fits only that branch, so with no branch selected only shared warehouses pass.
bool warehouseFits(const WarehouseListItem& warehouse, std::optional<std::int64_t> branch) {
  if (!warehouse.branchId) return true;
  return branch && warehouse.branchId == branch;
}

// Works like branchOptions, but also filters by the selected branch, so the list must be rebuilt
// whenever the branch changes. The first entry, with no value, leaves the choice of warehouse to
// the branch or the default.
std::vector<ui::DropdownOption> warehouseOptions(const std::vector<WarehouseListItem>& warehouses,
                                                 std::optional<std::int64_t> branch,
                                                 std::optional<std::int64_t> warehouse, const std::optional<Register>& value) {
  std::vector<ui::DropdownOption> options{{.value = std::nullopt, .label = "Use branch/default warehouse automatically"}};
  bool listed = false;
  for (const auto& item : warehouses) {
    if (!item.isActive || item.id <= 0 || !warehouseFits(item, branch)) continue;
    std::vector<std::string> parts{item.name};
    if (!trimView(item.code).empty()) parts.push_back(trimText(item.code));
    const std::string branchName = trimText(item.branchName.value_or(""));
    parts.push_back(branchName.empty() ? "Central/shared" : branchName);
    if (item.isDefault) parts.push_back("Default");
    std::string label;
    for (const auto& part : parts) label += (label.empty() ? "" : " • ") + part;
    options.push_back({.value = std::to_string(item.id), .label = label});
    // Compares a plain id with an optional, which is false when no warehouse is selected.
    listed = listed || item.id == warehouse;
  }
  // Keeps a selected warehouse visible when the filter above dropped it or the list is still
  // empty. Its name then comes from the register, since no list item supplies one.
  if (warehouse && !listed) {
    const std::string name = value ? trimText(value->defaultWarehouseName) : std::string();
    options.push_back({.value = idText(warehouse), .label = (name.empty() ? "Saved stock warehouse" : name) + " (saved)"});
  }
  return options;
}

}  // namespace register_form

namespace {

// Reverses the id-to-text step of the dropdown options. A missing or empty value means nothing is
// selected and gives no id.
std::optional<std::int64_t> idOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return json_value::integer(json(*text));
}

}  // namespace

// Seeds the form once from the register being edited. A new register has no value, so only the
// opening float gets a starting text, that of zero.
void RegisterFormSheet::initState() {
  if (const auto& value = props().value) {
    name_.setText(value->name);
    code_.setText(value->code);
    location_.setText(value->location);
    storeName_.setText(value->storeName);
    deviceId_.setText(value->deviceId);
    receiptPrefix_.setText(value->receiptPrefix);
    openingFloat_.setText(typedNumberText(value->openingFloat, 2));
    mraSiteId_.setText(value->mraEisSiteId);
    // The terminal's own id is preferred, and the global one stands in only when it is empty. This
    // text also matters beyond display: payload and build both read it to decide whether a
    // terminal is present.
    mraTerminalId_.setText(value->mraEisTerminalId.empty() ? value->mraEisGlobalTerminalId : value->mraEisTerminalId);
    mraTerminalLabel_.setText(value->mraEisTerminalLabel);
    mraDefaultTaxRate_.setText(value->mraEisDefaultTaxRateId);
    branch_ = value->branch;
    warehouse_ = value->defaultWarehouse;
    active_ = value->isActive;
    eisEnabled_ = value->mraEisEnabled;
    confirmationPending_ = value->mraEisConfirmationPending();
    requiresReactivation_ = value->mraEisRequiresReactivation();
  } else {
    openingFloat_.setText(typedNumberText(0, 2));
  }
  // Posting the load lets initState finish first. The sheet may be gone by the time the loop runs
  // the callback, so the lifetime token is checked before this is used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, _loadReferenceData(), "loading the register form's lists");
  });
}

// Starts only the loads whose data is missing and waits for them together, then fills in the
// branch and warehouse in a single state change.
async::Task<void> RegisterFormSheet::_loadReferenceData() {
  const auto alive = lifetime();
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Shares ownership of the notifier, so it stays valid while this coroutine is suspended even if
  // its provider lets go of it.
  const auto keep = config.shared_from_this();
  std::vector<async::Task<void>> loads;
  const TenantConfigState& state = config.state();
  // Wraps tasks with different result types as plain void tasks so that one vector can hold them.
  // The results are dropped because the data is read back from the provider's state. The task is
  // taken by value so that it lives in the wrapper's own frame.
  auto run = [](auto task) -> async::Task<void> { co_await std::move(task); };
  // An empty store or integration list is loaded again, whereas tax rates are loaded only when
  // they were never set.
  if (!state.stores || state.stores->empty()) loads.push_back(run(config.getStores()));
  if (!state.taxRates) loads.push_back(run(config.getTaxRates()));
  if (!state.integrations || state.integrations->empty()) loads.push_back(run(config.getIntegrations()));
  auto warehouses = std::make_shared<std::vector<WarehouseListItem>>();
  if (warehouses_.empty()) {
    // The closure is a temporary that is gone once the coroutine suspends, so the output vector is
    // passed as a parameter, which is copied into the coroutine frame, and not captured.
    loads.push_back([](std::shared_ptr<std::vector<WarehouseListItem>> out) -> async::Task<void> {
      // Catching here keeps a failed local read from failing the combined wait, so the other lists
      // still take effect.
      try {
        for (const auto& map : co_await LocalDbService::instance().area<LocalStock>().getWarehouseListItems(false)) {
          out->push_back(WarehouseListItem::fromJson(map));
        }
      } catch (const std::exception&) {
        out->clear();  // the list stays as it was
      }
    }(warehouses));
  }
  co_await async::whenAll(std::move(loads));
  if (!alive.alive()) co_return;
  setState([&] {
    if (!warehouses->empty()) warehouses_ = std::move(*warehouses);
    // Must come after the loads, because matching a store name to a branch needs the store list.
    resolveLegacyBranchSelection();
  });
}

// Fills gaps without replacing a warehouse that is already set. With no branch but a store name
// "main shop ", a store 4 called "Main Shop" with default warehouse 7 gives branch 4, and
// warehouse 7 if none was chosen. With a branch already set, only an empty warehouse is filled
// from that store's default.
void RegisterFormSheet::resolveLegacyBranchSelection() {
  const auto stores = read(storesListProvider);
  if (!branch_ && !trimView(storeName_.text()).empty()) {
    const StoreLocation* store = register_form::findStoreByLegacyValue(stores, storeName_.text());
    if (store && store->id) {
      branch_ = store->id;
      if (!warehouse_) warehouse_ = store->defaultWarehouse;
    }
  } else if (branch_) {
    for (const auto& store : stores) {
      if (store.id == branch_ && !warehouse_ && store.defaultWarehouse) warehouse_ = store.defaultWarehouse;
    }
  }
}

// Applies a branch choice and keeps the store name and warehouse consistent with it. If warehouse
// 7 belongs to branch 2 and the user picks branch 3 with default warehouse 9, the selection
// becomes 9, while a shared warehouse stays selected. Clearing the branch empties the store name
// and also drops a warehouse tied to a branch.
void RegisterFormSheet::_handleBranchChanged(std::optional<std::int64_t> storeId) {
  const auto stores = read(storesListProvider);
  const StoreLocation* chosen = nullptr;
  for (const auto& store : stores) {
    if (storeId && store.id == storeId) chosen = &store;
  }
  // Stays null when the selected warehouse is not in the loaded list. It then cannot be checked
  // against the new branch and is replaced by that branch's default.
  const WarehouseListItem* current = nullptr;
  for (const auto& item : warehouses_) {
    if (warehouse_ && item.id == warehouse_) current = &item;
  }
  setState([&] {
    branch_ = storeId;
    storeName_.setText(register_form::branchLegacyValue(stores, storeId));
    // Leaves only the lambda, after the branch and store name are already updated, so the
    // warehouse is kept.
    if (current && register_form::warehouseFits(*current, storeId)) return;
    warehouse_ = chosen ? chosen->defaultWarehouse : std::nullopt;
  });
}

// Answers with three states: on, off, or no value when it cannot be told. The caller must keep the
// last apart from off, because payload treats them differently.
async::Task<std::optional<bool>> RegisterFormSheet::_ensureMraEisIntegrationActive() {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  const auto alive = lifetime();
  const auto& loaded = config.state().integrations;
  if (!loaded || loaded->empty()) co_await config.getIntegrations();
  // An empty list is what a failed load leaves too: the state is not known then.
  const auto& now = config.state().integrations;
  if (!alive.alive() || !now || now->empty()) co_return std::nullopt;
  co_return read(isMraEisIntegrationEnabledProvider);
}

// Builds the request body from the current fields without changing them. _save calls it only after
// validation and after asking for the integration state.
nlohmann::ordered_json RegisterFormSheet::payload(std::optional<bool> integrationActive,
                                                 const std::vector<StoreLocation>& stores) const {
  const std::string legacy = register_form::branchLegacyValue(stores, branch_);
  // Blank text becomes 0. Text that is filled in but does not parse never gets here from _save,
  // which stops on it first.
  const double openingFloat = readTypedNumber(openingFloat_.text()).value_or(0);
  // Stored credentials, a terminal id or a site id each count as having a terminal.
  const bool hasTerminal = (props().value && props().value->mraEisHasCredentials) ||
                           !trimView(mraTerminalId_.text()).empty() || !trimView(mraSiteId_.text()).empty();
  nlohmann::ordered_json body;
  body["name"] = trimText(name_.text());
  body["code"] = trimText(code_.text());
  body["location"] = trimText(location_.text());
  // The selected branch decides the name. The controller's text is used when no branch is selected
  // or its store is not in the list, so an older name is not lost on an edit.
  body["store_name"] = legacy.empty() ? trimText(storeName_.text()) : legacy;
  // No selection is sent as an explicit null, so the key is present in the body either way.
  body["branch"] = branch_ ? json(*branch_) : json(nullptr);
  body["default_warehouse"] = warehouse_ ? json(*warehouse_) : json(nullptr);
  body["device_id"] = trimText(deviceId_.text());
  body["receipt_prefix"] = trimText(receiptPrefix_.text());
  body["opening_float"] = openingFloat;
  body["is_active"] = active_;
  // An integration whose state could not be learnt leaves the register's fiscal switch as the server
  // has it: sending false would end fiscal selling on an edit.
  if (integrationActive) {
    // The conditional applies to the whole chain of conditions: eisEnabled_ is sent only if the
    // integration is on, a terminal is present and no reactivation is needed. A register loaded
    // with the switch on but needing reactivation therefore sends false.
    body["mra_eis_enabled"] = *integrationActive && hasTerminal && !requiresReactivation_ ? eisEnabled_ : false;
    if (*integrationActive && hasTerminal) body["mra_eis_terminal_label"] = trimText(mraTerminalLabel_.text());
  }
  return body;
}

// Validates, submits and reports. A saved register closes the sheet, while a failure keeps it open
// with its content and a message.
async::Task<void> RegisterFormSheet::_save() {
  // Lives in the coroutine frame, so it spans the awaits and is released on whichever path
  // returns.
  const ui::PopupHold heldOpen(context());
  // A second press while a save is running ends here and sends nothing.
  if (saving_) co_return;
  const auto alive = lifetime();
  const bool nameMissing = trimView(name_.text()).empty();
  // A blank opening float is allowed and is sent as 0; only text that does not parse is an error.
  const bool floatBad = !trimView(openingFloat_.text()).empty() && !readTypedNumber(openingFloat_.text());
  // Writes both errors on each attempt, so a message from an earlier try disappears once its field
  // is corrected.
  setState([&] {
    nameError_ = nameMissing ? "Required" : "";
    floatError_ = floatBad ? "Enter a valid number" : "";
  });
  if (nameMissing || floatBad) {
    ui::revealFirstError(context());
    co_return;
  }
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  // The callback and the register are copied before the first await, so the rest of the save works
  // with the values it started with.
  const auto onSaved = props().onSaved;
  const std::optional<Register> given = props().value;
  std::optional<std::string> failure;
  std::optional<Register> saved;
  RegistersNotifier& notifier = read(registersProvider.notifier());
  const auto keep = notifier.shared_from_this();
  try {
    const std::optional<bool> integration = co_await _ensureMraEisIntegrationActive();
    // This coroutine resumes here after a possible load, and the lines below read controllers and
    // members of the sheet.
    if (!alive.alive()) co_return;
    const auto stores = read(storesListProvider);
    const std::string legacy = register_form::branchLegacyValue(stores, branch_);
    if (!legacy.empty()) storeName_.setText(legacy);
    json body = json(payload(integration, stores));
    // The form's content holds its key: saved again as it was after a lost answer, it goes under the
    // first attempt's key; other content waits until the list has been looked at.
    const KeyedCreate attempt = keyedCreate(saveKey_, body);
    // Receives the exception behind a failed write, so the code below can tell a refused write
    // from one whose outcome is unknown.
    std::exception_ptr thrown;
    // Without a key nothing is sent, and the user only sees the message that an earlier attempt
    // may have been recorded.
    if (!attempt.key) {
      failure = kCreateMayHaveBeenRecorded;
    } else if (given && given->id) {
      saved = co_await notifier.updateRegister(*given->id, std::move(body), *attempt.key, &thrown);
    } else {
      saved = co_await notifier.createRegister(std::move(body), *attempt.key, &thrown);
    }
    // Checked before settling, because saveKey_ is a member of the sheet.
    if (!alive.alive()) co_return;
    // The key is settled only when the attempt produced a result or an exception.
    if (attempt.key && (saved || thrown)) settleCreate(saveKey_, thrown, kAnyReadBack);
    // An unknown outcome must be tested before the general failure below, which would otherwise
    // report a plain failure for a write that may have gone through.
    if (attempt.key && !saved && thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown) {
      // The form keeps its content and key; the list behind it shows what the server holds.
      failure = kMayHaveBeenRecorded;
      if (onSaved) onSaved();
    } else if (attempt.key && !saved) {
      const std::string stored = notifier.lastWrite().errorOr("");
      // Prefers the error the notifier kept from its last write and uses the general text when
      // that is blank.
      failure = trimView(stored).empty() ? "Failed to save register. Please try again." : stored;
      // Refused because the register moved on meanwhile (a 409): the list behind shows it as the server holds it.
      if (failureLeavesPageStale(thrown) && onSaved) onSaved();
    }
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    failure = "Error: " + failureText(error, FailedWork::write);
  }
  // The callback runs before the popup closes. saving_ stays set on this path, so the buttons are
  // not enabled again on the way out.
  if (saved) {
    if (onSaved) onSaved();
    ui::closePopup(context(), std::string(given ? "Register updated successfully" : "Register created successfully"));
    co_return;
  }
  // Reached only without a saved register. Clearing saving_ enables the buttons for another
  // attempt.
  setState([&] {
    error_ = failure;
    saving_ = false;
  });
}

// Watches the stores and the integration switch, so the form follows them when the loads finish.
// The fields are collected in display order and then placed between a fixed header and footer.
ui::Node RegisterFormSheet::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const auto stores = watch(storesListProvider);
  const bool integration = watch(isMraEisIntegrationEnabledProvider);
  const std::optional<Register>& value = props().value;
  // Decides which fiscal notes and fields appear. The id fields are read-only in this form, so
  // typing cannot turn an unlinked register into a linked one.
  const bool linked = (value && value->hasMraEisLocalLink()) || !trimView(mraTerminalId_.text()).empty() ||
                      !trimView(mraSiteId_.text()).empty();
  const auto section = [&](const std::string& title) {
    return Text{.text = title, .style = {.size = 15, .weight = 700, .color = theme.colors.primary}};
  };

  Nodes fields;
  // A failed save is brought into view: the sheet is scrolled down to its button when it is pressed.
  if (error_) fields.push_back(ActionError{.key = "register-form-error", .message = error_});
  fields.push_back(section("Basic Information"));
  // The name takes focus only on a new register; an edit opens without moving focus there.
  fields.push_back(TextField{.key = "register-name", .controller = &name_, .label = "Register Name *",
                             .hint = "e.g., Main Counter, Mobile Till", .error = nameError_, .autofocus = !editing()});
  fields.push_back(section("Location"));
  fields.push_back(Dropdown{.key = "register-branch", .value = branch_ ? std::optional<std::string>(std::to_string(*branch_)) : std::nullopt,
                            .options = register_form::branchOptions(stores, branch_, value, storeName_.text()),
                            .onChanged = [this](const std::optional<std::string>& chosen) { _handleBranchChanged(idOf(chosen)); },
                            .label = "Branch / Outlet"});
  fields.push_back(Text{.text = "Create branches/outlets in Settings. Warehouses are managed under Inventory.",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  fields.push_back(Dropdown{.key = "register-warehouse",
                            .value = warehouse_ ? std::optional<std::string>(std::to_string(*warehouse_)) : std::nullopt,
                            .options = register_form::warehouseOptions(warehouses_, branch_, warehouse_, value),
                            .onChanged = [this](const std::optional<std::string>& chosen) { setState([&] { warehouse_ = idOf(chosen); }); },
                            .label = "Stock Warehouse"});
  fields.push_back(Text{.text = "Stock sold from this register is deducted from this warehouse. Leave blank to use the branch/default warehouse.",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  fields.push_back(TextField{.key = "register-location", .controller = &location_, .label = "Counter / Floor note",
                             .hint = "e.g., Front counter, Floor 2, Near entrance"});
  fields.push_back(section("Device Assignment"));
  fields.push_back(TextField{.key = "register-device", .controller = &deviceId_, .label = "Device ID",
                             .hint = "Optional - for automatic register assignment",
                             .helper = "Leave empty to allow any device to use this register."});
  fields.push_back(TextField{.key = "register-prefix", .controller = &receiptPrefix_, .label = "Receipt Prefix", .hint = "e.g., INV-, RCPT-"});
  const std::string prefix = PriceFormatter::inputPrefix();
  const std::string suffix = PriceFormatter::inputSuffix();
  fields.push_back(TextField{.key = "register-float", .controller = &openingFloat_,
                             .label = PriceFormatter::withCurrency("Default Opening Float"), .error = floatError_,
                             .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix}},
                             .suffix = suffix.empty() ? Node{} : Node{Text{.text = suffix}}});
  // The whole fiscal section is hidden while the integration is off, though its controllers keep
  // the values loaded at the start.
  if (integration) {
    fields.push_back(section("Revenue Authority Terminal"));
    fields.push_back(note(context, "info_outline",
                          "Use this when this register has been approved as a selling terminal by MRA. Sales from this register will use these fiscal details.",
                          kBlue));
    if (linked) {
      fields.push_back(note(context, "info_outline", "Fiscal terminal activation and operational actions are managed from the register details screen.", kBlue));
    } else {
      fields.push_back(note(context, "key",
                            "This register is not linked yet. Save it, then open register details to activate it with the Terminal Activation Code issued by MRA.",
                            kAmber, "register-form-not-linked"));
    }
    if (value && (requiresReactivation_ || value->mraEisActivationOutcomeUnknown())) {
      const std::string text =
          value->mraEisRequiresMraReset()
              ? "MRA has consumed this TAC, but Tavrin has no terminal credentials. Ask MRA to reset or reissue the terminal, then activate with the fresh TAC."
          : value->mraEisActivationOutcomeUnknown()
              ? "MRA did not return terminal credentials. Check the MRA portal terminal list before retrying this TAC."
              : "MRA rejected this fiscal connection or Tavrin detected an expired local token. Enter a fresh TAC from MRA to reactivate this register.";
      fields.push_back(note(context, "error_outline", text, kRed, "register-form-reactivate"));
    }
    if (confirmationPending_) {
      fields.push_back(note(context, "pending",
                            "MRA accepted activation and returned terminal credentials, but final confirmation is still pending. Paste the same TAC and complete confirmation.",
                            kAmber));
    }
    // These fields show the loaded values and cannot be edited, but payload still reads the label,
    // terminal id and site id from the same controllers.
    if (linked) {
      fields.push_back(TextField{.key = "register-mra-label", .controller = &mraTerminalLabel_, .label = "MRA terminal label",
                                 .helper = "Returned by MRA after activation.", .readOnly = true});
      fields.push_back(ExpansionPanel{
          .key = "register-mra-details", .title = "MRA terminal details", .subtitle = "Read-only values returned by MRA activation or sync.",
          .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {TextField{.controller = &mraSiteId_, .label = "MRA site / branch code", .readOnly = true},
                                       TextField{.controller = &mraTerminalId_, .label = "MRA terminal ID", .readOnly = true},
                                       TextField{.controller = &mraDefaultTaxRate_, .label = "Default MRA tax profile", .readOnly = true}}}});
    }
    fields.push_back(note(context, "open_in_new",
                          editing() ? "Open the register details screen to activate, confirm, sync, pause or reset the fiscal terminal."
                                    : "Save this register first, then open its details screen to activate the fiscal terminal.",
                          theme.colors.onSurfaceVariant));
  }
  fields.push_back(Switch{.key = "register-active", .value = active_,
                          .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .label = "Active"});
  fields.push_back(Text{.text = "Inactive registers cannot be used for new sessions",
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  if (editing()) fields.push_back(note(context, "info_outline", "Changing register settings will affect future sessions only.", kAmber));

  Node header = Row{.gap = 10,
                    .children = {Icon{.name = editing() ? "edit" : "add", .color = theme.colors.primary},
                                 Expanded{.child = Text{.text = editing() ? "Edit Register" : "New Register", .style = {.size = 18, .weight = 700}}},
                                 IconButton{.key = "register-form-close", .icon = "close",
                                            .onPressed = [this] { ui::closePopup(this->context()); }, .enabled = !saving_, .tooltip = "Close"}}};
  Node footer = Row{.gap = 12,
                    .children = {Expanded{.child = Button{.key = "register-form-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                                                          .onPressed = [this] { ui::closePopup(this->context()); }, .enabled = !saving_, .expand = true}},
                                 Expanded{.flex = 2,
                                          .child = Button{.key = "register-form-save", .label = editing() ? "Update Register" : "Create Register",
                                                          .onPressed = [this] { ui::spawnFor(*this, _save(), "saving a register"); },
                                                          .enabled = !saving_, .loading = saving_, .expand = true}}}};
  // Only the fields sit inside the scroll area, so the title and the save button stay in view on a
  // long form. The field list is moved here, as its last use.
  return Box{.padding = EdgeInsets::all(20),
             .color = theme.colors.surface,
             .child = Column{.gap = 14,
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {header,
                                          Expanded{.child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
                                          footer}}};
}
