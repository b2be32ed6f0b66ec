/*
 * Checks how a command line is split into tokens and how environment text is read into a map, each
 * with a table of named rows. Nothing is run or expanded: shell syntax and variables are expected
 * back as plain text.
 */
#include "agents/AgentCommandLine.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

TEST(AgentCommandLine, SplitsLikeTheTable) {
    struct Row {
        const char* name;
        QString line;
        QStringList tokens;
    };
    // Quotes group text and vanish, and pieces that touch form one token. A quoted empty text
    // still makes a token, so '' gives one empty entry where blank input gives none. A quote
    // followed by a combining accent forms one character with it and therefore opens nothing.
    const Row rows[] = {
        {"two words", "agent --acp", {"agent", "--acp"}},
        {"single quotes group", "'my agent' --flag", {"my agent", "--flag"}},
        {"double quotes group", "\"my agent\" --flag", {"my agent", "--flag"}},
        {"touching pieces join", "a'b c'd", {"ab cd"}},
        {"quoted empty", "''", {""}},
        {"runs of blanks and tabs", "a  b\t\tc", {"a", "b", "c"}},
        {"line feed separates", "a\nb", {"a", "b"}},
        {"carriage return is ordinary", "a\rb", {"a\rb"}},
        {"unclosed quote keeps", "'abc def", {"abc def"}},
        {"apostrophe opens a quote", "it's here", {"its here"}},
        {"other quote inside", "\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"backslash is ordinary", "a\\ b", {"a\\", "b"}},
        {"empty", "", {}},
        {"only blanks", "   ", {}},
        {"quote with combining mark is a character",
         QString("a\"\u0301b"),
         {QString("a\"\u0301b")}},
        {"shell syntax stays text", "x; rm -rf $(pwd)", {"x;", "rm", "-rf", "$(pwd)"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AgentCommandLine::splitCommandLine(row.line), row.tokens) << row.name;
    }
}

TEST(AgentCommandLine, ParsesEnvironmentLikeTheTable) {
    using Map = QMap<QString, QString>;
    struct Row {
        const char* name;
        QString text;
        Map entries;
    };
    // The first equals sign divides a line, so KEY=a=b gives the value "a=b". The line is trimmed
    // as a whole and the key once more, but not the value: "KEY = value" keeps the blank before
    // value.
    const Row rows[] = {
        {"blank around equals", "KEY = value", {{"KEY", " value"}}},
        {"empty value", "KEY=", {{"KEY", ""}}},
        {"empty key skipped", "=value", {}},
        {"no equals skipped", "no equals sign", {}},
        {"later equals belong to value", "KEY=a=b", {{"KEY", "a=b"}}},
        {"export stays in key", "export KEY=1", {{"export KEY", "1"}}},
        {"comment skipped", "# KEY=1\n  # X=2", {}},
        {"later line wins", "KEY=1\nKEY=2", {{"KEY", "2"}}},
        {"carriage returns separate", "A=1\rB=2\r\nC=3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"unicode line separator", QString("A=1\u2028B=2"), {{"A", "1"}, {"B", "2"}}},
        {"nothing expanded", "P=$HOME \"q\"", {{"P", "$HOME \"q\""}}},
        {"lines trimmed", "\t A=1 \t", {{"A", "1"}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AgentCommandLine::parseEnvironment(row.text), row.entries) << row.name;
    }
}

} // namespace
