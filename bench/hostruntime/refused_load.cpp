// A large catalog file refused at its first line: how long TYRT_LoadCatalog takes to refuse it
// read as a file (in parallel parts) against read through a pipe (one reader, which stops at the
// refused line). The parts after a refused line need not be read at all.
//
// Usage: refused_load FILE ROUNDS
// Prints: file_ms pipe_ms (medians)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tyrt.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Milliseconds of one refused load of `path`.
double TimeLoad(const char* path) {
  char error[256];
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = TYRT_LoadCatalog(path, error, sizeof error);
  const auto end = std::chrono::steady_clock::now();
  if (result == 0) {
    std::fprintf(stderr, "%s was not refused\n", path);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The file written into a pipe by a thread of its own, loaded from the pipe's reading end.
double TimePipeLoad(const char* file) {
  int ends[2];
  if (pipe(ends) != 0) std::exit(1);
  std::thread writer([&] {
    const int in = open(file, O_RDONLY | O_CLOEXEC);
    std::vector<char> block(1 << 16);
    for (ssize_t n; in >= 0 && (n = read(in, block.data(), block.size())) > 0;) {
      if (write(ends[1], block.data(), static_cast<size_t>(n)) != n) break;  // the reader is done
    }
    if (in >= 0) close(in);
    close(ends[1]);
  });
  const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  const double ms = TimeLoad(path.c_str());
  close(ends[0]);  // the writer's next write fails, and it ends
  writer.join();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const int rounds = std::max(1, std::atoi(argv[2]));
  std::vector<double> file;
  std::vector<double> piped;
  for (int i = 0; i < rounds; ++i) {
    file.push_back(TimeLoad(argv[1]));
    piped.push_back(TimePipeLoad(argv[1]));
  }
  std::printf("%.3f %.3f\n", Median(file), Median(piped));
  return 0;
}
