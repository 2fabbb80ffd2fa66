// Single instance of the main program.
#include "NichtDoppeltStarten.h"

#include <windows.h>

TSingleInstance::TSingleInstance(const std::wstring& name) {
    mutex_.reset(::CreateMutexW(nullptr, TRUE, name.c_str()));
    first_ = mutex_ && ::GetLastError() != ERROR_ALREADY_EXISTS;
}
