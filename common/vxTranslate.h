// Texts the user reads that code without Qt decides (status lines, connection test results, system information).
// They are written in German, the built-in language, with the context of the window that shows them. The desktop
// program hands them to its translator once a language is loaded (SetTextTranslator); without a translator, as in
// the service, the German text stands.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

using TTextTranslator = std::function<std::string(const char* context, const char* source)>;
// Not thread-safe: set on the user-interface thread before the texts are asked for; an empty one removes it.
void SetTextTranslator(TTextTranslator translator);

// The source in the current language.
std::string Translated(const char* context, const char* source);

// The texts of one translation context (a window, a unit), named once in the file that shows them, as a
// constexpr constant holding the context's name; the constant called with a German text gives it translated.
// Each file gives its constant a name of its own, so files that are compiled together never clash.
template <typename Text, Text (*Translate)(const char* context, const char* source)>
struct TTextsOf {
  const char* context;
  Text operator()(const char* source) const { return Translate(context, source); }
};
using TTextContext = TTextsOf<std::string, Translated>;

// Marks a text that is handed to Translated later (from a table), as Qt's QT_TRANSLATE_NOOP does.
#define OV_TRANSLATE_NOOP(context, text) text
// The text with "%1" … "%9" replaced by the arguments in their order, as Qt's arg() does.
std::string WithArgs(std::string text, std::initializer_list<std::string> args);
// Why a system call failed (an errno value), in the current language: the reasons a settings or web-client file
// meets in practice by name, any other by its number.
std::string SystemErrorText(int error);
