// Writes old-generation result files (".QSN") for the import's tests: typed values, item
// trees and the whole layout, with every structure text open to change.
#pragma once

#include "text_helpers.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zqtest {

// A run of typed values.
class Qsn {
public:
    std::string bytes;

    size_t size() const { return bytes.size(); }
    int32_t Here() const { return static_cast<int32_t>(bytes.size()); }

    Qsn& I(int32_t v) {  // type 4
        bytes += '\x04';
        return Le(static_cast<uint32_t>(v), 4);
    }
    Qsn& I8(int8_t v) {  // type 2
        bytes += '\x02';
        return Le(static_cast<uint8_t>(v), 1);
    }
    Qsn& I16(int16_t v) {  // type 3
        bytes += '\x03';
        return Le(static_cast<uint16_t>(v), 2);
    }
    Qsn& B(bool v) {
        bytes += v ? '\x09' : '\x08';
        return *this;
    }
    // Type 12: 4-byte length and ANSI bytes.
    Qsn& S(const std::wstring& s) {
        const std::string a = Text_ToAnsiCodePage(s);
        bytes += '\x0C';
        Le(static_cast<uint32_t>(a.size()), 4);
        bytes += a;
        return *this;
    }
    // Type 6: 1-byte length and ANSI bytes.
    Qsn& S6(const std::wstring& s) {
        const std::string a = Text_ToAnsiCodePage(s);
        bytes += '\x06';
        Le(static_cast<uint32_t>(a.size()), 1);
        bytes += a;
        return *this;
    }
    // Type 18: 4-byte length in UTF-16 units and UTF-16LE.
    Qsn& S18(const std::wstring& s) {
        bytes += '\x12';
        Le(static_cast<uint32_t>(s.size()), 4);
        for (wchar_t c : s) Le(static_cast<uint16_t>(c), 2);
        return *this;
    }
    // Type 20: 4-byte length and UTF-8.
    Qsn& S20(const std::wstring& s) {
        std::string u(s.size() * 4, '\0');
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), u.data(),
                                            static_cast<int>(u.size()), nullptr, nullptr);
        u.resize(static_cast<size_t>(n > 0 ? n : 0));
        bytes += '\x14';
        Le(static_cast<uint32_t>(u.size()), 4);
        bytes += u;
        return *this;
    }
    Qsn& Raw(const std::string& b) {
        bytes += b;
        return *this;
    }
    Qsn& Add(const Qsn& other) { return Raw(other.bytes); }
    Qsn& Le(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
};

// One node of an item tree.
struct OldItem {
    std::wstring Name;
    int32_t Attributes = 0;
    int32_t DataOffset = 0;
    std::vector<OldItem> Children;
};

inline void WriteItem(Qsn& q, const OldItem& item) {
    q.S(item.Name).I(item.Attributes).I(0).I(0).B(false).I(item.DataOffset).I(static_cast<int32_t>(item.Children.size()));
    for (const auto& c : item.Children) WriteItem(q, c);
}

inline void WriteTree(Qsn& q, const std::vector<OldItem>& items) {
    q.I(static_cast<int32_t>(items.size()));
    for (const auto& i : items) WriteItem(q, i);
}

inline const wchar_t* const kOldLogMarker = L"* THIS IS A QUELLSPAN SELECTION DATAFILE *";

// The whole layout. Data blocks begin with one filler byte, so that no offset is 0.
struct OldLogLayout {
    std::wstring Header = L"* THIS IS A QUELLSPAN RESULT DATAFILE3 *";
    std::wstring User;
    // Rows 3, 5, 7, 9, 11, 14 and 17.
    std::array<std::wstring, 7> Markers{kOldLogMarker, kOldLogMarker, kOldLogMarker, L"idNocheckFiles",
                                        kOldLogMarker, kOldLogMarker, kOldLogMarker};
    // The first item tree as bytes, in place of the usual one.
    std::optional<Qsn> FirstTree;
    std::vector<OldItem> Registry;
    // The registry block's size as written, in place of its real one.
    std::optional<int32_t> RegistrySize;
    Qsn RegistryBlock = Qsn().Raw(std::string(1, '\0'));
    std::vector<OldItem> Files;
    Qsn FileBlock = Qsn().Raw(std::string(1, '\0'));
    // Where the system files' block size begins: every byte before it must be there.
    size_t StructureEnd = 0;

    std::string Build() {
        Qsn q;
        q.S(Header).S(User);
        q.S(Markers[0]);
        if (FirstTree) q.Add(*FirstTree);
        else WriteTree(q, {{L"Selection", 0, 0, {{L"One", 0, 5, {}}}}});
        q.S(Markers[1]);
        WriteTree(q, {});
        q.S(Markers[2]);
        WriteTree(q, {{L"Third", 0x10, 0, {}}});
        q.S(Markers[3]);
        q.I(2).S(L"C:\\skip\\one").S6(L"two");
        q.S(Markers[4]);
        WriteTree(q, Registry);
        q.I(RegistrySize.value_or(static_cast<int32_t>(RegistryBlock.size()))).Add(RegistryBlock);
        q.S(Markers[5]);
        WriteTree(q, Files);
        q.I(static_cast<int32_t>(FileBlock.size())).Add(FileBlock);
        q.S(Markers[6]);
        WriteTree(q, {{L"System", 0, 3, {}}});
        StructureEnd = q.size();
        q.I(3).Raw("xyz");
        return q.bytes;
    }
};

} // namespace zqtest
