#!/usr/bin/env python3
"""Finds numbers read from text by hand in the screens and the providers.

A number a person types (an amount, a price, a quantity, a rate, a count) is read by the one reader in
core/utils (`readTypedNumber`, `readTypedAmount`, `readTypedWholeNumber`), under the business's decimal and
grouping separators, and a text that does not read is the field's error. A call of the C and C++ text to
number functions (strtod, std::stod, std::from_chars, atoi, sscanf, ...) or of core/utils' `plainNumberOf`,
which reads with std::stod, in module/screens or module/providers reads text some other way, and so does
the plain JSON number reader given a JSON value made from a text on the spot (`json_value::number(json(text))`, `json_value::integer(...)`,
`json_value::wholeInteger(...)`), which takes a "." point and no grouping, and so does a text whose business's
grouping separator is looked for or taken out by hand before it is read (`text.erase(at, convention.grouping...)`),
which reads "1500,50" as 150050 where "," groups thousands: it is a fault unless the allow-list below names it with the
reason it reads no typed number (an id a dropdown was built from, a file format whose rule is stated, a
server's value).

The other way round, a number written with a fixed count of decimals by fmt or printf ("{:.1f}", "{:.{}f}",
"%.2f"), or by core/utils' `twoDecimalText`, has a "." point whatever the business writes: "7.5 h" where it
writes "7,5 h". A figure a user reads
goes through `formatShownNumber`, `PriceFormatter`, `formatQuantity`, or is put in the business's form on the
same line (`inTypedForm`, `typedNumberText`); a fixed format anywhere else in module/screens or
module/providers is a fault unless the second allow-list names it with its reason (the wire, a file whose
format is fixed, a text read back as a plain number).

    python3 scripts/check_typed_numbers.py [ROOT] [PATH...]

Without paths it checks module/screens and module/providers under ROOT (default: the checkout), and the
readings (not the fixed formats) of module/data/models, where a record's reader may be given a typed text. An
allow-list entry is a file, a piece of the call's line and the reason; an entry that matches no call any
more is reported too, so the list stays true. Prints `file:line: ...` for each finding and exits with 1
when there is any.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_co_await_temporaries as base  # noqa: E402
import check_support  # noqa: E402

SOURCE_DIRS = ("module/screens", "module/providers")
# The records' readers: a form engine there turns a user's typed text into a number as well, so their
# readings are checked; the figures they write are the records' own and are not.
READER_DIRS = ("module/data/models",)
SUFFIXES = (".cpp", ".hpp", ".h")

# The functions that turn text into a number.
RAW_READERS = {
    "strtod", "strtof", "strtold", "strtol", "strtoll", "strtoul", "strtoull", "strtoimax", "strtoumax",
    "stod", "stof", "stold", "stoi", "stol", "stoll", "stoul", "stoull",
    "from_chars", "atof", "atoi", "atol", "atoll", "sscanf",
    "g_ascii_strtod", "g_ascii_strtoll", "g_ascii_strtoull", "g_strtod",
    "plainNumberOf",
}

# The JSON value readers of core/utils that read a text as "." and digits when given one.
JSON_READERS = {"number", "integer", "wholeInteger"}
JSON_TYPES = {"json", "ordered_json"}

DROPDOWN_ID = "a dropdown's value: the id the code wrote into its option"
DROPDOWN_NUMBER = "a dropdown's value: a count the code wrote into its option"
MENU_INDEX = "a menu's value: the index the code wrote into its entry"
SERVER_VALUE = "a server's value written as text, read as the server writes numbers (a '.' point, no grouping)"
HEX_COLOUR = "a colour's hexadecimal digits (\"#RRGGBB\"), checked to be hex digits first"
DIGITS_FIELD = "a field whose input filter lets through digits only, so no separator is ever typed"
CART_VALUE = "the saved cart's value, which the app wrote itself as a number or its plain text"
KEYPAD = "the till keypad's quantity, which only ever holds the digits its keys put there"
RECORD_VALUE = "a record's field as the server or the local store wrote it (a '.' point, no grouping)"
RECORD_GROUPED = "a record's figure as the server wrote it, whose grouping commas are dropped first"

# (file, a piece of the call's line, why it reads no typed number).
ALLOWED = [
    ("module/screens/accounting/accounting_balance_dialogs.cpp", 'std::stoll(*v)', DROPDOWN_ID),
    ("module/screens/accounting/accounting_entry_dialogs.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/accounting/budget_dialogs.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/accounting/owner_tax_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/customers/crm_rules.cpp", 'std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value)', SERVER_VALUE),
    ("module/screens/documents/document_designer_controls.cpp", 'std::stoul(hex.substr(1), nullptr, 16)', HEX_COLOUR),
    ("module/screens/expenses/asset_form.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/expenses/asset_register_rules.cpp", 'std::stod(text, &used)', SERVER_VALUE),
    ("module/screens/expenses/expense_category_dialog.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/expenses/expense_category_manager.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/expenses/expense_form_rules.cpp", 'plainNumberOf(typed->get<std::string>())', SERVER_VALUE),
    ("module/screens/expenses/expense_import_format.cpp", 'std::from_chars(text.data(), text.data() + text.size(), value)', "an expense import file's number cell: a plain decimal number, optional sign and exponent, no separators"),
    ("module/screens/orders/sales_dashboard_data.cpp", 'std::from_chars(text.data(), end, parsed)', SERVER_VALUE),
    ("module/screens/orders/sales_dashboard_data.cpp", 'std::strtod(text.c_str(), &stop)', SERVER_VALUE),
    ("module/screens/portals/customer_portal_screen.cpp", 'std::strtod(text.c_str(), &end)', SERVER_VALUE),
    ("module/screens/pos/registers/mra_stock_screen.cpp", 'std::stoi(local.substr(5, 2))', "the month and day of a local time this screen formatted itself (\"YYYY-MM-DDThh:mm\")"),
    ("module/screens/pos/registers/mra_stock_screen.cpp", 'std::stoi(local.substr(8, 2))', "the month and day of a local time this screen formatted itself (\"YYYY-MM-DDThh:mm\")"),
    ("module/screens/pos/terminal/session_gate.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/pos/terminal/terminal_sale.cpp", 'std::strtod(trimmed.c_str(), &end)', SERVER_VALUE),
    ("module/screens/pos/terminal/terminal_screen.cpp", 'std::stoll(text, &used)', SERVER_VALUE),
    ("module/screens/pos/terminal/terminal_selling.cpp", 'std::stoi(text)', KEYPAD),
    ("module/screens/pos/terminal/terminal_sheets.cpp", 'std::stoi(input)', KEYPAD),
    ("module/screens/products/booked_accounts_fields.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/products/catalogue_editing_rules.cpp", 'std::stoul(low, nullptr, 16)', HEX_COLOUR),
    ("module/screens/products/category_list_screen.cpp", 'std::stoll(*parent_)', DROPDOWN_ID),
    ("module/screens/products/low_stock_rules.cpp", 'std::strtod(text.c_str(), &stop)', SERVER_VALUE),
    ("module/screens/products/pack_sizes_editor.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/products/price_list_rules.cpp", 'plainNumberOf(value.get<std::string>())', SERVER_VALUE),
    ("module/screens/products/product_form_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/products/product_import_rules.cpp", 'std::strtod(text.c_str(), &stop)', "a product import file's number cell, once its grouping commas were checked and removed by the file's rule"),
    ("module/screens/products/product_list_filters.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/products/product_packs_panel.cpp", 'std::stoll(text)', DROPDOWN_ID),
    ("module/screens/products/stock_adjustment_rules.cpp", 'std::strtod(fmt::format("{:.3f}", quantity).c_str(), nullptr)', "a quantity this code wrote itself with fmt, read back to round it to three places"),
    ("module/screens/products/units_screen.cpp", 'std::stoi(*v)', DROPDOWN_NUMBER),
    ("module/screens/promotions/discount_pages_rules.cpp", 'std::from_chars(text.data(), end, value)', SERVER_VALUE),
    ("module/screens/promotions/discounts_utils.cpp", 'std::strtod(begin, &end)', SERVER_VALUE),
    ("module/screens/promotions/discounts_utils.cpp", 'std::from_chars(begin, end, parsed)', SERVER_VALUE),
    ("module/screens/promotions/promotion_rule_form.cpp", 'std::strtod(text.c_str(), &end)', SERVER_VALUE),
    ("module/screens/promotions/promotion_rule_form.cpp", 'std::from_chars(begin, end, value)', SERVER_VALUE),
    ("module/screens/purchases/create_supplier_screen.cpp", 'std::stoll(chosen)', DROPDOWN_ID),
    ("module/screens/purchases/goods_receipt_lines.cpp", 'std::stoll(text, &used)', "a saved draft's value, which the receipt wrote itself as a number or its plain text"),
    ("module/screens/purchases/goods_receipt_lines.cpp", 'std::stod(text, &used)', "a saved draft's value, which the receipt wrote itself as a number or its plain text"),
    ("module/screens/purchases/goods_receipt_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/purchases/purchase_orders_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/purchases/purchasing_list_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/purchases/quote_editor_lines.cpp", 'std::stoll(text)', "a sheet's line id, which the exported sheet carries as written by the app"),
    ("module/screens/purchases/quote_editor_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/purchases/rfq_create_pieces.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/purchases/supplier_import_rules.cpp", 'std::stod(text)', "a supplier import file's number cell: an optional sign and digits with at most one point, no separators"),
    ("module/screens/reports/report_document.cpp", 'std::stoul(*value)', MENU_INDEX),
    ("module/screens/shared/report_export.cpp", 'std::from_chars(text.data(), end, number)', SERVER_VALUE),
    ("module/screens/reports/sales_report_model.cpp", 'std::from_chars(plain.data(), plain.data() + plain.size(), parsed)', SERVER_VALUE),
    ("module/screens/sales/sales_operation_forms.cpp", 'std::stoul(*value)', MENU_INDEX),
    ("module/screens/sales_operations/historical_sales_format.cpp", 'std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed)', "a historical sales file's number cell, once its grouping was checked and removed by the file's rule"),
    ("module/screens/services/service_dialogs.cpp", 'std::stoll(*v)', DROPDOWN_ID),
    ("module/screens/settings/settings_branches.cpp", 'std::from_chars(digits.data(), digits.data() + digits.size(), id)', DROPDOWN_ID),
    ("module/screens/settings/settings_branches.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/settings/settings_branding.cpp", 'std::stoul(digits, nullptr, 16)', HEX_COLOUR),
    ("module/screens/platform/platform_kit.cpp", 'std::stoi(*chosen)', DROPDOWN_NUMBER),
    ("module/screens/shared/route_params.cpp", 'std::from_chars(text.data(), text.data() + text.size(), value)', "a location's path or query parameter: an id or page number the app wrote into the address"),
    ("module/screens/staff/departments_screen.cpp", 'std::stoll(picked, &used)', DROPDOWN_ID),
    ("module/screens/staff/staff_list_screen.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/staff/payroll/advance_dialog.cpp", 'std::stoi(*picked)', DROPDOWN_NUMBER),
    ("module/screens/staff/self_service/my_hr_dialogs.cpp", 'std::stoi(*picked)', DROPDOWN_NUMBER),
    ("module/screens/verticals/agribusiness/agribusiness_details.cpp", 'std::stoul(*picked)', MENU_INDEX),
    ("module/screens/verticals/agribusiness/agribusiness_form_sheet.cpp", 'std::from_chars(text->data(), text->data() + text->size(), id)', DROPDOWN_ID),
    ("module/screens/verticals/agribusiness/agribusiness_modules.cpp", 'std::from_chars(text.data(), text.data() + text.size(), number)', SERVER_VALUE),
    ("module/screens/verticals/construction/site_cost_forms.cpp", 'std::stoll(*chosen)', DROPDOWN_ID),
    ("module/screens/verticals/hospitality/screens/room_form.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/hospitality/setup/hotel_room_types.cpp", 'std::stoll(*value)', DROPDOWN_NUMBER),
    ("module/screens/verticals/logistics/logistics_screen.cpp", 'std::stoll(*vehicle_)', DROPDOWN_ID),
    ("module/screens/verticals/pharmacy/screens/dashboard_rules.cpp", 'std::stoll(text, &used)', SERVER_VALUE),
    ("module/screens/verticals/pharmacy/screens/insurer_details_screen.cpp", 'std::stoll(*patient_)', DROPDOWN_ID),
    ("module/screens/verticals/pharmacy/screens/insurer_price_import.cpp", 'std::from_chars(digits.data(), digits.data() + digits.size(), value)', "an insurer price file's price cell: commas removed, then a plain decimal number"),
    ("module/screens/verticals/pharmacy/screens/insurer_price_import.cpp", 'std::stoi(std::string(year))', "an insurer price file's date cell \"D/M/YYYY\", checked to be digits first"),
    ("module/screens/verticals/pharmacy/screens/insurer_price_import.cpp", 'std::stoi(std::string(day))', "an insurer price file's date cell \"D/M/YYYY\", checked to be digits first"),
    ("module/screens/verticals/pharmacy/screens/prescription_card.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/pharmacy/screens/prescriptions_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/pharmacy/shared/pharmacy_dialogs.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/pharmacy/shared/pharmacy_shared.cpp", 'plainNumberOf(value.get<std::string>())', SERVER_VALUE),
    ("module/screens/verticals/restaurant/menu/combo_editor.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/restaurant/menu/menu_recipes_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/verticals/restaurant/menu/recipe_editor.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/warehouse/create_transfer_sheet.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/production/packaging/packaging_form_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/warehouse/stock_take_import.cpp", 'std::stoll(text)', "a counted sheet's line id, which the exported sheet carries as written by the app"),
    ("module/screens/warehouse/stock_take_report_documents.cpp", 'std::from_chars(begin, text.data() + text.size(), number)', SERVER_VALUE),
    ("module/screens/warehouse/stock_take_report_screen.cpp", 'std::from_chars(text.data(), text.data() + text.size(), id)', SERVER_VALUE),
    ("module/screens/warehouse/stock_take_sheet.cpp", 'std::from_chars(begin, text.data() + text.size(), number)', SERVER_VALUE),
    ("module/screens/warehouse/stock_take_sheet.cpp", 'std::from_chars(id.data(), id.data() + id.size(), parsed)', SERVER_VALUE),
    ("module/screens/warehouse/stock_transfers_screen.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/warehouse/stock_variance_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/warehouse/warehouse_detail_screen.cpp", 'std::stod(written, &used)', SERVER_VALUE),
    ("module/screens/warehouse/warehouse_detail_tabs.cpp", 'std::stoi(*value)', DROPDOWN_NUMBER),
    ("module/screens/warehouse/warehouse_form_screen.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/warehouse/warehouse_locations_tab.cpp", 'std::from_chars(text.data(), text.data() + text.size(), parsed)', SERVER_VALUE),
    ("module/screens/warehouse/warehouse_locations_tab.cpp", 'std::stoll(*v)', DROPDOWN_ID),
    ("module/screens/warehouse/warehouse_movements_screen.cpp", 'std::stoll(*picked)', DROPDOWN_ID),
    ("module/screens/warehouse/warehouse_stock_screen.cpp", 'std::stoll(*picked)',
     "a dropdown's value: the warehouse id or the count of days the code wrote into its option"),
    ("module/screens/production/processing/processing_lines.cpp", 'std::stoll(*value)', DROPDOWN_ID),
    ("module/screens/warehouse/waste_records_screen.cpp", 'plainNumberOf(wasteRecordsScreenTextOf(record, key))', SERVER_VALUE),
    ("module/screens/workflows/workflow_form_parts.cpp", 'std::stoll(value)', DROPDOWN_ID),
    ("module/providers/pos_dashboard_provider.cpp", 'std::from_chars(text.data(), text.data() + text.size(), parsed)', SERVER_VALUE),
    ("module/providers/pos_dashboard_provider.cpp", 'json_value::number(json(textOf(value)))', SERVER_VALUE),
    ("module/providers/cart_provider.cpp", 'json_value::number(json(*text))', CART_VALUE),
    ("module/providers/cart_provider.cpp", 'json_value::integer(json(trimText(*text)))', CART_VALUE),
    ("module/providers/cart_provider.cpp", 'json_value::integer(json(trimText(*customerId)))', "the cart's customer id, which the app wrote from the chosen customer"),
    ("module/screens/orders/quote_detail_screen.cpp", 'json_value::integer(json(trimText(value.get<std::string>())))', SERVER_VALUE),
    ("module/screens/pos/registers/register_form_sheet.cpp", 'json_value::integer(json(*text))', DROPDOWN_ID),
    ("module/screens/pos_session/held_orders_screen.cpp", 'json_value::integer(json(trimText(textForm(value))))', SERVER_VALUE),
    ("module/screens/pos_session/held_orders_screen.cpp", 'json_value::number(json(trimText(textForm(value))))', SERVER_VALUE),
    ("module/screens/sales/create_invoice_dialog.cpp", 'json_value::integer(json(trimText(dueDays_.text())))', DIGITS_FIELD),
    ("module/screens/sales/sales_line_drafts.cpp", 'json_value::integer(json(trimText(*text)))', SERVER_VALUE),
    ("module/screens/sales/sales_operation_forms.cpp", 'json_value::integer(json(trimText(found->get<std::string>())))', SERVER_VALUE),
    ("module/screens/sales_operations/online_orders_screen.cpp", 'json_value::integer(nlohmann::json(jsonMember(order, "id")))', SERVER_VALUE),
    ("module/screens/sales_operations/online_orders_screen.cpp", 'json_value::number(nlohmann::json(text))', SERVER_VALUE),
    ("module/screens/sales_operations/online_store_settings_screen.cpp", 'json_value::number(nlohmann::json(text))', SERVER_VALUE),
    ("module/screens/sales_operations/website_requests_screen.cpp", 'json_value::integer(nlohmann::json(*found))', SERVER_VALUE),
    ("module/screens/shared/report_values.cpp", 'json_value::number(nlohmann::json(value.get_ref<const std::string&>()))', SERVER_VALUE),
    ("module/screens/verticals/restaurant/kitchen/kitchen_display_rules.cpp", 'json_value::number(json(fieldText(item, "quantity")))', SERVER_VALUE),
    ("module/screens/verticals/restaurant/kitchen/kitchen_display_screen.cpp", 'json_value::wholeInteger(json(trimText(text)))', DIGITS_FIELD),
    ("module/screens/warehouse/inventory_dashboard_screen.cpp", 'json_value::number(json(trimText(text)))', SERVER_VALUE),
    ("module/providers/products_notifier.cpp", 'std::stoll(text, &used)', "a record's id the caller gave as text (\"product\")"),
    ("module/providers/stock_takes_provider.cpp", 'std::from_chars(begin, text.data() + text.size(), parsed)', SERVER_VALUE),
    ("module/data/models/access/rbac_records.cpp", 'std::from_chars(begin, text.data() + text.size(), parsed)', RECORD_VALUE),
    ("module/data/models/accounting/accounting_readers.cpp", 'json_value::integer(json(textForm(value)))', RECORD_VALUE),
    ("module/data/models/accounting/accounting_readers.cpp", 'json_value::number(json(textForm(value)))', RECORD_VALUE),
    ("module/data/models/agribusiness/agri_records.cpp", 'std::from_chars(digits.data(), digits.data() + digits.size(), number)',
     RECORD_GROUPED + "; the farm forms read what is typed with agriTypedNumber"),
    ("module/data/models/catalogue/catalogue_json.cpp", 'json_value::number(nlohmann::json(textForm(value)))', RECORD_VALUE),
    ("module/data/models/catalogue/catalogue_json.cpp", 'json_value::integer(nlohmann::json(value->dump()))', RECORD_VALUE),
    ("module/data/models/catalogue/catalogue_json.cpp", 'json_value::integer(nlohmann::json(textForm(value)))', RECORD_VALUE),
    ("module/data/models/construction/construction_records.cpp", 'json_value::number(json(siteTextForm(value)))', RECORD_VALUE),
    ("module/data/models/construction/construction_records.cpp", 'json_value::integer(json(text))', RECORD_VALUE),
    ("module/data/models/customers/customer.cpp", 'std::sscanf(text.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day)',
     "the day of a local time this code formatted itself (\"YYYY-MM-DD hh:mm\")"),
    ("module/data/models/discounts/promotion.cpp", 'std::from_chars(part.data(), part.data() + part.size(), value)',
     "the hours and minutes of a promotion's time of day, as the server writes it (\"hh:mm\")"),
    ("module/data/models/discounts/promotion.cpp", 'json_value::integer(json(*text))', RECORD_VALUE),
    ("module/data/models/discounts/promotion.cpp", 'json_value::number(json(*text))', RECORD_VALUE),
    ("module/data/models/hospitality/hospitality.cpp", 'std::from_chars(begin, text.data() + text.size(), number)', RECORD_VALUE),
    ("module/data/models/hospitality/hospitality.cpp", 'json_value::number(json(hotelTextForm(value)))', RECORD_VALUE),
    ("module/data/models/pos/cart_item.cpp", 'json_value::number(json(value.is_null()', CART_VALUE),
    ("module/data/models/pos/cart_item.cpp", 'json_value::integer(json(text))', CART_VALUE),
    ("module/data/models/pos/invoice.cpp", 'json_value::number(json(looseText(value)))', RECORD_VALUE),
    ("module/data/models/pos/order.cpp", 'json_value::integer(json(*real))', "a number this code read from the record a line before"),
    ("module/data/models/pos/order.cpp", 'json_value::integer(json(text))', RECORD_VALUE),
    ("module/data/models/pos/order_keys.cpp", 'std::from_chars(first, last, into)',
     "a number of a stored JSON text, scanned in the JSON grammar"),
    ("module/data/models/pos/order_keys.cpp", 'std::from_chars(first, last, integer)',
     "a number of a stored JSON text, scanned in the JSON grammar"),
    ("module/data/models/pos_session/cash_movement.cpp", 'json_value::integer(json(trimText(value.get<std::string>())))', RECORD_VALUE),
    ("module/data/models/pos_session/held_order.cpp", 'json_value::integer(json(trimText(*text)))', RECORD_VALUE),
    ("module/data/models/pos_session/held_order.cpp", 'json_value::number(json(*text))', RECORD_VALUE),
    ("module/data/models/pos_session/register_fiscal_view.cpp", 'json_value::number(json(raw))', RECORD_VALUE),
    ("module/data/models/purchases/supplier.cpp", 'std::from_chars(text.data(), text.data() + text.size(), value)', RECORD_VALUE),
    ("module/data/models/purchases/supplier_bill.cpp", 'std::strtod(trimmed.c_str(), &end)', RECORD_VALUE),
    ("module/data/models/purchases/supplier_bill.cpp", 'std::from_chars(raw.data(), raw.data() + raw.size(), parsed)', RECORD_VALUE),
    ("module/data/models/receipts/receipt_design.cpp", 'json_value::number(nlohmann::json(value->is_string()', RECORD_VALUE),
    ("module/data/models/receipts/receipt_design.cpp", 'json_value::integer(nlohmann::json(trimText(value->get<std::string>())))', RECORD_VALUE),
    ("module/data/models/restaurant/service_check.cpp", 'json_value::wholeInteger(json(key))',
     "a product id the check wrote as a key of its names"),
    ("module/data/models/services/service_models.cpp", 'json_value::number(json(trimText(text)))', RECORD_GROUPED),
    ("module/data/models/staff/self_service.cpp", 'std::from_chars(first, last, number)', RECORD_VALUE),
    ("module/data/models/warehouse/packaging_run.cpp", 'std::from_chars(text.data(), text.data() + text.size(), parsed)', RECORD_VALUE),
]

WIRE = "a value sent to the server, which reads a '.' point and no grouping"
FILE = "a cell of an exported file whose number format is fixed (a '.' point, no grouping)"

# (file, a piece of the line, why the figure keeps a '.' point).
ALLOWED_FIXED = [
    ("module/screens/accounting/accounting_entry_dialogs.cpp", "twoDecimalText(readTypedNumber(input.amount).value_or(0))", WIRE),
    ("module/screens/accounting/nice_axis.cpp", 'fmt::format("{:.{}f}", x / divisor, decimals)',
     "an axis label whose trailing zeros are cut before it is put in the business's form on return"),
    ("module/screens/expenses/expense_form_rules.cpp", 'custom["entered_amount"] = twoDecimalText(_enteredAmount(v.amountText))', WIRE),
    ("module/screens/expenses/expense_form_rules.cpp", 'body["amount"] = twoDecimalText(amounts.net)', WIRE),
    ("module/screens/expenses/expense_form_rules.cpp", 'body["tax_amount"] = twoDecimalText(amounts.tax)', WIRE),
    ("module/screens/orders/sales_dashboard_data.cpp", 'fmt::format("{:.2f}", std::isfinite(quantity) ? quantity : 0.0)',
     "a quantity whose trailing zeros are cut before it is put in the business's form on return"),
    ("module/screens/pos/terminal/payment_modal.cpp", 'fmt::format("{:.2f}", roundMoney(amount))',
     "the payment pad's text, which holds a '.' point as its keys write it"),
    ("module/screens/pos/terminal/terminal_selling.cpp", 'std::snprintf(price, sizeof price, "%.4f", line.unitPrice)',
     "a signature of the cart compared with itself, never shown"),
    ("module/screens/portals/return_request_sheet.cpp", 'std::snprintf(quantity, sizeof quantity, "%.3f", line.chosen)', WIRE),
    ("module/screens/production/manufacturing/factory_dialogs.cpp", 'body["overhead_per_labour_hour"] = twoDecimalText(*perHour)', WIRE),
    ("module/screens/production/manufacturing/factory_dialogs.cpp", 'body["overhead_per_unit"] = twoDecimalText(*perUnit)', WIRE),
    ("module/screens/production/manufacturing/factory_dialogs.cpp", 'body["default_labour_rate"] = twoDecimalText(*labourRate)', WIRE),
    ("module/screens/products/product_detail_rules.cpp", 'fmt::format("{:.{}f}", roundHalfAwayFromZero(value, decimals), decimals)',
     "a figure whose sign is checked before it is put in the business's form on return"),
    ("module/screens/products/stock_adjustment_rules.cpp", 'std::strtod(fmt::format("{:.3f}", quantity).c_str(), nullptr)',
     "a quantity rounded to three places by writing and reading it back, never shown"),
    ("module/screens/purchases/quote_editor_lines.cpp", 'body["shipping_cost"] = twoDecimalText(', WIRE),
    ("module/screens/purchases/quote_editor_lines.cpp", 'body["tax_amount"] = twoDecimalText(', WIRE),
    ("module/screens/purchases/quote_editor_lines.cpp", 'body["discount_amount"] = twoDecimalText(', WIRE),
    ("module/screens/purchases/quote_editor_lines.cpp", '{"discount_amount", twoDecimalText(', WIRE),
    ("module/screens/purchases/quote_editor_lines.cpp", '{"tax_rate", twoDecimalText(', WIRE),
    ("module/screens/purchases/supplier_invoice_form_screen.cpp", 'fields["subtotal"] = twoDecimalText(subtotal)', WIRE),
    ("module/screens/purchases/supplier_invoice_form_screen.cpp", 'fields["tax_amount"] = twoDecimalText(tax)', WIRE),
    ("module/screens/purchases/supplier_invoice_form_screen.cpp", 'fields["total_amount"] = twoDecimalText(subtotal + tax)', WIRE),
    ("module/screens/reports/report_chart.cpp", 'fmt::format("{:.{}f}", value, decimals)',
     "a chart figure whose trailing zeros are cut before it is put in the business's form on return"),
    ("module/screens/reports/sales_report_export.cpp", "std::string amount(double value) { return twoDecimalText(value); }", FILE),
    ("module/screens/staff/payroll/pay_components_view.cpp", '{"amount", fmt::format("{:.2f}", amount->value_or(0))}', WIRE),
    ("module/screens/staff/payroll/pay_components_view.cpp", 'json(fmt::format("{:.2f}", **amount))', WIRE),
    ("module/screens/verticals/hospitality/hospitality_shared.cpp", '{"amount", twoDecimalText(amount)}', WIRE),
    ("module/screens/verticals/hospitality/screens/booking_form_screen.cpp", '{"nightly_rate", twoDecimalText(*rate)}', WIRE),
    ("module/screens/verticals/hospitality/screens/booking_form_screen.cpp", '{"credit_limit", twoDecimalText(*limit)}', WIRE),
    ("module/screens/verticals/hospitality/screens/event_item_dialog.cpp", "price = twoDecimalText(*value)", WIRE),
    ("module/screens/verticals/hospitality/screens/stay_screen.cpp", '{"amount", twoDecimalText(amount)}', WIRE),
    ("module/screens/verticals/hospitality/setup/hotel_setup_rules.cpp", '{"room_tax_percent", twoDecimalText(*levy)}', WIRE),
    ("module/screens/verticals/hospitality/setup/hotel_setup_rules.cpp", '{"default_credit_limit", twoDecimalText(*limit)}', WIRE),
    ("module/screens/verticals/pharmacy/screens/insurer_exports.cpp", "std::string insurerAmount(double value) { return twoDecimalText(value); }", FILE),
    ("module/screens/verticals/pharmacy/screens/prescriptions_export.cpp", "std::string amountText(double value) { return twoDecimalText(value); }", FILE),
    ("module/screens/verticals/restaurant/batch_completion.cpp", 'std::snprintf(text, sizeof text, "%.3f", value)',
     "a quantity whose trailing zeros are cut before it is put in the business's form on return"),
    ("module/screens/verticals/restaurant/setup/restaurant_setup_rules.cpp", '{"service_charge_percent", twoDecimalText(form.percent)}', WIRE),
    ("module/screens/warehouse/transfer_units.cpp", 'std::snprintf(text, sizeof text, "%.9f", factor)',
     "a factor whose trailing zeros are cut before it is put in the business's form on return"),
]

# A format spec with a fixed count of decimals: "{:.1f}", "{:+.3f}", "{:.{}f}", "%.2f", "%.1lf".
FIXED_DECIMALS = re.compile(r"\{:[-+ ]?\.(?:[1-9][0-9]*|\{\})f\}|%[-+ ]?\.[1-9][0-9]*l?f")
IN_BUSINESS_FORM = ("inTypedForm(", "typedNumberText(")
# core/utils' writer of an amount with two decimals and a "." point ("{:.2f}" under its name).
TWO_DECIMALS = re.compile(r"\btwoDecimalText\(")


def find_fixed_decimals(text):
    """Yields (line, spec) for every fixed-decimals format spec in a string literal on a line that does not
    put the figure in the business's form."""
    blanked = base.blank(text).split("\n")
    for number, source in enumerate(text.split("\n"), start=1):
        if any(call in source for call in IN_BUSINESS_FORM):
            continue
        code = blanked[number - 1] if number - 1 < len(blanked) else ""
        for match in FIXED_DECIMALS.finditer(source):
            at = match.start()
            if at < len(code) and code[at] != " ":
                continue  # not inside a literal
            if source.lstrip().startswith(("//", "*", "/*")):
                continue  # a comment
            yield number, match.group(0)
        for match in TWO_DECIMALS.finditer(code):
            yield number, "twoDecimalText("


def find_calls(text):
    """Yields (line, name) for every call of a text-to-number function, comments and literals aside."""
    toks = list(base.tokens(base.blank(text)))
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value not in RAW_READERS:
            continue
        if index + 1 >= len(toks) or toks[index + 1][1] != "(":
            continue
        before = toks[index - 1][1] if index > 0 else ""
        if before in (".", "->"):
            continue  # a member of some object, not the library function
        if before == "::" and index > 1 and toks[index - 2][1] != "std":
            continue  # another namespace's function of the same name
        yield line, value
    yield from find_json_readings(toks)
    yield from find_grouping_drops(toks)


# The text calls that find or take out a piece of a text.
TEXT_CUTS = {"find", "rfind", "erase", "replace", "remove", "find_first_of"}


def find_grouping_drops(toks):
    """Yields (line, name) for every business's grouping separator (`convention.grouping`, `c->grouping`)
    looked for or taken out of a text by hand: a text with every grouping dropped reads "1500,50" as 150050
    where "," groups thousands, when the reader takes a grouping only between groups of three."""
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value != "grouping" or index == 0 or toks[index - 1][1] not in (".", "->"):
            continue
        depth = 0
        at = index - 1
        while at >= 0:
            if toks[at][1] == ")":
                depth += 1
            elif toks[at][1] == "(":
                if depth == 0:
                    break
                depth -= 1
            at -= 1
        if at > 0 and toks[at - 1][1] in TEXT_CUTS:
            yield line, f"{toks[at - 1][1]}(...grouping...)"


def find_json_readings(toks):
    """Yields (line, name) for every `json_value::number(json(...))` and its like: a JSON number reader
    given a JSON value built right there, from a text."""
    for index, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value != "json_value" or index + 3 >= len(toks):
            continue
        if index > 0 and toks[index - 1][1] in (".", "->", "::"):
            continue
        if toks[index + 1][1] != "::" or toks[index + 2][1] not in JSON_READERS or toks[index + 3][1] != "(":
            continue
        at = index + 4
        if at + 1 < len(toks) and toks[at][1] == "nlohmann" and toks[at + 1][1] == "::":
            at += 2
        if at + 1 < len(toks) and toks[at][1] in JSON_TYPES and toks[at + 1][1] in ("(", "{"):
            yield line, f"json_value::{toks[index + 2][1]}({toks[at][1]}(...))"


def check(root, paths, allowed=ALLOWED):
    """The findings of numbers read from text: (shown path, line, message) for every call the allow-list
    does not name, then every entry that names no call."""
    return check_support.allow_listed_findings(root, paths, allowed, find_calls,
                     lambda name: f"{name} reads a number from text; read a typed number with readTypedNumber / "
                                  "readTypedAmount / readTypedWholeNumber, or allow the call in "
                                  "scripts/check_typed_numbers.py with its reason", "call")


def check_fixed(root, paths, allowed=ALLOWED_FIXED):
    """The findings of fixed-decimals formats, the same way."""
    return check_support.allow_listed_findings(root, paths, allowed, find_fixed_decimals,
                     lambda spec: f"{spec} writes a '.' point whatever the business writes; show the figure with "
                                  "formatShownNumber / PriceFormatter / formatQuantity, or allow it in "
                                  "scripts/check_typed_numbers.py with its reason", "format")


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv[2:]:
        findings = check(root, argv[2:]) + check_fixed(root, argv[2:])
    else:
        shown = list(base.source_files(root, SOURCE_DIRS, SUFFIXES))
        findings = check(root, shown + list(base.source_files(root, READER_DIRS, SUFFIXES))) + check_fixed(root, shown)
    for shown, line, message in findings:
        print(f"{shown}:{line}: {message}")
    if findings:
        print(f"{len(findings)} numbers read from text by hand or written with a fixed point (see above)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
