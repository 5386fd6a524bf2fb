#pragma once

#include <QByteArray>
#include <QList>

namespace support {

// Sets or unsets environment variables for one scope and puts the former values back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool was_set;
    };
    void remember(const char* name);
    QList<Saved> saved_;
};

} // namespace support
