/*
 * Runs the result card's save path from opening the dialog to the file on disk, without a user. A
 * test opens the dialog through the actions, finds it among the application's top-level widgets by
 * object name, then accepts, rejects or bypasses it. After that it lets events run and looks at
 * the directory and at any error box. Machine rows, clock and start directory are injected, so
 * file names and embedded JSON are predictable.
 */
#include "ui/result_card_saving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "platform/png_text_chunk.h"
#include "run/run_report.h"

namespace tallyforge::ui {
namespace {

// The actions get these rows and the expected JSON is built from them as well, so the two sides
// agree even for the row with an empty value.
const std::vector<SystemSnapshot::Row> kMachine{{"Architecture", "Intel (x86_64)"},
                                                {"CPU", "Test CPU"},
                                                {"Cores", "4 logical cores"},
                                                {"Memory", "8.0 GB"},
                                                {"Vulkan GPU", ""},
                                                {"OS", "Debian GNU/Linux 12 (bookworm)"}};

const BenchmarkOutcome kOutcome{OutcomeStatus::ok,
                                1234.5,
                                {"Bandwidth", "20.50", "GB/s"},
                                MeasurementLine{"Working Set", "768", "MB"},
                                12.25,
                                "Triad."};

template <class Widget>
Widget* findTopLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Visibility matters because a closed dialog may still exist as a hidden widget; it must
        // not be mistaken for an open one.
        if (widget->objectName() == QLatin1String(name) && widget->isVisible()) {
            if (auto* typed = qobject_cast<Widget*>(widget)) return typed;
        }
    }
    return nullptr;
}

class ResultCardSavingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first, because the directory's path is handed to the actions as the place where
        // the dialog starts.
        ASSERT_TRUE(directory.isValid());
        actions = makeResultCardActions({.machine = [] { return kMachine; },
                                         .now = [] { return QDateTime(QDate(2025, 3, 7), QTime(15, 42)); },
                                         .startDirectory = directory.path()});
    }
    void TearDown() override {
        // Nothing may stay open for the next test.
        for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
        QApplication::processEvents();
    }

    QFileDialog* openBenchmarkDialog() {
        // The call returns while the dialog is still open, which is what lets the lookup below
        // find it. Without a visible dialog the result is null, so callers assert on it.
        actions.saveBenchmark(nullptr, BenchmarkID::memoryStream, kOutcome,
                              {54.0, std::nullopt, std::nullopt});
        return findTopLevel<QFileDialog>(saveDialogName);
    }
    QStringList entries() const {
        // Hidden entries are listed too, so a leftover temporary file is noticed even if its name
        // starts with a dot.
        return QDir(directory.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static void settle() {
        // Several rounds, because handling one event can post another that a single round might
        // leave waiting.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Removes the directory and its contents when the test object is destroyed.
    QTemporaryDir directory;
    ResultCardActions actions;
};

TEST_F(ResultCardSavingTest, DialogIsPNGOnlyWithTheSuggestedNameAndReturnsAtOnce) {
    QFileDialog* dialog = openBenchmarkDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PNG image (*.png)")});
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));              // can create folders
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));  // asks before replacing
    EXPECT_NE(dialog->windowModality(), Qt::NonModal);  // open(): modal, yet the call returned
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    // Benchmark name, then the injected time: 7 March 2025, 15:42 becomes 2025-03-07-1542.
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(),
              QStringLiteral("Tallyforge-Memory-Stream-Result-2025-03-07-1542.png"));
}

TEST_F(ResultCardSavingTest, CancelledDialogWritesNothing) {
    QFileDialog* dialog = openBenchmarkDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    settle();
    EXPECT_TRUE(entries().isEmpty()) << entries().join(", ").toStdString();
    EXPECT_EQ(findTopLevel<QMessageBox>(saveErrorName), nullptr);
}

TEST_F(ResultCardSavingTest, ConfirmedDialogWritesTheCardWithItsJSON) {
    QFileDialog* dialog = openBenchmarkDialog();
    ASSERT_NE(dialog, nullptr);
    const QString path = directory.filePath(QStringLiteral("memory.png"));
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The cast makes the call legal,
    // and virtual dispatch still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Save button does
    settle();
    QImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.size(), QSize(1400, 900));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The view points into `bytes` without copying, so the array has to stay alive during the
    // read.
    const auto json = png::readTextChunk(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), png::resultCardKeyword);
    ASSERT_TRUE(json.has_value());
    std::vector<MachineRow> machine;
    machine.reserve(kMachine.size());
    // The report takes its own row type, so label and value are carried over in the same order.
    for (const auto& row : kMachine) machine.push_back({row.label, row.value});
    // Compared as text, so key order and the two-space indent have to match as well as the values.
    EXPECT_EQ(*json, benchmarkCardJSON(BenchmarkID::memoryStream, kOutcome, machine).dump(2));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("memory.png")});  // no temporary file left
}

TEST_F(ResultCardSavingTest, SuiteCardCarriesTheRunReport) {
    // A run of one benchmark, with the matching row below, is enough to save a suite card.
    const RunSummary summary{"Selected Test Summary", 1, 0, 0, 1, 1234.5, 12.5, 61.0, std::nullopt, {}};
    const BenchmarkRows rows{{BenchmarkID::memoryStream, {TestRunState::done, kOutcome}}};
    actions.saveSuite(nullptr, summary, rows, 94.96);
    QFileDialog* dialog = findTopLevel<QFileDialog>(saveDialogName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).fileName(),
              QStringLiteral("Tallyforge-Global-Result-2025-03-07-1542.png"));
    const QString path = directory.filePath(QStringLiteral("global.png"));
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Save button does
    settle();
    QImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.size(), QSize(1500, 1220));
}

TEST_F(ResultCardSavingTest, UnwritableDestinationAlertsAndLeavesNothingBehind) {
    QFileDialog* dialog = openBenchmarkDialog();
    ASSERT_NE(dialog, nullptr);
    // A destination inside a regular file: no permission setting (not even root's) can write it.
    QFile blocker(directory.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = directory.filePath(QStringLiteral("blocker/card.png"));
    // Emitting the signal directly skips the dialog's own checks of the chosen path, so the
    // unusable path reaches the saving code. The dialog has not been accepted this way and is
    // closed by hand.
    emit dialog->fileSelected(path);
    dialog->close();
    settle();
    QMessageBox* alert = findTopLevel<QMessageBox>(saveErrorName);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->text(), QStringLiteral("Could not save result card"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Not a directory")))  // the system's text
        << alert->informativeText().toStdString();
    EXPECT_EQ(alert->standardButtons(), QMessageBox::Ok);
    // Only the blocking file remains, so the failed attempt left no partial card or temporary
    // file.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("blocker")});
    alert->close();
}

TEST_F(ResultCardSavingTest, RenderFailureAlertShowsItsText) {
    // Shown directly with a ready-made error, so no dialog or failing render is needed to check
    // the wording.
    showSaveError(nullptr, cards::ResultCardError::renderFailed());
    QMessageBox* alert = findTopLevel<QMessageBox>(saveErrorName);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Tallyforge could not render the PNG card."));
    alert->close();
}

}  // namespace
}  // namespace tallyforge::ui
