// Preloaded into kx9edit by the crash tests: a real fault of the program's
// own, in its main thread, at a moment the test picks. When the file named by
// KX9_FAULT_FILE exists, the next poll() removes it and faults: KX9_FAULT_KIND
// "segv" writes through a null pointer, "abort" calls abort(), and "twice"
// faults as "segv" and again at the first open() after it (inside the
// crash's own handler).
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> faulted{false};

bool kindIs(const char* kind) {
  const char* k = std::getenv("KX9_FAULT_KIND");
  return k != nullptr && std::strcmp(k, kind) == 0;
}

void fault() {
  faulted.store(true);
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

template <class Open>
int openAfter(const char* name, const char* path, int flags, va_list args) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  if (faulted.load() && kindIs("twice")) fault();
  static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
  return real(path, flags, mode);
}

}  // namespace

extern "C" int poll(struct pollfd* fds, nfds_t n, int timeout) {
  using Poll = int (*)(struct pollfd*, nfds_t, int);
  static const auto real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
  const char* file = std::getenv("KX9_FAULT_FILE");
  if (file != nullptr && ::unlink(file) == 0) {
    if (kindIs("abort")) std::abort();
    fault();
  }
  return real(fds, n, timeout);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = openAfter<int (*)(const char*, int, ...)>("open", path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = openAfter<int (*)(const char*, int, ...)>("open64", path, flags, args);
  va_end(args);
  return fd;
}
