// The invoices list read from the device: 50,000 cached invoices filtered (the "sent" ones of a date range,
// and the unpaid ones) and paged (page 5 of 20) through the order repository on a real file, side by side
// with bare sqlite3 doing the same read on the calling thread (the filter on the cached invoices' key columns
// and their order, only the page's invoices decoded).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/invoices_list_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <optional>

#include "cached_orders.hpp"
#include "core/utils/date_time.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/repositories/order_repository.hpp"

namespace {

using namespace cached_orders;

constexpr int kInvoices = 50'000;
constexpr int kPage = 20;
constexpr int kPageNumber = 5;
constexpr const char* kArea = "invoices_list";

const char* statusOf(std::int64_t id) {
  switch (id % 4) {
    case 0: return "paid";
    case 1: return "sent";
    case 2: return "overdue";
    default: return "draft";
  }
}

json invoiceJson(std::int64_t id) {
  const bool paid = id % 4 == 0;
  return json{{"id", id},
              {"invoice_number", fmt::format("INV-{}", id)},
              {"order", id},
              {"order_number", fmt::format("ORD-{}", id)},
              {"customer_name", fmt::format("Customer {}", id % 500)},
              {"customer", id % 500},
              {"invoice_date", createdAt(id)},
              {"due_date", createdAt(id + 30)},
              {"subtotal", 30.0},
              {"total_amount", 30.0},
              {"amount_paid", paid ? 30.0 : 0.0},
              {"amount_due", paid ? 0.0 : 30.0},
              {"currency", "MWK"},
              {"status", statusOf(id)},
              {"items", json::array({{{"id", id * 10}, {"product_name", "Cement"}, {"quantity", 1}, {"unit_price", 30.0}, {"total", 30.0}}})}};
}

struct Services {
  async::ManualLoop loop;
  std::optional<OrderRepository> repository;
  Services() {
    openFreshBusiness(loop, kArea);
    for (int from = 1; from <= kInvoices; from += 5000) {
      std::vector<json> rows;
      for (int id = from; id < from + 5000; ++id) rows.push_back(invoiceJson(id));
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().insertInvoiceModels(std::move(rows)));
    }
    repository.emplace();
    ConnectivityService::instance().markOffline();
  }
  ~Services() { closeBusiness(loop); }
};

Services& services() {
  static Services made;
  return made;
}

const Timestamp kFrom = *parseIsoTimestamp("2026-03-01T00:00:00Z");
const Timestamp kTo = *parseIsoTimestamp("2026-10-31T00:00:00Z");

struct Bare : BareRows {
  using BareRows::BareRows;
  std::vector<json> page(const std::string& where) {
    return rows(fmt::format("SELECT i.data_json FROM invoice_keys k JOIN invoices i ON i.id = k.id WHERE k.readable = 1 AND {} "
                            "ORDER BY date(k.invoice_us / 1000000, 'unixepoch', 'localtime') DESC, k.invoice_id DESC "
                            "LIMIT {} OFFSET {}",
                            where, kPage, (kPageNumber - 1) * kPage));
  }
};

std::string rangeWhere() {
  return fmt::format("k.status = 'sent' AND k.invoice_us >= {} AND k.invoice_us <= {}", kFrom.time_since_epoch().count(),
                     (kTo + std::chrono::days(1)).time_since_epoch().count());
}

void BM_SentInRange_Repository(benchmark::State& state) {
  Services& s = services();
  const InvoiceFilters filters{.status = "sent", .startDate = kFrom, .endDate = kTo};
  measure(state, [&] {
    if (finish(s.loop, s.repository->getInvoices(kPage, kPageNumber, filters)).size() != kPage) throw std::runtime_error("short page");
  });
}

// Same as ours: the store's key table, the same status and date range, order and page, prepared once, decoded.
void BM_SentInRange_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile(kArea));
  const std::string where = rangeWhere();
  measure(state, [&] {
    if (bare.page(where).size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_Unpaid_Repository(benchmark::State& state) {
  Services& s = services();
  const InvoiceFilters filters{.receivablesOnly = true};
  measure(state, [&] {
    if (finish(s.loop, s.repository->getInvoices(kPage, kPageNumber, filters)).size() != kPage) throw std::runtime_error("short page");
  });
}

// Same as ours: the store's key table, invoices still due, the same order and page, prepared once, decoded.
void BM_Unpaid_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile(kArea));
  measure(state, [&] {
    if (bare.page("k.amount_due > 0").size() != kPage) throw std::runtime_error("short page");
  });
}

}  // namespace

BENCHMARK(BM_SentInRange_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SentInRange_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Unpaid_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Unpaid_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
