/*
 * Turns a UTF-8 text into its folded and accent-free forms, which stay in the folder until
 * AppendTo packs them into a part.
 */
#include "form_folder.h"

#include <algorithm>

#include "matcher.h"
#include "utf8/utf16.h"

namespace tyrt {

void FormFolder::Fold(std::string_view text) {
  utf16_.clear();
  // Enough for any text, as even a four-byte character takes only two units.
  utf16_.reserve(text.size());
  typs::utf16::AppendUtf8(text, &utf16_);
  FoldText(utf16_, &memo_, folded_);
  StripAccents(folded_, &memo_, loose_);
}

uint32_t FormFolder::AppendTo(CatalogPart& part) const {
  auto& chars = part.formChars;
  FoldedForms forms;
  forms.folded = static_cast<uint32_t>(chars.size());
  forms.foldedSize = static_cast<uint32_t>(AppendPackedClasses(folded_, chars));
  forms.loose = static_cast<uint32_t>(chars.size());
  // "öffnen" also stores "offnen"; a text that stripping leaves unchanged stores its characters
  // once.
  if (loose_.text != folded_.text) {
    forms.looseSize = static_cast<uint32_t>(AppendPackedClasses(loose_, chars));
  }
  forms.foldedMask = folded_.mask;
  forms.looseMask = loose_.mask;
  part.longestText = std::max({part.longestText, forms.foldedSize, forms.looseSize});
  part.forms.push_back(forms);
  return static_cast<uint32_t>(part.forms.size() - 1);
}

}  // namespace tyrt
