// The outcome block of the processing lines: what was thrown away, the extra cost, how the cost of a run
// is shared between its outputs, and the weight or volume balance.

#include <algorithm>
#include <map>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "screens/production/processing/processing_lines.hpp"

namespace {

// An amount in the base unit of its category ("weight" or "volume"); none for a product not so measured.
struct Measured {
  std::string category;
  double quantity = 0;
};

// Converts to the base unit through the conversion factor: an amount of 3 with factor 1000 becomes
// 3000. A missing unit, a factor of zero or less, or a category other than weight and volume gives
// no value rather than a zero, so that callers can tell "not measurable" from "nothing there".
std::optional<Measured> measuredAmount(const std::optional<UnitOfMeasurement>& own, double amount) {
  if (!own || own->conversionFactor <= 0) return std::nullopt;
  if (own->category != UnitCategory::weight && own->category != UnitCategory::volume) return std::nullopt;
  return Measured{std::string(unitCategoryValue(own->category)), amount * own->conversionFactor};
}

// All given and of one category: that category.
std::optional<std::string> commonCategory(const std::vector<std::optional<Measured>>& amounts) {
  // An empty list has no category, and this return also has to come before front() is used below.
  if (amounts.empty()) return std::nullopt;
  for (const auto& amount : amounts) {
    // One row without a measurement is enough to refuse the whole list. The first pass tests the
    // front entry itself, so its category is read only once it is known to be there.
    if (!amount || amount->category != amounts.front()->category) return std::nullopt;
  }
  return amounts.front()->category;
}

// Slack for the balance, in base units: conversions in floating point may leave the outputs a hair
// above the inputs without any real excess.
constexpr double kBalanceTolerance = 0.0005;

}  // namespace

// Works out all figures afresh from the records, the typed texts and the waste lines, and changes
// no member. The cost steps run in a fixed order: the sum to share, then the by-products, then
// what is left over the main products. The result holds raw pointers into the given outputs, so it
// must not outlive that list.
ProcessingOutcome ProcessingLines::computeOutcome(const std::vector<ProcessingInputRecord>& inputs,
                                                  const ProcessingLineList& outputs) const {
  ProcessingOutcome result;
  std::map<std::int64_t, const ProcessingInputRecord*> inputsById;
  for (const auto& input : inputs) {
    result.inputCost += input.amount * input.unitCost;
    if (input.product.id) inputsById[*input.product.id] = &input;  // a later input of one product counts
  }
  for (const auto& waste : wasteLines) {
    if (!waste->product || !waste->product->id) continue;
    const auto input = inputsById.find(*waste->product->id);
    // A waste line keeps its own copy of the product, so its input may have been removed since; it
    // then has no unit cost to write off.
    if (input == inputsById.end()) continue;
    // Capped at what went in: 12 thrown away of an input of 10 at a unit cost of 3 writes off 30,
    // not 36.
    result.wasteCost += std::min(stockQty(*waste), input->second->amount) * input->second->unitCost;
  }
  result.extraCost = processingTypedNumber(processingCosts.text());
  // The written-off part is a loss and is not carried by the outputs. With inputs of 200, extra
  // costs of 30 and waste of 20, the outputs share 210.
  result.costToShare = result.inputCost + result.extraCost - result.wasteCost;

  // Both lists hold positions in result.outputs, not pointers, because that vector may reallocate
  // as it grows. The size is taken before the push, so it is the position of the entry about to be
  // added.
  std::vector<std::size_t> mains, byProducts;
  for (const auto& line : outputs) {
    // Rows without a product or a positive amount get no entry at all, so the code below may use
    // the product of every output without testing it.
    if (!line->product || processingTypedNumber(line->amount.text()) <= 0) continue;
    (line->kind == "by_product" ? byProducts : mains).push_back(result.outputs.size());
    result.outputs.push_back({.line = line.get(), .amount = stockQty(*line)});
  }
  result.mainOutputs = static_cast<int>(mains.size());

  // By-products at their cost price when main products carry the rest, never more than there is to share.
  double byProductValue = 0;
  // Without a main product this step is skipped: the by-products then become the bearers below and
  // share the whole cost instead of being valued at cost price.
  if (!mains.empty()) {
    for (const auto index : byProducts) {
      auto& output = result.outputs[index];
      output.cost = output.amount * output.line->product->costPrice;
      byProductValue += output.cost;
    }
    // Shrinks the by-products in proportion when they are worth more than the sum to share. With
    // 15 to share and values of 20 and 10, the scale is 0.5, they get 10 and 5, and the main
    // products are left with nothing.
    if (result.costToShare < byProductValue && byProductValue > 0) {
      const double scale = result.costToShare / byProductValue;
      for (const auto index : byProducts) result.outputs[index].cost *= scale;
      byProductValue = result.costToShare;
    }
  }
  const double remaining = std::max(result.costToShare - byProductValue, 0.0);

  // Binds to one of the two lists without copying it. From here on the same code serves main
  // products and a batch of by-products alone.
  const std::vector<std::size_t>& bearers = mains.empty() ? byProducts : mains;
  std::vector<double> weights(bearers.size(), 0);
  double weightSum = 0;
  if (costSplit == "value") {
    for (std::size_t i = 0; i < bearers.size(); ++i) {
      const auto& output = result.outputs[bearers[i]];
      weights[i] = output.amount * output.line->product->sellingPrice;
      weightSum += weights[i];
    }
  }
  // Reached for a split by quantity, and also for a split by value when the selling prices give no
  // positive total, as when none is set. The division below would have nothing to work with
  // otherwise.
  if (weightSum <= 0) {
    std::vector<std::optional<Measured>> measured;
    for (const auto index : bearers) {
      const auto& output = result.outputs[index];
      measured.push_back(measuredAmount(ownUnit(*output.line->product), output.amount));
    }
    // Amounts are compared in base units only if every bearer can be measured in one category.
    // Then 2 at factor 1000 and 500 at factor 1 weigh 2000 and 500, a split of 80 to 20 percent.
    // In a mixed list the plain stock amounts are the weights.
    const bool alike = commonCategory(measured).has_value();
    // The total of the value split must not leak into the new sum.
    weightSum = 0;
    for (std::size_t i = 0; i < bearers.size(); ++i) {
      weights[i] = alike ? measured[i]->quantity : result.outputs[bearers[i]].amount;
      weightSum += weights[i];
    }
  }
  for (std::size_t i = 0; i < bearers.size(); ++i) {
    // With 190 left and weights of 50 and 30, the shares are 118.75 and 71.25, which add up to 190
    // again.
    result.outputs[bearers[i]].cost = weightSum > 0 ? weights[i] * remaining / weightSum : 0;
  }
  // Runs last, since the by-product costs may have been scaled and the bearers have only just
  // received theirs.
  for (auto& output : result.outputs) output.costPerUnit = output.amount > 0 ? output.cost / output.amount : 0;

  // The balance: every row measured, all in one category.
  std::vector<std::optional<Measured>> in, out, thrown;
  for (const auto& input : inputs) in.push_back(measuredAmount(ownUnit(input.product), input.amount));
  for (const auto& output : result.outputs) out.push_back(measuredAmount(ownUnit(*output.line->product), output.amount));
  for (const auto& waste : wasteLines) {
    if (waste->product) thrown.push_back(measuredAmount(ownUnit(*waste->product), stockQty(*waste)));
  }
  std::vector<std::optional<Measured>> rows = in;
  rows.insert(rows.end(), out.begin(), out.end());
  rows.insert(rows.end(), thrown.begin(), thrown.end());
  const auto category = commonCategory(rows);
  // A single row counted in pieces, or weight next to volume, leaves the result without a balance
  // and with an empty balance text; the cost figures stand all the same.
  if (!category) return result;
  const auto sum = [](const std::vector<std::optional<Measured>>& side) {
    double total = 0;
    // Relies on the category check above, which has proved that every row holds a value.
    for (const auto& row : side) total += row->quantity;
    return total;
  };
  const std::string unit = baseSymbol(*category);
  const double input = sum(in), output = sum(out), waste = sum(thrown);
  const double difference = input - output - waste;
  // Inputs of 100, outputs of 60 and waste of 10 give a process loss of 30 and a yield of 60
  // percent. A difference of -0.0003 still counts as balanced, with its loss set to 0; outputs of
  // 95 with that waste give -5 and take the other branch.
  if (difference >= -kBalanceTolerance) {
    result.balance = MassBalance{.unit = unit, .input = input, .output = output, .waste = waste,
                                 .processLoss = std::max(difference, 0.0),
                                 .yieldPercent = input > 0 ? output / input * 100 : 0};
    result.balanceText = processingBalanceText(*result.balance);
  } else {
    result.overBalance = true;
    result.balanceText = "What came out and was thrown away (" + processingQuantityText(output + waste) + " " + unit +
                         ") is more than went in (" + processingQuantityText(input) + " " + unit +
                         "). Check the amounts and their units.";
  }
  return result;
}

// Computes the figures once per call and draws the editors and the summary from them. The
// callbacks change members inside update and never touch these figures, which belong to this one
// drawing.
ui::Nodes ProcessingLines::outcome(const std::vector<ProcessingInputRecord>& inputs, const ProcessingLineList& outputs) {
  using namespace ui;
  const Theme& theme = host_.context().theme();
  const ProcessingOutcome figures = computeOutcome(inputs, outputs);
  const TextStyle muted{.size = 12, .color = theme.colors.onSurfaceVariant};
  Nodes nodes{Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {Text{.text = "Was any of it thrown away?", .style = {.weight = 700}},
                                  Text{.text = "Rotten, burnt, rejected - written off as a loss. What the process itself takes "
                                               "away (water dried off, husks) is not: leave it out.",
                                       .style = muted}}}};

  // The waste lines name one of the inputs' products.
  std::vector<Product> inputProducts;
  for (const auto& input : inputs) inputProducts.push_back(input.product);
  for (std::size_t i = 0; i < wasteLines.size(); ++i) {
    ProcessingLine* line = wasteLines[i].get();
    // Captures the products by value because the list is made later, when the inputs passed to
    // this call may be gone. An input without an id cannot be chosen, as the id is the option's
    // value.
    const auto options = [inputProducts] {
      std::vector<DropdownOption> list{{.value = std::nullopt, .label = "What went in"}};
      for (const auto& product : inputProducts) {
        if (product.id) list.push_back({.value = std::to_string(*product.id), .label = product.name});
      }
      return list;
    };
    const auto onProduct = [this, line, inputProducts](std::optional<std::int64_t> id) {
      // A picker answered after its line was removed changes nothing.
      if (std::none_of(wasteLines.begin(), wasteLines.end(), [line](const auto& each) { return each.get() == line; })) return;
      update([&] {
        line->product.reset();
        // No id leaves the line without a product, as reset above. The loop runs to its end, so of
        // two inputs with one product the later is copied, the same one whose cost computeOutcome
        // uses.
        for (const auto& product : inputProducts) {
          if (id && product.id == id) line->product = product;
        }
      });
    };
    const auto onRemove = [this, line] {
      update([&] {
        std::erase_if(wasteLines, [line](const std::unique_ptr<ProcessingLine>& each) { return each.get() == line; });
      });
    };
    nodes.push_back(lineEditor(*line, onProduct, onRemove, options, "How much",
                               {.key = "processing-waste-" + std::to_string(i)}));
  }
  nodes.push_back(Align{.alignment = alignment::centerLeft,
                        .child = Button{.key = "processing-add-waste", .label = "Add something thrown away",
                                        .icon = "cleaning_services", .variant = ButtonVariant::text,
                                        .onPressed = [this] { update([&] { wasteLines.push_back(std::make_unique<ProcessingLine>()); }); },
                                        .enabled = !inputs.empty()}});
  // The controller already holds the typed text, so the change handed to update is empty.
  nodes.push_back(TextField{.key = "processing-extra-cost", .controller = &processingCosts, .label = "Processing costs (optional)",
                            .helper = "Labour, power, fuel for this batch, already recorded as expenses. They are added to "
                                      "the cost of what was made.",
                            .onChanged = [this](const std::string&) { update([] {}); }});
  // Hiding the field does not clear it: the note stays in its controller and shows again with the
  // next positive cost.
  if (figures.extraCost > 0) {
    nodes.push_back(TextField{.key = "processing-extra-cost-note", .controller = &extraCostNote,
                              .label = "What were they? (optional)"});
  }
  // With one main product both ways of sharing give it the whole remainder, so there is nothing to
  // choose.
  if (figures.mainOutputs >= 2) {
    nodes.push_back(Text{.text = "Share the cost between the main products", .style = {.weight = 700}});
    Segment byQuantity{.value = "quantity", .label = "By quantity"};
    Segment byValue{.value = "value", .label = "By selling value"};
    nodes.push_back(Align{.alignment = alignment::centerLeft,
                          .child = SegmentedButtons{.key = "processing-cost-split", .segments = {byQuantity, byValue},
                                                    .selected = costSplit,
                                                    .onChanged = [this](const std::string& split) { update([&] { costSplit = split; }); }}});
    nodes.push_back(Text{.text = costSplit == "value" ? "A product that sells for more carries more of the cost - right when "
                                                        "grades differ (grade A and grade B)."
                                                      : "Each kg carries the same cost.",
                         .style = muted});
  }
  if (!figures.outputs.empty() || !figures.balanceText.empty()) {
    Nodes summary;
    if (!figures.balanceText.empty()) {
      summary.push_back(Text{.key = "processing-balance", .text = figures.balanceText,
                             .style = {.weight = 600, .color = figures.overBalance ? theme.colors.error : theme.colors.onSurface}});
    }
    for (const auto& output : figures.outputs) {
      const Product& product = *output.line->product;
      summary.push_back(Text{.text = product.name + (output.line->kind == "by_product" ? " (by-product)" : "") + ": about " +
                                     PriceFormatter::format(output.costPerUnit) + " per " + ownUnitLabel(product)});
    }
    if (figures.wasteCost > 0) {
      summary.push_back(Text{.text = PriceFormatter::format(figures.wasteCost) + " written off", .style = muted});
    }
    nodes.push_back(Box{.key = "processing-result", .padding = EdgeInsets::all(12),
                        .color = theme.colors.surfaceContainerHighest, .radius = BorderRadius::all(10),
                        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min, .children = std::move(summary)}});
  }
  return nodes;
}
