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
// Marks a text that is handed to Translated later (from a table), as Qt's QT_TRANSLATE_NOOP does.
#define OV_TRANSLATE_NOOP(context, text) text
// The text with "%1" … "%9" replaced by the arguments in their order, as Qt's arg() does.
std::string WithArgs(std::string text, std::initializer_list<std::string> args);
