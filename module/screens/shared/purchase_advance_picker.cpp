/*
 * Lets the user choose one drawer cash advance from a list fetched as the dialog opens.
 * pickPurchaseAdvance starts the read without waiting for it and shows the dialog at once. Both
 * sides share one AdvanceLoad: loadAdvances fills it and AdvanceListView draws its current status,
 * redrawing when the read reports through the changed callback. Tapping a line closes the popup
 * with that line's id and label, which becomes the result of the awaited dialog.
 */
#include "screens/shared/purchase_advance_picker.hpp"

#include <memory>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "ui/overlay.hpp"

namespace {

constexpr const char* kPath = "/api/pos-sessions/cash-movements/purchase-advances/";
constexpr const char* kSeparator = " \u00b7 ";

// A record that is no object, an absent key and a value that yields no text all give an empty
// string, so callers need no checks of their own.
std::string textOf(const nlohmann::json& advance, const char* key) {
  if (!advance.is_object() || !advance.contains(key)) return {};
  return json_value::text(advance.at(key)).value_or(std::string());
}

// The read the picker shows, started before the dialog opens; the dialog's content follows it.
struct AdvanceLoad {
  enum class Status { loading, failed, done };
  Status status = Status::loading;
  std::vector<nlohmann::json> advances;
  // Set while the list view is mounted and empty otherwise, because the read can end before the
  // view exists or after it is gone.
  std::function<void()> changed;
};

// Takes the shared pointer by value, so the state outlives a dialog that is closed while the
// request is still running.
async::Task<void> loadAdvances(std::shared_ptr<AdvanceLoad> load, std::optional<std::int64_t> returnSessionId) {
  try {
    ApiCall call;
    if (returnSessionId) call.queryParameters = {{"return_session", *returnSessionId}};
    const auto answer = co_await ApiService::instance().get(kPath, std::move(call));
    const auto list = nlohmann::json::parse(answer.data.dump());
    // Thrown inside the try, so an answer of the wrong shape ends in the same failed status as a
    // request or parse error.
    if (!list.is_array()) throw std::runtime_error("The drawer cash list is no list");
    load->advances.assign(list.begin(), list.end());
    load->status = AdvanceLoad::Status::done;
  } catch (const std::exception&) {
    load->status = AdvanceLoad::Status::failed;
  }
  // Runs after either outcome, once status and advances have their final values.
  if (load->changed) load->changed();
}

class AdvanceListView final : public ui::StatefulViewOf<std::shared_ptr<AdvanceLoad>> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const AdvanceLoad& load = *props();
    const Theme& theme = context.theme();
    Node body;
    if (load.status == AdvanceLoad::Status::loading) {
      body = Box{.padding = EdgeInsets::all(24), .child = Center{.child = CircularProgress{}}};
    } else if (load.status == AdvanceLoad::Status::failed) {
      body = Text{.text = "Could not load available drawer cash. Reconnect and try again."};
    } else if (load.advances.empty()) {
      body = Text{.text = "No approved drawer advances have money remaining."};
    } else {
      Nodes tiles;
      for (const auto& advance : load.advances) {
        // The id falls back to 0 when the record is no object or its id is missing or no integer.
        // The option carries the same title that the line shows.
        PurchaseAdvanceOption option{json_value::integer(advance.is_object() ? advance.value("id", nlohmann::json())
                                                                             : nlohmann::json())
                                         .value_or(0),
                                     purchaseAdvanceTitle(advance)};
        Nodes texts{Text{.text = option.label, .maxLines = 2}};
        if (auto subtitle = purchaseAdvanceSubtitle(advance); !subtitle.empty()) {
          texts.push_back(Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
        }
        // The option is captured by value because the loop's own variable is gone by the time of
        // the tap.
        tiles.push_back(Tappable{.onTap = [this, option] { closePopup(this->context(), option); },
                                 .label = option.label,
                                 .hoverColor = theme.colors.primary.withOpacity(0.06),
                                 .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                                              .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children = std::move(texts)}}});
      }
      body = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(tiles)}};
    }
    return SizedBox{.width = 420, .child = std::move(body)};
  }

 protected:
  void initState() override {
    // The data lives in the shared load, so setState has nothing to assign. A read that ended
    // earlier needs no signal, since the first build already sees its status.
    props()->changed = [this] { setState(); };
  }
  // The read may still hold the load after the dialog closes; without this reset it would call
  // setState on a disposed view.
  void dispose() override { props()->changed = nullptr; }
};

}  // namespace

std::string purchaseAdvanceTitle(const nlohmann::json& advance) {
  // A missing or unreadable balance is shown as zero.
  const auto balance = advance.is_object() && advance.contains("balance")
                           ? json_value::number(advance.at("balance")).value_or(0)
                           : 0.0;
  return textOf(advance, "reason") + kSeparator + PriceFormatter::format(balance) + " left";
}

std::string purchaseAdvanceSubtitle(const nlohmann::json& advance) {
  std::vector<std::string> parts;
  if (advance.is_object() && advance.contains("created_at")) {
    if (auto created = json_value::timestamp(advance.at("created_at"))) parts.push_back(formatLocalMediumDate(*created));
  }
  if (auto session = textOf(advance, "session_number"); !session.empty()) parts.push_back(session);
  std::string joined;
  // The separator goes before each part except the first: a date and session "S-12" give "<date> ·
  // S-12", a session alone gives just "S-12".
  for (const auto& part : parts) joined += (joined.empty() ? "" : kSeparator) + part;
  return joined;
}

async::Task<std::optional<PurchaseAdvanceOption>> pickPurchaseAdvance(ui::BuildContext& context,
                                                                      std::optional<std::int64_t> returnSessionId) {
  auto load = std::make_shared<AdvanceLoad>();
  async::spawn(loadAdvances(load, returnSessionId), "drawer cash advances");
  ui::ResponsiveDialogOptions options{};
  // Captures the shared pointer, so building the dialog again shows the same read instead of
  // starting another.
  auto builder = [load](ui::BuildContext& c) -> ui::Node {
    return ui::AlertDialog{.title = "Choose drawer cash",
                           .content = ui::view<AdvanceListView>(load),
                           .actions = {ui::Button{.label = "Cancel", .variant = ui::ButtonVariant::text,
                                                  .onPressed = [&c] { ui::closePopup(c); }}}};
  };
  co_return co_await ui::showResponsiveDialog<PurchaseAdvanceOption>(context, options, builder);
}
