// Readable titles of a laid-out grid, measured with the header's own font: every shown column is wide
// enough for its whole title (for titles over several lines: for each word, the header tall enough for
// the lines; for a vertical title: for one line, the header tall enough for the title), and no
// title is cut or reads like another column's.
#pragma once
#include "core/grid/DBGrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <gtest/gtest.h>

inline void ExpectTitlesReadable(const TDBGrid &Grid, const char *Where)
{
    QCoreApplication::processEvents(); // the layout the show has asked for
    ASSERT_TRUE(Grid.isVisible()) << Where << ": measured when shown";
    auto *header = dynamic_cast<const TDBGridHeader *>(Grid.horizontalHeader());
    ASSERT_NE(header, nullptr) << Where;
    const QFontMetrics fm = header->fontMetrics();
    QStyleOptionHeader option;
    option.initFrom(header);
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
    const bool multiLine = (int(header->defaultAlignment()) & Qt::TextWordWrap) != 0;
    QStringList shown;
    for (int i = 0; i < Grid.ColumnCount(); ++i) {
        const TDBGridColumn &c = Grid.Column(i);
        if (!c.Visible || c.Title.isEmpty())
            continue;
        const QString what = QStringLiteral("%1: \"%2\"").arg(QLatin1String(Where), c.Title);
        const int width = header->sectionSize(i);
        if (c.VerticalTitle) {
            EXPECT_GE(width, fm.height() + margins) << what.toStdString();
            EXPECT_GE(header->height(), fm.horizontalAdvance(c.Title) + margins) << what.toStdString();
            continue;
        }
        if (multiLine) {
            const QRect text = fm.boundingRect(QRect(0, 0, width - margins, 1 << 20), Qt::TextWordWrap, c.Title);
            EXPECT_LE(text.width(), width - margins) << what.toStdString();
            EXPECT_GE(header->height(), text.height() + margins) << what.toStdString();
        } else {
            EXPECT_GE(width, fm.horizontalAdvance(c.Title) + margins) << what.toStdString();
        }
        const QString painted = header->SectionText(i);
        EXPECT_EQ(QString(painted).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString(), c.Title.toStdString())
            << what.toStdString();
        EXPECT_FALSE(shown.contains(painted)) << what.toStdString() << " reads like another title";
        shown << painted;
    }
}
