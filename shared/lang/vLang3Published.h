// What a control may publish beyond its text slots for the translation engine: the
// sizing properties that the export turns into index.txt widths, and the header font
// of trees. Controls that have such properties implement this interface; the engine
// finds it by dynamic_cast, so controls without it need nothing.
#pragma once

#include <optional>
#include <string>

namespace zq::lang {

class TLangPublished {
public:
    virtual ~TLangPublished() = default;
    // Published AutoSize; empty when the control has no such property.
    virtual std::optional<bool> Published_AutoSize() const { return std::nullopt; }
    // Published AutoSizeType reads asVertical; empty when the control has no such property.
    virtual std::optional<bool> Published_AutoSizeVertical() const { return std::nullopt; }
    // Published CaptionMaxWidth; empty when the control has no such property.
    virtual std::optional<int> Published_CaptionMaxWidth() const { return std::nullopt; }
    // Trees take the header font name that a translated form asks for.
    virtual void Published_SetHeaderFontName(const std::wstring&) {}
};

} // namespace zq::lang
