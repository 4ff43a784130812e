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
  // Where the key belongs when there is none yet, so that ready() would make
  // a new one; none when the protector has its key (or needs none).
  virtual std::optional<QString> missingKey() const { return std::nullopt; }
  // The file that holds the key; none when the key is not a file's.
  virtual std::optional<QString> keyFile() const { return std::nullopt; }
  // Whether the bytes have the form of a protected value (under any key),
  // as opposed to damaged bytes.
  virtual bool looksProtected(const QByteArray& sealed) const { return !sealed.isEmpty(); }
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
// (mode 0600, also for a key file made before), made on first use.
class KeyFileDataProtector : public DataProtector {
 public:
  explicit KeyFileDataProtector(QString keyPath);
  ~KeyFileDataProtector() override;
  bool ready(QString* error) override;
  std::optional<QString> missingKey() const override;
  std::optional<QString> keyFile() const override { return keyPath_; }
  bool looksProtected(const QByteArray& sealed) const override;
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
