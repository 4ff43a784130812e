#pragma once

// What a tooltip reads on screen. Qt shows a tooltip that may be markup as
// rich text, else as plain text; the line breaks of rich text come back as
// "\n".
#include <QString>
#include <QTextDocument>

inline QString toolTipAsShown(const QString& toolTip) {
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  QTextDocument document;
  document.setHtml(toolTip);
  QString text = document.toPlainText();
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}
