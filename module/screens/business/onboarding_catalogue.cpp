/*
 * Holds the fixed choices a new business is set up from, and the functions that turn what was
 * picked into module keys, labels and JSON request bodies. An industry key goes through
 * verticalDefaults to a starting set of module keys, setModuleEnabled edits that set, and
 * enabledModuleLabels and modulesToSwitchOn read it for display and for activation. Plain string
 * keys tie the lists together, so a key changed in one list must change wherever else it is used.
 * The lists are built once and never altered, and apart from the set given to setModuleEnabled the
 * functions change nothing they are passed.
 */
#include "screens/business/onboarding_catalogue.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "data/models/tenant/business_module.hpp"

using nlohmann::json;

namespace onboarding {

namespace {

using ui::Color;

// Lowercases byte by byte, for comparing names rather than showing them. The lambda takes an
// unsigned char because std::tolower is undefined for negative values, which a plain char can hold
// for the bytes of accented letters.
std::string lowerTrimmed(std::string_view text) {
  std::string out(trimView(text));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// The first entry must stay the one without a key: verticalOf returns the front of this list for a
// missing or unknown key. The module keys in an entry's first list are its defaults, which
// verticalDefaults copies; the second list holds add-on keys found in industryAddOns, and those
// are not switched on by default.
const std::vector<VerticalOption>& verticals() {
  static const std::vector<VerticalOption> list{
      {std::nullopt, "Retail & Wholesale",
       "Clothing, groceries, electronics or any standard retail, wholesale & service business", "storefront",
       Color::rgb(0x2563EB), {"people", "purchases"}, {}},
      {"hospitality", "Hotel, Lodge & Guest House", "Rooms & rates, reservations, front desk, guest bills & housekeeping",
       "hotel", Color::rgb(0x0E7490), {"people", "purchases", "accounting"}, {"restaurant", "bar"}},
      {"restaurant", "Restaurant & Café", "Table management, kitchen display, dine-in, takeaway & reservations",
       "restaurant", Color::rgb(0xEF4444), {"people", "marketing"}, {"bar"}},
      {"bar", "Bar & Lounge", "Open tabs, a drinks queue for the bartenders, mixers & closing tabs", "local_bar",
       Color::rgb(0x7C3AED), {"people", "purchases"}, {"restaurant"}},
      {"manufacturing", "Manufacturing & Processing",
       "Bills of materials, work orders through each stage, labour, rejects & true unit costs", "factory",
       Color::rgb(0x475569), {"people", "purchases", "accounting"}, {}},
      {"construction", "Construction & Contracting",
       "Projects priced from a bill of quantities, site costs against budget, wage sheets, certificates & retention",
       "foundation", Color::rgb(0xB45309), {"people", "purchases", "accounting"}, {}},
      {"salon", "Salon & Beauty", "Appointments, service menu, stylist scheduling & client history", "content_cut",
       Color::rgb(0xEC4899), {"people", "marketing"}, {}},
      {"pharmacy", "Pharmacy", "Prescriptions, drug profiles, dispensary log & expiry tracking", "medication",
       Color::rgb(0x10B981), {"people", "purchases"}, {}},
      {"bakery", "Bakery", "Recipes, production batches, ingredient tracking & bake planning", "bakery_dining",
       Color::rgb(0xF59E0B), {"purchases"}, {}},
      {"agribusiness", "Agribusiness", "Farm inputs, harvest records, seasonal stock & supplier contracts", "agriculture",
       Color::rgb(0x84CC16), {"purchases", "accounting"}, {}},
      {"health", "Health Clinic", "Patient records, clinical appointments, treatment notes & consumables",
       "local_hospital", Color::rgb(0x0EA5E9), {"people", "purchases"}, {}},
      {"logistics", "Logistics & Delivery", "Vehicles, drivers, dispatch, delivery tracking & proof of delivery",
       "local_shipping", Color::rgb(0x8B5CF6), {"people"}, {}},
  };
  return list;
}

// These entries carry an icon, a name and a description but no module key, so they can't be looked
// up in a set of chosen keys. The keys treated as core are in coreModuleKeys, and the two lists
// don't match one to one.
const std::vector<CoreModule>& coreModules() {
  static const std::vector<CoreModule> list{
      {"storefront", "POS", "Live selling, checkout & registers"},
      {"warehouse", "Inventory", "Product catalogue, categories, units, stock levels & warehouses"},
      {"trending_up", "Sales", "Orders, invoices & sales dashboards"},
  };
  return list;
}

// The order here is also the order in which enabledModuleLabels lists the general modules.
const std::vector<ModuleChoice>& optionalModules() {
  static const std::vector<ModuleChoice> list{
      {"people", "HR & Payroll", "Employee records, attendance, leave & payroll", "groups"},
      {"purchases", "Purchasing", "Suppliers, purchase orders & goods receipts", "shopping_cart"},
      {"marketing", "Marketing", "Promotions, discounts & loyalty tiers", "local_offer"},
      {"expenses", "Expenses", "Expense capture, claims & approvals", "receipt_long"},
      {"accounting", "Accounting", "Chart of accounts, journals & bank reconciliation", "account_balance"},
      {"workflows", "Workflows", "Approvals, escalations & process automation", "account_tree"},
  };
  return list;
}

// Both keys are also industry keys in verticals, with shorter labels here. moduleLabel searches
// this list first, so it gives "Restaurant" and not "Restaurant & Café".
const std::vector<ModuleChoice>& industryAddOns() {
  static const std::vector<ModuleChoice> list{
      {"restaurant", "Restaurant", "Tables, kitchen display, menu & recipes, bookings", "restaurant"},
      {"bar", "Bar", "Tabs by guest name, the drinks queue, mixers", "local_bar"},
  };
  return list;
}

// Each area has a long title, used by moduleLabel, and a short one, used by enabledModuleLabels:
// "Crop Production" against "Crops". setModuleEnabled does not consult this list but asks
// AgribusinessSubmoduleKeys, so a new area must be known there too, or switching it on won't bring
// in the modules it depends on.
const std::vector<AgribusinessSubmoduleSpec>& agribusinessSubmodules() {
  static const std::vector<AgribusinessSubmoduleSpec> list{
      {"agribusiness_crops", "Crop Production", "Crops",
       "Farms, fields, plots, seasons, crop cycles, activities, harvests and produce batches.",
       "Uses inventory for inputs/produce, purchases for inputs, expenses for farm costs, and sales for output.", "eco",
       Color::rgb(0x16A34A)},
      {"agribusiness_farm_inputs", "Farm Inputs", "Inputs",
       "Input product profiles, application rates, restricted inputs and field-level input use.",
       "Links to core products, purchasing, stock, sales, expenses and inventory movements.", "grass",
       Color::rgb(0x65A30D)},
      {"agribusiness_aggregation", "Aggregation & Farmer Payments", "Aggregation",
       "Collection centres, farmer deliveries, grading, payable balances and farmer payment tracking.",
       "Uses customers/suppliers, purchases, inventory receiving and accounting payables.", "scale",
       Color::rgb(0xF59E0B)},
      {"agribusiness_livestock", "Livestock", "Livestock",
       "Herds, individual animals, health records, feed movements and production tracking.",
       "Uses inventory for feed/medicines, expenses for veterinary costs and sales for livestock output.", "pets",
       Color::rgb(0xB45309)},
      {"agribusiness_poultry", "Poultry", "Poultry",
       "Flocks, feed, mortality, health notes and poultry production tracking through livestock records.",
       "Uses livestock records, inventory for feed/medicine, expenses for production costs and sales for output.",
       "egg", Color::rgb(0xD97706)},
      {"agribusiness_dairy", "Dairy", "Dairy",
       "Dairy animals, health/feed records and milk-related production tracking through livestock records.",
       "Uses livestock records, inventory for feed/medicine, expenses for production costs and sales for milk products.",
       "local_drink", Color::rgb(0x0EA5E9)},
      {"agribusiness_aquaculture", "Aquaculture", "Aquaculture",
       "Ponds, stocking records, fish batches, feed usage and harvest planning.",
       "Uses inventory for feed/fingerlings, expenses for pond costs and sales for harvested fish.", "waves",
       Color::rgb(0x0284C7)},
      {"agribusiness_beekeeping", "Beekeeping", "Beekeeping",
       "Apiaries, hives, inspections, honey harvests and batch traceability.",
       "Uses inventory for honey batches and packaging, expenses for apiary costs and sales for honey.", "hive",
       Color::rgb(0xCA8A04)},
      {"agribusiness_mushrooms", "Mushrooms", "Mushrooms",
       "Growing rooms, spawned bags, flushes picked, bags lost to mould and how much each batch gave for its substrate.",
       "Takes spawn and substrate out of inventory, puts each flush into stock to sell, and books what was bought "
       "outside as expenses.",
       "spa", Color::rgb(0x8D6E63)},
      {"agribusiness_agro_processing", "Agro-processing", "Processing",
       "Value addition, packaging and finished goods workflows linked to produce inventory.",
       "Uses core inventory, stock movements, expenses, sales and accounting until dedicated production runs are added.",
       "precision_manufacturing", Color::rgb(0x9333EA)},
      {"agribusiness_extension", "Extension & Advisory", "Extension",
       "Field visits, farmer advice, advisory broadcasts and weather guidance.",
       "Uses CRM/customer records, documents and workflows for farmer follow-up and compliance.", "campaign",
       Color::rgb(0x7C3AED)},
      {"agribusiness_climate_advisory", "Climate Advisory", "Climate",
       "Weather guidance, risk levels, recommendations and farmer-facing climate alerts.",
       "Uses advisory messages, notifications, documents and production reports for climate impact tracking.", "cloud",
       Color::rgb(0x0891B2)},
      {"agribusiness_traceability", "Traceability", "Traceability",
       "Batch source, grading, harvest, delivery, stock movement and buyer traceability.",
       "Uses produce batches, inventory movements, sales, documents and reporting.", "qr_code_2",
       Color::rgb(0x2563EB)},
      {"agribusiness_farmer_portal", "Farmer Portal", "Farmer Portal",
       "Farmer self-service focus for deliveries, payments, inputs, advisory messages and statements.",
       "Uses farmer profiles, documents, advisory messages, payments and access control.", "phone_android",
       Color::rgb(0x059669)},
      {"agribusiness_ai_advisory", "AI Advisory", "AI Advisory",
       "AI-assisted agronomy, farmer message drafting, insights and anomaly explanation.",
       "Uses business-specific data, permissions, advisory messages, audit logs and approval workflows.",
       "auto_awesome", Color::rgb(0xDB2777)},
      {"agribusiness_sales", "Commodity Sales", "Sales",
       "Commodity buyers, produce sales, stock issue and sales reporting integration.",
       "Uses core customers, orders, inventory and POS/sales reporting.", "handshake", Color::rgb(0x2563EB)},
  };
  return list;
}

// The third value is the method type sent when the method is created, and several methods may
// share one: both mobile money entries do, so only their names tell them apart in the request. The
// key stays on this side and is what chosenPaymentMethods matches.
const std::vector<PaymentMethodChoice>& paymentMethods() {
  static const std::vector<PaymentMethodChoice> list{
      {"airtel_money", "Airtel Money", "mobile_money", "phone_android"},
      {"tnm_mpamba", "TNM Mpamba", "mobile_money", "phone_android"},
      {"bank_transfer", "Bank Transfer", "bank_transfer", "account_balance"},
      {"cheque", "Cheque", "cheque", "receipt_long"},
      {"store_credit", "Store Credit", "credit", "credit_score"},
  };
  return list;
}

// modulesToSwitchOn leaves these keys out of its result, even when they are in the chosen set.
const std::set<std::string>& coreModuleKeys() {
  static const std::set<std::string> keys{"pos", "products", "inventory", "sales", "system"};
  return keys;
}

// Never fails: no key, or one that matches no entry, gives the first entry. The reference points
// into a static list, so it stays valid for the whole run.
const VerticalOption& verticalOf(const std::optional<std::string>& key) {
  for (const auto& option : verticals()) {
    if (option.key && key && *option.key == *key) return option;
  }
  return verticals().front();
}

// Expects the method type, not the method's key: "credit" gives "Store credit", while
// "store_credit" matches nothing and comes back unchanged, as does any other unknown type.
std::string paymentMethodTypeLabel(std::string_view methodType) {
  if (methodType == "mobile_money") return "Mobile money";
  if (methodType == "bank_transfer") return "Bank transfer";
  if (methodType == "cheque") return "Cheque";
  if (methodType == "credit") return "Store credit";
  return std::string(methodType);
}

std::set<std::string> verticalDefaults(const std::optional<std::string>& key) {
  std::set<std::string> keys;
  for (auto module : verticalOf(key).defaultModules) keys.emplace(module);
  // The industry is itself a module, so its key joins its defaults: "hospitality" gives
  // accounting, hospitality, people and purchases. Without a key only the first entry's defaults
  // remain, people and purchases.
  if (key) keys.insert(*key);
  return keys;
}

void setModuleEnabled(std::set<std::string>& keys, const std::string& key, bool enabled) {
  if (!enabled) {
    // Only the named key goes. Switching off "agribusiness_crops" leaves agribusiness, purchases
    // and accounting in the set, whatever put them there.
    keys.erase(key);
    return;
  }
  keys.insert(key);
  // A farming area brings its parent module and two others with it: enabling "agribusiness_crops"
  // in an empty set leaves four keys. Inserting a key that is already present changes nothing, so
  // repeated calls are harmless.
  if (AgribusinessSubmoduleKeys::isSubmodule(key)) {
    keys.insert("agribusiness");
    keys.insert("purchases");
    keys.insert("accounting");
  }
}

std::vector<EnabledModuleLabel> enabledModuleLabels(const std::optional<std::string>& industry,
                                                    const std::set<std::string>& keys) {
  std::vector<EnabledModuleLabel> labels;
  // The industry gets a label only while its own key is still switched on; a business without an
  // industry key gets none. The flag is true for labels that come from the industry and false for
  // the general modules below.
  if (industry && keys.contains(*industry)) {
    const auto& option = verticalOf(industry);
    labels.push_back({std::string(option.title), std::string(option.icon), true});
  }
  // An empty optional compares unequal to the text, so no separate check for a missing industry is
  // needed.
  if (industry == "agribusiness") {
    for (const auto& area : agribusinessSubmodules()) {
      // The set is ordered by plain std::string comparison and its lookup takes a std::string,
      // hence the temporary.
      if (keys.contains(std::string(area.key))) labels.push_back({std::string(area.shortTitle), std::string(area.icon), true});
    }
  }
  for (const auto& module : optionalModules()) {
    if (keys.contains(std::string(module.key))) labels.push_back({std::string(module.label), std::string(module.icon), false});
  }
  return labels;
}

// Both limits are inclusive: 680 gives four cards, 679 gives three, 460 still three and 459 two.
// It never goes below two, however narrow the space.
int cardsPerRow(double width) {
  if (width >= 680) return 4;
  if (width >= 460) return 3;
  return 2;
}

json creationPayload(const BusinessDetails& details) {
  // Trimmed once and sent under two fields, so both always carry the same text. The country goes
  // as it is, without trimming.
  const std::string name(trimView(details.name));
  json payload{{"business_name", name},
               {"name", name},
               {"email", std::string(trimView(details.email))},
               {"phone", std::string(trimView(details.phone))},
               {"address", std::string(trimView(details.address))},
               {"country", details.country}};
  // The field is left out altogether, not sent as null, when no industry key was chosen.
  if (details.industry) payload["primary_vertical_key"] = *details.industry;
  return payload;
}

json paymentMethodBody(const PaymentMethodChoice& method) {
  return {{"name", std::string(method.name)}, {"method_type", std::string(method.methodType)},
          {"provider", ""},                   {"is_default", false},
          {"is_active", true},                {"requires_reference", false},
          {"reference_label", "Reference"}};
}

// Walks the catalogue rather than the set, so the result follows catalogue order and keys unknown
// to it are dropped. Choosing bank_transfer, store_credit and tnm_mpamba gives TNM Mpamba, Bank
// Transfer, Store Credit.
std::vector<PaymentMethodChoice> chosenPaymentMethods(const std::set<std::string>& chosen) {
  std::vector<PaymentMethodChoice> methods;
  for (const auto& method : paymentMethods()) {
    if (chosen.contains(std::string(method.key))) methods.push_back(method);
  }
  return methods;
}

// Industry and farming area keys pass through like any other; only core keys are dropped. The
// result is in alphabetical order, as the set is: accounting, people and pos give accounting, then
// people.
std::vector<std::string> modulesToSwitchOn(const std::set<std::string>& keys) {
  std::vector<std::string> out;
  for (const auto& key : keys) {
    if (!coreModuleKeys().contains(key)) out.push_back(key);
  }
  return out;
}

// Finds the new business from the strongest evidence to the weakest: an id already known, then the
// schema name, then the business name. An empty result covers both no match and an ambiguous one,
// so the caller can't tell them apart.
std::optional<std::int64_t> createdBusinessId(const CreatedBusinessLookup& lookup,
                                              const std::vector<ListedBusiness>& listed) {
  // A known id is returned without checking that it appears in the list.
  if (lookup.namedId) return lookup.namedId;
  // An empty schema name counts as unknown, so it can't match a listed business whose own schema
  // name is empty. A schema name that matches nothing falls through to the search by name.
  if (lookup.namedSchema && !lookup.namedSchema->empty()) {
    for (const auto& business : listed) {
      if (business.schemaName == *lookup.namedSchema) return business.id;
    }
  }
  const std::string wanted = lowerTrimmed(lookup.name);
  std::optional<std::int64_t> found;
  for (const auto& business : listed) {
    // Businesses that existed beforehand are skipped, so an older one with the same name is not
    // taken for the new one. Names match regardless of case and outer spaces: " Mango Shop "
    // equals "mango shop".
    if (lookup.idsBefore.contains(business.id) || lowerTrimmed(business.businessName) != wanted) continue;
    if (found) return std::nullopt;  // two new namesakes: nothing says which one is ours
    found = business.id;
  }
  return found;
}

// The order of the searches decides the label where a key is in more than one list: general
// modules, add-ons, farming areas, then industries. A key found in none, such as "pos", is
// returned as it is.
std::string moduleLabel(std::string_view key) {
  for (const auto& list : {&optionalModules(), &industryAddOns()}) {
    for (const auto& module : *list) {
      if (module.key == key) return std::string(module.label);
    }
  }
  for (const auto& area : agribusinessSubmodules()) {
    if (area.key == key) return std::string(area.title);
  }
  for (const auto& option : verticals()) {
    // The first industry has no key, so the optional must be tested before it is read.
    if (option.key && *option.key == key) return std::string(option.title);
  }
  return std::string(key);
}

}  // namespace onboarding
