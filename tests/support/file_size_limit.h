// Makes writes fail part-way: while an object of this type lives, no file
// may grow beyond a number of bytes (a longer write fails with EFBIG instead
// of raising SIGXFSZ), also for a user whom permissions would not stop.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace Test {

class File_size_limit {
 public:
  explicit File_size_limit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved_;
    l.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~File_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }
  File_size_limit(const File_size_limit&) = delete;
  File_size_limit& operator=(const File_size_limit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

}  // namespace Test
