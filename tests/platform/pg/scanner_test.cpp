/*
 * Runs each SQL text through scanParameters and checks both the rewritten text and the collected
 * names. Colon names become numbered $n placeholders, while text inside quotes, quoted
 * identifiers, comments, dollar quotes and :: casts is left unchanged. Names that differ only in
 * case share one placeholder and keep their first spelling.
 */
#include "platform/pg/sqlscan.h"

#include "support/casename.h"

#include <gtest/gtest.h>

using korvat::pg::scanParameters;

namespace {

struct Case {
    const char *sql;
    const char *text;
    QStringList names;
};

// The unterminated literal runs to the end of the input, so nothing after it is rewritten and the
// names list stays empty.
const Case cases[] = {
    {"select * from t where a = :pA and b = :pB", "select * from t where a = $1 and b = $2", {"pA", "pB"}},
    {"select :x::date, a::text from t", "select $1::date, a::text from t", {"x"}},
    {"select ':no' , 'it''s :no', :yes", "select ':no' , 'it''s :no', $1", {"yes"}},
    {"select E'\\' :no', :yes", "select E'\\' :no', $1", {"yes"}},
    {"select \":no\", \"a\"\":no\", :yes", "select \":no\", \"a\"\":no\", $1", {"yes"}},
    {"select 1 -- :no\n, :yes", "select 1 -- :no\n, $1", {"yes"}},
    {"select /* :no /* nested :no */ :no */ :yes", "select /* :no /* nested :no */ :no */ $1", {"yes"}},
    {"select $$ :no $$, $f$ :no $$ :no $f$, :yes", "select $$ :no $$, $f$ :no $$ :no $f$, $1", {"yes"}},
    {"select :pEmitent, :PEMITENT, :pemitent, :pP", "select $1, $1, $1, $2", {"pEmitent", "pP"}},
    {"select a[1:2], x$1 from t where c = :p_1", "select a[1:2], x$1 from t where c = $1", {"p_1"}},
    {"select 'unterminated :no", "select 'unterminated :no", {}},
    {"select ț from t where ș = :pȘ", "select ț from t where ș = $1", {"pȘ"}},
};

// The SQL on one line, as CTest lists the case.
void PrintTo(const Case &c, std::ostream *os)
{
    for (const char *p = c.sql; *p; ++p)
        *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
}

class ParameterScanner : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ParameterScanner, RewritesNamesAndLeavesEverythingElseAlone)
{
    const Case &c = GetParam();
    // fromUtf8 decodes the ț, ș and Ș case into characters rather than bytes.
    const auto scanned = scanParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(scanned.text.toStdString(), std::string(c.text)) << c.sql;
    EXPECT_EQ(scanned.names, c.names) << c.sql;
}

INSTANTIATE_TEST_SUITE_P(Texts, ParameterScanner, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // The index keeps test names unique even when two SQL texts yield the
                             // same caseName.
                             return korvat::test::caseName(info.param.sql) + "_" + std::to_string(info.index);
                         });
