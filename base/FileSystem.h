#pragma once

// The file system's names: what a folder holds, and the steps that name,
// rename and remove files. Paths are UTF-8 and become the system's own
// form only inside the layer. Failures come back as error codes in the
// system's words (empty on success).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace ostrel {

// True for anything but a folder at `path`, links followed (a zero-byte
// file counts).
bool FileExists(const std::string& path);

// The names in `folder` for which FileExists holds, from one read of the
// folder, looking at an entry itself only where the listing does not say
// what it is: each is handed to `visit` as it is read (valid for the call
// only), and a visit that answers false ends the reading. False when the
// folder can't be read.
bool ForEachFileIn(const std::string& folder, const std::function<bool(std::string_view name)>& visit);

// How many bytes the system gives a folder's own listing, a measure of how
// long reading it takes; nothing when `folder` can't be looked at.
std::optional<std::int64_t> FolderSize(const std::string& folder);

// Gives the file `from` the name `to` in one step, replacing a file of that
// name: whoever opens `to` finds the old file or the new one, never none.
std::error_code ReplaceFile(const std::string& from, const std::string& to);

// Gives an existing file a second name on the same volume (a hard link);
// fails when something already has that name.
std::error_code LinkFile(const std::string& existing, const std::string& name);

// Removes the name of a file; a missing one is a failure too, for the
// caller to ignore.
std::error_code RemoveFile(const std::string& path);

// Removes `folder` when it is an empty folder; anything else stays.
void RemoveEmptyFolder(const std::string& folder);

// Makes the changed names in `folder` ("" is the working folder) durable,
// as far as the system allows; a failure leaves the names as they were
// before, after a power loss.
void SyncFolder(const std::string& folder);

// Whether this process may add and rename files in `folder`, as the file
// system answers it (so a read-only mount counts for an administrator too);
// empty when it may.
std::error_code CanWriteIn(const std::string& folder);

// Creates each missing folder of `path` such that only its user may look
// into it or add files there (0700); a folder that exists stays as it is.
// Fails when the last part exists and is no folder.
std::error_code MakePrivateFolders(const std::string& path);

// The folder under which this user's cache of any program belongs:
// $XDG_CACHE_HOME when it is absolute, else ~/.cache. Raises EFileError
// "Cannot find the home folder" when there is none.
std::string UserCacheBase();

} // namespace ostrel
