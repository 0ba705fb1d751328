// The "Function rooms" and "Packages" tabs of the hotel configuration: what the events side sells, each
// list with the dialog that makes or edits one of its records. Removing asks nothing.

#include <any>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/event_providers.hpp"
#include "screens/shared/widgets/website_photo_button.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// A refused field of a dialog and why.
struct EventSetupRefusal {
  // The key of the refused text field, such as "venue-turnaround"; build looks errors up by the
  // same string, so a key and its refusal name must change together.
  std::string field;
  std::string error;
};

// Gives the error only to the field it belongs to. With nothing refused, or another field refused,
// the result is empty, so build can ask for one field after another without checking first.
std::string refusalFor(const std::optional<EventSetupRefusal>& refused, const std::string& field) {
  return refused && refused->field == field ? refused->error : std::string();
}

struct VenueDialogProps {
  // Empty for a new room; otherwise the record being edited, whose id and description are carried
  // into what is saved.
  std::optional<VenueInfo> venue = {};
  SaveOf<VenueInfo> send;  // sent with the dialog open: a failure is said inside it over what was typed
};

// Holds the typed text in controllers that initState fills once, so the rebuilds setState causes
// do not reset it. Pressing Save gathers the text with form(), has venueFromForm check it, and
// then either shows one refusal beside its field or hands the record to the send callback. The
// saving_ and failure_ state comes from the SaveSheet base.
class VenueDialog final : public SaveSheet<VenueDialogProps> {
 public:
  // Makes one seat controller per entry of eventLayoutLabels(), in that order. build and form()
  // both rely on the position, so this loop has to run before either of them.
  void initState() override {
    const auto& venue = props().venue;
    for (const HotelLabel& layout : eventLayoutLabels()) {
      // A capacity below 1 becomes an empty field, which is how the dialog says a layout is not
      // offered: 40 shows as "40", while 0 shows as nothing.
      const std::int64_t held = venue ? venue->capacity(layout.value) : 0;
      seats_.push_back(std::make_unique<TextController>(held >= 1 ? std::to_string(held) : std::string()));
    }
    if (venue) {
      name_.setText(venue->name);
      full_.setText(hotelAmountField(venue->fullDayRate));
      half_.setText(hotelAmountField(venue->halfDayRate));
      hour_.setText(hotelAmountField(venue->hourlyRate));
      std::string features;
      // Joins with a comma and a space, the separator the field's helper asks for: "Projector" and
      // "PA system" become "Projector, PA system".
      for (const std::string& feature : venue->features) features += (features.empty() ? "" : ", ") + feature;
      features_.setText(features);
      turnaround_.setText(std::to_string(venue->turnaroundMinutes));
    } else {
      // Only a new room gets this starting value. An existing one shows its own minutes, so a
      // stored 0 appears as "0" and is not replaced by 60.
      turnaround_.setText("60");
    }
  }

  Node build(BuildContext& context) override {
    const auto& venue = props().venue;
    // Rebuilds the dialog on typing, because whether Save is enabled is worked out from the
    // current text inside build. The name and the seat fields use it.
    auto changed = [this](const std::string&) { setState(); };
    Nodes seatFields;
    // Walks the labels and seats_ by the same index, so the list of labels must keep its length
    // and order while the dialog is open.
    for (std::size_t i = 0; i < eventLayoutLabels().size(); ++i) {
      // The layout's value is part of the key, and the same string finds the refusal, so an error
      // about one layout's seats appears under that layout alone.
      const std::string field = std::string("venue-seats-") + eventLayoutLabels()[i].value;
      seatFields.push_back(Box{.width = 150.0,
                               .child = TextField{.key = Key(field), .controller = seats_[i].get(), .label = eventLayoutLabels()[i].label,
                                                  .error = refusalFor(refused_, field), .onChanged = changed}});
    }
    // One hire rate field. Expanded lets the three share the row's width, and the field name
    // serves as both widget key and refusal lookup.
    auto rate = [this](const char* field, TextController* controller, const char* label) -> Node {
      return Expanded{.child = TextField{.key = Key(field), .controller = controller, .label = label,
                                         .error = refusalFor(refused_, field)}};
    };
    Nodes fields{
        TextField{.key = "venue-name", .controller = &name_, .label = "Name, e.g. Shire Hall, Boardroom 1", .autofocus = true,
                  .onChanged = changed},
        Text{.text = "Seats in each layout (empty: not offered)", .style = {.weight = 700}},
        Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(seatFields)},
        Text{.text = "Hire", .style = {.weight = 700}},
        Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {rate("venue-full", &full_, "Full day"), rate("venue-half", &half_, "Half day"),
                         rate("venue-hour", &hour_, "An hour")}},
        Text{.text = hotelAmountHint(), .style = {.size = 12}},
        TextField{.key = "venue-features", .controller = &features_, .label = "Features",
                  .helper = "Separated by commas, e.g. Projector, PA system, Air conditioning"},
        TextField{.key = "venue-turnaround", .controller = &turnaround_, .label = "Minutes kept free to set up and clear",
                  .error = refusalFor(refused_, "venue-turnaround")}};
    // Added after the fields, so a failed save is reported below what was typed and the text stays
    // in place for another try.
    if (failure_) fields.push_back(dialogFailure(context.theme(), "venue-failure", *failure_));
    // While a save runs, Cancel is disabled and Save shows as loading. Save also stays disabled
    // until venueFormComplete accepts the current text.
    return AlertDialog{
        .key = "venue-dialog",
        .title = venue ? venue->name : std::string("New function room"),
        .content = Box{.width = 520.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
        .actions = {Button{.key = "venue-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "venue-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = venueFormComplete(form()),
                           .loading = saving_}}};
  }

 private:
  // Collects the raw text without parsing any of it; turning it into numbers and lists is left to
  // venueFromForm. The id is empty for a new room and the record's own when editing.
  VenueForm form() const {
    VenueForm form{.id = props().venue ? props().venue->id : std::nullopt,
                   .name = name_.text(),
                   .fullDay = full_.text(),
                   .halfDay = half_.text(),
                   .hourly = hour_.text(),
                   .features = features_.text(),
                   .turnaround = turnaround_.text()};
    // Only the text is passed, without the layout it belongs to, so its position is the sole link
    // back to eventLayoutLabels(). Empty fields are pushed too, since skipping one would shift the
    // seats after it to the wrong layout.
    for (const auto& seats : seats_) form.seats.push_back(seats->text());
    return form;
  }

  void save() {
    // Ignores another press while a save is under way, so one dialog does not start two sends at
    // once.
    if (saving_) return;
    // The check yields either a record or the name of one field with its error. In the second case
    // nothing is sent and the dialog stays open with that error shown.
    HotelSetupCheck<VenueInfo> checked = venueFromForm(form());
    if (!checked.value) {
      setState([&] { refused_ = EventSetupRefusal{checked.field, checked.error}; });
      return;
    }
    // The dialog has no field for the description, so it is copied from the record that was
    // opened. Without this line an edit would send the room without the description it had.
    if (const auto& venue = props().venue) checked.value->description = venue->description;
    // Clears an earlier refusal before sending, so an error that has been corrected does not stay
    // beside its field during the save.
    setState([&] { refused_.reset(); });
    // The record is moved out here, so checked.value must not be read after this line.
    spawnFor(*this, saveWhileOpen(props().send, std::move(*checked.value), true), "the function room");
  }

  TextController name_;
  // One controller per layout, in label order. Holding them by pointer keeps their addresses fixed
  // while the vector grows, and build hands those raw addresses to the text fields.
  std::vector<std::unique_ptr<TextController>> seats_ = {};
  TextController full_;
  TextController half_;
  TextController hour_;
  TextController features_;
  TextController turnaround_;
  // Holds one refusal at a time: a new one replaces the last, and a form that passes the check
  // empties it.
  std::optional<EventSetupRefusal> refused_ = {};
};

struct PackageDialogProps {
  // Empty for a new package; otherwise the record whose values fill the dialog and whose id goes
  // with the save.
  std::optional<EventPackageInfo> package = {};
  SaveOf<EventPackageInfo> send;  // sent with the dialog open: a failure is said inside it over what was typed
};

// Follows the same path as the function room dialog, except that Save does not wait for a complete
// form. What is typed is judged by packageFromForm when Save is pressed, so the text fields need
// no rebuild on typing.
class PackageDialog final : public SaveSheet<PackageDialogProps> {
 public:
  void initState() override {
    if (const auto& package = props().package) {
      name_.setText(package->name);
      // Any stored session other than "half_day" is taken as "full_day", so one of the two
      // segments is selected whatever the record holds.
      session_ = package->session == "half_day" ? "half_day" : "full_day";
      price_.setText(typedNumberText(package->pricePerPerson, 2));
      includes_.setText(package->includes);
    }
  }

  Node build(BuildContext& context) override {
    const auto& package = props().package;
    Nodes fields{
        TextField{.key = "package-name", .controller = &name_, .label = "Name, e.g. Full-day conference",
                  .error = refusalFor(refused_, "package-name"), .autofocus = true},
        SegmentedButtons{.key = "package-session",
                         .segments = {{.value = "full_day", .label = "Full day"}, {.value = "half_day", .label = "Half day"}},
                         .selected = session_,
                         .onChanged = [this](const std::string& value) { setState([&] { session_ = value; }); }},
        TextField{.key = "package-price", .controller = &price_, .label = "Price a person, a day",
                  .helper = hotelAmountHint(), .error = refusalFor(refused_, "package-price")},
        TextField{.key = "package-includes", .controller = &includes_, .label = "Includes",
                  .hint = "Room hire, two tea breaks, buffet lunch, water, stationery"}};
    // Shown last, under the fields, with the typed text left as it was.
    if (failure_) fields.push_back(dialogFailure(context.theme(), "package-failure", *failure_));
    return AlertDialog{
        .key = "package-dialog",
        .title = package ? package->name : std::string("New delegate package"),
        .content = Box{.width = 460.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
        .actions = {Button{.key = "package-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "package-save", .label = "Save", .onPressed = [this] { save(); }, .loading = saving_}}};
  }

 private:
  void save() {
    // A press during a running save does nothing.
    if (saving_) return;
    // session_ can only be "full_day" or "half_day" here, as it is set by the default, by
    // initState or by one of the two segments. The price goes in as typed and is parsed by the
    // check.
    HotelSetupCheck<EventPackageInfo> checked =
        packageFromForm({.id = props().package ? props().package->id : std::nullopt, .name = name_.text(), .session = session_,
                         .price = price_.text(), .includes = includes_.text()});
    if (!checked.value) {
      setState([&] { refused_ = EventSetupRefusal{checked.field, checked.error}; });
      return;
    }
    // Removes the previous refusal before the send, so only a failure of this attempt can show.
    setState([&] { refused_.reset(); });
    spawnFor(*this, saveWhileOpen(props().send, std::move(*checked.value), true), "the package");
  }

  TextController name_;
  // The choice a new package starts with, since initState changes it only when a record is being
  // edited.
  std::string session_ = "full_day";
  TextController price_;
  TextController includes_;
  std::optional<EventSetupRefusal> refused_ = {};
};

// The repository calls are free coroutines taking their arguments by value, so the coroutine frame
// owns them until the call ends. Were the calling lambdas coroutines themselves, their captures
// would live in the lambda object and could be gone when the coroutine resumes.
async::Task<void> saveVenueWith(std::shared_ptr<HospitalityRepository> repository, VenueInfo venue, std::optional<std::string> key) {
  co_await repository->saveVenue(std::move(venue), std::move(key));
}
async::Task<void> deleteVenueWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id) {
  co_await repository->deleteVenue(id);
}
// Runs the callback after the upload has finished; an exception from the upload leaves the
// coroutine first, so the callback is skipped. An empty callback is allowed.
async::Task<void> uploadVenuePhotoWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id,
                                       std::vector<std::uint8_t> bytes, std::string fileName, std::function<void()> after) {
  // Built from the range of bytes, so zero bytes inside the image are kept and do not end the
  // string early.
  co_await repository->uploadVenuePhoto(id, std::string(bytes.begin(), bytes.end()), std::move(fileName));
  if (after) after();
}
async::Task<void> savePackageWith(std::shared_ptr<HospitalityRepository> repository, EventPackageInfo package,
                                  std::optional<std::string> key) {
  co_await repository->saveEventPackage(std::move(package), std::move(key));
}
async::Task<void> deletePackageWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id) {
  co_await repository->deleteEventPackage(id);
}

// Loading, a failure with "Try again" (`retry`), the empty text or the cards.
template <typename T, typename Card>
Node eventSetupBody(const state::AsyncValue<std::vector<T>>& loaded, const char* name, std::string emptyText, Card card,
                    std::function<void()> retry) {
  // The name serves both as key prefix and as wording: "venues" gives the keys "venues-error" and
  // "venues-empty", and the failure speaks of "the venues".
  const std::string prefix = name;
  // The error is tested before the value, so a state that carries both shows the failure with its
  // retry and not the list.
  if (loaded.hasError()) return hotelSetupFailure(Key(prefix + "-error"), "the " + prefix, loaded.error(), std::move(retry));
  // Neither an error nor a value means the first result is still on its way. Past this line the
  // value is present, which the dereferences below depend on.
  if (!loaded.hasValue()) return Center{.child = CircularProgress{}};
  if (loaded.valueOrNull()->empty()) return hotelSetupEmpty(Key(prefix + "-empty"), std::move(emptyText));
  Nodes cards;
  for (const T& record : *loaded.valueOrNull()) cards.push_back(card(record));
  return hotelSetupList(std::move(cards));
}

}  // namespace

// ---- function rooms ----

async::Task<void> FunctionRoomsSetup::_edit(std::optional<VenueInfo> venue) {
  // The write captures the shared repository and not the widget, so it keeps the repository alive
  // by itself for as long as the callback exists.
  auto repository = read(hospitalityRepositoryProvider);
  std::function<async::Task<void>(VenueInfo, std::optional<std::string>)> write = [repository](VenueInfo saved, std::optional<std::string> key) {
    return saveVenueWith(repository, std::move(saved), std::move(key));
  };
  // Works on the container it is given and captures nothing, so it does not need this tab to exist
  // still. A changed room refreshes the events data as well as the list of rooms.
  std::function<void(state::Container&)> reload = [](state::Container& providers) {
    providers.invalidate(venuesProvider);
    refreshEvents(providers);
  };
  VenueDialogProps dialog{.venue = std::move(venue),
                          .send = hotelSetupSend<VenueInfo>(deskPage(context(), lifetime()), "venue", std::move(write), std::move(reload),
                                                            std::string(HospitalityRepository::kBasePath) + "/venues/")};
  // Captures the dialog's props by value, so the builder can be called more than once and does not
  // depend on this coroutine's locals.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<VenueDialog>(dialog); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  // The dialog's result is not used: the list is refreshed through the reload callback passed to
  // hotelSetupSend.
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

async::Task<void> FunctionRoomsSetup::_remove(std::int64_t id) {
  auto repository = read(hospitalityRepositoryProvider);
  // Taken before the wait, because the tab may be gone by the time the removal ends. What follows
  // the wait uses this page and not the widget.
  const DeskPage page = deskPage(context(), lifetime());
  DeskEntry entry = deskEntry("venue-remove", id);
  std::function<async::Task<void>()> write = [repository, id] { return deleteVenueWith(repository, id); };
  std::string done = "Removed";
  const bool ok = co_await runHotelSetupWrite(page, std::move(entry), std::move(write), std::move(done));
  // The list is reloaded only when the write reports success and the page still gives a container;
  // otherwise the cards stay as they are.
  if (ok && page.providers) page.providers->invalidate(venuesProvider);
}

Node FunctionRoomsSetup::build(BuildContext&) {
  auto card = [this](const VenueInfo& venue) -> Node {
    // The id makes the card's keys unique in the list: room 7 gets "venue-card-7" and
    // "venue-remove-7". A record without an id counts as 0.
    const std::int64_t id = venue.id.value_or(0);
    const std::string key = std::to_string(id);
    auto repository = read(hospitalityRepositoryProvider);
    const auto alive = lifetime();
    Node photo = view<WebsitePhotoButton>(WebsitePhotoProps{
        .photoUrl = venue.photo,
        .onPicked = [this, repository, id, alive](std::vector<std::uint8_t> bytes, std::string name) {
          return uploadVenuePhotoWith(repository, id, std::move(bytes), std::move(name), [this, alive] {
            if (alive) invalidate(venuesProvider);
          });
        }});
    // The tap handler copies the whole venue, since the reference points into the loaded list and
    // a reload can replace that list before the tap. The remove handler needs just the id.
    return HotelSetupCard{
        .tapKey = Key("venue-card-" + key),
        .leading = Icon{.name = "meeting_room", .size = 22},
        .title = venue.name,
        .subtitle = venueSubtitle(venue),
        .trailing = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                        .children = {std::move(photo),
                                     IconButton{.key = Key("venue-remove-" + key), .icon = "delete_outline",
                                                .onPressed = [this, id] { spawnFor(*this, _remove(id), "remove function room"); },
                                                .tooltip = "Remove"}}},
        .onTap = [this, venue] { spawnFor(*this, _edit(venue), "edit function room"); }};
  };
  // Watching the provider ties this build to it, so the invalidations after a save, a removal or a
  // photo upload bring the new list here.
  const auto& loaded = watch(venuesProvider);
  Node body = eventSetupBody(loaded, "venues",
                             "Function rooms are the conference halls, boardrooms and gardens you hire out. Add each with how many it "
                             "seats in each layout and what it hires for.",
                             card, [this] { invalidate(venuesProvider); });
  // There is no add button while loading or after a failure. An empty list does count as loaded,
  // so the button is there beside the text that invites adding the first room.
  if (loaded.hasError() || !loaded.hasValue()) return hotelSetupPage(std::move(body), Node{});
  // Passing no record opens the dialog blank, for a new room.
  return hotelSetupPage(std::move(body), FloatingActionButton{.key = "venue-add", .icon = "add", .label = "Function room",
                                                              .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add function room"); }});
}

// ---- packages ----

async::Task<void> EventPackagesSetup::_edit(std::optional<EventPackageInfo> package) {
  // Same course as editing a function room: the write holds the repository, the dialog sends while
  // open, and the reload follows through the provider container.
  auto repository = read(hospitalityRepositoryProvider);
  std::function<async::Task<void>(EventPackageInfo, std::optional<std::string>)> write = [repository](EventPackageInfo saved,
                                                                                                      std::optional<std::string> key) {
    return savePackageWith(repository, std::move(saved), std::move(key));
  };
  // Only the list of packages is invalidated here; unlike a function room's save, this does not
  // refresh the events.
  std::function<void(state::Container&)> reload = [](state::Container& providers) { providers.invalidate(eventPackagesProvider); };
  PackageDialogProps dialog{.package = std::move(package),
                            .send = hotelSetupSend<EventPackageInfo>(deskPage(context(), lifetime()), "event-package", std::move(write),
                                                                     std::move(reload),
                                                                     std::string(HospitalityRepository::kBasePath) + "/event-packages/")};
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<PackageDialog>(dialog); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 500};
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

async::Task<void> EventPackagesSetup::_remove(std::int64_t id) {
  auto repository = read(hospitalityRepositoryProvider);
  // Captured before the wait so that the reload below does not have to go through the widget,
  // which may have been closed meanwhile.
  const DeskPage page = deskPage(context(), lifetime());
  DeskEntry entry = deskEntry("event-package-remove", id);
  std::function<async::Task<void>()> write = [repository, id] { return deletePackageWith(repository, id); };
  std::string done = "Removed";
  const bool ok = co_await runHotelSetupWrite(page, std::move(entry), std::move(write), std::move(done));
  // A failed removal leaves the list untouched; a successful one makes the provider load it again.
  if (ok && page.providers) page.providers->invalidate(eventPackagesProvider);
}

Node EventPackagesSetup::build(BuildContext&) {
  auto card = [this](const EventPackageInfo& package) -> Node {
    const std::int64_t id = package.id.value_or(0);
    const std::string key = std::to_string(id);
    return HotelSetupCard{
        .tapKey = Key("package-card-" + key),
        .leading = Icon{.name = "badge", .size = 22},
        .title = package.name,
        .subtitle = packageSubtitle(package),
        .trailing = IconButton{.key = Key("package-remove-" + key), .icon = "delete_outline",
                               .onPressed = [this, id] { spawnFor(*this, _remove(id), "remove package"); },
                               .tooltip = "Remove"},
        .onTap = [this, package] { spawnFor(*this, _edit(package), "edit package"); }};
  };
  // Subscribes the tab to the packages, so invalidating the provider, also from "Try again",
  // rebuilds it.
  const auto& loaded = watch(eventPackagesProvider);
  Node body = eventSetupBody(loaded, "packages",
                             "Delegate packages sell a conference per person per day - the room, tea breaks and lunch in one price. "
                             "Without one, the room is hired by the hour or day.",
                             card, [this] { invalidate(eventPackagesProvider); });
  // The add button waits for a loaded list, which may be empty.
  if (loaded.hasError() || !loaded.hasValue()) return hotelSetupPage(std::move(body), Node{});
  return hotelSetupPage(std::move(body), FloatingActionButton{.key = "package-add", .icon = "add", .label = "Package",
                                                              .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add package"); }});
}
