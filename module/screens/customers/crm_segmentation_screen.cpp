/*
 * Shows the customer insights screen: four tabs for figures, segments, groups and referrals, the
 * dialogs that edit them, and a members page that takes the place of the tabs while it is open.
 * Lists are watched through providers, and writes go to the segmentation repository; a change
 * becomes visible when the matching provider is invalidated and read again. The segment and group
 * dialogs save through one shared routine that ties a write key to the content, so that a save
 * whose outcome is unknown can be repeated under the same key. Coroutines take a lifetime token
 * before they first wait and test it afterwards, because the view may be gone by then. Rights
 * decide which buttons and menus are built, and which actions a group's members page receives.
 */
#include "screens/customers/crm_segmentation_screen.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/crm_provider.hpp"
#include "screens/customers/crm_rules.hpp"
#include "screens/customers/crm_widgets.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace crm_provider;
using crm_rules::Recency;
using crm_rules::memberText;

using tones::kRed;
using tones::kGreen;
using tones::kAmber;
using tones::kPrimaryBlue;
using tones::kSlate;

const ScreenRegistration<CrmSegmentationScreen> kCrmSegmentationScreen{
    ScreenModule::customers, [](const ScreenRequest&) { return ui::view<CrmSegmentationScreen>(0); }};

// A dialog's save of `content` under the dialog's `key`: `write(key)` awaited; the dialog closes with true
// once it went through, else `failed` gets the failure's text while the dialog is shown. After an outcome
// that is not known the dialog keeps its content and key, and `reload` reads the list behind it again.
template <typename Write>
async::Task<void> saveThenClose(ui::StatefulView& dialog, WriteKey& key, const json& content, Write& write,
                                std::function<void(std::string)> failed, std::function<void()> reload) {
  const ui::PopupHold heldOpen(dialog.context());
  // Taken before the first wait, while the dialog certainly exists. After the write this token is
  // the only thing that may be asked before the dialog, its key or its callbacks are used again.
  const auto alive = dialog.lifetime();
  const KeyedCreate keyed = keyedCreate(key, content);
  // Without a key nothing is written: the list behind is read again and the dialog shows that the
  // earlier attempt may have been recorded. No lifetime check is needed here, since the coroutine
  // has not yet waited.
  if (!keyed.key) {
    reload();
    failed(kCreateMayHaveBeenRecorded);
    co_return;
  }
  // Holds the failure beyond the catch block, so that success and failure take the same path
  // through the lifetime check and settleCreate. It stays null when the write went through.
  std::exception_ptr thrown;
  try {
    co_await write(*keyed.key);
  } catch (...) {
    thrown = std::current_exception();
  }
  // The key is a reference into the dialog, and the callbacks made by both callers reach it too,
  // so a dialog that has gone must be left alone from here on, even when the write succeeded.
  if (!alive.alive()) co_return;
  // Settled before the outcome is split, because the key has to learn of a success as well as of a
  // failure. A null `thrown` reports success.
  settleCreate(key, thrown, kAnyReadBack);
  if (thrown) {
    // An unknown outcome means the server may have stored the change although no answer arrived.
    // The list is therefore read again, while a definite failure leaves it as it is; both put
    // their text in the dialog.
    const bool unknown = writeOutcomeOf(thrown) == WriteOutcome::unknown;
    if (unknown) reload();
    failed(writeFailureText(unknown, crm::_errorText(thrown)));
    co_return;
  }
  // The true is what _openEditor and _editGroup wait for; they refresh their lists only on that
  // value.
  ui::closePopup(dialog.context(), true);
}

// What a dialog's key is tied to: the record it changes (none: a new one) and the body.
json writeContent(std::optional<std::int64_t> id, const json& body) {
  json content = json::object();
  // The id is part of the content, so the same name and rules saved for another record count as
  // different content. A new record gives {"id": null, "body": ...}, record 7 gives {"id": 7,
  // "body": ...}.
  content["id"] = id ? json(*id) : json();
  content["body"] = body;
  return content;
}

// Reads the ready-made rule texts of a segment or template. Anything other than an array gives an
// empty list, so the card shows no chips and the members page gets an empty description.
std::vector<std::string> rulesSummary(const json& object) {
  std::vector<std::string> texts;
  const json& summary = jsonMember(object, "rules_summary");
  if (summary.is_array()) {
    for (const json& element : summary) texts.push_back(crm::textOf(element));
  }
  return texts;
}

ui::Node ruleChips(const json& object) {
  ui::Nodes chips;
  for (const std::string& text : rulesSummary(object)) chips.push_back(crm_widgets::ruleChip(text));
  return ui::Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)};
}

// Gives the node to show in place of a list that has no data yet, or none once there is data.
// Callers may use value.value() only after getting none. `rows` is the number of placeholder rows
// while loading.
template <typename Value>
std::optional<ui::Node> stateOf(const Value& value, int rows, std::function<void()> retry) {
  // The error box appears only when there is nothing else to show. If a reload fails while an
  // earlier value is still held, this returns none and the old list stays on screen.
  if (value.hasError() && !value.hasValue()) return crm_widgets::errorBox(crm::_errorText(value.errorMessage()), std::move(retry));
  if (!value.hasValue()) return ui::Node(SkeletonList{.count = rows});
  return std::nullopt;
}

// ---- the segment editor ----

class _SegmentEditor final : public ui::ConsumerStatefulViewOf<std::optional<json>> {
 public:
  // Starts from the stored segment, or from blank fields for a new one, and copies them into the
  // text boxes. A preview is scheduled straight away, so the banner gets a count before anything
  // is edited.
  void initState() override {
    fields_ = props() ? crm_rules::SegmentFields::of(*props()) : crm_rules::SegmentFields{};
    textFields_.fill(fields_);
    _schedulePreview();
  }
  // The waiting preview callback captures this editor, so it is cancelled when the editor goes
  // away.
  void dispose() override { debounce_.cancel(); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const bool editing = props().has_value();
    // This text stays until the first preview has been answered. Later previews replace the count
    // only when they succeed, so a failed one does not bring the waiting text back.
    std::string banner = "Working out who matches...";
    if (preview_) {
      // With member_count 40 and share 12.5 the banner reads "40 customers match (12.5% of
      // customers)". The share arrives as a percentage and is not multiplied here.
      const std::int64_t count = crm::_int(jsonMember(*preview_, "member_count"));
      banner = std::to_string(count) + " customer" + (count == 1 ? "" : "s") + " match (" +
               crm_rules::shareText(crm::_double(jsonMember(*preview_, "share"))) + "% of customers)";
    }
    Nodes bannerRow{Icon{.name = "people", .size = 20, .color = kPrimaryBlue},
                    Expanded{.child = Text{.key = "crm-editor-preview", .text = banner, .style = {.weight = 600}}}};
    // The spinner is added beside the banner instead of replacing it, so the previous count can
    // still be read while the new one is worked out.
    if (previewing_) bannerRow.push_back(Box{.width = 16.0, .height = 16.0, .child = CircularProgress{.key = "crm-editor-previewing"}});
    // Builds one number box. Whole-number boxes pass a rule with no decimals, and only the amount
    // spent asks for the default entry rule. A change does not copy the text into fields_; it
    // merely restarts the preview delay, and sync reads the boxes later.
    auto number = [this](const char* key, TextController& controller, const std::string& label, bool decimal = false) -> Node {
      return TextField{.key = key, .controller = &controller, .label = label, .enabled = !saving_, .filters = {numberEntryFilter(decimal ? NumberEntryRule{} : NumberEntryRule{.decimals = 0})},
                       .onChanged = [this](const std::string&) { _schedulePreview(); }};
    };
    auto section = [&theme](const std::string& title, Node fields) -> Node {
      return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Text{.text = title, .style = theme.text.titleSmall}, std::move(fields)}};
    };
    Nodes recency{SegmentedButtons{.key = "crm-editor-recency",
                                   .segments = {{.value = "any", .label = "Any time"}, {.value = "within", .label = "Within"},
                                                {.value = "notFor", .label = "Not for"}},
                                   .selected = fields_.recency == Recency::within ? "within" : fields_.recency == Recency::notFor ? "notFor" : "any",
                                   .onChanged = [this](const std::string& v) {
                                     // The choice is written straight into fields_, as no text box
                                     // holds it. It needs setState because the days box comes and
                                     // goes with it. Text typed into that box survives a switch to
                                     // "Any time", but segmentRules then writes null for both day
                                     // rules.
                                     setState([&] { fields_.recency = v == "within" ? Recency::within : v == "notFor" ? Recency::notFor : Recency::any; });
                                     _schedulePreview();
                                   }}};
    // A single days box serves both rules and only its label changes, so switching from "Within"
    // to "Not for" keeps the number: 60 turns from "bought within 60 days" into "no purchase for
    // 60 days".
    if (fields_.recency != Recency::any) {
      recency.push_back(number("crm-editor-days", days_,
                               fields_.recency == Recency::within ? "Bought within the last ... days" : "No purchase for at least ... days"));
    }
    // The value of an option is what goes into the rule set, the label is only shown. The empty
    // value stands for no restriction on the type.
    std::vector<DropdownOption> types{{.value = "", .label = "Any type"}};
    for (const auto& [wire, label] : {std::pair{"regular", "Regular"}, {"vip", "VIP"}, {"wholesale", "Wholesale"}, {"corporate", "Corporate"},
                                      {"employee", "Employee"}, {"senior", "Senior citizen"}, {"student", "Student"},
                                      {"healthcare", "Healthcare worker"}, {"other", "Other"}}) {
      types.push_back({.value = wire, .label = label});
    }
    Nodes form{Box{.padding = EdgeInsets::all(12), .color = kPrimaryBlue.withOpacity(0.07), .radius = BorderRadius::all(10),
                   .child = Row{.gap = 10, .children = std::move(bannerRow)}},
               TextField{.key = "crm-editor-name", .controller = &name_, .label = "Name", .hint = "e.g. Weekend regulars", .enabled = !saving_,
                         .autofocus = !editing},
               TextField{.key = "crm-editor-description", .controller = &description_, .label = "Description (optional)", .enabled = !saving_},
               section("Number of purchases", Row{.gap = 10, .children = {Expanded{.child = number("crm-editor-min-orders", minOrders_, "At least")},
                                                                          Expanded{.child = number("crm-editor-max-orders", maxOrders_, "At most")}}}),
               section("Total spent", number("crm-editor-min-spent", minSpent_, "At least", true)),
               section("Last purchase", Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(recency)}),
               section("Customer", Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = {number("crm-editor-joined", joined_, "Joined within the last ... days (optional)"),
                                                       Dropdown{.key = "crm-editor-type", .value = fields_.customerType.value_or(""),
                                                                .options = std::move(types),
                                                                .onChanged = [this](const std::optional<std::string>& v) {
                                                                  setState([&] {
                                                                    // "Any type" clears the optional instead of storing
                                                                    // "". The dropdown and segmentRules both turn the
                                                                    // cleared optional back into "", so the two forms
                                                                    // agree.
                                                                    if (v && !v->empty()) {
                                                                      fields_.customerType = *v;
                                                                    } else {
                                                                      fields_.customerType.reset();
                                                                    }
                                                                  });
                                                                  _schedulePreview();
                                                                },
                                                                .label = "Customer type"}}})};
    if (error_) form.push_back(Text{.key = "crm-editor-error", .text = *error_, .style = {.color = kRed}});
    return formDialogBody(context, "donut_large", editing ? "Edit segment" : "New segment",
                          Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(form)},
                          {Button{.key = "crm-editor-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                                   Button{.key = "crm-editor-save", .label = editing ? "Save" : "Create segment",
                                          .onPressed = [this] { ui::spawnFor(*this, _save(), "save segment"); }, .enabled = !saving_}},
                          std::nullopt, [this] {
                            // This callback does not pass through the Save button and its enabled
                            // flag. It has to look at saving_ itself, or a second save could start
                            // while the first is still waiting.
                            if (!saving_) ui::spawnFor(*this, _save(), "save segment");
                          });
  }

 private:
  // Copies the text boxes into fields_. Recency and customer type are not touched, as their
  // controls write to fields_ directly. It must run before rules or checks are taken from fields_,
  // because typing alone does not update them.
  void sync() {
    textFields_.readInto(fields_);
  }

  // Each call restarts the delay, so typing 1, 15, 150 in quick succession leads to one preview,
  // for 150. The lifetime token is captured with the callback because the editor may have closed
  // by the time the delay ends.
  void _schedulePreview() {
    debounce_.call([this, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, _runPreview(), "segment preview");
    });
  }

  // Only the newest preview is shown: an answer of an older one that arrives later is dropped.
  async::Task<void> _runPreview() {
    const auto alive = lifetime();
    // The boxes are read when the preview starts, not when it was scheduled, so the rules sent
    // match what is on screen at that moment.
    sync();
    // Numbers this run. If run 1 is still waiting when run 2 starts, the member becomes 2 while
    // run 1 keeps its own 1, and the comparison after the wait tells them apart.
    const std::uint64_t generation = ++previewGeneration_;
    setState([&] { previewing_ = true; });
    // Blank rules are left out for a preview, unlike for a save. The round trip through text turns
    // the ordered json into the plain json type that the repository takes.
    const json rules = json::parse(crm_rules::withoutEmpty(crm_rules::segmentRules(fields_)).dump());
    auto repository = read(crmSegmentationRepositoryProvider);
    std::optional<json> answer;
    try {
      async::Task<json> preview = repository->preview(rules);
      answer = co_await std::move(preview);
    } catch (const std::exception&) {
      // A failed preview keeps the count shown.
    }
    // An outdated run leaves previewing_ set as well: the newer run is still waiting and will
    // clear the spinner itself. The lifetime is tested first, because the generation is a member
    // of the editor.
    if (!alive.alive() || generation != previewGeneration_) co_return;
    setState([&] {
      // With no answer after a failure, preview_ is left alone, but the spinner still has to stop.
      if (answer) preview_ = std::move(answer);
      previewing_ = false;
    });
  }

  async::Task<void> _save() {
    sync();
    // Checked before saving_ is set, so after a refused save the editor can be used at once and no
    // write key has been taken.
    if (const auto message = crm_rules::segmentSaveError(fields_)) {
      setState([&] { error_ = *message; });
      co_return;
    }
    // While saving_ is set, the text boxes and both buttons are disabled. The message of an
    // earlier attempt is cleared, so it does not stand beside a save that is under way.
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    const json body = json::parse(crm_rules::segmentBody(fields_).dump());
    std::optional<std::int64_t> id;
    // The id decides between changing and creating: without a stored segment it stays empty, and
    // saveSegment is given no record to change.
    if (props()) id = crm::_int(jsonMember(*props(), "id"));
    auto repository = read(crmSegmentationRepositoryProvider);
    // This lambda is a coroutine that reaches `body`, `id` and `repository` through references. It
    // has to stay a named local until saveThenClose has finished, as does `content` below, which
    // is passed by reference too.
    auto write = [&](std::string key) -> async::Task<void> {
      async::Task<void> save = repository->saveSegment(body, id, std::move(key));
      co_await std::move(save);
    };
    // Makes the editor usable again and shows the reason. There is no counterpart for success,
    // because saveThenClose then closes the dialog and saving_ no longer matters.
    std::function<void(std::string)> failed = [this](std::string failure) {
      setState([&] {
        saving_ = false;
        error_ = std::move(failure);
      });
    };
    // The container is looked up here, while the context is certainly usable, and the callback
    // keeps only the reference to it.
    std::function<void()> reload = [&container = ui::containerOf(context())] { container.invalidate(crmSegmentsProvider); };
    const json content = writeContent(id, body);
    co_await saveThenClose(*this, key_, content, write, std::move(failed), std::move(reload));
  }

  // The values being edited. Recency and customer type are current at any time; the text members
  // are only as fresh as the last sync.
  crm_rules::SegmentFields fields_;
  // textFields_ below is given the addresses of these controllers, so they are declared ahead of
  // it and must stay where they are for as long as the editor lives.
  ui::TextController name_, description_, minOrders_, maxOrders_, minSpent_, days_, joined_;
  // The text boxes and the members of the values they edit.
  const FormTextFields<crm_rules::SegmentFields> textFields_{
      {&name_, &crm_rules::SegmentFields::name}, {&description_, &crm_rules::SegmentFields::description},
      {&minOrders_, &crm_rules::SegmentFields::minOrders}, {&maxOrders_, &crm_rules::SegmentFields::maxOrders},
      {&minSpent_, &crm_rules::SegmentFields::minSpent}, {&days_, &crm_rules::SegmentFields::days},
      {&joined_, &crm_rules::SegmentFields::joined}};
  async::Debouncer debounce_{std::chrono::milliseconds(450)};
  // The last preview that was answered, empty until the first one arrives. The banner takes both
  // the count and the share from it.
  std::optional<json> preview_;
  // Goes up by one for each preview started, and is never reset while the editor is open. Only the
  // run that holds the current number may change the banner.
  std::uint64_t previewGeneration_ = 0;
  bool previewing_ = false;
  std::optional<std::string> error_;
  bool saving_ = false;
  // The segment's key, tied to what is saved.
  WriteKey key_{"crm-segment"};
};

// ---- the templates ----

class _TemplatesSheet final : public ui::ConsumerStatefulViewOf<ui::SnackBarMessenger> {
 public:
  // Lists the templates with either an "Added" chip or an "Add" button. Which one is shown comes
  // from the provider's data, not from local state, so a template turns to "Added" only once the
  // list has been read again after _add.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& value = watch(crmTemplatesProvider);
    Node content;
    // An error is shown only while no list is held; after a failed reload the templates already
    // loaded remain visible.
    if (value.hasError() && !value.hasValue()) {
      content = Text{.text = crm::_errorText(value.errorMessage())};
    } else if (!value.hasValue()) {
      content = SkeletonList{.count = 4};
    } else {
      Nodes rows;
      for (const json& t : value.value()) {
        if (!rows.empty()) rows.push_back(Divider{.space = 20});
        const std::string key = memberText(t, "key");
        Node side;
        // Compared with a real JSON true, so a missing flag, null or the text "true" all leave the
        // Add button in place.
        if (jsonMember(t, "added") == true) {
          side = Chip{.key = "crm-template-added-" + key, .label = "Added", .icon = "check"};
        } else {
          // Progress is kept per template key, so one button can show its spinner while the others
          // stay usable and several additions can overlap.
          const bool adding = adding_.contains(key);
          // The template is captured by copy. `t` refers into the provider's list, which may have
          // been replaced by the time the button is pressed.
          side = Button{.key = "crm-template-add-" + key, .label = "Add", .variant = ButtonVariant::tonal,
                        .onPressed = [this, t] { ui::spawnFor(*this, _add(t), "add template"); }, .loading = adding};
        }
        rows.push_back(Row{.gap = 12,
                           .children = {Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = memberText(t, "name"), .style = {.weight = 600}},
                                                                              Box{.height = 2.0},
                                                                              Text{.text = memberText(t, "description"), .style = {.size = 12}},
                                                                              Box{.height = 6.0},
                                                                              ruleChips(t),
                                                                              Box{.height = 4.0},
                                                                              Text{.text = countText(crm::_int(jsonMember(t, "member_count")), "customer") + " right now",
                                                                                   .style = {.size = 12, .color = kSlate}}}}},
                                        std::move(side)}});
      }
      content = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
    }
    // Done closes without a result. _showTemplates does not need one, as it refreshes the lists
    // after the sheet closes either way.
    return formDialogBody(context, "auto_awesome", "Segment templates", std::move(content),
                          {Button{.key = "crm-templates-done", .label = "Done", .onPressed = [this] { closePopup(this->context()); }}});
  }

 private:
  // The template is taken by value because the coroutine goes on after the button's callback has
  // returned.
  async::Task<void> _add(json t) {
    const auto alive = lifetime();
    const std::string key = memberText(t, "key");
    const ui::SnackBarMessenger messages = props();
    setState([&] { adding_.insert(key); });
    auto repository = read(crmSegmentationRepositoryProvider);
    auto& container = ui::containerOf(context());
    // An empty text stands for success in the rest of this method; only the catch block fills it.
    std::string failure;
    try {
      // No id is passed, so the template is stored as a new segment. templateBody lays its rules
      // flat beside the name, the shape in which the editor sends a segment too.
      async::Task<void> save = repository->saveSegment(json::parse(crm_rules::templateBody(t).dump()), std::nullopt);
      co_await std::move(save);
    } catch (...) {
      failure = crm::_errorText(std::current_exception());
    }
    // The sheet may have been closed during the write. `adding_` and the view belong to it, so
    // nothing more is done then, not even a message.
    if (!alive.alive()) co_return;
    if (failure.empty()) {
      // Both lists are stale after an addition: the templates carry the "added" flag, and the
      // segments shown behind the sheet have a new entry.
      container.invalidate(crmTemplatesProvider);
      container.invalidate(crmSegmentsProvider);
      messages.show(AppSnackBar::success("\"" + memberText(t, "name") + "\" added"));
    } else {
      messages.show(AppSnackBar::error(failure));
    }
    // Removed after a failure as well as after a success, otherwise the button of a template that
    // failed would keep its spinner and could not be tried again.
    setState([&] { adding_.erase(key); });
  }

  std::set<std::string> adding_;
};

// ---- the group dialog ----

class GroupDialog final : public ui::ConsumerStatefulViewOf<std::optional<json>> {
 public:
  // Only an existing group fills the boxes. Without one they stay empty, and the same missing
  // value makes build choose the texts for a new group and save send no id.
  void initState() override {
    if (props()) {
      name_.setText(memberText(*props(), "name"));
      description_.setText(memberText(*props(), "description"));
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const bool editing = props().has_value();
    Nodes fields{TextField{.key = "crm-group-name", .controller = &name_, .label = "Name", .hint = "e.g. VIP club", .autofocus = true},
                 TextField{.key = "crm-group-description", .controller = &description_, .label = "Description (optional)", .multiline = true,
                           .minLines = 2, .maxLines = 2}};
    if (error_) fields.push_back(Text{.key = "crm-group-error", .text = *error_, .style = {.color = kRed}});
    return formDialogBody(context, "groups", editing ? "Rename group" : "New group",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(fields)},
                          {Button{.key = "crm-group-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                                   Button{.key = "crm-group-save", .label = editing ? "Save" : "Create",
                                          .onPressed = [this] { ui::spawnFor(*this, save(), "save group"); }, .loading = saving_}},
                          std::nullopt, [this] {
                            if (!saving_) ui::spawnFor(*this, save(), "save group");
                          });
  }

 private:
  async::Task<void> save() {
    // The trimmed name is what is checked and also what is sent, so a name of blanks is refused
    // and "  Staff " is stored as "Staff".
    const std::string name = trimText(name_.text());
    if (name.empty()) {
      setState([&] { error_ = "Give the group a name."; });
      co_return;
    }
    std::optional<std::int64_t> id;
    if (props()) id = crm::_int(jsonMember(*props(), "id"));
    auto repository = read(crmSegmentationRepositoryProvider);
    // Set only after the name has passed, since the early return above does not reset it. From
    // here on, `failed` clears it or the dialog closes.
    setState([&] { saving_ = true; });
    json body{{"name", name}, {"description", trimText(description_.text())}};
    auto write = [&](std::string key) -> async::Task<void> {
      // The group sent back by the server is not used: the caller reads the whole list again, so
      // only success or failure counts here.
      async::Task<json> saved = repository->saveGroup(body, id, std::move(key));
      co_await std::move(saved);
    };
    std::function<void(std::string)> failed = [this](std::string failure) {
      setState([&] {
        saving_ = false;
        error_ = std::move(failure);
      });
    };
    // Run when the outcome of a save is unknown, so that the list shows whether the group was
    // stored. After a plain success it is _editGroup that invalidates the groups.
    std::function<void()> reload = [&container = ui::containerOf(context())] { container.invalidate(crmGroupsProvider); };
    const json content = writeContent(id, body);
    co_await saveThenClose(*this, key_, content, write, std::move(failed), std::move(reload));
  }

  ui::TextController name_, description_;
  std::optional<std::string> error_;
  bool saving_ = false;
  // The group's key, tied to what is saved.
  WriteKey key_{"crm-group"};
};

// ---- the referral dialog ----

class ReferralDialog final : public ui::ConsumerStatefulViewOf<ui::SnackBarMessenger> {
 public:
  // Starts at the value that referralBody also falls back to, so an untouched box and an emptied
  // one both send 0 points.
  void initState() override { points_.setText("0"); }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    return formDialogBody(context, "person_add", "New Referral",
                       Column{
                                             .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = {TextField{.key = "crm-referral-referrer", .controller = &referrer_, .label = "Referrer customer ID *",
                                                                    .helper = "The existing customer making the referral", .autofocus = true},
                                                          TextField{.key = "crm-referral-email", .controller = &email_, .label = "Referred email"},
                                                          TextField{.key = "crm-referral-phone", .controller = &phone_, .label = "Referred phone"},
                                                          TextField{.key = "crm-referral-points", .controller = &points_, .label = "Reward points"}}},
                       {Button{.key = "crm-referral-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "crm-referral-create", .label = "Create",
                                          .onPressed = [this] { ui::spawnFor(*this, create(), "create referral"); }, .loading = saving_}},
                       std::nullopt, [this] {
                         if (!saving_) ui::spawnFor(*this, create(), "create referral");
                       });
  }

 private:
  // Follows the same order as saveThenClose: take a key, write, check the lifetime, settle the
  // key, then act on the outcome. It differs in reporting through the window's snack bars instead
  // of inside the dialog, and in refreshing the list itself, so its caller needs no result.
  async::Task<void> create() {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const auto body = crm_rules::referralBody(referrer_.text(), email_.text(), phone_.text(), points_.text());
    // A referrer that is not a whole number gives no body, so nothing is sent, no key is taken and
    // the dialog stays open.
    if (!body) co_return;
    // Copied out before the wait, together with the container below, so the code after it can
    // report and refresh without going back to the view for them.
    const ui::SnackBarMessenger messages = props();
    auto repository = read(crmSegmentationRepositoryProvider);
    auto& container = ui::containerOf(context());
    // One value serves as the content the key is tied to and as the body that is sent, so the two
    // cannot drift apart.
    const json content = json::parse(body->dump());
    const KeyedCreate keyed = keyedCreate(key_, content);
    // saving_ has not been set at this point, so this way out leaves the dialog usable without
    // having to reset anything.
    if (!keyed.key) {
      container.invalidate(crmReferralsProvider);
      messages.show(AppSnackBar::error(kCreateMayHaveBeenRecorded));
      co_return;
    }
    setState([&] { saving_ = true; });
    std::string failure;
    // The exception is kept beside its text because the two serve different ends: settleCreate and
    // writeOutcomeOf need the exception itself, and the snack bar needs words.
    std::exception_ptr thrown;
    try {
      async::Task<json> write = repository->createReferral(content, *keyed.key);
      co_await std::move(write);
    } catch (const std::exception& error) {
      thrown = std::current_exception();
      failure = writeFailureText(error);
    }
    if (!alive.alive()) co_return;
    settleCreate(key_, thrown, "/api/customers/customer-referrals/");
    if (thrown) {
      // The dialog keeps what was typed and its key; after a lost answer the list is read again.
      if (writeOutcomeOf(thrown) == WriteOutcome::unknown) container.invalidate(crmReferralsProvider);
      // Only the busy state is undone. The four boxes are not touched, so pressing Create again
      // sends the same content, which is what ties it to the same key.
      setState([&] { saving_ = false; });
      messages.show(AppSnackBar::error(writeFailureText(writeOutcomeOf(thrown), "Failed: " + failure)));
      co_return;
    }
    // The refresh comes before the close, while the dialog is still there, and the new referral
    // then appears in the tab behind it.
    container.invalidate(crmReferralsProvider);
    ui::closePopup(context());
  }

  ui::TextController referrer_, email_, phone_, points_;
  bool saving_ = false;
  // The referral's key: created again after a lost answer, the same referral goes under it.
  WriteKey key_{"referral"};
};

}  // namespace

// ---- the screen ----

void CrmSegmentationScreen::_refreshSegments() {
  // Three reads depend on the segments: the list itself, the templates with their "added" flags,
  // and the overview. Groups are not among them, as a group is a fixed list that does not follow a
  // rule.
  auto& container = ui::containerOf(context());
  container.invalidate(crmSegmentsProvider);
  container.invalidate(crmTemplatesProvider);
  container.invalidate(crmOverviewProvider);
}

void CrmSegmentationScreen::closeMembers() {
  const bool group = membersOfGroup_;
  setState([&] { members_.reset(); });
  // A group's members page can add and remove customers, so the count on its card may be out of
  // date once the page closes. For a segment that page offers neither action, and nothing is read
  // again.
  if (group) ui::containerOf(context()).invalidate(crmGroupsProvider);
}

async::Task<bool> CrmSegmentationScreen::leaveOrClose() {
  // True lets the screen be left. With a members page open, the first step back only closes that
  // page and answers false, and the next one leaves the screen.
  if (!members_) co_return true;
  closeMembers();
  co_return false;
}

void CrmSegmentationScreen::_openSegmentMembers(const json& segment) {
  // The id and the repository are copied into the callbacks below, so the members page does not
  // depend on the segment's JSON or on its place in the list, which a refresh may replace.
  const std::int64_t id = crm::_int(jsonMember(segment, "id"));
  auto repository = read(crmSegmentationRepositoryProvider);
  std::string title = memberText(segment, "name");
  if (!jsonMember(segment, "name").is_string()) title = "Segment";
  std::string description;
  // The separator goes in front of each text except the first: "5+ orders" and "Joined in 30 days"
  // become "5+ orders · Joined in 30 days". No rules leave the description empty.
  for (const std::string& rule : rulesSummary(segment)) description += (description.empty() ? "" : " · ") + rule;
  // Adding and removing are left unset, because a rule decides who is in a segment. Saving as a
  // group is offered here only; a group's page leaves that one unset instead.
  CrmMembersPageProps page{
      .title = title,
      .description = description,
      .fetchPage = [repository, id](int number, std::string search) { return repository->segmentMembers(id, number, std::move(search)); },
      .exportFileName = memberText(segment, "name") + ".csv",
      .fetchCsv = [repository, id] { return repository->exportSegment(id); },
      .onSaveAsGroup = [repository, id](std::string name) { return repository->saveSegmentAsGroup(id, std::move(name)); },
      .onClose = [this] { closeMembers(); }};
  setState([&] {
    members_ = std::move(page);
    membersOfGroup_ = false;
    // The counter ends up in the view's key, so opening a page, even for the same segment, gives a
    // new key and does not take over the search or the rows of the last one.
    ++membersOpened_;
  });
}

void CrmSegmentationScreen::_openGroupMembers(const json& group, bool mayManage) {
  const std::int64_t id = crm::_int(jsonMember(group, "id"));
  auto repository = read(crmSegmentationRepositoryProvider);
  CrmMembersPageProps page{
      .title = jsonMember(group, "name").is_string() ? memberText(group, "name") : "Group",
      .description = memberText(group, "description"),
      .fetchPage = [repository, id](int number, std::string search) { return repository->groupMembers(id, number, std::move(search)); },
      .exportFileName = memberText(group, "name") + ".csv",
      .fetchCsv = [repository, id] { return repository->exportGroup(id); },
      .onClose = [this] { closeMembers(); }};
  // Without the right, both callbacks stay empty functions, and that is how the members page
  // learns that these actions do not exist.
  if (mayManage) {
    page.onAddMembers = [repository, id](std::vector<std::int64_t> ids) { return repository->addGroupMembers(id, std::move(ids)); };
    page.onRemoveMember = [repository, id](std::int64_t customerId) {
      // The repository removes lists of customers, so a single one is sent as a list of one.
      return repository->removeGroupMembers(id, std::vector<std::int64_t>{customerId});
    };
  }
  setState([&] {
    members_ = std::move(page);
    membersOfGroup_ = true;
    ++membersOpened_;
  });
}

async::Task<void> CrmSegmentationScreen::confirmAndDelete(std::string title, std::string message,
                                                         std::function<async::Task<void>()> remove, std::function<void()> after,
                                                         std::string done) {
  // Asks first, then deletes, then refreshes and reports. `remove` is passed as a function and not
  // as a started task, so the deletion cannot begin before the answer is yes. Neither `after` nor
  // a message runs once the screen has gone.
  const auto alive = lifetime();
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  async::Task<bool> ask = crm_widgets::confirmDelete(context(), std::move(title), std::move(message));
  const bool yes = co_await std::move(ask);
  if (!alive.alive() || !yes) co_return;
  // failureOf turns the outcome into an optional text, where none means that the deletion went
  // through, so no exception has to be caught here.
  async::Task<std::optional<std::string>> removal = crm_widgets::failureOf(remove());
  const std::optional<std::string> failure = co_await std::move(removal);
  if (!alive.alive()) co_return;
  if (failure) {
    // After a lost answer the list is read again.
    if (*failure == kMayHaveBeenRecorded) after();
    messages.show(AppSnackBar::error(*failure));
    co_return;
  }
  after();
  messages.show(AppSnackBar::success(done));
}

async::Task<void> CrmSegmentationScreen::_deleteSegment(json segment) {
  // The segment was taken by value, so its name and id stay available however long the question is
  // open and whatever happens to the list meanwhile.
  auto repository = read(crmSegmentationRepositoryProvider);
  const std::int64_t id = crm::_int(jsonMember(segment, "id"));
  std::function<async::Task<void>()> remove = [repository, id] { return repository->deleteSegment(id); };
  // Captures the screen itself, which is allowed because confirmAndDelete checks the lifetime
  // after each wait before it calls this.
  std::function<void()> after = [this] { _refreshSegments(); };
  async::Task<void> run = confirmAndDelete("Delete \"" + memberText(segment, "name") + "\"?",
                                           "Only the rule is removed. Customers are not changed, and groups saved from it are kept.",
                                           std::move(remove), std::move(after), "Segment deleted");
  co_await std::move(run);
}

async::Task<void> CrmSegmentationScreen::_openEditor(std::optional<json> segment) {
  const auto alive = lifetime();
  // The opener's providers are captured now, with the screen's context, and wrapped around the
  // editor when the overlay builds it. The segment is copied in for the same reason: the builder
  // runs later than this line.
  ui::OverlayBuilder builder = [segment, scope = openerProviders(context())](ui::BuildContext&) -> ui::Node { return scope(ui::view<_SegmentEditor>(segment)); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 620};
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // The result is true after a save, false after Cancel, and empty when the dialog closed without
  // one. Only a save refreshes the lists.
  if (alive.alive() && saved.value_or(false)) _refreshSegments();
}

async::Task<void> CrmSegmentationScreen::_showTemplates() {
  const auto alive = lifetime();
  ui::OverlayBuilder builder = [scope = openerProviders(context()), messages = ui::windowSnackBars(context())](ui::BuildContext&) -> ui::Node {
    return scope(ui::view<_TemplatesSheet>(messages));
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 640};
  co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Refreshes whatever the sheet returned, since it closes without a result and several templates
  // may have been added while it was open.
  if (alive.alive()) _refreshSegments();
}

async::Task<void> CrmSegmentationScreen::_editGroup(std::optional<json> group) {
  const auto alive = lifetime();
  ui::OverlayBuilder builder = [group, scope = openerProviders(context())](ui::BuildContext&) -> ui::Node { return scope(ui::view<GroupDialog>(group)); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Only the groups are read again, as renaming or creating one does not alter segments, templates
  // or the overview's figures shown here.
  if (alive.alive() && saved.value_or(false)) ui::containerOf(context()).invalidate(crmGroupsProvider);
}

async::Task<void> CrmSegmentationScreen::_deleteGroup(json group) {
  auto repository = read(crmSegmentationRepositoryProvider);
  const std::int64_t id = crm::_int(jsonMember(group, "id"));
  std::function<async::Task<void>()> remove = [repository, id] { return repository->deleteGroup(id); };
  // Only the list of groups is refreshed, in contrast to deleting a segment, which also concerns
  // the templates and the overview.
  std::function<void()> after = [this] { ui::containerOf(context()).invalidate(crmGroupsProvider); };
  async::Task<void> run = confirmAndDelete("Delete \"" + memberText(group, "name") + "\"?",
                                           "The list is removed. The customers themselves are not changed.", std::move(remove),
                                           std::move(after), "Group deleted");
  co_await std::move(run);
}

async::Task<void> CrmSegmentationScreen::_showCreateReferralDialog() {
  ui::OverlayBuilder builder = [scope = openerProviders(context()), messages = ui::windowSnackBars(context())](ui::BuildContext&) -> ui::Node {
    return scope(ui::view<ReferralDialog>(messages));
  };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The result is ignored: the dialog invalidates the referrals itself, both after a success and
  // after an outcome that is not known.
  co_await ui::showResponsiveDialog<bool>(context(), options, builder);
}

async::Task<void> CrmSegmentationScreen::_claim(std::int64_t id) {
  // Claims one reward and ends in one of three ways: an unknown outcome reads the list again and
  // says so, a definite failure only shows a message, and a success reads the list again without
  // one.
  const auto alive = lifetime();
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context());
  auto repository = read(crmSegmentationRepositoryProvider);
  std::string failure;
  bool unknown = false;
  try {
    async::Task<void> claim = repository->claimReferralReward(id);
    co_await std::move(claim);
  } catch (const std::exception& error) {
    // Worked out inside the handler, because std::current_exception gives the caught exception
    // only there.
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  if (unknown) {
    // Claimed again, the reward goes under the first press's key.
    ui::containerOf(context()).invalidate(crmReferralsProvider);
    messages.show(AppSnackBar::info(kMayHaveBeenRecorded));
    co_return;
  }
  // Reached only with a known outcome, where a filled text means that the claim was refused or
  // failed. The list still shows the right state then and is not read again.
  if (!failure.empty()) {
    messages.show(AppSnackBar::info("Failed: " + failure));
    co_return;
  }
  // The card gets its "Claimed" chip from the server's data, so it changes only after this read.
  ui::containerOf(context()).invalidate(crmReferralsProvider);
}

ui::Node CrmSegmentationScreen::_overviewTab(ui::BuildContext& context) {
  using namespace ui;
  const auto& value = watch(crmOverviewProvider);
  // Goes through this->context() when it runs, because the context passed to build is a reference
  // that belongs to this one build.
  auto retry = [this] { ui::containerOf(this->context()).invalidate(crmOverviewProvider); };
  Node figures;
  // Only the figures wait for the data. The explanation below them is built in any case, so the
  // tab is never without content while loading or after a failure.
  if (auto shown = stateOf(value, 4, retry)) {
    figures = std::move(*shown);
  } else {
    const json& o = value.value();
    struct Kpi {
      const char* label;
      std::string value;
      const char* hint;
      const char* icon;
      std::uint32_t color;
    };
    const std::vector<Kpi> kpis{
        {"Customers", std::to_string(crm::_int(jsonMember(o, "customers"))), "Active customer records", "people", 0x2564EB},
        {"Buying customers", std::to_string(crm::_int(jsonMember(o, "buyers"))), "Made at least one purchase", "shopping_bag", 0x3B82F6},
        {"Active (90 days)", std::to_string(crm::_int(jsonMember(o, "active_90_days"))), "Bought in the last 90 days", "bolt", 0x10B981},
        {"Lapsed (90+ days)", std::to_string(crm::_int(jsonMember(o, "lapsed_90_days"))), "Bought before, quiet since", "hourglass_empty", 0xF59E0B},
        {"New (30 days)", std::to_string(crm::_int(jsonMember(o, "new_30_days"))), "Joined in the last 30 days", "fiber_new", 0x7C3AED},
        {"Repeat rate", crm_rules::shareText(crm::_double(jsonMember(o, "repeat_rate"))) + "%", "Buyers who came back", "repeat", 0x0D9488},
        {"Average spend", PriceFormatter::format(crm::_double(jsonMember(o, "average_spend"))), "Per buying customer", "payments", 0xDB2777},
        {"Marketing opt-in", std::to_string(crm::_int(jsonMember(o, "marketing_opt_in"))), "Agreed to receive offers", "campaign", 0x7C3AED},
    };
    // The figures are copied into the builder, which runs during layout, when the local list of
    // this method may no longer exist.
    figures = LayoutBuilder{.builder = [kpis](BuildContext&, const Constraints& constraints) -> Node {
      const int columns = constraints.maxWidth >= 1000 ? 4 : 2;
      // The gaps are taken off before dividing, so a full row fits exactly: at 1000 wide, four
      // columns give (1000 - 36) / 4 = 241, and at 600, two columns give (600 - 12) / 2 = 294. The
      // 12 must equal the spacing of the Wrap below, or the last tile would drop to the next row.
      const double width = (constraints.maxWidth - 12.0 * (columns - 1)) / columns;
      Nodes tiles;
      for (const Kpi& k : kpis) {
        tiles.push_back(Box{.width = width, .child = TavrinStatCard{.key = std::string("crm-kpi-") + k.label, .label = k.label, .value = k.value,
                                                                    .icon = k.icon, .color = Color::rgb(k.color), .caption = k.hint}});
      }
      return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(tiles)};
    }};
  }
  auto point = [](const char* icon, const char* title, const char* body) -> Node {
    return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {Icon{.name = icon, .size = 20, .color = kPrimaryBlue},
                            Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = title, .style = {.weight = 700}},
                                                                  Text{.text = body, .style = {.size = 12}}}}}}};
  };
  const Theme& theme = context.theme();
  // The button inside switches to tab index 1, which build maps to the segments; reordering the
  // tabs means changing that number too.
  Node explainer = Box{
      .key = "crm-explainer", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
      .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
      .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = "Segments and groups", .style = theme.text.titleMedium},
                                   point("donut_large", "Segments update themselves",
                                         "A segment is a rule - \"bought 5+ times\", \"no purchase for 60 days\". Customers move in and out as they "
                                         "buy, so it is always current. Use them to spot your best customers and the ones drifting away."),
                                   point("groups", "Groups are lists you keep",
                                         "A group is a hand-picked list - staff, a VIP club, wholesale accounts. You decide who is in it. Save a "
                                         "segment as a group to keep a fixed list for a campaign."),
                                   Button{.key = "crm-go-to-segments", .label = "Go to segments", .icon = "arrow_forward",
                                          .variant = ButtonVariant::tonal, .onPressed = [this] { setState([&] { tab_ = 1; }); }}}}};
  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { ui::containerOf(this->context()).invalidate(crmOverviewProvider); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = {std::move(figures), std::move(explainer)}}}};
}

ui::Node CrmSegmentationScreen::_segmentsTab(ui::BuildContext& context) {
  using namespace ui;
  // Managing and deleting are separate rights and either may be missing. With only the second, a
  // card's menu holds just "Delete"; with neither there is no menu, though the card can still be
  // opened. Both are watched, so a change of rights builds the tab again.
  const bool mayManage = watch(canProvider(AppAction::segmentManage));
  const bool mayDelete = watch(canProvider(AppAction::segmentDelete));
  const auto& value = watch(crmSegmentsProvider);
  Nodes actions;
  if (mayManage) {
    actions.push_back(Button{.key = "crm-segments-templates", .label = "Templates", .icon = "auto_awesome", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, _showTemplates(), "templates"); }});
    actions.push_back(Button{.key = "crm-segments-new", .label = "New segment", .icon = "add",
                             .onPressed = [this] { ui::spawnFor(*this, _openEditor(std::nullopt), "new segment"); }});
  }
  Nodes column{crm_widgets::sectionHeader("Segments", "Rules that sort customers by how they buy. Counts are live.", std::move(actions))};
  const Theme& theme = context.theme();
  // This order matters: loading and error come first, because the test for an empty list already
  // reads the value.
  if (auto shown = stateOf(value, 4, [this] { _refreshSegments(); })) {
    column.push_back(std::move(*shown));
  } else if (value.value().empty()) {
    // Left empty without the right to manage, so the empty state explains itself but offers no
    // button that could not be used.
    Node browse;
    if (mayManage) {
      browse = Button{.key = "crm-segments-browse", .label = "Browse templates", .icon = "auto_awesome",
                      .onPressed = [this] { ui::spawnFor(*this, _showTemplates(), "templates"); }};
    }
    column.push_back(crm_widgets::emptyCta("donut_large", "No segments yet",
                                           "Start from a template - top spenders, at-risk, new customers - or build your own rules.", std::move(browse)));
  } else {
    for (const json& segment : value.value()) {
      const std::string id = std::to_string(crm::_int(jsonMember(segment, "id")));
      const std::int64_t count = crm::_int(jsonMember(segment, "member_count"));
      const double share = crm::_double(jsonMember(segment, "share"));
      std::vector<RowMenuAction> menu;
      if (mayManage) {
        menu.push_back({.value = "edit", .label = "Edit rules", .icon = "edit",
                        .onSelected = [this, segment] { ui::spawnFor(*this, _openEditor(segment), "edit segment"); }});
      }
      if (mayDelete) {
        menu.push_back({.value = "delete", .label = "Delete", .icon = "delete_outline", .destructive = true,
                        .onSelected = [this, segment] { ui::spawnFor(*this, _deleteSegment(segment), "delete segment"); }});
      }
      Nodes titleBlock{Text{.text = memberText(segment, "name"), .style = theme.text.titleMedium}};
      if (const std::string d = memberText(segment, "description"); !d.empty()) titleBlock.push_back(Text{.text = d, .style = theme.text.bodySmall});
      Nodes top{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(titleBlock)}},
                Column{.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.key = "crm-segment-count-" + id, .text = crm_rules::groupedCount(count), .style = {.size = 22, .weight = 700}},
                                    Text{.text = count == 1 ? "customer" : "customers", .style = theme.text.bodySmall}}}};
      // Added only when there is something in it, so a user without rights does not get a button
      // that opens an empty menu.
      if (!menu.empty()) top.push_back(view<RowMenuButton>(RowMenuProps{.actions = std::move(menu), .tooltip = "More", .key = "crm-segment-menu-" + id}));
      // The share is a percentage and the bar wants a fraction: 12.5 becomes 0.125. The clamp
      // keeps the bar between empty and full, for example 1.0 for a share of 120, while the text
      // beside it shows the share as it came.
      const double fill = std::clamp(share / 100.0, 0.0, 1.0);
      // The tap callback holds its own copy of the segment, because the loop variable refers into
      // a list that the next refresh replaces.
      column.push_back(Tappable{
          .key = "crm-segment-" + id, .onTap = [this, segment] { _openSegmentMembers(segment); }, .label = memberText(segment, "name"),
          .child = Box{.padding = EdgeInsets::all(16), .color = theme.colors.surface,
                       .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
                       .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {Row{.gap = 12, .children = std::move(top)}, ruleChips(segment),
                                                    Row{.gap = 10,
                                                        .children = {Expanded{.child = LinearProgress{.value = fill, .height = 6,
                                                                                                      .background = theme.colors.outline.withOpacity(0.4)}},
                                                                     Text{.text = crm_rules::shareText(share) + "% of customers", .style = theme.text.bodySmall}}}}}}});
    }
  }
  // Pulling to refresh reads the same three providers as a change to a segment does, so the other
  // tabs do not fall behind this list.
  return WorkspaceRefreshIndicator{.onRefresh = [this] { _refreshSegments(); },
                                   .child = Scroll{.padding = EdgeInsets::all(16),
                                                   .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}};
}

ui::Node CrmSegmentationScreen::_groupsTab(ui::BuildContext& context) {
  using namespace ui;
  const bool mayManage = watch(canProvider(AppAction::groupManage));
  const bool mayDelete = watch(canProvider(AppAction::groupDelete));
  const auto& value = watch(crmGroupsProvider);
  // Shared by the retry button of the error box and by the pull to refresh, so both read the
  // groups in the same way.
  auto reload = [this] { ui::containerOf(this->context()).invalidate(crmGroupsProvider); };
  // Used by the header button and by the one in the empty state; without a group, the dialog opens
  // for a new one.
  auto newGroup = [this] { ui::spawnFor(*this, _editGroup(std::nullopt), "new group"); };
  Nodes actions;
  if (mayManage) actions.push_back(Button{.key = "crm-groups-new", .label = "New group", .icon = "add", .onPressed = newGroup});
  Nodes column{crm_widgets::sectionHeader("Groups", "Lists of customers you choose yourself.", std::move(actions))};
  const Theme& theme = context.theme();
  if (auto shown = stateOf(value, 4, reload)) {
    column.push_back(std::move(*shown));
  } else if (value.value().empty()) {
    Node create;
    if (mayManage) create = Button{.key = "crm-groups-empty-new", .label = "New group", .icon = "add", .onPressed = newGroup};
    column.push_back(crm_widgets::emptyCta(
        "groups", "No groups yet", "Create a list such as \"Staff\" or \"VIP club\", or save a segment as a group from its customer list.",
        std::move(create)));
  } else {
    for (const json& group : value.value()) {
      const std::string id = std::to_string(crm::_int(jsonMember(group, "id")));
      const std::int64_t count = crm::_int(jsonMember(group, "member_count"));
      const std::string description = memberText(group, "description");
      std::vector<RowMenuAction> menu;
      if (mayManage) {
        menu.push_back({.value = "rename", .label = "Rename", .icon = "edit",
                        .onSelected = [this, group] { ui::spawnFor(*this, _editGroup(group), "rename group"); }});
      }
      if (mayDelete) {
        menu.push_back({.value = "delete", .label = "Delete", .icon = "delete_outline", .destructive = true,
                        .onSelected = [this, group] { ui::spawnFor(*this, _deleteGroup(group), "delete group"); }});
      }
      // The second line of the card is the group's description, or the count in words, such as "12
      // customers", when there is none. The chip at the end shows the bare number in both cases.
      Nodes row{Box{.width = 40.0, .height = 40.0, .color = kPrimaryBlue.withOpacity(0.12), .circle = true,
                    .child = Center{.child = Icon{.name = "groups", .size = 20, .color = kPrimaryBlue}}},
                Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = memberText(group, "name"), .style = {.size = 15, .weight = 700}},
                                                      Text{.text = description.empty() ? countText(count, "customer") : description,
                                                           .style = theme.text.bodySmall, .maxLines = 2}}}},
                Chip{.key = "crm-group-count-" + id, .label = std::to_string(count), .icon = "person"}};
      if (!menu.empty()) row.push_back(view<RowMenuButton>(RowMenuProps{.actions = std::move(menu), .tooltip = "More", .key = "crm-group-menu-" + id}));
      // The right to manage travels with the tap, as it was when the card was built, and
      // _openGroupMembers uses it to decide whether the page may add and remove customers.
      column.push_back(Tappable{.key = "crm-group-" + id, .onTap = [this, group, mayManage] { _openGroupMembers(group, mayManage); },
                                .label = memberText(group, "name"),
                                .child = Box{.padding = EdgeInsets::all(14), .color = theme.colors.surface,
                                             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1},
                                             .radius = BorderRadius::all(12), .child = Row{.gap = 12, .children = std::move(row)}}});
    }
  }
  return WorkspaceRefreshIndicator{.onRefresh = reload,
                                   .child = Scroll{.padding = EdgeInsets::all(16),
                                                   .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}};
}

ui::Node CrmSegmentationScreen::_referralsTab(ui::BuildContext& context) {
  using namespace ui;
  // Referrals carry reward points: recording and claiming them is a loyalty change.
  const bool mayReward = watch(canProvider(AppAction::loyaltyManage));
  const auto& value = watch(crmReferralsProvider);
  const Theme& theme = context.theme();
  Node body;
  if (value.hasError() && !value.hasValue()) {
    body = Center{.child = Text{.key = "crm-referrals-error", .text = "Failed to load referrals: " + value.errorMessage()}};
  } else if (!value.hasValue()) {
    body = Scroll{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  } else if (value.value().empty()) {
    body = crm_widgets::emptyState("card_giftcard", "No referrals recorded yet");
  } else {
    Nodes cards;
    for (const json& r : value.value()) {
      const std::int64_t id = crm::_int(jsonMember(r, "id"));
      // Both flags compare with an exact JSON value, so a missing or null member counts as not
      // converted and not claimed.
      const bool converted = jsonMember(r, "status") == "converted";
      const bool claimed = jsonMember(r, "reward_claimed") == true;
      // Puts together a line such as "AB12 · 50 pts → Corner Shop". The arrow and the name are
      // left off while the referred name is null.
      std::string line = memberText(r, "referral_code") + " · " + std::to_string(crm::_int(jsonMember(r, "reward_points"))) + " pts";
      if (!jsonMember(r, "referred_name").is_null()) line += " → " + memberText(r, "referred_name");
      Node side;
      // A converted referral with an open reward gets the claim button if the user may change
      // loyalty, and otherwise a chip with its status. The remaining cases get a chip too:
      // "Claimed" once the reward is taken, else the status text.
      if (converted && !claimed) {
        if (mayReward) {
          side = Button{.key = "crm-referral-claim-" + std::to_string(id), .label = "Claim reward", .variant = ButtonVariant::text,
                        .onPressed = [this, id] { ui::spawnFor(*this, _claim(id), "claim reward"); }};
        } else {
          side = Chip{.key = "crm-referral-status-" + std::to_string(id), .label = memberText(r, "status_display")};
        }
      } else {
        side = Chip{.key = "crm-referral-status-" + std::to_string(id), .label = claimed ? "Claimed" : memberText(r, "status_display")};
      }
      cards.push_back(Box{.key = "crm-referral-" + std::to_string(id), .padding = EdgeInsets::all(14), .color = theme.colors.surface,
                          .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
                          .child = Row{.gap = 12,
                                       .children = {Icon{.name = converted ? "check_circle" : "hourglass_top", .size = 24, .color = converted ? kGreen : kAmber},
                                                    Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                             .mainAxisSize = MainAxisSize::min,
                                                                             .children = {Text{.text = jsonMember(r, "referrer_name").is_null() ? "Unknown referrer"
                                                                                                                                      : memberText(r, "referrer_name"),
                                                                                               .style = {.size = 15, .weight = 600}},
                                                                                          Text{.text = line, .style = theme.text.bodySmall}}}},
                                                    std::move(side)}}});
    }
    // Empty space after the last card, so that it can be scrolled clear of the floating button
    // that lies over the bottom of the list.
    cards.push_back(Box{.height = 72.0});
    body = WorkspaceRefreshIndicator{.onRefresh = [this] { ui::containerOf(this->context()).invalidate(crmReferralsProvider); },
                                     .child = Scroll{.padding = EdgeInsets::all(16),
                                                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(cards)}}};
  }
  // The button is added after the body so that it lies on top of it. It is there in the loading,
  // error and empty states too, so a first referral can be recorded without a list.
  Nodes layers{std::move(body)};
  if (mayReward) {
    layers.push_back(Positioned{.right = 20.0, .bottom = 20.0,
                                .child = FloatingActionButton{.key = "crm-referrals-new", .icon = "add", .label = "New referral",
                                                              .onPressed = [this] { ui::spawnFor(*this, _showCreateReferralDialog(), "new referral"); }}});
  }
  return Stack{.fit = StackFit::expand, .children = std::move(layers)};
}

ui::Node CrmSegmentationScreen::build(ui::BuildContext& context) {
  using namespace ui;
  Node page;
  // An open members page takes the place of the tabs. tab_ is not changed meanwhile, so closing
  // the page leads back to the tab it was opened from.
  if (members_) {
    page = view<_MembersPage>(*members_, "crm-members-" + std::to_string(membersOpened_));
  } else {
    std::vector<TavrinTabItem> items{{.label = "Overview", .icon = "insights"}, {.label = "Segments", .icon = "donut_large"},
                                     {.label = "Groups", .icon = "groups"}, {.label = "Referrals", .icon = "person_add"}};
    // The numbers follow the order of the items above, and any other index falls back to the
    // overview. Only the chosen tab is built, so only its providers are watched in this build.
    Node body = tab_ == 1 ? _segmentsTab(context) : tab_ == 2 ? _groupsTab(context) : tab_ == 3 ? _referralsTab(context) : _overviewTab(context);
    page = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {AppBar{.title = "Customer insights"},
                               Box{.padding = EdgeInsets::symmetric(16, 0),
                                   .child = TavrinTabs{.key = "crm-tabs", .selectedIndex = tab_,
                                                       .onChanged = [this](int index) { setState([&] { tab_ = index; }); },
                                                       .items = std::move(items), .showDescriptions = false}},
                               Expanded{.child = Box{.key = "crm-tab-" + std::to_string(tab_), .child = std::move(body)}}}};
  }
  // Back over a members page returns to the tabs instead of leaving the screen.
  return LeaveGuard{.mayLeave = [this] { return leaveOrClose(); },
                    .child = Box{.color = context.theme().colors.background, .child = std::move(page)}};
}
