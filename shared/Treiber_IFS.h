// Registration of the IFS minifilter as a file-system filter service: sc.exe creates the
// service, the minifilter values that sc.exe cannot set are written beside it, and the
// driver is started when its device does not answer.
#pragma once

#include <windows.h>

#include "ifs_protocol.h"

#include <cstdint>
#include <string>

inline constexpr wchar_t DRIVER_SERVICE_NAME[] = IFS_SERVICE_NAME;
inline constexpr wchar_t DRIVER_DEVICE_PATH[] = L"\\\\.\\" IFS_LINK_NAME;
inline constexpr wchar_t DRIVER_DISPLAY_NAME[] = L"Quorvane Tidewell FileSystemChanges Driver";
inline constexpr wchar_t DRIVER_SERVICES_KEY[] = L"SYSTEM\\CurrentControlSet\\Services";
inline constexpr wchar_t DRIVER_INSTANCE_NAME[] = L"ZQ5Log Instance";
inline constexpr wchar_t DRIVER_ALTITUDE[] = L"265001";
// The driver writes raw logs only below this folder (REG_SZ under "Parameters").
inline constexpr wchar_t DRIVER_RAWLOGROOT_VALUE[] = IFS_RAW_LOG_ROOT_VALUE;

// sc.exe's answer when the service runs already.
constexpr int64_t SC_SERVICE_ALREADY_RUNNING = ERROR_SERVICE_ALREADY_RUNNING;

// HKLM path of a service's key.
std::wstring Driver_ServiceKey(const std::wstring& service = DRIVER_SERVICE_NAME);
// The driver file for the operating system's bitness and the Secure Boot state.
std::wstring Driver_FileName(bool is64BitWindows, bool secureBoot);
// "UEFISecureBootEnabled" reads 1.
bool Driver_SecureBootOn();
// Program folder + the driver file of this machine.
std::wstring Driver_FilePath();
// sc.exe in the system folder, never one found along the search path.
std::wstring Driver_ScExe();
// The folder that "RawLogRoot" names: the data folder's "logs_raw" (empty when unknown).
std::wstring Driver_RawLogRoot();

bool Driver_ServiceExists(const std::wstring& service = DRIVER_SERVICE_NAME);
// Creates the service with sc.exe; the filter values are written when the service key
// exists afterwards (also when sc.exe reported that it existed already). True when the
// key exists and sc.exe succeeded.
bool Driver_InstallService(const std::wstring& service = DRIVER_SERVICE_NAME);
// Writes the minifilter values and "Parameters\RawLogRoot" below an existing service
// key; false (and nothing written) when the key is missing or a write failed.
bool Driver_WriteFilterValues(const std::wstring& service = DRIVER_SERVICE_NAME);
// A loaded driver answers an open of its device.
bool Driver_DeviceOpens();
// sc.exe start: true when the service started or ran already.
bool Driver_StartService(const std::wstring& service = DRIVER_SERVICE_NAME);
// Installs the service when it is missing, or brings its raw-log root up to date.
void Driver_EnsureInstalled(const std::wstring& service = DRIVER_SERVICE_NAME);
// Program start: Driver_EnsureInstalled, then start the service unless its device answers.
void Driver_EnsureRunning(const std::wstring& service = DRIVER_SERVICE_NAME);
