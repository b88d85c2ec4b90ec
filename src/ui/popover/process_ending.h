#pragma once

#include <chrono>
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/process_list.h"

namespace kelvora {

// Ending one process the user chose: asked first, then SIGTERM; if it is
// still there after forceAfter, SIGKILL is offered. The handle holds the
// process that was shown, so neither signal reaches a later owner of its pid.
class ProcessEnding : public QObject {
    Q_OBJECT

public:
    enum class Step { confirming, waiting, forceOffered, forcing, ended, refused, gone };
    static constexpr std::chrono::seconds forceAfter{5};
    static constexpr std::chrono::milliseconds checkEvery{100};

    explicit ProcessEnding(std::unique_ptr<platform::ProcessHandle> process, QObject* parent = nullptr);

    Step step() const { return step_; }
    bool finished() const { return step_ == Step::ended || step_ == Step::refused || step_ == Step::gone; }

    void confirm();  // SIGTERM
    void force();    // SIGKILL, once offered

signals:
    void stepChanged();

private:
    void send(int signal, Step next);
    void check();
    void moveTo(Step step);

    std::unique_ptr<platform::ProcessHandle> process_;
    Step step_ = Step::confirming;
    QTimer checks_;
    QElapsedTimer sent_;
};

}  // namespace kelvora
