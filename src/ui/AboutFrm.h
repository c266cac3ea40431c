#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TAboutForm;
}

// The program's name, purpose and version.
class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TAboutForm> ui;
};

// The version this program was built as, "1.0.0.0" style.
QString GetFileVersionText();
