// Applying a language to a form and harvesting a form's designed texts for the export:
// the translation engine's walk over the component model.
#pragma once

#include "vLang3.h"

#include "ui_component.h"

#include <string>

// Applies Section's texts to Root and every component it owns, recursively. Components
// whose Tag is 0 are skipped (their owned components are still visited); an empty or
// missing text keeps the designed text.
void Set_Components(const TLang& lang, const std::wstring& section, zq::ui::Component& root);

// Harvests the texts of Root and every component it owns whose Tag is not 0 into the
// language list, with index entries (type, maximum width, Version) for changed texts.
void Get_Components(TLang& lang, const std::wstring& section, zq::ui::Component& root, const std::wstring& version);

// The caption split: caption i gets line i of Text; when the lines run out, the rest
// of the text goes to the current caption and every later one.
std::vector<std::wstring> Lang_SplitCaptions(const std::wstring& text, size_t count);

// The width limit that the export records for one component.
int Lang_ExportMaxWidth(const zq::ui::Component& component);
