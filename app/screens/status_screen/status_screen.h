#pragma once

#include <QList>
#include <QWidget>

#include "screens/status_screen/status_state.h"

class ExportMenuButton;
class InlineAlert;
class MetricCard;
class OperationListView;
class PageScaffold;
class PosStore;
class SectionCard;
class StatusConnectionCard;
class ZtkButton;
class ZtkChip;

// "Sync status": the outbox of this till (sales waiting to be sent and those
// the server refused), the held sales and the last sync, with "Sync now",
// retries and the queue export. Keeps nothing of its own: every drawing
// reads the device store. Syncs once after its first frame, then only when
// asked. The opener's callbacks: see StatusScreenState.
class StatusScreen : public QWidget {
  Q_OBJECT
 public:
  StatusScreen(PosStore& store, ApiClient* api, StatusCallback onSynced, bool online,
               StatusCallback onSessionExpired, QWidget* parent = nullptr);
  ~StatusScreen() override;

  StatusScreenState& state() { return *state_; }
  PageScaffold* scaffold() const { return scaffold_; }
  // The painted operation cards.
  OperationListView* operationList() const { return list_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void _rebuild();

  PosStore& store_;
  StatusScreenState* state_;
  bool shownOnce_ = false;

  PageScaffold* scaffold_ = nullptr;
  ZtkButton* headerSync_ = nullptr;
  StatusConnectionCard* connection_ = nullptr;
  InlineAlert* unreadableAlert_ = nullptr;
  InlineAlert* errorAlert_ = nullptr;
  MetricCard* waitingCard_ = nullptr;
  MetricCard* conflictsCard_ = nullptr;
  MetricCard* heldCard_ = nullptr;
  SectionCard* opsCard_ = nullptr;
  ExportMenuButton* exportButton_ = nullptr;
  ZtkButton* retryAll_ = nullptr;
  ZtkButton* syncNow_ = nullptr;
  QWidget* emptyHolder_ = nullptr;
  QWidget* listHolder_ = nullptr;
  QList<ZtkChip*> chips_;
  OperationListView* list_ = nullptr;
};
