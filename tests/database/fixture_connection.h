#pragma once

#include "app/startup.h"
#include "database/odbc.h"
#include "tests/support/standin.h"

#include <QtTest>

#include <optional>

// Opens a database of the fixture (on the real SQL Server of QUELM_REAL_SQLSERVER, otherwise
// on the stand-in) into `name`, or fails the test when neither is reachable.
#define OPEN_FIXTURE(name, database_name)                                                                    \
    std::optional<database::Connection> name##_holder;                                                       \
    {                                                                                                        \
        const QString name##_string = support::fixture_connection_string(QStringLiteral(database_name));     \
        if (name##_string.isEmpty())                                                                         \
            QFAIL(qPrintable(support::Standin::why_unavailable()));                                          \
        try {                                                                                                \
            name##_holder.emplace(database::Connection::open(name##_string, 8));                             \
        } catch (const std::exception& error) {                                                              \
            QFAIL(error.what());                                                                             \
        }                                                                                                    \
    }                                                                                                        \
    database::Connection& name = *name##_holder

// For what the stand-in engine cannot run (DB_NAME(), @@SERVERNAME, date style 103).
#define REQUIRE_REAL_SQLSERVER()                                                                             \
    do {                                                                                                     \
        if (!support::using_real_sqlserver())                                                                \
            QSKIP("needs a real SQL Server holding the fixture: set QUELM_REAL_SQLSERVER to its connection " \
                  "string (without DATABASE=)");                                                             \
    } while (false)

// The stand-in itself, for tests that register drivers of their own; fails the test when absent.
#define REQUIRE_STANDIN(name)                                                                                \
    const support::Standin* name = support::Standin::instance();                                             \
    if (!name)                                                                                               \
    QFAIL(qPrintable(support::Standin::why_unavailable()))
