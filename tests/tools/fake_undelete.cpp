// A volume engine for the page tests, loaded by the page like undelete.dll: its volumes
// are the trees that "fake_volume.txt" beside it describes, one line per file:
//     D|Q:\Docs\a.txt|<condition>|<attributes>|<content>
// "D" a deleted file, "E" an existing one; a content "*N" stands for N bytes of
// FakeVolumeContent(N).
#include "tools/undelete_fake_engine.h"

#include <memory>
#include <sstream>

namespace {

std::wstring Widen(const std::string& utf8) {
    // The first call only measures the converted length and the second fills a string of that
    // size; an empty input gives an empty string.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::wstring OwnFolder() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(self, path, MAX_PATH);
    const std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\'));
}

// Holds one tree per drive letter, and the engine's Drives entries point at those trees. The trees
// are owned here, so those pointers stay valid only while this object lives.
struct Volumes {
    zqtest::FakeVolumeEngine engine;
    std::map<wchar_t, std::unique_ptr<zqtest::FakeVolumeTree>> trees;
    // Folder objects by their path below the drive ("Q:\Docs").
    std::map<std::wstring, TUndeleteObject*> folders;

    // Walks up the path recursively and creates each missing folder once, caching it by its full
    // path. For example, "Q:\Docs\Sub\a.txt" yields "Q:\Docs\Sub", whose parent "Q:\Docs" hangs
    // off the root. A slash at position 2 or earlier means the file sits directly under the drive.
    TUndeleteObject& FolderOf(zqtest::FakeVolumeTree& tree, const std::wstring& path) {
        const auto slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash <= 2) return *tree.Root();
        const std::wstring folder = path.substr(0, slash);
        auto it = folders.find(folder);
        if (it != folders.end()) return *it->second;
        TUndeleteObject& parent = FolderOf(tree, folder);
        TUndeleteObject& made = tree.Folder(parent, folder.substr(folder.find_last_of(L'\\') + 1));
        folders[folder] = &made;
        return made;
    }

    Volumes() {
        std::string text;
        const std::wstring description = OwnFolder() + L"\\fake_volume.txt";
        zq::unique_file file(::CreateFileW(description.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           0, nullptr));
        char chunk[4096];
        DWORD got = 0;
        while (file && ::ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got) text.append(chunk, got);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Drops the carriage return so files saved with CRLF endings parse the same as LF
            // files.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> f;
            std::stringstream s(line);
            for (std::string part; std::getline(s, part, '|');) f.push_back(part);
            // Lines with fewer than five fields, or with a path shorter than "Q:\a", are skipped.
            if (f.size() < 5 || f[1].size() < 4) continue;
            const std::wstring path = Widen(f[1]);
            // Upper-casing the letter puts "q:" and "Q:" paths in the same tree.
            const wchar_t letter = wchar_t(std::towupper(path[0]));
            auto& tree = trees[letter];
            if (!tree) {
                tree = std::make_unique<zqtest::FakeVolumeTree>();
                engine.Drives[letter] = tree.get();
            }
            std::string content = f[4];
            // A lone "*" is kept as literal content; only "*" followed by a count expands.
            if (content.size() > 1 && content[0] == '*') content = zqtest::FakeVolumeContent(std::stoul(content.substr(1)));
            tree->File(FolderOf(*tree, path), path.substr(path.find_last_of(L'\\') + 1), content,
                       uint32_t(std::stoul(f[2])), f[0] == "D", {}, uint32_t(std::stoul(f[3])));
        }
    }
};

} // namespace

extern "C" __declspec(dllexport) const TUNDELETE_EXPORT_TABLE* WINAPI UndeleteDLLEntryW() {
    // The static is built on the first call, so the description file is read once per process
    // before the engine's table is returned.
    static Volumes volumes;
    return zqtest::FakeVolumeEngine::Entry()();
}
