#pragma once
// The first frame of a bare view, the baseline a screen's first frame is compared with: each iteration
// starts from a blank window (not timed) and times building, laying out and painting the view once.

#include <benchmark/benchmark.h>

#include <functional>

#include "testing/tester.hpp"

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

}  // namespace bench
