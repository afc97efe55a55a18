#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

// The windows are real Qt widgets on the offscreen platform: no display is needed and nothing
// appears on a screen, but widgets are shown, laid out, painted and clicked as in the program.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setlocale(LC_ALL, "C");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bandbending"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
