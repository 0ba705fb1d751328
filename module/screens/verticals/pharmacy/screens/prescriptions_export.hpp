#pragma once
// The prescription claims report of the prescriptions shown: a table of one row per medicine line (one
// for a prescription without lines) as CSV or a spreadsheet, or a PDF with totals, an insurer summary and
// a block per prescription. Text cells that a spreadsheet would run as a formula are written as text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/pharmacy/pharmacy.hpp"

namespace pharmacy {

enum class PrescriptionExportFormat { csv, excel, pdf };

// "CSV", "Excel", "PDF"; "csv", "xlsx", "pdf".
std::string prescriptionExportLabel(PrescriptionExportFormat format);
std::string prescriptionExportExtension(PrescriptionExportFormat format);

// "prescription-claims-2026-12-30-101502123.pdf" for 2026-12-30 10:15:02.123 local time: the ISO time
// without ":" and ".", "T" as "-", the microseconds only when they are not 0.
std::string prescriptionExportFileName(Timestamp now, PrescriptionExportFormat format);
// The time stamp of an exported file's name: "2026-12-30-101502123" for 2026-12-30 10:15:02.123 local time.
std::string exportFileStamp(Timestamp now);

// The title row and the rows of the prescriptions; amounts with two decimals.
std::vector<std::vector<std::string>> prescriptionRows(const std::vector<RxPrescription>& prescriptions);

// The rows as CSV: cells joined by ",", rows by a line feed, none after the last.
std::string prescriptionsToCsv(const std::vector<RxPrescription>& prescriptions);
// One sheet, "Prescriptions", every cell a text cell. Fails with "Could not encode Excel workbook".
std::string prescriptionsToExcel(const std::vector<RxPrescription>& prescriptions);
// A4 portrait, "Page n of m" at every page's foot.
std::string prescriptionsToPdf(const std::vector<RxPrescription>& prescriptions);

// The first three distinct line diagnoses, joined by ", ".
std::string prescriptionDiagnosisSummary(const RxPrescription& prescription);

// Builds the file on a worker and asks where to save it; the saved path, or none when the user cancelled.
// A failure while building or saving reaches the caller, and nothing is saved.
async::Task<std::optional<std::string>> exportPrescriptions(std::vector<RxPrescription> prescriptions,
                                                            PrescriptionExportFormat format);

}  // namespace pharmacy
