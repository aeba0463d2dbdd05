#pragma once
// Moves a set of prepared files into a folder all at once, or not at all.
//
// The files wait in the work area `<folder>/.update-work/new/` (same file system, so every move is
// a rename).  A journal in the work area lists them before the first rename; the old files go to
// `.update-work/old/` and the new ones take their places.  Any failure puts every old file back.
// A crash or power cut in the middle leaves the journal behind: the next start of either program
// calls recoverInterruptedSwap, which undoes an unfinished swap or completes the clean-up of a
// finished one, so the folder is always entirely old or entirely new.
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// The work area's name inside the folder; no file of an update may use it.
inline constexpr const char* kSwapWorkFolder = ".update-work";

// The folder part of a relative path ("" for a bare name).
std::string parentOf(const std::string& path);
// The folders of `relative` ('/'-separated) below `base`, created as needed; false when one cannot
// be made or an existing one is not a real folder (a link never counts as one).
bool makeFolders(const std::string& base, const std::string& relative);

// `folder` + "/" + kSwapWorkFolder, and its parts.
std::string swapWorkFolder(const std::string& folder);
std::string swapNewFolder(const std::string& folder);

// One update at a time: an exclusive lock on the folder itself, held while a package is staged
// and swapped in, released with the object (or with the process, however it ends).
class SwapLock {
public:
    explicit SwapLock(const std::string& folder);
    ~SwapLock();
    SwapLock(const SwapLock&) = delete;
    SwapLock& operator=(const SwapLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct SwapHooks {
    // Called after each rename of the swap (1, 2, ...) and once with 0 after the commit point;
    // tests end the process here to play a power cut.
    std::function<void(int step)> afterStep;
};

// Call with a SwapLock held.  Moves `files` (clean relative paths, present as regular files under
// swapNewFolder(folder)) and creates the folders `folders` (clean relative paths) in `folder`.
// True when every file is in place and the work area is gone; on false the folder is as before
// and `error` says why.
bool swapIntoFolder(const std::string& folder, const std::vector<std::string>& files,
                    const std::vector<std::string>& folders, std::string& error, const SwapHooks* hooks = nullptr);

enum class SwapRecovery { Nothing, Completed, Undone, Failed, Busy };

// Finishes or undoes a swap that was interrupted, and removes a work area left behind.  Takes the
// folder's lock unless `held` is the caller's; Busy (nothing touched) while another holds it.
SwapRecovery recoverInterruptedSwap(const std::string& folder, const SwapLock* held = nullptr);

} // namespace ostrel
