// The service program speaks English. The helpers it shares with the desktop program say their texts in the
// desktop program's built-in German (common/vxTranslate.h); the service hands them these English texts, the same
// the desktop program's English resource holds, so that a refusal it prints is in one language throughout.
#pragma once

// Sets the text translator of the process to the service program's English texts.
void OVUseServiceTexts();
