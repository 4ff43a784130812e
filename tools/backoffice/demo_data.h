#pragma once

// The demo branch served by the local back office: one branch with its
// receipt profile and guardrails, a catalogue of about 200 products and two
// staff accounts. Made the same way on every start.
#include <QList>
#include <QString>
#include <QStringList>

#include "models/json.h"

struct DemoAccount {
  qint64 id = 0;
  QString name;
  QString email;  // lower case
  QString password;
  QString pin;  // POS PIN for approvals and password resets; empty: none
  QString role;
  QString roleLabel;
  QStringList permissions;
  QString secondFactorCode;  // empty: no second factor
};

struct DemoBranch {
  Json location;
  Json receipt;
  Json guardrails;
  QString catalogVersion;
  Json products;  // array of product objects as the till reads them
  QList<DemoAccount> accounts;
};

DemoBranch makeDemoBranch();

// Figures for the start-up lines.
struct CatalogueCounts {
  int products = 0;
  int withShades = 0;
  int untracked = 0;
  int low = 0;  // tracked, 1 to the low-stock threshold in all
  int out = 0;  // tracked, none left
};
CatalogueCounts countCatalogue(const DemoBranch& branch);
