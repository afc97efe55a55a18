/*
 * Runs and reports a C-V sweep. RunCvSweep sweeps the model, records how the solution was
 * obtained, and takes the mesh warnings from the thinnest depletion layer. It then calls Refit,
 * which fits 1/C^2 and rebuilds the whole warning list from those stored mesh warnings. Because
 * each refit starts again from meshWarnings, refitting over another range never piles up fit
 * warnings. DescribeCvRun and CvRunNotes only read a finished run, to build the summary sentence
 * and the file's comment lines.
 */
#include "service/CvRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/SolutionMeasures.h"
#include "platform/NumberText.h"

std::vector<std::string> SolutionWarnings(const Simulation& solved) {
    // Fewer than two mesh points leave no spacing to measure, and profiles of different lengths
    // cannot be read point by point; both cases give no warnings.
    if (solved.Distance.size() < 2 || solved.Voltage.size() != solved.Distance.size()) {
        return {};
    }
    // The width of the first cell serves as the mesh spacing.
    const long double spacing = solved.Distance[1] - solved.Distance[0];
    return ResolutionWarnings(solved, spacing, DepletionEdge(solved.Voltage, spacing, solved));
}

CvRun RunCvSweep(Simulation& model, const CvSweepRequest& request, const FitRange& range,
                 const ConvergedSettings& settings, ProgressReport& progress) {
    CvRun run;
    run.request = request;
    run.settings = settings;
    run.sweep =
        SweepCapacitanceVoltage(model, request.from, request.to, request.step, progress, settings);
    run.origin.converged = true;
    run.origin.discretization = settings.discretization;
    run.origin.meshPoints = model.NumberOfPoints;
    // The thinnest depletion layer of the sweep is the one its mesh resolves worst.
    long double thinnest = 0;
    for (const CvPoint& point : run.sweep) {
        // Edges of 0 or less are skipped, and thinnest stays 0 when no point has a positive edge;
        // edges 40, 0 and 25 give 25.
        if (point.depletionEdge > 0 && (thinnest == 0 || point.depletionEdge < thinnest)) {
            thinnest = point.depletionEdge;
        }
    }
    // When the mesh has fewer than two points, the model's IncrementOfDistance stands in for the
    // spacing.
    const long double spacing = model.Distance.size() > 1 ? model.Distance[1] - model.Distance[0]
                                                          : model.IncrementOfDistance;
    run.meshWarnings = ResolutionWarnings(model, spacing, thinnest);
    Refit(run, model, range);
    return run;
}

void Refit(CvRun& run, const Simulation& swept, const FitRange& range) {
    run.fit = FitMottSchottky(run.sweep, swept, range);
    // Copying rather than appending means a refit drops the previous fit's problem and doubts.
    run.warnings = run.meshWarnings;
    if (!run.fit.made) {
        run.warnings.push_back(run.fit.problem);
    }
    run.warnings.insert(run.warnings.end(), run.fit.doubts.begin(), run.fit.doubts.end());
}

std::string DescribeCvRun(const CvRun& run) {
    std::int64_t iterations = 0;
    long double residual = 0;
    long double error = 0;
    bool estimated = false;
    for (const CvPoint& point : run.sweep) {
        iterations += point.iterations;
        residual = std::max(residual, point.residual);
        // Only points with a finite error and a positive C count; the largest relative error is
        // kept, for example 2E-6 on C = 0.5 gives 4E-6.
        if (std::isfinite(point.capacitanceError) && point.capacitance > 0) {
            estimated = true;
            error = std::max(error, std::fabs(point.capacitanceError / point.capacitance));
        }
    }
    std::string text = "C-V sweep of " + std::to_string(run.sweep.size()) +
                       (run.sweep.size() == 1 ? " point" : " points") + " from " +
                       ShownVolts(run.request.from) + " to " + ShownVolts(run.request.to) + " (" +
                       DescribeOrigin(run.origin) + "): " + std::to_string(iterations) +
                       " Newton iterations in all, largest residual " + ShownVolts(residual);
    if (estimated) {
        text += "; estimated discretization error of C at most " +
                ShownReal(static_cast<double>(error)) + " of it";
    }
    return text + ".";
}

std::vector<std::string> CvRunNotes(const CvRun& run) {
    std::vector<std::string> notes;
    if (run.fit.made) {
        notes.push_back(DescribeFit(run.fit));
    }
    for (const std::string& warning : run.warnings) {
        notes.push_back("warning: " + warning);
    }
    return notes;
}
