// Keeps the shipped German language file complete: loads <folder>\de-de.vlang3 and
// <folder>\index.txt where they exist, stores every message's built-in text with its
// index entry and writes both back as the export does. Usage: zq_langfiles FOLDER
#include "ProjectMessages.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: zq_langfiles FOLDER\n", stderr);
        return 2;
    }
    const std::wstring folder = argv[1];
    TLang lang;
    lang.Load_Translation(folder + L"\\de-de.vlang3", folder + L"\\index.txt");
    Lang_StoreMessageDefaults(lang, LANG_EXPORT_VERSION);
    return lang.Save_Translation(folder + L"\\de-de.vlang3", folder + L"\\index.txt") ? 0 : 1;
}
