#pragma once
// An office that is killed cannot remove the socket of its single-instance pipe, and every office
// started on a profile folder of its own names that socket anew: left alone they pile up in the
// system's temporary folder.
#include <chrono>
#include <string>

namespace ostrel {

// Removes this user's sockets in `folder` whose names start with `prefix`, that are older than
// `minAge` and that no process has bound any more (the kernel's table of sockets does not hold
// them, and a connection is refused).  A socket in use, or one an office is just setting up, is
// not touched; when the table cannot be read nothing is removed.  Gives the number removed.
int removeStalePipes(const std::string& folder, const std::string& prefix, std::chrono::seconds minAge);

// Where an office of this user keeps the socket of its pipe `pipeName`: in /tmp, whatever TMPDIR
// says.
std::string officePipePath(const std::string& pipeName);

// removeStalePipes for the single-instance pipes of this user's offices (older than ten seconds).
int removeStaleOfficePipes();

} // namespace ostrel
