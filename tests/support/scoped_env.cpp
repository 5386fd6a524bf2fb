#include "tests/support/scoped_env.h"

#include <QtGlobal>

namespace support {

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->was_set)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnv::remember(const char* name) {
    saved_.append({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
}

void ScopedEnv::set(const char* name, const QByteArray& value) {
    remember(name);
    qputenv(name, value);
}

void ScopedEnv::unset(const char* name) {
    remember(name);
    qunsetenv(name);
}

} // namespace support
