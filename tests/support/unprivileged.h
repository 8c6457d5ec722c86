#pragma once
// Cases that only mean something when permission bits are obeyed. Root
// ignores them, and CI runs as root: such a case runs its body in a forked
// child that has given up root, so it runs everywhere and is never skipped.
#include <functional>
#include <string>

namespace kx9::test {

// Runs `body` as an unprivileged user: directly when the process is not
// root, else in a child that first hands `dir` (a test's own temporary
// directory, with everything in it) to the user nobody and then drops to
// nobody's gid and uid. The body's failures are printed by the child and
// fail the calling test.
void asUnprivileged(const std::string& dir, const std::function<void()>& body);

}  // namespace kx9::test
