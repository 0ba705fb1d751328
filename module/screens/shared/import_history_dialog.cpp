/*
 * Shows past imports in a dialog and lets the user void one batch at a time. The view gets its
 * batches from the caller's loader and draws one of four states: loading, failure, empty or the
 * list. An undo goes from a row's button to a reason dialog, which calls back into a send lambda;
 * the result returns through a shared slot, becomes a snack bar text and is followed by a fresh
 * load. Code that resumes after a wait tests the view's lifetime before touching the view, since
 * the dialog may be closed meanwhile.
 */
#include "screens/shared/import_history_dialog.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/utils/business_locale.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/feedback.hpp"
#include "ui/overlay.hpp"

namespace {

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Falls back from the file name to the import date to a bare word, so a row has a title even when
// the batch carries neither. importBatchSubtitle relies on this order to avoid showing the date
// twice.
std::string titleOf(const ImportBatch& batch) {
  if (!batch.fileName.empty()) return batch.fileName;
  if (batch.importedAt) return "Imported " + importDateText(localDateOf(*batch.importedAt));
  return "Import";
}

// The records' noun for one of them: "sales" → "sale".
std::string oneOf(const std::string& noun) { return noun.size() > 1 && noun.back() == 's' ? noun.substr(0, noun.size() - 1) : noun; }

// Counts the records that still stand, not those imported: a batch of 12 with 2 already voided
// says "All 10 sales". With one left, the noun, verb and pronouns all turn singular, which is why
// there are two endings.
std::string undoMessage(const ImportBatch& batch, const std::string& noun) {
  const bool one = batch.standing == 1;
  std::string message = (one ? "The 1 " + oneOf(noun) : "All " + std::to_string(batch.standing) + " " + noun) + " imported";
  if (batch.importedAt) message += " on " + importDateText(localDateOf(*batch.importedAt));
  if (!batch.fileName.empty()) message += " from " + batch.fileName;
  if (one) {
    return message +
           " is voided: its payments, stock and books are reversed. It stays on record, marked cancelled, so "
           "you can import the right file afterwards.";
  }
  return message +
         " are voided: their payments, stock and books are reversed. They stay on record, marked cancelled, so "
         "you can import the right file afterwards.";
}

// The snack bar after an undo: success when nothing failed, else the count and the first two reasons.
std::pair<bool, std::string> undoOutcome(const nlohmann::json& answer, const std::string& noun) {
  const JsonFields fields(answer);
  const nlohmann::json* summaryValue = fields.find("summary");
  // A summary that is absent or not an object is read as an empty one, so the lookups below find
  // nothing and the starting values, 0 failed and "0" voided, stay.
  const nlohmann::json summary = summaryValue && summaryValue->is_object() ? *summaryValue : nlohmann::json::object();
  const JsonFields totals(summary);
  std::int64_t failed = 0;
  if (const auto* value = totals.find("failed"); value && value->is_number()) failed = json_value::integer(*value).value_or(0);
  std::string voided = "0";
  // Kept as text because it only goes into the message; a value that json_value::text can't read
  // is shown as its JSON form. The singular noun is chosen by comparing with "1".
  if (const auto* value = totals.find("voided")) voided = json_value::text(*value).value_or(value->dump());
  if (failed == 0) return {true, "Import undone - " + voided + " " + (voided == "1" ? oneOf(noun) : noun) + " voided"};
  std::vector<std::string> messages;
  if (const auto* results = fields.find("results"); results && results->is_array()) {
    for (const auto& item : *results) {
      // The object test must come first, as value() throws on any other JSON type. An item without
      // a status yields null, which differs from "failed", and is passed over.
      if (!item.is_object() || item.value("status", nlohmann::json()) != "failed") continue;
      const std::string text = JsonFields(item).text("message");
      // The same reason often repeats over many records, so each distinct text is kept once, in
      // the order of the results. Two failures with one shared reason give "10 voided, 2 could not
      // be: <reason>".
      if (std::find(messages.begin(), messages.end(), text) == messages.end()) messages.push_back(text);
    }
  }
  if (messages.size() > 2) messages.resize(2);
  std::string joined;
  for (const auto& text : messages) joined += (joined.empty() ? "" : " ") + text;
  return {false, voided + " voided, " + std::to_string(failed) + " could not be: " + joined};
}

// What showImportHistory hands to the view. The tasks copy the functions and the noun they need
// out of it before they first wait.
struct HistoryProps {
  ImportBatchLoader load;
  std::string noun;
  ImportBatchUndo undo;
};

// Holds the list and at most one running undo. The first load replaces the progress circle; later
// loads leave the old rows in place until the new answer arrives.
class ImportHistoryView final : public ui::StatefulViewOf<HistoryProps> {
 public:
  // The list loads when the dialog is first shown.
  void initState() override { ui::spawnFor(*this, reload(), "import history"); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    Node content;
    if (loading_) {
      content = Box{.height = 120, .alignment = alignment::center, .child = CircularProgress{.size = 28, .strokeWidth = 3}};
    } else if (failure_) {
      content = Text{.text = "Could not load past imports: " + *failure_, .style = {.color = theme.colors.error}};
    } else if (batches_.empty()) {
      content = Text{.text = "No " + props().noun + " have been imported yet."};
    } else {
      Nodes rows;
      for (size_t i = 0; i < batches_.size(); ++i) {
        if (i > 0) rows.push_back(Divider{});
        rows.push_back(batchRow(context, batches_[i]));
      }
      content = Box{.child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(rows)}}};
    }
    // The dialog lies above the opener's snack bar host, so it carries its own for the undo's outcome, over
    // an area as tall as the list would be (at most 460).
    const double rows = static_cast<double>(batches_.size());
    // Allows 64 for a row plus 16: 3 batches give 208, and from 7 on (464) the cap of 460 holds
    // and the list scrolls. The three states without rows share 120, the height of the loading
    // box.
    const double height = loading_ || failure_ || batches_.empty() ? 120.0 : std::min(460.0, rows * 64 + 16);
    return Box{.width = 560, .height = height, .maxWidth = 560,
               .child = SnackBarHost{.child = Box{.key = messages_, .child = content}}};
  }

 private:
  ui::Node batchRow(ui::BuildContext& context, const ImportBatch& batch) {
    using namespace ui;
    const Theme& theme = context.theme();
    Node trailing = SizedBox{};
    // A batch with nothing left standing has no undo, so its row ends in an empty box.
    if (batch.standing > 0) {
      if (undoing_ && *undoing_ == batch.batchId) {
        trailing = CircularProgress{.size = 18, .strokeWidth = 2};
      } else {
        trailing = Button{.key = Key("undo-" + batch.batchId),
                          .label = "Undo",
                          .icon = "undo",
                          .variant = ButtonVariant::text,
                          .onPressed = [this, batch] { spawnFor(*this, undoBatch(batch), "undo import"); },
                          .enabled = !undoing_,
                          .foreground = theme.colors.error};
      }
    }
    return Box{.padding = EdgeInsets::symmetric(4, 10),
               .child = Row{.gap = 12,
                            .children = {Expanded{.child = Column{
                                             .gap = 2,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.text = titleOf(batch), .style = {.weight = 700}},
                                                          Text{.text = importBatchSubtitle(batch, props().noun),
                                                               .style = theme.text.bodySmall.merge({.color = theme.colors.onSurfaceVariant})}}}},
                                         trailing}}};
  }

  async::Task<void> reload() {
    // Taken while the view surely exists. After each wait it tells whether `this` may still be
    // used.
    const auto alive = lifetime();
    const auto load = props().load;
    co_await async::yield();  // past the build that asked for it
    if (!alive) co_return;
    // Optional so that an empty list, which is a valid answer, stays distinct from a load that
    // failed.
    std::optional<std::vector<ImportBatch>> batches;
    std::string failure;
    try {
      batches = co_await load();
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive) co_return;
    // A failure leaves batches_ as it was, but build tests failure_ first and shows the message
    // instead of the rows. The next load that succeeds clears it.
    setState([&] {
      loading_ = false;
      if (batches) {
        batches_ = std::move(*batches);
        failure_.reset();
      } else {
        failure_ = failure;
      }
    });
  }

  // Takes the batch by value so that it lives in the task's own frame across the waits. The flow
  // is: ask for a reason, send, tell the outcome, then read the list again.
  async::Task<void> undoBatch(ImportBatch batch) {
    if (undoing_) co_return;
    const auto alive = lifetime();
    const std::string noun = props().noun;
    std::string message = undoMessage(batch, noun);
    // Sent from the reason dialog, which keeps the reason through a refusal or an unknown outcome.
    auto outcome = std::make_shared<std::optional<std::pair<bool, std::string>>>();
    // Returns nothing when the reason dialog is done, or a text for it to show while it stays
    // open. The lambda is moved into that dialog, so the server's answer reaches this task through
    // `outcome`, which both share.
    SaveOf<std::string> send = [this, alive, undo = props().undo, batchId = batch.batchId, noun,
                                outcome](std::string reason) -> async::Task<std::optional<std::string>> {
      if (!alive) co_return std::nullopt;
      setState([&] { undoing_ = batchId; });
      std::optional<nlohmann::json> answer;
      std::exception_ptr failure;
      try {
        answer = co_await undo(batchId, std::move(reason));
      } catch (...) {
        failure = std::current_exception();
      }
      if (!alive) co_return std::nullopt;
      // Cleared before the result is looked at, so a refusal or an unknown outcome leaves the
      // rows' buttons usable again.
      setState([&] { undoing_.reset(); });
      if (!failure) {
        *outcome = undoOutcome(*answer, noun);
        co_return std::nullopt;
      }
      // A failure with a known outcome is reported as it stands. Only an unknown one may have
      // changed the server's records, and so goes on to the reload below.
      if (writeOutcomeOf(failure) != WriteOutcome::unknown) co_return failureText(failure);
      // Perhaps undone: the batches read again show what the server holds.
      ui::spawnFor(*this, reload(), "past imports after an unknown undo");
      co_return std::string(kMayHaveBeenRecorded);
    };
    const bool undone = co_await sendWithCorrectionReason(context(), "undo-import", "Undo import", std::move(message), "Undo this import?",
                                                          true, std::move(send));
    // An empty slot means that no answer was stored, for instance because the view went away
    // during the send; there is then nothing to tell.
    if (!alive || !undone || !*outcome) co_return;
    const auto [ok, said] = **outcome;
    notify(ok ? AppSnackBarType::success : AppSnackBarType::error, said);
    // Marks the batch as busy again for the reload: the old rows are still on screen, and their
    // Undo buttons would otherwise accept a press on a batch just voided. reload stores a
    // std::exception as failure_ rather than throwing it, so the mark is also cleared after a
    // failed load.
    setState([&] { undoing_ = batch.batchId; });
    co_await reload();
    if (alive) setState([&] { undoing_.reset(); });
  }

  // Where the snack bars go: an element inside the dialog's own host.
  void notify(AppSnackBarType type, std::string message) {
    // The key has no element while its box is not mounted; the message is then dropped.
    if (ui::Element* inside = messages_.currentElement()) AppSnackBar::show(*inside, type, std::move(message));
  }

  ui::GlobalKey messages_;
  // True only until the first load ends; nothing sets it again.
  bool loading_ = true;
  std::vector<ImportBatch> batches_;
  std::optional<std::string> failure_;
  // The identifier of the batch being undone or read again afterwards; unset when the buttons may
  // be pressed.
  std::optional<std::string> undoing_;
};

}  // namespace

ImportBatchUndo undoUnderDecisionKey(std::shared_ptr<DecisionKeys> keys, KeyedImportBatchUndo undo) {
  // The task reads `keys` and `undo` from the function object after it has waited, so that object
  // must be kept until the task ends. The view does so by holding a copy in its send lambda.
  return [keys = std::move(keys), undo = std::move(undo)](std::string batch, std::string reason) -> async::Task<nlohmann::json> {
    // Built before `batch` is moved away. Batch "42" gives "undo:42", the same string for attempt
    // and settle, so that both speak of one decision.
    const std::string decision = "undo:" + batch;
    nlohmann::json answer;
    std::exception_ptr failure;
    try {
      answer = co_await undo(std::move(batch), std::move(reason), keys->attempt(decision));
    } catch (...) {
      failure = std::current_exception();
    }
    // The failure is held back until here so that the decision is settled on success and on
    // failure alike. It is then thrown on unchanged, because the view judges the outcome from the
    // same exception.
    keys->settle(decision, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
    if (failure) std::rethrow_exception(failure);
    co_return answer;
  };
}

std::string importDateText(const Date& date) {
  return BusinessLocale::date(date);
}

std::string importBatchSubtitle(const ImportBatch& batch, const std::string& noun) {
  std::vector<std::string> parts;
  // Only with a file name, since without one titleOf already shows the import date as the row's
  // title.
  if (!batch.fileName.empty() && batch.importedAt) parts.push_back("Imported " + importDateText(localDateOf(*batch.importedAt)));
  parts.push_back(countText(static_cast<double>(batch.count), oneOf(noun), noun));
  if (batch.firstDate) {
    std::string range = importDateText(*batch.firstDate);
    // A batch whose records all fall on one day shows that day once, not a range from it to
    // itself.
    if (batch.lastDate && *batch.lastDate != *batch.firstDate) range += " - " + importDateText(*batch.lastDate);
    parts.push_back("dated " + range);
  }
  // With count 12 and standing 10 the row shows the total and "2 already voided"; with standing 0
  // it shows "undone" and no total; with all 12 standing, the total alone.
  if (batch.standing > 0) parts.push_back("total " + PriceFormatter::format(batch.total));
  if (batch.standing <= 0) {
    parts.push_back("undone");
  } else if (batch.standing < batch.count) {
    parts.push_back(std::to_string(batch.count - batch.standing) + " already voided");
  }
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : " \xC2\xB7 ") + part;
  return out;
}

async::Task<void> showImportHistory(ui::BuildContext& context, ImportBatchLoader load, std::string noun,
                                    std::string title, ImportBatchUndo undo) {
  HistoryProps props{std::move(load), std::move(noun), std::move(undo)};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 620};
  auto builder = [props, title](ui::BuildContext&) -> ui::Node {
    return ui::AlertDialog{.title = title,
                           .content = ui::view<ImportHistoryView>(props),
                           .actions = {ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                             // Uses the builder's own context, which lies inside the dialog, to
                             // close it; `context` outside belongs to the page that opened it.
                             return ui::Button{.label = "Close", .variant = ui::ButtonVariant::text,
                                               .onPressed = [&c] { ui::closePopup(c); }};
                           }}}};
  };
  co_await ui::showResponsiveDialog<bool>(context, options, builder);
}
