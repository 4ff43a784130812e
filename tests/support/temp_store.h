#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "store/key_value_store.h"
#include "store/pos_store.h"

// A device store in a temporary folder; reopen() simulates a restart.
class TempStore {
 public:
  TempStore();
  PosStore& store() { return *store_; }
  PosStore* operator->() { return store_.get(); }
  QString dbPath() const;
  QString keyPath() const;
  // Closes the store and opens it again from disk.
  void reopen();
  // Closes the store, as a till that ended would (another may open the file
  // then); reopen() opens it again.
  void close();
  // Writes a row straight into the file behind the store's back (damage, an
  // older version), then reopens the store so that it reads the row.
  void putBehindTheStore(const QString& key, const QVariant& value);
  // Closes the store, puts copies of these files in place of its own (a store
  // written by another version), and opens it again.
  void openFrom(const QString& dbFile, const QString& keyFile);
  // Writes an outbox row straight into the file (sealed with the store's key
  // when `seal`), then reopens the store so that it reads the row.
  void putRowBehindTheStore(qint64 seq, const QByteArray& content, bool seal = true);
  // The outbox's rows on disk, in order: each row unsealed with the store's
  // key, or its stored text as it is when it does not unseal.
  QStringList rowsOnDisk() const;
  // Lets go of the store's lock, as if the till holding it had died while
  // it stays open: a second store may then open the same file.
  void dropLock();
  // Makes every later write fail (after `okWrites` successful ones).
  void failWritesAfter(int okWrites);
  // Writes that reached the file since the store was made: a put, a remove or
  // one whole transaction each.
  int writes() const { return *writes_; }

 private:
  void open();
  QTemporaryDir dir_;
  std::unique_ptr<PosStore> store_;
  std::shared_ptr<int> writesLeft_ = std::make_shared<int>(-1);
  std::shared_ptr<int> writes_ = std::make_shared<int>(0);
};

// Wraps a real store; writes fail once the shared budget is used up
// (a negative budget never fails), and those that succeed are counted.
class FailingKeyValueStore : public KeyValueStore {
 public:
  FailingKeyValueStore(std::unique_ptr<KeyValueStore> inner, std::shared_ptr<int> budget,
                       std::shared_ptr<int> writes = std::make_shared<int>(0))
      : inner_(std::move(inner)), budget_(std::move(budget)), writes_(std::move(writes)) {}
  bool load(QHash<QString, QVariant>& rows, QString* error) override {
    return inner_->load(rows, error);
  }
  Failure failure() const override { return inner_->failure(); }
  bool loadOutbox(QList<OutboxRow>& rows, QString* error) override {
    return inner_->loadOutbox(rows, error);
  }
  bool put(const QString& key, const QVariant& value) override {
    return counted(spend() && inner_->put(key, value));
  }
  bool remove(const QString& key) override { return counted(spend() && inner_->remove(key)); }
  // A transaction is one write, whatever it holds.
  bool commit(const QList<StoreChange>& changes, QList<qint64>* added = nullptr) override {
    return counted(spend() && inner_->commit(changes, added));
  }
  // A write refused by the budget fails as an I/O error would.
  WriteFailure writeFailure() const override {
    return refused_ ? WriteFailure::Other : inner_->writeFailure();
  }
  bool read(const QString& key, std::optional<QVariant>& value) override {
    return inner_->read(key, value);
  }
  QString bootFilePath() const override { return inner_->bootFilePath(); }

 private:
  bool counted(bool ok) {
    if (ok) ++*writes_;
    return ok;
  }
  bool spend() {
    refused_ = *budget_ == 0;
    if (*budget_ < 0) return true;
    if (*budget_ == 0) return false;
    --*budget_;
    return true;
  }
  bool refused_ = false;
  std::unique_ptr<KeyValueStore> inner_;
  std::shared_ptr<int> budget_;
  std::shared_ptr<int> writes_;
};
