// The global card saved after a stability test carries the test (its loops and verdicts) in its
// JSON; after any other run it carries none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "platform/png_text_chunk.h"
#include "run/store_fixture.h"
#include "ui/result_card_saving.h"
#include "ui/stability_watch.h"

namespace tallyforge::ui {
namespace {

// Saves cards the way a user would, through the dialog that saveSuite opens, and reads back what
// was written. A run has to have ended before savedJSON is called, since it dereferences the
// store's summary.
class StabilityCardSavingTest : public tallyforge::testing::StoreTest {
protected:
    // Saves the global card of the store's last run and returns the JSON inside it.
    nlohmann::json savedJSON(const StabilityWatch& watch) {
        const ResultCardActions actions =
            makeResultCardActions({.machine = [] { return std::vector<SystemSnapshot::Row>{}; },
                                   .startDirectory = directory.path(),
                                   .stability = [&watch] { return &watch; }});
        actions.saveSuite(nullptr, *store->runSummary(), store->rows(), store->totalScore());
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Only a visible dialog counts, so one left hidden from an earlier save is not picked
            // up.
            if (widget->objectName() == QLatin1String(saveDialogName) && widget->isVisible())
                dialog = qobject_cast<QFileDialog*>(widget);
        }
        if (dialog == nullptr) return {};
        // A new name for each save, so the second one never meets an existing file.
        const QString path = directory.filePath(QStringLiteral("card-%1.png").arg(++saved));
        dialog->selectFile(path);
        // QFileDialog makes accept protected while QDialog has it public, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        const auto text =
            png::readTextChunk(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                               png::resultCardKeyword);
        // A missing dialog, file or text chunk gives a null JSON, which contains no key, so the
        // callers must first check for one they expect.
        return text ? nlohmann::json::parse(*text) : nlohmann::json();
    }

    QTemporaryDir directory;
    int saved = 0;
};

TEST_F(StabilityCardSavingTest, TheTestsCardCarriesItsLoopsAndTheNextRunsDoesNot) {
    makeStore();
    StabilityWatch watch(*store);
    store->runStability({BenchmarkID::cpuInteger, BenchmarkID::memoryStream},
                        {.minutes = std::nullopt, .loops = 2, .census = nullptr});
    waitForRunEnd();
    const nlohmann::json test = savedJSON(watch);
    ASSERT_TRUE(test.contains("stability")) << test.dump();
    EXPECT_EQ(test["stability"]["verdict"], "Stable");
    EXPECT_EQ(test["stability"]["loops"], 2);
    ASSERT_EQ(test["stability"]["benchmarks"].size(), 2u);
    EXPECT_EQ(test["stability"]["benchmarks"][1]["loops"].size(), 2u);

    store->runSelected();
    waitForRunEnd();
    const nlohmann::json standard = savedJSON(watch);
    // Without this check a card that was never written would pass the next line, as a null JSON
    // has no "stability" either.
    ASSERT_TRUE(standard.contains("results")) << "no card was written";
    EXPECT_FALSE(standard.contains("stability")) << "a standard run's card took the last test's loops";
}

}  // namespace
}  // namespace tallyforge::ui
