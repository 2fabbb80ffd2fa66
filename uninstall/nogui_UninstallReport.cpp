// The HTML report of the programs list.
#include "nogui_UninstallReport.h"

#include "ProjectMessages.h"
#include "datetime.h"
#include "text_helpers.h"
#include "vurn_disk.h"

#include <windows.h>

namespace {

// Converts to UTF-8 in two calls: the first asks only for the size, the second fills the buffer.
// Empty input, or a size query that fails, gives an empty string.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

UninstallReportPlaces UninstallReportPlaces::Default() {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator. When the buffer is too short it
    // returns the larger size it needs, and on failure it returns 0. In those two cases the prefix
    // is dropped and the file is just report.html.
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    return {std::wstring(temp, n <= MAX_PATH ? n : 0) + L"report.html"};
}

// Builds the page as wide text with CRLF line ends and escapes every caption and row text. It then
// converts the whole page once to UTF-8 and puts a byte-order mark in front.
std::string Uninstall_ReportHtml(const UninstallNodeList& list, const TUninstallReportCaptions& captions) {
    std::wstring h;
    const auto line = [&h](const std::wstring& text) { h += text + L"\r\n"; };
    line(L"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
    line(L"<html>");
    line(L"<head>");
    line(L"<title>Systemreport</title>");
    line(L"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    line(L"<meta content=\"MSHTML 6.00.2800.1522\" name=\"GENERATOR\"><style>");
    line(L"{body {font-family: 'Segoe UI'; font-size:11px; background-color:#ffffff;}");
    line(L"</style></head><body>");
    // The heading starts with the list's row count, then the escaped header text, so 12 rows read
    // "12 " followed by that text.
    line(L"<table width=\"950\" align=\"center\" style=\"font-size:14px\"><tr><th><b>" +
         std::to_wstring(list.Count()) + L" " + Text_HtmlEscape(MESSAGE_UNINSTALLZQ5_REPORT_HEADER1) +
         L"</b></th></tr></table>");
    line(L"<table width=\"950\" align=\"center\" style=\"font-size:12px\">");
    line(L"<tr bgcolor=\"#FFBA00\"><td width=\"600\">" + Text_HtmlEscape(captions.Name) +
         L"</td><td width=\"150\">Version</td><td width=\"100\">" + Text_HtmlEscape(captions.Date) +
         L"</td><td width=\"100\">" + Text_HtmlEscape(captions.Size) + L"</td></tr>");
    // Rows follow the list's current order, so a sorted tree gives a sorted report. Each row has
    // the name, version, short date and the same size text the tree shows.
    for (const auto& node : list.Nodes) {
        const TTreeData_Uninstall& d = node->Data;
        line(L"<tr class=\"HL2\"><td>" + Text_HtmlEscape(d.DisplayName) + L"</td><td>" + Text_HtmlEscape(d.Version) +
             L"</td><td>" + Text_HtmlEscape(DateTime_ToShortDateText(d.InstallDate)) + L"</td><td>" +
             Text_HtmlEscape(GetTextString_SizeKB(d)) + L"</td></tr>");
    }
    line(L"</table><br>");
    line(L"</body></html>");
    return "\xEF\xBB\xBF" + Utf8(h);
}

bool Uninstall_WriteReport(const UninstallNodeList& list, const TUninstallReportCaptions& captions,
                           const UninstallReportPlaces& places) {
    // The whole report is built in memory before the file is replaced. A failure to write leaves
    // only the false return to tell of it.
    const std::string html = Uninstall_ReportHtml(list, captions);
    return File_WriteReplacing(places.ReportFile, html.data(), html.size());
}
