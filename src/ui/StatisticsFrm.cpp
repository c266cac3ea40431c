#include "ui/StatisticsFrm.h"

#include "ui_StatisticsFrm.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QValueAxis>

#include <algorithm>

TStatisticsForm::TStatisticsForm(const std::vector<std::pair<std::string, std::size_t>>& domains,
                                 std::size_t goodCount, std::size_t badCount, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TStatisticsForm>())
{
    ui->setupUi(this);
    for (const auto& [domain, count] : domains) {
        FDomains.append(QString::fromStdString(domain));
        FCounts.append(static_cast<qreal>(count));
    }
    ui->lbTotals->setText(QStringLiteral("Хороших адресов: %1, плохих: %2. Домены с наибольшим числом хороших адресов:")
                              .arg(static_cast<qulonglong>(goodCount))
                              .arg(static_cast<qulonglong>(badCount)));
    auto* view = new QChartView(MakeChart(), this);
    view->setObjectName(QStringLiteral("chart"));
    view->setRenderHint(QPainter::Antialiasing);
    // The chart cuts a domain's name to "…" unless its row is about twice the
    // name's height: the view is made tall enough for every row it shows.
    view->setMinimumHeight(static_cast<int>(FDomains.size()) * 2 * QFontMetrics(LabelsFont()).height() + kChartFrame);
    ui->chartPlace->addWidget(view);
}

TStatisticsForm::~TStatisticsForm() = default;

// The domains' names, a little smaller than the window's text.
QFont TStatisticsForm::LabelsFont() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    return small;
}

// Horizontal bars, so that long domain names stay readable; the chart draws
// its first category at the bottom, so the most frequent goes last.
QChart* TStatisticsForm::MakeChart() const
{
    auto* bars = new QBarSet(QStringLiteral("Адресов"));
    QStringList categories;
    for (qsizetype i = FDomains.size(); i-- > 0;) {
        bars->append(FCounts[i]);
        categories.append(FDomains[i]);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    auto* chart = new QChart;
    chart->addSeries(series);
    auto* domains = new QBarCategoryAxis;
    domains->append(categories);
    domains->setLabelsFont(LabelsFont());
    chart->addAxis(domains, Qt::AlignLeft);
    series->attachAxis(domains);
    auto* counts = new QValueAxis;
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setRange(0, std::max<qreal>(1, FCounts.isEmpty() ? 1 : FCounts.front()));
    counts->applyNiceNumbers();
    chart->addAxis(counts, Qt::AlignBottom);
    series->attachAxis(counts);
    chart->legend()->hide();
    if (FDomains.isEmpty()) chart->setTitle(QStringLiteral("В списке хороших адресов пока нет адресов"));
    return chart;
}
