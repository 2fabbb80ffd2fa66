// The language menu: captions from the system's language names, flags from the program
// folder; bitmaps are centred on a 16 x 16 picture with white as the transparent colour.
#include "SprachenHilfeMenu.h"
#include "vurn_disk.h"

#include "SprachenHilfe.h"
#include "vurn_apptools2.h"
#include "win_handles.h"

#include <windows.h>

namespace {

// Compares the last Tail.size() characters ordinally while ignoring case, so ".PNG" matches
// ".png".
bool EndsWithNoCase(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() &&
           ::CompareStringOrdinal(s.c_str() + s.size() - tail.size(), static_cast<int>(tail.size()), tail.c_str(),
                                  static_cast<int>(tail.size()), TRUE) == CSTR_EQUAL;
}

// Centres the picture on a 16 x 16 canvas cleared to 0; for example, a 12 x 10 picture lands at
// offset 2, 3. Every pure white pixel then becomes 0.
zq::ui::Bitmap32 FlagFromBitmap(const zq::ui::Bitmap32& picture) {
    using namespace zq::ui;
    Bitmap32 flag(16, 16, 0);
    flag.CopyFrom(picture, (16 - picture.Width()) / 2, (16 - picture.Height()) / 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Argb c = flag.Pixel(x, y);
            if (ArgbR(c) == 255 && ArgbG(c) == 255 && ArgbB(c) == 255) flag.SetPixel(x, y, 0);
        }
    return flag;
}

} // namespace

std::wstring Lang_FlagFile(const std::wstring& programFolder, const TLangFileInfo& file) {
    const std::wstring flags = programFolder + L"\\Flags\\";
    // Takes the part before the first "-", for example "pt" for "pt-br"; a culture without "-" is
    // used whole.
    const std::wstring ll = file.CultureName.substr(0, file.CultureName.find(L'-'));
    // The first existing candidate wins, in this order: the file's own PNG, the culture PNG, the
    // culture BMP, then the ll-ll BMP such as pt-pt.bmp.
    for (const std::wstring& candidate :
         {programFolder + L"\\Translation\\" + file.BaseName + L".png", flags + file.CultureName + L".png",
          flags + file.CultureName + L".bmp", flags + ll + L"-" + ll + L".bmp"})
        if (File_Exists(candidate)) return candidate;
    WIN32_FIND_DATAW fd;
    // As a last resort, takes the first non-folder match of ll-*.bmp in the order the search
    // returns.
    zq::unique_find find(::FindFirstFileW((flags + ll + L"-*.bmp").c_str(), &fd));
    if (find) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return flags + fd.cFileName;
        } while (::FindNextFileW(find.get(), &fd));
    }
    return {};
}

void Lang_BuildLanguageMenuIn(const std::wstring& programFolder, TLangMenuParent& parent,
                              zq::ui::TPngImageList& images) {
    for (size_t i = 0; i < g_LangFiles.size(); ++i) {
        const TLangFileInfo& file = g_LangFiles[i];
        TLangMenuItem item;
        item.Caption = Get_LanguageName(file.Lcid);
        // The scan index plus one; for example, the third scanned file gets 3.
        item.HelpContext = static_cast<int>(i) + 1;
        item.OnClick = parent.OnClick;
        // Compared by LCID, so every file that shares the chosen LCID is checked.
        item.Checked = file.Lcid == g_InterfaceLanguageLCID;
        const std::wstring flagFile = Lang_FlagFile(programFolder, file);
        zq::ui::Bitmap32 picture;
        if (!flagFile.empty() && picture.LoadFromFile(flagFile))
            item.ImageIndex = images.Add(EndsWithNoCase(flagFile, L".png") ? picture : FlagFromBitmap(picture));
        parent.Items.push_back(std::move(item));
    }
}

void Lang_BuildLanguageMenu(TLangMenuParent& parent, zq::ui::TPngImageList& images) {
    Lang_BuildLanguageMenuIn(App_System().ProgramFolder, parent, images);
}
