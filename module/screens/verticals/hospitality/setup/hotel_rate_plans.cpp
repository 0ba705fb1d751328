// The "Rates" tab of the hotel configuration: the rate plans with each room type's price under them, and
// the dialog that makes or edits a plan with one price field per room type.

#include <any>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

// An empty `plan` means the dialog makes a new one. `types` is a copy taken at opening, so a
// reload of the room types behind the dialog neither adds nor drops price fields while someone is
// typing.
struct RatePlanDialogProps {
  std::optional<RatePlanInfo> plan = {};
  std::vector<RoomTypeInfo> types = {};  // the price fields, as listed when the dialog opened
  SaveOf<RatePlanInfo> send;  // sent with the dialog open: a failure is said inside it over what was typed
};

// State of the open plan dialog. `initState` fills the controllers once, `build` redraws from
// them, and `save` turns them into a form and sends it. `saving_` and `failure_` come from
// `SaveSheet`, which also runs the send.
class RatePlanDialog final : public SaveSheet<RatePlanDialogProps> {
 public:
  // Runs before the first build and must create a price controller for each type that has an id,
  // because `build` and `save` look them up without checking that they exist.
  void initState() override {
    const auto& plan = props().plan;
    if (plan) {
      name_.setText(plan->name);
      // A plan stored with no meal plan opens as "room_only", the same value a new plan starts
      // with, so saving it unchanged sends "room_only" rather than an empty text.
      meal_ = plan->mealPlan.empty() ? std::string("room_only") : plan->mealPlan;
      default_ = plan->isDefault;
    }
    for (const RoomTypeInfo& type : props().types) {
      // Prices are keyed by room type id, so a type without one gets no field. `build` and `save`
      // skip the same types. If they did not, `prices_[...]` would insert a null pointer there and
      // `save` would dereference it.
      if (!type.id) continue;
      std::optional<double> price = plan ? plan->priceFor(*type.id) : std::nullopt;
      // No price and a price of zero stay apart: a type the plan does not price opens with an
      // empty field, which means its own rate applies, while a stored 0 opens with a number in it.
      prices_[*type.id] = std::make_unique<TextController>(price ? typedNumberText(*price, 2) : std::string());
    }
  }

  Node build(BuildContext& context) override {
    const auto& plan = props().plan;
    std::vector<DropdownOption> meals;
    bool listed = false;
    // `listed` records whether the current meal value is one of the table's. It is worked out
    // again on each build because `meal_` changes with every pick.
    for (const HotelLabel& label : mealPlanLabels()) {
      meals.push_back({.value = std::string(label.value), .label = label.label});
      listed = listed || meal_ == label.value;
    }
    // A stored value outside the table stays the choice until another is picked.
    if (!listed) meals.push_back({.value = meal_, .label = meal_});
    Nodes fields{
        TextField{.key = "rate-plan-name", .controller = &name_, .label = "Name, e.g. Bed & breakfast", .autofocus = true,
                  .onChanged = [this](const std::string&) { setState(); }},
        Dropdown{.key = "rate-plan-meals", .value = meal_, .options = std::move(meals),
                 .onChanged = [this](const std::optional<std::string>& value) { setState([&] { meal_ = value.value_or("room_only"); }); },
                 .label = "Meals included"},
        Switch{.key = "rate-plan-default", .value = default_, .onChanged = [this](bool on) { setState([&] { default_ = on; }); },
               .label = "Offer it first on new bookings"}};
    if (!props().types.empty()) {
      fields.push_back(Text{.text = "Price a night (empty: the room type's own rate). " + hotelAmountHint(),
                            .style = {.weight = 700}});
    }
    for (const RoomTypeInfo& type : props().types) {
      if (!type.id) continue;
      // The key doubles as the name a refusal is matched by: room type 7 gives
      // "rate-plan-price-7", and a refusal carrying that field puts its error under this input.
      // Changing the format here means changing what `ratePlanFromForm` reports as well.
      const std::string field = "rate-plan-price-" + std::to_string(*type.id);
      // The hint is the room type's own nightly rate, so an empty field shows the price that will
      // apply. The field borrows the controller by raw pointer, and `prices_` keeps owning it.
      fields.push_back(TextField{.key = Key(field), .controller = prices_[*type.id].get(), .label = type.name,
                                 .hint = typedNumberText(type.baseRate, 2),
                                 .error = refused_ && refused_->field == field ? refused_->error : std::string(),
                                 .onChanged = [this](const std::string&) { setState(); }});
    }
    // A name of blanks alone trims to nothing and keeps Save disabled. The name field's
    // `onChanged` calls `setState` just to have this worked out again on each keystroke.
    const bool named = !trimText(name_.text()).empty();
    if (failure_) fields.push_back(dialogFailure(context.theme(), "rate-plan-failure", *failure_));
    return AlertDialog{
        .key = "rate-plan-dialog",
        .title = plan ? "Edit " + plan->name : std::string("New rate plan"),
        .content = Box{.width = 480.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
        .actions = {Button{.key = "rate-plan-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "rate-plan-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = named,
                           .loading = saving_}}};
  }

 private:
  struct Refusal {
    std::string field;
    std::string error;
  };

  // Checks the form and, if it holds, sends it with the dialog still open. A refused form never
  // reaches the server.
  void save() {
    // A second press while a save is under way is dropped here, so the same plan is not sent
    // twice.
    if (saving_) return;
    const auto& plan = props().plan;
    // The id and code are carried over from the plan being edited, since the dialog has no field
    // for them. A new plan goes out with no id and an empty code.
    RatePlanForm form{.id = plan ? plan->id : std::nullopt,
                      .name = name_.text(),
                      .code = plan ? plan->code : std::string(),
                      .meal = meal_,
                      .isDefault = default_};
    for (const RoomTypeInfo& type : props().types) {
      // The raw text goes into the form, empty fields included. Reading it as an amount is left to
      // `ratePlanFromForm`, which can then name the field it refuses.
      if (type.id) form.prices.push_back({.roomType = *type.id, .text = prices_[*type.id]->text()});
    }
    HotelSetupCheck<RatePlanInfo> checked = ratePlanFromForm(form);
    if (!checked.value) {
      // The refusal stays on screen until the next press of Save, because typing rebuilds the
      // dialog but does not touch `refused_`.
      setState([&] { refused_ = Refusal{checked.field, checked.error}; });
      return;
    }
    // An error left from an earlier attempt has to go before the send, or it would stand under a
    // field whose text has just been accepted.
    setState([&] { refused_.reset(); });
    spawnFor(*this, saveWhileOpen(props().send, std::move(*checked.value), true), "the rate plan");
  }

  TextController name_;
  std::string meal_ = "room_only";
  bool default_ = false;
  // Held through `unique_ptr` so that a controller keeps its address, which the text fields point
  // to, for as long as the dialog's state lives.
  std::map<std::int64_t, std::unique_ptr<TextController>> prices_ = {};
  std::optional<Refusal> refused_ = {};
};

// A free coroutine with parameters taken by value: its frame owns the repository handle, the plan
// and the key across the `co_await`. A coroutine lambda would keep its captures in the closure,
// which may be gone when it resumes.
async::Task<void> saveRatePlanWith(std::shared_ptr<HospitalityRepository> repository, RatePlanInfo plan, std::optional<std::string> key) {
  co_await repository->saveRatePlan(std::move(plan), std::move(key));
}
async::Task<void> deleteRatePlanWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id) {
  co_await repository->deleteRatePlan(id);
}

// The room types last loaded; none while none has been.
std::vector<RoomTypeInfo> loadedRoomTypes(const state::AsyncValue<std::vector<RoomTypeInfo>>& loaded) {
  return loaded.valueOrNull() ? *loaded.valueOrNull() : std::vector<RoomTypeInfo>{};
}

}  // namespace

// Opens the dialog for `plan`, or for a new plan when it is empty, and finishes when the dialog
// closes. The saving itself happens inside the dialog through `send`.
async::Task<void> HotelRatePlansTab::_edit(std::optional<RatePlanInfo> plan) {
  auto repository = read(hospitalityRepositoryProvider);
  // This lambda is not a coroutine. It hands its captured repository to `saveRatePlanWith` by
  // value, so the task it returns does not depend on the lambda staying alive.
  std::function<async::Task<void>(RatePlanInfo, std::optional<std::string>)> write = [repository](RatePlanInfo saved,
                                                                                                  std::optional<std::string> key) {
    return saveRatePlanWith(repository, std::move(saved), std::move(key));
  };
  RatePlanDialogProps dialog{.plan = std::move(plan), .types = loadedRoomTypes(read(roomTypesProvider)),
                             .send = hotelSetupSend<RatePlanInfo>(deskPage(context(), lifetime()), "rate-plan", std::move(write),
                                                                  reloadRoomTypesAndPlans,
                                                                  std::string(HospitalityRepository::kBasePath) + "/rate-plans/")};
  // The props are captured by value, so the builder can be called again without finding them moved
  // away.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<RatePlanDialog>(dialog); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

async::Task<void> HotelRatePlansTab::_remove(RatePlanInfo plan) {
  // A plan without an id has nothing on the server that could be deleted by id, so the removal
  // ends before it asks or sends anything.
  if (!plan.id) co_return;
  auto repository = read(hospitalityRepositoryProvider);
  const std::int64_t id = *plan.id;
  DeskEntry entry = deskEntry("rate-plan-remove", id);
  // Captures the id alone and not the plan, whose name is moved out below for
  // `removeHotelSetupRecord`.
  std::function<async::Task<void>()> write = [repository, id] { return deleteRatePlanWith(repository, id); };
  const DeskPage page = deskPage(context(), lifetime());
  co_await removeHotelSetupRecord(page, std::move(plan.name), std::move(entry), std::move(write));
}

// Chooses one of four bodies: a failure, a spinner, the empty text or the cards. Both providers
// are watched, so a change in either the plans or the room types redraws the tab.
Node HotelRatePlansTab::build(BuildContext&) {
  const auto& loaded = watch(ratePlansProvider);
  // A plan's prices are one field per room type: without the types, an edit would save a plan without its prices.
  const auto& typesRead = watch(roomTypesProvider);
  const std::vector<RoomTypeInfo> types = loadedRoomTypes(typesRead);
  // Both reads must hold a value and no error. A value held alongside an error does not count, so
  // neither the cards nor the add button appear over a failed read.
  const bool known = loaded.hasValue() && !loaded.hasError() && typesRead.hasValue() && !typesRead.hasError();
  Node body;
  // The plans' failure is tested first. If both reads failed, the room types' failure shows once
  // the plans load, and each retry invalidates only the provider whose error is on screen.
  if (loaded.hasError()) {
    body = hotelSetupFailure("rate-plans-error", "the rate plans", loaded.error(), [this] { invalidate(ratePlansProvider); });
  } else if (typesRead.hasError()) {
    body = hotelSetupFailure("rate-plans-error", "the room types", typesRead.error(), [this] { invalidate(roomTypesProvider); });
  } else if (!known) {
    body = Center{.child = CircularProgress{}};
  } else if (loaded.valueOrNull()->empty()) {
    body = hotelSetupEmpty("rate-plans-empty",
                           "Without a rate plan every room sells at its nightly rate, room only. Add plans such as \"Bed & breakfast\" "
                           "or \"Corporate\" with their own prices.");
  } else {
    Nodes cards;
    // The button callbacks below copy `plan`, because the loop's reference points into the
    // provider's list, which a reload may replace before the card is pressed.
    for (const RatePlanInfo& plan : *loaded.valueOrNull()) {
      const std::string id = std::to_string(plan.id.value_or(0));
      cards.push_back(HotelSetupCard{
          .tapKey = Key("rate-plan-card-" + id),
          .leading = Icon{.name = plan.isDefault ? "star" : "sell", .size = 22},
          .title = ratePlanTitle(plan),
          .subtitle = ratePlanSubtitle(plan, types),
          .trailing = IconButton{.key = Key("rate-plan-remove-" + id), .icon = "delete_outline",
                                 .onPressed = [this, plan] { spawnFor(*this, _remove(plan), "remove rate plan"); },
                                 .tooltip = "Remove"},
          .onTap = [this, plan] { spawnFor(*this, _edit(plan), "edit rate plan"); }});
    }
    body = hotelSetupList(std::move(cards));
  }
  // The add button is held back too, since a new plan's price fields come from the room types.
  // With the types loaded and no plans yet, `known` is true and the button shows beside the empty
  // text.
  if (!known) return hotelSetupPage(std::move(body), Node{});
  return hotelSetupPage(std::move(body), FloatingActionButton{.key = "rate-plan-add", .icon = "add", .label = "Rate plan",
                                                              .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add rate plan"); }});
}
