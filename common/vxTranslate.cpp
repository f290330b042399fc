/*
 * Keeps one process-wide text translator and passes texts through it, falling back to the source
 * text when none is set. WithArgs fills %1..%9 placeholders in a text, and SystemErrorText builds
 * such texts for errno values.
 */
#include "common/vxTranslate.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace vxtranslate {

TTextTranslator& Current() {
  // Created on first use; SetTextTranslator replaces this same object.
  static TTextTranslator translator;
  return translator;
}

}  // namespace vxtranslate

void SetTextTranslator(TTextTranslator translator) { vxtranslate::Current() = std::move(translator); }

std::string Translated(const char* context, const char* source) {
  const TTextTranslator& translator = vxtranslate::Current();
  // An empty translator leaves the source text unchanged.
  return translator ? translator(context, source) : std::string(source);
}

std::string WithArgs(std::string text, std::initializer_list<std::string> args) {
  const std::vector<std::string> values(args);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // For a next character below '1' the unsigned cast wraps to a huge index, which the bounds
    // test rejects.
    const std::size_t index = static_cast<std::size_t>(next - '1');
    // Placeholders beyond the given values stay literal: "%3" with two values is copied as is.
    if (text[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
      out += values[index];
      // Skips the digit just consumed.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string SystemErrorText(int error) {
  constexpr TTextContext kSystemErrors{"TvxSystemErrors"};
  switch (error) {
    case EACCES:
    case EPERM: return kSystemErrors("Zugriff verweigert");
    case EROFS: return kSystemErrors("Das Dateisystem ist schreibgeschützt");
    case ENOSPC: return kSystemErrors("Kein Platz mehr auf dem Datenträger");
    case EDQUOT: return kSystemErrors("Das Speicherkontingent ist erschöpft");
    case ENOENT: return kSystemErrors("Datei oder Ordner nicht gefunden");
    case ENOTDIR: return kSystemErrors("Ein Teil des Pfades ist kein Ordner");
    case EISDIR: return kSystemErrors("Der Pfad ist ein Ordner");
    case EBUSY:
    case ETXTBSY: return kSystemErrors("Die Datei ist in Gebrauch");
    case EIO: return kSystemErrors("Ein-/Ausgabefehler");
    // Unlisted codes show their number: error 5 fills "%1" to give "Systemfehler 5" before
    // translation applies.
    default: return WithArgs(kSystemErrors("Systemfehler %1"), {std::to_string(error)});
  }
}
