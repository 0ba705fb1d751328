// One keystroke of the workflow definitions editor's search over 50 loaded definitions of 30 transitions
// each (target: 5 ms): every card's match against the search texts made once for the loaded list, and
// every card's hint. The bare side does the same with std::string::find over texts and names lowered in
// advance, the floor any search pays. Two queries: one word that hints by an action's name, and two words
// that match without a hint (each hint then looks at every name and role). Run by hand:
//
//   build-bench/bench/workflow_settings_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "screens/workflows/workflow_settings_rules.hpp"

namespace {

const std::vector<WorkflowDefinition>& definitions() {
  static const std::vector<WorkflowDefinition> list = [] {
    std::vector<WorkflowDefinition> out;
    for (int d = 0; d < 50; ++d) {
      nlohmann::json states = nlohmann::json::array();
      nlohmann::json transitions = nlohmann::json::array();
      for (int s = 0; s < 8; ++s) states.push_back({{"name", fmt::format("Stage {}", s)}, {"state_key", fmt::format("stage_{}", s)}});
      for (int t = 0; t < 30; ++t) {
        transitions.push_back({{"name", fmt::format("Step {} of {}", t, d)},
                               {"description", "Moves the document along"},
                               {"from_state_key", fmt::format("stage_{}", t % 8)},
                               {"to_state_key", fmt::format("stage_{}", (t + 1) % 8)},
                               {"assignment_type", t % 2 ? "groups" : "users"},
                               {"assignment_groups", {"Buyers", "Finance team"}},
                               {"assignment_user_ids", {t + 1, t + 2}},
                               {"required_roles", {"clerk"}}});
      }
      if (d == 49) transitions[29]["name"] = "Approve";
      out.push_back(WorkflowDefinition::fromJson({{"id", d + 1},
                                                  {"name", fmt::format("Workflow {}", d)},
                                                  {"workflow_type", d % 2 ? "purchase_order" : "stock_transfer"},
                                                  {"description", "Routing of documents"},
                                                  {"states", states},
                                                  {"transitions", transitions}}));
    }
    return out;
  }();
  return list;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void keystroke(benchmark::State& state, const std::string& query) {
  const _WorkflowSearchIndex index(definitions());
  for (auto _ : state) {
    int shown = 0;
    int hints = 0;
    for (std::size_t i = 0; i < definitions().size(); ++i) {
      if (!index.matches(i, query)) continue;
      ++shown;
      hints += _matchHint(definitions()[i], query).has_value();
    }
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(hints);
  }
}

void bare(benchmark::State& state, const std::vector<std::string>& words, const std::string& phrase) {
  std::vector<std::string> texts;
  std::vector<std::vector<std::string>> names;
  for (const WorkflowDefinition& definition : definitions()) {
    std::string text = definition.name + " " + definition.workflowType + " " + definition.description;
    std::vector<std::string> own{lowered(definition.name)};
    for (const auto& transition : definition.transitions) {
      text += " " + transition.name + " " + transition.description;
      own.push_back(lowered(transition.name));
      for (const auto& role : transition.requiredRoles) own.push_back(lowered(role));
      for (const auto& group : transition.assignmentGroups) own.push_back(lowered(group));
    }
    texts.push_back(lowered(text));
    names.push_back(std::move(own));
  }
  for (auto _ : state) {
    int shown = 0;
    int hints = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      bool all = true;
      for (const std::string& word : words) all = all && texts[i].find(word) != std::string::npos;
      if (!all) continue;
      ++shown;
      for (const std::string& name : names[i]) {
        if (name.find(phrase) != std::string::npos) {
          ++hints;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(shown);
    benchmark::DoNotOptimize(hints);
  }
}

void BM_OneWord_Editor(benchmark::State& state) { keystroke(state, "approve"); }
// Same as ours: the same definitions' lowered texts searched for the word, the matching names hinted.
void BM_OneWord_Bare(benchmark::State& state) { bare(state, {"approve"}, "approve"); }
void BM_TwoWords_Editor(benchmark::State& state) { keystroke(state, "finance clerk"); }
// Same as ours: the same definitions' lowered texts searched for both words, the matching names hinted.
void BM_TwoWords_Bare(benchmark::State& state) { bare(state, {"finance", "clerk"}, "finance clerk"); }

BENCHMARK(BM_OneWord_Editor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneWord_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoWords_Editor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoWords_Bare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
