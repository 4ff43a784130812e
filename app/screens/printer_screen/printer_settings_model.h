#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "printing/printer_device.h"

class PosStore;
class ReceiptPrinter;

// The printer settings panel without its widgets: the entries, the found
// printers, the flags and the messages, and what saving, searching, test
// printing and removing do. Nothing is stored while the user types; only
// _save (also run by _test) and forget write the device store. The model
// keeps one ReceiptPrinter (with its own manager) for its whole life, for
// searches and test prints; results that arrive after the model is gone are
// dropped. `updated` is emitted after every change of state.
class PrinterSettingsModel : public QObject {
  Q_OBJECT
 public:
  struct ConnectionType {
    QString id;
    QString label;
    QString icon;
  };
  // "usb", "network", "bluetooth", in the order shown.
  static const QList<ConnectionType>& connectionTypes();

  explicit PrinterSettingsModel(PosStore& store, QObject* parent = nullptr);
  ~PrinterSettingsModel() override;

  // ---- state ----------------------------------------------------------------
  QString _type;   // "usb", "network" or "bluetooth"
  QString _paper;  // "58" or "80"
  QString _name;   // the three text fields, as typed
  QString _address;
  QString _port;
  QList<PrinterDevice> found;  // the last search's printers
  bool scanning = false;
  bool printing = false;
  bool dirty = false;
  std::optional<QString> message;  // success or information, green
  std::optional<QString> error;    // red

  // ---- reading --------------------------------------------------------------
  // Fills the state from the device store (done on construction).
  void _load();
  // The label of the selected type; the USB label for an unknown one.
  QString _typeLabel() const;
  // Why the entries cannot be saved, or none.
  std::optional<QString> _validate() const;
  // {network}, {USB}, or {Bluetooth, BLE}.
  QSet<PrinterKind> _scanTypes() const;
  // The text under a found printer: its address value; host:port for a
  // network printer.
  static QString _detail(const PrinterDevice& device);
  // What the address field takes when the printer is picked.
  static QString addressOf(const PrinterDevice& device);
  // The address field, trimmed, names this found printer.
  bool isPicked(const PrinterDevice& device) const;
  // The connection type saving would store: "ble" for a Bluetooth
  // low-energy printer picked from a search (or loaded as one), else _type.
  QString typeToStore() const;

  // ---- edits (each runs _changed) ---------------------------------------------
  void setType(const QString& type);  // also empties the found printers
  void setPaper(const QString& paper);
  void setName(const QString& text);
  void setAddress(const QString& text);
  void setPort(const QString& text);
  // Name, address and (for a network printer) port of a found printer; the
  // type stays as selected.
  void pick(const PrinterDevice& device);

  // ---- actions ----------------------------------------------------------------
  // Marks unsaved changes and clears both messages.
  void _changed();
  // Validates and stores; true when saved. Quiet: no success message.
  bool _save(bool quiet = false);
  // The printer search of the selected type. A search that ends after the
  // type has changed only clears `scanning`.
  void _scan();
  // Saves quietly, then prints the test receipt on what was saved.
  void _test();
  // Removes the saved printer (the caller has asked the user); the type and
  // paper stay.
  void forget();

  ReceiptPrinter& printer() const { return *printer_; }

 Q_SIGNALS:
  void updated();

 private:
  PosStore& store_;
  ReceiptPrinter* printer_;
  // The id of the Bluetooth low-energy printer picked or loaded; saving that
  // address under "bluetooth" stores "ble", so jobs reach it over BLE.
  QString bleAddress_;
};
