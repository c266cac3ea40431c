#pragma once

#include <QDialog>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class TStatisticsForm;
}
class QChart;

// The good list at a glance: a bar chart of the domains with the most
// addresses, and the totals of both lists.
class TStatisticsForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kDomainsShown = 20;

    // `domains`: the domains with the most good addresses, most first, and
    // their counts (vorlix::TopDomains, counted before the dialog opens).
    TStatisticsForm(const std::vector<std::pair<std::string, std::size_t>>& domains, std::size_t goodCount,
                    std::size_t badCount, QWidget* parent = nullptr);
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
