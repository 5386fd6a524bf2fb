#include "tests/app/process_environment_win.h"

#include "app/platform_win.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace support {

namespace {

// In a 64-bit process's RTL_USER_PROCESS_PARAMETERS the environment block's address follows
// the command line; the SDK's declaration of the record stops before it.
constexpr std::size_t ENVIRONMENT_FIELD = 0x80;
// An environment block is far smaller; the bound only stops a runaway read.
constexpr std::size_t MOST_READ = 8 * 1024 * 1024;

bool read_memory(HANDLE process, const void* address, void* out, std::size_t size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process, address, out, size, &done) && done == size;
}

std::string last_error(const char* what) {
    return std::string(what) + ": " + app::system_error_text_win(GetLastError());
}

} // namespace

bool read_process_environment_win(unsigned long process_id, std::wstring& environment, std::string& error) {
    static_assert(sizeof(void*) == 8, "the record's layout is that of 64-bit Windows");
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
    if (!process) {
        error = last_error("OpenProcess");
        return false;
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{process};

    PROCESS_BASIC_INFORMATION basic{};
    const NTSTATUS status =
        NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr);
    if (status != 0 || !basic.PebBaseAddress) {
        error = "NtQueryInformationProcess failed";
        return false;
    }
    const char* parameters = nullptr;
    const auto* peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
    if (!read_memory(process, peb + offsetof(PEB, ProcessParameters), &parameters, sizeof parameters) ||
        !parameters) {
        error = last_error("reading the process parameters' address");
        return false;
    }
    const char* block = nullptr;
    if (!read_memory(process, parameters + ENVIRONMENT_FIELD, &block, sizeof block) || !block) {
        error = last_error("reading the environment's address");
        return false;
    }

    // The block lies in one committed region; read up to the region's end, then cut it at the
    // empty entry that closes it.
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQueryEx(process, block, &region, sizeof region) == 0) {
        error = last_error("VirtualQueryEx");
        return false;
    }
    const std::size_t available =
        std::size_t(static_cast<const char*>(region.BaseAddress) + region.RegionSize - block);
    std::vector<wchar_t> text(std::min(available, MOST_READ) / sizeof(wchar_t));
    if (!read_memory(process, block, text.data(), text.size() * sizeof(wchar_t))) {
        error = last_error("reading the environment");
        return false;
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == L'\0' && text[i + 1] == L'\0') {
            environment.assign(text.data(), i + 1);
            return true;
        }
    }
    error = "the environment block has no end";
    return false;
}

} // namespace support
