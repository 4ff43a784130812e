#include "screens/pos_screen/catalogue_update.h"

#include <QTimer>

#include "models/catalog_reply.h"
#include "store/pos_store.h"
#include "util/sliced_work.h"

namespace {
// Products read or written per step: a fraction of a millisecond.
constexpr qsizetype kProductsPerStep = 32;
}  // namespace

CatalogueUpdate::CatalogueUpdate(PosStore& store, QString reply, Base base, Done done,
                                 QObject* parent)
    : QObject(parent),
      store_(store),
      base_(std::move(base)),
      done_(std::move(done)),
      reader_(std::make_unique<CatalogReplyReader>(std::move(reply))) {
  work_ = new SlicedWork([this] { return step(); }, [this] { finish(result_); }, this);
}

CatalogueUpdate::~CatalogueUpdate() = default;

void CatalogueUpdate::start() {
  work_->start();
}

void CatalogueUpdate::drop() {
  if (phase_ == Phase::over) return;
  phase_ = Phase::over;
  work_->cancel();
  QTimer::singleShot(0, this, [this] { finish({Outcome::dropped, nullptr}); });
}

bool CatalogueUpdate::step() {
  switch (phase_) {
    case Phase::reading:
      if (reader_->read(kProductsPerStep)) decide();
      return phase_ == Phase::over;
    case Phase::writing:
      if (writer_->write(kProductsPerStep)) {
        phase_ = Phase::finishing;
        // Finishing the text (cut to its length) and storing it (one write
        // of the whole text) each get a turn of their own.
        work_->endSlice();
      }
      return false;
    case Phase::finishing:
      written_ = writer_->take();
      writer_.reset();
      phase_ = Phase::storing;
      work_->endSlice();
      return false;
    case Phase::storing: {
      BootText written = std::move(written_);
      written_ = {};
      result_ = {Outcome::stored, std::make_shared<const BootData>(written.boot)};
      // In memory at once; the store writes it to disk in the background
      // (and keeps it in memory also when that fails): the register sells
      // from it either way.
      store_.setBoot(std::move(written));
      phase_ = Phase::over;
      return true;
    }
    case Phase::over:
      break;
  }
  return true;
}

void CatalogueUpdate::decide() {
  const std::optional<CatalogReply>& reply = reader_->reply();
  std::shared_ptr<const BootData> base;
  if (reply && !reply->unchanged && reply->products) {
    base = base_ ? base_() : nullptr;
    if (phase_ == Phase::over) return;  // dropped meanwhile
  }
  phase_ = Phase::over;
  if (!reply) {
    result_ = {Outcome::malformed, nullptr};
  } else if (reply->unchanged) {
    result_ = {Outcome::unchanged, nullptr};
  } else if (!reply->products || !base) {
    // A reply that says neither "unchanged" nor what the catalogue now is
    // must not empty the till's catalogue (and stamp the empty one with a
    // version the server then calls unchanged).
    result_ = {Outcome::noCatalogue, nullptr};
  } else {
    // Everything but the catalogue goes through its JSON form and back, as
    // the stored bundle does; the product list is replaced as a whole.
    try {
      BootData head = *base;
      head.products.clear();
      Json j = head.toJson();
      j["catalog_version"] = json::utf8(reply->version);
      BootData fresh = BootData::fromJson(j);
      fresh.products = *reply->products;
      writer_ = std::make_unique<BootTextWriter>(std::move(fresh));
      phase_ = Phase::writing;
    } catch (const FormatError&) {
      result_ = {Outcome::noCatalogue, nullptr};
    }
  }
  // The reply's text (tens of megabytes) is not needed any more.
  reader_.reset();
}

void CatalogueUpdate::finish(Result result) {
  auto done = std::move(done_);
  done_ = {};
  deleteLater();
  if (done) done(result);
}
