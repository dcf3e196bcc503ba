#pragma once

#include <utility>

#include "run/benchmark_store.h"

namespace tallyforge::ui {

// One registration with the store for as long as a view lives.
class StoreObserver {
public:
    StoreObserver(BenchmarkStore& store, BenchmarkStore::Observer observer)
        : store_(store), token_(store.addObserver(std::move(observer))) {}
    ~StoreObserver() { store_.removeObserver(token_); }
    StoreObserver(const StoreObserver&) = delete;
    StoreObserver& operator=(const StoreObserver&) = delete;

private:
    BenchmarkStore& store_;
    int token_;
};

}  // namespace tallyforge::ui
