#pragma once

#include <QString>
#include <QWidget>
#include <string_view>
#include <vector>

#include "model/benchmark_category.h"
#include "run/benchmark_store.h"

namespace tallyforge::ui {

class TestRow;

// A category heading over one row per member benchmark, in catalog order.
class CategorySection final : public QWidget {
    Q_OBJECT
public:
    CategorySection(BenchmarkCategory category, BenchmarkStore& store, QWidget* parent = nullptr);

    void updateFromState();

    BenchmarkCategory category() const { return category_; }
    const std::vector<TestRow*>& rows() const { return rows_; }

private:
    BenchmarkCategory category_;
    BenchmarkStore& store_;
    std::vector<TestRow*> rows_;
};

}  // namespace tallyforge::ui
