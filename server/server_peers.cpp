#include "server_peers.h"

#include "kill_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace dravenka::server {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Two lock bytes after the counter. The locks are advisory and per open file (OFD), so
// two stores in one process exclude each other too, and the kernel drops a dead
// holder's locks.
constexpr off_t turnByte = 8;     // held, exclusive, by the server that writes
constexpr off_t waitingByte = 9;  // held, shared, by every server waiting for the turn

constexpr auto pollInterval = 20us;
// How long a server that ends its turn stands back for a waiting one.
constexpr auto handOverTime = 2ms;

bool setLock(int fd, short type, off_t byte) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw StoreError("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

ServerPeers::ServerPeers(const std::string& dbPath) {
  const std::string path = dbPath + "-peers";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) fail("open", path);
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  struct stat status {};
  // Two servers starting together may both grow a new file; both grow it to the same size.
  if (fstat(fd_, &status) != 0 || (static_cast<std::size_t>(status.st_size) < pageSize &&
                                   ftruncate(fd_, static_cast<off_t>(pageSize)) != 0)) {
    close(fd_);
    fail("size", path);
  }
  page_ = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (page_ == MAP_FAILED) {
    close(fd_);
    fail("map", path);
  }
  commits_ = static_cast<std::uint64_t*>(page_);
  // Without per-file locks no server could ever take the turn: say so now.
  if (!setLock(fd_, F_RDLCK, waitingByte) || !setLock(fd_, F_UNLCK, waitingByte)) {
    munmap(page_, pageSize);
    close(fd_);
    fail("lock", path);
  }
}

ServerPeers::~ServerPeers() {
  munmap(page_, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  close(fd_);
}

bool ServerPeers::othersHold(long byte) const {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  return fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool ServerPeers::takeWriteTurn(std::chrono::milliseconds timeout) {
  if (setLock(fd_, F_WRLCK, turnByte)) return true;
  setLock(fd_, F_RDLCK, waitingByte);
  const auto deadline = Clock::now() + timeout;
  bool taken = false;
  while (!(taken = setLock(fd_, F_WRLCK, turnByte)) && Clock::now() < deadline) {
    std::this_thread::sleep_for(pollInterval);
  }
  setLock(fd_, F_UNLCK, waitingByte);
  return taken;
}

void ServerPeers::endWriteTurn() {
  setLock(fd_, F_UNLCK, turnByte);
  if (!othersHold(waitingByte)) return;
  const auto deadline = Clock::now() + handOverTime;
  while (Clock::now() < deadline && othersHold(waitingByte) && !othersHold(turnByte)) {
    std::this_thread::sleep_for(pollInterval);
  }
}

WriteTurn::WriteTurn(ServerPeers& peers, std::chrono::milliseconds timeout) : peers_(peers) {
  if (!peers_.takeWriteTurn(timeout)) throw StoreError("database: another server kept the write turn too long");
}

}  // namespace dravenka::server
