/*
 * Saves the cards of a finished headless run as PNG files with their JSON embedded. prepare()
 * settles the Qt application and the output directory and stores them in State; write() later
 * draws on both. Within write(), each card goes through one save step, the global card first, then
 * the benchmarks in the order they were asked for. The first card that fails ends the call.
 */
#include "cli/card_output.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

#include "cards/result_card_exporter.h"
#include "cli/qt_application.h"
#include "probes/system_snapshot.h"
#include "run/system_snapshot_rows.h"

namespace tallyforge::cli {

// Holding a share of the application here keeps it alive for as long as the CardOutput that draws
// with it.
struct CardOutput::State {
    std::shared_ptr<QtApplication> application;
    QString directory;
};

CardOutput::CardOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr cannot delete an incomplete type.
CardOutput::~CardOutput() = default;

Expected<std::unique_ptr<CardOutput>, std::string> CardOutput::prepare(const std::string& directory) {
    auto state = std::make_unique<State>();
    state->application = QtApplication::acquire(QtPlatform::offscreen);
    // Made absolute once, so a later change of working directory does not move the output:
    // "out/../cards" given in /home/a becomes /home/a/cards.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(directory)));
    const std::string shown = path.toStdString();
    if (!QDir().mkpath(path)) return unexpected("cannot create the card directory " + shown);
    if (!QFileInfo(path).isDir()) return unexpected("the card directory " + shown + " is not a directory");
    // Creating a real file tests what permission bits alone may not show, such as a read-only
    // mount. QTemporaryFile fills in the XXXXXX and removes the file when `probe` goes out of
    // scope.
    QTemporaryFile probe(path + QStringLiteral("/.tallyforge-cards-XXXXXX"));
    if (!probe.open()) {
        return unexpected("cannot write to the card directory " + shown + ": " +
                          probe.errorString().toStdString());
    }
    state->directory = path;
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<CardOutput>(new CardOutput(std::move(state)));
}

Expected<std::vector<std::string>, std::string> CardOutput::write(const RunResults& results) {
    using namespace cards;
    const auto& snapshot = SystemSnapshot::rows();
    const ResultCardHardware hardware = ResultCardHardware::fromSnapshotRows(snapshot);
    const std::vector<MachineRow> machine = snapshotMachineRows();
    // Read once, so that all cards of the run carry the same time in their picture and file name.
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<std::string> written;

    // A path is recorded only after its file was written. On an error the caller gets the message
    // instead of the list, while cards saved earlier stay on disk.
    const auto save = [&](const ResultCardContent& content, const QString& prefix,
                          const std::string& json) -> Expected<void, std::string> {
        const QString path = state_->directory + QLatin1Char('/') + ResultCardExporter::filename(prefix, now);
        if (auto saved = ResultCardExporter::writePNG(content, json, path); !saved) {
            return unexpected("cannot write " + path.toStdString() + ": " +
                              saved.error().description.toStdString());
        }
        written.push_back(path.toStdString());
        return {};
    };

    if (results.summary) {
        const SuiteSummaryCardView card{*results.summary, results.rows, results.totalScore, now,
                                        hardware,         QLocale()};
        if (auto saved = save(card, ResultCardExporter::globalPrefix(), results.report.dump(2)); !saved) {
            return unexpected(saved.error());
        }
    }
    // A benchmark's card carries its own entry of the run's report (with the conditions and passes
    // recorded for it) and the run's conditions.
    const nlohmann::ordered_json& runReport = results.report;
    // Starts from a card built for this outcome alone, then overwrites its first result with the
    // report's entry of the same id. Without a matching entry the built result stays.
    const auto cardJSON = [&](BenchmarkID id, const BenchmarkOutcome& outcome) {
        auto card = benchmarkCardJSON(id, outcome, machine);
        for (const auto& entry : runReport.at("results")) {
            if (entry.value("id", "") == rawValue(id)) card["results"][0] = entry;
        }
        if (runReport.contains("conditions")) card["conditions"] = runReport.at("conditions");
        return card;
    };
    // An id may be named twice in a run; its second card would have the same prefix and time, so
    // it is skipped.
    std::vector<BenchmarkID> done;
    for (BenchmarkID id : results.ids) {
        if (std::find(done.begin(), done.end(), id) != done.end()) continue;
        done.push_back(id);
        const auto found = results.rows.find(id);
        if (found == results.rows.end() || !found->second.outcome) continue;
        const BenchmarkOutcome& outcome = *found->second.outcome;
        const BenchmarkResultCardView card{id, outcome, results.temperature, now, hardware, QLocale()};
        if (auto saved = save(card, ResultCardExporter::benchmarkPrefix(id), cardJSON(id, outcome).dump(2));
            !saved) {
            return unexpected(saved.error());
        }
    }
    return written;
}

}  // namespace tallyforge::cli
