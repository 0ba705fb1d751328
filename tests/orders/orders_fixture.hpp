#pragma once
// Orders and invoices on a real local database file with a scripted server: sales waiting on the device,
// orders and invoices in the side tables, and the repository under test.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "data/repositories/order_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"

using json = nlohmann::json;

// A server order (local time stamps, read as the device's time zone).
inline json orderJson(std::int64_t id, const std::string& createdAt, json extra = json::object()) {
  json value{{"id", id},
             {"order_number", "ORD-" + std::to_string(id)},
             {"status", "completed"},
             {"payment_status", "paid"},
             {"payment_method", "cash"},
             {"total", 10.0},
             {"paid_amount", 10.0},
             {"created_at", createdAt},
             {"items", json::array()}};
  value.update(extra);
  return value;
}

inline json invoiceJson(std::int64_t id, const std::string& invoiceDate, json extra = json::object()) {
  json value{{"id", id},          {"invoice_number", "INV-" + std::to_string(id)}, {"order", id},
             {"status", "sent"},  {"total_amount", 10.0},                          {"amount_due", 10.0},
             {"invoice_date", invoiceDate}, {"due_date", invoiceDate}};
  value.update(extra);
  return value;
}

class OrdersTest : public ServicesTest {
 protected:
  OrdersTest() {
    signIn();
    loop.await(local().configureForTenant("acme"));
    connectivity().markReachable();
  }
  ~OrdersTest() override { drainDatabases(loop); }

  LocalDbService& local() { return LocalDbService::instance(); }

  // A sale recorded on the device and still waiting for the server, as the checkout leaves it.
  void queueSale(std::int64_t id, const std::string& createdAt, json extra = json::object()) {
    json order = orderJson(id, createdAt, {{"order_number", "OFF-" + std::to_string(-id)},
                                           {"receipt_number", "sale-key" + std::to_string(-id)}});
    order.update(extra);
    json record{{"id", "sale-key" + std::to_string(-id)}, {"order", order}, {"queued_data", json::object()}};
    loop.await(local().area<LocalSalesDocuments>().saveOfflineOrder(std::move(record), false));
    loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order, false));
  }
  void cacheOrders(std::vector<json> orders) { loop.await(local().area<LocalSalesDocuments>().insertOrderModels(std::move(orders))); }
  void cacheInvoices(std::vector<json> invoices) { loop.await(local().area<LocalSalesDocuments>().insertInvoiceModels(std::move(invoices))); }

  static std::vector<std::int64_t> idsOf(const std::vector<Order>& orders) {
    std::vector<std::int64_t> ids;
    for (const auto& order : orders) ids.push_back(order.id);
    return ids;
  }
  static std::vector<std::int64_t> idsOf(const std::vector<Invoice>& invoices) {
    std::vector<std::int64_t> ids;
    for (const auto& invoice : invoices) ids.push_back(invoice.id);
    return ids;
  }
  static Timestamp at(const std::string& localText) { return *parseIsoTimestamp(localText); }

  json lastBody(const std::string& path) const {
    const auto sent = http->requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body);
  }

  // Runs the loop, moving virtual time on from timer to timer (answers the server gives after a delay),
  // until `done` holds.
  void settleUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 500; ++step) {
      if (loop.runUntil(done, std::chrono::milliseconds(200))) return;
      if (!loop.advanceToNextTimer()) break;
    }
    ASSERT_TRUE(loop.runUntil(done)) << "the loop settled without the awaited state";
  }
  template <typename TaskType>
  decltype(auto) settle(TaskType&& task) {
    settleUntil([&task] { return task.ready(); });
    return loop.await(std::forward<TaskType>(task));
  }

  OrderRepository repository;
};
