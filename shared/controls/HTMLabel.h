// The HTML label of the pages and message dialogs, and the one renderer for the small
// HTML subset the program texts use: <B> <I> <U> <BR> <P align=...> <FONT color= size=
// face=> <IMG src="idx:n" align=...> (pictures of the label's image list) <IND x=...>,
// with word wrap and automatic height.
#pragma once

#include "ui_bitmap32.h"
#include "ui_component.h"

#include <string>
#include <vector>

namespace zq::ui {

struct HtmlRenderOptions {
    TFont font;                           // base font and colour
    const TPngImageList* images = nullptr;
    bool wordWrap = true;
    int maxWidth = 0;                     // wrap width; 0 or less: no wrapping
};

// Lays the text out and, when dc is given and draw is set, draws it with its top-left
// at (x, y). Returns the size the text takes.
SIZE Html_Render(HDC dc, const std::wstring& html, const HtmlRenderOptions& options, int x, int y, bool draw);
// Replaces the character references of a text: named entities, "&#nnn;" and "&#xhhh;".
// A reference that is unknown or has no ";" stays as written.
std::wstring Html_DecodeEntities(const std::wstring& text);
// The text without mark-up (entities decoded, <BR> as line break).
std::wstring Html_PlainText(const std::wstring& html);

enum class TAutoSizeType { asVertical, asHorizontal, asBoth };
enum class TVAlignment { tvaTop, tvaCenter, tvaBottom };

class THTMLabel : public GraphicControl {
public:
    THTMLabel();
    std::wstring ClassName() const override { return L"THTMLabel"; }
    TextSlotKind TextSlot() const override { return TextSlotKind::HtmlLines; }
    std::vector<std::wstring> SlotTexts() const override { return HTMLText(); }
    void SetSlotTexts(const std::vector<std::wstring>& lines) override { SetHTMLText(lines); }
    std::wstring Caption() const override;
    void SetCaption(const std::wstring& text) override;

    const std::vector<std::wstring>& HTMLText() const { return lines_; }
    void SetHTMLText(const std::vector<std::wstring>& lines);
    // The lines joined with CR LF (as the class library's string list text).
    std::wstring HTMLTextJoined() const;

    bool AutoSizing = false;
    TAutoSizeType AutoSizeType = TAutoSizeType::asVertical;
    TVAlignment VAlignment = TVAlignment::tvaTop;
    bool WordWrap = true;
    bool Transparent = true;
    const TPngImageList* Images = nullptr;

    ExportInfo ExportHints() const override {
        return {AutoSizing, AutoSizing && AutoSizeType == TAutoSizeType::asVertical, std::nullopt};
    }

    void PrepareLayout(HDC dc) override;
    void Paint(HDC dc) override;

private:
    std::vector<std::wstring> lines_;
};

} // namespace zq::ui
