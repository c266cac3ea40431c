#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TSettingsForm;
}

// Asks for the export separator: one character.
class TSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;

    QString Separator() const;
    void SetSeparator(const QString& separator);
    bool DeepRead() const;
    void SetDeepRead(bool on);

private:
    void ShowSeparatorVisibly(const QString& separator);

    std::unique_ptr<Ui::TSettingsForm> ui;
};
