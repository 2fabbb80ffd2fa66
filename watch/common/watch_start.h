// The start every watching program with windows makes before its form: its title, the
// Windows version, the data folders and the interface language, each failure with its box.
#pragma once

// False when the program must end (the user has been told why).
bool WatchProgram_Start(const wchar_t* title);
// The answer to "-SAVE": these programs keep no translation of their own to save.
void WatchProgram_TranslationSaved();
