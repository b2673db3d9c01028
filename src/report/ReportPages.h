#pragma once

#include "PreparedPage.h"

#include <QList>
#include <memory>

// The pages of a prepared report: how many there are, and each one laid out when it is asked for. A report
// and the previews showing it share them, so a preview keeps its pages while the report is prepared anew.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual int count() const = 0;
    // Page index (from 0) with its items.
    virtual PreparedPage page(int index) const = 0;
    // Every page, in one walk.
    virtual QList<PreparedPage> all() const;

    // Pages that are given whole.
    static std::shared_ptr<const ReportPages> fromList(QList<PreparedPage> pages);
};
