#pragma once

// What the host's tests share: an install of the host, the environment it
// runs in, its process, a damaged device store, and the host driver's report.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

// A folder holding a copy of the host and, optionally, a data/app.so.
struct Install {
  QTemporaryDir dir;
  QString host() const { return dir.filePath("zentika_pos"); }
  void putHost() { QVERIFY(QFile::copy(ZTK_HOST_PATH, host())); }
  void putLibrary(const QString& from) {
    QVERIFY(QDir(dir.path()).mkpath("data"));
    QVERIFY(QFile::copy(from, dir.filePath("data/app.so")));
  }
};

inline QProcessEnvironment hostEnvironment(const QString& display, const QString& dataDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.remove("QT_QPA_PLATFORM");  // the host runs on X11, whatever the tests use
  env.remove("QT_FONT_DPI");
  env.insert("ZTK_DATA_DIR", dataDir);
  return env;
}

// The host or its driver as a test runs it, never left running by a failed
// check (a QProcess destroyed while running complains first).
class TillProcess : public QProcess {
 public:
  explicit TillProcess(const QProcessEnvironment& env) { setProcessEnvironment(env); }
  ~TillProcess() override {
    kill();
    waitForFinished(10000);
  }
};

// A device store that cannot be opened.
inline QByteArray damageStore(const QString& path) {
  const QByteArray garbage(8192, '\x5a');
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(garbage);
  return garbage;
}

inline QByteArray fileContents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The driver's report: "key value" lines.
inline QMap<QString, QString> report(const QByteArray& output) {
  QMap<QString, QString> lines;
  for (const QByteArray& line : output.split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space > 0)
      lines.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
  }
  return lines;
}

// The rectangle of an "at NAME X Y W H" line.
inline QRect rectOf(const QString& line) {
  const QStringList parts = line.split(' ');
  if (parts.size() != 6) return {};
  return QRect(parts[2].toInt(), parts[3].toInt(), parts[4].toInt(), parts[5].toInt());
}

// A failed run's whole story goes to the standard error stream (QtTest cuts
// long messages short); the test's own message is its first line.
inline void tellStory(const QString& story) {
  std::fprintf(stderr, "%s\n", qPrintable(story));
  std::fflush(stderr);
}

// Fails the test when `condition` does not hold, saying `what` and telling
// the story of the run `lines` reads. The story is made only then.
#define VERIFY_RUN(condition, lines, what) \
  do {                                     \
    if (!(condition)) {                    \
      tellStory((lines).story(what));      \
      QFAIL(qPrintable(QString(what)));    \
    }                                      \
  } while (false)

// Fails the test with `story` unless it is empty.
#define VERIFY_NO_STORY(story)                       \
  do {                                               \
    const QString story_ = (story);                  \
    if (!story_.isEmpty()) {                         \
      tellStory(story_);                             \
      QFAIL(qPrintable(story_.section('\n', 0, 0))); \
    }                                                \
  } while (false)
