#pragma once

// Tells a barcode scanner from a person at the keyboard. A scanner types the
// characters of a code (digits, letters, punctuation) a few milliseconds
// apart and ends with Enter; nobody types that fast. A run of kMinKeys or
// more printable key presses, each within kGapMs of the one before, ended by
// Enter within kGapMs of the last, is a scan. A scanner holds Shift for
// capital letters: a press of a modifier alone neither counts nor ends a
// run, and Shift with a character counts as that character. A held key's
// repeats are a person's: they neither count nor end a run. Key events
// carry no timestamp to rely on (synthesised ones carry none), so the guard
// times the keys itself on a monotonic clock.
#include <QString>
#include <Qt>
#include <functional>

class ScanGuard {
 public:
  static constexpr int kMinKeys = 6;
  static constexpr qint64 kGapMs = 30;

  // What a key press is to the guard.
  enum class Key {
    Printable,  // a digit, letter or punctuation, alone or with Shift
    Enter,      // Enter or the number pad's Enter, alone
    Ignored,    // a modifier alone, or any key's auto-repeat
    Other,      // anything else: it ends the run
  };
  static Key kind(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat);

  // A printable press. True when it starts a new run: the caller keeps what
  // the run may have to give back.
  bool printable();
  // Any other key: the run ends.
  void other() { run_ = 0; }
  // Enter pressed: true when it ends a scan. The run ends either way.
  bool enter();
  // Any key press but Enter, taken by its kind: true when it starts a new
  // run, as printable() says.
  bool press(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat);

  // Milliseconds on a clock that never goes back. Tests set their own; an
  // empty function restores the real one.
  using MonotonicClock = std::function<qint64()>;
  static void setClockForTests(MonotonicClock clock);

 private:
  static qint64 now();

  int run_ = 0;
  qint64 last_ = 0;
};
