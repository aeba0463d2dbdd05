#pragma once
// Paths taken from the manifest or from a package must stay inside the run folder.
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::updater {

// Splits a relative name ("/" or "\" separated) into a clean relative path ("a/b/c"): "." parts
// and empty parts dropped.  nullopt for an absolute name, a drive letter, any ".." part, or a name
// that is empty after cleaning.
std::optional<std::string> cleanRelative(std::string_view name);

// `folder` + "/" + the clean form of `name`, when `name` is a clean relative path and the deepest
// part of the result that exists on disk resolves (through any links) inside `folder`.
std::optional<std::string> insideFolder(const std::string& folder, std::string_view name);

// True when the existing path `path` (or its deepest existing ancestor) resolves inside `folder`.
bool resolvesInside(const std::string& folder, const std::string& path);

} // namespace ostrel::updater
