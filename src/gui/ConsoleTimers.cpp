/*
 * Creates the console's two repeating timers as children of the window, each timeout passing its
 * callback and the shared prompts to RunHandler; prompts is held by reference, so it must outlive
 * both timers.
 */
#include "gui/ConsoleTimers.h"

#include "gui/ErrorBox.h"

#include <QTimer>

#include <utility>

namespace quorvel {

ConsoleTimers::ConsoleTimers(QObject* window, Prompts& prompts, std::function<void()> mainTick,
                             std::function<void()> checkTick)
    : QObject(window), main_(new QTimer(window)), check_(new QTimer(window)) {
    main_->setObjectName(QStringLiteral("MainTimer"));
    main_->setInterval(1300);
    connect(main_, &QTimer::timeout, window,
            [&prompts, tick = std::move(mainTick)] { RunHandler(prompts, tick); });
    check_->setObjectName(QStringLiteral("CheckTimer"));
    check_->setInterval(1000);
    connect(check_, &QTimer::timeout, window,
            [&prompts, tick = std::move(checkTick)] { RunHandler(prompts, tick); });
    // The main timer is left stopped; a caller starts it through Main().
    check_->start();
}

} // namespace quorvel
