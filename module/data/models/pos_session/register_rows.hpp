#pragma once
// A register as a row of the local registers table, and back: the row keeps the whole register as JSON
// (`data_json`) beside its columns.

#include "data/database/tables/registers_table.hpp"
#include "data/models/pos_session/register.hpp"

RegistersTableCompanion registerToCompanion(const Register& value);
// The register kept in `data_json`; built from the columns (fiscal link off) when that is empty or
// unreadable.
Register registerFromRow(const RegistersTableData& row);
