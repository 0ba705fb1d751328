#include "screens/shared/past_import.hpp"

#include <algorithm>
#include <any>
#include <chrono>

#include "core/utils/model_fields.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/import_steps.hpp"
#include "core/widgets/tones.hpp"
#include "ui/router_view.hpp"

#include "core/components/standard_page.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;
using Status = PastImportStatus;

using tones::kGreen;
using tones::kBlue;
using tones::kRed;
using tones::kAmber;
using tones::kGrey;
constexpr std::size_t kResultsShown = 500;

std::string sizeText(std::size_t count) { return std::to_string(count); }

Color statusColor(Status status) {
  switch (status) {
    case Status::imported: return kGreen;
    case Status::duplicate:
    case Status::ready: return kBlue;
    case Status::failed: break;
  }
  return kRed;
}

const char* statusIcon(Status status) {
  switch (status) {
    case Status::imported: return "check_circle";
    case Status::duplicate: return "content_copy";
    case Status::ready: return "schedule";
    case Status::failed: break;
  }
  return "error_outline";
}

Node summaryCard(const KitTones& tones, const char* key, const char* label, std::size_t value, Color color) {
  return Expanded{.child = Box{.key = Key(key),
                               .padding = EdgeInsets::all(12),
                               .color = color.withOpacity(tones.dark ? 0.16 : 0.08),
                               .border = {.color = color.withOpacity(0.35), .width = 1},
                               .radius = BorderRadius::all(12),
                               .child = Column{.gap = 2,
                                               .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = sizeText(value), .style = {.size = 24, .weight = 700, .color = color}},
                                                            Text{.text = label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}}};
}

Node resultRow(BuildContext& c, const PastImportResult& result) {
  const KitTones t = kitTones(c.theme());
  const Color color = statusColor(result.status);
  std::string detail = result.message;
  if (result.number && !result.number->empty()) detail += (detail.empty() ? "" : " - ") + *result.number;
  Nodes texts{Text{.text = result.label, .style = {.size = 13, .weight = 600, .color = t.strong}, .maxLines = 1}};
  if (!detail.empty()) texts.push_back(Text{.text = detail, .style = {.size = 12, .color = t.muted}});
  return Box{.padding = EdgeInsets::symmetric(12, 8),
             .color = t.surface,
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = statusIcon(result.status), .size = 18, .color = color},
                                       Box{.width = 72.0,
                                           .child = Text{.text = "Row " + std::to_string(result.row + 2),
                                                         .style = {.size = 12, .weight = 700, .color = color}, .maxLines = 1}},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}}};
}

}  // namespace

PastImportStatus pastImportStatusOf(const std::string& word) {
  if (word == "imported") return Status::imported;
  if (word == "duplicate") return Status::duplicate;
  if (word == "ready") return Status::ready;
  return Status::failed;
}

std::map<std::int64_t, json> pastImportAnswers(const json& answer) {
  std::map<std::int64_t, json> byRow;
  if (!answer.is_object() || !answer.contains("results") || !answer["results"].is_array()) return byRow;
  for (const auto& entry : answer["results"]) {
    if (!entry.is_object()) continue;
    const auto row = entry.find("row");
    if (row == entry.end() || !row->is_number_integer()) continue;
    byRow.emplace(row->get<std::int64_t>(), entry);
  }
  return byRow;
}

PastImportResult pastImportResultOf(std::size_t index, std::string label, const std::map<std::int64_t, json>& answers,
                                    const std::optional<std::string>& failure, const char* numberKey) {
  PastImportResult result{.row = index, .label = std::move(label)};
  if (failure) {
    result.message = "Connection problem: " + *failure + ". Retry this row.";
  } else if (const auto found = answers.find(static_cast<std::int64_t>(index + 2)); found != answers.end()) {
    const json& entry = found->second;
    result.status = pastImportStatusOf(entry.contains("status") ? jsonDumpText(entry["status"]) : std::string());
    result.message = entry.contains("message") ? jsonDumpText(entry["message"]) : std::string();
    if (entry.contains(numberKey) && !entry[numberKey].is_null()) result.number = jsonDumpText(entry[numberKey]);
  } else {
    result.message = "No answer from the server for this row. Retry it.";
  }
  return result;
}

std::int64_t pastImportSummaryCount(const json& answer, const char* key) {
  if (!answer.is_object() || !answer.contains("summary") || !answer["summary"].is_object()) return 0;
  const json& summary = answer["summary"];
  const auto found = summary.find(key);
  if (found == summary.end() || !found->is_number()) return 0;
  return static_cast<std::int64_t>(found->get<double>());
}

async::Task<void> showPastImportCheck(BuildContext& context, std::string single, std::string noun, std::int64_t ready,
                                      std::int64_t duplicate, std::int64_t failed) {
  DialogOptions options{.maxWidth = 520};
  const std::string text = "Nothing has been imported yet.\n\n- " + countText(static_cast<double>(ready), single, noun) +
                           " will be imported\n- " + std::to_string(duplicate) +
                           (duplicate == 1 ? " is already in the system and will be skipped\n- " : " are already in the system and will be skipped\n- ") +
                           countText(static_cast<double>(failed), "row") + (failed == 1 ? " has a problem" : " have problems") +
                           " and will be listed after the import";
  OverlayBuilder builder = [text](BuildContext& c) -> Node {
    return AlertDialog{.key = "import-check-dialog",
                       .title = "File check",
                       .content = Scroll{.child = Text{.key = "import-check-text", .text = text}},
                       .actions = {Button{.key = "import-check-close", .label = "Close", .onPressed = [&c] { closePopup(c, true); }}}};
  };
  co_await showDialog<bool>(context, options, builder);
}

async::Task<bool> askToLeaveWithFailedRows(BuildContext& context, std::size_t failed) {
  DialogOptions options{.maxWidth = 480};
  OverlayBuilder builder = [failed](BuildContext& c) -> Node {
    return AlertDialog{.title = "Leave without saving failed rows?",
                       .content = Text{.text = sizeText(failed) +
                                               " rows were not imported. Save them first so you can fix and import them again - "
                                               "this list is not kept after you leave."},
                       .actions = {Button{.key = "leave-stay", .label = "Stay", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "leave-anyway", .label = "Leave anyway", .onPressed = [&c] { closePopup(c, true); },
                                          .background = kRed}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(context, options, builder);
  co_return answer.value_or(false);
}

void leavePastImport(BuildContext& context, bool imported, const std::string& fallback) {
  auto* page = context.find<RoutePageInfo>();
  if (!page || !page->router) return;
  if (page->router->canPop()) {
    page->router->pop(std::any(imported));
  } else {
    page->router->go(fallback);
  }
}

std::string newPastImportBatch() {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  return "imp-" + std::to_string(now.count());
}

std::optional<std::string> pastImportExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string extension = lowerText(fileName.substr(dot + 1));
  if (extension != "csv" && extension != "xlsx" && extension != "xls") return std::nullopt;
  return extension;
}

Node PastImportUpload::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const bool narrow = context.metrics().size.width < 600;
  Nodes items{Center{.child = Icon{.name = icon, .size = narrow ? 40.0 : 52.0, .color = kBlue}},
              Text{.text = title, .style = {.size = narrow ? 20.0 : 24.0, .weight = 700, .color = tones.strong}, .align = TextAlign::center},
              Text{.text = description, .style = {.size = 13, .color = tones.muted}, .align = TextAlign::center},
              templateBox};
  Node dropContent = Column{.gap = 8,
                            .crossAxisAlignment = CrossAxisAlignment::center,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {reading ? Node(CircularProgress{.size = 32, .strokeWidth = 3, .color = kBlue})
                                                 : Node(Icon{.name = "folder_open", .size = 40, .color = kBlue}),
                                         Text{.text = reading ? "Reading file..." : "Click to select a file",
                                              .style = {.size = 15, .weight = 600, .color = kBlue}, .align = TextAlign::center},
                                         Text{.text = "Supports .xlsx, .xls and .csv", .style = {.size = 12, .color = tones.muted},
                                              .align = TextAlign::center}}};
  Node drop = Box{.key = "import-drop-zone",
                  .padding = EdgeInsets::all(narrow ? 20 : 32),
                  .color = kBlue.withOpacity(tones.dark ? 0.12 : 0.05),
                  .border = {.color = kBlue.withOpacity(0.6), .width = 1.5},
                  .radius = BorderRadius::all(14),
                  .child = Center{.child = dropContent}};
  if (!reading) drop = Tappable{.onTap = onPickFile, .label = "Click to select a file", .radius = BorderRadius::all(14), .child = drop};
  items.push_back(std::move(drop));
  items.push_back(Center{.child = Button{.key = "upload-blank-template",
                                         .label = savingTemplate ? "Saving..." : "Or download a blank template instead",
                                         .icon = savingTemplate ? "" : "download",
                                         .variant = ButtonVariant::text,
                                         .onPressed = onBlankTemplate,
                                         .enabled = !savingTemplate,
                                         .loading = savingTemplate}});
  auto chips = [](const std::vector<std::string>& names, bool isRequired) {
    Nodes out;
    for (const auto& name : names) out.push_back(ImportFieldChip{.name = name, .required = isRequired});
    return Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(out)};
  };
  const auto heading = [&tones](const char* text) {
    return Text{.text = text, .style = {.size = 15, .weight = 700, .color = tones.strong}};
  };
  items.push_back(Box{.padding = EdgeInsets::all(16),
                      .color = tones.surface,
                      .border = {.color = tones.border, .width = 1},
                      .radius = BorderRadius::all(12),
                      .child = Column{.gap = 10,
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {heading("Required Columns"), chips(required, true),
                                                   Text{.text = requiredNote, .style = {.size = 12, .color = tones.muted}},
                                                   heading("Optional Columns"), chips(optional, false),
                                                   Text{.text = optionalNote, .style = {.size = 12, .color = tones.muted}}}}});
  return Scroll{.padding = EdgeInsets::all(narrow ? 16 : 24),
                .child = Center{.child = Box{.maxWidth = 560,
                                             .child = Column{.gap = 16,
                                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min,
                                                             .children = std::move(items)}}}};
}

Node PastImportPreviewBar::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const bool narrow = context.metrics().size.width < 700;
  Node texts = Column{.gap = 2,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = fileName, .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 1},
                                   Text{.key = "preview-count", .text = subtitle, .style = {.size = 12, .color = tones.muted}}}};
  Node check = Button{.key = "preview-check", .label = "Check file", .icon = checking ? "" : "fact_check",
                      .variant = ButtonVariant::outlined, .onPressed = onCheck, .enabled = enabled, .loading = checking};
  if (!checkTooltip.empty()) check = Tooltip{.message = checkTooltip, .child = std::move(check)};
  Node start = Button{.key = "preview-import", .label = importLabel, .icon = "upload", .onPressed = onImport, .enabled = enabled};
  Node back = IconButton{.key = "preview-back", .icon = "arrow_back", .onPressed = onBack, .tooltip = "Back"};
  return Box{.padding = EdgeInsets::symmetric(16, 10),
             .color = tones.surface,
             .child = narrow ? Node(Column{.gap = 8,
                                           .crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .children = {Row{.gap = 8, .children = {back, Expanded{.child = texts}}},
                                                        Row{.gap = 8, .children = {Expanded{.child = check}, Expanded{.child = start}}}}})
                             : Node(Row{.gap = 8, .children = {back, Expanded{.child = texts}, check, start}})};
}

Node PastImportDayOrder::build(BuildContext&) const {
  const std::string lead = countText(static_cast<double>(ambiguous), "date") + " such as 04/05/2025 could mean two different days. ";
  const std::string text = detected ? lead + "Other dates in your file show how it writes dates, so they will be read as below - "
                                             "change it if that is wrong."
                                    : lead + "Choose how your file writes them:";
  return Column{.gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {ImportNotice{.key = "preview-dates", .icon = "event", .text = text, .color = detected ? kBlue : kAmber},
                             SegmentedButtons{.key = "preview-day-order",
                                              .segments = {{.value = "day", .label = "04/05/2025 = 4 May"},
                                                           {.value = "month", .label = "04/05/2025 = April 5"}},
                                              .selected = dayFirst ? "day" : "month",
                                              .onChanged = [on = onChanged](const std::string& value) { if (on) on(value == "day"); }}}};
}

std::string pastImportMissingText(const std::vector<std::string>& missing, bool noKey, const std::string& noKeyText) {
  std::string text;
  if (!missing.empty()) {
    text = "Missing required columns: ";
    for (std::size_t at = 0; at < missing.size(); ++at) text += (at > 0 ? ", " : "") + missing[at];
    text += ".";
  }
  if (noKey) text += (text.empty() ? "" : " ") + noKeyText;
  return text;
}

Node PastImportMapping::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes chips;
  for (std::size_t at = 0; at < headers.size(); ++at) {
    chips.push_back(ImportMappingChip{.header = headers[at],
                                      .fieldLabel = at < labels.size() ? labels[at] : std::nullopt,
                                      .required = at < required.size() && required[at]});
  }
  return Column{.gap = 14,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = "Column Mapping", .style = {.size = 15, .weight = 700, .color = tones.strong}},
                             Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}}};
}

Node PastImportProgress::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes items{Center{.child = Icon{.name = "cloud_upload", .size = 48, .color = kBlue}},
              Text{.text = title, .style = {.size = 18, .weight = 700, .color = tones.strong}, .align = TextAlign::center},
              Text{.key = "import-progress-count", .text = std::to_string(processed) + " of " + std::to_string(total),
                   .style = {.color = tones.muted}, .align = TextAlign::center},
              LinearProgress{.key = "import-progress", .value = total > 0 ? static_cast<double>(processed) / total : 0.0,
                             .height = 6, .color = kBlue}};
  if (!label.empty()) {
    items.push_back(Text{.key = "import-progress-label", .text = label, .style = {.size = 12, .color = tones.muted},
                         .maxLines = 1, .align = TextAlign::center});
  }
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .maxWidth = 480,
                             .child = Column{.gap = 12,
                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(items)}}};
}

Node PastImportDone::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const auto count = [this](Status status) {
    return static_cast<std::size_t>(std::count_if(results->begin(), results->end(),
                                                  [status](const PastImportResult& one) { return one.status == status; }));
  };
  const std::size_t imported = count(Status::imported);
  const std::size_t duplicates = count(Status::duplicate);
  const std::size_t failed = count(Status::failed);
  Nodes head;
  if (failed == 0) {
    head.push_back(Center{.child = Icon{.name = "check_circle", .size = 56, .color = kGreen}});
    head.push_back(Text{.key = "done-title", .text = "Import complete", .style = {.size = 20, .weight = 700, .color = tones.strong},
                        .align = TextAlign::center});
  } else {
    head.push_back(Center{.child = Icon{.name = "info", .size = 56, .color = kAmber}});
    head.push_back(Text{.key = "done-title", .text = sizeText(failed) + " " + (failed == 1 ? "row was" : "rows were") + " not imported",
                        .style = {.size = 20, .weight = 700, .color = tones.strong}, .align = TextAlign::center});
    head.push_back(Text{.text = failureNote, .style = {.size = 13, .color = tones.muted}, .align = TextAlign::center});
  }
  head.push_back(Row{.gap = 10,
                     .children = {summaryCard(tones, "done-imported", "Imported", imported, kGreen),
                                  summaryCard(tones, "done-duplicates", "Already imported", duplicates, kBlue),
                                  summaryCard(tones, "done-failed", "Failed", failed, failed > 0 ? kRed : kGrey)}});
  if (failed > 0) {
    head.push_back(Wrap{.spacing = 10, .runSpacing = 10, .alignment = WrapAlignment::center,
                        .children = {Button{.key = "done-save-failed",
                                            .label = failedRowsSaved ? "Failed rows saved" : "Download failed rows",
                                            .icon = failedRowsSaved ? "check" : "download",
                                            .onPressed = onSaveFailed},
                                     Button{.key = "done-retry", .label = "Retry " + countText(static_cast<double>(failed), "failed row"), .icon = "replay",
                                            .variant = ButtonVariant::outlined, .onPressed = onRetry}}});
  }
  const auto chip = [this](const char* key, std::string label, std::optional<Status> value) -> Node {
    return Chip{.key = Key(key), .label = std::move(label), .selected = filter == value,
                .onPressed = [on = onFilter, value] { if (on) on(value); }};
  };
  head.push_back(SidewaysScroll{
                        .child = Row{.gap = 8,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = {chip("filter-all", "All (" + sizeText(results->size()) + ")", std::nullopt),
                                                  chip("filter-failed", "Failed (" + sizeText(failed) + ")", Status::failed),
                                                  chip("filter-imported", "Imported (" + sizeText(imported) + ")", Status::imported),
                                                  chip("filter-duplicate", "Already imported (" + sizeText(duplicates) + ")",
                                                       Status::duplicate)}}});
  auto matching = std::make_shared<std::vector<PastImportResult>>();
  std::size_t matched = 0;
  for (const auto& result : *results) {
    if (filter && result.status != *filter) continue;
    ++matched;
    if (matching->size() < kResultsShown) matching->push_back(result);
  }
  auto header = std::make_shared<Node>(Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min, .children = std::move(head)});
  std::optional<std::string> more;
  if (matched > kResultsShown) {
    more = "Showing the first 500 of " + sizeText(matched) + ". Download the failed rows to see all of them.";
  }
  const int rows = matching->empty() ? 1 : static_cast<int>(matching->size());
  Node list = LazyList{
      .key = "import-results",
      .itemCount = 1 + rows + (more ? 1 : 0),
      .itemBuilder = [header, matching, more, rows](BuildContext& c, int index) -> Node {
        const KitTones t = kitTones(c.theme());
        if (index == 0) return Box{.padding = EdgeInsets::only(0, 0, 0, 12), .child = *header};
        if (index > rows) return Box{.padding = EdgeInsets::only(0, 8, 0, 0),
                                     .child = Text{.key = "results-more", .text = *more, .style = {.size = 12, .color = t.muted}}};
        if (matching->empty()) {
          return Box{.padding = EdgeInsets::all(16), .border = {.color = t.border, .width = 1}, .radius = BorderRadius::all(10),
                     .child = Center{.child = Text{.text = "Nothing to show here.", .style = {.color = t.muted}}}};
        }
        return resultRow(c, (*matching)[static_cast<std::size_t>(index - 1)]);
      },
      .gap = 1,
      .padding = EdgeInsets::all(16)};
  Node buttons = Box{.padding = EdgeInsets::all(12),
                     .color = tones.surface,
                     .child = Row{.gap = 10,
                                  .mainAxisAlignment = MainAxisAlignment::end,
                                  .children = {Button{.key = "done-another", .label = "Import another file", .variant = ButtonVariant::outlined,
                                                      .onPressed = onAnother},
                                               Button{.key = "done-finish", .label = "Done", .onPressed = onDone}}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = Align{.alignment = alignment::topCenter, .child = Box{.maxWidth = 720, .child = std::move(list)}}},
                             Divider{.color = tones.border}, std::move(buttons)}};
}
