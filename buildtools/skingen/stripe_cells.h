// The symbol of every strip cell that a window of the program shows, taken from the
// Fluent System Icons (npm package @fluentui/svg-icons, MIT licence; the release is pinned
// in icons.pin and its licence text ships beside the skin). Names are the package's SVG
// files without ".svg". Its icons are single-colour shapes without a fill of their own:
// each is drawn in the colour given, chosen from the skin's palette by what the cell says.
//
// Cells without an entry stay plain numbered tiles: no window shows them. The main
// window's 16-pixel list also loads 26, 57 and 76, but none of its menus shows those
// three, and nothing tells what they stand for.
#pragma once

namespace skingen {

// Pairs one icon of the package with the colour it is drawn in. A default Glyph has a null icon,
// and that null is how a missing overlay is told apart: SymbolCell, DrawStrip and IconsUsed each
// test overlay.icon before they touch the overlay.
struct Glyph {
    // Name of an SVG in the package without its ".svg". It is what RenderIcon and IconSource look
    // up, and it also begins the name of the copy kept in icon-sources.
    const char* icon = nullptr;
    // A "#rrggbb" text. DrawStrip's keepSource skips its first character to form the kept file's
    // suffix. For example, cell 7's prohibited_48_filled in kRed is kept as
    // "prohibited_48_filled-e53935.svg". The same icon in another colour gets a second file, while
    // a repeat in the same colour is written only once.
    const char* colour = nullptr;
};

// One cell of the 256-cell strip. DrawStrip files each entry under its cell number, renders it
// into a 64x64 image and pastes that at x = 64 * cell. It also writes one line of ICONS.txt per
// cell.
struct CellSymbol {
    // Must lie in 0..255 and appear only once in kCellSymbols. Otherwise DrawStrip prints an error
    // and fails before anything is drawn. Cell 87, for example, lands at x = 5568 in the
    // 16384-pixel-wide strip.
    int cell;
    // Copied as it stands to the end of the cell's line in ICONS.txt. Cell 7 gives "  7
    // prohibited_48_filled-e53935.svg  -- stop command, disabled start type, entries rated as
    // unneeded".
    const char* why;
    // Rendered into the full 64-pixel box at the cell's top-left corner. If it cannot be rendered,
    // SymbolCell returns nothing and DrawStrip fails, so main exits with 1 before stripe.png is
    // written.
    Glyph symbol;
    // Before this is pasted, a white disc of radius 15 at opacity 0.92 is drawn at (48, 48). The
    // overlay then goes into a 32-pixel box at (32, 32), and ICONS.txt lists it after " + ".
    Glyph overlay{};  // drawn at half size into the bottom-right corner
};

// States and actions.
inline constexpr const char* kBlue = "#1e88e5";
// kGreen and kSlate tell cells 62 and 63 apart, which both use power_28_filled. Those two cells
// therefore keep two separate SVG files in icon-sources.
inline constexpr const char* kGreen = "#43a047";
// The red overlay of cell 225 is a plain filled circle on a green box. That overlay is told apart
// only by this colour.
inline constexpr const char* kRed = "#e53935";
// Also the colour of kWarningPicture, which main renders at 48 pixels onto a white square for
// WARNING.bmp.
inline constexpr const char* kOrange = "#fb8c00";
inline constexpr const char* kIndigo = "#3949ab";
inline constexpr const char* kPurple = "#8e24aa";
inline constexpr const char* kTeal = "#00897b";
inline constexpr const char* kSlate = "#546e7a";
// Used by exactly two cells, the cookies (124) and the backup archives (138).
inline constexpr const char* kBrown = "#8d6e63";
// Folders and the skin's own accent (frames of the start page tiles, the chosen menu entry).
inline constexpr const char* kFolder = "#f2b705";
// Has the same value as skingen.cpp's kAccentColour, C(0xF7A40B), and as skin.ini's "$0BA4F7",
// which holds the same bytes in blue-green-red order. Changing one of these three without the
// others sets strip symbols apart from the frames and menus around them.
inline constexpr const char* kAccent = "#f7a40b";
// The navigation column is dark; its labels are drawn in this grey.
inline constexpr const char* kNaviGrey = "#e0e0e0";

// The system's four-pane flag.
inline constexpr Glyph kWindowsFlag{"grid_28_filled", "#0078d4"};

// Entries may come in any order, because DrawStrip files them in a map by cell. That is why Edge
// at 212 and 220 can sit among the browsers ahead of 127. Every cell from 0 to 255 missing here
// becomes PlainTile's numbered tile. IconsUsed gathers the names into a set, so an icon that
// several cells share, such as globe_48_filled, is asked of the package only once.
inline constexpr CellSymbol kCellSymbols[] = {
    // ---- messages and shared states
    {0, "done: finished uninstall, restored backup, the summary headline, backups of the main menu",
     {"checkmark_circle_48_filled", kGreen}},
    {1, "error cell of the program-wide strip: a picture that cannot be found", {"image_off_48_filled", kSlate}},
    {2, "question of the yes/no box; the \"please select\" state of the list pages", {"question_circle_48_filled", kIndigo}},
    {3, "information box, nothing-found panels, details of an entry", {"info_48_filled", kBlue}},
    {4, "warning box, broken program in the programs list, the uninstall warning", {"warning_48_filled", kOrange}},
    {5, "error box", {"dismiss_circle_48_filled", kRed}},
    {6, "service running or started automatically, start command", {"play_48_filled", kGreen}},
    {7, "stop command, disabled start type, entries rated as unneeded", {"prohibited_48_filled", kRed}},
    {8, "manual start type: waits until something starts it", {"pause_48_filled", kOrange}},
    {9, "automatic start after a delay", {"timer_48_filled", kBlue}},
    {10, "refresh command; the list is being read", {"arrow_clockwise_48_filled", kBlue}},
    {11, "apply the changed file associations", {"checkmark_48_filled", kGreen}},
    {12, "write a report", {"document_text_48_filled", kBlue}},
    {14, "delete the checked items now", {"delete_48_filled", kRed}},
    {15, "search, searching, and the arrow that opens a category's list", {"search_48_filled", kBlue}},
    {16, "removed (snapshot comparison, uninstall run), delete an entry, overlay \"gone\"", {"subtract_circle_48_filled", kRed}},
    {17, "added (snapshot comparison, uninstall run), new autostart entry", {"add_circle_48_filled", kGreen}},
    {18, "installation log: logged programs, logged files, a new snapshot's name", {"notepad_48_filled", kTeal}},
    {19, "changed (snapshot comparison), edit an entry or a command line", {"edit_48_filled", kOrange}},
    {20, "selected entries, mark the selected entries", {"checkbox_checked_24_filled", kBlue}},
    {21, "unmark the selected entries", {"checkbox_unchecked_24_regular", kBlue}},
    {23, "options; other changes in the summaries", {"settings_48_filled", kSlate}},
    {24, "icon or picture of a registry entry (default icons, toolbox bitmaps)", {"image_48_filled", kTeal}},
    {25, "notice of the snapshot pages", {"note_48_filled", kAccent}},
    {27, "\"open with\" lists of file types", {"open_48_filled", kBlue}},
    {29, "registry backups", {"vault_24_filled", kSlate}},
    {30, "summary, amount of data, votes counted", {"data_pie_32_filled", kPurple}},
    {31, "rate an entry online (community rating)", {"star_48_filled", kAccent}},
    {37, "send a problem report", {"bug_24_filled", kRed}},
    {40, "advisor module", {"lightbulb_48_filled", kAccent}},
    {44, "download the rating database", {"cloud_arrow_down_48_filled", kBlue}},
    {47, "drive: the undeleter's drive choice, the logger's file counter", {"hard_drive_48_filled", kSlate}},
    {48, "folder", {"folder_48_filled", kFolder}},
    {49, "file", {"document_48_filled", kSlate}},
    {50, "management console snap-ins (registry cleaner)", {"window_wrench_48_filled", kSlate}},
    {51, "recently used files (history lists)", {"history_48_filled", kBlue}},
    {52, "take a change back; access rights module", {"arrow_undo_48_filled", kOrange}},
    {54, "start-up password", {"lock_closed_48_filled", kSlate}},
    {55, "time: the logger's elapsed time, the task planner module", {"clock_48_filled", kBlue}},
    {58, "registry key or value", {"cube_tree_24_filled", kTeal}},
    {59, "all entries: total counters, the \"all\" view of the cleaners", {"list_28_filled", kBlue}},
    {60, "visible entries", {"eye_48_filled", kBlue}},
    {61, "size of the found files", {"ruler_48_filled", kBlue}},
    {62, "switch an autostart entry on", {"power_28_filled", kGreen}},
    {63, "switch an autostart entry off", {"power_28_filled", kSlate}},
    {64, "program: the default program icon, file types without a working program", {"app_generic_48_filled", kSlate}},
    {65, "drive cleaner category: error reports of crashed programs", {"document_error_24_filled", kRed}},
    {66, "overlay \"empty\" (empty open-with lists)", {"circle_off_48_filled", kSlate}},
    {67, "back to the cleaners' summary", {"data_bar_vertical_32_filled", kBlue}},
    {71, "please wait", {"hourglass_half_24_regular", kBlue}},
    {72, "Windows: system components, the Windows flag of protected entries", kWindowsFlag},
    {73, "drop a setup here; nothing done yet", {"arrow_import_32_filled", kBlue}},
    {75, "back to the main menu", {"home_48_filled", kBlue}},
    // ---- modules (the module catalogue; tools page, options dialog, backups page)
    {84, "module 1-click maintenance", {"wand_48_filled", kPurple}},
    {85, "module drive cleaner", {"broom_32_filled", kOrange}},
    {86, "module registry cleaner", {"cube_multiple_24_filled", kTeal}},
    {87, "module internet cleaner", {"globe_48_filled", kBlue}, {"broom_32_filled", kOrange}},
    {88, "module defragmentation", {"data_treemap_24_filled", kBlue}},
    {89, "module service manager", {"settings_cog_multiple_24_filled", kPurple}},
    {90, "module autostart manager", {"rocket_48_filled", kRed}},
    {91, "module process manager", {"desktop_pulse_48_filled", kGreen}},
    {92, "module internet tuner", {"top_speed_24_filled", kBlue}},
    {93, "module anti-spy", {"shield_keyhole_24_filled", kTeal}},
    {94, "module file wiper", {"document_dismiss_48_filled", kRed}},
    {96, "module tweaks", {"options_48_filled", kPurple}},
    {97, "module icon saver", {"desktop_48_filled", kBlue}},
    {98, "module context menu manager", {"apps_list_32_filled", kTeal}},
    {99, "module file associations", {"document_link_24_filled", kGreen}},
    {100, "module uninstaller: software that goes", {"uninstall_app_24_filled", kBlue}},
    {101, "module disk space explorer", {"data_sunburst_48_filled", kPurple}},
    {102, "module system information", {"developer_board_24_filled", kSlate}},
    {103, "module start button editor", kWindowsFlag, {"edit_48_filled", kOrange}},
    {104, "module disk doctor", {"stethoscope_24_filled", kRed}},
    {105, "module undeleter; restoring files", {"delete_arrow_back_20_filled", kGreen}},
    // ---- browsers and browser data: no maker's logo, a globe in the browser's colour
    {111, "Internet Explorer", {"globe_48_filled", "#1e90c8"}},
    {112, "Firefox", {"globe_48_filled", "#e66000"}},
    {113, "Opera", {"globe_48_filled", "#cc1424"}},
    {114, "Safari (its compass)", {"compass_northwest_28_filled", kBlue}},
    {115, "Chrome", {"globe_48_filled", "#34a853"}},
    {123, "browser cache", {"storage_48_filled", kBlue}},
    {124, "cookies", {"cookies_48_filled", kBrown}},
    {125, "browser history", {"history_48_filled", kOrange}},
    {212, "Edge in the open-browser warning", {"globe_surface_32_filled", "#0c59a4"}},
    {220, "Edge", {"globe_surface_32_filled", "#0c59a4"}},
    // ---- pages and categories
    {127, "installed software: general options, installer data in the registry", {"window_apps_48_filled", kIndigo}},
    {137, "create a snapshot", {"camera_28_filled", kSlate}, {"add_circle_48_filled", kGreen}},
    {138, "drive cleaner category: backup copies and archives", {"archive_48_filled", kBrown}},
    {143, "compare: snapshot comparison, files found by the manual search", {"branch_compare_24_filled", kIndigo}},
    {150, "start menu entries", {"navigation_48_filled", kBlue}},
    {165, "Windows firewall rules", {"shield_globe_24_filled", kRed}},
    {170, "the user's own filters and exceptions", {"filter_32_filled", kBlue}},
    {174, "drive cleaner category: file fragments", {"document_broken_20_filled", kOrange}},
    {178, "help files", {"book_question_mark_24_filled", kBlue}},
    {179, "fonts", {"text_font_24_filled", kSlate}},
    {180, "application paths", {"folder_link_48_filled", kFolder}},
    {181, "file types", {"document_question_mark_24_filled", kSlate}},
    {182, "shared files (libraries)", {"library_32_filled", kIndigo}},
    {183, "records of what was used (Windows usage lists, log files)", {"document_bullet_list_clock_24_filled", kBlue}},
    {184, "COM, OLE and ActiveX objects", {"puzzle_cube_48_filled", kPurple}},
    {186, "system sounds", {"speaker_2_48_filled", kBlue}},
    {192, "marker of the chosen view", {"chevron_right_48_filled", kAccent}},
    {193, "drive cleaner category: caches of programs", {"folder_lightning_24_filled", kFolder}},
    {194, "drive cleaner category: temporary files", {"bin_full_48_filled", kSlate}},
    {195, "drive cleaner category: files of other software", {"folder_multiple_48_filled", kFolder}},
    {196, "registry: uninstall summary, registry defragmentation module", {"cube_48_filled", kTeal}},
    {197, "module S.M.A.R.T. monitor", {"heart_pulse_32_filled", kRed}},
    {198, "drive cleaner category: memory dumps", {"document_data_32_filled", kIndigo}},
    {199, "drive cleaner category: log files", {"document_bullet_list_24_filled", kSlate}},
    {203, "module font manager", {"text_font_24_filled", kPurple}},
    {204, "module restore points", {"calendar_arrow_counterclockwise_48_filled", kGreen}},
    {205, "module shortcut cleaner", {"link_dismiss_24_filled", kOrange}},
    {206, "module duplicate finder", {"copy_48_filled", kBlue}},
    {218, "module drive benchmark", {"gauge_32_filled", kGreen}},
    {219, "module file manager", {"folder_open_28_filled", kFolder}},
    {221, "module anti-spy for Windows 10", kWindowsFlag, {"shield_keyhole_24_filled", kTeal}},
    {222, "module SSD wizard (flash memory)", {"usb_stick_24_filled", kSlate}},
    {255, "a module without an icon of its own", {"apps_add_in_48_filled", kSlate}},
    // ---- main entries: the chosen one (start page tiles, options dialog, default app image)
    {223, "overview, chosen", {"home_48_filled", kAccent}},
    {224, "programs, chosen; the programs' options", {"apps_48_filled", kBlue}},
    {225, "install with logging, chosen; the guard's options", {"box_48_filled", kGreen}, {"circle_48_filled", kRed}},
    {226, "store apps, chosen; an app without a picture", {"shopping_bag_48_filled", kPurple}},
    {227, "browser add-ons, chosen", {"puzzle_piece_48_filled", kBlue}},
    {228, "snapshots, chosen; the snapshots' options", {"camera_28_filled", kTeal}},
    {229, "tools, chosen", {"toolbox_32_filled", kRed}},
    // ---- main entries in the dark navigation column
    {230, "overview", {"home_24_regular", kNaviGrey}},
    {231, "programs", {"apps_24_regular", kNaviGrey}},
    {232, "install with logging", {"box_24_regular", kNaviGrey}},
    {233, "store apps", {"shopping_bag_24_regular", kNaviGrey}},
    {234, "browser add-ons", {"puzzle_piece_24_regular", kNaviGrey}},
    {235, "snapshots", {"camera_24_regular", kNaviGrey}},
    {236, "tools", {"toolbox_24_regular", kNaviGrey}},
};

// Pictures beside the strip drawn from the same icons.
inline constexpr Glyph kWarningPicture{"warning_48_filled", kOrange};
// IconsUsed adds this and kWarningPicture to the icons taken from the package, though neither is a
// strip cell. main renders this one 256 pixels square into the skins folder's
// BIG_PleaseDoSomething.png. If that render fails, a 1x1 image is saved in its place and the
// program ends with 1.
inline constexpr Glyph kNoSnapshotPicture{"camera_28_filled", kSlate};

} // namespace skingen
