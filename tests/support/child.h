#pragma once
// A part of a test that must run in a process of its own: one that gives
// up root, or one that sees the file system differently.
#include <functional>
#include <string>

namespace kx9::test {

// Forks; the child runs prepare() and, when it succeeds, body(), whose
// failures it prints; the calling test fails when prepare() failed (with
// `unprepared` as the message) or the body had a failure.
void inChild(const std::function<bool()>& prepare, const std::string& unprepared,
             const std::function<void()>& body);

}  // namespace kx9::test
