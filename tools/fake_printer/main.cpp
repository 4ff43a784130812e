// A network receipt printer for trying the till by hand: listens on a
// loopback address only, keeps each job's bytes in a folder and prints the
// job as readable lines.
//   fake_printer [--port N] [--host 127.0.0.1] [--jobs DIR]
// Set the till's printer to "Network / Wi-Fi", address 127.0.0.1 and this
// port (9100 unless told), then print a test receipt or make a sale.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <cstdio>

#include "escpos_decoder.h"
#include "support/fake_printer.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 9100;
  QString host = QStringLiteral("127.0.0.1");
  QString jobs;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    bool ok = i + 1 < args.size();
    if (ok && args[i] == QLatin1String("--port")) {
      const uint value = args[++i].toUInt(&ok);
      ok = ok && value <= 65535;
      port = quint16(value);
    } else if (ok && args[i] == QLatin1String("--host")) {
      host = args[++i];
      // Never reachable from another machine.
      ok = QHostAddress(host).isLoopback();
    } else if (ok && args[i] == QLatin1String("--jobs")) {
      jobs = args[++i];
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "usage: fake_printer [--port N] [--host 127.0.0.x] [--jobs DIR]\n");
      return 2;
    }
  }
  if (!jobs.isEmpty() && !QDir().mkpath(jobs)) {
    std::fprintf(stderr, "fake_printer: cannot create %s\n", qPrintable(jobs));
    return 1;
  }

  FakePrinter printer(host, port);
  if (!printer.isListening()) {
    std::fprintf(stderr, "fake_printer: cannot listen on %s:%u (%s)\n", qPrintable(host),
                 unsigned(port), qPrintable(printer.errorString()));
    return 1;
  }
  std::printf("Fake receipt printer on %s:%u (this computer only)\n", qPrintable(host),
              unsigned(printer.port()));
  std::printf("Set the till's printer to Network / Wi-Fi, address %s, port %u.\n", qPrintable(host),
              unsigned(printer.port()));
  std::fflush(stdout);

  printer.onJobEnded([&printer, jobs](int index) {
    const FakePrinter::Job& job = printer.jobs()[index];
    QString saved;
    if (!jobs.isEmpty()) {
      const QString path =
          QDir(jobs).filePath(QStringLiteral("job-%1.bin").arg(index + 1, 4, 10, QLatin1Char('0')));
      QFile file(path);
      if (file.open(QIODevice::WriteOnly) && file.write(job.bytes) == job.bytes.size())
        saved = QStringLiteral(", saved to ") + path;
      else
        saved = QStringLiteral(", NOT saved (cannot write ") + path + QLatin1Char(')');
    }
    std::printf("--- job %d from %s: %lld bytes%s\n", index + 1, qPrintable(job.peer),
                static_cast<long long>(job.bytes.size()), qPrintable(saved));
    for (const QString& line : decodeEscPos(job.bytes)) std::printf("%s\n", qPrintable(line));
    std::printf("--- end of job %d\n\n", index + 1);
    std::fflush(stdout);
  });
  return app.exec();
}
