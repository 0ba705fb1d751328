// The cost form and the materials dialog of a project on site.

#include <memory>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "providers/assets_providers.hpp"
#include "providers/modules/construction_providers.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;


// A quantity or rate that does not read counts as 0, so a half-filled form has a total of 0 and
// cannot be recorded. For example, quantity 3 at rate 250 gives 750, and quantity 3 with an empty
// rate gives 0.
double costTotal(const CostFormFields& f) { return parseNumber(f.quantity).value_or(0) * parseNumber(f.rate).value_or(0); }

// Decides both whether the Record button is enabled and whether save() goes on, so the two cannot
// disagree. A description of blanks counts as empty, and an owed cost needs a supplier because it
// is added to what is owed to that supplier.
bool costCanRecord(const CostFormFields& f) {
  return !trimText(f.description).empty() && costTotal(f) > 0 && (f.source != "on_account" || f.supplier.has_value());
}

// Own plant is sent under the category "plant" whatever chip was chosen before, since the form
// hides the chips for that source. Quantity and rate travel as text made from the parsed numbers,
// not as typed, and the payment method is blank unless the cost was paid.
nlohmann::json costBody(const CostFormFields& f) {
  nlohmann::json body{{"category", f.source == "own_plant" ? std::string("plant") : f.category},
                      {"source", f.source},
                      {"description", trimText(f.description)},
                      {"quantity", numberText(parseNumber(f.quantity).value_or(0))},
                      {"unit", trimText(f.unit)},
                      {"rate", numberText(parseNumber(f.rate).value_or(0))},
                      {"section", trimText(f.section)},
                      {"payment_method", f.source == "paid" ? f.paymentMethod : std::string()},
                      {"reference", trimText(f.reference)}};
  // Without a pick the key is left out of the body instead of being sent as null; the same goes
  // for the asset.
  if (f.supplier) body["supplier"] = *f.supplier;
  if (f.asset) body["asset"] = *f.asset;
  return body;
}

namespace {

// The category only seeds the form: start() copies it into the state once, and the chips change
// the copy. The messenger comes from the window that opened the form and is passed on to the save
// report.
struct SiteCostFormProps {
  Project project;
  std::string category = "other";
  SnackBarMessenger snacks;
};

// The typed texts live in the controllers and the choices in plain members. Each build takes a
// snapshot of both through fields(), works out the total and the button state from it, and save()
// takes a fresh snapshot when Record is pressed.
class SiteCostForm final : public ConsumerStatefulViewOf<SiteCostFormProps> {
 public:
  Node build(BuildContext& context) override {
    // Has to come before fields() is called, so that the first build already sees the quantity of
    // 1 and the category from the props.
    if (!started_) start();
    const Color muted = moduleMutedColor(context.theme().isDark());
    const CostFormFields f = fields();
    const bool ownPlant = source_ == "own_plant";
    // The controllers already hold the new text, so the state change is empty; it is there to
    // rebuild the form, which refreshes the total and the Record button while typing.
    auto changed = [this](const std::string&) { setState([] {}); };

    Nodes what;
    // Own plant has a fixed category in costBody, so there is nothing to choose. The earlier
    // choice stays in category_ and shows again when the source is switched back.
    if (!ownPlant) {
      Nodes chips;
      for (const SiteCostCategory& category : siteCostCategories()) {
        // The handler runs long after this loop, so it captures its own copy of the key rather
        // than a reference into the list.
        const std::string key = category.key;
        chips.push_back(Chip{.key = Key("site-cost-category-" + key), .label = category.label, .icon = categoryIcon(key),
                             .selected = category_ == key, .onPressed = [this, key] { setState([&] { category_ = key; }); }});
      }
      what.push_back(Wrap{.key = "site-cost-categories", .spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    }
    what.push_back(TextField{.key = "site-cost-description", .controller = &description_, .label = "Description",
                             .hint = ownPlant ? "e.g. Tipper truck on site" : "e.g. Concrete mixer hire, electrical first fix",
                             .autofocus = true, .onChanged = changed});
    what.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = SiteNumberField{.key = "site-cost-quantity", .controller = &quantity_, .label = "Quantity",
                                                                      .onChanged = changed}},
                                    Box{.width = 100, .child = TextField{.key = "site-cost-unit", .controller = &unit_, .label = "Unit",
                                                                         .hint = ownPlant ? "days" : "item"}},
                                    Expanded{.child = SiteNumberField{.key = "site-cost-rate", .controller = &rate_, .label = "Rate",
                                                                      .onChanged = changed}}}});
    what.push_back(TextField{.key = "site-cost-section", .controller = &section_, .label = "Section (optional)"});

    // These three values are compared as text in costCanRecord, costBody and the branches below;
    // renaming one here means renaming it in all of them.
    Nodes paid{SegmentedButtons{.key = "site-cost-source",
                                .segments = {{.value = "paid", .label = "Paid"}, {.value = "on_account", .label = "Owed"},
                                             {.value = "own_plant", .label = "Own plant"}},
                                .selected = source_,
                                .onChanged = [this](const std::string& chosen) { setState([&] { source_ = chosen; }); }}};
    if (source_ == "paid") {
      // While the payment methods are loading, or when there are none, no chips are shown and
      // method_ keeps its starting value "cash".
      if (!methods_.empty()) {
        Nodes chips;
        for (std::size_t i = 0; i < methods_.size(); ++i) {
          const std::string type = methods_[i].second;
          chips.push_back(Chip{.key = Key("site-cost-method-" + std::to_string(i)), .label = methods_[i].first,
                               .selected = method_ == type, .onPressed = [this, type] { setState([&] { method_ = type; }); }});
        }
        paid.push_back(Wrap{.key = "site-cost-methods", .spacing = 8, .runSpacing = 8, .children = std::move(chips)});
      }
      paid.push_back(TextField{.key = "site-cost-reference", .controller = &reference_, .label = "Receipt or reference (optional)"});
    } else if (source_ == "on_account") {
      // Watched only in this branch, so the suppliers are asked for once the cost is marked as
      // owed. Until they have arrived the dropdown is shown with no options.
      const auto& suppliers = watch(allSuppliersProvider);
      std::vector<DropdownOption> options;
      if (suppliers.hasValue()) {
        for (const SupplierListItem& supplier : suppliers.value()) {
          options.push_back({.value = std::to_string(supplier.id), .label = supplier.name});
        }
      }
      paid.push_back(helped(Dropdown{.key = "site-cost-supplier",
                                     .value = supplier_ ? std::optional<std::string>(std::to_string(*supplier_)) : std::nullopt,
                                     .options = std::move(options),
                                     .onChanged = [this](const std::optional<std::string>& chosen) {
                                       // The option values are ids written with std::to_string, so
                                       // std::stoll reads them back; it would throw on text that
                                       // is not a number, so an option with another kind of value
                                       // must not be added here.
                                       setState([&] { supplier_ = chosen ? std::optional<std::int64_t>(std::stoll(*chosen)) : std::nullopt; });
                                     },
                                     .label = "Supplier"},
                            "Added to what you owe them", muted));
    } else {
      const auto& assets = watch(assetsListProvider("active"));
      // The entry with no value lets the user undo a machine choice: picking it resets asset_, and
      // costBody then leaves the asset out.
      std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Not on the asset register"}};
      if (assets.hasValue()) {
        for (const Asset& asset : assets.value()) {
          options.push_back({.value = std::to_string(asset.id), .label = asset.assetNumber + " · " + asset.name});
        }
      }
      paid.push_back(helped(Dropdown{.key = "site-cost-machine",
                                     .value = asset_ ? std::optional<std::string>(std::to_string(*asset_)) : std::nullopt,
                                     .options = std::move(options),
                                     .onChanged = [this](const std::optional<std::string>& chosen) {
                                       setState([&] { asset_ = chosen ? std::optional<std::int64_t>(std::stoll(*chosen)) : std::nullopt; });
                                     },
                                     .label = "Machine (optional)"},
                            "Your own plant, charged to the project at a day rate", muted));
    }

    const double total = costTotal(f);
    // saving_ keeps the button disabled while a save is under way, even though the fields are
    // still complete.
    const bool canRecord = !saving_ && costCanRecord(f);
    Nodes bar;
    if (total > 0) bar.push_back(Text{.key = "site-cost-total", .text = PriceFormatter::format(total), .style = {.size = 20, .weight = 700}});
    bar.push_back(Button{.key = "site-cost-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }});
    bar.push_back(Button{.key = "site-cost-record", .label = saving_ ? "Saving..." : "Record", .icon = "check",
                         .onPressed = canRecord ? std::function<void()>([this] { spawnFor(*this, save(), "recording a cost"); })
                                                : std::function<void()>{},
                         .enabled = canRecord});

    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {TavrinSectionCard{.key = "site-cost-what",
                                                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(what)},
                                                 .title = "What it was", .look = CardLook::module},
                               TavrinSectionCard{.key = "site-cost-how",
                                                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(paid)},
                                                 .title = "How it was paid", .look = CardLook::module},
                               // Next to the buttons, where the form scrolls to when it is saved.
                               siteErrorLine(error_, "site-cost-error"),
                               Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .crossAxisAlignment = CrossAxisAlignment::center,
                                   .children = std::move(bar)}}};
  }

 private:
  // Puts a small muted line of help under a field, for the dropdowns whose effect on the books is
  // not plain from the label.
  static Node helped(Node field, std::string help, Color muted) {
    return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {std::move(field), Text{.text = std::move(help), .style = {.size = 12, .color = muted}}}};
  }

  // The flag is set first so that later builds skip this and do not put the quantity back to 1
  // over what was typed. The starting quantity lets a single lump sum be entered as a rate alone:
  // a rate of 400 gives a total of 400.
  void start() {
    started_ = true;
    category_ = props().category;
    quantity_.setText("1");
    // Started but not waited for, so the form is usable at once and the method chips appear when
    // the answer comes.
    spawnFor(*this, loadMethods(), "reading the payment methods");
  }

  // Fills the chips with each method's name for display and its type for the body, then selects
  // the first. No choice made by the user is lost by that, because the chips are not shown before
  // this has finished.
  async::Task<void> loadMethods() {
    const auto alive = lifetime();
    std::vector<PaymentMethodConfig> methods = co_await deskPaymentMethods(container());
    // The form may have been closed during the wait; touching its members after that would use a
    // destroyed object, so the token taken before the wait is checked first.
    if (!alive) co_return;
    setState([&] {
      methods_.clear();
      for (const PaymentMethodConfig& method : methods) methods_.emplace_back(method.name, method.methodType);
      if (!methods_.empty()) method_ = methods_.front().second;
    });
  }

  // Gathers the form as it stands now, texts untrimmed; trimming and number reading are left to
  // costCanRecord, costTotal and costBody.
  CostFormFields fields() const {
    return {.category = category_, .source = source_, .description = description_.text(), .quantity = quantity_.text(),
            .unit = unit_.text(), .rate = rate_.text(), .section = section_.text(), .reference = reference_.text(),
            .paymentMethod = method_, .supplier = supplier_, .asset = asset_};
  }

  // Takes everything the request needs from the form first, then leaves the sending to
  // saveSiteForm, which gets the write to run, the key to run it under and a way to show progress
  // or an error.
  async::Task<void> save() {
    // A second press while the cost is being recorded sends nothing.
    if (saving_) co_return;
    const CostFormFields f = fields();
    // The button reflects the last build, so the fields are checked again as they are at the
    // moment of the press.
    if (!costCanRecord(f)) co_return;
    const auto alive = lifetime();
    const DeskPage page = deskPage(context(), alive);
    const std::int64_t projectId = props().project.id;
    nlohmann::json body = costBody(f);
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    // Captures the repository, the project id and the body by value, not the form, so the request
    // itself does not depend on the form still being open. The write key is handed in by the
    // caller for each run.
    std::function<async::Task<void>(std::string)> write = [repository, projectId, body](std::string key) {
      return repository->recordCost(projectId, body, std::move(key));
    };
    // Unlike the write above, this one captures the form itself and may only run while the form
    // lives. Flag and error change in one step, so the button label and the error line are redrawn
    // together; passing no error clears an earlier one.
    std::function<void(bool, std::optional<std::string>)> show = [this](bool saving, std::optional<std::string> error) {
      setState([&] {
        saving_ = saving;
        error_ = std::move(error);
      });
    };
    SiteFormReport report{.show = std::move(show), .snacks = props().snacks, .done = "Cost recorded"};
    co_await saveSiteForm(page, projectId, key_, body, std::move(write), std::move(report));
  }

  bool started_ = false;
  bool saving_ = false;
  std::optional<std::string> error_;
  std::string category_ = "other";
  // Starts as "paid", so a cost needs no supplier until the user marks it as owed.
  std::string source_ = "paid";
  std::string method_ = "cash";
  // Pairs of display name and method type, in that order; the chips show the first and method_
  // stores the second.
  std::vector<std::pair<std::string, std::string>> methods_;
  std::optional<std::int64_t> supplier_, asset_;
  // The text fields in build() hold pointers to these, so they have to be members that last as
  // long as the form rather than locals of build().
  TextController description_, quantity_, unit_, rate_, section_, reference_;
  // One key for the form over its presses: a press after a lost answer records the cost at most once.
  WriteKey key_{"construction-cost"};
};

}  // namespace

async::Task<void> openCostForm(BuildContext& context, Project project) {
  // The messenger is looked up from the opener's context here, before the form exists, and travels
  // in the props.
  Node content = view<SiteCostForm>(SiteCostFormProps{.project = std::move(project), .category = "other", .snacks = windowSnackBars(context)},
                                    Key("site-cost-form"));
  // Wraps the content before it is moved into the modal, as it can no longer be changed from here
  // afterwards.
  content = withOpenerProviders(context, std::move(content));
  // The modal's result is dropped, so the caller is not told whether a cost was recorded. The
  // context is held by reference and must stay valid while this task uses it.
  co_await showModuleModal<bool>(context, "Record a cost", "Plant, subcontractors, transport, site purchases...", "receipt_long",
                                     std::move(content), 640.0);
}

// Passes on the answer of siteRepositoryAction as its own result, so a caller can tell the
// outcomes apart.
async::Task<bool> removeSiteCost(DeskPage page, std::int64_t projectId, std::int64_t costId) {
  // The cost id is part of the text, so removing cost 41 and cost 42 are separate actions
  // ("remove-cost:41" and "remove-cost:42").
  SiteActionOptions options{.done = "Cost removed", .once = "remove-cost:" + std::to_string(costId)};
  // The id is captured by value because the action may be run after this function's locals have
  // moved on.
  std::function<async::Task<void>(ConstructionRepository&)> remove = [costId](ConstructionRepository& repository) {
    return repository.removeCost(costId);
  };
  co_return co_await siteRepositoryAction(std::move(page), projectId, std::move(options), std::move(remove));
}

// ---- the materials dialog ----

MaterialsFigures materialsFigures(bool back, const std::string& quantity, const std::optional<IngredientOption>& product,
                                  const std::optional<SiteMaterial>& material) {
  // Text that does not read becomes a quantity of 0, which hides the amount and disables the save
  // button. With nothing picked the unit stays blank and the unit cost keeps its default.
  MaterialsFigures figures{.quantity = parseNumber(quantity).value_or(0)};
  if (back) {
    if (material) {
      figures.unit = material->unit;
      // On the way back the unit cost is the average of what is on site: 8 bags that cost 1200
      // come off at 150 each. The check for 0 avoids dividing by an empty quantity.
      figures.unitCost = material->quantity != 0 ? material->cost / material->quantity : 0;
    }
  } else if (product) {
    figures.unit = product->unitLabel;
    figures.unitCost = product->cost;
    // Applies only to products whose stock is tracked, and sending the exact stock is allowed:
    // with 10 on hand, 10 passes and 10.5 is over.
    figures.overStock = product->tracksStock && figures.quantity > product->onHand;
  }
  return figures;
}

namespace {

// One dialog serves both directions; back true returns materials from the site to the store, false
// sends them out.
struct SiteMaterialsDialogProps {
  Project project;
  bool back = false;
  SnackBarMessenger snacks;
};

// Which pick counts depends on the direction: product_ when sending, material_ when returning.
// Both build() and save() pass the quantity and the picks through materialsFigures, so the amount
// shown and the checks made at saving follow the same arithmetic.
class SiteMaterialsDialog final : public ConsumerStatefulViewOf<SiteMaterialsDialogProps> {
 public:
  Node build(BuildContext&) override {
    const bool back = props().back;
    const auto& loaded = watch(siteMaterialsProvider(props().project.id));
    // A copy, empty until the provider has an answer. The dropdown's handler below keeps its own
    // copy too, so a later reload cannot pull the list away from under it.
    std::vector<SiteMaterial> onSite;
    if (loaded.hasValue()) onSite = loaded.value();
    const MaterialsFigures figures = materialsFigures(back, quantity_.text(), product_, material_);

    Nodes content{siteErrorLine(error_, "site-materials-error")};
    if (!back) {
      std::string label = "Choose the material";
      if (product_) label = product_->name + " · " + qtyText(product_->onHand) + " " + product_->unitLabel + " in stock";
      content.push_back(Button{.key = "site-materials-pick", .label = std::move(label), .icon = "inventory_2",
                               .variant = ButtonVariant::outlined,
                               .onPressed = [this] { spawnFor(*this, pick(), "choosing a material"); }});
    } else {
      std::vector<DropdownOption> options;
      for (const SiteMaterial& m : onSite) {
        // The product id identifies an entry, and the handler below takes the first material with
        // a matching id.
        options.push_back({.value = std::to_string(m.product),
                           .label = m.productName + " · " + qtyText(m.quantity) + " " + m.unit + " on site"});
      }
      content.push_back(Dropdown{.key = "site-materials-material",
                                 .value = material_ ? std::optional<std::string>(std::to_string(material_->product)) : std::nullopt,
                                 .options = std::move(options),
                                 .onChanged = [this, onSite](const std::optional<std::string>& chosen) {
                                   setState([&] {
                                     // Cleared before the search, so an emptied dropdown or an id
                                     // that is no longer found leaves no material chosen instead
                                     // of the previous one.
                                     material_.reset();
                                     for (const SiteMaterial& m : onSite) {
                                       if (chosen && std::to_string(m.product) == *chosen) {
                                         // Keeps the whole record, not just the id, because
                                         // materialsFigures needs its unit, quantity and cost.
                                         material_ = m;
                                         break;
                                       }
                                     }
                                   });
                                 },
                                 .label = "Material"});
    }
    Nodes row{Expanded{.child = SiteNumberField{.key = "site-materials-quantity", .controller = &quantity_, .label = "Quantity",
                                                .onChanged = [this](const std::string&) { setState([] {}); }, .autofocus = true,
                                                .suffix = figures.unit}}};
    if (!back) {
      // A section is asked for only when sending; save() passes an empty one for a return.
      row.push_back(Expanded{.child = TextField{.key = "site-materials-section", .controller = &section_, .label = "For section (optional)"}});
    }
    content.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)});
    // No amount is shown for a product without a cost, rather than a line claiming the move costs
    // nothing. At a unit cost of 150, a quantity of 3 shows 450.
    if (figures.quantity > 0 && figures.unitCost > 0) {
      const std::string amount = PriceFormatter::format(figures.unitCost * figures.quantity);
      content.push_back(Text{.key = "site-materials-amount",
                             .text = back ? amount + " comes off the project" : "Costs the project about " + amount,
                             .style = {.weight = 700}});
    }
    // Explains a disabled save button: the same flag blocks saving both here and in save().
    if (figures.overStock) {
      content.push_back(Text{.key = "site-materials-over", .text = "More than the store holds.", .style = {.color = tones::kRed}});
    }
    const bool canSave = !saving_ && figures.quantity > 0 && !figures.overStock;
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "site-materials-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }},
                                       Button{.key = "site-materials-save", .label = back ? "Return" : "Send to site",
                                              .onPressed = canSave ? std::function<void()>([this] { spawnFor(*this, save(), "moving materials"); })
                                                                   : std::function<void()>{},
                                              .enabled = canSave}}});
    return Box{.padding = EdgeInsets::all(20), .width = 460,
               .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.key = "site-materials-title", .text = back ? "Back to the store" : "Send materials to site",
                                                 .style = {.size = 18, .weight = 700}},
                                            Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}}};
  }

 private:
  // Closing the picker without a choice keeps the product chosen before. Whether the dialog still
  // lives is checked before any member is touched, since it may have closed while the picker was
  // open.
  async::Task<void> pick() {
    const auto alive = lifetime();
    std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::siteMaterial());
    if (!alive || !picked) co_return;
    setState([&] { product_ = std::move(picked); });
  }

  // Refuses a second run while one is under way, then works out the figures afresh from the
  // current text and picks instead of relying on the last build.
  async::Task<void> save() {
    if (saving_) co_return;
    const bool back = props().back;
    // Stays empty unless the pick that belongs to this direction was made, so a pick of the other
    // kind cannot be sent by mistake.
    std::optional<std::int64_t> productId;
    if (back && material_) productId = material_->product;
    if (!back && product_) productId = product_->id;
    const MaterialsFigures figures = materialsFigures(back, quantity_.text(), product_, material_);
    // Written as a negated comparison so that a value that is not a number is refused along with 0
    // and negative quantities, as every comparison with it is false.
    if (!productId || !(figures.quantity > 0) || figures.overStock) co_return;
    const auto alive = lifetime();
    const DeskPage page = deskPage(context(), alive);
    const std::int64_t projectId = props().project.id;
    const std::string section = back ? std::string() : trimText(section_.text());
    // Describes the same move that the write below performs: direction, product, quantity and
    // section. The two are built separately, so a value added to one has to be added to the other.
    const nlohmann::json content{{"back", back}, {"product", *productId}, {"quantity", figures.quantity}, {"section", section}};
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    const std::int64_t product = *productId;
    const double quantity = figures.quantity;
    // Holds plain copies of the values, so what is sent stays as it was at the press even if the
    // fields are edited meanwhile.
    std::function<async::Task<void>(std::string)> write = [repository, projectId, back, product, quantity, section](std::string key) {
      return repository->moveMaterials(projectId, back, product, quantity, section, std::move(key));
    };
    // Reaches into the dialog, so it may only be called while the dialog lives. With saving_ set
    // here, build() disables the button and save() turns away another press.
    std::function<void(bool, std::optional<std::string>)> show = [this](bool saving, std::optional<std::string> error) {
      setState([&] {
        saving_ = saving;
        error_ = std::move(error);
      });
    };
    SiteFormReport report{.show = std::move(show), .snacks = props().snacks, .done = back ? "Back in the store" : "Sent to site"};
    co_await saveSiteForm(page, projectId, key_, content, std::move(write), std::move(report));
  }

  bool saving_ = false;
  std::optional<std::string> error_;
  // Set by pick() and read only when sending; its stock and unit are those at the time of picking.
  std::optional<IngredientOption> product_;
  // Read only when returning; a copy of the entry chosen from the materials on site, so a reload
  // of that list does not change it.
  std::optional<SiteMaterial> material_;
  TextController quantity_, section_;
  // One key for the dialog over its presses: a press after a lost answer moves the materials at most once.
  WriteKey key_{"construction-materials"};
};

}  // namespace

async::Task<void> openMaterialsForm(BuildContext& context, Project project, bool back) {
  // Reads the messenger from the opening context up front, so the builder below needs nothing from
  // that context.
  SiteMaterialsDialogProps props{.project = std::move(project), .back = back, .snacks = windowSnackBars(context)};
  // The builder owns a copy of the props and passes them on without moving them out, so it can run
  // more than once and produce the same dialog under the same key.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<SiteMaterialsDialog>(props, Key("site-materials-dialog")); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 500};
  // Wrapped before it is shown, so the dialog is built inside the opener's scopes; builder is
  // moved from here and must not be used again.
  OverlayBuilder scoped = withOpenerScopes(context, std::move(builder));
  co_await showResponsiveDialog<bool>(context, std::move(options), std::move(scoped));
}
