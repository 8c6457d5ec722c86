#include "wind/stdfds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx9 {

StandardDescriptors openMissingStandardDescriptors() {
  bool closed[3] = {false, false, false};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // The lowest free descriptor is this one, as the ones below are open.
    (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  return {closed[0], closed[1], closed[2]};
}

void tellUser(const StandardDescriptors& found, const char* message) {
  int fd = STDERR_FILENO;
  if (found.errorClosed) {
    // Non-blocking: a terminal that is gone must not hold the program up.
    fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
  }
  const std::size_t n = std::strlen(message);
  while (::write(fd, message, n) < 0 && errno == EINTR) {
  }
  if (fd != STDERR_FILENO) ::close(fd);
}

}  // namespace kx9
