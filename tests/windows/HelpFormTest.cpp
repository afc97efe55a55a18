/*
 * Checks the help window in three ways: how it is built, what its text covers, and what closing it
 * does. The first test checks the window's name, title, size and font, and that its text browser
 * ignores typing. The second searches the browser's plain text for each label of kParameters and
 * each phrase of kTopics. The third closes the shown form, then shows the same object again and
 * finds its text still there.
 */
#include "windows/HelpForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTextBrowser>

namespace {

// Each parameter of the main window as its label names it, with its unit.
constexpr const char* kParameters[] = {
    "Thickness [nm]",
    "Dielectric Constant",
    "Maximum Remanent Polarization [microC/cm^2]",
    "Maximum Coercive Field [kV/cm]",
    "Conduction Type",
    "p-type",
    "n-type",
    "Density of Dopants [cm^-3]",
    "Electrode Area [mm^2]",
    "Built-in Potential [V]",
    "Reverse Bias Voltage [V]",
};

// The C-V controls, the files and the solvers, by the names the program gives them.
constexpr const char* kTopics[] = {
    "Change to",
    "Change Reverse Bias Voltage",
    "Present Reverse Bias",
    "Capacitance [pF]",
    "Increment of Applied Voltage",
    "C-V Characteritics",
    "Mott-Schottky",
    ".BB",
    "CR LF",
    "contact charge [microC/cm^2]",
    "21 significant digits",
    "PNG",
    "PDF",
    "RTF",
    "Relaxation",
    "Newton's method",
    "1E-12 V",
    // The models, each with its far side, and what the outputs mean.
    "Accurate (finite volumes)",
    "As the relaxation",
    "Mesh points",
    "a step short of the far side",
    "ohmic contact at the neutral bulk, at 0 V",
    "Fit from [V]",
    "E = -dV/dx",
    "capacitance width [nm] (eps A / C)",
    "depletion edge [nm] (where the majority density has risen to half the density of dopants)",
};

TEST(HelpForm, IsAReadOnlyHelpInTheProgramsFont) {
    THelpForm form;
    EXPECT_EQ(form.objectName(), "FormHelp");
    EXPECT_EQ(form.windowTitle(), "Help");
    EXPECT_TRUE(form.isWindow());
    // Building the form does not show it; it only becomes visible through show() below.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.font().family(), "Times New Roman");
    EXPECT_EQ(form.font().pixelSize(), 12);
    // The member pointer must be the child found by that object name; ASSERT stops the test here
    // on a mismatch, before the lines below dereference it.
    ASSERT_EQ(form.findChild<QTextBrowser*>(QStringLiteral("TextBrowserHelp")),
              form.TextBrowserHelp);
    EXPECT_EQ(form.TextBrowserHelp->font().pixelSize(), 12);
    EXPECT_EQ(form.size(), QSize(kHelpWidth, kHelpHeight));

    form.show();
    // Key events only reach the browser once the window is exposed, so the typing below would
    // prove nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.TextBrowserHelp->isVisible());
    EXPECT_TRUE(form.TextBrowserHelp->isReadOnly());
    // Typing and pasting into it changes nothing.
    const QString before = form.TextBrowserHelp->toPlainText();
    form.TextBrowserHelp->setFocus();
    // Typing, Delete and Backspace would each change an editable text; being read-only, the
    // browser keeps the text saved in before.
    QTest::keyClicks(form.TextBrowserHelp, QStringLiteral("typed"));
    QTest::keyClick(form.TextBrowserHelp, Qt::Key_Delete);
    QTest::keyClick(form.TextBrowserHelp, Qt::Key_Backspace);
    EXPECT_EQ(form.TextBrowserHelp->toPlainText(), before);
}

TEST(HelpForm, NamesEveryParameterWithItsUnit) {
    THelpForm form;
    // Plain text drops any markup, so a phrase such as "Thickness [nm]" is matched whole.
    const QString text = form.TextBrowserHelp->toPlainText();
    for (const char* parameter : kParameters) {
        // The streamed text names the missing phrase when a check fails.
        EXPECT_TRUE(text.contains(QString::fromLatin1(parameter))) << parameter;
    }
    for (const char* topic : kTopics) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(topic))) << topic;
    }
}

TEST(HelpForm, ClosingOnlyHidesIt) {
    THelpForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Without delete-on-close, close() below only hides the form.
    EXPECT_FALSE(form.testAttribute(Qt::WA_DeleteOnClose));
    // QPointer turns null if the form is destroyed, so alive shows whether the close deleted it.
    QPointer<THelpForm> alive(&form);
    EXPECT_TRUE(form.close());
    // Lets any events queued by the close run before the form is checked.
    QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    ASSERT_FALSE(alive.isNull());
    // Shown again, it is the same window with the same text.
    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.TextBrowserHelp->toPlainText().contains(QStringLiteral("Thickness [nm]")));
}

}  // namespace
