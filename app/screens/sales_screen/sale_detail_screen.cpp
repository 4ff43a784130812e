/*
 * Wraps one SaleDetailView in a rounded card inside a titled page that fills the widget. No change
 * callback is passed to the view, so an action taken here refreshes the view itself but calls
 * nobody back. Focus given to the screen goes to the page.
 */
#include "screens/sales_screen/sale_detail_screen.h"

#include <QVBoxLayout>

#include "screens/sales_screen/panel_parts.h"
#include "screens/sales_screen/sale_detail_view.h"
#include "ui/page_scaffold.h"

SaleDetailScreen::SaleDetailScreen(ApiClient* api, PosStore& store, qint64 saleId, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("saleDetailScreen"));
  auto* card = new ClippedCard;
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(1, 1, 1, 1);
  view_ = new SaleDetailView(api, store, saleId);
  inside->addWidget(view_);

  PageScaffold::Params params;
  params.title = QStringLiteral("Sale");
  params.body = card;
  params.maxWidth = 760;
  auto* page = new PageScaffold(std::move(params));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(page);
  setFocusProxy(page);
}
