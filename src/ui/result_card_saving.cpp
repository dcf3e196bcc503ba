/*
 * Builds a result card and its JSON when a save is requested, then asks for a destination and
 * writes both through the exporter. makeResultCardActions() returns two callbacks; each gathers
 * the machine rows, the time and the recorded extras, and hands card, JSON and suggested name to
 * saveResultCard(). That function opens the dialog and returns, so the write happens in a later
 * turn of the event loop. A failed write ends in showSaveError().
 */
#include "ui/result_card_saving.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <memory>

#include "run/conditions_json.h"
#include "run/run_report.h"
#include "run/stability_json.h"
#include "ui/stability_watch.h"

namespace tallyforge::ui {
namespace {

QString defaultDirectory() {
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt can name a pictures folder that is not on disk, so it is used only when it exists.
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
    return QDir::homePath();
}

// Keeps the order of the rows and carries over just the label and the value.
std::vector<MachineRow> machineRows(const std::vector<SystemSnapshot::Row>& rows) {
    std::vector<MachineRow> machine;
    machine.reserve(rows.size());
    for (const auto& row : rows) machine.push_back({row.label, row.value});
    return machine;
}

}  // namespace

void showSaveError(QWidget* parent, const cards::ResultCardError& error) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tallyforge"),
                                QStringLiteral("Could not save result card"), QMessageBox::Ok, parent);
    box->setObjectName(QLatin1String(saveErrorName));
    box->setInformativeText(error.description);
    box->setDefaultButton(QMessageBox::Ok);
    // open() returns at once and nothing here keeps the pointer, so the box has to delete itself
    // when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

void saveResultCard(QWidget* parent, cards::ResultCardContent content, std::string json,
                    const QString& suggestedName, const QString& startDirectory) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Save Result Card"));
    dialog->setObjectName(QLatin1String(saveDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog everywhere: the same PNG-only filter, folder creation and overwrite
    // question on every desktop, and one that tests can drive.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("PNG image (*.png)")});
    // A name typed without a suffix gets this one, so "run" comes back as "run.png".
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(startDirectory.isEmpty() ? defaultDirectory() : startDirectory);
    dialog->selectFile(suggestedName);

    // The card stays alive until the dialog has closed and the write is done.
    auto card = std::make_shared<const cards::ResultCardContent>(std::move(content));
    auto data = std::make_shared<const std::string>(std::move(json));
    QPointer<QWidget> owner(parent);
    // The write is queued on qApp rather than on the dialog, which deletes itself on closing and
    // would take a step queued for it along. The shared pointers captured here keep card and JSON
    // alive until then.
    QObject::connect(dialog, &QFileDialog::fileSelected, qApp,
                     [card, data, owner, parent](const QString& path) {
                         if (path.isEmpty()) return;
                         // After the dialog has gone: render, write, and report a failure.
                         QMetaObject::invokeMethod(
                             qApp,
                             [card, data, owner, parent, path] {
                                 // The raw parent is only compared with null, never dereferenced,
                                 // because it may dangle by now. It tells a save that never had a
                                 // parent, which goes on, from one whose parent was destroyed,
                                 // where the guarded owner has become null.
                                 if (parent != nullptr && owner.isNull())
                                     return;  // its window closed meanwhile
                                 const auto written = cards::ResultCardExporter::writePNG(*card, *data, path);
                                 if (!written) showSaveError(owner.data(), written.error());
                             },
                             Qt::QueuedConnection);
                     });
    dialog->open();
}

ResultCardActions makeResultCardActions(ResultCardSavingOptions options) {
    // Both callbacks share this one options object, which lives as long as either of them. The
    // functions inside it are called at each save, so a card gets the values of that moment and
    // not those from when the actions were made.
    auto shared = std::make_shared<const ResultCardSavingOptions>(std::move(options));
    ResultCardActions actions;
    actions.saveBenchmark = [shared](QWidget* parent, BenchmarkID id, const BenchmarkOutcome& outcome,
                                     const TemperatureSnapshot& temperature) {
        const auto rows = shared->machine();
        // Read once, so the time on the card and the one in the file name cannot differ.
        const QDateTime now = shared->now();
        cards::BenchmarkResultCardView card{
            id, outcome, temperature, now, cards::ResultCardHardware::fromSnapshotRows(rows), QLocale()};
        auto json = benchmarkCardJSON(id, outcome, machineRows(rows));
        if (const RunConditionsRecorder* conditions = shared->conditions())
            addConditions(json, *conditions, {id});
        saveResultCard(
            parent, std::move(card), json.dump(2),
            cards::ResultCardExporter::filename(cards::ResultCardExporter::benchmarkPrefix(id), now),
            shared->startDirectory);
    };
    actions.saveSuite = [shared](QWidget* parent, const RunSummary& summary, const BenchmarkRows& rows,
                                 double globalScore) {
        const auto machine = shared->machine();
        const QDateTime now = shared->now();
        cards::SuiteSummaryCardView card{
            summary, rows, globalScore, now, cards::ResultCardHardware::fromSnapshotRows(machine), QLocale()};
        // The results and the conditions are given the same full list of benchmarks.
        const std::vector<BenchmarkID> ids(allBenchmarkIDs.begin(), allBenchmarkIDs.end());
        auto json = resultsJSON(rows, ids, summary, globalScore, machineRows(machine));
        if (const RunConditionsRecorder* conditions = shared->conditions())
            addConditions(json, *conditions, ids);
        // The summary is the latest run's, and so is a finished test: they are the same run.
        const StabilityWatch* watch = shared->stability();
        // With no watch, or one in any other phase, the card's stability stays unset and the JSON
        // gets no stability data.
        if (watch != nullptr && watch->phase() == StabilityPhase::finished) {
            // Taken once, so the word on the card and the JSON entry rest on the same verdicts.
            const auto verdicts = watch->verdicts();
            card.stability =
                cards::SuiteStability{combinedStabilityWord(verdicts), watch->progress()->completedLoops()};
            addStability(json, *watch->progress(), verdicts);
        }
        // The JSON becomes text only here, after the conditions and stability have been added;
        // later additions to the object would not reach the file.
        saveResultCard(parent, std::move(card), json.dump(2),
                       cards::ResultCardExporter::filename(cards::ResultCardExporter::globalPrefix(), now),
                       shared->startDirectory);
    };
    return actions;
}

}  // namespace tallyforge::ui
