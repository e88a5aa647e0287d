// The forced command of a restricted key reads the request word for word:
// what the teacher's tool writes comes back as the same words, and nothing
// a shell would read in another way gets through.

#include "lab/lab.h"

#include <gtest/gtest.h>

namespace {

using kv::lab::Quote;
using kv::lab::ServeCommand;
using kv::lab::SplitCommand;

// A round trip through ServeCommand and SplitCommand must give back the same words, including
// quotes, command substitutions, Cyrillic and a line break inside a word.
TEST(LabCommandWords, WhatTheToolWritesComesBackWordForWord) {
    const QStringList hostile[] = {
        {QStringLiteral("/srv/exam drive"), QStringLiteral("kvarelon")},
        {QStringLiteral("/it's/a root"), QStringLiteral("BULEVI.CFG")},
        {QStringLiteral("/$(reboot)"), QStringLiteral("`id`;rm -rf /"), QStringLiteral("a|b&c>d")},
        {QStringLiteral("/tmp/''"), QStringLiteral("'"), QStringLiteral("\\'"), QStringLiteral("кирилица")},
        {QStringLiteral("/x"), QStringLiteral("line\nbreak")},
    };
    for (const QStringList& words : hostile) {
        const auto back = SplitCommand(ServeCommand(QStringLiteral("read"), words));
        ASSERT_TRUE(back.has_value()) << ServeCommand(QStringLiteral("read"), words).toStdString();
        // Comparing the whole list also catches a word that was split in two or joined with its
        // neighbour.
        EXPECT_EQ(*back, QStringList({QStringLiteral("kvarelon-lab"), QStringLiteral("serve"), QStringLiteral("read")}) + words);
    }
}

// The splitter refuses the whole line instead of dropping what it does not accept. Even harmless
// variations fail: a doubled space, a tab, a space at either end, or double quotes. A line break
// is refused here because it stands outside single quotes.
TEST(LabCommandWords, AnythingElseIsRefused) {
    const char* refused[] = {
        "",
        "echo kvarelon-lab-unrestricted; id",
        "kvarelon-lab serve list /; id",
        "kvarelon-lab serve list $HOME",
        "kvarelon-lab serve list `pwd`",
        "kvarelon-lab serve list \"/\"",
        "kvarelon-lab serve list /TEST/*",
        "kvarelon-lab serve list / > /tmp/x",
        "kvarelon-lab serve list / | sh",
        "kvarelon-lab serve list / && id",
        "kvarelon-lab  serve list /",
        "kvarelon-lab\tserve list /",
        "kvarelon-lab serve list '/unterminated",
        "kvarelon-lab serve list /\nid",
        " kvarelon-lab serve list /",
        "kvarelon-lab serve list / ",
        "kvarelon-lab serve list ~",
    };
    for (const char* line : refused)
        EXPECT_FALSE(SplitCommand(QString::fromUtf8(line)).has_value()) << '"' << line << '"';
}

TEST(LabCommandWords, PlainWordsAndQuotedPiecesJoin) {
    EXPECT_EQ(SplitCommand(QStringLiteral("kvarelon-lab serve status '/' 'kvarelon-algebra'")),
              QStringList({QStringLiteral("kvarelon-lab"), QStringLiteral("serve"), QStringLiteral("status"),
                           QStringLiteral("/"), QStringLiteral("kvarelon-algebra")}));
    // The second word is built from pieces: a, then the quoted "b c", then \' for a plain quote,
    // then d, which gives "ab c'd". A full path is accepted as the first word.
    EXPECT_EQ(SplitCommand(QStringLiteral("/usr/bin/kvarelon-lab a'b c'\\'d")),
              QStringList({QStringLiteral("/usr/bin/kvarelon-lab"), QStringLiteral("ab c'd")}));
    // A single quote cannot stand inside single quotes, so Quote closes them, writes \' and opens
    // them again.
    EXPECT_EQ(Quote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

}  // namespace
