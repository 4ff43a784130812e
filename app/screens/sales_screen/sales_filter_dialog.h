#pragma once

#include <QList>
#include <functional>
#include <optional>

#include "screens/sales_screen/sales_filters.h"
#include "ui/dialog.h"

class InlineAlert;
class ZtkButton;
class ZtkDropdownField;
class ZtkSegmented;
class ZtkTextField;

// "Filter sales": payment method, cashier (for users who see reports),
// amount range and sort order, edited on a working copy. Only "Apply
// filters" hands the copy back, and only when the amounts make sense.
class SalesFilterDialog : public ZtkDialog {
  Q_OBJECT
 public:
  SalesFilterDialog(QWidget* context, const SalesFilters& filters,
                    const QList<CashierChoice>& cashiers, bool showCashier);

  const SalesFilterDraft& draft() const { return draft_; }
  // The amount message shown; empty when none.
  QString error() const;

  // "Apply filters": accepts unless the amounts are the wrong way round.
  void apply();
  // "Reset": clears the working copy; the dialog stays open.
  void reset();

 private:
  void showDraft();
  void setError(const std::optional<QString>& error);

  SalesFilterDraft draft_;
  ZtkSegmented* method_;
  ZtkDropdownField* cashier_ = nullptr;
  ZtkTextField* from_;
  ZtkTextField* to_;
  ZtkDropdownField* sort_;
  InlineAlert* alert_;
};

// Opens the dialog; `done` gets the applied working copy, or none when it
// was closed any other way. Not called once `context` is gone.
SalesFilterDialog* openSalesFilters(QWidget* context, const SalesFilters& filters,
                                    const QList<CashierChoice>& cashiers, bool showCashier,
                                    std::function<void(std::optional<SalesFilterDraft>)> done);
