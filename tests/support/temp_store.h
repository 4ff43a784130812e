#pragma once

#include <QString>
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
  // Writes a row straight into the file behind the store's back (damage, an
  // older version), then reopens the store so that it reads the row.
  void putBehindTheStore(const QString& key, const QVariant& value);
  // Makes every later write fail (after `okWrites` successful ones).
  void failWritesAfter(int okWrites);

 private:
  void open();
  QTemporaryDir dir_;
  std::unique_ptr<PosStore> store_;
  std::shared_ptr<int> writesLeft_ = std::make_shared<int>(-1);
};

// Wraps a real store; writes fail once the shared budget is used up
// (a negative budget never fails).
class FailingKeyValueStore : public KeyValueStore {
 public:
  FailingKeyValueStore(std::unique_ptr<KeyValueStore> inner, std::shared_ptr<int> budget)
      : inner_(std::move(inner)), budget_(std::move(budget)) {}
  bool load(QHash<QString, QVariant>& rows, QString* error) override {
    return inner_->load(rows, error);
  }
  bool put(const QString& key, const QVariant& value) override {
    return spend() && inner_->put(key, value);
  }
  bool remove(const QString& key) override { return spend() && inner_->remove(key); }

 private:
  bool spend() {
    if (*budget_ < 0) return true;
    if (*budget_ == 0) return false;
    --*budget_;
    return true;
  }
  std::unique_ptr<KeyValueStore> inner_;
  std::shared_ptr<int> budget_;
};
