// The five record tabs of the project page: bill of quantities, costs, wage sheets, certificates and
// variations, each with the actions the project's status allows.

#include <memory>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/construction_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/project_screen.hpp"
#include "screens/verticals/construction/site_forms.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/overlay.hpp"

using namespace ui;

// ---- rules ----

ProjectTabActions projectTabActions(const Project& project) {
  const bool open = !project.isClosed();
  const bool onSite = project.isOnSite();
  // Three grades of permission: anything not closed can edit the bill, remove costs and decide
  // variations; being on site adds cost forms, wage sheets and certificates; a release further
  // needs a completion date and retention above zero. New variations ask that the tender stage is
  // over. The tabs read these flags, so a change of rule belongs here.
  return ProjectTabActions{.billItems = open,
                           .costForms = onSite,
                           .tenderNote = project.status == "tender",
                           .removeCosts = open,
                           .newWageSheet = onSite,
                           .measure = onSite,
                           .release = onSite && project.completedOn && project.summary.retentionHeld > 0,
                           .newVariation = project.status != "tender" && open,
                           .decideVariations = open};
}

std::vector<BillSection> billSections(const std::vector<BoqItem>& items) {
  // The two vectors run in parallel: keys[i] holds the raw section text of sections[i]. The raw
  // text is kept apart because the title of an empty section is replaced by "General" and can no
  // longer be compared.
  std::vector<BillSection> sections;
  std::vector<std::string> keys;
  for (const BoqItem& item : items) {
    // Items that came with a variation are left out; the bill shows approved variations as one
    // separate total.
    if (item.variation) continue;
    // Searches for the exact text, so "Roof" and "roof" make two cards. For items in the order
    // Roof, Walls, Roof, the third finds index 0 and joins the first card, which then holds two
    // items.
    std::size_t at = 0;
    while (at < keys.size() && keys[at] != item.section) ++at;
    if (at == keys.size()) {
      keys.push_back(item.section);
      sections.push_back(BillSection{.title = item.section.empty() ? "General" : item.section});
    }
    // The index is valid on both paths: either the search stopped at a match, or the section just
    // added sits at the old size, which is where the index stopped.
    sections[at].items.push_back(item);
    sections[at].total += item.amount;
  }
  return sections;
}

std::string costDetailText(const ProjectCost& cost) {
  std::vector<std::string> parts;
  if (cost.costDate) parts.push_back(shortDay(*cost.costDate));
  // A bare quantity of 1 says nothing and is left out, but 1 with the unit "day" is shown as "1
  // day". Trimming removes the trailing space when there is a quantity of 3 and no unit.
  if (cost.quantity != 1 || !cost.unit.empty()) parts.push_back(trimText(qtyText(cost.quantity) + " " + cost.unit));
  // One origin is shown, the most specific first: the supplier, else the asset, else the general
  // name of the source. The last is added without a test for emptiness.
  if (cost.supplierName) {
    parts.push_back(*cost.supplierName);
  } else if (cost.assetName) {
    parts.push_back(*cost.assetName);
  } else {
    parts.push_back(cost.sourceDisplay);
  }
  if (!cost.section.empty()) parts.push_back(cost.section);
  return joinTexts(parts, " · ");
}

bool costRemovable(const ProjectCost& cost, const Project& project) {
  // Costs from other sources get no remove button, whatever the project's status.
  return !project.isClosed() && (cost.source == "paid" || cost.source == "on_account" || cost.source == "own_plant");
}

std::string variationSubtitle(const Variation& variation) {
  // The status comes first and is always present, so the line is never built from an empty list.
  // The name and the date are added where known.
  std::vector<std::string> parts{variation.statusDisplay};
  if (!variation.instructedBy.empty()) parts.push_back("by " + variation.instructedBy);
  if (variation.decidedOn) parts.push_back(shortDay(*variation.decidedOn));
  return joinTexts(parts, " · ");
}

std::string releaseQuestionText(double held) {
  return PriceFormatter::format(held) + " is held. Contracts often release half at practical completion and the rest after the defects period.";
}

// ---- what the tabs share ----

namespace {

// Shared by the tabs' empty states, so they look alike. The key is passed in because each tab
// needs its own.
Node tabEmpty(BuildContext& context, const std::string& key, const std::string& icon, const std::string& title, const std::string& text) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  return Box{.key = Key(key), .padding = EdgeInsets::symmetric(24, 32),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 44, .color = muted},
                                          Text{.text = title, .style = {.weight = 800}},
                                          Text{.text = text, .style = {.color = muted}, .align = TextAlign::center}}}};
}

Node tabToolbar(Nodes buttons) { return Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)}; }

EdgeInsets tabPad(BuildContext& context) {
  // These are the same side, top and bottom paddings as the overview tab uses, which keeps the
  // content's edge in place when switching tabs. The two must be changed together.
  const double side = ResponsiveBreakpoints::isDesktop(context) ? 20 : 14;
  return EdgeInsets::only(side, 14, side, 40);
}

// The tab's scrolling body: the toolbar (when any) above the content.
Node tabBody(BuildContext& context, std::optional<Node> toolbar, Node content) {
  // An absent toolbar adds no child, so the column does not leave a gap above the content. The
  // body scrolls as a whole, toolbar included.
  Nodes children;
  if (toolbar) children.push_back(std::move(*toolbar));
  children.push_back(std::move(content));
  return Scroll{.padding = tabPad(context), .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(children)}};
}

// The strong form is larger and heavier and marks the contract sum, setting it apart from the
// figures that lead to it.
Node totalLine(const std::string& key, const std::string& label, double amount, bool strong) {
  return Row{.key = Key(key), .children = {Expanded{.child = Text{.text = label, .style = {.weight = strong ? 900 : 600}}},
                                           Text{.text = PriceFormatter::format(amount),
                                                .style = {.size = strong ? std::optional<double>(16) : std::nullopt, .weight = strong ? 900 : 700,
                                                          .tabularFigures = true}}}};
}

// Runs an action whose outcome its own snack bar reports.
async::Task<void> discard(async::Task<bool> task) { co_await std::move(task); }

// ---- bill of quantities ----

class BoqTabView final : public ConsumerViewOf<BoqTab> {
 public:
  // Shows the contract's items in one card per section, followed by the totals. Adding, editing
  // and removing are offered together or not at all, according to the project's status.
  Node build(BuildContext& context) override {
    const Project project = props().project;
    const std::int64_t id = project.id;
    const auto& loaded = watch(boqProvider(id));
    // While siteListState supplies a node, that node is the whole tab, without the toolbar.
    // Returning here is also what allows the next line to read the value without a further test.
    if (auto state = siteListState(loaded, "project-boq", "the bill of quantities", [this, id] { invalidate(boqProvider(id)); })) return std::move(*state);
    const std::vector<BoqItem>& items = loaded.value();
    const ProjectTabActions can = projectTabActions(project);
    const std::vector<std::string> sections = contractSections(items);
    // Left unset when the bill cannot be edited, which tabBody takes as no toolbar.
    std::optional<Node> toolbar;
    if (can.billItems) {
      // The desk page is made when the button is pressed, from the context and lifetime of that
      // moment, so the action can tell later whether this page is still there.
      toolbar = tabToolbar({Button{.key = "project-boq-add", .label = "Bill item", .icon = "add", .onPressed = [this, project, sections] {
                                     spawnFor(*this, addBillItem(deskPage(this->context(), lifetime()), project, sections), "adding a bill item");
                                   }}});
    }
    const std::vector<BillSection> cards = billSections(items);
    // Tests the grouped cards and not the received items: a bill made up of variation items alone
    // also counts as empty here.
    if (cards.empty()) {
      return tabBody(context, std::move(toolbar),
                     tabEmpty(context, "project-boq-empty", "list", "No bill of quantities yet",
                              "List the work section by section with quantities and rates: it is the contract sum and what certificates "
                              "measure against."));
    }
    const bool wide = ResponsiveBreakpoints::isDesktop(context);
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes column;
    double billTotal = 0;
    for (const BillSection& section : cards) {
      // The bill's total is added up from the cards on screen, so it always agrees with their
      // subtitles.
      billTotal += section.total;
      Nodes rows;
      for (const BoqItem& item : section.items) rows.push_back(row(item, project, sections, can.billItems, wide, muted));
      column.push_back(TavrinSectionCard{.key = Key("project-bill-" + section.title),
                                         .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                             .children = std::move(rows)},
                                         .title = section.title, .subtitle = PriceFormatter::format(section.total),
                                         .look = CardLook::module});
    }
    column.push_back(totalLine("project-bill-total", "Bill of quantities", billTotal, false));
    // Without approved variations these two lines are left out, since the bill's total stands on
    // its own. The contract sum is taken from the project's summary and not added up here, while
    // the total above comes from the separately loaded bill.
    if (project.summary.variationsApproved != 0) {
      column.push_back(totalLine("project-bill-variations", "Approved variations", project.summary.variationsApproved, false));
      column.push_back(totalLine("project-bill-contract", "Contract sum", project.summary.contractSum, true));
    }
    return tabBody(context, std::move(toolbar), Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(column)});
  }

 private:
  // Lays out one item in two shapes. On a wide screen quantity and rate have columns of their own;
  // on a narrow one they move under the description as "quantity × rate". The amount stays at the
  // right in both.
  Node row(const BoqItem& item, const Project& project, const std::vector<std::string>& sections, bool editable, bool wide, Color muted) {
    const std::string id = std::to_string(item.id);
    const std::string quantity = qtyText(item.quantity) + " " + item.unit;
    Nodes cells;
    // An item without a code gets no code cell, so its description starts further left than that
    // of a coded neighbour.
    if (!item.code.empty()) {
      cells.push_back(SizedBox{.width = 56, .child = Text{.text = item.code, .style = {.size = 12, .weight = 700, .color = muted}}});
    }
    Nodes describe{Text{.text = item.description}};
    if (!wide) {
      describe.push_back(Text{.text = quantity + " × " + PriceFormatter::format(item.rate), .style = {.size = 12, .color = muted}});
    }
    cells.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(describe)}});
    if (wide) {
      cells.push_back(SizedBox{.width = 110, .child = Text{.text = quantity, .style = {.tabularFigures = true}, .align = TextAlign::end}});
      cells.push_back(SizedBox{.width = 110, .child = Text{.text = PriceFormatter::format(item.rate), .style = {.tabularFigures = true},
                                                          .align = TextAlign::end}});
    }
    cells.push_back(SizedBox{.width = 120, .child = Text{.key = Key("project-bill-amount-" + id), .text = PriceFormatter::format(item.amount),
                                                         .style = {.weight = 800, .tabularFigures = true}, .align = TextAlign::end}});
    if (editable) {
      // The item belongs to the list of cards local to build, which is gone by the time of a
      // press. Capturing by value copies it, whereas a reference would dangle.
      cells.push_back(IconButton{.key = Key("project-bill-remove-" + id), .icon = "close", .onPressed = [this, project, item] {
                                   spawnFor(*this, discard(removeBillItem(deskPage(this->context(), lifetime()), project.id, item.id)),
                                            "removing a bill item");
                                 },
                                 .tooltip = "Remove"});
    }
    // The row is built first and wrapped afterwards, so that an item in a read-only bill is the
    // same row without the tap.
    Node line = Row{.gap = 10, .children = std::move(cells)};
    if (editable) {
      // The remove button lies inside this tappable row, and both carry the item's id in their
      // keys, which keeps the two targets apart.
      line = Tappable{.key = Key("project-bill-item-" + id), .onTap = [this, project, sections, item] {
                        spawnFor(*this, editBillItem(deskPage(this->context(), lifetime()), project, sections, item), "changing a bill item");
                      },
                      .child = std::move(line)};
    }
    // The divider goes above each row, so the first one also separates the items from the card's
    // heading.
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {Divider{}, Box{.padding = EdgeInsets::symmetric(0, 8), .child = std::move(line)}}};
  }
};

// ---- costs ----

class CostsTabView final : public ConsumerViewOf<CostsTab> {
 public:
  // Combines two lists that load independently: materials on site and the cost log. The log's
  // loading and errors are shown in the tab, while the materials are an extra that may be missing
  // without holding up the rest.
  Node build(BuildContext& context) override {
    const Project project = props().project;
    const std::int64_t id = project.id;
    const ProjectTabActions can = projectTabActions(project);
    const auto& costs = watch(projectCostsProvider(id));
    const auto& materials = watch(siteMaterialsProvider(id));
    // Materials that are still loading or have failed count as none. Their card is then hidden and
    // returning to store is disabled, but the rest of the tab keeps working.
    const std::vector<SiteMaterial> onSite = materials.hasValue() && !materials.hasError() ? materials.value() : std::vector<SiteMaterial>{};
    const Color muted = moduleMutedColor(context.theme().isDark());

    std::optional<Node> toolbar;
    if (can.costForms) {
      // Returning opens the same form as sending, with a final true to turn it round. With nothing
      // on site that button stays visible but has an empty callback and is disabled, so the
      // toolbar does not change its layout as materials come and go.
      toolbar = tabToolbar(
          {Button{.key = "project-send-materials", .label = "Send materials", .icon = "local_shipping",
                  .onPressed = [this, project] { spawnFor(*this, openMaterialsForm(this->context(), project), "sending materials"); }},
           Button{.key = "project-return-materials", .label = "Return to store", .icon = "undo", .variant = ButtonVariant::outlined,
                  .onPressed = onSite.empty() ? std::function<void()>{}
                                              : std::function<void()>([this, project] {
                                                  spawnFor(*this, openMaterialsForm(this->context(), project, true), "returning materials");
                                                }),
                  .enabled = !onSite.empty()},
           Button{.key = "project-record-cost", .label = "Record a cost", .icon = "receipt_long", .variant = ButtonVariant::outlined,
                  .onPressed = [this, project] { spawnFor(*this, openCostForm(this->context(), project), "recording a cost"); }}});
    } else if (can.tenderNote) {
      toolbar = Text{.key = "project-costs-note", .text = "Costs are recorded once the project is on site.", .style = {.color = muted}};
    }
    Nodes column;
    if (!onSite.empty()) {
      // Adds up the cost of each material line for the card's subtitle; the same lines are listed
      // below with quantity and unit.
      double sent = 0;
      Nodes lines;
      for (const SiteMaterial& m : onSite) {
        sent += m.cost;
        lines.push_back(Row{.gap = 10, .children = {Icon{.name = "inventory_2", .size = 18, .color = Color::rgb(0x2A78D6)},
                                                    Expanded{.child = Text{.text = m.productName}},
                                                    Text{.text = qtyText(m.quantity) + " " + m.unit, .style = {.weight = 700}},
                                                    SizedBox{.width = 120, .child = Text{.text = PriceFormatter::format(m.cost),
                                                                                         .style = {.color = muted}, .align = TextAlign::end}}}});
      }
      column.push_back(TavrinSectionCard{.key = "project-materials",
                                         .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(lines)},
                                         .title = "Materials on site",
                                         .subtitle = PriceFormatter::format(sent) + " sent, less returns",
                                         .look = CardLook::module});
    }
    // Unlike in the bill tab, a loading or failed list does not return early. Its state is placed
    // under the materials card, so the materials stay in view. The branches that follow read the
    // value only when there is no such state.
    if (auto state = siteListState(costs, "project-costs", "the costs", [this, id] { invalidate(projectCostsProvider(id)); })) {
      column.push_back(std::move(*state));
    } else if (costs.value().empty()) {
      column.push_back(tabEmpty(context, "project-costs-empty", "receipt_long", "No costs yet",
                                "Materials sent to site, paid wage sheets, plant and subcontractors all land here."));
    } else {
      // The total covers every loaded cost, negative amounts included: 500 and -120 give 380.
      double total = 0;
      Nodes rows;
      for (const ProjectCost& cost : costs.value()) {
        total += cost.amount;
        rows.push_back(costRow(cost, project, muted));
      }
      column.push_back(TavrinSectionCard{.key = "project-cost-log",
                                         .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                                         .title = "Cost log", .subtitle = PriceFormatter::format(total),
                                         .look = CardLook::module});
    }
    return tabBody(context, std::move(toolbar), Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(column)});
  }

 private:
  Node costRow(const ProjectCost& cost, const Project& project, Color muted) {
    const std::string id = std::to_string(cost.id);
    const Color tone = categoryColor(cost.category);
    // An empty box of fixed width stands in for the remove button, so the amounts stay in line
    // whether or not a cost can be removed.
    Node remove = SizedBox{.width = 40};
    if (costRemovable(cost, project)) {
      // Two ids are enough for the removal, so the callback keeps those instead of copying the
      // whole project and cost.
      remove = IconButton{.key = Key("project-cost-remove-" + id), .icon = "close", .onPressed = [this, projectId = project.id, costId = cost.id] {
                            spawnFor(*this, discard(removeSiteCost(deskPage(this->context(), lifetime()), projectId, costId)), "removing a cost");
                          },
                          .tooltip = "Remove"};
    }
    // A radius of 17 on a 34 square makes the icon's background a circle. Amounts below zero are
    // green because they lower the project's cost; others keep the default colour.
    return Row{.key = Key("project-cost-" + id), .gap = 10,
               .children = {Box{.width = 34, .height = 34, .color = tone.withOpacity(0.13), .radius = BorderRadius::all(17),
                                .child = Center{.child = Icon{.name = categoryIcon(cost.category), .size = 18, .color = tone}}},
                            Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = cost.description, .style = {.weight = 600}},
                                                                  Text{.key = Key("project-cost-detail-" + id), .text = costDetailText(cost),
                                                                       .style = {.size = 12, .color = muted}}}}},
                            Text{.text = PriceFormatter::format(cost.amount),
                                 .style = {.weight = 800, .color = cost.amount < 0 ? std::optional<Color>(tones::kGreen) : std::nullopt}},
                            std::move(remove)}};
  }
};

// ---- wage sheets ----

class WagesTabView final : public ConsumerViewOf<WagesTab> {
 public:
  // The toolbar is built before the list is looked at, so a new sheet can be started while the
  // sheets are loading or after they failed to load.
  Node build(BuildContext& context) override {
    const Project project = props().project;
    const std::int64_t id = project.id;
    std::optional<Node> toolbar;
    if (projectTabActions(project).newWageSheet) {
      toolbar = tabToolbar({Button{.key = "project-new-wage-sheet", .label = "New wage sheet", .icon = "add", .onPressed = [this, project] {
                                     spawnFor(*this, startWageSheet(deskPage(this->context(), lifetime()), project), "starting a wage sheet");
                                   }}});
    }
    const auto& loaded = watch(wageSheetsProvider(id));
    // A loading or failed list replaces the content but keeps the toolbar above it. Past this
    // point the value can be read.
    if (auto state = siteListState(loaded, "project-wages", "the wage sheets", [this, id] { invalidate(wageSheetsProvider(id)); })) {
      return tabBody(context, std::move(toolbar), std::move(*state));
    }
    // An empty list gets its own explanation here, before the searchable list is built, so no
    // search box appears over nothing.
    if (loaded.value().empty()) {
      return tabBody(context, std::move(toolbar),
                     tabEmpty(context, "project-wages-empty", "groups", "No wage sheets yet",
                              "Each week, list the casual crew with their days and day rate; paying the sheet makes it the project's "
                              "labour cost."));
    }
    const Color muted = moduleMutedColor(context.theme().isDark());
    const std::vector<WageSheet>& sheets = loaded.value();
    // The list sits inside the tab's own scrolling, padded body. It therefore shrinks to its
    // content and adds no side padding, which would otherwise be applied twice. Filters are
    // derived from all loaded sheets, while the builder receives those that remain after
    // searching.
    return tabBody(context, std::move(toolbar),
                   FilteredList<WageSheet>{
                       .key = "project-wages-list",
                       .items = sheets,
                       .searchTexts = [](const WageSheet& s) { return ListSearchValues{s.number, s.section, s.status}; },
                       .builder = [muted](BuildContext&, const std::vector<WageSheet>& shown) -> Node {
                         return WageSheetRows{.sheets = shown, .muted = muted};
                       },
                       .searchHint = "Find a wage sheet",
                       .filters = listFiltersBy<WageSheet>(sheets, [](const WageSheet& s) { return listLabel(s.status); }),
                       .horizontalPadding = 0,
                       .shrinkWrap = true});
  }
};

// ---- certificates ----

struct ReleaseDialogProps {
  // The retention held when the question was opened. It fills the field, and appears in the text
  // and beside the field.
  double held = 0;
};

// The release question: closes with the typed amount's text for "Draft the release", nothing otherwise.
class ReleaseDialog final : public StatefulViewOf<ReleaseDialogProps> {
 public:
  Node build(BuildContext& context) override {
    // Fills the field with the whole held amount on the first build only. Later builds, such as
    // the one that shows the error, must not write it again or they would wipe out what the user
    // typed.
    if (!started_) {
      started_ = true;
      amount_.setText(twoDecimalsEntryText(props().held));
    }
    const Color muted = moduleMutedColor(context.theme().isDark());
    // Cancel closes with a boolean while the caller waits for a string, so it counts as no answer.
    // Confirming hands back the text itself, once it has been found to read as a number.
    return AlertDialog{
        .key = "project-release",
        .title = "Release retention",
        .content = Box{.width = 380,
                       .child = Scroll{.child = Column{
                                           .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = {Text{.key = "project-release-text", .text = releaseQuestionText(props().held)},
                                                        Row{.gap = 10,
                                                            .children = {Expanded{.child = TextField{.key = "project-release-amount",
                                                                                                     .controller = &amount_, .label = "Release",
                                                                                                     .error = refused_ ? "Enter the amount as a number" : "",
                                                                                                     .filters = {numberEntryFilter()},
                                                                                                     .onChanged = [this](const std::string&) {
                                                                                                       // Typing takes the error away. The test avoids a
                                                                                                       // rebuild on every keystroke when no error is
                                                                                                       // showing.
                                                                                                       if (refused_) setState([&] { refused_ = false; });
                                                                                                     }}},
                                                                         Text{.key = "project-release-held",
                                                                              .text = "of " + PriceFormatter::format(props().held) + " held",
                                                                              .style = {.size = 12, .color = muted}}}}}}}},
        .actions = {Button{.key = "project-release-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context(), std::any(false)); }},
                    Button{.key = "project-release-yes", .label = "Draft the release",
                           .onPressed = [this] {
                             // A text that does not read is said here, never sent as nothing or 0.
                             if (!parseNumber(amount_.text())) {
                               // Returning without closing keeps the dialog and the typed text in
                               // place, so the user can correct it.
                               setState([&] { refused_ = true; });
                               return;
                             }
                             // The text is passed on unparsed, and _draft parses it again with the
                             // same function.
                             closePopup(this->context(), std::any(amount_.text()));
                           }}}};
  }

 private:
  // Set once the field has been filled; see the test at the top of build.
  bool started_ = false;
  // True while the error under the field is shown: set by a confirmation that does not read,
  // cleared by the next edit.
  bool refused_ = false;
  // A member so that the typed text survives rebuilds. The text field holds a pointer to it, so it
  // must live as long as the dialog's view.
  TextController amount_;
};

// Lists the payment certificates and drafts new ones. Interim certificates and retention releases
// share one method, and one flag keeps them from running at the same time.
class CertificatesTabView final : public ConsumerViewOf<CertificatesTab> {
 public:
  Node build(BuildContext& context) override {
    const Project project = props().project;
    const std::int64_t id = project.id;
    const ProjectTabActions can = projectTabActions(project);
    // Comes from the project's summary and not from the list below, so the buttons follow a
    // refresh of the project. That is why _draft refreshes it after a success.
    const bool draftOpen = project.summary.hasDraftCertificate;
    std::optional<Node> toolbar;
    if (can.measure) {
      // An open draft blocks both buttons. This one explains it by changing its label to "A draft
      // is open", and it stays in place instead of disappearing.
      Nodes buttons{Button{.key = "project-measure", .label = draftOpen ? "A draft is open" : "Measure the next certificate", .icon = "straighten",
                           .onPressed = draftOpen ? std::function<void()>{}
                                                  : std::function<void()>([this] { spawnFor(*this, _draft(false), "drafting a certificate"); }),
                           .enabled = !draftOpen}};
      // Nested inside the test for measuring, which loses nothing: a release also requires the
      // project to be on site.
      if (can.release) {
        buttons.push_back(Button{.key = "project-release-retention", .label = "Release retention", .icon = "lock_open",
                                 .variant = ButtonVariant::outlined,
                                 .onPressed = draftOpen ? std::function<void()>{}
                                                        : std::function<void()>([this] { spawnFor(*this, _draft(true), "drafting a release"); }),
                                 .enabled = !draftOpen});
      }
      toolbar = tabToolbar(std::move(buttons));
    }
    const auto& loaded = watch(projectCertificatesProvider(id));
    // As in the wages tab, the toolbar stays above a list that is loading or has failed.
    if (auto state = siteListState(loaded, "project-certificates", "the payment certificates", [this, id] { invalidate(projectCertificatesProvider(id)); })) {
      return tabBody(context, std::move(toolbar), std::move(*state));
    }
    if (loaded.value().empty()) {
      return tabBody(context, std::move(toolbar),
                     tabEmpty(context, "project-certificates-empty", "format_quote", "No certificates yet",
                              "Measure the work done to date against the bill: the certificate bills what is new, less retention."));
    }
    const std::vector<Certificate>& certificates = loaded.value();
    // Search looks at number, kind, status and certifier, while the filters go by the status label
    // alone. The outer body provides scrolling and side padding, so the list adds neither.
    return tabBody(context, std::move(toolbar),
                   FilteredList<Certificate>{
                       .key = "project-certificates-list",
                       .items = certificates,
                       .searchTexts = [](const Certificate& c) { return ListSearchValues{c.number, c.kind, c.status, c.certifiedBy}; },
                       .builder = [](BuildContext&, const std::vector<Certificate>& shown) -> Node {
                         Nodes tiles;
                         for (const Certificate& c : shown) {
                           // Keyed by the certificate's id, so a tile keeps its identity when a
                           // search or filter changes its position.
                           tiles.push_back(CertificateTile{.key = Key("project-certificate-" + std::to_string(c.id)), .certificate = c});
                         }
                         return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(tiles)};
                       },
                       .searchHint = "Find a certificate",
                       .filters = listFiltersBy<Certificate>(certificates, [](const Certificate& c) { return listLabel(c.status); }),
                       .horizontalPadding = 0,
                       .shrinkWrap = true});
  }

  // Drafts the next interim certificate or, after its question, a retention release, and opens it. A press
  // while one draft runs does nothing.
  async::Task<void> _draft(bool release) {
    // The flag covers the time the question is open as well as the request, because it is set
    // before the first wait. Interim and release drafts share it, so one blocks the other.
    if (drafting_) co_return;
    drafting_ = true;
    // Taken before any wait. The code below goes through this page object instead of calling
    // context() again, since the view may be gone by then.
    const DeskPage page = deskPage(context(), lifetime());
    // A copy from the moment of the press: the id and the amount held stay the same even if the
    // project is refreshed while the question is open.
    const Project project = props().project;
    std::optional<double> amount;
    if (release) {
      const double held = project.summary.retentionHeld;
      // The held amount is captured by value, so the dialog does not depend on this coroutine's
      // locals.
      OverlayBuilder builder = [held](BuildContext&) -> Node { return view<ReleaseDialog>(ReleaseDialogProps{.held = held}); };
      const ResponsiveDialogOptions options{.desktopMaxWidth = 380};
      const std::optional<std::string> typed = co_await showResponsiveDialog<std::string>(*page.context, options, std::move(builder));
      // If the page has gone, nothing is sent and the flag is left alone, as it belongs to the
      // view.
      if (!page.shown()) co_return;
      if (typed) amount = parseNumber(*typed);
      // Reached without an amount when the question was cancelled or dismissed; unreadable text
      // was already turned away in the dialog. The flag is cleared so the user can try again. An
      // interim draft skips this block and goes on without an amount.
      if (!amount) {
        drafting_ = false;
        co_return;
      }
    }
    // Repeated for the interim path, which has not been through the check above, and to make sure
    // there are providers to read from.
    if (!page.shown() || !page.providers) co_return;
    auto repository = page.providers->read(constructionRepositoryProvider);
    const std::string kind = release ? "retention" : "interim";
    // The same draft asked again after a lost answer goes under the same key: one certificate, not two.
    nlohmann::json content{{"kind", kind}};
    // The amount is part of the entry, so releasing 500 and releasing 800 are different drafts. An
    // interim entry carries the kind alone.
    if (amount) content["amount"] = *amount;
    const DeskEntry entry = deskEntry("site-certificate-draft", project.id, std::move(content));
    const std::string key = deskEntryKey(entry);
    // The exception is kept and dealt with after the handler, because the entry has to be settled
    // on success and on failure alike.
    std::exception_ptr failure;
    Certificate drafted;
    try {
      drafted = co_await repository->draftCertificate(project.id, kind, amount, key);
    } catch (...) {
      failure = std::current_exception();
    }
    // No exception means recorded; otherwise the failure is classed by writeOutcomeOf.
    const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
    // Done before the page is checked, so the entry is settled even if the user has left while the
    // request ran.
    settleDeskEntry(entry, key, outcome);
    // Drafted, perhaps drafted, or refused as the project moved on: the project shows what the server holds.
    if (!failure || failureLeavesPageStale(failure)) refreshProject(*page.providers, project.id);
    // The refresh above is not tied to the page being shown; the flag, the message and the
    // navigation below are.
    if (!page.shown()) co_return;
    drafting_ = false;
    if (failure) {
      AppSnackBar::showError(*page.context, writeFailureText(failure));
      co_return;
    }
    // Reached only after a success, so the certificate has been filled in by the repository and
    // its id can be opened.
    pushFromPage(*page.context, siteCertificateRoute(drafted.id));
  }

 private:
  // True from the press until the draft is finished, refused or cancelled.
  bool drafting_ = false;
};

// ---- variations ----

class VariationsTabView final : public ConsumerViewOf<VariationsTab> {
 public:
  // Loads the variations for the list and the bill for its section names, which the new-variation
  // form offers. The two are independent, and only the first decides what the tab shows.
  Node build(BuildContext& context) override {
    const Project project = props().project;
    const std::int64_t id = project.id;
    const ProjectTabActions can = projectTabActions(project);
    const auto& bill = watch(boqProvider(id));
    // A bill that is loading or has failed gives an empty list of sections, so raising a variation
    // stays possible.
    const std::vector<std::string> sections =
        bill.hasValue() && !bill.hasError() ? everySection(bill.value()) : std::vector<std::string>{};
    std::optional<Node> toolbar;
    if (can.newVariation) {
      toolbar = tabToolbar({Button{.key = "project-new-variation", .label = "New variation", .icon = "add", .onPressed = [this, project, sections] {
                                     spawnFor(*this, openVariationForm(this->context(), project, sections), "raising a variation");
                                   }}});
    }
    const auto& loaded = watch(variationsProvider(id));
    // Keeps the toolbar while the list loads or after it fails, and makes the value readable
    // below.
    if (auto state = siteListState(loaded, "project-variations", "the variations", [this, id] { invalidate(variationsProvider(id)); })) {
      return tabBody(context, std::move(toolbar), std::move(*state));
    }
    if (loaded.value().empty()) {
      return tabBody(context, std::move(toolbar),
                     tabEmpty(context, "project-variations-empty", "change_circle", "No variations",
                              "When the client adds or omits work, raise a variation with its priced items. Once approved it joins the "
                              "contract sum and can be certified."));
    }
    const std::vector<Variation>& variations = loaded.value();
    const Color muted = moduleMutedColor(context.theme().isDark());
    // Copied out as a plain flag, so the list's builder captures one boolean and not the whole set
    // of permissions.
    const bool decide = can.decideVariations;
    return tabBody(context, std::move(toolbar),
                   FilteredList<Variation>{
                       .key = "project-variations-list",
                       .items = variations,
                       .searchTexts = [](const Variation& v) {
                         return ListSearchValues{v.number, v.title, v.reason, v.instructedBy, v.statusDisplay};
                       },
                       .builder = [this, project, muted, decide](BuildContext&, const std::vector<Variation>& shown) -> Node {
                         Nodes cards;
                         // The project is handed to each card because the buttons built there need
                         // its id.
                         for (const Variation& v : shown) cards.push_back(card(v, project, muted, decide));
                         return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(cards)};
                       },
                       .searchHint = "Find a variation",
                       .filters = listFiltersBy<Variation>(variations, [](const Variation& v) { return v.statusDisplay; }),
                       .horizontalPadding = 0,
                       .shrinkWrap = true});
  }

 private:
  // Shows the reason, the priced items and, while a decision is open, the buttons. The amount sits
  // in the heading, so it can be read without going through the items.
  Node card(const Variation& v, const Project& project, Color muted, bool decide) {
    const std::string id = std::to_string(v.id);
    const bool rejected = v.status == "rejected";
    // Rejection is tested first, so a rejected omission is grey and not red. Otherwise an amount
    // below zero is red, and zero or more is green.
    const Color tone = rejected ? tones::kGrey : v.amount < 0 ? tones::kRed : tones::kGreen;
    Nodes body;
    if (!v.reason.empty()) body.push_back(Text{.text = v.reason, .style = {.color = muted}});
    for (const BoqItem& item : v.items) {
      body.push_back(Row{.gap = 10, .children = {Expanded{.child = Text{.text = item.description}},
                                                 Text{.text = qtyText(item.quantity) + " " + item.unit + " × " + PriceFormatter::format(item.rate),
                                                      .style = {.color = muted}}}});
    }
    // Both conditions are needed: the project must still allow decisions and this variation must
    // be undecided. Once it is approved or rejected, the buttons disappear with the next data.
    if (decide && v.status == "pending") {
      body.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                         .children = {Button{.key = Key("project-variation-reject-" + id), .label = "Reject", .variant = ButtonVariant::text,
                                             .onPressed = [this, project, v] { spawnFor(*this, decideOne(project.id, v, false), "rejecting a variation"); }},
                                      Button{.key = Key("project-variation-approve-" + id), .label = "Approve", .variant = ButtonVariant::tonal,
                                             .onPressed = [this, project, v] { spawnFor(*this, decideOne(project.id, v, true), "approving a variation"); }}}});
    }
    // An addition gets a plus sign by hand; a negative amount or zero gets no prefix. A rejected
    // amount is struck through, and in other cases the setting is left unset instead of being set
    // to false.
    return TavrinSectionCard{.key = Key("project-variation-" + id),
                             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(body)},
                             .title = v.number + " · " + v.title, .subtitle = variationSubtitle(v),
                             .trailing = Text{.key = Key("project-variation-amount-" + id), .text = (v.amount > 0 ? "+" : "") + PriceFormatter::format(v.amount),
                         .style = {.weight = 900, .color = tone, .strikethrough = rejected ? std::optional<bool>(true) : std::nullopt}},
                             .look = CardLook::module};
  }

  // Serves both buttons, with the flag telling them apart. The variation is taken by value because
  // the coroutine can still be waiting after the card that started it has been rebuilt, and it is
  // then moved on, as it is not needed here again.
  async::Task<void> decideOne(std::int64_t projectId, Variation variation, bool approve) {
    co_await decideSiteVariation(deskPage(context(), lifetime()), projectId, std::move(variation), approve);
  }
};

}  // namespace

// The tab structs are plain descriptions: each passes itself as the props of a view that does the
// watching, along with its key. State that must outlast a build, such as the flag for a running
// draft, lives in the view and not in the struct.
Node BoqTab::build(BuildContext&) const { return view<BoqTabView>(*this, key); }
Node CostsTab::build(BuildContext&) const { return view<CostsTabView>(*this, key); }
Node WagesTab::build(BuildContext&) const { return view<WagesTabView>(*this, key); }
Node CertificatesTab::build(BuildContext&) const { return view<CertificatesTabView>(*this, key); }
Node VariationsTab::build(BuildContext&) const { return view<VariationsTabView>(*this, key); }
