/*
 * Provides a check harness for the Windows tests. A failed check throws a Failure whose message
 * carries the file, the line and the text of the check; for comparisons it also carries both
 * values rendered through the printable overloads. Suite::run catches that Failure or any
 * std::exception, prints PASS or FAIL, and counts failures, so the later cases still run.
 * exit_status then turns the count into the process's exit code.
 */
#pragma once

// A minimal check harness for the Windows test executables, which are built without Qt.
// A failed check ends the current case with a message; the executable's exit status is 1 when
// any case failed.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace wintest {

struct Failure {
    std::string message;
};

// The first call only measures the UTF-8 length and the second converts. A conversion that fails
// yields a size of zero and so an empty string.
inline std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

inline std::string printable(const std::string& text) {
    return '"' + text + '"';
}
inline std::string printable(const char* text) {
    return printable(std::string(text));
}
inline std::string printable(const std::wstring& text) {
    return "L\"" + utf8(text) + '"';
}
inline std::string printable(const wchar_t* text) {
    return printable(std::wstring(text));
}
inline std::string printable(bool value) {
    return value ? "true" : "false";
}
// Renders each element with its own overload; for example, {1, 2} becomes "[1, 2]".
template <typename T> std::string printable(const std::vector<T>& items) {
    std::string result = "[";
    for (size_t i = 0; i < items.size(); ++i)
        result += (i ? ", " : "") + printable(items[i]);
    return result + "]";
}
// The unary plus promotes character types to int, so an unsigned char 0x7b prints as 123 rather
// than as a character.
template <typename T> std::string printable(const T& value) {
    std::ostringstream out;
    out << +value;
    return out.str();
}

// Throws, so nothing after a failed check in the same case runs. It must therefore be called
// inside Suite::run, or the Failure escapes main.
inline void fail(const char* file, int line, const std::string& what) {
    throw Failure{std::string(file) + ":" + std::to_string(line) + ": " + what};
}

template <typename A, typename B>
void compare(const A& actual, const B& expected, const char* actual_text, const char* expected_text,
             const char* file, int line) {
    // Only operator== is used, so the two sides may differ in type, such as std::string against a
    // string literal.
    if (!(actual == expected))
        fail(file, line,
             std::string(actual_text) + " == " + expected_text + "\n    actual:   " + printable(actual) +
                 "\n    expected: " + printable(expected));
}

class Suite {
public:
    // Runs one case; a check that fails or an exception ends it and is reported.
    template <typename Case> void run(const std::string& name, Case&& body) {
        // Failure is not a std::exception, so it gets its own handler. Exceptions of any other
        // type are not caught here.
        try {
            body();
            std::printf("PASS   %s\n", name.c_str());
        } catch (const Failure& failure) {
            ++failed_;
            std::printf("FAIL   %s\n  %s\n", name.c_str(), failure.message.c_str());
        } catch (const std::exception& error) {
            ++failed_;
            std::printf("FAIL   %s\n  exception: %s\n", name.c_str(), error.what());
        }
        // Flushing after each case keeps the printed results even if a later case ends the
        // process.
        std::fflush(stdout);
    }

    int exit_status() const { return failed_ == 0 ? 0 : 1; }

private:
    int failed_ = 0;
};

} // namespace wintest

// The do-while(false) wrapper makes the macro a single statement, so it can stand inside an
// unbraced if/else.
#define WIN_CHECK(condition)                                                                                 \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::wintest::fail(__FILE__, __LINE__, "check failed: " #condition);                                \
    } while (false)

// Each argument is evaluated once, and its source text is kept for the failure message.
#define WIN_COMPARE(actual, expected)                                                                        \
    ::wintest::compare((actual), (expected), #actual, #expected, __FILE__, __LINE__)
