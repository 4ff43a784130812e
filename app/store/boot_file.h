#pragma once

// The stored boot bundle's text in a file of its own beside the device store.
// A branch catalogue runs to tens of megabytes: kept apart, writing it holds
// up none of the store's other writes (a sale being queued), and it can be
// written away from the UI thread. Each write replaces the whole file at
// once (a new file, made durable, then renamed over the old one), so a till
// ended in the middle of one finds the old text or the new one, never a mix.
//
// The file holds the text as UTF-8. It is read once at start-up; after that
// only the writer's jobs touch it (one at a time, in order).
#include <QString>
#include <functional>
#include <optional>

class BootFile {
 public:
  // `path`: the file; its temporary sibling is `path` followed by ".new".
  explicit BootFile(QString path);

  // The stored text, none when there is no file. False (with a reason)
  // when the file is there and cannot be read.
  bool read(std::optional<QString>& text, QString* error = nullptr) const;
  // Replaces the stored text, or removes the file for none; true once that
  // is durable. On failure the file holds what it held before.
  bool write(const std::optional<QString>& text) const;

  const QString& path() const { return path_; }

  // Tests: runs on the writing thread once the new text is durable and
  // before it replaces the old one (a test holds the write there).
  static void setBeforeReplaceForTests(std::function<void()> hook);

 private:
  QString path_;
};
