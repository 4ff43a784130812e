/*
 * Turns the device store and its boot data into plain strings and small tables for the settings
 * page. The fixed tables are function-local statics handed out by reference, so they are built on
 * the first call and stay valid while the program runs. What depends on the store is read at the
 * time of the call and copied out, so a caller that wants later values has to ask again. Boot data
 * may be absent; the functions that read it then give a default profile, an empty branch or
 * dashes.
 */
#include "screens/settings_screen/settings_texts.h"

#include "api/api_client.h"
#include "store/pos_store.h"
#include "util/format.h"

namespace SettingsTexts {

namespace {
const QString kDash = QStringLiteral("\u2014");
}

const QList<Section>& sections() {
  static const QList<Section> list = {
      {QStringLiteral("printer"), QStringLiteral("Printer"), QStringLiteral("print"),
       QStringLiteral("Receipt printer and paper")},
      {QStringLiteral("receipt"), QStringLiteral("Receipt"), QStringLiteral("receipt"),
       QStringLiteral("Shop details, header and footer")},
      {QStringLiteral("till"), QStringLiteral("This till"), QStringLiteral("device"),
       QStringLiteral("Till name, sign-in and shortcuts")},
  };
  return list;
}

// Ids are compared exactly, case included, so "Till" does not match "till" and gives the fallback.
const Section& section(const QString& id) {
  for (const Section& s : sections())
    if (s.id == id) return s;
  // The fallback is whichever entry stands first, so reordering the list changes it; first() also
  // needs the list not to be empty.
  return sections().first();
}

QString pageSubtitle(const PosStore& store) {
  return QStringLiteral("Saved on this till \u00b7 ") + store.deviceName();
}

ReceiptProfile shopProfile(const PosStore& store) {
  if (const auto boot = store.boot()) return boot->receipt;
  ReceiptProfile p;
  p.businessName = QStringLiteral("Zentika");
  return p;
}

// A branch in the profile wins over the location name. With "East" in the profile and "Main" as
// the location the result is "East"; with an empty profile branch it is "Main".
QString shopBranch(const PosStore& store, const ReceiptProfile& profile) {
  if (!profile.branch.isEmpty()) return profile.branch;
  const auto boot = store.boot();
  return boot ? boot->locationName() : QString();
}

const QList<ShopDetail>& shopDetails() {
  static const QList<ShopDetail> list = {
      {QStringLiteral("address"), QStringLiteral("Address")},
      {QStringLiteral("phone"), QStringLiteral("Phone")},
      {QStringLiteral("email"), QStringLiteral("Email")},
      {QStringLiteral("website"), QStringLiteral("Website")},
      {QStringLiteral("tax_pin"), QStringLiteral("KRA PIN / tax number")},
  };
  return list;
}

// The keys are those of shopDetails(); one added there needs a line here too, or its value comes
// back empty.
QString shopValue(const ReceiptProfile& profile, const QString& key) {
  if (key == QLatin1String("address")) return profile.address;
  if (key == QLatin1String("phone")) return profile.phone;
  if (key == QLatin1String("email")) return profile.email;
  if (key == QLatin1String("website")) return profile.website;
  if (key == QLatin1String("tax_pin")) return profile.taxPin;
  return {};
}

QList<InfoRow> tillInfo(PosStore& store) {
  const auto boot = store.boot();
  QString signedIn = kDash;
  QString branch = kDash;
  if (boot) {
    signedIn = boot->staff.name + QStringLiteral(" \u00b7 ") + boot->staff.roleLabel;
    // Only the location name counts here, not the profile's branch as in shopBranch(); an empty
    // name keeps the dash.
    if (!boot->locationName().isEmpty()) branch = boot->locationName();
  }
  return {
      {QStringLiteral("Signed in as"), signedIn},
      {QStringLiteral("Branch"), branch},
      {QStringLiteral("Server"), ApiClient::serverOrigin()},
      {QStringLiteral("Last sync"), formatStamp(store.lastSync())},
      {QStringLiteral("Device ID"), store.deviceId()},
      {QStringLiteral("App version"), QString::fromLatin1(kAppVersion)},
  };
}

const QList<Shortcut>& shortcuts() {
  static const QList<Shortcut> list = {
      {QStringLiteral("F2"), QStringLiteral("Search / scan")},
      {QStringLiteral("F4"), QStringLiteral("Customer")},
      {QStringLiteral("F6"), QStringLiteral("Sale discount")},
      {QStringLiteral("F8"), QStringLiteral("Hold sale")},
      {QStringLiteral("F9"), QStringLiteral("Held sales")},
      {QStringLiteral("F12 \u00b7 Ctrl+Enter"), QStringLiteral("Take payment")},
      {QStringLiteral("Del"), QStringLiteral("Remove selected line")},
      {QStringLiteral("Ctrl+S"), QStringLiteral("Sync now")},
      {QStringLiteral("Ctrl+P"), QStringLiteral("Printer settings")},
      {QStringLiteral("Ctrl+R"), QStringLiteral("Reprint last receipt")},
      {QStringLiteral("Ctrl+B"), QStringLiteral("Collapse / expand the sidebar")},
      {QStringLiteral("F1 \u00b7 F2 \u00b7 F3"),
       QStringLiteral("Payment: cash \u00b7 M-Pesa \u00b7 bank")},
      {QStringLiteral("Enter"), QStringLiteral("Payment: complete sale")},
      {QStringLiteral("Esc"), QStringLiteral("Back / clear")},
  };
  return list;
}

}  // namespace SettingsTexts
