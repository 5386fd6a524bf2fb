/*
 * Checks the SQL text built for duplicate searches, with no database involved.
 * build_group_key_expression maps each criterion code to a fixed NULL-safe column expression, and
 * part() prefixes that expression with its LEN and a colon. The parts are joined by '|' inside
 * CONCAT, and a single part is returned bare. Bad code lists must raise app::UserError with one of
 * two exact messages. _duplicate_search_statement is compared word for word, for zero journals and
 * for three.
 */
#include "app/errors.h"
#include "database/duplicate_search.h"

#include <QtTest>

namespace {

// The entry date becomes dd/mm/yyyy text (style 103). A NULL EC_Jour counts as 1, so the day
// offset added to JM_Date is 0.
const QString DATE = QStringLiteral(
    "COALESCE(CONVERT(varchar(10), DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date), 103), '')");
const QString CT_NUM = QStringLiteral("COALESCE(LTRIM(RTRIM(CT_Num)), '')");
const QString MONTANT =
    QStringLiteral("COALESCE(CONVERT(varchar(50), CAST(EC_Montant AS decimal(19, 4))), '')");
const QString REFPIECE = QStringLiteral("COALESCE(LTRIM(RTRIM(EC_RefPiece)), '')");
const QString DEVISE = QStringLiteral("COALESCE(CONVERT(varchar(50), EC_Devise), '')");
const QString REFERENCE = QStringLiteral("COALESCE(LTRIM(RTRIM(EC_Reference)), '')");
const QString ECHEANCE = QStringLiteral("COALESCE(CONVERT(varchar(10), EC_Echeance, 103), '')");

QString part(const QString& expression) {
    // The length prefix keeps the parts from running together: 'a|' then 'b' gives 2:a||1:b, while
    // 'a' then '|b' gives 1:a|2:|b, so the two keys differ.
    return QStringLiteral("CONCAT(LEN(%1), ':', %1)").arg(expression);
}

} // namespace

class TestGroupKey : public QObject {
    Q_OBJECT
private slots:
    void expression_data();
    void expression();
    void refused_data();
    void refused();
    void journal_codes_become_placeholders_data();
    void journal_codes_become_placeholders();
};

void TestGroupKey::expression_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("expected");
    QTest::addRow("one criterion: no outer CONCAT") << QStringList{"ct_num"} << part(CT_NUM);
    QTest::addRow("two criteria") << QStringList{"date", "ct_num"}
                                  << "CONCAT(" + part(DATE) + ", '|', " + part(CT_NUM) + ")";
    QTest::addRow("the given order, not the display order")
        << QStringList{"ec_montant", "date"} << "CONCAT(" + part(MONTANT) + ", '|', " + part(DATE) + ")";
    // Repeated codes are not removed; each one adds a part of its own.
    QTest::addRow("a repeated code is repeated")
        << QStringList{"ct_num", "ct_num"} << "CONCAT(" + part(CT_NUM) + ", '|', " + part(CT_NUM) + ")";
    QTest::addRow("all seven") << QStringList{"date",      "ct_num",       "ec_montant", "ec_refpiece",
                                              "ec_devise", "ec_reference", "ec_echeance"}
                               << "CONCAT(" +
                                      QStringList{part(DATE),     part(CT_NUM), part(MONTANT),
                                                  part(REFPIECE), part(DEVISE), part(REFERENCE),
                                                  part(ECHEANCE)}
                                          .join(", '|', ") +
                                      ")";
}

void TestGroupKey::expression() {
    QFETCH(QStringList, codes);
    QFETCH(QString, expected);
    QCOMPARE(database::build_group_key_expression(codes), expected);
}

void TestGroupKey::refused_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("message");
    const QString unknown = QStringLiteral("Un critère de doublon n'est pas reconnu.");
    // An empty list gets its own message, distinct from the unknown-code one.
    QTest::addRow("no criterion") << QStringList{}
                                  << QStringLiteral("Sélectionnez au moins un critère de doublon.");
    // A single unknown code refuses the whole list, even when the other codes are valid.
    QTest::addRow("unknown code among valid ones") << QStringList{"date", "montant", "ct_num"} << unknown;
    QTest::addRow("codes are case-sensitive") << QStringList{"CT_NUM"} << unknown;
    QTest::addRow("an empty code") << QStringList{"ct_num", ""} << unknown;
    // Codes are only the lower-case names of the all-seven row; the column name EC_Montant differs
    // from ec_montant and is refused.
    QTest::addRow("a column name is no code") << QStringList{"EC_Montant"} << unknown;
}

void TestGroupKey::refused() {
    QFETCH(QStringList, codes);
    QFETCH(QString, message);
    try {
        database::build_group_key_expression(codes);
        QFAIL("the criteria were accepted");
    } catch (const app::UserError& error) {
        QCOMPARE(error.text(), message);
    }
}

void TestGroupKey::journal_codes_become_placeholders_data() {
    QTest::addColumn<int>("journal_count");
    QTest::addColumn<QString>("journal_filter");
    // With no journal the filter text is empty, which leaves only the two placeholders of the date
    // bounds.
    QTest::addRow("no journal: no IN list") << 0 << "";
    QTest::addRow("three journals: three placeholders") << 3 << " AND JO_Num IN (?, ?, ?)";
}

// The whole statement, line breaks and indentation aside.
void TestGroupKey::journal_codes_become_placeholders() {
    QFETCH(int, journal_count);
    QFETCH(QString, journal_filter);
    const QString key = part(CT_NUM);
    // The statement filters entries once in FilteredEntries and keeps the keys seen more than once
    // in DuplicateGroups. It then joins back to return every entry of those groups, ordered by
    // key, third party, date, amount and piece.
    const QString expected =
        QStringList{"WITH FilteredEntries AS (",
                    "SELECT",
                    "DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, JM_Date) AS RealDate,",
                    "EC_Piece,",
                    "CT_Num,",
                    "EC_Montant,",
                    "JO_Num,",
                    "EC_RefPiece,",
                    "EC_Devise,",
                    "EC_Reference,",
                    "EC_Echeance,",
                    key + " AS GroupKey",
                    "FROM F_ECRITUREC",
                    "WHERE LTRIM(RTRIM(ISNULL(CT_Num, ''))) <> '' AND DATEADD(DAY, COALESCE(EC_Jour, 1) - 1, "
                    "JM_Date) BETWEEN ? AND ? AND EC_Sens = 1" +
                        journal_filter,
                    "),",
                    "DuplicateGroups AS (",
                    "SELECT GroupKey",
                    "FROM FilteredEntries",
                    "GROUP BY GroupKey",
                    "HAVING COUNT(*) > 1",
                    ")",
                    "SELECT",
                    "e.RealDate,",
                    "e.EC_Piece,",
                    "e.CT_Num,",
                    "e.EC_Montant,",
                    "e.JO_Num,",
                    "e.EC_RefPiece,",
                    "e.EC_Devise,",
                    "e.EC_Reference,",
                    "e.EC_Echeance,",
                    "e.GroupKey",
                    "FROM FilteredEntries e",
                    "INNER JOIN DuplicateGroups d ON d.GroupKey = e.GroupKey",
                    "ORDER BY e.GroupKey, e.CT_Num, e.RealDate, e.EC_Montant, e.EC_Piece"}
            .join(u' ');
    const QString statement = database::_duplicate_search_statement(key, journal_count);
    // simplified() collapses every run of whitespace to one space, so only the words and their
    // order are compared.
    QCOMPARE(statement.simplified(), expected);
    // There is one placeholder for each BETWEEN bound plus one per journal, so three journals give
    // 5.
    QCOMPARE(statement.count(QLatin1Char('?')), 2 + journal_count);
}

QTEST_GUILESS_MAIN(TestGroupKey)
#include "test_group_key.moc"
