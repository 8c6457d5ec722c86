#pragma once
// Cases about the names under /dev that stand for a process's own
// descriptors (/dev/stdout, /dev/fd/N). Given to the real /dev, a regression
// that replaces its target by a rename would replace a node of the host, as
// root. So such a case runs where /dev is a directory of the test's own.
#include <functional>

namespace kx9::test {

// Runs body in a forked child with a mount namespace of its own, whose /dev
// is a fresh temporary directory holding only stdout, stderr and fd, links
// to the process's descriptors as the host's are. The body's failures fail
// the calling test; the directory goes when the child has ended.
void withOwnDev(const std::function<void()>& body);

}  // namespace kx9::test
