#include "tracking/notifications.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <thread>

#include "tracking/notify/targets.h"

namespace qinghe {

NotifyOutcome SendNotifications(const Text& targetsFile, const notify::DigestMessage& message,
                                const notify::SendOptions& options) {
    NotifyOutcome outcome;
    const notify::TargetsFile file = notify::LoadTargets(targetsFile);
    outcome.messages = file.errors;
    for (const notify::SendResult& result : notify::SendAll(file.targets, message, options)) {
        if (result.ok)
            ++outcome.sent;
        else
            outcome.messages.push_back(result.message);
    }
    return outcome;
}

void SendNotificationsInBackground(const Text& targetsFile, notify::DigestMessage message,
                                   std::function<void(NotifyOutcome outcome)> done) {
    // The thread owns copies of everything it reads; the outcome travels back
    // to the application's thread as a queued call.
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    std::thread([targetsFile, message = std::move(message), done = std::move(done), app]() {
        NotifyOutcome outcome = SendNotifications(targetsFile, message);
        if (app)
            QMetaObject::invokeMethod(
                app, [done, outcome = std::move(outcome)] { done(outcome); },
                Qt::QueuedConnection);
    }).detach();
}

}  // namespace qinghe
