/*
 * Moves the calling thread into a network namespace of its own. It first unshares the network
 * namespace directly. Where that is refused, it unshares a user namespace along with it and maps
 * the caller's uid and gid to root inside. Either way it then brings loopback up, using
 * interface-flag ioctls on a throwaway datagram socket.
 */
#include "testkit/netns.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace testkit {

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // A file that cannot be opened leaves the stream failed, so the flush reports false.
  return static_cast<bool>(out.flush());
}

bool LoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool EnterOwnNetworkNamespace() {
  if (unshare(CLONE_NEWNET) != 0) {
    // Not root: a user namespace of our own gives the right to make a network namespace.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    // The kernel wants "deny" here before an unprivileged process may write gid_map; this write's
    // own result is not checked, only the map writes decide.
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      return false;
    }
  }
  return LoopbackUp();
}

}  // namespace testkit
