#include "docs/xlsx_writer.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <xlsxwriter.h>

#include "docs/error.hpp"

namespace docs {

struct XlsxWriter::State {
  XlsxOptions options;
  std::filesystem::path folder;  // a private temporary folder for the file and the row buffers
  std::filesystem::path file;
  lxw_workbook* workbook = nullptr;
  std::vector<std::unique_ptr<XlsxSheet>> sheets;
  std::map<std::tuple<std::string, bool>, lxw_format*> formats;
  bool finished = false;

  ~State() {
    if (workbook) workbook_close(workbook);  // frees it; its file is removed with the folder
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  lxw_format* format(const std::string& numberFormat, bool bold) {
    if (numberFormat.empty() && !bold) return nullptr;
    auto key = std::make_tuple(numberFormat, bold);
    auto found = formats.find(key);
    if (found != formats.end()) return found->second;
    lxw_format* created = workbook_add_format(workbook);
    if (!created) throw DocumentError("Out of memory while writing the workbook");
    if (numberFormat == "@") {
      format_set_num_format_index(created, 49);
    } else if (!numberFormat.empty()) {
      format_set_num_format(created, numberFormat.c_str());
    }
    if (bold) format_set_bold(created);
    formats.emplace(std::move(key), created);
    return created;
  }
};

namespace {

void check(lxw_error error, uint32_t row, uint32_t column) {
  if (error == LXW_NO_ERROR) return;
  if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
    throw DocumentError(fmt::format("Row {} is past the sheet's limit of 1048576 rows", row + 1));
  if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
    throw DocumentError(fmt::format("The text in row {}, column {} is longer than 32767 characters", row + 1, column + 1));
  throw DocumentError(fmt::format("Could not write row {}: {}", row + 1, lxw_strerror(error)));
}

bool looksLikeFormula(const std::string& text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

lxw_datetime toLxw(const Date& date, const TimeOfDay& time) {
  return {date.year, static_cast<int>(date.month), static_cast<int>(date.day), static_cast<int>(time.hour),
          static_cast<int>(time.minute), time.second + time.millisecond / 1000.0};
}

}  // namespace

XlsxWriter::XlsxWriter(XlsxOptions options) : state_(std::make_unique<State>()) {
  state_->options = options;
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-xlsx-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw DocumentError("Could not create a temporary folder for the workbook");
  state_->folder = pattern;
  state_->file = state_->folder / "workbook.xlsx";
  const std::string folder = state_->folder.string();
  lxw_workbook_options workbookOptions{};
  workbookOptions.constant_memory = LXW_TRUE;
  workbookOptions.tmpdir = const_cast<char*>(folder.c_str());
  workbookOptions.use_zip64 = LXW_FALSE;
  state_->workbook = workbook_new_opt(state_->file.c_str(), &workbookOptions);
  if (!state_->workbook) throw DocumentError("Could not start the workbook");
}

XlsxWriter::~XlsxWriter() = default;

XlsxSheet& XlsxWriter::addSheet(const std::string& name) {
  if (state_->finished) throw DocumentError("The workbook is already finished");
  lxw_worksheet* worksheet = workbook_add_worksheet(state_->workbook, name.empty() ? nullptr : name.c_str());
  if (!worksheet) throw DocumentError(fmt::format("\"{}\" cannot be a sheet name", name));
  state_->sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(*this, worksheet)));
  return *state_->sheets.back();
}

std::string XlsxWriter::finish() {
  if (state_->finished) throw DocumentError("The workbook is already finished");
  if (state_->sheets.empty()) addSheet();
  state_->finished = true;
  lxw_workbook* workbook = std::exchange(state_->workbook, nullptr);
  const lxw_error error = workbook_close(workbook);
  if (error != LXW_NO_ERROR) throw DocumentError(fmt::format("Could not write the workbook: {}", lxw_strerror(error)));
  std::ifstream in(state_->file, std::ios::binary);
  if (!in) throw DocumentError("Could not read the written workbook back");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void XlsxSheet::setColumnWidth(uint32_t column, double width) {
  auto* worksheet = static_cast<lxw_worksheet*>(worksheet_);
  worksheet_set_column(worksheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr);
}

void XlsxSheet::freezeRows(uint32_t rows) { worksheet_freeze_panes(static_cast<lxw_worksheet*>(worksheet_), rows, 0); }

void XlsxSheet::appendRow(std::span<const XlsxCell> cells, XlsxRowStyle style) {
  auto* worksheet = static_cast<lxw_worksheet*>(worksheet_);
  XlsxWriter::State& state = *book_.state_;
  if (state.finished) throw DocumentError("The workbook is already finished");
  const uint32_t row = row_;
  for (uint32_t column = 0; column < cells.size(); ++column) {
    const XlsxCell& cell = cells[column];
    const bool bold = style.bold || cell.bold;
    auto formatFor = [&](const char* fallback) {
      return state.format(cell.numberFormat.empty() ? std::string(fallback) : cell.numberFormat, bold);
    };
    const lxw_row_t r = row;
    const auto c = static_cast<lxw_col_t>(column);
    lxw_error error = LXW_NO_ERROR;
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            if (bold || !cell.numberFormat.empty()) error = worksheet_write_blank(worksheet, r, c, formatFor(""));
          } else if constexpr (std::is_same_v<T, std::string>) {
            const bool guard = state.options.guardFormulaText && looksLikeFormula(value);
            lxw_format* format = state.format(guard ? std::string("@") : cell.numberFormat, bold);
            error = value.empty() ? worksheet_write_blank(worksheet, r, c, format)
                                  : worksheet_write_string(worksheet, r, c, value.c_str(), format);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            error = worksheet_write_number(worksheet, r, c, static_cast<double>(value), formatFor(""));
          } else if constexpr (std::is_same_v<T, double>) {
            error = worksheet_write_number(worksheet, r, c, value, formatFor(""));
          } else if constexpr (std::is_same_v<T, bool>) {
            error = worksheet_write_boolean(worksheet, r, c, value, formatFor(""));
          } else if constexpr (std::is_same_v<T, Date>) {
            lxw_datetime stamp = toLxw(value, {});
            error = worksheet_write_datetime(worksheet, r, c, &stamp, formatFor("yyyy-mm-dd"));
          } else if constexpr (std::is_same_v<T, DateTime>) {
            lxw_datetime stamp = toLxw(value.date, value.time);
            error = worksheet_write_datetime(worksheet, r, c, &stamp, formatFor("yyyy-mm-dd hh:mm:ss"));
          } else if constexpr (std::is_same_v<T, TimeOfDay>) {
            lxw_datetime stamp = toLxw({1899, 12, 31}, value);
            stamp.year = 0;  // a time of day alone
            stamp.month = 0;
            stamp.day = 0;
            error = worksheet_write_datetime(worksheet, r, c, &stamp, formatFor("hh:mm:ss"));
          } else if constexpr (std::is_same_v<T, XlsxFormula>) {
            error = worksheet_write_formula_num(worksheet, r, c, value.formula.c_str(), formatFor(""), value.cachedValue);
          }
        },
        cell.value);
    check(error, row, column);
  }
  ++row_;
}

}  // namespace docs
