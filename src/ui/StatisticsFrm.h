#pragma once

#include <QDialog>

#include <cstddef>
#include <memory>

namespace Ui {
class TStatisticsForm;
}
namespace vorlix {
class AddressList;
}
class QChart;

// The good list at a glance: a bar chart of the domains with the most
// addresses, and the totals of both lists.
class TStatisticsForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kDomainsShown = 20;

    TStatisticsForm(const vorlix::AddressList& good, std::size_t badCount, QWidget* parent = nullptr);
    ~TStatisticsForm() override;

    // The chart's domains, most first, and their address counts.
    QStringList Domains() const { return FDomains; }
    QList<qreal> Counts() const { return FCounts; }

private:
    QChart* MakeChart() const;
    QFont LabelsFont() const;
    // The chart's margins and its axis of counts, beside its rows.
    static constexpr int kChartFrame = 110;

    std::unique_ptr<Ui::TStatisticsForm> ui;
    QStringList FDomains;
    QList<qreal> FCounts;
};
