#pragma once

#include <QWidget>

class PosStore;
class PrinterSettingsModel;
class InlineAlert;
class QLabel;
class QVBoxLayout;
class IconTile;
class ZtkButton;
class ZtkSegmented;
class ZtkTextField;

// The printer section of the settings: whether this till has a receipt
// printer, how it is connected (USB or installed, network, Bluetooth), its
// address typed or picked from a search, the paper, and saving, test
// printing and removing it. Entries take effect only when saved; leaving the
// panel drops them. The logic lives in PrinterSettingsModel; this widget
// draws it and passes the user's edits on.
class PrinterSettingsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PrinterSettingsPanel(PosStore& store, QWidget* parent = nullptr);
  ~PrinterSettingsPanel() override;

  PrinterSettingsModel& model() const { return *model_; }

  // Asks, then removes the saved printer.
  void _forget();

 private:
  void refresh();
  void refreshStatus();
  void refreshFound();
  QWidget* buildStatusCard();
  QWidget* buildConnectionCard();
  QWidget* buildPaperCard();
  QWidget* buildBottomRow();

  PosStore& store_;
  PrinterSettingsModel* model_;

  // Status card.
  QWidget* status_ = nullptr;
  IconTile* statusTile_ = nullptr;
  QLabel* statusTitle_ = nullptr;
  QLabel* statusText_ = nullptr;
  QWidget* statusActions_ = nullptr;
  ZtkButton* remove_ = nullptr;
  ZtkButton* printTest_ = nullptr;
  // Messages.
  QWidget* messageSlot_ = nullptr;
  InlineAlert* message_ = nullptr;
  QWidget* errorSlot_ = nullptr;
  InlineAlert* error_ = nullptr;
  // Connection card.
  ZtkSegmented* types_ = nullptr;
  ZtkTextField* address_ = nullptr;
  ZtkTextField* port_ = nullptr;
  ZtkTextField* name_ = nullptr;
  ZtkButton* scan_ = nullptr;
  QLabel* scanHint_ = nullptr;
  QWidget* foundList_ = nullptr;
  QVBoxLayout* foundRows_ = nullptr;
  // Paper card and bottom row.
  ZtkSegmented* paper_ = nullptr;
  QLabel* unsaved_ = nullptr;
  ZtkButton* saveAndTest_ = nullptr;
  ZtkButton* save_ = nullptr;
};
