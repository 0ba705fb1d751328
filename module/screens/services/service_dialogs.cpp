// The service form and the service record dialog. Each dialog keeps the key of the write it makes from
// its first attempt to its retries, and ignores a save pressed while one runs.

#include <algorithm>
#include <functional>
#include <memory>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/modules/services_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/services/service_form_rules.hpp"
#include "screens/services/services_screen.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace services_ui {

namespace {

using namespace services_form;
using Message = std::function<void(ui::SnackBar)>;

// How a dialog's save ended: the failure's text, none when it was saved; a save that was taken while the
// server was out of reach waits on the device.
struct SaveEnd {
  // Looked at first by sayEnd: while it holds a text, waitsOnDevice has no effect on the message.
  std::optional<std::string> failure;
  // Matters for the wording after a success: the save counts as done and the dialog closes, but
  // the message must not say that the server has it.
  bool waitsOnDevice = false;
};

// An empty text gives an empty node instead of an empty Text, so a field has no affix on the side
// where the business writes no currency sign.
ui::Node moneyAffix(const std::string& text) {
  if (text.empty()) return {};
  return ui::Text{.text = text};
}

// Puts the currency sign on the side the formatter names, so the box holds the bare number and the
// checks on its text don't meet a sign.
ui::TextField moneyField(const char* key, ui::TextController* controller, const char* label, std::string error,
                         std::string helper = {}) {
  return ui::TextField{.key = key, .controller = controller, .label = label, .helper = std::move(helper),
                       .error = std::move(error), .prefix = moneyAffix(PriceFormatter::inputPrefix()),
                       .suffix = moneyAffix(PriceFormatter::inputSuffix())};
}

// Built from the same table that listedSource searches, so a value accepted there is sure to have
// an option here.
std::vector<ui::DropdownOption> sourceOptions() {
  std::vector<ui::DropdownOption> options;
  for (const auto& entry : kSourceEntries) options.push_back({.value = entry.value, .label = entry.label});
  return options;
}

// Gives the dropdown a value it can show. A stored source that isn't in the table shows as no
// selection, while the form's own value is left as it is until the user picks another.
std::optional<std::string> listedSource(const std::string& value) {
  for (const auto& entry : kSourceEntries)
    if (value == entry.value) return value;
  return std::nullopt;
}

// Marks what is derived from services and categories for reading again. The two record lists are
// not among them; keyedServiceSave loads those itself when it has to.
void invalidateServices(state::Container& providers) {
  providers.invalidate(serviceCategoriesProvider);
  providers.invalidate(businessServicesProvider);
  providers.invalidate(allBusinessServicesProvider);
  providers.invalidate(servicesDashboardProvider);
}

// The prefix makes the button keys distinct between the dialogs: "record" gives "record-cancel"
// and "record-save". Both buttons are off while a save runs, so a dialog can't be cancelled from
// here halfway through.
ui::Node saveActions(const std::string& prefix, const std::string& label, bool saving, std::function<void()> cancel,
                     std::function<void()> save) {
  return ui::Row{.gap = 8, .mainAxisAlignment = ui::MainAxisAlignment::end,
                 .children = {ui::Button{.key = prefix + "-cancel", .label = "Cancel",
                                         .variant = ui::ButtonVariant::text, .onPressed = std::move(cancel),
                                         .enabled = !saving},
                              ui::Button{.key = prefix + "-save", .label = label, .icon = "save",
                                         .onPressed = std::move(save), .enabled = !saving, .loading = saving}}};
}

// The end of a dialog's save, while the dialog is open: a failure shows and lets the user press save again;
// a success closes the dialog with true (a save queued offline is one).
// Sends `body` under `keys` through `send`: the same body sent again goes under the first attempt's key;
// after a lost answer a changed body is not sent (the lists are read again to show what the server holds).
// How it ended: the failure's text, none when it was saved, and whether it waits on the device. `alive` ends
// the call's use of `keys` when the dialog has gone.
// After an outcome that is not known the lists are read from the server first: the device's copy cannot say
// whether the server took it.
async::Task<SaveEnd> keyedServiceSave(WriteKey& keys, const nlohmann::json& content, state::Container& providers,
                                                         std::shared_ptr<ServicesRepository> repository,
                                                         async::LifetimeToken alive,
                                                         std::function<async::Task<void>(std::string key)> send) {
  // Compares the content with what was last sent under these keys and decides the key. It runs
  // before anything is sent, so a refusal costs no request.
  const KeyedCreate create = keyedCreate(keys, content);
  if (!create.key) {
    // Nothing was sent on this path, but the lists are marked for reading again so the user can
    // see whether the earlier attempt went through.
    invalidateServices(providers);
    co_return SaveEnd{.failure = std::string(kCreateMayHaveBeenRecorded)};
  }
  // Kept beyond the handler because the outcome is worked out from it further down. The reading
  // again can't be moved into the handler: C++ doesn't allow co_await inside a catch block.
  std::exception_ptr thrown;
  std::optional<std::string> failure;
  bool waits = false;
  try {
    // The key is copied into the call, not moved, since the next step asks about the same key.
    co_await send(*create.key);
    // Taken while the server was out of reach (offline, or its answer lost): it waits on the device.
    waits = co_await writeWaitsOnDevice(*create.key);
    invalidateServices(providers);
  } catch (const std::exception& error) {
    thrown = std::current_exception();
    // Turned into text at once, so the dialogs deal with a sentence and never with the exception
    // itself.
    failure = writeFailureText(error);
  }
  // Without an exception this is false at once. A plain refusal by the server is a known outcome
  // and skips the slow reading below.
  const bool unknown = thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown;
  // The keys are a member of the dialog, so they may be touched only while it lives. Settling
  // comes before the next wait, during which the dialog could go.
  if (alive) settleCreate(keys, thrown, kAnyReadBack);
  if (unknown) {
    try {
      // Runs even when the dialog has gone: the repository is held by a shared pointer and the
      // lists belong to the pages behind it.
      co_await repository->refreshFromServer();
    } catch (...) {
      // A failed reread is logged and goes no further, so the caller still receives the save's own
      // failure and not this second one.
      async::logWarning("The services were not read again after a save: {}", async::describe(std::current_exception()));
    }
    // Comes after the refresh, so the providers read what it brought back; it is done after a
    // failed refresh too.
    invalidateServices(providers);
    // The record lists behind the dialog, which a save's success reloads when the dialog closes.
    for (const auto* records : {&serviceRecordsProvider, &scheduledServiceRecordsProvider}) {
      // A list that no page has asked for yet is skipped, as reading it here would create it just
      // to load it.
      if (providers.exists(*records)) co_await providers.read(records->notifier()).load(true);
    }
  }
  co_return SaveEnd{.failure = std::move(failure), .waitsOnDevice = waits};
}

// A save's end said in the opener: `saved` when the server took it, never when it waits on the device.
void sayEnd(const SaveEnd& end, const Message& showMessage, const std::string& saved) {
  // Calling an empty std::function throws, so a dialog opened without a message handler stays
  // silent.
  if (!showMessage) return;
  if (end.failure) showMessage(AppSnackBar::error(*end.failure));
  else showMessage(savedOrKeptBar(end.waitsOnDevice, saved));
}

// Must be called while the dialog is alive, since it uses the dialog's context. The message goes
// to the opener in both cases; a failure then leaves the dialog open with its entries, and a
// success closes it.
void finishSave(ui::BuildContext& dialog, const SaveEnd& end, const Message& showMessage, const std::string& saved,
                const std::function<void()>& enableAgain) {
  sayEnd(end, showMessage, saved);
  if (end.failure) {
    // Turns saving off again, without which the save button would stay disabled after a failure.
    enableAgain();
    return;
  }
  // This true becomes the result of the function that opened the dialog, which tells its caller
  // that something was saved.
  ui::closePopup(dialog, true);
}

// The id as text, because dropdown values are strings. chooseCategory finds the category again by
// building the same key.
std::string categoryKey(const ServiceCategory& category) { return std::to_string(category.id); }
// Joins id and code, so rates without an id can still be told apart by their code: id 7 with code
// VAT gives "7|VAT", and the same code without an id gives "-|VAT".
std::string taxKey(const TaxConfiguration& rate) {
  return (rate.id ? std::to_string(*rate.id) : std::string("-")) + "|" + rate.code;
}

// ---- the service form ----

struct FormProps {
  // None means a new service. Its presence decides the title, the button label, the kind of write
  // key and whether the repository updates or creates.
  std::optional<BusinessService> service;
  Message showMessage;
};

class ServiceFormDialogState final : public ui::ConsumerStatefulViewOf<FormProps> {
 public:
  // Sets up the values first and copies them into the text boxes second. From then on the boxes
  // hold the newest text, and the matching members of values_ are brought up to date in submit, on
  // a copy.
  void initState() override {
    const BusinessService* editing = props().service ? &*props().service : nullptr;
    values_ = ServiceFormValues::start(editing, currentTimestamp());
    textFields_.fill(values_);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    // Points into the props, so it is set again at each build and doesn't keep the address of a
    // service from earlier props.
    const BusinessService* editing = values_.editing = props().service ? &*props().service : nullptr;
    const bool edit = editing != nullptr;
    const auto& categoriesValue = watch(serviceCategoriesProvider);
    const auto& ratesValue = watch(activeTaxRatesProvider);
    // While the categories load or after they failed, an empty list stands in, so the form can be
    // used and is filled in when the watched provider changes.
    const std::vector<ServiceCategory> categories =
        categoriesValue.valueOrNull() ? *categoriesValue.valueOrNull() : std::vector<ServiceCategory>{};
    rates_ = ratesValue.valueOrNull() ? activeRates(*ratesValue.valueOrNull()) : std::vector<TaxConfiguration>{};

    // Works out what to show from the user's choice, the edited service and the loaded list,
    // without writing it to values_. A category that is merely shown thus stays distinct from one
    // that was chosen.
    const auto category = categoryValue(values_.category, editing, categories);
    // Kept as a member because the dropdown reports a key alone; chooseCategory looks the whole
    // category up in this list.
    categoryOptions_ = categoryOptions(category, categories);
    std::vector<DropdownOption> categoryChoices;
    for (const auto& option : categoryOptions_)
      categoryChoices.push_back({.value = categoryKey(option), .label = option.name, .subtitle = option.code,
                                 .searchText = option.name + " " + option.code + " " + option.description});

    const auto tax = taxValue(values_.isTaxExempt, values_.tax, editing, rates_);
    // Rebuilt from nothing each time, otherwise every rebuild would add the rates once more.
    taxOptions_.clear();
    // The first choice carries no value, so picking it reaches chooseTax as none, which makes the
    // service exempt.
    std::vector<DropdownOption> taxChoices{{.value = std::nullopt, .label = "No tax / exempt",
                                            .subtitle = "Use only when this service should not be taxed"}};
    // A service may use a rate that is no longer active. It is put in front of the active ones so
    // the dropdown can show it: with active rates 3 and 5 and a service on rate 7, the list is 7,
    // 3, 5.
    if (tax && std::none_of(rates_.begin(), rates_.end(), [&](const auto& r) { return r.id == tax->id; }))
      taxOptions_.push_back(*tax);
    taxOptions_.insert(taxOptions_.end(), rates_.begin(), rates_.end());
    for (const auto& rate : taxOptions_)
      taxChoices.push_back({.value = taxKey(rate), .label = taxRateLabel(rate),
                            .subtitle = rate.isInclusive ? "Tax-inclusive configuration" : "Tax-exclusive configuration",
                            .searchText = rate.name + " " + rate.code + " " + rate.externalRateId.value_or("") + " " +
                                          decimalText(rate.rate)});

    // Tax free is tested first: the field is disabled then, so whether the rates are still loading
    // makes no difference to the user.
    const std::string taxNote = values_.isTaxExempt     ? "Disabled because this service is marked tax free"
                                : ratesValue.isLoading() ? "Loading configured taxes..."
                                                         : "Uses Settings > Taxes, not manual rates";
    Nodes cells{
        TextField{.key = "service-name", .controller = &name_, .label = "Service name", .error = errors_.name,
                  .prefixIcon = "room_service"},
        Row{.gap = 4,
            .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = SearchableDropdownField{
                                      .key = "service-category",
                                      .options = categoryChoices,
                                      .value = category ? std::optional<std::string>(categoryKey(*category)) : std::nullopt,
                                      .onChanged = [this](const std::optional<std::string>& v) { chooseCategory(v); },
                                      .labelText = "Service category",
                                      .helperText = categoriesValue.isLoading() ? "Loading categories..."
                                                                                : "Separate from product categories",
                                      .searchHintText = "Search service categories",
                                      .prefixIcon = "category",
                                      .validator = [has = category.has_value()](const std::optional<std::string>&)
                                          -> std::optional<std::string> {
                                        // Looks at the category this build shows and not at the
                                        // argument, so a category found by matching passes without
                                        // having been picked by hand.
                                        if (!has) return "Select a service category";
                                        return std::nullopt;
                                      }}},
                         IconButton{.key = "service-add-category", .icon = "add_circle",
                                    .onPressed = [this] { spawnFor(*this, createCategory()); },
                                    .enabled = !saving_, .tooltip = "Add category"}}},
        Dropdown{.key = "service-source", .value = listedSource(values_.sourceModule), .options = sourceOptions(),
                 .onChanged = [this](const std::optional<std::string>& v) {
                   // A cleared dropdown reports none, and the source then stays as it was, so this
                   // field can't be emptied from here.
                   if (v) setState([&] { values_.sourceModule = *v; });
                 },
                 .label = "Primary source"},
        moneyField("service-price", &price_, "Selling price", errors_.price),
        moneyField("service-cost", &cost_, "Estimated cost", errors_.cost, "Optional"),
        SearchableDropdownField{.key = "service-tax",
                                .options = taxChoices,
                                .value = tax ? std::optional<std::string>(taxKey(*tax)) : std::nullopt,
                                .onChanged = [this](const std::optional<std::string>& v) { chooseTax(v); },
                                .labelText = "Business tax",
                                .helperText = taxNote,
                                .searchHintText = "Search business tax rates",
                                .prefixIcon = "receipt",
                                .clearable = true,
                                .enabled = !values_.isTaxExempt},
        TextField{.key = "service-duration", .controller = &duration_, .label = "Duration minutes",
                  .helper = "Optional", .error = errors_.duration, .prefixIcon = "timer"},
    };
    // Takes the flag by reference. That works because the flags passed in are members of values_,
    // which live as long as the dialog; a local variable must not be passed here.
    const auto toggle = [this](const char* key, const char* title, const char* subtitle, bool& flag,
                               std::function<void(bool)> extra = {}) -> Node {
      return Row{.gap = 8,
                 .children = {Expanded{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = title, .style = {.weight = 600}},
                                                                    Text{.text = subtitle, .style = {.size = 12}}}}},
                              Switch{.key = key, .value = flag, .onChanged = [this, &flag, extra](bool on) {
                                       setState([&] {
                                         flag = on;
                                         // Runs after the flag has its new value and in the same
                                         // setState, so the flag and what follows from it appear
                                         // in one rebuild.
                                         if (extra) extra(on);
                                       });
                                     }}}};
    };
    Nodes switches{
        toggle("service-billable", "Billable", "Can be invoiced or sold", values_.isBillable),
        toggle("service-active", "Active", "Visible for use", values_.isActive),
        toggle("service-tax-free", "Tax free", "Skip tax for exempt services only", values_.isTaxExempt,
               [this](bool on) { taxFreeChanged(on); }),
        toggle("service-booking", "Needs booking", "Can appear on schedule", values_.requiresAppointment),
        toggle("service-staff", "Needs staff assignment", "Useful for payroll/commission", values_.requiresStaff),
    };
    // Enter in any one-line field saves, as the save button does.
    Node content = Form{.controller = &form_,
                        .onSubmit = [this] { submit(); },
                        .child = Column{.gap = 14,
                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {_ResponsiveFormGrid(std::move(cells)),
                                                     TextField{.key = "service-description",
                                                               .controller = &description_, .label = "Description",
                                                               .helper = "Optional", .multiline = true,
                                                               .minLines = 3, .maxLines = 5},
                                                     _SwitchGrid(context, std::move(switches))}}};
    // Held while it saves: Escape or a tap beside it would leave the save's outcome unsaid.
    return heldWhileSaving(saving_, LayoutBuilder{.builder = [this, content, edit](BuildContext& inner, const Constraints& c) -> Node {
      // Fills a narrow screen and stops growing at 760: 500 available gives 500, and 1200 gives
      // 760.
      const double width = c.maxWidth >= 760 ? 760 : c.maxWidth;
      return SizedBox{.width = width,
                      .child = formDialogBody(inner, "", edit ? "Edit service" : "Add service", content,
                                              {saveActions("service", edit ? "Save changes" : "Save service",
                                                           saving_, [this] { closePopup(this->context(), false); },
                                                           [this] { submit(); })})};
    }});
  }

 private:
  bool editing() const { return props().service.has_value(); }

  // Searches the options of the latest build, which are the ones the user saw. None or an unknown
  // key changes nothing, so the earlier choice stays.
  void chooseCategory(const std::optional<std::string>& value) {
    for (const auto& option : categoryOptions_) {
      if (value && categoryKey(option) == *value) {
        // The category and its text are set together. If the text were left behind, the form would
        // hold the name of one category beside the id of another.
        setState([&] {
          values_.category = option;
          values_.categoryText = option.name;
        });
        return;
      }
    }
  }

  // Tax and exemption are kept opposite here: a found rate clears the exemption, and no rate sets
  // it. Choosing a rate of 7.5 stores its decimal text, while clearing the field stores "0" and
  // turns the tax free switch on.
  void chooseTax(const std::optional<std::string>& value) {
    setState([&] {
      // Records that the user decided about the tax, which a rate left unset can't say by itself.
      values_.taxTouched = true;
      values_.tax.reset();
      for (const auto& rate : taxOptions_)
        if (value && taxKey(rate) == *value) values_.tax = rate;
      // Derived after the search, so it rests on the rate that was really found and not on the key
      // that was asked for.
      values_.isTaxExempt = !values_.tax;
      values_.taxRateText = values_.tax ? decimalText(values_.tax->rate) : "0";
    });
  }

  // Called from inside the switch's setState, so it makes none of its own; called from elsewhere,
  // its changes would not cause a rebuild.
  void taxFreeChanged(bool on) {
    values_.taxTouched = true;
    if (on) {
      // An exempt service keeps no rate, so switching on drops the chosen one. Switching off again
      // brings the default rate and not the one dropped before.
      values_.tax.reset();
      values_.taxRateText = "0";
    } else if (!values_.tax) {
      // When there is no default among the active rates, the tax stays unset and the user has to
      // pick one.
      if (auto rate = defaultRate(rates_)) {
        values_.tax = rate;
        values_.taxRateText = decimalText(rate->rate);
      }
    }
  }

  // Checks the boxes, takes a copy of the values and starts the save. It is reached from the
  // button and from Enter, so the guard on saving_ is needed even though the button is disabled.
  void submit() {
    if (saving_) return;
    bool valid = true;
    // All the checks run before any result is used, so the user sees each wrong field at once and
    // not one per press.
    setState([&] {
      errors_.name = required(name_.text()).value_or("");
      errors_.price = nonNegativeMoney(price_.text()).value_or("");
      errors_.cost = optionalNonNegativeMoney(cost_.text()).value_or("");
      errors_.duration = optionalWholeNumber(duration_.text()).value_or("");
      // Called on a line of its own, since inside the && chain an earlier error would skip it and
      // the category's message would not appear.
      const bool fields = form_.validate();
      valid = fields && errors_.name.empty() && errors_.price.empty() && errors_.cost.empty() &&
              errors_.duration.empty();
    });
    if (!valid) return;
    // A copy takes the text of the boxes, so values_ keeps its state should the save fail.
    ServiceFormValues values = values_;
    textFields_.readInto(values);
    // The category shown by matching is not chosen: the body then names it by the text alone.
    const BusinessService service = serviceFromForm(values);
    // Set before the coroutine starts, so a second Enter is turned away by the guard above.
    setState([&] { saving_ = true; });
    // Writing the payload out and parsing it again turns it into the plain nlohmann::json that
    // send takes, independent of the service object.
    spawnFor(*this, send(nlohmann::json::parse(service.toPayload().dump())));
  }

  // Takes the body by value, as the coroutine outlives the statement that started it. The service,
  // container and repository are likewise fetched before the wait, not through the dialog
  // afterwards.
  async::Task<void> send(nlohmann::json body) {
    const auto alive = lifetime();
    const std::optional<BusinessService> existing = props().service;
    state::Container& providers = container();
    auto repository = read(servicesRepositoryProvider);
    // The lambda is itself a coroutine and reads its captures from the closure object, which must
    // therefore outlive the call. It does, because keyedServiceSave holds it as a parameter by
    // value.
    std::function<async::Task<void>(std::string)> save = [repository, existing, body](std::string key) -> async::Task<void> {
      if (existing) {
        co_await repository->updateService(existing->id, body, std::move(key));
      } else {
        co_await repository->createService(body, std::move(key));
      }
    };
    const SaveEnd end = co_await keyedServiceSave(serviceKey_, body, providers, repository, alive, std::move(save));
    const std::string saved = existing ? "Service updated successfully" : "Service saved successfully";
    // When the dialog has gone, the outcome isn't announced, as both its context and its props
    // went with it.
    if (alive) finishSave(context(), end, props().showMessage, saved, [this] { setState([&] { saving_ = false; }); });
  }

  // Asks for a name in a second dialog, saves the category and selects it in this form. It has its
  // own write key and flag, so a failed category doesn't affect the key of the service.
  async::Task<void> createCategory() {
    if (saving_ || creatingCategory_) co_return;
    const auto alive = lifetime();
    const std::optional<std::string> name = co_await askCategoryName();
    // The question can stay open for long, so the form is checked for being alive before its
    // members are used. A cancelled question ends here with nothing to undo.
    if (!alive || !name) co_return;
    creatingCategory_ = true;
    state::Container& providers = container();
    auto repository = read(servicesRepositoryProvider);
    // Shared between this coroutine and the lambda, because keyedServiceSave passes on no result
    // of the write; the new category comes back through this holder.
    auto created = std::make_shared<std::optional<ServiceCategory>>();
    // The name is the whole content, so the same name entered again after a failure counts as the
    // same write.
    const nlohmann::json body{{"name", *name}};
    std::function<async::Task<void>(std::string)> save = [repository, created, body](std::string key) -> async::Task<void> {
      *created = co_await repository->createServiceCategory(body, std::move(key));
    };
    const SaveEnd end = co_await keyedServiceSave(categoryKey_, body, providers, repository, alive, std::move(save));
    // Tested on the holder and not on the end of the save, and placed before the alive check: the
    // list is marked stale for other pages even when this form has closed.
    if (*created) providers.invalidate(serviceCategoriesProvider);
    if (!alive) co_return;
    creatingCategory_ = false;
    if (!end.failure) {
      // No failure means the send ran to its end and filled the holder, so it can be read without
      // another test.
      setState([&] {
        values_.category = **created;
        values_.categoryText = (*created)->name;
      });
    }
    sayEnd(end, props().showMessage, "Service category created");
  }

  // Gives the trimmed name, or none when the question was left without one.
  async::Task<std::optional<std::string>> askCategoryName() {
    // Held by a shared pointer that the builder and the close handler also hold, so the text box
    // keeps its controller for as long as the popup is drawn.
    auto text = std::make_shared<ui::TextController>();
    const auto close = [text](ui::BuildContext& c) {
      const std::string name = trimText(text->text());
      // A name of blanks alone leaves the popup open, so createCategory never receives an empty
      // name. "  Repairs " closes it with "Repairs".
      if (!name.empty()) ui::closePopup(c, name);
    };
    ui::ResponsiveDialogOptions options{.desktopMaxWidth = 420};
    auto builder = withOpenerScopes(context(), [text, close](ui::BuildContext& c) -> ui::Node {
      using namespace ui;
      return formDialogBody(
          c, "", "New service category",
          TextField{.key = "category-name", .controller = text.get(), .label = "Category name",
                    .hint = "e.g. Repairs, Consulting, Delivery", .prefixIcon = "category", .autofocus = true,
                    .onSubmitted = [&c, close](const std::string&) { close(c); }},
          {Button{.key = "category-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                  .onPressed = [&c] { closePopup(c); }},
           Button{.key = "category-create", .label = "Create", .onPressed = [&c, close] { close(c); }}});
    });
    co_return co_await ui::showResponsiveDialog<std::string>(context(), options, builder);
  }

  // One message for each checked box; an empty string means that the box is in order, which is
  // also what the fields expect for showing no error.
  struct Errors {
    std::string name, price, cost, duration;
  };
  // The chosen category, tax, source and switches live here directly, while the name, prices,
  // duration and description are edited in the controllers below.
  ServiceFormValues values_;
  std::vector<ServiceCategory> categoryOptions_;
  std::vector<TaxConfiguration> taxOptions_;
  // The active rates as last built. taxFreeChanged takes its default from these, so a service's
  // inactive rate can't become the default.
  std::vector<TaxConfiguration> rates_;
  ui::TextController name_, code_, category_, description_, price_, cost_, taxRate_, duration_;
  // The text boxes and the members of the values they edit.
  const FormTextFields<ServiceFormValues> textFields_{
      {&name_, &ServiceFormValues::name}, {&description_, &ServiceFormValues::description},
      {&price_, &ServiceFormValues::price}, {&cost_, &ServiceFormValues::cost},
      {&duration_, &ServiceFormValues::duration}};
  ui::FormController form_;
  Errors errors_;
  // Also blocks closing: build passes it to heldWhileSaving. It goes back to false after a
  // failure, and a success closes the dialog with it still set.
  bool saving_ = false;
  bool creatingCategory_ = false;
  // The kind is decided when a key is made, from the props: an edited service gets an
  // "update_service" key and a new one a "create_service" key.
  WriteKey serviceKey_{[this] { return ServicesRepository::newWriteKey(props().service ? "update_service" : "create_service"); }};
  WriteKey categoryKey_{[] { return ServicesRepository::newWriteKey("create_service_category"); }};
};

// ---- the record dialog ----

struct RecordProps {
  Message showMessage;
};

// Both tints come from one accent, 8 percent for the background and 35 percent for the border, so
// a caller picks a single colour.
ui::Node tintedPanel(ui::Color accent, ui::Node child) {
  return ui::Box{.padding = ui::EdgeInsets::all(14),
                 .width = ui::infinity,
                 .color = accent.withOpacity(0.08),
                 .border = {.color = accent.withOpacity(0.35), .width = 1},
                 .radius = ui::BorderRadius::all(14),
                 .child = std::move(child)};
}

ui::Node _TotalPreview(double total) {
  using namespace ui;
  return tintedPanel(kBlue, Row{.key = "record-total", .gap = 10,
                                .children = {Icon{.name = "calculate", .color = kBlue},
                                             Expanded{.child = Text{.text = "Record total", .style = {.weight = 700}}},
                                             Text{.text = PriceFormatter::format(total),
                                                  .style = {.size = 22, .weight = 800, .color = kBlue}}}});
}

ui::Node _InlineNotice(std::string icon, std::string text) {
  using namespace ui;
  return tintedPanel(kAmber, Row{.gap = 10,
                                 .children = {Icon{.name = std::move(icon), .color = kAmber},
                                              Expanded{.child = Text{.text = std::move(text),
                                                                     .style = {.size = 12, .weight = 600}}}}});
}

class ServiceRecordDialogState final : public ui::ConsumerStatefulViewOf<RecordProps> {
 public:
  // Starts from one unit at price 0, which makes the total 0 until a service is applied. The boxes
  // hold real numbers, so the first total has something to work with.
  void initState() override {
    quantity_.setText("1");
    unitPrice_.setText("0");
    discount_.setText("0");
    tax_.setText("0");
  }

  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const auto& servicesValue = watch(businessServicesProvider);
    // A copy for this build and for applySelectedService, which gets an id from the dropdown and
    // needs the whole service.
    services_ = servicesValue.valueOrNull() ? *servicesValue.valueOrNull() : std::vector<BusinessService>{};
    const customer_provider::CustomersState& customers = watch(customer_provider::customersProvider);
    customers_ = customers.customers;
    // A customer made in this dialog may not be in the provider's list yet, and the dropdown could
    // not show the selection without it. It is added by hand until the list contains the same id,
    // so it never appears twice.
    for (const auto& made : created_)
      if (std::none_of(customers_.begin(), customers_.end(), [&](const auto& c) { return c.id == made.id; }))
        customers_.push_back(made);

    std::vector<DropdownOption> serviceChoices;
    for (const auto& s : services_) serviceChoices.push_back({.value = std::to_string(s.id), .label = s.name});
    std::vector<DropdownOption> customerChoices;
    for (const auto& c : customers_) customerChoices.push_back({.value = std::to_string(c.id), .label = c.fullName});
    std::vector<DropdownOption> statusChoices;
    for (const auto& s : kRecordStatuses) statusChoices.push_back({.value = s.value, .label = s.label});

    // One snapshot supplies both the selected service and the total at the bottom, so the two
    // agree within a build.
    const RecordFormValues values = current();
    // Attached to quantity, unit price and discount, the typed amounts the tax depends on. The
    // setState also rebuilds the total, which build works out anew.
    const auto recalc = [this](const std::string&) { setState([&] { recalculateTax(); }); };
    Nodes cells{
        Dropdown{.key = "record-service",
                 .value = values.service ? std::optional<std::string>(std::to_string(values.service->id)) : std::nullopt,
                 .options = serviceChoices,
                 .onChanged = [this](const std::optional<std::string>& v) { applySelectedService(v); },
                 .label = "Service", .error = errors_.service, .enabled = !services_.empty()},
        Row{.gap = 4,
            .children = {Expanded{.child = Column{
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Dropdown{.key = "record-customer",
                                                            .value = customerId_ ? std::optional<std::string>(
                                                                                       std::to_string(*customerId_))
                                                                                 : std::nullopt,
                                                            .options = customerChoices,
                                                            .onChanged = [this](const std::optional<std::string>& v) {
                                                              // Returns before the parse, since a cleared dropdown
                                                              // has no text to read an id from.
                                                              if (!v) return;
                                                              setState([&] {
                                                                // The text was written by std::to_string from an id,
                                                                // so std::stoll reads it back.
                                                                customerId_ = std::stoll(*v);
                                                                // A record names a listed customer or a walk-in.
                                                                // Picking one empties the typed name, and the
                                                                // walk-in box is disabled for as long as a customer
                                                                // is selected.
                                                                walkIn_.clear();
                                                              });
                                                            },
                                                            .label = "Customer"},
                                                   Text{.text = customers.isLoading ? "Loading customers\u2026"
                                                                                    : "Optional",
                                                        .style = {.size = 12}}}}},
                         NewCustomerButton{.key = "record-new-customer",
                                           .onCreated = [this](const PickedCustomer& picked) {
                                             // Adding the customer to created_ and selecting it
                                             // happen in one setState, so no build sees the id
                                             // without an option for it.
                                             setState([&] {
                                               created_.push_back(PickedCustomerListItem::toListItem(picked));
                                               customerId_ = picked.customerId;
                                               walkIn_.clear();
                                             });
                                           },
                                           .nameOf = [this]() -> std::optional<std::string> { return walkIn_.text(); }}}},
        TextField{.key = "record-walk-in", .controller = &walkIn_, .label = "Walk-in customer name",
                  .helper = "Optional if customer is selected", .prefixIcon = "badge",
                  .enabled = !customerId_.has_value()},
        Dropdown{.key = "record-status", .value = status_, .options = statusChoices,
                 .onChanged = [this](const std::optional<std::string>& v) {
                   // A cleared dropdown leaves the status as it was, so a record always carries
                   // one.
                   if (v) setState([&] { status_ = *v; });
                 },
                 .label = "Status"},
        Dropdown{.key = "record-source", .value = listedSource(source_), .options = sourceOptions(),
                 .onChanged = [this](const std::optional<std::string>& v) {
                   if (v) setState([&] { source_ = *v; });
                 },
                 .label = "Source"},
        TextField{.key = "record-reference", .controller = &reference_, .label = "Source reference",
                  .helper = "Optional", .prefixIcon = "link"},
        Tappable{.key = "record-date", .onTap = [this] { spawnFor(*this, pickScheduledDate()); },
                 .label = "Scheduled date",
                 .child = Column{.mainAxisSize = MainAxisSize::min,
                                 .children = {Text{.text = "Scheduled date", .style = {.size = 12}},
                                              Row{.gap = 8,
                                                  .children = {Icon{.name = "event"},
                                                               Text{.text = scheduled_ ? formatMonthDayYear(*scheduled_)
                                                                                       : "Choose date"}}},
                                              Text{.text = "Optional", .style = {.size = 12}}}}},
        TextField{.key = "record-quantity", .controller = &quantity_, .label = "Quantity", .error = errors_.quantity,
                  .prefixIcon = "numbers", .onChanged = recalc},
        TextField{.key = "record-unit-price", .controller = &unitPrice_, .label = "Unit price",
                  .error = errors_.unitPrice, .prefix = moneyAffix(PriceFormatter::inputPrefix()),
                  .suffix = moneyAffix(PriceFormatter::inputSuffix()), .onChanged = recalc},
        TextField{.key = "record-discount", .controller = &discount_, .label = "Discount", .helper = "Optional",
                  .error = errors_.discount, .prefix = moneyAffix(PriceFormatter::inputPrefix()),
                  .suffix = moneyAffix(PriceFormatter::inputSuffix()), .onChanged = recalc},
        TextField{.key = "record-tax", .controller = &tax_, .label = "Tax amount",
                  .helper = "Derived from selected service tax", .error = errors_.tax,
                  .prefix = moneyAffix(PriceFormatter::inputPrefix()),
                  .suffix = moneyAffix(PriceFormatter::inputSuffix()), .readOnly = true},
    };
    Nodes body;
    // The service dropdown is disabled under the same condition, and the notice tells the user
    // why.
    if (services_.empty())
      body.push_back(_InlineNotice("info", "Create at least one active service before recording work."));
    body.push_back(_ResponsiveFormGrid(std::move(cells)));
    body.push_back(TextField{.key = "record-notes", .controller = &notes_, .label = "Notes", .helper = "Optional",
                             .multiline = true, .minLines = 3, .maxLines = 5});
    // Placed last and taken from the snapshot, so it follows the typed text without a state of its
    // own.
    body.push_back(_TotalPreview(recordTotal(values)));
    // Enter in any one-line field saves, as the save button does.
    Node content = Form{.onSubmit = [this] { submit(); },
                        .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min, .children = std::move(body)}};
    return heldWhileSaving(saving_, LayoutBuilder{.builder = [this, content](BuildContext& inner, const Constraints& c) -> Node {
      // The smaller of the two widths is used below, so 780 applies only where it fits: 770
      // available gives 770, 900 gives 780 and 500 gives 500.
      const double width = c.maxWidth >= 760 ? 780 : c.maxWidth;
      return SizedBox{.width = std::min(width, c.maxWidth),
                      .child = formDialogBody(inner, "", "Record service", content,
                                              {saveActions("record", "Save record", saving_,
                                                           [this] { closePopup(this->context(), false); },
                                                           [this] { submit(); })})};
    }});
  }

 private:
  // Gathers the entries as they stand into one value, used by build, the tax and submit alike. The
  // service, quantity, price and discount must be filled in before the tax, because recordTax
  // works from this half-filled value.
  RecordFormValues current() const {
    RecordFormValues v;
    v.service = service_;
    v.customerId = customerId_;
    v.walkInName = walkIn_.text();
    v.quantity = quantity_.text();
    v.unitPrice = unitPrice_.text();
    v.discount = discount_.text();
    // The tax follows from the service and is never typed: the field only shows it.
    v.taxAmount = decimalText(recordTax(v));
    v.sourceReference = reference_.text();
    v.notes = notes_.text();
    v.scheduledDate = scheduled_;
    v.status = status_;
    v.sourceModule = source_;
    return v;
  }

  // Shown as the business writes money, grouped and with its decimals ("4,957.08"); none is "0".
  void recalculateTax() {
    // The tax is worked out from the entries and never read back from the box. The grouped text,
    // with its comma, is therefore for the eye alone and doesn't reach the body that is sent.
    const double tax = recordTax(current());
    tax_.setText(tax == 0 ? std::string("0") : PriceFormatter::formatWithoutSymbol(tax, PriceFormatter::decimalPlaces()));
  }

  // Copies the service's price and source into the record, where both can still be changed by
  // hand. Quantity and discount stay as typed.
  void applySelectedService(const std::optional<std::string>& value) {
    if (!value) return;
    for (const auto& s : services_) {
      // Ids are compared as text, the form the dropdown values were made in.
      if (std::to_string(s.id) != *value) continue;
      setState([&] {
        service_ = s;
        unitPrice_.setText(decimalText(s.price));
        source_ = s.sourceModule;
        // Comes after the new service and price are in place; run earlier, it would show the tax
        // of the previous selection.
        recalculateTax();
      });
      return;
    }
  }

  // Offers whole years around today: in 2025 the range runs from January 1, 2023 to January 1,
  // 2030. The picker opens on the date already chosen, or on today.
  async::Task<void> pickScheduledDate() {
    const auto alive = lifetime();
    const Date today = localDateOf(wallClockNow());
    const int year = static_cast<int>(today.year());
    ui::DatePickerOptions options{.initial = scheduled_.value_or(today),
                                  .first = Date{std::chrono::year{year - 2}, std::chrono::January, std::chrono::day{1}},
                                  .last = Date{std::chrono::year{year + 5}, std::chrono::January, std::chrono::day{1}}};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), options);
    // A picker closed without a date keeps the earlier one, and a dialog that has gone is not
    // touched.
    if (!alive || !picked) co_return;
    setState([&] { scheduled_ = picked; });
  }

  void submit() {
    if (saving_) return;
    // The checks and the body use this one snapshot, so what is sent is exactly what was checked.
    const RecordFormValues values = current();
    setState([&] {
      errors_.service = service_ ? "" : "Select a service";
      errors_.quantity = positiveNumber(values.quantity).value_or("");
      errors_.unitPrice = nonNegativeMoney(values.unitPrice).value_or("");
      errors_.discount = optionalNonNegativeMoney(values.discount).value_or("");
      // The discount can be held against the subtotal only when all three numbers are valid;
      // otherwise the user would get a message about a sum that can't be worked out.
      if (errors_.discount.empty() && errors_.quantity.empty() && errors_.unitPrice.empty())
        errors_.discount = discountWithinSubtotal(values).value_or("");
      errors_.tax = optionalNonNegativeMoney(values.taxAmount).value_or("");
    });
    // Stops before saving_ is set, so the form stays open for corrections and the messages from
    // above are on screen.
    if (!errors_.service.empty() || !errors_.quantity.empty() || !errors_.unitPrice.empty() ||
        !errors_.discount.empty() || !errors_.tax.empty())
      return;
    setState([&] { saving_ = true; });
    // The current time goes in at this point, so each press makes a body with a newer time even
    // when the entries are unchanged.
    const nlohmann::json body = nlohmann::json::parse(recordBody(values, wallClockNow()).dump());
    spawnFor(*this, send(body));
  }

  // Works with two versions of the record: body is what is sent, and content is what the write key
  // is compared by.
  async::Task<void> send(nlohmann::json body) {
    const auto alive = lifetime();
    state::Container& providers = container();
    auto repository = read(servicesRepositoryProvider);
    // The time it was completed is stamped at each press: the same entries are the same record.
    nlohmann::json content = body;
    // Taken out of the comparison copy alone. With it, a retry a minute later would look like a
    // changed record and lose the first attempt's key. Erasing a name that isn't there does
    // nothing.
    content.erase("completed_at");
    std::function<async::Task<void>(std::string)> save = [repository, body](std::string key) -> async::Task<void> {
      co_await repository->createServiceRecord(body, std::move(key));
    };
    const SaveEnd end = co_await keyedServiceSave(recordKey_, content, providers, repository, alive, std::move(save));
    // A failure turns saving off again and keeps the entries, while a success closes the dialog
    // with true.
    if (alive) finishSave(context(), end, props().showMessage, "Service record saved", [this] { setState([&] { saving_ = false; }); });
  }

  struct Errors {
    std::string service, quantity, unitPrice, discount, tax;
  };
  std::vector<BusinessService> services_;
  // created_ holds the customers made in this dialog; build adds them to customers_, which it
  // replaces from the provider every time.
  std::vector<CustomerListItem> customers_, created_;
  // A copy of the service, so the record keeps its selection when the list is read again or is
  // empty for a while.
  std::optional<BusinessService> service_;
  std::optional<std::int64_t> customerId_;
  std::optional<Date> scheduled_;
  // The starting value must be one of the listed statuses for the dropdown to show it.
  std::string status_ = "completed";
  // Replaced by the service's own source as soon as one is applied.
  std::string source_ = "services";
  ui::TextController walkIn_, quantity_, unitPrice_, discount_, tax_, reference_, notes_;
  Errors errors_;
  bool saving_ = false;
  // Kept for the life of the dialog, so presses after a failure are matched against the same key.
  WriteKey recordKey_{[] { return ServicesRepository::newWriteKey("create_service_record"); }};
};

// Messages appear on the page that opened the dialog, so they remain readable after the dialog
// closes. The lifetime token is tested before the reference is used, as the page may have gone
// while a save was running.
Message openerMessages(ui::StatefulView& opener) {
  return [&opener, alive = opener.lifetime()](ui::SnackBar bar) {
    if (alive) ui::showSnackBar(opener.context(), std::move(bar));
  };
}

}  // namespace

// Ends with true after a save, queued ones included, and with false from the Cancel button. The
// optional is passed on as the popup gives it, so a caller should test for true and not merely for
// a value.
async::Task<std::optional<bool>> showServiceFormDialog(ui::StatefulView& opener, std::optional<BusinessService> service) {
  FormProps props{std::move(service), openerMessages(opener)};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 760};
  // The props are captured by value, so each run of the builder has them, whatever has become of
  // the caller's arguments.
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<ServiceFormDialogState>(props);
  });
  co_return co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
}

// Same results as the service form: true after a save, false from Cancel. It takes no record, as
// this dialog creates records and doesn't edit them.
async::Task<std::optional<bool>> showServiceRecordDialog(ui::StatefulView& opener) {
  RecordProps props{openerMessages(opener)};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 780};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<ServiceRecordDialogState>(props);
  });
  co_return co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
}

}  // namespace services_ui
