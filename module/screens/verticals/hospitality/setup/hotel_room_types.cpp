// The "Room types & photos" tab of the hotel configuration: the room types, the dialog that makes or edits
// one, and the gallery dialog, which sends each cover, addition and removal to the server at once and shows
// what the reloaded list holds.

#include <algorithm>
#include <any>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/image_picker.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/widgets/website_photo_button.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_rules.hpp"
#include "screens/verticals/hospitality/setup/hotel_setup_screen.hpp"
#include "ui/images.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

namespace {

using namespace ui;

// A drop-down of the numbers from `first` to `last`, and the stored one when it lies outside them.
std::vector<DropdownOption> roomTypeCountOptions(std::int64_t first, std::int64_t last, std::int64_t held) {
  // With 1 to 8 and a held value of 10, the options are 1 to 8 followed by 10. A held value inside
  // the range adds nothing, so no number is listed twice.
  std::vector<DropdownOption> options;
  for (std::int64_t n = first; n <= last; ++n) options.push_back({.value = std::to_string(n), .label = std::to_string(n)});
  // The extra entry goes last even when it is smaller than `first`. Without it the drop-down's
  // current value would match none of its options.
  if (held < first || held > last) options.push_back({.value = std::to_string(held), .label = std::to_string(held)});
  return options;
}

// An empty `type` means a new room type, which changes the title and leaves the fields at their
// starting values.
struct RoomTypeDialogProps {
  std::optional<RoomTypeInfo> type = {};
  SaveOf<RoomTypeInfo> send;  // sent with the dialog open: a failure is said inside it over what was typed
};

// Dialog state for one room type. Unlike the rate plan dialog it checks the form on each build, so
// a form that cannot be saved disables Save instead of being refused on press.
class RoomTypeDialog final : public SaveSheet<RoomTypeDialogProps> {
 public:
  // Copies the stored record into the fields once. For a new type nothing runs, which leaves the
  // texts empty and the counts at 2 adults and 0 children.
  void initState() override {
    if (const auto& type = props().type) {
      name_.setText(type->name);
      rate_.setText(typedNumberText(type->baseRate, 2));
      description_.setText(type->description);
      std::string amenities;
      // Joins the list into the comma-separated text the field edits: "Wi-Fi" and "TV" become
      // "Wi-Fi, TV". The separator is left out while the text is still empty, so it does not begin
      // with a comma.
      for (const std::string& amenity : type->amenities) amenities += (amenities.empty() ? "" : ", ") + amenity;
      amenities_.setText(amenities);
      adults_ = type->maxAdults;
      children_ = type->maxChildren;
    }
  }

  Node build(BuildContext& context) override {
    const auto& type = props().type;
    // The id and code come from the stored type, as neither can be edited here. The result is
    // empty when the fields do not make a valid room type.
    const std::optional<RoomTypeInfo> answer = roomTypeFromForm({.id = type ? type->id : std::nullopt,
                                                                 .name = name_.text(),
                                                                 .code = type ? type->code : std::string(),
                                                                 .rate = rate_.text(),
                                                                 .description = description_.text(),
                                                                 .amenities = amenities_.text(),
                                                                 .adults = adults_,
                                                                 .children = children_});
    Nodes fields{
        TextField{.key = "room-type-name", .controller = &name_, .label = "Name, e.g. Deluxe double", .autofocus = true,
                  .onChanged = [this](const std::string&) { setState(); }},
        TextField{.key = "room-type-rate", .controller = &rate_, .label = "Nightly rate",
                  .helper = "Rate plans can sell it at other prices. " + hotelAmountHint(),
                  .onChanged = [this](const std::string&) { setState(); }},
        Row{.gap = 12,
            .children = {Expanded{.child = Dropdown{.key = "room-type-adults", .value = std::to_string(adults_),
                                                    .options = roomTypeCountOptions(1, 8, adults_),
                                                    .onChanged = [this](const std::optional<std::string>& value) {
                                                      // The option values are decimal numbers written by
                                                      // `roomTypeCountOptions`, so `std::stoll` can read
                                                      // them back. A cleared choice returns to 2, the
                                                      // count a new type starts with.
                                                      setState([&] { adults_ = value ? std::stoll(*value) : 2; });
                                                    },
                                                    .label = "Adults"}},
                         Expanded{.child = Dropdown{.key = "room-type-children", .value = std::to_string(children_),
                                                    .options = roomTypeCountOptions(0, 6, children_),
                                                    .onChanged = [this](const std::optional<std::string>& value) {
                                                      // A cleared choice falls back to 0, which is itself
                                                      // one of the options.
                                                      setState([&] { children_ = value ? std::stoll(*value) : 0; });
                                                    },
                                                    .label = "Children"}}}},
        TextField{.key = "room-type-amenities", .controller = &amenities_, .label = "Amenities",
                  .helper = "Separated by commas, e.g. Wi-Fi, Air conditioning, TV"},
        TextField{.key = "room-type-description", .controller = &description_, .label = "Description", .multiline = true,
                  .minLines = 1, .maxLines = 3}};
    if (failure_) fields.push_back(dialogFailure(context.theme(), "room-type-failure", *failure_));
    return AlertDialog{
        .key = "room-type-dialog",
        .title = type ? "Edit " + type->name : std::string("New room type"),
        .content = Box{.width = 480.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
        .actions = {Button{.key = "room-type-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "room-type-save", .label = "Save",
                           .onPressed = [this, answer] {
                             if (saving_ || !answer) return;
                             spawnFor(*this, saveWhileOpen(props().send, *answer, true), "the room type");
                           },
                           .enabled = answer.has_value(), .loading = saving_}}};
  }

 private:
  TextController name_;
  TextController rate_;
  TextController description_;
  TextController amenities_;
  std::int64_t adults_ = 2;
  std::int64_t children_ = 0;
};

// Sends a cover and then calls `after`. A failed upload throws out of the `co_await`, so `after`
// runs only once the upload has succeeded.
async::Task<void> uploadCoverWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id, std::vector<std::uint8_t> bytes,
                                  std::string fileName, std::function<void()> after) {
  // `uploadRoomPhoto` takes the picture as a string, so the bytes are copied one for one into it.
  // Zero bytes survive, because the string is built from a range and not from a C string.
  co_await repository->uploadRoomPhoto(id, std::string(bytes.begin(), bytes.end()), std::move(fileName));
  if (after) after();
}

// The pictures chosen at once, scaled, all sent in one request; nothing when none is chosen.
async::Task<void> addPhotosWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id, async::LifetimeToken alive) {
  ImagePickOptions options{.maxWidth = 1600, .quality = 85, .title = "Choose photos"};
  std::vector<PickedImage> pictures = co_await ImagePicker::pickImages(std::move(options));
  // The picker can stay open for a long time, so `alive` is tested after it returns: pictures
  // chosen once the dialog has gone are not sent.
  if (pictures.empty() || !alive.alive()) co_return;
  std::vector<HotelPhotoFile> files;
  // Moves each picture's bytes into the request instead of copying them, which matters with
  // several photos in memory. `pictures` must not be read after this loop.
  for (PickedImage& picture : pictures) files.push_back({.bytes = std::move(picture.bytes), .fileName = std::move(picture.name)});
  co_await repository->addRoomPhotos(id, std::move(files));
}

async::Task<void> removePhotoWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id, std::int64_t photo) {
  co_await repository->removeRoomPhoto(id, photo);
}

// The type as it was when the gallery opened. It supplies the id to look up and is what the dialog
// shows when the list does not have that type.
struct RoomGalleryProps {
  RoomTypeInfo type;
};

// Shows one room type's photos from the watched list, not from a copy of its own, so a reload is
// enough to update it. Additions and removals go through `_change`, which allows one at a time.
// The cover uploads by itself and then invalidates the list.
class RoomGalleryDialog final : public ConsumerStatefulViewOf<RoomGalleryProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& loaded = watch(roomTypesProvider);
    RoomTypeInfo type = props().type;
    // The record from the list replaces the one the dialog was opened with, which is how a new or
    // removed photo becomes visible. If the list has no value, or the type is no longer in it, the
    // opening record stays.
    if (const auto* types = loaded.valueOrNull()) {
      const auto held = std::find_if(types->begin(), types->end(), [&](const RoomTypeInfo& t) { return t.id == type.id; });
      if (held != types->end()) type = *held;
    }
    const std::int64_t id = type.id.value_or(0);
    const Theme& theme = context.theme();
    Node cover = Spacer{};
    // The cover button is left out while a change is running, so a cover upload cannot be started
    // in the middle of one.
    if (!busy_) {
      auto repository = read(hospitalityRepositoryProvider);
      const auto alive = lifetime();
      cover = view<WebsitePhotoButton>(WebsitePhotoProps{
          .photoUrl = type.photo,
          .onPicked = [this, repository, id, alive](std::vector<std::uint8_t> bytes, std::string name) {
            // The upload may end after the dialog has closed. The callback uses `this`, so it
            // tests the lifetime token first and skips the refresh when the dialog is gone.
            return uploadCoverWith(repository, id, std::move(bytes), std::move(name), [this, alive] {
              if (alive) invalidate(roomTypesProvider);
            });
          }});
    }
    Nodes rows{Row{.gap = 12, .children = {Expanded{.child = Text{.text = "Cover photo", .style = {.weight = 700}}}, cover}}};
    // The remove callback in each row copies the photo's id instead of the loop reference, which
    // is no longer valid once this build has returned. While busy it is an empty function.
    for (const RoomPhoto& photo : type.gallery) {
      const std::string photoKey = std::to_string(photo.id);
      rows.push_back(Row{
          .key = Key("gallery-photo-" + photoKey), .gap = 12,
          .children = {NetworkImage{.url = photo.image, .width = 56.0, .height = 42.0, .fit = ImageFit::cover, .radius = 4,
                                    .errorFace = Icon{.name = "broken_image", .size = 24, .color = theme.colors.onSurfaceVariant}},
                       Expanded{.child = Text{.text = "Gallery photo"}},
                       IconButton{.key = Key("gallery-remove-" + photoKey), .icon = "delete_outline",
                                  .onPressed = busy_ ? std::function<void()>() : [this, id, photo = photo.id] {
                                    auto repository = read(hospitalityRepositoryProvider);
                                    // The inner lambda only carries the repository and ids into
                                    // `removePhotoWith`. `_change` decides when it runs and deals
                                    // with its failure.
                                    spawnFor(*this, _change([repository, id, photo] { return removePhotoWith(repository, id, photo); }),
                                             "remove room photo");
                                  },
                                  .tooltip = "Remove photo"}}});
    }
    if (busy_) rows.push_back(LinearProgress{.key = "gallery-busy", .height = 2});
    if (error_) rows.push_back(Text{.key = "gallery-error", .text = *error_, .style = {.color = theme.colors.error}});
    return AlertDialog{
        .key = "gallery-dialog",
        .title = type.name + " photos",
        .content = Box{.width = 480.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
        .actions = {Button{.key = "gallery-done", .label = "Done", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy_},
                    Button{.key = "gallery-add", .label = "Add photos", .icon = "add_photo_alternate",
                           .onPressed = [this, id] {
                             // The repository and the lifetime token are taken at the press, while
                             // the dialog is certainly there. `addPhotosWith` needs the token
                             // because it waits for the picker before it sends.
                             auto repository = read(hospitalityRepositoryProvider);
                             const auto alive = lifetime();
                             spawnFor(*this, _change([repository, id, alive] { return addPhotosWith(repository, id, alive); }),
                                      "add room photos");
                           },
                           .enabled = !busy_}}};
  }

  // Runs one change; then the room types are read again and shown. A failure is shown in the dialog.
  async::Task<void> _change(std::function<async::Task<void>()> action) {
    // The buttons are disabled while busy, but only from the next build on. This test also stops a
    // second press that arrives before that.
    if (busy_) co_return;
    // Held while the change is on its way: closed meanwhile, how it ended would be said nowhere.
    const ui::PopupHold heldOpen(context());
    // Taken before the first wait, because members may be touched after a `co_await` only if this
    // token says the dialog still exists.
    const auto alive = lifetime();
    // Set before the action starts, so the controls are off and the last error is gone while it
    // runs. For an addition that includes the time spent in the picker.
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    // The failure is kept as a pointer, null on success, so that the code below can wait for the
    // reload. C++ does not allow `co_await` inside a catch handler.
    const std::exception_ptr failure = co_await caughtFailure(action);
    // With the dialog gone there is no state left to update, so even `busy_` is not reset.
    if (!alive) co_return;
    // Done, perhaps done (no answer came) or refused as the type moved on: the photos show what the server holds.
    const bool unknown = failure && writeOutcomeOf(failure) == WriteOutcome::unknown;
    // Written without `setState`: the message appears with the next rebuild, at the latest the one
    // that clears `busy_` at the end.
    if (unknown) error_ = kMayHaveBeenRecorded;
    // Success and failures that leave the page stale both reload the list. Other failures keep the
    // list as it is and show their text, except an unknown outcome, whose message was set above
    // and must not be overwritten.
    if (!failure || failureLeavesPageStale(failure)) {
      // Has to come before the read below, so that the future waited for belongs to a fresh load
      // and not to the list already held.
      invalidate(roomTypesProvider);
      try {
        // Waiting here keeps `busy_` on until the new list has arrived, so the next change cannot
        // start from photos that are out of date.
        auto reload = container().read(roomTypesProvider.future());
        co_await std::move(reload);
      } catch (...) {
        // The list shows its own failure; the dialog keeps the record it was opened with.
      }
    } else if (!unknown) {
      error_ = failureText(failure);
    }
    // Tested again because the reload was another wait during which the dialog may have gone.
    if (alive) setState([&] { busy_ = false; });
  }

 private:
  // True from the start of a change until its reload has ended. It disables Done and Add photos,
  // hides the cover button and shows the progress line.
  bool busy_ = false;
  // The last change's message, kept on screen until the next change starts.
  std::optional<std::string> error_ = {};
};

// Takes its arguments by value so that they live in the coroutine's frame until the repository has
// finished with them.
async::Task<void> saveRoomTypeWith(std::shared_ptr<HospitalityRepository> repository, RoomTypeInfo type, std::optional<std::string> key) {
  co_await repository->saveRoomType(std::move(type), std::move(key));
}
async::Task<void> deleteRoomTypeWith(std::shared_ptr<HospitalityRepository> repository, std::int64_t id) {
  co_await repository->deleteRoomType(id);
}

}  // namespace

// Opens the dialog for an existing type, or for a new one when `type` is empty. The reload passed
// to `hotelSetupSend` covers the rate plans too, whose cards are drawn with room type data.
async::Task<void> HotelRoomTypesTab::_edit(std::optional<RoomTypeInfo> type) {
  auto repository = read(hospitalityRepositoryProvider);
  std::function<async::Task<void>(RoomTypeInfo, std::optional<std::string>)> write = [repository](RoomTypeInfo saved,
                                                                                                  std::optional<std::string> key) {
    return saveRoomTypeWith(repository, std::move(saved), std::move(key));
  };
  RoomTypeDialogProps dialog{.type = std::move(type),
                             .send = hotelSetupSend<RoomTypeInfo>(deskPage(context(), lifetime()), "room-type", std::move(write),
                                                                  reloadRoomTypesAndPlans,
                                                                  std::string(HospitalityRepository::kBasePath) + "/room-types/")};
  // The dialog is handed its write as a function inside the props, so it does not read a provider
  // itself.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<RoomTypeDialog>(dialog); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

async::Task<void> HotelRoomTypesTab::_remove(RoomTypeInfo type) {
  // Without an id there is no record to delete, so no removal is started.
  if (!type.id) co_return;
  auto repository = read(hospitalityRepositoryProvider);
  const std::int64_t id = *type.id;
  DeskEntry entry = deskEntry("room-type-remove", id);
  // Only built here: nothing is deleted until `removeHotelSetupRecord` calls it. It holds its own
  // repository handle and id, so it does not refer to this function's locals.
  std::function<async::Task<void>()> write = [repository, id] { return deleteRoomTypeWith(repository, id); };
  const DeskPage page = deskPage(context(), lifetime());
  co_await removeHotelSetupRecord(page, std::move(type.name), std::move(entry), std::move(write));
}

async::Task<void> HotelRoomTypesTab::_gallery(RoomTypeInfo type) {
  RoomGalleryProps dialog{.type = std::move(type)};
  // The gallery dialog watches and reads providers itself, unlike the edit dialog, so its builder
  // is wrapped with the scopes of the context that opened it.
  OverlayBuilder builder = withOpenerScopes(context(), [dialog](BuildContext&) -> Node { return view<RoomGalleryDialog>(dialog); });
  ResponsiveDialogOptions options{.desktopMaxWidth = 520};
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

// Needs only the room types, unlike the Rates tab, which waits for two reads.
Node HotelRoomTypesTab::build(BuildContext& context) {
  const auto& loaded = watch(roomTypesProvider);
  Node body;
  // The error is tested before the value, so a failed read shows its failure and a retry even if
  // an earlier list is still held.
  if (loaded.hasError()) {
    body = hotelSetupFailure("room-types-error", "the room types", loaded.error(), [this] { invalidate(roomTypesProvider); });
  } else if (!loaded.hasValue()) {
    body = Center{.child = CircularProgress{}};
  } else if (loaded.valueOrNull()->empty()) {
    body = hotelSetupEmpty("room-types-empty",
                           "Room types are what guests book: Standard, Deluxe, Family... Add one with its nightly rate, then add its rooms.");
  } else {
    Nodes cards;
    // Each card's callbacks copy `type`, as a reload may replace the list behind the loop's
    // reference. The dialogs therefore open with the record as it was drawn.
    for (const RoomTypeInfo& type : *loaded.valueOrNull()) {
      const std::string id = std::to_string(type.id.value_or(0));
      cards.push_back(HotelSetupCard{
          .tapKey = Key("room-type-card-" + id),
          .leading = Box{.width = 40.0, .height = 40.0, .alignment = alignment::center,
                         .color = context.theme().colors.primary.withOpacity(0.12), .circle = true,
                         .child = Text{.text = type.code, .style = {.size = 12, .weight = 800}, .maxLines = 1}},
          .title = type.name,
          .subtitle = roomTypeSubtitle(type),
          .trailing = IconButton{.key = Key("room-type-remove-" + id), .icon = "delete_outline",
                                 .onPressed = [this, type] { spawnFor(*this, _remove(type), "remove room type"); },
                                 .tooltip = "Remove"},
          .onTap = [this, type] { spawnFor(*this, _edit(type), "edit room type"); },
          .below = Button{.key = Key("room-type-photos-" + id), .label = "Manage room photos", .icon = "photo_library",
                          .variant = ButtonVariant::outlined,
                          .onPressed = [this, type] { spawnFor(*this, _gallery(type), "room photos"); }}});
    }
    body = hotelSetupList(std::move(cards));
  }
  // The add button waits for a list read without error. An empty list passes this test, so the
  // first room type can be added from the empty page.
  if (loaded.hasError() || !loaded.hasValue()) return hotelSetupPage(std::move(body), Node{});
  return hotelSetupPage(std::move(body), FloatingActionButton{.key = "room-type-add", .icon = "add", .label = "Room type",
                                                              .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add room type"); }});
}
