/*
 * Builds a ManagerApproval from the server's JSON reply, taking the id and name from "approver"
 * and the token from the top level of the reply; an absent id or name leaves the struct's default
 * in place.
 */
#include "approval/manager_approval.h"

#include <cmath>
#include <limits>

using namespace json;

namespace {
// A JSON number cut toward zero; any other value gives 0.
qint64 wholeNumberOr0(const Json& v) {
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) {
    const auto n = v.get<quint64>();
    return n > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                           : qint64(n);
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (std::isnan(d)) return 0;
    // Casting a double outside the range of qint64 is undefined, so values from 9.2e18 up, just
    // under the limit of about 9.223e18, are clamped before the cast.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
  }
  return 0;
}
}  // namespace

ManagerApproval ManagerApproval::fromReply(const Json& reply) {
  requireObject(reply, "manager approval");
  const Json& approver = readObject(reply, "approver");
  ManagerApproval a;
  if (const auto it = approver.find("id"); it != approver.end()) a.approverId = wholeNumberOr0(*it);
  if (const auto name = readOptText(approver, "name")) a.name = *name;
  a.token = readOptText(reply, "token");
  return a;
}
