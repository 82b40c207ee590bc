// Test entry point: a QApplication for widgets with the shipped test font as its font, then every
// GoogleTest case.
#include "support/TestMain.h"

#include "core/RegistryStore.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

QString TestFontFamily;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Files the tests write are read at once, by the tests' own programs too; the tests of files still
    // being written set their own wait.
    qputenv("TOLVARO_FILE_SETTLE_SECONDS", "0");
    QApplication app(argc, argv);
    // Layout and pixel sizes in tests do not depend on the fonts of the machine.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(TOLVARO_SOURCE_DIR "/tests/support/fonts/DejaVuSans.ttf"));
    if (id < 0) {
        fprintf(stderr, "The test font tests/support/fonts/DejaVuSans.ttf could not be loaded\n");
        return 1;
    }
    TestFontFamily = QFontDatabase::applicationFontFamilies(id).value(0);
    QFont font(TestFontFamily);
    // 9 points unless a test runs itself again at a desktop's size (SmallScreen::RunInChild).
    const int points = qEnvironmentVariableIntValue("TOLVARO_TEST_FONT_POINTS");
    font.setPointSize(points > 0 ? points : 9);
    QApplication::setFont(font);
    // No test reaches the user's own registry store.
    QTemporaryDir registry;
    TRegistryStore::SetFileName(registry.filePath(QStringLiteral("registry.ini")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
