/*
 * Draws the page of construction projects, with filter chips, a card for each project and the form
 * that creates or edits one. The screen watches projectsProvider for the chosen filter and turns
 * the result into a skeleton, an error, an empty page or a grid. openProjectForm shows the form in
 * a modal and waits for the saved project, which save() hands back through closePopup. The rules
 * for the due line, the contract terms and the request body are free functions outside the form's
 * class. Invalidating a provider is how a write reaches the cards; nothing edits the loaded list
 * in place.
 */
#include "screens/verticals/construction/projects_screen.hpp"

#include <cstdio>
#include <exception>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/field_pair.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/widgets/website_photo_button.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scrollbar.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

namespace {

// key is the value given to projectsProvider and compared with filter_, while chip is the label
// drawn. ProjectsScreen::build also tests for "open" by name, so renaming that key here alone
// would change which empty page offers a new project.
struct ProjectStatusFilter {
  const char* key;
  const char* chip;
};
constexpr ProjectStatusFilter kProjectFilters[] = {
    {"open", "Open"}, {"active", "On site"}, {"tender", "Tenders"}, {"completed", "Complete"}, {"closed", "Closed"}};

Color projectMuted(BuildContext& context) { return moduleMutedColor(context.theme().isDark()); }

// Leaving color out passes an empty optional to the style, so the value has no colour of its own.
// The contract and certified figures rely on that default.
Node projectFigure(BuildContext& context, std::string key, std::string label, std::string value, std::optional<Color> color = {}) {
  return Column{.gap = 2,
                .crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = std::move(label), .style = {.size = 12, .color = projectMuted(context)}},
                             Text{.key = Key(std::move(key)), .text = std::move(value), .style = {.size = 15, .weight = 700, .color = color}, .maxLines = 1}}};
}

// The strip and its caption share one key stem, the caption adding "-caption". Braced lists are
// evaluated from left to right, so the caption's key is built before key is moved into the strip;
// putting the strip first would leave the caption with a moved-from string.
Node projectBar(BuildContext& context, std::string key, std::string caption, double fraction, Color color) {
  return Column{.gap = 4,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = {Text{.key = Key(key + "-caption"), .text = std::move(caption), .style = {.size = 12, .color = projectMuted(context)}},
                             ProgressStrip{.key = Key(std::move(key)), .value = fraction, .color = color, .height = 6}}};
}

// Takes everything it draws from props() on each build and stores nothing itself. Being a stateful
// view gives the tap handler a context() to ask for when the tap happens.
class ProjectCardView final : public StatefulViewOf<ProjectCard> {
 public:
  Node build(BuildContext& context) override {
    const Project& p = props().project;
    const std::string id = std::to_string(p.id);
    const Color muted = projectMuted(context);
    const Color status = projectStatusColor(p.status);
    std::string line = p.number;
    // The separator goes in only when something already stands before it, so missing parts leave
    // no stray dots. Number "P-7" with no client and site "Zomba" gives "P-7 · Zomba"; with no
    // number either, the line is just "Zomba".
    for (const std::string* part : {&p.clientName, &p.siteLocation}) {
      if (!part->empty()) line += (line.empty() ? "" : " · ") + *part;
    }
    const ProjectSummary& s = p.summary;
    // The forecast may be absent. An absent margin and one of zero or more keep the default
    // colour; a value below zero, such as -2.5, turns the figure red.
    const std::optional<double> margin = s.forecastMarginPercent;
    // Both strips take a fraction, not a percentage: 45 percent certified is passed as 0.45, and
    // 50 spent of a budget of 200 as 0.25. The test for a budget above zero guards that division;
    // without a budget the strip is drawn at 0 under the same key, with a caption that says so.
    Nodes rows{
        Row{.gap = 8,
            .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                  .children = {Text{.text = p.name, .style = {.size = 16, .weight = 700}, .maxLines = 1},
                                                               Text{.key = Key("project-line-" + id), .text = line, .style = {.size = 12, .color = muted},
                                                                    .maxLines = 1}}}},
                         Box{.key = Key("project-status-" + id),
                             .padding = EdgeInsets::symmetric(8, 3),
                             .color = status.withOpacity(0.12),
                             .radius = BorderRadius::all(999),
                             .child = Text{.text = p.statusLabel(), .style = {.size = 11, .weight = 700, .color = status}, .maxLines = 1}}}},
        Row{.gap = 12,
            .crossAxisAlignment = CrossAxisAlignment::start,
            .children = {Expanded{.child = projectFigure(context, "project-contract-" + id, "Contract", PriceFormatter::formatCompact(s.contractSum))},
                         Expanded{.child = projectFigure(context, "project-certified-" + id, "Certified", percentText(s.progressPercent))},
                         Expanded{.child = projectFigure(context, "project-margin-" + id, "Margin", percentText(margin),
                                                         margin && *margin < 0 ? std::optional<Color>(tones::kRed) : std::nullopt)}}},
        projectBar(context, "project-work-" + id, "Work certified", s.progressPercent / 100, tones::kPrimaryBlue),
        s.budgetTotal > 0 ? projectBar(context, "project-budget-" + id,
                                       "Budget spent, " + PriceFormatter::formatCompact(s.costToDate) + " of " +
                                           PriceFormatter::formatCompact(s.budgetTotal),
                                       s.costToDate / s.budgetTotal, tones::kAmber)
                          : projectBar(context, "project-budget-" + id, "No budget set", 0, tones::kAmber)};
    // A project without a due date gives no line, and the card then has one row fewer. Lateness is
    // judged at the moment of this build.
    if (const auto due = projectDueLine(p, wallClockNow())) {
      rows.push_back(Text{.key = Key("project-due-" + id),
                          .text = due->text,
                          .style = due->late ? TextStyle{.size = 12, .weight = 600, .color = tones::kRed} : TextStyle{.size = 12, .color = muted}});
    }
    const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
    // The id is copied into the handler because p is a local reference into the props and the tap
    // comes after build has returned.
    return Tappable{.onTap = [this, projectId = p.id] { pushFromPage(this->context(), siteProjectRoute(projectId)); },
                    .label = p.name,
                    .radius = look.radius,
                    .child = Box{.padding = EdgeInsets::all(14),
                                 .color = look.color,
                                 .border = look.border,
                                 .radius = look.radius,
                                 .shadows = look.shadows,
                                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)}}};
  }
};

// ---- the form ----

struct ProjectFormProps {
  // Empty when a new project is being made. The form copies it on its first build and works from
  // that copy, so a later change to the props does not overwrite what the user has typed.
  std::optional<Project> project;
  SnackBarMessenger snacks;  // the window's, where the page that opened the form shows its messages
};

// The contract terms in the order of `_fillTerms`: retention, retention limit, VAT, defects period.
enum ProjectTerm { kRetention, kRetentionLimit, kVat, kDefects, kTermCount };

// Holds the whole draft in text controllers and a few plain fields until Save. The controllers
// keep their own text, so setState is needed only where a change alters what is drawn, such as a
// refused term, a chosen date or the link to a customer.
class ProjectForm final : public ConsumerStatefulViewOf<ProjectFormProps> {
 public:
  Node build(BuildContext& context) override {
    // The fields are filled on the first build, once the props can be read. The flag keeps later
    // rebuilds from putting the stored values back over the user's typing.
    if (!started_) start();
    const bool creating = !p_;
    const Color muted = projectMuted(context);
    Nodes content;
    Nodes works{TextField{.key = "project-name", .controller = &name_, .label = "Project name", .hint = "e.g. Classroom block, Chileka",
                          .autofocus = creating},
                Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                       .children = {Switch{.key = "project-on-website", .value = onWebsite_,
                                           .onChanged = [this](bool on) { setState([&] { onWebsite_ = on; }); }, .label = "Show on our website"},
                                    Text{.text = "Only its name, place, year and the words below are shown. Never the client or the money.",
                                         .style = {.size = 12, .color = muted}}}}};
    // Turning the switch off hides the summary but does not clear it: the controller keeps the
    // text, fields() still reads it, and it shows again when the switch goes back on.
    if (onWebsite_) {
      works.push_back(TextField{.key = "project-website-summary", .controller = &websiteSummary_, .label = "What to say about it",
                                .hint = "e.g. A 40-bed clinic, built in fourteen months.", .multiline = true, .minLines = 2, .maxLines = 2,
                                .maxLength = 300});
      // A photo is uploaded against a project id, which a project still being created does not
      // have, so the button appears only when editing. The upload goes straight to the repository
      // and is not part of the body that save() sends.
      if (p_) {
        auto repository = read(constructionRepositoryProvider);
        const std::int64_t id = p_->id;
        works.push_back(Row{.gap = 12,
                            .children = {view<WebsitePhotoButton>(
                                             WebsitePhotoProps{.photoUrl = p_->photo,
                                                               .onPicked = [repository, id](std::vector<std::uint8_t> bytes, std::string fileName) -> async::Task<void> {
                                                                 std::string data(bytes.begin(), bytes.end());
                                                                 co_await repository->uploadProjectPhoto(id, std::move(data), std::move(fileName));
                                                               }},
                                             Key("project-photo")),
                                         Text{.text = "Photo for the website", .style = {.color = muted}}}});
      }
    }
    works.push_back(fieldPair(TextField{.key = "project-site", .controller = &site_, .label = "Site"},
                              TextField{.key = "project-manager", .controller = &manager_, .label = "Site manager"}));
    works.push_back(fieldPair(Button{.key = "project-start", .label = start_ ? "Starts " + formatDayMonthYear(*start_) : "Start date",
                                     .icon = "event", .variant = ButtonVariant::outlined,
                                     .onPressed = [this] { spawnFor(*this, pickDate(false), "choosing a start date"); }},
                              Button{.key = "project-due", .label = due_ ? "Due " + formatDayMonthYear(*due_) : "Completion date",
                                     .icon = "event_available", .variant = ButtonVariant::outlined,
                                     .onPressed = [this] { spawnFor(*this, pickDate(true), "choosing a completion date"); }}));
    works.push_back(TextField{.key = "project-description", .controller = &description_, .label = "Scope (optional)", .multiline = true,
                              .minLines = 2, .maxLines = 2});
    content.push_back(section("project-works", "The works", std::move(works)));

    // Typing in the client field drops the link to the customer, since the typed name may no
    // longer be that customer's. The test for an existing link avoids a setState on every
    // keystroke. Editing the phone leaves the link alone.
    content.push_back(TavrinSectionCard{.key = "project-client-card",
                                        .child = fieldPair(TextField{.key = "project-client", .controller = &client_, .label = "Client",
                                     .helper = customerId_ ? "Linked to the customer" : "Link a customer to see what they owe on their account",
                                     .onChanged = [this](const std::string&) {
                                       if (customerId_) setState([&] { customerId_.reset(); });
                                     }},
                           TextField{.key = "project-phone", .controller = &phone_, .label = "Phone"}),
                                        .title = "The client",
                                        .trailing = Button{.key = "project-pick-client", .label = customerId_ ? "Change" : "From customers", .icon = "person_search",
                           .variant = ButtonVariant::text, .onPressed = [this] { spawnFor(*this, pickClient(), "choosing a client"); }},
                                        .look = CardLook::module});

    content.push_back(section("project-terms", "Contract terms",
                              {fieldPair(term(kRetention, "project-retention", "Retention %", "Held from each certificate"),
                                         term(kRetentionLimit, "project-retention-limit", "Retention limit %", "Of the contract sum; 0 for none")),
                               fieldPair(term(kVat, "project-vat", "VAT %", "0 when not registered"),
                                         term(kDefects, "project-defects", "Defects period (days)", "Retention is due back after it"))}));

    // Beside the buttons, where the press that failed was made.
    if (error_) content.push_back(Text{.key = "project-error", .text = *error_, .style = {.color = tones::kRed}});
    // Runs the same checks that put the error under each term field, so Save is off while any of
    // the four shows one. A missing name does not disable the button; save() reports it when
    // pressed.
    const bool refused = termsRefused();
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "project-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       Button{.key = "project-save", .label = saving_ ? "Saving..." : (creating ? "Create project" : "Save"),
                                              .icon = "check",
                                              .onPressed = saving_ || refused ? std::function<void()>{} : std::function<void()>([this] {
                                                spawnFor(*this, save(), "saving a project");
                                              }),
                                              .enabled = !saving_ && !refused}}});
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(content)};
  }

 private:
  static Node section(std::string key, std::string title, Nodes children) {
    return TavrinSectionCard{.key = Key(std::move(key)),
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(children)},
                             .title = std::move(title), .look = CardLook::module};
  }
  // Builds one term field and checks its current text on every build, so an error comes and goes
  // as the user types. The handler also marks the term as touched, which stops defaults that
  // arrive late from replacing it; clearing the field counts as touching it too.
  Node term(ProjectTerm which, std::string key, std::string label, std::string helper) {
    std::optional<std::string> refusal = which == kDefects ? projectDefectsError(terms_[which].text()) : projectTermError(terms_[which].text());
    return TextField{.key = Key(std::move(key)), .controller = &terms_[which], .label = std::move(label), .helper = std::move(helper),
                     .error = refusal.value_or(""),
                     .filters = which == kDefects ? std::vector<InputFilter>{} : std::vector<InputFilter>{numberEntryFilter()},
                     .onChanged = [this, which](const std::string&) { setState([&] { touched_[which] = true; }); }};
  }
  // An empty term is not refused, because both checks accept blank text. A form whose defaults
  // could not be read can therefore still be saved.
  bool termsRefused() const {
    return projectTermError(terms_[kRetention].text()) || projectTermError(terms_[kRetentionLimit].text()) ||
           projectTermError(terms_[kVat].text()) || projectDefectsError(terms_[kDefects].text());
  }

  // Editing copies the stored project into the fields at once. Creating leaves them blank and
  // starts reading the contractor's settings, so the form can be used while the terms are on their
  // way.
  void start() {
    started_ = true;
    p_ = props().project;
    if (p_) {
      name_.setText(p_->name);
      client_.setText(p_->clientName);
      phone_.setText(p_->clientPhone);
      site_.setText(p_->siteLocation);
      manager_.setText(p_->siteManager);
      description_.setText(p_->description);
      websiteSummary_.setText(p_->websiteSummary);
      onWebsite_ = p_->showOnWebsite;
      customerId_ = p_->customerId;
      start_ = p_->startDate;
      due_ = p_->dueDate;
      fillTerms(p_->defectsPeriodDays, p_->retentionPercent, p_->retentionLimitPercent, p_->vatPercent);
    } else {
      spawnFor(*this, loadDefaults(), "reading the contract defaults");
    }
  }

  // Writes the terms into the fields the user has not typed in.
  void fillTerms(std::int64_t defectsDays, double retention, double retentionLimit, double vat) {
    // The order here must match ProjectTerm, because the index picks the controller as well as the
    // touched flag. The parameters come in a different order, with the defects days first, so take
    // care when adding a term.
    const std::string texts[kTermCount] = {qtyEntryText(retention), qtyEntryText(retentionLimit), qtyEntryText(vat), std::to_string(defectsDays)};
    for (int i = 0; i < kTermCount; ++i) {
      // If the user types 7 as the VAT while the settings are loading, the 7 stays and the other
      // three terms are filled in. When a stored project is opened nothing has been touched yet,
      // so all four are written.
      if (!touched_[i]) terms_[i].setText(texts[i]);
    }
  }

  async::Task<void> loadDefaults() {
    const auto alive = lifetime();
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    std::optional<ContractorSettings> settings;
    try {
      settings = co_await repository->settings();
    } catch (...) {
      // Without the defaults the terms stay empty and are left out of the body.
    }
    // The form may have been closed during the wait, so lifetime is checked before any member is
    // used. Missing settings end here too, with no message to the user.
    if (!alive || !settings) co_return;
    setState([&] { fillTerms(settings->defectsPeriodDays, settings->retentionPercent, settings->retentionLimitPercent, settings->vatPercent); });
  }

  // One routine serves both date buttons; dueDate selects which field is read for the opening day
  // and which is written at the end.
  async::Task<void> pickDate(bool dueDate) {
    const auto alive = lifetime();
    const Date today = localDateOf(wallClockNow());
    const int year = static_cast<int>(today.year());
    Date initial = today;
    // The completion picker opens on the due date if there is one, otherwise on the start date,
    // otherwise on today. With a start of 3 March and no due date it opens on 3 March, which is
    // nearer the likely answer than today.
    if (dueDate) {
      initial = due_ ? *due_ : start_ ? *start_ : today;
    } else if (start_) {
      initial = *start_;
    }
    // The range follows the current year: in 2030 it runs from 1 January 2025 to 1 January 2040.
    DatePickerOptions options{.initial = initial,
                              .first = std::chrono::year(year - 5) / std::chrono::January / 1,
                              .last = std::chrono::year(year + 10) / std::chrono::January / 1};
    const std::optional<Date> picked = co_await showDatePicker(context(), std::move(options));
    // A picker closed without a choice returns nothing, and the date already held stays as it was.
    if (!alive || !picked) co_return;
    setState([&] { (dueDate ? due_ : start_) = *picked; });
  }

  async::Task<void> pickClient() {
    const auto alive = lifetime();
    const std::optional<PickedCustomer> picked = co_await showCustomerLookup(context(), "The client");
    if (!alive || !picked) co_return;
    // The company name is preferred, with the lookup's label used when it is empty. The phone is
    // filled only if the field is blank, so a number typed for this project survives picking or
    // changing the customer.
    setState([&] {
      customerId_ = picked->customerId;
      client_.setText(picked->companyName.empty() ? picked->label : picked->companyName);
      if (phone_.text().empty()) phone_.setText(picked->phone);
    });
  }

  // Takes a plain snapshot of the form, with texts still untrimmed and unparsed. projectFormBody
  // does the conversion, so the shape of the request does not depend on the widgets.
  ProjectFormFields fields() const {
    return {.name = name_.text(), .client = client_.text(), .phone = phone_.text(), .site = site_.text(), .manager = manager_.text(),
            .description = description_.text(), .websiteSummary = websiteSummary_.text(),
            .retention = terms_[kRetention].text(), .retentionLimit = terms_[kRetentionLimit].text(), .vat = terms_[kVat].text(),
            .defects = terms_[kDefects].text(), .onWebsite = onWebsite_, .customerId = customerId_, .start = start_, .due = due_};
  }

  // Checks the draft, sends it, then either closes the form with the saved project or keeps it
  // open with the reason for the failure. What is needed after the request, such as creating and
  // snacks, is copied into locals before it starts.
  async::Task<void> save() {
    // Lives in the coroutine frame, so it lasts through the awaited request and is released at
    // whichever co_return ends the save.
    const ui::PopupHold heldOpen(context());
    // A second press while a save runs, or a refused term, sends nothing.
    if (saving_ || termsRefused()) co_return;
    // A name made up of spaces counts as missing. This is tested before the body or a key is made,
    // so the refusal leaves key_ as it was.
    if (trimText(name_.text()).empty()) {
      setState([&] { error_ = "Give the project a name."; });
      co_return;
    }
    const auto alive = lifetime();
    nlohmann::json body = projectFormBody(fields());
    const std::optional<std::int64_t> projectId = p_ ? std::optional<std::int64_t>(p_->id) : std::nullopt;
    const bool creating = !p_;
    const SnackBarMessenger snacks = props().snacks;
    // A change of a stored project carries no key: sent again, it sets the same fields.
    const KeyedCreate create = creating ? keyedCreate(key_, body) : KeyedCreate{.key = std::string()};
    setState([&] { keyedSaveBegun(create, saving_, error_); });
    // For an edit the optional is set, so the edit passes this test. A creation for which
    // keyedCreate gives no key is not sent; the project list is read again instead.
    if (!create.key) {
      refreshProjects();
      co_return;
    }
    std::shared_ptr<ConstructionRepository> repository = read(constructionRepositoryProvider);
    std::optional<Project> saved;
    std::exception_ptr failure;
    try {
      saved = co_await repository->saveProject(projectId, std::move(body), *create.key);
    } catch (...) {
      // The exception is kept rather than handled in the catch, because settling the key, deciding
      // on a refresh and wording the message all read it further down.
      failure = std::current_exception();
    }
    // From here on members and context() are used, so a form that closed during the request must
    // stop first.
    if (!alive) co_return;
    // Runs after success as well as failure, with a null failure meaning success, and before the
    // form closes, while key_ still exists. Edits skip it because they did not draw on key_.
    if (creating) settleCreate(key_, failure, "/api/verticals/construction/projects/");
    if (saved) {
      snacks.show(AppSnackBar::success(creating ? saved->number + " created" : "Saved"));
      // Passing the project to closePopup is what tells openProjectForm that something was saved.
      // Cancel closes without a value, so the caller then refreshes nothing.
      closePopup(context(), *saved);
      co_return;
    }
    // No answer came: the projects behind the form show whether it was recorded.
    if (failureLeavesPageStale(failure)) refreshProjects();
    // Clearing saving_ makes Save and Cancel available again. The fields are left as typed, so the
    // user can correct them or press Save once more.
    setState([&] {
      saving_ = false;
      error_ = writeFailureText(failure);
    });
  }

  void refreshProjects() { container().invalidate(projectsProvider); }

  bool started_ = false;
  bool saving_ = false;
  bool onWebsite_ = false;
  std::optional<std::string> error_;
  // The project being edited, or empty while creating. That one distinction decides the button
  // label, the photo row, whether a key is used and which id is sent.
  std::optional<Project> p_;
  std::optional<std::int64_t> customerId_;
  std::optional<Date> start_, due_;
  TextController name_, client_, phone_, site_, manager_, description_, websiteSummary_;
  std::array<TextController, kTermCount> terms_;
  // Set by typing and not by setText in fillTerms, whose writes must not count as the user's own.
  std::array<bool, kTermCount> touched_{};
  // One key for the creation over its retries, so a press after a lost answer does not make a second project.
  WriteKey key_{"construction-project"};
};

}  // namespace

// A project without a due date gets no line, even if it is completed. Completion is tested before
// lateness, so a job finished after its due date reads "Completed" with its day and is not marked
// late.
std::optional<ProjectDueLine> projectDueLine(const Project& project, Timestamp now) {
  if (!project.dueDate) return std::nullopt;
  if (project.completedOn) return ProjectDueLine{.text = "Completed " + formatDayMonthYear(*project.completedOn)};
  const bool late = project.isLateAt(now);
  return ProjectDueLine{.text = (late ? "Was due " : "Due ") + formatDayMonthYear(*project.dueDate), .late = late};
}

// Returns the message to show, or nothing when the text is acceptable. Blank is acceptable and
// means the term is left out of the request; both ends of the range are allowed, so 0 and 100 pass
// while 100.5 does not.
std::optional<std::string> projectTermError(std::string_view text) {
  if (trimText(std::string(text)).empty()) return std::nullopt;
  const std::optional<double> value = parseNumber(text);
  if (!value) return "Not a number";
  if (*value < 0 || *value > 100) return "Between 0 and 100";
  return std::nullopt;
}

// Blank passes here too, as does 0. Text that cannot be read as a whole number and a negative
// count share one message.
std::optional<std::string> projectDefectsError(std::string_view text) {
  if (trimText(std::string(text)).empty()) return std::nullopt;
  const std::optional<std::int64_t> days = readTypedWholeNumber(text);
  if (!days || *days < 0) return "Enter whole days";
  return std::nullopt;
}

// Turns the raw form into the request body. A blank term is left out altogether, while an unlinked
// customer or an unset date is sent as an explicit null, so saving an edit after unlinking the
// customer states that there is none.
nlohmann::json projectFormBody(const ProjectFormFields& f) {
  auto date = [](const std::optional<Date>& day) { return day ? nlohmann::json(formatIsoDate(*day)) : nlohmann::json(nullptr); };
  nlohmann::json body{{"name", trimText(f.name)},
                      {"customer_id", f.customerId ? nlohmann::json(*f.customerId) : nlohmann::json(nullptr)},
                      {"client_name", trimText(f.client)},
                      {"client_phone", trimText(f.phone)},
                      {"site_location", trimText(f.site)},
                      {"show_on_website", f.onWebsite},
                      {"website_summary", trimText(f.websiteSummary)},
                      {"site_manager", trimText(f.manager)},
                      {"description", trimText(f.description)},
                      {"start_date", date(f.start)},
                      {"due_date", date(f.due)}};
  const std::pair<const char*, const std::string*> percents[] = {
      {"retention_percent", &f.retention}, {"retention_limit_percent", &f.retentionLimit}, {"vat_percent", &f.vat}};
  // Text that does not parse is skipped without an error, so callers must refuse bad terms first,
  // as save() does with termsRefused().
  for (const auto& [name, text] : percents) {
    if (const auto value = parseNumber(*text)) body[name] = twoDecimalsText(*value);
  }
  if (const auto days = readTypedWholeNumber(f.defects)) body["defects_period_days"] = *days;
  return body;
}

// The card is an ordinary widget that passes the project on to the stateful view. ProjectCard
// serves as that view's props type as well, so only the project is filled in here.
Node ProjectCard::build(BuildContext&) const { return view<ProjectCardView>(ProjectCard{.project = project}); }

// Names the provider without a filter, unlike the watch in build, so the refresh is not tied to
// the chip selected at the moment.
void ProjectsScreen::refresh() { container().invalidate(projectsProvider); }

Node ProjectsScreen::build(BuildContext& context) {
  // Watching with filter_ as the argument ties the page to the chosen chip: a press sets filter_,
  // and the rebuild that follows watches the list for the new key.
  const auto& loaded = watch(projectsProvider(filter_));
  const double window = context.metrics().size.width;
  const double side = modulePageSidePadding(window);
  const int columns = ResponsiveBreakpoints::isDesktop(window) ? 2 : 1;
  // Shared by the header button, the floating button and the empty page. No project is passed, so
  // the form opens for creating.
  auto open = [this] { spawnFor(*this, openProjectForm(*this, container()), "starting a project"); };

  Nodes chips;
  for (const ProjectStatusFilter& f : kProjectFilters) {
    const std::string key = f.key;
    chips.push_back(Chip{.key = Key("projects-filter-" + key), .label = f.chip, .selected = filter_ == key,
                         .onPressed = [this, key] { setState([&] { filter_ = key; }); }});
  }
  Node list;
  // The order of these tests matters. An error that is not being retried replaces the list even if
  // an older value is held; an error being retried with no value shows the skeleton again; and a
  // held value stays on screen while it reloads.
  if (!loaded.hasValue() && !loaded.hasError()) {
    list = ModuleSkeletonList{.count = 5};
  } else if (loaded.hasError() && !loaded.isLoading()) {
    list = ErrorRetry{.key = "projects-error", .what = "the projects", .failure = loaded.error(), .onRetry = [this] { refresh(); }};
  } else if (!loaded.hasValue()) {
    list = ModuleSkeletonList{.count = 5};
  } else if (loaded.value().empty()) {
    Nodes empty{Icon{.name = "foundation", .size = 40, .color = projectMuted(context)}};
    // Only the open filter explains how to begin and offers the button. Under another filter, such
    // as "closed", an empty list says nothing about whether projects exist.
    if (filter_ == "open") {
      empty.push_back(Text{.text = "No projects yet", .style = {.size = 16, .weight = 700}});
      empty.push_back(Text{.text = "Add a tender, price its bill of quantities and set its budget.", .style = {.color = projectMuted(context)},
                           .align = TextAlign::center});
      empty.push_back(Button{.key = "projects-empty-new", .label = "New project", .icon = "add", .onPressed = open});
    } else {
      empty.push_back(Text{.text = "Nothing here", .style = {.size = 16, .weight = 700}});
    }
    list = Center{.child = Column{.key = "projects-empty", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min, .children = std::move(empty)}};
  } else {
    // The layout builder runs after build has returned, so it holds its own copy of the list
    // rather than a reference into the provider's state. The shared pointer lets the closure be
    // copied without copying every project.
    auto projects = std::make_shared<const std::vector<Project>>(loaded.value());
    list = WorkspaceRefreshIndicator{
        .onRefresh = [this] { refresh(); },
        .child = Scroll{.padding = EdgeInsets::only(side, 4, side, 16),
                        .child = LayoutBuilder{.builder = [projects, columns](BuildContext&, const Constraints& constraints) -> Node {
                          // The gaps are taken off before dividing, so the cards and their spacing
                          // fill the row exactly. In 812 of width, two columns get (812 - 12) / 2
                          // = 400 each, and a single column gets the full 812. The 12 must match
                          // the spacing of the Wrap below.
                          const double width = (constraints.maxWidth - (columns - 1) * 12.0) / columns;
                          Nodes cards;
                          for (const Project& project : *projects) {
                            cards.push_back(Box{.width = width,
                                                .child = ProjectCard{.key = Key("project-card-" + std::to_string(project.id)), .project = project}});
                          }
                          return Wrap{.key = "projects-grid", .spacing = 12, .runSpacing = 12, .children = std::move(cards)};
                        }}}};
  }
  Node body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {Box{.padding = EdgeInsets::only(side, 0, side, 12),
                                      .child = SidewaysScroll{.child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                                                                                    .children = std::move(chips)}}},
                                  Expanded{.child = std::move(list)}}};
  return ModulePageScaffold{
      .selectedIndex = 1,
      .navItems = constructionNavItems(),
      .title = "Projects",
      .subtitle = "Contracts on site and out to tender.",
      .body = std::move(body),
      .actions = {Button{.key = "projects-new", .label = "New project", .icon = "add", .onPressed = open}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "projects-new-floating", .onPressed = open, .label = "Project",
                                                     .heroTag = "projects-new"},
      .onRefresh = [this] { refresh(); }};
}

// Opens the form for a new project, or for the one given, and acts on the result. screen and
// providers are references held across the wait, so they may be used afterwards only once alive
// has been checked.
async::Task<void> openProjectForm(const StatefulView& screen, state::Container& providers, std::optional<Project> project) {
  const auto alive = screen.lifetime();
  const bool creating = !project;
  // Both texts are read from project before it is moved into the form's props; creating is stored
  // beforehand for the same reason, since it is needed again at the end.
  const std::string title = creating ? "New project" : "Edit " + project->number;
  const std::string subtitle = creating ? "It starts as a tender: price the bill of quantities, then move it on site." : project->name;
  Node content = view<ProjectForm>(ProjectFormProps{.project = std::move(project), .snacks = windowSnackBars(screen.context())},
                                   Key("project-form"));
  content = withOpenerProviders(screen.context(), std::move(content));
  const std::optional<Project> saved =
      co_await showModuleModal<Project>(screen.context(), title, subtitle, "foundation", std::move(content), 760.0);
  // Nothing comes back when the form is cancelled, and the screen itself may have gone while the
  // modal was open. In either case there is nothing to refresh or open.
  if (!alive || !saved) co_return;
  refreshProject(providers, saved->id);
  // A new project leads straight to its own page, where its pricing goes on. After an edit the
  // user stays on the screen that opened the form.
  if (creating) pushFromPage(screen.context(), siteProjectRoute(saved->id));
}
