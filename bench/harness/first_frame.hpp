#pragma once
// First frames of screens and of the bare views they are compared with.
//
//   timeBareFirstFrame   each iteration starts from a blank window (not timed) and times building, laying
//                        out and painting the view once
//   timeWarmFirstFrame   the screen mounted again under a provider scope whose values stay loaded (warm):
//                        each iteration unmounts it (not timed), then times mounting and painting it
//   barePanels           `panels` bordered panels of a title row and `rows` rows of an icon and two texts,
//                        the shape of a dashboard's panels

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "state/container.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace bench {

inline void timeBareFirstFrame(benchmark::State& state, const std::function<ui::Node()>& view) {
  ui::testing::Tester t({1280, 720});
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpView(ui::SizedBox{});
    t.pump();
    state.ResumeTiming();
    t.pumpView(view());
    t.pump();
  }
}

namespace detail {
// Shows its child or nothing; the provider scope above it (and its loaded values) stays.
struct WarmHostProps {
  bool* shown = nullptr;
  ui::Node child = {};
};
class WarmHost final : public ui::StatefulViewOf<WarmHostProps> {
 public:
  ui::Node build(ui::BuildContext&) override { return *props().shown ? props().child : ui::Node(ui::SizedBox{}); }
};
}  // namespace detail

// Mounts `screen` once to load its values, checks `shows` (skipping the benchmark with `failure` when it
// does not hold), then times each mount.
inline void timeWarmFirstFrame(benchmark::State& state, ui::testing::Tester& t, const std::vector<state::Override>& overrides,
                               const std::function<ui::Node()>& screen, const std::function<bool()>& shows,
                               const char* failure) {
  bool shown = false;
  const auto mount = [&] {
    t.pumpView(ui::providerScope(ui::view<detail::WarmHost>({.shown = &shown, .child = screen()}), overrides));
    t.pump();
  };
  mount();
  shown = true;
  mount();
  t.pump(std::chrono::milliseconds(50));
  if (!shows()) {
    state.SkipWithError(failure);
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    shown = false;
    mount();
    shown = true;
    state.ResumeTiming();
    mount();
  }
}

inline ui::Nodes barePanels(int panels, int rows) {
  ui::Nodes blocks;
  for (int panel = 0; panel < panels; ++panel) {
    ui::Nodes lines{ui::Row{.gap = 8, .children = {ui::Icon{.name = "bolt", .size = 20},
                                                    ui::Expanded{.child = ui::Text{.text = fmt::format("Panel {}", panel)}}}}};
    for (int row = 0; row < rows; ++row) {
      lines.push_back(ui::Row{.gap = 10, .children = {ui::Icon{.name = "receipt", .size = 20},
                                                      ui::Expanded{.child = ui::Text{.text = fmt::format("Row {} of {}", row, panel)}},
                                                      ui::Text{.text = "MK 12.5K"}}});
    }
    blocks.push_back(ui::Box{.padding = ui::EdgeInsets::all(16), .border = {.color = ui::Color::rgb(0xE2E8F0), .width = 1},
                             .child = ui::Column{.gap = 10, .children = std::move(lines)}});
  }
  return blocks;
}

}  // namespace bench
