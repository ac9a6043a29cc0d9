#include "last_error.h"

#include <cstdlib>
#include <cstring>

#include "thread_slot.h"
#include "utf8/utf8.h"

namespace krsearch {
namespace {

// A thread's text lives in a buffer of its own, made at its first nonempty text; a longer text
// is cut at a character boundary.
constexpr size_t kTextBytes = 512;

// What a thread holds when no buffer could be made for it: the reason of its last failure is
// lost, and it says so.
char gNoRoom[] = "out of memory (the reason could not be kept)";

void FreeText(void* text) {
  if (text != gNoRoom) std::free(text);
}

// Per thread, so that searches on different threads never see each other's reasons.
ThreadSlot gTexts(FreeText);

}  // namespace

void SetLastError(std::string_view reason) noexcept {
  char* text = static_cast<char*>(gTexts.get());
  if (reason.empty() && (text == nullptr || text == gNoRoom)) {
    if (text != nullptr) gTexts.set(nullptr);  // "" needs no buffer
    return;
  }
  if (text == nullptr || text == gNoRoom) {
    char* made = static_cast<char*>(std::malloc(kTextBytes));
    if (made == nullptr || !gTexts.set(made)) {
      std::free(made);
      // Allocates nothing once the thread has held a value of this slot; when it fails all
      // the same, the thread keeps the text it had.
      gTexts.set(gNoRoom);
      return;
    }
    text = made;
  }
  const size_t length = typs::utf8::PrefixLength(reason, kTextBytes - 1);
  std::memcpy(text, reason.data(), length);
  text[length] = '\0';
}

const char* LastError() noexcept {
  const char* text = static_cast<const char*>(gTexts.get());
  return text != nullptr ? text : "";
}

}  // namespace krsearch
