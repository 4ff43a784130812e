#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Protects secrets at rest for the current user: the Windows data protection
// on Windows, AES-256-GCM under a per-user key file elsewhere.
class DataProtector {
 public:
  virtual ~DataProtector() = default;
  // Makes sure the protector can work (for the key file: read or create it).
  virtual bool ready(QString* error) = 0;
  virtual std::optional<QByteArray> protect(const QByteArray& plain) = 0;
  // None when the bytes were not protected by this protector or were altered.
  virtual std::optional<QByteArray> unprotect(const QByteArray& sealed) = 0;
};

#ifdef Q_OS_WIN
class WindowsDataProtector : public DataProtector {
 public:
  bool ready(QString*) override { return true; }
  std::optional<QByteArray> protect(const QByteArray& plain) override;
  std::optional<QByteArray> unprotect(const QByteArray& sealed) override;
};
#endif

// AES-256-GCM with a random 256-bit key kept in a file only the user can read
// (mode 0600), made on first use.
class KeyFileDataProtector : public DataProtector {
 public:
  explicit KeyFileDataProtector(QString keyPath);
  ~KeyFileDataProtector() override;
  bool ready(QString* error) override;
  std::optional<QByteArray> protect(const QByteArray& plain) override;
  std::optional<QByteArray> unprotect(const QByteArray& sealed) override;

  // The user's configuration folder.
  static QString defaultKeyPath();

 private:
  QString keyPath_;
  QByteArray key_;
};

// The protector for this platform.
std::unique_ptr<DataProtector> makePlatformProtector();
