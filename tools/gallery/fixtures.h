#pragma once

#include "store/pos_store.h"
#include "support/fake_backoffice.h"

// Fixture data shared by the gallery's screen pages.

// A device store in memory (nothing is written anywhere, secrets are kept
// as they are). It lives until the gallery exits, so a reply still on its way
// when a picture is taken ends on it later. `rows` are there from the start,
// as if stored before (damaged data, an older version).
PosStore& newGalleryStore(const QHash<QString, QVariant>& rows = {});

// The scripted back office every screen page talks to; the server client's
// default origin points at it. Health is answered; pages script the rest.
FakeBackOffice& galleryServer();
