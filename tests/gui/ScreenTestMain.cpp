/*
 * Runs the GUI tests on Qt's offscreen platform with one simulated screen. It parses the size and
 * scale from the environment, writes them into a JSON screen configuration in a temporary folder,
 * and points the platform at that file. Then it creates the application and hands control to
 * Google Test. The folder lives until main returns, so the file stays readable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>

// The windows on an offscreen screen of a given size and scale, as the platform plugin reads them
// from a configuration file: BANDBENDING_TEST_SCREEN=WIDTHxHEIGHT@SCALE in device pixels, by
// default a 1366 x 768 laptop at 125 %.
int main(int argc, char* argv[]) {
    const QByteArray screen =
        qEnvironmentVariable("BANDBENDING_TEST_SCREEN", "1366x768@1.25").toLatin1();
    int width = 0;
    int height = 0;
    double scale = 0;
    // All three fields must parse and be positive: "1920x1080@2" passes, while "1920x1080" fills
    // only two and ends the run with status 2.
    if (std::sscanf(screen.constData(), "%dx%d@%lf", &width, &height, &scale) != 3 || width <= 0 ||
        height <= 0 || scale <= 0) {
        std::fprintf(stderr, "BANDBENDING_TEST_SCREEN: not WIDTHxHEIGHT@SCALE: %s\n",
                     screen.constData());
        return 2;
    }
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("screen.json"));
    QFile config(path);
    if (!directory.isValid() || !config.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the screen configuration\n");
        return 2;
    }
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                "\"logicalBaseDpi\": 96, \"dpr\": %3}]}")
                     .arg(width)
                     .arg(height)
                     .arg(scale)
                     .toUtf8());
    // Closing flushes the text before the platform plugin reads the file.
    config.close();
    // This must be set before the QApplication is constructed, because the platform plugin is
    // chosen and configured there.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    std::setlocale(LC_ALL, "C");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bandbending"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
