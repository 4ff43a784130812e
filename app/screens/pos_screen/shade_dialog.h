#pragma once

// The shade chooser: one card per shade of a product with its swatch, name,
// price and stock. A tracked shade without stock cannot be chosen, unless
// the till was offline when the chooser opened (then every shade can be,
// showing its stock as it is).
#include <QAbstractButton>
#include <QList>
#include <functional>
#include <optional>

#include "models/catalog.h"
#include "ui/dialog.h"

class ShadeCard : public QAbstractButton {
  Q_OBJECT
 public:
  ShadeCard(const Shade& shade, const QString& detail, bool available, QWidget* parent = nullptr);

  const Shade& shade() const { return shade_; }
  bool available() const { return available_; }
  QString detail() const { return detail_; }
  QSize sizeHint() const override { return {180, 64}; }
  QSize minimumSizeHint() const override { return {140, 64}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Shade shade_;
  QString detail_;
  bool available_;
};

class ShadeDialog : public ZtkDialog {
  Q_OBJECT
 public:
  using Done = std::function<void(const std::optional<Shade>&)>;
  ShadeDialog(QWidget* context, const Product& product, bool offlineNow, Done done);

  QList<ShadeCard*> cards() const { return cards_; }

 protected:
  void done(int result) override;

 private:
  Done done_;
  std::optional<Shade> chosen_;
  QList<ShadeCard*> cards_;
  bool closed_ = false;
};

// Opens the chooser over the page of `context` without blocking; `done`
// runs once when it closes, with the shade tapped or nothing ("Cancel", Esc
// or a tap outside), unless `context` is gone by then.
ShadeDialog* pickShade(QWidget* context, const Product& product, bool offlineNow,
                       ShadeDialog::Done done);
