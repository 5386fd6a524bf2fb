// The "sqlcmd" of the instance tests on Windows, where a shell script cannot stand in for a
// program. Copied as sqlcmd.exe into a test's folder, it reads what to do from files beside
// itself: fake.out and fake.err are copied byte for byte to its two streams, fake.exit holds
// its exit status, and fake.before / fake.after each hold one of the commands the tests use
// ("cat > /dev/null" reads standard input to its end; "exec sleep N" waits N seconds).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

std::filesystem::path g_folder;

std::string read_file(const char* name) {
    std::ifstream file(g_folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void run_command(const std::string& command) {
    if (command.find("cat") != std::string::npos) {
        char buffer[4096];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
    } else if (const auto at = command.find("sleep "); at != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(command.substr(at + 6))));
    }
}

void write_all(std::FILE* stream, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "-L") != 0)
        return 64;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return 70;
    g_folder = std::filesystem::path(std::wstring(self, length)).parent_path();
    // The bytes go out as they are: no line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    run_command(read_file("fake.before"));
    write_all(stdout, read_file("fake.out"));
    write_all(stderr, read_file("fake.err"));
    run_command(read_file("fake.after"));
    const std::string status = read_file("fake.exit");
    return status.empty() ? 0 : std::stoi(status);
}
