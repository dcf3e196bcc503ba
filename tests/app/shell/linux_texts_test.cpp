// Every sentence the app shows about the machine, its platform or its keys is true on Linux: no
// macOS sensors, keys or login items, and no Metal where the work runs on Vulkan. The benchmarks'
// own titles ("Metal Compute", "RAW Metal Decode") are names and stay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/about_window.h"
#include "app/help_window.h"
#include "app/tallyforge_commands.h"
#include "model/benchmark_id.h"

namespace tallyforge::app {
namespace {

// What was false here, each as a user would have read it.
const QStringList& falsePhrases() {
    static const QStringList phrases{
        QStringLiteral("macOS"),
        QStringLiteral("SMC sensor"),
        QStringLiteral("Command-Q"),
        QStringLiteral("Command-"),
        QStringLiteral("login items"),
        QStringLiteral("Metal compute kernel"),
        QStringLiteral("Metal fly-through"),
        QStringLiteral("on Metal"),
        QStringLiteral("Metal visual"),
        QStringLiteral("measured Metal"),
        QStringLiteral("Metal scene"),
        QStringLiteral("Metal is not available"),
        QStringLiteral("Metal could not"),
        QStringLiteral("Metal kernel over"),
        QStringLiteral("RAW Metal decode:"),
    };
    return phrases;
}

QStringList falsePhrasesIn(const QString& text) {
    QStringList found;
    for (const QString& phrase : falsePhrases())
        if (text.contains(phrase)) found << phrase;
    return found;
}

// Every text a widget tree shows: labels, buttons, tooltips, accessible names, window titles.
QStringList widgetTexts(const QWidget& root) {
    QStringList texts{root.windowTitle(), root.toolTip(), root.accessibleName(),
                      root.accessibleDescription()};
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << button->text();
    }
    for (const QAction* action : root.findChildren<QAction*>())
        texts << action->text() << action->toolTip() << action->statusTip();
    texts.removeAll(QString());
    return texts;
}

void expectTrue(const QStringList& texts, const char* where) {
    for (const QString& text : texts) {
        const QStringList found = falsePhrasesIn(text);
        EXPECT_TRUE(found.isEmpty()) << where << ": \"" << text.toStdString() << "\" says "
                                     << found.join(", ").toStdString();
    }
}

TEST(LinuxTextsTest, TheWindowsMenusAndCatalogSayWhatIsTrueHere) {
    const TallyforgeAboutView about({}, {});
    expectTrue(widgetTexts(about), "About");
    const TallyforgeHelpView help({}, {});
    expectTrue(widgetTexts(help), "Help");
    QMenuBar bar;
    TallyforgeCommands commands;
    commands.install(bar, true);
    expectTrue(widgetTexts(bar), "menus");

    QStringList catalog;
    for (BenchmarkID id : allBenchmarkIDs) {
        catalog << QString::fromUtf8(subtitle(id).data(), static_cast<qsizetype>(subtitle(id).size()));
        catalog << QString::fromUtf8(runningExplanation(id).data(),
                                     static_cast<qsizetype>(runningExplanation(id).size()));
        for (double at = 0; at < 60; at += 0.5) {
            const std::string_view line = liveStatusLine(id, at);
            catalog << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        }
    }
    expectTrue(catalog, "catalog");
}

// Help covers the History window and says how a comparison reaches its verdict, in the words
// the comparison itself uses.
TEST(LinuxTextsTest, HelpExplainsTheHistoryAndTheVerdictRule) {
    QString all;
    QStringList titles;
    for (const HelpSection& section : helpSections()) {
        titles << section.title;
        all += section.text + QLatin1Char('\n');
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("History"))) << titles.join(", ").toStdString();
    for (const char* words :
         {"History window", "Ctrl+H", "three passes", "Welch's t-test", "p < 0.05", "spread",
          "\"within the noise\"", "\"not comparable: one pass each; switch on Accuracy Mode\"", "Ctrl+Q"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(words))) << "Help never says " << words;
}

// The guard must see what it guards against: each phrase is found in the text it came from.
TEST(LinuxTextsTest, TheCheckFindsEveryOldSentence) {
    const QStringList old{
        "CPU and GPU temperature readouts are local best-effort SMC sensor values when macOS exposes",
        "Use Tallyforge > Quit Tallyforge or Command-Q to quit.",
        "processor, graphics, memory, macOS, every benchmark result",
        "install background services, add login items, modify system settings",
        "Metal compute kernel",
        "timed Metal fly-through",
        "synthetic 8K RAW decode on Metal",
        "GPU Visual Tour is the measured Metal scene.",
        "Metal is not available on this machine.",
    };
    for (const QString& text : old) EXPECT_FALSE(falsePhrasesIn(text).isEmpty()) << text.toStdString();
    // Titles are names, not claims.
    for (const char* title : {"Metal Compute", "RAW Metal Decode", "GPU Visual Tour"})
        EXPECT_TRUE(falsePhrasesIn(QString::fromUtf8(title)).isEmpty()) << title;
}

// Outcome details and messages are made deep in the workloads, so every string literal of the
// sources is read: none of them may carry one of the phrases.
TEST(LinuxTextsTest, NoStringLiteralInTheSourcesSaysIt) {
    namespace fs = std::filesystem;
    const fs::path sources = fs::path(TALLYFORGE_TEST_DATA_DIR) / ".." / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    // Runs kept by older versions carry the labels "Metal GPU" and "macOS"; this file reads them
    // back under today's labels and shows neither.
    const fs::path legacyLabels = fs::path("run") / "run_document.cpp";
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        if (fs::relative(entry.path(), sources) == legacyLabels) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            const QString text = QString::fromStdString(line).trimmed();
            if (text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("#include"))) continue;
            auto matches = literal.globalMatch(text);
            while (matches.hasNext()) {
                const QString value = matches.next().captured(1);
                const QStringList found = falsePhrasesIn(value);
                EXPECT_TRUE(found.isEmpty())
                    << entry.path().string() << ":" << number << ": \"" << value.toStdString() << "\" says "
                    << found.join(", ").toStdString();
            }
        }
    }
    EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace tallyforge::app
