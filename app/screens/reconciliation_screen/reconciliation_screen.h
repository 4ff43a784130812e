#pragma once

#include <QList>
#include <QWidget>

#include "screens/reconciliation_screen/reconciliation_state.h"

class ApiClient;
class ExportMenuButton;
class InlineAlert;
class MetricCard;
class PageScaffold;
class PosStore;
class QVBoxLayout;
class SectionCard;
class ZtkButton;
class ZtkChip;
class ZtkDialog;
class ZtkDropdownField;
class ZtkSpinner;
class ZtkTextField;

// "Payment reconciliation": the M-Pesa and bank payments the server holds,
// filtered by status, method, date and a search, with the branch's counters;
// a pending payment is confirmed (its reference corrected if need be) or
// declined with a reason. Works only online and keeps nothing on the till;
// borrows the opener's server client.
class ReconciliationScreen : public QWidget {
  Q_OBJECT
 public:
  ReconciliationScreen(ApiClient* api, PosStore& store, QWidget* parent = nullptr);
  ~ReconciliationScreen() override;

  ReconciliationState& state() { return *state_; }
  PageScaffold* scaffold() const { return scaffold_; }

  // The two decisions' dialogs (not waited for).
  ZtkDialog* _confirm(const PosPayment& payment);
  ZtkDialog* _decline(const PosPayment& payment);
  // The date-range picker for "custom".
  void _pickRange();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void _rebuild();
  void _rebuildDateField();
  QWidget* _tile(const PosPayment& payment);
  QWidget* _meta(const QString& label, const QString& value);

  PosStore& store_;
  ReconciliationState* state_;
  bool watching_ = false;

  PageScaffold* scaffold_ = nullptr;
  ZtkButton* refresh_ = nullptr;
  QWidget* metrics_ = nullptr;
  MetricCard* pendingCard_ = nullptr;
  MetricCard* confirmedCard_ = nullptr;
  MetricCard* declinedCard_ = nullptr;
  QList<ZtkChip*> statusChips_;
  QList<ZtkChip*> methodChips_;
  ZtkTextField* search_ = nullptr;
  QWidget* dateSlot_ = nullptr;
  ZtkDropdownField* dateField_ = nullptr;
  // What the date field was made for: the preset and the custom start.
  QString dateFieldRange_;
  QDate dateFieldStart_;
  ExportMenuButton* exportButton_ = nullptr;
  InlineAlert* error_ = nullptr;
  SectionCard* listCard_ = nullptr;
  ZtkSpinner* spinner_ = nullptr;
  QWidget* empty_ = nullptr;
  QVBoxLayout* tiles_ = nullptr;
};
