#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "models/json.h"

// A manager's approval given on this till for one permission and one
// reference. Plain value, read-only once made.
struct ManagerApproval {
  qint64 approverId = 0;                     // 0 when the server named nobody
  QString name = QStringLiteral("Manager");  // when the server named nobody
  // The server's approval token for the permission and reference; a sale
  // carries it only when present.
  std::optional<QString> token;

  // Reads the reply of the manager check. Throws FormatError when the reply
  // or its "approver" is not a JSON object.
  static ManagerApproval fromReply(const Json& reply);

  bool operator==(const ManagerApproval&) const = default;
};
