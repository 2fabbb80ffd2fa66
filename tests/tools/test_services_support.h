// Services of the test program (tests/tools/zq_test_service.cpp) installed into the prefix's
// service control manager for one test: a chain of three where the top needs the middle and
// the middle the base, each writing its starts and stops into one log so that the order can
// be checked. Whatever was installed is stopped (the top first) and deleted again.
#pragma once

#include "service_control.h"
#include "work_context.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zqtest {

// Slow starts of a loaded machine must not fail a test that is about order and state.
constexpr DWORD SERVICE_TEST_TIMEOUT_MS = 60000;

// Whether this run is in the prefix kept for tests that install services.
inline bool ServiceTestsEnabled() {
    wchar_t buf[8];
    return ::GetEnvironmentVariableW(L"ZQ_PROGRAM_TESTS", buf, 8) > 0;
}

class TestServices {
public:
    // Names start with `prefix`; the services log into `log`.
    TestServices(std::wstring prefix, std::wstring log)
        : prefix_(std::move(prefix)), log_(std::move(log)), manager_(Svc_OpenManager(SC_MANAGER_ALL_ACCESS)) {}
    ~TestServices() {
        if (!manager_) return;
        WorkContext work = WorkContext::Unattended();
        // The top first, so nothing still needs the one that is stopped.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            Svc_StopAndWait(*it, SERVICE_TEST_TIMEOUT_MS, work);
        for (const std::wstring& name : created_) {
            const zq::unique_schandle service = Svc_Open(manager_.get(), name, DELETE);
            if (service) ::DeleteService(service.get());
        }
    }
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;

    SC_HANDLE Manager() const { return manager_.get(); }
    const std::wstring& Prefix() const { return prefix_; }
    std::wstring Name(const wchar_t* part) const { return prefix_ + part; }

    // Installs one service of the test program; dependencies as key names.
    void Install(const std::wstring& name, DWORD startType, const std::vector<std::wstring>& dependencies = {},
                 const std::wstring& extra = L"") {
        std::wstring deps;
        for (const std::wstring& d : dependencies) deps += d + L'\0';
        deps += L'\0';
        const std::wstring command =
            L"\"" + test_dir() + L"\\zq_test_service.exe\" " + name + L" \"" + log_ + L"\"" + extra;
        const zq::unique_schandle service(::CreateServiceW(
            manager_.get(), name.c_str(), (L"Display " + name).c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
            startType, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, deps.c_str(), nullptr, nullptr));
        ASSERT_TRUE(service) << ::GetLastError();
        created_.push_back(name);
        const std::wstring description = L"Test service " + name;
        SERVICE_DESCRIPTIONW text{const_cast<wchar_t*>(description.c_str())};
        ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    }

    void InstallChain(DWORD baseStart, DWORD middleStart, DWORD topStart) {
        Install(Name(L"Base"), baseStart);
        Install(Name(L"Middle"), middleStart, {Name(L"Base")});
        Install(Name(L"Top"), topStart, {Name(L"Middle")});
    }

    DWORD State(const std::wstring& name) const {
        const zq::unique_schandle service = Svc_Open(manager_.get(), name, SERVICE_QUERY_STATUS);
        SERVICE_STATUS_PROCESS status{};
        Svc_QueryStatus(service.get(), status);
        return status.dwCurrentState;
    }

    DWORD StartType(const std::wstring& name) const {
        const zq::unique_schandle service = Svc_Open(manager_.get(), name, SERVICE_QUERY_CONFIG);
        const auto config = Svc_QueryConfig(service.get());
        return config ? config->StartType : 0xFFFFFFFF;
    }

    // The lines of the services' log.
    std::vector<std::wstring> Log() const {
        std::ifstream f(log_.c_str(), std::ios::binary);
        std::vector<std::wstring> lines;
        std::string line;
        while (std::getline(f, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.emplace_back(line.begin(), line.end());
        }
        return lines;
    }

private:
    std::wstring prefix_;
    std::wstring log_;
    zq::unique_schandle manager_;
    std::vector<std::wstring> created_;
};

} // namespace zqtest
