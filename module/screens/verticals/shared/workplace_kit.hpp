#pragma once
// What the salon, clinic and delivery workplaces share: the strict reading of their list and action answers,
// a repository base over the API client, and the pieces of a workplace screen with two swipeable pages —
// list pages (loading, error with "Retry", empty), cards, badges, next-step chips, the long-press sheet,
// the yes/no question and the order number dialog. A card runs one action at a time: a tap on its chip or
// its sheet while its action runs, or before the list shows its outcome, is ignored.
//
//   const auto visitsProvider = workplace::listProvider<visitRepositoryProvider, &VisitRepository::getVisits>("visits");
//   class VisitsScreen final : public workplace::Screen { ... };
//   std::function<async::Task<void>()> reload = [&providers] { return workplace::reloadList(providers, visitsProvider); };
//   co_await runCardAction(visit.id, std::move(action), std::move(reload));

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/strict_list.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/read_accepted.hpp"
#include "providers/tenant_read.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/save_sheet.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace workplace {

inline constexpr ui::Color kSlate = ui::Color::rgb(0x94A3B8);
inline constexpr ui::Color kDeepBlue = ui::Color::rgb(0x2564EB);

// The records of a list answer: its "results" when it is an object, the answer itself when it is a list;
// anything else, or a record that does not read, fails the whole list with `JsonReadError`.
template <typename T>
std::vector<T> readList(const nlohmann::json& answer) {
  return readStrictList<T>(answer);
}

// The reading of one record: its object, else `JsonReadError` naming `what`.
JsonFields recordFields(const nlohmann::json& item, std::string_view what);

// Reads and actions below one path of the server; nothing is kept on the device and nothing is queued. An
// action goes under the key of its decision (data/services/shared_decisions.hpp). Failures pass on as the
// API client gives them.
class Repository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

 protected:
  // POST `body` to `path`; the answer, which must be a JSON object. `decision` names the decision when the
  // body does not: a step that always goes to one path with one body, whatever the record's status, is
  // named by the status it moves the record on from, so that the next step is a decision of its own and
  // not a retry of the last one (which the server would answer as taken already).
  async::Task<nlohmann::json> post(std::string path, nlohmann::json body, std::optional<nlohmann::json> decision = std::nullopt);

  // The records of a GET of `path` with `query` (an object, or null for none), through the saved-reads
  // cache; an answer that is no list of them fails the read before it is saved.
  template <typename T>
  async::Task<std::vector<T>> list(std::string path, nlohmann::json query = nullptr) {
    ApiCall call;
    call.queryParameters = std::move(query);
    auto read = [](const ApiResponse& answer) { return readList<T>(nlohmann::json(answer.data)); };
    co_return co_await readAccepted(apiService, std::move(path), std::move(call), read);
  }
  // The record the server answers an action with.
  template <typename T>
  async::Task<T> act(std::string path, nlohmann::json body, std::optional<nlohmann::json> decision = std::nullopt) {
    const nlohmann::json answer = co_await post(std::move(path), std::move(body), std::move(decision));
    co_return T::fromJson(answer);
  }
};

// The provider of a list read by `get` of the repository that `repository` (a provider declared at namespace
// scope) holds, made again on a business switch and dropped when nothing watches it. Its builder holds no
// state, so a provider declared with it is a constant.
template <const auto& repository, auto get>
auto listProvider(const char* name) {
  return tenantRead<repository, get>({.name = name, .autoDispose = true});
}

// "IN PROGRESS" for "in_progress".
std::string statusBadgeText(std::string_view status);

ui::Node badge(ui::Key key, std::string text, ui::Color color);
// A bordered card on the theme's surface.
ui::Node card(ui::BuildContext& context, ui::Node child);
// A circle of `size` in a light tint of `color` around `inner`.
ui::Node avatar(ui::Node inner, ui::Color color, double size = 40);
// The deep-blue pill of a card's next step; not tappable while `enabled` is false.
ui::Node stepChip(ui::Key key, std::string label, bool enabled, std::function<void()> onTap);
// The card of a record that moves through steps: the leading avatar, its lines, and at the end its status
// badge over the next step's chip (none: no next step); a long press, a right click or its "More actions"
// button (`moreKey`, which the keyboard reaches) opens its sheet.
struct StepCard {
  ui::Key key = {};
  ui::Key moreKey = {};
  ui::Node leading = {};
  ui::Nodes lines = {};
  ui::Node badge = {};
  ui::Node chip = {};
  std::function<void()> onLongPress = {};
};
ui::Node stepCard(ui::BuildContext& context, StepCard card);
// The small "More actions" button of a card, which opens its sheet.
ui::Node moreActionsButton(ui::Key key, std::function<void()> open);
// The cards in a scrolling column inset 16.
ui::Node cardList(ui::Nodes cards);
// A red error icon over the message and a "Retry" button (key `<key>-retry`).
ui::Node errorView(const std::string& key, std::string message, std::function<void()> retry);
// A large slate icon over the lines, centred.
ui::Node emptyView(const std::string& key, std::string icon, std::vector<std::string> lines);

// A page that watches one list provider: a skeleton while it loads, the error with "Retry" (which reloads
// it), the empty view, or what `list` makes of the records.
template <typename T>
struct ListPageProps {
  const state::FutureProvider<std::vector<T>>* provider = nullptr;
  std::string key = {};   // "<key>-error", "<key>-empty"
  std::string what = {};  // "the appointments": what a failed read says it could not load
  std::string emptyIcon = {};
  std::vector<std::string> emptyLines = {};
  std::function<ui::Node(ui::BuildContext&, const std::vector<T>&)> list = {};
};

template <typename T>
class ListPage final : public ui::ConsumerViewOf<ListPageProps<T>> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const auto& p = this->props();
    const auto& records = this->watch(*p.provider);
    if (records.hasError()) {
      const auto* provider = p.provider;
      return errorView(p.key + "-error", loadFailureText(p.what, records.error()), [this, provider] { this->invalidate(*provider); });
    }
    const auto* list = records.valueOrNull();
    if (!list) return SkeletonList{.key = ui::Key(p.key + "-loading"), .count = 6, .padding = ui::EdgeInsets::all(16)};
    if (list->empty()) return emptyView(p.key + "-empty", p.emptyIcon, p.emptyLines);
    return p.list(context, *list);
  }
};

template <typename T>
ui::Node listPage(ListPageProps<T> props) {
  ui::Key key(props.key + "-page");
  return ui::view<ListPage<T>>(std::move(props), std::move(key));
}

// Loads the list again and waits until it has come (or failed, which the list page shows).
template <typename T>
async::Task<void> reloadList(state::Container& container, const state::FutureProvider<std::vector<T>>& provider) {
  container.invalidate(provider);
  // Shown by the list page.
  co_await nextValueOf(container, provider);
}

// A card's request to the server and the reload of its list after it.
struct CardCall {
  std::function<async::Task<void>()> action;
  std::function<async::Task<void>()> reload;
};
// `request` of the repository, then `list` read again.
template <typename Repo, typename Record, typename T>
CardCall cardCall(std::shared_ptr<Repo> repository, std::function<async::Task<Record>(Repo&)> request,
                  state::Container& container, const state::FutureProvider<std::vector<T>>& list) {
  return {.action = [repository, request]() -> async::Task<void> { co_await request(*repository); },
          .reload = [&container, &list] { return reloadList(container, list); }};
}

// One entry of a card's long-press sheet.
struct SheetEntry {
  std::string key = {};
  std::string icon = {};
  std::string label = {};
  ui::Color color = kSlate;
  std::string value = {};
};

// The sheet of a card: a header (icon, title in bold, the raw status under it), a divider, the entries
// and "Close" (key `<key>-close`). The value of the entry chosen; none for "Close" or a dismissed sheet.
// While `idle` is false (the card's action runs) the entries are shown but cannot be chosen.
async::Task<std::optional<std::string>> showActionSheet(ui::BuildContext& context, std::string key, std::string icon,
                                                        std::string title, std::string status,
                                                        std::vector<SheetEntry> entries, bool idle);

// A yes/no question before a step that cannot be taken back; true only when `yes` (key `<key>-yes`) was
// pressed; "Keep" (`<key>-no`) and a dismissed dialog are a no.
async::Task<bool> confirmStep(ui::BuildContext& context, std::string key, std::string title, std::string message,
                              std::string yes);

// What a field for a record's number holds: a whole number, blank (none) or a refusal.
struct IdReading {
  std::optional<std::int64_t> id = {};
  std::string refusal = {};  // empty: the text is accepted
  bool operator==(const IdReading&) const = default;
};
// A blank field gives none (or, when a number is needed, the refusal "Enter the <what>."); a text that is
// not a whole number is refused with "The <what> must be a whole number." — never sent as nothing.
IdReading readIdField(std::string_view text, bool blankAllowed, std::string_view what);

struct OrderIdDialog {
  std::string key = {};  // the field `<key>-field`, the buttons `<key>-cancel` and `<key>-confirm`
  std::string title = {};
  std::string label = {};
  std::string hint = {};
  std::string confirmLabel = {};
  bool blankAllowed = false;
  bool autofocus = false;
  std::string what = "POS order ID";  // in the refusals
  // Sends the order while the dialog stays open (none once sent, else why not, said inside the dialog with
  // the number kept); without it the dialog closes with the order.
  SaveOf<std::optional<std::int64_t>> send = {};
};
// The dialog asking for a point-of-sale order's number, confirmed by its button or Enter in the field; it
// stays open with its refusal under the field until the text reads. None when cancelled; else the order (none for a blank field where that is allowed).
async::Task<std::optional<std::optional<std::int64_t>>> askOrderId(ui::BuildContext& context, OrderIdDialog dialog);

// The frame of a workplace: an app bar with its refresh button, the tab strip over two swipeable pages,
// and an optional floating button.
struct Frame {
  std::string key = {};  // "<key>-refresh", "<key>-tabs", "<key>-pages"
  std::string title = {};
  RefreshAction refresh = {};
  std::vector<TavrinTabItem> tabs = {};
  ui::Nodes pages = {};
  ui::Node floatingButton = {};
};

class Screen : public ui::ConsumerStatefulView {
 public:
  // An action of the card is under way.
  bool busy(std::int64_t id) const { return busy_.contains(id); }
  int tabIndex() const;

  // Runs `action` for the card `id` unless one of its actions runs already; then `reload`, the card still
  // taking no taps until the list shows the step taken (a tap on the old card would send the step again).
  // When the action fails and the screen is still shown: a red snack bar with `failurePrefix` and the
  // failure's text, and no reload; when its outcome is not known (it may have been taken), the list is read
  // again and the snack bar says so.
  async::Task<void> runCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                  std::function<async::Task<void>()> reload, std::string failurePrefix = "Failed: ");
  // The same for an action sent from a dialog that stays open until it is taken: none once taken (and the
  // list read again), else what the dialog says — the failure's text, or that it may have been taken (the
  // list is read again then too); "" while an action of the card runs already.
  async::Task<std::optional<std::string>> sendCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                                         std::function<async::Task<void>()> reload);

 protected:
  void initState() override;
  void dispose() override;
  ui::Node frame(ui::BuildContext& context, Frame frame);

 private:
  struct Attempt {
    bool ran = false;  // false: an action of the card ran already
    std::exception_ptr failure = {};
  };
  async::Task<Attempt> attemptCardAction(std::int64_t id, std::function<async::Task<void>()> action,
                                         std::function<async::Task<void>()> reload);

  std::unique_ptr<ui::TabController> tabs_;
  int tabListener_ = -1;
  std::set<std::int64_t> busy_;
};

}  // namespace workplace
