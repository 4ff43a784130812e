#pragma once

#include <QRect>

class QWidget;

// Where the till's window goes when it is not maximised: 1280 x 800 at 10,10
// of the screen's available area, made smaller or moved so that it never
// reaches beyond that area.
QRect normalPlacement(const QRect& available);

// Shows the till's window maximised on its screen, with normalPlacement() as
// the place it is restored to. Where nothing maximises windows (an X11
// session without a window manager) it fills the available area itself.
void showMaximisedWithin(QWidget* window);
