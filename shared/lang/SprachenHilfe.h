// Language choice, help, text helpers and the statistics counters the modules add to.
#pragma once

#include <cstdint>
#include <string>

// Adds Amount to the 64-bit counter Name under the product key's "Stats" (created when
// missing). Registry failures are ignored: the count is lost, nothing is shown.
void Stats_AddToCounter(const std::wstring& name, int64_t amount);
