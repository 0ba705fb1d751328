/*
 * Turns a list of prescriptions into the bytes of a CSV, spreadsheet or PDF file and hands them to
 * the save dialog. The CSV and spreadsheet builders share one row table, while the PDF is laid out
 * separately from the same prescriptions, with its own running totals and insurer groups. The
 * builders keep no state between calls, so the export entry point can run them on a background
 * worker over a shared, read-only copy of the list. That entry point builds first, then names the
 * file and asks where to save it, so a failed build ends before the user is asked for a folder.
 */
#include "screens/verticals/pharmacy/screens/prescriptions_export.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/csv.hpp"
#include "docs/pdf_document.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/shared/report_export.hpp"

namespace pharmacy {

// The label appears in the save dialog's title, so a change here changes what the user reads
// there, while the file's extension comes from the next function.
std::string prescriptionExportLabel(PrescriptionExportFormat format) {
  switch (format) {
    case PrescriptionExportFormat::csv:
      return "CSV";
    case PrescriptionExportFormat::excel:
      return "Excel";
    case PrescriptionExportFormat::pdf:
      return "PDF";
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new format is added but not handled here.
  return {};
}

std::string prescriptionExportExtension(PrescriptionExportFormat format) {
  switch (format) {
    case PrescriptionExportFormat::csv:
      return "csv";
    case PrescriptionExportFormat::excel:
      return "xlsx";
    case PrescriptionExportFormat::pdf:
      return "pdf";
  }
  return {};
}

namespace {

// localtime_r fills the caller's own struct instead of the buffer that localtime shares between
// calls. This matters because the PDF builder formats its time on the worker while other threads
// may be formatting theirs.
std::tm localPartsOf(Timestamp instant) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(instant));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// "2026-12-30T10:15:02", local time.
std::string localIsoSeconds(Timestamp instant) {
  // The C calendar fields count years from 1900 and months from 0, so tm_year 126 and tm_mon 11
  // print as 2026-12. The zero padding keeps the text at a fixed width, which makes file names
  // built from it sort by time.
  const std::tm local = localPartsOf(instant);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

// Amounts and quantities in the row table both go through here, so a quantity of 3 is written
// "3.00". The PDF formats its money with PriceFormatter instead and uses this only for quantities.
std::string amountText(double value) { return twoDecimalText(value); }

// Only an absent reference falls back to the id, for example "Rx 42" for id 42. A reference that
// is present but empty is used as it stands.
std::string referenceOf(const RxPrescription& prescription) {
  return prescription.referenceNumber ? *prescription.referenceNumber : "Rx " + std::to_string(prescription.id);
}

// A name of nothing but spaces counts as no insurer, but a real name comes back untrimmed. The PDF
// groups by this result, so "Insurer A" and "Insurer A " would form two groups.
std::string patientPayOr(const std::string& insurerName) {
  return trimText(insurerName).empty() ? std::string("Patient pay") : insurerName;
}

// What is still owed by the insurer: the claims' outstanding amounts, else the insurer's covered amount.
double outstandingOf(const RxPrescription& prescription) {
  // The covered amount stands in only while there is no claim at all. With claims of 30 and 10
  // outstanding the result is 40 whatever the covered amount, and with claims that are all settled
  // it is 0.
  if (prescription.claims.empty()) return prescription.insurerCoveredAmount;
  double total = 0;
  for (const InsuranceClaim& claim : prescription.claims) total += claim.outstandingAmount;
  return total;
}

}  // namespace

std::string exportFileStamp(Timestamp now) {
  // The remainder of a whole second is the fraction, counted in microseconds. C++ gives a
  // remainder the sign of the dividend, so the next line lifts a negative one into the range 0 to
  // 999999 before its digits are printed.
  const auto micros = (now.time_since_epoch() % std::chrono::seconds(1)).count();
  const auto positive = micros < 0 ? micros + 1'000'000 : micros;
  // The milliseconds are written even when they are 0, the last three digits only when needed. A
  // fraction of 45 microseconds gives ".000" and then "045", and one of 120000 gives just ".120".
  std::string stamp = localIsoSeconds(now) + fmt::format(".{:03}", positive / 1000);
  if (positive % 1000 != 0) stamp += fmt::format("{:03}", positive % 1000);
  std::string cleaned;
  for (char c : stamp) {
    // Colons are not allowed in file names on some systems, and a dot could be taken for the start
    // of an extension. The date's own hyphens pass through, and the "T" becomes one more hyphen,
    // so date and time stay apart.
    if (c == ':' || c == '.') continue;
    cleaned += c == 'T' ? '-' : c;
  }
  return cleaned;
}

std::string prescriptionExportFileName(Timestamp now, PrescriptionExportFormat format) {
  return "prescription-claims-" + exportFileStamp(now) + "." + prescriptionExportExtension(format);
}

// The title row and rowFor must list the same 22 columns in the same order, because nothing but
// position ties a cell to its title. A new column has to be added at the same place in both. An
// empty list still gives the title row.
std::vector<std::vector<std::string>> prescriptionRows(const std::vector<RxPrescription>& prescriptions) {
  std::vector<std::vector<std::string>> rows{{"Reference", "Issued On", "Patient", "Customer ID", "Member Number", "Insurer",
                                              "Prescriber", "Status", "Billing", "Medicine", "Quantity", "Unit", "Diagnosis",
                                              "Line Total", "Insurer Covered", "Patient Payable", "Patient Paid",
                                              "Claim Number", "Claim Status", "Claimed", "Paid", "Outstanding"}};
  for (const RxPrescription& prescription : prescriptions) {
    // The claim columns describe the first claim in the list, and further claims do not get rows
    // or cells of their own. Without a claim the number and status are blank and the three amounts
    // are "0.00".
    const InsuranceClaim* claim = prescription.claims.empty() ? nullptr : &prescription.claims.front();
    // With an item, the medicine cells and the three totals come from that line. With null, the
    // medicine cells are blank and the prescription's own totals take their place. Patient Paid
    // and the claim cells belong to the whole prescription and repeat on each of its rows, so a
    // prescription with three lines and 10.00 paid shows 10.00 three times.
    auto rowFor = [&](const PrescriptionItem* item) {
      return std::vector<std::string>{
          referenceOf(prescription),
          dateKey(prescription.issuedOn),
          prescription.patientName,
          prescription.customerId ? std::to_string(*prescription.customerId) : std::string(),
          prescription.memberNumber,
          prescription.insurerName,
          prescription.prescriberName,
          std::string(prescription.status.label()),
          prescription.billingStatusDisplay(),
          item ? item->medicineName() : std::string(),
          item ? amountText(item->quantityPrescribed) : std::string(),
          item ? item->unit : std::string(),
          item ? diagnosisFor(*item) : std::string(),
          amountText(item ? item->lineTotal : prescription.totalAmount),
          amountText(item ? item->insurerCoveredTotal : prescription.insurerCoveredAmount),
          amountText(item ? item->patientPayableTotal : prescription.patientPayableAmount),
          amountText(prescription.patientPaidAmount),
          claim ? claim->claimNumber : std::string(),
          claim ? std::string(claim->status.label()) : std::string(),
          amountText(claim ? claim->amountClaimed : 0),
          amountText(claim ? claim->amountPaid : 0),
          amountText(claim ? claim->outstandingAmount : 0)};
    };
    // A prescription without lines still gets one row, otherwise it would be missing from the
    // report altogether.
    if (prescription.items.empty()) {
      rows.push_back(rowFor(nullptr));
      continue;
    }
    for (const PrescriptionItem& item : prescription.items) rows.push_back(rowFor(&item));
  }
  return rows;
}

std::string prescriptionsToCsv(const std::vector<RxPrescription>& prescriptions) {
  const auto rows = prescriptionRows(prescriptions);
  // The guard is needed because names, references and diagnoses are free text, and a cell
  // beginning with a character such as "=" could otherwise be run as a formula when the file is
  // opened in a spreadsheet.
  const docs::CsvWriteOptions options{.lineEnd = "\n", .guardFormulaText = true};
  std::string text = docs::writeCsv(rows, options);
  // Only one line feed is removed, the one that ends the last row. Line feeds between rows stay.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string prescriptionsToExcel(const std::vector<RxPrescription>& prescriptions) {
  const auto rows = prescriptionRows(prescriptions);
  // Failures from adding the sheet, appending rows and finishing the workbook all leave as one
  // runtime_error with a fixed beginning, followed by the text of the cause. The rows are made
  // before the try, so a failure there passes through unchanged.
  try {
    docs::XlsxWriter book(docs::XlsxOptions{.guardFormulaText = true});
    docs::XlsxSheet& sheet = book.addSheet("Prescriptions");
    for (const auto& row : rows) {
      // The cells are built from the row's strings, so amounts reach the sheet as text such as
      // "12.50" and keep their two decimals.
      std::vector<docs::XlsxCell> cells(row.begin(), row.end());
      sheet.appendRow(cells);
    }
    return book.finish();
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("Could not encode Excel workbook: ") + failureText(error));
  }
}

std::string prescriptionDiagnosisSummary(const RxPrescription& prescription) {
  std::vector<std::string> seen;
  for (const PrescriptionItem& item : prescription.items) {
    std::string diagnosis = diagnosisFor(item);
    // Duplicates are found by exact comparison after diagnosisFor has trimmed the text, so the
    // same words in another letter case count as a second diagnosis. Lines with A, A, blank, B, C,
    // D give "A, B, C".
    if (diagnosis.empty() || std::ranges::find(seen, diagnosis) != seen.end()) continue;
    seen.push_back(std::move(diagnosis));
    // Stops at the third distinct diagnosis to keep the line short in the PDF block. The text does
    // not show that more were left out.
    if (seen.size() == 3) break;
  }
  std::string summary;
  for (const auto& diagnosis : seen) summary += (summary.empty() ? "" : ", ") + diagnosis;
  return summary;
}

namespace {

constexpr docs::Color kPdfGrey = docs::Color::rgb(0x757575);
constexpr docs::Color kPdfLightGrey = docs::Color::rgb(0xE0E0E0);

// The width is fixed so that the report's four tiles form one even row: 4 times 125 plus 3 gaps of
// 8 takes 524 of the page's width. A fifth tile or a wider one needs that sum checked again.
docs::Block pdfSummaryTile(const std::string& label, double amount, docs::Color color) {
  return docs::Box{.child = docs::Column{.children = {docs::Text{.text = label, .style = {.size = 8, .color = kPdfGrey}},
                                                                docs::Text{.text = PriceFormatter::format(amount),
                                                                           .style = {.size = 12, .bold = true, .color = color}}}},
                   .padding = docs::EdgeInsets::all(8),
                   .border = docs::Border::all(0.8, color),
                   .radius = 4,
                   .width = 125};
}

docs::Block pdfAmount(const std::string& label, double amount) {
  return docs::Column{.children = {docs::Text{.text = label, .style = {.size = 7, .color = kPdfGrey}, .align = docs::HAlign::right},
                                             docs::Text{.text = PriceFormatter::format(amount), .style = {.size = 9, .bold = true},
                                                        .align = docs::HAlign::right}}};
}

// Builds one bordered block from top to bottom: a heading with the patient on the left and the
// insurer on the right, the table of lines, then the prescription's totals. The heading names only
// the first claim, as the row table does.
docs::Block pdfPrescriptionBlock(const RxPrescription& prescription) {
  const std::string diagnosis = prescriptionDiagnosisSummary(prescription);
  std::vector<docs::Block> left{
      docs::Text{.text = referenceOf(prescription), .style = {.size = 12, .bold = true}},
      docs::Text{.text = prescription.patientName + " | " +
                         (prescription.memberNumber.empty() ? std::string("No member number") : prescription.memberNumber),
                 .style = {.size = 9}},
      docs::Text{.text = "Diagnosis: " + (diagnosis.empty() ? std::string("Not recorded") : diagnosis), .style = {.size = 9}}};
  std::vector<docs::Block> right{
      docs::Text{.text = dateKey(prescription.issuedOn), .style = {.size = 9}, .align = docs::HAlign::right},
      docs::Text{.text = patientPayOr(prescription.insurerName), .style = {.size = 9, .bold = true}, .align = docs::HAlign::right}};
  if (!prescription.claims.empty()) {
    const InsuranceClaim& claim = prescription.claims.front();
    right.push_back(docs::Text{.text = claim.claimNumber + " - " + std::string(claim.status.label()), .style = {.size = 8},
                               .align = docs::HAlign::right});
  }
  std::vector<std::vector<docs::TableCell>> rows;
  for (const PrescriptionItem& item : prescription.items) {
    // The seven cells follow the order of the columns declared for the table below, so both have
    // to change together.
    rows.push_back({item.medicineName(), amountText(item.quantityPrescribed), item.unit, diagnosisFor(item),
                    PriceFormatter::format(item.lineTotal), PriceFormatter::format(item.insurerCoveredTotal),
                    PriceFormatter::format(item.patientPayableTotal)});
  }
  // Keeps the table from being a bare header: a prescription without lines gets one row that
  // carries its own totals, so its money still appears in the block.
  if (rows.empty()) {
    rows.push_back({"No medicine lines", "", "", diagnosis, PriceFormatter::format(prescription.totalAmount),
                    PriceFormatter::format(prescription.insurerCoveredAmount), PriceFormatter::format(prescription.patientPayableAmount)});
  }
  docs::Table lines{.columns = {{"Medicine", docs::ColumnWidth::flex(3)},
                                {"Qty", docs::ColumnWidth::flex(1), docs::HAlign::right},
                                {"Unit", docs::ColumnWidth::flex(1)},
                                {"Diagnosis", docs::ColumnWidth::flex(2)},
                                {"Line Total", docs::ColumnWidth::flex(1.5), docs::HAlign::right},
                                {"Insurer", docs::ColumnWidth::flex(1.5), docs::HAlign::right},
                                {"Patient", docs::ColumnWidth::flex(1.5), docs::HAlign::right}},
                    .rows = std::move(rows),
                    .style = {.size = 8},
                    .headerStyle = {.size = 8, .bold = true},
                    .headerFill = docs::Color::rgb(0xEEEEEE),
                    .lines = docs::TableLines{.width = 0.4, .color = kPdfLightGrey}};
  return docs::Box{
      .child = docs::Column{.children = {docs::Row{.children = {docs::Expanded{.child = docs::Column{.children = std::move(left)}},
                                              docs::Column{.children = std::move(right)}},
                                 .gap = 12},
                       std::move(lines),
                       docs::Align{.horizontal = docs::HAlign::right,
                                   .child = docs::Row{.children = {pdfAmount("Claimable", prescription.insurerCoveredAmount),
                                                                   pdfAmount("Patient payable", prescription.patientPayableAmount),
                                                                   pdfAmount("Patient paid", prescription.patientPaidAmount)},
                                                      .gap = 18}}},
          .gap = 8},
      .padding = docs::EdgeInsets::all(10),
      .border = docs::Border::all(0.6, kPdfLightGrey),
      .radius = 4};
}

}  // namespace

// Works in two passes over the prescriptions. The first adds up the totals and insurer groups that
// the top of the report needs, the second writes the detail blocks. Blocks appear in the order
// they are added, and an empty list still gives the headings, tiles of zero and an empty summary
// table.
std::string prescriptionsToPdf(const std::vector<RxPrescription>& prescriptions) {
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::symmetric(28, 24)),
                         .title = "Prescription Claims Report",
                         .style = {.font = "Helvetica", .size = 9, .color = docs::colors::black}});
  // The footer is a callback because its text needs the page's own number and the page count,
  // which are not known while the content is being added.
  pdf.setFooter([](const docs::PageInfo& page) -> docs::Block {
    return docs::Text{.text = fmt::format("Page {} of {}", page.number, page.count), .style = {.size = 8, .color = kPdfGrey},
                      .align = docs::HAlign::right};
  });
  double claimable = 0, outstanding = 0, payable = 0, paid = 0;
  // The insurer groups in the order first met: name, count, claimable, payable, outstanding.
  struct Group {
    std::string name;
    int count = 0;
    double claimable = 0, payable = 0, outstanding = 0;
  };
  std::vector<Group> groups;
  for (const RxPrescription& prescription : prescriptions) {
    claimable += prescription.insurerCoveredAmount;
    // An amount below zero counts as nothing owed, so it cannot hide what is owed on other
    // prescriptions: 50 and -20 give 50 in this total.
    outstanding += std::max(outstandingOf(prescription), 0.0);
    payable += prescription.patientPayableAmount;
    paid += prescription.patientPaidAmount;
    const std::string name = patientPayOr(prescription.insurerName);
    auto group = std::ranges::find(groups, name, &Group::name);
    // Inserting may move the vector's storage and invalidate iterators, so the one returned by
    // insert is kept. The lines below then update a new group and an existing one in the same way.
    if (group == groups.end()) group = groups.insert(groups.end(), Group{.name = name});
    group->count += 1;
    group->claimable += prescription.insurerCoveredAmount;
    group->payable += prescription.patientPayableAmount;
    group->outstanding += outstandingOf(prescription);
  }
  pdf.add(docs::Row{
      .children = {docs::Expanded{.child = docs::Column{.children = {docs::Text{.text = "Prescription Claims Report",
                                                              .style = {.size = 20, .bold = true, .color = docs::Color::rgb(0x263238)}},
                                                   docs::Text{.text = "Generated " + localIsoSeconds(currentTimestamp()),
                                                              .style = {.size = 9, .color = kPdfGrey}}}}},
                   docs::Box{.child = docs::Text{.text = countText(static_cast<double>(prescriptions.size()), "prescription"), .style = {.bold = true}},
                             .padding = docs::EdgeInsets::symmetric(10, 5),
                             .fill = docs::Color::rgb(0xEEEEEE),
                             .radius = 10}},
      .gap = 12,
      .align = docs::VAlign::center});
  pdf.add(docs::Spacer{.height = 14});
  pdf.add(docs::Row{.children = {pdfSummaryTile("Insurer claimable", claimable, docs::Color::rgb(0x3F51B5)),
                                 pdfSummaryTile("Outstanding", outstanding, docs::Color::rgb(0xFF5722)),
                                 pdfSummaryTile("Patient payable", payable, docs::Color::rgb(0x009688)),
                                 pdfSummaryTile("Patient paid", paid, docs::Color::rgb(0x4CAF50))},
                    .gap = 8});
  pdf.add(docs::Spacer{.height = 16});
  pdf.add(docs::Text{.text = "Insurer Summary", .style = {.size = 13, .bold = true}});
  pdf.add(docs::Spacer{.height = 6});
  std::vector<std::vector<docs::TableCell>> summary;
  for (const Group& group : groups) {
    summary.push_back({group.name, std::to_string(group.count), PriceFormatter::format(group.claimable),
                       PriceFormatter::format(group.payable), PriceFormatter::format(group.outstanding)});
  }
  pdf.add(docs::Table{.columns = {{"Insurer", docs::ColumnWidth::flex(3)},
                                  {"Rx", docs::ColumnWidth::flex(1), docs::HAlign::right},
                                  {"Claimable", docs::ColumnWidth::flex(2), docs::HAlign::right},
                                  {"Patient Payable", docs::ColumnWidth::flex(2), docs::HAlign::right},
                                  {"Outstanding", docs::ColumnWidth::flex(2), docs::HAlign::right}},
                      .rows = std::move(summary),
                      .style = {.size = 9},
                      .headerStyle = {.size = 9, .bold = true, .color = docs::colors::white},
                      .headerFill = docs::Color::rgb(0x455A64),
                      .lines = docs::TableLines{.width = 0.4, .color = kPdfLightGrey}});
  pdf.add(docs::Spacer{.height = 16});
  pdf.add(docs::Text{.text = "Prescription Details", .style = {.size = 13, .bold = true}});
  for (const RxPrescription& prescription : prescriptions) {
    pdf.add(docs::Spacer{.height = 8});
    pdf.add(pdfPrescriptionBlock(prescription));
  }
  return pdf.build();
}

namespace {

std::shared_ptr<async::Worker> prescriptionExportWorker() {
  // One worker serves all exports. It is created on the first call, and the static pointer keeps
  // it alive until the program ends.
  static const auto worker = std::make_shared<async::Worker>("prescription export");
  return worker;
}

}  // namespace

async::Task<std::optional<std::string>> exportPrescriptions(std::vector<RxPrescription> prescriptions,
                                                            PrescriptionExportFormat format) {
  // The scope is taken before the first wait, so it belongs to the moment the export was asked for
  // and not to whatever is current once the file has been built.
  const BusinessScope scope = BusinessScope::capture();
  // The list moves into a shared, constant vector that the build closure holds as well. The worker
  // therefore reads data that stays alive and unchanged however long the job takes, without
  // touching the caller's list.
  auto shared = std::make_shared<const std::vector<RxPrescription>>(std::move(prescriptions));
  auto build = [shared, format]() -> std::string {
    switch (format) {
      case PrescriptionExportFormat::csv:
        return prescriptionsToCsv(*shared);
      case PrescriptionExportFormat::excel:
        return prescriptionsToExcel(*shared);
      case PrescriptionExportFormat::pdf:
        return prescriptionsToPdf(*shared);
    }
    return {};
  };
  const std::shared_ptr<async::Worker> worker = prescriptionExportWorker();
  async::Task<std::string> building = worker->run(std::move(build));
  std::optional<std::string> built = co_await reports::builtUnderScope(scope, std::move(building));
  // No result means the build was dropped under its scope check, so no save dialog opens. The
  // caller gets the same empty answer as after a cancelled save.
  if (!built) co_return std::nullopt;
  std::string bytes = std::move(*built);
  // The name takes the time after the build, so it can be a little later than the "Generated" time
  // printed inside a PDF.
  const std::string name = prescriptionExportFileName(currentTimestamp(), format);
  const std::string title = "Save prescription claims " + prescriptionExportLabel(format);
  switch (format) {
    case PrescriptionExportFormat::csv:
      co_return co_await FileSaveHelper::saveCsv(std::move(bytes), name, title);
    case PrescriptionExportFormat::excel:
      co_return co_await FileSaveHelper::saveExcel(std::move(bytes), name, title);
    case PrescriptionExportFormat::pdf:
      co_return co_await FileSaveHelper::savePdf(std::move(bytes), name, title);
  }
  co_return std::nullopt;
}

}  // namespace pharmacy
