#pragma once

#include <QHash>
#include <QWidget>

#include "models/boot.h"
#include "receipt/receipt_data.h"

class PosStore;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class MultiLineField;
class ToggleSwitch;
class ZtkTextField;

// The receipt section of the settings: the shop details the office set (with
// a switch per detail for whether this till prints it), this till's own
// branch line, extra header line and footer, and a live sample receipt. Every
// edit is stored at once and the sample follows it. From 900 px wide the
// sample stands at the right of the cards, below them otherwise.
class ReceiptSettings : public QWidget {
  Q_OBJECT
 public:
  explicit ReceiptSettings(PosStore& store, QWidget* parent = nullptr);

  static constexpr int kWideFrom = 900;

  // The sample receipt with the store's wording of now.
  ReceiptData _sample() const;
  bool isWide() const { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* shopCard();
  QWidget* tillCard();
  QWidget* _readOnlyRow(const QString& label, const QString& value, const QString& key = {});
  // Rereads what the store decides (switches, sample) after a change.
  void redraw();
  void applyLayout();

  PosStore& store_;
  ReceiptProfile _shop;
  ZtkTextField* _branch = nullptr;
  ZtkTextField* _extra = nullptr;
  MultiLineField* _footer = nullptr;
  QHash<QString, ToggleSwitch*> switches_;
  QBoxLayout* main_ = nullptr;
  QWidget* previewColumn_ = nullptr;
  QLabel* previewCaption_ = nullptr;
  QVBoxLayout* previewSlot_ = nullptr;
  QWidget* paper_ = nullptr;
  bool wide_ = true;
};
