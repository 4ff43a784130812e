// The settings page: each section wide and narrow, the printer panel with and
// without a printer, with found printers and with a failed test print.
#include <QAbstractButton>
#include <QVBoxLayout>

#include "fixtures.h"
#include "gallery.h"
#include "printing/printer_manager.h"
#include "screens/printer_screen/printer_settings_model.h"
#include "screens/printer_screen/printer_settings_panel.h"
#include "screens/settings_screen/settings_screen.h"
#include "store/pos_store.h"
#include "support/printer_fakes.h"
#include "util/clock.h"

namespace {

// Defaults give the usual page: boot data loaded, a network printer saved, 58 paper and the
// printer section open, so page({}) needs no arguments. Pages override single fields with
// designated initializers, which must follow the declaration order here; moving a field can break
// those calls.
struct Setup {
  bool boot = true;
  bool printer = true;
  QString paper = QStringLiteral("58");
  QString section = QStringLiteral("printer");
};

BootData galleryBoot() {
  BootData b;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.roleLabel = QStringLiteral("Supervisor");
  b.location = Json{{"name", "Westlands Mall"}};
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  b.receipt.branch = QStringLiteral("Westlands Mall");
  b.receipt.address = QStringLiteral("Westlands Mall, Ground floor, Nairobi");
  b.receipt.phone = QStringLiteral("0712 345 678");
  b.receipt.taxPin = QStringLiteral("P051234567X");
  b.receipt.footer = QStringLiteral("Thank you for shopping with us.");
  return b;
}

// The clock is pinned before the store is made, so anything that reads Clock from then on gets 5
// March 2026, 10:24, and the pictures don't change from run to run.
PosStore& storeFor(const Setup& s) {
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  PosStore& store = newGalleryStore();
  store.setDeviceName(QStringLiteral("Front counter"));
  // Without boot, both the business details and the sync stamp are left out.
  if (s.boot) {
    store.setBoot(galleryBoot());
    store.touchSync();
  }
  store.setPaperSize(s.paper);
  // Paper size is set either way; only type, name, address and port depend on this flag.
  if (s.printer) {
    store.setPrinterType(QStringLiteral("network"));
    store.setPrinterName(QStringLiteral("EPSON TM-T20III"));
    store.setPrinterAddress(QStringLiteral("192.168.1.40"));
    store.setPrinterPort(9100);
  }
  return store;
}

// The window has no parent, so the caller owns it. Adding the screen to the layout makes it a
// child of the window, and it is deleted along with it.
QWidget* page(const Setup& s) {
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SettingsScreen(storeFor(s), s.section));
  return window;
}

// The window must already hold a PrinterSettingsPanel, because the result of findChild is used
// without a null check.
PrinterSettingsModel& printerModel(QWidget* window) {
  return window->findChild<PrinterSettingsPanel*>()->model();
}

// Printers a search "finds", without looking at any network.
void scripted(QList<PrinterDevice> found, std::optional<PrinterFailure> print = std::nullopt) {
  // The lists are captured by value because the factory outlives this call. Every manager it makes
  // gets its own script and log, so none share state. The factory stays installed until the caller
  // replaces it.
  PrinterManager::setFactoryForTests([found, print] {
    auto script = std::make_shared<ScriptedPrinterManager::Script>();
    script->found = found;
    script->print = print;
    return std::make_unique<ScriptedPrinterManager>(std::make_shared<ScriptedPrinterManager::Log>(),
                                                    script);
  });
}

QWidget* withFound() {
  scripted(
      {{PrinterKind::Network, QStringLiteral("192.168.1.40"), QStringLiteral("192.168.1.40"), 9100},
       {PrinterKind::Network, QStringLiteral("192.168.1.77"), QStringLiteral("192.168.1.77"),
        9100}});
  QWidget* w = page({});
  // Clearing comes after page(), since the scripted printers can only reach the page through a
  // factory call made while it is built. Leaving the factory installed would carry these printers
  // into pages built later.
  PrinterManager::setFactoryForTests({});
  return w;
}

QWidget* withFailingPrinter() {
  scripted({}, PrinterFailure{PrinterFailure::Kind::Connection,
                              QStringLiteral("Cannot connect to 192.168.1.40:9100")});
  QWidget* w = page({});
  PrinterManager::setFactoryForTests({});
  return w;
}

QWidget* bluetoothFound() {
  // The second device has an empty name, so only its address can identify it.
  scripted({{PrinterKind::Bluetooth, QStringLiteral("MTP-II"), QStringLiteral("00:11:22:33:44:55"),
             9100},
            {PrinterKind::Ble, QString(), QStringLiteral("66:77:88:99:AA:BB"), 9100}});
  QWidget* w = page({.printer = false});
  PrinterManager::setFactoryForTests({});
  return w;
}

}  // namespace

ZTK_GALLERY_PAGE({"settings/printer-wide", [] { return page({}); }});
// The empty third argument means no action after building; it is needed to reach the size in
// fourth place.
ZTK_GALLERY_PAGE(
    {"settings/printer-none-narrow", [] { return page({.printer = false}); }, {}, {800, 1000}});
ZTK_GALLERY_PAGE({"settings/printer-found", withFound,
                  [](QWidget* w) { printerModel(w)._scan(); }});
ZTK_GALLERY_PAGE({"settings/printer-found-picked",
                  withFound,
                  [](QWidget* w) {
                    PrinterSettingsModel& m = printerModel(w);
                    m._scan();
                    QObject::connect(&m, &PrinterSettingsModel::updated, &m, [&m] {
                      if (!m.found.isEmpty() && !m.dirty) m.pick(m.found[1]);
                    });
                  },
                  {1280, 900}});
ZTK_GALLERY_PAGE({"settings/printer-bluetooth-found",
                  bluetoothFound,
                  [](QWidget* w) {
                    PrinterSettingsModel& m = printerModel(w);
                    // The store has no printer here, so the type is chosen before the scan starts.
                    m.setType(QStringLiteral("bluetooth"));
                    m._scan();
                  },
                  {1000, 900}});
ZTK_GALLERY_PAGE({"settings/printer-test-failed", withFailingPrinter,
                  [](QWidget* w) { printerModel(w)._test(); }});
ZTK_GALLERY_PAGE({"settings/printer-invalid-port", [] { return page({}); },
                  [](QWidget* w) {
                    PrinterSettingsModel& m = printerModel(w);
                    // Zero is a number but lies below the usable port range of 1 to 65535.
                    m.setPort(QStringLiteral("0"));
                    m._save();
                  }});
ZTK_GALLERY_PAGE({"settings/receipt-wide",
                  [] { return page({.section = QStringLiteral("receipt")}); },
                  {},
                  {1366, 900}});
ZTK_GALLERY_PAGE({"settings/receipt-wide-80",
                  [] { return page({.paper = QStringLiteral("80"), .section = "receipt"}); },
                  {},
                  {1920, 1080}});
ZTK_GALLERY_PAGE({"settings/receipt-narrow",
                  [] { return page({.section = QStringLiteral("receipt")}); },
                  {},
                  {800, 1400}});
ZTK_GALLERY_PAGE({"settings/receipt-no-boot",
                  [] { return page({.boot = false, .section = QStringLiteral("receipt")}); }});
ZTK_GALLERY_PAGE({"settings/till-wide",
                  [] { return page({.section = QStringLiteral("till")}); },
                  {},
                  {1366, 900}});
// Differs from the wide page in data as well as width, as no boot data is loaded.
ZTK_GALLERY_PAGE({"settings/till-narrow",
                  [] { return page({.boot = false, .section = QStringLiteral("till")}); },
                  {},
                  {800, 1200}});
