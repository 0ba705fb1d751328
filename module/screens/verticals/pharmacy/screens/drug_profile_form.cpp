/*
 * Registers and edits a pharmacy medicine through one form sheet. Both entry points load the
 * products, check that the page still lives, fill a shared form state and pass it to the same
 * runner. The sheet draws its three sections afresh from that state on each rebuild, and the
 * handlers write into the state before asking for the next one. A save turns the state into a
 * request body and sends it through the form's write key. After a successful save the medicine
 * list is refreshed and the dashboard invalidated, whether or not the page is still there.
 */
#include "screens/verticals/pharmacy/screens/drug_profile_form.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/medicine_rules.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// Held by shared pointer because the section builders, field handlers and save task each capture
// it. The text fields point straight at its controllers, so the state has to outlive the nodes
// built from it.
struct MedicineFormState {
  bool editing = false;
  std::vector<Product> products;
  // Empty means no link. Registering starts from the first product and ignores a cleared picker,
  // so only an edit can reach the save with this empty.
  std::optional<std::int64_t> product;
  // The link the edited medicine had (none: no link).
  std::optional<std::int64_t> linkedBefore;
  ui::TextController genericName, brandName, strength, manufacturer, storageConditions, instructions, notes;
  DosageForm dosageForm = DosageForm::tablet;
  bool requiresPrescription = false;
  bool controlledSubstance = false;
  // Unticking the controlled box hides the schedule picker but leaves this value, so ticking it
  // again shows the earlier choice. entries() hands over both fields as they stand.
  std::optional<ControlledSchedule> schedule;
  bool requiresPriorAuthorization = false;
  bool requiresRefrigeration = false;
  bool isActive = true;
  std::int64_t medicineId = 0;
  // Belongs to one opened form: each save of that form, a second try included, goes through this
  // same object, while a newly opened form starts with its own.
  SheetWriteKey key{"drug-profile"};

  // The result points into `products`, so it holds only while that vector is left unchanged. Null
  // means the id is not among the loaded products, which is normal for an older link; callers then
  // show the number instead of the name.
  const Product* productById(std::int64_t id) const {
    for (const Product& candidate : products) {
      if (candidate.id == id) return &candidate;
    }
    return nullptr;
  }

  // Copies the form at the moment of the call, so later typing does not reach a body already
  // built. Texts go out exactly as typed, with no trimming here. Designated initialisers have to
  // follow the declaration order of MedicineProfileEntries, so a new field goes in at its declared
  // place.
  MedicineProfileEntries entries() const {
    return {.productId = product,
            .genericName = genericName.text(),
            .brandName = brandName.text(),
            .strength = strength.text(),
            .dosageForm = dosageForm,
            .manufacturer = manufacturer.text(),
            .storageConditions = storageConditions.text(),
            .defaultDosageInstructions = instructions.text(),
            .requiresPrescription = requiresPrescription,
            .controlledSubstance = controlledSubstance,
            .controlledSchedule = schedule,
            .requiresPriorAuthorization = requiresPriorAuthorization,
            .requiresRefrigeration = requiresRefrigeration,
            .notes = notes.text(),
            .isActive = isActive};
  }
};
using MedicineForm = std::shared_ptr<MedicineFormState>;

// A failed read is logged and becomes an empty list instead of an exception. Registering then
// behaves as if there were no products, while an edit still opens and shows its present link by
// number.
async::Task<std::vector<Product>> loadLinkableProducts(state::Container& container) {
  try {
    co_return linkableProducts(co_await container.read(pharmacyProductsProvider.future()));
  } catch (const std::exception& error) {
    async::logDebug("The products could not be read: {}", error.what());
  }
  co_return std::vector<Product>{};
}

// Runs when the picker changes. Choosing the option "42" stores product 42, replaces whatever
// stands in the generic name with that product's name, and rebuilds so that the link box follows.
void chooseMedicineProduct(const MedicineForm& form, const std::optional<std::string>& value,
                           const std::function<void()>& rebuild) {
  const std::optional<std::int64_t> id = choiceId(value);
  if (!id) {
    // A new medicine must keep a product, so clearing the picker changes nothing while
    // registering.
    if (!form->editing) return;
    form->product.reset();
  } else {
    form->product = id;
    // The kept option for a product outside the loaded list has no name to copy, so choosing it
    // leaves the generic name alone.
    if (const Product* picked = form->productById(*id)) form->genericName.setText(picked->name);
  }
  rebuild();
}

// Call only while `form->product` is set: it is dereferenced without a test here, and
// medicineProductSection makes that test first.
ui::Node medicineLinkBox(const MedicineForm& form) {
  using namespace ui;
  const Product* linked = form->productById(*form->product);
  Nodes lines{Text{.key = "medicine-link-name",
                   .text = "Linked to: " + (linked ? linked->name : "Product #" + std::to_string(*form->product)),
                   .style = {.size = 13, .weight = 600}}};
  // Price and stock come from the loaded product, so a link known only by its number shows one
  // line.
  if (linked) {
    lines.push_back(Text{.text = "Price: " + PriceFormatter::format(linked->sellingPrice) + " - Stock: " + linked->formattedStock(),
                         .style = {.size = 11, .color = kSlate}});
  }
  return Box{.key = "medicine-link-box",
             .padding = EdgeInsets::all(12),
             .color = kGreen.withOpacity(0.08),
             .border = {.color = kGreen.withOpacity(0.30), .width = 1},
             .radius = BorderRadius::all(8),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = "link", .size = 18, .color = kGreen},
                                       Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}}};
}

ui::Nodes medicineProductSection(const MedicineForm& form, const std::function<void()>& rebuild) {
  using namespace ui;
  std::vector<DropdownOption> options;
  if (form->editing) {
    // Offered in an edit only; its empty value is what chooseMedicineProduct takes as removing the
    // link.
    options.push_back({.value = std::nullopt, .label = "No product link"});
    // A link to a product the picker does not offer stays chosen as it was.
    if (form->linkedBefore && !form->productById(*form->linkedBefore)) {
      // Built from `linkedBefore` and not from the current choice, so the old link can be picked
      // again after trying another. With a link to 91 and no product 91 loaded, the list starts
      // with "No product link", then "Product #91".
      options.push_back({.value = std::to_string(*form->linkedBefore), .label = "Product #" + std::to_string(*form->linkedBefore)});
    }
  }
  for (const Product& product : form->products) options.push_back(productOption(product));
  Nodes nodes{sectionHeader("Product Link"),
              SearchableDropdownField{.key = "medicine-product",
                                      .options = std::move(options),
                                      .value = form->product ? std::optional(std::to_string(*form->product)) : std::nullopt,
                                      .onChanged = [form, rebuild](const std::optional<std::string>& v) {
                                        chooseMedicineProduct(form, v, rebuild);
                                      },
                                      .labelText = "Inventory Product",
                                      .helperText = form->editing ? "Clear to remove product link" : "",
                                      .searchHintText = "Search products by name or barcode",
                                      .clearable = form->editing}};
  if (form->product) nodes.push_back(medicineLinkBox(form));
  nodes.push_back(Divider{.thickness = 1, .space = 1});
  return nodes;
}

// The text fields write into their controllers directly and need no rebuild; only the dosage form,
// kept as a plain value, goes through a handler. The hints and the star on the dosage form appear
// only when registering.
ui::Nodes medicineDetailsSection(const MedicineForm& form, const std::function<void()>& rebuild) {
  using namespace ui;
  std::vector<DropdownOption> forms;
  for (DosageForm member : DosageForm::members()) {
    forms.push_back({.value = std::string(member.value()), .label = std::string(member.label())});
  }
  const bool registering = !form->editing;
  return {sectionHeader("Medicine details"),
          fieldPair(checkedField(TextField{.key = "medicine-generic", .controller = &form->genericName, .label = "Generic Name *"},
                                 requiredText(&form->genericName)),
                    TextField{.key = "medicine-brand", .controller = &form->brandName, .label = "Brand Name"}),
          fieldPair(TextField{.key = "medicine-strength", .controller = &form->strength, .label = "Strength",
                              .helper = registering ? "e.g. 500 mg" : ""},
                    Dropdown{.key = "medicine-dosage-form",
                             .value = std::string(form->dosageForm.value()),
                             .options = std::move(forms),
                             .onChanged = [form, rebuild](const std::optional<std::string>& v) {
                               // An empty choice is dropped, so the form keeps its last dosage
                               // form and has one at every save.
                               if (!v || v->empty()) return;
                               form->dosageForm = DosageForm::fromValue(*v);
                               rebuild();
                             },
                             .label = registering ? "Dosage Form *" : "Dosage Form"}),
          TextField{.key = "medicine-manufacturer", .controller = &form->manufacturer, .label = "Manufacturer"},
          TextField{.key = "medicine-storage", .controller = &form->storageConditions, .label = "Storage conditions",
                    .helper = registering ? "e.g. Store below 25-C" : ""},
          TextField{.key = "medicine-sig", .controller = &form->instructions, .label = "Default Dosage Instructions (SIG)",
                    .helper = "e.g. \"Take 1 tablet by mouth twice daily with food\"", .multiline = true, .minLines = 2,
                    .maxLines = 2}};
}

ui::Nodes medicineClassificationSection(const MedicineForm& form, const std::function<void()>& rebuild) {
  using namespace ui;
  // Makes the handler for the four checkboxes and the Active switch; the member pointer says which
  // flag to write. The handler holds its own copies of the form pointer and of `rebuild`, because
  // it runs long after this function has returned.
  auto tick = [form, rebuild](bool MedicineFormState::*flag) {
    return [form, rebuild, flag](bool value) {
      (*form).*flag = value;
      // Needed for more than the tick mark: the controlled flag decides whether the schedule
      // picker exists in the next build.
      rebuild();
    };
  };
  Nodes nodes{sectionHeader("Classification"),
              Checkbox{.key = "medicine-rx", .value = form->requiresPrescription,
                       .onChanged = tick(&MedicineFormState::requiresPrescription), .label = "Requires prescription"},
              Checkbox{.key = "medicine-controlled", .value = form->controlledSubstance,
                       .onChanged = tick(&MedicineFormState::controlledSubstance), .label = "Controlled substance"}};
  if (form->controlledSubstance) {
    std::vector<DropdownOption> schedules;
    for (ControlledSchedule member : ControlledSchedule::members()) {
      schedules.push_back({.value = std::string(member.value()), .label = std::string(member.label())});
    }
    nodes.push_back(Dropdown{.key = "medicine-schedule",
                             .value = form->schedule ? std::optional(std::string(form->schedule->value())) : std::nullopt,
                             .options = std::move(schedules),
                             .onChanged = [form, rebuild](const std::optional<std::string>& v) {
                               // Clearing the picker stores no schedule, a state the form accepts
                               // even for a controlled medicine.
                               form->schedule = v ? ControlledSchedule::fromValue(*v) : std::nullopt;
                               rebuild();
                             },
                             .label = "DEA Schedule"});
  }
  nodes.push_back(Checkbox{.key = "medicine-prior-auth", .value = form->requiresPriorAuthorization,
                           .onChanged = tick(&MedicineFormState::requiresPriorAuthorization),
                           .label = "Requires prior authorization"});
  nodes.push_back(Checkbox{.key = "medicine-fridge", .value = form->requiresRefrigeration,
                           .onChanged = tick(&MedicineFormState::requiresRefrigeration), .label = "Requires refrigeration"});
  // Registering has no such switch, so a new medicine goes out with the default, active.
  if (form->editing) {
    nodes.push_back(Switch{.key = "medicine-active", .value = form->isActive, .onChanged = tick(&MedicineFormState::isActive),
                           .label = "Active"});
  }
  nodes.push_back(sectionHeader("Notes"));
  nodes.push_back(TextField{.key = "medicine-notes", .controller = &form->notes, .label = "Notes / contraindications",
                            .multiline = true, .minLines = 2, .maxLines = 2});
  return nodes;
}

// The form is taken by value so that this task shares its ownership until the send ends. The
// container is a bare pointer and must outlive the task.
async::Task<void> saveMedicine(MedicineForm form, state::Container* container) {
  // The body is built before the first suspension, so typing during the send cannot change it. The
  // edit body also gets the earlier link, which it needs to tell a changed link from an untouched
  // one.
  const json body = form->editing ? medicineEditBody(form->entries(), form->linkedBefore) : medicineCreateBody(form->entries());
  std::shared_ptr<PharmacyRepository> repository = container->read(pharmacyRepositoryProvider);
  // The id and the mode are copied in, so the write does not depend on the form. A coroutine
  // lambda reads its captures from the function object and not from its own frame, so the holder
  // of `write` has to keep it until the task has ended.
  std::function<async::Task<void>(json, std::string)> write = [repository, editing = form->editing,
                                                               id = form->medicineId](json sent, std::string key) -> async::Task<void> {
    if (editing) {
      co_await repository->updateDrugProfile(id, std::move(sent), std::move(key));
    } else {
      co_await repository->createDrugProfile(std::move(sent), std::move(key));
    }
  };
  // Handed to send beside the write, for the failed save its log label names. The refresh is
  // spawned, so the caller does not wait for the list.
  std::function<void()> reload = [container] {
    async::spawn(container->read(drugProfilesProvider.notifier()).refresh(), "medicines after a failed save");
    container->invalidate(pharmacyDashboardProvider);
  };
  co_await form->key.send(body, std::move(write), std::move(reload));
}

// Shared end of both flows; the form must be filled before the call, since title, save label and
// first build read it at once. The context and container are references kept across the wait for
// the dialog.
async::Task<void> runMedicineSheet(ui::BuildContext& context, state::Container& container, async::LifetimeToken page,
                                   MedicineForm form) {
  state::Container* store = &container;
  FormDialog sheet{.title = form->editing ? "Edit Medicine" : "Register Medicine",
                   .fieldsBuilder = [form](ui::BuildContext&, std::function<void()> rebuild) -> ui::Nodes {
                     ui::Nodes nodes;
                     // The braces form an initializer list with const elements, so `part` is a
                     // copy of each section and its nodes can be moved on. The order in the braces
                     // is the order on the sheet.
                     for (ui::Nodes part : {medicineProductSection(form, rebuild), medicineDetailsSection(form, rebuild),
                                            medicineClassificationSection(form, rebuild)}) {
                       for (auto& node : part) nodes.push_back(std::move(node));
                     }
                     return nodes;
                   },
                   .onSave = [form, store]() -> async::Task<void> { co_await saveMedicine(form, store); },
                   .saveLabel = form->editing ? "Save Changes" : "Register"};
  const bool saved = co_await showFormDialog(context, std::move(sheet), false);
  // A sheet closed without saving leaves the list and dashboard as they are.
  if (!saved) co_return;
  async::spawn(container.read(drugProfilesProvider.notifier()).refresh(), "medicines after a save");
  container.invalidate(pharmacyDashboardProvider);
  // The message is the one step here that needs the page's context, so it alone depends on the
  // page being alive; the data above is refreshed in either case.
  if (page.alive()) AppSnackBar::showSuccess(context, form->editing ? "Medicine updated." : "Medicine registered.");
}

}  // namespace

async::Task<void> showCreateDrugProfileDialog(ui::BuildContext& context, state::Container& container,
                                              async::LifetimeToken page) {
  auto form = std::make_shared<MedicineFormState>();
  form->products = co_await loadLinkableProducts(container);
  // The page may have gone during the load, so this test comes before any use of `context`.
  if (!page.alive()) co_return;
  // Also reached when the product read failed, since that too yields an empty list.
  if (form->products.empty()) {
    showMissingRecord(context, "Create a product before registering a medicine.", "Add product", "/products/create");
    co_return;
  }
  // Safe to take the front here because the empty list has already returned. Link and name are set
  // together, matching what a pick in the sheet would do.
  form->product = form->products.front().id;
  form->genericName.setText(form->products.front().name);
  co_await runMedicineSheet(context, container, page, std::move(form));
}

// The medicine is taken by value, so it survives the wait for the products even if the list it
// came from changes. Unlike registering, an empty product list does not stop the edit.
async::Task<void> showEditDrugProfileDialog(ui::BuildContext& context, state::Container& container,
                                            async::LifetimeToken page, DrugProfile medicine) {
  auto form = std::make_shared<MedicineFormState>();
  form->editing = true;
  form->products = co_await loadLinkableProducts(container);
  if (!page.alive()) co_return;
  form->medicineId = medicine.id;
  // Zero or less stands for no link and leaves both fields empty. For product 42 both become 42,
  // so they differ at the save only if the user picked something else.
  if (medicine.productId > 0) {
    form->linkedBefore = medicine.productId;
    form->product = medicine.productId;
  }
  form->genericName.setText(medicine.genericName);
  form->brandName.setText(medicine.brandName);
  form->strength.setText(medicine.strength);
  form->manufacturer.setText(medicine.manufacturer);
  form->storageConditions.setText(medicine.storageConditions);
  form->instructions.setText(medicine.defaultDosageInstructions);
  form->notes.setText(medicine.notes);
  form->dosageForm = medicine.dosageForm;
  form->requiresPrescription = medicine.requiresPrescription;
  form->controlledSubstance = medicine.controlledSubstance;
  form->schedule = medicine.controlledSchedule;
  form->requiresPriorAuthorization = medicine.requiresPriorAuthorization;
  form->requiresRefrigeration = medicine.requiresRefrigeration;
  form->isActive = medicine.isActive;
  co_await runMedicineSheet(context, container, page, std::move(form));
}

}  // namespace pharmacy
