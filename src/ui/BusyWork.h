#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QMainWindow;

// Runs `work` on a thread of its own while the window stays drawn and
// answers the window manager, its input held back (nothing may change the
// lists `work` reads) and its closing refused. Past 200 ms the busy cursor
// and `busyText` in the status line show. Returns once `work` has ended; a
// failure of it is thrown here, on the window's thread.
void RunOffTheWindow(QMainWindow& window, const QString& busyText, const std::function<void()>& work);

// The same for work the user may cancel: with the busy sign a Cancel button
// shows in the status line, and it or Escape sets `cancelled`, which `work`
// looks at now and then (and may wait on: it is notified).
void RunCancellableOffTheWindow(QMainWindow& window, const QString& busyText,
                                const std::function<void(const std::atomic<bool>& cancelled)>& work);
