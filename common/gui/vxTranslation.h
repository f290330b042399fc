// Texts of the desktop program through the translator, and the switch of the language while windows are open.
// Every text a window shows is handed over in German (the built-in language) with its context. vxTr remembers what it
// gave for which source, so that after a switch RetranslateWidgets finds the texts on screen again and translates
// them anew; a text composed of pieces (a caption with a value, a message with its arguments) is the window's own to
// build again when it receives QEvent::LanguageChange.
#pragma once

#include <QString>

#include "common/vxTranslate.h"

// The text in the current language (the source itself without a translation).
QString vxTr(const char* context, const char* source);
// The texts a window shows, in its context (see TTextsOf).
using TWindowTexts = TTextsOf<QString, vxTr>;

// After a switch: in every widget, each text that shows exactly what vxTr last gave for a source (captions of labels
// and buttons, group and tab titles, window titles, tool tips, placeholders, menu entries, the items of fixed lists)
// gets that source's text in the current language; then every window receives QEvent::LanguageChange to build its
// composed texts anew. Texts typed by the user (editable fields and lists) are never touched.
void RetranslateWidgets();
