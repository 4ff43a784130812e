// The local back office: serves the demo branch on 127.0.0.1 so the till
// can be tried by hand without the real server.
//   backoffice [--port N]     (8787 unless told; 0 picks a free port)
#include <QCoreApplication>
#include <cstdio>

#include "demo_server.h"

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
  std::fflush(stdout);
  return app.exec();
}
