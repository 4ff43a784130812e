#pragma once

#include <QString>

// Folders and files of the device store that belong to the signed-in user
// alone: held sales carry customers' names and phone numbers, the boot data
// the staff's details. On Windows the per-user profile already keeps them
// private, and these only create what is missing.

// Creates `path` and every missing folder above it, each for the user alone
// (0700). A folder that exists already is left as it is.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// Makes an existing file readable and writable by the user alone (0600), or
// creates it empty with those rights when it is missing and `create` is set.
// Best effort: whoever opens the file next reports what really fails.
void makePrivateFile(const QString& path, bool create);
