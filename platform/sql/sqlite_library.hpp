#pragma once
// SQLite's functions, from the library opened when the first connection is made rather than linked: a start
// that opens no database does not load it. Private to the SQL layer.
//
//   const sql::sqlite::Api& lib = sql::sqlite::api();
//   lib.step(statement);
//
// The first call opens the library (the loader's SONAME for it, found at build time) and applies the SQL
// layer's settings before SQLite initialises; it throws SqliteError when the library cannot be had, and a
// later call tries again. Where the process has loaded SQLite already (a native service links it), the one
// copy serves both.

#include <sqlite3.h>

namespace sql::sqlite {

struct Api {
  decltype(&::sqlite3_open_v2) open_v2 = nullptr;
  decltype(&::sqlite3_close_v2) close_v2 = nullptr;
  decltype(&::sqlite3_extended_result_codes) extended_result_codes = nullptr;
  decltype(&::sqlite3_extended_errcode) extended_errcode = nullptr;
  decltype(&::sqlite3_errmsg) errmsg = nullptr;
  decltype(&::sqlite3_errstr) errstr = nullptr;
  decltype(&::sqlite3_exec) exec = nullptr;
  decltype(&::sqlite3_free) free = nullptr;
  decltype(&::sqlite3_changes64) changes64 = nullptr;
  decltype(&::sqlite3_total_changes64) total_changes64 = nullptr;
  decltype(&::sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
  decltype(&::sqlite3_get_autocommit) get_autocommit = nullptr;
  decltype(&::sqlite3_prepare_v3) prepare_v3 = nullptr;
  decltype(&::sqlite3_finalize) finalize = nullptr;
  decltype(&::sqlite3_sql) sql = nullptr;
  decltype(&::sqlite3_step) step = nullptr;
  decltype(&::sqlite3_reset) reset = nullptr;
  decltype(&::sqlite3_clear_bindings) clear_bindings = nullptr;
  decltype(&::sqlite3_bind_parameter_count) bind_parameter_count = nullptr;
  decltype(&::sqlite3_bind_null) bind_null = nullptr;
  decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
  decltype(&::sqlite3_bind_double) bind_double = nullptr;
  decltype(&::sqlite3_bind_text64) bind_text64 = nullptr;
  decltype(&::sqlite3_column_count) column_count = nullptr;
  decltype(&::sqlite3_column_name) column_name = nullptr;
  decltype(&::sqlite3_column_type) column_type = nullptr;
  decltype(&::sqlite3_column_int64) column_int64 = nullptr;
  decltype(&::sqlite3_column_double) column_double = nullptr;
  decltype(&::sqlite3_column_text) column_text = nullptr;
  decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
  decltype(&::sqlite3_update_hook) update_hook = nullptr;
  decltype(&::sqlite3_wal_hook) wal_hook = nullptr;
  decltype(&::sqlite3_wal_checkpoint_v2) wal_checkpoint_v2 = nullptr;
};

const Api& api();

}  // namespace sql::sqlite
