// The export buttons in their states, the format menu and the saved-file
// message with its "Open" action.
#include <QMenu>

#include "export/table_export/export_button.h"
#include "fixtures.h"
#include "gallery.h"

namespace {

// Stands in as the table source for the compact buttons, which take a function rather than a
// finished table. It returns a default-constructed ExportTable, so the samples need no rows.
ExportTable noTable() {
  return {};
}

QWidget* buttonsPage() {
  auto* sheet = new GallerySheet(
      QStringLiteral("Export buttons"),
      QStringLiteral("The sales history's button (field face) and the list screens' shared "
                     "button (compact face); both open the same format menu."));
  PosStore& store = newGalleryStore();
  QHBoxLayout* field = sheet->row(QStringLiteral("Sales history: ready, exporting, unavailable"));
  auto* ready = new ExportFormatButton(ExportFormatButton::Face::Field);
  // openMenu looks for this name. The busy and unavailable buttons have none, so the click cannot
  // land on them.
  ready->setObjectName(QStringLiteral("ready"));
  field->addWidget(ready);
  auto* busy = new ExportFormatButton(ExportFormatButton::Face::Field);
  busy->setBusy(true);
  field->addWidget(busy);
  auto* off = new ExportFormatButton(ExportFormatButton::Face::Field);
  off->setAvailable(false);
  field->addWidget(off);
  field->addStretch();

  QHBoxLayout* compact = sheet->row(QStringLiteral("List screens: ready, exporting, unavailable"));
  // The three compact buttons share one store and are given the function itself, not its result.
  compact->addWidget(new ExportMenuButton(store, noTable));
  auto* menuBusy = new ExportMenuButton(store, noTable);
  menuBusy->setBusy(true);
  compact->addWidget(menuBusy);
  auto* menuOff = new ExportMenuButton(store, noTable);
  menuOff->setAvailable(false);
  compact->addWidget(menuOff);
  compact->addStretch();
  sheet->column()->addStretch();
  return sheet;
}

void openMenu(QWidget* window) {
  // click() sends the button through its normal click handling, so the menu opens as it would for
  // a user. If the name is not found, nothing happens.
  if (auto* b = window->findChild<ExportFormatButton*>(QStringLiteral("ready"))) b->click();
}

// Message and path are fixed text, and no file is written here. The file name appears in both, so
// change them together.
void showSaved(QWidget* window) {
  showExportedSnack(window,
                    QStringLiteral("Exported 240 sales to sales-main-street-2025-03-07-1405.pdf"),
                    QStringLiteral("/tmp/sales-main-street-2025-03-07-1405.pdf"));
}

// The last pair is the window size, 1000 by 420, enough for two rows of buttons.
ZTK_GALLERY_PAGE({"exports/buttons", buttonsPage, openMenu, {1000, 420}});
ZTK_GALLERY_PAGE({"exports/saved-message", buttonsPage, showSaved, {1000, 420}});
ZTK_GALLERY_PAGE({"exports/error-message",
                  buttonsPage,
                  [](QWidget* w) {
                    showExportError(w, QStringLiteral("Could not save the file: Permission "
                                                      "denied. Is it open in another program?"));
                  },
                  {1000, 420}});

}  // namespace
