#pragma once

// The demo products' pictures: one small drawing per kind of product (a
// mascara shows a mascara, a serum a dropper bottle), served by the back
// office itself as PNG files.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "models/json.h"

// Every picture's name, e.g. "mascara"; served as "<name>.png".
QStringList demoPictureNames();
// The PNG of the picture with that name (320 x 320); empty for an unknown
// name.
QByteArray drawDemoPicture(const QString& name);
// The name of the picture of a product, by what its name says it is; empty
// when no picture fits.
QString demoPictureFor(const Json& product);
