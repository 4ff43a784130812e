#pragma once

#include <QWidget>

class ApiClient;
class PosStore;
class SaleDetailView;

// One sale as a page of its own ("Sale"): the sale detail in a card, at most
// 760 wide. Pushed by the sales history on narrow windows and by the manager
// console's approval requests. Borrows the opener's server client.
class SaleDetailScreen : public QWidget {
  Q_OBJECT
 public:
  SaleDetailScreen(ApiClient* api, PosStore& store, qint64 saleId, QWidget* parent = nullptr);

  SaleDetailView* view() const { return view_; }

 private:
  SaleDetailView* view_;
};
