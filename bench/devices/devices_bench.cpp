// The till's devices.
//
// 1. Scanner handler per key: a 13-digit burst and its Enter dispatched through the engine's focus manager
//    with the barcode service attached (each key appended to the buffer, the clear timer restarted, the
//    code published at Enter), beside the same events through a focus manager whose only pre-handler does
//    nothing. Reported per key event.
// 2. Slip build: a 20-item check made into a kitchen slip and its ESC/POS bytes, beside a bare program that
//    writes the same lines into a string with fmt.
// 3. Slip send: printing that slip through the print service to a network printer on 127.0.0.1, beside a
//    bare blocking socket that connects, writes the same bytes, waits until they are acknowledged and
//    closes.
//
// Build it optimised (the bench preset) and run build-bench/bench/devices_bench --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "data/models/restaurant/kitchen_slip.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/printing/print_service.hpp"
#include "printing/fake_tcp_printer.hpp"
#include "printing/glib_runner.hpp"
#include "ui/focus.hpp"

namespace {

using namespace std::chrono_literals;

template <typename T>
T finish(async::GLibLoop& loop, async::Task<T>&& task) {
  testprinting::runGLibUntil(loop, [&] { return task.ready(); });
  return std::move(task).take();
}

constexpr const char* kCode = "5901234123457";
constexpr int kEventsPerBurst = 13 * 2 + 2;  // downs and ups of the digits and of Enter

void dispatchBurst(ui::FocusManager& keyboard, async::TimePoint& at) {
  for (const char* c = kCode; *c; ++c) {
    const ui::LogicalKey key = ui::LogicalKey::character(char32_t(*c));
    keyboard.dispatch({.kind = ui::KeyEventKind::down, .key = key, .character = std::string(1, *c), .timestamp = at});
    keyboard.dispatch({.kind = ui::KeyEventKind::up, .key = key, .timestamp = at});
    at += 5ms;
  }
  keyboard.dispatch({.kind = ui::KeyEventKind::down, .key = ui::keys::enter, .timestamp = at});
  keyboard.dispatch({.kind = ui::KeyEventKind::up, .key = ui::keys::enter, .timestamp = at});
  at += 1s;
}

void BM_ScannerHandler(benchmark::State& state) {
  async::ManualLoop loop;
  ui::FocusManager keyboard;
  BarcodeService::reset();
  auto& service = BarcodeService::instance();
  service.useKeyboard(&keyboard);
  service.attachHidListener();
  int codes = 0;
  auto subscription = service.stream().listen([&codes](const std::string&) { ++codes; });
  async::TimePoint at = loop.now();
  for (auto _ : state) {
    dispatchBurst(keyboard, at);
    loop.runUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerBurst);
  state.counters["codes"] = codes;
  service.useKeyboard(nullptr);
  BarcodeService::reset();
}
BENCHMARK(BM_ScannerHandler);

// Same as ours: the same bursts of key downs and ups through the same focus manager (reading them as a code is ours alone).
void BM_BareKeyDispatch(benchmark::State& state) {
  async::ManualLoop loop;
  ui::FocusManager keyboard;
  keyboard.addPreHandler([](const ui::KeyEvent&) { return ui::KeyResult::ignored; });
  async::TimePoint at = loop.now();
  for (auto _ : state) {
    dispatchBurst(keyboard, at);
    loop.runUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerBurst);
}
BENCHMARK(BM_BareKeyDispatch);

const ServiceCheck kCheck{.number = "C-1042", .checkType = "table", .tableName = "Table 4", .serverName = "Ana"};

std::vector<CheckItem> checkItems() {
  std::vector<CheckItem> items;
  for (int i = 0; i < 20; ++i) {
    items.push_back({.name = fmt::format("Dish number {}", i), .quantity = double(1 + i % 3), .modifiers = {{"Large"}, {"No ice"}},
                     .notes = i % 2 ? "well done" : "", .course = 1 + i % 3});
  }
  return items;
}

void BM_SlipBuild(benchmark::State& state) {
  async::ManualLoop loop;
  const auto items = checkItems();
  const ServiceSettings settings{.courseNames = {"Starters", "Mains", "Desserts"}};
  auto course = [&settings](int n) { return settings.course(n); };
  for (auto _ : state) {
    const KitchenSlip slip = KitchenSlip::forItems(kCheck, items, course);
    benchmark::DoNotOptimize(kitchenSlipEscPos(slip));
  }
}
BENCHMARK(BM_SlipBuild);

// Same as ours: the same 20 items' slip text and printer commands, grouped by the same three courses.
void BM_BareSlipText(benchmark::State& state) {
  const auto items = checkItems();
  const char* courses[] = {"Starters", "Mains", "Desserts"};
  for (auto _ : state) {
    std::string bytes = "\x1B\x40\x1B\x61\x01\x1D\x21\x11KITCHEN\n";
    bytes += "Table 4  C-1042\nAna\n5 Mar 14:07\n";
    for (int c = 1; c <= 3; ++c) {
      bytes += fmt::format("\n-- {} --\n", courses[c - 1]);
      for (const auto& item : items) {
        if (item.course != c) continue;
        bytes += fmt::format("{} x {}\n    Large; No ice{}\n", int(item.quantity), item.name, item.notes.empty() ? "" : "; well done");
      }
    }
    bytes += "\n\n\n";
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BareSlipText);

void BM_SlipSend(benchmark::State& state) {
  async::GLibLoop loop;
  testprinting::FakeTcpPrinter printer;
  PrintService::reset();
  auto& service = PrintService::instance();
  async::Task<void> saved = service.saveConfig(PrinterConfig::network("127.0.0.1", printer.port(), PaperSize::mm80));
  finish(loop, std::move(saved));
  KitchenSlip slip = KitchenSlip::forItems(kCheck, checkItems(), [](int n) { return "Course " + std::to_string(n); });
  for (auto _ : state) {
    const PrintResult result = finish(loop, service.printKitchenSlip(slip));
    if (!result.success) state.SkipWithError("the slip did not reach the printer");
  }
  PrintService::reset();
}
BENCHMARK(BM_SlipSend)->Unit(benchmark::kMillisecond);

// Same as ours: the same slip bytes over a fresh loopback connection, closed once the printer has acknowledged them all.
void BM_BareSocketSend(benchmark::State& state) {
  testprinting::FakeTcpPrinter printer;
  const std::string bytes =
      kitchenSlipEscPos(KitchenSlip::forItems(kCheck, checkItems(), [](int n) { return "Course " + std::to_string(n); }));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(printer.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
      state.SkipWithError("the bare socket failed");
    }
    // As the print service does: close once the peer has acknowledged every byte.
    int unacknowledged = 1;
    while (::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) ::usleep(100);
    ::close(fd);
  }
}
BENCHMARK(BM_BareSocketSend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
