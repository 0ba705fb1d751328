/*
 * Draws the follow-ups page and keeps its lists in step with the server. A load reads the
 * businesses with their counts and, depending on the chosen view, the due lists or the first page
 * of the log; the build methods then draw from the stored result. Loads share one generation
 * number, and an answer that finds a newer number is dropped. A loud load shows the loading state
 * and puts its failure on the page, while a quiet one leaves the content standing and reports
 * failure in a snack. Code that resumes after a wait checks the lifetime token before it touches
 * the screen.
 */
#include "screens/platform/platform_follow_ups_screen.hpp"

#include <set>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/console_providers.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

constexpr Color kStateViolet = Color::rgb(0x8B5CF6);
constexpr Color kRed = Color::rgb(0xEF4444);
constexpr Color kAmber = Color::rgb(0xF59E0B);
constexpr Color kGreen = Color::rgb(0x10B981);
constexpr Color kBlue = Color::rgb(0x3B82F6);
// Above this many rows a due list builds only the rows in view.
constexpr std::size_t kPlainRows = 12;

// Constructing this namespace-scope object is what ties the screen to the platform module; nothing
// else here refers to it by name. The builder ignores the request, so the screen opens the same
// way whatever the request holds.
const ScreenRegistration<PlatformFollowUpsScreen> kPlatformFollowUpsScreen{
    ScreenModule::platform, [](const ScreenRequest&) { return view<PlatformFollowUpsScreen>(); }};

// The first three colours match the summary figures in build, so a business's chip and the figure
// that counts it look alike. A state not listed here, or an empty one, falls through to blue.
Color stateColor(const std::string& state) {
  if (state == "dormant") return kRed;
  if (state == "at_risk") return kAmber;
  if (state == "never_started") return kStateViolet;
  if (state == "active") return kGreen;
  return kBlue;
}

// Email is the fallback, so an empty or unknown channel also gets the email icon.
std::string channelIcon(const std::string& channel) {
  if (channel == "call") return "phone";
  if (channel == "whatsapp") return "chat";
  return "email";
}

// The fallback applies when the field does not read as a whole number. A real 0 is kept:
// intOr(row, "follow_ups", 5) on a row holding 0 gives 0.
std::int64_t intOr(const json& row, const char* key, std::int64_t fallback) {
  return platformInt(platformField(row, key)).value_or(fallback);
}

Node mutedLine(std::string text, Color color, int weight = 400) {
  return Text{.text = std::move(text), .style = {.size = 12, .weight = weight, .color = color}};
}

// One follow-up: channel, business, what happened or when it is due, the texts it carries and, when given,
// its two actions.
struct FollowUpTile {
  Key key = {};
  json row;
  std::function<void()> onDo = {};
  std::function<void()> onCancel = {};

  // Builds from the tile's own copy of the row. The status decides the wording: a scheduled row
  // shows its due time, any other status shows its outcome and the time it was done.
  Node build(BuildContext& context) const {
    const ConsoleTones s = consoleTones(context.theme().isDark());
    const bool overdue = platformBool(platformField(row, "overdue"));
    const std::string status = platformRawText(platformField(row, "status"));
    const bool scheduled = status == "scheduled";
    std::string title = platformText(platformField(row, "tenant_name")) + " · " + platformText(platformField(row, "channel_label"));
    // The outcome label wins and the status label stands in when the outcome is blank. A finished
    // call could read "Corner Shop · Call · No answer", while a scheduled one stops at "Corner
    // Shop · Call".
    if (!scheduled) {
      const json& outcome = platformField(row, "outcome_label");
      title += " · " + (platformRawText(outcome).empty() ? platformText(platformField(row, "status_label")) : platformText(outcome));
    }
    // The time comes first and the optional parts follow in a fixed order. With a contact, 5
    // minutes and a name, a finished row reads as time, contact, "5 min", "by" and the name,
    // joined by dots.
    std::vector<std::string> parts{scheduled ? "Due " + followUpWhen(platformField(row, "scheduled_for"))
                                             : followUpWhen(platformField(row, "done_at"))};
    if (const std::string contact = platformRawText(platformField(row, "contact")); !contact.empty()) parts.push_back(contact);
    if (const auto minutes = platformInt(platformField(row, "duration_minutes"))) parts.push_back(fmt::format("{} min", *minutes));
    if (const std::string by = platformRawText(platformField(row, "done_by")); !by.empty()) parts.push_back("by " + by);

    Nodes lines{Text{.text = title, .style = {.weight = 700}, .maxLines = 2},
                mutedLine(platformJoin(parts, " · "), overdue ? kRed : s.muted)};
    // Blank fields add no line. The order here is the order on screen, and of the three only the
    // error text carries a prefix.
    for (const auto& [field, prefix] : {std::pair{"subject", ""}, std::pair{"notes", ""}, std::pair{"error", "Error: "}}) {
      const std::string text = platformRawText(platformField(row, field));
      if (!text.empty()) lines.push_back(Text{.text = prefix + text, .style = {.size = 13}});
    }
    // The message body can be long, so the tile offers a button that opens it in a dialog instead
    // of printing it inline.
    const std::string message = platformRawText(platformField(row, "message"));
    if (!message.empty()) {
      const std::string subject = platformRawText(platformField(row, "subject"));
      const std::string id = platformRawText(platformField(row, "id"));
      // The handler runs after build has returned, so subject and message are captured as copies.
      // The context is captured by reference and must still exist when the button is pressed.
      lines.push_back(Button{.key = "follow-up-message-" + id,
                             .label = status == "failed" ? "View attempted message" : "View message",
                             .variant = ButtonVariant::text,
                             .onPressed = [&context, subject, message] {
                               DialogOptions options{.maxWidth = 560};
                               // The dialog layer takes its own copies again, because it is built
                               // later than the press that opens it. Close uses the dialog's
                               // context, not the tile's, so that the popup being closed is this
                               // one.
                               OverlayBuilder layer = [subject, message](BuildContext& c) -> Node {
                                 return AlertDialog{.title = subject.empty() ? "Follow-up message" : subject,
                                                    .content = Text{.text = message, .selectable = true},
                                                    .actions = {Button{.label = "Close", .variant = ButtonVariant::text,
                                                                       .onPressed = [&c] { closePopup(c); }}}};
                               };
                               async::spawn(openDialog(context, options, std::move(layer)), "follow-up message");
                             }});
    }
    Nodes row_{Box{.width = 36, .height = 36, .alignment = alignment::center, .color = kBlue.withOpacity(0.12), .circle = true,
                   .child = Icon{.name = channelIcon(platformRawText(platformField(row, "channel"))), .size = 18, .color = kBlue}},
               Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
    // Giving either callback brings up both buttons, so a caller that wants one action should set
    // the two together. Tiles built without callbacks, as in tileList, are read-only.
    if (onDo || onCancel) {
      const std::string id = platformRawText(platformField(row, "id"));
      row_.push_back(Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {Button{.key = "follow-up-do-" + id, .label = "Do it now", .onPressed = onDo},
                                         Button{.key = "follow-up-cancel-" + id, .label = "Cancel", .variant = ButtonVariant::text,
                                                .onPressed = onCancel}}});
    }
    return Box{.key = key, .padding = EdgeInsets::all(12), .border = {overdue ? kRed : s.border, 1},
               .radius = BorderRadius::all(12),
               .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row_)}};
  }
};

// Builds every row at once and sets no actions. Both the log and a business's history sheet use
// it, so a change here shows in both places.
Node tileList(const std::vector<json>& rows) {
  Nodes tiles;
  for (const json& row : rows) {
    tiles.push_back(FollowUpTile{.key = "follow-up-" + platformRawText(platformField(row, "id")), .row = row});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(tiles)};
}

}  // namespace

std::string followUpFailureText(std::exception_ptr failure) {
  return failureText(failure);
}

// Reads a field as a list of texts. Anything but an array gives an empty list, and an item that is
// not a string is kept as its JSON text, so [5551, "5552"] becomes "5551" and "5552". businessCard
// relies on the empty result to decide which contact buttons get a handler.
std::vector<std::string> followUpList(const json& row, const char* key) {
  std::vector<std::string> items;
  const json& list = platformField(row, key);
  if (!list.is_array()) return items;
  for (const json& item : list) items.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return items;
}

// The first load waits until after the first frame, and by then the screen may already be gone,
// hence the lifetime check before reload touches it.
void PlatformFollowUpsScreen::initState() {
  afterFrame([this, alive = lifetime()] {
    if (alive.alive()) reload(false);
  });
}

void PlatformFollowUpsScreen::reload(bool quiet) { spawnFor(*this, _load(quiet), "follow-ups"); }

void PlatformFollowUpsScreen::_toast(const std::string& text, bool error) {
  if (mounted()) showPlatformSnack(context(), text, error);
}

// Gives back a copy, so the caller's row survives a reload that replaces the list. A row whose id
// does not read as a whole number matches nothing, and an id that is not in the current filter's
// list gives none.
std::optional<json> PlatformFollowUpsScreen::_business(std::int64_t id) const {
  for (const json& row : businesses_) {
    if (platformInt(platformField(row, "id")) == id) return row;
  }
  return std::nullopt;
}

// Reads the businesses and counts for every view, since the summary above the views needs them,
// and then what the current view shows besides. The result is collected in locals and stored in
// one step at the end, so a failure halfway leaves the old lists whole.
async::Task<void> PlatformFollowUpsScreen::_load(bool quiet) {
  const auto alive = lifetime();
  // Taking a new number makes any load still under way out of date. If load 4 is waiting when load
  // 5 starts, the answer to 4 finds 5 in generation_ and is dropped, whichever of them arrives
  // first.
  const std::int64_t generation = ++generation_;
  // The view is copied because view_ can change during the waits; the branches before and after
  // them must agree on which lists were read.
  const std::string view = view_;
  if (!quiet) {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
  }
  auto repository = read(followUpsRepositoryProvider);
  json engagement;
  std::vector<json> overdue;
  std::vector<json> today;
  std::vector<json> upcoming;
  ConsolePage history;
  std::optional<std::string> failure;
  try {
    auto engagementRead = repository->engagement(filter_, search_);
    if (view == "due") {
      auto overdueRead = repository->followUps(std::string("overdue"));
      auto todayRead = repository->followUps(std::string("today"));
      auto upcomingRead = repository->followUps(std::string("upcoming"));
      engagement = co_await std::move(engagementRead);
      overdue = co_await std::move(overdueRead);
      today = co_await std::move(todayRead);
      upcoming = co_await std::move(upcomingRead);
    } else if (view == "log") {
      auto historyRead = repository->followUpHistoryPage(1);
      engagement = co_await std::move(engagementRead);
      history = co_await std::move(historyRead);
    } else {
      engagement = co_await std::move(engagementRead);
    }
  } catch (...) {
    // The failure is kept as text and dealt with below, after the generation check, so that an
    // outdated load cannot report an error over newer content.
    failure = followUpFailureText(std::current_exception());
  }
  // The lifetime test must come first, because generation_ belongs to the screen. An outdated load
  // leaves loading_ alone too; the newer load clears it.
  if (!alive || generation != generation_) co_return;
  if (failure) {
    if (quiet) _toast(*failure, true);
    // loading_ is cleared even for a quiet load, since it may have overtaken a loud one that had
    // set the flag and will now be dropped. A quiet failure does not replace the page with an
    // error.
    setState([&] {
      if (!quiet) error_ = failure;
      loading_ = false;
    });
    co_return;
  }
  setState([&] {
    businesses_ = platformMapList(platformField(engagement, "results"));
    const json& counts = platformField(engagement, "counts");
    // Anything but an object is stored as an empty object, so the later lookups find no figure and
    // use their fallbacks.
    counts_ = counts.is_object() ? counts : json::object();
    dormantDays_ = intOr(engagement, "dormant_days", 14);
    atRiskDays_ = intOr(engagement, "at_risk_days", 7);
    // Only the lists this load read are replaced; those of the other views keep their last content
    // until their view is loaded again.
    if (view == "due") {
      overdue_ = std::move(overdue);
      today_ = std::move(today);
      upcoming_ = std::move(upcoming);
    } else if (view == "log") {
      // A fresh first page replaces the whole log, including older pages added before, and the
      // next-page mark starts over with it.
      historyRows_ = std::move(history.rows);
      historyNext_ = history.nextPage;
    }
    error_.reset();
    loading_ = false;
  });
}

// Appends the next log page. It does nothing when there is no further page or when one is already
// being read, so a second press cannot fetch the same page twice.
async::Task<void> PlatformFollowUpsScreen::_olderHistory() {
  if (!historyNext_ || loadingOlder_) co_return;
  const auto alive = lifetime();
  // The number is read but not raised: loading older rows must not cancel a running reload. A
  // reload started meanwhile does outdate this page, because it may have replaced the rows the
  // page was meant to follow.
  const std::int64_t generation = generation_;
  const std::int64_t page = *historyNext_;
  setState([&] { loadingOlder_ = true; });
  auto repository = read(followUpsRepositoryProvider);
  ConsolePage older;
  std::optional<std::string> failure;
  try {
    older = co_await repository->followUpHistoryPage(page);
  } catch (...) {
    failure = followUpFailureText(std::current_exception());
  }
  if (!alive) co_return;
  if (generation == generation_) {
    // On failure historyNext_ stays as it was, so pressing the button again asks for the same
    // page.
    if (failure) {
      _toast(*failure, true);
    } else {
      setState([&] {
        // New entries can push rows from one page to the next between two reads. If page 1 ended
        // with id 41 and page 2 now starts with 41, the insert reports it as already seen and the
        // row is skipped. Ids are compared as JSON text, so a number 7 and a string "7" count as
        // different.
        std::set<std::string> seen;
        for (const json& row : historyRows_) seen.insert(platformField(row, "id").dump());
        for (json& row : older.rows) {
          if (seen.insert(platformField(row, "id").dump()).second) historyRows_.push_back(std::move(row));
        }
        historyNext_ = older.nextPage;
      });
    }
  }
  // Cleared for an outdated answer as well; otherwise the button would stay disabled after a
  // reload overtook the page.
  setState([&] { loadingOlder_ = false; });
}

// Asks for the follow-ups of one business without naming a due group, then shows them in a bottom
// sheet. The business is taken by value because the list it came from may be replaced during the
// wait.
async::Task<void> PlatformFollowUpsScreen::_history(json business) {
  const auto alive = lifetime();
  auto repository = read(followUpsRepositoryProvider);
  std::optional<std::vector<json>> rows =
      co_await orShowFailure(repository->followUps(std::nullopt, platformInt(platformField(business, "id"))));
  // No rows object means the read failed and no sheet opens. An empty list is a valid answer and
  // opens the sheet with "No follow-ups yet".
  if (!alive || !rows) co_return;
  const std::string name = platformText(platformField(business, "name"));
  SheetOptions options{.initialHeightFactor = 0.7};
  // The sheet owns its rows, so a reload of the page behind it does not change what it shows. One
  // row reads "1 follow-up", three read "3 follow-ups".
  OverlayBuilder layer = [name, rows = std::move(*rows)](BuildContext&) -> Node {
    const std::string count = rows.empty() ? "No follow-ups yet"
                                           : fmt::format("{} follow-up{}", rows.size(), rows.size() == 1 ? "" : "s");
    return Box{.key = "follow-up-history-sheet", .padding = EdgeInsets::all(20),
               .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = name, .style = {.size = 20, .weight = 800}},
                                                            Text{.text = count}, tileList(rows)}}}};
  };
  co_await openBottomSheet(context(), options, std::move(layer));
}

async::Task<void> PlatformFollowUpsScreen::recount() {
  // The repository is read once, when the callable is made, and is held by it, so the write can
  // run later without going back to the provider.
  std::function<async::Task<void>()> call = [repository = read(followUpsRepositoryProvider)] { return repository->refresh(); };
  co_await writeThenReload(std::move(call), "Activity is being recounted. Refresh in a minute.", false);
}

void PlatformFollowUpsScreen::showView(const std::string& view) {
  if (view == view_) return;
  // A pending search timer would start a quiet load that overtakes the loud one below, and a
  // failure would then end in a snack instead of on the page. The typed text is not lost: search_
  // is already set, and the load here sends it.
  searchTimer_.cancel();
  setState([&] { view_ = view; });
  reload(false);
}

// Stores the trimmed text at once but waits 320 ms before loading. The load reads search_ when it
// runs, so it sends the newest text. It is quiet, so the list stays in place while the user types.
void PlatformFollowUpsScreen::searchChanged(const std::string& text) {
  search_ = trimText(text);
  searchTimer_ = async::Loop::current().startTimer(std::chrono::milliseconds(320), [this, alive = lifetime()] {
    if (alive.alive()) reload(true);
  });
}

// ---- views ----

Node PlatformFollowUpsScreen::businessCard(const json& business) {
  const ConsoleTones s = consoleTones(context().theme().isDark());
  const std::string id = platformRawText(platformField(business, "id"));
  const std::string card = "business-" + id;
  const std::string state = platformRawText(platformField(business, "state"));

  std::vector<std::string> info;
  if (const std::string vertical = platformRawText(platformField(business, "vertical_label")); !vertical.empty()) info.push_back(vertical);
  info.push_back("ID " + platformRawText(platformField(business, "schema_name")));
  info.push_back("signed up " + platformDateText(platformField(business, "created_at")));
  if (const std::string owner = platformRawText(platformField(business, "owner_name")); !owner.empty()) info.push_back("owner " + owner);
  if (const std::string email = platformRawText(platformField(business, "owner_email")); !email.empty()) info.push_back(email);

  Nodes lines{Row{.gap = 8, .children = {Expanded{.child = Text{.text = platformText(platformField(business, "name")),
                                                                 .style = {.size = 16, .weight = 700}, .maxLines = 2}},
                                          PlatformStatusChip{.status = platformText(platformField(business, "state_label")),
                                                             .color = stateColor(state)}}},
              mutedLine(platformJoin(info, " · "), s.muted)};
  // The count includes the business itself, so 1 or a missing value means no namesake and no
  // warning. A value of 3 warns about 2 others.
  const std::int64_t sameName = intOr(business, "same_name", 1);
  if (sameName > 1) {
    lines.push_back(mutedLine(fmt::format("Same name as {} other business - possibly signed up twice", sameName - 1), kAmber, 700));
  }
  std::vector<std::string> activity;
  // A missing number of days means the business was never used, which differs from 0: 0 gives
  // "Quiet 0 days", 1 gives "Quiet 1 day", and no value gives "Never used".
  if (const auto quiet = platformInt(platformField(business, "days_quiet"))) {
    activity.push_back(fmt::format("Quiet {} day{}", *quiet, *quiet == 1 ? "" : "s"));
  } else {
    activity.push_back("Never used");
  }
  if (!platformField(business, "last_activity_at").is_null()) {
    activity.push_back("last activity: " + platformRawText(platformField(business, "last_activity")) + " " +
                       platformRelativeTime(platformField(business, "last_activity_at")));
  }
  activity.push_back(countText(static_cast<double>(intOr(business, "sales_30d", 0)), "sale") + " in 30 days");
  lines.push_back(mutedLine(platformJoin(activity, " · "), s.muted));

  const std::vector<std::string> phones = followUpList(business, "phones");
  const std::vector<std::string> emails = followUpList(business, "emails");
  if (!phones.empty() || !emails.empty()) {
    lines.push_back(mutedLine(platformJoin({platformJoin(phones, " · "), platformJoin(emails, " · ")}, "  ·  "), s.muted));
  }
  Nodes chips;
  if (const json& last = platformField(business, "last_follow_up"); last.is_object()) {
    chips.push_back(Chip{.label = "Last: " + platformText(platformField(last, "outcome_label")) + " · " +
                                  platformRelativeTime(platformField(last, "done_at")),
                         .icon = channelIcon(platformRawText(platformField(last, "channel")))});
  }
  if (const json& next = platformField(business, "next_follow_up"); next.is_object()) {
    const bool overdue = platformBool(platformField(next, "overdue"));
    Node chip = Chip{.label = std::string(overdue ? "Overdue" : "Next") + ": " + followUpWhen(platformField(next, "scheduled_for")),
                     .icon = channelIcon(platformRawText(platformField(next, "channel")))};
    // An overdue chip is wrapped in a red tinted box. The explicit Node gives both branches of the
    // choice the same type.
    chips.push_back(overdue ? Node(Box{.color = kRed.withOpacity(0.1), .radius = BorderRadius::all(16), .child = std::move(chip)})
                            : std::move(chip));
  }
  if (!chips.empty()) lines.push_back(Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)});

  // Makes the handler for a contact button from a label and a member function, so the three
  // channels share one path through act. The second argument is left empty from this card. The
  // label is held as a bare pointer, so pass a string literal; the handler outlives this call.
  const auto press = [this, card, business](const char* name, async::Task<void> (PlatformFollowUpsScreen::*action)(json, std::optional<json>)) {
    return [this, card, business, name, action] {
      act(card, name, [this, business, action] { return (this->*action)(business, std::nullopt); });
    };
  };
  lines.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = {
      Button{.key = "follow-up-call-" + id, .label = "Call", .icon = "phone", .variant = ButtonVariant::outlined,
             .onPressed = phones.empty() ? std::function<void()>() : press("follow-up call", &PlatformFollowUpsScreen::_call)},
      Button{.key = "follow-up-whatsapp-" + id, .label = "WhatsApp", .icon = "chat", .variant = ButtonVariant::outlined,
             .onPressed = phones.empty() ? std::function<void()>() : press("follow-up whatsapp", &PlatformFollowUpsScreen::_whatsApp)},
      Button{.key = "follow-up-email-" + id, .label = "Email", .icon = "email", .variant = ButtonVariant::outlined,
             .onPressed = emails.empty() ? std::function<void()>() : press("follow-up email", &PlatformFollowUpsScreen::_email)},
      Button{.key = "follow-up-schedule-" + id, .label = "Schedule", .icon = "event", .variant = ButtonVariant::outlined,
             .onPressed = [this, card, business] {
               act(card, "follow-up schedule", [this, business] { return _schedule(business); });
             }},
      Button{.key = "follow-up-history-" + id, .label = fmt::format("History ({})", intOr(business, "follow_ups", 0)),
             .icon = "history", .variant = ButtonVariant::text,
             .onPressed = [this, business] { spawnFor(*this, _history(business), "follow-up history"); }}}});
  return Box{.key = "follow-up-business-" + id, .padding = EdgeInsets::all(16), .color = s.card, .border = {s.border, 1},
             .radius = BorderRadius::all(16),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

Node PlatformFollowUpsScreen::_businessesView() {
  Nodes children{PlatformSearchBar{.key = "follow-ups-search", .hint = "Search businesses, industries or contacts",
                                   .onChanged = [this](const std::string& text) { searchChanged(text); },
                                   .controller = &searchField_},
                 PlatformSegmentedFilter{.key = "follow-ups-filter", .selected = filter_,
                                         .options = {{"attention", "Needs attention"}, {"dormant", "Dormant"},
                                                     {"at_risk", "Slowing down"}, {"never_started", "Never started"},
                                                     {"all", "All"}},
                                         .onChanged = [this](const std::string& value) {
                                           // The filter is stored before the reload because the
                                           // load reads filter_ for its request. The quiet load
                                           // keeps the present cards up until the answer comes.
                                           setState([&] { filter_ = value; });
                                           reload(true);
                                         }}};
  if (businesses_.empty()) {
    children.push_back(PlatformEmptyState{.icon = "verified", .title = "Nobody to follow up", .message = "No business matches this filter."});
  } else {
    for (const json& business : businesses_) children.push_back(businessCard(business));
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// The rows must belong to something that outlives this call, as the screen's own lists do: the
// lazy list keeps a pointer to them. Do not pass a temporary.
Node PlatformFollowUpsScreen::dueSection(const std::string& key, const std::string& title, const std::vector<json>& rows,
                                         const std::string& empty) {
  const auto tile = [this](const json& row) -> Node {
    const std::string card = "follow-up-" + platformRawText(platformField(row, "id"));
    // Each action holds a copy of the row, so it still works on the row that was pressed if a
    // reload replaces the list before the action is done.
    return FollowUpTile{.key = card, .row = row,
                        .onDo = [this, card, row] { act(card, "follow-up now", [this, row] { return _doFollowUp(row); }); },
                        .onCancel = [this, card, row] { act(card, "follow-up cancel", [this, row] { return _cancel(row); }); }};
  };
  Node child;
  if (rows.empty()) {
    child = Text{.text = empty};
  } else if (rows.size() <= kPlainRows) {
    Nodes tiles;
    for (const json& row : rows) tiles.push_back(tile(row));
    child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                   .children = std::move(tiles)};
  } else {
    // The lazy list gets a fixed height to scroll within. With an estimated 96 per row and a gap
    // of 10, about five rows fit in 560, so a list of 13 builds far fewer than 13 tiles up front.
    const std::vector<json>* shown = &rows;
    child = SizedBox{.height = 560,
                     .child = LazyList{.key = "follow-ups-" + key + "-rows", .itemCount = static_cast<int>(rows.size()),
                                       .itemBuilder = [shown, tile](BuildContext&, int index) -> Node {
                                         const auto at = static_cast<std::size_t>(index);
                                         // The pointer sees the list as it is now, while itemCount
                                         // dates from the last build. If a reload shrank the list
                                         // from 20 rows to 15, index 17 gets an empty box instead
                                         // of reading past the end.
                                         if (at >= shown->size()) return SizedBox{};
                                         return tile((*shown)[at]);
                                       },
                                       .estimatedExtent = 96, .gap = 10}};
  }
  return TavrinSectionCard{.key = "follow-ups-" + key, .child = std::move(child), .title = title, .look = CardLook::console};
}

Node PlatformFollowUpsScreen::_dueView() {
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
      dueSection("overdue", "Overdue", overdue_, "Nothing overdue."),
      dueSection("today", "Today", today_, "Nothing else due today."),
      dueSection("upcoming", "Coming up", upcoming_, "Nothing scheduled.")}};
}

Node PlatformFollowUpsScreen::_logView() {
  Nodes children;
  if (historyRows_.empty()) {
    children.push_back(PlatformEmptyState{.icon = "history", .title = "No follow-ups yet",
                                          .message = "Calls, WhatsApp messages and emails appear here."});
  } else {
    children.push_back(TavrinSectionCard{.key = "follow-ups-log", .child = tileList(historyRows_), .title = "Every follow-up",
                                         .look = CardLook::console});
  }
  // The button depends on the next-page mark alone and disappears once the last page is in. While
  // a page loads it is disabled and its label changes.
  if (historyNext_) {
    children.push_back(Button{.key = "follow-ups-older", .label = loadingOlder_ ? "Loading…" : "Load older follow-ups",
                              .variant = ButtonVariant::text,
                              .onPressed = [this] { spawnFor(*this, _olderHistory(), "older follow-ups"); },
                              .enabled = !loadingOlder_});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

Node PlatformFollowUpsScreen::build(BuildContext& context) {
  // Watching comes before the access check and its early return, so the denied page is also
  // rebuilt when the sign-in state changes.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};

  const auto countOr = [this](const char* key, std::size_t fallback) {
    const auto value = platformInt(platformField(counts_, key));
    return value ? *value : static_cast<std::int64_t>(fallback);
  };
  const std::int64_t overdue = countOr("overdue", overdue_.size());
  const std::int64_t dueToday = countOr("due_today", today_.size());
  // With 2 overdue and 3 due today the figure is 5, its caption reads "2 overdue · 3 today" and
  // the view's label becomes "Due (5)". At 0 the label is plain "Due".
  const std::int64_t due = overdue + dueToday;
  const std::vector<PlatformMetric> metrics{
      {.label = "Dormant", .value = std::to_string(countOr("dormant", 0)),
       .caption = fmt::format("Quiet {}+ days", dormantDays_), .icon = "bedtime", .color = kRed},
      {.label = "Slowing down", .value = std::to_string(countOr("at_risk", 0)),
       .caption = fmt::format("Quiet {}+ days", atRiskDays_), .icon = "trending_down", .color = kAmber},
      {.label = "Never started", .value = std::to_string(countOr("never_started", 0)),
       .caption = "Signed up, never used it", .icon = "hourglass_empty", .color = kStateViolet},
      {.label = "Due now", .value = std::to_string(due), .caption = fmt::format("{} overdue · {} today", overdue, dueToday),
       .icon = "alarm", .color = kBlue}};

  // Any view name other than "due" and "log" shows the businesses, matching the last branch of
  // _load. A new view needs a case in both places. The "attention" used for this view is separate
  // from the filter value of the same name.
  Node shown = view_ == "due" ? _dueView() : view_ == "log" ? _logView() : _businessesView();
  Nodes children{
      ExpansionPanel{.key = "follow-ups-summary", .title = "Activity summary", .card = true,
                     .initiallyExpanded = !isPlatformCompact(context),
                     .child = PlatformMetricGrid{.key = "follow-ups-figures", .metrics = metrics}},
      PlatformSegmentedFilter{.key = "follow-ups-views", .selected = view_,
                              .options = {{"attention", "Businesses"},
                                          {"due", due >= 1 ? fmt::format("Due ({})", due) : std::string("Due")},
                                          {"log", "Log"}},
                              .onChanged = [this](const std::string& value) { showView(value); }},
      std::move(shown)};

  return PlatformPageShell{
      .key = "platform-follow-ups",
      .title = "Follow-ups",
      .subtitle = "Businesses that went quiet - reach them by call, WhatsApp or email",
      .icon = "support_agent",
      .loading = loading_,
      .error = error_,
      .onRefresh = [this] { reload(false); },
      .actions = {IconButton{.key = "follow-ups-recount", .icon = "sync",
                             .onPressed = [this] { spawnFor(*this, recount(), "follow-ups recount"); },
                             .tooltip = "Recount activity now"}},
      .children = std::move(children)};
}
