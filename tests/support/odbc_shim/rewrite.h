#pragma once

#include <optional>
#include <string>
#include <string_view>

// The two adaptations the test driver makes so that the program's own SQL Server connection
// strings and statements reach the HSQLDB stand-in through psqlODBC. Texts are UTF-16, as the
// wide ODBC entry points carry them; the narrow entry points widen their bytes one to one.
namespace odbc_shim {

// The function of the stand-in fixture that answers for @@SERVERNAME.
inline constexpr char16_t SERVER_NAME_FUNCTION[] = u"QUELM_SERVERNAME()";

// The login that Windows authentication ("Trusted_Connection=yes") stands for.
struct Login {
    std::u16string user;
    std::u16string password;
};

// Rewrites a connection string for SQL Server's driver into one psqlODBC reads: brace-quoted
// values unbraced ("}}" undoubled), "SERVER=host,port" split into SERVER and PORT, the database
// name in lower case (the stand-in's database aliases are lower case, SQL Server's names are
// not case-sensitive), keywords psqlODBC does not know dropped, PWD sent braced, and
// Trusted_Connection=yes replaced by `windows_login` (by no login at all when it is absent).
// Keywords come out in a fixed order: DRIVER, DSN, SERVER, PORT, DATABASE, UID, PWD.
std::u16string rewrite_connection_string(std::u16string_view input,
                                         const std::optional<Login>& windows_login);

// Replaces, outside string literals, quoted and bracketed identifiers and comments,
// "@@SERVERNAME" by SERVER_NAME_FUNCTION, "CONVERT(varchar(10), <expr>, 103)" by
// "CAST(TO_CHAR(<expr>, 'DD/MM/YYYY') AS VARCHAR(10))", and "CAST(<expr> AS decimal(p, s))"
// (or numeric) by "CAST(ROUND(<expr>, s) AS decimal(p, s))": SQL Server rounds a decimal cast
// to fewer places half away from zero, the engine cuts the digits off; and "CONCAT(...)" by
// "CAST(CONCAT(...) AS VARCHAR(8000))": SQL Server's CONCAT result keeps the database's
// case-insensitive collation, the engine's CONCAT led by a number compares case by case (in
// GROUP BY). Everything else is left as it is.
std::u16string rewrite_sql(std::u16string_view sql);

// Byte strings of the narrow entry points, widened one byte to one unit and back, so that
// whatever encoding they hold passes through unchanged.
std::u16string widen(std::string_view bytes);
std::string narrow(std::u16string_view units);

} // namespace odbc_shim
