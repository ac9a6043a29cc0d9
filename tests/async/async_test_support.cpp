/*
 * Counts threads and directory entries by walking directories such as those of /proc, with -1 for
 * one that cannot be opened, and reads the host search out of a session for the fixture.
 */
#include "async_test_support.h"

#include <dirent.h>

#include <fstream>

#include "search_session.h"

namespace async_test {

int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
    std::string line;
    // A thread that ends during the walk leaves its file unreadable and is not counted. Linux
    // keeps only 15 characters of a thread's name, so a longer `name` never matches.
    if (std::getline(comm, line) && line == name) ++count;
  }
  closedir(tasks);
  return count;
}

int DirectoryEntries(const char* path) {
  int count = 0;
  DIR* directory = opendir(path);
  if (directory == nullptr) return -1;
  while (dirent* entry = readdir(directory)) count += entry->d_name[0] == '.' ? 0 : 1;
  closedir(directory);
  return count;
}

void* AsyncTest::HostSearchOf(SearchSession* session) { return session->hostSearch; }

}  // namespace async_test
