// Splitter pane sizes kept in forms.ini.
#include "core/StoredSplitter.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StoredSplitter, SizesComeBackAndDamagedEntriesAreIgnored)
{
    QTemporaryDir dir;
    TFormsStorage storage(dir.filePath(QStringLiteral("forms.ini")));
    auto make = [] {
        auto s = std::make_unique<TStoredSplitter>(Qt::Horizontal);
        // The object name is the first part of the stored key "Split.Sizes", so both splitters
        // must share it for the second to find what the first saved.
        s->setObjectName(QStringLiteral("Split"));
        s->addWidget(new QLabel(QStringLiteral("a")));
        s->addWidget(new QLabel(QStringLiteral("b")));
        s->resize(400, 100);
        s->show();
        return s;
    };
    auto first = make();
    first->setSizes({120, 280});
    // Read back rather than assumed to be 120 and 280, since the handle between the panes may take
    // some of the 400 pixels.
    const QList<int> saved = first->sizes();
    first->SaveLayout(storage, QStringLiteral("Window"));
    EXPECT_EQ(storage.LoadValue(QStringLiteral("Window"), QStringLiteral("Split.Sizes")),
              QStringLiteral("%1,%2").arg(saved[0]).arg(saved[1]));

    auto second = make();
    second->RestoreLayout(storage, QStringLiteral("Window"));
    EXPECT_EQ(second->sizes(), saved);

    // Too few sizes, one that is no number, too many, and a negative one. The splitter already has
    // the saved sizes, so unchanged panes show that the entry was ignored.
    for (const char *damaged : {"10", "10,x", "1,2,3", "-5,20"}) {
        SCOPED_TRACE(damaged);
        storage.SaveValues(QStringLiteral("Window"), {{QStringLiteral("Split.Sizes"), QString::fromLatin1(damaged)}});
        second->RestoreLayout(storage, QStringLiteral("Window"));
        EXPECT_EQ(second->sizes(), saved);
    }
}
