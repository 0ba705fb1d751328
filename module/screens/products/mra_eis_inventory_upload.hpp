#pragma once
// The administrator's upload of the opening inventory to MRA EIS, started from the product catalogue: the
// integration must be on and must not point at the authority's production system; the user picks one of
// the business's EIS-activated registers, confirms, and the server sends the active tracked products
// through it. The catalogue shows the counts of the answer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos_session/register.hpp"
#include "ui/view.hpp"

class POSSessionRepository;

// The host names of the authority's EIS endpoints: the development host's name ends with the production
// host's.
struct MraEisHosts {
  std::string production = "eis.mra.mw";
  std::string development = "dev.eis.mra.mw";
};

// True when the integration's `environment` is "production", "prod" or "live" (any case), or, without
// one of those, its `base_url` names the production host and not the development host.
bool isMraEisProductionConfig(const std::optional<nlohmann::json>& config, const MraEisHosts& hosts = {});

// The registers that are EIS-enabled and hold credentials, in the order given.
std::vector<Register> eisReadyRegisters(const std::vector<Register>& registers);
// "Branch • Site 12 • Till 1": the branch name, the EIS site and the terminal label that are not empty.
std::string eisRegisterLine(const Register& reg);
// "Uploaded 4 products to MRA EIS. Skipped 1 products."; a missing count reads 0.
std::string mraEisUploadSummary(const nlohmann::json& answer);

// The register picker ("Select EIS register"): the registers are asked for once, before it opens. None
// when cancelled.
async::Task<std::optional<Register>> selectMraEisRegister(ui::BuildContext& context,
                                                          std::shared_ptr<POSSessionRepository> repository);
// "Upload opening inventory?" for the register; true only on "Upload".
async::Task<bool> confirmMraEisUpload(ui::BuildContext& context, std::string registerName);
