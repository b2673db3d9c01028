#pragma once

// Inside the dataset only: what its files share about reading rows in steps and on other threads.
#include "ColumnStore.h"
#include "Dataset.h"
#include "Statement.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace DatasetReading {

constexpr int FirstFetch = 4096;
constexpr int UnreadPageRows = 256; // rows not read yet are shown from pages of this many
constexpr size_t UnreadPagesKept = 16;

} // namespace DatasetReading

// A read on another thread, on the cursor's handle (and so from its snapshot; the handle serialises it with
// the cursor's own reads). Its owner ends it through stop() before the cursor goes.
struct Dataset::BackgroundRead {
    std::unique_ptr<Statement> statement;
    uint64_t serial = 0; // tells a late completion call from the read running now
    std::atomic<bool> done = false;
    std::thread thread;

    void stop(bool interrupt) {
        if (interrupt && !done)
            statement->interrupt();
        thread.join();
        statement.reset();
    }
};

// A sum of the result as opened, run by the engine on another thread. Its statement runs on the cursor's
// handle, so it reads the very snapshot the cursor reads; the handle serialises the two.
struct Dataset::SumJob : BackgroundRead {
    QList<int> fields;
    std::vector<double> values;
    qint64 count = -1;
    bool ok = false;
};

struct Dataset::UnreadPage {
    ColumnStore rows; // read as the cursor reads, so values look the same once it gets there
};

// Where a page statement's columns go: the calculated fields the engine computes come first, then the
// result's own columns.
struct Dataset::PageColumns {
    std::vector<int> toField;    // result column -> field or -1
    std::vector<int> calculated; // fields whose values lead each row, in this order
    QStringList expressions;     // their expressions
};

// A page read on another thread: skipping to a far page of a large or united result takes the engine
// time, which painting must not wait for.
struct Dataset::PageJob : BackgroundRead {
    int first = 0;
    uint32_t generation = 0;
    std::shared_ptr<UnreadPage> page;
    PageColumns columns;
    bool reversed = false;
};
