/*
 * Counts printable key presses that follow one another closely and, when Enter comes, judges
 * whether a scanner typed them. press() sorts a key with kind() and extends the run or ends it;
 * Enter passes through press() without touching the run, so the caller must then ask enter(),
 * which judges the run and clears it. run_ and last_ are the whole state of a guard, and now() is
 * its one source of time.
 */
#include "screens/tender_screen/scan_guard.h"

#include <chrono>

namespace {
ScanGuard::MonotonicClock& testClock() {
  static ScanGuard::MonotonicClock clock;
  return clock;
}

bool modifierAlone(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
      return true;
    default:
      return false;
  }
}

// A digit, letter, punctuation mark or symbol; not a blank or a control.
bool printableText(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isLetterOrNumber() && !c.isPunct() && !c.isSymbol()) return false;
  return true;
}
}  // namespace

void ScanGuard::setClockForTests(MonotonicClock clock) {
  testClock() = std::move(clock);
}

qint64 ScanGuard::now() {
  if (const MonotonicClock& clock = testClock()) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ScanGuard::Key ScanGuard::kind(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                               bool autoRepeat) {
  // Repeats and lone modifiers are sorted out first, so the Shift a scanner holds does not end its
  // run.
  if (autoRepeat || modifierAlone(key)) return Key::Ignored;
  // Shift (and the layout's third level) only choose the character.
  const Qt::KeyboardModifiers chord =
      modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::GroupSwitchModifier);
  if (chord != Qt::NoModifier) return Key::Other;
  if (key == Qt::Key_Return || key == Qt::Key_Enter)
    return modifiers & Qt::ShiftModifier ? Key::Other : Key::Enter;
  return printableText(text) ? Key::Printable : Key::Other;
}

bool ScanGuard::printable() {
  const qint64 t = now();
  const bool continues = run_ > 0 && t - last_ <= kGapMs;
  run_ = continues ? run_ + 1 : 1;
  last_ = t;
  return !continues;
}

bool ScanGuard::press(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                      bool autoRepeat) {
  switch (kind(key, modifiers, text, autoRepeat)) {
    case Key::Printable:
      return printable();
    case Key::Other:
      other();
      return false;
    case Key::Enter:
    case Key::Ignored:
      break;
  }
  return false;
}

bool ScanGuard::enter() {
  // Keys at 0, 10, 20, 30, 40 and 50 ms make run_ 6; Enter at 60 ms is then a scan, at 81 ms it is
  // not.
  const bool scan = run_ >= kMinKeys && now() - last_ <= kGapMs;
  run_ = 0;
  return scan;
}
