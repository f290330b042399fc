// Sanitizer settings for the programs that run the browser engine of the help window, linked only into sanitizer
// builds. The engine is a prebuilt library: it frees some objects with a size other than the one it made them with
// (a new/delete size mismatch AddressSanitizer would stop the program on), and it keeps process-wide objects to the
// end that LeakSanitizer would report. Neither is in this program's code; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

// With the engine's own libraries, those of the fonts it draws with.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libdbus-1.so\nleak:libnss3.so\n";
}
