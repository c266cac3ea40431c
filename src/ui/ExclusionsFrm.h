#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TExclusionsForm;
}

// Edits the do-not-mail list: one address or @domain a line.
class TExclusionsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TExclusionsForm(QWidget* parent = nullptr);
    ~TExclusionsForm() override;

    QString Text() const;
    void SetText(const QString& text);

private:
    std::unique_ptr<Ui::TExclusionsForm> ui;
};
