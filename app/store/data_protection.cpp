/*
 * Seals and opens byte strings, through the system's data protection on Windows and with
 * AES-256-GCM under a key file elsewhere. With the key file, a sealed value is a version byte, the
 * nonce, the ciphertext and the tag, a layout that protect() and unprotect() must share. Both get
 * the key through ready() on first use, and it then stays in key_ until the object is destroyed.
 */
#include "store/data_protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "store/private_files.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
constexpr int kKeyBytes = 32;
// The nonce length OpenSSL's GCM takes by default, so no call has to set it.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr char kVersion = 1;  // first byte of every sealed value

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};
}  // namespace

KeyFileDataProtector::KeyFileDataProtector(QString keyPath) : keyPath_(std::move(keyPath)) {}

KeyFileDataProtector::~KeyFileDataProtector() {
  // Do not leave the key lying around in freed memory.
  key_.fill('\0');
}

QString KeyFileDataProtector::defaultKeyPath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return QDir(dir).filePath(QStringLiteral("device-store.key"));
}

std::optional<QString> KeyFileDataProtector::missingKey() const {
  if (key_.size() == kKeyBytes || QFileInfo::exists(keyPath_)) return std::nullopt;
  return keyPath_;
}

#ifndef Q_OS_WIN
namespace {
// Makes the folder's entries (a file made in it) durable.
bool syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
}  // namespace
#endif

// key_ is set only when all went well, so after a failure the next call starts over.
bool KeyFileDataProtector::ready(QString* error) {
  if (key_.size() == kKeyBytes) return true;
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  QFile file(keyPath_);
  if (file.exists()) {
    // A key file made before (or put back by hand) is the user's alone too.
    makePrivateFile(keyPath_, false);
    if (!file.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("cannot read the key file %1").arg(keyPath_));
    QByteArray key = file.readAll();
    // A file of the wrong size is reported, not replaced: a new key could not open values sealed
    // with the old one.
    if (key.size() != kKeyBytes)
      return fail(QStringLiteral("the key file %1 is damaged").arg(keyPath_));
    key_ = key;
    return true;
  }
  const QString folder = QFileInfo(keyPath_).absolutePath();
  // The folders made here, from the top down: each one's entry is in the
  // folder above it.
  QStringList made;
  // Has to run before the folders are made, while the missing ones can still be told apart. With
  // only /a there, /a/b/c gives /a/b, then /a/b/c. The second test ends the climb at the root,
  // whose path is itself.
  for (QString at = folder; !QFileInfo::exists(at) && QFileInfo(at).path() != at;
       at = QFileInfo(at).path())
    made.prepend(at);
  if (!makePrivateFolder(folder))
    return fail(QStringLiteral("cannot create the folder for %1").arg(keyPath_));
  QByteArray key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
    return fail(QStringLiteral("no random source for the store key"));
#ifndef Q_OS_WIN
  // Create it readable by the user only from the first byte on.
  const int fd = ::open(QFile::encodeName(keyPath_).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // O_EXCL makes the open fail if the file has appeared since the check above, so a key another
  // program just made is not overwritten.
  if (fd < 0) return fail(QStringLiteral("cannot create the key file %1").arg(keyPath_));
  const bool written = ::write(fd, key.constData(), kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
  ::close(fd);
  // The key's entry in its folder (and the folders made for it) must last
  // too: a power cut must not keep values sealed with a key that is gone.
  bool entered = written && syncFolder(folder);
  for (const QString& f : std::as_const(made)) entered = entered && syncFolder(QFileInfo(f).path());
  if (!entered) {
    // A partly written file left here would make the next ready() report a damaged key instead of
    // making a new one.
    QFile::remove(keyPath_);
    return fail(QStringLiteral("cannot write the key file %1").arg(keyPath_));
  }
#else
  Q_UNUSED(made);
  if (!file.open(QIODevice::WriteOnly) || file.write(key) != kKeyBytes)
    return fail(QStringLiteral("cannot write the key file %1").arg(keyPath_));
  file.close();
#endif
  // Taken into use only once it is in its file; otherwise values could be sealed with a key that
  // is lost when the program ends.
  key_ = key;
  return true;
}

// The result is 29 bytes longer than the input: for 100 bytes the nonce starts at 1, the
// ciphertext at 13 and the tag at 113, 129 in all.
std::optional<QByteArray> KeyFileDataProtector::protect(const QByteArray& plain) {
  if (key_.size() != kKeyBytes && !ready(nullptr)) return std::nullopt;
  QByteArray out(1 + kNonceBytes + plain.size() + kTagBytes, '\0');
  out[0] = kVersion;
  auto* nonce = reinterpret_cast<unsigned char*>(out.data() + 1);
  auto* body = nonce + kNonceBytes;
  // Each value needs a nonce of its own: using one twice under the same key breaks both GCM's
  // secrecy and its check against changes.
  if (RAND_bytes(nonce, kNonceBytes) != 1) return std::nullopt;
  CipherCtx c;
  int len = 0;
  // The tag can be fetched only after the final step, which adds no bytes in GCM, so the
  // ciphertext is as long as the input.
  if (!c.ctx ||
      EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.constData()), nonce) != 1 ||
      EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                        int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) != 1)
    return std::nullopt;
  return out;
}

// Looks at length and version only; the shortest form, 29 bytes, is a sealed empty value.
bool KeyFileDataProtector::looksProtected(const QByteArray& sealed) const {
  return sealed.size() >= 1 + kNonceBytes + kTagBytes && sealed[0] == kVersion;
}

std::optional<QByteArray> KeyFileDataProtector::unprotect(const QByteArray& sealed) {
  if (key_.size() != kKeyBytes && !ready(nullptr)) return std::nullopt;
  if (sealed.size() < 1 + kNonceBytes + kTagBytes || sealed[0] != kVersion) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData() + 1);
  const auto* body = nonce + kNonceBytes;
  const int bodyLen = int(sealed.size()) - 1 - kNonceBytes - kTagBytes;
  QByteArray plain(bodyLen, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  QByteArray tag(reinterpret_cast<const char*>(body + bodyLen), kTagBytes);
  CipherCtx c;
  int len = 0;
  // The final step compares the tag, so the tag must be set before it. What the update step wrote
  // to plain is unproven until then and is not returned on a failure.
  if (!c.ctx ||
      EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key_.constData()), nonce) != 1 ||
      EVP_DecryptUpdate(c.ctx, out, &len, body, bodyLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.ctx, out + len, &len) != 1)
    return std::nullopt;  // wrong key or altered bytes
  return plain;
}

#ifdef Q_OS_WIN
std::optional<QByteArray> WindowsDataProtector::protect(const QByteArray& plain) {
  DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Zentika POS", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out))
    return std::nullopt;
  QByteArray bytes(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
  LocalFree(out.pbData);
  return bytes;
}

std::optional<QByteArray> WindowsDataProtector::unprotect(const QByteArray& sealed) {
  DATA_BLOB in{DWORD(sealed.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(sealed.constData()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::nullopt;
  QByteArray bytes(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
  // Wipes the system's copy of the plain bytes before its memory is given back.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return bytes;
}

std::unique_ptr<DataProtector> makePlatformProtector() {
  return std::make_unique<WindowsDataProtector>();
}
#else
// No key file is read or made here; that waits for the first ready(), protect() or unprotect().
std::unique_ptr<DataProtector> makePlatformProtector() {
  return std::make_unique<KeyFileDataProtector>(KeyFileDataProtector::defaultKeyPath());
}
#endif
