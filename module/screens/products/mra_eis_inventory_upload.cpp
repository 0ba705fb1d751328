/*
 * Supplies the steps around the opening-inventory upload: the test for a production configuration,
 * the register picker, the confirmation and the sentence that reports the counts.
 * `selectMraEisRegister` starts the register request and opens the dialog without waiting for the
 * answer; the two share one `RegisterLoad`, which the request fills and the picker draws as a
 * spinner, an error, a notice or a list. A tapped row closes the dialog with its register, which
 * becomes the result the caller awaits. No step here checks that another has run, so the caller
 * keeps their order.
 */
#include "screens/products/mra_eis_inventory_upload.hpp"

#include <functional>

#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/failure_text.hpp"
#include "screens/products/product_import_rules.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Gives a setting as trimmed lower-case text, so " Production " and "production" compare equal. A
// config that is not an object, a missing key and a null all read as empty; a value that is not a
// string is taken by its JSON text, such as "true".
std::string lowerTextOf(const json& config, const char* key) {
  if (!config.is_object() || !config.contains(key)) return {};
  const json& value = config.at(key);
  if (value.is_null()) return {};
  return lowerText(trimText(value.is_string() ? value.get<std::string>() : value.dump()));
}

// The registers' request, started before the picker opens; the picker redraws when it ends.
struct RegisterLoad {
  bool done = false;
  std::vector<Register> registers;
  std::string error;
  // Set only while the picker is mounted. If the request ends earlier, nothing is called and the
  // picker's first build already finds `done` set.
  std::function<void()> changed;
};

// Holds its own share of `load`, so the request can end after the dialog is closed and still have
// somewhere to write. A failure is kept as text for the picker and does not leave the coroutine.
async::Task<void> loadRegisters(std::shared_ptr<POSSessionRepository> repository, std::shared_ptr<RegisterLoad> load) {
  try {
    std::vector<Register> registers = co_await repository->getRegisters(true, 100);
    load->registers = eisReadyRegisters(registers);
  } catch (const std::exception& error) {
    load->error = failureText(error);
  }
  // Set after the registers or the error are in place and before `changed` runs, because the
  // redraw reads all three.
  load->done = true;
  if (load->changed) load->changed();
}

struct PickerProps {
  std::shared_ptr<RegisterLoad> load;
};

class RegisterPickerContent final : public StatefulViewOf<PickerProps> {
 public:
  void initState() override {
    // The new state is already in `load`, so the empty `setState` only asks for a rebuild. `alive`
    // guards `this` should the view be gone by then.
    props().load->changed = [this, alive = lifetime()] {
      if (alive) setState([] {});
    };
  }
  // The load can outlive this view, so the callback that points at it is taken back.
  void dispose() override { props().load->changed = nullptr; }

  Node build(BuildContext& context) override {
    const RegisterLoad& load = *props().load;
    const Color muted = context.theme().colors.onSurfaceVariant;
    Node body;
    // `done` is tested first: until it is set, an empty error and an empty list mean "not known
    // yet" and not "no registers".
    if (!load.done) {
      body = Box{.height = 120.0, .child = Center{.child = CircularProgress{.size = 28, .strokeWidth = 3}}};
    } else if (!load.error.empty()) {
      body = Text{.key = "eis-registers-error", .text = "Could not load registers: " + load.error};
    } else if (load.registers.empty()) {
      body = Text{.key = "eis-registers-none",
                  .text = "No activated EIS register was found. Activate a register from Settings > Registers first."};
    } else {
      Nodes rows;
      for (std::size_t i = 0; i < load.registers.size(); ++i) {
        const Register& reg = load.registers[i];
        if (i > 0) rows.push_back(Divider{});
        Nodes texts{Text{.text = reg.name, .style = {.weight = 600}, .maxLines = 1}};
        if (const std::string line = eisRegisterLine(reg); !line.empty()) {
          texts.push_back(Text{.text = line, .style = {.size = 12, .color = muted}, .maxLines = 1});
        }
        // Captures a copy of the register, so the tap does not depend on the loop's reference into
        // `load`.
        auto choose = [reg](BuildContext& c) { closePopup(c, reg); };
        rows.push_back(Tappable{.key = Key("eis-register-" + std::to_string(reg.id.value_or(0))),
                                .onTap = [this, choose] { choose(this->context()); },
                                .label = reg.name,
                                .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                                             .child = Row{.gap = 12,
                                                          .children = {Icon{.name = "point_of_sale", .size = 20, .color = muted},
                                                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                                .children = std::move(texts)}}}}}});
      }
      body = Box{.maxHeight = 360,
                 .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(rows)}}};
    }
    return AlertDialog{.title = "Select EIS register",
                       .content = std::move(body),
                       .actions = {Button{.key = "eis-register-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }}}};
  }
};

}  // namespace

bool isMraEisProductionConfig(const std::optional<json>& config, const MraEisHosts& hosts) {
  // A missing config or one that is not an object becomes an empty object, which ends as not
  // production.
  const json map = config && config->is_object() ? *config : json::object();
  const std::string environment = lowerTextOf(map, "environment");
  if (environment == "production" || environment == "prod" || environment == "live") return true;
  const std::string baseUrl = lowerTextOf(map, "base_url");
  if (baseUrl.empty()) return false;
  return baseUrl.find(lowerText(hosts.production)) != std::string::npos &&
         baseUrl.find(lowerText(hosts.development)) == std::string::npos;
}

std::vector<Register> eisReadyRegisters(const std::vector<Register>& registers) {
  std::vector<Register> ready;
  for (const auto& reg : registers) {
    if (reg.mraEisEnabled && reg.mraEisHasCredentials) ready.push_back(reg);
  }
  return ready;
}

std::string eisRegisterLine(const Register& reg) {
  std::string line;
  // Skips blank parts and puts the bullet only between parts already written: no branch, site "12"
  // and label "Till 1" give "Site 12 • Till 1".
  auto add = [&line](const std::string& part) {
    if (trimView(part).empty()) return;
    if (!line.empty()) line += " \u2022 ";
    line += part;
  };
  add(reg.branchName);
  // Tested before the call, since "Site " in front of a blank id would no longer count as blank in
  // `add`.
  if (!trimView(reg.mraEisSiteId).empty()) add("Site " + reg.mraEisSiteId);
  add(reg.mraEisTerminalLabel);
  return line;
}

std::string mraEisUploadSummary(const json& answer) {
  // Whole numbers are printed as such; any other string is shown as it came, and the rest as JSON
  // text, so an unexpected answer still gives a sentence.
  auto count = [&answer](const char* key) -> std::string {
    if (!answer.is_object() || !answer.contains(key) || answer.at(key).is_null()) return "0";
    const json& value = answer.at(key);
    if (const auto whole = importAnswerInt(value)) return std::to_string(*whole);
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
  // The noun is chosen by the count's text: exactly "1" asks for the form for one, and everything
  // else passes 0, including a count that is no number.
  const auto products = [&count](const char* key) { return count(key) + " " + countNoun(count(key) == "1" ? 1 : 0, "product"); };
  return "Uploaded " + products("uploaded_count") + " to MRA EIS. Skipped " + products("skipped_count") + ".";
}

async::Task<std::optional<Register>> selectMraEisRegister(BuildContext& context, std::shared_ptr<POSSessionRepository> repository) {
  auto load = std::make_shared<RegisterLoad>();
  async::spawn(loadRegisters(repository, load), "EIS registers");
  ResponsiveDialogOptions options{.desktopMaxWidth = 460, .desktopMinWidth = 460};
  // Each run of the builder hands over the same `load`, so a rebuilt dialog does not ask for the
  // registers again.
  auto builder = [load](BuildContext&) -> Node { return view<RegisterPickerContent>(PickerProps{.load = load}); };
  co_return co_await showResponsiveDialog<Register>(context, options, builder);
}

async::Task<bool> confirmMraEisUpload(BuildContext& context, std::string registerName) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  const std::string text = "This sends active tracked products to MRA EIS using " + registerName +
                           ". This action is only allowed in Sandbox/UAT. MRA treats initial inventory as a controlled onboarding "
                           "process, so run this only when the taxpayer is ready.";
  auto builder = [text](BuildContext& c) -> Node {
    return AlertDialog{.title = "Upload opening inventory?",
                       .content = Text{.text = text},
                       .actions = {Button{.key = "eis-upload-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "eis-upload-confirm", .label = "Upload", .onPressed = [&c] { closePopup(c, true); }}}};
  };
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, builder);
  // A dialog closed without either button has no answer and counts as a refusal.
  co_return answer.value_or(false);
}
