// Placeholder until the notices are built.
#include "Form_Hint.h"

#include "FormWaiter.h"

HintItem::HintItem() = default;
HintItem::~HintItem() = default;
HintItem::HintItem(HintItem&&) noexcept = default;
HintItem& HintItem::operator=(HintItem&&) noexcept = default;

std::wstring FormatByteCount(uint64_t) { return {}; }
HintContent Hint_Content(const HintItem&) { return {}; }
std::wstring Hint_CountdownText(int) { return {}; }

TForm_ZQ5Hint::TForm_ZQ5Hint(const std::wstring&) { Name = L"Form_ZQ5Hint"; }
void TForm_ZQ5Hint::SetContent(const HintContent&) {}
void TForm_ZQ5Hint::SetCountdown(int) {}

THintWindows::THintWindows(std::wstring skinFolder, int bottomGap) : skinFolder_(std::move(skinFolder)), bottomGap_(bottomGap) {}
THintWindows::~THintWindows() = default;
void THintWindows::Queue(HintItem item) {
    std::lock_guard guard(lock_);
    items_.push_back(std::move(item));
}
void THintWindows::QueueSetupStarted(const std::wstring& setupPath) {
    HintItem item;
    item.Type = HINT_SETUP_STARTED;
    item.Name = setupPath;
    Queue(std::move(item));
}
size_t THintWindows::Count() const {
    std::lock_guard guard(lock_);
    return items_.size();
}
HintTickResult THintWindows::Tick(int, TForm_ZQ5_Wait*) { return HintTickResult::Idle; }
TForm_ZQ5Hint* THintWindows::ShownNotice() { return nullptr; }
