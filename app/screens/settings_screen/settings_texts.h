#pragma once

#include <QList>
#include <QString>

#include "models/boot.h"

class PosStore;

// What the settings page shows, worked out from the device store without
// widgets (the page draws these).
namespace SettingsTexts {

// One section of the page.
struct Section {
  QString id;
  QString label;
  QString icon;
  QString description;
};
// "printer", "receipt", "till", in the order shown.
const QList<Section>& sections();
// The section shown for `id`: the printer section for an id not in the list.
const Section& section(const QString& id);

// "Saved on this till · " and the till name ("ZTK POS" when unset).
QString pageSubtitle(const PosStore& store);

// The boot data's receipt profile, or without boot data one whose business
// name is "Zentika" and whose other fields are empty.
ReceiptProfile shopProfile(const PosStore& store);
// The profile's branch, or the boot data's branch name; "" without boot data.
QString shopBranch(const PosStore& store, const ReceiptProfile& profile);

// The shop details a till may print, in order: key (names the profile field
// and the switch "receipt_show_" + key) and label.
struct ShopDetail {
  QString key;
  QString label;
};
const QList<ShopDetail>& shopDetails();
// The profile's value for a shop-detail key; "" for any other key.
QString shopValue(const ReceiptProfile& profile, const QString& key);
// Shown for a shop detail the office has not set.
inline const char* const kNotSet = "Not set \u2014 add it in Admin";

// The information rows of the till section.
struct InfoRow {
  QString label;
  QString value;
};
// Signed in as, Branch, Server, Last sync, Device ID (made on first use),
// App version.
QList<InfoRow> tillInfo(PosStore& store);

// The shortcut table: keys and action.
struct Shortcut {
  QString keys;
  QString action;
};
const QList<Shortcut>& shortcuts();

inline const char* const kAppVersion = "1.1.0";

}  // namespace SettingsTexts
