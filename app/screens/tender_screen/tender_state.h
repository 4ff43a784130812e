#pragma once

// The payment screen's state without any widget: the payment lines (cash,
// M-Pesa, bank) with their keypad, quick cash amounts and references, the
// amounts derived from them, the checks before a sale completes, and the
// busy, refused and done states. The screen shows it and calls it; tests
// drive it directly. Money is whole shillings.
#include <QList>
#include <QString>
#include <optional>

#include "models/json.h"
#include "models/order.h"

// One payment line.
struct Tender {
  QString method;  // "cash", "mpesa_manual" or "bank"
  qint64 amount = 0;
  QString reference;  // as typed; "" for cash
  // The line made when the page opens (or re-aimed by a method key while it
  // is the only line), not yet edited.
  bool autoLine = false;

  bool isCash() const { return method == QLatin1String("cash"); }
  // "" for cash, else the typed text trimmed and in upper case.
  QString sentReference() const;
  // {"method", "amount", "reference"}, in that order.
  Json toJson() const;
  bool operator==(const Tender&) const = default;
};

class TenderState {
 public:
  static constexpr int kMaxDigits = 9;

  // Opens with one automatic cash line for the total, selected.
  TenderState(QList<CartLine> items, qint64 orderDiscount);

  // ---- the sale ---------------------------------------------------------
  const QList<CartLine>& items() const { return items_; }
  // Sum of the lines' totals (after line discounts).
  qint64 subtotal() const;
  // The order discount, capped at the subtotal.
  qint64 discount() const;
  qint64 total() const { return subtotal() - discount(); }
  qint64 itemCount() const;

  // ---- the payment lines --------------------------------------------------
  const QList<Tender>& tenders() const { return tenders_; }
  std::optional<int> selected() const { return selected_; }
  const Tender* selectedTender() const;
  bool fresh() const { return fresh_; }
  // Sum of all lines.
  qint64 tendered() const;
  // What is still due; negative when more was given.
  qint64 balance() const { return total() - tendered(); }
  // 0 once less than one shilling is due, else the balance.
  qint64 remaining() const { return balance() < 1 ? 0 : balance(); }
  // What was given beyond the total (every method counts here).
  qint64 change() const { return tendered() > total() ? tendered() - total() : 0; }
  // The lines with an amount above 0.
  QList<Tender> paid() const;
  // The cash amounts offered for the selected place: the exact amount due,
  // then that amount rounded up to 50, 100, 500 and 1,000; at most four.
  QList<qint64> quickCash() const;
  // The label of the selected line's method ("Cash" when none is selected).
  QString selectedMethodLabel() const;

  // "Cash", "Bank transfer", or "M-Pesa" for anything else.
  static QString methodLabel(const QString& method);
  // "cash", "card" for bank, "phone" for anything else.
  static QString iconFor(const QString& method);

  // ---- editing (each says whether it changed anything) -------------------
  // A method key (F1 to F3): re-aims the only automatic line, selects the
  // first line of that method, or appends one for what remains.
  bool addMethod(const QString& method);
  // Works in every state.
  void select(int index);
  // Ignored while busy or out of range.
  bool removeTender(int index);
  // "0" to "9", "00" or "back".
  bool padKey(const QString& key);
  // A quick cash amount: the selected cash line takes it, or a new cash line.
  bool quick(qint64 amount);
  // The reference field's text, as typed, for the selected line.
  void setReference(const QString& text);

  // What typing changes: the lines (amounts, automatic flags, references),
  // the selection and whether the next digit starts afresh.
  struct Typing {
    QList<Tender> tenders;
    std::optional<int> selected;
    bool fresh = true;
  };
  Typing typing() const { return {tenders_, selected_, fresh_}; }
  // A code was scanned on this page: what its keys changed goes back, and
  // the notice says why. Nothing goes back once completing has started.
  void undoScan(const Typing& before);
  static QString scanNotice();

  // ---- completing ---------------------------------------------------------
  bool busy() const { return busy_; }
  bool rejected() const { return rejected_; }
  bool done() const { return done_; }
  const std::optional<QString>& error() const { return error_; }
  // Whether the complete button acts: not busy or done, and refused, or
  // nothing due with some payment.
  bool canComplete() const;

  // The checks before completing, in order; the first that fails becomes the
  // error (a line without its reference is selected) and is returned.
  struct CheckFailure {
    QString message;
    bool needsReference = false;  // the selected line's reference is missing
  };
  std::optional<CheckFailure> check();
  // Completing starts: busy, no error, the lines of 0 dropped, none selected.
  void start();
  // The sale was not recorded (it could not be saved): editing again.
  void failed(const QString& message);
  // The server refused the sale: only the way back to the order is left.
  void refused(const QString& reason);
  // The sale is recorded.
  void finished();

 private:
  bool editable() const { return !busy_ && !rejected_ && !done_; }
  // The amount of the selected line as it is shown: "" for 0.
  QString selectedDigits() const;

  QList<CartLine> items_;
  qint64 orderDiscount_ = 0;
  QList<Tender> tenders_;
  std::optional<int> selected_;
  bool fresh_ = true;
  bool busy_ = false;
  bool rejected_ = false;
  bool done_ = false;
  std::optional<QString> error_;
};
