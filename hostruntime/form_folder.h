// Texts beyond plain ASCII folded into a catalog part's forms, as a catalog file or a list of
// lines is read.
#ifndef HOSTRUNTIME_FORM_FOLDER_H
#define HOSTRUNTIME_FORM_FOLDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog.h"
#include "folded_text.h"

namespace tyrt {

// Folds one text at a time into scratch space of its own, which serves the next text again.
// One per thread.
class FormFolder {
 public:
  // Folds `text` (UTF-8; an ill-formed byte reads as U+FFFD): its folded and accent-free forms.
  void Fold(std::string_view text);
  // How many characters the forms folded last take in a part's formChars.
  size_t Chars() const { return folded_.text.size() + loose_.text.size(); }
  // Appends the forms folded last to `part`: their characters, the FoldedForms, the longest
  // text. Returns their index in part.forms.
  uint32_t AppendTo(CatalogPart& part) const;

 private:
  FoldingMemo memo_;
  std::u16string utf16_;
  FoldedText folded_;
  FoldedText loose_;
};

}  // namespace tyrt

#endif  // HOSTRUNTIME_FORM_FOLDER_H
