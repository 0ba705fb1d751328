// An employee's payslip PDF of about 1 MB (a page with a scanned-looking logo and two of text) from
// "/api/staff/me/payslips/41/pdf/" on the loopback server, opened in the document viewer on the headless
// tester: the wall time until its first page is drawn (`median_ms`), the longest single frame of the UI
// thread meanwhile (`stall_ms`), beside a bare run of the same work (`bare_ms`: the GET over libcurl, the
// document opened with poppler and its first page rendered at the viewer's size and encoded as PNG).
//
//   build-bench/bench/my_payslip_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <curl/curl.h>
#include <poppler.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/config/api_endpoints.hpp"
#include "data/repositories/modules/self_service_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "net/curl_transport.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "support/loopback_server.hpp"
#include "testing/tester.hpp"
#include "ui/images.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace std::chrono_literals;
constexpr double kViewerWidth = 900;  // the viewer's widest page at 1280 wide, drawn twice over

cairo_status_t appendBytes(void* target, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Three A4 pages: a 580 x 580 noisy picture (it does not compress) and text, then two pages of text.
const std::string& payslipPdf() {
  static const std::string bytes = [] {
    std::string out;
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(appendBytes, &out, 595, 842);
    cairo_t* cr = cairo_create(pdf);
    cairo_surface_t* logo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 580, 580);
    std::mt19937 noise(7);
    unsigned char* pixels = cairo_image_surface_get_data(logo);
    for (int i = 0; i < cairo_image_surface_get_stride(logo) * 580; ++i) pixels[i] = static_cast<unsigned char>(noise());
    cairo_surface_mark_dirty(logo);
    for (int page = 0; page < 3; ++page) {
      if (page == 0) {
        cairo_save(cr);
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, logo, 40, 40);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      cairo_set_font_size(cr, 9);
      for (int line = 0; line < 60; ++line) {
        cairo_move_to(cr, 40, (page == 0 ? 340 : 40) + line * 12);
        cairo_show_text(cr, ("Basic salary  Housing allowance  PAYE  Pension  Net pay  line " + std::to_string(line)).c_str());
        if (page == 0 && line > 35) break;
      }
      cairo_show_page(cr);
    }
    cairo_surface_destroy(logo);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    return out;
  }();
  return bytes;
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get("/api/staff/me/payslips/41/pdf/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(payslipPdf(), "application/pdf");
    });
    return s;
  }();
  return *instance;
}

// The services on the tester's loop, talking to the loopback server.
struct ViewerBench {
  ui::testing::Tester tester{{1280, 720}};
  std::shared_ptr<net::CurlTransport> http;
  std::shared_ptr<SelfServiceRepository> repository;

  ViewerBench() {
    const auto folder = bench::runFolder("my_payslip");
    bench::emptyFolder(folder);
    bench::installKeyring({{"tenant_schema", "bench"}, {"auth_token", "token"}});
    StorageService::reset(folder);
    tester.loop().await(StorageService::init());
    http = std::make_shared<net::CurlTransport>(net::CurlTransportOptions{}, tester.loop());
    ApiService::reset(http);
    ApiEndpoints::setBaseUrl(server().url());
    ConnectivityService::reset(http, std::make_unique<bench::AlwaysOnline>());
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
    repository = std::make_shared<SelfServiceRepository>();
  }
  ~ViewerBench() { tester.loop().runUntilIdle(); }

  // Opens the viewer anew and pumps frames until its first page is drawn: the wall time, and the longest
  // frame of the UI thread.
  std::pair<double, double> open(int run) {
    auto repo = repository;
    DocumentViewerProps props{.title = "Payslip 30 Jun 2025", .fileName = "payslip_41.pdf",
                              .loader = [repo] { return repo->payslipPdf(41); }};
    const auto started = std::chrono::steady_clock::now();
    double longest = 0;
    tester.pumpView(ui::SnackBarHost{.key = ui::Key("viewer-" + std::to_string(run)), .child = ui::view<DocumentViewerScreen>(props)});
    const auto drawn = ui::testing::find::type<ui::RawImage>();
    for (int frame = 0; frame < 5000 && !tester.exists(drawn); ++frame) {
      const auto before = std::chrono::steady_clock::now();
      tester.pump(16ms);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      if (!tester.exists(drawn)) tester.loop().waitForOtherThreads(5ms);
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return {wall, tester.exists(drawn) ? longest : -1};
  }
};

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The same work with the bare libraries, on one thread.
void barePayslip(CURL* easy, const std::string& url) {
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
  PopplerPage* page = poppler_document_get_page(document, 0);
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  const double scale = 2 * kViewerWidth / width;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width * scale), int(height * scale));
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  poppler_page_render(page, cr);
  std::string png;
  cairo_surface_write_to_png_stream(image, appendBytes, &png);
  benchmark::DoNotOptimize(png);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  g_object_unref(page);
  g_object_unref(document);
  g_bytes_unref(bytes);
}

void BM_MyPayslipFirstPage(benchmark::State& state) {
  ViewerBench bench;
  const std::string url = server().url() + "/api/staff/me/payslips/41/pdf/";
  CURL* easy = curl_easy_init();
  std::vector<double> ours, stalls, bare;
  int run = 0;
  for (auto _ : state) {
    const auto [wall, stall] = bench.open(run++);
    if (stall < 0) {
      state.SkipWithError("the first page was never drawn");
      break;
    }
    ours.push_back(wall);
    stalls.push_back(stall);
    const auto started = std::chrono::steady_clock::now();
    barePayslip(easy, url);
    bare.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  curl_easy_cleanup(easy);
  if (ours.empty()) return;
  state.counters["median_ms"] = bench::median(ours);
  state.counters["stall_ms"] = bench::median(stalls);
  state.counters["worst_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
  state.counters["bare_ms"] = bench::median(bare);
  state.counters["ratio"] = bench::median(ours) / bench::median(bare);
  state.counters["pdf_kb"] = double(payslipPdf().size()) / 1024;
}
BENCHMARK(BM_MyPayslipFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
BENCHMARK_MAIN();
