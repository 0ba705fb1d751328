/*
 * Shows three searchable master lists, of prescribers, facilities and employers, and adds records
 * to them through a sheet. Each screen watches its provider, keeps the records that match query_
 * and hands them to masterRecordList, which draws one card per record. The add button runs
 * openCreate, which starts a coroutine bound to the screen's lifetime, shows the form and, after a
 * save, invalidates the list and the dashboard. Form input lives in a shared state object, because
 * the field builder, the save action and the coroutine all use it. After each wait the coroutine
 * must check its lifetime token before it touches the screen again.
 */
#include "screens/verticals/pharmacy/screens/practice_records_screens.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/screens/record_row.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/pickers.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// The list of a master screen over the records its search finds.
template <typename T>
ui::Node masterRecordList(const std::string& key, std::vector<T> shown, std::function<ui::Node(const T&)> card) {
  // The matches are moved into shared storage that the item builder keeps alive, as rows may be
  // built after the screen's body() has returned. Making it const lets copies of the builder share
  // it without one changing it for another.
  auto rows = std::make_shared<const std::vector<T>>(std::move(shown));
  return ui::LazyList{.key = key,
                      .itemCount = static_cast<int>(rows->size()),
                      .itemBuilder = [rows, card](ui::BuildContext&, int index) -> ui::Node {
                        // itemCount is the size of the same vector, so the index cannot run past
                        // its end.
                        return card((*rows)[static_cast<std::size_t>(index)]);
                      },
                      .estimatedExtent = 90,
                      .padding = ui::EdgeInsets::all(16)};
}

// The box only borrows `controller`, which the screens keep as a member, so the typed text
// survives each rebuild. `changed` gets the new text and is expected to store it and rebuild the
// screen.
ui::Node masterSearchBox(const std::string& key, ui::TextController* controller, const std::string& hint,
                         std::function<void(const std::string&)> changed) {
  return ui::Box{.padding = ui::EdgeInsets::only(16, 12, 16, 4),
                 .child = ui::TextField{.key = key, .controller = controller, .label = hint, .prefixIcon = "search",
                                        .onChanged = std::move(changed)}};
}

// Joins the parts that have text with " - ", so a missing value leaves no stray separator:
// "Clinic", "" and "Main Street" give "Clinic - Main Street".
std::string joinedParts(std::initializer_list<std::string> parts) {
  std::string line;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // The separator goes in only once the line has text, so it never comes first, even when the
    // leading parts are empty. If all parts are empty, the result is empty too.
    if (!line.empty()) line += " - ";
    line += part;
  }
  return line;
}

// Gives both prescriber names the same check that the facility and employer forms put on their
// name field.
FieldCheck nameRequired(const ui::TextController* text) { return requiredText(text); }

// ---- the prescriber form ----

struct PrescriberFormState {
  // Filled before the sheet opens. It stays empty when there are no facilities or they could not
  // be read, and the form then leaves out the facility picker.
  std::vector<Facility> facilities;
  // The text fields hold plain pointers to these controllers, so the state must live as long as
  // the sheet. The lambdas that share it see to that.
  ui::TextController first, last, license, dea, npi, phone, email;
  // The preset choice, and also what the type falls back to when the dropdown reports no value.
  std::string type = "doctor";
  // Empty means no primary facility, and the request then has no such entry at all.
  std::optional<std::int64_t> facility;
  // Belongs to the form, not to a single attempt, so pressing save again in the same sheet goes
  // through the same object.
  SheetWriteKey key{"prescriber"};
};

// Builds the fields from the current form state and is called again on rebuild. Only the two names
// carry a check; the other fields may stay empty.
ui::Nodes prescriberFields(const std::shared_ptr<PrescriberFormState>& form, const std::function<void()>& rebuild) {
  using namespace ui;
  Nodes nodes{sectionHeader("Name"),
              fieldPair(checkedField(TextField{.key = "prescriber-first", .controller = &form->first, .label = "First name *"},
                                     nameRequired(&form->first)),
                        checkedField(TextField{.key = "prescriber-last", .controller = &form->last, .label = "Last name *"},
                                     nameRequired(&form->last))),
              Dropdown{.key = "prescriber-type", .value = form->type, .options = prescriberTypeOptions(),
                       .onChanged = [form, rebuild](const std::optional<std::string>& v) {
                         // The choice is stored before the rebuild because the dropdown takes its
                         // value from the form; the other way round it would be drawn with the old
                         // one.
                         form->type = v.value_or("doctor");
                         rebuild();
                       },
                       .label = "Type"},
              sectionHeader("Licences & IDs"),
              fieldPair(TextField{.key = "prescriber-license", .controller = &form->license, .label = "License number"},
                        TextField{.key = "prescriber-dea", .controller = &form->dea, .label = "DEA number",
                                  .helper = "Required for controlled substances"}),
              TextField{.key = "prescriber-npi", .controller = &form->npi, .label = "NPI number"},
              sectionHeader("Contact"),
              fieldPair(TextField{.key = "prescriber-phone", .controller = &form->phone, .label = "Phone"},
                        TextField{.key = "prescriber-email", .controller = &form->email, .label = "Email"})};
  // With nothing to choose from, both the section header and the picker are left out.
  if (!form->facilities.empty()) {
    // The first option has no value, so picking it takes back an earlier choice.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "No primary facility"}};
    for (const Facility& f : form->facilities) {
      // The option carries the id as text, while the form keeps it as a number. The code is added
      // to the search text, so a facility is found by it although the label shows only the name.
      options.push_back({.value = std::to_string(f.id), .label = f.name, .subtitle = f.facilityTypeDisplay,
                         .searchText = f.name + " " + f.code});
    }
    nodes.push_back(sectionHeader("Primary facility"));
    nodes.push_back(SearchableDropdownField{
        .key = "prescriber-facility",
        .options = std::move(options),
        .value = form->facility ? std::optional<std::string>(std::to_string(*form->facility)) : std::nullopt,
        .onChanged = [form, rebuild](const std::optional<std::string>& v) {
          // Turns the option text back into an id: choosing the facility with id 12 hands over
          // "12". Clearing the field hands over no value.
          form->facility = choiceId(v);
          rebuild();
        },
        .labelText = "Primary facility",
        .searchHintText = "Search facilities",
        .clearable = true});
  }
  return nodes;
}

// Builds the request from the form and sends it through the form's write key. Both parameters are
// taken by value: the coroutine may be suspended while the request runs, and its own shared
// pointer keeps the form alive until then. The container is only borrowed and must outlast the
// call.
async::Task<void> savePrescriber(std::shared_ptr<PrescriberFormState> form, state::Container* container) {
  json body = json::object();
  // Text is trimmed at the moment of saving, so the controllers keep what was typed. Optional
  // fields left blank are sent as empty strings, not left out.
  body["first_name"] = trimText(form->first.text());
  body["last_name"] = trimText(form->last.text());
  body["prescriber_type"] = form->type;
  body["license_number"] = trimText(form->license.text());
  body["dea_number"] = trimText(form->dea.text());
  body["npi_number"] = trimText(form->npi.text());
  body["phone"] = trimText(form->phone.text());
  body["email"] = trimText(form->email.text());
  // Left out when nothing was chosen, unlike the blank text fields.
  if (form->facility) body["primary_facility"] = *form->facility;
  // The form has no field for this: a prescriber added here starts as active.
  body["is_active"] = true;
  std::shared_ptr<PharmacyRepository> repository = container->read(pharmacyRepositoryProvider);
  // This lambda is a coroutine, so its captured repository lives in the function object and not in
  // the coroutine frame. Whoever calls it must keep the function object until the returned task
  // has finished.
  std::function<async::Task<void>(json, std::string)> write = [repository](json sent, std::string key) -> async::Task<void> {
    co_await repository->createPrescriber(std::move(sent), std::move(key));
  };
  // Handed to send instead of being called here. It captures only the container, so it does not
  // depend on the screen still being there.
  std::function<void()> reload = [container] {
    container->invalidate(prescribersProvider);
    container->invalidate(pharmacyDashboardProvider);
  };
  // A failure is not caught here; it passes to the sheet's save action, which awaits this task.
  co_await form->key.send(std::move(body), std::move(write), std::move(reload));
}

// ---- the facility and employer forms ----

struct FacilityFormState {
  // Holds the input of the facility sheet. As with prescribers, the fields point into it and it is
  // shared by the builder and the save action.
  ui::TextController name, code, phone, email, address, license;
  std::string type = "clinic";
  SheetWriteKey key{"facility"};
};

// Has no choice fields, only text, so its sheet has nothing to redraw when a value changes.
struct EmployerFormState {
  ui::TextController name, group, taxId, contact, phone, email;
  SheetWriteKey key{"employer"};
};

}  // namespace

ui::Node PrescriberCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color grey = dark ? kLightSlate : kSlate;
  // Type, facility and phone share the second line; joinedParts drops those that are missing, such
  // as a prescriber without a primary facility.
  Nodes lines{Text{.text = prescriber.fullName(), .style = {.size = 14, .weight = 700}},
              Text{.text = joinedParts({prescriber.prescriberTypeDisplay, prescriber.primaryFacilityName.value_or(""), prescriber.phone}),
                   .style = {.size = 12, .color = grey}}};
  if (!prescriber.licenseNumber.empty()) {
    lines.push_back(Text{.text = "Lic: " + prescriber.licenseNumber, .style = {.size = 11, .color = grey}});
  }
  Nodes badges{Badge{.label = prescriber.prescriberTypeDisplay, .color = kBlue}};
  // Tells only that a DEA number is on record. The number itself is not shown on the card.
  if (!prescriber.deaNumber.empty()) badges.push_back(Badge{.label = "DEA registered", .color = kAmber});
  return recordRow(key, dark, kBlue, "person", std::move(lines), std::move(badges));
}

ui::Node FacilityCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color grey = dark ? kLightSlate : kSlate;
  Nodes badges{Badge{.label = facility.facilityTypeDisplay, .color = kGreen}};
  // A facility with no prescribers gets no count badge rather than one that says zero.
  if (facility.prescriberCount > 0) {
    badges.push_back(Badge{.label = countText(static_cast<double>(facility.prescriberCount), "prescriber"), .color = kBlue});
  }
  return recordRow(key, dark, kBlue, "local_hospital",
                         {Text{.text = facility.name, .style = {.size = 14, .weight = 700}},
                          Text{.text = joinedParts({facility.facilityTypeDisplay, facility.phone}), .style = {.size = 12, .color = grey}}},
                         std::move(badges));
}

ui::Node EmployerCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color grey = dark ? kLightSlate : kSlate;
  Nodes lines{Text{.text = employer.name, .style = {.size = 14, .weight = 700}}};
  // Group and contact each get a line only when filled in, so a card can shrink to the name alone.
  if (!employer.groupNumber.empty()) lines.push_back(Text{.text = "Group: " + employer.groupNumber, .style = {.size = 12, .color = grey}});
  if (!employer.contactPerson.empty()) lines.push_back(Text{.text = employer.contactPerson, .style = {.size = 12, .color = grey}});
  Nodes badges;
  // Only the exception is marked: an active employer has no badge.
  if (!employer.isActive) badges.push_back(Badge{.label = "Inactive", .color = kSlate});
  return recordRow(key, dark, kBlue, "business", std::move(lines), std::move(badges));
}

}  // namespace pharmacy

// ---- prescribers ----

ui::Node PrescribersScreen::body(ui::BuildContext& context) {
  using namespace ui;
  // Watching ties the list to the provider, so an invalidate after a save or a refresh makes this
  // screen build again.
  const auto& prescribers = watch(prescribersProvider);
  const bool dark = context.theme().isDark();
  // Comes before when(), so a list that reports loading shows placeholders whatever else it may
  // hold.
  if (prescribers.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  return prescribers.when(
      [&](const std::vector<Prescriber>& all) -> Node {
        std::vector<Prescriber> shown;
        for (const Prescriber& p : all) {
          // The search runs over the records already loaded, on each build, and asks the server
          // for nothing. A licence, DEA or NPI number is searched as well as the name, even though
          // the card does not show them all.
          if (pharmacy::foundInOnePiece(query_, {p.fullName(), p.licenseNumber, p.deaNumber, p.npiNumber})) shown.push_back(p);
        }
        // Tested on the matches, not on the whole list, so it covers both an empty list and a
        // search that finds nothing.
        if (shown.empty()) return pharmacy::EmptyState{.key = "prescribers-empty", .icon = "person", .message = "No prescribers found."};
        // `dark` is captured by value and the matches are moved along, since the cards may be
        // built after these locals are gone.
        return pharmacy::masterRecordList<Prescriber>("prescribers-list", std::move(shown), [dark](const Prescriber& p) -> Node {
          return pharmacy::PrescriberCard{.key = "prescriber-" + std::to_string(p.id), .prescriber = p, .dark = dark};
        });
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "prescribers-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(prescribersProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

// Typing stores the text in query_ inside setState, which builds the screen again, and body() then
// filters by the new text. The search box stays above the list in every state, also while it loads
// or has failed.
ui::Node PrescribersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Prescribers", .onRefresh = [this] { container().invalidate(prescribersProvider); }},
      pharmacy::masterSearchBox("prescribers-search", &search_, "Search name, license, DEA, NPI",
                                [this](const std::string& text) { setState([&] { query_ = text; }); }),
      body(context),
      AdaptiveFloatingActionButton{.key = "prescriber-add", .onPressed = [this] { openCreate(); }, .icon = "add", .label = "Add prescriber"});
}

// Opens the add sheet, at most one at a time, and handles its result. The facilities are read
// first because the form offers them as a choice.
void PrescribersScreen::openCreate() {
  if (formOpen_) return;
  // Set before the coroutine starts, so a second tap while the facilities are still being read is
  // ignored too.
  formOpen_ = true;
  // The lambda captures nothing and takes the screen and the lifetime token as parameters.
  // Parameters are copied into the coroutine frame, while captures would sit in a temporary lambda
  // that is gone once this statement ends.
  ui::spawnFor(*this, [](PrescribersScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    state::Container& container = screen->container();
    auto form = std::make_shared<pharmacy::PrescriberFormState>();
    // The picker is optional, so a failed read is only logged and the sheet opens without it.
    try {
      form->facilities = co_await container.read(pharmacyRepositoryProvider)->getFacilities();
    } catch (const std::exception& error) {
      async::logDebug("The facilities could not be read: {}", error.what());
    }
    // The screen may have been closed during the wait. Its pointer must not be used before this
    // check, not even to reset formOpen_.
    if (!alive.alive()) co_return;
    state::Container* store = &container;
    // The sheet's lambdas capture the shared form and the container but not the screen, so saving
    // does not touch a screen that has closed in the meantime.
    pharmacy::FormDialog sheet{.title = "Add Prescriber",
                               .fieldsBuilder = [form](ui::BuildContext&, std::function<void()> rebuild) {
                                 return pharmacy::prescriberFields(form, rebuild);
                               },
                               .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::savePrescriber(form, store); },
                               .saveLabel = "Add"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), false);
    if (!alive.alive()) co_return;
    // Reset before the result is looked at, so that a cancelled sheet also frees the add button.
    // If this came after the next line, cancelling once would block it for good.
    screen->formOpen_ = false;
    if (!saved) co_return;
    // Both are invalidated: the list so that the new record appears, the dashboard because it is
    // kept by a provider of its own.
    container.invalidate(prescribersProvider);
    container.invalidate(pharmacyDashboardProvider);
    AppSnackBar::showSuccess(screen->context(), "Prescriber added.");
  }(this, lifetime()), "add prescriber");
}

// ---- facilities ----

ui::Node FacilitiesScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const auto& facilities = watch(facilitiesProvider);
  const bool dark = context.theme().isDark();
  if (facilities.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  return facilities.when(
      [&](const std::vector<Facility>& all) -> Node {
        std::vector<Facility> shown;
        for (const Facility& f : all) {
          // A facility is also found by its code, which its card does not show.
          if (pharmacy::foundInOnePiece(query_, {f.name, f.code})) shown.push_back(f);
        }
        if (shown.empty()) {
          return pharmacy::EmptyState{.key = "facilities-empty", .icon = "local_hospital", .message = "No facilities configured."};
        }
        return pharmacy::masterRecordList<Facility>("facilities-list", std::move(shown), [dark](const Facility& f) -> Node {
          return pharmacy::FacilityCard{.key = "facility-" + std::to_string(f.id), .facility = f, .dark = dark};
        });
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "facilities-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(facilitiesProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

// Works like the prescribers screen: refresh invalidates the provider, and typing changes only
// query_ and so what body() lets through.
ui::Node FacilitiesScreen::build(ui::BuildContext& context) {
  using namespace ui;
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Facilities", .onRefresh = [this] { container().invalidate(facilitiesProvider); }},
      pharmacy::masterSearchBox("facilities-search", &search_, "Search facilities",
                                [this](const std::string& text) { setState([&] { query_ = text; }); }),
      body(context),
      AdaptiveFloatingActionButton{.key = "facility-add", .onPressed = [this] { openCreate(); }, .icon = "add", .label = "Add facility"});
}

// Same guard and lifetime rules as for prescribers, but nothing has to be loaded first, so the
// wait for the sheet is the only one in this coroutine.
void FacilitiesScreen::openCreate() {
  if (formOpen_) return;
  formOpen_ = true;
  ui::spawnFor(*this, [](FacilitiesScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    using json = nlohmann::json;
    state::Container& container = screen->container();
    // A new state for each opening, so the sheet starts blank and with a write key of its own.
    auto form = std::make_shared<pharmacy::FacilityFormState>();
    state::Container* store = &container;
    pharmacy::FormDialog sheet{
        .title = "Add Facility",
        .fieldsBuilder = [form](ui::BuildContext&, std::function<void()> rebuild) -> ui::Nodes {
          using namespace ui;
          // The list is made anew on each rebuild, but the typed text survives because it sits in
          // the controllers of the shared form. Only the name is checked.
          return {pharmacy::sectionHeader("Details"),
                  fieldPair(pharmacy::checkedField(TextField{.key = "facility-name", .controller = &form->name, .label = "Name *"},
                                                   pharmacy::requiredText(&form->name)),
                            TextField{.key = "facility-code", .controller = &form->code, .label = "Code"}),
                  Dropdown{.key = "facility-type", .value = form->type, .options = pharmacy::facilityTypeOptions(),
                           .onChanged = [form, rebuild](const std::optional<std::string>& v) {
                             // Stored before the rebuild, which reads it back as the dropdown's
                             // value; no value falls back to the preset "clinic".
                             form->type = v.value_or("clinic");
                             rebuild();
                           },
                           .label = "Type"},
                  pharmacy::sectionHeader("Contact"),
                  fieldPair(TextField{.key = "facility-phone", .controller = &form->phone, .label = "Phone"},
                            TextField{.key = "facility-email", .controller = &form->email, .label = "Email"}),
                  TextField{.key = "facility-address", .controller = &form->address, .label = "Address", .multiline = true,
                            .minLines = 2, .maxLines = 2},
                  TextField{.key = "facility-license", .controller = &form->license, .label = "License number"}};
        },
        .onSave = [form, store]() -> async::Task<void> {
          // Built afresh on each save, so a second try after a failure sends what the fields hold
          // by then.
          json body = json::object();
          body["name"] = trimText(form->name.text());
          body["code"] = trimText(form->code.text());
          body["facility_type"] = form->type;
          body["phone"] = trimText(form->phone.text());
          body["email"] = trimText(form->email.text());
          body["address"] = trimText(form->address.text());
          body["license_number"] = trimText(form->license.text());
          // Not a choice in the form: a new facility starts as active.
          body["is_active"] = true;
          std::shared_ptr<PharmacyRepository> repository = store->read(pharmacyRepositoryProvider);
          std::function<async::Task<void>(json, std::string)> write = [repository](json sent, std::string key) -> async::Task<void> {
            co_await repository->createFacility(std::move(sent), std::move(key));
          };
          std::function<void()> reload = [store] {
            store->invalidate(facilitiesProvider);
            store->invalidate(pharmacyDashboardProvider);
          };
          // A failure leaves this lambda as it came, unlike in the employer sheet, which rewords
          // some failures.
          co_await form->key.send(std::move(body), std::move(write), std::move(reload));
        },
        .saveLabel = "Add"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), false);
    // The sheet can stay open for a long time, so the screen is checked again before its flag, its
    // context or its snack bar is used.
    if (!alive.alive()) co_return;
    screen->formOpen_ = false;
    if (!saved) co_return;
    container.invalidate(facilitiesProvider);
    container.invalidate(pharmacyDashboardProvider);
    AppSnackBar::showSuccess(screen->context(), "Facility added.");
  }(this, lifetime()), "add facility");
}

// ---- employers ----

ui::Node EmployersScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const auto& employers = watch(employersProvider);
  const bool dark = context.theme().isDark();
  if (employers.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  return employers.when(
      [&](const std::vector<Employer>& all) -> Node {
        std::vector<Employer> shown;
        for (const Employer& e : all) {
          // Searches the name and the group number. The contact person is on the card but is not
          // searched.
          if (pharmacy::foundInOnePiece(query_, {e.name, e.groupNumber})) shown.push_back(e);
        }
        if (shown.empty()) return pharmacy::EmptyState{.key = "employers-empty", .icon = "business", .message = "No employers configured."};
        return pharmacy::masterRecordList<Employer>("employers-list", std::move(shown), [dark](const Employer& e) -> Node {
          return pharmacy::EmployerCard{.key = "employer-" + std::to_string(e.id), .employer = e, .dark = dark};
        });
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "employers-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(employersProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

ui::Node EmployersScreen::build(ui::BuildContext& context) {
  using namespace ui;
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Employers", .onRefresh = [this] { container().invalidate(employersProvider); }},
      pharmacy::masterSearchBox("employers-search", &search_, "Search employers",
                                [this](const std::string& text) { setState([&] { query_ = text; }); }),
      body(context),
      AdaptiveFloatingActionButton{.key = "employer-add", .onPressed = [this] { openCreate(); }, .icon = "add", .label = "Add employer"});
}

// Takes the same steps as the facility sheet; what differs is how a failed save is reported.
void EmployersScreen::openCreate() {
  if (formOpen_) return;
  formOpen_ = true;
  ui::spawnFor(*this, [](EmployersScreen* screen, async::LifetimeToken alive) -> async::Task<void> {
    using json = nlohmann::json;
    state::Container& container = screen->container();
    auto form = std::make_shared<pharmacy::EmployerFormState>();
    state::Container* store = &container;
    // The field builder ignores its rebuild argument: there are only text fields, and each
    // controller keeps its own text.
    pharmacy::FormDialog sheet{
        .title = "Add Employer",
        .fieldsBuilder = [form](ui::BuildContext&, std::function<void()>) -> ui::Nodes {
          using namespace ui;
          return {pharmacy::sectionHeader("Details"),
                  pharmacy::checkedField(TextField{.key = "employer-name", .controller = &form->name, .label = "Employer name *"},
                                         pharmacy::requiredText(&form->name)),
                  fieldPair(TextField{.key = "employer-group", .controller = &form->group, .label = "Group number"},
                            TextField{.key = "employer-tax", .controller = &form->taxId, .label = "Tax ID"}),
                  pharmacy::sectionHeader("Contact"),
                  TextField{.key = "employer-contact", .controller = &form->contact, .label = "Contact person"},
                  fieldPair(TextField{.key = "employer-phone", .controller = &form->phone, .label = "Phone"},
                            TextField{.key = "employer-email", .controller = &form->email, .label = "Email"})};
        },
        .onSave = [form, store]() -> async::Task<void> {
          json body = json::object();
          body["name"] = trimText(form->name.text());
          body["group_number"] = trimText(form->group.text());
          body["tax_id"] = trimText(form->taxId.text());
          body["contact_person"] = trimText(form->contact.text());
          body["phone"] = trimText(form->phone.text());
          body["email"] = trimText(form->email.text());
          body["is_active"] = true;
          std::shared_ptr<PharmacyRepository> repository = store->read(pharmacyRepositoryProvider);
          std::function<async::Task<void>(json, std::string)> write = [repository](json sent, std::string key) -> async::Task<void> {
            co_await repository->createEmployer(std::move(sent), std::move(key));
          };
          std::function<void()> reload = [store] {
            store->invalidate(employersProvider);
            store->invalidate(pharmacyDashboardProvider);
          };
          // Tells three results apart: no value means the save went through, a text is the reason
          // for the failure, and an empty text is a failure without a reason.
          std::optional<std::string> failure;
          try {
            co_await form->key.send(std::move(body), std::move(write), std::move(reload));
          } catch (const std::exception& error) {
            // When it is not known whether the server recorded the employer, the original
            // exception goes on unchanged. Calling that a failed create could lead the user to add
            // the same employer twice.
            if (writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown) throw;
            // Kept for the throw after the block. A reason such as "Name already used" becomes
            // "Failed to create employer" with that reason on a second line; an empty reason
            // leaves the first line alone.
            failure = failureText(error, FailedWork::write);
          }
          // The one message of a refused create, with the server's own words under it; one that may have
          // been recorded says so alone.
          if (failure) throw std::runtime_error("Failed to create employer" + (failure->empty() ? "" : "\n" + *failure));
        },
        .saveLabel = "Add"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), false);
    if (!alive.alive()) co_return;
    // Comes after the lifetime check and before the test of `saved`, so both a save and a cancel
    // let the sheet be opened again.
    screen->formOpen_ = false;
    if (!saved) co_return;
    // Reached only after a save on a screen that still exists; a cancelled sheet reloads nothing
    // and shows no message.
    container.invalidate(employersProvider);
    container.invalidate(pharmacyDashboardProvider);
    AppSnackBar::showSuccess(screen->context(), "Employer added.");
  }(this, lifetime()), "add employer");
}
