#pragma once
// What a route asks a module to show: the screen, the arguments the route read from the location, and
// the module whose builder makes it.
//
// Routes never build another module's screen themselves: they describe it, and the screen registered for
// it (screen_registry.hpp) or its module's builder (module_screens.hpp) turns the description into the
// page, reading its arguments by name:
//
//   return ui::view<ProductDetailScreen>(*request.id("productId"));

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/warehouse/processing_run.hpp"

// The subsystems that own screens reached through the route table, one builder each.
enum class ScreenModule {
  session,            // business switcher, profile
  sync,               // sync issues
  cashSessions,       // point-of-sale dashboard, sessions, held orders, reports
  posTerminal,        // till and checkout
  documents,          // shop setup, document library and designer
  registers,          // registers, fiscal stock
  productEditing,     // product, variant, category and unit forms
  productLists,       // product list and detail, price lists, import, low stock, stock adjustment
  customers,          // customer list, forms, detail, CRM
  orders,             // sales, orders, invoices, quotes
  salesOperations,    // quotations, online store, website requests, historical sales import
  warehouse,          // warehouses, stock, movements, transfers, waste
  stockTakes,
  purchaseOrders,
  goodsReceipts,
  suppliers,          // suppliers, supplier invoices and payments
  quotationRequests,  // requests for quotation
  promotions,         // promotions and loyalty tiers
  accounting,
  expenses,           // expenses and fixed assets
  reports,
  staff,              // staff, HR and self-service
  payroll,
  workflows,          // approval workflows
  accessControl,      // access control, audit, notifications
  settings,           // business settings, modules, system overview
  restaurantService,  // checks
  restaurantMenu,     // restaurant, bar and bakery pages, recipes, setup
  hotel,              // hotel and events
  pharmacy,
  pharmacyClaims,     // insurers
  agribusiness,
  construction,
  production,         // manufacturing, processing, packaging
  services,           // business services, salon, health, logistics
  portals,            // customer and supplier portals
  platform,           // platform console
};
inline constexpr std::size_t kScreenModuleCount = static_cast<std::size_t>(ScreenModule::platform) + 1;

// A record handed to a screen, kept once and never changed: copying an argument copies a pointer, so an
// argument that holds an id or a flag is not as large as the largest record. Compares by value.
template <class T>
struct Shared {
  std::shared_ptr<const T> value;

  Shared(T record) : value(std::make_shared<const T>(std::move(record))) {}  // NOLINT: implicit on purpose
  const T& operator*() const { return *value; }
  const T* operator->() const { return value.get(); }
  bool operator==(const Shared& other) const {
    return value == other.value || (value && other.value && *value == *other.value);
  }
};

using ScreenValue =
    std::variant<std::int64_t, std::string, bool, Timestamp, Shared<Order>, Shared<POSSession>, Shared<SavedProcess>>;

namespace screen_request_detail {
template <class T, class Variant>
inline constexpr bool isAlternative = false;
template <class T, class... Ts>
inline constexpr bool isAlternative<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);
}  // namespace screen_request_detail

// One argument of a screen; an absent value is one the route could not read (or was not given).
struct ScreenArg {
  std::string_view name;
  std::optional<ScreenValue> value;
  bool operator==(const ScreenArg&) const = default;
};

struct ScreenRequest {
  ScreenModule module = ScreenModule::session;
  std::string_view screen;  // the screen's class name
  std::vector<ScreenArg> args = {};
  // Set when the page is wrapped with the website requests of this module key.
  std::optional<std::string_view> websiteRequests = {};
  // The route's name (its path when it has none): the title of a page not built yet.
  std::string route = {};

  // The argument `name`: null when the request has no such argument or its value is absent or of
  // another kind.
  template <typename T>
  const T* get(std::string_view name) const {
    for (const auto& arg : args) {
      if (arg.name != name) continue;
      if (!arg.value) return nullptr;
      if constexpr (screen_request_detail::isAlternative<Shared<T>, ScreenValue>) {
        const auto* record = std::get_if<Shared<T>>(&*arg.value);
        return record ? record->value.get() : nullptr;
      } else {
        return std::get_if<T>(&*arg.value);
      }
    }
    return nullptr;
  }
  std::optional<std::int64_t> id(std::string_view name) const {
    const auto* value = get<std::int64_t>(name);
    return value ? std::optional(*value) : std::nullopt;
  }
  std::optional<std::string> text(std::string_view name) const {
    const auto* value = get<std::string>(name);
    return value ? std::optional(*value) : std::nullopt;
  }
  bool flag(std::string_view name) const {
    const auto* value = get<bool>(name);
    return value && *value;
  }

  // "ProductDetailScreen(productId=12)"; with website requests "WithWebsiteRequests[bar] BarScreen(section=0)".
  // Absent values read "none", texts are quoted, records read "Order#12".
  std::string describe() const;
};
