#pragma once

// The real "Save Result Card" actions: a PNG-only save dialog opened without blocking, the card
// rendered and written when it closes with a destination, and a warning alert when that fails.
#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "cards/result_card_exporter.h"
#include "probes/system_snapshot.h"
#include "run/run_conditions.h"
#include "run/system_snapshot_rows.h"
#include "ui/result_card_actions.h"

class QWidget;

namespace tallyforge::ui {
class StabilityWatch;
}

namespace tallyforge::ui {

struct ResultCardSavingOptions {
    // The machine facts of the hardware strip and the card's JSON.
    std::function<std::vector<SystemSnapshot::Row>()> machine = [] { return SystemSnapshot::rows(); };
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    QString startDirectory;  // empty: the user's Pictures folder (else home)
    // The run conditions the store recorded, carried in the cards' JSON; none: the JSON has none.
    std::function<const RunConditionsRecorder*()> conditions = [] { return nullptr; };
    // The stability test beside the store; its verdict goes on the global card of the test's run
    // and its loops into the card's JSON. None: no card says "Stability Test".
    std::function<const StabilityWatch*()> stability = [] { return nullptr; };
};

ResultCardActions makeResultCardActions(ResultCardSavingOptions options = {});

// Object names of the dialog and the alert, so tests (and accessibility tools) can find them.
inline constexpr const char* saveDialogName = "resultCardSaveDialog";
inline constexpr const char* saveErrorName = "resultCardSaveError";

// Opens the save dialog for `content` and returns at once; the card is written after the dialog
// closes with a destination. Several saves may be pending; each keeps its own card.
void saveResultCard(QWidget* parent, cards::ResultCardContent content, std::string json,
                    const QString& suggestedName, const QString& startDirectory = {});
// The warning alert "Could not save result card" with the error's text; modal, not blocking.
void showSaveError(QWidget* parent, const cards::ResultCardError& error);

}  // namespace tallyforge::ui
