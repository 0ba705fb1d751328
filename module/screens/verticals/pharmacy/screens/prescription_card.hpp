#pragma once
// One prescription of the prescriptions list: patient, prescriber, insurer, status and billing badges,
// the money it comes to, refills, its medicine lines with what is left to dispense, and the three steps
// that move it on: dispensing a line from a chosen batch (a sheet), the cash sale in the open cash
// session, and the insurer's claim. Each step is off while it runs and reports its outcome in a snack bar;
// the list reloads after it.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/write_key.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"

namespace pharmacy {

struct PrescriptionCardProps {
  RxPrescription prescription;
  bool dark = false;
};

struct DispenseChoice;

class PrescriptionCard final : public ui::ConsumerStatefulViewOf<PrescriptionCardProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node header(ui::BuildContext& context);
  ui::Node lines(ui::BuildContext& context);
  ui::Node actions();
  void openDispenseSheet(std::int64_t lineId);
  async::Task<void> dispense(std::int64_t lineId);
  // Sends the dispensing chosen in the open sheet: none once it went (or was kept on the device), else what
  // the sheet says — the server's refusal, or that it may have been recorded (the list read again).
  async::Task<std::optional<std::string>> sendDispense(DispenseChoice choice);
  async::Task<void> submitClaim();
  async::Task<void> createSale();
  // Tells what became of a claim or sale that failed: the server's reason, or (its outcome unknown) that it
  // may have been recorded; the list read again when the failure left it out of date.
  void showStepFailure(std::exception_ptr failure);
  // After a failure that left them out of date (an outcome that is not known, or a 409): the prescriptions,
  // claims and dashboard read again.
  void reloadLists();

  void didUpdateProps(const PrescriptionCardProps& old) override;

  // The step that runs (a dispense, the claim or the sale); the card's buttons are off meanwhile.
  bool busy_ = false;
  // A claim or sale made from this card: its button stays away until the reloaded prescription shows it,
  // so a press in between cannot make a second one.
  bool claimMade_ = false;
  bool saleMade_ = false;
  // The keys of the claim and the sale: pressed again after a lost answer, each goes under its first key;
  // after a refusal, a new one.
  WriteKey claimKey_{"rx-claim"};
  WriteKey saleKey_{"rx-sale"};
  // The key of a dispense, tied to its line, batch and quantity: made again with the same choice after a
  // lost answer it goes under its first key (another choice waits for the reloaded list); after a refusal,
  // a corrected one takes a new key.
  WriteKey dispenseKey_{"rx-dispense"};
};

// What the dispense sheet answers when "Dispense" is pressed with a valid quantity.
struct DispenseChoice {
  std::int64_t drug = 0;
  std::int64_t line = 0;
  std::string unit;
  double quantity = 0;
  std::optional<std::int64_t> batch;
};

}  // namespace pharmacy
