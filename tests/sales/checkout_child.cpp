// A till in a process of its own, for the checkout fault runs: on a data folder and a server address it
// records one checkout (or replays the queue), as the program would, and exits. The fault runs kill it at
// any point and start it again on the same folder.
//
//   checkout_child <data folder> <server address> <client key> checkout|replay

#include <cstdio>
#include <string>

#include "data/repositories/order_repository.hpp"
#include "data/services/sync_service.hpp"
#include "sales/till_services.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

CheckoutRequest sale(const std::string& key) {
  const Product water = Product::fromJson({{"id", 1}, {"name", "Water"}, {"selling_price", 10}, {"stock_quantity", 1000}});
  const Product bread = Product::fromJson({{"id", 2}, {"name", "Bread"}, {"selling_price", 5}, {"stock_quantity", 1000}});
  CartItem first = CartItem::fromProduct(water).copyWith({.id = std::string("water"), .quantity = 2});
  CartItem second = CartItem::fromProduct(bread).copyWith({.id = std::string("bread"), .quantity = 1});
  return CheckoutRequest{.items = {first, second},
                         .clientKey = key,
                         .orderType = "dine_in",
                         .paymentMethod = "cash",
                         .subtotal = 25,
                         .total = 25,
                         .paidAmount = 25};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: checkout_child <data folder> <server address> <client key> checkout|replay\n");
    return 2;
  }
  const std::string folder = argv[1], server = argv[2], key = argv[3], step = argv[4];
  try {
    TillServices till(folder, server);
    auto& local = LocalDbService::instance();
    // The two products the sale draws on, in the till's own catalogue (the first start adds them).
    std::string seed = "INSERT OR IGNORE INTO products (id, name, sku, stock_quantity) VALUES "
                       "(1, 'Water', 'W', 1000), (2, 'Bread', 'B', 1000)";
    till.loop.await(local.database().customStatement(std::move(seed)));
    if (step == "replay") {
      SyncService::reset();
      till.loop.await(SyncService::instance().syncPendingActions());
      std::string query = "SELECT stock_quantity FROM products WHERE id IN (1, 2) ORDER BY id";
      const auto stock = till.loop.await(local.database().customSelect(std::move(query)));
      std::printf("waiting %zu stock %g %g\n", till.loop.await(local.area<LocalSyncQueue>().getPendingSyncItems()).size(),
                  stock.at(0)["stock_quantity"].asReal(), stock.at(1)["stock_quantity"].asReal());
    } else {
      OrderRepository repository(OrderRepository::Options{.receiveTimeout = 400ms});
      const Order order = till.loop.await(repository.createOrder(sale(key)));
      std::printf("%lld\n", static_cast<long long>(order.id));
    }
    std::fflush(stdout);
    SyncService::reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
