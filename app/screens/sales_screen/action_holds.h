#pragma once

// Voids, returns and refunds whose outcome is not known, per sale. A reply
// that is lost, or a gateway's 502, 503 or 504, says nothing of whether the
// server carried the action out. Until a load of the sale that started after
// that succeeds, only the same submission may go again (under its client
// id, which the server answers with its first reply); anything else on the
// sale could do the money's work twice. An action that was carried out holds
// the sale too until a load after it succeeds: the figures on screen, and
// any maximum drawn from them, are out of date until then. The sale's
// detail comes and goes,
// so the holds live with the register's server client, which every sale
// detail is handed and which lasts as long as the register.
#include <QHash>
#include <QObject>
#include <QString>

class ApiClient;

class ActionHolds : public QObject {
  Q_OBJECT
 public:
  explicit ActionHolds(QObject* parent = nullptr);

  // The holds of `api`'s owner, made the first time they are asked for and
  // gone with the client.
  static ActionHolds* of(ApiClient* api);

  // Nothing else may start on the sale: a submission is on its way, or the
  // last one's outcome is unknown.
  bool held(qint64 saleId) const { return holds_.contains(saleId); }
  // The last submission's outcome is unknown.
  bool unknown(qint64 saleId) const;
  // The last submission was carried out and no load has shown it yet.
  bool stale(qint64 saleId) const;
  // Whether a submission under `clientId` may go out: nothing is held on
  // the sale, or it is the submission whose outcome is unknown, repeated
  // unchanged (the same client id) and not on its way already.
  bool maySend(qint64 saleId, const QString& clientId) const;

  // A submission goes out.
  void sending(qint64 saleId, const QString& clientId);
  // The server answered it: carried out (or, online, the request raised)
  // ends the hold; a refusal leaves the sale as it was before the send, so
  // an outcome unknown before stays unknown.
  void answered(qint64 saleId, bool carriedOut);
  // No reply, or a gateway's: the outcome is unknown.
  void lost(qint64 saleId);
  // The server carried the action out: nothing more goes out on the sale
  // until a load that started after this succeeds.
  void carriedOut(qint64 saleId);

  // Loads of a sale: `loadStarted` numbers a load; a load that succeeds
  // (`loaded`) ends an unknown outcome, or figures out of date, when it
  // started after it, since it shows the sale as it stands; true when it
  // ended a hold.
  quint64 loadStarted() { return ++tick_; }
  bool loaded(qint64 saleId, quint64 started);

 Q_SIGNALS:
  // The hold on the sale began, changed or ended.
  void changed(qint64 saleId);

 private:
  struct Hold {
    QString clientId;      // the submission that went out last
    bool onItsWay = true;  // it has had no answer yet
    bool unknown = false;  // its outcome is unknown
    bool stale = false;    // it was carried out; no load shows it yet
    quint64 since = 0;     // the tick at which it became unknown or stale
  };
  QHash<qint64, Hold> holds_;
  quint64 tick_ = 0;
};
