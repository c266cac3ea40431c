#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The desktop program's application object. Qt cannot carry an exception
// through its event loop: one that left a slot or an event handler would end
// the program. Here every delivery of an event (and so every slot, queued or
// not) is guarded: what it throws is told through the report, with the text
// of a failure or of running out of memory, and the program goes on.
class TGuardedApplication : public QApplication {
public:
    using Report = std::function<void(const QString& text)>;

    TGuardedApplication(int& argc, char** argv);
    void SetReport(Report report) { FReport = std::move(report); }

    bool notify(QObject* receiver, QEvent* event) override;

    // What the user is told of `failure`: its own text, or that memory ran out.
    static QString FailureText(const std::exception& failure);

    inline static const QString kOutOfMemoryText = QStringLiteral("Недостаточно памяти: действие не выполнено.");
    inline static const QString kUnknownFailureText = QStringLiteral("Внутренняя ошибка: действие не выполнено.");

private:
    void Tell(const QString& text) noexcept;

    Report FReport;
};
