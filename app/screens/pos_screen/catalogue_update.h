#pragma once

// A catalogue reply applied to the saved boot data without a long stall of
// the event loop. Reading a branch catalogue of tens of thousands of
// products, and writing the bundle's stored text again, each take a tenth of
// a second or more; so the reply's text is read a slice of products at a
// time, the stored text written the same way, and storing it
// (PosStore::setBoot) takes a turn of its own, in which the store only swaps
// the new text in and hands its write to the disk over to the background.
// The till answers keys and paints in between.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "models/boot.h"

class CatalogReplyReader;
class PosStore;
class SlicedWork;

class CatalogueUpdate : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    unchanged,    // "unchanged" is true: nothing to store
    stored,       // the new catalogue is stored (`boot`)
    noCatalogue,  // no product list, or one that cannot be read: the saved one stays
    malformed,    // the reply is not a JSON object
    dropped,      // dropped before anything was stored
  };
  struct Result {
    Outcome outcome = Outcome::dropped;
    std::shared_ptr<const BootData> boot;  // when stored
  };
  // The boot data to put the new catalogue into, asked once the reply has
  // been read (so the newest one counts).
  using Base = std::function<std::shared_ptr<const BootData>()>;
  using Done = std::function<void(const Result&)>;

  // `reply`: the text of the catalogue reply (status 200 to 299). `done`
  // runs once, on the event loop; the update then deletes itself.
  CatalogueUpdate(PosStore& store, QString reply, Base base, Done done, QObject* parent = nullptr);
  ~CatalogueUpdate() override;

  // Reading starts on the next turn of the event loop.
  void start();
  // Stops the update unless it has stored already; `done` then runs with
  // `dropped` on a later turn.
  void drop();

 private:
  bool step();
  void decide();
  void finish(Result result);

  enum class Phase { reading, writing, finishing, storing, over };
  PosStore& store_;
  Base base_;
  Done done_;
  Phase phase_ = Phase::reading;
  std::unique_ptr<CatalogReplyReader> reader_;
  std::unique_ptr<BootTextWriter> writer_;
  BootText written_;
  SlicedWork* work_ = nullptr;
  Result result_;
};
