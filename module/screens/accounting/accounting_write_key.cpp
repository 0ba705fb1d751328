/*
 * Forwards the given kind to newClientKey, which makes the key.
 */
#include "screens/accounting/accounting_write_key.hpp"

#include "core/utils/client_keys.hpp"

std::string newAccountingWriteKey(std::string_view kind) {
  return newClientKey(kind);
}
