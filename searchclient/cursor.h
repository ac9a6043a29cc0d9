// The position of one first/next enumeration over a fixed sequence.
#ifndef SEARCHCLIENT_CURSOR_H
#define SEARCHCLIENT_CURSOR_H

#include <cstddef>

namespace krsearch {

// Yields the index of the element a Next(first) call returns, or `size` at the end. `first`
// restarts at index 0; otherwise the cursor moves on, so a fresh cursor starts at index 0 too,
// and once past the end it stays there.
class Cursor {
 public:
  size_t Next(bool first, size_t size) {
    if (first) next_ = 0;
    if (next_ >= size) return size;
    return next_++;
  }

 private:
  size_t next_ = 0;
};

}  // namespace krsearch

#endif  // SEARCHCLIENT_CURSOR_H
