// The one sort direction of every list: trees, bindings and the engines that sort records.
#pragma once

namespace zq::ui {
enum class TSortDirection { sdAscending, sdDescending };
} // namespace zq::ui
