// The navigation captions of a real main window, for page pictures that show them.
#pragma once

#include "Unit1.h"

#include <functional>
#include <memory>
#include <string>

namespace zqtest {

// A main window made once (never shown) answers what each navigation entry is called.
inline std::function<std::wstring(const std::wstring&)> WindowCaptions() {
    static std::unique_ptr<TForm_BM7> window = std::make_unique<TForm_BM7>();
    return [](const std::wstring& code) { return window->NavigationCaption(code); };
}

} // namespace zqtest
