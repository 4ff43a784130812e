/*
 * Stacks a dot with its label, a large value and a caption in one column on a card. The
 * constructor picks the kind of label once, so exactly one of label_ and wrappedLabel_ is set and
 * the other stays null. Value and caption can change later through their setters, while the label
 * cannot.
 */
#include "ui/metric_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/text.h"
#include "ui/clamped_text.h"
#include "ui/elided_label.h"

namespace {
// A filled circle of fixed size, drawn without an outline.
class Dot : public QWidget {
 public:
  Dot(int size, const QColor& color) : color_(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};
}  // namespace

MetricCard::MetricCard(const QString& label, const QString& value, const QColor& color,
                       const QString& caption, int labelLines, QWidget* parent)
    : ZtkCard(parent, 14) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  const TextStyle labelStyle{.size = 13, .weight = 600, .color = ZtkColors::muted};
  auto* dot = new Dot(8, color);
  if (labelLines > 1) {
    // The dot stays beside the first line.
    const QFont font = labelStyle.font();
    const int firstLine = QFontMetrics(font).height();
    auto* dotBox = new QWidget;
    dotBox->setFixedSize(8, firstLine);
    auto* dotColumn = new QVBoxLayout(dotBox);
    dotColumn->setContentsMargins(0, 0, 0, 0);
    dotColumn->addWidget(dot, 0, Qt::AlignCenter);
    head->addWidget(dotBox, 0, Qt::AlignTop);
    wrappedLabel_ = new ClampedText(label, font, labelStyle.color, labelLines);
    head->addWidget(wrappedLabel_, 1);
  } else {
    head->addWidget(dot, 0, Qt::AlignVCenter);
    label_ = new ElidedLabel(label);
    ZtkText::apply(label_, labelStyle);
    label_->setFullText(label);
    head->addWidget(label_, 1);
  }
  column->addLayout(head);

  column->addSpacing(10);
  value_ = ZtkText::label(value, ZtkText::money(26, {.weight = 800}));
  column->addWidget(value_);

  caption_ = ZtkText::label(caption, {.size = 12.5, .color = ZtkColors::muted, .tabular = true});
  caption_->setWordWrap(true);
  column->addSpacing(2);
  column->addWidget(caption_);
  // Must come after addWidget(), which gives the caption its parent; a label made visible without
  // one would open as a window.
  caption_->setVisible(!caption.isEmpty());
  // Takes up spare height, so the content stays at the top of a taller card.
  column->addStretch(1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Reads whichever label was built; the one-line form gives a list of one entry.
QStringList MetricCard::labelLines() const {
  return wrappedLabel_ ? wrappedLabel_->lines() : QStringList{label_->text()};
}

void MetricCard::setValue(const QString& value) {
  value_->setText(value);
}
QString MetricCard::value() const {
  return value_->text();
}

void MetricCard::setCaption(const QString& caption) {
  caption_->setText(caption);
  caption_->setVisible(!caption.isEmpty());
}
