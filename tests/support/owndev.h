#pragma once
// Cases about the names that stand for a process's own descriptors. Given
// to the host's /dev, a regression that replaces its target by a rename would
// replace a node of the host, as root. So such a case runs where /dev is a
// directory of the test's own, and takes the names from here. (The names
// under /proc need no such care: procfs takes no new entry, so no rename can
// replace one.)
#include <functional>
#include <string>
#include <vector>

namespace kx9::test {

// Runs body in a forked child with a mount namespace of its own, whose /dev
// is a fresh temporary directory holding only stdout, stderr and fd, links
// to the process's descriptors as the host's are. The body's failures fail
// the calling test; the directory goes when the child has ended.
void withOwnDev(const std::function<void()>& body);

// The name of `name` in the body's own /dev (ownDev("stdout")).
std::string ownDev(const std::string& name);

// The names that stand for standard output, as the body of withOwnDev sees
// them: in its /dev, its /dev/fd and its /proc.
std::vector<std::string> standardOutputNames();

}  // namespace kx9::test
