#pragma once

// The structural check of a staged bundle: only regular files, folders, and links that stay
// inside the innermost framework enclosing them.

#include "result.h"

#include <filesystem>
#include <optional>

namespace libtarnwick::updater {

// Walks `path` without following links. Fails on the first offending entry, in listing order:
// "[root-update] symlink outside framework: " + path (a link with no enclosing ".framework"
// folder), "[root-update] symlink in update bundle: " + path (a link resolving outside it),
// "[root-update] unsupported file in update bundle: " + path (device, pipe, socket), or the
// system's error (unreadable entries, a dangling link inside a framework).
qel_common::Result<void> check_update_bundle_files(const std::filesystem::path& path,
                                                   const std::optional<std::filesystem::path>& framework_root);

} // namespace libtarnwick::updater
