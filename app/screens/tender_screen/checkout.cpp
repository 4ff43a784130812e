#include "screens/tender_screen/checkout.h"

#include <QStringList>
#include <QTimer>

#include "api/api_client.h"
#include "store/pos_store.h"
#include "util/money.h"

namespace {
CheckoutSale receiptSale(const SaleDraft& sale) {
  CheckoutSale out;
  out.lines = sale.items;
  out.customerName = sale.customerName;
  out.subtotal = sale.subtotal;
  out.discount = sale.discount;
  out.total = sale.total;
  for (const Tender& t : sale.paid) out.paid.append({t.method, t.amount, t.reference});
  return out;
}
}  // namespace

Json salePayload(const SaleDraft& sale) {
  Json items = Json::array();
  for (const CartLine& line : sale.items) items.push_back(line.toJson());
  Json tenders = Json::array();
  for (const Tender& t : sale.paid)
    if (t.amount > 0) tenders.push_back(t.toJson());
  Json j = Json::object();
  j["items"] = std::move(items);
  j["tenders"] = std::move(tenders);
  j["discount"] = sale.discount;
  j["customer_name"] = json::utf8(sale.customerName);
  j["customer_phone"] = json::utf8(sale.customerPhone);
  j["note"] = json::utf8(sale.note);
  j["offline"] = sale.offline;
  // The server checks the approval by its token; without one it gets neither.
  if (sale.approval && sale.approval->token) {
    j["discount_approver_id"] = sale.approval->approverId;
    j["discount_approval"] = json::utf8(*sale.approval->token);
  }
  return j;
}

PrintReceipt defaultPrintReceipt() {
  return [](PosStore& store, const ReceiptData& receipt, QObject* context, PrintDone done) {
    ReceiptPrinter::printOnce(store, receipt, context, std::move(done));
  };
}

QString doneMessage(const ReceiptData& receipt, bool printed, bool hasPrinter, bool savedOffline) {
  QStringList parts{QStringLiteral("Sale %1 recorded").arg(receipt.saleNo)};
  if (receipt.change >= 1) parts << QStringLiteral("give change ") + money(receipt.change);
  if (printed)
    parts << QStringLiteral("receipt printed");
  else if (!hasPrinter)
    parts << QStringLiteral("no printer set up (Ctrl+P)");
  if (savedOffline) parts << QStringLiteral("saved on this till, will sync automatically");
  return parts.join(QStringLiteral(" · "));
}

// ---- the run ----------------------------------------------------------------

CheckoutRun::CheckoutRun(Params params, QObject* screen, Reports reports)
    : QObject(params.api), p_(std::move(params)), screen_(screen), reports_(std::move(reports)) {
  if (!p_.print) p_.print = defaultPrintReceipt();
}

CheckoutRun* CheckoutRun::start(Params params, QObject* screen, Reports reports) {
  auto* run = new CheckoutRun(std::move(params), screen, std::move(reports));
  run->run();
  return run;
}

void CheckoutRun::run() {
  // On disk before anything is sent: from here on the sale cannot be lost.
  const std::optional<OutboxOp> op = p_.store->addOperation(salePayload(p_.sale), p_.saleRef);
  if (!op) {
    report({.kind = Result::Kind::notSaved});
    return;
  }
  tellQueued(true);
  if (p_.store->token() && !p_.sale.offline && p_.api && !p_.api->isClosed()) {
    send(*op);
    return;
  }
  // Offline or signed out: the outbox flush sends it later.
  accept(false, std::nullopt);
}

void CheckoutRun::send(const OutboxOp& op) {
  Json one = Json::object();
  one["client_id"] = json::utf8(op.clientId);
  one["kind"] = json::utf8(op.kind);
  one["payload"] = op.payload;
  Json operations = Json::array();
  operations.push_back(std::move(one));
  p_.api->sync(operations)
      ->then(
          this,
          [this](const Json& reply) {
            const Json* results = nullptr;
            if (reply.is_object()) {
              auto it = reply.find("results");
              if (it != reply.end() && it->is_array()) results = &*it;
            }
            // No verdict (or one the till cannot read): the sale stays queued.
            if (!results || results->empty() || !results->front().is_object()) {
              accept(false, std::nullopt);
              return;
            }
            // The first verdict is this sale's, whatever client id it names; the
            // entry taken out is always the sale's own.
            const Json& verdict = results->front();
            auto status = verdict.find("status");
            const QString state = status == verdict.end() ? QString() : json::textForm(*status);
            if (state == QLatin1String("applied") || state == QLatin1String("duplicate")) {
              // Left in the outbox when this fails, the next flush hears "duplicate".
              (void)p_.store->removeOperation(p_.saleRef);
              auto result = verdict.find("result");
              accept(true, result != verdict.end() && result->is_object()
                               ? std::optional<Json>(*result)
                               : std::nullopt);
              return;
            }
            if (p_.store->removeOperation(p_.saleRef)) tellQueued(false);
            auto error = verdict.find("error");
            const QString reason = error == verdict.end() || error->is_null()
                                       ? QStringLiteral("unknown reason")
                                       : json::textForm(*error);
            report({.kind = Result::Kind::refused, .refusal = reason});
          },
          [this](const ApiException&) {
            // No connection, a time-out or an error status: queued; the
            // register's next refresh deals with an expired session.
            accept(false, std::nullopt);
          });
}

void CheckoutRun::accept(bool accepted, const std::optional<Json>& result) {
  const ReceiptData receipt =
      ReceiptData::forCompletedSale(*p_.store, receiptSale(p_.sale), !accepted, result, p_.saleRef);
  if (!p_.store->hasPrinter()) {
    report({.kind = Result::Kind::recorded, .receipt = receipt, .accepted = accepted});
    return;
  }
  p_.print(*p_.store, receipt, this,
           [this, receipt, accepted](const std::optional<QString>& error) {
             report({.kind = Result::Kind::recorded,
                     .receipt = receipt,
                     .accepted = accepted,
                     .printError = error,
                     .printed = !error});
           });
}

void CheckoutRun::tellQueued(bool queued) {
  if (screen_ && reports_.queued) reports_.queued(queued);
}

void CheckoutRun::report(const Result& result) {
  // Always later on the event loop, never inside the call that started it.
  QTimer::singleShot(0, this, [this, result] {
    if (screen_ && reports_.done) reports_.done(result);
    deleteLater();
  });
}
