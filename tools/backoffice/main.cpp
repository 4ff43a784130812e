// The local back office: serves the demo branch on 127.0.0.1 so the till
// can be tried by hand without the real server.
//   backoffice [--port N]     (8787 unless told; 0 picks a free port)
// SIGUSR1 makes it go away (the till then cannot reach it) and, sent again,
// come back on the same port.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "demo_server.h"

namespace {
// The signal handler only writes a byte here; the event loop reads it.
int signalPair[2] = {-1, -1};

void onAwaySignal(int) {
  const char byte = 1;
  const ssize_t written = ::write(signalPair[1], &byte, 1);
  (void)written;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 8787;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    bool ok = false;
    if (args[i] == QLatin1String("--port") && i + 1 < args.size()) {
      const uint value = args[++i].toUInt(&ok);
      ok = ok && value <= 65535;
      port = quint16(value);
    }
    if (!ok) {
      std::fprintf(stderr, "usage: backoffice [--port N]\n");
      return 2;
    }
  }

  DemoServer server;
  server.log = [](const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  };
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPair) != 0) {
    std::perror("backoffice: socketpair");
    return 1;
  }
  QSocketNotifier awaySwitch(signalPair[0], QSocketNotifier::Read);
  QObject::connect(&awaySwitch, &QSocketNotifier::activated, [&server] {
    char byte = 0;
    const ssize_t got = ::read(signalPair[0], &byte, 1);
    (void)got;
    if (server.away())
      server.comeBack();
    else
      server.goAway();
  });
  struct sigaction action = {};
  action.sa_handler = onAwaySignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);

  if (!server.listen(port)) {
    std::fprintf(stderr, "backoffice: cannot listen on 127.0.0.1:%u (is it already running?)\n",
                 unsigned(port));
    return 1;
  }
  const CatalogueCounts counts = countCatalogue(server.branch());
  std::printf("Zentika demo back office on %s (this computer only)\n", qPrintable(server.origin()));
  std::printf(
      "Branch %s: %d products (%d with shades, %d without stock keeping, %d low, %d sold "
      "out)\n",
      server.branch().location.value("name", "").c_str(), counts.products, counts.withShades,
      counts.untracked, counts.low, counts.out);
  std::printf("Demo sign-ins:\n");
  for (const DemoAccount& a : server.branch().accounts) {
    std::printf("  %-15s %-20s password %s", qPrintable(a.roleLabel), qPrintable(a.email),
                qPrintable(a.password));
    if (!a.secondFactorCode.isEmpty())
      std::printf(", verification code %s", qPrintable(a.secondFactorCode));
    if (!a.pin.isEmpty()) std::printf(", POS PIN %s", qPrintable(a.pin));
    std::printf("\n");
  }
  std::printf("To go away and come back: kill -USR1 %lld\n", static_cast<long long>(::getpid()));
  std::fflush(stdout);
  return app.exec();
}
