/*
 * Builds the parts of a workplace screen and runs its requests. A press on a card goes through
 * `attemptCardAction`, which marks the card's id in `busy_`, awaits the action, reloads the list
 * where that is needed and then frees the id; its two callers differ in how a failure is told, by
 * snack bar or as text for an open dialog. `Repository::post` sends a step under its decision's
 * key and takes nothing but an object for an answer. Sheets and dialogs return their result
 * through the popup as a `std::any`, so a close has to pass the type its opener awaits. The tab
 * controller lives from `initState` to `dispose`, and `frame` relies on it.
 */
#include "screens/verticals/shared/workplace_kit.hpp"

#include <cctype>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/gesture.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace workplace {

using namespace ui;

JsonFields recordFields(const nlohmann::json& item, std::string_view what) {
  // Checked before the fields are made, so that a list or a text fails here under the name `what`
  // and not later at some single field.
  requireObject(item, what);
  return JsonFields(item);
}

namespace {

// The record a step was answered with. A success whose body is no record (none, a list, a text) tells nothing
// of the step: it may have been taken, so its decision keeps its key and the page reads its list again.
async::Task<nlohmann::json> postStep(ApiService& api, std::string path, nlohmann::json body, std::string key) {
  // Path, body and key are taken by value: they live in the coroutine's frame, so the caller's
  // strings may be gone by the time the answer comes. `api` is a reference and has to outlive the
  // request.
  const ApiResponse answer = co_await sendWrite(api, net::Method::post, std::move(path), std::move(body), std::move(key));
  // Parentheses on purpose: braces could choose nlohmann's initializer-list constructor and wrap
  // the answer in a one-element array, which the object check below would then refuse.
  nlohmann::json record(answer.data);
  if (!record.is_object()) throw AnsweredWithoutRecord(answer.status);
  co_return record;
}

}  // namespace

async::Task<nlohmann::json> Repository::post(std::string path, nlohmann::json body, std::optional<nlohmann::json> decision) {
  // A step is a decision: pressed again after a lost answer it goes under the first press's key. It is settled
  // once its record was read from the answer.
  nlohmann::json named = decision ? std::move(*decision) : body;
  // Not a coroutine itself: it passes copies of path and body into `postStep`, so a call depends
  // on none of the lambda's captures once it has started. They are copied, not moved, because
  // `path` is used again below. `this` is captured too, so the repository must live until the step
  // is answered; `cardCall` sees to that by holding a shared pointer in its action.
  auto send = [this, path, body](std::string key) { return postStep(apiService, path, body, std::move(key)); };
  co_return co_await decided(net::Method::post, path, std::move(named), send);
}

std::string statusBadgeText(std::string_view status) {
  std::string out(status);
  // The cast to unsigned char is needed: `toupper` is undefined for a negative char, which a byte
  // of a non-ASCII letter can be.
  for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

Node badge(Key key, std::string text, Color color) {
  return StatusChip{.key = std::move(key), .label = std::move(text), .color = color,
                    .style = {.padding = EdgeInsets::symmetric(8, 3), .textSize = 11}};
}

Node card(BuildContext& context, Node child) {
  const auto& colors = context.theme().colors;
  return Box{.padding = EdgeInsets::all(14), .color = colors.surface, .border = {colors.outline, 1},
             .radius = BorderRadius::all(12), .child = std::move(child)};
}

Node avatar(Node inner, Color color, double size) {
  return Box{.width = size, .height = size, .color = color.withOpacity(0.15), .circle = true,
             .child = Center{.child = std::move(inner)}};
}

Node stepChip(Key key, std::string label, bool enabled, std::function<void()> onTap) {
  // Copied before `label` is moved into the tappable: initializers run in the order written, so
  // the Text further down would otherwise show an empty string.
  const std::string shown = label;
  return Tappable{.key = std::move(key), .onTap = std::move(onTap), .label = std::move(label),
                  .radius = BorderRadius::all(999), .enabled = enabled,
                  .child = Box{.padding = EdgeInsets::symmetric(10, 4),
                               .color = enabled ? kDeepBlue : kDeepBlue.withOpacity(0.45),
                               .radius = BorderRadius::all(999),
                               .child = Text{.text = shown, .style = {.size = 11, .weight = 600, .color = tones::kWhite}}}};
}

Node moreActionsButton(Key key, std::function<void()> open) {
  return IconButton{.key = std::move(key), .icon = "more_vert", .onPressed = std::move(open), .tooltip = "More actions", .size = 32,
                    .iconSize = 18};
}

Node stepCard(BuildContext& context, StepCard c) {
  // The badge comes first and the chip is added under it; without a chip the column holds the
  // badge alone, with no gap left for a missing one.
  Nodes trailing{std::move(c.badge)};
  if (c.chip) trailing.push_back(std::move(c.chip));
  Nodes row{std::move(c.leading),
            Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = std::move(c.lines)}},
            Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}};
  // The handler is copied here, not moved, since the gesture detector below takes it twice more. A
  // card without a handler gets no button either, so `moreKey` matters only together with
  // `onLongPress`.
  if (c.onLongPress) row.push_back(moreActionsButton(std::move(c.moreKey), c.onLongPress));
  return GestureDetector{.key = std::move(c.key),
                         .onLongPress = c.onLongPress,
                         .onSecondaryTap = c.onLongPress,
                         .child = card(context, Row{.gap = 12, .children = std::move(row)})};
}

Node cardList(Nodes cards) {
  return Scroll{.child = Box{.padding = EdgeInsets::all(16),
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}}};
}

Node errorView(const std::string& key, std::string message, std::function<void()> retry) {
  // The column carries the bare key and the button the key with "-retry"; a `ListPage` with key
  // "visits" therefore gives "visits-error" and "visits-error-retry".
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.key = Key(key), .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 44, .color = tones::kRed},
                                                          Text{.text = withoutExceptionPrefix(std::move(message)),
                                                               .style = {.color = tones::kRed}, .align = TextAlign::center},
                                                          Button{.key = Key(key + "-retry"), .label = "Retry", .icon = "refresh",
                                                                 .onPressed = std::move(retry)}}}}};
}

Node emptyView(const std::string& key, std::string icon, std::vector<std::string> lines) {
  Nodes children{Icon{.name = std::move(icon), .size = 56, .color = kSlate}};
  for (std::string& line : lines) {
    children.push_back(Text{.text = std::move(line), .style = {.color = kSlate}, .align = TextAlign::center});
  }
  return Center{.child = Column{.key = Key(key), .gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
}

async::Task<std::optional<std::string>> showActionSheet(BuildContext& context, std::string key, std::string icon,
                                                        std::string title, std::string status,
                                                        std::vector<SheetEntry> entries, bool idle) {
  // Added after the caller's entries, so it stands last. The value "close" is thereby taken: a
  // caller's entry with that value would count as a dismissal and stay enabled on a busy card.
  entries.push_back({.key = key + "-close", .icon = "close", .label = "Close", .color = kSlate, .value = "close"});
  // Everything is captured by copy and left unmoved inside, so the builder can run more than once.
  // `idle` is the state at opening: if the card's action ends while the sheet is up, the entries
  // stay disabled until it is opened again.
  OverlayBuilder builder = [icon, title, status, entries, idle](BuildContext& c) -> Node {
    PopupHandle popup = popupOf(c);
    Nodes rows{Box{.padding = EdgeInsets::symmetric(16, 12),
                   .child = Row{.gap = 12,
                                .children = {Icon{.name = icon, .size = 24},
                                             Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = title, .style = {.weight = 700}},
                                                                                   Text{.text = status, .style = {.size = 12}}}}}}}},
               Divider{}};
    for (const SheetEntry& entry : entries) {
      // "Close" differs in two ways: it can be pressed while the card is busy, and its text takes
      // the default colour instead of the entry's.
      const bool close = entry.value == "close";
      // The value is copied into the handler as a std::string, the type `showBottomSheet` is asked
      // for below; a pointer or a string_view in the std::any would be another type.
      rows.push_back(Tappable{.key = Key(entry.key), .onTap = [popup, value = entry.value] { popup.close(std::any(value)); },
                              .label = entry.label, .enabled = idle || close,
                              .child = Box{.padding = EdgeInsets::symmetric(16, 12),
                                           .child = Row{.gap = 12,
                                                        .children = {Icon{.name = entry.icon, .size = 22, .color = entry.color},
                                                                     Text{.text = entry.label,
                                                                          .style = {.color = close ? std::optional<Color>() : entry.color}}}}}});
    }
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  };
  SheetOptions sheet;
  const std::optional<std::string> chosen = co_await showBottomSheet<std::string>(context, sheet, std::move(builder));
  // "Close" and a dismissed sheet become the same empty result, so a caller has one case to test
  // before it compares the value.
  if (!chosen || *chosen == "close") co_return std::nullopt;
  co_return chosen;
}

async::Task<bool> confirmStep(BuildContext& context, std::string key, std::string title, std::string message,
                              std::string yes) {
  OverlayBuilder builder = [key, title, message, yes](BuildContext& c) -> Node {
    PopupHandle popup = popupOf(c);
    return AlertDialog{.key = Key(key), .title = title, .content = Text{.text = message},
                       .actions = {Button{.key = Key(key + "-no"), .label = "Keep", .variant = ButtonVariant::text,
                                          .onPressed = [popup] { popup.close(std::any(false)); }},
                                   Button{.key = Key(key + "-yes"), .label = yes,
                                          .onPressed = [popup] { popup.close(std::any(true)); }, .background = tones::kRed}}};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440.0};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, std::move(builder));
  // No answer means the dialog went away without a button; it counts as false, so the step is not
  // taken by accident.
  co_return answer.value_or(false);
}

// Callers must look at `refusal` before `id`, since an empty `id` occurs both for an accepted
// blank and for a refusal. With blanks allowed, "  " gives no id and no refusal; " 42 " is trimmed
// and gives 42; "4x" gives the whole-number refusal whether blanks are allowed or not.
IdReading readIdField(std::string_view text, bool blankAllowed, std::string_view what) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return blankAllowed ? IdReading{} : IdReading{.refusal = fmt::format("Enter the {}.", what)};
  if (const std::optional<std::int64_t> id = parseWholeNumber(trimmed)) return {.id = id};
  return {.refusal = fmt::format("The {} must be a whole number.", what)};
}

namespace {

// The dialog's field and its refusal, which stays under the field until the text changes; with a `send`, the
// order goes while the dialog stays open and a failure is said inside it.
class OrderIdView final : public SaveSheet<OrderIdDialog> {
 public:
  Node build(BuildContext& context) override {
    const OrderIdDialog& d = props();
    Nodes content{TextField{.key = Key(d.key + "-field"), .controller = &field_, .label = d.label, .hint = d.hint,
                            .error = refusal_, .autofocus = d.autofocus,
                            .onChanged = [this](const std::string&) {
                              // Rebuilds only when there is a refusal to take away, not at every
                              // key pressed.
                              if (!refusal_.empty()) setState([&] { refusal_.clear(); });
                            },
                            .onSubmitted = [this](const std::string&) { confirm(); }}};
    // A failed send is shown as a notice of its own below the field, apart from `refusal_`, which
    // concerns the text typed and sits at the field.
    if (std::optional<Node> failure = failureNotice(context, Key(d.key + "-failure"), failure_)) content.push_back(std::move(*failure));
    return AlertDialog{
        .key = Key(d.key),
        .title = d.title,
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = Key(d.key + "-cancel"), .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = Key(d.key + "-confirm"), .label = d.confirmLabel, .onPressed = [this] { confirm(); },
                           .enabled = !saving_, .loading = saving_}}};
  }

 private:
  void confirm() {
    // The confirm button is disabled while saving, but Enter in the field calls this too; without
    // the check a second Enter would send the order twice.
    if (saving_) return;
    const IdReading reading = readIdField(field_.text(), props().blankAllowed, props().what);
    if (!reading.refusal.empty()) {
      setState([&] { refusal_ = reading.refusal; });
      return;
    }
    if (!props().send) {
      // The std::any holds the whole optional, even an empty one, so a confirmed blank still
      // counts as an answer. "Cancel" closes with no value at all, and that is how the two are
      // told apart.
      closePopup(context(), std::any(reading.id));
      return;
    }
    // Started and not awaited, because a button's handler is a plain function. The id goes in
    // twice: as the order to send, and wrapped in the same form as the dialog's result above.
    spawnFor(*this, saveWhileOpen(props().send, reading.id, std::any(reading.id)), "an order number");
  }

  // Held by the view, not made in `build`, so the typed number survives the rebuilds for a
  // refusal, a failure or the saving state.
  TextController field_;
  std::string refusal_;
};

}  // namespace

async::Task<std::optional<std::optional<std::int64_t>>> askOrderId(BuildContext& context, OrderIdDialog dialog) {
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<OrderIdView>(dialog); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440.0};
  // The outer optional tells whether the dialog was confirmed, the inner one what was entered: 42
  // confirmed comes back as an optional holding 42, an allowed blank as one holding an empty
  // optional, and a cancel as none.
  co_return co_await showResponsiveDialog<std::optional<std::int64_t>>(context, options, std::move(builder));
}

void Screen::initState() {
  // The count is fixed at two, so a screen's `frame` has to be given two tabs and two pages.
  tabs_ = std::make_unique<TabController>(2);
  // A tap on the strip or a swipe of the pages: the strip follows the page.
  tabListener_ = tabs_->addListener([this] { setState(); });
}

void Screen::dispose() {
  // The listener captures `this` and calls `setState`, so it is taken off before the controller is
  // released.
  if (tabs_) tabs_->removeListener(tabListener_);
  tabs_.reset();
}

// Gives 0, the first page, before `initState` and after `dispose`, when there is no controller.
int Screen::tabIndex() const { return tabs_ ? tabs_->index() : 0; }

Node Screen::frame(BuildContext& context, Frame frame) {
  // Used below without a null check, so `frame` may be called only between `initState` and
  // `dispose`. A tap on the strip just moves this controller; its listener then rebuilds the
  // screen, and the strip reads the new index from it.
  TabController* tabs = tabs_.get();
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.title = frame.title,
                                          .actions = {WorkspaceRefreshButton{.key = Key(frame.key + "-refresh"),
                                                                             .onPressed = std::move(frame.refresh)}}},
                                   // Inset as the pages' lists are, so that its frame stands clear of the edges.
                                   Box{.padding = EdgeInsets::symmetric(16, 0),
                                       .child = TavrinTabs{.key = Key(frame.key + "-tabs"), .selectedIndex = tabs->index(),
                                                           .onChanged = [tabs](int index) { tabs->animateTo(index); },
                                                           .items = std::move(frame.tabs), .showDescriptions = false}},
                                   Expanded{.child = SwipeTabView{.key = Key(frame.key + "-pages"), .controller = tabs,
                                                                  .children = std::move(frame.pages)}}}}};
  // Pushed last, so the stack paints the button over the pages; when there is none, no layer is
  // added.
  if (frame.floatingButton) layers.push_back(Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(frame.floatingButton)});
  return Box{.color = context.theme().colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}

async::Task<Screen::Attempt> Screen::attemptCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                                       std::function<async::Task<void>()> reload) {
  // The default `Attempt` has `ran` false and no failure. The check is by id, so other cards can
  // act while this one is busy.
  if (busy_.contains(id)) co_return Attempt{};
  // Taken before the first wait: the screen may be disposed while the request is under way, and
  // after that neither `busy_` nor `setState` may be touched.
  const auto alive = lifetime();
  setState([&] { busy_.insert(id); });
  Attempt attempt{.ran = true};
  try {
    co_await action();
  } catch (...) {
    // Kept and not handled in place, because C++ allows no `co_await` inside a catch block and the
    // reload below has to be awaited.
    attempt.failure = std::current_exception();
  }
  if (!alive) co_return attempt;
  // A success reloads, and so does a failure that may have changed the record on the server. After
  // any other failure the list still holds, and the card is freed at once. An empty `reload` is
  // skipped.
  if ((!attempt.failure || failureLeavesPageStale(attempt.failure)) && reload) {
    co_await reload();
    if (!alive) co_return attempt;
  }
  // Freed after the reload, not before: in between, the card would still show the old step and
  // accept a tap on it.
  setState([&] { busy_.erase(id); });
  co_return attempt;
}

async::Task<void> Screen::runCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                        std::function<async::Task<void>()> reload, std::string failurePrefix) {
  // Needs a lifetime of its own: the attempt also returns normally when the screen has gone, and
  // `context()` below must not be used then. A card that was already busy leaves no failure, so
  // that tap ends here silently.
  const auto alive = lifetime();
  const Attempt attempt = co_await attemptCardAction(id, std::move(action), std::move(reload));
  if (!alive || !attempt.failure) co_return;
  SnackBar bar = AppSnackBar::error(writeFailureText(attempt.failure, failurePrefix));
  bar.background = tones::kRed;
  showSnackBar(context(), std::move(bar));
}

async::Task<std::optional<std::string>> Screen::sendCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                                               std::function<async::Task<void>()> reload) {
  const Attempt attempt = co_await attemptCardAction(id, std::move(action), std::move(reload));
  // Tested before the failure: an attempt that did not run has no failure either and would
  // otherwise be reported as taken, closing the dialog over an order that was not sent.
  if (!attempt.ran) co_return std::string();
  if (!attempt.failure) co_return std::nullopt;
  // Nothing of the screen is used after the wait, so no lifetime check is needed here; the dialog
  // gets its text without a prefix.
  co_return writeFailureText(attempt.failure);
}

}  // namespace workplace
