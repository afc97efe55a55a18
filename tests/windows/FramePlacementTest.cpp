// The desktop program under a real window manager: an X server of its own (Xvfb) with openbox,
// which frames a window (title bar, borders) only once it is mapped. The offscreen platform the
// other window tests use has no frames, so what a frame does to the placement shows only here.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

std::string Describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// Ends a process this test started, and waits for it.
void Stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
}

// An X server at 1366 x 768 with openbox managing its windows, for as long as it lives.
class VirtualDesktop {
public:
    // Empty when the desktop runs; otherwise why it could not be started.
    QString Start() {
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
            }
        }
        // The server picks a free display itself and writes its number on the descriptor given.
        server_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Generous: on a busy machine the server and the window manager are slow to start.
        QDeadlineTimer deadline(20000);
        while (!server_.canReadLine() && !deadline.hasExpired() &&
               server_.state() != QProcess::NotRunning) {
            server_.waitForReadyRead(100);
        }
        bool number = false;
        const int display = server_.readLine().trimmed().toInt(&number);
        if (!number) {
            return QStringLiteral("Xvfb did not start: ") +
                   QString::fromLocal8Bit(server_.readAllStandardError());
        }
        display_ = QStringLiteral(":%1").arg(display);

        manager_.setProcessEnvironment(Environment());
        manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox announces itself on the root window once it manages the screen.
        while (!Tool(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id")) &&
               manager_.state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                return QStringLiteral("openbox did not take the screen in time: ") +
                       QString::fromLocal8Bit(manager_.readAllStandardError());
            }
            QThread::msleep(50);
        }
        if (manager_.state() == QProcess::NotRunning) {
            return QStringLiteral("openbox did not start: ") +
                   QString::fromLocal8Bit(manager_.readAllStandardError());
        }
        return {};
    }

    ~VirtualDesktop() {
        Stop(manager_);
        Stop(server_);
    }

    // The environment of a program shown on this desktop.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    // What an X tool prints about this desktop.
    QString Tool(const QString& program, QStringList arguments) const {
        QProcess tool;
        arguments.prepend(display_);
        arguments.prepend(QStringLiteral("-display"));
        tool.start(program, arguments);
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // The window of that caption with its frame, in the screen's pixels, once it is shown and
    // framed; nothing when it is not.
    std::optional<QRect> FrameOf(const QString& caption) const {
        const QString window = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), caption});
        if (!window.contains(QStringLiteral("IsViewable"))) {
            return std::nullopt;
        }
        auto field = [&window](const char* name) {
            const QRegularExpression pattern(QString::fromLatin1(name) +
                                             QStringLiteral(":\\s*(-?\\d+)"));
            return pattern.match(window).captured(1).toInt();
        };
        const QRect inside(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                           field("Width"), field("Height"));
        lastInside_ = inside;
        // Left, right, top, bottom.
        const QRegularExpressionMatch extents =
            QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                .match(Tool(QStringLiteral("xprop"), {QStringLiteral("-name"), caption,
                                                      QStringLiteral("_NET_FRAME_EXTENTS")}));
        if (!extents.hasMatch()) {
            return std::nullopt;
        }
        return inside.marginsAdded(
            QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                     extents.captured(2).toInt(), extents.captured(4).toInt()));
    }

    // The window's own rectangle, inside its frame, as FrameOf last found it.
    QRect LastInside() const { return lastInside_; }

private:
    mutable QRect lastInside_;
    QProcess server_;
    QProcess manager_;
    QString display_;
};

struct ScreenCase {
    const char* name;
    const char* scale;  // QT_SCALE_FACTOR
    const char* layout;
    const char* caption;
    bool tooTall;  // for the screen at this scale, frame included
    // Where the window's left edge (inside its frame) must be when its designed place fits across
    // the screen; -1 where it does not.
    int designedLeft = -1;
};

void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.layout << " layout at " << c.scale;
}

class FramePlacementTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(FramePlacementTest, TheMainWindowsFrameLiesWhollyOnTheScreen) {
    const ScreenCase& c = GetParam();
    VirtualDesktop desktop;
    if (const QString failure = desktop.Start(); !failure.isEmpty()) {
        GTEST_SKIP() << "no X server with a window manager: " << failure.toStdString();
    }
    QProcess program;
    QProcessEnvironment environment = desktop.Environment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BANDBENDING_DESKTOP),
                  {QStringLiteral("--layout"), QString::fromLatin1(c.layout)});
    ASSERT_TRUE(program.waitForStarted(5000));

    // The window is placed when shown and again once its frame is known, which on a busy
    // machine may take a while: wait until it lies on the screen and has held still there, or
    // until it is clearly not coming there.
    const QRect screen(0, 0, kScreenWidth, kScreenHeight);
    const QString caption = QString::fromLatin1(c.caption);
    std::optional<QRect> frame;
    int stillFor = 0;
    for (QDeadlineTimer deadline(20000); stillFor < 8 && !deadline.hasExpired();) {
        QThread::msleep(50);
        const std::optional<QRect> now = desktop.FrameOf(caption);
        stillFor = now && now == frame && screen.contains(*now) ? stillFor + 1 : 0;
        frame = now;
    }
    Stop(program);
    ASSERT_TRUE(frame) << "the main window was not shown: "
                       << program.readAllStandardError().toStdString();
    EXPECT_TRUE(screen.contains(*frame)) << Describe(*frame) << " on " << Describe(screen);
    // A window too tall for the screen is made as tall as the screen allows, not smaller.
    if (c.tooTall) {
        EXPECT_GE(frame->height(), kScreenHeight - 2) << Describe(*frame);
    }
    // Moved up onto the screen, not into its corner: across, it keeps its designed place.
    if (c.designedLeft >= 0) {
        EXPECT_EQ(desktop.LastInside().left(), c.designedLeft) << Describe(desktop.LastInside());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Laptop, FramePlacementTest,
    ::testing::Values(ScreenCase{"Full100", "1", "full",
                                 "Simulation of Band Bending and C-V Characteritics", false, 393},
                      ScreenCase{"Full125", "1.25", "full",
                                 "Simulation of Band Bending and C-V Characteritics", true},
                      ScreenCase{"Full200", "2", "full",
                                 "Simulation of Band Bending and C-V Characteritics", true},
                      ScreenCase{"Simple125", "1.25", "simple", "Simulation of Band Bending",
                                 false}),
    [](const ::testing::TestParamInfo<ScreenCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
