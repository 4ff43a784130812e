// The register in its wide and narrow layouts with fixture data (queued and
// refused sales, offline mode, collapsed rail, the More menu) and the manager
// approval dialog, against a scripted back office on 127.0.0.1.
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "api/api_client.h"
#include "approval/approval_dialog.h"
#include "fixtures.h"
#include "gallery.h"
#include "ui/navigator.h"
#include "screens/pos_screen/pos_screen.h"
#include "store/pos_store.h"
#include "support/fake_backoffice.h"
#include "ui/text_field.h"
#include "util/clock.h"

// The gallery fills in what the order work will fill in later.
struct PosScreenProbe {
  PosScreen* pos;
  // Puts the lines straight into the order, past the till's own way of adding products. The
  // rebuild must come second, or it would still draw the previous lines.
  void setLines(const QList<CartLine>& lines) {
    pos->_order.restore(lines, 0);
    pos->_rebuild();
  }
  ApiClient* api() const { return pos->api; }
};

namespace {
using Response = FakeBackOffice::Response;

// Conflicts are counted on top of pending, so one pending and two conflicts make three queued
// operations.
struct Fixture {
  QStringList permissions = {"*"};
  int pending = 2;
  int conflicts = 0;
  int held = 2;
  bool offline = false;
  bool printer = true;
  bool railExpanded = true;
};

// Filled in field by field, without any products; the catalogue reply in tillWindow only says that
// nothing changed.
BootData boot(const Fixture& f) {
  BootData b;
  b.staff.id = 12;
  b.staff.name = QStringLiteral("Amina Wanjiku");
  b.staff.roleLabel = QStringLiteral("Supervisor");
  b.permissions = f.permissions;
  b.location = Json{{"name", "Westlands Mall"}};
  b.receipt.businessName = QStringLiteral("Zentika Beauty");
  return b;
}

// The unit price starts equal to the product's price, so the line looks like one whose price was
// not overridden.
CartLine line(qint64 id, const QString& name, qint64 qty, qint64 price) {
  CartLine l;
  l.product.id = id;
  l.product.name = name;
  l.product.price = price;
  l.qty = qty;
  l.unitPrice = price;
  return l;
}

QWidget* tillWindow(const Fixture& f) {
  // The first refresh: the catalogue is current, and the queue is still
  // on its way when the picture is taken.
  FakeBackOffice& server = galleryServer();
  server.on("GET", "/api/v1/health", Response::json(200, {{"ok", true}}));
  server.on("GET", "/api/v1/pos/catalog", Response::json(200, {{"unchanged", true}}));
  // The head of the reply is held back for 60000 ms, a full minute, so the sync does not finish
  // and the queued sales are not settled meanwhile.
  Response slow = Response::json(200, {{"results", Json::array()}});
  slow.headDelayMs = 60000;
  server.on("POST", "/api/v1/pos/sync", slow);
  Clock::setSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(10, 24)); });
  PosStore& store = newGalleryStore();
  store.setToken(QStringLiteral("gallery-token"));
  store.setBoot(boot(f));
  store.setDeviceName(QStringLiteral("Front counter"));
  store.setOffline(f.offline);
  store.setRailExpanded(f.railExpanded);
  if (f.printer) {
    store.setPrinterAddress(QStringLiteral("192.168.1.40"));
    store.setPrinterName(QStringLiteral("EPSON TM-T20III"));
  }
  // The first operations become the refused ones. With one pending and two conflicts, operations 0
  // and 1 are marked "Stock changed" and operation 2 stays queued. Each is added before it is
  // updated, because the update refers to it by id.
  for (int i = 0; i < f.pending + f.conflicts; ++i) {
    const QString id = QStringLiteral("gallery-op-%1").arg(i);
    (void)store.addOperation(Json{{"total", 1500}}, id);
    if (i < f.conflicts) (void)store.updateOperation(id, QStringLiteral("Stock changed"));
  }
  // The held sales share the same single line and differ only in their id.
  for (int i = 0; i < f.held; ++i) {
    ParkedSale s;
    s.id = QStringLiteral("gallery-held-%1").arg(i);
    s.lines = {line(1, QStringLiteral("Velvet Matte Lipstick"), 1, 1450)};
    (void)store.parkSale(s);
  }

  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* nav = new Navigator(window);
  layout->addWidget(nav);
  // The screen comes last, once the store holds the queue, the held sales and the printer, so it
  // is built from the final state. The callback does nothing, as no page needs it.
  nav->setHome(new PosScreen(store, [] {}));
  return window;
}

PosScreen* registerIn(QWidget* window) {
  return window->findChild<PosScreen*>();
}

// The two lines come to 2 x 1450 + 980 = 3880.
void withOrder(QWidget* window) {
  PosScreenProbe{registerIn(window)}.setLines(
      {line(1, QStringLiteral("Velvet Matte Lipstick"), 2, 1450),
       line(2, QStringLiteral("Hydrating Face Mist"), 1, 980)});
}

// Uses the API client of the till in the window, so the check goes out the way the till's own
// requests do. The callback ignores the outcome, and the pages work on the returned dialog
// instead.
ApprovalDialog* openApproval(QWidget* window) {
  PosScreen* pos = registerIn(window);
  return requestManagerApproval(
      pos,
      {.api = PosScreenProbe{pos}.api(),
       .permission = QStringLiteral("price_override"),
       .title = QStringLiteral("Change a price"),
       .message = QStringLiteral("Changing a price needs the price-override right. A manager can "
                                 "approve it for this sale."),
       .ref = QStringLiteral("5b2e0c1a-7d3f-4e9b-8a61-0c2d4f6e8a90")},
      [](const std::optional<ManagerApproval>&) {});
}

// Fields are found by object name. An unknown name is skipped quietly, so after renaming a field
// in the dialog the picture would just show it empty.
void typeInto(ApprovalDialog* dialog, const char* field, const QString& text) {
  if (auto* f = dialog->findChild<ZtkTextField*>(QString::fromLatin1(field))) f->setText(text);
}
}  // namespace

ZTK_GALLERY_PAGE({"register/wide", [] { return tillWindow({}); }});
// Conflicts are included here while held sales are set to none, at a width between the other wide
// pages.
ZTK_GALLERY_PAGE({"register/wide-1400-conflict",
                  [] { return tillWindow({.pending = 1, .conflicts = 2, .held = 0}); },
                  {},
                  {1400, 860}});
ZTK_GALLERY_PAGE({"register/wide-1000-collapsed-offline",
                  [] {
                    return tillWindow({.permissions = {"void"},
                                       .pending = 3,
                                       .held = 0,
                                       .offline = true,
                                       .printer = false,
                                       .railExpanded = false});
                  },
                  {},
                  {1000, 720}});
// The top bar where the search box needs a row of its own.
ZTK_GALLERY_PAGE({"register/wide-1000-expanded",
                  [] { return tillWindow({.pending = 12, .held = 12}); },
                  {},
                  {1000, 720}});
ZTK_GALLERY_PAGE({"register/wide-1280-collapsed",
                  [] { return tillWindow({.railExpanded = false}); }});
// The queue is empty here, and withOrder fills the order after the window is built.
ZTK_GALLERY_PAGE(
    {"register/narrow", [] { return tillWindow({.pending = 0}); }, withOrder, {800, 900}});
ZTK_GALLERY_PAGE({"register/narrow-more-menu",
                  [] { return tillWindow({.permissions = {"reports"}}); },
                  [](QWidget* window) {
                    // Clicking the button lets the till build and place its menu itself.
                    if (auto* more = window->findChild<QAbstractButton*>("moreButton"))
                      more->click();
                  },
                  {800, 900}});
ZTK_GALLERY_PAGE({"register/wide-connection-menu", [] { return tillWindow({}); },
                  [](QWidget* window) {
                    if (auto* pill = window->findChild<QAbstractButton*>("connectionPill"))
                      pill->click();
                  }});
ZTK_GALLERY_PAGE({"register/approval", [] { return tillWindow({}); },
                  [](QWidget* window) {
                    ApprovalDialog* dialog = openApproval(window);
                    typeInto(dialog, "approvalEmail", QStringLiteral("grace.otieno@zentika.co.ke"));
                  }});
ZTK_GALLERY_PAGE({"register/approval-error", [] { return tillWindow({}); },
                  [](QWidget* window) {
                    // The refusal has to be scripted before submit() sends the check. It is a
                    // fixed reply, so the PIN typed below does not decide the result.
                    galleryServer().on("POST", "/api/v1/pos/auth/verify-manager",
                                       Response::json(403, {{"error", "Invalid manager PIN."}}));
                    ApprovalDialog* dialog = openApproval(window);
                    typeInto(dialog, "approvalEmail", QStringLiteral("grace.otieno@zentika.co.ke"));
                    typeInto(dialog, "approvalPin", QStringLiteral("0000"));
                    dialog->submit();
                  }});
ZTK_GALLERY_PAGE({"register/approval-busy", [] { return tillWindow({}); },
                  [](QWidget* window) {
                    Response slow = Response::json(200, {{"approver", {{"id", 4}}}});
                    // Five seconds of delay keep the request open, so the dialog is still waiting
                    // after submit() and not yet showing the approval.
                    slow.headDelayMs = 5000;
                    galleryServer().on("POST", "/api/v1/pos/auth/verify-manager", slow);
                    ApprovalDialog* dialog = openApproval(window);
                    typeInto(dialog, "approvalEmail", QStringLiteral("grace.otieno@zentika.co.ke"));
                    typeInto(dialog, "approvalPin", QStringLiteral("4821"));
                    dialog->submit();
                  }});
