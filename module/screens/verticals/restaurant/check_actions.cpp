/*
 * Builds the small dialogs and sheets through which a restaurant check or bar tab is changed,
 * along with the plain functions that decide what they offer. A caller awaits one of the functions
 * at the end, which copies its arguments into props and shows a dialog; that dialog runs the
 * caller's `send` itself, so a failure can be shown in place with the entered choice intact. The
 * three saving dialogs share `saving_` and `failure_` from their `SaveSheet` base: the first locks
 * their buttons, the second adds a message to the content. Menu entries, seat lists, free tables,
 * labels and routes are worked out without any UI state.
 */
#include "screens/verticals/restaurant/check_actions.hpp"

#include <algorithm>

#include "core/utils/price_formatter.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;

// A disabled button gets an empty callback as well as `enabled = false`, so nothing is left to run
// even if a press gets through.
Node actionButton(Key key, std::string label, std::function<void()> onPressed, bool enabled, ButtonVariant variant) {
  return Button{.key = std::move(key), .label = std::move(label), .variant = variant,
                .onPressed = enabled ? std::move(onPressed) : std::function<void()>{}, .enabled = enabled};
}

// `current` may be below 1; the dialog raises it when it starts.
struct GuestCountProps {
  int current = 1;
  SaveOf<int> send;
};

// Holds the count locally until Save hands it to `send`. Both step buttons are off while a save
// runs, so the number on screen stays the one that was sent.
class GuestCountDialog final : public SaveSheet<GuestCountProps> {
 public:
  // A check with 0 guests recorded opens at 1, the lowest count the dialog can send.
  void initState() override { count_ = std::max(1, props().current); }

  Node build(BuildContext& context) override {
    Nodes content{Row{.gap = 16, .mainAxisAlignment = MainAxisAlignment::center,
                      .children = {IconButton{.key = "guest-count-minus", .icon = "remove",
                                              .onPressed = [this] { setState([&] { count_ = std::max(1, count_ - 1); }); },
                                              .enabled = count_ > 1 && !saving_, .tooltip = "Fewer"},
                                   Text{.key = "guest-count", .text = std::to_string(count_), .style = {.size = 22, .weight = 700}},
                                   IconButton{.key = "guest-count-plus", .icon = "add",
                                              .onPressed = [this] { setState([&] { ++count_; }); }, .enabled = !saving_,
                                              .tooltip = "More"}}}};
    // Added below the counter only after a failed save; `count_` is untouched, so Save can be
    // pressed again with the same number.
    if (failure_) content.push_back(dialogFailure(context.theme(), "guest-count-failure", *failure_));
    return AlertDialog{
        .title = "Number of guests",
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {actionButton("guest-count-cancel", "Cancel", [this] { closePopup(this->context()); }, !saving_, ButtonVariant::text),
                    Button{.key = "guest-count-save", .label = "Save", .onPressed = [this] {
                             // The check on `saving_` stops a second press from starting another
                             // save beside the first. `count_` is read at the press, not when the
                             // button was built.
                             if (!saving_) spawnFor(*this, saveWhileOpen(props().send, count_, true), "the guest count");
                           },
                           .loading = saving_}}};
  }

 private:
  int count_ = 1;
};

// `keyPrefix` starts every key in the dialog: with "merge-", option 7 gets "merge-7" and the
// button "merge-cancel". Option ids must therefore be unique in the list, or two rows would share
// a key and spin together.
struct PickProps {
  std::string title;
  std::vector<PickOption> options;
  std::string keyPrefix;
  SaveOf<std::int64_t> send;
};

// One tap sends the option; while it is on its way the other options wait, and the one tapped spins.
class PickAndSendDialog final : public SaveSheet<PickProps> {
 public:
  // The tap handler captures the option's id by value, because the loop's reference is gone by the
  // time a row is tapped. The spinner needs both `saving_` and a matching id: `sending_` keeps the
  // last tapped id after a failure, and starts at 0 before any tap.
  Node build(BuildContext& context) override {
    const PickProps& p = props();
    Nodes rows;
    for (const PickOption& option : p.options) {
      Nodes line{Expanded{.child = Text{.text = option.label}}};
      if (saving_ && sending_ == option.id) line.push_back(CircularProgress{.size = 18, .strokeWidth = 2});
      rows.push_back(Tappable{.key = Key(p.keyPrefix + std::to_string(option.id)),
                              .onTap = [this, id = option.id] { pick(id); },
                              .label = option.label,
                              .enabled = !saving_,
                              .child = Box{.padding = EdgeInsets::symmetric(16, 12), .child = Row{.gap = 8, .children = std::move(line)}}});
    }
    if (failure_) rows.push_back(dialogFailure(context.theme(), Key(p.keyPrefix + "failure"), *failure_));
    return AlertDialog{.title = p.title,
                       .content = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}},
                       .actions = {actionButton(Key(p.keyPrefix + "cancel"), "Cancel", [this] { closePopup(this->context()); }, !saving_,
                                                ButtonVariant::text)}};
  }

 private:
  // `sending_` is set before the save starts, so the rebuild that shows the dialog as saving
  // already knows which row should spin.
  void pick(std::int64_t id) {
    if (saving_) return;
    sending_ = id;
    spawnFor(*this, saveWhileOpen(props().send, id, true), "the picked option");
  }

  std::int64_t sending_ = 0;
};

// `check` is a copy taken when the dialog is opened, so the lines and seats offered don't follow
// later changes to the check.
struct SplitProps {
  ServiceCheck check;
  SaveOf<SplitChoice> send;
};

// Chooses by whole seats or by single lines, never both. Tapping a seat clears the ticked lines,
// and while a seat is selected the checkboxes can't be changed and merely show what the seats
// cover. Lines move whole: the choice carries ids and seats but no quantities.
class CheckSplitDialog final : public SaveSheet<SplitProps> {
 public:
  Node build(BuildContext& context) override {
    const ServiceCheck& check = props().check;
    const std::vector<CheckItem> live = check.liveItems();
    const std::vector<int> seats = splitSeats(check);
    // Recomputed at each build from the two sets, so the ticks follow the seats without being
    // stored. With seat 2 selected, the lines of seat 2 show ticked while `lines_` stays empty.
    const std::set<std::int64_t> ticked = splitTickedLines(live, seats_, lines_);
    const bool bySeat = !seats_.empty();
    Nodes rows{Text{.text = "What moves to a separate check?"}};
    // Without a seat on any live line there are no chips, and the split can only be made line by
    // line.
    if (!seats.empty()) {
      Nodes chips;
      for (const int seat : seats) {
        chips.push_back(Chip{.key = Key("split-seat-" + std::to_string(seat)),
                             .label = "Seat " + std::to_string(seat),
                             .selected = seats_.contains(seat),
                             .onPressed = [this, seat] {
                               setState([&] {
                                 // `erase` returns 0 when the seat wasn't selected, which makes
                                 // this a toggle: from {2}, tapping 3 gives {2, 3}, and tapping 2
                                 // then leaves {3}.
                                 if (!seats_.erase(seat)) seats_.insert(seat);
                                 // Clearing on every seat tap keeps the two ways of choosing
                                 // apart. Once the last seat is deselected, the checkboxes start
                                 // again from nothing rather than from earlier ticks.
                                 lines_.clear();
                               });
                             }});
      }
      rows.push_back(Wrap{.spacing = 8, .runSpacing = 6, .children = std::move(chips)});
      rows.push_back(Divider{});
    }
    for (const CheckItem& line : live) {
      std::string subtitle;
      if (line.seat) subtitle = "Seat " + std::to_string(*line.seat) + " · ";
      subtitle += PriceFormatter::format(line.lineTotal);
      const std::int64_t id = line.id;
      // Stays empty while a seat is selected, so a checkbox can't put a line into `lines_` behind
      // the seat choice.
      std::function<void(bool)> onChanged;
      if (!bySeat) {
        onChanged = [this, id](bool on) {
          setState([&] {
            if (on) {
              lines_.insert(id);
            } else {
              lines_.erase(id);
            }
          });
        };
      }
      rows.push_back(Row{.gap = 8,
                         .children = {Checkbox{.key = Key("split-line-" + std::to_string(id)), .value = ticked.contains(id),
                                               .onChanged = std::move(onChanged), .enabled = !bySeat},
                                      Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                               .children = {Text{.text = checkQuantity(line.quantity) + " x " + line.name},
                                                                            Text{.text = subtitle, .style = {.size = 12}}}}}}});
    }
    // An empty choice can't be sent: Split has neither a callback nor an enabled state until a
    // line or a seat is chosen.
    const bool any = !lines_.empty() || !seats_.empty();
    if (failure_) rows.push_back(dialogFailure(context.theme(), "split-failure", *failure_));
    return AlertDialog{
        .title = "Split the bill",
        .content = Scroll{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(rows)}},
        .actions = {actionButton("split-cancel", "Cancel", [this] { closePopup(this->context()); }, !saving_, ButtonVariant::text),
                    Button{.key = "split-submit", .label = "Split", .onPressed = any ? std::function<void()>([this] { submit(); }) : nullptr,
                           .enabled = any, .loading = saving_}}};
  }

 private:
  // Fills one half of the choice only. Seats {1, 3} give `seats` = 1, 3 and no line ids; with no
  // seat selected, the ticked ids go out and `seats` is empty. Both come out in ascending order,
  // since they are read from sets.
  void submit() {
    if (saving_) return;
    SplitChoice choice;
    if (seats_.empty()) choice.lineIds.assign(lines_.begin(), lines_.end());
    choice.seats.assign(seats_.begin(), seats_.end());
    spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "the split");
  }

  std::set<int> seats_;
  std::set<std::int64_t> lines_;
};

}  // namespace

// No key set at all counts as active, whereas a set that is present but empty counts as inactive.
bool restaurantModuleActive(const std::optional<std::set<std::string>>& moduleKeys) {
  return !moduleKeys || moduleKeys->contains("restaurant");
}

// The order here is the order of the returned list. The first field of each entry is its
// identifier, so renaming one must be matched wherever the choice is acted on.
std::vector<CheckMoreEntry> checkMoreEntries(const ServiceCheck& check, bool restaurantActive) {
  // A customer name alone is enough to count as linked, but an empty name without an id is not.
  const bool linked = check.customerId.has_value() || (check.customerName && !check.customerName->empty());
  std::vector<CheckMoreEntry> entries{
      {"customer", linked ? "Change the customer" : "Link a registered customer", "person_search"}};
  if (!check.isTab()) entries.push_back({"guests", "Number of guests", "group"});
  // A check that already sits at a table can move in any case. A tab without a table gets the
  // entry only with the restaurant module active, and a non-tab check without a table never does.
  if (check.table || (check.isTab() && restaurantActive)) entries.push_back({"transfer", "Move to another table", "swap_horiz"});
  entries.push_back({"split", "Split the bill", "call_split"});
  entries.push_back({"merge", "Merge another check into this one", "merge"});
  if (check.isBilled()) entries.push_back({"reopen", "Reopen the bill", "undo"});
  entries.push_back({"void", "Void the whole check", "block", true});
  return entries;
}

// Going through a set removes duplicates and sorts: live lines on seats 3, 1, none and 3 give 1,
// 3. Lines without a seat add nothing.
std::vector<int> splitSeats(const ServiceCheck& check) {
  std::set<int> seats;
  for (const CheckItem& line : check.liveItems()) {
    if (line.seat) seats.insert(*line.seat);
  }
  return {seats.begin(), seats.end()};
}

// Selected seats override `ticked` completely, and lines without a seat are then never included.
// With no seats, `ticked` is returned as it is, without being compared to `live`.
std::set<std::int64_t> splitTickedLines(const std::vector<CheckItem>& live, const std::set<int>& seats,
                                        const std::set<std::int64_t>& ticked) {
  if (seats.empty()) return ticked;
  std::set<std::int64_t> bySeat;
  for (const CheckItem& line : live) {
    if (line.seat && seats.contains(*line.seat)) bySeat.insert(line.id);
  }
  return bySeat;
}

// Any open check in the list blocks its table, including the check being moved if the caller
// passes it along. The remaining tables keep their given order.
std::vector<DiningTable> freeTables(const std::vector<DiningTable>& tables, const std::vector<ServiceCheck>& openChecks) {
  std::set<std::int64_t> taken;
  for (const ServiceCheck& check : openChecks) {
    if (check.table) taken.insert(*check.table);
  }
  std::vector<DiningTable> free;
  std::copy_if(tables.begin(), tables.end(), std::back_inserter(free), [&](const DiningTable& t) { return !taken.contains(t.id); });
  return free;
}

std::string moveTableLabel(const DiningTable& table) {
  return table.displayName() + " · " + countText(table.capacity, "seat");
}

std::string mergeCheckLabel(const ServiceCheck& check) {
  return check.title() + " · " + check.number + " · " + PriceFormatter::format(check.totals.total);
}

// The trailing slash in the prefix matters: it limits the match to pages below the bar section, so
// a longer section name that merely begins with "bar" still leads to the check route.
std::string splitCheckRoute(const std::string& currentPath, std::int64_t newCheckId) {
  return currentPath.starts_with("/verticals/bar/") ? barTabRoute(newCheckId) : checkRoute(newCheckId);
}

// The builder holds its own copy of the props, so it doesn't depend on this function's locals. A
// dialog that closes without a result counts as false here and in the other functions that return
// a bool.
async::Task<bool> askGuestCount(BuildContext& context, int current, SaveOf<int> send) {
  GuestCountProps props{.current = current, .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<GuestCountDialog>(props, Key("guest-count-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 360};
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

async::Task<bool> showSplitDialog(BuildContext& context, ServiceCheck check, SaveOf<SplitChoice> send) {
  SplitProps props{.check = std::move(check), .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<CheckSplitDialog>(props, Key("split-dialog")); };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// The text is composed before the dialog is shown, so the builder carries a finished string rather
// than the check. True means the user chose to open the new check; staying or dismissing both give
// false.
async::Task<bool> showSplitResult(BuildContext& context, ServiceCheck newCheck) {
  const std::string text =
      "The items are on check " + newCheck.number + " (" + PriceFormatter::format(newCheck.totals.total) + ").";
  OverlayBuilder builder = [text](BuildContext& c) -> Node {
    return AlertDialog{.title = "Bill split",
                       .content = Text{.text = text},
                       .actions = {actionButton("split-stay", "Stay here", [&c] { closePopup(c, false); }, true, ButtonVariant::text),
                                   actionButton("split-open", "Open it", [&c] { closePopup(c, true); }, true, ButtonVariant::filled)}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  const auto open = co_await showResponsiveDialog<bool>(context, options, std::move(builder));
  co_return open.value_or(false);
}

// Takes no context from its caller: the row closes the popup through the context its `Builder`
// receives. `answer` is what the awaiting `showActionSheet` then returns, so each row on a sheet
// needs its own.
Node sheetEntry(Key key, std::string icon, std::string label, std::string answer, std::optional<Color> color) {
  return Builder{.builder = [=](BuildContext& c) -> Node {
    return Tappable{.key = key,
                    .onTap = [&c, answer] { closePopup(c, answer); },
                    .label = label,
                    .child = Box{.padding = EdgeInsets::symmetric(16, 12),
                                 .child = Row{.gap = 12, .children = {Icon{.name = icon, .color = color},
                                                                      Text{.text = label, .style = {.color = color}}}}}};
  }};
}

// Hands back the optional unchanged, unlike the dialogs, so the caller can tell a sheet closed
// without an answer from one that was answered. The rows are copied at each build, because the
// builder must still have them if it runs again.
async::Task<std::optional<std::string>> showActionSheet(BuildContext& context, Nodes rows, EdgeInsets padding, double gap) {
  OverlayBuilder builder = [rows = std::move(rows), padding, gap](BuildContext&) -> Node {
    return Box{.padding = padding,
               .child = Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = rows}};
  };
  const SheetOptions sheet{.showHandle = true};
  co_return co_await showBottomSheet<std::string>(context, sheet, std::move(builder));
}

async::Task<bool> pickAndSend(BuildContext& context, std::string title, std::vector<PickOption> options, std::string keyPrefix,
                              SaveOf<std::int64_t> send) {
  PickProps props{.title = std::move(title), .options = std::move(options), .keyPrefix = std::move(keyPrefix), .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<PickAndSendDialog>(props, Key(props.keyPrefix + "dialog")); };
  const ResponsiveDialogOptions dialog{.desktopMaxWidth = 420};
  co_return (co_await showResponsiveDialog<bool>(context, dialog, std::move(builder))).value_or(false);
}
