// bandbending-cli: the static run for scripts and batch work. Each option takes the text a user
// would type into the parameter panel, so the same conversions, checks and messages apply.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/TerminalProgress.h"
#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "engine/Simulation.h"
#include "platform/FileReplace.h"
#include "platform/NumberText.h"
#include "results/CsvFiles.h"
#include "service/Conditions.h"
#include "service/CvRun.h"
#include "service/StaticRun.h"

namespace {

constexpr const char* kUnknownSolverMessage = "The solver should be relaxation or newton.";
constexpr const char* kUnknownDiscretizationMessage =
    "The discretization should be accurate or relaxation.";

// Everything typed on the command line, as text: the checks and their messages are the core's.
struct CommandLineTexts {
    ParameterTexts parameters;
    std::string temperature = "300";
    std::string repeat = "10000";
    // The files: absent when not asked for (an empty name is asked for, and refused).
    std::optional<std::string> output;
    std::string solver = "relaxation";
    std::string discretization = "accurate";
    std::string meshPoints = std::to_string(kDefaultMeshPoints);
    std::optional<std::string> profileCsv;
    std::optional<std::string> cvTo;
    std::string voltageStep = "0.01";
    std::optional<std::string> fitFrom;
    std::optional<std::string> fitTo;
    std::optional<std::string> cvOutput;
};

class CommandLineOutlets final : public StaticRunOutlets {
public:
    void ReportError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", WithFullStop(message).c_str());
    }
    void SetConditionLabels(const std::string& incrementOfDistance,
                            const std::string& maxIncrementOfVoltage,
                            const std::string& maxIncrementOfRemanentPolarization) override {
        incrementOfDistance_ = incrementOfDistance;
        maxIncrementOfVoltage_ = maxIncrementOfVoltage;
        maxIncrementOfRemanentPolarization_ = maxIncrementOfRemanentPolarization;
    }
    void EnterBusy() override {}
    void LeaveBusy() override {}
    void ClearPlot(PlotChart) override {}
    void AddPoint(PlotChart, double, double) override {}

    void PrintConditions(std::FILE* stream) const {
        std::fprintf(stream, "Increment of Distance  [nm]: %s\n", incrementOfDistance_.c_str());
        std::fprintf(stream, "Maximum increment of Voltage  [V]: %s\n",
                     maxIncrementOfVoltage_.c_str());
        std::fprintf(stream, "Maximum increment of Remanent polarization  [microC/cm^2]: %s\n",
                     maxIncrementOfRemanentPolarization_.c_str());
    }

private:
    std::string incrementOfDistance_;
    std::string maxIncrementOfVoltage_;
    std::string maxIncrementOfRemanentPolarization_;
};

void Warn(const std::string& warning) {
    std::fprintf(stderr, "Warning: %s\n", WithFullStop(warning).c_str());
}

int Run(const CommandLineTexts& typed) {
    Simulation& model = C;
    StoreStartupConditions(model);

    if (typed.solver != "relaxation" && typed.solver != "newton") {
        std::fprintf(stderr, "%s\n", kUnknownSolverMessage);
        return 1;
    }
    const bool newton = typed.solver == "newton";
    if (typed.discretization != "accurate" && typed.discretization != "relaxation") {
        std::fprintf(stderr, "%s\n", kUnknownDiscretizationMessage);
        return 1;
    }
    ConvergedSettings settings;
    settings.discretization =
        typed.discretization == "accurate" ? Discretization::Accurate : Discretization::Relaxation;
    settings.meshPoints = StrToInt(typed.meshPoints);
    CheckMeshPoints(settings.meshPoints);

    // Every name that cannot be written is refused before the run, not after minutes of solving
    // and after the other files are written. The band-bending file records where it was written;
    // a path typed relative to the working directory would not say so once the file is moved or
    // read elsewhere.
    std::string fileName;
    std::vector<std::string> outputs;
    if (typed.output) {
        RequireFileName(*typed.output);
        fileName = ChangeFileExt(std::filesystem::absolute(*typed.output).string(), ".BB");
        outputs.push_back(fileName);
    }
    for (const auto& named : {typed.profileCsv, typed.cvOutput}) {
        if (named) {
            outputs.push_back(*named);
        }
    }
    RequireWritableFiles(outputs);

    model.SetRepeatOfCalculation(FlooredRepeatOfCalculation(typed.repeat));
    if (const auto refused = StoreTemperature(model, typed.temperature)) {
        std::fprintf(stderr, "%s\n", refused->c_str());
        return 1;
    }
    FitRange range;
    if (typed.cvTo) {
        model.SetIncrementOfAppliedVoltage(StrToFloat(typed.voltageStep));
        if (typed.fitFrom) {
            range.from = StrToFloat(*typed.fitFrom);
        }
        if (typed.fitTo) {
            range.to = StrToFloat(*typed.fitTo);
        }
    }
    // A C-V table on standard output stays pure CSV: the report lines go to the error stream.
    const bool cvOnStdout = typed.cvTo && !typed.cvOutput;
    std::FILE* report = cvOnStdout ? stderr : stdout;

    // The panel's checks, then the sweep's, as the window makes them, all before any solve.
    CommandLineOutlets outlets;
    if (!StoreParameters(model, typed.parameters, outlets)) {
        return 1;
    }
    std::optional<CvSweepRequest> request;
    if (typed.cvTo) {
        request = CheckCvSweep(model, *typed.cvTo, outlets);
        if (!request) {
            return 1;
        }
    }

    TerminalProgress progress(stderr, isatty(STDERR_FILENO) == 1);
    SolutionOrigin origin;
    std::string outcome;
    if (newton) {
        const NewtonOutcome converged = SolveConverged(model, progress, settings);
        outcome = DescribeNewtonOutcome(converged) + ".";
        origin.converged = true;
        origin.discretization = settings.discretization;
    } else {
        outcome = DescribeRelaxationOutcome(model.Relax(progress));
    }
    origin.meshPoints = model.GetNumberOfPoints();

    // Everything is solved before anything is written, so a sweep that fails leaves no file.
    std::optional<CvRun> cv;
    if (request) {
        Simulation swept = model;
        TerminalProgress sweepProgress(stderr, isatty(STDERR_FILENO) == 1);
        cv = RunCvSweep(swept, *request, range, settings, sweepProgress);
    }

    outlets.PrintConditions(report);
    std::fprintf(report, "Mesh points: %d\n", model.GetNumberOfPoints());
    if (!newton) {
        std::fprintf(report, "Sweeps: %" PRId64 "\n", progress.Sweeps());
    }
    std::fprintf(report, "%s\n", outcome.c_str());
    for (const std::string& warning : SolutionWarnings(model)) {
        Warn(warning);
    }

    if (!fileName.empty()) {
        model.FileName = fileName;
        model.SaveBandBending();
        std::fprintf(report, "Written: %s\n", model.FileName.c_str());
    }
    if (typed.profileCsv) {
        ReplaceFileContents(*typed.profileCsv, ProfileCsvText(model, origin));
        std::fprintf(report, "Written: %s\n", typed.profileCsv->c_str());
    }
    if (cv) {
        const std::string table = CvCsvText(cv->sweep, model, cv->origin, CvRunNotes(*cv));
        std::fprintf(report, "%s\n", DescribeCvRun(*cv).c_str());
        if (cvOnStdout) {
            std::fwrite(table.data(), 1, table.size(), stdout);
            std::fflush(stdout);
        } else {
            ReplaceFileContents(*typed.cvOutput, table);
            std::fprintf(report, "Written: %s\n", typed.cvOutput->c_str());
        }
        if (cv->fit.made) {
            std::fprintf(report, "%s\n", DescribeFit(cv->fit).c_str());
        }
        // The sweep is the result: a fit that could not be made, or may mislead, is a warning.
        for (const std::string& warning : cv->warnings) {
            Warn(warning);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Static band bending of a Schottky barrier diode on a (ferroelectric) semiconductor "
        "layer.\nValues are typed as in the parameter panel; a value left out takes the panel's "
        "default.",
        "bandbending-cli"};
    CommandLineTexts typed;
    ParameterTexts& texts = typed.parameters;

    const auto text = [&app](const char* name, std::string& value, const char* description) {
        return app.add_option(name, value, description)
            ->capture_default_str()
            ->allow_extra_args(false);
    };
    text("--thickness", texts.Thickness, "Thickness [nm]");
    text("--dielectric-constant", texts.DielectricConstant, "Dielectric Constant");
    text("--max-remanent-polarization", texts.MaxRemanentPolarization,
         "Maximum Remanent Polarization [microC/cm^2] (0 for an ordinary semiconductor)");
    text("--max-coercive-field", texts.MaxCoerciveField, "Maximum Coercive Field [kV/cm]");
    text("--conduction-type", texts.ConductionType,
         "Conduction Type: p-type, anything else counts as n-type");
    text("--density-of-dopants", texts.DensityOfDopants, "Density of Dopants [cm^-3]");
    text("--electrode-area", texts.ElectrodeArea, "Electrode Area [mm^2]");
    text("--built-in-potential", texts.LeftBuiltInVoltage, "Built-in Potential [V]");
    text("--reverse-bias", texts.AppliedVoltage, "Reverse Bias Voltage [V]");
    text("--temperature", typed.temperature, "Measurement temperature [K]");
    text("--repeat", typed.repeat,
         "Repeat of calculation (at least 10000; smaller counts become 10000)");
    app.add_option("-o,--output", typed.output,
                   "Write the band-bending file here; the extension becomes .BB");
    text("--solver", typed.solver,
         "relaxation (the sweeps of the program, to their budget) or newton (the converged "
         "solution of a discrete model, see --discretization)");
    text("--discretization", typed.discretization,
         "The converged solve's and the C-V sweep's model: accurate (finite volumes over the "
         "whole layer, second order) or relaxation (the relaxation's own equations and mesh)");
    text("--mesh-points", typed.meshPoints,
         "Mesh points of the accurate model (the relaxation keeps its 1000)");
    app.add_option("--profile-csv", typed.profileCsv,
                   "Write the final profiles here as CSV, every mesh point at full precision");
    auto* cvTo = app.add_option("--cv-to", typed.cvTo,
                                "Run the C-V sweep from the reverse bias to this reverse bias [V]");
    text("--voltage-step", typed.voltageStep, "Step of the C-V sweep [V] (its sign is ignored)")
        ->needs(cvTo);
    app.add_option("--fit-from", typed.fitFrom,
                   "Lowest reverse bias of the Mott-Schottky fit [V] (default: the sweep's)")
        ->needs(cvTo);
    app.add_option("--fit-to", typed.fitTo,
                   "Highest reverse bias of the Mott-Schottky fit [V] (default: the sweep's)")
        ->needs(cvTo);
    app.add_option("--cv-output", typed.cvOutput,
                   "Write the C-V sweep here as CSV (default: standard output, the report lines "
                   "then go to standard error)")
        ->needs(cvTo);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 prints the help (exit 0) or the mistake; it has an exit code of its own for each
        // kind of mistake, where the tool has one for a command line it cannot run.
        return app.exit(error) == 0 ? 0 : 1;
    }

    try {
        return Run(typed);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", WithFullStop(error.what()).c_str());
        return 1;
    }
}
