/*
 * Builds the help window: a text browser that fills the window and shows the fixed HTML from
 * HelpText. The constructor first applies the shared style, then creates the browser, loads the
 * text once and puts the browser in a margin-free vertical layout, so the browser follows the
 * window's size. The window is then sized to kHelpWidth by kHelpHeight, moved to (160, 120) and
 * handed to KeepOnScreen, in that order, so KeepOnScreen works from the designed size and place.
 * FormHelp starts null here.
 */
#include "windows/HelpForm.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "windows/FormStyle.h"
#include "windows/Placement.h"

// Null until a help window is created and stored in it, so any code that reaches the help through
// it must not run before then.
THelpForm* FormHelp = nullptr;

// Returns the same text on every call. QStringLiteral builds the string at compile time, so each
// call costs no conversion; the HTML is parsed only when a browser takes it. The raw string
// literal keeps quotes and line breaks as written: HTML folds the breaks inside a paragraph into
// spaces, and a '>' meant as text is written as the entity &gt; so that it is not read as markup.
QString HelpText() {
    // Captions are quoted as the windows spell them, historical spellings included, so that the
    // reader finds them on the screen.
    return QStringLiteral(R"(
<h3>The model</h3>
<p>The program computes the static band bending of a Schottky barrier diode on a semiconductor
layer that may be ferroelectric: the potential, the field and the remanent polarization against
the distance from the Schottky contact (x = 0), from the one-dimensional Poisson equation with the
majority carriers, all dopants ionized.</p>

<h3>Parameters of the main window</h3>
<ul>
<li><b>Thickness [nm]</b>: the thickness of the semiconductor layer, from the Schottky contact to
its far side. The relaxation covers it in steps of the Simulation Conditions' "Increment of
Distance" (1 nm: 1000 points, the last one a step short of the far side, where the potential the
start line leaves there stays: Vbi/1000 at the defaults). The accurate model of the converged solve
and the C-V sweep spans the whole layer and holds its far side, an ohmic contact at the neutral
bulk, at 0 V.</li>
<li><b>Dielectric Constant</b>: the relative permittivity of the layer (no unit); the permittivity
is this times 8.854E-12 F/m.</li>
<li><b>Maximum Remanent Polarization [microC/cm^2]</b>: Prmax, the largest remanent polarization of
the P-E hysteresis loop, reached at the Maximum Coercive Field. 0 makes the layer an ordinary
semiconductor.</li>
<li><b>Maximum Coercive Field [kV/cm]</b>: Ecmax, the coercive field of the saturated loop. The
remanent polarization Pr and coercive field Ec of a loop are proportional, Pr/Ec = Prmax/Ecmax
(P-E hysteresis loop &gt; Figure). It must be positive when Prmax is above 0; for an ordinary
semiconductor both are 0.</li>
<li><b>Conduction Type</b>: <b>p-type</b> or <b>n-type</b>. It sets the sign of the dopants'
charge and of the potential at the contact: positive for p-type, negative for n-type.</li>
<li><b>Density of Dopants [cm^-3]</b>: the density of the (ionized) dopants, positive; the
conduction type gives their sign.</li>
<li><b>Electrode Area [mm^2]</b>: the area of the Schottky contact. It scales the capacitance
only.</li>
<li><b>Built-in Potential [V]</b>: Vbi, the band bending at the contact without bias.</li>
<li><b>Reverse Bias Voltage [V]</b>: Va, positive for a reverse bias, negative for a forward one.
The potential at the contact is Vbi + Va (negated for n-type) against the far side's.</li>
</ul>
<p>Return in any of these fields runs the simulation.</p>

<h3>C-V characteristics</h3>
<ul>
<li><b>Change to ... V</b>: the reverse bias at which the C-V sweep ends.</li>
<li><b>Change Reverse Bias Voltage</b>: runs the C-V sweep from the panel's Reverse Bias Voltage to
the "Change to" value, in steps of the Simulation Conditions' "Increment of Applied Voltage",
either way (the last step is shortened to land on the target; at most 100000 points). It starts
from a converged solve at its first bias, whatever was solved before, so the same panel gives the
same numbers. Each point is a converged solve, and its capacitance is the small-signal
capacitance A |d sigma / d Va| of the discrete model, sigma being the contact's charge per area:
the derivative from one linear solve with the converged solution's Jacobian. The sweep fills the
"C-V Characteritics" page with the C-V and 1/C^2 charts and a Mott-Schottky fit of 1/C^2 against
the bias: its slope gives the density of dopants, Nd = 2 / (q eps A^2 slope), and where the line
crosses 1/C^2 = 0 gives the apparent built-in potential (the crossing's -Va plus kT/q). In a
ferroelectric layer saturated at the contact the apparent built-in potential is lower than the
true one by Prmax Ecmax / (2 q Nd).</li>
<li><b>Fit from [V] ... to [V]</b>: the bias range of the fit (empty: the sweep's ends); Return
fits again without sweeping. The fit's line under the charts gives its range and how far 1/C^2
departs from the line there. It warns when the departure exceeds 1 %, or when a fitted point is
depleted through (the depletion edge within three Debye lengths of the far side: there C is the
geometric A eps / L and tells nothing of the doping). The sweep is kept whatever the fit does.</li>
<li><b>Present Reverse Bias</b>: the reverse bias of the last point solved; the profiles page
says which solution and bias its curves show.</li>
<li><b>Capacitance [pF]</b>: the capacitance at that reverse bias.</li>
</ul>

<h3>Files</h3>
<ul>
<li><b>Band-bending file (.BB)</b>: plain text with CR LF line ends. Header lines start with
"% ": the title, the version, the file name, the conditions of the layer (thickness, dielectric
constant, for a ferroelectric layer the maximum remanent polarization and coercive field,
conduction type, density of dopants), of the diode (electrode area, built-in potential, reverse
bias), the temperature, and the names of the columns. Then one row per mesh point but the last,
six significant digits: Distance [nm], Voltage [V], Field [kV/cm] (the forward difference,
+dV/dx), and for a ferroelectric layer Remanent Polarization [microC/cm^2] and Coercive Field
[kV/cm]. It holds the model's last solution. A file is written complete or not at all.</li>
<li><b>CSV exports</b>, with the same columns as the command-line tool's: comment lines starting
with "# " that say how the file was made (version, parameters, solver, model, mesh points, the
fit), a header line naming each column and its unit, every real with 21 significant digits and a
decimal point in every locale. The field is E = -dV/dx in both files, as the columns say. The
profiles, one row per mesh point: distance [nm], voltage [V], E = -dV/dx [kV/cm], remanent
polarization [microC/cm^2], E limited to the coercive field [kV/cm]. The C-V sweep, one row per
bias: reverse bias [V], capacitance [pF], 1/C^2 [F^-2], contact charge [microC/cm^2], capacitance
width [nm] (eps A / C), depletion edge [nm] (where the majority density has risen to half the
density of dopants), depleted through (0 or 1), contact field E = -dV/dx [kV/cm], capacitance
error estimate [pF], Newton iterations, residual [V].</li>
<li><b>Chart images</b>: a chart as a PNG picture of a chosen size and resolution or a PDF page;
the C-V charts carry the fit's line.</li>
<li><b>File viewer</b> (Data &gt; File Viewer): opens any file, rich text (RTF) with its
formatting and anything else as plain text in a fixed-width font; Save and Save As always write
rich text (RTF).</li>
</ul>

<h3>The two solvers and the two models</h3>
<ul>
<li><b>Relaxation</b>: the program's original point-wise relaxation on 1000 points. It sweeps the
mesh, limiting each change of a sweep to the Simulation Conditions' maximum increments, until the
changes fall below a ten-thousandth of those limits or a fixed budget of sweeps, (|V0| + 9) times
the "Repeat of calculation", runs out. It may stop there before converging (at the default
ferroelectric layer it does: near the contact the polarization flips back and forth). The status
line gives the residual of its equations for the profile it stopped at. Its result is what the
charts of the static run and the .BB file hold.</li>
<li><b>Converged solve</b>: Newton's method on a discrete model until the largest residual is at
most 1E-12 V. The C-V sweep uses it too. The Simulation Conditions choose the model:
<b>Accurate (finite volumes)</b>, the default: the displacement D = eps E + P is balanced cell by
cell against the space charge, with the polarization taken as the mean of the saturating rule
over each cell, on "Mesh points" points (1001 by default) from the contact to the far side. Its
error falls with the square of the spacing; each result gives an estimate of it from the same
solve on every second point. <b>As the relaxation</b>: the relaxation's own equations, mesh and
far side, whose solution is the relaxation's fixed point, whether or not the relaxation reaches
it (first order in a ferroelectric layer).</li>
<li>The program warns when the mesh spans the Debye length or the depletion layer with fewer
than 5 cells.</li>
</ul>

<h3>Keys</h3>
<ul>
<li>Ctrl+P print, Ctrl+S save the band bending, Ctrl+Q exit, F1 this help, Ctrl+, the Simulation
Conditions; Alt with the underlined letter opens a menu.</li>
<li>Charts: drag to pan, the wheel zooms (with Ctrl or Shift both axes), a double click shows the
whole curve; the two profile charts move together along the distance.</li>
</ul>
)");
}

// The style comes first: the browser sets no font of its own, so it takes the window's 12-pixel
// font from its parent.
THelpForm::THelpForm() {
    setObjectName(QStringLiteral("FormHelp"));
    setWindowTitle(QStringLiteral("Help"));
    ApplyFormStyle(*this);

    // Parented to the window, so the window deletes it; the field only keeps a pointer for access.
    TextBrowserHelp = new QTextBrowser(this);
    TextBrowserHelp->setObjectName(QStringLiteral("TextBrowserHelp"));
    // The reader can select and copy the text but cannot change it.
    TextBrowserHelp->setReadOnly(true);
    // With link opening off, a click on a link would only emit anchorClicked and the browser would
    // not try to load a target; the text holds no links.
    TextBrowserHelp->setOpenLinks(false);
    // The browser parses the HTML into its own document here, once; later showings reuse that
    // document without calling HelpText again.
    TextBrowserHelp->setHtml(HelpText());
    // Given the window as parent, the layout becomes the window's layout and resizes the browser
    // whenever the window is resized.
    auto* layout = new QVBoxLayout(this);
    // With no margins, the browser's frame meets the window's edges and its scroll bars sit at the
    // window's border.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TextBrowserHelp);

    // 560 x 480 pixels from the header's constants: the size asked for before KeepOnScreen sees
    // the window, which may shrink it on a smaller screen.
    resize(kHelpWidth, kHelpHeight);
    // Sets the top-left corner of the window's frame to (160, 120) in screen coordinates before
    // KeepOnScreen is given the window.
    move(160, 120);
    // Placed each time it is shown, like the other windows: shrunk onto a smaller screen, where
    // the text scrolls.
    KeepOnScreen(*this);
}
