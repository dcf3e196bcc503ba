// Before any test draws text, as the app and the CLI prepare before their first paint.
#include <gtest/gtest.h>

#include "cards/result_card_exporter.h"

namespace {

class CardRenderingEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tallyforge::cards::ResultCardExporter::prepareRendering(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new CardRenderingEnvironment);

}  // namespace
