#pragma once

// The open order of the register without any widget: its lines, the
// selected line, the keypad's state machine, the whole-sale discount, the
// totals and the discount guardrail. The register's widgets show it and call
// it; tests drive it directly. Money is whole shillings.
#include <QList>
#include <QString>
#include <optional>

#include "models/catalog.h"
#include "models/order.h"

// Target of the register's keypad.
enum class PadMode { qty, disc, price };

class SaleOrder {
 public:
  // Keypad limits: values are clamped to these, never refused.
  static constexpr qint64 kMaxQty = 1000;
  static constexpr qint64 kMaxUnitPrice = 100000000;

  // What adding a product did.
  struct AddOutcome {
    bool added = false;  // false: refused, nothing changed
    int index = -1;      // the new or grown line (when added)
    // The refusal, or the oversold warning on an added line; empty otherwise.
    QString notice;
  };

  // What a keypad key did.
  enum class PadResult {
    noLine,   // no line selected: nothing changed
    applied,  // the selected line took the new value
    removed,  // backspace on a quantity of 0 removed the line
  };

  // ---- state ------------------------------------------------------------
  const QList<CartLine>& lines() const { return lines_; }
  bool isEmpty() const { return lines_.isEmpty(); }
  std::optional<int> selected() const { return selected_; }
  // The selected line, or nullptr.
  const CartLine* selectedLine() const;
  PadMode mode() const { return mode_; }
  // The next keypad digit replaces the value instead of appending to it.
  bool fresh() const { return fresh_; }
  // The whole-sale discount as last set (not capped; see effectiveOrderDiscount).
  qint64 orderDiscount() const { return orderDiscount_; }

  // ---- changes ----------------------------------------------------------
  // Adds one unit of the product (or of its shade) with the scanned code, or
  // grows the line that holds it. A tracked product or shade without stock
  // is refused as a new line unless the till is offline now; a line that
  // already holds it always grows. The new or grown line is selected and the
  // keypad goes back to quantity.
  AddOutcome addLine(const Product& product, const std::optional<Shade>& shade,
                     const QString& barcode, bool offlineNow);
  // Selects a line (out of range: ignored); the keypad's next digit replaces.
  void select(int index);
  // Changes the quantity of a line by `delta` with no upper limit; a line
  // that would drop to 0 or below is removed instead.
  void changeQty(int index, qint64 delta);
  // Removes a line (out of range: ignored); the line that moves into its
  // place, or the new last line, becomes the selected one.
  void removeLine(int index);
  // One keypad key: "0" to "9", "00" or "back".
  PadResult padKey(const QString& key);
  // Stores `value` in the line's field of the current mode, clamped.
  void applyPad(int index, qint64 value);
  // Switches the keypad's target. Whether a price may be changed is the
  // caller's to check first.
  void setMode(PadMode mode);
  void setOrderDiscount(qint64 discount) { orderDiscount_ = discount; }
  // An empty order (new sale): no lines, selection or discount, quantity mode.
  void reset();
  // Puts a whole order in place (a resumed held sale); nothing is selected.
  void restore(const QList<CartLine>& lines, qint64 orderDiscount);

  // ---- totals (recomputed at every call) --------------------------------
  // Sum of qty x unit price, before any discount.
  qint64 gross() const;
  // Sum of line totals (after line discounts).
  qint64 subtotal() const;
  // Each line's discount, capped at the line's own value.
  qint64 lineDiscounts() const;
  // The whole-sale discount, capped at the subtotal.
  qint64 effectiveOrderDiscount() const;
  qint64 totalDiscount() const;
  qint64 cartTotal() const;
  // Sum of the quantities.
  qint64 cartCount() const;
  // Units of the product in the order, all shades together.
  qint64 inOrder(qint64 productId) const;

  // The discount guardrail at charging: true when the discounts exceed
  // `maxDiscountPct` of the gross and nobody may override. Exactly the
  // maximum passes.
  bool discountNeedsApproval(qint64 maxDiscountPct, bool canOverride) const;

  // ---- helpers shared with the views ------------------------------------
  // The price a new line gets: the shade's price when it is 1 or more, else
  // the product's.
  static qint64 listPrice(const Product& product, const std::optional<Shade>& shade);
  static qint64 listPrice(const CartLine& line) { return listPrice(line.product, line.shade); }
  // "name" or "name — shade".
  static QString label(const Product& product, const std::optional<Shade>& shade);
  // The whole-sale discount proposed by the discount dialog for what is
  // typed: an amount held within 0 and the subtotal, or a percentage (held
  // within 0 and 100) of the subtotal, rounded to the shilling with halves
  // away from zero. Empty, unreadable or too large text counts as 0.
  static qint64 discountProposal(qint64 subtotal, const QString& typed, bool percent);

 private:
  QList<CartLine> lines_;
  std::optional<int> selected_;
  PadMode mode_ = PadMode::qty;
  bool fresh_ = true;
  qint64 orderDiscount_ = 0;
};
