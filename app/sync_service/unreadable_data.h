#pragma once

// What the till says while queued or held sales could not be read from the
// device store (see PosStore::unreadableLists): that data is kept on this
// till, so nothing may claim that everything is synced, and nobody should
// clear or reinstall the till before the back office has looked at it.
#include <QString>
#include <optional>

class PosStore;

// The sync status screen's warning: which lists, since when, that they are
// kept on this till and that it must not be cleared or reinstalled. None
// while every stored list reads.
std::optional<QString> unreadableDataWarning(const PosStore& store);

// The same in one line, for a short notice in place of an all-clear one
// ("Already up to date.", "Everything is already synced."). None while every
// stored list reads.
std::optional<QString> unreadableDataNotice(const PosStore& store);
