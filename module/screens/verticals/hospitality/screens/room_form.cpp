/*
 * Shows the dialog that adds, changes or removes one hotel room, and reports the outcome to the
 * page that opened it. openRoomForm builds the view from a page and an optional room, waits for
 * the dialog to close, then refreshes the front desk lists or opens the configuration page. Inside
 * the view, each build derives the offered types, floors and a ready-to-send record from the
 * fields. Save and Remove both pass through run, where busy_ admits one write at a time. A new
 * room also carries a create key that outlives single presses and is settled after each answer.
 */
#include "screens/verticals/hospitality/screens/room_form.hpp"

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/view.hpp"

// A picked type wins even when the list does not hold it: picked 7 with types 1 and 2 gives 7.
// Without a pick only the first entry is looked at, so an empty list, or a first entry without an
// id, gives none, and then Save has nothing to run.
std::optional<std::int64_t> roomFormType(std::optional<std::int64_t> picked, const std::vector<RoomTypeInfo>& types) {
  if (picked) return picked;
  if (!types.empty() && types.front().id) return types.front().id;
  return std::nullopt;
}

// Names are compared exactly, so two spellings that differ in case stay two entries. Floors "1",
// "", "2", "1" with current "3" give "1", "2", "3": the blank is skipped, the repeat dropped and
// the room's own floor added last.
std::vector<std::string> roomFormFloors(const std::vector<NamedPlace>& floors, const std::string& current) {
  std::vector<std::string> names;
  auto add = [&names](const std::string& name) {
    for (const auto& held : names) {
      if (held == name) return;
    }
    names.push_back(name);
  };
  for (const auto& floor : floors) {
    if (!floor.name.empty()) add(floor.name);
  }
  if (!current.empty()) add(current);
  return names;
}

RoomInfo roomFormRecord(std::optional<std::int64_t> id, const std::string& typedNumber, std::int64_t roomType,
                        std::string floor) {
  return RoomInfo{.id = id, .number = trimText(typedNumber), .roomType = roomType, .roomTypeName = {},
                  .floor = std::move(floor), .status = "clean", .notes = {}, .isActive = true};
}

namespace {

// What the dialog closes with. Cancel closes it with no value, which openRoomForm treats as
// nothing left to do.
enum class RoomFormOutcome { done, configure };

struct RoomFormProps {
  std::optional<RoomInfo> room = std::nullopt;
  DeskPage page = {};  // where failures are shown while it is there
};

class RoomFormView final : public ui::ConsumerStatefulViewOf<RoomFormProps> {
 public:
  // Copies the stored room into the editable fields once, so later rebuilds keep what the user
  // changed. A type of 0 or less counts as not set and leaves typeId_ empty, so the first listed
  // type is offered instead.
  void initState() override {
    if (const auto& room = props().room) {
      number_.setText(room->number);
      if (room->roomType > 0) typeId_ = room->roomType;
      floor_ = room->floor;
    }
  }

  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const auto& room = props().room;
    // A list still loading, or failed, is the one last loaded, or none.
    const auto& typesLoad = watch(roomTypesProvider);
    // Both lists are watched, so the form builds again when they arrive or are reloaded while it
    // is open.
    const auto& floorsLoad = watch(floorsProvider);
    const std::vector<RoomTypeInfo> types = typesLoad.valueOrNull() ? *typesLoad.valueOrNull() : std::vector<RoomTypeInfo>{};
    const std::vector<NamedPlace> floors = floorsLoad.valueOrNull() ? *floorsLoad.valueOrNull() : std::vector<NamedPlace>{};
    // Worked out anew at each build and not written to typeId_, so an untouched form follows the
    // list: none while it loads, then its first type. The dropdown and Save both use this value,
    // so what is shown is what is sent.
    const std::optional<std::int64_t> type = roomFormType(typeId_, types);

    std::vector<DropdownOption> typeOptions;
    bool typeListed = false;
    for (const auto& t : types) {
      // A type without an id could not be named in the saved record, so it is not offered.
      if (!t.id) continue;
      typeOptions.push_back({.value = std::to_string(*t.id), .label = t.name});
      typeListed = typeListed || t.id == type;
    }
    // A stored type the list does not hold stays the choice until another is picked.
    if (type && !typeListed) {
      // The stored name belongs to the stored type, so it is used only while that type is the
      // choice. Otherwise the id stands in, as in "Room type 7".
      const std::string name = room && room->roomType == *type && !room->roomTypeName.empty() ? room->roomTypeName
                                                                                               : "Room type " + std::to_string(*type);
      typeOptions.push_back({.value = std::to_string(*type), .label = name});
    }
    // The empty value matches an empty floor_, so a room without a floor has an option to show as
    // selected.
    std::vector<DropdownOption> floorOptions{{.value = std::string(), .label = "Not set"}};
    for (const auto& name : roomFormFloors(floors, floor_)) floorOptions.push_back({.value = name, .label = name});

    // The number field calls setState with nothing to change because the build itself matters: it
    // decides whether Save is enabled and copies the typed number into the record. The type
    // dropdown carries the type in its key, so it becomes a new control when the default goes from
    // none to a listed type.
    Nodes fields{
        TextField{.key = "room-form-number", .controller = &number_, .label = "Number, e.g. 101", .autofocus = !room,
                  .onChanged = [this](const std::string&) { setState(); }},
        Dropdown{.key = Key("room-form-type-" + (type ? std::to_string(*type) : std::string("none"))),
                 .value = type ? std::optional<std::string>(std::to_string(*type)) : std::nullopt,
                 .options = std::move(typeOptions),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   setState([&] {
                     // The option values are ids written by std::to_string, so std::stoll can read
                     // them back. An empty choice keeps the type picked before.
                     if (value && !value->empty()) typeId_ = std::stoll(*value);
                   });
                 },
                 .label = "Room type"},
        Dropdown{.key = "room-form-floor", .value = floor_, .options = std::move(floorOptions),
                 .onChanged = [this](const std::optional<std::string>& value) { setState([&] { floor_ = value.value_or(""); }); },
                 .label = "Floor"}};
    // An empty list may also be one that has not loaded yet, so the link can show until it
    // arrives. With both lists empty the room types are named first, since Save needs a type but
    // not a floor.
    if (types.empty() || floors.empty()) {
      fields.push_back(Align{.alignment = alignment::centerLeft,
                             .child = Button{.key = "room-form-configure",
                                             .label = types.empty() ? "Add room types in Configuration" : "Add floors in Configuration",
                                             .variant = ButtonVariant::text,
                                             .onPressed = [this] { closePopup(this->context(), std::any(RoomFormOutcome::configure)); }}});
    }

    Nodes actions;
    if (room) {
      // Stays an empty function while a write runs, which leaves the button disabled.
      std::function<void()> remove;
      if (!busy_ && room->id) {
        const std::int64_t id = *room->id;
        remove = [this, id] {
          auto repo = read(hospitalityRepositoryProvider);
          run([repo, id]() { return repo->deleteRoom(id); });
        };
      }
      actions.push_back(Button{.key = "room-form-remove", .label = "Remove", .variant = ButtonVariant::text, .onPressed = remove});
    }
    actions.push_back(Button{.key = "room-form-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy_});
    std::function<void()> save;
    // Save needs a type and a number that is not just spaces: "  " trims to nothing and leaves the
    // button disabled. The record is a snapshot of this build, so a field that changed without a
    // rebuild would be sent with its old value.
    if (!busy_ && type && !trimText(number_.text()).empty()) {
      RoomInfo record = roomFormRecord(room ? room->id : std::nullopt, number_.text(), *type, floor_);
      save = [this, record] {
        auto repo = read(hospitalityRepositoryProvider);
        // A room with an id is an update and goes without a create key.
        if (record.id) {
          run([repo, record]() { return repo->saveRoom(record); });
          return;
        }
        // A new room goes under the form's own key: pressed again after a lost answer it is the same create,
        // and other entries after it wait until the rooms were read again.
        const KeyedCreate attempt = keyedCreate(*createKey_, nlohmann::json(record.toJson()));
        // No key means this create may not be sent now. The user is told why, and since run is not
        // reached, busy_ stays false and the form remains usable.
        if (!attempt.key) {
          const DeskPage& page = props().page;
          AppSnackBar::showError(page.shown() ? *page.context : context(), kCreateMayHaveBeenRecorded);
          return;
        }
        // Holds its own share of createKey_ rather than the view, because the answer may come
        // after the form is gone.
        std::function<void(const std::exception_ptr&)> settle = [keys = createKey_](const std::exception_ptr& failure) {
          settleCreate(*keys, failure, std::string(HospitalityRepository::kBasePath) + "/rooms/");
        };
        run([repo, record, key = *attempt.key]() { return repo->saveRoom(record, key); }, std::move(settle));
      };
    }
    actions.push_back(Button{.key = "room-form-save", .label = "Save", .onPressed = save});

    return AlertDialog{.title = room ? "Room " + room->number : std::string("New room"),
                       .content = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}},
                       .actions = std::move(actions)};
  }

 private:
  // One write at a time: a second press while it runs finds the buttons disabled. `settle`, when given, is
  // told what became of it (none: it went through) before the rooms are read again.
  void run(std::function<async::Task<void>()> call, std::function<void(const std::exception_ptr&)> settle = {}) {
    if (busy_) return;
    setState([&] { busy_ = true; });
    // The lambda captures nothing and takes all it needs as parameters. The coroutine keeps copies
    // of those, whereas captures would be gone with the lambda once run returns.
    auto task = [](RoomFormView* self, async::LifetimeToken alive, std::function<async::Task<void>()> call,
                   std::function<void(const std::exception_ptr&)> settle) -> async::Task<void> {
      // Lives until the coroutine ends, so it spans the whole write and the handling of its
      // outcome.
      const ui::PopupHold heldOpen(self->context());
      std::string failure;
      std::exception_ptr thrown;
      bool failed = false;
      bool stale = false;
      try {
        co_await call();
      } catch (const std::exception& error) {
        failed = true;
        thrown = std::current_exception();
        failure = failureText(error, FailedWork::write);
        stale = failureLeavesPageStale(thrown);
      } catch (...) {
        failed = true;
        thrown = std::current_exception();
        failure = "An unknown error occurred";
      }
      // Comes before the alive check on purpose: the create key has to learn the outcome even when
      // the form no longer exists. From here on self may be used only after that check.
      if (settle) settle(thrown);
      if (!alive.alive()) co_return;
      // Perhaps done (no answer came), or refused as the room moved on: the rooms behind the form show what the
      // server holds.
      if (stale && self->props().page.providers) refreshFrontDesk(*self->props().page.providers);
      if (!failed) {
        // busy_ stays true, so no button can start another write while the dialog closes.
        // Reloading the lists is left to openRoomForm.
        closePopup(self->context(), std::any(RoomFormOutcome::done));
        co_return;
      }
      // After a failure the form stays open with its entries, and the buttons work again for
      // another try.
      self->setState([&] { self->busy_ = false; });
      const DeskPage& page = self->props().page;
      AppSnackBar::showError(page.shown() ? *page.context : self->context(), withoutExceptionPrefix(failure));
    };
    async::spawn(task(this, lifetime(), std::move(call), std::move(settle)), "room form");
  }

  ui::TextController number_;
  // The key of the new room the form makes, kept across its presses.
  std::shared_ptr<WriteKey> createKey_ = std::make_shared<WriteKey>("room");
  std::optional<std::int64_t> typeId_;
  // The floor's name, not an id; empty for "Not set".
  std::string floor_;
  bool busy_ = false;
};

}  // namespace

// The page may go away while the dialog is open, so it is asked again before navigating. The
// refresh needs just the providers and runs even when the page is no longer shown.
async::Task<void> openRoomForm(DeskPage page, std::optional<RoomInfo> room) {
  if (!page.shown()) co_return;
  RoomFormProps props{.room = std::move(room), .page = page};
  // The builder holds its own copy of the props, so it can run again for as long as the dialog is
  // open.
  ui::OverlayBuilder builder =
      withOpenerScopes(*page.context, [props](ui::BuildContext&) -> ui::Node { return ui::view<RoomFormView>(props); });
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  const std::optional<RoomFormOutcome> outcome =
      co_await ui::showResponsiveDialog<RoomFormOutcome>(*page.context, options, std::move(builder));
  if (!outcome) co_return;
  if (*outcome == RoomFormOutcome::done) {
    if (page.providers) refreshFrontDesk(*page.providers);
  } else if (page.shown()) {
    pushFromPage(*page.context, "/verticals/hospitality/configuration");
  }
}
