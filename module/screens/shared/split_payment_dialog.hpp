#pragma once
// The split payment dialog: the cashier spreads one total over several configured methods and gets one
// tender record per method (see SplitPaymentForm for the rules and the records).

#include <optional>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "ui/ui.hpp"

// `methods` are the methods offered (`splitPaymentMethods`); none when the dialog is cancelled.
async::Task<std::optional<nlohmann::json>> showSplitPaymentDialog(ui::BuildContext& context,
                                                                  std::vector<PaymentMethodConfig> methods,
                                                                  double total);
