// The test ODBC driver's rewriting of SQL Server connection strings and statements.

#include "tests/support/odbc_shim/rewrite.h"

#include <QString>
#include <QTest>

namespace {

// Builds the Login only when asked, its password holding ';' and '}' so the tests see it escaped,
// and passes the text through UTF-16 standard strings both ways.
QString rewritten_connection(const QString& input, bool with_login) {
    std::optional<odbc_shim::Login> login;
    if (with_login)
        login = odbc_shim::Login{u"standin", u"s3cr;t}"};
    return QString::fromStdU16String(odbc_shim::rewrite_connection_string(input.toStdU16String(), login));
}

QString rewritten_sql(const QString& sql) {
    return QString::fromStdU16String(odbc_shim::rewrite_sql(sql.toStdU16String()));
}

const QString DRIVER = QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};");

} // namespace

class TestOdbcShimRewrite : public QObject {
    Q_OBJECT

private slots:
    void connection_string_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("with_login");
        QTest::addColumn<QString>("expected");

        // TrustServerCertificate is not a keyword the rewriting keeps, so it never reaches the
        // output.
        const QString tail = QStringLiteral("TrustServerCertificate=yes;");
        QTest::addRow("sql login, host and port split, database in lower case")
            << DRIVER + "SERVER={127.0.0.1,41234};" + tail + "DATABASE={SAGECOMPTA};UID={sa};PWD={pw};"
            << false << DRIVER + "SERVER=127.0.0.1;PORT=41234;DATABASE=sagecompta;UID=sa;PWD={pw};";
        // Inside braces '}}' stands for one '}', so the password is a;b=c}d and is written back
        // with the same escaping.
        QTest::addRow("password with ; = and doubled }")
            << DRIVER + "SERVER={h,1};" + tail + "UID={sa};PWD={a;b=c}}d};" << false
            << DRIVER + "SERVER=h;PORT=1;UID=sa;PWD={a;b=c}}d};";
        QTest::addRow("password ending with } and starting with {")
            << DRIVER + "SERVER={h};UID={sa};PWD={{x}}};" << false << DRIVER + "SERVER=h;UID=sa;PWD={{x}}};";
        QTest::addRow("password that looks like further keywords")
            << DRIVER + "SERVER={h};UID={sa};PWD={x;UID=other;PWD=y};" << false
            << DRIVER + "SERVER=h;UID=sa;PWD={x;UID=other;PWD=y};";
        // Bare values are not escaped: DATABASE {Base=1}}} reads as Base=1}, lower-cased to
        // base=1}, and UID {a=b}}c} as a=b}c, both written without braces.
        QTest::addRow("user and database with = and }")
            << DRIVER + "SERVER={h};DATABASE={Base=1}}};UID={a=b}}c};PWD={p};" << false
            << DRIVER + "SERVER=h;DATABASE=base=1};UID=a=b}c;PWD={p};";
        QTest::addRow("non-ASCII values kept") << DRIVER + "SERVER={h};UID={José};PWD={mötley€😀};" << false
                                               << DRIVER + "SERVER=h;UID=José;PWD={mötley€😀};";
        QTest::addRow("no database, no port") << DRIVER + "SERVER={SRV\\SAGE};" + tail + "UID={u};PWD={p};"
                                              << false << DRIVER + "SERVER=SRV\\SAGE;UID=u;PWD={p};";
        // Trusted_Connection=yes with a login sends the login's UID and PWD; its password s3cr;t}
        // gets braces and a doubled '}'.
        QTest::addRow("windows authentication: the stand-in's login")
            << DRIVER + "SERVER={h,2};" + tail + "DATABASE={B};Trusted_Connection=yes;" << true
            << DRIVER + "SERVER=h;PORT=2;DATABASE=b;UID=standin;PWD={s3cr;t}}};";
        QTest::addRow("windows authentication overrides UID and PWD")
            << DRIVER + "SERVER={h};UID={sa};PWD={pw};Trusted_Connection=YES;" << true
            << DRIVER + "SERVER=h;UID=standin;PWD={s3cr;t}}};";
        // Without a login, Windows authentication drops UID and PWD altogether, leaving only the
        // server.
        QTest::addRow("windows authentication without a login: none sent")
            << DRIVER + "SERVER={h};UID={sa};PWD={pw};Trusted_Connection=yes;" << false
            << DRIVER + "SERVER=h;";
        QTest::addRow("Trusted_Connection=no keeps the SQL login")
            << DRIVER + "SERVER={h};Trusted_Connection=no;UID={sa};PWD={pw};" << true
            << DRIVER + "SERVER=h;UID=sa;PWD={pw};";
        // Keywords match in any case and are written in capitals; blanks around the value are
        // trimmed, Encrypt and the braced APP are dropped, and a final pair without ';' still
        // counts.
        QTest::addRow("keywords in any case, blanks around them, unknown ones dropped")
            << QStringLiteral("driver={X}; server = h,3 ;Encrypt=yes;APP={Quelm;x};uid=sa;Pwd=pw") << false
            << QStringLiteral("DRIVER={X};SERVER=h;PORT=3;UID=sa;PWD={pw};");
        // A repeated keyword keeps its first value; later ones are dropped.
        QTest::addRow("the first occurrence of a keyword counts")
            << DRIVER + "SERVER={h};UID={a};UID={b};PWD={1};PWD={2};" << false
            << DRIVER + "SERVER=h;UID=a;PWD={1};";
        // A brace never closed takes the rest of the input as the value, and the output closes it.
        QTest::addRow("unterminated brace runs to the end")
            << DRIVER + "SERVER={h};UID={sa};PWD={abc;def" << false
            << DRIVER + "SERVER=h;UID=sa;PWD={abc;def};";
        QTest::addRow("empty password stays empty")
            << DRIVER + "SERVER={h};UID={sa};PWD={};" << false << DRIVER + "SERVER=h;UID=sa;PWD={};";
    }

    void connection_string() {
        QFETCH(QString, input);
        QFETCH(bool, with_login);
        QFETCH(QString, expected);
        QCOMPARE(rewritten_connection(input, with_login), expected);
    }

    void sql_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // @@SERVERNAME becomes a call to QUELM_SERVERNAME(), whatever its case.
        QTest::addRow("@@SERVERNAME") << "SELECT DB_NAME(), @@SERVERNAME"
                                      << "SELECT DB_NAME(), QUELM_SERVERNAME()";
        QTest::addRow("@@servername in lower case") << "select @@servername"
                                                    << "select QUELM_SERVERNAME()";
        // Only the whole word is replaced: a longer name, or one preceded by a letter, is left as
        // written.
        QTest::addRow("longer names left alone") << "SELECT @@SERVERNAMES, x@@SERVERNAME, @@SERVICENAME"
                                                 << "SELECT @@SERVERNAMES, x@@SERVERNAME, @@SERVICENAME";
        // Single-quoted literals, with '' standing for a quote inside them, are skipped whole, so
        // neither replacement applies there.
        QTest::addRow("string literals left alone")
            << "SELECT '@@SERVERNAME', N'CONVERT(varchar(10), x, 103)', 'it''s @@SERVERNAME', @@SERVERNAME"
            << "SELECT '@@SERVERNAME', N'CONVERT(varchar(10), x, 103)', 'it''s @@SERVERNAME', "
               "QUELM_SERVERNAME()";
        // Bracketed names, with ']]' as an escaped bracket, and double-quoted names are skipped
        // like literals.
        QTest::addRow("bracketed and quoted identifiers left alone")
            << "SELECT [@@SERVERNAME], [a]]@@SERVERNAME], \"CONVERT(varchar(10), x, 103)\" FROM t"
            << "SELECT [@@SERVERNAME], [a]]@@SERVERNAME], \"CONVERT(varchar(10), x, 103)\" FROM t";
        QTest::addRow("comments left alone") << "SELECT 1 -- @@SERVERNAME\n, /* a /* @@SERVERNAME */ "
                                                "CONVERT(varchar(10), x, 103) */ @@SERVERNAME"
                                             << "SELECT 1 -- @@SERVERNAME\n, /* a /* @@SERVERNAME */ "
                                                "CONVERT(varchar(10), x, 103) */ QUELM_SERVERNAME()";
        // CONVERT(varchar(10), expr, 103) becomes CAST(TO_CHAR(expr, 'DD/MM/YYYY') AS
        // VARCHAR(10)); the expression runs to the comma at its own nesting depth, so the nested
        // DATEADD and COALESCE pass through whole.
        QTest::addRow("date criterion, nested parentheses")
            << "COALESCE(CONVERT(varchar(10), DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date), 103), '')"
            << "COALESCE(CAST(TO_CHAR(DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date), 'DD/MM/YYYY') AS "
               "VARCHAR(10)), '')";
        QTest::addRow("due date criterion")
            << "COALESCE(CONVERT(varchar(10), EC_Echeance, 103), '')"
            << "COALESCE(CAST(TO_CHAR(EC_Echeance, 'DD/MM/YYYY') AS VARCHAR(10)), '')";
        // Both CONVERTs are rewritten, and the CONCAT around them is wrapped in CAST(... AS
        // VARCHAR(8000)) as in the grouping-key row.
        QTest::addRow("every occurrence")
            << "CONCAT(LEN(CONVERT(varchar(10), a, 103)), ':', CONVERT(varchar(10), a, 103))"
            << "CAST(CONCAT(LEN(CAST(TO_CHAR(a, 'DD/MM/YYYY') AS VARCHAR(10))), ':', "
               "CAST(TO_CHAR(a, 'DD/MM/YYYY') AS VARCHAR(10))) AS VARCHAR(8000))";
        // Keywords in any case with blanks and line breaks between tokens still match; the output
        // uses the normal spacing.
        QTest::addRow("any case and spacing") << "convert ( VARCHAR ( 10 ) ,\n\tx ,103 )"
                                              << "CAST(TO_CHAR(x, 'DD/MM/YYYY') AS VARCHAR(10))";
        QTest::addRow("commas and parentheses in a literal of the expression")
            << "CONVERT(varchar(10), COALESCE(d, CAST(',)(' AS DATE)), 103)"
            << "CAST(TO_CHAR(COALESCE(d, CAST(',)(' AS DATE)), 'DD/MM/YYYY') AS VARCHAR(10))";
        QTest::addRow("CONVERT inside the expression")
            << "CONVERT(varchar(10), CONVERT(varchar(10), x, 103), 103)"
            << "CAST(TO_CHAR(CAST(TO_CHAR(x, 'DD/MM/YYYY') AS VARCHAR(10)), 'DD/MM/YYYY') AS VARCHAR(10))";
        // CAST(expr AS decimal(p, s)) gains ROUND(expr, s) inside, here ROUND(EC_Montant, 4) for
        // decimal(19, 4), while the CONVERT to varchar(50) around it stays as it is.
        QTest::addRow("amount criterion: rounded as SQL Server rounds")
            << "COALESCE(CONVERT(varchar(50), CAST(EC_Montant AS decimal(19, 4))), '')"
            << "COALESCE(CONVERT(varchar(50), CAST(ROUND(EC_Montant, 4) AS decimal(19, 4))), '')";
        // The type keeps its own spelling and spacing, NUMERIC ( 10 ,2 ), while CAST and AS are
        // written in capitals; the scale after the comma gives ROUND(..., 2), and the inner
        // decimal(9,3) rounds to 3 before the outer cast rounds to 1.
        QTest::addRow("decimal casts: numeric, any case and spacing, nested expression")
            << "cast ( (a + b) * 2 as NUMERIC ( 10 ,2 ) ), CAST(CAST(x AS decimal(9,3)) AS decimal(5, 1))"
            << "CAST(ROUND((a + b) * 2, 2) AS NUMERIC ( 10 ,2 )), "
               "CAST(ROUND(CAST(ROUND(x, 3) AS decimal(9,3)), 1) AS decimal(5, 1))";
        // Each CONCAT, nested or not and in any case, is wrapped in CAST(... AS VARCHAR(8000));
        // the ')' inside the literal does not end the call.
        QTest::addRow("grouping keys: CONCAT compares as the database's collation, nested ones too")
            << "CONCAT(CONCAT(LEN(x), ':', x), '|', ')'), concat (y)"
            << "CAST(CONCAT(CAST(CONCAT(LEN(x), ':', x) AS VARCHAR(8000)), '|', ')') AS VARCHAR(8000)), "
               "CAST(CONCAT(y) AS VARCHAR(8000))";
        // Names that only contain CONCAT are not matched, and a CONCAT whose parenthesis never
        // closes is left unwrapped.
        QTest::addRow("other names and an unclosed CONCAT left alone")
            << "CONCAT_WS(',', a), GROUP_CONCAT(a), CONCAT(a, '(b'"
            << "CONCAT_WS(',', a), GROUP_CONCAT(a), CONCAT(a, '(b'";
        // Only decimal with both precision and scale is rounded; no precision, no scale, another
        // type, a match inside a literal, or the longer word decimals all stay.
        QTest::addRow("other casts left alone") << "CAST(x AS decimal), CAST(x AS decimal(19)), CAST(x AS "
                                                   "VARCHAR(10)), CAST('a AS decimal(1, 1)' AS "
                                                   "DATE), CAST(x AS decimals(1, 1))"
                                                << "CAST(x AS decimal), CAST(x AS decimal(19)), CAST(x AS "
                                                   "VARCHAR(10)), CAST('a AS decimal(1, 1)' AS "
                                                   "DATE), CAST(x AS decimals(1, 1))";
        // Only CONVERT to varchar(10) with style 103 is rewritten; another length or style, no
        // style, nvarchar or TRY_CONVERT all stay.
        QTest::addRow("other lengths, styles and functions left alone")
            << "CONVERT(varchar(100), x, 103), CONVERT(varchar(10), x, 1031), CONVERT(varchar(10), x), "
               "CONVERT(nvarchar(10), x, 103), TRY_CONVERT(varchar(10), x, 103)"
            << "CONVERT(varchar(100), x, 103), CONVERT(varchar(10), x, 1031), CONVERT(varchar(10), x), "
               "CONVERT(nvarchar(10), x, 103), TRY_CONVERT(varchar(10), x, 103)";
        // With an unbalanced parenthesis and an unclosed literal nothing is rewritten, not even
        // the CONVERT that opens before them.
        QTest::addRow("unbalanced text left alone")
            << "SELECT CONVERT(varchar(10), (x, 103) FROM t WHERE a = 'b"
            << "SELECT CONVERT(varchar(10), (x, 103) FROM t WHERE a = 'b";
        // Non-ASCII characters in literals, bracketed names and comments pass through, and the
        // bracketed name still serves as the CONVERT's expression.
        QTest::addRow("non-ASCII text kept")
            << "SELECT 'é', CONVERT(varchar(10), [Échéance], 103) -- à"
            << "SELECT 'é', CAST(TO_CHAR([Échéance], 'DD/MM/YYYY') AS VARCHAR(10)) -- à";
    }

    void sql() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(rewritten_sql(input), expected);
    }

    // The narrow entry points carry bytes of any encoding through the rewriting unchanged.
    void narrow_text_passes_through() {
        // The literal's bytes must come back unchanged while only the CONVERT after it is
        // rewritten, so widen followed by narrow must lose nothing on these bytes.
        const std::string bytes = "SELECT 'h\xC3\xA9 \xE2\x82\xAC \x80\xFF', CONVERT(varchar(10), d, 103)";
        QCOMPARE(
            odbc_shim::narrow(odbc_shim::rewrite_sql(odbc_shim::widen(bytes))),
            std::string(
                "SELECT 'h\xC3\xA9 \xE2\x82\xAC \x80\xFF', CAST(TO_CHAR(d, 'DD/MM/YYYY') AS VARCHAR(10))"));
    }
};

// No application object is created, as these tests only call the rewriting functions.
QTEST_APPLESS_MAIN(TestOdbcShimRewrite)
#include "test_odbc_shim_rewrite.moc"
