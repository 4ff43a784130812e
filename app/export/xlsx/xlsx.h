#pragma once

// Excel workbooks (.xlsx) written without a spreadsheet or compression
// library: fixed XML parts, text stored inline in the cells, seven fixed cell
// formats and a ZIP container of uncompressed entries.
#include <QByteArray>
#include <QList>
#include <QString>
#include <concepts>
#include <variant>

// The fixed cell formats. A member's position is the format index written
// into the file, so the order must not change.
enum class XStyle { normal, bold, money, boldMoney, header, title, muted };

// "XStyle." followed by the member's name, e.g. "XStyle.boldMoney".
QString toString(XStyle style);

// One cell: a text, a whole number, a real number or nothing, in a format.
struct XCell {
  using Value = std::variant<std::monostate, QString, qint64, double>;

  Value value;
  XStyle style = XStyle::normal;

  XCell() = default;
  XCell(Value v, XStyle s = XStyle::normal) : value(std::move(v)), style(s) {}
  XCell(const QString& text, XStyle s = XStyle::normal) : value(text), style(s) {}
  XCell(const char* text, XStyle s = XStyle::normal) : value(QString::fromUtf8(text)), style(s) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) XCell(T n, XStyle s = XStyle::normal)
      : value(qint64(n)), style(s) {}
  template <std::floating_point T>
  XCell(T x, XStyle s = XStyle::normal) : value(double(x)), style(s) {}
  // A flag has no cell form; say what should be shown instead.
  XCell(bool, XStyle = XStyle::normal) = delete;

  // A cell without a value; written only when its format is not `normal`
  // (e.g. to carry a border across an otherwise empty part of a row).
  static XCell blank(XStyle s) { return XCell(Value{}, s); }

  bool operator==(const XCell&) const = default;
};

// One worksheet, filled by the caller.
struct XSheet {
  QString name;              // tab name; cleaned when written
  QList<QList<XCell>> rows;  // row 1 first, column A first; lengths may differ
  QList<double> widths;      // column widths in characters, column A first
  int headerRow = 0;         // 0: none; else rows frozen and the filter's header row
  int lastRow = 0;           // last row covered by the filter
};

// The bytes of an .xlsx file holding `sheets` in order. Throws
// std::invalid_argument for an empty list (a workbook needs a sheet).
QByteArray buildXlsx(const QList<XSheet>& sheets);
