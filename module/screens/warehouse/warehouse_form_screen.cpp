/*
 * Builds the form that creates a warehouse or edits an existing one, and the picker for its EIS
 * place. initState queues the reads, _fill copies a read warehouse into the form's fields, the
 * panels change those fields through setState, and _payload turns them into the JSON that _save
 * sends. The flags loading_, saving_, loaded_ and loadFailure_ steer the page: they choose between
 * skeleton, error view and form, and decide when saving is offered. An edit must finish
 * _loadWarehouse before it can be saved, since canSave waits for loaded_. After a successful save
 * the providers that may hold old warehouse data are invalidated, and then the page closes.
 */
#include "screens/warehouse/warehouse_form_screen.hpp"

#include <algorithm>
#include <any>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/mra_stock_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/warehouse/warehouse_detail_tabs.hpp"
#include "screens/warehouse/warehouse_look.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using namespace warehouse_look;

namespace {

// Registers the form with the warehouse module when the program starts. The optional "warehouseId"
// of the request decides the mode: with an id the form edits that warehouse, without one it
// creates a new one.
const ScreenRegistration<WarehouseFormScreen> kWarehouseFormScreen{
    ScreenModule::warehouse, [](const ScreenRequest& request) {
      return ui::view<WarehouseFormScreen>(WarehouseFormProps{.id = request.id("warehouseId")});
    }};

// A store's entry text: its name, its code when not blank, and "Head office" for the headquarters.
std::string storeLabel(const StoreLocation& store) {
  std::string label = store.name;
  // The code is trimmed before the test, so a code of spaces adds no bullet. A store "Main" with
  // code " B1 " that is the headquarters reads "Main • B1 • Head office".
  if (const std::string code = trimText(store.code); !code.empty()) label += " • " + code;
  if (store.isHeadquarters) label += " • Head office";
  return label;
}

ui::Node heading(ui::BuildContext& context, const std::string& text) {
  return ui::Text{.text = text, .style = {.size = 16, .weight = 700, .color = context.theme().colors.onSurface}};
}

ui::Node helpText(ui::BuildContext& context, const std::string& text, int lines = 3) {
  return ui::Text{.text = text, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}, .maxLines = lines};
}

ui::Node panel(ui::BuildContext& context, ui::Key key, ui::Nodes children) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  return Box{.key = std::move(key), .padding = EdgeInsets::all(16), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

ui::Node pair(ui::Node left, ui::Node right) {
  // Both fields get half of the width. They are aligned at the top, so a field that grows taller
  // does not move its neighbour down.
  return ui::Row{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                 .children = {ui::Expanded{.child = std::move(left)}, ui::Expanded{.child = std::move(right)}}};
}

// The tile keeps no state: it shows the value passed in, so onChanged has to store the new value
// and rebuild, or the switch would not follow the tap.
ui::Node switchTile(ui::BuildContext& context, const std::string& key, const std::string& title, const std::string& subtitle,
                    bool value, std::function<void(bool)> onChanged) {
  using namespace ui;
  return Row{.gap = 12,
             .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = title, .style = {.weight = 600}},
                                                                helpText(context, subtitle, 2)}}},
                          Switch{.key = key, .value = value, .onChanged = std::move(onChanged)}}};
}

}  // namespace

// ---- the EIS place picker ----

ui::Node MraPlaceField::build(ui::BuildContext& context) {
  using namespace ui;
  // Watched rather than read, so the picker is built again when the sites arrive or change.
  const auto& sites = watch(mraSitesProvider);
  const std::string current = props().siteId;
  // The automatic choice goes in before the loop, which relies on it: the search for a repeated
  // site starts one past the beginning and so can never overwrite this entry.
  std::vector<DropdownOption> options{{.value = std::string(), .label = "Automatic - its tills' site, else the EIS warehouse"}};
  bool known = false;
  if (const auto* received = sites.valueOrNull()) {
    for (const MraSite& site : *received) {
      std::string tills;
      // Joins the tills with commas: site 7 with tills T1 and T2 gets the label "Site 7 (T1, T2)".
      for (const auto& till : site.tills) tills += (tills.empty() ? "" : ", ") + till;
      const std::string label = "Site " + site.siteId + " (" + tills + ")";
      // A later site with the same id gives the entry its text.
      auto same = std::find_if(options.begin() + 1, options.end(), [&](const DropdownOption& o) { return o.value == site.siteId; });
      if (same != options.end()) {
        same->label = label;
      } else {
        options.push_back({.value = site.siteId, .label = label});
      }
      known = known || site.siteId == current;
    }
  }
  // While the sites are loading, after they failed to load, or when the saved site is no longer
  // among them, the current id gets an entry of its own. Without it the dropdown's value would
  // match none of its options.
  if (!current.empty() && !known) options.push_back({.value = current, .label = "Site " + current});
  // Copied out of the props so that the handler below carries its own callback and does not reach
  // back into the view.
  const auto onChanged = props().onChanged;
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Dropdown{.key = "warehouse-mra-place", .value = current, .options = std::move(options),
                                      .onChanged = [onChanged](const std::optional<std::string>& value) {
                                        if (onChanged) onChanged(value.value_or(""));
                                      },
                                      .label = "MRA EIS place"},
                             helpText(context, sites.isLoading() ? "Loading your MRA sites..."
                                                                 : "Moving stock between MRA places is reported to MRA as a transfer.",
                                      2)}};
}

// ---- the form ----

void WarehouseFormScreen::initState() {
  // The reads are posted to the loop instead of being started here, so they begin after initState
  // has returned. The screen may be gone by then, which is why each posted step tests alive before
  // it touches this.
  const auto alive = lifetime();
  if (editing()) {
    // Set directly, ahead of the first build, so an edit opens with the skeleton and not with an
    // empty form. A new warehouse skips this and shows its fields at once.
    loading_ = true;
    async::Loop::current().post([alive, this] {
      if (alive) ui::spawnFor(*this, _loadWarehouse(), "warehouse read");
    });
  }
  async::Loop::current().post([alive, this] {
    if (alive) ui::spawnFor(*this, _loadBranches(), "warehouse branches");
  });
}

async::Task<void> WarehouseFormScreen::_loadBranches() {
  auto& config = read(tenantConfigProvider.notifier());
  // Stores already held by the tenant config are used as they are; the request goes out only when
  // there are none yet. The form does not wait for it: the branch list watches its provider and
  // fills in later.
  if (config.state().stores) co_return;
  co_await config.getStores();
}

async::Task<void> WarehouseFormScreen::_loadWarehouse() {
  const auto alive = lifetime();
  // Needs an id, so it may run only in edit mode; both callers, initState and the retry button of
  // a failed read, keep to that.
  const std::int64_t id = *props().id;
  std::optional<Warehouse> found;
  std::string failure;
  try {
    found = co_await read(warehouseDetailsProvider(id).future());
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  // The screen can be closed during the read. Members may be touched only after this test, and the
  // outcome is held in locals until then.
  if (!alive) co_return;
  // One setState covers the flags and the fields, so no build can see the loading ended while the
  // form is still blank. Only the success path sets loaded_, which is what opens canSave.
  setState([&] {
    loading_ = false;
    if (found) {
      _fill(*found);
      loaded_ = true;
      loadFailure_.reset();
    } else {
      // Two ways lead here: the read threw, and its text is shown, or it ended without a
      // warehouse, which leaves the failure text empty and gives "Warehouse not found".
      loadFailure_ = failure.empty() ? std::string("Warehouse not found") : failure;
    }
  });
}

void WarehouseFormScreen::_retryLoad() {
  // Invalidated before the new read starts; otherwise the provider could answer with the result it
  // already holds, the failure included.
  invalidate(warehouseDetailsProvider(*props().id));
  setState([&] {
    loading_ = true;
    loadFailure_.reset();
  });
  ui::spawnFor(*this, _loadWarehouse(), "warehouse read");
}

void WarehouseFormScreen::_fill(const Warehouse& warehouse) {
  // Does not call setState itself, because _loadWarehouse calls it from inside one. A new caller
  // has to do the same, or the screen keeps showing the old values.
  textFields_.fill(warehouse);
  branch_ = warehouse.branchId;
  // Kept as the wire value, which is the form _payload sends and the one the type dropdown
  // compares with its options.
  warehouseType_ = std::string(wireValue(warehouse.warehouseType));
  active_ = warehouse.isActive;
  default_ = warehouse.isDefault;
  allowsNegativeStock_ = warehouse.allowsNegativeStock;
  mraEisSiteId_ = warehouse.mraEisSiteId;
}

json WarehouseFormScreen::_payload() {
  json payload = json::object();
  textFields_.writeTrimmed(payload);
  // A warehouse without a branch sends an explicit null instead of leaving the key out, so
  // switching from a branch to the central choice is part of the request.
  payload["branch"] = branch_ ? json(*branch_) : json(nullptr);
  payload["warehouse_type"] = warehouseType_;
  payload["is_active"] = active_;
  payload["is_default"] = default_;
  payload["allows_negative_stock"] = allowsNegativeStock_;
  // The place is sent only with the integration on, the same condition under which the settings
  // panel shows its picker. With it off, the payload carries no place the user could not have
  // seen.
  if (read(isMraEisIntegrationEnabledProvider)) payload["mra_eis_site_id"] = mraEisSiteId_;
  return payload;
}

async::Task<void> WarehouseFormScreen::_save() {
  // The button in the app bar and the one in the bottom bar both start this task. The test on
  // saving_ turns away a second press that comes before the buttons are drawn disabled, and
  // canSave keeps an unread warehouse from being overwritten with the form's defaults.
  if (saving_ || !canSave()) co_return;
  setState([&] { nameError_ = name_.text().empty() ? "Required" : ""; });
  if (!nameError_.empty()) co_return;
  const auto alive = lifetime();
  // Built before the key is taken, since the key belongs to this exact content. The payload is
  // moved into the request further down, so it must not be used after that.
  json payload = _payload();
  const KeyedCreate attempt = keyedCreate(saveKey_, payload);
  // Without a key nothing is sent. The user is told that an earlier attempt may have been
  // recorded, and the form stays as it was, because saving_ and loading_ are not set yet.
  if (!attempt.key) {
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  // saving_ locks the buttons and loading_ replaces the fields with the skeleton, so the content
  // cannot be changed while its request is under way.
  setState([&] {
    saving_ = true;
    loading_ = true;
  });
  auto& notifier = read(warehousesProvider.notifier());
  std::optional<Warehouse> saved;
  std::string failure;
  // The exception is kept beside its text because settleCreate and writeOutcomeOf need the
  // exception itself after the try block.
  std::exception_ptr thrown;
  try {
    if (editing()) {
      saved = co_await notifier.updateWarehouse(*props().id, std::move(payload), *attempt.key);
    } else {
      saved = co_await notifier.createWarehouse(std::move(payload), *attempt.key);
    }
  } catch (...) {
    thrown = std::current_exception();
    failure = failureText(thrown, FailedWork::write);
  }
  if (!alive) co_return;
  // Runs on success, with a null exception, as well as on failure, and before either path returns.
  // The key's state is thus settled before the user can press save again.
  settleCreate(saveKey_, thrown, WarehouseRepository::kWarehousesPath);
  if (!saved) {
    // The form keeps its content and key; the list shows what the server holds.
    if (writeOutcomeOf(thrown) == WriteOutcome::unknown) {
      failure = kMayHaveBeenRecorded;
      // Started without waiting for it, so the message and the unlocked form do not depend on how
      // long the list takes.
      async::spawn(notifier.refresh(), "warehouse list refresh");
    }
    AppSnackBar::showError(context(), failure);
    // Both flags have to fall together: saving_ gives the buttons back and loading_ brings back
    // the fields, whose text has survived in the controllers.
    setState([&] {
      saving_ = false;
      loading_ = false;
    });
    co_return;
  }
  // These providers may still hold the warehouse as it was before the save. They are invalidated
  // before the page closes, so the page underneath does not go on with old data.
  invalidate(warehouseDashboardProvider);
  invalidate(activeWarehousesProvider);
  if (saved->id) invalidate(warehouseDetailsProvider(*saved->id));
  // The server's answer decides here, not the switch on the form. For a default warehouse the
  // stock lists and stock reports are dropped as well.
  if (saved->isDefault) {
    invalidate(allStockItemsProvider);
    invalidate(lowStockReportProvider);
    invalidate(lowStockSummaryProvider);
    invalidate(expiringSoonProvider);
    if (saved->id) invalidate(warehouseStockItemsProvider(*saved->id));
  }
  // The page's snack bars belong to the workspace around it, so the message stays on the page the user
  // lands on.
  AppSnackBar::showSuccess(context(), saved->name + (editing() ? " updated" : " created"));
  auto* page = context().find<ui::RoutePageInfo>();
  // Popping hands true to whoever opened the form, which tells it that something was saved. If
  // there is no router or it has nothing to pop, the lines below go to the warehouse list instead
  // and refresh it.
  if (page && page->router && page->router->pop(std::any(true))) co_return;
  goFromPage(context(), "/warehouse/warehouses");
  async::spawn(read(warehousesProvider.notifier()).refresh(), "warehouse list refresh");
}

ui::Node WarehouseFormScreen::_buildForm(ui::BuildContext& context) {
  using namespace ui;
  std::vector<DropdownOption> types;
  for (const auto& kind : warehouseKinds()) types.push_back({.value = std::string(kind.value), .label = std::string(kind.longLabel)});

  // A branch not among the active stores (closed, or not loaded) stays chosen under its number.
  std::vector<DropdownOption> branches;
  const auto& stores = watch(storesListProvider);
  bool offered = false;
  // The test for a present store id matters: without it a store with no id would equal an unset
  // branch. With branch 7 chosen and only stores 3 and 5 active, offered stays false and "Branch
  // #7" is put in front.
  for (const StoreLocation& store : stores) offered = offered || (store.isActive && store.id && store.id == branch_);
  if (branch_ && !offered) branches.push_back({.value = std::to_string(*branch_), .label = "Branch #" + std::to_string(*branch_)});
  // The entry without a value stands for no branch. It is what an unset branch_ selects, and
  // choosing it clears branch_ again.
  branches.push_back({.value = std::nullopt, .label = "Central / shared warehouse"});
  for (const StoreLocation& store : stores) {
    if (store.isActive && store.id) branches.push_back({.value = std::to_string(*store.id), .label = storeLabel(store)});
  }

  // The labels for region and postal code follow the chosen country. Picking a country calls
  // setState, so they change at once; a country that names no label of its own gets the general
  // one.
  const CountryForm& form = countryFormOf(std::optional<std::string_view>(country_.text()));
  const std::string regionLabel(form.regionLabel.value_or("State / Region"));
  const std::string postalLabel(form.postalLabel.value_or("Postal code"));

  return panel(
      context, "warehouse-form-panel",
      {heading(context, "Basic Information"),
       TextField{.key = "warehouse-name", .controller = &name_, .label = "Warehouse Name *", .error = nameError_},
       Dropdown{.key = "warehouse-type", .value = warehouseType_, .options = std::move(types),
                .onChanged = [this](const std::optional<std::string>& value) {
                  // A missing value is ignored, so the form always keeps some warehouse kind to
                  // send.
                  if (value) setState([&] { warehouseType_ = *value; });
                },
                .label = "Warehouse Type"},
       Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
              .children = {Dropdown{.key = "warehouse-branch",
                                    .value = branch_ ? std::optional<std::string>(std::to_string(*branch_)) : std::nullopt,
                                    .options = std::move(branches),
                                    .onChanged = [this](const std::optional<std::string>& value) {
                                      // The option values with content were made by std::to_string
                                      // from store ids or from branch_ itself, so std::stoll can
                                      // read them back. An option added with other text would make
                                      // it throw.
                                      setState([&] { branch_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                    },
                                    .label = "Branch / Outlet served"},
                           helpText(context, "Leave blank for central or shared warehouses. Branch stockrooms should be "
                                             "linked to their branch.")}},
       heading(context, "Address Information"),
       TextField{.key = "warehouse-address1", .controller = &addressLine1_, .label = "Address Line 1"},
       TextField{.key = "warehouse-address2", .controller = &addressLine2_, .label = "Address Line 2"},
       pair(TextField{.key = "warehouse-city", .controller = &city_, .label = "City"},
            TextField{.key = "warehouse-state", .controller = &state_, .label = regionLabel}),
       pair(CountryDropdownField{.key = "warehouse-country",
                                 .value = country_.text().empty() ? std::nullopt : std::optional<std::string>(country_.text()),
                                 .onChanged = [this](const std::string& code) { setState([&] { country_.setText(code); }); },
                                 .labelText = "Country"},
            TextField{.key = "warehouse-postal", .controller = &postalCode_, .label = postalLabel}),
       heading(context, "Contact Information"),
       pair(TextField{.key = "warehouse-phone", .controller = &phone_, .label = "Phone"},
            TextField{.key = "warehouse-email", .controller = &email_, .label = "Email"}),
       TextField{.key = "warehouse-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 3,
                 .maxLines = 3}});
}

ui::Node WarehouseFormScreen::_buildSettingsPanel(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{heading(context, "Settings"),
                 switchTile(context, "warehouse-active", "Active", "Warehouse is operational", active_,
                            [this](bool on) { setState([&] { active_ = on; }); }),
                 Divider{},
                 switchTile(context, "warehouse-default", "Default Warehouse", "Used as default for new stock movements", default_,
                            [this](bool on) { setState([&] { default_ = on; }); }),
                 Divider{},
                 switchTile(context, "warehouse-negative-stock", "Allow Negative Stock", "Allow sales when stock goes negative",
                            allowsNegativeStock_, [this](bool on) { setState([&] { allowsNegativeStock_ = on; }); })};
  // Watched, so the picker appears or goes when the integration is switched while the form is
  // open.
  if (watch(isMraEisIntegrationEnabledProvider)) {
    children.push_back(Divider{});
    // The field does not store the choice itself: it reports the site, the form keeps it in
    // mraEisSiteId_, and the rebuild passes it back in as the current site.
    children.push_back(view<MraPlaceField>(MraPlaceFieldProps{.siteId = mraEisSiteId_, .onChanged = [this](const std::string& site) {
                                             setState([&] { mraEisSiteId_ = site; });
                                           }},
                                           "warehouse-mra-place-field"));
  }
  return panel(context, "warehouse-settings-panel", std::move(children));
}

ui::Node WarehouseFormScreen::_buildBottomBar(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // The bar is drawn in each state of the page, also over the skeleton and the error view. Submit
  // therefore depends on canSave: it stays disabled until an edited warehouse has been read.
  return Box{.padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface,
             .border = {theme.dividerColor, 1},
             .child = Row{.gap = 12,
                          .children = {Expanded{.child = Button{.key = "warehouse-cancel", .label = "Cancel",
                                                                .variant = ButtonVariant::outlined,
                                                                .onPressed = [this] { closePage(this->context()); },
                                                                .enabled = !saving_}},
                                       Expanded{.child = Button{.key = "warehouse-submit",
                                                                .label = editing() ? "Update Warehouse" : "Create Warehouse",
                                                                .onPressed = [this] { ui::spawnFor(*this, _save(), "warehouse save"); },
                                                                .enabled = canSave(), .loading = saving_}}}}};
}

ui::Node WarehouseFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes actions;
  // Only an edit gets this second save button; a new warehouse is created from the bottom bar
  // alone.
  if (editing()) {
    actions.push_back(Button{.key = "warehouse-save", .label = "Save", .variant = ButtonVariant::text,
                             .onPressed = [this] { ui::spawnFor(*this, _save(), "warehouse save"); },
                             .enabled = canSave() && !saving_});
  }
  Node body;
  // The order of these tests matters. loading_ comes first because it covers both the first read
  // and a running save; the load failure comes before the form, so an unread warehouse never
  // appears as empty fields.
  if (loading_) {
    body = SkeletonScreen{.showHeader = false, .statCount = 0, .rowCount = 4};
  } else if (loadFailure_) {
    body = warehouseErrorView(context, *loadFailure_, [this] { _retryLoad(); }, "warehouse-form-error");
  } else if (ResponsiveBreakpoints::isDesktop(context)) {
    // Desktop width gives the form two thirds and the settings one third, side by side; narrower
    // screens stack the same two panels in one scroll.
    body = Scroll{.padding = EdgeInsets::all(16),
                  .child = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                               .children = {Expanded{.flex = 2, .child = _buildForm(context)},
                                            Expanded{.flex = 1, .child = _buildSettingsPanel(context)}}}};
  } else {
    body = Scroll{.padding = EdgeInsets::all(16),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {_buildForm(context), _buildSettingsPanel(context)}}};
  }
  // Takes saving_ for the page as a whole, while the back button, Cancel and both save buttons are
  // also disabled one by one for as long as a save runs.
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = editing() ? "Edit Warehouse" : "New Warehouse",
                                                 .leading = IconButton{.key = "warehouse-form-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePage(this->context()); },
                                                                       .enabled = !saving_, .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(body)}, _buildBottomBar(context)}}});
}
