#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TSettingsForm;
}

// Asks for the export separator (one character, or a line break), whether
// to read deep, and whether letter case tells addresses apart.
class TSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // One character, "\n" for a line break, or empty when the field was left so.
    QString Separator() const;
    void SetSeparator(const QString& separator);
    bool DeepRead() const;
    void SetDeepRead(bool on);
    bool IgnoreCase() const;
    void SetIgnoreCase(bool on);

private:
    void ShowSeparatorVisibly(const QString& separator);

    std::unique_ptr<Ui::TSettingsForm> ui;
};
