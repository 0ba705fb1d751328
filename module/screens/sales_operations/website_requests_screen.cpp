/*
 * Lists the requests customers sent from the website on a page of their own and, per module,
 * behind a banner that opens a sheet. The page and the sheet draw their rows with tiles, and a
 * tapped row goes through openRequest to RequestDialog, where mark starts _save. The page reads
 * websiteRequestsProvider, while the banner and the sheet read moduleWebsiteRequestsProvider by
 * module key. A status change therefore invalidates both, or one of the views would go on showing
 * the old status. The wording of the banner and the body of an update are plain functions without
 * widgets.
 */
#include "screens/sales_operations/website_requests_screen.hpp"

#include <memory>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/share_links.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/website_requests_providers.hpp"
#include "screens/sales_operations/online_orders_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "core/widgets/opener_scope.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

using namespace website_requests;
using online_orders::_text;

namespace {

using namespace ui;

// Registers the screen under the sales operations module while the program's static objects are
// set up, so no function here has to be called for it.
const ScreenRegistration<WebsiteRequestsScreen> kWebsiteRequestsScreen{ScreenModule::salesOperations};

// Gives 0 when the request has no "id" or when the value can't be read as an integer, so callers
// need no check of their own. The value is wrapped as a plain nlohmann::json because a Request is
// the ordered kind.
std::int64_t idOf(const Request& request) {
  const auto found = request.find("id");
  return found == request.end() ? 0 : json_value::integer(nlohmann::json(*found)).value_or(0);
}

// The sentence a status change failed with, shown on the page that opened the dialog.
using ShowError = std::function<void(std::string)>;

// The dialog gets its own copy of the request, so a reread of the lists while it is open doesn't
// change what it shows.
struct RequestDialogProps {
  Request request = {};
  // May be empty: _save tests it before calling.
  ShowError showError = {};
};

// One request: who sent it, how to reach them, what they wrote, and the business's notes.
class RequestDialog final : public ConsumerStatefulViewOf<RequestDialogProps> {
 public:
  // The stored notes fill the box once, when the dialog starts. Setting them in build would
  // overwrite what staff are typing at each rebuild.
  void initState() override { notes_.setText(_text(props().request, "staff_notes")); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const Request& request = props().request;
    Nodes lines{Text{.text = _text(request, "name"), .style = {.size = 15, .weight = 700}}};
    Nodes links;
    // A missing phone gives no button. The number is captured by value because the press comes
    // long after this build has returned; the email below works the same way.
    if (const std::string phone = _text(request, "phone"); !phone.empty()) {
      links.push_back(Button{.label = phone, .icon = "call", .variant = ButtonVariant::text,
                             .onPressed = [phone] { async::spawn(UrlLauncher::launch(telephoneAddress(phone)), "calling a customer"); }});
    }
    if (const std::string email = _text(request, "email"); !email.empty()) {
      links.push_back(Button{.label = email, .icon = "mail", .variant = ButtonVariant::text,
                             .onPressed = [email] { async::spawn(UrlLauncher::launch(mailAddress(email)), "writing to a customer"); }});
    }
    // Without a phone and an email there is no row at all, so the column doesn't spend one of its
    // gaps on an empty line.
    if (!links.empty()) lines.push_back(Wrap{.spacing = 8, .runSpacing = 4, .children = std::move(links)});
    lines.push_back(Text{.text = _text(request, "message")});
    const auto details = request.find("details");
    // Details of another shape, such as a list or a plain string, are passed over; items() gives
    // usable names for an object's members.
    if (details != request.end() && details->is_object()) {
      for (const auto& [key, value] : details->items()) {
        // _text reads a named field of a request, so each value is wrapped as a small request with
        // the one field "value". A detail {"size": "M"} then reads "size: M".
        Request entry{{"value", value}};
        lines.push_back(Text{.text = key + ": " + _text(entry, "value"), .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
      }
    }
    lines.push_back(TextField{.key = "website-request-notes", .controller = &notes_, .label = "Your notes", .multiline = true,
                              .minLines = 1, .maxLines = 3});
    return AlertDialog{.title = _text(request, "title"),
                       .content = Box{.maxHeight = 420,
                                      .child = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}},
                       .actions = {Button{.key = "website-request-close", .label = "Close the request", .variant = ButtonVariant::text,
                                          .onPressed = [this] { mark("closed"); }, .enabled = !saving_},
                                   Button{.key = "website-request-contacted", .label = "We contacted them",
                                          .onPressed = [this] { mark("contacted"); }, .enabled = !saving_}}};
  }

 private:
  // The buttons turn off at the next rebuild, so a second press can still arrive before that. The
  // check on saving_ drops it, and one change is sent at a time.
  void mark(std::string status) {
    if (saving_) return;
    ui::spawnFor(*this, _save(std::move(status)), "marking a website request");
  }

  // Sends the status with the notes, then either closes the dialog or turns its buttons on again.
  // What is needed after the wait is taken before it, since the dialog may be gone when the answer
  // comes.
  async::Task<void> _save(std::string status) {
    // Lives as long as this coroutine's frame, so it covers the whole wait and lets go on every
    // way out.
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const auto popup = popupOf(context());
    const ShowError showError = props().showError;
    setState([&] { saving_ = true; });
    auto repository = read(websiteRequestsRepositoryProvider);
    std::optional<std::string> failure;
    bool stale = false;
    try {
      // The notes are read here, at the press, so text typed while the request is on its way isn't
      // part of this update.
      co_await repository->update(idOf(props().request), updateBody(status, notes_.text()));
    } catch (const std::exception& error) {
      // Asked inside the handler, because std::current_exception gives the exception only while it
      // is being handled. The reading again waits until the dialog is known to be alive.
      stale = failureLeavesPageStale(std::current_exception());
      failure = writeFailureText(error);
    }
    // Past this line the code uses members of the dialog, so nothing may be placed above it that
    // touches them after the wait.
    if (!alive) co_return;
    if (failure) {
      // The dialog keeps the notes; marked again, the same change goes under the first press's key. Perhaps
      // marked, or refused because the request moved on meanwhile, the requests are read again.
      if (stale) {
        invalidate(websiteRequestsProvider);
        invalidate(moduleWebsiteRequestsProvider);
      }
      // Turns both buttons on again; without it a failed change could not be tried a second time
      // from this dialog.
      setState([&] { saving_ = false; });
      if (showError) showError(*failure);
      co_return;
    }
    // The dialog doesn't know which module the request belongs to, so the module provider is
    // invalidated without a key, beside the full list.
    invalidate(websiteRequestsProvider);
    invalidate(moduleWebsiteRequestsProvider);
    // Closing comes last, after the lists have been marked for reading again, so the page
    // underneath doesn't settle on the old status.
    popup.close();
  }

  TextController notes_;
  // True from the press until a failure. After a success it stays true, as the dialog closes.
  bool saving_ = false;
};

// Opens the request over `owner`'s page; a failed status change is told on that page while it is shown.
void openRequest(StatefulView& owner, const Request& request) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // The callback can outlive the page, so it carries the page's lifetime token beside the
  // reference and looks at the token before it touches the reference.
  ShowError showError = [&owner, alive = owner.lifetime()](std::string message) {
    if (alive) AppSnackBar::showError(owner.context(), std::move(message));
  };
  // The builder runs after this function has returned, hence the copies of the request and the
  // callback. The opener's providers are taken now, while its context is at hand.
  OverlayBuilder builder = [scope = openerProviders(owner.context()), request, showError](BuildContext&) -> Node {
    return scope(view<RequestDialog>(RequestDialogProps{.request = request, .showError = showError}));
  };
  async::spawn(openResponsiveDialog(owner.context(), std::move(options), std::move(builder)), "opening a website request");
}

// One row of a list: who sent the request, its title and time, and its status. The key is a member
// so that tiles can give each row an identity.
struct RequestTile {
  Key key = {};
  Request request = {};
  std::function<void()> onTap = {};
  Node build(BuildContext&) const {
    // The inner closure copies the request and the tap handler, so it doesn't depend on this tile
    // object still being there when it runs.
    return Builder{.builder = [request = request, onTap = onTap](BuildContext& context) -> Node {
      const Theme& theme = context.theme();
      // Decides the look of the row: status "new" gives the unread icon in the primary colour and
      // a name of weight 800, any other status the opened icon and weight 500.
      const bool fresh = _text(request, "status") == "new";
      std::string subtitle = _text(request, "title");
      // A creation time that gives no local text leaves the title alone, without a dangling
      // separator.
      if (auto at = online_orders::localTimeText(_text(request, "created_at"), true)) subtitle += " · " + *at;
      return Tappable{.onTap = onTap,
                      .label = _text(request, "name"),
                      .radius = BorderRadius::all(12),
                      .child = Box{.padding = EdgeInsets::all(14),
                                   .color = theme.colors.surface,
                                   .border = {theme.colors.outline.withOpacity(0.35), 1},
                                   .radius = BorderRadius::all(12),
                                   .child = Row{.gap = 12,
                                                .children = {Icon{.name = fresh ? "mark_email_unread" : "drafts",
                                                                  .color = fresh ? theme.colors.primary : theme.colors.onSurfaceVariant},
                                                             Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                      .children = {Text{.text = _text(request, "name"),
                                                                                                        .style = {.size = 14, .weight = fresh ? 800 : 500},
                                                                                                        .maxLines = 1},
                                                                                                   Text{.text = subtitle,
                                                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                                        .maxLines = 2}}}},
                                                             Text{.text = _text(request, "status_display"),
                                                                  .style = {.size = 12, .weight = 600, .color = theme.colors.onSurfaceVariant}}}}}};
    }};
  }
};

// Shared by the page and the module sheet. The owner is the view that opens the dialog and later
// shows its failures, so it must be the view the rows are drawn in.
Node tiles(StatefulView& owner, const std::vector<Request>& requests) {
  Nodes rows;
  for (const Request& request : requests) {
    // The key follows the request and not its position: id 12 becomes "website-request-12", so a
    // row keeps its identity when filtering or a reread moves it. The tap handler holds its own
    // copy of the request.
    rows.push_back(RequestTile{.key = Key("website-request-" + std::to_string(idOf(request))), .request = request,
                               .onTap = [&owner, request] { openRequest(owner, request); }});
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

struct ModuleRequestsProps {
  std::string moduleKey;
};

// The sheet of one module's requests, closed ones too.
class ModuleRequests final : public ConsumerStatefulViewOf<ModuleRequestsProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& requests = watch(moduleWebsiteRequestsProvider(props().moduleKey));
    // An error wins over any value the provider may still hold. The pointer leads into the watched
    // state and is used within this build only.
    const std::vector<Request>* list = requests.hasError() ? nullptr : requests.valueOrNull();
    Nodes body{Text{.text = "From your website", .style = {.size = 17, .weight = 700}}};
    if (!list || list->empty()) {
      body.push_back(Text{.text = "Nothing to answer.", .style = {.color = context.theme().colors.onSurfaceVariant}});
    } else {
      body.push_back(tiles(*this, *list));
    }
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {Expanded{.child = Scroll{.padding = EdgeInsets::only(16, 4, 16, 24),
                                                        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(body)}}}}};
  }
};

struct BarProps {
  std::string moduleKey;
};

class Bar final : public ConsumerStatefulViewOf<BarProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& requests = watch(moduleWebsiteRequestsProvider(props().moduleKey));
    // A box without size stands for "no banner", so the page below it starts at the top. These
    // checks come before value(), which needs a value to be there.
    if (requests.isLoading() || requests.hasError() || !requests.hasValue()) return SizedBox{.width = 0, .height = 0};
    const auto text = bannerText(requests.value());
    // bannerText gives nothing when each request is closed, and the banner then takes no room
    // either.
    if (!text) return SizedBox{.width = 0, .height = 0};
    const Theme& theme = context.theme();
    const Color fg = theme.colors.onPrimaryContainer;
    return Tappable{.onTap = [this] { open(); },
                    .label = *text,
                    .radius = BorderRadius{},
                    .child = Box{.key = "website-requests-bar", .padding = EdgeInsets::symmetric(16, 10), .width = infinity,
                                 .color = theme.colors.primaryContainer,
                                 .child = Row{.gap = 10,
                                              .children = {Icon{.name = "public", .size = 20, .color = fg},
                                                           Expanded{.child = Text{.text = *text, .style = {.weight = 700, .color = fg}, .maxLines = 1}},
                                                           Text{.text = "View", .style = {.weight = 600, .color = fg}},
                                                           Icon{.name = "chevron_right", .size = 20, .color = fg}}}}};
  }

 private:
  // Copies the module key and takes the providers of the opener before the sheet exists, as the
  // builder runs later and must not reach back into this view.
  void open() {
    SheetOptions options{.initialHeightFactor = 0.7, .maxHeightFactor = 0.95};
    OverlayBuilder builder = [scope = openerProviders(context()), key = props().moduleKey](BuildContext&) -> Node {
      // The sheet has a snack bar host of its own because its rows name the sheet as their owner:
      // a failed status change is then shown inside the sheet instead of behind it.
      return SnackBarHost{.child = scope(view<ModuleRequests>(ModuleRequestsProps{.moduleKey = key}))};
    };
    async::spawn(openBottomSheet(context(), options, std::move(builder)), "opening the website requests");
  }
};

}  // namespace

namespace website_requests {

// Counts every request that isn't "closed" as open and the "new" ones among them as fresh.
// Statuses new, new, contacted, closed give open 3 and fresh 2, so the text is "2 new from your
// website · 3 open".
std::optional<std::string> bannerText(const std::vector<Request>& requests) {
  int open = 0, fresh = 0;
  for (const Request& request : requests) {
    const std::string status = _text(request, "status");
    if (status == "closed") continue;
    ++open;
    if (status == "new") ++fresh;
  }
  if (open == 0) return std::nullopt;
  // Nothing new, but some still open: one contacted request reads "1 website request to answer",
  // two read "2 website requests to answer".
  if (fresh == 0) return std::to_string(open) + " website request" + (open == 1 ? "" : "s") + " to answer";
  std::string text = std::to_string(fresh) + " new from your website";
  // The open count is added only when it says more than the fresh count; with two requests, both
  // new, the text stays "2 new from your website".
  if (fresh < open) text += " · " + std::to_string(open) + " open";
  return text;
}

// Both fields are always present. Notes of "  called back " go out as "called back", and notes of
// blanks alone go out as an empty string, not as a missing field.
nlohmann::json updateBody(const std::string& status, const std::string& notes) {
  return {{"status", status}, {"staff_notes", trimText(notes)}};
}

}  // namespace website_requests

// Hands its own key on to the inner view, so the identity a page gives the banner also holds for
// the view that keeps the state.
Node WebsiteRequestsBar::build(BuildContext&) const { return view<Bar>(BarProps{.moduleKey = moduleKey}, key); }

// The child is expanded under the banner, so it gets the full height whenever the banner has no
// size.
Node WithWebsiteRequests::build(BuildContext&) const {
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {WebsiteRequestsBar{.moduleKey = moduleKey}, Expanded{.child = child}}};
}

Node WebsiteRequestsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& requests = watch(websiteRequestsProvider);
  // Picks one of three bodies for a list, a failure or a wait; the app bar below stays the same
  // for all of them.
  Node body = requests.when(
      [&](const std::vector<Request>& list) -> Node {
        // Handled before FilteredList, so a business without requests sees an explanation and no
        // search box or filters.
        if (list.empty()) {
          return Center{.child = Box{.padding = EdgeInsets::all(32),
                                     .child = Text{.text = "Nothing yet. What customers send from your website appears here.",
                                                   .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}}};
        }
        return FilteredList<Request>{
            .items = list,
            .searchTexts = [](const Request& r) {
              // The search looks in these four fields; email and notes are not searched.
              return ListSearchValues{_text(r, "name"), _text(r, "phone"), _text(r, "title"), _text(r, "message")};
            },
            .builder = [this](BuildContext&, const std::vector<Request>& shown) -> Node {
              // Rows are built from the filtered requests, not from the whole list. Pulling to
              // refresh invalidates the provider, which makes the watching page build again.
              return WorkspaceRefreshIndicator{
                  .onRefresh = [this] { invalidate(websiteRequestsProvider); },
                  .child = Scroll{.padding = EdgeInsets::only(16, 4, 16, 32),
                                  .child = Center{.child = Box{.width = infinity, .maxWidth = 900, .child = tiles(*this, shown)}}}};
            },
            .searchHint = "Find by name, phone or request",
            .filters = listFiltersBy<Request>(list, [](const Request& r) { return _text(r, "status_display"); })};
      },
      [this, &theme](std::exception_ptr, const std::string& message) -> Node {
        // The retry invalidates the provider just as the refresh does, so the page leaves this
        // message through the same watch.
        return Center{.child = Box{.padding = EdgeInsets::all(32),
                                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = withoutExceptionPrefix(message),
                                                                     .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center},
                                                                Button{.key = "website-requests-retry", .label = "Try again", .icon = "refresh",
                                                                       .onPressed = [this] { invalidate(websiteRequestsProvider); }}}}}};
      },
      [] () -> Node { return SkeletonList{.count = 6, .padding = EdgeInsets::all(16)}; });
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Website requests"}, Expanded{.child = std::move(body)}}}};
}
