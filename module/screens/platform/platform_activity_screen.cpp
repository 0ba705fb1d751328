/*
 * Shows a paged list of announcements or audit entries, or a summary of figures, with the feed
 * chosen by the activity in the props. `load` numbers each request through `generation_` and
 * starts `loadPage`, which drops an answer that a newer request has overtaken and otherwise fills
 * the rows, the next offset and the raw answer that `build` draws from. Withdrawing runs through
 * `save` and `runWrite`, which allow one write at a time and read the list again afterwards.
 * Publishing goes its own way: the dialog sends the text itself under a key that it keeps for
 * retries, and asks the page to reload when the result is in doubt.
 */
#include "screens/platform/platform_activity_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/modules/console_calls.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_record_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// A missing or unknown "mode" opens the announcements page rather than failing the request.
const ScreenRegistration<PlatformActivityScreen> kPlatformActivityScreen{
    ScreenModule::platform, [](const ScreenRequest& request) {
      const auto activity = platformActivityNamed(request.text("mode").value_or(""));
      return view<PlatformActivityScreen>(
          PlatformActivityProps{.activity = activity.value_or(PlatformActivity::announcements)});
    }};

// Each limit feeds both the counter under its field and the field's `maxLength`, so the number
// shown and the number enforced stay the same.
constexpr std::size_t kAnnouncementTitleLimit = 160;
constexpr std::size_t kAnnouncementMessageLimit = 4000;

struct AnnouncementFormProps {
  // Sends the announcement under `key`.
  std::function<async::Task<void>(PlatformAnnouncementDraft draft, std::string key)> publish;
  // The page reads its list again (after an answer that was lost).
  std::function<void()> reload;
};

// The new announcement's dialog: sends the trimmed title and message once both are given, and closes with
// them once the server took them. Until then it stays open with what was typed: after a refusal it shows the
// server's reason, after a lost answer it says the announcement may have been published, and the same text
// published again goes under the first attempt's key.
class AnnouncementForm final : public StatefulViewOf<AnnouncementFormProps> {
 public:
  Node build(BuildContext& context) override {
    // The empty `setState` in each `onChanged` alters nothing by itself; it forces a rebuild so
    // that the counter follows the typing. The counter measures the raw text, while `submit` sends
    // it trimmed, so trailing spaces count here but are not published.
    Node fields = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
        TextField{.key = "platform-announcement-title", .controller = &title_, .label = "Title",
                  .helper = fmt::format("{}/{}", typedCharacters(title_.text()), kAnnouncementTitleLimit), .error = titleError_,
                  .autofocus = true, .maxLength = static_cast<int>(kAnnouncementTitleLimit),
                  .onChanged = [this](const std::string&) { setState([] {}); }},
        TextField{.key = "platform-announcement-message", .controller = &message_, .label = "Message",
                  .helper = fmt::format("{}/{}", typedCharacters(message_.text()), kAnnouncementMessageLimit), .error = messageError_,
                  .multiline = true, .minLines = 4, .maxLines = 8, .maxLength = static_cast<int>(kAnnouncementMessageLimit),
                  .action = TextInputAction::newline, .onChanged = [this](const std::string&) { setState([] {}); }}}};
    Nodes actions;
    if (!failure_.empty()) {
      actions.push_back(Text{.key = "platform-announcement-error", .text = failure_,
                             .style = {.color = context.theme().colors.error}});
    }
    // Both buttons are off while a send runs, so Cancel cannot close the dialog before the answer
    // has been dealt with.
    actions.push_back(Button{.key = "platform-announcement-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !sending_});
    actions.push_back(Button{.key = "platform-announcement-publish", .label = "Publish to all businesses",
                             .icon = "campaign", .onPressed = [this] { submit(); }, .enabled = !sending_});
    return AlertDialog{.title = "New announcement",
                       .content = Scroll{.child = Box{.width = 460.0, .child = std::move(fields)}},
                       .actions = std::move(actions)};
  }

 private:
  // Counts code points rather than bytes: in UTF-8 a continuation byte has the top bits 10, and
  // those are skipped. "é" is stored as C3 A9; C3 counts and A9 does not, which gives 1.
  static std::size_t typedCharacters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
  void submit() {
    const std::string title = trimText(title_.text());
    const std::string message = trimText(message_.text());
    // Both errors are set before the early return, so two empty fields are reported together and a
    // field that has been filled in loses its old message.
    setState([&] {
      titleError_ = title.empty() ? "Enter a title" : "";
      messageError_ = message.empty() ? "Enter a message" : "";
    });
    // `sending_` is tested here as well as on the button, since a second call before the rebuild
    // would otherwise start a second send.
    if (title.empty() || message.empty() || sending_) return;
    setState([&] {
      sending_ = true;
      failure_.clear();
    });
    spawnFor(*this, send(PlatformAnnouncementDraft{.title = title, .message = message}), "publishing an announcement");
  }

  // Runs one attempt and turns its result into a closed dialog or a message. The hold spans the
  // whole coroutine, and the callbacks are copied out of the props first because the view may be
  // gone when the await returns.
  async::Task<void> send(PlatformAnnouncementDraft draft) {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const auto publish = props().publish;
    const auto reload = props().reload;
    const nlohmann::json content{{"title", draft.title}, {"message", draft.message}};
    std::function<async::Task<void>(std::string)> write = [publish, draft](std::string key) -> async::Task<void> {
      co_await publish(draft, std::move(key));
    };
    const KeyedSend sent = co_await sendKeyedCreate(key_, content, "/api/tenants/platform-announcements/", std::move(write));
    // Perhaps published, or refused as a conflict: the page shows what the server holds.
    if (sent.leavesPageStale() && reload) reload();
    // The reload comes before this check on purpose: the page may need fresh data even when the
    // dialog has gone. From here on the dialog's own state is used, so it must still exist.
    if (!alive) co_return;
    // Success means that the send was neither held back nor failed. The draft goes back as the
    // dialog's result, which tells `compose` that the announcement was published.
    if (!sent.heldBack && !sent.failure) {
      closePopup(context(), std::move(draft));
      co_return;
    }
    // Past the success test, a send that was not held back must carry a failure, so the last
    // branch has one to describe. The two uncertain cases come first because their text must say
    // that the announcement may already exist.
    setState([&] {
      sending_ = false;
      if (sent.heldBack) {
        failure_ = kCreateMayHaveBeenRecorded;
      } else if (sent.outcome == WriteOutcome::unknown) {
        failure_ = kMayHaveBeenRecorded;
      } else {
        failure_ = failureText(sent.failure, FailedWork::write);
      }
    });
  }

  TextController title_;
  TextController message_;
  std::string titleError_;
  std::string messageError_;
  // Empty means no message; `build` then leaves the error text out.
  std::string failure_;
  bool sending_ = false;
  WriteKey key_{"announcement"};  // the key of the text last sent, kept for its retries
};

// Gives the published draft, or none when the dialog closes without one, as on Cancel. The builder
// owns its copy of the props, so it does not depend on this function's arguments when it builds
// the layer.
async::Task<std::optional<PlatformAnnouncementDraft>> showAnnouncementForm(BuildContext& context, AnnouncementFormProps props) {
  DialogOptions options{.maxWidth = 520};
  OverlayBuilder layer = [props = std::move(props)](BuildContext&) -> Node { return view<AnnouncementForm>(props); };
  co_return co_await showDialog<PlatformAnnouncementDraft>(context, std::move(options), std::move(layer));
}


}  // namespace

// The entries are function statics, so the returned reference stays valid for the rest of the run
// and callers may hold it across an await. A value outside the enumeration falls through to the
// announcements entry.
const PlatformActivityInfo& platformActivityInfo(PlatformActivity activity) {
  static const PlatformActivityInfo announcements{"Announcements", "platform-announcements", "campaign",
                                                  "Publish messages to all active businesses"};
  static const PlatformActivityInfo insights{"Platform insights", "platform-insights", "bar_chart",
                                             "Business growth and activity over the last 30 days"};
  static const PlatformActivityInfo audit{"Audit log", "platform-audit", "receipt_long",
                                          "Successful changes made by platform administrators"};
  static const PlatformActivityInfo business{"Announcements", "business-announcements", "campaign", "Updates from Tavrin"};
  switch (activity) {
    case PlatformActivity::insights: return insights;
    case PlatformActivity::audit: return audit;
    case PlatformActivity::businessAnnouncements: return business;
    case PlatformActivity::announcements: break;
  }
  return announcements;
}

// The match is exact and case-sensitive: "audit" is found, "Audit" gives none. The caller decides
// what none means.
std::optional<PlatformActivity> platformActivityNamed(std::string_view word) {
  if (word == "announcements") return PlatformActivity::announcements;
  if (word == "insights") return PlatformActivity::insights;
  if (word == "audit") return PlatformActivity::audit;
  if (word == "businessAnnouncements") return PlatformActivity::businessAnnouncements;
  return std::nullopt;
}

// Reads the offset of the following page out of the "next" address; none hides the "Load more"
// button. For "/feed/?limit=20&offset=40#top" the query becomes "limit=20&offset=40", the first
// pair is skipped and the second gives 40. A "next" that is null, has no query or names no offset
// gives none.
std::optional<std::int64_t> platformNextOffset(const json& answer) {
  const json& next = platformField(answer, "next");
  if (!next.is_string()) return std::nullopt;
  std::string_view address = next.get_ref<const std::string&>();
  const auto question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(question + 1);
  // The fragment is cut off first, or "offset=40#top" would hand "40#top" to the number parser.
  if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Without a further "&" the rest becomes empty, which ends the loop after the current pair.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const auto equals = pair.find('=');
    // The whole name is compared, so "page_offset=5" is passed over. The first "offset" pair
    // decides, even if its value is no number.
    if (equals == std::string_view::npos || pair.substr(0, equals) != "offset") continue;
    return parseWholeNumber(pair.substr(equals + 1));
  }
  return std::nullopt;
}

// Gives an empty text for a value that is no date, which lets the audit subtitle leave that part
// out.
std::string platformActivityTime(const json& value) {
  if (!platformDate(value)) return {};
  std::string text = platformDateTimeText(value);  // "01 Jan 2026, 09:05"
  // Only the first character is looked at, so "01 Jan 2026, 09:05" becomes "1 Jan 2026, 09:05" and
  // the hour keeps its zero.
  if (text.starts_with('0')) text.erase(0, 1);
  return text;
}

// Empty parts are dropped before joining, so no separator is left dangling: an actor and a time
// without a target give "actor · time".
std::string platformAuditSubtitle(const json& row) {
  std::vector<std::string> parts;
  for (std::string part : {platformRawText(platformField(row, "actor")), platformRawText(platformField(row, "target")),
                           platformActivityTime(platformField(row, "occurred_at"))}) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return platformJoin(parts, " · ");
}

// The first read waits until after the frame, and the screen may have been removed by then, hence
// the check of its lifetime.
void PlatformActivityScreen::initState() {
  afterFrame([this, alive = lifetime()] {
    if (alive.alive()) load();
  });
}

// Offset 0 reads the list afresh and overtakes whatever is in flight. A larger offset adds a page
// and is ignored while another page is being added, so a double press does not append the same
// rows twice.
void PlatformActivityScreen::load(std::int64_t offset) {
  if (offset > 0 && loadingMore_) return;
  const std::uint64_t number = ++generation_;
  setState([&] {
    if (offset == 0) loading_ = true;
    // Set for both kinds of load: an overtaken page returns without touching the flags, so a fresh
    // read has to clear this one itself.
    loadingMore_ = offset > 0;
    error_.reset();
  });
  async::spawn(loadPage(offset, number), "platform activity");
}

// Reads one page and stores it, provided the screen still exists and `number` is still the newest.
// Otherwise it returns without changing state or showing a message, in failure as in success.
async::Task<void> PlatformActivityScreen::loadPage(std::int64_t offset, std::uint64_t number) {
  const auto alive = lifetime();
  auto repository = read(tenantRepositoryProvider);
  const PlatformActivityInfo& info = platformActivityInfo(props().activity);
  // A page of a feed holds its list of entries; the insights are figures.
  const bool listed = !insightsPage();
  try {
    // A copy, because `info` refers to the shared static entry and the text is moved into the
    // call.
    std::string feed = info.feed;
    json answer = co_await repository->getPlatformActivity(std::move(feed), business(), offset, search_);
    // A page without its list fails its read rather than show no entries.
    if (listed) answer = consoleListMap(answer);
    if (!alive || number != generation_) co_return;
    setState([&] {
      // A further page is added to the rows already held; a fresh read starts from an empty list,
      // so old rows do not linger after a refresh or a search.
      rows_ = platformAppendRows(offset > 0 ? std::move(rows_) : std::vector<json>{}, platformField(answer, "results"));
      nextOffset_ = platformNextOffset(answer);
      // Moved last, since the rows and the next offset are still read from `answer` above.
      data_ = std::move(answer);
      loading_ = false;
      loadingMore_ = false;
    });
  } catch (...) {
    const std::string message = failureText(std::current_exception());
    if (!alive || number != generation_) co_return;
    setState([&] {
      loading_ = false;
      loadingMore_ = false;
      // A failed fresh read puts the error on the page. A failed further page keeps the rows and
      // `nextOffset_`, so "Load more" can be pressed again, and is reported in a snack instead.
      if (offset == 0) error_ = message;
    });
    if (offset > 0) showPlatformSnack(context(), message, true);
  }
}

// Lets one write run at a time; a call made during another is dropped, not queued. `saving_` also
// disables the withdraw buttons and "New announcement" until `runWrite` clears it.
void PlatformActivityScreen::save(const char* name, std::function<async::Task<void>()> write) {
  if (saving_) return;
  setState([&] { saving_ = true; });
  async::spawn(runWrite(std::move(write)), name);
}

// Takes `write` by value so that the closure lives in this coroutine's frame: the callers pass
// coroutine lambdas, whose captures are read from the closure and would dangle if it were
// destroyed during the await.
async::Task<void> PlatformActivityScreen::runWrite(std::function<async::Task<void>()> write) {
  const auto alive = lifetime();
  bool done = true;
  bool unknown = false;
  bool stale = false;
  std::string failure;
  try {
    co_await write();
  } catch (...) {
    // The exception is sorted out inside the handler, as `std::current_exception` has nothing to
    // give once it is left. Only the plain results are carried on.
    done = false;
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
    failure = failureText(std::current_exception(), FailedWork::write);
  }
  if (!alive) co_return;
  // Made, perhaps made, or refused as the record moved on: the list shows what the server holds.
  if (done || stale) load();
  if (!done) showPlatformSnack(context(), writeFailureText(unknown, failure), true);
  // Cleared on success and on failure alike, or the page's write buttons would stay disabled. The
  // reload above has only been started and need not have finished.
  setState([&] { saving_ = false; });
}

// The dialog does the publishing, so this does not go through `save`. The list is read again after
// a published draft; a result in doubt has already asked for that through `.reload`, and a plain
// cancel reads nothing.
async::Task<void> PlatformActivityScreen::compose() {
  const auto alive = lifetime();
  auto repository = read(tenantRepositoryProvider);
  AnnouncementFormProps form{
      .publish = [repository](PlatformAnnouncementDraft draft, std::string key) -> async::Task<void> {
        co_await repository->publishPlatformAnnouncement(std::move(draft.title), std::move(draft.message), std::move(key));
      },
      .reload = [this, alive] {
        if (alive) load();
      }};
  const auto draft = co_await showAnnouncementForm(context(), std::move(form));
  if (alive && draft) load();
}

// Asks first, then hands the write to `save`. The screen is checked after the question because it
// may have closed while the dialog was open, and both `read` and `save` need it.
async::Task<void> PlatformActivityScreen::withdraw(std::int64_t id, std::string title) {
  const auto alive = lifetime();
  std::string question = title.empty() ? std::string("Businesses will no longer see this announcement.")
                                       : fmt::format("Businesses will no longer see \"{}\".", title);
  const bool confirmed = co_await askToConfirm(context(), "platform-announcement-withdraw", "Withdraw announcement?",
                                               std::move(question), "Cancel", "Withdraw", true);
  if (!alive || !confirmed) co_return;
  auto repository = read(tenantRepositoryProvider);
  save("withdrawing an announcement", [repository, id]() -> async::Task<void> {
    co_await repository->withdrawPlatformAnnouncement(id);
  });
}

// Keeps the submitted text rather than what is being typed, so "Load more" and refresh go on with
// the search that the shown rows came from. Submitting an empty field clears the search.
void PlatformActivityScreen::search(const std::string& text) {
  search_ = trimText(text);
  load();
}

Node PlatformActivityScreen::auditRow(BuildContext& context, const json& row) {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // Trimmed, so that a missing method or endpoint leaves no stray space at either end.
  const std::string title =
      trimText(platformRawText(platformField(row, "method")) + " " + platformRawText(platformField(row, "endpoint")));
  return Tappable{
      .onTap = [this, row] { async::spawn(openPlatformRecord(this->context(), PlatformRecordKind::audit, row), "audit record"); },
      .label = title,
      .child = Box{.padding = EdgeInsets::symmetric(16, 12), .child = Row{.gap = 12, .children = {
          Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = {
              Text{.text = title, .style = {.weight = 600}, .maxLines = 1},
              Text{.text = platformAuditSubtitle(row), .style = {.size = 12, .color = s.muted}, .maxLines = 2}}}},
          Icon{.name = "chevron_right", .color = s.muted}}}}};
}

// Draws one entry as a panel that opens to its message. Administrators and businesses share it;
// the activity decides whether the withdraw button appears.
Node PlatformActivityScreen::announcement(BuildContext&, const json& row, int index) {
  // A `withdrawn_at` that is absent, null or an empty text all count as still published.
  const bool withdrawn = !platformField(row, "withdrawn_at").is_null() && !platformRawText(platformField(row, "withdrawn_at")).empty();
  const std::optional<std::int64_t> id = platformInt(platformField(row, "id"));
  const std::string title = platformRawText(platformField(row, "title"));
  Nodes expanded{Text{.text = platformRawText(platformField(row, "message")), .selectable = true}};
  // Withdrawing needs the number of the record, so an entry without a readable id is shown without
  // the button. Its key then falls back to its position, such as "platform-announcement-row3".
  if (props().activity == PlatformActivity::announcements && !withdrawn && id) {
    expanded.push_back(Align{.alignment = alignment::centerRight, .child = Button{
        .key = fmt::format("platform-announcement-withdraw-{}", *id), .label = "Withdraw announcement",
        .icon = "block", .variant = ButtonVariant::outlined,
        .onPressed = [this, id = *id, title] { async::spawn(withdraw(id, title), "asking to withdraw"); },
        .enabled = !saving_}});
  }
  return ExpansionPanel{
      .key = fmt::format("platform-announcement-{}", id ? std::to_string(*id) : "row" + std::to_string(index)),
      .title = title,
      .subtitle = withdrawn ? std::string("Withdrawn") : platformActivityTime(platformField(row, "published_at")),
      .child = Box{.padding = EdgeInsets::symmetric(16, 8), .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = std::move(expanded)}}};
}

// Draws from `data_`, the whole answer, since the figures do not come as rows.
Node PlatformActivityScreen::insights(BuildContext& context) {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // A figure that is missing or unreadable shows as 0 rather than leaving its chip blank.
  const auto count = [&](const char* key) {
    return std::to_string(platformInt(platformField(data_, key)).value_or(0));
  };
  std::vector<json> days = platformMapList(platformField(data_, "registrations"));
  // The days are listed in the opposite order to the answer's.
  std::reverse(days.begin(), days.end());
  Nodes lines;
  for (const json& day : days) {
    lines.push_back(Box{.padding = EdgeInsets::symmetric(4, 8), .child = Row{.gap = 12, .children = {
        Expanded{.child = Text{.text = platformRawText(platformField(day, "day")), .maxLines = 1}},
        Text{.text = platformRawText(platformField(day, "total")), .style = {.weight = 700}}}}});
  }
  Node list = lines.empty() ? Node(Text{.text = "No activity in this period", .style = {.color = s.muted}})
                            : Node(Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(lines)});
  return Column{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
      Wrap{.spacing = 8, .runSpacing = 8, .children = {
          Chip{.label = countText(static_cast<double>(platformInt(platformField(data_, "businesses")).value_or(0)), "business", "businesses"), .icon = "apartment"},
          Chip{.label = count("new_businesses") + " registered in 30 days", .icon = "add_business"},
          Chip{.label = count("businesses_using_tavrin") + " used Tavrin in 30 days", .icon = "monitor_heart"}}},
      TavrinSectionCard{.key = "platform-insights-registrations", .child = std::move(list), .title = "Registrations by day",
                        .icon = "bar_chart", .look = CardLook::console}}};
}

Node PlatformActivityScreen::body(BuildContext& context) {
  // This comes before the test for empty rows, because insights do not depend on `rows_` and would
  // otherwise show "No records found."
  if (insightsPage()) return insights(context);
  const ConsoleTones s = consoleTones(context.theme().isDark());
  if (rows_.empty()) {
    return Box{.padding = EdgeInsets::all(32), .child = Center{.child = Text{.text = "No records found.", .style = {.color = s.muted}}}};
  }
  Nodes items;
  int index = 0;
  for (const json& row : rows_) {
    // The divider goes in front of each row but the first, so none is left after the last.
    if (!items.empty()) items.push_back(Divider{});
    items.push_back(props().activity == PlatformActivity::audit ? auditRow(context, row) : announcement(context, row, index));
    ++index;
  }
  return Box{.color = s.card, .border = Border{.color = s.border, .width = 1}, .radius = BorderRadius::all(16), .clip = true,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(items)}};
}

Node PlatformActivityScreen::build(BuildContext& context) {
  const PlatformActivityInfo& info = platformActivityInfo(props().activity);
  Nodes children;
  if (props().activity == PlatformActivity::audit) {
    children.push_back(TextField{.key = "platform-audit-search", .controller = &searchField_,
                                 .label = "Search by administrator, action or record ID", .prefixIcon = "search",
                                 .onSubmitted = [this](const std::string& text) { search(text); }});
  }
  children.push_back(body(context));
  // The offset is copied into the button's handler, so a press asks for the page that this build
  // offered even if `nextOffset_` has changed since.
  if (nextOffset_) {
    children.push_back(Center{.child = Button{.key = "platform-activity-more", .label = "Load more", .variant = ButtonVariant::outlined,
                                              .onPressed = [this, offset = *nextOffset_] { load(offset); },
                                              .enabled = !loadingMore_}});
  }
  Nodes actions;
  if (props().activity == PlatformActivity::announcements) {
    actions.push_back(Button{.key = "platform-announcement-new", .label = "New announcement", .icon = "add",
                             .onPressed = [this] { async::spawn(compose(), "composing an announcement"); },
                             .enabled = !saving_});
  }
  Node page = PlatformPageShell{.key = "platform-activity",
                                .title = info.label,
                                .subtitle = info.subtitle,
                                .icon = info.icon,
                                .loading = loading_,
                                .error = error_,
                                .onRefresh = [this] { load(); },
                                .actions = std::move(actions),
                                .children = std::move(children)};
  // The console page is returned as it is; the business page gets a background, an app bar and a
  // back button of its own.
  if (!business()) return page;

  Node back = IconButton{.key = "platform-activity-back", .icon = "arrow_back", .onPressed = [this] {
    auto* page = this->context().find<RoutePageInfo>();
    // Goes back to the previous page if there is one. When this page is the bottom of the stack,
    // nothing can be popped, so the button leads to the notifications list instead of doing
    // nothing.
    if (page && page->router && page->router->canPop()) {
      page->router->pop();
    } else if (auto* router = routerOf(this->context())) {
      router->go("/notifications/all");
    }
  }, .tooltip = "Back"};
  const Color background = context.theme().colors.background;
  return Box{.color = background, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {
      AppBar{.title = info.label, .leading = std::move(back)},
      Expanded{.child = std::move(page)}}}};
}
