#pragma once

// The server interface of the back office, as far as the till uses it so
// far, answering from the demo branch. It sits on the tests' fake back
// office, which listens on 127.0.0.1 only.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include "demo_data.h"
#include "support/fake_backoffice.h"

class DemoServer : public QObject {
 public:
  explicit DemoServer(QObject* parent = nullptr);

  // Listens on 127.0.0.1:port (0 picks a free port).
  bool listen(quint16 port);
  quint16 port() const { return http_.port(); }
  QString origin() const { return http_.origin(); }
  const DemoBranch& branch() const { return branch_; }

 private:
  using Request = FakeBackOffice::Request;
  using Response = FakeBackOffice::Response;

  struct Challenge {
    int account = -1;
    QDateTime expires;
    int wrongCodes = 0;
  };

  Response answer(const Request& request);
  Response login(const Json& body);
  Response verifySecondFactor(const Json& body);
  Response bootstrap(int account) const;
  Response logout(const Request& request);
  Response resetPassword(const Json& body);
  Response verifyManager(int account, const Json& body);

  // The signed-in account of the request's token, or -1.
  int sessionOf(const Request& request) const;
  Response startSession(int account);
  // The account with that e-mail (any case, blanks around ignored), or -1.
  int accountByEmail(const QString& email) const;
  static QString newToken();

  FakeBackOffice http_;
  DemoBranch branch_;
  QHash<QString, int> sessions_;  // token -> account index
  QHash<QString, Challenge> challenges_;
};
