/*
 * Turns a register's 64-bit id into the text of one address per fiscal action, such as activation,
 * token refresh or ping. The functions are static and take only that id, and the struct has no
 * data, so they can be called in any order.
 */
#pragma once
// The addresses of one register's fiscal-link actions: the server's base address, then
// "/api/pos-sessions/registers/<id>/<action>/".

#include <cstdint>
#include <string>

struct RegisterEndpointExtension {
  using Id = std::int64_t;
  // Leaves the struct as a plain scope for its static functions, since no object can be
  // constructed.
  RegisterEndpointExtension() = delete;

  static std::string activateRegisterMraEisTerminal(Id id);
  static std::string disconnectRegisterMraEisTerminal(Id id);
  static std::string refreshRegisterMraEisToken(Id id);
  static std::string syncRegisterMraEisConfig(Id id);
  static std::string pingRegisterMraEis(Id id);
  static std::string registerMraEisBlockStatus(Id id);
  static std::string registerMraEisUnblockStatus(Id id);
  static std::string registerMraEisLastOfflineTransaction(Id id);
  static std::string registerMraEisLastOnlineTransaction(Id id);
  static std::string registerMraEisVoidReceipts(Id id);
  static std::string cancelRegisterMraEisReceipt(Id id);
  static std::string downloadRegisterMraEisProducts(Id id);
  static std::string validateRegisterMraEisVat5(Id id);
  static std::string validateRegisterMraEisAuthorizationCode(Id id);
  static std::string registerMraEisTinAuthorizationRequirement(Id id);
};
