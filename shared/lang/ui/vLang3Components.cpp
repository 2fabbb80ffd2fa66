// The translation engine's walk over the component model: which text slot a text goes
// to (by the component's class name, then by the kind of slot it publishes) and which
// width limit the export records.
#include "vLang3Components.h"

#include "vLang3Published.h"
#include "vurn_INI.h"
#include "text_helpers.h"

#include <windows.h>

namespace {

using zq::ui::Component;
using zq::ui::Control;
using zq::ui::TextSlotKind;

constexpr wchar_t kCrLf[] = L"\r\n";

// Puts CRLF between lines and none after the last; an empty list gives an empty text.
std::wstring JoinLines(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += kCrLf;
        out += lines[i];
    }
    return out;
}

// An HTML label keeps its text as lines: a trailing line break makes no extra line.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    // CR, LF and CRLF each end one line. Example: "a\r\n\nb\r\n" gives "a", "" and "b"; an empty
    // text gives no lines.
    std::vector<std::wstring> lines;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            lines.emplace_back(text, start, i - start);
            // A CR directly followed by LF counts as one break, not two.
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

bool IsHtmlLabel(const Component& c, const std::wstring& cls) {
    return cls == L"THTMLABEL" || c.TextSlot() == TextSlotKind::HtmlLines;
}

// Captions must already exist, because their number decides how many lines are split off.
bool HasCaptionList(const Component& c) {
    const TextSlotKind kind = c.TextSlot();
    return (kind == TextSlotKind::ColumnCaptions || kind == TextSlotKind::TabCaptions) && !c.SlotTexts().empty();
}

// Places Text into the component; false when nothing fits.
bool PlaceText(Component& c, const std::wstring& text) {
    // Checks run from the most specific class to the slot kind: HTML labels, the smooth label,
    // caption lists, then single HTML or caption slots. Any other component returns false.
    const std::wstring cls = Text_Upper(c.ClassName());
    if (IsHtmlLabel(c, cls)) {
        c.SetSlotTexts(SplitLines(text));
        return true;
    }
    if (cls == L"TADVSMOOTHLABEL") {
        c.SetSlotTexts({text});
        return true;
    }
    // The header font is set on every such tree that has a text, whether or not it takes captions.
    if (cls == L"TVIRTUALDRAWTREE")
        if (auto* published = dynamic_cast<zq::lang::TLangPublished*>(&c))
            published->Published_SetHeaderFontName(L"Tahoma");
    // Tab sets, trees and list views with captions; other classes that publish a caption
    // list (our own column controls) are treated the same way.
    if (HasCaptionList(c)) {
        // Example: "Name\r\nSize" for three columns gives Name, Size, Size.
        c.SetSlotTexts(Lang_SplitCaptions(text, c.SlotTexts().size()));
        return true;
    }
    if (c.TextSlot() == TextSlotKind::HtmlText || c.TextSlot() == TextSlotKind::Caption) {
        c.SetSlotTexts({text});
        return true;
    }
    return false;
}

// The text and type that the export harvests; empty when the component has none.
std::wstring HarvestText(const Component& c, bool& isHtml) {
    isHtml = false;
    const std::wstring cls = Text_Upper(c.ClassName());
    const std::vector<std::wstring> texts = c.SlotTexts();
    if (IsHtmlLabel(c, cls)) {
        isHtml = true;
        // Joining, splitting and joining again turns any lone LF or CR into CRLF and drops a
        // trailing break. Example: lines "a\n" and "b" become "a\r\n\r\nb".
        return JoinLines(SplitLines(JoinLines(texts)));
    }
    // Returns the smooth label's first text even when it is empty.
    if (cls == L"TADVSMOOTHLABEL") return texts.empty() ? std::wstring() : texts[0];
    // An empty single HTML text or caption is not taken here and ends with the empty result.
    if (c.TextSlot() == TextSlotKind::HtmlText && !texts.empty() && !texts[0].empty()) {
        isHtml = true;
        return texts[0];
    }
    if (c.TextSlot() == TextSlotKind::Caption && !texts.empty() && !texts[0].empty()) return texts[0];
    if (HasCaptionList(c)) return JoinLines(texts);
    return {};
}

} // namespace

// Builds one entry per slot, split at CRLF. When the lines run out, the remaining text fills every
// remaining slot, and lines beyond Count are dropped. Example: "A\r\nB" with three slots gives A,
// B, B; "A\r\nB\r\nC" with two slots gives A, B; Count 0 gives an empty list.
std::vector<std::wstring> Lang_SplitCaptions(const std::wstring& text, size_t count) {
    std::vector<std::wstring> captions(count);
    std::wstring rest = text;
    for (size_t i = 0; i < count; ++i) {
        const size_t pos = rest.find(kCrLf);
        if (pos == std::wstring::npos) {
            for (size_t j = i; j < count; ++j) captions[j] = rest;
            break;
        }
        captions[i] = rest.substr(0, pos);
        // Removes the caption together with its two-character CRLF.
        rest.erase(0, pos + 2);
    }
    return captions;
}

// Later rules override earlier ones. AutoSize off or vertical auto-size gives the width, a
// published caption maximum replaces that, and the listed classes take the width again. Components
// that are not controls have width 0.
int Lang_ExportMaxWidth(const Component& component) {
    const auto* control = dynamic_cast<const Control*>(&component);
    const int width = control ? control->Width() : 0;
    int maxWidth = 0;
    if (const auto* published = dynamic_cast<const zq::lang::TLangPublished*>(&component)) {
        if (const auto autoSize = published->Published_AutoSize(); autoSize && !*autoSize) maxWidth = width;
        if (const auto vertical = published->Published_AutoSizeVertical(); vertical && *vertical) maxWidth = width;
        if (const auto captionMax = published->Published_CaptionMaxWidth()) maxWidth = *captionMax;
    }
    const std::wstring cls = Text_Upper(component.ClassName());
    if (cls == L"TADVSMOOTHLABEL" || cls == L"TCHECKBOX" || cls == L"TTNTCHECKBOX" || cls == L"TRADIOBUTTON" ||
        cls == L"TTNTRADIOBUTTON" || cls == L"TBUTTON" || cls == L"TTNTBUTTON")
        maxWidth = width;
    // Example: a glow button 100 wide records 74, and one 40 wide records 40.
    if (cls == L"TADVGLOWBUTTON") maxWidth = width > 48 ? width - 26 : width;
    return maxWidth;
}

void Set_Components(const TLang& lang, const std::wstring& section, Component& root) {
    // Only components with a nonzero Tag are translated, and an empty text leaves the designed one
    // in place.
    if (root.Tag != 0) {
        const std::wstring text = lang.Get_StringW(section, root.Name);
        // Only this class is invalidated after a successful placement, so it repaints with the new
        // text.
        if (!text.empty() && PlaceText(root, text) && Text_Upper(root.ClassName()) == L"TVURNUNICODESTBUTTON")
            if (auto* control = dynamic_cast<Control*>(&root)) control->Invalidate();
    }
    // Walks depth first: each component is handled before its children.
    for (const auto& child : root.Components()) Set_Components(lang, section, *child);
}

void Get_Components(TLang& lang, const std::wstring& section, Component& root, const std::wstring& version) {
    if (root.Tag != 0) {
        bool isHtml = false;
        const std::wstring text = HarvestText(root, isHtml);
        // Only texts that differ from the stored ones are written, so unchanged entries keep their
        // index version.
        if (text != lang.Get_StringW(section, root.Name)) {
            int maxWidth = Lang_ExportMaxWidth(root);
            lang.Add_StringW(section, root.Name, text);
            std::wstring oldVersion;
            int indexWidth = 0;
            bool oldHtml = false;
            lang.Read_FromIndex(section, root.Name, oldVersion, indexWidth, oldHtml);
            // A width already recorded in the index takes precedence over the computed one, while
            // the version and HTML flag are always replaced.
            if (indexWidth > 0) maxWidth = indexWidth;
            lang.Save_ToIndex(section, root.Name, version, maxWidth, isHtml);
        }
    }
    for (const auto& child : root.Components()) Get_Components(lang, section, *child, version);
}
