#pragma once
// One payment certificate of a construction project at "/verticals/construction/certificates/:id", and the
// row that lists certificates.
//
// On an interim draft the user enters how much of each bill item is done in total to date, and the page
// values the certificate at once (work to date, less what was certified before, less retention, plus VAT).
// The server owns every amount of record: saving the measurement, certifying (the client is billed and the
// books posted), discarding a draft, cancelling a certified certificate without payments and recording
// payments received all answer the certificate as the server keeps it. Certifying saves a changed
// measurement first and then asks with the amount the server worked out, so the question never shows a
// preview. A payment goes under one key per confirmed payment: after an answer that never came the
// certificate is read again and the same payment asked once more is recorded at most once.
//
//   ui::view<CertificateScreen>(CertificateScreenProps{.id = 12})
//   CertificateTile{.certificate = certificate, .showProject = true}

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/construction/construction_records.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The six figures of the valuation card, in its order.
struct CertificateValuation {
  double workToDate = 0;
  double previousGross = 0;
  double thisCertificate = 0;
  double retention = 0;
  double vat = 0;
  double due = 0;
  bool operator==(const CertificateValuation&) const = default;
};

// An interim draft: its measurement can be changed and its figures are a preview.
bool certificateEditable(const Certificate& certificate);
// The quantity typed for a line ("1,250.5" reads 1250.5); the stored quantity to date when it does not read.
double measuredQuantity(const MeasuredLine& line, std::string_view text);
// Measured beyond the billed quantity by more than 0.0005 either way.
bool overMeasured(const MeasuredLine& line, double measured);
// What the line adds to this certificate: for an editable draft (measured − before) × rate, else the server's.
double measuredLineAmount(const Certificate& certificate, const MeasuredLine& line, double measured);
// An editable draft's preview from the work done to date (retention the server's until `edited`, then the
// certificate's percentage without a limit); any other certificate's stored figures.
CertificateValuation certificateValuation(const Certificate& certificate, double workToDate, bool edited);
// The group a line is shown under: "Variation <v>", else its section, else "General".
std::string certificateGroup(const MeasuredLine& line);
// The lines whose stored quantity to date lies beyond the billed quantity.
std::size_t overMeasuredLines(const Certificate& certificate);
// The certify question's text, with the stored amount due.
std::string certifyQuestionText(const Certificate& certificate);

struct CertificateLabel {
  std::string text = {};
  ui::Color color = {};
  bool operator==(const CertificateLabel&) const = default;
};
// Draft, Cancelled, Paid, Overdue, (on the tile only) Part paid, else Awaiting payment.
CertificateLabel certificateLabel(const Certificate& certificate, bool tile);

// The measured quantities of a certificate's lines while they are typed, with the work done to date kept
// up to date by the line that changed. A line not typed counts with its stored quantity to date.
class CertificateMeasure {
 public:
  CertificateMeasure() = default;
  explicit CertificateMeasure(const std::vector<MeasuredLine>& lines);
  // The line at `index` now reads `text`.
  void type(std::size_t index, std::string_view text);
  double measured(std::size_t index) const { return measured_[index]; }
  std::size_t size() const { return measured_.size(); }
  double workToDate() const { return workToDate_; }

 private:
  std::vector<double> rates_;
  std::vector<double> stored_;
  std::vector<double> measured_;
  double workToDate_ = 0;
};
// The work done to date summed afresh over every line.
double sumWorkToDate(const std::vector<MeasuredLine>& lines, const std::vector<double>& measured);

struct CertificateScreenProps {
  std::int64_t id = 0;
  bool operator==(const CertificateScreenProps&) const = default;
};

class CertificateScreen final : public ui::ConsumerStatefulViewOf<CertificateScreenProps> {
 public:
  CertificateScreen();
  ~CertificateScreen() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _save(Certificate certificate);
  async::Task<void> _certify(Certificate certificate);
  async::Task<void> _cancel(Certificate certificate);
  async::Task<void> _pay(Certificate certificate);

 private:
  // One server action that answers the certificate; none after a failure. With an entry the action goes
  // under the entry's key.
  async::Task<std::optional<Certificate>> _run(std::function<async::Task<Certificate>(std::string key)> action,
                                               std::string done, std::optional<DeskEntry> entry = std::nullopt);
  // What `_runFor` came to: the certificate answered, and, run for a dialog, why it failed.
  struct Ran {
    std::optional<Certificate> certificate;
    std::optional<std::string> failure;
    bool unknown = false;  // the failure's outcome is not known: it may have been recorded
  };
  // `_run`; `inDialog`, a failure is not shown but given back for the dialog that sent it to say (a lost
  // answer as "It may have been recorded - check the list before trying again").
  async::Task<Ran> _runFor(std::function<async::Task<Certificate>(std::string key)> action, std::string done,
                           std::optional<DeskEntry> entry, bool inDialog);
  async::Task<std::optional<Certificate>> _measure(Certificate certificate, std::string done);
  void _reset(const Certificate& certificate);
  ui::TextController& _controller(const MeasuredLine& line);
  void _take(const Certificate& certificate);
  ui::Node measureRow(ui::BuildContext& context, const Certificate& certificate, std::size_t index, bool editable, bool wide);

  std::map<std::int64_t, std::unique_ptr<ui::TextController>> _controllers;
  std::set<std::int64_t> typed_;  // the items typed since the last reset
  std::optional<Certificate> measuredFor_;
  CertificateMeasure measure_;
  bool _edited = false;
  bool _busy = false;
};

// The row of a certificate in a list; a tap opens its page.
struct CertificateTile {
  ui::Key key = {};
  Certificate certificate = {};
  bool showProject = false;
  ui::Node build(ui::BuildContext& context) const;
};
