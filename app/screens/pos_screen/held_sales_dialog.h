#pragma once

// The held sales of this till: a search (from four held sales on), one entry
// per held sale, oldest first, with its customer, items, when it was held
// and its total; delete one at once, or resume one (the dialog closes with
// it). Reads the store afresh at every redraw.
#include <QList>
#include <functional>
#include <optional>

#include "models/order.h"
#include "ui/dialog.h"

class PosStore;
class QLabel;
class QVBoxLayout;
class ZtkTextField;

class HeldSalesDialog : public ZtkDialog {
  Q_OBJECT
 public:
  // Called once when the dialog closes: the held sale to resume, or nothing.
  using Done = std::function<void(const std::optional<ParkedSale>&)>;
  HeldSalesDialog(QWidget* context, PosStore& store, Done done);

  static constexpr int kSearchFrom = 4;

  ZtkTextField* searchField() const { return search_; }
  // The held sales listed now, in order.
  const QList<ParkedSale>& listed() const { return listed_; }
  // The text shown in place of the list, or empty while it lists some.
  QString emptyText() const;
  void deleteHeld(const QString& id);
  void resume(const QString& id);

 protected:
  void done(int result) override;

 private:
  void redraw();

  PosStore& store_;
  Done done_;
  std::optional<ParkedSale> result_;
  bool closed_ = false;
  QList<ParkedSale> listed_;
  ZtkTextField* search_;
  QWidget* rowsHost_;
  QVBoxLayout* rows_;
  QLabel* empty_;
};

// Opens the dialog over the page of `context` without blocking; `done` runs
// unless `context` is gone by then.
HeldSalesDialog* openHeldSales(QWidget* context, PosStore& store, HeldSalesDialog::Done done);
