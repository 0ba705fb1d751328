/*
 * Builds the tabbed hotel configuration page, its Property and Floors tabs, and the cards, lists
 * and write helpers that the tabs share. A write is wrapped in a call, handed to runDeskAction or
 * sendDeskAction with an entry describing it, and followed by invalidating the providers whose
 * data it may have changed. That reload also happens when the write gave no result but
 * deskEntryLeftPageStale says the page is out of date. The page or tab can go away during any
 * wait, so what a coroutine needs is copied beforehand and page.shown(), page.providers or alive
 * is tested afterwards.
 */
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"

#include <any>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"
#include "screens/verticals/restaurant/setup/places_editor.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/focus.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Nothing calls this object by name: constructing it at program start ties the hotel module to
// this screen. The request is ignored, so the page opens the same way whatever it carries.
const ScreenRegistration<HotelSetupScreen> kHotelSetupScreen{
    ScreenModule::hotel, [](const ScreenRequest&) { return ui::view<HotelSetupScreen>(); }};

// Copied into the coroutine's frame, the call (and the repository it holds) lives as long as the write.
// `settle`, when given, is told what became of it (none: it went through).
async::Task<bool> hotelSetupCall(std::function<async::Task<void>()> call, std::function<void(const std::exception_ptr&)> settle = {}) {
  // Holds the exception past the catch block, so that success and failure go on along one path and
  // settle is called from a single place.
  std::exception_ptr failure;
  try {
    co_await call();
  } catch (...) {
    failure = std::current_exception();
  }
  // Told before the exception goes on, as nothing after the rethrow runs. A null pointer means the
  // write went through.
  if (settle) settle(failure);
  // Thrown again so that the desk action awaiting this call sees the failure; swallowing it would
  // make a failed write look saved.
  if (failure) std::rethrow_exception(failure);
  // The action itself answers nothing, so true merely stands for "finished" where the desk helpers
  // expect a value.
  co_return true;
}

// Takes everything by value: the parameters live in the coroutine's frame, so the repository and
// the texts last until the write ends, even if the lambda that started it is destroyed.
async::Task<void> saveFloorWith(std::shared_ptr<HospitalityRepository> repository, std::optional<std::int64_t> id, std::string name,
                                std::optional<std::string> key) {
  co_await repository->saveFloor(id, std::move(name), std::move(key));
}
// A coroutine of its own for the same reason as saveFloorWith: the shared pointer in its frame
// keeps the repository alive during the delete.
async::Task<void> deleteFloorWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id) {
  co_await repository->deleteFloor(id);
}

// Two fields side by side.
Node hotelFieldPair(Node left, Node right) {
  // Aligned at the top, so a helper text under one field does not push the other out of line.
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Expanded{.child = std::move(left)}, Expanded{.child = std::move(right)}}};
}

}  // namespace

// ---- the page ----

Node HotelSetupScreen::build(BuildContext&) {
  // The position of a label here is the index that the switch below receives; add, remove or
  // reorder tabs in both places together.
  std::vector<TabItem> tabs{{.label = "Property"}, {.label = "Floors"}, {.label = "Room types & photos"},
                            {.label = "Rates"}, {.label = "Function rooms"}, {.label = "Packages"}};
  auto page = [](BuildContext&, int index) -> Node {
    // Index 0 has no case of its own: Property is the default, which any unexpected index gets
    // too.
    switch (index) {
      case 1: return view<HotelFloorsTab>();
      case 2: return view<HotelRoomTypesTab>();
      case 3: return view<HotelRatePlansTab>();
      case 4: return view<FunctionRoomsSetup>();
      case 5: return view<EventPackagesSetup>();
      default: return view<HotelPropertyTab>();
    }
  };
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {AppBar{.title = "Hotel configuration"},
                             Expanded{.child = TabView{.key = "hotel-setup-tabs",
                                                       .tabs = std::move(tabs),
                                                       .selected = tab_,
                                                       .onSelected = [this](int index) { setState([&] { tab_ = index; }); },
                                                       .pageBuilder = page}}}};
}

// ---- shared by the tabs ----

Node hotelSetupEmpty(Key key, std::string text) {
  return Center{.child = Box{.padding = EdgeInsets::all(32),
                             .child = Text{.key = std::move(key), .text = std::move(text), .align = TextAlign::center}}};
}

// Lays the card out from the inside: the leading node with title and subtitle, then below under
// them, then trailing at the right. Empty optional nodes are not added at all, so they leave no
// gap in the rows.
Node HotelSetupCard::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const ModuleCardDecoration look = moduleCardDecoration(dark);
  Nodes line;
  if (leading) line.push_back(leading);
  line.push_back(Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = title, .style = {.size = 15, .weight = 700}},
                                                       Text{.text = subtitle, .style = {.size = 13, .color = moduleMutedColor(dark)}}}}});
  // Only the leading node and the two texts are tappable. What is put in below or trailing stays
  // outside, so buttons there keep their own taps apart from the card's.
  Nodes column{Tappable{.key = tapKey, .onTap = onTap, .label = title, .child = Row{.gap = 12, .children = std::move(line)}}};
  if (below) column.push_back(Align{.alignment = alignment::centerLeft, .child = below});
  Nodes row{Expanded{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(column)}}};
  if (trailing) row.push_back(trailing);
  return Box{.padding = EdgeInsets::all(14), .color = look.color, .border = look.border, .radius = look.radius,
             .shadows = look.shadows, .child = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)}};
}

Node hotelSetupFailure(Key key, std::string what, std::exception_ptr failure, std::function<void()> retry) {
  return ErrorRetry{.key = std::move(key), .what = std::move(what), .failure = std::move(failure), .onRetry = std::move(retry)};
}

Node hotelSetupPage(Node body, Node floatingButton) {
  // The body goes in first, so the button added after it is drawn on top.
  Nodes layers{std::move(body)};
  if (floatingButton) layers.push_back(Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(floatingButton)});
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

Node hotelSetupList(Nodes cards) {
  // The larger last inset leaves room under the last card, where hotelSetupPage places its
  // floating button.
  return Scroll{.child = Box{.padding = EdgeInsets{16, 16, 16, 88},
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cards)}}};
}

async::Task<bool> runHotelSetupWrite(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action, std::string done) {
  // The text the desk action passes in is not used. The action is copied into hotelSetupCall on
  // each run, so the write does not depend on this lambda staying alive.
  std::function<async::Task<bool>(std::string)> call = [action](std::string) { return hotelSetupCall(action); };
  // Copied before entry is moved into the action, because the staleness test afterwards still
  // needs it.
  const DeskEntry sent = entry;
  const std::optional<bool> ok = co_await runDeskAction<bool>(page, std::move(entry), std::move(call), std::move(done));
  // Perhaps done (no answer came), or refused as the record moved on (a 409): the caller reads its lists again
  // all the same.
  co_return ok.has_value() || deskEntryLeftPageStale(sent);
}

async::Task<bool> saveHotelSetup(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action) {
  std::string done = "Saved";
  // True also covers a write without a result that left the page stale, so ok means "read the
  // lists again" rather than "saved".
  const bool ok = co_await runHotelSetupWrite(page, std::move(entry), std::move(action), std::move(done));
  if (ok && page.providers) reloadRoomTypesAndPlans(*page.providers);
  co_return ok;
}

// The two lists go together because the rate plan rows show the room types' codes and, where a
// plan sets no price, their own rates. A changed type would otherwise leave old figures in the
// plans.
void reloadRoomTypesAndPlans(state::Container& providers) {
  providers.invalidate(roomTypesProvider);
  providers.invalidate(ratePlansProvider);
  refreshFrontDesk(providers);
}

async::Task<std::optional<std::string>> sendHotelSetup(DeskPage page, DeskEntry entry, std::function<async::Task<void>()> action,
                                                      std::function<void(state::Container&)> reload,
                                                      std::function<void(const std::exception_ptr&)> settle) {
  // Same wrapping as in runHotelSetupWrite, but settle travels along and hears the outcome from
  // inside the call, before the desk action has dealt with it.
  std::function<async::Task<bool>(std::string)> call = [action, settle](std::string) { return hotelSetupCall(action, settle); };
  const DeskEntry sentEntry = entry;
  std::string done = "Saved";
  const DeskSent<bool> sent = co_await sendDeskAction<bool>(page, std::move(entry), std::move(call), std::move(done));
  // The caller chooses what to reload here, and may pass an empty function. The reload can run
  // even when a failure is returned, since a refused write can still mean that the lists are out
  // of date.
  if ((sent.result || deskEntryLeftPageStale(sentEntry)) && page.providers && reload) reload(*page.providers);
  // Hands the failure text back instead of a yes or no, so the caller can show it; no text means
  // that none was reported.
  co_return sent.failure;
}

async::Task<bool> confirmHotelRemoval(BuildContext& context, std::string name) {
  // The name is captured by value, as the builder is moved away and may run again after this call
  // has gone on.
  OverlayBuilder builder = [name](BuildContext& at) -> Node {
    // The buttons close the popup through the dialog's own context, not that of the page
    // underneath. Their answers are wrapped as bool to match the type showResponsiveDialog is
    // asked for below.
    BuildContext* dialog = &at;
    return AlertDialog{
        .key = "hotel-remove-dialog",
        .title = "Remove " + name + "?",
        .content = Text{.text = "If it has been used, it is retired instead so past stays keep it."},
        .actions = {Button{.key = "hotel-remove-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [dialog] { closePopup(*dialog, std::any(false)); }},
                    Button{.key = "hotel-remove-confirm", .label = "Remove",
                           .onPressed = [dialog] { closePopup(*dialog, std::any(true)); }}}};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, std::move(builder));
  // No answer, as when the dialog closes without either button, counts as Cancel: only an explicit
  // Remove gives true.
  co_return answer.value_or(false);
}

async::Task<void> removeHotelSetupRecord(DeskPage page, std::string name, DeskEntry entry, std::function<async::Task<void>()> action) {
  // page.context is dereferenced on the next line, so the page has to be there still.
  if (!page.shown()) co_return;
  const bool yes = co_await confirmHotelRemoval(*page.context, std::move(name));
  // Tested again because the page may have gone while the dialog was open; then nothing is
  // removed, even after a yes.
  if (!yes || !page.shown()) co_return;
  // A removal takes the same path as a save, so the room types, the plans and the front desk are
  // read again after it.
  co_await saveHotelSetup(page, std::move(entry), std::move(action));
}

// ---- the Property tab ----

void HotelPropertyTab::fill(const PropertySettings& settings) {
  // Set once and not cleared here, so that settings loaded again later do not overwrite what is
  // being typed.
  filled_ = true;
  checkIn_.setText(settings.checkInTime);
  checkOut_.setText(settings.checkOutTime);
  levy_.setText(hotelAmountField(settings.roomTaxPercent));
  label_.setText(settings.roomTaxLabel);
  creditLimit_.setText(hotelAmountField(settings.defaultCreditLimit));
  // Assigned without setState, because fill runs from within build, before the switch that shows
  // the value is made.
  requireGuestId_ = settings.requireGuestId;
}

async::Task<void> HotelPropertyTab::_save() {
  // A second press while a save is under way does nothing; saving_ is raised below before the
  // first wait.
  if (saving_) co_return;
  const HotelSetupCheck<nlohmann::json> checked =
      propertySettingsBody({.checkIn = checkIn_.text(), .checkOut = checkOut_.text(), .levy = levy_.text(),
                            .label = label_.text(), .creditLimit = creditLimit_.text(), .requireGuestId = requireGuestId_});
  // Nothing has been sent or marked as saving yet, so leaving here needs no clean-up. Only the
  // message is shown; the field key is not used on this tab.
  if (!checked.value) {
    showSnackBar(context(), {.message = checked.error, .duration = std::chrono::seconds(4)});
    co_return;
  }
  // Taken before the wait, while the tab surely exists. Afterwards the coroutine may outlive it,
  // and alive is what tells.
  const auto alive = lifetime();
  const DeskPage page = deskPage(context(), alive);
  auto repository = read(hospitalityRepositoryProvider);
  // Holds its own copies of the repository and the body and does not touch the tab, so the write
  // can finish after the tab is closed.
  std::function<async::Task<PropertySettings>(std::string)> call = [repository, body = *checked.value](std::string) {
    return repository->saveSettings(body);
  };
  setState([&] { saving_ = true; });
  // Made from the same body that is sent. It is passed on as a copy, which keeps it usable for the
  // staleness test after the wait.
  const DeskEntry entry = deskEntry("hotel-settings", 0, *checked.value);
  std::string done = "Saved";
  const std::optional<PropertySettings> saved = co_await runDeskAction<PropertySettings>(page, entry, std::move(call), std::move(done));
  // Goes through page.providers rather than the tab's own invalidate, as the tab may be gone by
  // now.
  if ((saved || deskEntryLeftPageStale(entry)) && page.providers) page.providers->invalidate(propertySettingsProvider);
  // saving_ is a member, so it may be touched only while the tab lives. It is lowered after a
  // failure too, so that Save works again.
  if (alive) setState([&] { saving_ = false; });
}

Node HotelPropertyTab::build(BuildContext&) {
  const auto& settings = watch(propertySettingsProvider);
  const PropertySettings* loaded = settings.valueOrNull();
  // The error is looked at only when there is no value: settings that are at hand stay on screen
  // even if a later load fails.
  if (!loaded) {
    if (settings.hasError()) {
      return hotelSetupFailure("property-error", "the property settings", settings.error(),
                               [this] { invalidate(propertySettingsProvider); });
    }
    return Center{.child = CircularProgress{}};
  }
  // The first build with loaded settings copies them into the controllers; later builds keep the
  // typed texts.
  if (!filled_) fill(*loaded);
  // The text fields write into controllers that belong to the tab, so their texts survive a
  // rebuild. The switch has no controller and must go through setState to show its new position.
  Nodes fields{
      hotelFieldPair(TextField{.key = "property-check-in", .controller = &checkIn_, .label = "Check-in from", .hint = "14:00",
                               .helper = "24-hour time, HH:MM"},
                     TextField{.key = "property-check-out", .controller = &checkOut_, .label = "Check-out by", .hint = "10:00",
                               .helper = "24-hour time, HH:MM"}),
      // The levy and the credit limit read under the business's separators.
      hotelFieldPair(TextField{.key = "property-levy", .controller = &levy_, .label = "Levy on rooms (%)",
                               .helper = "Added to every night, such as " + typedNumberText(7.5) + ". Empty for none."},
                     TextField{.key = "property-levy-label", .controller = &label_, .label = "Shown on the bill as"}),
      TextField{.key = "property-credit-limit", .controller = &creditLimit_, .label = "Most a guest may charge to the room",
                .helper = "Restaurant and bar charges stop here until the guest pays. Empty for no limit. " + hotelAmountHint()},
      Switch{.key = "property-guest-id", .value = requireGuestId_,
             .onChanged = [this](bool on) { setState([&] { requireGuestId_ = on; }); },
             .label = "An ID or passport is needed to check in"},
      Align{.alignment = alignment::centerLeft,
            .child = Button{.key = "property-save", .label = "Save",
                            .onPressed = [this] { spawnFor(*this, _save(), "save hotel settings"); }}}};
  return Scroll{.child = Box{.padding = EdgeInsets::all(16), .alignment = alignment::topCenter,
                             .child = Box{.maxWidth = 640.0,
                                          .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .children = std::move(fields)}}}};
}

// ---- the Floors tab ----

Node HotelFloorsTab::build(BuildContext&) {
  // Read once rather than watched, and captured by value in the callbacks below, so a save or
  // delete keeps its repository even if the tab is rebuilt meanwhile.
  auto repository = read(hospitalityRepositoryProvider);
  return view<PlacesEditor>(PlacesEditorProps{
      .places = watch(floorsProvider),
      .noun = "floor",
      .hint = "e.g. Ground floor, First floor, East wing",
      .intro = "The floors and wings of the property. Rooms are put on one of these.",
      .countLabel = [](std::int64_t count) { return std::to_string(count) + (count == 1 ? " room" : " rooms"); },
      .onSave = [repository](std::optional<std::int64_t> id, std::string name, std::optional<std::string> key) {
        return saveFloorWith(repository, id, std::move(name), std::move(key));
      },
      .onDelete = [repository](std::int64_t id) { return deleteFloorWith(repository, id); },
      .onChanged = [this] {
        // The tab watches floorsProvider, so invalidating it brings the new list into the editor.
        // The front desk is refreshed along with it.
        invalidate(floorsProvider);
        refreshFrontDesk(ref());
      },
      .keyPrefix = "floor",
      .listPath = std::string(HospitalityRepository::kBasePath) + "/floors/"});
}
